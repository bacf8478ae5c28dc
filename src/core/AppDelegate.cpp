#include "core/AppDelegate.h"

#include "bridge/HueDiscovery.h"
#include "core/ActionQueue.h"
#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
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

void AppDelegate::createSettings()
{
    settings = new AppSettings(m_prefs, m_clock, this);
    m_queue = new ActionQueue(*settings, m_bridge, m_clock, this);
    m_connection = new BridgeConnection(*settings, m_prefs, m_credentials, m_bridge, m_clock, this);
    m_builders = std::make_unique<RequestBuilders>(*settings, *m_queue);
    m_hotkeys = new HotkeyActions(*settings, m_prefs, *m_builders, this);
    m_credentials.setNoticeHandler(inAppLog(settings));
}

void AppDelegate::loadPreferences()
{
    settings->setHueIP(m_prefs.string(QStringLiteral("bridgeIP")).value_or(QString()));
    // The key arrives later (a locked keyring may ask its user first); the connection takes
    // it, and the launch connect waits for it.
    m_credentials.loadApiKey(m_prefs);
    settings->setAppIcon(
        m_prefs.string(QStringLiteral("appIcon")).value_or(QStringLiteral("Icon_Lamp0")));
    settings->setPresetWindowHeightRooms(
        m_prefs.integer(QStringLiteral("preferredWindowHeightRooms")));
    settings->setPresetWindowHeightLights(
        m_prefs.integer(QStringLiteral("preferredWindowHeightLights")));
    settings->setPresetWindowHeightScenes(
        m_prefs.integer(QStringLiteral("preferredWindowHeightScenes")));
    const qint64 step = m_prefs.integer(QStringLiteral("keyIncrement"));
    settings->setKeyIncrement(step == 0 ? 50 : step);
    if (!m_prefs.contains(QStringLiteral("showColorBarsForRooms")))
        m_prefs.setBoolean(QStringLiteral("showColorBarsForRooms"), true);
    if (!m_prefs.contains(QStringLiteral("showColorBarsForLights")))
        m_prefs.setBoolean(QStringLiteral("showColorBarsForLights"), true);
    settings->setShowColorBarsForRooms(m_prefs.boolean(QStringLiteral("showColorBarsForRooms")));
    settings->setShowColorBarsForLights(m_prefs.boolean(QStringLiteral("showColorBarsForLights")));
    settings->setShowScenes(m_prefs.boolean(QStringLiteral("showScenes")));
    settings->setShowZones(m_prefs.boolean(QStringLiteral("showZones")));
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
    m_connection->launchConnect(detector(), m_quit, inAppLog(settings));
}

void AppDelegate::detectBridge(
    BridgeDetector detector, std::function<void(const DetectOutcome &)> done)
{
    m_connection->detect(detector ? std::move(detector) : this->detector(), m_quit,
        inAppLog(settings), std::move(done));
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
    if (m_queue)
        m_queue->stop();
    if (m_connection)
        m_connection->stop();
}

void AppDelegate::applicationWillTerminate()
{
    // Discovery still searching must not hold up the exit.
    m_quit.cancel();
    onSleepNote();
}
