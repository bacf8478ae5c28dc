#include "PostedWork.h"
#include "ShellTestEnv.h"

#include "panel/ContentView.h"
#include "shell/StatusBarMenuWindowController.h"

#include <QThreadPool>

#include <QTest>

// Start-up with a keyring that is locked at login (its answer comes when the user unlocks it,
// or never): the whole shell is built at once and the launch connect waits for the key.
class TestLockedKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ShellTestEnv::enableTestMode(); }
    void init()
    {
        ShellTestEnv::prefs().clear();
        ShellTestEnv::prefs().setBoolean("hasSeenWelcomeScreen", true);
    }

    void startUpDoesNotWaitForTheKeyring()
    {
        ShellTestEnv env;
        env.backend->stored = QStringLiteral("locked-away-key");
        env.backend->hold = true;
        env.start();

        // Everything is there while the keyring has not answered.
        AppShell &shell = env.shell;
        QVERIFY(shell.statusBarItem() && !shell.statusBarItem()->icon().isNull());
        QVERIFY(shell.contentView());
        QVERIFY(shell.windowController());
        QVERIFY(shell.contextMenu());
        QVERIFY(shell.preferencesWindowController());
        QCOMPARE(env.backend->held(), 1);
        // A launch connect that did not wait would be posted before these markers run, and
        // the discovery it starts would have run once the worker threads are idle.
        QVERIFY(drainPostedWork());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCOMPARE(env.discoveries->load(), 0); // the launch connect waits for the key
        QVERIFY(env.settings().hueKey().isEmpty());

        env.backend->answer();
        QTRY_COMPARE(env.discoveries->load(), 1);
        QVERIFY(env.settings().hueKey() == QStringLiteral("locked-away-key"));
    }

    void aKeyringThatNeverAnswersHoldsNothingUp()
    {
        ShellTestEnv env;
        env.backend->hold = true;
        env.start();
        QVERIFY(env.shell.statusBarItem());
        // The panel opens and closes as usual.
        env.shell.windowController()->showWindow();
        QTRY_VERIFY(env.shell.windowController()->isShown());
        env.shell.windowController()->close();
        QCOMPARE(env.backend->held(), 1);
        QCOMPARE(env.discoveries->load(), 0);
    }
};

QTEST_MAIN(TestLockedKeyring)
#include "tst_lockedkeyring.moc"
