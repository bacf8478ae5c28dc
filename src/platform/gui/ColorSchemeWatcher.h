#pragma once

#include "platform/gui/ColorScheme.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The appearance the desktop prefers, as the freedesktop desktop portal states it: the setting
// "color-scheme" of the namespace "org.freedesktop.appearance" (1 = prefer dark, 2 = prefer
// light, 0 = no preference), read once and followed through the portal's SettingChanged
// signal. Every call is asynchronous, so the GUI thread never waits for the portal. Where no
// portal answers (no session bus, no portal, an old portal without the setting) there is no
// preference and the caller keeps to the desktop's palette.
class ColorSchemeWatcher final : public QObject
{
    Q_OBJECT
public:
    // Asks the portal on bus (the session bus in the application, a private bus in tests).
    explicit ColorSchemeWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ColorSchemeWatcher() override;
    Q_DISABLE_COPY_MOVE(ColorSchemeWatcher)

    // The preferred appearance; none until the portal has answered, and none where the
    // desktop states no preference or no portal answers.
    std::optional<ColorScheme> preference() const { return m_preference; }
    // The first read has ended, with an answer or without one.
    bool isSettled() const { return m_settled; }

    // A portal value (a uint, possibly wrapped in variants) as a preference.
    static std::optional<ColorScheme> fromPortalValue(const QVariant &value);

signals:
    void preferenceChanged();
    void settled();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void onReadFinished(QDBusPendingCallWatcher *call, const QString &method);
    void setPreference(std::optional<ColorScheme> preference);
    void settle();

    QDBusConnection m_bus;
    bool m_subscribed = false;
    bool m_settled = false;
    bool m_heardSignal = false; // a change seen before the first read answered wins over it
    std::optional<ColorScheme> m_preference;
};
