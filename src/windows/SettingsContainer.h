#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

// The body of a settings pane: sections top to bottom, each one row of a label and its
// content. The labels share one column, right-aligned against the content and as wide as the
// widest label (nothing when every label is empty); a section's content views stack
// vertically, leading-aligned (a view that expands horizontally takes the column's width);
// label and content line up on their first text baselines. The rows are contentWidth wide
// with 30 px beside them and 20 px above and below, and nothing draws a rule under a
// section unless addDivider() asks for one.
//
//   auto *pane = new SettingsContainer(450);
//   pane->addSection(tr("Show Zones"), new SwitchToggle);
//   pane->addDivider();
//   pane->addSection(tr("Get Support"),
//       {SettingsContainer::padded(help, {10, 0, 0, 5}), SettingsContainer::padded(feedback, {10,
//       0, 0, 0})});
//   pane->addSection(QString(), new HotkeyView(...)); // one full-width section, no label
//
// Baselines: a widget may state its own first baseline (pixels from its top) in the dynamic
// int property "firstBaseline"; labels, buttons, line edits and other one-line controls are
// measured from their font; a widget with a box layout takes the first visible item's.
class SettingsContainer final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsContainer(int contentWidth = 450, QWidget *parent = nullptr);

    int contentWidth() const { return m_contentWidth; }

    // Adds a section and returns its index. The container takes the widgets over.
    int addSection(const QString &label, const QList<QWidget *> &content);
    int addSection(const QString &label, QWidget *content)
    {
        return addSection(label, QList<QWidget *> {content});
    }
    // A rule across both columns with room above and below it.
    void addDivider(int paddingAbove = 10, int paddingBelow = 10);

    int sectionCount() const { return int(m_sections.size()); }
    QLabel *sectionLabel(int section) const;
    // The widget holding a section's content stack.
    QWidget *sectionContent(int section) const;

    // widget inside a holder with the given room around it (left, top, right, bottom).
    static QWidget *padded(QWidget *widget, QMargins padding);
    // The y of widget's first text baseline, from its top, as it lays out at its size hint.
    static int firstBaseline(const QWidget *widget);

protected:
    bool event(QEvent *event) override;

private:
    struct Section
    {
        QLabel *label = nullptr;
        QWidget *content = nullptr;
        QVBoxLayout *stack = nullptr;
    };
    void realign();

    int m_contentWidth;
    int m_nextRow = 0;
    QGridLayout *m_grid = nullptr;
    QList<Section> m_sections;
};
