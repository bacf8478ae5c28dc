#include "core/AppSettings.h"

#include "core/Clock.h"
#include "core/Dispatch.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QPointer>

AppSettings::AppSettings(Preferences &prefs, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_clock(clock)
    , m_lastUserActionAt(clock.now())
{
    // What the preferences have to tell the user (settings that cannot be saved) goes to the
    // in-app log, where the debug window shows it.
    connect(&m_prefs, &Preferences::notice, this, &AppSettings::logger);
}

void AppSettings::setActionQueue(const QList<ActionQueueItem> &v)
{
    m_actionQueue = v;
    emit actionQueueChanged();
}

void AppSettings::modifyActionQueue(const std::function<void(QList<ActionQueueItem> &)> &fn)
{
    fn(m_actionQueue);
    emit actionQueueChanged();
}

void AppSettings::setLights(const QList<HueLight> &v)
{
    // Announced also when equal: the lists read the hide preferences at each announcement.
    // Unchanged replies of the bridge never come this far.
    m_lights = v;
    emit lightsChanged();
}

void AppSettings::modifyLights(const std::function<void(QList<HueLight> &)> &fn)
{
    fn(m_lights);
    emit lightsChanged();
}

void AppSettings::setGroups(const QList<HueGroup> &v)
{
    // Observers hear of changes only (a merged group keeps the identity it had).
    if (m_groups == v)
        return;
    m_groups = v;
    emit groupsChanged();
}

void AppSettings::modifyGroups(const std::function<void(QList<HueGroup> &)> &fn)
{
    fn(m_groups);
    emit groupsChanged();
}

void AppSettings::setScenes(const QList<HueScene> &v)
{
    if (m_scenes == v)
        return;
    m_scenes = v;
    emit scenesChanged();
}

// Observers hear of changes only: assigning the value already held emits nothing (the poller
// assigns the connection state on every reply).
#define LANTERLY_PLAIN_SETTER(Type, name, member, signal)                                          \
    void AppSettings::name(Type v)                                                                 \
    {                                                                                              \
        if ((member) == v)                                                                         \
            return;                                                                                \
        (member) = v;                                                                              \
        emit signal();                                                                             \
    }

LANTERLY_PLAIN_SETTER(bool, setBridgeConnected, m_bridgeConnected, bridgeConnectedChanged)
LANTERLY_PLAIN_SETTER(bool, setNeedsLinkButton, m_needsLinkButton, needsLinkButtonChanged)
LANTERLY_PLAIN_SETTER(bool, setCertificateRefused, m_certificateRefused, certificateRefusedChanged)
LANTERLY_PLAIN_SETTER(const QString &, setHueIP, m_hueIP, hueIPChanged)
LANTERLY_PLAIN_SETTER(const QString &, setHueKey, m_hueKey, hueKeyChanged)
LANTERLY_PLAIN_SETTER(const QString &, setConnectionErrorMessage, m_connectionErrorMessage,
    connectionErrorMessageChanged)
LANTERLY_PLAIN_SETTER(
    const QDateTime &, setLastUserActionAt, m_lastUserActionAt, lastUserActionAtChanged)
LANTERLY_PLAIN_SETTER(bool, setShowReviewRequest, m_showReviewRequest, showReviewRequestChanged)
LANTERLY_PLAIN_SETTER(const QString &, setAppIcon, m_appIcon, appIconChanged)
LANTERLY_PLAIN_SETTER(qint64, setKeyIncrement, m_keyIncrement, keyIncrementChanged)
LANTERLY_PLAIN_SETTER(qint64, setPresetWindowHeightLights, m_presetWindowHeightLights,
    presetWindowHeightLightsChanged)
LANTERLY_PLAIN_SETTER(
    qint64, setPresetWindowHeightRooms, m_presetWindowHeightRooms, presetWindowHeightRoomsChanged)
LANTERLY_PLAIN_SETTER(qint64, setPresetWindowHeightScenes, m_presetWindowHeightScenes,
    presetWindowHeightScenesChanged)

#undef LANTERLY_PLAIN_SETTER

void AppSettings::setShowZones(bool v)
{
    m_prefs.setBoolean(QStringLiteral("showZones"), v);
    // Stored on every assignment; observers hear of changes only.
    if (m_showZones == v)
        return;
    m_showZones = v;
    emit showZonesChanged();
}

void AppSettings::setShowScenes(bool v)
{
    m_prefs.setBoolean(QStringLiteral("showScenes"), v);
    if (!v)
        m_prefs.setInteger(QStringLiteral("activePanel"), 0);
    // Stored on every assignment; observers hear of changes only.
    if (m_showScenes == v)
        return;
    m_showScenes = v;
    emit showScenesChanged();
}

void AppSettings::setShowColorBarsForRooms(bool v)
{
    m_prefs.setBoolean(QStringLiteral("showColorBarsForRooms"), v);
    // Stored on every assignment; observers hear of changes only.
    if (m_showColorBarsForRooms == v)
        return;
    m_showColorBarsForRooms = v;
    emit showColorBarsForRoomsChanged();
}

void AppSettings::setShowColorBarsForLights(bool v)
{
    m_prefs.setBoolean(QStringLiteral("showColorBarsForLights"), v);
    // Stored on every assignment; observers hear of changes only.
    if (m_showColorBarsForLights == v)
        return;
    m_showColorBarsForLights = v;
    emit showColorBarsForLightsChanged();
}

void AppSettings::setActiveMainPanel(MainPanels v)
{
    // The reload runs after the current work, so the height emitted below still comes from
    // the presets as they stood before this change.
    UI([self = QPointer<AppSettings>(this)] {
        if (self)
            self->reloadPreferredHeights();
    });
    m_activeMainPanel = v;
    emit activeMainPanelChanged();
    m_prefs.setInteger(QStringLiteral("activePanel"), rawValue(v));
    emit windowResizeRequested(getCurrentPreferredWindowHeight());
}

void AppSettings::reloadPreferredHeights()
{
    setPresetWindowHeightRooms(m_prefs.integer(QStringLiteral("preferredWindowHeightRooms")));
    setPresetWindowHeightLights(m_prefs.integer(QStringLiteral("preferredWindowHeightLights")));
    setPresetWindowHeightScenes(m_prefs.integer(QStringLiteral("preferredWindowHeightScenes")));
}

qint64 AppSettings::getCurrentPreferredWindowHeight() const
{
    switch (m_activeMainPanel) {
    case MainPanels::lights:
        return m_lights.isEmpty() ? 330 : std::max<qint64>(m_presetWindowHeightLights, 200);
    case MainPanels::rooms:
        return m_groups.isEmpty() ? 330 : std::max<qint64>(m_presetWindowHeightRooms, 200);
    case MainPanels::scenes:
        return m_presetWindowHeightScenes;
    }
    return 330;
}

void AppSettings::logger(const QString &s)
{
    consoleLine(s);
    if (m_log.size() > 1000)
        m_log.clear();
    m_log.append(s);
    emit logChanged();
}
