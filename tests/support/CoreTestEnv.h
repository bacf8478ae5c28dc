#pragma once

// Header-only: a hermetic application core for tests (preferences in Qt's test location,
// cleared; credentials in memory; a clock the test moves; a bridge client that trusts nothing
// unless the test hands in its own).

#include "TestPreferences.h"
#include "bridge/HueBridge.h"
#include "core/ActionQueue.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "core/BridgeLink.h"
#include "core/Clock.h"
#include "core/HotkeyActions.h"
#include "core/RequestBuilders.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <memory>

class CoreTestEnv
{
public:
    explicit CoreTestEnv(HueBridge *client = nullptr)
        : clock(QDateTime(QDate(2026, 12, 14), QTime(10, 16, 0)))
        , backend(new InMemoryCredentialBackend)
        , credentials(std::unique_ptr<CredentialBackend>(backend))
        , ownClient(client ? nullptr : new HueBridge({}))
        , app(prefs(), credentials, client ? *client : *ownClient, clock)
    {
    }

    // Call once in initTestCase, before the first CoreTestEnv.
    static void enableTestMode() { QStandardPaths::setTestModeEnabled(true); }

    static Preferences &prefs()
    {
        static bool cleared = false;
        if (!cleared) {
            testPreferences().clear();
            cleared = true;
        }
        return testPreferences();
    }

    AppSettings &settings() { return app.state(); }
    RequestBuilders &builders() { return app.builders(); }
    BridgeConnection &connection() { return app.connection(); }
    // Lets queued UI() work run (builders append on a later event-loop turn). Timers are left
    // out: on a loaded machine the 0.3 s sender could otherwise tick in here and take items off
    // the queue the test is about to read.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    }

    ManualClock clock;
    InMemoryCredentialBackend *backend; // owned by credentials
    CredentialStore credentials;
    std::unique_ptr<HueBridge> ownClient;
    AppDelegate app;
};
