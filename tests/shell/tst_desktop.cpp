// The application on a real X11 desktop: a virtual X server with a window manager, a tray host
// and a private session bus, all started here and ended with the test. The bridge address is a
// closed loopback port and discovery is stubbed, so nothing leaves this machine.

#include "ShellTestEnv.h"

#include "DistributedNotificationCenter.h"
#include "GlobalShortcuts.h"
#include "NSWindowNoTitle.h"
#include "StatusBarMenuWindowController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Starts a child process that dies with us. writeFd, when given, stays open in the child
// (for -displayfd and --print-address).
pid_t spawn(const std::vector<std::string> &args, int writeFd = -1)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != writeFd)
            close(fd);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Reads one line that a child writes to the pipe, within the time limit.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    while (true) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return {};
        char c;
        if (read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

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
        int fds[2];
        if (pipe(fds) != 0)
            return fail("pipe");
        pids.push_back(spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x800x24", "-nolisten", "tcp"},
            fds[1]));
        close(fds[1]);
        const std::string display = readLine(fds[0], 20000);
        close(fds[0]);
        if (display.empty())
            return fail("Xvfb did not start");
        setenv("DISPLAY", (":" + display).c_str(), 1);

        // A session bus of our own, for the menu-tracking signals.
        if (pipe(fds) != 0)
            return fail("pipe");
        pids.push_back(spawn(
            {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
            fds[1]));
        close(fds[1]);
        const std::string bus = readLine(fds[0], 20000);
        close(fds[0]);
        if (bus.empty())
            return fail("dbus-daemon did not start");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

        pids.push_back(spawn({"openbox", "--sm-disable"}));
        if (!waitFor("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"))
            return fail("openbox did not start");
        pids.push_back(spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
            "request", "--height", "28", "--transparent", "false", "--tint", "0x303030",
            "--SetDockType", "true", "--SetPartialStrut", "true"}));
        if (!waitFor("xdotool search --class trayer"))
            return fail("trayer did not start");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }

    void stop()
    {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
            kill(*it, SIGTERM);
            waitpid(*it, nullptr, 0);
        }
        pids.clear();
    }
    ~DesktopSession() { stop(); }

    std::string problem;
    bool missingTool = false;

private:
    bool fail(const char *what)
    {
        problem = what;
        return false;
    }
    static bool waitFor(const std::string &check)
    {
        for (int i = 0; i < 200; ++i) {
            if (runQuietly(check))
                return true;
            usleep(50 * 1000);
        }
        return false;
    }

    std::vector<pid_t> pids;
};

DesktopSession *session = nullptr;

QString artifactsDir()
{
    const QString dir = QStringLiteral(LANTERLY_SOURCE_DIR "/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

void xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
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

class TestDesktop : public QObject
{
    Q_OBJECT
public:
    explicit TestDesktop(bool missingTool)
        : m_missingTool(missingTool)
    {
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
        prefs.setString("bridgeIP", QStringLiteral("127.0.0.1:%1").arg(closedPort()));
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

        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        const QString path = DistributedNotificationCenter::objectPath();
        const QString iface = DistributedNotificationCenter::interfaceName();
        QCOMPARE(path, "/org/lanterly/Lanterly");
        QVERIFY(
            bus.connect(QString(), path, iface, "BeginMenuTracking", &m_tracking, SLOT(begin())));
        QVERIFY(bus.connect(QString(), path, iface, "EndMenuTracking", &m_tracking, SLOT(end())));

        m_env = std::make_unique<ShellTestEnv>();
        m_env->backend->stored = QStringLiteral("desktop-test-key");
        m_env->start();
        QVERIFY(m_env->shell.globalShortcuts()->isAvailable());
    }

    void cleanupTestCase()
    {
        m_env.reset();
        if (m_other)
            xcb_disconnect(m_other);
    }

    void iconAppearsInTheTray()
    {
        QSystemTrayIcon *icon = m_env->shell.statusBarItem();
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().isValid() && icon->geometry().width() > 0, 10000);
        QTest::qWait(300); // let the tray paint it
        const QRect tray = icon->geometry().adjusted(-60, -4, 4, 4);
        QVERIFY(QGuiApplication::primaryScreen()
                    ->grabWindow(0, tray.x(), tray.y(), tray.width(), tray.height())
                    .save(artifactsDir() + "/desktop-tray.png"));
    }

    void clickOpensThePanelAndAClickElsewhereClosesIt()
    {
        StatusBarMenuWindowController *panel = m_env->shell.windowController();
        const QRect icon = m_env->shell.statusBarItem()->geometry();
        xdotool({"mousemove", QString::number(icon.center().x()),
            QString::number(icon.center().y()), "click", "1"});
        QTRY_VERIFY(panel->isShown() && panel->window()->isVisible());
        QTRY_VERIFY(panel->window()->isActiveWindow());
        QTRY_COMPARE(m_tracking.begins, 1);

        // Under the icon, below the tray's bar, inside the screen's free area.
        QScreen *screen = QGuiApplication::screenAt(icon.center());
        QVERIFY(screen);
        const QRect frame = panel->window()->frameGeometry();
        QTRY_VERIFY(panel->window()->frameGeometry().top() >= icon.bottom() + 1 + 5);
        const QRect free = screen->availableGeometry();
        QVERIFY(frame.x() + frame.width() <= free.x() + free.width() - 5);
        QTest::qWait(300);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifactsDir() + "/desktop-panel.png"));

        // A click into another application closes it.
        QProcess other;
        other.start("xmessage", {"-geometry", "+100+300", "another application"});
        QVERIFY(other.waitForStarted());
        xdotool({"search", "--sync", "--onlyvisible", "--class", "xmessage", "mousemove",
            "--window", "%1", "30", "12", "click", "1"});
        QTRY_VERIFY(!panel->isShown());
        QVERIFY(!panel->window()->isVisible());
        QCOMPARE(m_tracking.ends, 1);
        other.kill();
        other.waitForFinished();

        // The icon toggles: open, then close with a second click.
        xdotool({"mousemove", QString::number(icon.center().x()),
            QString::number(icon.center().y()), "click", "1"});
        QTRY_VERIFY(panel->isShown());
        xdotool({"click", "1"});
        QTRY_VERIFY(!panel->isShown());
        QTRY_COMPARE(m_tracking.ends, 2);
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

        xdotool({"key", "ctrl+alt+l"});
        QTRY_COMPARE(seen.size(), 2);
        QVERIFY(seen[0].endpoint == "api/k/groups/1/action"
            && seen[1].endpoint == "api/k/groups/2/action");
        QCOMPARE(seen[0].body, R"({"on":false})");
        QVERIFY(!settings.groups()[0].is_on && !settings.groups()[1].is_on);

        // The combination another program holds was reported, not fatal.
        QCOMPARE(settings.log().filter("already taken by another program").size(), 1);
    }

private:
    bool m_missingTool;
    std::unique_ptr<ShellTestEnv> m_env;
    xcb_connection_t *m_other = nullptr;
    TrackingCounter m_tracking;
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
