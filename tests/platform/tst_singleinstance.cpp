#include "platform/SingleInstance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtTest>

// SingleInstance against a private bus daemon, never the user's session bus. The first
// instance answers on its own thread, as it would in its own process: the second one's call
// blocks the thread it is made on.

using namespace std::chrono_literals;

namespace {

const QString kService = QStringLiteral("org.lanterly.Test");

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstLaunchOwnsTheName();
    void secondLaunchHandsOver();
    void requestBeforeAnyoneListensIsKept();
    void ownerThatDoesNotAnswer_data();
    void ownerThatDoesNotAnswer();
    void nameIsFreeAgainWhenTheFirstEnds();
    void noBusRunsAlone();
    void claimWithoutWaiting();

private:
    QString m_daemonPath;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};

void TestSingleInstance::initTestCase()
{
    m_daemonPath = QStandardPaths::findExecutable("dbus-daemon");
    if (m_daemonPath.isEmpty())
        QSKIP("dbus-daemon is not installed (package dbus-daemon)");
}

void TestSingleInstance::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start(m_daemonPath,
        {"--session", "--nofork", "--nosyslog", "--print-address=1",
            "--address=unix:dir=" + m_dir->path()});
    QVERIFY(m_daemon->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon->canReadLine(), 30'000);
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
}

void TestSingleInstance::cleanup()
{
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished();
    }
    m_daemon.reset();
    m_dir.reset();
}

void TestSingleInstance::firstLaunchOwnsTheName()
{
    SingleInstance first(kService, m_address);
    const SingleInstance::Claim claim = first.claim();
    QCOMPARE(claim.role, SingleInstance::Role::Primary);
    QCOMPARE(claim.message, QString());
    QCOMPARE(first.objectPath(), QStringLiteral("/org/lanterly/Test"));

    QDBusConnection probe = QDBusConnection::connectToBus(m_address, "probe-owner");
    QVERIFY(probe.interface()->isServiceRegistered(kService));
    QDBusConnection::disconnectFromBus("probe-owner");
}

// The second launch asks the first to open its panel and is told so; the first hears it.
void TestSingleInstance::secondLaunchHandsOver()
{
    QThread firstThread;
    firstThread.start();
    auto *first = new SingleInstance(kService, m_address);
    QCOMPARE(first->claim().role, SingleInstance::Role::Primary);
    QSignalSpy shown(first, &SingleInstance::showPanelRequested);
    first->moveToThread(&firstThread);

    SingleInstance second(kService, m_address);
    const SingleInstance::Claim claim = second.claim(30s);
    QCOMPARE(claim.role, SingleInstance::Role::HandedOver);
    QCOMPARE(claim.message, QStringLiteral("Lanterly is already running; its panel was opened."));
    QCOMPARE(shown.size(), 1);

    // A third launch does the same; the first still owns the name.
    SingleInstance third(kService, m_address);
    QCOMPARE(third.claim(30s).role, SingleInstance::Role::HandedOver);
    QCOMPARE(shown.size(), 2);

    QMetaObject::invokeMethod(first, &QObject::deleteLater);
    firstThread.quit();
    QVERIFY(firstThread.wait(30'000));
}

// The first instance may still be building its UI when the request comes: the request waits
// for the first listener instead of being lost.
void TestSingleInstance::requestBeforeAnyoneListensIsKept()
{
    QThread firstThread;
    firstThread.start();
    auto *first = new SingleInstance(kService, m_address);
    QCOMPARE(first->claim().role, SingleInstance::Role::Primary);
    first->moveToThread(&firstThread);

    for (int launch = 0; launch < 2; ++launch) {
        SingleInstance second(kService, m_address);
        QCOMPARE(second.claim(30s).role, SingleInstance::Role::HandedOver);
    }
    QSignalSpy shown(first, &SingleInstance::showPanelRequested);
    QTRY_COMPARE(shown.size(), 1);

    // Once someone listens, each request is delivered as it comes.
    SingleInstance third(kService, m_address);
    QCOMPARE(third.claim(30s).role, SingleInstance::Role::HandedOver);
    QCOMPARE(shown.size(), 2);

    QMetaObject::invokeMethod(first, &QObject::deleteLater);
    firstThread.quit();
    QVERIFY(firstThread.wait(30'000));
}

void TestSingleInstance::ownerThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("hangs");
    // An instance whose event loop is stuck: the call runs into its time-out.
    QTest::newRow("owner hangs") << true;
    // Something else owns the name and has no such object: the bus answers with an error.
    QTest::newRow("owner is someone else") << false;
}

void TestSingleInstance::ownerThatDoesNotAnswer()
{
    QFETCH(bool, hangs);
    std::unique_ptr<SingleInstance> stuck;
    if (hangs) {
        // Lives on this thread, which is blocked in the second launch's call.
        stuck = std::make_unique<SingleInstance>(kService, m_address);
        QCOMPARE(stuck->claim().role, SingleInstance::Role::Primary);
    } else {
        QDBusConnection other = QDBusConnection::connectToBus(m_address, "other-owner");
        QVERIFY(other.registerService(kService));
    }

    SingleInstance second(kService, m_address);
    const SingleInstance::Claim claim = second.claim(hangs ? 300ms : 30s);
    QCOMPARE(claim.role, SingleInstance::Role::NoAnswer);
    QVERIFY2(claim.message.startsWith("Lanterly is already running but did not answer ("),
        qPrintable(claim.message));
    QDBusConnection::disconnectFromBus("other-owner");
}

void TestSingleInstance::nameIsFreeAgainWhenTheFirstEnds()
{
    {
        SingleInstance first(kService, m_address);
        QCOMPARE(first.claim().role, SingleInstance::Role::Primary);
    }
    SingleInstance next(kService, m_address);
    QCOMPARE(next.claim().role, SingleInstance::Role::Primary);
}

// Without a bus there is nobody to ask: the launch runs and says nothing.
void TestSingleInstance::noBusRunsAlone()
{
    SingleInstance alone(kService, "unix:path=" + m_dir->filePath("no-such-bus"));
    const SingleInstance::Claim claim = alone.claim();
    QCOMPARE(claim.role, SingleInstance::Role::Primary);
    QCOMPARE(claim.message, QString());
}

// The claim that does not wait: the same outcomes, each told on a later event-loop turn.
void TestSingleInstance::claimWithoutWaiting()
{
    std::optional<SingleInstance::Claim> outcome;
    const auto take = [&outcome](const SingleInstance::Claim &claim) { outcome = claim; };

    QThread firstThread;
    firstThread.start();
    auto *first = new SingleInstance(kService, m_address);
    first->claim(take);
    QVERIFY(!outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 30'000);
    QCOMPARE(outcome->role, SingleInstance::Role::Primary);
    QCOMPARE(outcome->message, QString());
    QSignalSpy shown(first, &SingleInstance::showPanelRequested);
    first->moveToThread(&firstThread);

    outcome.reset();
    SingleInstance second(kService, m_address);
    second.claim(take, 30s);
    QVERIFY(!outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 30'000);
    QCOMPARE(outcome->role, SingleInstance::Role::HandedOver);
    QCOMPARE(
        outcome->message, QStringLiteral("Lanterly is already running; its panel was opened."));
    QTRY_COMPARE(shown.size(), 1);
    QMetaObject::invokeMethod(first, &QObject::deleteLater);
    firstThread.quit();
    QVERIFY(firstThread.wait(30'000));

    outcome.reset();
    SingleInstance alone(kService, "unix:path=" + m_dir->filePath("no-such-bus"));
    alone.claim(take);
    QVERIFY(!outcome);
    QTRY_VERIFY(outcome);
    QCOMPARE(outcome->role, SingleInstance::Role::Primary);
    QCOMPARE(outcome->message, QString());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
