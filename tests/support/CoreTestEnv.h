#pragma once

// Header-only: a hermetic application core for tests (preferences in Qt's test location,
// cleared; credentials in memory; a clock the test moves).

#include "AppDelegate.h"
#include "AppSettings.h"
#include "Clock.h"
#include "CredentialStore.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <memory>

class CoreTestEnv
{
public:
    CoreTestEnv()
        : clock(QDateTime(QDate(2026, 12, 14), QTime(10, 16, 0))),
          backend(new InMemoryCredentialBackend),
          credentials(std::unique_ptr<CredentialBackend>(backend)),
          app(prefs(), credentials, clock)
    {
        app.createSettings();
        delegate = &app;
    }
    ~CoreTestEnv()
    {
        if (delegate == &app)
            delegate = nullptr;
    }

    // Call once in initTestCase, before the first CoreTestEnv.
    static void enableTestMode() { QStandardPaths::setTestModeEnabled(true); }

    static Preferences &prefs()
    {
        static bool cleared = false;
        if (!cleared) {
            Preferences::standard().clear();
            cleared = true;
        }
        return Preferences::standard();
    }

    AppSettings &settings() { return *app.settings; }
    // Lets queued UI() work run (builders append on a later event-loop turn).
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    ManualClock clock;
    InMemoryCredentialBackend *backend; // owned by credentials
    CredentialStore credentials;
    AppDelegate app;
};
