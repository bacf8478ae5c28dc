#pragma once

#include "platform/Autostart.h"

#include <QString>
#include <QWidget>

class AppSettings;
class QPushButton;
class SegmentedControl;
class SettingsContainer;
class SwitchToggle;

// The "Advanced" settings pane: launch at login, the four display options, the tray icon and
// the support pages. Every control takes effect and is stored the moment it changes, and
// follows its value when it is changed elsewhere.
class PreferencesAdvancedView final : public QWidget
{
    Q_OBJECT
public:
    // autostart: the launch-at-login entry the "Run at Start" switch reads and writes.
    explicit PreferencesAdvancedView(
        AppSettings *settings, Autostart autostart = Autostart(), QWidget *parent = nullptr);

    // The tray icon names the picker offers, in order.
    static QStringList appIconNames();

    SettingsContainer *container() const { return m_container; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SwitchToggle *addToggle(const QString &label, const QString &name);
    void appIconChanged();
    void syncRunAtStart();

    AppSettings *m_settings;
    Autostart m_autostart;
    SettingsContainer *m_container = nullptr;
    SwitchToggle *m_runAtStart = nullptr;
    SegmentedControl *m_iconPicker = nullptr;
    QString m_shownAppIcon; // the picker's value as last seen, to act on real changes only
};
