/*
 * Joins a name onto the data folder compiled in as LANTERLY_TEST_DATA_DIR.
 */
#include "TestSupport.h"

namespace TestSupport {

QString dataPath(const QString &name)
{
    return QStringLiteral(LANTERLY_TEST_DATA_DIR "/") + name;
}

} // namespace TestSupport
