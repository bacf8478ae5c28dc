#pragma once

#include <QObject>
#include <QString>
#include <functional>

class AppSettings;
class Preferences;
class RequestBuilders;
class ShortcutRegistry;

// What each global shortcut does: the seven all-groups actions and the five custom slots,
// each ending in the request builders.
class HotkeyActions final : public QObject
{
    Q_OBJECT
public:
    HotkeyActions(AppSettings &settings, Preferences &prefs, RequestBuilders &builders,
        QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(HotkeyActions)

    // One key-up handler per name; each defers its action to the GUI thread.
    void registerKeyboardHotkeys(ShortcutRegistry &registry);
    void performHotkeyAction(const QString &name); // runs the action (GUI thread)

private:
    void allGroups(const std::function<void(qsizetype)> &step);

    AppSettings &m_settings;
    Preferences &m_prefs;
    RequestBuilders &m_builders;
};
