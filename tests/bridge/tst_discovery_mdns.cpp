#include "LanterlyConfig.h"
#include "bridge/HueDiscovery.h"
#include "platform/SystemLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The mDNS stage against a real Avahi daemon. tests/support/mdns-namespace.sh builds a network
// namespace whose only interface is loopback, a private system bus and an avahi-daemon on it,
// publishes a "_hue._tcp" service, and runs this executable inside as the probe: it calls
// detectBridge() with the cloud endpoint on a loopback port where nothing listens, writes the
// address it got to a file and its system-log lines to standard error.

namespace {

const char *const ProbeResultVariable = "LANTERLY_MDNS_PROBE_RESULT";
const char *const ProbePollVariable = "LANTERLY_MDNS_PROBE_POLL_MS";
const char *const ProbeResolveVariable = "LANTERLY_MDNS_PROBE_RESOLVE_MS";
const char *const ProbeCancelVariable = "LANTERLY_MDNS_PROBE_CANCEL_MS"; // absent: no cancel
const char *const LogPrefix = "LOG: ";
const char *const CancelPrefix = "CANCEL-TO-RETURN-MS: ";

// The search's lines, as the in-app log would take them, on standard error.
void probeLog(const QString &msg)
{
    const QByteArray line = LogPrefix + msg.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

int runProbe(const QString &resultPath)
{
    int argc = 1;
    char name[] = "mdns-probe";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Console lines on standard output, as in the application.
    installConsoleOutput();

    DiscoverySettings settings;
    settings.endpointUrl = QStringLiteral("https://127.0.0.1:1/");
    settings.pollCount = 20;
    settings.pollIntervalMs = qEnvironmentVariableIntValue(ProbePollVariable);
    settings.resolveTimeoutMs = qEnvironmentVariableIntValue(ProbeResolveVariable);

    // On a pool thread, as the program calls it.
    QString ip;
    const CancelToken cancel;
    QThreadPool::globalInstance()->start(
        [&ip, settings, cancel] { ip = detectBridge(settings, cancel, probeLog); });
    if (qEnvironmentVariableIsSet(ProbeCancelVariable)) {
        QThreadPool::globalInstance()->waitForDone(
            qEnvironmentVariableIntValue(ProbeCancelVariable));
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        cancel.cancel();
        QThreadPool::globalInstance()->waitForDone();
        const QByteArray line = CancelPrefix + QByteArray::number(sinceCancel.elapsed()) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    QThreadPool::globalInstance()->waitForDone();

    QFile result(resultPath);
    if (!result.open(QIODevice::WriteOnly) || result.write(ip.toUtf8()) < 0)
        return 2;
    return 0;
}

} // namespace

class TestDiscoveryMdns : public QObject
{
    Q_OBJECT

public:
    // Inside the namespace this executable is the probe, not the test.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(ProbeResultVariable)) {
            const int status = runProbe(qEnvironmentVariable(ProbeResultVariable));
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(status);
        }
    }

private slots:
    void detectBridge_data();
    void detectBridge();
};

void TestDiscoveryMdns::detectBridge_data()
{
    QTest::addColumn<QString>("addresses"); // of the published bridge; empty: none published
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<int>("resolveMs");
    QTest::addColumn<int>("cancelMs"); // -1: not cancelled
    QTest::addColumn<QString>("expectedIp");
    QTest::addColumn<QStringList>("expectedConsole"); // after the cloud reply (empty here)
    // Of the last poll; none for a success, whose last poll may have run just before it.
    QTest::addColumn<long>("lastStatus");

    const QString name = QStringLiteral("Lanterly Test Bridge %1").arg(::getpid());
    const QString found = QStringLiteral("Found: %1 ...not sure if online?").arg(name);
    const QString resolved = QStringLiteral("[zeroconf] netServiceDidResolveAddress");

    QTest::newRow("IPv4") << "127.0.0.1" << 250 << 5000 << -1 << "127.0.0.1"
                          << QStringList {found, resolved, "Found IPV4: 127.0.0.1"} << -1L;
    QTest::newRow("IPv6 and IPv4") << "fd00::17,127.0.0.1" << 250 << 5000 << -1 << "127.0.0.1"
                                   << QStringList {found, resolved, "Found IPV4: 127.0.0.1"} << -1L;
    // Resolution waits up to its time-out for an IPv4 address; the polls outlast it.
    QTest::newRow("only IPv6") << "fd00::17" << 150 << 1000 << -1 << ""
                               << QStringList {found, resolved, "Did not find IPV4 address"}
                               << 400L;
    QTest::newRow("nothing published") << "" << 25 << 5000 << -1 << "" << QStringList {} << 1L;
    // Quit while the search polls: it ends at once, not after its 20 polls.
    QTest::newRow("cancelled while polling")
        << "" << 500 << 5000 << 700 << "" << QStringList {} << 1L;
}

void TestDiscoveryMdns::detectBridge()
{
    QFETCH(QString, addresses);
    QFETCH(int, pollMs);
    QFETCH(int, resolveMs);
    QFETCH(int, cancelMs);
    QFETCH(QString, expectedIp);
    QFETCH(QStringList, expectedConsole);
    QFETCH(long, lastStatus);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString resultPath = work.filePath("result");
    const QString name = addresses.isEmpty()
        ? QString()
        : QStringLiteral("Lanterly Test Bridge %1").arg(::getpid());

    QProcess world;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ProbeResultVariable, resultPath);
    env.insert(ProbePollVariable, QString::number(pollMs));
    env.insert(ProbeResolveVariable, QString::number(resolveMs));
    if (cancelMs >= 0)
        env.insert(ProbeCancelVariable, QString::number(cancelMs));
    else
        env.remove(ProbeCancelVariable);
    world.setProcessEnvironment(env);
    world.start(QStringLiteral(LANTERLY_SOURCE_DIR "/tests/support/mdns-namespace.sh"),
        {work.path(), name, addresses, "--", QCoreApplication::applicationFilePath()});
    QVERIFY2(world.waitForStarted(), qPrintable(world.errorString()));
    if (!world.waitForFinished(90000)) {
        world.terminate(); // the script tears the namespace down on TERM
        if (!world.waitForFinished(10000))
            world.kill();
        QFAIL("the probe in the namespace did not finish");
    }
    const QString out = QString::fromUtf8(world.readAllStandardOutput());
    const QString err = QString::fromUtf8(world.readAllStandardError());
    if (world.exitCode() == 77)
        QSKIP(qPrintable("needs root and network namespaces (ip netns add): " + err.trimmed()));
    QVERIFY2(world.exitStatus() == QProcess::NormalExit && world.exitCode() == 0,
        qPrintable(QStringLiteral("exit %1\n%2").arg(world.exitCode()).arg(err)));

    QFile result(resultPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), expectedIp);

    // The cloud reply (nothing: the connection was refused) comes first, then the search's lines.
    QStringList console = out.split('\n');
    QCOMPARE(console.takeLast(), QString());
    QCOMPARE(console.takeFirst(), QString());
    QCOMPARE(console, expectedConsole);

    QStringList log;
    for (const QString &line : err.split('\n'))
        if (line.startsWith(LogPrefix))
            log << line.mid(int(qstrlen(LogPrefix)));
    QVERIFY2(!log.join('\n').contains("unavailable"), qPrintable(log.join('\n')));
    const QStringList statusLines = log.filter("[detectBridge] ZeroConf Status ");
    QVERIFY(!statusLines.isEmpty());
    QVERIFY(statusLines.size() <= 20);
    if (lastStatus >= 0)
        QCOMPARE(statusLines.last(),
            QStringLiteral("[detectBridge] ZeroConf Status %1...").arg(lastStatus));
    if (cancelMs >= 0) {
        QVERIFY2(statusLines.size() < 20, qPrintable(log.join('\n')));
        QCOMPARE(log.last(), QStringLiteral("[detectBridge] Cancelled."));
        QStringList waits = err.split('\n').filter(CancelPrefix);
        QCOMPARE(waits.size(), 1);
        const int ms = waits.first().mid(int(qstrlen(CancelPrefix))).toInt();
        // Not the rest of the polls' ten seconds; room for a busy machine besides.
        QVERIFY2(ms < 5000, qPrintable(waits.first()));
    } else if (expectedIp.isEmpty()) {
        QCOMPARE(statusLines.size(), 20);
        QCOMPARE(log.last(), QStringLiteral("[detectBridge] [FAILED] ZeroConf giving up..."));
    } else {
        QCOMPARE(log.last(), "[detectBridge] [SUCCESS] ZeroConf did it! Hue at: " + expectedIp);
    }
}

QTEST_GUILESS_MAIN(TestDiscoveryMdns)
#include "tst_discovery_mdns.moc"
