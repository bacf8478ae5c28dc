#pragma once

#include "bridge/DataTypes.h"
#include "bridge/HueDiscovery.h"
#include "core/BridgeConnection.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ActionQueue;
class AppSettings;
class BridgeLink;
class BridgeConnection;
class Clock;
class CredentialStore;
class HotkeyActions;
class HueBridge;
class Preferences;
class QTimer;
class RequestBuilders;
class ShortcutRegistry;

// The application core's coordinator: it builds the one AppSettings and the parts that do the
// work, and drives them through start-up, sleep, wake and quit. The write queue and sender
// (ActionQueue), the connection, pairing and poller (BridgeConnection) and the hotkey actions
// (HotkeyActions) each do one job; the operations below hand over to them. The tray, panel
// and windows (the panel, windows and shell libraries) sit on top of it.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    AppDelegate(Preferences &prefs, CredentialStore &credentials, HueBridge &bridge,
        const Clock &clock, QObject *parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    // Start steps, called by the shell while it builds its windows. The state and the parts
    // exist from construction on; these only read what is stored and reach out to the bridge.
    void loadPreferences(); // stored preferences into the state; the idle time counts from here
    void launchConnect(); // once the key is read: stored address, or discovery first;
                          // returns at once

    // The parts; callers use them directly.
    AppSettings &state() const { return *m_settings; }
    ActionQueue &queue() const { return *m_queue; }
    BridgeConnection &connection() const { return *m_connection; }
    RequestBuilders &builders() const { return *m_builders; }
    HotkeyActions &hotkeys() const { return *m_hotkeys; }
    // What the connection form may do: connect, disconnect, search. Its search runs as the
    // launch connect's does (ended at quit, its progress in the in-app log).
    BridgeLink &link() const { return *m_link; }

    // System sleep, wake and quit.
    void onWakeNote();
    void onSleepNote();
    void applicationWillTerminate();

    Preferences &preferences() const { return m_prefs; }
    CredentialStore &credentials() const { return m_credentials; }
    HueBridge &bridge() const { return m_bridge; }
    const Clock &clock() const { return m_clock; }

    // Where the launch connect's discovery searches (the program's defaults unless set).
    void setDiscoverySettings(const DiscoverySettings &settings) { m_discoverySettings = settings; }
    const DiscoverySettings &discoverySettings() const { return m_discoverySettings; }
    // Replaces the launch connect's discovery (tests; it must never reach a real network from a
    // test). The detector is given the cancel raised at quit and the in-app log.
    void setBridgeDetector(BridgeDetector detector);
    void setBridgeDetector(std::function<QString()> detector);
    // Raised at quit (the application's aboutToQuit, or applicationWillTerminate()): background
    // work of the core ends at once.
    const CancelToken &quitToken() const { return m_quit; }

private:
    BridgeDetector detector() const; // m_detector, or detectBridge with m_discoverySettings

    Preferences &m_prefs;
    CredentialStore &m_credentials;
    HueBridge &m_bridge;
    const Clock &m_clock;
    DiscoverySettings m_discoverySettings;
    BridgeDetector m_detector; // empty: detectBridge with m_discoverySettings
    CancelToken m_quit;
    AppSettings *m_settings = nullptr;
    ActionQueue *m_queue = nullptr;
    BridgeConnection *m_connection = nullptr;
    std::unique_ptr<RequestBuilders> m_builders;
    HotkeyActions *m_hotkeys = nullptr;
    BridgeLink *m_link = nullptr;
};
