#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

// Tells when the desktop offers a system tray, also when it comes after us (trays often start
// after the applications of a login). Under Wayland a tray is a StatusNotifierWatcher on the
// session bus with a host registered; the tray icon must not be made before then, because the
// toolkit decides once, at the first icon, whether it speaks to such a tray. Under X11 it is
// the tray selection, which the toolkit reports itself.
class TrayHostWatcher final : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        StatusNotifier, // the session bus's StatusNotifierWatcher (Wayland)
        X11Selection, // QSystemTrayIcon::isSystemTrayAvailable (X11)
    };

    TrayHostWatcher(Kind kind, QDBusConnection bus, QObject *parent = nullptr);
    ~TrayHostWatcher() override;
    Q_DISABLE_COPY_MOVE(TrayHostWatcher)

    // Starts watching; available() follows on a later event-loop turn when a tray is there
    // or as soon as one arrives, once.
    void start();
    bool isAvailable() const { return m_available; }

    // The kind this session needs: StatusNotifier under Wayland, X11Selection elsewhere.
    static Kind forThisSession();

    static constexpr int kX11PollMs = 1000;

signals:
    void available();
    // The first look found no tray (once; available() may follow later).
    void missing();

private slots:
    void hostRegistered();
    void watcherOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void askWatcher();
    void setAvailable();
    void setMissing();

    Kind m_kind;
    QDBusConnection m_bus;
    QTimer m_poll;
    bool m_available = false;
    bool m_started = false;
    bool m_missingReported = false;
};
