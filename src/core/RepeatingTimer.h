#pragma once

#include <QObject>
#include <functional>

class QTimer;

// A repeating timer owned by its controller (the sender, the poller): started from any thread
// (the start is carried to the GUI thread), live while it runs, stopped by stop(). The QTimer
// itself is made at the first start.
class RepeatingTimer final : public QObject
{
public:
    RepeatingTimer(int intervalMs, std::function<void()> tick, QObject *parent);

    void ensureRunning();
    void stop();
    // The running timer; null while it is stopped.
    QTimer *live() const;

private:
    int m_intervalMs;
    std::function<void()> m_tick;
    QTimer *m_timer = nullptr;
};
