#include "ShellTestEnv.h"

#include "LanterlyConfig.h"
#include "RefusedPort.h"
#include "panel/ContentView.h"
#include "platform/SystemPower.h"
#include "platform/gui/GlobalShortcuts.h"
#include "shell/PanelWindow.h"
#include "shell/StatusBarMenuWindowController.h"
#include "windows/PreferencesWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <limits>

namespace {

// The bridge address of the lights, rooms and stored address here: a loopback port this test
// holds closed, so nothing that happens to listen on the machine answers.
QString bridgeAddress()
{
    static const RefusedPort port;
    return port.address();
}

HueLight light(const QString &id)
{
    HueLight l;
    l.lamp_id = id;
    l.hue_key = "k";
    l.hue_ip = bridgeAddress();
    l.is_on = true;
    return l;
}

HueGroup group(const QString &id)
{
    HueGroup g;
    g.group_id = id;
    g.hue_key = "k";
    g.hue_ip = bridgeAddress();
    g.brightness = 100;
    return g;
}

QAction *menuItem(AppShell &shell, const QString &title)
{
    for (QAction *a : shell.contextMenu()->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

// Receives the pages the menu opens instead of a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// A window that is never shown, told like every window when the application's icon changes.
class WindowIconProbe : public QWidget
{
public:
    explicit WindowIconProbe(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationWindowIconChange)
            m_changed();
        return QWidget::event(event);
    }

private:
    std::function<void()> m_changed;
};

namespace {
QtMessageHandler previousHandler = nullptr;

// The offscreen platform has no window opacity; the fade-out warns on every frame.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("This plugin does not support"))
        return;
    previousHandler(type, context, message);
}
} // namespace

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(quietHandler);
        ShellTestEnv::enableTestMode();
        QDesktopServices::setUrlHandler("https", &m_urls, "open");
        QDesktopServices::setUrlHandler("http", &m_urls, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    void init()
    {
        ShellTestEnv::prefs().clear();
        m_urls.opened.clear();
    }

    void startUpWithEmptyPreferences()
    {
        ShellTestEnv env;
        env.start();
        Preferences &p = ShellTestEnv::prefs();
        QCOMPARE(p.storedBoolean("showColorBarsForRooms"), std::optional<bool>(true));
        QCOMPARE(p.storedBoolean("showColorBarsForLights"), std::optional<bool>(true));
        QCOMPARE(p.storedBoolean("showScenes"), std::optional<bool>(false));
        QCOMPARE(p.storedBoolean("showZones"), std::optional<bool>(false));
        QVERIFY(p.contains("activePanel"));
        QCOMPARE(p.integer("activePanel"), 0);
        // No stored address: discovery ran (and found nothing).
        QTRY_COMPARE(env.discoveries->load(), 1);

        // Without a tray (offscreen) everything is still built, nothing is shown.
        AppShell &shell = env.shell;
        QVERIFY(shell.statusBarItem() && !shell.statusBarItem()->icon().isNull());
        QVERIFY(shell.windowController() && !shell.windowController()->isShown());
        QCOMPARE(shell.windowController()->window()->contentWidget(), shell.contentView());
        // The settings window and its panes wait for their first show.
        QVERIFY(!shell.preferencesWindowBuilt());
        QVERIFY(!shell.preferencesWindowController()->window()->isVisible());

        // No X11 here: the hotkeys say so once in the in-app log.
        QVERIFY(!shell.globalShortcuts()->isAvailable());
        const QStringList hotkeyLines = env.settings().log().filter("hotkeys");
        QCOMPARE(hotkeyLines.size(), 1);
    }

    // The icon is the first thing the user sees of a launch: the look-ups and bus connections
    // the user cannot see wait until it is shown (they still happen during start-up).
    void iconComesBeforeWhatIsNotSeen()
    {
        QApplication::setWindowIcon(QIcon());
        ShellTestEnv env;
        bool iconShownAtWindowIcon = false;
        int windowIconChanges = 0;
        WindowIconProbe probe([&] {
            ++windowIconChanges;
            iconShownAtWindowIcon
                = env.shell.statusBarItem() && env.shell.statusBarItem()->isVisible();
        });
        env.start();

        // The application's icon, for the windows to come, is set once the tray icon shows.
        QCOMPARE(windowIconChanges, 1);
        QVERIFY(iconShownAtWindowIcon);
        QVERIFY(!QApplication::windowIcon().isNull());

        // The shell's parts are made in start-up order: the icon before the system bus
        // (sleep and wake) and the hotkeys.
        QStringList made;
        for (QObject *child : env.shell.children())
            made << QString::fromLatin1(child->metaObject()->className());
        const qsizetype icon = made.indexOf("QSystemTrayIcon");
        QVERIFY2(icon >= 0, qPrintable(made.join(' ')));
        QVERIFY2(icon < made.indexOf("SystemPower"), qPrintable(made.join(' ')));
        QVERIFY2(icon < made.indexOf("GlobalShortcuts"), qPrintable(made.join(' ')));
        QVERIFY(env.shell.systemPower());
    }

    void storedAddressConnectsWithoutDiscovery()
    {
        ShellTestEnv::prefs().setString("bridgeIP", bridgeAddress());
        ShellTestEnv env;
        env.start();
        QCOMPARE(env.settings().hueIP(), bridgeAddress());
        // The connection to the stored address has started, and no search ran beside it.
        QTRY_VERIFY(!env.settings().log().filter(bridgeAddress()).isEmpty()
            || !env.settings().log().filter("no API key").isEmpty());
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCOMPARE(env.discoveries->load(), 0);
    }

    void sleepAndWakeStopAndStartTheTimers()
    {
        ShellTestEnv env;
        env.start();
        emit env.shell.systemPower()->resumed();
        QVERIFY(env.core.queue().actionQueueProcessor()
            && env.core.queue().actionQueueProcessor()->isActive());
        QVERIFY(env.core.connection().bridgeStateRefresher()
            && env.core.connection().bridgeStateRefresher()->isActive());
        emit env.shell.systemPower()->aboutToSleep();
        QVERIFY(!env.core.queue().actionQueueProcessor()
            || !env.core.queue().actionQueueProcessor()->isActive());
        QVERIFY(!env.core.connection().bridgeStateRefresher()
            || !env.core.connection().bridgeStateRefresher()->isActive());
    }

    // The items in order; none shows a key combination (tst_desktop presses what is shown).
    void contextMenuItems()
    {
        ShellTestEnv env;
        env.start();
        const QList<QAction *> actions = env.shell.contextMenu()->actions();
        QStringList layout;
        for (QAction *a : actions)
            layout << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
        QCOMPARE(layout,
            (QStringList {"Darkness! ", "Off in 5 minutes ", "Off in 30 minutes ",
                "Off in 60 minutes ", "-", "Settings ", "-", "Help ", "Provide Feedback ", "-",
                "Quit Lanterly "}));
    }

    void menuItemsQueueWrites_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("lights");
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QStringList>("bodies");

        QTest::newRow("Darkness! with two lights")
            << "Darkness!" << 2 << QStringList {"api/k/lights/1/state", "api/k/lights/2/state"}
            << QStringList {R"({"on":false})", R"({"on":false})"};
        QTest::newRow("Darkness! with no lights")
            << "Darkness!" << 0 << QStringList() << QStringList();
        for (const auto &[title, timer] : {std::pair {"Off in 5 minutes", "PT00:05:00"},
                 std::pair {"Off in 30 minutes", "PT00:30:00"},
                 std::pair {"Off in 60 minutes", "PT01:00:00"}})
            QTest::newRow(title) << title << 2 << QStringList {"api/key-1/schedules"}
                                 << QStringList {timer};
    }
    void menuItemsQueueWrites()
    {
        QFETCH(QString, title);
        QFETCH(int, lights);
        QFETCH(QStringList, endpoints);
        QFETCH(QStringList, bodies);

        ShellTestEnv env;
        env.start();
        env.settings().setHueKey("key-1");
        QList<HueLight> list;
        for (int i = 1; i <= lights; ++i)
            list << light(QString::number(i));
        env.settings().setLights(list);

        QAction *item = menuItem(env.shell, title);
        QVERIFY(item);
        item->trigger();
        env.settle();

        const QList<ActionQueueItem> queue = env.settings().actionQueue();
        QCOMPARE(queue.size(), endpoints.size());
        for (int i = 0; i < queue.size(); ++i) {
            QVERIFY(queue[i].endpoint == endpoints[i]);
            QVERIFY(encodeBody(queue[i].body).contains(bodies[i]));
        }
        // The records themselves wait for the bridge's answer.
        for (const HueLight &l : env.settings().lights())
            QVERIFY(l.is_on);
    }

    // The timed items carry their minutes: a translation may word the titles any way it likes.
    void minutesTravelWithTheItem_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("timer");
        QTest::newRow("5") << "Off in 5 minutes"
                           << "PT00:05:00";
        QTest::newRow("30") << "Off in 30 minutes"
                            << "PT00:30:00";
        QTest::newRow("60") << "Off in 60 minutes"
                            << "PT01:00:00";
    }
    void minutesTravelWithTheItem()
    {
        QFETCH(QString, title);
        QFETCH(QString, timer);
        ShellTestEnv env;
        env.start();
        QAction *item = menuItem(env.shell, title);
        QVERIFY(item);
        item->setText("Dans une demi-heure"); // as a translation might say it, digits and all gone
        item->trigger();
        env.settle();
        QCOMPARE(env.settings().actionQueue().size(), 1);
        QVERIFY(encodeBody(env.settings().actionQueue().first().body).contains(timer));
    }

    void settingsItemShowsSettingsAndClosesPanel()
    {
        ShellTestEnv env;
        env.start();
        AppShell &shell = env.shell;
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QVERIFY(shell.windowController()->isShown());
        shell.preferencesWindowController()->showPane(PreferencesWindowController::Pane::Hotkeys);

        menuItem(shell, "Settings")->trigger();
        QWidget *settingsWindow = shell.preferencesWindowController()->window();
        QVERIFY(settingsWindow->isVisible());
        QCOMPARE(shell.preferencesWindowController()->currentPane(),
            PreferencesWindowController::Pane::Connection);
        QCOMPARE(settingsWindow->windowTitle(), "Connection");
        QTRY_VERIFY(!shell.windowController()->isShown());
        QVERIFY(!shell.windowController()->window()->isVisible());
    }

    void helpAndFeedbackOpenTheWebSite()
    {
        ShellTestEnv env;
        env.start();
        menuItem(env.shell, "Help")->trigger();
        menuItem(env.shell, "Provide Feedback")->trigger();
        QString root = LANTERLY_WEBSITE_URL;
        while (root.endsWith('/'))
            root.chop(1);
        QCOMPARE(m_urls.opened, (QList<QUrl> {QUrl(root), QUrl(root + "/feedback")}));
    }

    void clicksOnTheIcon()
    {
        ShellTestEnv env;
        env.start();
        AppShell &shell = env.shell;
        StatusBarMenuWindowController *panel = shell.windowController();

        // Left click opens, and counts the opening on a later turn.
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QVERIFY(panel->isShown() && panel->window()->isVisible());
        QVERIFY(!ShellTestEnv::prefs().contains("appInvocations"));
        env.settle();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), 1);

        // Right click closes the panel and shows the menu; it is no opening.
        shell.togglePopover(QSystemTrayIcon::Context, Qt::NoModifier);
        QTRY_VERIFY(shell.contextMenu()->isVisible());
        QTRY_VERIFY(!panel->isShown());
        shell.contextMenu()->hide();

        // After the menu, a left click opens the panel again; the next one closes it.
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QVERIFY(panel->isShown());
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QVERIFY(panel->isShown()); // still fading
        QTRY_VERIFY(!panel->isShown());
        env.settle();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), 2);

        // Control-click is a right click.
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::ControlModifier);
        QVERIFY(!panel->isShown());
        QTRY_VERIFY(shell.contextMenu()->isVisible());
        shell.contextMenu()->hide();
        env.settle();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), 2);
    }

    void panelOpensAtTheActiveTabsHeight()
    {
        ShellTestEnv::prefs().setInteger("preferredWindowHeightLights", 450);
        ShellTestEnv env;
        env.start();
        StatusBarMenuWindowController *panel = env.shell.windowController();
        // No lights known yet: the lights tab opens 330 high whatever is stored.
        env.shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QCOMPARE(panel->window()->height(), 330);
        panel->close();
        QTRY_VERIFY(!panel->isShown());

        env.settings().setLights({light("1")});
        ShellTestEnv::prefs().setInteger("preferredWindowHeightLights", 450);
        env.shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QCOMPARE(panel->window()->height(), 450);
    }

    void reviewCounter_data()
    {
        QTest::addColumn<int>("openings");
        QTest::addColumn<bool>("noMoreRequests");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1") << 1 << false << false;
        QTest::newRow("26") << 26 << false << false;
        QTest::newRow("27") << 27 << false << true;
        QTest::newRow("41") << 41 << false << true;
        QTest::newRow("42") << 42 << false << false;
        QTest::newRow("60") << 60 << false << false;
        QTest::newRow("27, no more requests") << 27 << true << false;
        QTest::newRow("41, no more requests") << 41 << true << false;
    }
    void reviewCounter()
    {
        QFETCH(int, openings);
        QFETCH(bool, noMoreRequests);
        QFETCH(bool, shown);
        if (noMoreRequests)
            ShellTestEnv::prefs().setBoolean("noMoreReviewRequests", true);
        ShellTestEnv env;
        env.start();
        for (int i = 0; i < openings; ++i)
            env.shell.countPanelOpening();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), openings);
        QCOMPARE(env.settings().showReviewRequest(), shown);
    }

    // A counter stored at the largest 64-bit value stays there: the next opening must not
    // overflow it into a negative count.
    void openingCounterSaturates()
    {
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        ShellTestEnv::prefs().setInteger("appInvocations", highest);
        ShellTestEnv env;
        env.start();
        env.shell.countPanelOpening();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), highest);
        QVERIFY(!env.settings().showReviewRequest());
    }

    void reviewRequestFrozenByNoMoreRequests()
    {
        ShellTestEnv env;
        env.start();
        for (int i = 0; i < 30; ++i)
            env.shell.countPanelOpening();
        QVERIFY(env.settings().showReviewRequest());
        ShellTestEnv::prefs().setBoolean("noMoreReviewRequests", true);
        for (int i = 0; i < 20; ++i)
            env.shell.countPanelOpening();
        QCOMPARE(ShellTestEnv::prefs().integer("appInvocations"), 50);
        QVERIFY(env.settings().showReviewRequest());
    }

    void storedHeightFollowsActivePanel_data()
    {
        QTest::addColumn<QVariant>("activePanel");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("absent: lights")
            << QVariant() << 480 << "preferredWindowHeightLights" << qint64(480);
        QTest::newRow("lights, at least 200")
            << QVariant(0) << 150 << "preferredWindowHeightLights" << qint64(200);
        QTest::newRow("rooms") << QVariant(1) << 420 << "preferredWindowHeightRooms" << qint64(420);
        QTest::newRow("scenes") << QVariant(2) << 380 << "preferredWindowHeightScenes"
                                << qint64(380);
        QTest::newRow("unknown panel stores nothing")
            << QVariant(7) << 380 << QString() << qint64(0);
    }
    void storedHeightFollowsActivePanel()
    {
        QFETCH(QVariant, activePanel);
        QFETCH(int, height);
        QFETCH(QString, key);
        QFETCH(qint64, stored);
        ShellTestEnv env;
        env.start();
        StatusBarMenuWindowController *panel = env.shell.windowController();
        env.shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        // What the tab on screen is does not matter, only what "activePanel" says.
        Preferences &p = ShellTestEnv::prefs();
        for (const char *k : {"preferredWindowHeightLights", "preferredWindowHeightRooms",
                 "preferredWindowHeightScenes"})
            p.remove(k);
        if (activePanel.isValid())
            p.setInteger("activePanel", activePanel.toInt());
        else
            p.remove("activePanel");

        const int opened = panel->window()->height();
        QVERIFY(opened != height);
        panel->window()->resize(panel->window()->width(), height);
        QTRY_VERIFY(panel->window()->height() != opened);
        for (const char *k : {"preferredWindowHeightLights", "preferredWindowHeightRooms",
                 "preferredWindowHeightScenes"})
            QCOMPARE(p.contains(k), k == key);
        if (!key.isEmpty())
            QCOMPARE(p.integer(key), stored);
    }

    void resizeNotificationRepositionsThePanel_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("taller") << 450;
        QTest::newRow("the empty list's height") << 330;
    }
    void resizeNotificationRepositionsThePanel()
    {
        QFETCH(int, height);
        ShellTestEnv env;
        env.start();
        env.settings().setLights({light("1")});
        ShellTestEnv::prefs().setInteger("preferredWindowHeightLights", 280);
        StatusBarMenuWindowController *panel = env.shell.windowController();
        env.shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QCOMPARE(panel->window()->height(), 280);
        emit env.settings().windowResizeRequested(height);
        QCOMPARE(panel->window()->height(), 280); // later, not in place
        env.settle();
        QCOMPARE(panel->window()->height(), height);
        QCOMPARE(panel->preferredHeight(), 280);
    }

    void showingTwiceKeepsOnePanel()
    {
        ShellTestEnv env;
        env.start();
        StatusBarMenuWindowController *panel = env.shell.windowController();
        panel->showWindow();
        panel->close();
        panel->showWindow(); // during the fade: stays open, well past the fade's end
        QVERIFY(
            !QTest::qWaitFor([panel] { return !panel->isShown() || !panel->window()->isVisible(); },
                StatusBarMenuWindowController::kFadeMilliseconds * 4));
    }

    void panelButtonsReachTheShell()
    {
        ShellTestEnv env;
        env.start();
        AppShell &shell = env.shell;
        shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        QTRY_VERIFY(shell.windowController()->window()->isActiveWindow());
        emit shell.contentView()->showSettingsRequested();
        QWidget *settingsWindow = shell.preferencesWindowController()->window();
        QVERIFY(settingsWindow->isVisible());
        // The settings window taking the focus is no reason to close the panel.
        QTRY_VERIFY(settingsWindow->isActiveWindow());
        StatusBarMenuWindowController *panel = shell.windowController();
        QVERIFY(!QTest::qWaitFor([panel] { return !panel->isShown(); },
            StatusBarMenuWindowController::kFadeMilliseconds * 4));
        emit shell.contentView()->closePanelRequested();
        QTRY_VERIFY(!shell.windowController()->isShown());
    }

    void hotkeysQueueOneWritePerGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slotChoice"); // stored for slot 1 (actionCustomGroup2)
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QString>("body");
        QTest::newRow("all off") << "allLightsOff" << QString()
                                 << QStringList {"api/k/groups/1/action", "api/k/groups/2/action"}
                                 << R"({"on":false})";
        QTest::newRow("all darker")
            << "allLightsDarker" << QString()
            << QStringList {"api/k/groups/1/action", "api/k/groups/2/action"} << R"("bri_inc":-25)";
        QTest::newRow("custom slot")
            << "actionCustomGroup2"
            << "2_on" << QStringList {"api/k/groups/2/action"} << R"({"on":true})";
        QTest::newRow("custom slot, unknown group") << "actionCustomGroup2"
                                                    << "9_on" << QStringList() << QString();
        QTest::newRow("custom slot, other slot stored") << "actionCustomGroup1"
                                                        << "2_on" << QStringList() << QString();
    }
    void hotkeysQueueOneWritePerGroup()
    {
        QFETCH(QString, name);
        QFETCH(QString, slotChoice);
        QFETCH(QStringList, endpoints);
        QFETCH(QString, body);
        ShellTestEnv::prefs().setInteger("keyIncrement", 25);
        if (!slotChoice.isEmpty())
            ShellTestEnv::prefs().setString("hotkeyCustomGroupAction1", slotChoice);
        ShellTestEnv env;
        env.start();
        env.settings().setGroups({group("1"), group("2")});

        env.shell.globalShortcuts()->keyReleased(name);
        QVERIFY(env.settings().actionQueue().isEmpty()); // the action runs on a later turn
        env.settle();
        const QList<ActionQueueItem> queue = env.settings().actionQueue();
        QCOMPARE(queue.size(), endpoints.size());
        for (int i = 0; i < queue.size(); ++i) {
            QVERIFY(queue[i].endpoint == endpoints[i]);
            QVERIFY2(
                encodeBody(queue[i].body).contains(body), qPrintable(encodeBody(queue[i].body)));
        }
        QVERIFY(!env.shell.preferencesWindowBuilt()); // the hotkeys need no settings window
    }

    void shortcutBindingsArePersisted()
    {
        Preferences &p = ShellTestEnv::prefs();
        {
            GlobalShortcuts shortcuts(p);
            shortcuts.setShortcut("allLightsOn", QKeySequence("Ctrl+Alt+L"));
            QCOMPARE(p.string("shortcut_allLightsOn"), std::optional<QString>("Ctrl+Alt+L"));
        }
        GlobalShortcuts again(p);
        QCOMPARE(again.shortcut("allLightsOn"), QKeySequence("Ctrl+Alt+L"));
        again.setShortcut("allLightsOn", QKeySequence());
        QVERIFY(!p.contains("shortcut_allLightsOn"));
        QVERIFY(again.shortcut("allLightsOn").isEmpty());
    }

    void x11KeyNames_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("known");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<quint16>("modifiers");
        QTest::newRow("Ctrl+Alt+L")
            << QKeySequence("Ctrl+Alt+L") << true << quint32(0x6c) << quint16(4 | 8);
        QTest::newRow("Shift+Meta+F12")
            << QKeySequence("Shift+Meta+F12") << true << quint32(0xffc9) << quint16(1 | 64);
        QTest::newRow("Ctrl+5") << QKeySequence("Ctrl+5") << true << quint32(0x35) << quint16(4);
        QTest::newRow("Alt+PgDown")
            << QKeySequence("Alt+PgDown") << true << quint32(0xff56) << quint16(8);
        QTest::newRow("Ctrl+Num+3")
            << QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_3))
            << true << quint32(0xffb3) << quint16(4);
        QTest::newRow("Ctrl+Alt+Ä") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Adiaeresis) << true
                                    << quint32(0xe4) << quint16(4 | 8);
        QTest::newRow("no X11 key")
            << QKeySequence(Qt::CTRL | Qt::Key_Launch0) << false << quint32(0) << quint16(0);
    }
    void x11KeyNames()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(bool, known);
        QFETCH(quint32, keysym);
        QFETCH(quint16, modifiers);
        const std::optional<X11KeyCombination> x = GlobalShortcuts::toX11(keys[0]);
        QCOMPARE(x.has_value(), known);
        if (known) {
            QCOMPARE(x->keysym, keysym);
            QCOMPARE(x->modifiers, modifiers);
        }
    }

private:
    UrlRecorder m_urls;
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
