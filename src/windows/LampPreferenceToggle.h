#pragma once

#include <QString>
#include <QWidget>

class Preferences;
class QLabel;
class SwitchToggle;

// One light of the Lights pane: its name and a switch that is on while the menu panel lists
// the light. Turning it off stores true under "hide_light_<unique id>", turning it on stores
// false (the switch shows the stored value negated). The switch takes clicks but not the
// keyboard focus: in the pane's list the item it sits on is the switch to the keyboard and to
// a screen reader.
class LampPreferenceToggle final : public QWidget
{
    Q_OBJECT
public:
    LampPreferenceToggle(
        Preferences &prefs, const QString &id, const QString &name, QWidget *parent = nullptr);

    QString preferenceKey() const { return m_key; }
    QString lampName() const { return m_lampName; }
    bool lightHidden() const;
    // Stores hidden under the light's key and shows it, as the switch does when clicked.
    void setLightHidden(bool hidden);
    // Shows the stored value again (another row with the same key changed it).
    void reload();

    SwitchToggle *toggle() const { return m_switch; }

signals:
    void lightHiddenChanged(const QString &preferenceKey, bool hidden);

private:
    Preferences &m_prefs;
    QString m_key;
    QString m_lampName;
    QLabel *m_label;
    SwitchToggle *m_switch;
};
