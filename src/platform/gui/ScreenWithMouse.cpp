/*
 * Finds the screen under the pointer by testing the cursor's global position against each screen's
 * geometry, in Qt's screen order.
 */
#include "platform/gui/ScreenWithMouse.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QScreen *getScreenWithMouse()
{
    const QPoint pos = QCursor::pos();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->geometry().contains(pos))
            return screen;
    // Reached when no screen's geometry contains the point, so callers must handle null.
    return nullptr;
}
