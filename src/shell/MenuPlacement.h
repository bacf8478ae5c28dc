#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tray's context menu opens when the icon's rectangle is known (XEmbed trays): its
// top-left corner 3 px left of the icon, just below the icon and the bar holding it, or just
// above them when the icon sits in the lower half of the screen; kept inside the free area.
// The menu never covers the icon.
QPoint placeContextMenu(
    const QRect &icon, const QSize &menu, const QRect &screen, const QRect &available);
