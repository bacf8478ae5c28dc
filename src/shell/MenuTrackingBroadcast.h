#pragma once

#include <QString>

// Notifications for other programs on the desktop, sent as D-Bus signals on the session bus.
// Without a session bus nothing is sent.
//
//   object path  "/" + application id with dots as slashes   (/org/lanterly/Lanterly)
//   interface    application id + ".MenuTracking"            (org.lanterly.Lanterly.MenuTracking)
//   members      "BeginMenuTracking" when the panel opens, "EndMenuTracking" when it closes;
//                no arguments.
class MenuTrackingBroadcast final
{
public:
    static QString objectPath();
    static QString interfaceName();

    static inline const QString beginMenuTracking = QStringLiteral("BeginMenuTracking");
    static inline const QString endMenuTracking = QStringLiteral("EndMenuTracking");

    // Emits the signal named member; false when there is no session bus.
    static bool post(const QString &member);
};
