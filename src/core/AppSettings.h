#pragma once

#include "bridge/DataTypes.h"
#include "core/MainPanels.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class Clock;
class Preferences;

// The one observable state object. Every field is a property with a change signal; list
// fields also have an in-place modifier that emits the same signal once. Lives on the GUI
// thread and is only read and changed there.
class AppSettings final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ActionQueueItem> actionQueue READ actionQueue WRITE setActionQueue NOTIFY
            actionQueueChanged)
    Q_PROPERTY(QList<HueLight> lights READ lights WRITE setLights NOTIFY lightsChanged)
    Q_PROPERTY(QList<HueGroup> groups READ groups WRITE setGroups NOTIFY groupsChanged)
    Q_PROPERTY(QList<HueScene> scenes READ scenes WRITE setScenes NOTIFY scenesChanged)
    Q_PROPERTY(bool bridgeConnected READ bridgeConnected WRITE setBridgeConnected NOTIFY
            bridgeConnectedChanged)
    Q_PROPERTY(bool needsLinkButton READ needsLinkButton WRITE setNeedsLinkButton NOTIFY
            needsLinkButtonChanged)
    Q_PROPERTY(bool certificateRefused READ certificateRefused WRITE setCertificateRefused NOTIFY
            certificateRefusedChanged)
    Q_PROPERTY(QString hueIP READ hueIP WRITE setHueIP NOTIFY hueIPChanged)
    Q_PROPERTY(QString hueKey READ hueKey WRITE setHueKey NOTIFY hueKeyChanged)
    Q_PROPERTY(QString connectionErrorMessage READ connectionErrorMessage WRITE
            setConnectionErrorMessage NOTIFY connectionErrorMessageChanged)
    Q_PROPERTY(QStringList log READ log NOTIFY logChanged)
    Q_PROPERTY(QDateTime lastUserActionAt READ lastUserActionAt WRITE setLastUserActionAt NOTIFY
            lastUserActionAtChanged)
    Q_PROPERTY(bool showReviewRequest READ showReviewRequest WRITE setShowReviewRequest NOTIFY
            showReviewRequestChanged)
    Q_PROPERTY(QString appIcon READ appIcon WRITE setAppIcon NOTIFY appIconChanged)
    Q_PROPERTY(
        qint64 keyIncrement READ keyIncrement WRITE setKeyIncrement NOTIFY keyIncrementChanged)
    Q_PROPERTY(bool showZones READ showZones WRITE setShowZones NOTIFY showZonesChanged)
    Q_PROPERTY(qint64 presetWindowHeightLights READ presetWindowHeightLights WRITE
            setPresetWindowHeightLights NOTIFY presetWindowHeightLightsChanged)
    Q_PROPERTY(qint64 presetWindowHeightRooms READ presetWindowHeightRooms WRITE
            setPresetWindowHeightRooms NOTIFY presetWindowHeightRoomsChanged)
    Q_PROPERTY(qint64 presetWindowHeightScenes READ presetWindowHeightScenes WRITE
            setPresetWindowHeightScenes NOTIFY presetWindowHeightScenesChanged)
    Q_PROPERTY(bool showScenes READ showScenes WRITE setShowScenes NOTIFY showScenesChanged)
    Q_PROPERTY(bool showColorBarsForRooms READ showColorBarsForRooms WRITE setShowColorBarsForRooms
            NOTIFY showColorBarsForRoomsChanged)
    Q_PROPERTY(bool showColorBarsForLights READ showColorBarsForLights WRITE
            setShowColorBarsForLights NOTIFY showColorBarsForLightsChanged)

public:
    // Reads and writes no preferences here; prefs is where the display options store
    // themselves when assigned. clock stamps the initial lastUserActionAt. The setters emit
    // their change signal only when the value changes.
    explicit AppSettings(Preferences &prefs, const Clock &clock, QObject *parent = nullptr);

    Preferences &preferences() const { return m_prefs; }
    // Where "now" comes from for everything that stamps or compares times with this state.
    const Clock &clock() const { return m_clock; }

    const QList<ActionQueueItem> &actionQueue() const { return m_actionQueue; }
    void setActionQueue(const QList<ActionQueueItem> &v);
    void modifyActionQueue(const std::function<void(QList<ActionQueueItem> &)> &fn);

    const QList<HueLight> &lights() const { return m_lights; }
    void setLights(const QList<HueLight> &v);
    void modifyLights(const std::function<void(QList<HueLight> &)> &fn);

    const QList<HueGroup> &groups() const { return m_groups; }
    void setGroups(const QList<HueGroup> &v);
    void modifyGroups(const std::function<void(QList<HueGroup> &)> &fn);

    const QList<HueScene> &scenes() const { return m_scenes; }
    void setScenes(const QList<HueScene> &v);

    bool bridgeConnected() const { return m_bridgeConnected; }
    void setBridgeConnected(bool v);
    bool needsLinkButton() const { return m_needsLinkButton; }
    void setNeedsLinkButton(bool v);
    // The bridge address answered last with a certificate that is not trusted: no link
    // button and no new key can help, so the stored key is kept.
    bool certificateRefused() const { return m_certificateRefused; }
    void setCertificateRefused(bool v);
    QString hueIP() const { return m_hueIP; }
    void setHueIP(const QString &v);
    // The API key in memory. Never log or show it.
    QString hueKey() const { return m_hueKey; }
    void setHueKey(const QString &v);
    QString connectionErrorMessage() const { return m_connectionErrorMessage; }
    void setConnectionErrorMessage(const QString &v);
    const QStringList &log() const { return m_log; }
    QDateTime lastUserActionAt() const { return m_lastUserActionAt; }
    void setLastUserActionAt(const QDateTime &v);
    bool showReviewRequest() const { return m_showReviewRequest; }
    void setShowReviewRequest(bool v);
    QString appIcon() const { return m_appIcon; }
    void setAppIcon(const QString &v);
    qint64 keyIncrement() const { return m_keyIncrement; }
    void setKeyIncrement(qint64 v);
    bool showZones() const { return m_showZones; }
    void setShowZones(bool v); // stores "showZones"
    qint64 presetWindowHeightLights() const { return m_presetWindowHeightLights; }
    void setPresetWindowHeightLights(qint64 v);
    qint64 presetWindowHeightRooms() const { return m_presetWindowHeightRooms; }
    void setPresetWindowHeightRooms(qint64 v);
    qint64 presetWindowHeightScenes() const { return m_presetWindowHeightScenes; }
    void setPresetWindowHeightScenes(qint64 v);
    MainPanels activeMainPanel() const { return m_activeMainPanel; }
    // Every assignment, also of the current value: schedules a reload of the height presets,
    // stores "activePanel" and emits windowResizeRequested with the new tab's height.
    void setActiveMainPanel(MainPanels v);
    bool showScenes() const { return m_showScenes; }
    void setShowScenes(bool v); // stores "showScenes"; false also stores 0 under "activePanel"
    bool showColorBarsForRooms() const { return m_showColorBarsForRooms; }
    void setShowColorBarsForRooms(bool v);
    bool showColorBarsForLights() const { return m_showColorBarsForLights; }
    void setShowColorBarsForLights(bool v);

    void reloadPreferredHeights();
    qint64 getCurrentPreferredWindowHeight() const;
    // Prints the line and appends it to the in-app log; a log of more than 1000 lines is
    // emptied first.
    void logger(const QString &s);

signals:
    void actionQueueChanged();
    void lightsChanged();
    void groupsChanged();
    void scenesChanged();
    void bridgeConnectedChanged();
    void needsLinkButtonChanged();
    void certificateRefusedChanged();
    void hueIPChanged();
    void hueKeyChanged();
    void connectionErrorMessageChanged();
    void logChanged();
    void lastUserActionAtChanged();
    void showReviewRequestChanged();
    void appIconChanged();
    void keyIncrementChanged();
    void showZonesChanged();
    void presetWindowHeightLightsChanged();
    void presetWindowHeightRoomsChanged();
    void presetWindowHeightScenesChanged();
    void activeMainPanelChanged();
    void showScenesChanged();
    void showColorBarsForRoomsChanged();
    void showColorBarsForLightsChanged();
    // A light's "hide_light_" preference changed (the Lights pane switched it): the lists
    // that leave hidden lights out read the preferences again.
    void lightVisibilityChanged();
    // The panel should take this height (the active tab's preferred height).
    void windowResizeRequested(qint64 height);

private:
    Preferences &m_prefs;
    const Clock &m_clock;
    QList<ActionQueueItem> m_actionQueue;
    QList<HueLight> m_lights;
    QList<HueGroup> m_groups;
    QList<HueScene> m_scenes;
    bool m_bridgeConnected = false;
    bool m_needsLinkButton = false;
    bool m_certificateRefused = false;
    QString m_hueIP;
    QString m_hueKey;
    QString m_connectionErrorMessage;
    QStringList m_log;
    QDateTime m_lastUserActionAt;
    bool m_showReviewRequest = false;
    QString m_appIcon = QStringLiteral("Icon_Lamp0");
    qint64 m_keyIncrement = 50;
    bool m_showZones = true;
    qint64 m_presetWindowHeightLights = 280;
    qint64 m_presetWindowHeightRooms = 280;
    qint64 m_presetWindowHeightScenes = 280;
    MainPanels m_activeMainPanel = MainPanels::lights;
    bool m_showScenes = false;
    bool m_showColorBarsForRooms = true;
    bool m_showColorBarsForLights = true;
};
