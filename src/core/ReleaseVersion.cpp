/*
 * Reports the version configured by the build, or nothing when the build left it empty.
 */
#include "core/ReleaseVersion.h"

#include "LanterlyConfig.h"

std::optional<QString> releaseVersionNumber()
{
    const QString version = QStringLiteral(LANTERLY_VERSION);
    if (version.isEmpty())
        return std::nullopt;
    return version;
}
