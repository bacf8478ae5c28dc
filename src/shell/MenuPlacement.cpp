#include "shell/MenuPlacement.h"

#include <algorithm>

namespace {
constexpr int kLeftOffset = 3;
} // namespace

QPoint placeContextMenu(
    const QRect &icon, const QSize &menu, const QRect &screen, const QRect &available)
{
    const bool above = icon.center().y() > screen.center().y();
    int y;
    if (above) {
        // Above the icon, and above a bar at the bottom when the free area ends higher.
        const int bottom = std::min(icon.top(), available.bottom() + 1);
        y = bottom - menu.height();
    } else {
        y = std::max(icon.bottom() + 1, available.top());
    }
    const int rightmost = available.right() + 1 - menu.width();
    const int x = std::max(std::min(icon.left() - kLeftOffset, rightmost), available.left());
    return {x, y};
}
