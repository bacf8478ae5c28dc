// No window is taller than the available area of its screen: on a 1024x600 screen and on a
// 1280x800 screen at a scale of 1.5 (853x533 device-independent pixels), each settings pane
// either fits or scrolls so that its last control can still be reached; the welcome window
// fits too. The screens are the offscreen platform's, described in a configuration file.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/ShortcutRecorder.h"
#include "windows/HotkeyView.h"
#include "windows/LampSelectorView.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace SettingsTest;
using Pane = PreferencesWindowController::Pane;

namespace {

// Builds n lights numbered from 1, each with its number as id, "Lamp " plus that number as name
// and "u" plus it as unique id; with n = 50 the last one is "Lamp 50", the list's row 49.
QList<HueLight> lights(int n)
{
    QList<HueLight> out;
    for (int i = 1; i <= n; ++i) {
        HueLight l;
        l.lamp_id = QString::number(i);
        l.name = QStringLiteral("Lamp ") + l.lamp_id;
        l.unique_id = QStringLiteral("u") + l.lamp_id;
        out << l;
    }
    return out;
}

// Returns null when the offscreen configuration produced no screen of that name, which
// initTestCase checks before any test dereferences the result.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

// Puts a window on screen, at the top left of its free area.
void placeOn(QWidget *window, QScreen *screen)
{
    window->setScreen(screen);
    window->move(screen->availableGeometry().topLeft());
}

// QTRY_COMPARE retries until the window reports the target screen or times out. Only height is
// compared, and against the frame, so title bar and borders count.
void verifyFits(QWidget *window, QScreen *screen)
{
    QTRY_COMPARE(window->screen(), screen);
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    QVERIFY2(frame.height() <= area.height(),
        qPrintable(QStringLiteral("%1 px high on a screen with %2 px free")
                       .arg(frame.height())
                       .arg(area.height())));
}

} // namespace

class TestSmallScreens : public QObject
{
    Q_OBJECT
private slots:
    // Fails early on a wrong screen setup so that later failures point at layouts. For the scaled
    // screen, 800 pixels at 144/96 = 1.5 give 533 device-independent pixels.
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        QVERIFY(screenNamed("small"));
        QVERIFY(screenNamed("scaled"));
        QCOMPARE(screenNamed("small")->availableGeometry().size(), QSize(1024, 600));
        QCOMPARE(screenNamed("scaled")->availableGeometry().height(), 533);
    }
    // Clears stored preferences so a shortcut recorded in one row cannot show up in the next.
    void init() { testPreferences().clear(); }

    // Every pane whose content is taller than the room: Hotkeys with a refusal message
    // showing, Lights with 50 lights, and the rest as they are. The last control of each
    // can be scrolled to (Step Size), or its list reaches its last row.
    void settingsPanes_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("pane");
        // Two screens times five panes make ten rows, named for example "small, " followed by the
        // pane's identifier.
        for (const QString screen : {"small", "scaled"}) {
            for (const Pane pane :
                {Pane::Connection, Pane::Advanced, Pane::Lights, Pane::Hotkeys, Pane::ForeverFree})
                QTest::addRow("%s, %s", qPrintable(screen),
                    qPrintable(PreferencesWindowController::paneIdentifier(pane)))
                    << screen << int(pane);
        }
    }
    void settingsPanes()
    {
        QFETCH(QString, screen);
        QFETCH(int, pane);
        // allLightsOn takes Ctrl+Alt+L so that pressing the same keys on the allLightsOff recorder
        // later raises the refusal message that makes the Hotkeys pane taller.
        GlobalShortcuts shortcuts(testPreferences());
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+L"));
        SettingsTestEnv env;
        // Fifty lights make the lamp list longer than any room these screens leave.
        env.settings().setLights(lights(50));
        WindowSlot debugWindow;
        // Declared after shortcuts, env and debugWindow, so it is destroyed before the objects its
        // panes were given.
        PreferencesWindowController controller;
        controller.setPaneWidget(Pane::Connection,
            makeConnectionPane(&env.settings(), &env.app.link(), debugWindow, QString()));
        controller.setPaneWidget(Pane::Lights, makeLightsPane(&env.settings()));
        controller.setPaneWidget(Pane::Hotkeys, makeHotkeysPane(&env.settings(), &shortcuts));
        QWidget *window = controller.window();
        // Placed before showWindow so the first show already happens on the screen under test.
        placeOn(window, screenNamed(screen));
        controller.showWindow();
        controller.showPane(Pane(pane));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);

        if (Pane(pane) == Pane::Hotkeys) {
            controller.paneWidget(Pane::Hotkeys)
                ->findChild<HotkeyView *>()
                ->setShortcutsAvailable(true);
            auto *off = find<ShortcutRecorder>(window, "recorder_allLightsOff");
            QTest::mouseClick(off->findChild<QLineEdit *>(), Qt::LeftButton);
            QTest::keyClick(off, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
            QVERIFY(isShownIn(find<QLabel>(window, "recorderMessage_allLightsOff")));
        }
        settle();
        verifyFits(window, screenNamed(screen));

        auto *scroller = window->findChild<QScrollArea *>("paneScroller");
        QVERIFY(scroller);
        // Stays null except for Hotkeys, so only that pane runs the scroll check below; Lights
        // checks its own list instead.
        QWidget *last = nullptr;
        if (Pane(pane) == Pane::Hotkeys)
            last = find<QWidget>(window, "stepSizePicker");
        if (Pane(pane) == Pane::Lights) {
            auto *list = find<QListWidget>(window, "lampList");
            QVERIFY(list->height() > 0);
            list->scrollToBottom();
            // Row 49 is the fiftieth and last light; after scrolling to the bottom its whole
            // rectangle must lie in the viewport.
            const QRect lastRow = list->visualItemRect(list->item(49));
            QVERIFY(list->viewport()->rect().contains(lastRow));
        }
        if (last) {
            // Zero margins: the control must fit exactly, with no slack added around it.
            scroller->ensureWidgetVisible(last, 0, 0);
            settle();
            // Maps the control's top left into viewport coordinates so its rectangle can be tested
            // against the visible part.
            const QRect shown(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size());
            QVERIFY2(scroller->viewport()->rect().contains(shown),
                qPrintable(QStringLiteral("step size at %1 in a view %2 high")
                               .arg(shown.top())
                               .arg(scroller->viewport()->height())));
        }
    }

    void welcomeWindow_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("small") << "small";
        QTest::newRow("scaled") << "scaled";
    }
    void welcomeWindow()
    {
        QFETCH(QString, screen);
        QCursor::setPos(screenNamed(screen)->geometry().center());
        WindowSlot slot;
        WelcomeView *view = showWelcomeWindow(slot, testPreferences());
        QWidget *window = view->window();
        placeOn(window, screenNamed(screen));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        verifyFits(window, screenNamed(screen));
        // Deleted here so the next row does not find this row's window still open.
        delete window;
    }
};

// The screen file has to exist and the platform variable has to be set before QApplication is
// built, since the platform plugin is chosen then.
int main(int argc, char *argv[])
{
    // Two screens: 1024x600, and 1280x800 at 144 dpi (a scale of 1.5) to its right.
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    // Without the file the offscreen screens cannot be described, so the run stops with exit code
    // 1.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The scaled screen starts at x 1024, right where the small one ends, so they do not overlap;
    // logicalDpi 144 over a base of 96 gives its scale of 1.5.
    file.write(R"({"screens": [
        {"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "scaled", "x": 1024, "y": 0, "width": 1280, "height": 800,
         "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Selects the offscreen platform plugin and passes it the file just written.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestSmallScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreens.moc"
