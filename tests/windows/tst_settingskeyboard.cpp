// The settings window from the keyboard: Tab reaches each pane button, Space shows a button's
// pane, and on a pane button the arrow keys show the previous or next pane (round the bar) and
// take the focus along. In the Connection pane Tab reaches the send-debug link and the version
// line, which Space and Enter follow as a click does.

#include "SettingsTestEnv.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"

#include "windows/WindowSlot.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

// Drives the settings window by keys alone, with the Advanced and Connection panes built over a
// fresh SettingsTestEnv for each test function. init builds the environment and controller and
// waits until the window is active, since the key helper sends every key to whichever widget has
// the focus; cleanup tears them down in reverse. paneButton maps a pane to its tool bar button
// through the action's object name. The data functions pass panes, keys and modifiers as ints,
// which the tests turn back into Pane, Qt::Key and Qt::KeyboardModifiers.
class TestSettingsKeyboard : public QObject
{
    Q_OBJECT

    using Pane = PreferencesWindowController::Pane;
    std::unique_ptr<SettingsTestEnv> env;
    std::unique_ptr<PreferencesWindowController> controller;
    // Slot the Connection pane opens the debug window into; the version-line rows check it, and
    // cleanup deletes what it holds.
    WindowSlot debugWindow;
    // Directory given to the Connection pane as its scripts path.
    QTemporaryDir scripts;

    QWidget *paneButton(Pane pane)
    {
        // Action names are "pane_" plus the pane identifier, so Advanced is found as
        // pane_advanced.
        auto *action = controller->toolBar()->findChild<QAction *>(
            "pane_" + PreferencesWindowController::paneIdentifier(pane));
        // Null when the tool bar has no such action.
        return action ? controller->toolBar()->widgetForAction(action) : nullptr;
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sends to the focus widget, as a real key would go; this needs an active window, which
        // init waits for.
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, k, modifiers);
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        env = std::make_unique<SettingsTestEnv>();
        controller = std::make_unique<PreferencesWindowController>();
        controller->setPaneWidget(Pane::Advanced, makeAdvancedPane(&env->settings()));
        controller->setPaneWidget(Pane::Connection,
            makeConnectionPane(&env->settings(), &env->app.link(), debugWindow, scripts.path()));
        controller->showWindow();
        // Active rather than only exposed: QApplication::focusWidget() belongs to the active
        // window, and key() sends everything there.
        QVERIFY(QTest::qWaitForWindowActive(controller->window()));
    }
    void cleanup()
    {
        // The controller goes first, while env still exists, because its panes were built over
        // env's settings and link.
        controller.reset();
        delete debugWindow.window();
        env.reset();
    }

    void tabReachesEveryPaneButton_data()
    {
        QTest::addColumn<int>("pane");
        QTest::newRow("connection") << int(Pane::Connection);
        QTest::newRow("advanced") << int(Pane::Advanced);
        QTest::newRow("lights") << int(Pane::Lights);
        QTest::newRow("hotkeys") << int(Pane::Hotkeys);
        QTest::newRow("forever free") << int(Pane::ForeverFree);
    }
    void tabReachesEveryPaneButton()
    {
        QFETCH(int, pane);
        // The Advanced pane on show has controls of its own: the bar is reached past them too.
        controller->showPane(Pane::Advanced);
        QWidget *button = paneButton(Pane(pane));
        QVERIFY(button);
        QSet<QWidget *> forward;
        QSet<QWidget *> backward;
        // Forty presses each way collect every widget the Tab walk passes; the button must be met
        // both going forward and going back.
        for (int i = 0; i < 40; ++i) {
            key(Qt::Key_Tab);
            forward.insert(QApplication::focusWidget());
        }
        for (int i = 0; i < 40; ++i) {
            key(Qt::Key_Backtab);
            backward.insert(QApplication::focusWidget());
        }
        QVERIFY(forward.contains(button));
        QVERIFY(backward.contains(button));

        // Space on it shows its pane.
        button->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QCOMPARE(int(controller->currentPane()), pane);
    }

    void arrowsSwitchPanes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // The last two rows check the wrap round the bar: Left from Connection gives Forever Free,
        // and Right from Forever Free gives Connection.
        QTest::newRow("right") << int(Pane::Connection) << int(Qt::Key_Right)
                               << int(Pane::Advanced);
        QTest::newRow("down") << int(Pane::Lights) << int(Qt::Key_Down) << int(Pane::Hotkeys);
        QTest::newRow("left") << int(Pane::Hotkeys) << int(Qt::Key_Left) << int(Pane::Lights);
        QTest::newRow("up") << int(Pane::Advanced) << int(Qt::Key_Up) << int(Pane::Connection);
        QTest::newRow("left from the first")
            << int(Pane::Connection) << int(Qt::Key_Left) << int(Pane::ForeverFree);
        QTest::newRow("right from the last")
            << int(Pane::ForeverFree) << int(Qt::Key_Right) << int(Pane::Connection);
    }
    void arrowsSwitchPanes()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        controller->showPane(Pane(from));
        paneButton(Pane(from))->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), paneButton(Pane(from)));
        // Qualified because QFETCH declared a local int named key, which hides the static helper.
        TestSettingsKeyboard::key(Qt::Key(key));
        QCOMPARE(int(controller->currentPane()), to);
        // The focus moves with the pane, so a second arrow press goes on from the new button.
        QCOMPARE(QApplication::focusWidget(), paneButton(Pane(to)));
        // paneTitles is indexed by the Pane number, so to doubles as the index.
        QCOMPARE(
            controller->window()->windowTitle(), PreferencesWindowController::paneTitles().at(to));
    }

    // A Tab walk round the Connection pane passes both links, each showing that it has the
    // focus; Space, Return and keypad Enter follow them.
    void linksAreReachedAndFollowed_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Three rows per link; keypad Enter carries KeypadModifier, as it does when it comes from
        // a real keypad.
        for (const char *link : {"versionLine", "sendDebugLink"}) {
            QTest::addRow("%s, space", link) << link << int(Qt::Key_Space) << int(Qt::NoModifier);
            QTest::addRow("%s, return", link) << link << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::addRow("%s, keypad enter", link)
                << link << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        }
    }
    void linksAreReachedAndFollowed()
    {
        QFETCH(QString, link);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        controller->showPane(Pane::Connection);
        auto *label = controller->window()->findChild<QLabel *>(link);
        QVERIFY(label && label->isVisible());
        bool reached = false;
        // Stops at the first press that lands on the label; forty presses without it fails the
        // row.
        for (int i = 0; i < 40 && !reached; ++i) {
            TestSettingsKeyboard::key(Qt::Key_Tab);
            reached = QApplication::focusWidget() == label;
        }
        QVERIFY2(reached, qPrintable(link + " is not on the Tab walk"));
        // The focus shows: the link paints differently with it.
        const QImage focused = label->grab().toImage();
        // The focus is cleared only for the second grab and set again afterwards, so the key below
        // reaches the label.
        label->clearFocus();
        const QImage unfocused = label->grab().toImage();
        QVERIFY(focused != unfocused);
        label->setFocus(Qt::TabFocusReason);

        TestSettingsKeyboard::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The version line opens the debug window into debugWindow; the other link changes its own
        // text instead.
        if (link == "versionLine")
            QTRY_VERIFY(debugWindow.window() && debugWindow.window()->isVisible());
        else
            QTRY_COMPARE(label->text(), QString("Thank you!"));
        // Lets the work the link started finish before cleanup runs.
        SettingsTest::settle();
    }
};

QTEST_MAIN(TestSettingsKeyboard)
#include "tst_settingskeyboard.moc"
