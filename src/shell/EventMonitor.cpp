#include "shell/EventMonitor.h"

#include <QGuiApplication>

namespace {

// The toolkit takes the application for inactive when focus leaves one of its windows and does
// not arrive at another within a short wait. An event loop held up for longer than that (a busy
// machine, a slow window manager) can give up waiting just before it hears that the focus did
// arrive, and takes the report back at once. Only an inactivity that lasts this long more is the
// user turning away.
constexpr int kSettleMs = 200;

} // namespace

EventMonitor::EventMonitor(Handler handler)
    : m_handler(std::move(handler))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_settle.callOnTimeout([this] {
        if (m_running && !m_active)
            fire();
    });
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
    m_active = app->applicationState() == Qt::ApplicationActive;
    m_stateConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
        [this](Qt::ApplicationState state) { applicationStateChanged(state); });
}

void EventMonitor::stop()
{
    if (!m_running)
        return;
    QObject::disconnect(m_stateConnection);
    m_settle.stop();
    m_running = false;
}

void EventMonitor::applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_running)
        return;
    m_active = state == Qt::ApplicationActive;
    if (m_active)
        m_settle.stop();
    else if (!m_settle.isActive())
        m_settle.start();
}

void EventMonitor::fire()
{
    // The handler may destroy this monitor; copy it first.
    if (Handler handler = m_handler)
        handler();
}
