#pragma once

#include <QKeyEvent>

// The keys that act on a focused control of the panel, as a press of the platform's buttons.
namespace PanelKeys {

inline bool activates(const QKeyEvent *event)
{
    if (event->modifiers() & ~(Qt::KeypadModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// The step an arrow key asks for along a control's horizontal axis: −1, +1 or 0 (no arrow).
// Up counts as a rise, like Right, on the one-dimensional controls.
inline int horizontalStep(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return -1;
    case Qt::Key_Right:
    case Qt::Key_Up:
        return 1;
    default:
        return 0;
    }
}

} // namespace PanelKeys
