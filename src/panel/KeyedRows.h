#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

// The rows of a list, kept by key across refreshes: a refresh updates the rows whose key
// stays, makes rows for new keys, deletes the rows whose key went and lays them out in the new
// order. A row, and whatever the user is doing in it (a drag, an open popover), survives a poll.
// The keyboard's Tab goes through the rows in the order they are shown.
//
//   rows.begin();
//   for (record : records) rows.add(record.id, [&](Row *r) { r->set(record); },
//                                   [&] { return new Row(record, parent); });
//   rows.finish(layout);
template<typename Row> class KeyedRows
{
public:
    void begin()
    {
        m_next.clear();
        m_nextOrder.clear();
        m_seen.clear();
    }

    // The row of id; a repeated id gets a row of its own for each occurrence.
    template<typename Update, typename Make> void add(const QString &id, Update update, Make make)
    {
        const int n = m_seen[id]++;
        const QString key = n == 0 ? id : id + QChar(0x1f) + QString::number(n);
        Row *row = m_rows.take(key);
        if (row)
            update(row);
        else
            row = make();
        m_next.insert(key, row);
        m_nextOrder.append(row);
    }

    // Deletes the rows not added since begin() and lays the others out in the order added,
    // from layout position first on.
    void finish(QBoxLayout *layout, int first = 0)
    {
        for (Row *gone : std::as_const(m_rows)) {
            layout->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        m_rows = m_next;
        if (m_nextOrder != m_order) {
            for (Row *row : std::as_const(m_nextOrder))
                layout->removeWidget(row);
            for (qsizetype i = 0; i < m_nextOrder.size(); ++i) {
                layout->insertWidget(first + int(i), m_nextOrder[i]);
                m_nextOrder[i]->show();
            }
            m_order = m_nextOrder;
            orderTabs();
        }
    }

    // The rows from top to bottom.
    const QList<Row *> &order() const { return m_order; }

private:
    // Puts the rows' focusable controls into the focus chain one row after the other, each
    // row's in the order it has them.
    void orderTabs()
    {
        if (m_order.isEmpty())
            return;
        QWidget *window = m_order.first()->window();
        const QSet<const QWidget *> rows(m_order.cbegin(), m_order.cend());
        QHash<const QWidget *, QList<QWidget *>> controls;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus))
                continue;
            for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
                if (rows.contains(p)) {
                    controls[p].append(w);
                    break;
                }
        }
        QWidget *previous = nullptr;
        for (Row *row : std::as_const(m_order))
            for (QWidget *w : controls.value(row)) {
                if (previous)
                    QWidget::setTabOrder(previous, w);
                previous = w;
            }
    }

    QHash<QString, Row *> m_rows;
    QList<Row *> m_order;
    QHash<QString, Row *> m_next;
    QList<Row *> m_nextOrder;
    QHash<QString, int> m_seen;
};
