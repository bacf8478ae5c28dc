/*
 * Checks where the panel window opens from the tray icon, or from the pointer when the icon's
 * geometry is unknown, given the screen, its free area, the panel width and a preferred height.
 * Each row names the frame it must get and whether it counts as opening above its anchor or
 * centred in the free area. The rows show the panel centred on its anchor and kept 5 px from the
 * bar and the free area's edges, opening beside a vertical tray, and falling back to 280 px when
 * no positive height is given.
 */
#include "shell/PanelPlacement.h"

#include <QTest>

// Lets std::optional<QPoint> travel in a test data column, which holds its values as QVariant.
Q_DECLARE_METATYPE(std::optional<QPoint>)

class TestPanelPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<std::optional<QPoint>>("pointer");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("width");
        // A signed 64-bit height, so the rows can pass zero and negative values.
        QTest::addColumn<qint64>("height");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("centred");

        const QRect screen(0, 0, 1920, 1080);
        const QRect belowTopBar(0, 28, 1920, 1052);
        const std::optional<QPoint> noPointer;

        // Icon centre 912 minus half of 344 gives x 740; the bar ends at 28, so y is 28 + 5 = 33.
        QTest::newRow("centred under the icon, 5 px below its bar")
            << QRect(900, 0, 24, 28) << noPointer << screen << belowTopBar << 344 << qint64(400)
            << QRect(740, 33, 344, 400) << false << false;
        // With no free area reserved, the gap is taken from the icon's bottom: 24 + 5 = 29.
        QTest::newRow("5 px below the icon when nothing is reserved")
            << QRect(900, 0, 24, 24) << noPointer << screen << screen << 344 << qint64(450)
            << QRect(740, 29, 344, 450) << false << false;
        QTest::newRow("no preferred height opens 280 high")
            << QRect(900, 0, 24, 28) << noPointer << screen << belowTopBar << 344 << qint64(0)
            << QRect(740, 33, 344, 280) << false << false;
        QTest::newRow("negative height opens 280 high")
            << QRect(900, 0, 24, 28) << noPointer << screen << belowTopBar << 344 << qint64(-3)
            << QRect(740, 33, 344, 280) << false << false;
        // Centred at 1802 the panel would end at 2002, so it is moved to 1920 - 5 - 200 = 1715.
        QTest::newRow("near the right edge ends 5 px inside it")
            << QRect(1890, 0, 24, 28) << noPointer << screen << belowTopBar << 200 << qint64(330)
            << QRect(1715, 33, 200, 330) << false << false;
        // The free area stops at 1856, giving 1856 - 5 - 200 = 1651.
        QTest::newRow("right edge of the free area, not of the screen")
            << QRect(1800, 0, 24, 28) << noPointer << screen << QRect(0, 28, 1856, 1052) << 200
            << qint64(330) << QRect(1651, 33, 200, 330) << false << false;
        // Centred it would start at -160, so it starts at 5.
        QTest::newRow("near the left edge starts 5 px inside it")
            << QRect(0, 0, 24, 28) << noPointer << screen << belowTopBar << 344 << qint64(330)
            << QRect(5, 33, 344, 330) << false << false;
        // Clamped against the second screen: 3200 - 5 - 344 = 2851.
        QTest::newRow("second screen, right edge")
            << QRect(3150, 0, 24, 24) << noPointer << QRect(1920, 0, 1280, 1024)
            << QRect(1920, 0, 1280, 1024) << 344 << qint64(300) << QRect(2851, 29, 344, 300)
            << false << false;
        // It ends 5 px above the free area: 1040 - 5 - 400 = 635.
        QTest::newRow("bottom panel opens above the icon")
            << QRect(1700, 1048, 24, 24) << noPointer << screen << QRect(0, 0, 1920, 1040) << 344
            << qint64(400) << QRect(1540, 635, 344, 400) << true << false;
        // Here the icon's top, 1000, is lower than nothing, so the gap is taken from it: 1000 - 5
        // - 400 = 595.
        QTest::newRow("bottom panel, icon above the reserved strip")
            << QRect(1700, 1000, 24, 24) << noPointer << screen << screen << 344 << qint64(400)
            << QRect(1540, 595, 344, 400) << true << false;
        // The pointer's x stands for the icon's centre: 1000 - 172 = 828, and y keeps 5 px below
        // the free area's top at 32.
        QTest::newRow("pointer stands for an unknown icon")
            << QRect() << std::optional<QPoint>(QPoint(1000, 10)) << screen
            << QRect(0, 32, 1920, 1048) << 344 << qint64(330) << QRect(828, 37, 344, 330) << false
            << false;
        QTest::newRow("pointer in a bottom panel")
            << QRect() << std::optional<QPoint>(QPoint(500, 1060)) << screen
            << QRect(0, 0, 1920, 1040) << 344 << qint64(330) << QRect(328, 705, 344, 330) << true
            << false;
        // A vertical tray at a side edge: the panel opens beside it, centred on the icon's
        // height as far as the free area allows, never over the icon.
        const QRect rightDock(0, 0, 1872, 1080);
        const QRect leftDock(48, 0, 1872, 1080);
        // x is the free area's right, 1872, minus 5 and 344, giving 1523; y is the icon's middle,
        // 512, minus half of 400.
        QTest::newRow("right vertical tray: beside it, centred on the icon")
            << QRect(1884, 500, 24, 24) << noPointer << screen << rightDock << 344 << qint64(400)
            << QRect(1523, 312, 344, 400) << false << false;
        // Centred on 1052 it would end at 1252, so it ends at 1080 - 5 - 400 = 675.
        QTest::newRow("right vertical tray, icon low: ends 5 px above the bottom")
            << QRect(1884, 1040, 24, 24) << noPointer << screen << rightDock << 344 << qint64(400)
            << QRect(1523, 675, 344, 400) << false << false;
        // x is 48 + 5 = 53, and centring on 22 would start at -178, so y is 5.
        QTest::newRow("left vertical tray, icon high: starts 5 px below the top")
            << QRect(12, 10, 24, 24) << noPointer << screen << leftDock << 344 << qint64(400)
            << QRect(53, 5, 344, 400) << false << false;
        QTest::newRow("right vertical tray, second screen")
            << QRect(3174, 300, 24, 24) << noPointer << QRect(1920, 0, 1280, 1024)
            << QRect(1920, 0, 1240, 1024) << 344 << qint64(300) << QRect(2811, 162, 344, 300)
            << false << false;
        QTest::newRow("pointer in a right vertical tray")
            << QRect() << std::optional<QPoint>(QPoint(1900, 600)) << screen << rightDock << 344
            << qint64(400) << QRect(1523, 400, 344, 400) << false << false;
        // Although the icon also lies right of the free area, the top bar wins and the panel opens
        // below it.
        QTest::newRow("top bar over a right dock: below the icon")
            << QRect(1890, 0, 24, 28) << noPointer << screen << QRect(0, 28, 1856, 1052) << 200
            << qint64(330) << QRect(1651, 33, 200, 330) << false << false;
        // Centred in the free area: (1000 - 200) / 2 = 400 and (800 - 300) / 2 = 250.
        QTest::newRow("neither icon nor pointer: centred in the free area")
            << QRect() << noPointer << QRect(0, 0, 1000, 800) << QRect(0, 0, 1000, 800) << 200
            << qint64(300) << QRect(400, 250, 200, 300) << false << true;
    }
    void placement()
    {
        QFETCH(QRect, icon);
        QFETCH(std::optional<QPoint>, pointer);
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(int, width);
        QFETCH(qint64, height);
        QFETCH(QRect, frame);
        QFETCH(bool, above);
        QFETCH(bool, centred);

        PanelPlacementInput in;
        in.iconGeometry = icon;
        in.pointer = pointer;
        in.screenGeometry = screen;
        in.availableGeometry = available;
        in.panelWidth = width;
        in.preferredHeight = height;
        const PanelPlacement out = placePanel(in);
        QCOMPARE(out.frame, frame);
        QCOMPARE(out.above, above);
        QCOMPARE(out.centred, centred);
    }
};

// No windows are built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPanelPlacement)
#include "tst_panelplacement.moc"
