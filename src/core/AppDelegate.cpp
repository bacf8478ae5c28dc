#include "AppDelegate.h"

#include "AppSettings.h"
#include "Clock.h"
#include "CredentialStore.h"
#include "HotKeys.h"
#include "HueBridge.h"
#include "HueDevicesProtocol.h"
#include "HueDiscovery.h"
#include "HueGroupsProtocol.h"
#include "HuePairing.h"
#include "HueScenesProtocol.h"
#include "MiscHelpers.h"
#include "Ordering.h"
#include "Preferences.h"
#include "RequestBuilders.h"
#include "ShortcutRegistry.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <utility>

AppDelegate *delegate = nullptr;

namespace {

constexpr int kSenderIntervalMs = 300;
constexpr int kPollerIntervalMs = 3500;
constexpr qint64 kIdleBeforePollMs = 3000;

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void printLine(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

AppDelegate::AppDelegate(Preferences &prefs, CredentialStore &credentials, const Clock &clock,
                         QObject *parent)
    : QObject(parent),
      m_prefs(prefs),
      m_credentials(credentials),
      m_clock(clock)
{
    connect(&m_credentials, &CredentialStore::apiKeyLoaded, this, &AppDelegate::apiKeyLoaded);
}

AppDelegate::~AppDelegate()
{
    // Nothing is left to take a search's result.
    m_quit.cancel();
    if (delegate == this)
        delegate = nullptr;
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
    QPointer<AppSettings> s = settings;
    m_credentials.setNoticeHandler([s](const QString &message) {
        UI([s, message] {
            if (s)
                s->logger(message);
        });
    });
}

void AppDelegate::loadPreferences()
{
    settings->setHueIP(m_prefs.string(QStringLiteral("bridgeIP")).value_or(QString()));
    // The key arrives later (a locked keyring may ask its user first): apiKeyLoaded.
    m_credentials.loadApiKey(m_prefs);
    settings->setAppIcon(m_prefs.string(QStringLiteral("appIcon")).value_or(QStringLiteral("Icon_Lamp0")));
    settings->setPresetWindowHeightRooms(m_prefs.integer(QStringLiteral("preferredWindowHeightRooms")));
    settings->setPresetWindowHeightLights(m_prefs.integer(QStringLiteral("preferredWindowHeightLights")));
    settings->setPresetWindowHeightScenes(m_prefs.integer(QStringLiteral("preferredWindowHeightScenes")));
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

void AppDelegate::apiKeyLoaded(const QString &key)
{
    // A key this session already holds (paired meanwhile) is newer than the stored one.
    if (settings->hueKey().isEmpty())
        settings->setHueKey(key);
    if (const std::function<void()> then = std::exchange(m_afterKeyLoaded, {}))
        then();
}

void AppDelegate::launchConnect()
{
    // Connecting without the stored key would pair anew: the connect waits for the key.
    if (m_credentials.isLoading()) {
        m_afterKeyLoaded = [this] { launchConnect(); };
        return;
    }
    const QString stored = settings->hueIP();
    if (!stored.isEmpty()) {
        connectToBridge(stored, false);
        return;
    }
    QPointer<AppDelegate> self = this;
    BridgeDetector detector = m_detector;
    if (!detector)
        detector = [discovery = m_discoverySettings](const CancelToken &cancel,
                       const DiscoveryLog &log) { return detectBridge(discovery, cancel, log); };
    const CancelToken cancel = m_quit;
    const DiscoveryLog log = inAppLog(settings);
    BG([self, detector, cancel, log] {
        const QString found = detector(cancel, log);
        if (found.isEmpty() || cancel.isCancelled())
            return; // wait for the user to connect from the settings window
        UI([self, found] {
            if (!self)
                return;
            const QString address = found.trimmed();
            self->settings->setHueIP(address);
            self->connectToBridge(address, false);
        });
    });
}

// ---- write path ----------------------------------------------------------------------------

void AppDelegate::addActionItem(const ActionQueueItem &item)
{
    QPointer<AppDelegate> self = this;
    UI([self, item] {
        if (!self)
            return;
        self->settings->setLastUserActionAt(self->m_clock.now());
        self->settings->modifyActionQueue([&item](QList<ActionQueueItem> &queue) {
            queue.removeIf([&item](const ActionQueueItem &waiting) {
                const bool kindsClash = (waiting.is_light_update && item.is_group_update)
                                        || (waiting.is_group_update && item.is_light_update);
                return waiting.item_id == item.item_id && waiting.property == item.property
                       && !kindsClash;
            });
            queue.append(item);
        });
        // A tick may have emptied the queue and stopped the sender since the call above;
        // the item must never wait without a running sender.
        self->ensureQueueProcessorIsRunning();
    });
    ensureQueueProcessorIsRunning();
}

void AppDelegate::ensureQueueProcessorIsRunning()
{
    if (!onGuiThread()) {
        QPointer<AppDelegate> self = this;
        UI([self] {
            if (self)
                self->ensureQueueProcessorIsRunning();
        });
        return;
    }
    if (!m_actionQueueProcessor) {
        m_actionQueueProcessor = new QTimer(this);
        m_actionQueueProcessor->setInterval(kSenderIntervalMs);
        connect(m_actionQueueProcessor, &QTimer::timeout, this, &AppDelegate::actionQueueProcessorTick);
    }
    if (!m_actionQueueProcessor->isActive())
        m_actionQueueProcessor->start();
}

QTimer *AppDelegate::actionQueueProcessor() const
{
    return m_actionQueueProcessor && m_actionQueueProcessor->isActive() ? m_actionQueueProcessor
                                                                        : nullptr;
}

void AppDelegate::actionQueueProcessorTick()
{
    processActionQueue();
    if (settings->actionQueue().isEmpty() && m_actionQueueProcessor)
        m_actionQueueProcessor->stop();
}

void AppDelegate::processActionQueue()
{
    if (settings->actionQueue().isEmpty())
        return;
    ActionQueueItem item;
    settings->modifyActionQueue([&item](QList<ActionQueueItem> &queue) { item = queue.takeFirst(); });
    const QString address = settings->hueIP();
    // The send only hands the request to the client, which never blocks; the reply is
    // ignored and nothing is retried.
    const auto ignore = [](const BridgeResult &) {};
    if (item.endpoint.contains(QLatin1String("/schedules")))
        HueBridge::shared().postString(address, item.endpoint, item.body, ignore);
    else
        HueBridge::shared().putString(address, item.endpoint, item.body, ignore);
}

// ---- read path -----------------------------------------------------------------------------

QList<HueLight> AppDelegate::mergeOrderedLightListWithNewLightList(const QList<HueLight> &existingList,
                                                                   const QList<HueLight> &newList)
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
    return orderedLights(merged);
}

qsizetype AppDelegate::getGroupIndex(const HueGroup &group) const
{
    const QList<HueGroup> &groups = settings->groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].group_id == group.group_id)
            return i;
    }
    return -1;
}

qsizetype AppDelegate::getLampIndex(const HueLight &lamp) const
{
    const QList<HueLight> &lights = settings->lights();
    for (qsizetype i = 0; i < lights.size(); ++i) {
        if (lights[i].lamp_id == lamp.lamp_id)
            return i;
    }
    return -1;
}

void AppDelegate::fetchLights()
{
    QPointer<AppDelegate> self = this;
    HueCommunicationLights(settings->hueIP(), settings->hueKey()).fetch([self](const LightsResult &result) {
        UI([self, result] {
            if (!self)
                return;
            AppSettings *s = self->settings;
            if (const auto *lights = std::get_if<QList<HueLight>>(&result)) {
                s->setLights(mergeOrderedLightListWithNewLightList(s->lights(), *lights));
                s->setBridgeConnected(true);
                s->setConnectionErrorMessage(QString());
                if (!s->hueIP().isEmpty()) {
                    // Written only when it changed: this runs on every poll.
                    const QString address = s->hueIP().trimmed();
                    if (self->m_prefs.string(QStringLiteral("bridgeIP")) != address)
                        self->m_prefs.setString(QStringLiteral("bridgeIP"), address);
                    const QString key = s->hueKey().trimmed();
                    if (!key.isEmpty())
                        self->m_credentials.storeApiKey(key);
                }
                return;
            }
            switch (std::get<BridgeError>(result)) {
            case BridgeError::connectionFailed:
                printLine(QStringLiteral("fetchLights .failure: connectionFailed"));
                s->setBridgeConnected(false);
                break;
            case BridgeError::invalidData:
                printLine(QStringLiteral("fetchLights .failure: invalidData"));
                s->setBridgeConnected(false);
                break;
            case BridgeError::noDevices:
                printLine(QStringLiteral("fetchLights .failure: noDevices"));
                s->setConnectionErrorMessage(tr("We were unable to find any devices"));
                break;
            }
        });
    });
}

void AppDelegate::fetchGroups()
{
    QPointer<AppDelegate> self = this;
    HueCommunicationGroups(settings->hueIP(), settings->hueKey()).fetch([self](const GroupsResult &result) {
        UI([self, result] {
            if (self && std::holds_alternative<QList<HueGroup>>(result))
                self->settings->setGroups(std::get<QList<HueGroup>>(result));
        });
    });
}

void AppDelegate::fetchScenes()
{
    QPointer<AppDelegate> self = this;
    HueCommunicationScenes(settings->hueIP(), settings->hueKey()).fetch([self](const ScenesResult &result) {
        UI([self, result] {
            if (self && std::holds_alternative<QList<HueScene>>(result))
                self->settings->setScenes(std::get<QList<HueScene>>(result));
        });
    });
}

void AppDelegate::fetchBridgeAccess(const QString &hueIP)
{
    QPointer<AppDelegate> self = this;
    manageBridge(hueIP, [self, hueIP](const QString &outcome) {
        UI([self, hueIP, outcome] {
            if (!self)
                return;
            AppSettings *s = self->settings;
            if (outcome == QLatin1String("press_button")) {
                s->setConnectionErrorMessage(tr("Bridge responded: Press LINK BUTTON and retry"));
                s->setNeedsLinkButton(true);
            } else if (outcome == QLatin1String("no_connection")) {
                s->setConnectionErrorMessage(
                    tr("Unable to connect to the Hue bridge. Is the IP address correct?"));
                s->setNeedsLinkButton(false);
            } else {
                s->setHueKey(outcome);
                self->connectToBridge(hueIP);
                s->setNeedsLinkButton(false);
            }
        });
    });
}

void AppDelegate::ensureBridgeStateRefresherIsRunning()
{
    if (!onGuiThread()) {
        QPointer<AppDelegate> self = this;
        UI([self] {
            if (self)
                self->ensureBridgeStateRefresherIsRunning();
        });
        return;
    }
    if (!m_bridgeStateRefresher) {
        m_bridgeStateRefresher = new QTimer(this);
        m_bridgeStateRefresher->setInterval(kPollerIntervalMs);
        connect(m_bridgeStateRefresher, &QTimer::timeout, this, &AppDelegate::bridgeStateRefresherTick);
    }
    if (!m_bridgeStateRefresher->isActive())
        m_bridgeStateRefresher->start();
}

QTimer *AppDelegate::bridgeStateRefresher() const
{
    return m_bridgeStateRefresher && m_bridgeStateRefresher->isActive() ? m_bridgeStateRefresher
                                                                        : nullptr;
}

void AppDelegate::bridgeStateRefresherTick()
{
    const QDateTime now = m_clock.now();
    if (settings->lastUserActionAt().msecsTo(now) <= kIdleBeforePollMs)
        return;
    fetchLights();
    fetchGroups();
    if (now.time().minute() % 15 == 0)
        fetchScenes();
}

void AppDelegate::connectToBridge(const QString &hueIP)
{
    connectToBridge(hueIP, true);
}

void AppDelegate::connectToBridge(const QString &hueIP, bool askKeyringAgain)
{
    QPointer<AppDelegate> self = this;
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
    if ((askKeyringAgain && m_credentials.retryDismissed(settings->hueKey().isEmpty()))
        || (settings->hueKey().isEmpty() && m_credentials.isLoading())) {
        m_afterKeyLoaded = [this, hueIP] { connectToBridge(hueIP, false); };
        return;
    }
    // The key is read here, on the GUI thread; background work only carries it.
    const bool haveKey = !settings->hueKey().isEmpty();
    BG([self, hueIP, haveKey] {
        printLine(QStringLiteral("Attempting to connect to bridge on: ") + hueIP);
        if (haveKey) {
            UI([self, hueIP] {
                if (!self)
                    return;
                self->settings->logger(QStringLiteral("Connecting to Bridge: [") + hueIP
                                       + QStringLiteral("]"));
                self->fetchLights();
                self->fetchGroups();
                self->fetchScenes();
                self->ensureBridgeStateRefresherIsRunning();
            });
        } else {
            UI([self, hueIP] {
                if (!self)
                    return;
                self->settings->logger(QStringLiteral("We have a Bridge IP, but no API key yet..."));
                self->fetchBridgeAccess(hueIP);
            });
        }
    });
}

void AppDelegate::disconnectBridge()
{
    QPointer<AppDelegate> self = this;
    UI([self] {
        if (!self)
            return;
        self->settings->setLights({});
        self->settings->setGroups({});
        self->settings->setHueKey(QString());
        self->m_credentials.deleteApiKey();
        // A key left over in the preferences by an old version would come back at the next
        // start if it stayed there.
        self->m_prefs.remove(QStringLiteral("bridgeUser"));
        self->settings->setBridgeConnected(false);
    });
}

// ---- hotkeys -------------------------------------------------------------------------------

void AppDelegate::registerKeyboardHotkeys(ShortcutRegistry &registry)
{
    QPointer<AppDelegate> self = this;
    for (const QString &name : HotKeyNames::all()) {
        registry.onKeyUp(name, [self, name] {
            UI([self, name] {
                if (self)
                    self->performHotkeyAction(name);
            });
        });
    }
}

void AppDelegate::allGroups(const std::function<void(qsizetype)> &step)
{
    const qsizetype n = settings->groups().size();
    for (qsizetype i = 0; i < n && i < settings->groups().size(); ++i)
        step(i);
}

void AppDelegate::performHotkeyAction(const QString &name)
{
    using namespace HotKeyNames;
    AppSettings *s = settings;
    const auto setOn = [s](qsizetype i, bool on) {
        s->modifyGroups([&](QList<HueGroup> &g) { g[i].is_on = on; });
    };
    const auto colour = [this, s, setOn](qint64 sat, qint64 hue) {
        allGroups([&](qsizetype i) {
            s->modifyGroups([&](QList<HueGroup> &g) {
                g[i].saturation = sat;
                g[i].hue = hue;
            });
            setOn(i, true);
            setGroupHue(s->groups()[i], hue);
        });
    };
    const auto act = [s, setOn](qsizetype i, HotKeyGroupActions action) {
        switch (action) {
        case HotKeyGroupActions::on:
            setOn(i, true);
            setGroupOn(s->groups()[i], true);
            break;
        case HotKeyGroupActions::off:
            setOn(i, false);
            setGroupOn(s->groups()[i], false);
            break;
        case HotKeyGroupActions::brighter:
            setOn(i, true);
            groupBrightnessIncrease(s->groups()[i], s->keyIncrement());
            break;
        case HotKeyGroupActions::darker:
            setOn(i, true);
            groupBrightnessIncrease(s->groups()[i], -s->keyIncrement());
            break;
        case HotKeyGroupActions::nothing:
            break;
        }
    };

    if (name == actionAllLightsOn)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::on); });
    else if (name == actionAllLightsOff)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::off); });
    else if (name == actionAllLightsBrighter)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::brighter); });
    else if (name == actionAllLightsDarker)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::darker); });
    else if (name == actionAllLightsRed)
        colour(255, 1913);
    else if (name == actionAllLightsBlue)
        colour(255, 47058);
    else if (name == actionAllLightsWhite)
        colour(0, 43413);
    else if (name.startsWith(QLatin1String("actionCustomGroup"))) {
        bool ok = false;
        const int slot = name.mid(int(qstrlen("actionCustomGroup"))).toInt(&ok) - 1;
        if (!ok || slot < 0 || slot > 4)
            return;
        const auto [action, groupId] = getHotKeyGroupAction(slot);
        if (action == HotKeyGroupActions::nothing)
            return;
        allGroups([&, action = action, groupId = groupId](qsizetype i) {
            if (s->groups()[i].group_id == groupId)
                act(i, action);
        });
    }
}

// ---- sleep, wake, quit ---------------------------------------------------------------------

void AppDelegate::onWakeNote()
{
    ensureQueueProcessorIsRunning();
    ensureBridgeStateRefresherIsRunning();
}

void AppDelegate::onSleepNote()
{
    // Waiting writes stay queued and leave after wake.
    if (m_actionQueueProcessor)
        m_actionQueueProcessor->stop();
    if (m_bridgeStateRefresher)
        m_bridgeStateRefresher->stop();
}

void AppDelegate::applicationWillTerminate()
{
    // Discovery still searching must not hold up the exit.
    m_quit.cancel();
    onSleepNote();
}
