#include "platform/SingleInstance.h"

#include "PrivateBus.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtTest>

// SingleInstance against a private bus daemon, never the user's session bus. The first
// instance answers on its own thread, as it would in its own process.

using namespace std::chrono_literals;

namespace {

const QString kService = QStringLiteral("org.lanterly.Test");

// Asks for the name and turns this thread's event loop until the outcome is told.
SingleInstance::Claim claimAndWait(
    SingleInstance &instance, std::chrono::milliseconds timeout = SingleInstance::kHandOverTimeout)
{
    auto outcome = std::make_shared<std::optional<SingleInstance::Claim>>();
    instance.claim([outcome](const SingleInstance::Claim &claim) { *outcome = claim; }, timeout);
    QTest::qWaitFor([&outcome] { return outcome->has_value(); }, 60'000);
    return outcome->value_or(
        SingleInstance::Claim {SingleInstance::Role::NoAnswer, QStringLiteral("no outcome")});
}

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
    PrivateBus m_bus;
    QString m_address;
};

void TestSingleInstance::initTestCase()
{
    if (PrivateBus::daemonPath().isEmpty())
        QSKIP("dbus-daemon is not installed (package dbus-daemon)");
}

void TestSingleInstance::init()
{
    QVERIFY(m_bus.start());
    m_address = m_bus.address();
}

void TestSingleInstance::cleanup()
{
    m_bus.stop();
}

void TestSingleInstance::firstLaunchOwnsTheName()
{
    SingleInstance first(kService, m_address);
    const SingleInstance::Claim claim = claimAndWait(first);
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
    QCOMPARE(claimAndWait(*first).role, SingleInstance::Role::Primary);
    QSignalSpy shown(first, &SingleInstance::showPanelRequested);
    first->moveToThread(&firstThread);

    SingleInstance second(kService, m_address);
    const SingleInstance::Claim claim = claimAndWait(second, 30s);
    QCOMPARE(claim.role, SingleInstance::Role::HandedOver);
    QCOMPARE(claim.message, QStringLiteral("Lanterly is already running; its panel was opened."));
    QCOMPARE(shown.size(), 1);

    // A third launch does the same; the first still owns the name.
    SingleInstance third(kService, m_address);
    QCOMPARE(claimAndWait(third, 30s).role, SingleInstance::Role::HandedOver);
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
    QCOMPARE(claimAndWait(*first).role, SingleInstance::Role::Primary);
    first->moveToThread(&firstThread);

    for (int launch = 0; launch < 2; ++launch) {
        SingleInstance second(kService, m_address);
        QCOMPARE(claimAndWait(second, 30s).role, SingleInstance::Role::HandedOver);
    }
    QSignalSpy shown(first, &SingleInstance::showPanelRequested);
    QTRY_COMPARE(shown.size(), 1);

    // Once someone listens, each request is delivered as it comes.
    SingleInstance third(kService, m_address);
    QCOMPARE(claimAndWait(third, 30s).role, SingleInstance::Role::HandedOver);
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
    QThread stuckThread;
    QSemaphore release;
    SingleInstance *stuck = nullptr;
    if (hangs) {
        // Owns the name, then its thread is held busy until the second launch has given up.
        stuckThread.start();
        stuck = new SingleInstance(kService, m_address);
        QCOMPARE(claimAndWait(*stuck).role, SingleInstance::Role::Primary);
        stuck->moveToThread(&stuckThread);
        QMetaObject::invokeMethod(stuck, [&release] { release.acquire(); });
    } else {
        QDBusConnection other = QDBusConnection::connectToBus(m_address, "other-owner");
        QVERIFY(other.registerService(kService));
    }

    SingleInstance second(kService, m_address);
    const SingleInstance::Claim claim = claimAndWait(second, hangs ? 300ms : 30s);
    QCOMPARE(claim.role, SingleInstance::Role::NoAnswer);
    QVERIFY2(claim.message.startsWith("Lanterly is already running but did not answer ("),
        qPrintable(claim.message));
    QDBusConnection::disconnectFromBus("other-owner");
    if (stuck) {
        release.release();
        QMetaObject::invokeMethod(stuck, &QObject::deleteLater);
        stuckThread.quit();
        QVERIFY(stuckThread.wait(30'000));
    }
}

void TestSingleInstance::nameIsFreeAgainWhenTheFirstEnds()
{
    {
        SingleInstance first(kService, m_address);
        QCOMPARE(claimAndWait(first).role, SingleInstance::Role::Primary);
    }
    SingleInstance next(kService, m_address);
    QCOMPARE(claimAndWait(next).role, SingleInstance::Role::Primary);
}

// Without a bus there is nobody to ask: the launch runs and says nothing.
void TestSingleInstance::noBusRunsAlone()
{
    SingleInstance alone(kService, "unix:path=" + m_bus.filePath("no-such-bus"));
    const SingleInstance::Claim claim = claimAndWait(alone);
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
    SingleInstance alone(kService, "unix:path=" + m_bus.filePath("no-such-bus"));
    alone.claim(take);
    QVERIFY(!outcome);
    QTRY_VERIFY(outcome);
    QCOMPARE(outcome->role, SingleInstance::Role::Primary);
    QCOMPARE(outcome->message, QString());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
