#pragma once

#include <QWidget>

// The small caption above a block of the rooms list ("ZONES", "ROOMS"), with a faint rule
// along its bottom edge.
class SectionHeaderLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeaderLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
