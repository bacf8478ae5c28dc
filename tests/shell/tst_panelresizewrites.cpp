/*
 * Resizes the shown panel window in 44 steps of 5 px and checks that each step stores its height
 * in the preferences at once, while the file is written only on an explicit flush. A counting
 * writer wraps Preferences::writeFileAtomically, so every write of the file is seen.
 */
#include "platform/Preferences.h"
#include "shell/PanelWindow.h"
#include "shell/StatusBarMenuWindowController.h"

#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// Dragging the panel's edge stores the height at every step; the preferences file is written
// once for the whole drag, not once per step.
class TestPanelResizeWrites : public QObject
{
    Q_OBJECT

private slots:
    void dragOfManyStepsWritesOnce();
};

void TestPanelResizeWrites::dragOfManyStepsWritesOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int writes = 0;
    Preferences prefs(dir.filePath("preferences.json"), std::chrono::hours(1),
        [&writes](const QString &path, const QByteArray &data) {
            ++writes;
            return Preferences::writeFileAtomically(path, data);
        });
    prefs.setInteger("activePanel", 1);
    // The first flush writes the file once, so that later counts start from a known file.
    QVERIFY(prefs.flush());
    QCOMPARE(writes, 1);

    StatusBarMenuWindowController panel(nullptr, new QWidget, prefs);
    PanelWindow *window = panel.window();
    window->resize(344, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    for (int step = 1; step <= 44; ++step) {
        const int height = 300 + 5 * step;
        window->resize(window->width(), height);
        // Waits for the windowing system to apply each resize before reading the stored height.
        QTRY_COMPARE(window->height(), height);
        QCOMPARE(prefs.integer("preferredWindowHeightRooms"), height);
    }
    QCOMPARE(writes, 1);

    QVERIFY(prefs.flush());
    QCOMPARE(writes, 2);
    // A fresh Preferences read from the same file proves the last height, 300 + 5 × 44 = 520,
    // reached disk.
    QCOMPARE(Preferences(prefs.filePath()).integer("preferredWindowHeightRooms"), 520);
}

QTEST_MAIN(TestPanelResizeWrites)
#include "tst_panelresizewrites.moc"
