#include "platform/SystemPower.h"

#include "PrivateBus.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest>

// SystemPower against a private bus daemon standing in for the system bus. The test plays
// logind: one connection owns "org.freedesktop.login1" and sends PrepareForSleep.

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

class TestSystemPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalsOfLogind();
    void ignoresOtherSenders_data();
    void ignoresOtherSenders();
    void noBusStaysSilent();
    void survivesTheBusGoingAway();

private:
    // The private bus connection that owns logind's name (made in init()).
    QDBusConnection logind();
    bool sendFromLogind(const QString &path, const QVariantList &arguments);

    PrivateBus m_bus;
    QString m_address;
    QString m_logindName;
};

void TestSystemPower::initTestCase()
{
    if (PrivateBus::daemonPath().isEmpty())
        QSKIP("dbus-daemon is not installed (package dbus-daemon)");
}

void TestSystemPower::init()
{
    QVERIFY(m_bus.start());
    m_address = m_bus.address();
    m_logindName = QStringLiteral("fake-logind-%1").arg(QTest::currentTestFunction());
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_logindName);
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerService(kService));
}

void TestSystemPower::cleanup()
{
    QDBusConnection::disconnectFromBus(m_logindName);
    m_bus.stop();
}

QDBusConnection TestSystemPower::logind()
{
    return QDBusConnection(m_logindName);
}

bool TestSystemPower::sendFromLogind(const QString &path, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, kInterface, "PrepareForSleep");
    signal.setArguments(arguments);
    return logind().send(signal);
}

void TestSystemPower::signalsOfLogind()
{
    SystemPower power(m_address);
    QVERIFY(power.isListening());
    QSignalSpy sleeping(&power, &SystemPower::aboutToSleep);
    QSignalSpy resumed(&power, &SystemPower::resumed);

    QVERIFY(sendFromLogind(kPath, {true}));
    QTRY_COMPARE(sleeping.count(), 1);
    QCOMPARE(resumed.count(), 0);

    QVERIFY(sendFromLogind(kPath, {false}));
    QTRY_COMPARE(resumed.count(), 1);
    QCOMPARE(sleeping.count(), 1);

    // Another round: every sleep and every wake is told.
    QVERIFY(sendFromLogind(kPath, {true}));
    QVERIFY(sendFromLogind(kPath, {false}));
    QTRY_COMPARE(resumed.count(), 2);
    QCOMPARE(sleeping.count(), 2);
}

// A look-alike signal is sent first, then logind's own wake signal; when the wake has arrived,
// the look-alike (delivered before it) has been dropped.
void TestSystemPower::ignoresOtherSenders_data()
{
    QTest::addColumn<bool>("fromOtherClient"); // sent by dbus-send, which does not own the name
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("arguments");

    QTest::newRow("another client") << true << kPath << QVariantList {true};
    QTest::newRow("logind, other path")
        << false << "/org/freedesktop/login1/seat/auto" << QVariantList {true};
    QTest::newRow("logind, text argument") << false << kPath << QVariantList {"true"};
    QTest::newRow("logind, no argument") << false << kPath << QVariantList {};
}

void TestSystemPower::ignoresOtherSenders()
{
    QFETCH(bool, fromOtherClient);
    QFETCH(QString, path);
    QFETCH(QVariantList, arguments);

    SystemPower power(m_address);
    QVERIFY(power.isListening());
    QSignalSpy sleeping(&power, &SystemPower::aboutToSleep);
    QSignalSpy resumed(&power, &SystemPower::resumed);

    if (fromOtherClient) {
        const QString dbusSend = QStandardPaths::findExecutable("dbus-send");
        if (dbusSend.isEmpty())
            QSKIP("dbus-send is not installed (package dbus-bin)");
        QProcess send;
        send.start(dbusSend,
            {"--bus=" + m_address, "--type=signal", path, kInterface + ".PrepareForSleep",
                "boolean:true"});
        QVERIFY(send.waitForFinished(30'000));
        QCOMPARE(send.exitCode(), 0);
    } else {
        QVERIFY(sendFromLogind(path, arguments));
    }
    QVERIFY(sendFromLogind(kPath, {false}));
    QTRY_COMPARE(resumed.count(), 1);
    QCOMPARE(sleeping.count(), 0);
}

void TestSystemPower::noBusStaysSilent()
{
    const QString missing = "unix:path=" + m_bus.filePath("no-such-bus");
    SystemPower power(missing);
    QVERIFY(!power.isListening());
    QSignalSpy sleeping(&power, &SystemPower::aboutToSleep);
    QCoreApplication::processEvents();
    QCOMPARE(sleeping.count(), 0);

    // The application's own constructor, on a machine without a system bus. Nothing else in
    // this process has used the system bus, so the address is read now.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", missing.toUtf8());
    SystemPower system;
    QVERIFY(!system.isListening());
}

void TestSystemPower::survivesTheBusGoingAway()
{
    auto power = std::make_unique<SystemPower>(m_address);
    QVERIFY(power->isListening());
    QSignalSpy sleeping(power.get(), &SystemPower::aboutToSleep);
    QVERIFY(m_bus.stop());
    QCoreApplication::processEvents();
    QCOMPARE(sleeping.count(), 0);
    power.reset();
}

QTEST_GUILESS_MAIN(TestSystemPower)
#include "tst_systempower.moc"
