#include "LanterlyConfig.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The application itself, launched twice in one session: the second launch hands over to the
// first and ends. Everything is private to the test: a bus daemon of its own as the session
// (and system) bus, a home and config folder of its own, offscreen windows, and a stored
// bridge address on loopback, so no discovery runs.

class TestSecondLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void secondLaunchOpensTheFirstOnesPanelAndEnds();

private:
    QProcessEnvironment environment() const;
    QString prefsPath() const { return m_dir->filePath("config/Lanterly/preferences.json"); }
    qint64 storedPanelOpenings() const;
    QByteArray firstLog() const;
    static void stop(QProcess &process);

    std::unique_ptr<QTemporaryDir> m_dir;
    PrivateBus m_bus;
    QString m_address;
    QProcess m_first;
};

void TestSecondLaunch::initTestCase()
{
    if (PrivateBus::daemonPath().isEmpty())
        QSKIP("dbus-daemon is not installed (package dbus-daemon)");
    QVERIFY(m_bus.start());
    m_address = m_bus.address();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());

    for (const char *sub : {"home", "config/Lanterly", "data", "cache", "state", "run"})
        QVERIFY(QDir().mkpath(m_dir->filePath(sub)));
    QFile::setPermissions(
        m_dir->filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile prefs(prefsPath());
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"bridgeIP": "127.0.0.1", "hasSeenWelcomeScreen": true})");
}

void TestSecondLaunch::cleanupTestCase()
{
    m_bus.stop();
}

void TestSecondLaunch::cleanup()
{
    stop(m_first);
}

void TestSecondLaunch::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
}

QProcessEnvironment TestSecondLaunch::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_dir->filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    env.insert("XDG_CACHE_HOME", m_dir->filePath("cache"));
    env.insert("XDG_STATE_HOME", m_dir->filePath("state"));
    env.insert("XDG_RUNTIME_DIR", m_dir->filePath("run"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("LANTERLY_TEST");
    return env;
}

// How often the panel was opened by the tray icon's left click, as the first instance
// stored it.
qint64 TestSecondLaunch::storedPanelOpenings() const
{
    QFile file(prefsPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value("appInvocations").toInteger(-1);
}

QByteArray TestSecondLaunch::firstLog() const
{
    QFile file(m_dir->filePath("first.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSecondLaunch::secondLaunchOpensTheFirstOnesPanelAndEnds()
{
    QDBusConnection probe = QDBusConnection::connectToBus(m_address, "probe");
    QVERIFY(probe.isConnected());

    m_first.setProcessEnvironment(environment());
    m_first.setProcessChannelMode(QProcess::MergedChannels);
    m_first.setStandardOutputFile(m_dir->filePath("first.log"));
    m_first.start(LANTERLY_EXECUTABLE, {});
    QVERIFY(m_first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(probe.interface()->isServiceRegistered(LANTERLY_APP_ID)
            || m_first.state() == QProcess::NotRunning,
        60'000);
    QVERIFY2(m_first.state() == QProcess::Running, firstLog().constData());
    QCOMPARE(storedPanelOpenings(), -1);

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(LANTERLY_EXECUTABLE, {});
    QVERIFY(second.waitForStarted());
    if (!second.waitForFinished(60'000))
        stop(second);
    const QString out = QString::fromUtf8(second.readAllStandardOutput());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, qPrintable(out + second.readAllStandardError()));
    QVERIFY2(out.contains("Lanterly is already running; its panel was opened."), qPrintable(out));

    // The first one opened its panel (and counted the opening, stored after the quiet period)
    // and runs on.
    QTRY_COMPARE_WITH_TIMEOUT(storedPanelOpenings(), 1, 60'000);
    QVERIFY2(m_first.state() == QProcess::Running, firstLog().constData());
    QVERIFY(probe.interface()->isServiceRegistered(LANTERLY_APP_ID));
    QDBusConnection::disconnectFromBus("probe");
}

QTEST_GUILESS_MAIN(TestSecondLaunch)
#include "tst_secondlaunch.moc"
