#pragma once

#include "bridge/DataTypes.h"

#include <QComboBox>
#include <QList>
#include <QString>

class Preferences;

// One choice of a custom hotkey slot's action: the value stored for the slot and the text the
// picker shows.
struct GroupActionOption
{
    QString id;
    QString title;

    friend bool operator==(const GroupActionOption &, const GroupActionOption &) = default;
};

size_t qHash(const GroupActionOption &option, size_t seed = 0) noexcept;

// "(No Action)", then for every group in list order its On, Off, Brighter and Darker actions
// ("<group_id>_on" ... "<group_id>_darker", titled "<name> On" ...).
QList<GroupActionOption> calculateAvailableGroupOptions(const QList<HueGroup> &groups);

// The pop-up of one custom hotkey slot (0 to 4). Picking an entry stores its id under
// "hotkeyCustomGroupAction<slot>" at once. The selection is taken from that key once, when the
// picker is made; a stored id that matches no entry shows no selection and stays stored until
// the user picks one.
class GroupActionPicker final : public QComboBox
{
    Q_OBJECT
public:
    GroupActionPicker(Preferences &prefs, const QList<HueGroup> &groups, int dropdownIndex,
        QWidget *parent = nullptr);

    QString selectedAction() const { return m_selectedAction; }
    const QList<GroupActionOption> &availableGroupActions() const
    {
        return m_availableGroupActions;
    }
    int dropdownIndex() const { return m_dropdownIndex; }

    // Offers the actions of these groups instead, keeping the selection. While the list is
    // open the change waits until it closes.
    void setGroups(const QList<HueGroup> &groups);

    void hidePopup() override;

private:
    void setOptions(const QList<GroupActionOption> &options);
    void select(const QString &id);

    Preferences &m_prefs;
    QString m_selectedAction;
    QList<GroupActionOption> m_availableGroupActions;
    QList<GroupActionOption> m_pendingOptions;
    bool m_optionsPending = false;
    int m_dropdownIndex = 0;
};
