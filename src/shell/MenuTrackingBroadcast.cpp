/*
 * Builds the D-Bus object path and interface name from the application id and emits signals with
 * no arguments under them on the session bus.
 */
#include "shell/MenuTrackingBroadcast.h"

#include "LanterlyConfig.h"

#include <QDBusConnection>
#include <QDBusMessage>

QString MenuTrackingBroadcast::objectPath()
{
    return QLatin1Char('/')
        + QStringLiteral(LANTERLY_APP_ID).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString MenuTrackingBroadcast::interfaceName()
{
    return QStringLiteral(LANTERLY_APP_ID ".MenuTracking");
}

bool MenuTrackingBroadcast::post(const QString &member)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The result is whether the bus queued the signal.
    return bus.send(QDBusMessage::createSignal(objectPath(), interfaceName(), member));
}
