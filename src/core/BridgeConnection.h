#pragma once

#include "bridge/DataTypes.h"
#include "bridge/HueDiscovery.h"
#include "bridge/HuePairing.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class AppSettings;
struct BridgeResult;

// What a search for the bridge gave: the address found (empty: none), or that its cancel
// ended it.
struct DetectOutcome
{
    QString address;
    bool cancelled = false;
};
class Clock;
class CredentialStore;
class HueBridge;
class Preferences;
class QTimer;
class RepeatingTimer;

// The read path: connects to the bridge in AppSettings::hueIP (pairing first when there is no
// key), fetches lights, groups and scenes, and polls them every 3.5 s while the user is idle.
// At most one fetch of each kind is in flight for the current address and key: a poll tick
// that finds the previous fetch of a kind still running skips that kind. A connect, or a change
// of address or key, fetches anew whatever still runs, and a reply to a request made with
// another address or key than the current ones, or overtaken by a newer request of its kind,
// is dropped. A reply whose text equals the last one of its kind that
// was taken (same bridge, same key) is neither decoded nor published: an idle poll costs little
// more than its two requests.
class BridgeConnection final : public QObject
{
    Q_OBJECT
public:
    BridgeConnection(AppSettings &settings, Preferences &prefs, CredentialStore &credentials,
        HueBridge &bridge, const Clock &clock, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BridgeConnection)

    // Once the stored key is read: the stored address, or the detector's find (run on a pool
    // thread, ended by cancel, its progress told to log) first; returns at once.
    void launchConnect(BridgeDetector detector, CancelToken cancel, DiscoveryLog log);
    // Runs detector on a pool thread (ended by cancel, its progress told to log) and hands its
    // outcome to done on the GUI thread.
    void detect(BridgeDetector detector, CancelToken cancel, DiscoveryLog log,
        std::function<void(const DetectOutcome &)> done);
    // Without a key, a keyring prompt the user dismissed is asked again first, and a key read
    // still under way is waited for: the connect follows the key.
    void connectToBridge(const QString &hueIP);
    void disconnectBridge();

    void fetchLights();
    void fetchGroups();
    void fetchScenes();
    void fetchBridgeAccess(const QString &hueIP);
    // One report of pairing, on the GUI thread.
    void handlePairingOutcome(const QString &hueIP, const PairingOutcome &outcome);

    void ensureBridgeStateRefresherIsRunning();
    void bridgeStateRefresherTick(); // one tick of the poller (the timer calls it)
    QTimer *bridgeStateRefresher() const; // null while the poller is stopped
    // Whether a fetch of any kind is still waiting for its reply to be handled.
    bool fetchInFlight() const
    {
        return m_inFlight[lightsKind].has_value() || m_inFlight[groupsKind].has_value()
            || m_inFlight[scenesKind].has_value();
    }
    void stop();

    // The fetched lights in the order on screen (kept lights first, new ones after, then the
    // user's stored order applied).
    static QList<HueLight> mergeOrderedLightListWithNewLightList(const Preferences &prefs,
        const QList<HueLight> &existingList, const QList<HueLight> &newList);

private:
    void connectToBridge(const QString &hueIP, bool askKeyringAgain);
    void apiKeyLoaded(const QString &key);

    enum Kind { lightsKind, groupsKind, scenesKind, kindCount };

    AppSettings &m_settings;
    Preferences &m_prefs;
    CredentialStore &m_credentials;
    HueBridge &m_bridge;
    const Clock &m_clock;
    RepeatingTimer *m_timer;
    // The request of each kind whose reply is awaited, and what it was made with.
    struct Pending
    {
        quint64 serial = 0;
        QString address;
        QString key;
    };
    std::optional<Pending> m_inFlight[kindCount];
    quint64 m_nextSerial = 0;
    bool m_fetchAnew = false; // the fetches of a connect run whatever is in flight
    // The last reply of each kind that was decoded and published, with what it was fetched by.
    struct LastReply
    {
        QString address;
        QString key;
        QByteArray bytes;
        QString lightOrder; // lights: the stored order the published list was arranged by
    };
    LastReply m_lastReply[kindCount];
    bool m_publishing = false; // a fetch result is being assigned to the settings
    QByteArray lastReplyFor(Kind kind) const; // empty unless still comparable
    void forgetReplies();
    // Starts a fetch of that kind unless one made with the current address and key is still
    // running; handle gets the result on the GUI thread, after the kind is free again;
    // unchanged runs instead when the reply is the one taken last time.
    template<typename Fetcher, typename Result, typename Handle>
    void fetchOnce(Kind kind, Handle handle, void (*unchanged)(BridgeConnection *) = nullptr);
    std::function<void()> m_afterKeyLoaded; // the connect waiting for the key
    // Why the last fetch of each kind failed (empty: it did not): a poll's failure is said in
    // the in-app log when its reason changes, a refused certificate also in the pane.
    QString m_pollFailure[kindCount];
    void notePollOutcome(Kind kind, const QString &address, bool failed, const BridgeResult &reply);
    // The pane's state and the log line for a bridge whose certificate was refused.
    void showCertificateRefused();
    void logCertificateRefused(const QString &address);
};
