// Idle cost side by side: the whole application, polling with its own poller, and beside it a
// bare Qt client making the same two kept-alive GETs (lights, groups) every 3.5 s, both against
// fixture bridges of 50 lights and 20 rooms whose replies never change, on loopback, at the
// same time. Each runs in a process of its own (the bridges too, so their work is nobody's), and
// is measured from outside: the CPU time of all its threads and the times they were put on a
// processor (/proc/PID/task/*/schedstat), per poll period, and the ratio of the two.
//
//   bench_idle_ratio [RUNS [PERIODS [OTHER]]]
//
// Every run starts the processes anew, lets them settle, then measures a window of PERIODS
// poll periods (default 10) while all poll; RUNS runs (default 5), medians printed. OTHER, the
// bench_idle_ratio of another build (say, of the main branch), adds that build's app to the
// same runs, on a bridge of its own, so that two versions are compared side by side rather
// than against a figure taken at another time.
// BENCH_LOAD=N adds N busy loops at nice 0 for the whole bench: a loaded machine on purpose.
// BENCH_THREADS=1 also prints each thread's share. The load averages are printed with every
// run, since the machine may be loaded by others too.
//
// A poll is counted by the bridge: the lights GETs each client made in the window. The app's
// scene fetch (during minutes 0, 15, 30 and 45) is part of its poll and counted in its CPU.

#include "BridgeReplies.h"
#include "FixtureBridge.h"
#include "bridge/HueBridge.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "core/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"
#include "shell/AppShell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kKey = "benchkey0123456789abcdef";
constexpr int kPollMs = 3500;
constexpr int kLights = 50;
constexpr int kGroups = 20;
// Sent by the bare client, so that the bridge tells its requests from the app's.
const QByteArray kBareHeader = "X-Bench-Client";

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Ends the process when the driver closes its standard input (or dies): no run leaves one
// behind. A line "count" on it is answered by the role's own handler.
void followDriver(QCoreApplication &app, const std::function<void(const QByteArray &)> &onLine)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, onLine, notifier] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            app.quit();
            return;
        }
        for (const QByteArray &line : QByteArray(buffer, n).split('\n'))
            if (!line.isEmpty() && onLine)
                onLine(line);
    });
}

// The fixture bridge, serving the household's unchanged replies; prints its address, writes
// the root to pin into caFile, and answers "count" with the lights GETs of each client.
int runBridge(int argc, char *argv[], const QString &caFile)
{
    QCoreApplication app(argc, argv);
    FixtureBridge bridge;
    if (!bridge.start())
        return 1;
    bridge.setReply("GET", "/api/" + kKey + "/lights", {200, bench::lightsJson(kLights, 0)});
    bridge.setReply(
        "GET", "/api/" + kKey + "/groups", {200, bench::groupsJson(kGroups, kLights, 0)});
    bridge.setReply("GET", "/api/" + kKey + "/scenes", {200, "{}"});
    QFile ca(caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(bridge.caCertificate().toPem()) < 0)
        return 1;
    ca.close();
    qint64 appPolls = 0, barePolls = 0;
    QObject::connect(&bridge, &FixtureBridge::requestReceived, &bridge,
        [&](const FixtureBridge::Request &request) {
            if (request.path.endsWith("/lights"))
                ++(request.hasHeader(kBareHeader) ? barePolls : appPolls);
            bridge.clearRequests(); // an hour of polls would otherwise pile up here
        });
    followDriver(app, [&](const QByteArray &line) {
        if (line == "count")
            out() << appPolls << ' ' << barePolls << Qt::endl;
    });
    out() << bridge.address() << Qt::endl;
    return QCoreApplication::exec();
}

QSslCertificate readCa(const QString &caFile)
{
    QFile f(caFile);
    if (!f.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

// The whole application as main.cpp builds it (core, tray shell, panel content and window,
// settings window with its panes), with credentials in memory and the bench's root pinned,
// connected to the bridge and then left alone: its own poller polls.
int runApp(int argc, char *argv[], const QString &address, const QString &caFile)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Preferences of its own (the driver sets the XDG folders): a run never touches the
    // user's, nor another run's.
    Preferences prefs(Preferences::defaultFilePath());
    prefs.setBoolean(QStringLiteral("hasSeenWelcomeScreen"), true);
    HueBridge client({readCa(caFile)});
    CredentialStore credentials(std::make_unique<InMemoryCredentialBackend>());
    AppDelegate core(prefs, credentials, client, Clock::system());
    core.setBridgeDetector([] { return QString(); }); // never a search of a network
    AppShell shell(core, QString()); // no diagnostic script
    shell.applicationDidFinishLaunching();
    shell.preferencesWindowController(); // built, as after the user opened it once
    AppSettings &settings = core.state();
    settings.setHueIP(address);
    settings.setHueKey(QString::fromUtf8(kKey));
    core.connection().connectToBridge(address);
    bool ready = false;
    const auto check = [&] {
        if (!ready && settings.lights().size() == kLights && settings.groups().size() == kGroups) {
            ready = true;
            out() << "ready" << Qt::endl;
        }
    };
    QObject::connect(&settings, &AppSettings::lightsChanged, &app, check);
    QObject::connect(&settings, &AppSettings::groupsChanged, &app, check);
    followDriver(app, {});
    return QApplication::exec();
}

// The least a Qt program does to poll the bridge: one TLS connection per endpoint, kept alive,
// a GET on each every 3.5 s, the reply read by its length. No queue, no decoding.
class BareClient final : public QObject
{
public:
    BareClient(const QString &address, const QSslCertificate &ca)
    {
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        m_host = address.left(colon);
        m_port = address.mid(colon + 1).toUShort();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({ca});
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const char *const resources[] = {"lights", "groups"};
        for (size_t i = 0; i < m_connections.size(); ++i) {
            const QByteArray resource = resources[i];
            Connection &c = m_connections[i];
            c.request = "GET /api/" + kKey + '/' + resource
                + " HTTP/1.1\r\nHost: " + address.toLatin1()
                + "\r\nContent-Type: application/json\r\n" + kBareHeader + ": bare\r\n\r\n";
            c.socket = new QSslSocket(this);
            c.socket->setSslConfiguration(tls);
            Connection *conn = &c;
            connect(c.socket, &QSslSocket::encrypted, this,
                [conn] { conn->socket->write(conn->request); });
            connect(c.socket, &QSslSocket::readyRead, this, [this, conn] { read(*conn); });
        }
        m_timer.setInterval(kPollMs);
        connect(&m_timer, &QTimer::timeout, this, &BareClient::poll);
    }

    void start()
    {
        m_timer.start();
        poll();
    }

private:
    struct Connection
    {
        QSslSocket *socket = nullptr;
        QByteArray request;
        QByteArray buffer;
        qint64 bodyLength = -1; // known once the head is in
        qsizetype headLength = 0;
    };

    void poll()
    {
        for (Connection &c : m_connections) {
            c.buffer.clear();
            c.bodyLength = -1;
            if (c.socket->state() == QAbstractSocket::ConnectedState && c.socket->isEncrypted()) {
                c.socket->write(c.request);
            } else {
                c.socket->abort();
                // The bridge names itself by its id, not its address.
                c.socket->connectToHostEncrypted(m_host, m_port, TestCertificates::bridgeId());
            }
        }
    }

    void read(Connection &c)
    {
        c.buffer += c.socket->readAll();
        if (c.bodyLength < 0) {
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            c.headLength = end + 4;
            c.bodyLength = 0;
            for (const QByteArray &line : c.buffer.left(end).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0
                    && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive)
                        == 0)
                    c.bodyLength = line.mid(colon + 1).trimmed().toLongLong();
            }
        }
        if (c.buffer.size() < c.headLength + c.bodyLength)
            return;
        c.buffer.clear();
        if (!m_ready && ++m_answered == int(m_connections.size())) {
            m_ready = true;
            out() << "ready" << Qt::endl;
        }
    }

    QString m_host;
    quint16 m_port = 0;
    std::array<Connection, 2> m_connections; // lights, groups
    QTimer m_timer;
    int m_answered = 0;
    bool m_ready = false;
};

int runBare(int argc, char *argv[], const QString &address, const QString &caFile)
{
    QCoreApplication app(argc, argv);
    BareClient client(address, readCa(caFile));
    client.start();
    followDriver(app, {});
    return QCoreApplication::exec();
}

// ---- The driver ----

struct ThreadSample
{
    QString name;
    qint64 cpuNs = 0;
    qint64 slices = 0; // times put on a processor: its wake-ups
};

// Every thread of the process, by thread id.
QMap<int, ThreadSample> sample(qint64 pid)
{
    QMap<int, ThreadSample> threads;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList ids = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile stat(base + QLatin1Char('/') + id + QStringLiteral("/schedstat"));
        QFile comm(base + QLatin1Char('/') + id + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.size() < 3)
            continue;
        threads.insert(id.toInt(),
            {QString::fromUtf8(comm.readAll().trimmed()), fields[0].toLongLong(),
                fields[2].toLongLong()});
    }
    return threads;
}

struct Usage
{
    double cpuNs = 0;
    double slices = 0;
    int threadsGone = 0; // threads that ended in the window: their time is not counted
    QMap<QString, ThreadSample> byName;
};

Usage usage(const QMap<int, ThreadSample> &before, const QMap<int, ThreadSample> &after)
{
    Usage u;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const ThreadSample start = before.value(it.key());
        const qint64 cpu = it->cpuNs - start.cpuNs;
        const qint64 slices = it->slices - start.slices;
        u.cpuNs += double(cpu);
        u.slices += double(slices);
        ThreadSample &named = u.byName[it->name];
        named.cpuNs += cpu;
        named.slices += slices;
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            ++u.threadsGone;
    return u;
}

QString loadAverages()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QByteArray readLine(QProcess &p, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < timeoutMs)
        if (!p.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - t.elapsed()))))
            break;
    return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
}

void finish(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.closeWriteChannel(); // the role ends at the end of its input
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// One process measured in a run: its CPU per poll and wake-ups per poll.
struct Figures
{
    double cpuMs = 0;
    double wakes = 0;
};

// A client in a run: its process, the bridge that counts its polls, and which count is its.
struct Client
{
    QString name;
    QProcess *process = nullptr;
    QProcess *bridge = nullptr;
    bool bare = false;
    QMap<int, ThreadSample> before {};
    std::pair<qint64, qint64> pollsBefore {-1, -1};
};

Client client(const QString &name, QProcess *process, QProcess *bridge, bool bare)
{
    Client c;
    c.name = name;
    c.process = process;
    c.bridge = bridge;
    c.bare = bare;
    return c;
}

std::pair<qint64, qint64> pollCounts(QProcess &bridge)
{
    bridge.write("count\n");
    const QList<QByteArray> f = readLine(bridge, 10000).split(' ');
    return f.size() == 2 ? std::pair {f[0].toLongLong(), f[1].toLongLong()}
                         : std::pair<qint64, qint64> {-1, -1};
}

// One run: a bridge, the app and the bare client on it; with other, another build's app on a
// bridge of its own beside them. Figures in the order app, bare, other.
std::optional<std::vector<Figures>> runOnce(
    const QString &self, const QString &other, const QString &work, int periods, bool perThread)
{
    QProcess bridge, app, bareBridge, bare, otherBridge, otherApp;
    std::vector<QProcess *> all {&app, &bare, &otherApp, &bridge, &bareBridge, &otherBridge};
    for (QProcess *p : all)
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto cleanup = [&] {
        for (QProcess *p : all)
            finish(*p);
    };
    const auto startBridge = [&](QProcess &b, const QString &caFile) {
        b.start(self, {QStringLiteral("--bridge"), caFile});
        return QString::fromLatin1(readLine(b, 60000));
    };
    // Each app gets folders of its own: a run never touches the user's settings.
    const auto startApp = [&](QProcess &a, const QString &binary, const QString &address,
                              const QString &caFile, const QString &home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(dir);
            env.insert(QLatin1String(name), dir);
        }
        a.setProcessEnvironment(env);
        a.start(binary, {QStringLiteral("--app"), address, caFile});
    };
    // A bridge for each client, as each app has its own bridge: no client waits while the
    // bridge answers another, which would make its cost depend on how their polls fall.
    const QString caFile = work + QStringLiteral("/ca.pem");
    const QString address = startBridge(bridge, caFile);
    const QString bareCa = work + QStringLiteral("/bare-ca.pem");
    const QString bareAddress = startBridge(bareBridge, bareCa);
    const QString otherCa = work + QStringLiteral("/other-ca.pem");
    const QString otherAddress = other.isEmpty() ? QString() : startBridge(otherBridge, otherCa);
    if (address.isEmpty() || bareAddress.isEmpty()
        || (!other.isEmpty() && otherAddress.isEmpty())) {
        QTextStream(stderr) << "the fixture bridge did not start" << Qt::endl;
        cleanup();
        return std::nullopt;
    }
    startApp(app, self, address, caFile, work + QStringLiteral("/app"));
    bare.start(self, {QStringLiteral("--bare"), bareAddress, bareCa});
    std::vector<Client> clients {client(QStringLiteral("app"), &app, &bridge, false),
        client(QStringLiteral("bare"), &bare, &bareBridge, true)};
    if (!other.isEmpty()) {
        startApp(otherApp, other, otherAddress, otherCa, work + QStringLiteral("/other"));
        clients.push_back(client(QStringLiteral("other app"), &otherApp, &otherBridge, false));
    }
    for (const Client &c : clients) {
        if (readLine(*c.process, 60000) != "ready") {
            QTextStream(stderr) << c.name << " did not reach the bridge" << Qt::endl;
            cleanup();
            return std::nullopt;
        }
    }
    // Past the connect and the first polls: connections open, caches warm.
    QThread::msleep(2 * kPollMs);
    for (Client &c : clients) {
        c.pollsBefore = pollCounts(*c.bridge);
        c.before = sample(c.process->processId());
    }
    const QString loadBefore = loadAverages();
    QThread::msleep(periods * kPollMs);
    std::vector<Usage> used;
    for (Client &c : clients)
        used.push_back(usage(c.before, sample(c.process->processId())));
    std::vector<double> polls;
    for (Client &c : clients) {
        const auto after = pollCounts(*c.bridge);
        const qint64 start = c.bare ? c.pollsBefore.second : c.pollsBefore.first;
        const qint64 end = c.bare ? after.second : after.first;
        polls.push_back(start < 0 || end < 0 ? 0.0 : double(end - start));
    }
    const QString load = loadBefore + QStringLiteral(" -> ") + loadAverages();
    cleanup();

    std::vector<Figures> figures;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (polls[i] <= 0) {
            QTextStream(stderr) << "no polls of " << clients[i].name << " were counted" << Qt::endl;
            return std::nullopt;
        }
        figures.push_back({used[i].cpuNs / 1e6 / polls[i], used[i].slices / polls[i]});
    }
    QString line = QStringLiteral(" ");
    for (size_t i = 0; i < clients.size(); ++i) {
        line
            += QStringLiteral(" %1 %2 ms CPU, %3 wake-ups per poll (%4 polls)%5;")
                   .arg(clients[i].name)
                   .arg(figures[i].cpuMs, 0, 'f', 3)
                   .arg(figures[i].wakes, 0, 'f', 1)
                   .arg(polls[i])
                   .arg(clients[i].bare ? QString()
                                        : QStringLiteral(", ratio %1")
                                              .arg(figures[i].cpuMs / figures[1].cpuMs, 0, 'f', 2));
        if (used[i].threadsGone > 0)
            line += QStringLiteral(" (%1 threads ended in the window, their time uncounted)")
                        .arg(used[i].threadsGone);
    }
    out() << line << " load " << load << Qt::endl;
    if (perThread) {
        for (size_t i = 0; i < clients.size(); ++i)
            for (auto it = used[i].byName.begin(); it != used[i].byName.end(); ++it)
                if (it->cpuNs > 0 || it->slices > 0)
                    out() << "    " << clients[i].name << " thread " << it.key() << ": "
                          << double(it->cpuNs) / 1e6 / polls[i] << " ms, "
                          << double(it->slices) / polls[i] << " wake-ups per poll" << Qt::endl;
    }
    return figures;
}

int runDriver(const QString &self, int runs, int periods, const QString &other)
{
    // Busy loops at nice 0 when asked: a loaded machine on purpose, the same in every run.
    std::vector<pid_t> loaders;
    for (int i = 0; i < qEnvironmentVariableIntValue("BENCH_LOAD"); ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the bench
            setpriority(PRIO_PROCESS, 0, 0);
            std::atomic<unsigned long> spins {0};
            for (;;)
                spins.fetch_add(1, std::memory_order_relaxed);
        }
        if (pid > 0)
            loaders.push_back(pid);
    }
    const bool perThread = qEnvironmentVariableIntValue("BENCH_THREADS") > 0;
    out() << "idle poll, side by side (50 lights, 20 rooms, replies unchanged): the whole app and "
             "a bare Qt client"
          << (other.isEmpty() ? QString() : QStringLiteral(", and the app of ") + other) << ", "
          << runs << " runs of " << periods << " poll periods"
          << (loaders.empty() ? QString()
                              : QStringLiteral(", with %1 busy loops").arg(loaders.size()))
          << Qt::endl;
    std::vector<double> app, bare, ratio, otherApp, otherRatio;
    int status = 0;
    for (int r = 0; r < runs; ++r) {
        QTemporaryDir work;
        const auto f = runOnce(self, other, work.path(), periods, perThread);
        if (!f) {
            status = 1;
            break;
        }
        app.push_back((*f)[0].cpuMs);
        bare.push_back((*f)[1].cpuMs);
        ratio.push_back((*f)[0].cpuMs / (*f)[1].cpuMs);
        if (f->size() > 2) {
            otherApp.push_back((*f)[2].cpuMs);
            otherRatio.push_back((*f)[2].cpuMs / (*f)[1].cpuMs);
        }
    }
    for (const pid_t pid : loaders) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (status != 0)
        return status;
    const auto spread = [](const std::vector<double> &v) {
        return QStringLiteral("%1 (runs %2 to %3)")
            .arg(median(v), 0, 'f', 2)
            .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
    };
    out() << QStringLiteral("median of %1 runs: app %2 ms CPU per poll period, bare client %3 ms; "
                            "app/bare %4")
                 .arg(runs)
                 .arg(median(app), 0, 'f', 3)
                 .arg(median(bare), 0, 'f', 3)
                 .arg(spread(ratio))
          << Qt::endl;
    if (!otherApp.empty())
        out() << QStringLiteral("  other app %1 ms; other app/bare %2")
                     .arg(median(otherApp), 0, 'f', 3)
                     .arg(spread(otherRatio))
              << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (role == QLatin1String("--bridge") && argc > 2)
        return runBridge(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (role == QLatin1String("--app") && argc > 3)
        return runApp(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (role == QLatin1String("--bare") && argc > 3)
        return runBare(
            argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int periods = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 10;
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QCoreApplication app(argc, argv);
    return runDriver(QCoreApplication::applicationFilePath(), runs, periods, other);
}
