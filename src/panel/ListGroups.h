#pragma once

#include "panel/KeyedRows.h"

#include <QWidget>

class AppSettings;
class RequestBuilders;
class GroupRow;
class PanelScrollArea;
class QVBoxLayout;
class SectionHeaderLabel;

// The ROOMS tab's list: with "Show Zones" on, the zones under ZONES and then the rooms under
// ROOMS (each caption only while its block has a group); with it off, the rooms alone and no
// caption. Rows are keyed by group_id and updated in place, so a row keeps its place, its
// open scenes popover and the scroll position across fetches. While the list is not on screen
// a publish only marks it stale; it catches up when shown, before it is painted.
class ListGroups final : public QWidget
{
    Q_OBJECT
public:
    ListGroups(AppSettings *settings, RequestBuilders &builders, QWidget *parent = nullptr);

    QList<GroupRow *> zoneRows() const { return m_zones.rows.order(); }
    QList<GroupRow *> roomRows() const { return m_rooms.rows.order(); }
    PanelScrollArea *scrollArea() const { return m_scroll; }

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Block
    {
        QWidget *widget = nullptr;
        QVBoxLayout *layout = nullptr;
        SectionHeaderLabel *header = nullptr;
        KeyedRows<GroupRow> rows;
    };
    void makeBlock(Block &block, const QString &caption, const QString &name);
    void refreshBlock(Block &block, const QString &type, bool shown);
    void refreshIfShown();

    AppSettings *m_settings;
    RequestBuilders &m_builders;
    PanelScrollArea *m_scroll;
    QWidget *m_content;
    Block m_zones;
    Block m_rooms;
    bool m_stale = false;
};
