// What a screen reader is told about the panel and the settings window: the accessibility tree
// as read over AT-SPI by a separate client (python3-pyatspi), on a virtual X server with a
// session bus of its own and the desktop's accessibility bus started on it. Each control has
// the role it is and a name; toggles carry their state, sliders their value and range, tabs
// which one is selected. A table of controls, checked against one reading of each window.

#include "ChildProcesses.h"
#include "CoreTestEnv.h"
#include "LanterlyConfig.h"
#include "RefusedPort.h"
#include "bridge/DataTypes.h"
#include "panel/ContentView.h"
#include "panel/GroupRow.h"
#include "panel/ScenesPopover.h"
#include "windows/DebugView.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Debian's interpreter, which has the bindings the package installs (a python3 earlier on the
// PATH may be another one).
QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The virtual X server and the session bus (which starts the accessibility bus on demand).
class Session
{
public:
    bool start()
    {
        for (const char *tool : {"Xvfb", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return fail(std::string("missing ") + tool);
        if (python().isEmpty())
            return fail("missing python3");
        if (std::system((python().toStdString() + " -c 'import pyatspi' >/dev/null 2>&1").c_str())
            != 0)
            return fail("missing python3-pyatspi");
        const std::string display = children.startXvfb("1280x800x24");
        if (display.empty())
            return fail("Xvfb did not start");
        setenv("DISPLAY", (":" + display).c_str(), 1);

        // The one service its bus may start: the accessibility bus, as a desktop session has.
        const std::filesystem::path a11yBus("/usr/share/dbus-1/services/org.a11y.Bus.service");
        if (!std::filesystem::exists(a11yBus))
            return fail("missing the accessibility bus (at-spi2-core)");
        const std::string bus = children.startSessionBus({a11yBus});
        if (bus.empty())
            return fail("dbus-daemon did not start");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        unsetenv("NO_AT_BRIDGE");
        return true;
    }
    void stop() { children.stop(); }
    ~Session() { stop(); }

    std::string problem;

private:
    bool fail(const std::string &what)
    {
        problem = what;
        return false;
    }
    ChildProcesses children;
};

Session *session = nullptr;

// One node of the tree as the reader sees it.
struct Node
{
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    QString value; // "current/minimum/maximum", or empty
};

HueLight light(const QString &id, const QString &name, const QString &address)
{
    HueLight l;
    l.lamp_id = id;
    l.name = name;
    l.unique_id = QStringLiteral("00:17:88:01:00:00:00:0") + id;
    l.allows_brightness = l.allows_color = l.allows_ambient = true;
    l.is_on = id == "1";
    l.brightness = 102;
    l.ct_min = 153;
    l.ct_max = 454;
    l.color_temperature = 300;
    l.hue = 21845; // 120 degrees
    l.saturation = 150;
    l.hue_key = QStringLiteral("k");
    l.hue_ip = address;
    return l;
}

// The roles a person acts on: each needs a name.
bool isControl(const QString &role)
{
    static const QStringList controls {"push button", "toggle button", "check box", "radio button",
        "slider", "page tab", "page tab list", "color chooser", "combo box", "text", "list item",
        "spin button", "scroll bar", "list", "menu item", "link"};
    return controls.contains(role);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    const RefusedPort refusedBridge;
    std::unique_ptr<CoreTestEnv> env;
    std::unique_ptr<QWidget> panel;
    ContentView *content = nullptr;
    std::unique_ptr<PreferencesWindowController> settingsWindow;
    WindowSlot debugWindow;
    WindowSlot welcomeWindow;
    int m_readings = 0;
    QString m_lastDump;

    // The whole tree of this process as the reader sees it now.
    QList<Node> readTree()
    {
        QProcess reader;
        reader.start(python(),
            {QStringLiteral(LANTERLY_SOURCE_DIR "/tests/shell/atspi-dump.py"),
                QString::number(QCoreApplication::applicationPid())});
        // The reader asks this process over the bus: the event loop answers while it waits.
        const bool done
            = QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 120'000);
        if (!done) {
            reader.kill();
            reader.waitForFinished();
        }
        const QString errors = QString::fromUtf8(reader.readAllStandardError());
        if (!errors.isEmpty())
            qWarning("%s", qPrintable(errors));
        const QByteArray output = reader.readAllStandardOutput();
        // Kept for a person to read when a check fails.
        const QString dir
            = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artifacts");
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/atspi-tree-") + QString::number(++m_readings) + ".txt");
        if (file.open(QIODevice::WriteOnly))
            file.write(output);
        m_lastDump = file.fileName();
        QList<Node> nodes;
        for (const QString &line : QString::fromUtf8(output).split('\n')) {
            const QStringList f = line.split('\t');
            if (f.size() < 5)
                continue;
            nodes.append({f[0].toInt(), f[1], f[2], f[3].split(',', Qt::SkipEmptyParts), f[4]});
        }
        return nodes;
    }

    // Every showing control of the tree has a name.
    static QStringList unnamedControls(const QList<Node> &nodes)
    {
        QStringList unnamed;
        for (const Node &n : nodes)
            if (isControl(n.role) && n.name.trimmed().isEmpty() && n.states.contains("showing"))
                unnamed << n.role;
        return unnamed;
    }

    // Reads the tree as it is shown now into tree (kept by the caller, so that each row of a
    // table checks the same reading) and checks that it is there and every control is named.
    void readNamedTree(QList<Node> &tree)
    {
        tree = readTree();
        QVERIFY(!tree.isEmpty());
        const QStringList unnamed = unnamedControls(tree);
        QVERIFY2(unnamed.isEmpty(),
            qPrintable("unnamed: " + unnamed.join(", ") + "; see " + m_lastDump));
    }

    static const Node *findNode(const QList<Node> &nodes, const QString &role, const QString &name)
    {
        for (const Node &n : nodes)
            if (n.role == role && n.name == name)
                return &n;
        return nullptr;
    }

    void checkControls(const QList<Node> &tree)
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QStringList, states);
        QFETCH(QStringList, absentStates);
        QFETCH(QString, value);
        const Node *node = findNode(tree, role, name);
        QVERIFY2(
            node, qPrintable("no " + role + " \"" + name + "\" in the tree: see " + m_lastDump));
        for (const QString &s : states)
            QVERIFY2(node->states.contains(s), qPrintable(name + ": not " + s));
        for (const QString &s : absentStates)
            QVERIFY2(!node->states.contains(s), qPrintable(name + ": " + s));
        if (!value.isEmpty())
            QCOMPARE(node->value, value);
    }

    using Row = std::tuple<QString, QString, QStringList, QStringList, QString>;
    static void addRows(const char *prefix, const QList<Row> &rows)
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("absentStates");
        QTest::addColumn<QString>("value");
        for (const auto &[role, name, states, absent, value] : rows)
            QTest::addRow("%s %s %s", prefix, qPrintable(role), qPrintable(name))
                << role << name << states << absent << value;
    }

private slots:
    void initTestCase()
    {
        if (!session)
            QSKIP("no accessibility session: see the first line of the output");
        CoreTestEnv::enableTestMode();
        env = std::make_unique<CoreTestEnv>();
        AppSettings &settings = env->settings();
        settings.setHueIP(refusedBridge.address());
        settings.setLights({light("1", "Desk Lamp", refusedBridge.address()),
            light("2", "Hall", refusedBridge.address()),
            light("3", "Porch", refusedBridge.address())});
        HueGroup room;
        room.group_id = "7";
        room.name = "Kitchen";
        room.type = "Room";
        room.lights = {"1"};
        room.brightness = 255;
        room.is_on = true;
        room.hue_key = "k";
        room.hue_ip = refusedBridge.address();
        settings.setGroups({room});
        HueScene relax;
        relax.scene_id = "s1";
        relax.group = "7";
        relax.name = "Relax";
        settings.setScenes({relax});
        settings.setShowScenes(true);
        // The porch is hidden from the panel; the Lights pane lists it, not checked.
        settings.preferences().setBoolean(
            QStringLiteral("hide_light_") + settings.lights().at(2).unique_id, true);

        panel = std::make_unique<QWidget>();
        panel->setWindowTitle("Lanterly");
        content = new ContentView(&settings, env->builders(), env->connection(), panel.get());
        panel->resize(content->sizeHint().width(), 600);
        content->resize(panel->size());
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));

        settingsWindow = std::make_unique<PreferencesWindowController>();
        using Pane = PreferencesWindowController::Pane;
        settingsWindow->setPaneWidget(Pane::Connection,
            makeConnectionPane(&settings, &env->app.link(), debugWindow, QString()));
        settingsWindow->setPaneWidget(Pane::Advanced, makeAdvancedPane(&settings));
        settingsWindow->setPaneWidget(Pane::Lights, makeLightsPane(&settings));
        settingsWindow->setPaneWidget(Pane::Hotkeys, makeHotkeysPane(&settings, nullptr));
        settingsWindow->setPaneWidget(Pane::ForeverFree, makeSupportPane(&settings));
    }
    void cleanupTestCase()
    {
        settingsWindow.reset();
        delete debugWindow.window();
        delete welcomeWindow.window();
        panel.reset();
        env.reset();
    }

    void panelLightsTab_data()
    {
        addRows("lights",
            {{"push button", "Settings", {"focusable"}, {}, ""},
                {"page tab", "LIGHTS", {"selected", "focusable"}, {}, ""},
                {"page tab", "ROOMS", {"focusable"}, {"selected"}, ""},
                {"check box", "Desk Lamp switch", {"checked", "focusable"}, {}, ""},
                {"check box", "Hall switch", {"focusable"}, {"checked"}, ""},
                {"slider", "Desk Lamp brightness", {"focusable"}, {}, "40/0/100"},
                // The hue in degrees; the temperature in kelvin (300 mired: 1 000 000 / 300).
                {"color chooser", "Desk Lamp colour", {"focusable"}, {}, "120/0/360"},
                {"slider", "Desk Lamp colour temperature", {"focusable"}, {}, "3333/2203/6536"},
                {"label", "DESK LAMP", {}, {}, ""}});
    }
    void panelLightsTab()
    {
        env->settings().setActiveMainPanel(MainPanels::lights);
        static QList<Node> tree;
        if (tree.isEmpty()) {
            readNamedTree(tree);
            if (QTest::currentTestFailed())
                return;
        }
        checkControls(tree);
    }

    void panelRoomsTab_data()
    {
        addRows("rooms",
            {{"page tab", "ROOMS", {"selected"}, {}, ""},
                {"check box", "Kitchen switch", {"checked", "focusable"}, {}, ""},
                {"slider", "Kitchen brightness", {}, {}, "100/0/100"},
                {"push button", "Kitchen scenes", {"focusable"}, {}, ""}});
    }
    void panelRoomsTab()
    {
        static QList<Node> tree;
        if (tree.isEmpty()) {
            env->settings().setActiveMainPanel(MainPanels::rooms);
            auto *row = content->findChild<GroupRow *>("groupRow_7");
            QVERIFY(row);
            readNamedTree(tree);
            if (QTest::currentTestFailed())
                return;
        }
        checkControls(tree);
    }

    // The scenes popover is a popup, which the application's tree leaves out (a reader follows
    // the focus into it): its tiles are checked on the interfaces the bridge reads.
    void sceneTiles()
    {
        env->settings().setActiveMainPanel(MainPanels::rooms);
        auto *row = content->findChild<GroupRow *>("groupRow_7");
        QVERIFY(row);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        QWidget *button = row->findChild<QWidget *>("scenesButton");
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        row->openScenes();
        QTRY_VERIFY(row->scenesPopover() && row->scenesPopover()->isVisible());
        QWidget *tile = row->scenesPopover()->findChild<QWidget *>("sceneTile_s1");
        QVERIFY(tile);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QString("Relax"));
        QVERIFY(iface->state().focused);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        row->scenesPopover()->close();
    }

    // A colour field whose colour changes says so through its value, which a reader can read:
    // no event about a value that is not there.
    void colourChangesAreValueChanges()
    {
        QTest::failOnWarning(QRegularExpression("no ValueInterface"));
        env->settings().setActiveMainPanel(MainPanels::lights);
        QList<HueLight> lights = env->settings().lights();
        lights[0].hue = 43690; // 240 degrees
        lights[0].saturation = 200;
        env->settings().setLights(lights);
        QWidget *row = content->findChild<QWidget *>("lightRow_1");
        QWidget *field = row ? row->findChild<QWidget *>("colorField") : nullptr;
        QVERIFY(field);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        QVERIFY(iface && iface->valueInterface());
        QTRY_COMPARE(iface->valueInterface()->currentValue().toInt(), 240);
        // What the bridge made of the event has reached the bus by now.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    // The welcome and the debug window: each window is named, as the panel and the settings
    // window are (a reader says the name when the window comes up).
    void windows_data()
    {
        addRows("windows",
            {{"filler", "Welcome to Lanterly", {"showing"}, {}, ""},
                {"push button", "Let's go!", {"focusable"}, {}, ""},
                {"filler", "Debug Information", {"showing"}, {}, ""},
                {"push button", "Send Debug Data", {"focusable"}, {}, ""}});
    }
    void windows()
    {
        static QList<Node> tree;
        if (tree.isEmpty()) {
            WelcomeView *welcome = showWelcomeWindow(welcomeWindow, env->settings().preferences());
            DebugView *debug = showDebugWindow(debugWindow, &env->settings(), QString());
            QVERIFY(welcome && debug);
            QVERIFY(QTest::qWaitForWindowExposed(welcome->window()));
            QVERIFY(QTest::qWaitForWindowExposed(debug->window()));
            readNamedTree(tree);
            welcome->window()->close();
            debug->window()->close();
            if (QTest::currentTestFailed())
                return;
        }
        checkControls(tree);
    }

    void settingsPanes_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("absentStates");
        QTest::addColumn<QString>("value");
        using Pane = PreferencesWindowController::Pane;
        const QList<std::tuple<Pane, Row>> rows {
            // The pane buttons are the window's tabs, the shown pane's selected.
            {Pane::Connection, {"page tab", "Connection", {"focusable", "selected"}, {}, ""}},
            {Pane::Connection, {"page tab", "Advanced", {"focusable"}, {"selected"}, ""}},
            {Pane::Connection, {"page tab", "Lights", {"focusable"}, {"selected"}, ""}},
            {Pane::Connection, {"page tab", "Hotkeys", {"focusable"}, {"selected"}, ""}},
            {Pane::Connection, {"page tab", "Forever Free", {"focusable"}, {"selected"}, ""}},
            {Pane::Advanced, {"page tab", "Advanced", {"focusable", "selected"}, {}, ""}},
            {Pane::Advanced, {"page tab", "Connection", {"focusable"}, {"selected"}, ""}},
            {Pane::Advanced, {"page tab list", "App Icon", {"focusable"}, {}, ""}},
            {Pane::Advanced, {"page tab", "Tray icon 1", {"selected"}, {}, ""}},
            {Pane::Advanced, {"page tab", "Tray icon 2", {}, {"selected"}, ""}},
            {Pane::Lights, {"list", "Which lights do you want to control?", {}, {}, ""}},
            {Pane::Connection, {"link", "Version " LANTERLY_VERSION, {"focusable"}, {}, ""}},
            {Pane::Connection,
                {"link", "Connection trouble? Click to send debug data!", {"focusable"}, {}, ""}},
            // Each light is an item of the list that is checked while the panel lists it.
            {Pane::Lights, {"list item", "Desk Lamp", {"focusable", "checked"}, {}, ""}},
            {Pane::Lights, {"list item", "Porch", {"focusable"}, {"checked"}, ""}},
            {Pane::Hotkeys, {"text", "Off", {"focusable"}, {}, ""}},
            {Pane::Hotkeys, {"text", "Group shortcut 1", {"focusable"}, {}, ""}},
            {Pane::Hotkeys, {"push button", "Clear Shortcut", {}, {}, ""}},
            {Pane::Hotkeys, {"page tab list", "Step Size", {}, {}, ""}},
            {Pane::Hotkeys, {"page tab", "Large", {"selected"}, {}, ""}},
            {Pane::Hotkeys, {"page tab", "Medium", {}, {"selected"}, ""}},
        };
        for (const auto &[pane, row] : rows) {
            const auto &[role, name, states, absent, value] = row;
            QTest::addRow("%s %s %s", qPrintable(PreferencesWindowController::paneIdentifier(pane)),
                qPrintable(role), qPrintable(name))
                << int(pane) << role << name << states << absent << value;
        }
    }
    void settingsPanes()
    {
        QFETCH(int, pane);
        static QHash<int, QList<Node>> trees;
        if (!trees.contains(pane)) {
            settingsWindow->showWindow();
            settingsWindow->showPane(PreferencesWindowController::Pane(pane));
            QVERIFY(QTest::qWaitForWindowExposed(settingsWindow->window()));
            readNamedTree(trees[pane]);
            if (QTest::currentTestFailed())
                return;
        }
        checkControls(trees.value(pane));
    }
};

int main(int argc, char *argv[])
{
    Session desktop;
    if (desktop.start())
        session = &desktop;
    else {
        fprintf(stdout, "accessibility test: %s\n", desktop.problem.c_str());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status;
    {
        QApplication app(argc, argv);
        TestAccessibility test;
        status = QTest::qExec(&test, argc, argv);
    }
    desktop.stop();
    return status;
}

#include "tst_accessibility.moc"
