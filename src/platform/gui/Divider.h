#pragma once

#include <QWidget>

// The platform's standard horizontal divider: a one-pixel rule in the separator colour (the
// text colour, faint), as wide as its layout gives it. The panel and the windows draw the same.
class Divider final : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
