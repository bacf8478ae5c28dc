/*
 * Builds the Hotkeys settings pane, which stacks a notice, a block of four all-lights recorders,
 * and a block of five group slots plus a step-size picker. Each HotkeyBlock lays its rows out in a
 * three-column grid. Every recorder row also gets two hidden labels sharing its cell (the
 * desktop's trigger description and a command line) and a hidden refusal row beneath it. Once both
 * blocks exist, HotkeyView gathers all recorders, gives each a lookup naming which other recorder
 * holds a combination, and clears every refusal when any binding changes. showMode then chooses,
 * per registry mode, which of recorder, trigger or command is visible in each cell, finding the
 * labels by their object names.
 */
#include "windows/HotkeyView.h"

#include "core/AppSettings.h"
#include "core/HotKeys.h"
#include "platform/Preferences.h"
#include "platform/gui/Divider.h"
#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/ShortcutRecorder.h"
#include "windows/GroupActionPicker.h"
#include "windows/Panes.h"
#include "windows/SegmentedControl.h"
#include "windows/SettingsContainer.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 330;
constexpr int kLabelWidth = 175;
// As wide as the step-size picker: a shortcut spelled out ("Ctrl+Alt+Shift+F12") needs more
// than the 147 that the content width leaves beside the labels.
constexpr int kRecorderWidth = 200;
constexpr int kLabelGap = 8;
constexpr int kSideMargin = 30;
constexpr int kTopBottomMargin = 20;
constexpr int kRowSpacing = 8;

// A wrapping label as wide as width and as tall as its text needs there. The settings window
// takes its panes' size hints, which do not ask a wrapping text for its height at the width
// it gets.
void fitWrappingLabel(QLabel *label, int width)
{
    // heightForWidth gives a wrapped height only for a word-wrapping label, so both callers turn
    // wrapping on before fitting.
    label->setFixedWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
}

ShortcutRecorder *recorder(GlobalShortcuts *shortcuts, const QString &name)
{
    auto *r = new ShortcutRecorder(shortcuts, name);
    // Named after the shortcut, like the trigger_, command_ and recorderMessage_ labels placed for
    // it.
    r->setObjectName(QStringLiteral("recorder_") + name);
    r->setFixedWidth(kRecorderWidth);
    return r;
}

// What a screen reader calls a recorder: the edit and the field inside it that takes the keys.
void nameRecorder(QWidget *content, const QString &name)
{
    // Pickers and the step-size control pass through unnamed.
    if (!qobject_cast<ShortcutRecorder *>(content))
        return;
    content->setAccessibleName(name);
    // The inner line edit gets the same name, so focus landing inside the recorder announces the
    // row's text.
    if (auto *field = content->findChild<QLineEdit *>())
        field->setAccessibleName(name);
}

} // namespace

HotkeyBlock::HotkeyBlock(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(kSideMargin, kTopBottomMargin, kSideMargin, kTopBottomMargin);
    m_grid->setHorizontalSpacing(kLabelGap);
    m_grid->setVerticalSpacing(kRowSpacing);
    m_grid->setColumnMinimumWidth(0, kLabelWidth);
    // Column 2 takes all stretch, so extra width goes to the right of the recorders and the first
    // two columns keep their minimums.
    m_grid->setColumnMinimumWidth(1, kContentWidth - kLabelWidth - kLabelGap);
    m_grid->setColumnStretch(2, 1);
    // Fixed vertically: the block is as tall as its rows, and hidden rows shrink it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QLabel *HotkeyBlock::addTitle(const QString &text, int paddingAbove, int paddingBelow)
{
    auto *title = new QLabel(text, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setContentsMargins(0, paddingAbove, 0, paddingBelow);
    title->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // A title uses up a whole grid row, so later rows start beneath it.
    m_grid->addWidget(title, m_rows++, 0, Qt::AlignRight);
    return title;
}

void HotkeyBlock::addDivider()
{
    // With 8 of grid spacing on each side, padding of 2 above and below leaves 10 between the rule
    // and its neighbours.
    QWidget *line = SettingsContainer::padded(
        new Divider, QMargins(0, 10 - kRowSpacing, 0, 10 - kRowSpacing));
    line->setParent(this);
    // Spans all three columns.
    m_grid->addWidget(line, m_rows++, 0, 1, 3);
}

QLabel *HotkeyBlock::addRow(const QString &text, QWidget *content)
{
    auto *label = new QLabel(text, this);
    label->setMinimumWidth(kLabelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(content);
    // Only this overload names a recorder after its label text; rows whose label is a widget name
    // their recorder beforehand.
    nameRecorder(content, text);
    addRow(label, content);
    return label;
}

void HotkeyBlock::addRow(QWidget *label, QWidget *content)
{
    label->setParent(this);
    content->setParent(this);
    // The row is taken before addRefusal claims the next one, so each recorder row uses two grid
    // rows: controls, then its refusal message.
    const int row = m_rows++;
    m_grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Content spans columns 1 and 2, the same cell the alternatives below overlay.
    m_grid->addWidget(content, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    if (auto *recorder = qobject_cast<ShortcutRecorder *>(content)) {
        addAlternatives(recorder, row);
        addRefusal(recorder);
    }
}

void HotkeyBlock::addAlternatives(ShortcutRecorder *recorder, int row)
{
    const QString name = recorder->shortcutName();
    auto *trigger = new QLabel(this);
    trigger->setObjectName(QStringLiteral("trigger_") + name);
    trigger->setTextFormat(Qt::PlainText);
    trigger->setFixedWidth(kRecorderWidth);
    trigger->hide();
    // Trigger and command labels share the recorder's cell; showMode keeps at most one of the
    // three visible there.
    m_grid->addWidget(trigger, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // The command text is set once here, since it depends only on the shortcut name.
    auto *command = new QLabel(HotkeyView::command(name), this);
    command->setObjectName(QStringLiteral("command_") + name);
    command->setTextFormat(Qt::PlainText);
    // Selectable so the command can be copied into the desktop's keyboard settings.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    command->hide();
    m_grid->addWidget(command, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

void HotkeyBlock::addRefusal(ShortcutRecorder *recorder)
{
    auto *message = new QLabel(this);
    message->setObjectName(QStringLiteral("recorderMessage_") + recorder->shortcutName());
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->hide();
    // A hidden row takes no room: the rows close up while there is nothing to say.
    m_grid->addWidget(message, m_rows++, 1, 1, 2);
    // The connection's context is the message label, so it ends with the label. An empty refusal
    // hides the row again.
    connect(recorder, &ShortcutRecorder::refusalChanged, message, [message](const QString &text) {
        message->setText(text);
        // Refitted at every change because the needed height depends on the new text.
        fitWrappingLabel(message, kRecorderWidth);
        message->setVisible(!text.isEmpty());
    });
}

HotkeysEverythingView::HotkeysEverythingView(GlobalShortcuts *shortcuts, QWidget *parent)
    : HotkeyBlock(parent)
{
    setObjectName(QStringLiteral("hotkeysEverythingView"));
    addTitle(tr("Everything"));
    addDivider();
    // Each call adds a recorder row and its refusal row.
    addRow(tr("Off"), recorder(shortcuts, HotKeyNames::actionAllLightsOff));
    addRow(tr("On"), recorder(shortcuts, HotKeyNames::actionAllLightsOn));
    addRow(tr("Darker"), recorder(shortcuts, HotKeyNames::actionAllLightsDarker));
    addRow(tr("Brighter"), recorder(shortcuts, HotKeyNames::actionAllLightsBrighter));
}

HotkeysIndividualView::HotkeysIndividualView(
    AppSettings *settings, GlobalShortcuts *shortcuts, QWidget *parent)
    : HotkeyBlock(parent)
    , m_settings(settings)
    , m_stepSize(new SegmentedControl)
{
    setObjectName(QStringLiteral("hotkeysIndividualView"));
    addTitle(tr("Individual Groups"));
    addDivider();
    // Slot index i (0 to 4) pairs picker i with the i-th custom-group hotkey.
    const QStringList slotNames {HotKeyNames::actionCustomGroup1, HotKeyNames::actionCustomGroup2,
        HotKeyNames::actionCustomGroup3, HotKeyNames::actionCustomGroup4,
        HotKeyNames::actionCustomGroup5};
    for (int slot = 0; slot < slotNames.size(); ++slot) {
        auto *picker = new GroupActionPicker(settings->preferences(), settings->groups(), slot);
        picker->setObjectName(QStringLiteral("groupActionPicker") + QString::number(slot));
        m_pickers.append(picker);
        ShortcutRecorder *keys = recorder(shortcuts, slotNames.at(slot));
        // Named here because addRow with a widget label does not name the recorder; slot 0 becomes
        // "Group shortcut 1".
        nameRecorder(keys, tr("Group shortcut %1").arg(slot + 1));
        addRow(picker, keys);
    }
    // With 8 of row spacing, paddings of 22 and 2 give gaps of 30 above and 10 below the title.
    addTitle(tr("Hotkey Settings"), 30 - kRowSpacing, 10 - kRowSpacing);

    m_stepSize->setObjectName(QStringLiteral("stepSizePicker"));
    m_stepSize->setAccessibleName(tr("Step Size"));
    m_stepSize->setFixedWidth(200);
    m_stepSize->addSegment(qint64(10), tr("Small"));
    m_stepSize->addSegment(qint64(25), tr("Medium"));
    m_stepSize->addSegment(qint64(50), tr("Large"));
    // Shows the stored increment among the 10, 25 and 50 segments.
    m_stepSize->setCurrentValue(settings->keyIncrement());
    addRow(tr("Step Size"), m_stepSize);

    // A click only updates the setting; the picker's shown value comes back through
    // keyIncrementChanged below.
    connect(m_stepSize, &SegmentedControl::activated, settings,
        [settings](const QVariant &value) { settings->setKeyIncrement(value.toLongLong()); });
    connect(settings, &AppSettings::keyIncrementChanged, this, [this, settings] {
        m_stepSize->setCurrentValue(settings->keyIncrement());
        // The increment is written to preferences only while the picker is on screen; otherwise
        // only the picker is updated.
        if (m_stepSize->isVisible())
            settings->preferences().setInteger(
                QStringLiteral("keyIncrement"), settings->keyIncrement());
    });
    // The pane may be made before any group is known: the slots follow the groups as they
    // arrive and change, each keeping its choice. While the pane is not on screen they catch up
    // when it is shown, not at every change.
    connect(settings, &AppSettings::groupsChanged, this, [this] {
        // Refreshing at once only while visible; otherwise a flag defers the work to showEvent.
        if (isVisible())
            refreshPickers();
        else
            m_groupsStale = true;
    });
}

void HotkeysIndividualView::refreshPickers()
{
    // The flag is cleared first, so a refresh from any path leaves nothing pending.
    m_groupsStale = false;
    for (GroupActionPicker *picker : std::as_const(m_pickers))
        picker->setGroups(m_settings->groups());
}

void HotkeysIndividualView::showEvent(QShowEvent *event)
{
    // Pickers catch up before the base show handling, so they appear already current.
    if (m_groupsStale)
        refreshPickers();
    HotkeyBlock::showEvent(event);
}

GroupActionPicker *HotkeysIndividualView::picker(int slot) const
{
    // QList::value gives nullptr for a slot outside 0 to 4.
    return m_pickers.value(slot);
}

HotkeyView::HotkeyView(AppSettings *settings, GlobalShortcuts *shortcuts, QWidget *parent)
    : QWidget(parent)
    , m_notice(new QLabel(this))
{
    setObjectName(QStringLiteral("hotkeyView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice->setObjectName(QStringLiteral("hotkeysUnavailableNotice"));
    m_notice->setText(tr("Global hotkeys are not available in this session (they need X11)."));
    m_notice->setWordWrap(true);
    // Over the rows of recorders, label column and recorders together.
    fitWrappingLabel(m_notice, kLabelWidth + kLabelGap + kRecorderWidth);
    m_notice->setTextFormat(Qt::PlainText);
    // Created without a parent; it gets one when noticeLayout places it in noticeBlock.
    m_changeInDesktop = new QPushButton(tr("Change in Desktop Settings…"));
    m_changeInDesktop->setObjectName(QStringLiteral("changeInDesktopButton"));
    auto *noticeBlock = new QWidget;
    auto *noticeLayout = new QVBoxLayout(noticeBlock);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->addWidget(m_notice);
    noticeLayout->addWidget(m_changeInDesktop, 0, Qt::AlignLeft);
    // No bottom margin: the first block's own top margin supplies the gap below.
    m_noticeHolder = SettingsContainer::padded(
        noticeBlock, QMargins(kSideMargin, kTopBottomMargin, kSideMargin, 0));
    m_noticeHolder->setParent(this);
    layout->addWidget(m_noticeHolder);
    layout->addWidget(new HotkeysEverythingView(shortcuts, this));
    layout->addWidget(new HotkeysIndividualView(settings, shortcuts, this));

    // Must follow construction of both blocks; the recursive search then finds all nine recorders.
    m_recorders = findChildren<ShortcutRecorder *>();
    // Holder lookups consider only combinations bound to this pane's own shortcut names.
    QStringList names;
    for (const ShortcutRecorder *recorder : std::as_const(m_recorders))
        names.append(recorder->shortcutName());
    // The lookup outlives this constructor, so it holds a QPointer; a destroyed or null registry
    // yields no holder and thus an empty result.
    const QPointer<GlobalShortcuts> registry(shortcuts);
    for (ShortcutRecorder *recorder : std::as_const(m_recorders)) {
        recorder->setHolderLookup(
            [registry, names, self = recorder->shortcutName()](const QKeySequence &keys) {
                const std::optional<QString> holder
                    = registry ? registry->holderOf(keys, names, self) : std::nullopt;
                return holder ? title(*holder) : QString();
            });
        // A refusal names the holder of a combination as it was: once any recorder binds, the
        // holders may have changed and the messages go.
        connect(recorder, &ShortcutRecorder::shortcutChanged, this, [this] {
            for (ShortcutRecorder *other : std::as_const(m_recorders))
                other->clearRefusal();
        });
    }
    // Kept for showTriggers, which asks the registry for descriptions.
    m_shortcuts = shortcuts;
    if (shortcuts) {
        connect(
            m_changeInDesktop, &QPushButton::clicked, shortcuts, &GlobalShortcuts::changeInDesktop);
        connect(shortcuts, &GlobalShortcuts::modeChanged, this,
            [this](GlobalShortcuts::Mode mode) { showMode(int(mode)); });
        connect(shortcuts, &GlobalShortcuts::triggersChanged, this, &HotkeyView::showTriggers);
        // Applied at once, so the rows match the registry's current mode before any modeChanged
        // arrives.
        showMode(int(shortcuts->mode()));
    } else {
        // Without a registry the pane shows the unavailable notice and disabled recorders.
        showMode(int(GlobalShortcuts::Mode::Unavailable));
    }
}

void HotkeyView::setShortcutsAvailable(bool available)
{
    // Only two of the modes can be reached this way: X11Grabs or Unavailable.
    showMode(int(available ? GlobalShortcuts::Mode::X11Grabs : GlobalShortcuts::Mode::Unavailable));
}

void HotkeyView::showMode(int modeValue)
{
    using Mode = GlobalShortcuts::Mode;
    // Converted back to the enum; the int parameter keeps GlobalShortcuts out of the header.
    const auto mode = Mode(modeValue);
    // Recorders accept input only while the registry grabs keys itself.
    m_available = mode == Mode::X11Grabs;
    const bool desktopOwns = mode == Mode::DesktopPortal;
    const bool commands = mode == Mode::NoPortal;
    switch (mode) {
    case Mode::X11Grabs:
        break;
    case Mode::AskingPortal:
        m_notice->setText(tr("Asking the desktop for global hotkeys…"));
        break;
    case Mode::DesktopPortal:
        m_notice->setText(tr("The desktop keeps these hotkeys: change them in its settings."));
        break;
    case Mode::NoPortal:
        m_notice->setText(tr("This desktop offers no global hotkeys to applications. To use a "
                             "hotkey, bind its command below to a key in the desktop's own "
                             "keyboard settings (in sway a bindsym line, in GNOME a custom "
                             "shortcut)."));
        break;
    case Mode::Unavailable:
        m_notice->setText(tr("Global hotkeys are not available in this session (they need X11)."));
        break;
    }
    // Refitted because the notice's text, and so its wrapped height, may have changed.
    fitWrappingLabel(m_notice, kLabelWidth + kLabelGap + kRecorderWidth);
    // The notice shows in every mode except X11Grabs.
    m_noticeHolder->setVisible(mode != Mode::X11Grabs);
    m_changeInDesktop->setVisible(desktopOwns);
    // Per cell: DesktopPortal shows the trigger, NoPortal shows the command, and the other modes
    // show the recorder, enabled only for X11Grabs.
    for (ShortcutRecorder *recorder : std::as_const(m_recorders)) {
        const QString name = recorder->shortcutName();
        recorder->setEnabled(m_available);
        recorder->setVisible(!desktopOwns && !commands);
        if (auto *trigger = findChild<QLabel *>(QStringLiteral("trigger_") + name))
            trigger->setVisible(desktopOwns);
        if (auto *command = findChild<QLabel *>(QStringLiteral("command_") + name))
            command->setVisible(commands);
    }
    // Trigger texts are filled on entering desktop mode; later changes arrive through
    // triggersChanged.
    if (desktopOwns)
        showTriggers();
}

void HotkeyView::showTriggers()
{
    for (const ShortcutRecorder *recorder : std::as_const(m_recorders)) {
        const QString name = recorder->shortcutName();
        auto *trigger = findChild<QLabel *>(QStringLiteral("trigger_") + name);
        // A recorder without a trigger label is skipped.
        if (!trigger)
            continue;
        // A null registry or an empty description shows "None".
        const QString described = m_shortcuts ? m_shortcuts->triggerDescription(name) : QString();
        trigger->setText(described.isEmpty() ? tr("None") : described);
    }
}

QString HotkeyView::command(const QString &name)
{
    // A name N gives "lanterly --action N".
    return QStringLiteral("lanterly --action ") + name;
}

QString HotkeyView::title(const QString &name)
{
    if (name == HotKeyNames::actionAllLightsOff)
        return tr("All lights off");
    if (name == HotKeyNames::actionAllLightsOn)
        return tr("All lights on");
    if (name == HotKeyNames::actionAllLightsDarker)
        return tr("All lights darker");
    if (name == HotKeyNames::actionAllLightsBrighter)
        return tr("All lights brighter");
    if (name == HotKeyNames::actionAllLightsRed)
        return tr("All lights red");
    if (name == HotKeyNames::actionAllLightsBlue)
        return tr("All lights blue");
    if (name == HotKeyNames::actionAllLightsWhite)
        return tr("All lights white");
    const QStringList customSlots {HotKeyNames::actionCustomGroup1, HotKeyNames::actionCustomGroup2,
        HotKeyNames::actionCustomGroup3, HotKeyNames::actionCustomGroup4,
        HotKeyNames::actionCustomGroup5};
    // Example: the second custom-group name is at index 1 and gives "Individual group 2".
    const qsizetype slot = customSlots.indexOf(name);
    if (slot >= 0)
        return tr("Individual group %1").arg(slot + 1);
    // Unknown names are shown as they are.
    return name;
}

QWidget *makeHotkeysPane(AppSettings *settings, GlobalShortcuts *shortcuts)
{
    auto *pane = new SettingsContainer(450);
    pane->setObjectName(QStringLiteral("hotkeysPane"));
    // The section has an empty title; the view supplies its own headings.
    pane->addSection(QString(), new HotkeyView(settings, shortcuts));
    return pane;
}
