// The application on a real X11 desktop: a virtual X server with a window manager, a tray host
// and a private session bus, all started here and ended with the test. The bridge address is a
// loopback port the test holds closed and discovery is stubbed, so nothing leaves this machine.
// Every test function starts from the same desktop (init): icon in the tray, panel, menu,
// settings window and alerts closed; each one also passes when run alone.

#include "ShellTestEnv.h"

#include "ChildProcesses.h"
#include "RefusedPort.h"
#include "panel/ContentView.h"
#include "panel/WelcomeTitlebarView.h"
#include "platform/gui/GlobalShortcuts.h"
#include "shell/MenuTrackingBroadcast.h"
#include "shell/PanelWindow.h"
#include "shell/StatusBarMenuWindowController.h"
#include "windows/ConnectionView.h"
#include "windows/PreferencesWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// A loaded machine can take seconds to map, paint or pass the focus to a window.
constexpr int kDesktopWaitMs = 10000;

bool commandExists(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

bool runQuietly(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The desktop the test runs on.
class DesktopSession
{
public:
    bool start()
    {
        for (const char *tool :
            {"Xvfb", "openbox", "trayer", "xdotool", "xprop", "xmessage", "dbus-daemon"})
            if (!commandExists(tool)) {
                problem = std::string("missing ") + tool;
                missingTool = true;
                return false;
            }

        // The X server picks a free display and tells us its number.
        const std::string display = children.startXvfb("1280x800x24");
        if (display.empty())
            return fail("Xvfb did not start");
        setenv("DISPLAY", (":" + display).c_str(), 1);

        // A session bus of our own, for the menu-tracking signals.
        const std::string bus = children.startSessionBus();
        if (bus.empty())
            return fail("dbus-daemon did not start");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

        children.start({"openbox", "--sm-disable"});
        if (!waitFor("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"))
            return fail("openbox did not start");
        children.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
            "--height", "28", "--transparent", "false", "--tint", "0x303030", "--SetDockType",
            "true", "--SetPartialStrut", "true"});
        if (!waitFor("xdotool search --class trayer"))
            return fail("trayer did not start");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }

    void stop() { children.stop(); }
    ~DesktopSession() { stop(); }

    std::string problem;
    bool missingTool = false;

private:
    bool fail(const char *what)
    {
        problem = what;
        return false;
    }
    // Polls check until it succeeds; the bound is generous because a loaded machine can take
    // many seconds to start a window manager or a tray.
    static bool waitFor(const std::string &check)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!runQuietly(check)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            usleep(50 * 1000);
        }
        return true;
    }

    ChildProcesses children;
};

DesktopSession *session = nullptr;

QString artifactsDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    qWarning() << "xdotool" << args << "failed:" << p.readAllStandardError();
    return false;
}

// Waits for the condition with a bound generous enough for a loaded machine.
bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kDesktopWaitMs);
}

// Clicks the given mouse button at a point of the screen.
bool clickAt(QPoint global, int button = 1)
{
    return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click",
        QString::number(button)});
}

bool clickOn(QWidget *widget, int button = 1)
{
    return widget && widget->isVisible()
        && clickAt(widget->mapToGlobal(widget->rect().center()), button);
}

// True when the condition still holds after ms milliseconds; false at the first moment it
// does not.
bool keepsHolding(const std::function<bool()> &condition, int ms = 1500)
{
    return !QTest::qWaitFor([&] { return !condition(); }, ms);
}

// Whether the screen shows more than one colour in the rectangle: something was painted.
bool paintedIn(const QRect &area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

QMessageBox *visibleQuitAlert()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "quitAlert" && w->isVisible())
            return qobject_cast<QMessageBox *>(w);
    return nullptr;
}

} // namespace

// Counts the menu-tracking signals on the session bus.
class TrackingCounter : public QObject
{
    Q_OBJECT
public:
    int begins = 0;
    int ends = 0;
public slots:
    void begin() { ++begins; }
    void end() { ++ends; }
};

// Takes the pages the application opens instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestDesktop : public QObject
{
    Q_OBJECT
public:
    explicit TestDesktop(bool missingTool)
        : m_missingTool(missingTool)
    {
    }

private:
    StatusBarMenuWindowController *panel() const { return m_env->shell.windowController(); }
    QMenu *menu() const { return m_env->shell.contextMenu(); }
    QWidget *settingsWindow() const { return m_env->shell.preferencesWindowController()->window(); }
    QRect icon() const { return m_env->shell.statusBarItem()->geometry(); }

    // A left click on the tray icon; the panel opens and takes the focus.
    bool openPanel()
    {
        return clickAt(icon().center()) && eventually([this] {
            return panel()->isShown() && panel()->window()->isVisible()
                && panel()->window()->isActiveWindow();
        });
    }

    // A right click on the tray icon; the context menu opens under the icon, not over it.
    bool openMenu()
    {
        return clickAt(icon().center(), 3) && eventually([this] {
            return menu()->isVisible() && menu()->geometry().top() > icon().bottom()
                && !menu()->geometry().intersects(icon());
        });
    }

    bool chooseFromMenu(const QString &title)
    {
        for (QAction *item : menu()->actions())
            if (item->text() == title)
                return clickAt(menu()->mapToGlobal(menu()->actionGeometry(item).center()))
                    && eventually([this] { return !menu()->isVisible(); });
        return false;
    }

    bool showSettingsWindow()
    {
        m_env->shell.preferencesWindowController()->showWindow();
        return eventually(
            [this] { return settingsWindow()->isVisible() && settingsWindow()->isActiveWindow(); });
    }

    bool settingsWindowActive() const
    {
        return settingsWindow()->isVisible() && !settingsWindow()->isMinimized()
            && settingsWindow()->isActiveWindow();
    }

private slots:
    void initTestCase()
    {
        if (!session && m_missingTool)
            QSKIP("a desktop tool is missing (see the first line); scripts/bootstrap installs it");
        if (!session)
            QFAIL("the test desktop did not start (see the first line)");
        ShellTestEnv::enableTestMode();
        Preferences &prefs = ShellTestEnv::prefs();
        prefs.clear();
        QVERIFY(m_bridgePort.port() != 0);
        prefs.setString("bridgeIP", m_bridgePort.address());
        prefs.setBoolean("hasSeenWelcomeScreen", true);
        prefs.setString("shortcut_allLightsOff", "Ctrl+Alt+L");
        prefs.setString("shortcut_allLightsOn", "Ctrl+Alt+K");

        // Another program holds Ctrl+Alt+K before we start.
        m_other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(m_other));
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_other);
        xcb_keycode_t *k = xcb_key_symbols_get_keycode(symbols, 'k');
        QVERIFY(k && *k != XCB_NO_SYMBOL);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_other)).data->root;
        QVERIFY(!xcb_request_check(m_other,
            xcb_grab_key_checked(m_other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, *k,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        free(k);
        xcb_key_symbols_free(symbols);

        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kDesktopWaitMs);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        const QString path = MenuTrackingBroadcast::objectPath();
        const QString iface = MenuTrackingBroadcast::interfaceName();
        QCOMPARE(path, "/org/lanterly/Lanterly");
        QVERIFY(
            bus.connect(QString(), path, iface, "BeginMenuTracking", &m_tracking, SLOT(begin())));
        QVERIFY(bus.connect(QString(), path, iface, "EndMenuTracking", &m_tracking, SLOT(end())));

        m_env = std::make_unique<ShellTestEnv>();
        m_env->backend->stored = QStringLiteral("desktop-test-key");
        m_env->start();
        QVERIFY(m_env->shell.globalShortcuts()->isAvailable());

        // "Quit App" must never end the test.
        auto *welcome = m_env->shell.contentView()->findChild<WelcomeTitlebarView *>();
        auto *connection = settingsWindow()->findChild<ConnectionView *>();
        QVERIFY(welcome && connection);
        welcome->terminate = [this] { ++m_terminated; };
        connection->setTerminate([this] { ++m_terminated; });
    }

    void cleanupTestCase()
    {
        m_env.reset();
        if (m_other)
            xcb_disconnect(m_other);
    }

    // The same desktop for every test: the icon in the tray, nothing of ours open.
    void init()
    {
        // The tray has embedded the icon and painted it.
        QTRY_VERIFY_WITH_TIMEOUT(
            icon().isValid() && icon().width() > 0 && paintedIn(icon()), kDesktopWaitMs);
        if (menu()->isVisible())
            menu()->hide();
        while (QMessageBox *alert = visibleQuitAlert())
            alert->reject();
        QWidget *settings = settingsWindow();
        settings->setWindowState(settings->windowState() & ~Qt::WindowMinimized);
        settings->hide();
        panel()->close();
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel()->isShown() && !panel()->window()->isVisible(), kDesktopWaitMs);
        // The focus has left our windows (the window manager moved it, Qt took note).
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), kDesktopWaitMs);
        // Every opening posted its begin, every closing its end; count from here.
        QTRY_COMPARE_WITH_TIMEOUT(m_tracking.ends, m_tracking.begins, kDesktopWaitMs);
        m_tracking.begins = m_tracking.ends = 0;
        m_terminated = 0;
    }

    void cleanup() { QCOMPARE(m_terminated, 0); }

    void iconAppearsInTheTray()
    {
        const QRect tray = icon().adjusted(-60, -4, 4, 4);
        QVERIFY(QGuiApplication::primaryScreen()
                    ->grabWindow(0, tray.x(), tray.y(), tray.width(), tray.height())
                    .save(artifactsDir() + "/desktop-tray.png"));
    }

    void clickOpensThePanelAndAClickElsewhereClosesIt()
    {
        QVERIFY(openPanel());
        QTRY_COMPARE_WITH_TIMEOUT(m_tracking.begins, 1, kDesktopWaitMs);

        // Under the icon, below the tray's bar, inside the screen's free area.
        QScreen *screen = QGuiApplication::screenAt(icon().center());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(
            panel()->window()->frameGeometry().top() >= icon().bottom() + 1 + 5, kDesktopWaitMs);
        const QRect frame = panel()->window()->frameGeometry();
        const QRect free = screen->availableGeometry();
        QVERIFY(frame.x() + frame.width() <= free.x() + free.width() - 5);
        QTRY_VERIFY_WITH_TIMEOUT(paintedIn(frame), kDesktopWaitMs);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifactsDir() + "/desktop-panel.png"));

        // A click into another application closes it.
        QProcess other;
        other.start("xmessage", {"-geometry", "+100+300", "another application"});
        QVERIFY(other.waitForStarted());
        QVERIFY(xdotool({"search", "--sync", "--onlyvisible", "--class", "xmessage", "mousemove",
            "--window", "%1", "30", "12", "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isShown(), kDesktopWaitMs);
        QVERIFY(!panel()->window()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_tracking.ends, 1, kDesktopWaitMs);
        other.kill();
        other.waitForFinished();

        // The icon toggles: open, then close with a second click.
        QVERIFY(openPanel());
        QVERIFY(xdotool({"click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isShown(), kDesktopWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_tracking.ends, 2, kDesktopWaitMs);
    }

    void rightClickWhileThePanelIsOpenShowsTheMenu()
    {
        QVERIFY(openPanel());
        QVERIFY(openMenu());
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel()->isShown() && !panel()->window()->isVisible(), kDesktopWaitMs);
        // The menu stays for the user to choose from, after the panel has gone.
        QVERIFY(keepsHolding([this] { return menu()->isVisible(); }));

        QVERIFY(chooseFromMenu("Settings"));
        QTRY_VERIFY_WITH_TIMEOUT(settingsWindowActive(), kDesktopWaitMs);

        // After the menu, a left click opens the panel again.
        QVERIFY(openPanel());
    }

    // A key combination the open menu shows beside an item acts as a click on the item does
    // (pressed as a person presses it, with the menu open); a combination that would do
    // nothing is not shown.
    void shownShortcutsAct()
    {
        QAction *quit = nullptr;
        for (QAction *item : menu()->actions())
            if (item->text() == "Quit Lanterly")
                quit = item;
        QVERIFY(quit);
        // The quit item must not end the test: it counts instead.
        QVERIFY(QObject::disconnect(quit, &QAction::triggered, qApp, nullptr));
        // Nor may Help and Provide Feedback start a browser.
        for (const char *scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(scheme, &m_pages, "open");
        const auto reconnect = qScopeGuard([quit] {
            QObject::connect(
                quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            for (const char *scheme : {"https", "http"})
                QDesktopServices::unsetUrlHandler(scheme);
        });
        for (QAction *item : menu()->actions()) {
            const QKeySequence keys = item->shortcut();
            if (keys.isEmpty())
                continue;
            qInfo("%s: %s", qPrintable(item->text()), qPrintable(keys.toString()));
            QVERIFY(openMenu());
            QSignalSpy acted(item, &QAction::triggered);
            // xdotool's names: "ctrl+x".
            QVERIFY(xdotool({"key", keys.toString(QKeySequence::PortableText).toLower()}));
            QVERIFY2(eventually([&] { return acted.size() == 1 && !menu()->isVisible(); }),
                qPrintable(item->text() + " shows " + keys.toString() + ", which does nothing"));
            settingsWindow()->hide();
        }
    }

    void settingsComesBackFromMinimised_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("menu") << true;
        QTest::newRow("panel's Settings button") << false;
    }
    void settingsComesBackFromMinimised()
    {
        QFETCH(bool, fromMenu);
        QVERIFY(showSettingsWindow());
        QVERIFY(xdotool({"windowminimize", QString::number(settingsWindow()->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(settingsWindow()->isMinimized(), kDesktopWaitMs);

        if (fromMenu) {
            QVERIFY(openMenu());
            QVERIFY(chooseFromMenu("Settings"));
        } else {
            QVERIFY(openPanel());
            QVERIFY(clickOn(panel()->window()->findChild<QPushButton *>("welcomeSettingsButton")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(settingsWindowActive(), kDesktopWaitMs);
    }

    void welcomeSettingsButtonKeepsThePanelOpen()
    {
        QVERIFY(openPanel());
        QVERIFY(clickOn(panel()->window()->findChild<QPushButton *>("welcomeSettingsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(settingsWindowActive(), kDesktopWaitMs);
        QVERIFY(keepsHolding([this] { return panel()->isShown(); }));
        QVERIFY(panel()->window()->isVisible());
        QCOMPARE(m_tracking.ends, 0);
    }

    void quitAlertCancelKeepsThePanelOpen_data()
    {
        QTest::addColumn<QString>("window"); // that holds the quit button
        QTest::newRow("panel") << "panel";
        QTest::newRow("settings window") << "settings window";
    }
    void quitAlertCancelKeepsThePanelOpen()
    {
        QFETCH(QString, window);
        QVERIFY(showSettingsWindow());
        QVERIFY(openPanel());
        QWidget *holder = window == "panel" ? panel()->window() : settingsWindow();
        QVERIFY(clickOn(holder->findChild<QPushButton *>("quitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuitAlert(), kDesktopWaitMs);
        QMessageBox *alert = visibleQuitAlert();
        QTRY_VERIFY_WITH_TIMEOUT(alert->isActiveWindow(), kDesktopWaitMs);
        QVERIFY(panel()->isShown());
        QTRY_VERIFY_WITH_TIMEOUT(paintedIn(alert->frameGeometry()), kDesktopWaitMs);
        QVERIFY(QGuiApplication::primaryScreen()
                    ->grabWindow(0, alert->frameGeometry().x(), alert->frameGeometry().y(),
                        alert->frameGeometry().width(), alert->frameGeometry().height())
                    .save(artifactsDir() + "/desktop-quit-alert.png"));

        QVERIFY(clickOn(alert->findChild<QPushButton *>("quitAlertCancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleQuitAlert(), kDesktopWaitMs);
        QVERIFY(keepsHolding([this] { return panel()->isShown(); }));
        QVERIFY(panel()->window()->isVisible());
    }

    void boundHotkeyQueuesItsWrite()
    {
        AppSettings &settings = m_env->settings();
        HueGroup a, b;
        a.group_id = "1";
        b.group_id = "2";
        for (HueGroup *g : {&a, &b}) {
            g->hue_key = "k";
            g->hue_ip = settings.hueIP();
            g->is_on = true;
        }
        settings.setGroups({a, b});
        QList<ActionQueueItem> seen;
        QObject watching;
        connect(&settings, &AppSettings::actionQueueChanged, &watching, [&] {
            for (const ActionQueueItem &item : settings.actionQueue())
                if (!seen.contains(item))
                    seen << item;
        });

        QVERIFY(xdotool({"key", "ctrl+alt+l"}));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, kDesktopWaitMs);
        QVERIFY(seen[0].endpoint == "api/k/groups/1/action"
            && seen[1].endpoint == "api/k/groups/2/action");
        QCOMPARE(encodeBody(seen[0].body), R"({"on":false})");
        QVERIFY(!settings.groups()[0].is_on && !settings.groups()[1].is_on);

        // The combination another program holds was reported, not fatal.
        QCOMPARE(settings.log().filter("already taken by another program").size(), 1);
    }

private:
    bool m_missingTool;
    RefusedPort m_bridgePort;
    std::unique_ptr<ShellTestEnv> m_env;
    xcb_connection_t *m_other = nullptr;
    TrackingCounter m_tracking;
    UrlCatcher m_pages;
    int m_terminated = 0;
};

int main(int argc, char *argv[])
{
    DesktopSession desktop;
    if (desktop.start())
        session = &desktop;
    else {
        fprintf(stdout, "desktop test: %s\n", desktop.problem.c_str());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status;
    {
        QApplication app(argc, argv);
        TestDesktop test(desktop.missingTool);
        status = QTest::qExec(&test, argc, argv);
    }
    desktop.stop();
    return status;
}

#include "tst_desktop.moc"
