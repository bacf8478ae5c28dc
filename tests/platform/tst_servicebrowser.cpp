/*
 * Checks that ServiceBrowser, when no mDNS daemon can be reached over the system bus, reports the
 * failure through its delegate before the call returns and never reports a search start, a find or
 * a resolved address. Each data row sets DBUS_SYSTEM_BUS_ADDRESS before building the browser: one
 * row points it at a socket path that does not exist, the other at a private dbus-daemon that
 * nothing else joins. init checks the temporary directory, and cleanup stops the daemon and clears
 * the variable so each row starts fresh.
 */
#include "platform/ServiceBrowser.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The browser where no mDNS daemon can be reached: it must say so once and promptly, and
// never wait for one.
class TestServiceBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutDaemon_data();
    void withoutDaemon();

private:
    // A private system bus on which nobody owns the mDNS daemon's name.
    bool startEmptyBus();

    // Holds the bus socket and its config, and gives the missing socket path for the no-bus row;
    // it lives as long as the test object, so every row shares it.
    QTemporaryDir m_dir;
    QProcess m_bus;
};

void TestServiceBrowser::init()
{
    QVERIFY(m_dir.isValid());
}

void TestServiceBrowser::cleanup()
{
    // Asks the daemon to end, kills it after five seconds if it has not, then waits again so it is
    // gone before the next row.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished(5000);
    }
    // Without this a later row would inherit the previous row's bus address.
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool TestServiceBrowser::startEmptyBus()
{
    const QString socket = m_dir.filePath("bus.sock");
    QFile config(m_dir.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The policy lets any user connect, own names and send, so the only thing the bus lacks is an
    // owner of the daemon's name.
    config.write(QStringLiteral(
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
  </policy>
</busconfig>
)")
                     .arg(socket)
                     .toUtf8());
    config.close();
    m_bus.setStandardErrorFile(QProcess::nullDevice()); // complains of its fd limit as root
    m_bus.start(QStringLiteral("dbus-daemon"),
        {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address"});
    // The daemon prints its address once it listens.
    if (!m_bus.waitForReadyRead(10000))
        return false;
    // Set only after the daemon has printed its address, which means it is already listening on
    // the socket.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
    return true;
}

void TestServiceBrowser::withoutDaemon_data()
{
    QTest::addColumn<bool>("busRuns");
    QTest::newRow("no system bus") << false;
    QTest::newRow("bus without the daemon") << true;
}

void TestServiceBrowser::withoutDaemon()
{
    QFETCH(bool, busRuns);
    if (busRuns) {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(startEmptyBus());
    } else {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(m_dir.filePath("no-such-bus")));
    }

    // Each delegate callback only counts or records its error, so the checks below can tell which
    // callbacks fired and how often.
    int willSearch = 0, didFind = 0, didResolve = 0;
    QStringList didNotSearch, didNotResolve;
    ServiceBrowser::Delegate delegate;
    delegate.willSearch = [&] { ++willSearch; };
    delegate.didNotSearch = [&](const QString &error) { didNotSearch << error; };
    delegate.didFind = [&](const NetworkService &, bool) { ++didFind; };
    delegate.didResolveAddress = [&](const NetworkService &) { ++didResolve; };
    delegate.didNotResolve
        = [&](const NetworkService &, const QString &error) { didNotResolve << error; };

    {
        // The inner scope also destroys the browser, and the checks after it show that destruction
        // adds no callbacks.
        ServiceBrowser browser(delegate);
        browser.searchForServices(QStringLiteral("_hue._tcp."), QString());
        // Told before the call returns, on this thread.
        QCOMPARE(didNotSearch.size(), 1);
        QVERIFY(!didNotSearch.first().isEmpty());
        QCOMPARE(willSearch, 0);

        NetworkService service;
        service.name = QStringLiteral("Bridge");
        service.type = QStringLiteral("_hue._tcp.");
        // A resolve with no daemon fails just as synchronously, as the count checked straight
        // after shows.
        browser.resolve(service, 5.0);
        QCOMPARE(didNotResolve.size(), 1);
        browser.stop(); // not searching: nothing to stop
    }
    QCOMPARE(didNotSearch.size(), 1);
    QCOMPARE(didFind, 0);
    QCOMPARE(didResolve, 0);
    QCOMPARE(didNotResolve.size(), 1);
}

QTEST_GUILESS_MAIN(TestServiceBrowser)
#include "tst_servicebrowser.moc"
