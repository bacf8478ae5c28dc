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
    const QRect anchor = haveIcon ? in.iconGeometry : QRect(*in.pointer, QSize(1, 1));
    const double centreX = haveIcon ? anchor.x() + anchor.width() / 2.0 : in.pointer->x();
    const double centreY = haveIcon ? anchor.y() + anchor.height() / 2.0 : in.pointer->y();
    const int anchorTop = anchor.y();
    const int anchorBottom = anchor.y() + anchor.height(); // first row below the anchor
    const int freeRight = free.x() + free.width();
    const int freeBottom = free.y() + free.height();

    // A tray in a strip reserved at the left or right edge (a vertical panel): the panel goes
    // beside the strip, not under the icon, where the window manager would push it over the
    // icon. A bar across the top or bottom reserves rows above or below the free area instead,
    // so an icon there lies outside the free area's rows.
    const bool besideRows = centreY >= free.y() && centreY < freeBottom;
    const bool rightStrip = besideRows && anchor.x() >= freeRight;
    const bool leftStrip = besideRows && anchor.x() + anchor.width() <= free.x();
    if (rightStrip || leftStrip) {
        const int x = rightStrip ? std::min(anchor.x(), freeRight) - kGap - width
                                 : std::max(anchor.x() + anchor.width(), free.x()) + kGap;
        const int lowest = freeBottom - kGap - height;
        const int y = std::max(free.y() + kGap, std::min(qRound(centreY - height / 2.0), lowest));
        out.frame = QRect(x, y, width, height);
        return out;
    }

    int x = qRound(centreX - width / 2.0);
    if (x + width > freeRight)
        x = freeRight - width - kGap;
    if (x < free.x())
        x = free.x() + kGap;

    // A tray in the lower half of the screen is in a bottom panel: open upwards.
    out.above = (anchorTop + anchorBottom) / 2.0
        > in.screenGeometry.y() + in.screenGeometry.height() / 2.0;
    int y;
    if (out.above)
        y = std::min(anchorTop, freeBottom) - kGap - height;
    else
        y = std::max(anchorBottom, free.y()) + kGap;
    out.frame = QRect(x, y, width, height);
    return out;
}
