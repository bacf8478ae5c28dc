/*
 * Calls a tick callback at a fixed interval through a QTimer that is created on first use, on the
 * GUI thread. ensureRunning may be called from any thread; stop and live act on the timer as it
 * stands.
 */
#include "core/RepeatingTimer.h"

#include "core/Dispatch.h"
#include "platform/GuiThread.h"

#include <QPointer>
#include <QTimer>

RepeatingTimer::RepeatingTimer(int intervalMs, std::function<void()> tick, QObject *parent)
    : QObject(parent)
    , m_intervalMs(intervalMs)
    , m_tick(std::move(tick))
{
}

void RepeatingTimer::ensureRunning()
{
    // Off the GUI thread the start is posted there, so the QTimer is only ever created and started
    // on the GUI thread; the QPointer drops the request if this object is gone by then.
    if (!onGuiThread()) {
        QPointer<RepeatingTimer> self = this;
        UI([self] {
            if (self)
                self->ensureRunning();
        });
        return;
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_intervalMs);
        connect(m_timer, &QTimer::timeout, this, [this] { m_tick(); });
    }
    // The isActive check avoids restarting a running timer, which would push its next tick back.
    if (!m_timer->isActive())
        m_timer->start();
}

void RepeatingTimer::stop()
{
    if (m_timer)
        m_timer->stop();
}

QTimer *RepeatingTimer::live() const
{
    return m_timer && m_timer->isActive() ? m_timer : nullptr;
}
