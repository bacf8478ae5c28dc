#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

class QWindow;

// Tells when the user turns away from the panel: another application becomes active (the
// click went to it), or one of our own windows that does not belong to the panel takes the
// focus. Popups, menus and dialogs of the panel count as the panel.
class EventMonitor final
{
public:
    using Handler = std::function<void()>;
    // belongsToPanel decides whether a window that takes the focus is part of the panel.
    EventMonitor(std::function<bool(QWindow *)> belongsToPanel, Handler handler);
    ~EventMonitor();
    Q_DISABLE_COPY_MOVE(EventMonitor)

    void start();
    void stop();
    bool isRunning() const { return m_running; }

private:
    void fire();

    std::function<bool(QWindow *)> m_belongsToPanel;
    Handler m_handler;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_focusConnection;
    bool m_running = false;
};
