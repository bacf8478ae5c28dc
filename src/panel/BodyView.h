#pragma once

#include <QStackedWidget>

class AppSettings;
class BridgeConnection;
class RequestBuilders;
class ListGroups;
class ListLights;
class NoGroups;
class NoLights;

// The panel's body: the active tab's list, or its empty state while its list is empty.
class BodyView final : public QStackedWidget
{
    Q_OBJECT
public:
    BodyView(AppSettings *settings, RequestBuilders &builders, BridgeConnection &connection,
        QWidget *parent = nullptr);

    ListLights *listLights() const { return m_listLights; }
    ListGroups *listGroups() const { return m_listGroups; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void refresh();

    AppSettings *m_settings;
    ListLights *m_listLights;
    NoLights *m_noLights;
    ListGroups *m_listGroups;
    NoGroups *m_noGroups;
    QWidget *m_nothing;
};
