// A tray that comes after us: the watcher first reports that there is none, then that there is
// one as soon as a StatusNotifierWatcher with a registered host appears on the session bus.

#include "PrivateBus.h"
#include "shell/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// The tray host's watcher: answers the one property asked for.
class FakeWatcher final : public QDBusVirtualObject
{
public:
    explicit FakeWatcher(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.member() != "Get")
            return false;
        ++asked;
        m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(hostRegistered))));
        return true;
    }
    bool hostRegistered = false;
    int asked = 0;

private:
    QDBusConnection m_bus;
};

} // namespace

class TestTrayHostWatcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
    }

    void trayArrivingLater_data()
    {
        QTest::addColumn<bool>("hostAtFirst"); // the watcher comes with its host registered
        QTest::newRow("watcher and host together") << true;
        QTest::newRow("host registers after the watcher") << false;
    }
    void trayArrivingLater()
    {
        QFETCH(bool, hostAtFirst);
        PrivateBus bus;
        QVERIFY(bus.start());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QDBusConnection app = bus.connect("app " + tag);
        QDBusConnection tray = bus.connect("tray " + tag);

        TrayHostWatcher watcher(TrayHostWatcher::Kind::StatusNotifier, app);
        QSignalSpy available(&watcher, &TrayHostWatcher::available);
        QSignalSpy missing(&watcher, &TrayHostWatcher::missing);
        watcher.start();
        QTRY_COMPARE(missing.size(), 1);
        QCOMPARE(available.size(), 0);
        QVERIFY(!watcher.isAvailable());

        FakeWatcher fake(tray);
        fake.hostRegistered = hostAtFirst;
        QVERIFY(tray.registerVirtualObject("/StatusNotifierWatcher", &fake));
        QVERIFY(tray.registerService("org.kde.StatusNotifierWatcher"));
        if (!hostAtFirst) {
            // The new watcher was asked, and had no host yet.
            QTRY_COMPARE(fake.asked, 1);
            fake.hostRegistered = true;
            tray.send(QDBusMessage::createSignal("/StatusNotifierWatcher",
                "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered"));
        }
        QTRY_COMPARE(available.size(), 1);
        QVERIFY(watcher.isAvailable());
        QCOMPARE(missing.size(), 1); // said once
    }
};

QTEST_MAIN(TestTrayHostWatcher)
#include "tst_trayhostwatcher.moc"
