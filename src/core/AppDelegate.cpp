#include "core/AppDelegate.h"

#include "bridge/HueDiscovery.h"
#include "core/ActionQueue.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "core/BridgeLink.h"
#include "core/Clock.h"
#include "core/HotkeyActions.h"
#include "core/InAppLog.h"
#include "core/RequestBuilders.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QCoreApplication>

AppDelegate::AppDelegate(Preferences &prefs, CredentialStore &credentials, HueBridge &bridge,
    const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_credentials(credentials)
    , m_bridge(bridge)
    , m_clock(clock)
{
    m_settings = new AppSettings(m_prefs, m_clock, this);
    m_queue = new ActionQueue(*m_settings, m_bridge, m_clock, this);
    m_connection
        = new BridgeConnection(*m_settings, m_prefs, m_credentials, m_bridge, m_clock, this);
    m_builders = std::make_unique<RequestBuilders>(*m_settings, *m_queue);
    m_hotkeys = new HotkeyActions(*m_settings, m_prefs, *m_builders, this);
    m_link = new BridgeLink(
        *m_settings, m_credentials, *m_connection,
        [this](BridgeDetector search, std::function<void(const DetectOutcome &)> done) {
            m_connection->detect(search ? std::move(search) : detector(), m_quit,
                inAppLog(m_settings), std::move(done));
        },
        this);
    m_credentials.setNoticeHandler(inAppLog(m_settings));

    // Quit raises the token whoever ends the event loop; the shell also tells the core through
    // applicationWillTerminate().
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [quit = m_quit] { quit.cancel(); });
}

AppDelegate::~AppDelegate()
{
    // Nothing is left to take a search's result.
    m_quit.cancel();
}

void AppDelegate::setBridgeDetector(BridgeDetector detector)
{
    m_detector = std::move(detector);
}

void AppDelegate::setBridgeDetector(std::function<QString()> detector)
{
    m_detector = [detector = std::move(detector)](const CancelToken &, const DiscoveryLog &) {
        return detector ? detector() : QString();
    };
}

// ---- start-up ------------------------------------------------------------------------------

void AppDelegate::loadPreferences()
{
    // The user has done nothing yet; polling waits out the idle time from start-up, not from
    // whenever the core happened to be built.
    m_settings->setLastUserActionAt(m_clock.now());
    m_settings->setHueIP(m_prefs.string(QStringLiteral("bridgeIP")).value_or(QString()));
    // The key arrives later (a locked keyring may ask its user first); the connection takes
    // it, and the launch connect waits for it.
    m_credentials.loadApiKey(m_prefs);
    m_settings->setAppIcon(
        m_prefs.string(QStringLiteral("appIcon")).value_or(QStringLiteral("Icon_Lamp0")));
    m_settings->setPresetWindowHeightRooms(
        m_prefs.integer(QStringLiteral("preferredWindowHeightRooms")));
    m_settings->setPresetWindowHeightLights(
        m_prefs.integer(QStringLiteral("preferredWindowHeightLights")));
    m_settings->setPresetWindowHeightScenes(
        m_prefs.integer(QStringLiteral("preferredWindowHeightScenes")));
    const qint64 step = m_prefs.integer(QStringLiteral("keyIncrement"));
    m_settings->setKeyIncrement(step == 0 ? 50 : step);
    if (!m_prefs.contains(QStringLiteral("showColorBarsForRooms")))
        m_prefs.setBoolean(QStringLiteral("showColorBarsForRooms"), true);
    if (!m_prefs.contains(QStringLiteral("showColorBarsForLights")))
        m_prefs.setBoolean(QStringLiteral("showColorBarsForLights"), true);
    m_settings->setShowColorBarsForRooms(m_prefs.boolean(QStringLiteral("showColorBarsForRooms")));
    m_settings->setShowColorBarsForLights(
        m_prefs.boolean(QStringLiteral("showColorBarsForLights")));
    m_settings->setShowScenes(m_prefs.boolean(QStringLiteral("showScenes")));
    m_settings->setShowZones(m_prefs.boolean(QStringLiteral("showZones")));
}

BridgeDetector AppDelegate::detector() const
{
    if (m_detector)
        return m_detector;
    return [discovery = m_discoverySettings](const CancelToken &cancel, const DiscoveryLog &log) {
        return ::detectBridge(discovery, cancel, log);
    };
}

void AppDelegate::launchConnect()
{
    m_connection->launchConnect(detector(), m_quit, inAppLog(m_settings));
}

// ---- sleep, wake, quit ---------------------------------------------------------------------

void AppDelegate::onWakeNote()
{
    m_queue->ensureQueueProcessorIsRunning();
    m_connection->ensureBridgeStateRefresherIsRunning();
}

void AppDelegate::onSleepNote()
{
    // Waiting writes stay queued and leave after wake.
    m_queue->stop();
    m_connection->stop();
}

void AppDelegate::applicationWillTerminate()
{
    // Discovery still searching must not hold up the exit.
    m_quit.cancel();
    onSleepNote();
}
