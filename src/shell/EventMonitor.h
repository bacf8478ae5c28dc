#pragma once

#include <QMetaObject>
#include <QTimer>
#include <functional>

// Tells when the user turns to another application: the application stops being the active one
// (the click or the keyboard went elsewhere). Lanterly's own windows, dialogs, menus and popups
// never count as elsewhere: focus moving among them keeps the application active, and an
// inactivity the toolkit takes back a moment later does not count either.
class EventMonitor final
{
public:
    using Handler = std::function<void()>;
    explicit EventMonitor(Handler handler);
    ~EventMonitor();
    Q_DISABLE_COPY_MOVE(EventMonitor)

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // What start() listens to; tests tell it directly.
    void applicationStateChanged(Qt::ApplicationState state);
    // How long the application must stay inactive before that counts; tests shorten it.
    void setSettleMs(int milliseconds) { m_settle.setInterval(milliseconds); }

private:
    void fire();

    Handler m_handler;
    QMetaObject::Connection m_stateConnection;
    QTimer m_settle;
    bool m_running = false;
    bool m_active = true;
};
