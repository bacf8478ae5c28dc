// Quitting ends background work at once: the launch connect's discovery, Detect and the debug
// script all stop when the application's event loop ends, and their progress reaches the
// in-app log. The searches here are stand-ins that wait for the cancel; nothing leaves the
// machine.

#include "SettingsTestEnv.h"
#include "StandInScripts.h"
#include "TestPreferences.h"

#include "core/DebugReport.h"
#include "windows/ConfigurationPart.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>

using namespace SettingsTest;

namespace {

// The work below would run for a minute or more if quitting did not end it; the bound leaves
// room for a busy machine and the sanitizers.
constexpr int QuitBoundMs = 5000;

// A search that tells the log it started and then waits for the cancel (for at most a
// minute); it records how it ended.
struct WaitingSearch
{
    struct State
    {
        std::atomic<bool> started {false};
        std::atomic<bool> cancelled {false};
        std::atomic<bool> finished {false};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    BridgeDetector detector() const
    {
        return [state = state](const CancelToken &cancel, const DiscoveryLog &log) {
            log(QStringLiteral("[detectBridge] Starting discovery process..."));
            state->started = true;
            state->cancelled = cancel.waitFor(std::chrono::minutes(1));
            state->finished = true;
            return QString();
        };
    }
};

// Ends the application's event loop as the menu's Quit does; aboutToQuit is emitted on the way
// out. Returns when the loop has ended.
void quitApplication()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

class TestQuitCancels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }

    void launchDiscoveryEndsAtQuit()
    {
        CoreTestEnv::prefs().clear();
        CoreTestEnv env;
        env.settings().setHueIP(QString()); // no stored address: the launch connect searches
        WaitingSearch search;
        env.app.setBridgeDetector(search.detector());

        env.app.launchConnect();
        QTRY_VERIFY(search.state->started);
        QTRY_VERIFY(env.settings().log().contains("[detectBridge] Starting discovery process..."));

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        env.app.applicationWillTerminate(); // what the shell runs at aboutToQuit
        QTRY_VERIFY_WITH_TIMEOUT(search.state->finished, QuitBoundMs);
        QVERIFY(sinceQuit.elapsed() < QuitBoundMs);
        QVERIFY(search.state->cancelled);
    }

    void detectEndsAtQuit()
    {
        CoreTestEnv::prefs().clear();
        SettingsTestEnv env;
        ConfigurationPart part(&env.settings(), &env.app.link());
        part.setActionDelay(0);
        WaitingSearch search;
        part.setBridgeDetector(search.detector());
        part.show();
        QVERIFY(QTest::qWaitForWindowExposed(&part));

        click(find(&part, "detectButton"));
        QTRY_VERIFY(search.state->started);
        QTRY_VERIFY(env.settings().log().contains("[detectBridge] Starting discovery process..."));

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        quitApplication();
        QTRY_VERIFY_WITH_TIMEOUT(search.state->finished, QuitBoundMs);
        QVERIFY(sinceQuit.elapsed() < QuitBoundMs);
        QVERIFY(search.state->cancelled);
        // Quitting is no failed search: no message for a window that is going away.
        settle();
        QCOMPARE(env.settings().connectionErrorMessage(), QString());
    }

    void debugScriptEndsAtQuit()
    {
        // A stand-in interpreter first on PATH that never ends on its own.
        const StandInScripts scripts(
            "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\nexec sleep 120\n");
        QVERIFY(scripts.isValid());

        CoreTestEnv::prefs().clear();
        SettingsTestEnv env;
        sendDebugData(env.settings(), scripts.path());
        QTRY_VERIFY(QFile::exists(scripts.filePath("started")));

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        quitApplication();
        // The script's end is told in the in-app log once the job has returned.
        QTRY_VERIFY_WITH_TIMEOUT(
            env.settings().log().filter("debug report could not be written").size() == 1,
            QuitBoundMs);
        QVERIFY(sinceQuit.elapsed() < QuitBoundMs);
    }
};

QTEST_MAIN(TestQuitCancels)
#include "tst_quitcancels.moc"
