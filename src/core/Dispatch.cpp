/*
 * BG hands work to Qt's global thread pool; UI queues it on the application object's thread.
 */
#include "core/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>

void BG(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

void UI(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}
