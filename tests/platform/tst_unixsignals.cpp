/*
 * Checks that UnixSignals turns raised quit signals into its received signal, carrying the signal
 * number and delivered on the test's own thread. It also checks that only one object is active at
 * a time and that destroying it puts back the handler installed before it.
 */
#include "platform/UnixSignals.h"

#include <QSignalSpy>
#include <QtTest>
#include <csignal>

namespace {
// A volatile std::sig_atomic_t is the type a signal handler may portably write.
volatile std::sig_atomic_t g_earlierHandlerRan = 0;
extern "C" void earlierHandler(int)
{
    g_earlierHandlerRan = 1;
}
} // namespace

class TestUnixSignals : public QObject
{
    Q_OBJECT

private slots:
    void quitSignalsArriveOnThisThread_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void quitSignalsArriveOnThisThread()
    {
        QFETCH(int, number);
        UnixSignals signals_;
        QVERIFY(signals_.isActive());
        QSignalSpy spy(&signals_, &UnixSignals::received);
        QThread *receivedOn = nullptr;
        connect(&signals_, &UnixSignals::received, this,
            [&receivedOn] { receivedOn = QThread::currentThread(); });

        // Without the handler the process would end here.
        QCOMPARE(std::raise(number), 0);
        // Delivery goes through the event loop, so the count is polled rather than read at once.
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), number);
        QCOMPARE(receivedOn, QThread::currentThread());

        // Two back-to-back raises must give two more emissions, making three, so repeats are not
        // merged.
        QCOMPARE(std::raise(number), 0);
        QCOMPARE(std::raise(number), 0);
        QTRY_COMPARE(spy.size(), 3);
    }

    // A second object while one is active stays inactive; the first keeps its signals, and
    // when it goes the earlier handler is back.
    void oneAtATimeAndRestored()
    {
        g_earlierHandlerRan = 0;
        // Installs a handler of the test's own and keeps the previous one so it can be restored
        // afterwards.
        const auto earlier = std::signal(SIGHUP, earlierHandler);
        {
            UnixSignals first(QList<int> {SIGHUP});
            UnixSignals second(QList<int> {SIGHUP});
            QVERIFY(first.isActive());
            QVERIFY(!second.isActive());
            QSignalSpy spy(&first, &UnixSignals::received);
            QCOMPARE(std::raise(SIGHUP), 0);
            QTRY_COMPARE(spy.size(), 1);
            QCOMPARE(g_earlierHandlerRan, 0);
        }
        // Both objects are gone, so std::raise runs earlierHandler before it returns and the flag
        // can be read straight away.
        QCOMPARE(std::raise(SIGHUP), 0);
        QCOMPARE(g_earlierHandlerRan, 1);
        std::signal(SIGHUP, earlier);
        // A new object becomes active again, so the one-at-a-time slot was freed when the first
        // one was destroyed.
        UnixSignals again;
        QVERIFY(again.isActive());
    }
};

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
