#include "core/BridgeConnection.h"

#include "bridge/HueBridge.h"
#include "bridge/HueCommunicationGroups.h"
#include "bridge/HueCommunicationLights.h"
#include "bridge/HueCommunicationScenes.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Dispatch.h"
#include "core/Ordering.h"
#include "core/RepeatingTimer.h"
#include "platform/CredentialStore.h"
#include "platform/GuiThread.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <utility>

namespace {

constexpr int kPollerIntervalMs = 3500;
constexpr qint64 kIdleBeforePollMs = 3000;

// A record of a fresh list keeps the identity of the record it replaces (same bridge id): an
// unchanged record then compares equal, and the rows that show it stay the same rows.
template<typename Record>
void keepIdentities(QList<Record> &fresh, const QList<Record> &current, QString Record::*bridgeId)
{
    if (current.isEmpty())
        return;
    QHash<QString, QUuid> ids;
    ids.reserve(current.size());
    // Walked backwards, as insert replaces: the first of a repeated bridge id wins.
    for (qsizetype i = current.size() - 1; i >= 0; --i)
        ids.insert(current[i].*bridgeId, current[i].id);
    // Each identity goes to one record only: a repeated bridge id in the fresh list must not
    // make two rows one.
    for (Record &r : fresh) {
        const auto it = ids.find(r.*bridgeId);
        if (it != ids.end()) {
            r.id = *it;
            ids.erase(it);
        }
    }
}

} // namespace

BridgeConnection::BridgeConnection(AppSettings &settings, Preferences &prefs,
    CredentialStore &credentials, HueBridge &bridge, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_prefs(prefs)
    , m_credentials(credentials)
    , m_bridge(bridge)
    , m_clock(clock)
    , m_timer(new RepeatingTimer(
          kPollerIntervalMs, [this] { bridgeStateRefresherTick(); }, this))
{
    connect(&m_credentials, &CredentialStore::apiKeyLoaded, this, &BridgeConnection::apiKeyLoaded);
    // A list changed here (what the user did, shown before the bridge confirms it) may differ
    // from what the bridge will say: its next reply is taken in full even when its text is the
    // one taken before.
    const auto forget = [this](Kind kind) {
        return [this, kind] {
            if (!m_publishing)
                m_lastReply[kind] = {};
        };
    };
    connect(&m_settings, &AppSettings::lightsChanged, this, forget(lightsKind));
    connect(&m_settings, &AppSettings::groupsChanged, this, forget(groupsKind));
    connect(&m_settings, &AppSettings::scenesChanged, this, forget(scenesKind));
}

QByteArray BridgeConnection::lastReplyFor(Kind kind) const
{
    const LastReply &last = m_lastReply[kind];
    if (last.address != m_settings.hueIP() || last.key != m_settings.hueKey())
        return QByteArray();
    // The light list is arranged by the stored order, which the Lights pane may have changed.
    if (kind == lightsKind && last.lightOrder != storedDeviceOrder(m_prefs))
        return QByteArray();
    return last.bytes;
}

void BridgeConnection::forgetReplies()
{
    for (LastReply &last : m_lastReply)
        last = {};
}

void BridgeConnection::apiKeyLoaded(const QString &key)
{
    // A key this session already holds (paired meanwhile) is newer than the stored one.
    if (m_settings.hueKey().isEmpty())
        m_settings.setHueKey(key);
    if (const std::function<void()> then = std::exchange(m_afterKeyLoaded, {}))
        then();
}

void BridgeConnection::launchConnect(BridgeDetector detector, CancelToken cancel, DiscoveryLog log)
{
    // Connecting without the stored key would pair anew: the connect waits for the key.
    if (m_credentials.isLoading()) {
        m_afterKeyLoaded = [this, detector, cancel, log] { launchConnect(detector, cancel, log); };
        return;
    }
    const QString stored = m_settings.hueIP();
    if (!stored.isEmpty()) {
        connectToBridge(stored, false);
        return;
    }
    detect(
        std::move(detector), std::move(cancel), std::move(log), [this](const DetectOutcome &found) {
            if (found.address.isEmpty() || found.cancelled)
                return; // wait for the user to connect from the settings window
            const QString address = found.address.trimmed();
            m_settings.setHueIP(address);
            connectToBridge(address, false);
        });
}

void BridgeConnection::detect(BridgeDetector detector, CancelToken cancel, DiscoveryLog log,
    std::function<void(const DetectOutcome &)> done)
{
    QPointer<BridgeConnection> self = this;
    BG([self, detector = std::move(detector), cancel = std::move(cancel), log = std::move(log),
           done = std::move(done)] {
        DetectOutcome outcome;
        outcome.address = detector(cancel, log);
        outcome.cancelled = cancel.isCancelled();
        UI([self, done, outcome] {
            if (self)
                done(outcome);
        });
    });
}

QList<HueLight> BridgeConnection::mergeOrderedLightListWithNewLightList(
    const Preferences &prefs, const QList<HueLight> &existingList, const QList<HueLight> &newList)
{
    // QHash::insert replaces, so walk backwards to keep the first occurrence.
    QHash<QString, qsizetype> firstInNew;
    for (qsizetype i = newList.size() - 1; i >= 0; --i)
        firstInNew.insert(newList[i].lamp_id, i);
    QSet<QString> inExisting;
    for (const HueLight &l : existingList)
        inExisting.insert(l.lamp_id);

    QList<HueLight> merged;
    merged.reserve(newList.size());
    for (const HueLight &l : existingList) {
        const auto it = firstInNew.constFind(l.lamp_id);
        if (it != firstInNew.cend())
            merged.append(newList[*it]);
    }
    for (const HueLight &l : newList) {
        if (!inExisting.contains(l.lamp_id))
            merged.append(newList[firstInNew.value(l.lamp_id)]);
    }
    return orderedLights(prefs, merged);
}

template<typename Fetcher, typename Result, typename Handle>
void BridgeConnection::fetchOnce(Kind kind, Handle handle, void (*unchanged)(BridgeConnection *))
{
    const QString address = m_settings.hueIP();
    const QString key = m_settings.hueKey();
    // A fetch made with another address or key answers for a bridge (or a key) no longer in
    // use: it does not hold back this one, whose reply is the only one taken.
    const std::optional<Pending> &pending = m_inFlight[kind];
    if (pending && !m_fetchAnew && pending->address == address && pending->key == key)
        return;
    const quint64 serial = ++m_nextSerial;
    m_inFlight[kind] = Pending {serial, address, key};
    QPointer<BridgeConnection> self = this;
    Fetcher(m_bridge, address, key)
        .fetchIfChanged(lastReplyFor(kind),
            [self, kind, handle, unchanged, address, key, serial](
                const std::optional<Result> &result, const BridgeResult &reply) {
                // The client completes on the GUI thread, after the call has returned.
                if (!self)
                    return;
                std::optional<Pending> &awaited = self->m_inFlight[kind];
                if (!awaited || awaited->serial != serial)
                    return; // a newer request of this kind was made meanwhile
                awaited.reset();
                if (address != self->m_settings.hueIP() || key != self->m_settings.hueKey())
                    return; // made for a bridge or key no longer in use
                self->notePollOutcome(kind, address, result && result->index() != 0, reply);
                if (!result) {
                    if (unchanged)
                        unchanged(self);
                    return;
                }
                const bool taken = result->index() == 0;
                self->m_publishing = true;
                handle(self, *result);
                self->m_publishing = false;
                self->m_lastReply[kind] = taken
                    ? LastReply {address, key, reply.body,
                        kind == lightsKind ? storedDeviceOrder(self->m_prefs) : QString()}
                    : LastReply {};
            });
}

void BridgeConnection::notePollOutcome(
    Kind kind, const QString &address, bool failed, const BridgeResult &reply)
{
    QString reason;
    if (failed)
        reason = reply.ok ? QStringLiteral("the bridge's reply could not be read") : reply.error;
    const QString previous = std::exchange(m_pollFailure[kind], reason);
    if (reply.failure == BridgeFailure::CertificateRefused) {
        m_settings.setBridgeConnected(false);
        showCertificateRefused();
    } else if (!failed && kind == lightsKind) {
        m_settings.setCertificateRefused(false);
    }
    // Said once per change of reason, not at every poll, and once for all kinds that fail
    // alike.
    if (reason.isEmpty() || reason == previous)
        return;
    for (int other = 0; other < kindCount; ++other)
        if (other != kind && m_pollFailure[other] == reason)
            return;
    if (reply.failure == BridgeFailure::CertificateRefused)
        logCertificateRefused(address);
    else
        m_settings.logger(QStringLiteral("The bridge could not be polled: ") + reason);
}

void BridgeConnection::fetchLights()
{
    fetchOnce<HueCommunicationLights, LightsResult>(
        lightsKind,
        [](BridgeConnection *self, const LightsResult &result) {
            AppSettings &s = self->m_settings;
            if (const auto *lights = std::get_if<QList<HueLight>>(&result)) {
                s.setLights(
                    mergeOrderedLightListWithNewLightList(self->m_prefs, s.lights(), *lights));
                s.setBridgeConnected(true);
                s.setConnectionErrorMessage(QString());
                if (!s.hueIP().isEmpty()) {
                    // Written only when it changed: this runs on every poll.
                    const QString address = s.hueIP().trimmed();
                    if (self->m_prefs.string(QStringLiteral("bridgeIP")) != address)
                        self->m_prefs.setString(QStringLiteral("bridgeIP"), address);
                    const QString key = s.hueKey().trimmed();
                    if (!key.isEmpty())
                        self->m_credentials.storeApiKey(key);
                }
                return;
            }
            switch (std::get<BridgeError>(result)) {
            case BridgeError::connectionFailed:
                consoleLine(QStringLiteral("fetchLights .failure: connectionFailed"));
                s.setBridgeConnected(false);
                break;
            case BridgeError::invalidData:
                consoleLine(QStringLiteral("fetchLights .failure: invalidData"));
                s.setBridgeConnected(false);
                break;
            case BridgeError::noDevices:
                consoleLine(QStringLiteral("fetchLights .failure: noDevices"));
                s.setConnectionErrorMessage(tr("We were unable to find any devices"));
                break;
            }
        },
        [](BridgeConnection *self) {
            // The bridge answered as before: still connected, without an error (both
            // assignments announce nothing when so).
            self->m_settings.setBridgeConnected(true);
            self->m_settings.setConnectionErrorMessage(QString());
        });
}

void BridgeConnection::fetchGroups()
{
    fetchOnce<HueCommunicationGroups, GroupsResult>(
        groupsKind, [](BridgeConnection *self, const GroupsResult &result) {
            if (const auto *fetched = std::get_if<QList<HueGroup>>(&result)) {
                QList<HueGroup> groups = *fetched;
                keepIdentities(groups, self->m_settings.groups(), &HueGroup::group_id);
                self->m_settings.setGroups(groups);
            }
        });
}

void BridgeConnection::fetchScenes()
{
    fetchOnce<HueCommunicationScenes, ScenesResult>(
        scenesKind, [](BridgeConnection *self, const ScenesResult &result) {
            if (const auto *fetched = std::get_if<QList<HueScene>>(&result)) {
                QList<HueScene> scenes = *fetched;
                keepIdentities(scenes, self->m_settings.scenes(), &HueScene::scene_id);
                self->m_settings.setScenes(scenes);
            }
        });
}

void BridgeConnection::fetchBridgeAccess(const QString &hueIP)
{
    QPointer<BridgeConnection> self = this;
    manageBridge(m_bridge, hueIP, [self, hueIP](const PairingOutcome &outcome) {
        UI([self, hueIP, outcome] {
            if (self)
                self->handlePairingOutcome(hueIP, outcome);
        });
    });
}

void BridgeConnection::showCertificateRefused()
{
    // Not a bridge that is switched off, and nothing a link button or a new key mends.
    m_settings.setNeedsLinkButton(false);
    m_settings.setCertificateRefused(true);
    m_settings.setConnectionErrorMessage(tr("The bridge's certificate is not trusted"));
}

void BridgeConnection::logCertificateRefused(const QString &address)
{
    m_settings.logger(QStringLiteral("The bridge's certificate is not trusted (bridge at ")
        + address + QStringLiteral("); nothing was sent to it."));
}

void BridgeConnection::handlePairingOutcome(const QString &hueIP, const PairingOutcome &outcome)
{
    switch (outcome.kind) {
    case PairingOutcome::Kind::pressButton:
        m_settings.setCertificateRefused(false);
        m_settings.setConnectionErrorMessage(tr("Bridge responded: Press LINK BUTTON and retry"));
        m_settings.setNeedsLinkButton(true);
        return;
    case PairingOutcome::Kind::issuedKey:
        // An empty key would send the connection straight back into pairing.
        if (!outcome.key.isEmpty()) {
            m_settings.setHueKey(outcome.key);
            connectToBridge(hueIP);
            m_settings.setNeedsLinkButton(false);
            return;
        }
        break;
    case PairingOutcome::Kind::noConnection:
        break;
    case PairingOutcome::Kind::certificateRefused:
        showCertificateRefused();
        logCertificateRefused(hueIP);
        return;
    }
    m_settings.setConnectionErrorMessage(
        tr("Unable to connect to the Hue bridge. Is the IP address correct?"));
    m_settings.setNeedsLinkButton(false);
}

void BridgeConnection::ensureBridgeStateRefresherIsRunning()
{
    m_timer->ensureRunning();
}

QTimer *BridgeConnection::bridgeStateRefresher() const
{
    return m_timer->live();
}

void BridgeConnection::stop()
{
    m_timer->stop();
}

void BridgeConnection::bridgeStateRefresherTick()
{
    const QDateTime now = m_clock.now();
    if (m_settings.lastUserActionAt().msecsTo(now) <= kIdleBeforePollMs)
        return;
    // A kind whose previous fetch is still running is skipped (fetch* return at once then):
    // a slow bridge must not collect a backlog of polls.
    fetchLights();
    fetchGroups();
    if (now.time().minute() % 15 == 0)
        fetchScenes();
}

void BridgeConnection::connectToBridge(const QString &hueIP)
{
    connectToBridge(hueIP, true);
}

void BridgeConnection::connectToBridge(const QString &hueIP, bool askKeyringAgain)
{
    QPointer<BridgeConnection> self = this;
    if (!onGuiThread()) {
        UI([self, hueIP, askKeyringAgain] {
            if (self)
                self->connectToBridge(hueIP, askKeyringAgain);
        });
        return;
    }
    // Without a key, a keyring prompt the user dismissed is asked again at this connect (not
    // at the launch connect right after it), and a read still waiting on the keyring comes
    // first: the connect follows the key.
    if ((askKeyringAgain && m_credentials.retryDismissed(m_settings.hueKey().isEmpty()))
        || (m_settings.hueKey().isEmpty() && m_credentials.isLoading())) {
        m_afterKeyLoaded = [this, hueIP] { connectToBridge(hueIP, false); };
        return;
    }
    // A keyring left locked is no sign that no key is stored: pairing now would put a second
    // key beside it and bring the prompt straight back. The user was told once; the next
    // connect reads again.
    if (m_settings.hueKey().isEmpty() && m_credentials.keyUnreadable()) {
        m_settings.setConnectionErrorMessage(
            tr("The keyring was not unlocked, so the stored bridge key could not be read. "
               "Click Connect to be asked again."));
        return;
    }
    // A connect takes the bridge's state in full, whatever was seen before.
    forgetReplies();
    // The key is read here, on the GUI thread; background work only carries it.
    const bool haveKey = !m_settings.hueKey().isEmpty();
    BG([self, hueIP, haveKey] {
        consoleLine(QStringLiteral("Attempting to connect to bridge on: ") + hueIP);
        if (haveKey) {
            UI([self, hueIP] {
                if (!self)
                    return;
                self->m_settings.logger(
                    QStringLiteral("Connecting to Bridge: [") + hueIP + QStringLiteral("]"));
                // This connect's own fetches, even where older ones (made with the key or
                // address of before, or just before the disconnect) are still running.
                self->m_fetchAnew = true;
                self->fetchLights();
                self->fetchGroups();
                self->fetchScenes();
                self->m_fetchAnew = false;
                self->ensureBridgeStateRefresherIsRunning();
            });
        } else {
            UI([self, hueIP] {
                if (!self)
                    return;
                self->m_settings.logger(
                    QStringLiteral("We have a Bridge IP, but no API key yet..."));
                self->fetchBridgeAccess(hueIP);
            });
        }
    });
}

void BridgeConnection::disconnectBridge()
{
    QPointer<BridgeConnection> self = this;
    UI([self] {
        if (!self)
            return;
        AppSettings &s = self->m_settings;
        self->forgetReplies();
        s.setLights({});
        s.setGroups({});
        s.setHueKey(QString());
        self->m_credentials.deleteApiKey();
        // A key left over in the preferences by an old version would come back at the next
        // start if it stayed there.
        self->m_prefs.remove(QStringLiteral("bridgeUser"));
        s.setCertificateRefused(false);
        s.setBridgeConnected(false);
    });
}
