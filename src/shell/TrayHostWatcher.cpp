/*
 * Reports whether a system tray is there, firing available() at most once and missing() at most
 * once, never after available(). For X11 it asks the toolkit's tray check at start; if there is no
 * tray and the platform is xcb, it repeats the check every second. For StatusNotifier it
 * subscribes to the watcher's host-registered signal and to owner changes of the watcher's name,
 * then asks the watcher's IsStatusNotifierHostRegistered property. setAvailable and setMissing
 * enforce the once-only rules.
 */
#include "shell/TrayHostWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
} // namespace

TrayHostWatcher::TrayHostWatcher(Kind kind, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_bus(std::move(bus))
{
    // The poll runs only when start() sees no tray on xcb; setAvailable stops it.
    m_poll.setInterval(kX11PollMs);
    m_poll.callOnTimeout(this, [this] {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            setAvailable();
    });
}

// The bus forgets our signal subscriptions when this object goes.
TrayHostWatcher::~TrayHostWatcher() = default;

TrayHostWatcher::Kind TrayHostWatcher::forThisSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        ? Kind::StatusNotifier
        : Kind::X11Selection;
}

void TrayHostWatcher::start()
{
    // A repeated call does nothing, so subscriptions and queued results are never doubled.
    if (m_started)
        return;
    m_started = true;
    if (m_kind == Kind::X11Selection) {
        // The results are queued rather than emitted now, so a caller that connects its slots
        // right after start() still receives them.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QMetaObject::invokeMethod(this, &TrayHostWatcher::setAvailable, Qt::QueuedConnection);
        else {
            QMetaObject::invokeMethod(this, &TrayHostWatcher::setMissing, Qt::QueuedConnection);
            // Only an X server can get a tray later; other platforms (offscreen) never do.
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                m_poll.start();
        }
        return;
    }
    if (!m_bus.isConnected()) {
        // Without a session bus there are no subscriptions, so missing is reported and no later
        // tray can be seen.
        QMetaObject::invokeMethod(this, &TrayHostWatcher::setMissing, Qt::QueuedConnection);
        return;
    }
    // Listening first, then asking: a tray that arrives in between is not missed.
    // Signals are matched by path and interface, not by the sender's well-known name: naming
    // it would make the bus library look its owner up with a blocking call.
    m_bus.connect(QString(), kWatcherPath, kWatcherService,
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    // The string list matches the signal's first argument, so only owner changes of the watcher's
    // name arrive.
    m_bus.connect(QString(), kBusPath, kBusService, QStringLiteral("NameOwnerChanged"),
        QStringList {kWatcherService}, QString(), this,
        SLOT(watcherOwnerChanged(QString, QString, QString)));
    askWatcher();
}

void TrayHostWatcher::hostRegistered()
{
    setAvailable();
}

void TrayHostWatcher::watcherOwnerChanged(const QString &, const QString &, const QString &newOwner)
{
    // An empty new owner means the watcher left; a new owner is asked again, since it may already
    // have a host registered.
    if (!newOwner.isEmpty())
        askWatcher();
}

void TrayHostWatcher::askWatcher()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // The call is asynchronous, so start() and the slots never block on the bus; the watcher
    // object deletes itself once the reply is handled.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error reply, a reply with no arguments or a false property all count as missing;
        // setMissing ignores this after available or after one report.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool())
            setAvailable();
        else
            setMissing();
    });
}

void TrayHostWatcher::setAvailable()
{
    // Once true, m_available never goes back, so available() fires at most once.
    if (m_available)
        return;
    m_available = true;
    m_poll.stop();
    emit available();
}

void TrayHostWatcher::setMissing()
{
    // A missing result after available is dropped, so a watcher that restarts without a host does
    // not take back a reported tray.
    if (m_available || m_missingReported)
        return;
    m_missingReported = true;
    emit missing();
}
