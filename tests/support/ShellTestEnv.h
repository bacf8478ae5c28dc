#pragma once

// Header-only: the whole application (core and desktop shell) for tests, hermetic: preferences
// in Qt's test location, cleared; credentials in memory; a clock the test moves; and bridge
// discovery replaced by a stub that finds nothing, so start-up never searches a network.

#include "AppDelegate.h"
#include "AppSettings.h"
#include "AppShell.h"
#include "Clock.h"
#include "CredentialStore.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>

class ShellTestEnv
{
public:
    ShellTestEnv()
        : clock(QDateTime(QDate(2026, 12, 14), QTime(10, 16, 0)))
        , backend(new InMemoryCredentialBackend)
        , credentials(std::unique_ptr<CredentialBackend>(backend))
        , core(Preferences::standard(), credentials, clock)
        , shell(core)
    {
        delegate = &core;
        auto counter = discoveries;
        core.setBridgeDetector([counter] {
            ++*counter;
            return QString();
        });
    }
    ~ShellTestEnv()
    {
        core.onSleepNote();
        if (delegate == &core)
            delegate = nullptr;
    }

    // Call once in initTestCase.
    static void enableTestMode() { QStandardPaths::setTestModeEnabled(true); }
    static Preferences &prefs() { return Preferences::standard(); }

    void start() { shell.applicationDidFinishLaunching(); }
    AppSettings &settings() { return *core.settings; }

    // Lets deferred work (UI() hops) run, then holds the sender so the queue can be read.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (QTimer *sender = core.actionQueueProcessor())
            sender->stop();
    }

    std::shared_ptr<std::atomic<int>> discoveries = std::make_shared<std::atomic<int>>(0);
    ManualClock clock;
    InMemoryCredentialBackend *backend; // owned by credentials
    CredentialStore credentials;
    AppDelegate core;
    AppShell shell;
};
