#pragma once

// What assistive technology (a screen reader over AT-SPI) is told about the panel's drawn
// controls, which have no platform widget behind them: each shows itself as what it is (a tab,
// a toggle with its state, a slider with its value and range, a colour chooser, a button, a
// text) under the accessible name its owner gives it.
class QAccessibleInterface;
class QWidget;

namespace PanelAccessibility {

// Adds the panel's interfaces to Qt's accessibility factories; the controls call it as they are
// built, and only the first call does anything.
void install();

// A control a reader is to know as one of a row of tabs, also outside the panel (the settings
// window's pane buttons): pressed through press, selected while selected says so, named by its
// accessible name.
QAccessibleInterface *tab(
    QWidget *widget, bool (*selected)(const QWidget *), void (*press)(QWidget *));
// Tells a reader that widget became, or stopped being, the selected one of its row.
void selectionChanged(QWidget *widget);

} // namespace PanelAccessibility
