#pragma once

#include <QWidget>

// A one-pixel horizontal rule in the window's separator colour, as wide as its layout gives
// it.
class Divider final : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
