/*
 * Builds the list of group actions and the combo box that picks one for a custom hotkey slot.
 * calculateAvailableGroupOptions makes the list, and setOptions fills the box from it and selects
 * m_selectedAction again by id. A user's pick is written to Preferences at once. New group lists
 * that arrive while the pop-up is open wait in m_pendingOptions until hidePopup applies them.
 */
#include "windows/GroupActionPicker.h"

#include "platform/Preferences.h"

#include <QAbstractItemView>
#include <QHash>
#include <QTimer>
#include <utility>

size_t qHash(const GroupActionOption &option, size_t seed) noexcept
{
    // Hashes both fields, the same fields operator== compares.
    return qHashMulti(seed, option.id, option.title);
}

QList<GroupActionOption> calculateAvailableGroupOptions(const QList<HueGroup> &groups)
{
    QList<GroupActionOption> options;
    // One entry for "(No Action)", then four per group.
    options.reserve(1 + 4 * groups.size());
    options.append({QStringLiteral("no_action"), GroupActionPicker::tr("(No Action)")});
    const QString space = QStringLiteral(" ");
    for (const HueGroup &group : groups) {
        options.append({group.group_id + QStringLiteral("_on"),
            group.name + space + GroupActionPicker::tr("On")});
        options.append({group.group_id + QStringLiteral("_off"),
            group.name + space + GroupActionPicker::tr("Off")});
        options.append({group.group_id + QStringLiteral("_brighter"),
            group.name + space + GroupActionPicker::tr("Brighter")});
        options.append({group.group_id + QStringLiteral("_darker"),
            group.name + space + GroupActionPicker::tr("Darker")});
    }
    return options;
}

namespace {
QString preferenceKey(int slot)
{
    // For example, slot 2 gives "hotkeyCustomGroupAction2".
    return QStringLiteral("hotkeyCustomGroupAction") + QString::number(slot);
}
} // namespace

GroupActionPicker::GroupActionPicker(
    Preferences &prefs, const QList<HueGroup> &groups, int dropdownIndex, QWidget *parent)
    : QComboBox(parent)
    , m_prefs(prefs)
    , m_selectedAction(
          prefs.string(preferenceKey(dropdownIndex)).value_or(QStringLiteral("no_action")))
    , m_dropdownIndex(dropdownIndex)
{
    setFixedWidth(175);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setOptions(calculateAvailableGroupOptions(groups));
    // activated fires only on user choice, never on programmatic changes such as setOptions.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = itemData(index).toString();
        m_selectedAction = id;
        m_prefs.setString(preferenceKey(m_dropdownIndex), id);
    });
}

void GroupActionPicker::setGroups(const QList<HueGroup> &groups)
{
    QList<GroupActionOption> options = calculateAvailableGroupOptions(groups);
    // Compares against the waiting list if there is one, so an unchanged list does nothing.
    if (options == (m_optionsPending ? m_pendingOptions : m_availableGroupActions))
        return;
    // Rebuilding while the list is open would change the entries under the user's pointer.
    if (view() && view()->isVisible()) {
        m_pendingOptions = std::move(options);
        m_optionsPending = true;
        return;
    }
    m_optionsPending = false;
    m_pendingOptions.clear();
    setOptions(options);
}

void GroupActionPicker::hidePopup()
{
    QComboBox::hidePopup();
    if (!m_optionsPending)
        return;
    // After the entry the user clicked, if any, has been reported against the old list.
    QTimer::singleShot(0, this, [this] {
        // Checked again, since the pop-up may have reopened or the pending list may have been
        // applied before this runs.
        if (!m_optionsPending || (view() && view()->isVisible()))
            return;
        m_optionsPending = false;
        // exchange leaves m_pendingOptions empty.
        setOptions(std::exchange(m_pendingOptions, {}));
    });
}

void GroupActionPicker::setOptions(const QList<GroupActionOption> &options)
{
    m_availableGroupActions = options;
    // Rebuilding and reselecting emit no change signals.
    const QSignalBlocker blocker(this);
    clear();
    for (const GroupActionOption &option : options)
        addItem(option.title, option.id);
    select(m_selectedAction);
}

void GroupActionPicker::select(const QString &id)
{
    // With no matching id, findData gives -1, so nothing is shown as selected while
    // m_selectedAction keeps the stored id.
    setCurrentIndex(findData(id));
}
