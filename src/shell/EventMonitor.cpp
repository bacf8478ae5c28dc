#include "EventMonitor.h"

#include <QGuiApplication>
#include <QWindow>

EventMonitor::EventMonitor(std::function<bool(QWindow *)> belongsToPanel, Handler handler)
    : m_belongsToPanel(std::move(belongsToPanel))
    , m_handler(std::move(handler))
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
    m_focusConnection
        = QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [this](QWindow *window) {
              // No focus window at all is the application
              // losing activation, reported above.
              if (window && !m_belongsToPanel(window))
                  fire();
          });
}

void EventMonitor::stop()
{
    if (!m_running)
        return;
    QObject::disconnect(m_stateConnection);
    QObject::disconnect(m_focusConnection);
    m_running = false;
}

void EventMonitor::fire()
{
    // The handler may destroy this monitor; copy it first.
    if (Handler handler = m_handler)
        handler();
}
