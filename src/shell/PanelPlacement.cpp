#include "shell/PanelPlacement.h"

#include <QtMath>
#include <algorithm>

namespace {
constexpr int kGap = 5;
constexpr qint64 kDefaultHeight = 280;
constexpr qint64 kMaxHeight = 100000; // keeps a corrupt stored height from overflowing QRect
} // namespace

PanelPlacement placePanel(const PanelPlacementInput &in)
{
    PanelPlacement out;
    const int width = std::max(in.panelWidth, 0);
    const int height = int(std::clamp<qint64>(
        in.preferredHeight > 0 ? in.preferredHeight : kDefaultHeight, 1, kMaxHeight));
    const QRect &free = in.availableGeometry;

    const bool haveIcon = in.iconGeometry.isValid() && !in.iconGeometry.isEmpty();
    if (!haveIcon && !in.pointer) {
        out.frame = QRect(0, 0, width, height);
        out.frame.moveCenter(free.center());
        out.centred = true;
        return out;
    }

    // The anchor: the icon, or else the point under the pointer.
    double centreX;
    int anchorTop;
    int anchorBottom; // first row below the anchor
    if (haveIcon) {
        centreX = in.iconGeometry.x() + in.iconGeometry.width() / 2.0;
        anchorTop = in.iconGeometry.y();
        anchorBottom = in.iconGeometry.y() + in.iconGeometry.height();
    } else {
        centreX = in.pointer->x();
        anchorTop = in.pointer->y();
        anchorBottom = in.pointer->y() + 1;
    }

    int x = qRound(centreX - width / 2.0);
    const int freeRight = free.x() + free.width();
    if (x + width > freeRight)
        x = freeRight - width - kGap;
    if (x < free.x())
        x = free.x() + kGap;

    // A tray in the lower half of the screen is in a bottom panel: open upwards.
    out.above = (anchorTop + anchorBottom) / 2.0
        > in.screenGeometry.y() + in.screenGeometry.height() / 2.0;
    int y;
    if (out.above)
        y = std::min(anchorTop, free.y() + free.height()) - kGap - height;
    else
        y = std::max(anchorBottom, free.y()) + kGap;
    out.frame = QRect(x, y, width, height);
    return out;
}
