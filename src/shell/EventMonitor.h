#pragma once

#include <QMetaObject>
#include <functional>

// Tells when the user turns to another application: the application stops being the active one
// (the click or the keyboard went elsewhere). Lanterly's own windows, dialogs, menus and popups
// never count as elsewhere: focus moving among them keeps the application active.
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

private:
    void fire();

    Handler m_handler;
    QMetaObject::Connection m_stateConnection;
    bool m_running = false;
};
