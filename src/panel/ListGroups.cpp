/*
 * Builds the ROOMS tab's list as two blocks, zones above rooms, each a caption followed by rows
 * kept by KeyedRows. Six settings signals lead to refreshIfShown(), which refreshes at once while
 * the list is visible and otherwise sets m_stale; showEvent() then refreshes before the first
 * paint. refresh() decides what each block and caption shows, and refreshBlock() fills a block's
 * rows below its caption.
 */
#include "panel/ListGroups.h"

#include "core/AppSettings.h"
#include "panel/GroupRow.h"
#include "panel/PanelScrollArea.h"
#include "panel/SectionHeaderLabel.h"
#include "panel/Theme.h"

#include <QVBoxLayout>

namespace {

bool isOfType(const HueGroup &group, const QString &type)
{
    // Compares in lower case, so a type of "Zone" or "ROOM" matches; the constants below are lower
    // case.
    return group.type.toLower() == type;
}

const QString kZone = QStringLiteral("zone");
const QString kRoom = QStringLiteral("room");

} // namespace

ListGroups::ListGroups(AppSettings *settings, RequestBuilders &builders, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
{
    setObjectName(QStringLiteral("listGroups"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PanelScrollArea(this);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    makeBlock(m_zones, tr("ZONES"), QStringLiteral("zones"));
    makeBlock(m_rooms, tr("ROOMS"), QStringLiteral("rooms"));
    column->addWidget(m_zones.widget);
    column->addWidget(m_rooms.widget);
    // The stretch takes the spare height, keeping both blocks at the top of the scroll area.
    column->addStretch(1);
    m_scroll->setContent(m_content);
    outer->addWidget(m_scroll);

    for (auto signal : {&AppSettings::groupsChanged, &AppSettings::lightsChanged,
             &AppSettings::scenesChanged, &AppSettings::showZonesChanged,
             &AppSettings::showScenesChanged, &AppSettings::showColorBarsForRoomsChanged})
        connect(settings, signal, this, &ListGroups::refreshIfShown);
    refresh();
}

void ListGroups::makeBlock(Block &block, const QString &caption, const QString &name)
{
    block.widget = new QWidget(m_content);
    block.widget->setObjectName(name + QStringLiteral("Block"));
    block.layout = new QVBoxLayout(block.widget);
    block.layout->setContentsMargins(5, 5, 5, 5);
    block.layout->setSpacing(Theme::defaultSpacing);
    block.header = new SectionHeaderLabel(caption, block.widget);
    block.header->setObjectName(name + QStringLiteral("Header"));
    // The caption is the block layout's first item, which is why refreshBlock() lays the rows out
    // from position 1.
    block.layout->addWidget(block.header);
}

void ListGroups::refreshIfShown()
{
    if (isVisible())
        refresh();
    else
        m_stale = true;
}

void ListGroups::showEvent(QShowEvent *event)
{
    // Sent before the first paint of the list, so no frame shows the rows of a past publish.
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
}

void ListGroups::refresh()
{
    m_stale = false;
    const bool showZones = m_settings->showZones();
    bool anyZone = false;
    bool anyRoom = false;
    for (const HueGroup &group : m_settings->groups()) {
        anyZone = anyZone || isOfType(group, kZone);
        anyRoom = anyRoom || isOfType(group, kRoom);
    }
    m_zones.widget->setVisible(showZones && anyZone);
    // The zones caption is shown whenever its block is; the block itself is hidden while zones are
    // off or no zone exists.
    m_zones.header->setVisible(true);
    // With zones off, refreshBlock() adds nothing, so finish() deletes every zone row rather than
    // leaving it hidden.
    refreshBlock(m_zones, kZone, showZones);
    // The rooms block is always shown and only its caption depends on zones being on and a room
    // existing, so with zones off the rooms stand without a caption.
    m_rooms.header->setVisible(showZones && anyRoom);
    refreshBlock(m_rooms, kRoom, true);
}

void ListGroups::refreshBlock(Block &block, const QString &type, bool shown)
{
    block.rows.begin();
    if (shown) {
        for (const HueGroup &group : m_settings->groups()) {
            if (!isOfType(group, type))
                continue;
            block.rows.add(
                group.group_id, [&](GroupRow *row) { row->setGroup(group); },
                [&] { return new GroupRow(m_settings, m_builders, group, block.widget); });
        }
    }
    block.rows.finish(block.layout, 1); // after the caption
}
