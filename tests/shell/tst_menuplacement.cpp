/*
 * Checks where the context menu opens for a tray icon, with a 180 by 200 menu, given the icon, the
 * screen and the free area not reserved by bars. The rows show the menu placed at x 897 for an
 * icon at x 900, pushed back inside the free area at either side, and put below the icon and the
 * top bar or above the icon and the bottom bar.
 */
#include "shell/MenuPlacement.h"

#include <QTest>

class TestMenuPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");

        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("under an icon in a top bar, below the bar")
            << QRect(900, 2, 24, 24) << screen << QRect(0, 28, 1280, 772) << QPoint(897, 28);
        QTest::newRow("under the icon when nothing is reserved")
            << QRect(900, 0, 24, 24) << screen << screen << QPoint(897, 24);
        // 1256 would reach past 1280, so the menu ends at the right edge: 1280 - 180 = 1100.
        QTest::newRow("near the right edge ends inside the free area")
            << QRect(1256, 0, 24, 24) << screen << screen << QPoint(1280 - 180, 24);
        QTest::newRow("near the left edge starts inside the free area")
            << QRect(1, 0, 24, 24) << screen << screen << QPoint(0, 24);
        // The free area ends at 772 and the icon starts at 776; the menu ends at the higher of the
        // two: 772 - 200 = 572.
        QTest::newRow("above an icon in a bottom bar, above the bar")
            << QRect(900, 776, 24, 24) << screen << QRect(0, 0, 1280, 772) << QPoint(897, 572);
    }
    void placement()
    {
        QFETCH(QRect, icon);
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        const QSize menu(180, 200);
        const QPoint at = placeContextMenu(icon, menu, screen, available);
        QCOMPARE(at, topLeft);
        // Every row must also leave the icon uncovered.
        QVERIFY(!QRect(at, menu).intersects(icon));
    }
};

QTEST_APPLESS_MAIN(TestMenuPlacement)
#include "tst_menuplacement.moc"
