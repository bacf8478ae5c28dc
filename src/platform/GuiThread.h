#pragma once

#include <QCoreApplication>
#include <QThread>

// Whether the caller runs on the application's GUI thread. Work that waits in place (a nested
// event loop, a process or a cancel token) refuses to run there: the GUI thread never waits.
inline bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
