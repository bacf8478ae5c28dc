// Renders the Hotkeys, Lights and "Forever Free" panes in the settings window and the welcome
// window at a few moments of its animation, in the dark and the light appearance, into PNG
// files under test-artifacts/ beside the test executable, for a person to look at, with the
// English table loaded as in an English session. Nothing is compared pixel by pixel.

#include "CoreTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"

#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/Translation.h"
#include "windows/ImagePlayer.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// Builds the settings window with the Lights, Hotkeys and support panes over made-up groups,
// lights and stored hotkeys, and steps the welcome window's image player by hand, saving a PNG of
// each state once per appearance row. Each test function runs once per row from TestPalettes and
// sets the application palette from that row's dark flag. It then calls save, which flushes
// events, grabs the window and names the file by state and appearance. init clears the preferences
// before every row, so no row sees another row's stored values.
QString artifactsDir()
{
    // In the build tree, beside the test: never in the sources.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

void save(QWidget *window, const QString &name, bool dark)
{
    // Runs queued events a few times so the layouts and repaints set off by the last change are
    // done before the grab.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    // Example: name settings-lights with dark false gives
    // test-artifacts/settings-lights-light.png.
    const QString file = artifactsDir() + "/" + name + (dark ? "-dark" : "-light") + ".png";
    // A failed grab or write records a failure that names the file; QVERIFY2 returns from save
    // only, so the test goes on to its next state.
    QVERIFY2(!image.isNull() && image.save(file), qPrintable(file));
}

QPalette palette(bool dark)
{
    // QPalette(button, window) gives dark greys for buttons and windows; the text roles are near
    // white, and the editable and alternating row grounds are darker still.
    if (dark) {
        QPalette p(QColor(60, 60, 60), QColor(40, 40, 40));
        p.setColor(QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(QPalette::Text, QColor(235, 235, 235));
        p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        p.setColor(QPalette::Base, QColor(30, 30, 30));
        p.setColor(QPalette::AlternateBase, QColor(36, 36, 36));
        return p;
    }
    QPalette p(QColor(230, 230, 230), QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(20, 20, 20));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    return p;
}

HueLight light(const QString &id, const QString &name)
{
    HueLight l;
    l.lamp_id = id;
    l.name = name;
    // The id is appended to a fixed prefix, so light "4" gets 00:17:88:01:04, the very key the
    // hide_light_ preference in panes() names: Porch is stored as hidden.
    l.unique_id = QStringLiteral("00:17:88:01:0") + id;
    return l;
}

HueGroup group(const QString &id, const QString &name)
{
    HueGroup g;
    g.group_id = id;
    g.name = name;
    g.type = QStringLiteral("Room");
    return g;
}

} // namespace

class TestPaneScreenshots : public QObject
{
    Q_OBJECT
    QTranslator m_english;
private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        CoreTestEnv::prefs(); // its one-time clearing done before any test stores something
        QVERIFY(loadTranslation(m_english, QLocale(QLocale::English, QLocale::UnitedStates)));
        // Installed before any window is built, so text made afterwards goes through the English
        // table.
        QApplication::installTranslator(&m_english);
    }
    // Runs before every row of every test function, so stored hotkeys and hidden lights start from
    // nothing.
    void init() { testPreferences().clear(); }

    void panes_data() { TestPalettes::addAppearanceRows(); }
    void panes()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(palette(dark));
        CoreTestEnv env;
        Preferences &prefs = testPreferences();
        // The leading numbers match the ids of the Kitchen and Living Room groups set below.
        prefs.setString("hotkeyCustomGroupAction0", "3_darker");
        prefs.setString("hotkeyCustomGroupAction1", "5_on");
        prefs.setBoolean("hide_light_00:17:88:01:04", true);
        AppSettings &s = env.settings();
        s.setKeyIncrement(25);
        GlobalShortcuts shortcuts(prefs);
        shortcuts.setShortcut("allLightsOff", QKeySequence("Ctrl+Alt+O"));
        shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+Shift+F12"));
        shortcuts.setShortcut("actionCustomGroup1", QKeySequence("Meta+1"));

        PreferencesWindowController controller;
        using Pane = PreferencesWindowController::Pane;
        controller.setPaneWidget(Pane::Lights, makeLightsPane(&s));
        controller.setPaneWidget(Pane::Hotkeys, makeHotkeysPane(&s, &shortcuts));
        controller.setPaneWidget(Pane::ForeverFree, makeSupportPane(&s));
        // The bridge answers after the window was built.
        s.setGroups({group("3", "Kitchen"), group("5", "Living Room"), group("8", "Upstairs")});
        s.setLights({light("1", "Desk"), light("2", "Floor Lamp"), light("3", "Hallway Spot"),
            light("4", "Porch"), light("5", "Reading Light")});
        controller.showWindow();
        QWidget *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Each pane is shown and then saved; save runs pending events, so the newly shown pane is
        // laid out in the picture.
        controller.showPane(Pane::Hotkeys);
        save(window, "settings-hotkeys", dark);
        controller.showPane(Pane::Lights);
        save(window, "settings-lights", dark);
        // Lights are emptied while the Lights pane is on show; showing another pane and then
        // Lights again brings the pane back with the empty list for its picture.
        s.setLights({});
        controller.showPane(Pane::ForeverFree);
        controller.showPane(Pane::Lights);
        save(window, "settings-lights-empty", dark);
        controller.showPane(Pane::ForeverFree);
        save(window, "settings-support", dark);
    }

    void welcome_data() { TestPalettes::addAppearanceRows(); }
    void welcome()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(palette(dark));
        WindowSlot welcomeWindow;
        showWelcomeWindow(welcomeWindow, testPreferences());
        QWidget *window = welcomeWindow.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *player = window->findChild<ImagePlayer *>("imagePlayer");
        // With the timer stopped, only tick() advances frames, so each shot is of a known tick
        // count.
        player->timer()->stop();
        int ticks = 0;
        // ticks keeps counting across the frames, so the list must rise: for 24 it ticks from 12
        // to 24, twelve more calls, while a smaller number after a larger one would take no ticks
        // and repeat the last frame.
        for (int frame : {0, 12, 24, 28, 38, 62}) {
            while (ticks < frame) {
                player->tick();
                ++ticks;
            }
            // The file is named after the frame the player reports, not after the tick count.
            save(window, QStringLiteral("welcome-%1").arg(player->currentFrameName()), dark);
        }
    }
};

QTEST_MAIN(TestPaneScreenshots)
#include "tst_panescreenshots.moc"
