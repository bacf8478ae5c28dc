#pragma once

#include <QWidget>

class AppSettings;
class GlobalShortcuts;
class GroupActionPicker;
class QGridLayout;
class QLabel;
class QPushButton;
class SegmentedControl;
class ShortcutRecorder;

// The Hotkeys pane's content: the hotkeys for all rooms and zones, then the five custom slots
// with the group action each one runs, and the brightness step. A combination that one of its
// names holds is refused to the others. Where global shortcuts cannot work in this session,
// a notice above the recorders says so and the recorders take nothing.
//
// Where the desktop owns the combinations (its portal binds them, under Wayland), each row shows
// the combination as the desktop describes it, and a button asks the desktop to change them.
// Where the desktop offers applications no global shortcuts, the notice says so and each row
// shows the command that performs its action, for the desktop's own keyboard settings.
class HotkeyView final : public QWidget
{
    Q_OBJECT
public:
    HotkeyView(AppSettings *settings, GlobalShortcuts *shortcuts, QWidget *parent = nullptr);

    // Whether the registry can grab keys here; the pane starts with its answer (none without
    // a registry).
    void setShortcutsAvailable(bool available);
    // Shows the rows as the registry's mode needs them.
    void showMode(int mode);
    bool shortcutsAvailable() const { return m_available; }

    // The name of a hotkey as the user knows it ("All lights on", "Individual group 2").
    static QString title(const QString &name);
    // The command that performs the hotkey's action in a running Lanterly.
    static QString command(const QString &name);

private:
    void showTriggers();

    QLabel *m_notice;
    QWidget *m_noticeHolder = nullptr;
    QPushButton *m_changeInDesktop = nullptr;
    GlobalShortcuts *m_shortcuts = nullptr;
    QList<ShortcutRecorder *> m_recorders;
    bool m_available = false;
};

// A block of hotkey rows: a label column (text or a control) and a column of recorders, with
// the room around it of a settings container.
class HotkeyBlock : public QWidget
{
    Q_OBJECT
public:
    explicit HotkeyBlock(QWidget *parent = nullptr);

protected:
    // A bold title in the label column; nothing beside it.
    QLabel *addTitle(const QString &text, int paddingAbove = 0, int paddingBelow = 0);
    void addDivider();
    // A plain label, at least 175 wide, against the content.
    QLabel *addRow(const QString &label, QWidget *content);
    void addRow(QWidget *label, QWidget *content);
    // Below the recorder of the row just added: why a combination was refused, while it was.
    void addRefusal(ShortcutRecorder *recorder);
    // In the recorder's place, hidden until the pane needs them: the desktop's description of
    // the combination, and the command that performs the action.
    void addAlternatives(ShortcutRecorder *recorder, int row);

private:
    QGridLayout *m_grid;
    int m_rows = 0;
};

// Recorders of the four hotkeys that act on every room and zone.
class HotkeysEverythingView final : public HotkeyBlock
{
    Q_OBJECT
public:
    explicit HotkeysEverythingView(GlobalShortcuts *shortcuts, QWidget *parent = nullptr);
};

// The five custom slots (group action and recorder each) and the step size.
class HotkeysIndividualView final : public HotkeyBlock
{
    Q_OBJECT
public:
    HotkeysIndividualView(
        AppSettings *settings, GlobalShortcuts *shortcuts, QWidget *parent = nullptr);

    GroupActionPicker *picker(int slot) const;
    SegmentedControl *stepSize() const { return m_stepSize; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshPickers();

    AppSettings *m_settings;
    QList<GroupActionPicker *> m_pickers;
    bool m_groupsStale = false; // the groups changed while the pane was not on screen
    SegmentedControl *m_stepSize;
};
