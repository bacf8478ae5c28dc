#pragma once

#include <QWidget>

class AppSettings;
class BridgeConnection;
class PanelText;
class QPushButton;
class WarningLabel;

// The LIGHTS tab while no light is known: an explanation and, while the bridge asks for its
// link button, the bridge's answer in red and a "Connect" button that tries again.
class NoLights final : public QWidget
{
    Q_OBJECT
public:
    NoLights(AppSettings *settings, BridgeConnection &connection, QWidget *parent = nullptr);

private:
    void refresh();

    AppSettings *m_settings;
    BridgeConnection &m_connection;
    PanelText *m_explanation;
    WarningLabel *m_warning;
    QPushButton *m_connect;
};

// The ROOMS tab while no room or zone is known.
class NoGroups final : public QWidget
{
    Q_OBJECT
public:
    explicit NoGroups(QWidget *parent = nullptr);

private:
    PanelText *m_explanation;
};
