// The Hotkeys pane: the custom slots' group actions and what they store, the step size, and
// the shortcut recorders with the registry's grabs let go while one records.

#include "CoreTestEnv.h"
#include "TestPreferences.h"

#include "core/HotKeys.h"
#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/ShortcutRecorder.h"
#include "windows/GroupActionPicker.h"
#include "windows/HotkeyView.h"
#include "windows/Panes.h"
#include "windows/SegmentedControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A minimal HueGroup. Only the id, the name and the type are set, and the type is always "Room".
HueGroup group(const QString &id, const QString &name)
{
    HueGroup g;
    g.group_id = id;
    g.name = name;
    g.type = QStringLiteral("Room");
    return g;
}

// If no child has that name, it warns with the name and returns null, so the caller's QVERIFY
// fails with the missing name in the log.
template<typename T> T *find(QWidget *root, const QString &name)
{
    T *w = root->findChild<T *>(name);
    if (!w)
        qWarning("no widget named %s", qPrintable(name));
    return w;
}

// Keeps the options' order, so a QCOMPARE also checks the order.
QStringList ids(const QList<GroupActionOption> &options)
{
    QStringList out;
    for (const GroupActionOption &o : options)
        out << o.id;
    return out;
}

// Keeps the options' order, like ids().
QStringList titles(const QList<GroupActionOption> &options)
{
    QStringList out;
    for (const GroupActionOption &o : options)
        out << o.title;
    return out;
}

// Picks the entry titled title in a combo box the way a user does (the list's activation).
void pick(QComboBox *box, const QString &title)
{
    // A failed QVERIFY here returns from pick only. The failure is still recorded for the calling
    // test.
    const int index = box->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    // The item is clicked in the open popup, so the choice goes through the list's activation and
    // not through setCurrentIndex on the box.
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(index, 0);
    view->setCurrentIndex(item);
    // Scrolled into view first, so the item's visualRect is inside the viewport that receives the
    // click.
    view->scrollTo(item);
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item).center());
    // The popup closes once the click is taken as a choice.
    QTRY_VERIFY(!view->isVisible());
}

Preferences &prefs()
{
    return testPreferences();
}

// Shown (not hidden by its own flag or an ancestor's) within its window.
bool isShownIn(const QWidget *w)
{
    // isVisibleTo(window) is true even while the window itself is not shown. A null widget counts
    // as not shown.
    return w && w->isVisibleTo(w->window());
}

// These are the nine names that get a recorder; unavailableSession uses this list to count the
// recorders.
QStringList paneNames()
{
    return {HotKeyNames::actionAllLightsOff, HotKeyNames::actionAllLightsOn,
        HotKeyNames::actionAllLightsDarker, HotKeyNames::actionAllLightsBrighter,
        HotKeyNames::actionCustomGroup1, HotKeyNames::actionCustomGroup2,
        HotKeyNames::actionCustomGroup3, HotKeyNames::actionCustomGroup4,
        HotKeyNames::actionCustomGroup5};
}

// A window of three fields in focus order: a line edit, the recorder, a line edit.
struct FocusChain
{
    // Owns the three fields as children, so they are destroyed with the chain.
    QWidget window;
    QLineEdit *before;
    ShortcutRecorder *recorder;
    QLineEdit *after;

    // The fields are created in this order, and Qt's default tab order follows creation order, so
    // Tab goes before → recorder → after.
    FocusChain(GlobalShortcuts *shortcuts, const QString &name)
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        recorder = new ShortcutRecorder(shortcuts, name, &window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(recorder);
        layout->addWidget(after);
    }
};

// Writes a picture of widget under the build tree for a person to look at.
void saveScreenshot(QWidget *widget, const QString &name)
{
    // Pending events are run a few times before grabbing, so the picture shows the pane after
    // layout and painting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Pictures go to a screenshots directory next to the test binary; mkpath creates it if needed.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString file = dir + "/" + name + ".png";
    // A failed save fails the test and names the file.
    QVERIFY2(widget->grab().save(file), qPrintable(file));
}

} // namespace

class TestHotkeyPane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        CoreTestEnv::prefs(); // its one-time clearing done before any test stores something
    }
    // Each test starts with no stored preferences.
    void init() { prefs().clear(); }

    // The expected list always starts with "no_action" and then has four entries per group: on,
    // off, brighter, darker. Ids are "<group_id>_<action>" and titles are "<name> <Action>", so
    // group 3 "Kitchen" gives "3_on" and "Kitchen On".
    void options_data()
    {
        QTest::addColumn<QList<HueGroup>>("groups");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no groups")
            << QList<HueGroup> {} << QStringList {"no_action"} << QStringList {"(No Action)"};
        QTest::newRow("kitchen") << QList<HueGroup> {group(
            "3", "Kitchen")} << QStringList {"no_action", "3_on", "3_off", "3_brighter", "3_darker"}
                                 << QStringList {"(No Action)", "Kitchen On", "Kitchen Off",
                                        "Kitchen Brighter", "Kitchen Darker"};
        // The groups keep the order of the list they came in: 7 comes before 3 and is not sorted
        // by id.
        QTest::newRow("list order, rooms and zones alike")
            << QList<HueGroup> {group("7", "Upstairs"), group("3", "Kitchen")}
            << QStringList {"no_action", "7_on", "7_off", "7_brighter", "7_darker", "3_on", "3_off",
                   "3_brighter", "3_darker"}
            << QStringList {"(No Action)", "Upstairs On", "Upstairs Off", "Upstairs Brighter",
                   "Upstairs Darker", "Kitchen On", "Kitchen Off", "Kitchen Brighter",
                   "Kitchen Darker"};
    }
    void options()
    {
        QFETCH(QList<HueGroup>, groups);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, titles);
        const QList<GroupActionOption> options = calculateAvailableGroupOptions(groups);
        // The leading :: reaches the helper, because the local QStringList named ids hides it.
        QCOMPARE(::ids(options), ids);
        QCOMPARE(::titles(options), titles);
    }

    // Each slot's pick is stored under its own key at once, and the hotkey reads it.
    void pickStores_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stored");
        // The slot numbers run 0 to 4 and are the suffix of the preference key,
        // "hotkeyCustomGroupAction2" here.
        QTest::newRow("Kitchen Darker in the third row") << 2 << "Kitchen Darker"
                                                         << "3_darker";
        QTest::newRow("Kitchen On in the first row") << 0 << "Kitchen On"
                                                     << "3_on";
        QTest::newRow("no action is written, not removed") << 4 << "(No Action)"
                                                           << "no_action";
    }
    void pickStores()
    {
        QFETCH(int, slot);
        QFETCH(QString, title);
        QFETCH(QString, stored);
        // A stale value under the slot's own key, which the pick must overwrite.
        prefs().setString("hotkeyCustomGroupAction" + QString::number(slot), "9_off");
        CoreTestEnv env;
        // Kitchen (id 3) is the only group, so the picker offers 1 + 4 = 5 entries.
        env.settings().setGroups({group("3", "Kitchen")});
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), nullptr));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *picker
            = find<GroupActionPicker>(pane.get(), "groupActionPicker" + QString::number(slot));
        QVERIFY(picker);
        pick(picker, title);
        QCOMPARE(prefs().string("hotkeyCustomGroupAction" + QString::number(slot)), stored);
        QCOMPARE(picker->selectedAction(), stored);
        // Only the picked slot's key is written; the other four keys stay absent.
        for (int other = 0; other < 5; ++other)
            if (other != slot)
                QVERIFY(!prefs().contains("hotkeyCustomGroupAction" + QString::number(other)));
        // The hotkey side parses the stored "3_darker" into the darker action for group "3".
        if (stored == "3_darker")
            QVERIFY(getHotKeyGroupAction(testPreferences(), slot)
                == std::make_pair(HotKeyGroupActions::darker, QString("3")));
    }

    // What a picker shows for what is stored when it is made.
    void initialSelection_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << QString() << "(No Action)";
        QTest::newRow("a current group") << "3_off"
                                         << "Kitchen Off";
        // A stored group that is not in the list selects nothing (index -1). The stored value is
        // still kept.
        QTest::newRow("a group that is gone") << "9_on" << QString();
        // A value that does not parse as an id and an action also selects nothing.
        QTest::newRow("malformed") << "3__on_x" << QString();
    }
    void initialSelection()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        if (!stored.isEmpty())
            prefs().setString("hotkeyCustomGroupAction1", stored);
        // This picker is for slot 1 and is offered only Kitchen.
        GroupActionPicker picker(prefs(), {group("3", "Kitchen")}, 1);
        QCOMPARE(picker.currentText(), shown);
        // Nothing is shown exactly when there is no current index.
        QCOMPARE(picker.currentIndex() < 0, shown.isEmpty());
        // Showing it writes nothing.
        QCOMPARE(prefs().string("hotkeyCustomGroupAction1").value_or(QString()), stored);
    }

    // The pane is made at start-up before the bridge has answered: the groups that arrive
    // later become the slots' options, and each slot keeps its choice, also one whose group
    // is not there yet.
    void groupsArriveLater()
    {
        // The choice for slot 0 is stored before any groups are known.
        prefs().setString("hotkeyCustomGroupAction0", "3_darker");
        CoreTestEnv env;
        HotkeysIndividualView view(&env.settings(), nullptr);
        view.show();
        GroupActionPicker *picker = view.picker(0);
        // With no groups there is only "(No Action)". The stored "3_darker" is not among the
        // options, so nothing is selected.
        QCOMPARE(picker->count(), 1);
        QCOMPARE(picker->currentIndex(), -1);

        env.settings().setGroups({group("3", "Kitchen"), group("4", "Hall")});
        // Two groups give 1 + 2 × 4 = 9 options.
        QCOMPARE(picker->count(), 9);
        QCOMPARE(picker->currentText(), QString("Kitchen Darker"));
        // Slot 4 has nothing stored, so it shows "(No Action)".
        QCOMPARE(view.picker(4)->currentText(), QString("(No Action)"));

        env.settings().setGroups({group("4", "Hall")});
        // With Hall only there are 1 + 4 = 5 options. Kitchen is gone, so slot 0 selects nothing.
        QCOMPARE(picker->count(), 5);
        QCOMPARE(picker->currentIndex(), -1);
        // Losing the group does not overwrite the stored choice.
        QCOMPARE(prefs().string("hotkeyCustomGroupAction0"), QString("3_darker"));
    }

    // Off screen the slots do not follow every change of the groups; they catch up when the
    // pane is shown.
    void hiddenPaneCatchesUpWhenShown()
    {
        CoreTestEnv env;
        HotkeysIndividualView view(&env.settings(), nullptr);
        GroupActionPicker *picker = view.picker(0);
        env.settings().setGroups({group("3", "Kitchen"), group("4", "Hall")});
        // While hidden, the picker keeps its single option even though two groups arrived.
        QCOMPARE(picker->count(), 1);
        view.show();
        // Showing the view brings the options up to date: 9 for two groups.
        QCOMPARE(picker->count(), 9);
        view.hide();
        env.settings().setGroups({group("4", "Hall")});
        // Hidden again, the change to one group does not reach it yet.
        QCOMPARE(picker->count(), 9);
        view.show();
        // Showing it once more catches up: 5 options for Hall alone.
        QCOMPARE(picker->count(), 5);
    }

    // The step size follows keyIncrement and stores what the user picks.
    void stepSize_data()
    {
        // Each segment stands for one step: 0 is 10, 1 is 25, 2 is 50.
        QTest::addColumn<int>("segment");
        QTest::addColumn<qint64>("value");
        QTest::newRow("Small") << 0 << qint64(10);
        QTest::newRow("Medium") << 1 << qint64(25);
        QTest::newRow("Large") << 2 << qint64(50);
    }
    void stepSize()
    {
        QFETCH(int, segment);
        QFETCH(qint64, value);
        CoreTestEnv env;
        // The test starts from a value other than the row's (25 for the Small row, 10 for the
        // others), so the click must change the setting.
        env.settings().setKeyIncrement(value == 10 ? 25 : 10);
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), nullptr));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *picker = find<SegmentedControl>(pane.get(), "stepSizePicker");
        QVERIFY(picker);
        QCOMPARE(picker->count(), 3);
        // The click lands in the middle of the segment's own rectangle.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(segment).center());
        QCOMPARE(env.settings().keyIncrement(), value);
        // The pick is also stored under "keyIncrement".
        QCOMPARE(prefs().integer("keyIncrement"), value);
        QCOMPARE(picker->currentIndex(), segment);
    }

    void stepSizeFollowsTheSetting()
    {
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), nullptr));
        pane->show();
        auto *picker = find<SegmentedControl>(pane.get(), "stepSizePicker");
        // A fresh environment starts at 50, which is the Large segment.
        QCOMPARE(picker->currentValue().toLongLong(), qint64(50));
        QCOMPARE(picker->currentIndex(), 2);
        env.settings().setKeyIncrement(25);
        QCOMPARE(picker->currentIndex(), 1);
        // Setting the value in code also stores it.
        QCOMPARE(prefs().integer("keyIncrement"), qint64(25));
        // Another step shows no segment; the value stays in use.
        env.settings().setKeyIncrement(7);
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(env.settings().keyIncrement(), qint64(7));
    }

    // The pane's recorders are the nine recordable names; red, blue and white have none.
    void recorderNames()
    {
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), nullptr));
        QStringList names;
        // The names are sorted on both sides, so the pane's widget order does not matter.
        for (ShortcutRecorder *r : pane->findChildren<ShortcutRecorder *>())
            names << r->shortcutName();
        names.sort();
        QStringList expected {HotKeyNames::actionAllLightsOff, HotKeyNames::actionAllLightsOn,
            HotKeyNames::actionAllLightsDarker, HotKeyNames::actionAllLightsBrighter,
            HotKeyNames::actionCustomGroup1, HotKeyNames::actionCustomGroup2,
            HotKeyNames::actionCustomGroup3, HotKeyNames::actionCustomGroup4,
            HotKeyNames::actionCustomGroup5};
        expected.sort();
        QCOMPARE(names, expected);
    }

    // Recording: what a key press binds, and what it leaves alone.
    void record_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("stored"); // empty: the earlier binding stays
        QTest::addColumn<bool>("stillRecording");
        QTest::newRow("Ctrl+Alt+L") << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << "Ctrl+Alt+L" << false;
        // Shift+1 arrives as Key_Exclam. The expected text is built from the same combination
        // through QKeySequence, so it matches the text Qt produces for it.
        QTest::newRow("Super+Shift+1")
            << int(Qt::Key_Exclam) << int(Qt::MetaModifier | Qt::ShiftModifier)
            << QKeySequence(QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Exclam))
                   .toString(QKeySequence::PortableText)
            << false;
        // A function key alone is accepted without a modifier.
        QTest::newRow("F7 alone") << int(Qt::Key_F7) << 0 << "F7" << false;
        // A plain letter is refused and recording goes on.
        QTest::newRow("a plain letter is refused") << int(Qt::Key_L) << 0 << QString() << true;
        // Shift is not enough with a letter either.
        QTest::newRow("Shift and a letter is refused")
            << int(Qt::Key_L) << int(Qt::ShiftModifier) << QString() << true;
        // Escape ends recording and keeps the earlier binding.
        QTest::newRow("Escape keeps the binding") << int(Qt::Key_Escape) << 0 << QString() << false;
    }
    void record()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, stored);
        QFETCH(bool, stillRecording);
        GlobalShortcuts shortcuts(prefs());
        // The earlier binding, which the refused and Escape rows expect to find still in place.
        shortcuts.setShortcut("allLightsOff", QKeySequence("Ctrl+Alt+O"));
        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOff", &window);
        recorder->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus starts in the other field, so the click is what moves focus into the recorder.
        other->setFocus();

        QVERIFY(!shortcuts.grabsSuspended());
        // Clicking the recorder's inner field starts recording, and the registry's grabs are
        // suspended while it records.
        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QVERIFY(shortcuts.grabsSuspended());
        QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // An empty expected value means the earlier Ctrl+Alt+O is still the binding.
        const QString expected = stored.isEmpty() ? QString("Ctrl+Alt+O") : stored;
        QCOMPARE(prefs().string("shortcut_allLightsOff"), expected);
        QCOMPARE(shortcuts.shortcut("allLightsOff"), QKeySequence(expected));
        QCOMPARE(recorder->isRecording(), stillRecording);
        // Grabs stay suspended exactly while recording goes on.
        QCOMPARE(shortcuts.grabsSuspended(), stillRecording);
        // The recorder shows the binding once recording has ended.
        if (!stillRecording)
            QCOMPARE(recorder->keySequence(), QKeySequence(expected));
        // Leaving the field ends recording and gives the grabs back.
        other->setFocus();
        QVERIFY(!recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
    }

    void clearButtonUnbinds()
    {
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("actionCustomGroup2", QKeySequence("Ctrl+Alt+2"));
        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "actionCustomGroup2", &window);
        recorder->resize(160, 28);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(recorder->keySequence(), QKeySequence("Ctrl+Alt+2"));
        // The clear button is found by a class name containing "IconButton"; if several match, the
        // last one is used.
        QWidget *clear = nullptr;
        for (QWidget *w : recorder->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).contains("IconButton"))
                clear = w;
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        // The test polls until the key is gone from the preferences.
        QTRY_VERIFY(!prefs().contains("shortcut_actionCustomGroup2"));
        QVERIFY(shortcuts.shortcut("actionCustomGroup2").isEmpty());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
    }

    void backspaceWhileRecordingUnbinds()
    {
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+N"));
        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOn", &window);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        // Backspace while recording removes the stored binding and ends recording.
        QTest::keyClick(recorder, Qt::Key_Backspace);
        QVERIFY(!prefs().contains("shortcut_allLightsOn"));
        QVERIFY(!recorder->isRecording());
    }

    // Focus that the user did not move there (a window opening, a pane switch) does not
    // record; Space does.
    void focusFromCodeDoesNotRecord()
    {
        GlobalShortcuts shortcuts(prefs());
        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOn", &window);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus set in code, unlike a click or a Tab, must not start recording.
        recorder->setFocus();
        QVERIFY(recorder->hasFocus());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
        // Space on the focused recorder starts recording.
        QTest::keyClick(recorder, Qt::Key_Space);
        QVERIFY(recorder->isRecording());
        QVERIFY(shortcuts.grabsSuspended());
    }

    // Tab and Backtab pass through a recorder without recording, and leave one that records
    // without binding Tab.
    void tabPassesThrough()
    {
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+N"));
        FocusChain chain(&shortcuts, "allLightsOn");
        chain.window.show();
        QApplication::setActiveWindow(&chain.window);
        QVERIFY(QTest::qWaitForWindowActive(&chain.window));
        chain.before->setFocus();

        // Tab brings focus to the recorder without recording.
        QTest::keyClick(chain.before, Qt::Key_Tab);
        QVERIFY(chain.recorder->hasFocus());
        QVERIFY(!chain.recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
        // A recorder that is not recording passes Tab on to the next field.
        QTest::keyClick(chain.recorder, Qt::Key_Tab);
        QVERIFY(chain.after->hasFocus());
        // Backtab comes back into the recorder without recording, and the next Backtab leaves it
        // again.
        QTest::keyClick(chain.after, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(chain.recorder->hasFocus());
        QVERIFY(!chain.recorder->isRecording());
        QTest::keyClick(chain.recorder, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(chain.before->hasFocus());
        // Passing through bound nothing: the stored text is still Ctrl+Alt+N.
        QCOMPARE(prefs().string("shortcut_allLightsOn"), QString("Ctrl+Alt+N"));
    }

    // A click, Space, Return or Enter starts recording; Tab then moves on and binds nothing.
    void startsRecording_data()
    {
        // A key of 0 stands for a mouse click.
        QTest::addColumn<int>("key"); // 0: a click
        QTest::newRow("click") << 0;
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void startsRecording()
    {
        QFETCH(int, key);
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+N"));
        FocusChain chain(&shortcuts, "allLightsOn");
        chain.window.show();
        QApplication::setActiveWindow(&chain.window);
        QVERIFY(QTest::qWaitForWindowActive(&chain.window));
        chain.before->setFocus();
        QTest::keyClick(chain.before, Qt::Key_Tab);
        QVERIFY(!chain.recorder->isRecording());

        if (key)
            QTest::keyClick(chain.recorder, Qt::Key(key));
        else
            QTest::mouseClick(chain.recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(chain.recorder->isRecording());
        QVERIFY(shortcuts.grabsSuspended());

        // Tab while recording moves on, ends recording and gives the grabs back, without binding
        // Tab.
        QTest::keyClick(chain.recorder, Qt::Key_Tab);
        QVERIFY(chain.after->hasFocus());
        QVERIFY(!chain.recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
        QCOMPARE(prefs().string("shortcut_allLightsOn"), QString("Ctrl+Alt+N"));
        QCOMPARE(chain.recorder->keySequence(), QKeySequence("Ctrl+Alt+N"));
    }

    // While it records the field says so (a blank focused field looks merely focused), and
    // however the recording ends the focus stays: the next Tab goes on from this recorder.
    void recordingShowsAndKeepsFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a combination")
            << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::AltModifier) << "Ctrl+Alt+K";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "Ctrl+Alt+N";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << QString();
    }
    void recordingShowsAndKeepsFocus()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, stored);
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+N"));
        FocusChain chain(&shortcuts, "allLightsOn");
        chain.window.show();
        QApplication::setActiveWindow(&chain.window);
        QVERIFY(QTest::qWaitForWindowActive(&chain.window));
        auto *field = chain.recorder->findChild<QLineEdit *>();
        chain.before->setFocus();
        QTest::keyClick(chain.before, Qt::Key_Tab);
        // A recorder that is focused but not recording shows its binding.
        QCOMPARE(field->text(), QString("Ctrl+Alt+N"));

        QTest::keyClick(chain.recorder, Qt::Key_Space);
        QVERIFY(chain.recorder->isRecording());
        // While recording, the field shows a placeholder ending in an ellipsis.
        QCOMPARE(field->text(), QString("Recording\u2026"));
        // Held modifiers show as they are pressed; a plain letter asks for one.
        QTest::keyPress(chain.recorder, Qt::Key_Control);
        // Pressing Control alone shows the held modifier as a prefix.
        QVERIFY2(field->text().startsWith("Ctrl+"), qPrintable(field->text()));
        QTest::keyRelease(chain.recorder, Qt::Key_Control, Qt::ControlModifier);
        // Releasing it brings the placeholder back.
        QCOMPARE(field->text(), QString("Recording\u2026"));
        QTest::keyClick(chain.recorder, Qt::Key_L);
        QVERIFY(chain.recorder->isRecording());
        // A plain letter is refused with this hint, and recording goes on.
        QCOMPARE(field->text(), QString("Add Ctrl, Alt or Super"));

        QTest::keyClick(chain.recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!chain.recorder->isRecording());
        QCOMPARE(prefs().string("shortcut_allLightsOn").value_or(QString()), stored);
        // The field shows the stored sequence in native text. For the Backspace row nothing is
        // stored, and the field is empty.
        QCOMPARE(field->text(), QKeySequence(stored).toString(QKeySequence::NativeText));
        // However recording ended, focus stays on the recorder, so the next Tab goes on from here.
        QVERIFY(chain.recorder->hasFocus());
        QTest::keyClick(chain.recorder, Qt::Key_Tab);
        QVERIFY(chain.after->hasFocus());
    }

    // A refusal beside one recorder is about the combination it was refused: once a later
    // recording binds (here the holder moving to another combination), the message goes.
    void refusalGoesWithALaterRecording()
    {
        GlobalShortcuts shortcuts(prefs());
        // allLightsOn holds Ctrl+Alt+L, so pressing that for allLightsOff is refused.
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+L"));
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), &shortcuts));
        // Marks global shortcuts as available, so the recorders are enabled; unavailableSession
        // shows them disabled without this call.
        pane->findChild<HotkeyView *>()->setShortcutsAvailable(true);
        pane->show();
        QApplication::setActiveWindow(pane.get());
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        auto *off = find<ShortcutRecorder>(pane.get(), "recorder_allLightsOff");
        auto *on = find<ShortcutRecorder>(pane.get(), "recorder_allLightsOn");
        auto *message = find<QLabel>(pane.get(), "recorderMessage_allLightsOff");
        QTest::mouseClick(off->findChild<QLineEdit *>(), Qt::LeftButton);
        QTest::keyClick(off, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        // The refusal is shown beside the recorder that was refused.
        QVERIFY(message->isVisibleTo(pane.get()));

        QTest::mouseClick(on->findChild<QLineEdit *>(), Qt::LeftButton);
        // allLightsOn moves to Ctrl+Alt+K, which is a later recording that binds.
        QTest::keyClick(on, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(prefs().string("shortcut_allLightsOn"), QString("Ctrl+Alt+K"));
        QVERIFY(!message->isVisibleTo(pane.get()));
        // The refused recorder's refusal text is cleared as well as hidden.
        QVERIFY(off->refusal().isEmpty());
    }

    // Which other name of a set already holds a combination: the registry's answer, which the
    // pane's recorders ask before they bind.
    void holderOf_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<QString>("holder"); // empty: free
        QTest::newRow("held by another") << "Ctrl+Alt+L"
                                         << "allLightsOff"
                                         << "allLightsOn";
        // A combination held only by the asking name is not a conflict.
        QTest::newRow("held by the asker only") << "Ctrl+Alt+L"
                                                << "allLightsOn"
                                                << "";
        QTest::newRow("free") << "Ctrl+Alt+K"
                              << "allLightsOff"
                              << "";
        // Only the first combination of "F7, F8" is compared, and F7 is held by
        // actionCustomGroup3.
        QTest::newRow("first combination decides") << "F7, F8"
                                                   << "allLightsOff"
                                                   << "actionCustomGroup3";
        // F9 is held by a name outside the given set, so it counts as free.
        QTest::newRow("held outside the set") << "F9"
                                              << "allLightsOff"
                                              << "";
        // An empty sequence has no holder.
        QTest::newRow("nothing pressed") << ""
                                         << "allLightsOff"
                                         << "";
    }
    void holderOf()
    {
        QFETCH(QString, keys);
        QFETCH(QString, asking);
        QFETCH(QString, holder);
        GlobalShortcuts shortcuts(prefs());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+L"));
        shortcuts.setShortcut("actionCustomGroup3", QKeySequence("F7"));
        shortcuts.setShortcut("notInTheSet", QKeySequence("F9"));
        const QStringList names {"allLightsOff", "allLightsOn", "actionCustomGroup3"};
        // A missing holder comes back empty through value_or, which is how the data marks "free".
        QCOMPARE(shortcuts.holderOf(QKeySequence(keys), names, asking).value_or(QString()), holder);
    }

    // A combination that another name of the pane holds is refused beside the recorder: both
    // names keep what they had. A free one, or the name's own, is bound.
    void conflictRefused_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("holderKeys");
        QTest::addColumn<QString>("recorded");
        // The key and its modifiers are packed into one int by toCombined.
        QTest::addColumn<int>("combined"); // key | modifiers
        QTest::addColumn<QString>("message"); // empty: bound
        QTest::newRow("held by All lights on")
            << "allLightsOn"
            << "Ctrl+Alt+L"
            << "allLightsOff"
            << int(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L).toCombined())
            << QString("Ctrl+Alt+L is already used by \u201CAll lights on\u201D.");
        // The message uses the slot's display title, "Individual group 3", and not its key name.
        QTest::newRow("held by a custom slot")
            << "actionCustomGroup3"
            << "F7"
            << "allLightsDarker" << int(QKeyCombination(Qt::Key_F7).toCombined())
            << QString("F7 is already used by \u201CIndividual group 3\u201D.");
        QTest::newRow("a custom slot against All lights brighter")
            << "allLightsBrighter"
            << "Ctrl+Shift+F9"
            << "actionCustomGroup1"
            << int(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9)
                       .toCombined())
            << QString("Ctrl+Shift+F9 is already used by \u201CAll lights brighter\u201D.");
        // Here the holder and the recorded name are the same, so the second setShortcut leaves
        // allLightsOff at Ctrl+Alt+L, and recording it again binds.
        QTest::newRow("the name's own combination again")
            << "allLightsOff"
            << "Ctrl+Alt+L"
            << "allLightsOff"
            << int(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L).toCombined())
            << QString();
        // The holder has Ctrl+Alt+L but K is pressed, so the combination is free.
        QTest::newRow("a free combination")
            << "allLightsOn"
            << "Ctrl+Alt+L"
            << "allLightsOff"
            << int(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K).toCombined())
            << QString();
    }
    void conflictRefused()
    {
        QFETCH(QString, holder);
        QFETCH(QString, holderKeys);
        QFETCH(QString, recorded);
        QFETCH(int, combined);
        // Unpacked again for keyClick, which takes the key and the modifiers apart.
        const QKeyCombination keys = QKeyCombination::fromCombined(combined);
        QFETCH(QString, message);
        GlobalShortcuts shortcuts(prefs());
        // The recorded name is set before the holder, so a holder with the same name overwrites
        // it.
        shortcuts.setShortcut(recorded, QKeySequence("Ctrl+Alt+O"));
        shortcuts.setShortcut(holder, QKeySequence(holderKeys));
        // The recorded name's binding before recording, which a refusal must leave in place.
        const QString before = shortcuts.shortcut(recorded).toString(QKeySequence::PortableText);
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), &shortcuts));
        pane->findChild<HotkeyView *>()->setShortcutsAvailable(true);
        pane->show();
        QApplication::setActiveWindow(pane.get());
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        auto *recorder = find<ShortcutRecorder>(pane.get(), "recorder_" + recorded);
        auto *label = find<QLabel>(pane.get(), "recorderMessage_" + recorded);
        QVERIFY(recorder && label);
        QVERIFY(!isShownIn(label));

        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder, keys.key(), keys.keyboardModifiers());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!shortcuts.grabsSuspended());
        // In every row the holder keeps what it had.
        QCOMPARE(prefs().string("shortcut_" + holder),
            QKeySequence(holderKeys).toString(QKeySequence::PortableText));
        if (message.isEmpty()) {
            // When the combination is bound, the registry holds the pressed keys and no message is
            // shown.
            QCOMPARE(shortcuts.shortcut(recorded), QKeySequence(keys));
            QVERIFY(!isShownIn(label));
            return;
        }
        // When it is refused, the recorded name's binding and the field are unchanged.
        QCOMPARE(prefs().string("shortcut_" + recorded), before);
        QCOMPARE(recorder->keySequence(), QKeySequence(before));
        QVERIFY(isShownIn(label));
        QCOMPARE(label->text(), message);
        // Beside the recorder: just below it, not somewhere else in the pane.
        const QRect r(recorder->mapTo(pane.get(), QPoint(0, 0)), recorder->size());
        const QRect m(label->mapTo(pane.get(), QPoint(0, 0)), label->size());
        // The message must start at or below the recorder's bottom edge, less than 12 pixels below
        // it, and at the same left edge.
        QVERIFY2(m.top() >= r.bottom() && m.top() - r.bottom() < 12 && m.left() == r.left(),
            qPrintable(QString("recorder %1,%2 message %3,%4")
                           .arg(r.left())
                           .arg(r.bottom())
                           .arg(m.left())
                           .arg(m.top())));
        // Only the first row saves a picture.
        if (holder == "allLightsOn")
            saveScreenshot(pane.get(), "hotkeys-conflict");

        // The next free combination is bound and the message goes.
        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        // Ctrl+Alt+J is held by no name in any row, so it is bound.
        QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(prefs().string("shortcut_" + recorded), QString("Ctrl+Alt+J"));
        QVERIFY(!isShownIn(label));
    }

    // Without global shortcuts in this session (here: no X11 display) the pane says so above
    // the recorders, which take nothing.
    void unavailableSession()
    {
        GlobalShortcuts shortcuts(prefs());
        // This test needs a session without global shortcuts.
        QVERIFY(!shortcuts.isAvailable());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+N"));
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeHotkeysPane(&env.settings(), &shortcuts));
        pane->show();
        QApplication::setActiveWindow(pane.get());
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        auto *notice = find<QLabel>(pane.get(), "hotkeysUnavailableNotice");
        QVERIFY(isShownIn(notice));
        QCOMPARE(notice->text(),
            QString("Global hotkeys are not available in this session (they need X11)."));
        const QList<ShortcutRecorder *> recorders = pane->findChildren<ShortcutRecorder *>();
        // There is one recorder for each of the nine pane names.
        QCOMPARE(recorders.size(), paneNames().size());
        for (ShortcutRecorder *r : recorders) {
            QVERIFY2(!r->isEnabled(), qPrintable(r->shortcutName()));
            // The notice's bottom edge is at or above each recorder's top edge.
            QVERIFY(notice->mapTo(pane.get(), QPoint(0, notice->height())).y()
                <= r->mapTo(pane.get(), QPoint(0, 0)).y());
        }
        saveScreenshot(pane.get(), "hotkeys-unavailable");
        auto *on = find<ShortcutRecorder>(pane.get(), "recorder_allLightsOn");
        QTest::mouseClick(on->findChild<QLineEdit *>(), Qt::LeftButton);
        QTest::keyClick(on, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // A disabled recorder does not start recording, and the binding stays.
        QVERIFY(!on->isRecording());
        QCOMPARE(prefs().string("shortcut_allLightsOn"), QString("Ctrl+Alt+N"));

        // Where they work, no notice and the recorders take combinations.
        pane->findChild<HotkeyView *>()->setShortcutsAvailable(true);
        QVERIFY(!isShownIn(notice));
        for (ShortcutRecorder *r : recorders)
            QVERIFY(r->isEnabled());
    }

    // Two recorders in turn, and a recorder destroyed while recording, leave no suspension.
    void suspensionsBalance()
    {
        GlobalShortcuts shortcuts(prefs());
        QWidget window;
        auto *a = new ShortcutRecorder(&shortcuts, "allLightsOn", &window);
        auto *b = new ShortcutRecorder(&shortcuts, "allLightsOff", &window);
        b->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(a->findChild<QLineEdit *>(), Qt::LeftButton);
        // The click moves focus from a to b: a stops recording and b starts, with the grabs still
        // suspended.
        QTest::mouseClick(b->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(b->isRecording() && !a->isRecording());
        QVERIFY(shortcuts.grabsSuspended());
        // Deleting the recorder that records gives the grabs back.
        delete b;
        QVERIFY(!shortcuts.grabsSuspended());
        shortcuts.resumeGrabs(); // an extra resume does not go below zero
        // After the extra resume, one suspend and one resume still pair up.
        shortcuts.suspendGrabs();
        QVERIFY(shortcuts.grabsSuspended());
        shortcuts.resumeGrabs();
        QVERIFY(!shortcuts.grabsSuspended());
    }
};

QTEST_MAIN(TestHotkeyPane)
#include "tst_hotkeypane.moc"
