#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

// What the desktop tells us when the panel is about to open. All rectangles are global,
// in device-independent pixels.
struct PanelPlacementInput
{
    // The tray icon's rectangle. XEmbed trays report it; StatusNotifierItem trays do not
    // (empty rectangle).
    QRect iconGeometry;
    // Where the pointer was when the icon was clicked: stands for the icon when its rectangle
    // is unknown.
    std::optional<QPoint> pointer;
    // The screen under the icon (or pointer): its full rectangle and the part that panels and
    // docks leave free.
    QRect screenGeometry;
    QRect availableGeometry;
    int panelWidth = 0;
    // Height the panel should open at; 0 or less means 280.
    qint64 preferredHeight = 0;
};

// Where the panel window goes.
struct PanelPlacement
{
    QRect frame;
    bool centred = false; // neither the icon nor the pointer is known
    bool above = false; // the icon sits in the lower half of the screen
};

// The panel opens centred under the icon with its top edge 5 px below the icon (or below the
// bar holding it, when the free area starts lower), and 5 px above it instead when the icon is
// in the lower half of the screen. A panel that would pass the right edge of the free area
// ends 5 px inside it; one that would start left of the free area starts 5 px inside it.
// Beside a vertical tray (the icon in a strip reserved at the left or right edge) the panel
// opens 5 px beside the strip instead, centred on the icon's height and kept 5 px inside the
// free area's top and bottom. Without icon and pointer the panel is centred in the free area.
PanelPlacement placePanel(const PanelPlacementInput &in);
