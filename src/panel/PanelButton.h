#pragma once

#include <QPushButton>

// A push button of the panel: Return and keypad Enter press it as well as Space, as they press
// every other control of the panel (a push button outside a dialog takes Space only).
class PanelButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit PanelButton(QWidget *parent = nullptr);
    explicit PanelButton(const QString &text, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
