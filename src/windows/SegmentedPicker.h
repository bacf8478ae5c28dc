#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// A row of joined segments of which at most one is selected, each standing for a value.
// A value that no segment stands for shows no segment selected.
class SegmentedPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

    // Appends a segment; objectName names its button.
    QToolButton *addSegment(
        const QString &title, const QVariant &value, const QString &objectName = QString());

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);

signals:
    // The user picked the segment of value.
    void activated(const QVariant &value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QList<QVariant> m_values;
    QVariant m_value;
};
