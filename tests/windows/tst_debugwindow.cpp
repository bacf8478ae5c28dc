// The debug window: one at a time, placed on the screen with the pointer, the in-app log cut
// after its first 100 laid-out lines, and its two buttons.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "StdoutCapture.h"
#include "windows/DebugView.h"
#include "windows/Panes.h"
#include "windows/WindowSlot.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace SettingsTest;

namespace {
// Collects every visible top-level widget named "debugWindow". A window that was only hidden is
// left out, so a closed window that still exists does not count as shown.
QList<QWidget *> shownDebugWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "debugWindow" && w->isVisible())
            out << w;
    return out;
}

// Returns the first DebugLogText under the window, or null if it has none; the tests read the log
// through this widget only.
DebugLogText *logOf(QWidget *window)
{
    return window->findChild<DebugLogText *>();
}
} // namespace

class TestDebugWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsTestEnv> env;
    // Recreated in init for each test, so every test starts with an empty slot and no debug window
    // from an earlier test.
    std::unique_ptr<WindowSlot> slot;
    // Its path is passed as the scripts path to every opening; it is created once and stays for
    // the whole run.
    QTemporaryDir scripts;

    // Always opens into this test's slot, with the shared scripts directory.
    void showDebugWindow(AppSettings *settings)
    {
        ::showDebugWindow(*slot, settings, scripts.path());
    }
    // The window the slot holds now, which after a second opening is the newer one.
    QWidget *debugWindow() const { return slot->window(); }

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        // The scripts path must exist before any test opens a window with it.
        QVERIFY(scripts.isValid());
    }
    void init()
    {
        // Cleared before the environment is built, so the new settings read nothing that an
        // earlier test stored.
        testPreferences().clear();
        env = std::make_unique<SettingsTestEnv>();
        slot = std::make_unique<WindowSlot>();
    }
    void cleanup()
    {
        // The window goes first, so it never outlives the settings environment it was opened with;
        // settle() runs between the two resets.
        slot.reset();
        settle();
        env.reset();
    }

    void openingTwiceLeavesOneWindow()
    {
        showDebugWindow(&env->settings());
        QPointer<QWidget> first = debugWindow();
        QVERIFY(first && first->isVisible());
        showDebugWindow(&env->settings());
        // A second opening builds a new window and does not reuse the first.
        QVERIFY(debugWindow() != first);
        QCOMPARE(shownDebugWindows(), QList<QWidget *> {debugWindow()});
        // The first window is deleted later, not at once, so the test waits for the QPointer to
        // become null.
        QTRY_VERIFY(first.isNull());
    }

    void titledWindowCentredOnThePointersScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        // The pointer is put on the primary screen, so the window is expected to open on that
        // screen.
        QCursor::setPos(screen->geometry().center());
        showDebugWindow(&env->settings());
        QWidget *window = debugWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(320, 300));
        const Qt::WindowFlags flags = window->windowFlags();
        // It keeps a title bar but has no close, minimise or maximise button; only its own close
        // button closes it.
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->screen(), screen);
        // Measured against the available geometry, so panels are left out. Two pixels of slack
        // allow for rounding: an offset of (1, 1) has a Manhattan length of 2 and passes.
        const QPoint offset = window->geometry().center() - screen->availableGeometry().center();
        QVERIFY2(
            offset.manhattanLength() <= 2, qPrintable(QString::number(offset.manhattanLength())));
        QVERIFY(window->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    }

    void emptyLog()
    {
        showDebugWindow(&env->settings());
        DebugLogText *log = logOf(debugWindow());
        QCOMPARE(log->shownText(), QString());
        QCOMPARE(log->shownLineCount(), 0);
        // With no entries the log is empty, but the title is still shown.
        QVERIFY(isShownIn(find(debugWindow(), "debugTitle")));
    }

    void logIsCutAfterItsFirstHundredLines_data()
    {
        // The log is an optional leading entry followed by numbered short ones.
        QTest::addColumn<QString>("lead");
        QTest::addColumn<int>("entries");
        QTest::newRow("150 short lines") << QString() << 150;
        // Exactly 100 entries fill the limit, and nothing is cut.
        QTest::newRow("exactly 100 lines") << QString() << 100;
        // One entry that wraps takes as many of the hundred as the lines it is laid out in.
        QTest::newRow("wrapping entry") << QString("word ").repeated(40).trimmed() << 150;
        // An entry holding line breaks is several lines too.
        QTest::newRow("entry with breaks") << QString("a\nb\nc\nd") << 150;
    }
    void logIsCutAfterItsFirstHundredLines()
    {
        QFETCH(QString, lead);
        QFETCH(int, entries);
        if (!lead.isEmpty())
            env->settings().logger(lead);
        for (int i = 1; i <= entries; ++i)
            env->settings().logger(QString("entry %1").arg(i));
        showDebugWindow(&env->settings());
        QVERIFY(QTest::qWaitForWindowExposed(debugWindow()));
        DebugLogText *text = logOf(debugWindow());

        // The number of laid-out lines the lead entry takes, found with a probe that has the real
        // log's font and width.
        int leadLines = 0;
        if (!lead.isEmpty()) {
            DebugLogText probe;
            probe.setFont(text->font());
            probe.resize(text->width(), 10);
            probe.setLines({lead});
            leadLines = probe.shownLineCount();
            // A lead that fits on one line would not test wrapping or breaks.
            QVERIFY(leadLines > 1);
        }
        QCOMPARE(text->shownLineCount(), 100);
        const QStringList shown = text->shownText().split('\n');
        // With a lead of 3 lines, 97 entries fit: the last one shown is "entry 97", and "entry 98"
        // is missing. With no lead, "entry 100" is last.
        QCOMPARE(shown.last(), QString("entry %1").arg(100 - leadLines));
        QVERIFY(!shown.contains(QString("entry %1").arg(101 - leadLines)));
        if (!lead.isEmpty())
            QVERIFY(text->shownText().startsWith(lead));
        // The text is as tall as its lines: nothing more to scroll to.
        QCOMPARE(text->height(), text->heightForWidth(text->width()));
    }

    void logFollowsTheState()
    {
        showDebugWindow(&env->settings());
        DebugLogText *text = logOf(debugWindow());
        env->settings().logger("first");
        env->settings().logger("second");
        // An open window follows entries logged after it was shown, one line for each entry.
        QCOMPARE(text->shownText(), "first\nsecond");
    }

    void buttons()
    {
        showDebugWindow(&env->settings());
        QWidget *window = debugWindow();
        StdoutCapture capture;
        click(find(window, "sendDebugButton"));
        click(find(window, "sendDebugButton"));
        const QString marker = "-----DEPRECATED USE OF RUN_SCRIPT: send_debug";
        // Each click must print the marker once. The output may come later, so the test waits up
        // to 5 seconds for both markers.
        const bool both = QTest::qWaitFor([&] { return capture.peek().count(marker) == 2; }, 5000);
        const QString out = capture.finish();
        QVERIFY2(both, qPrintable(out));
        // Sending debug output leaves the window open.
        QVERIFY(window->isVisible());

        click(find(window, "closeButton"));
        QVERIFY(!window->isVisible());
        // Closed, not destroyed: it stays the debug window until the next opening.
        QCOMPARE(debugWindow(), window);
    }
};

QTEST_MAIN(TestDebugWindow)
#include "tst_debugwindow.moc"
