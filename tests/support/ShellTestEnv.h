#pragma once

// Header-only: the whole application (core and desktop shell) for tests, hermetic: preferences
// in Qt's test location, cleared; credentials in memory; a clock the test moves; and bridge
// discovery replaced by a stub that finds nothing, so start-up never searches a network; a
// bridge client that trusts no certificate unless the test hands in its own.

#include "TestPreferences.h"
#include "bridge/HueBridge.h"
#include "core/ActionQueue.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "core/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"
#include "shell/AppShell.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>

class ShellTestEnv
{
public:
    explicit ShellTestEnv(HueBridge *bridgeClient = nullptr)
        : clock(QDateTime(QDate(2026, 12, 14), QTime(10, 16, 0)))
        , backend(new InMemoryCredentialBackend)
        , credentials(std::unique_ptr<CredentialBackend>(backend))
        , ownClient(bridgeClient ? nullptr : new HueBridge({}))
        , core(testPreferences(), credentials, bridgeClient ? *bridgeClient : *ownClient, clock)
        , shell(core, QString()) // no diagnostic script
    {
        auto counter = discoveries;
        core.setBridgeDetector([counter] {
            ++*counter;
            return QString();
        });
    }
    ~ShellTestEnv() { core.onSleepNote(); }

    // Call once in initTestCase.
    static void enableTestMode() { QStandardPaths::setTestModeEnabled(true); }
    static Preferences &prefs() { return testPreferences(); }

    void start() { shell.applicationDidFinishLaunching(); }
    AppSettings &settings() { return core.state(); }

    // Lets deferred work (UI() hops) run, then holds the sender so the queue can be read.
    // Timers are left out, so a late turn on a loaded machine cannot let the sender tick first.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        // Before start() there is no sender yet.
        if (QTimer *sender = core.queue().actionQueueProcessor())
            sender->stop();
    }

    std::shared_ptr<std::atomic<int>> discoveries = std::make_shared<std::atomic<int>>(0);
    ManualClock clock;
    InMemoryCredentialBackend *backend; // owned by credentials
    CredentialStore credentials;
    std::unique_ptr<HueBridge> ownClient; // unless the test hands in its own: trusts nothing
    AppDelegate core;
    AppShell shell;
};
