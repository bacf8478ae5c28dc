#include "core/QuitToken.h"

#include <QCoreApplication>

// Makes a fresh token and, when an application object exists, cancels it once at aboutToQuit; with
// no application object, nothing here cancels it.
CancelToken cancelledAtQuit()
{
    CancelToken token;
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [token] { token.cancel(); },
            Qt::SingleShotConnection);
    return token;
}
