#include "panel/PanelButton.h"

#include "panel/PanelKeys.h"

PanelButton::PanelButton(QWidget *parent)
    : QPushButton(parent)
{
}

PanelButton::PanelButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

void PanelButton::keyPressEvent(QKeyEvent *event)
{
    // Space (and Select) stay the button's own: it presses on the key's release.
    if (PanelKeys::activates(event) && event->key() != Qt::Key_Space
        && event->key() != Qt::Key_Select) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
