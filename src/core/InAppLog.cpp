/*
 * Any thread may call the returned logger; lines queue to the GUI thread and are dropped once
 * settings is gone.
 */
#include "core/InAppLog.h"

#include "core/AppSettings.h"
#include "core/Dispatch.h"

#include <QPointer>

std::function<void(const QString &)> inAppLog(AppSettings *settings)
{
    QPointer<AppSettings> target(settings);
    return [target](const QString &line) {
        UI([target, line] {
            if (target)
                target->logger(line);
        });
    };
}
