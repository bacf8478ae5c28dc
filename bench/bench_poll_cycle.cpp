// One idle poll as the app runs it every 3.5 s: the lights and groups GETs over TLS to a bridge
// of 50 lights and 20 rooms and zones (the fixture bridge on loopback, in a thread of its own),
// decode, merge, publish, and whatever the user interface does about it. The whole wiring is
// built: core, tray shell, panel content and window (closed), settings window with its panes
// (hidden). Two runs of back-to-back polls: replies that change on every poll, and replies that
// never change; prints, per run, the median wall time of a poll and the median CPU time the
// application (the process without the fixture bridge's thread) spent on it. A third run lets
// the application's own timers poll for a while and prints the CPU share of the whole process
// (polls then run cold, after 3.5 s of sleep, and cost more than back to back).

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

QByteArray lightsJson(int n, int variant)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        out += QStringLiteral(
            R"("%1":{"state":{"on":true,"bri":%2,"hue":%3,"sat":200,"effect":"none","xy":[0.4,0.38],"ct":366,"alert":"select","colormode":"xy","mode":"homeautomation","reachable":true},"swupdate":{"state":"noupdates","lastinstall":"2026-01-01T00:00:00"},"type":"Extended color light","name":"Light %1","modelid":"LCT015","manufacturername":"Signify Netherlands B.V.","productname":"Hue color lamp","capabilities":{"certified":true,"control":{"mindimlevel":1000,"maxlumen":806,"colorgamuttype":"C","colorgamut":[[0.6915,0.3083],[0.17,0.7],[0.1532,0.0475]],"ct":{"min":153,"max":500}},"streaming":{"renderer":true,"proxy":true}},"config":{"archetype":"sultanbulb","function":"mixed","direction":"omnidirectional"},"uniqueid":"00:17:88:01:00:00:%1-0b","swversion":"1.50.2_r30933"})")
                   .arg(i)
                   .arg((i + variant) % 254)
                   .arg(i * 1000 % 65535)
                   .toUtf8();
    }
    return out + "}";
}

QByteArray groupsJson(int n, int lights, int variant)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        QByteArray members;
        for (int l = i; l <= lights; l += n)
            members += (members.isEmpty() ? "\"" : ",\"") + QByteArray::number(l) + "\"";
        out += QStringLiteral(
            R"("%1":{"name":"Room %1","lights":[%2],"sensors":[],"type":"%3","state":{"all_on":false,"any_on":true},"recycle":false,"class":"Living room","action":{"on":true,"bri":%4,"hue":7676,"sat":199,"effect":"none","xy":[0.5,0.41],"ct":443,"alert":"select","colormode":"xy"}})")
                   .arg(i)
                   .arg(QString::fromUtf8(members))
                   .arg(i % 4 == 0 ? "Zone" : "Room")
                   .arg(100 + (i + variant) % 100)
                   .toUtf8();
    }
    return out + "}";
}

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
                bridge->setReply("GET", "/api/" + kKey + "/lights", {200, lightsJson(50, variant)});
                bridge->setReply(
                    "GET", "/api/" + kKey + "/groups", {200, groupsJson(20, 50, variant)});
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
