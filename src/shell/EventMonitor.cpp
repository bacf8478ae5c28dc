#include "shell/EventMonitor.h"

#include <QGuiApplication>

EventMonitor::EventMonitor(Handler handler)
    : m_handler(std::move(handler))
{
}

EventMonitor::~EventMonitor()
{
    stop();
}

void EventMonitor::start()
{
    if (m_running)
        return;
    auto *app = qGuiApp;
    if (!app)
        return;
    m_running = true;
    m_stateConnection = QObject::connect(
        app, &QGuiApplication::applicationStateChanged, app, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                fire();
        });
}

void EventMonitor::stop()
{
    if (!m_running)
        return;
    QObject::disconnect(m_stateConnection);
    m_running = false;
}

void EventMonitor::fire()
{
    // The handler may destroy this monitor; copy it first.
    if (Handler handler = m_handler)
        handler();
}
