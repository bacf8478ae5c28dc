/*
 * Starts the tray application. It sets the application's identity and installs a translation for
 * the system locale when one is found. It then builds the core delegate from the standard
 * preferences, credential store and system clock, builds the shell on top of it, and runs the
 * event loop until Quit.
 */
#include "AppDelegate.h"
#include "AppShell.h"
#include "Clock.h"
#include "CredentialStore.h"
#include "LanterlyConfig.h"
#include "Preferences.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lanterly"));
    QApplication::setApplicationVersion(QStringLiteral(LANTERLY_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("lanterly.org"));
    QApplication::setDesktopFileName(QStringLiteral(LANTERLY_APP_ID));
    // A tray application: closing the settings window must not end it; only the menu's Quit
    // does.
    QApplication::setQuitOnLastWindowClosed(false);

    // The translator lives on main's stack for the whole event loop, because installTranslator
    // keeps only a pointer to it.
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("lanterly"), QStringLiteral("_"),
                        QStringLiteral(":/translations")))
        QApplication::installTranslator(&translator);

    AppDelegate core(Preferences::standard(), CredentialStore::standard(), Clock::system());
    // The delegate pointer refers to this stack object, so it stays valid only until main returns.
    delegate = &core;

    AppShell shell(core);
    shell.applicationDidFinishLaunching();

    const int status = QApplication::exec();
    return status;
}
