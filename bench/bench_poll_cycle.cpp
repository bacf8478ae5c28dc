// One idle poll as the app runs it every 3.5 s: the lights and groups GETs over TLS to a bridge
// of 50 lights and 20 rooms and zones (the fixture bridge on loopback, in a thread of its own),
// decode, merge, publish, and whatever the user interface does about it. The whole wiring is
// built: core, tray shell, panel content and window (closed), settings window with its panes
// (hidden). Two runs of back-to-back polls: replies that change on every poll, and replies that
// never change; prints, per run, the median wall time of a poll and the median CPU time the
// application (the process without the fixture bridge's thread) spent on it. A third run lets
// the application's own timers poll for a while and prints the CPU share of the whole process
// (polls then run cold, after 3.5 s of sleep, and cost more than back to back).

#include "BridgeReplies.h"
#include "FixtureBridge.h"
#include "bridge/HueBridge.h"
#include "core/ActionQueue.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "core/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"
#include "shell/AppShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <pthread.h>
#include <vector>

namespace {

const QByteArray kKey = "benchkey0123456789abcdef";

qint64 cpuNs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

template<typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QStandardPaths::setTestModeEnabled(true);
    Preferences prefs(Preferences::defaultFilePath());
    prefs.clear();
    prefs.setBoolean(QStringLiteral("hasSeenWelcomeScreen"), true);

    // The fixture bridge answers from its own thread, so its work is not the app's.
    QThread bridgeThread;
    bridgeThread.start();
    auto *bridge = new FixtureBridge;
    bridge->moveToThread(&bridgeThread);
    bool started = false;
    clockid_t bridgeClock {};
    QMetaObject::invokeMethod(
        bridge,
        [&] {
            started = bridge->start();
            pthread_getcpuclockid(pthread_self(), &bridgeClock);
        },
        Qt::BlockingQueuedConnection);
    if (!started) {
        QTextStream(stderr) << "the fixture bridge did not start" << Qt::endl;
        return 1;
    }
    const auto serve = [&](int variant) {
        QMetaObject::invokeMethod(
            bridge,
            [&] {
                bridge->setReply(
                    "GET", "/api/" + kKey + "/lights", {200, bench::lightsJson(50, variant)});
                bridge->setReply(
                    "GET", "/api/" + kKey + "/groups", {200, bench::groupsJson(20, 50, variant)});
                bridge->setReply("GET", "/api/" + kKey + "/scenes", {200, "{}"});
            },
            Qt::BlockingQueuedConnection);
    };
    serve(0);
    HueBridge client({bridge->caCertificate()});

    CredentialStore credentials(std::make_unique<InMemoryCredentialBackend>());
    AppDelegate core(prefs, credentials, client, Clock::system());
    core.setBridgeDetector([] { return QString(); }); // never a search of a network
    AppShell shell(core, QString()); // no diagnostic script
    shell.applicationDidFinishLaunching();
    shell.preferencesWindowController(); // built as after the user opened it once
    AppSettings &settings = core.state();
    settings.setHueIP(bridge->address());
    settings.setHueKey(QString::fromUtf8(kKey));
    core.connection().connectToBridge(bridge->address());
    QElapsedTimer wait;
    wait.start();
    while (
        (settings.lights().size() < 50 || settings.groups().size() < 20) && wait.elapsed() < 20000)
        app.processEvents(QEventLoop::AllEvents, 50);
    core.onSleepNote(); // the bench drives the polls
    int finished = 0;
    QObject::connect(&client, &HueBridge::requestFinished, [&] { ++finished; });
    if (settings.lights().size() < 50) {
        QTextStream(stderr) << "the app did not connect to the fixture bridge" << Qt::endl;
        return 1;
    }
    int publishes = 0;
    QObject::connect(&settings, &AppSettings::lightsChanged, [&] { ++publishes; });
    QObject::connect(&settings, &AppSettings::groupsChanged, [&] { ++publishes; });

    const auto poll = [&](qint64 &wallNs, qint64 &cpu) {
        // Leftover events first, so they are not counted.
        for (int i = 0; i < 3; ++i)
            app.processEvents();
        finished = 0;
        const qint64 cpu0 = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuNs(bridgeClock);
        QElapsedTimer t;
        t.start();
        core.connection().fetchLights();
        core.connection().fetchGroups();
        while (finished < 2 && t.elapsed() < 10000)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        for (int i = 0; i < 3; ++i)
            app.processEvents(); // the replies' handling on the GUI thread
        wallNs = t.nsecsElapsed();
        cpu = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuNs(bridgeClock) - cpu0;
    };

    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
        : 200;
    QTextStream out(stdout);
    // BENCH_MODE=changed, unchanged or idle runs one of the three (for a profiler).
    const QByteArray mode = qgetenv("BENCH_MODE");
    for (const bool changing : {true, false}) {
        if (!mode.isEmpty() && mode != (changing ? "changed" : "unchanged"))
            continue;
        std::vector<qint64> wall, cpu;
        publishes = 0;
        for (int r = 0; r < rounds; ++r) {
            if (changing)
                serve(r + 1);
            qint64 w = 0, c = 0;
            poll(w, c);
            wall.push_back(w);
            cpu.push_back(c);
        }
        out << "poll (" << (changing ? "replies changed" : "replies unchanged")
            << ", 50 lights, 20 groups, panel closed, settings window built): median wall "
            << median(wall) / 1e6 << " ms, median CPU " << median(cpu) / 1e6 << " ms over "
            << rounds << " polls (" << publishes << " publishes)" << Qt::endl;
    }

    // The whole process while idle: the application's own poller and sender for a while, with
    // replies that do not change (as a bridge nobody touches answers). BENCH_IDLE_SECONDS sets
    // how long (default 35, ten polls), rounded to whole poll periods. The window opens halfway
    // between two polls and is timed precisely: a coarse timer of that length may end on a
    // poll's wake-up, so that one run counts a poll more than the next.
    if (mode.isEmpty() || mode == "idle") {
        const int seconds = qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS") > 0
            ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
            : 35;
        constexpr int pollMs = 3500;
        const int periods = std::max(1, (seconds * 1000 + pollMs / 2) / pollMs);
        serve(0);
        core.onWakeNote();
        QEventLoop settleLoop;
        QTimer::singleShot(4000, &settleLoop, &QEventLoop::quit); // the first poll takes the reply
        settleLoop.exec();
        finished = 0;
        QElapsedTimer poll;
        poll.start();
        while (finished == 0 && poll.elapsed() < 2 * pollMs)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        QEventLoop halfway;
        QTimer::singleShot(pollMs / 2, Qt::PreciseTimer, &halfway, &QEventLoop::quit);
        halfway.exec();
        finished = 0;
        const qint64 cpu0 = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuNs(bridgeClock);
        QElapsedTimer t;
        t.start();
        QEventLoop idle;
        QTimer::singleShot(periods * pollMs, Qt::PreciseTimer, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = double(cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuNs(bridgeClock) - cpu0);
        out << "idle process (its own poller, replies unchanged): " << cpu / 1e6 << " ms CPU in "
            << t.elapsed() / 1000.0 << " s, " << 100.0 * cpu / (double(t.nsecsElapsed()))
            << " % of a core; " << finished << " requests, " << cpu / 1e6 / periods
            << " ms CPU per poll period" << Qt::endl;
        core.onSleepNote();
    }

    QMetaObject::invokeMethod(
        bridge, [bridge] { delete bridge; }, Qt::BlockingQueuedConnection);
    bridgeThread.quit();
    bridgeThread.wait();
    return 0;
}
