#pragma once

#include "bridge/HueDiscovery.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppSettings;
class BridgeLink;
class LinkExplainer;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The connection form of the "Connection" pane: the heading or the red error box, the
// Automatic/Manual choice with Detect or the address field and its Connect, the connection
// status with Connect or Disconnect, and the link-button hint. Two faces, chosen by
// bridgeConnected alone; everything shown comes from AppSettings and follows it.
class ConfigurationPart final : public QWidget
{
    Q_OBJECT
public:
    // link connects, disconnects and searches (none: the buttons only change the form).
    ConfigurationPart(AppSettings *settings, BridgeLink *link, QWidget *parent = nullptr);

    // 0 = Automatic (Detect), 1 = Manual (address field and Connect). View state only: each
    // new form starts at Automatic.
    int connectionType() const { return m_connectionType; }
    void setConnectionType(int type);

    // The wait between a click on the manual Connect or on Detect and the work it starts
    // (500 ms; tests shorten it).
    void setActionDelay(int ms) { m_actionDelayMs = ms; }
    int actionDelay() const { return m_actionDelayMs; }
    // The search Detect hands to the link (the core's own unless replaced; tests must replace
    // one of the two so that no search reaches a real network). The core runs it on a
    // background thread with its quit token and the in-app log.
    void setBridgeDetector(BridgeDetector detector) { m_detector = std::move(detector); }
    void setBridgeDetector(std::function<QString()> detector);

    // The hint while disconnected, null while connected.
    LinkExplainer *linkExplainer() const { return m_linkExplainer; }
    bool detectRunning() const { return m_searches > 0; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateHeader();
    void updateFace();
    void updateHint();
    void updateControls();
    void applyColors();
    void hueIPChanged();
    void manualConnect();
    void statusConnect();
    void detect();
    void detectFinished(const QString &address);
    void connectSequence();

    AppSettings *m_settings;
    QPointer<BridgeLink> m_link;
    int m_connectionType = 0;
    int m_actionDelayMs = 500;
    int m_searches = 0;
    BridgeDetector m_detector; // empty: the core's
    QString m_shownHueIP; // the address field's value as last seen, to act on real changes only

    QLabel *m_title = nullptr;
    QLabel *m_errorBox = nullptr;
    QWidget *m_form = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLineEdit *m_addressField = nullptr;
    QPushButton *m_manualConnect = nullptr;
    QPushButton *m_detect = nullptr;
    // Beside Detect: a busy bar and "Searching…" while a search runs, then what it found.
    QProgressBar *m_detectBusy = nullptr;
    QLabel *m_detectStatus = nullptr;
    QWidget *m_hintRow = nullptr;
    QLabel *m_hintText = nullptr;
    LinkExplainer *m_linkExplainer = nullptr;
    QPushButton *m_statusButton = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_reconnectHint = nullptr;
};
