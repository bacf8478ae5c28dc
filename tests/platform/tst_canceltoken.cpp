#include "platform/CancelToken.h"

#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

class TestCancelToken : public QObject
{
    Q_OBJECT

private slots:
    void copiesShareOneFlag()
    {
        const CancelToken token;
        const CancelToken copy = token;
        const CancelToken other;
        QVERIFY(!copy.isCancelled());
        token.cancel();
        QVERIFY(copy.isCancelled());
        QVERIFY(!other.isCancelled());
        token.cancel(); // a second cancel changes nothing
        QVERIFY(copy.isCancelled());
    }

    // A wait that runs out says so; a cancel from another thread ends a long wait at once.
    void waitEndsAtTheCancel()
    {
        const CancelToken token;
        QVERIFY(!token.waitFor(1ms));

        std::atomic<bool> waiting {false};
        std::atomic<bool> cancelled {false};
        std::thread waiter([&] {
            waiting = true;
            cancelled = token.waitFor(std::chrono::minutes(5));
        });
        QTRY_VERIFY(waiting.load());
        token.cancel();
        waiter.join(); // would take five minutes if the cancel did not wake it
        QVERIFY(cancelled.load());
        QVERIFY(token.waitFor(0ms));
    }

    void callbacksRunOnceWhileSubscribed()
    {
        const CancelToken token;
        int kept = 0;
        int dropped = 0;
        const CancelToken::Subscription keep = token.onCancel([&kept] { ++kept; });
        {
            const CancelToken::Subscription drop = token.onCancel([&dropped] { ++dropped; });
        }
        CancelToken::Subscription moved = token.onCancel([&kept] { ++kept; });
        CancelToken::Subscription target = std::move(moved);
        token.cancel();
        token.cancel();
        QCOMPARE(kept, 2);
        QCOMPARE(dropped, 0);

        // Already cancelled: called at once.
        int late = 0;
        const CancelToken::Subscription after = token.onCancel([&late] { ++late; });
        QCOMPARE(late, 1);
    }
};

QTEST_GUILESS_MAIN(TestCancelToken)
#include "tst_canceltoken.moc"
