#include "shell/AppShell.h"

#include "LanterlyConfig.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/HotkeyActions.h"
#include "core/RequestBuilders.h"
#include "panel/ContentView.h"
#include "platform/Autostart.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "platform/SystemPower.h"
#include "platform/gui/GlobalShortcuts.h"
#include "shell/MenuPlacement.h"
#include "shell/StatusBarMenuWindowController.h"
#include "shell/TrayHostWatcher.h"
#include "windows/HotkeyView.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"
#include "windows/WelcomeView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <limits>
#include <utility>

namespace {

QUrl websitePage(const QString &path)
{
    QString base = QStringLiteral(LANTERLY_WEBSITE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}
} // namespace

AppShell::AppShell(AppDelegate &core, const QString &scriptsDir, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_scriptsDir(scriptsDir)
{
}

AppShell::~AppShell()
{
    // The panel window takes its content along.
    if (m_windowController)
        delete m_windowController;
    else
        delete m_contentView;
    delete m_contextMenu;
    delete m_preferencesWindowController;
}

void AppShell::applicationDidFinishLaunching()
{
    // 1. The one state object (the core built it with itself).
    AppSettings *settings = &m_core.state();

    // 2. The tray icon with its stored image, before everything else that the user cannot see
    //    yet: the icon docks while the rest is built. Under Wayland it waits for a tray.
    watchForTray();

    // 3. The application's icon for the windows to come: the installed theme icon, or in a
    //    build tree the built-in copy. Searching the icon themes alone costs several times
    //    what the tray icon does, so it waits until the tray icon is out.
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral(LANTERLY_APP_ID), QIcon(QStringLiteral(":/icons/" LANTERLY_APP_ID ".svg"))));

    // 4. System sleep and wake (a connection to the system bus), quit, and panel resize
    //    requests. Nothing of these can arrive before the event loop runs.
    fileNotifications();

    // 5. Stored preferences (the key is read in the background).
    m_core.loadPreferences();

    // 6. Global hotkeys.
    m_shortcuts = new GlobalShortcuts(m_core.preferences(), this);
    m_shortcuts->setMessageHandler([settings](const QString &line) { settings->logger(line); });
    m_shortcuts->setDescriber([](const QString &name) { return HotkeyView::title(name); });
    m_core.hotkeys().registerKeyboardHotkeys(*m_shortcuts);

    // 7. The panel's content and its window. The settings window is built when first shown.
    m_contentView = new ContentView(settings, m_core.builders(), m_core.connection());
    m_windowController = new StatusBarMenuWindowController(
        m_statusBarItem, m_contentView, m_core.preferences(), this);
    connect(m_contentView, &ContentView::closePanelRequested, m_windowController,
        &StatusBarMenuWindowController::close);
    connect(m_contentView, &ContentView::showSettingsRequested, this,
        [this] { preferencesWindowController()->showWindow(); });

    // 8. The context menu.
    buildContextMenu();

    // 9. Connect to the stored bridge, or find one first (in the background).
    m_core.launchConnect();

    // 10. The welcome window, until the user has seen it.
    if (m_core.preferences().storedBoolean(QStringLiteral("hasSeenWelcomeScreen")) != true)
        showWelcomeWindow();

    // 11. Launch at login: bring an entry of an earlier version up to date.
    Autostart().migrateIfNeeded();
}

PreferencesWindowController *AppShell::preferencesWindowController()
{
    if (m_preferencesWindowController)
        return m_preferencesWindowController;
    AppSettings *settings = &m_core.state();
    m_preferencesWindowController = new PreferencesWindowController(this);
    using Pane = PreferencesWindowController::Pane;
    m_preferencesWindowController->setPaneWidget(Pane::Connection,
        makeConnectionPane(settings, &m_core.link(), m_debugWindow, m_scriptsDir));
    m_preferencesWindowController->setPaneWidget(Pane::Advanced, makeAdvancedPane(settings));
    m_preferencesWindowController->setPaneWidget(Pane::Lights, makeLightsPane(settings));
    m_preferencesWindowController->setPaneWidget(
        Pane::Hotkeys, makeHotkeysPane(settings, m_shortcuts));
    m_preferencesWindowController->setPaneWidget(Pane::ForeverFree, makeSupportPane(settings));
    return m_preferencesWindowController;
}

void AppShell::fileNotifications()
{
    m_power = new SystemPower(this);
    connect(m_power, &SystemPower::resumed, &m_core, &AppDelegate::onWakeNote);
    connect(m_power, &SystemPower::aboutToSleep, &m_core, &AppDelegate::onSleepNote);
    connect(&m_core.state(), &AppSettings::windowResizeRequested, this, &AppShell::resizePlease);
    connect(qApp, &QCoreApplication::aboutToQuit, &m_core, &AppDelegate::applicationWillTerminate);
}

QIcon AppShell::statusIcon(const QString &name)
{
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    if (!name.isEmpty() && QFile::exists(path))
        return QIcon(path);
    return QIcon(QStringLiteral(":/images/Icon_Lamp0.svg"));
}

void AppShell::watchForTray()
{
    const TrayHostWatcher::Kind kind = TrayHostWatcher::forThisSession();
    m_trayWatcher = new TrayHostWatcher(kind, QDBusConnection::sessionBus(), this);
    connect(m_trayWatcher, &TrayHostWatcher::available, this, &AppShell::trayArrived);
    connect(m_trayWatcher, &TrayHostWatcher::missing, this, &AppShell::reportNoTray);
    // An X11 icon is made at once (the toolkit docks it when it can); a StatusNotifierItem only
    // once there is a tray to speak to.
    if (kind == TrayHostWatcher::Kind::X11Selection)
        createStatusItem();
    m_trayWatcher->start();
}

void AppShell::trayArrived()
{
    if (m_trayMissing) {
        m_trayMissing = false;
        consoleLine(QStringLiteral("A system tray is available now: the Lanterly icon is shown."));
        if (m_welcome)
            m_welcome->setTrayMissing(false);
    }
    if (!m_statusBarItem) {
        createStatusItem();
        return;
    }
    // The toolkit looks for an X11 tray only when the icon is shown.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_statusBarItem->hide();
        m_statusBarItem->show();
    }
}

void AppShell::reportNoTray()
{
    if (m_trayMissing)
        return;
    m_trayMissing = true;
    // Once; the icon appears by itself when a tray does.
    // The in-app log echoes to the console: said there, it is said once in both.
    m_core.state().logger(WelcomeView::noSystemTrayText());
    if (m_welcome)
        m_welcome->setTrayMissing(true);
}

void AppShell::createStatusItem()
{
    AppSettings *settings = &m_core.state();
    m_statusBarItem = new QSystemTrayIcon(
        statusIcon(m_core.preferences().string(QStringLiteral("appIcon")).value_or(QString())),
        this);
    m_statusBarItem->setToolTip(QStringLiteral("Lanterly"));
    connect(m_statusBarItem, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            togglePopover(reason, QGuiApplication::queryKeyboardModifiers());
        });
    // The icon follows the choice in the settings window at once.
    connect(settings, &AppSettings::appIconChanged, m_statusBarItem,
        [this, settings] { m_statusBarItem->setIcon(statusIcon(settings->appIcon())); });
    if (m_contextMenu)
        m_statusBarItem->setContextMenu(m_contextMenu);
    if (m_windowController)
        m_windowController->setStatusItem(m_statusBarItem);
    m_statusBarItem->show();
}

void AppShell::buildContextMenu()
{
    m_contextMenu = new QMenu;
    m_contextMenu->setObjectName(QStringLiteral("contextMenu"));
    // With the panel open, the panel is the application's focused window; when it hides, the
    // application turns inactive and Qt closes every open popup, this menu too. So the menu
    // takes the keyboard focus itself. Window managers ignore activation requests for menus
    // (they are not managed); on X11 the bypass hint lets Qt set the input focus directly.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_contextMenu->setWindowFlag(Qt::X11BypassWindowManagerHint);

    // No item shows a key combination. Where a StatusNotifierItem tray draws the menu (through
    // DBusMenu), the keys pressed while it is open go to the tray, which passes on clicks
    // only: a combination shown there could never act. Only where Qt draws the menu (an X11
    // tray) could it, and one menu would then promise keys that work on one tray and not on
    // the other.
    QAction *darkness = m_contextMenu->addAction(tr("Darkness!"));
    connect(darkness, &QAction::triggered, this, &AppShell::allOff);
    // The minutes travel as the item's data: a translated title says nothing reliable.
    for (const auto &[title, minutes] : {std::pair {tr("Off in 5 minutes"), 5},
             std::pair {tr("Off in 30 minutes"), 30}, std::pair {tr("Off in 60 minutes"), 60}}) {
        QAction *item = m_contextMenu->addAction(title);
        item->setData(minutes);
        connect(item, &QAction::triggered, this,
            [this, item] { allOffInMinutes(item->data().toLongLong()); });
    }
    m_contextMenu->addSeparator();
    QAction *settings = m_contextMenu->addAction(tr("Settings"));
    connect(settings, &QAction::triggered, this, &AppShell::openSettings);
    m_contextMenu->addSeparator();
    QAction *help = m_contextMenu->addAction(tr("Help"));
    connect(help, &QAction::triggered, this, &AppShell::openHelp);
    QAction *feedback = m_contextMenu->addAction(tr("Provide Feedback"));
    connect(feedback, &QAction::triggered, this, &AppShell::openFeedback);
    m_contextMenu->addSeparator();
    QAction *quit = m_contextMenu->addAction(tr("Quit Lanterly"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The icon's own menu: StatusNotifierItem trays export it over DBusMenu and draw it at the
    // icon; an X11 tray opens it on a right click.
    if (m_statusBarItem)
        m_statusBarItem->setContextMenu(m_contextMenu);
}

void AppShell::togglePopover(
    QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers)
{
    const bool rightClick = reason == QSystemTrayIcon::Context
        || (reason == QSystemTrayIcon::Trigger && modifiers.testFlag(Qt::ControlModifier));
    if (rightClick) {
        const bool panelWasShown = m_windowController && m_windowController->isShown();
        if (panelWasShown)
            m_windowController->close();
        // Under Wayland the tray draws the menu itself; one shown by hand there would be a
        // window of its own in the middle of the screen.
        if (!m_contextMenu || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            return;
        // An X11 tray has opened the menu at the pointer, over the icon; it belongs under the
        // icon. A tray that does not tell where the icon is leaves the pointer as the place.
        const QRect icon = m_statusBarItem ? m_statusBarItem->geometry() : QRect();
        QPoint at = QCursor::pos();
        if (icon.isValid() && !icon.isEmpty()) {
            QScreen *screen = QGuiApplication::screenAt(icon.center());
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen)
                at = placeContextMenu(icon, m_contextMenu->sizeHint(), screen->geometry(),
                    screen->availableGeometry());
        }
        if (m_contextMenu->isVisible())
            m_contextMenu->move(at);
        else
            m_contextMenu->popup(at);
        if (panelWasShown)
            if (QWindow *menuWindow = m_contextMenu->windowHandle())
                menuWindow->requestActivate();
        return;
    }
    // A double click is two clicks: the second one closes what the first opened.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // Without a tray (none yet) a second launch still opens the panel.
    if (!m_windowController)
        return;
    if (m_windowController->isShown()) {
        m_windowController->close();
        return;
    }
    AppSettings *settings = &m_core.state();
    settings->reloadPreferredHeights();
    m_windowController->setPreferredHeight(settings->getCurrentPreferredWindowHeight());
    m_windowController->setClickPosition(QCursor::pos());
    m_windowController->showWindow();
    QPointer<AppShell> self(this);
    UI([self] {
        if (self)
            self->countPanelOpening();
    });
}

void AppShell::countPanelOpening()
{
    Preferences &prefs = m_core.preferences();
    AppSettings *settings = &m_core.state();
    const qint64 a = prefs.integer(QStringLiteral("appInvocations"));
    // A counter at the largest value (a hand-edited file) stays there.
    if (a < std::numeric_limits<qint64>::max())
        prefs.setInteger(QStringLiteral("appInvocations"), a + 1);
    if (prefs.boolean(QStringLiteral("noMoreReviewRequests")))
        return;
    if (!settings->showReviewRequest() && a >= 26 && a <= 39)
        settings->setShowReviewRequest(true);
    if (settings->showReviewRequest() && a >= 41)
        settings->setShowReviewRequest(false);
}

void AppShell::allOff()
{
    // A copy: the builders change the live records as they go.
    const QList<HueLight> lights = m_core.state().lights();
    for (const HueLight &light : lights)
        m_core.builders().setLampOn(light, false);
}

void AppShell::allOffInMinutes(qint64 minutes)
{
    m_core.builders().autoOffInMinutes(minutes);
}

void AppShell::openSettings()
{
    if (PreferencesWindowController *controller = preferencesWindowController())
        controller->showWindow();
    if (m_windowController)
        m_windowController->close();
}

void AppShell::openHelp()
{
    QDesktopServices::openUrl(websitePage(QString()));
}

void AppShell::openFeedback()
{
    QDesktopServices::openUrl(websitePage(QStringLiteral("/feedback")));
}

void AppShell::performAction(const QString &name)
{
    m_core.hotkeys().performHotkeyAction(name);
}

void AppShell::resizePlease(qint64 h)
{
    QPointer<StatusBarMenuWindowController> controller(m_windowController);
    UI([controller, h] {
        if (controller)
            controller->repositionWindow(double(h));
    });
}

void AppShell::showWelcomeWindow()
{
    WelcomeView *view = ::showWelcomeWindow(m_welcomeWindow, m_core.preferences());
    m_welcome = view;
    if (m_trayMissing)
        view->setTrayMissing(true);
    connect(view, &WelcomeView::panelRequested, this, [this] {
        if (m_windowController)
            m_windowController->showWindow();
    });
}
