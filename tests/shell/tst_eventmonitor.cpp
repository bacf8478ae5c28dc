// The panel closes when the user turns to another application, which the toolkit reports as the
// application leaving the active state. A report taken back the next moment is no turning away:
// an event loop held up for a while hears that the focus left one window of ours and gives up
// waiting for it to arrive at another just before it hears that it did.
#include "shell/EventMonitor.h"

#include <QApplication>
#include <QTest>
#include <memory>

class TestEventMonitor : public QObject
{
    Q_OBJECT

private slots:
    void deactivationCountsOnceItLasts_data()
    {
        QTest::addColumn<QList<Qt::ApplicationState>>("states");
        QTest::addColumn<int>("fired");
        QTest::newRow("turned away") << QList {Qt::ApplicationInactive} << 1;
        QTest::newRow("taken back at once")
            << QList {Qt::ApplicationInactive, Qt::ApplicationActive} << 0;
        QTest::newRow("taken back, then turned away")
            << QList {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive} << 1;
        QTest::newRow("hidden, then suspended")
            << QList {Qt::ApplicationHidden, Qt::ApplicationSuspended} << 1;
        QTest::newRow("still active") << QList {Qt::ApplicationActive} << 0;
    }
    void deactivationCountsOnceItLasts()
    {
        QFETCH(QList<Qt::ApplicationState>, states);
        QFETCH(int, fired);
        int calls = 0;
        EventMonitor monitor([&calls] { ++calls; });
        monitor.setSettleMs(0);
        monitor.start();
        for (Qt::ApplicationState state : states)
            monitor.applicationStateChanged(state);
        if (fired > 0)
            QTRY_COMPARE(calls, fired);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(calls, fired);
    }

    void stoppedMonitorStaysQuiet()
    {
        int calls = 0;
        EventMonitor monitor([&calls] { ++calls; });
        monitor.setSettleMs(0);
        monitor.start();
        monitor.applicationStateChanged(Qt::ApplicationInactive);
        monitor.stop();
        monitor.applicationStateChanged(Qt::ApplicationInactive);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    void handlerMayDestroyTheMonitor()
    {
        int calls = 0;
        std::unique_ptr<EventMonitor> monitor;
        monitor = std::make_unique<EventMonitor>([&] {
            ++calls;
            monitor.reset();
        });
        monitor->setSettleMs(0);
        monitor->start();
        monitor->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY(!monitor);
        QCOMPARE(calls, 1);
    }
};

QTEST_MAIN(TestEventMonitor)
#include "tst_eventmonitor.moc"
