#pragma once

#include <QPointer>
#include <QWidget>

// The one window of a kind that its owner shows (the shell owns the welcome and debug windows):
// a new one replaces the one before, which is closed and deleted; the last one stays, open or
// closed, until the next one or until the slot goes.
class WindowSlot final
{
public:
    WindowSlot() = default;
    ~WindowSlot() { delete m_window; }
    Q_DISABLE_COPY_MOVE(WindowSlot)

    QWidget *window() const { return m_window; }

    void replace(QWidget *window)
    {
        if (m_window && m_window != window) {
            m_window->close();
            m_window->deleteLater();
        }
        m_window = window;
    }

private:
    QPointer<QWidget> m_window;
};
