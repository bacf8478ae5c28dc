// The application in a Wayland session: a headless sway with waybar as the tray host and a
// private session bus, all started here and ended with the test. Sway refuses to run as root, so
// a run as root goes on as an unprivileged user (nobody) inside a network namespace of its own;
// the bridge address is a loopback port the test holds closed and discovery is stubbed, so
// nothing leaves this machine.

#include "ShellTestEnv.h"

#include "ChildProcesses.h"
#include "RefusedPort.h"
#include "shell/PanelWindow.h"
#include "shell/StatusBarMenuWindowController.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper bound, in milliseconds, for each wait inside the test functions: a D-Bus reply, the item's
// registration, and the panel appearing in or leaving sway's tree.
constexpr int kSessionWaitMs = 20000;
// runUnprivileged sets this, so any run it starts inherits it; main re-launches only when it is
// unset, so the unprivileged run goes straight to the session.
const char *const kSessionDirVariable = "LANTERLY_WAYLAND_SESSION_DIR";
// Both the uid and the gid a root run drops to; the session directory is given to this owner so
// the dropped run can write in it.
const uid_t kUnprivileged = 65534; // nobody

// True when the name resolves to an executable on PATH; used for the session tools and for unshare
// and setpriv.
bool commandExists(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The session every test function shares: bus, compositor, tray host.
class WaylandSession
{
public:
    // Each step needs the previous one: the environment pointing at dir, then a private bus, then
    // headless sway, then waybar, which needs both sway's display and the bus. On failure, problem
    // names the step, and missingTool separates a missing program (a skip) from a failed start.
    // Children already started stay until stop().
    bool start(const QString &dir)
    {
        m_dir = dir;
        // Every tool is checked before anything starts, so a missing one never leaves half a
        // session behind.
        for (const char *tool : {"sway", "swaymsg", "waybar", "dbus-daemon"})
            if (!commandExists(tool)) {
                problem = QStringLiteral("missing %1").arg(QLatin1String(tool));
                missingTool = true;
                return false;
            }
        // Sway makes its sockets in XDG_RUNTIME_DIR, which is where the wait below looks for them.
        // The display variables are cleared so children see only this session's.
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
        qputenv("HOME", dir.toLocal8Bit());
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");

        // An empty address means the daemon reported nothing. Exporting it points waybar,
        // dbus-send and this process's Qt session connection at the private bus.
        const std::string bus = m_children.startSessionBus();
        if (bus.empty())
            return fail("dbus-daemon did not start");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus));

        // These select the headless backend, no input devices and the software pixman renderer, so
        // sway needs no GPU or real outputs.
        qputenv("WLR_BACKENDS", "headless");
        qputenv("WLR_LIBINPUT_NO_DEVICES", "1");
        qputenv("WLR_RENDERER", "pixman");
        // -1 keeps no extra descriptor open; the log is appended to sway.log in dir, and -c
        // /dev/null gives sway an empty configuration.
        m_children.start({"sway", "-c", "/dev/null"}, -1, log("sway"));
        QString display;
        QString ipc;
        // Polls until sway has made both its Wayland socket and its IPC socket in dir.
        // QDir::System is needed because sockets are not regular files. Lock files are skipped,
        // and if several sockets match, the last one listed is used.
        if (!waitFor([&] {
                const QDir runtime(dir);
                const QStringList sockets = runtime.entryList({"wayland-*"}, QDir::System);
                for (const QString &s : sockets)
                    if (!s.endsWith(".lock"))
                        display = s;
                const QStringList ipcs = runtime.entryList({"sway-ipc.*.sock"}, QDir::System);
                if (!ipcs.isEmpty())
                    ipc = runtime.filePath(ipcs.first());
                return !display.isEmpty() && !ipc.isEmpty();
            }))
            return fail("sway did not start");
        // swaymsg reads SWAYSOCK and Wayland clients read WAYLAND_DISPLAY, so everything started
        // from here reaches this sway.
        qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
        qputenv("SWAYSOCK", ipc.toLocal8Bit());

        // A top bar with only the tray module, which is what makes waybar register as a
        // StatusNotifier host; -s /dev/null gives it an empty style sheet.
        const QString config = dir + "/waybar.json";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return fail("cannot write the waybar configuration");
        file.write(R"({"position": "top", "height": 26, "modules-right": ["tray"]})");
        file.close();
        m_children.start(
            {"waybar", "-c", config.toStdString(), "-s", "/dev/null"}, -1, log("waybar"));
        // Waits until the watcher reports a registered host, so the application started later
        // finds a tray host already present.
        if (!waitFor([] { return trayHostRegistered(); }))
            return fail("waybar did not register as a tray host");
        // QApplication reads this when it is constructed in main, which happens only after start
        // returns true.
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }

    // Ends waybar, sway and the bus in that order. The destructor calls it again harmlessly,
    // because ChildProcesses clears its list after the first call.
    void stop() { m_children.stop(); }
    ~WaylandSession() { stop(); }

    // Printed by main when start fails; it stays empty on success.
    QString problem;
    bool missingTool = false;

private:
    // For example, dir "/tmp/x" and name "sway" give "/tmp/x/sway.log".
    std::string log(const char *name) const
    {
        return (m_dir + QLatin1Char('/') + QLatin1String(name) + ".log").toStdString();
    }
    bool fail(const char *what)
    {
        problem = QString::fromLatin1(what);
        return false;
    }
    // Calls condition every 50 ms for up to 60 s and returns as soon as it holds. It blocks the
    // thread without an event loop, which is fine because start runs before QApplication exists.
    template<typename Condition> static bool waitFor(Condition condition)
    {
        for (int waited = 0; waited < 60000; waited += 50) {
            if (condition())
                return true;
            usleep(50 * 1000);
        }
        return false;
    }
    // dbus-send runs on the session bus exported above. grep -q exits with 0 only if the printed
    // reply contains "true", so a missing watcher, an error reply or a false value all count as
    // not registered.
    static bool trayHostRegistered()
    {
        return std::system("dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
                           "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get "
                           "string:org.kde.StatusNotifierWatcher "
                           "string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q true")
            == 0;
    }

    QString m_dir;
    ChildProcesses m_children;
};

// Points at the local in main, which outlives qExec; it stays null when the session did not start,
// which initTestCase turns into a skip or a failure.
WaylandSession *session = nullptr;

// The labels of a DBusMenu layout, (ia{sv}av), depth first.
void collectLabels(const QDBusArgument &arg, QStringList &labels)
{
    // Each node is an id, a property map and an array of variants, each holding a child node of
    // the same shape. The recursion runs through the children in order, so a parent's label comes
    // before its children's. A node with no "label" adds nothing.
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    if (properties.contains("label"))
        labels << properties.value("label").toString();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels);
    }
    arg.endArray();
    arg.endStructure();
}

// The windows sway shows, each with whether it floats.
QJsonArray swayWindows()
{
    // swaymsg reaches sway through SWAYSOCK. If it does not finish within 10 s, the result is an
    // empty array, which callers read as no window.
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-t", "get_tree", "-r"});
    if (!swaymsg.waitForFinished(10000))
        return {};
    QJsonArray found;
    // A node with a positive pid counts as a window, and its children are still walked. The
    // floating flag is inherited, so everything under floating_nodes is marked floating. Each
    // window is copied with "floating" added.
    std::function<void(const QJsonObject &, bool)> walk
        = [&](const QJsonObject &node, bool floating) {
              if (node.contains("pid") && node.value("pid").toInt() > 0) {
                  QJsonObject window = node;
                  window.insert("floating", floating);
                  found.append(window);
              }
              for (const QJsonValue &child : node.value("nodes").toArray())
                  walk(child.toObject(), floating);
              for (const QJsonValue &child : node.value("floating_nodes").toArray())
                  walk(child.toObject(), true);
          };
    // Output that is not valid JSON parses to an empty object, so the walk finds nothing.
    walk(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), false);
    return found;
}

// Returns the first window with this exact name, or none when no such window is in sway's tree.
std::optional<QJsonObject> panelInSway()
{
    for (const QJsonValue &w : swayWindows())
        if (w.toObject().value("name").toString() == "Lanterly")
            return w.toObject();
    return std::nullopt;
}

} // namespace

// The test functions share m_env and the item's service and path, which initTestCase sets.
// activateTogglesAFloatingPanel expects the panel hidden when it starts and leaves it hidden.
class TestWayland : public QObject
{
    Q_OBJECT
public:
    // Decides whether a session that did not start is a skip or a failure.
    explicit TestWayland(bool missingTool)
        : m_missingTool(missingTool)
    {
    }

private:
    // Valid only after initTestCase has created m_env.
    StatusBarMenuWindowController *panel() const { return m_env->shell.windowController(); }

    // A call from another connection on the bus, as the tray host makes it; answered while the
    // event loop runs.
    QDBusMessage callFromHost(QDBusMessage call)
    {
        // The "host" connection is separate from the application's, so the call arrives like any
        // other client's. An asynchronous call plus qWaitFor keeps this thread's event loop
        // running, so the application on the same thread can answer. A timeout returns a default
        // message, which is not a ReplyMessage.
        QDBusPendingCall pending = QDBusConnection(QStringLiteral("host")).asyncCall(call);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kSessionWaitMs))
            return {};
        return pending.reply();
    }

    // An error reply or an empty reply yields an invalid QVariant, so, for example, toBool() gives
    // false.
    QVariant itemProperty(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_itemService, m_itemPath, "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = callFromHost(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    // Activate is called with coordinates 0, 0 and succeeds only on a normal reply.
    bool activate()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_itemService, m_itemPath, "org.kde.StatusNotifierItem", "Activate");
        call << 0 << 0;
        return callFromHost(call).type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase()
    {
        if (!session && m_missingTool)
            QSKIP("a session tool is missing (see the first line); scripts/bootstrap installs it");
        if (!session)
            QFAIL("the Wayland session did not start (see the first line)");
        // Confirms that the QT_QPA_PLATFORM value set by start took effect.
        QVERIFY(QGuiApplication::platformName().startsWith("wayland"));
        // This named connection is what callFromHost uses later.
        QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "host").isConnected());

        ShellTestEnv::enableTestMode();
        Preferences &prefs = ShellTestEnv::prefs();
        prefs.clear();
        // The bridge address is the loopback port RefusedPort holds, so every connection attempt
        // to it fails on this machine.
        QVERIFY(m_bridgePort.port() != 0);
        prefs.setString("bridgeIP", m_bridgePort.address());
        prefs.setBoolean("hasSeenWelcomeScreen", true);
        m_env = std::make_unique<ShellTestEnv>();
        m_env->backend->stored = QStringLiteral("wayland-test-key");
        m_env->start();

        // The icon is registered with the tray host's watcher.
        QString item;
        // Polls the watcher's registered items through the host connection. A failed call yields
        // an empty list, and polling goes on until an item appears or the time runs out.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                    "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get");
                get << QStringLiteral("org.kde.StatusNotifierWatcher")
                    << QStringLiteral("RegisteredStatusNotifierItems");
                const QStringList items = callFromHost(get)
                                              .arguments()
                                              .value(0)
                                              .value<QDBusVariant>()
                                              .variant()
                                              .toStringList();
                item = items.value(0);
                return !item.isEmpty();
            },
            kSessionWaitMs));
        // An entry is a service name, optionally followed by a path. For example,
        // ":1.7/StatusNotifierItem" splits into ":1.7" and "/StatusNotifierItem"; an entry with no
        // slash is taken whole as the service, with the default path.
        const qsizetype slash = item.indexOf('/');
        m_itemService = slash < 0 ? item : item.left(slash);
        m_itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
        QVERIFY(m_env->shell.statusBarItem());
    }

    // Runs while the session still exists; main stops it only after qExec returns.
    void cleanupTestCase()
    {
        m_env.reset();
        QDBusConnection::disconnectFromBus("host");
    }

    // Called before every test function because QTest clears a failOnWarning pattern once the
    // current test function ends.
    void init()
    {
        // No fade where the platform has no window opacity, and so no complaint about it.
        QTest::failOnWarning(QRegularExpression("does not support setting window opacity"));
    }

    // "/NO_DBUSMENU" is the value for no menu. GetLayout with parent 0, depth -1 and no property
    // filter returns the whole tree as a revision plus the layout, hence two arguments. A title
    // counts if it appears at any depth.
    void trayMenuIsExportedWithItsItems()
    {
        const QString menuPath = itemProperty("Menu").value<QDBusObjectPath>().path();
        QVERIFY2(!menuPath.isEmpty() && menuPath != "/NO_DBUSMENU", qPrintable(menuPath));
        // A left click still activates the item (opens the panel) instead of showing the menu.
        QCOMPARE(itemProperty("ItemIsMenu").toBool(), false);
        QDBusMessage layout = QDBusMessage::createMethodCall(
            m_itemService, menuPath, "com.canonical.dbusmenu", "GetLayout");
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = callFromHost(layout);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().size(), 2);
        QStringList labels;
        collectLabels(reply.arguments().at(1).value<QDBusArgument>(), labels);
        for (const char *title : {"Darkness!", "Off in 5 minutes", "Off in 30 minutes",
                 "Off in 60 minutes", "Settings", "Help", "Provide Feedback", "Quit Lanterly"})
            QVERIFY2(labels.contains(title), qPrintable(labels.join(", ")));
    }

    // The stored height is kept so the end can show that showing the panel wrote nothing to it.
    // The first activation shows the panel; the second must remove it from sway's tree, not just
    // hide it in Qt.
    void activateTogglesAFloatingPanel()
    {
        const auto storedHeight = m_env->core.preferences().integer("preferredWindowHeightLights");
        QVERIFY(activate());
        QTRY_VERIFY_WITH_TIMEOUT(
            panel()->isShown() && panel()->window()->isVisible(), kSessionWaitMs);
        // Floating, at the size the panel asked for: not tiled over the screen.
        std::optional<QJsonObject> window;
        QVERIFY(
            QTest::qWaitFor([&] { return (window = panelInSway()).has_value(); }, kSessionWaitMs));
        QVERIFY2(window->value("floating").toBool(),
            QJsonDocument(*window).toJson(QJsonDocument::Compact).constData());
        const QJsonObject rect = window->value("rect").toObject();
        QCOMPARE(rect.value("height").toInt(), panel()->window()->height());
        QCOMPARE(rect.value("width").toInt(), panel()->window()->width());
        // The size is the panel's own: nothing was stored as the user's height.
        QCOMPARE(m_env->core.preferences().integer("preferredWindowHeightLights"), storedHeight);

        QVERIFY(activate());
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel()->isShown() && !panel()->window()->isVisible(), kSessionWaitMs);
        QVERIFY(QTest::qWaitFor([] { return !panelInSway(); }, kSessionWaitMs));
    }

private:
    bool m_missingTool;
    RefusedPort m_bridgePort;
    std::unique_ptr<ShellTestEnv> m_env;
    QString m_itemService;
    QString m_itemPath;
};

namespace {

// Sway refuses root: a run as root starts itself again as nobody, in a network namespace of its
// own with only loopback up. Returns the exit status of that run, or none to go on here.
std::optional<int> runUnprivileged(char *argv[])
{
    // The directory is made before the root check, so a non-root run also gets one through the
    // variable, and main removes it at the end.
    char dirTemplate[] = "/tmp/lanterly-wayland-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return std::nullopt;
    const std::string dir = dirTemplate;
    setenv(kSessionDirVariable, dir.c_str(), 1);
    if (getuid() != 0)
        return std::nullopt;
    // Returning none here leaves main still running as root, where it reports that it cannot leave
    // root and falls back to offscreen.
    if (!commandExists("unshare") || !commandExists("setpriv")) {
        std::printf("wayland test: unshare and setpriv are needed to leave root\n");
        return std::nullopt;
    }
    // The dropped run must be able to create sockets and files in this directory.
    if (chown(dir.c_str(), kUnprivileged, kUnprivileged) != 0)
        return std::nullopt;
    // The new network namespace starts with loopback down, so it is brought up for the refused
    // bridge port. setpriv then drops to uid and gid 65534 with no supplementary groups. Each
    // argument is single-quoted, with an embedded quote written as '\'', so it's becomes
    // 'it'\''s'.
    std::string command = "ip link set lo up 2>/dev/null; exec setpriv --reuid=65534 "
                          "--regid=65534 --clear-groups --";
    for (char **a = argv; *a; ++a) {
        std::string quoted = "'";
        for (const char *c = *a; *c; ++c)
            quoted += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
        command += ' ' + quoted + "'";
    }
    // The child's 127 means exec failed. The parent waits for the whole run, removes the directory
    // itself, and returns the exit code, or 1 if the run ended by a signal.
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("unshare", "unshare", "--net", "--", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

// Either this process re-launches itself and returns that run's status, or it starts the session
// and runs the tests here. When no session starts, the offscreen platform lets the tests still run
// and report a skip or a failure.
int main(int argc, char *argv[])
{
    if (!std::getenv(kSessionDirVariable)) {
        if (const std::optional<int> status = runUnprivileged(argv))
            return *status;
    }
    const QString dir = QString::fromLocal8Bit(std::getenv(kSessionDirVariable));
    WaylandSession wayland;
    if (!dir.isEmpty() && getuid() != 0 && wayland.start(dir))
        session = &wayland;
    else {
        std::printf("wayland test: %s\n",
            qPrintable(getuid() == 0 ? QStringLiteral("cannot leave root") : wayland.problem));
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status;
    {
        QApplication app(argc, argv);
        TestWayland test(wayland.missingTool);
        status = QTest::qExec(&test, argc, argv);
    }
    wayland.stop();
    // A root run's directory is removed by runUnprivileged instead. The prefix check limits this
    // removal to a directory that runUnprivileged made.
    if (getuid() != 0 && !dir.isEmpty() && dir.startsWith("/tmp/lanterly-wayland-"))
        QDir(dir).removeRecursively();
    return status;
}

#include "tst_wayland.moc"
