#pragma once

// What assistive technology (a screen reader over AT-SPI) is told about the panel's drawn
// controls, which have no platform widget behind them: each shows itself as what it is (a tab,
// a toggle with its state, a slider with its value and range, a colour chooser, a button, a
// text) under the accessible name its owner gives it.
namespace PanelAccessibility {

// Adds the panel's interfaces to Qt's accessibility factories; the controls call it as they are
// built, and only the first call does anything.
void install();

} // namespace PanelAccessibility
