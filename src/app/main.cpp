#include "LanterlyConfig.h"
#include "bridge/HueBridge.h"
#include "core/AppDelegate.h"
#include "core/Clock.h"
#include "core/HotKeys.h"
#include "core/RunScript.h"
#include "panel/Theme.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "platform/UnixSignals.h"
#include "platform/gui/ColorSchemeWatcher.h"
#include "platform/gui/Translation.h"
#include "shell/AppShell.h"
#include "shell/StatusBarMenuWindowController.h"
#include "windows/HotkeyView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QLocale>
#include <QThreadPool>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void printHelp()
{
    std::printf("Usage: lanterly [--action NAME]\n\n"
                "Lanterly lives in the system tray and controls the lights of a light bridge.\n\n"
                "  --action NAME  asks the running Lanterly to perform a hotkey action, then "
                "ends.\n"
                "                 Bind this command to a key in the desktop's keyboard settings "
                "where\n"
                "                 the desktop offers no global shortcuts to applications.\n"
                "  --help         shows this text.\n\n"
                "Actions:\n");
    for (const QString &name : HotKeyNames::all())
        std::printf("  %-20s %s\n", qPrintable(name), qPrintable(HotkeyView::title(name)));
}

// The command line's own requests, which need no display: the help text and asking the
// running instance for an action. No value when the arguments ask for the application.
std::optional<int> commandLineRequest(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if (arg == "--action" || arg.startsWith("--action=")) {
            QCoreApplication app(argc, argv);
            QString name;
            if (arg.startsWith("--action="))
                name = QString::fromLocal8Bit(arg.mid(9));
            else if (i + 1 < argc)
                name = QString::fromLocal8Bit(argv[i + 1]);
            const SingleInstance::ActionRequest outcome
                = SingleInstance::requestAction(QStringLiteral(LANTERLY_APP_ID), name,
                    HotKeyNames::all(), QDBusConnection::sessionBus());
            if (!outcome.message.isEmpty())
                std::fprintf(
                    outcome.exitStatus == 0 ? stdout : stderr, "%s\n", qPrintable(outcome.message));
            return outcome.exitStatus;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = commandLineRequest(argc, argv))
        return *status;

    // Without a graphical session Qt would abort in the QApplication constructor; say why
    // instead. An explicit platform choice (offscreen, a remote display) is left to Qt.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Lanterly lives in the system tray and needs a graphical session "
                   "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n",
            stderr);
        return 1;
    }

    QApplication app(argc, argv);
    // Console lines (the system log's info) go to standard output as they are.
    installConsoleOutput();
    // A kill, Ctrl+C or the end of the session quits like the menu's Quit.
    UnixSignals quitSignals;
    QObject::connect(&quitSignals, &UnixSignals::received, &app, &QCoreApplication::quit);
    QApplication::setApplicationName(QStringLiteral("Lanterly"));
    QApplication::setApplicationVersion(QStringLiteral(LANTERLY_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("lanterly.org"));
    QApplication::setDesktopFileName(QStringLiteral(LANTERLY_APP_ID));
    // A tray application: closing the settings window must not end it; only the menu's Quit
    // does.
    QApplication::setQuitOnLastWindowClosed(false);

    // One Lanterly per session: a second launch opens the running one's panel and ends. The
    // question goes out first and the bus answers while the services below are built; the UI
    // follows the answer, so a second launch never shows an icon of its own.
    SingleInstance instance(QStringLiteral(LANTERLY_APP_ID));
    instance.setActionNames(HotKeyNames::all());
    AppShell *ui = nullptr; // built below; the answer comes on an event-loop turn, after it
    instance.claim([&instance, &ui](const SingleInstance::Claim &claim) {
        if (!claim.message.isEmpty())
            consoleLine(claim.message);
        if (claim.role != SingleInstance::Role::Primary) {
            QCoreApplication::exit(claim.role == SingleInstance::Role::HandedOver ? 0 : 1);
            return;
        }
        AppShell &shell = *ui;
        shell.applicationDidFinishLaunching();
        // A later launch's request, also one that came while start-up ran, opens the panel.
        QObject::connect(&instance, &SingleInstance::showPanelRequested, &shell, [&shell] {
            if (shell.windowController() && !shell.windowController()->isShown())
                shell.togglePopover(QSystemTrayIcon::Trigger, Qt::NoModifier);
        });
        // `lanterly --action NAME`: the desktop's own key binding, where it offers applications
        // no global shortcuts.
        QObject::connect(&instance, &SingleInstance::actionRequested, &shell,
            [&shell](const QString &name) { shell.performAction(name); });
    });

    QTranslator translator;
    if (loadTranslation(translator, QLocale()))
        QApplication::installTranslator(&translator);

    // Dark or light as the desktop prefers, also when the preference changes while we run.
    ColorSchemeWatcher colorScheme(QDBusConnection::sessionBus());
    Theme::followPreference(colorScheme);

    // The composition root: every service is built once, here, and handed down by reference.
    // Declared in dependency order, so each outlives whoever uses it.
    Preferences preferences(Preferences::defaultFilePath());
    CredentialStore credentials(makeKeychainCredentialBackend());
    // The bridge client with the program's settings: 10 s per request, 3 at a time per bridge.
    HueBridge bridge = HueBridge::withBundledCertificates(BridgeClientSettings());
    AppDelegate core(preferences, credentials, bridge, Clock::system());
    AppShell shell(core, scriptsDirectory());
    ui = &shell;

    const int status = QApplication::exec();
    // Background work was cancelled as the event loop ended and leaves at once. Whatever still
    // runs past the grace must not keep the process (Qt would wait for the pool for ever); the
    // settings were written at quit.
    constexpr int kQuitGraceMs = 500;
    if (!QThreadPool::globalInstance()->waitForDone(kQuitGraceMs)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
