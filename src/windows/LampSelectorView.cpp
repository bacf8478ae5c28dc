#include "windows/LampSelectorView.h"

#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/Ordering.h"
#include "platform/gui/Divider.h"
#include "windows/LampPreferenceToggle.h"
#include "windows/Panes.h"
#include "windows/SettingsContainer.h"
#include "windows/SwitchToggle.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kRowHeight = 30;
constexpr int kFewestRows = 4; // shown where the screen is short

// Draws a row of the list without a check box of its own: the row's switch shows whether the
// item is checked.
class SwitchRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
};

// The list of lights. Rows are dragged within the list only: a drag carries the rows and a
// token of the list it started from, and only that list takes the drop. The drop moves
// nothing itself but reports the move; the owner rebuilds the rows from its reordered copy.
class LampList final : public QListWidget
{
public:
    std::function<void(const QList<int> &, int)> onMove;

    explicit LampList(QWidget *parent)
        : QListWidget(parent)
        , m_token(QUuid::createUuid().toByteArray())
    {
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDropIndicatorShown(true);
        setUniformItemSizes(true);
        setAlternatingRowColors(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }

protected:
    // Space checks or unchecks the current item, as it would a check box. (The view leaves
    // the key to the row's widget, which takes no focus.)
    void keyPressEvent(QKeyEvent *event) override
    {
        QListWidgetItem *item = currentItem();
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)
            && !(event->modifiers() & ~Qt::KeypadModifier) && item
            && (item->flags() & Qt::ItemIsUserCheckable)) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
        QListWidget::keyPressEvent(event);
    }

    QStringList mimeTypes() const override
    {
        return QListWidget::mimeTypes() << QString::fromLatin1(kRowsMimeType);
    }

    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        QMimeData *data = QListWidget::mimeData(items);
        if (!data)
            data = new QMimeData;
        QByteArray rows = m_token;
        for (QListWidgetItem *item : items)
            rows += ' ' + QByteArray::number(row(item));
        data->setData(QString::fromLatin1(kRowsMimeType), rows);
        return data;
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (draggedRows(event).isEmpty())
            event->ignore();
        else if (event->source() == this)
            QListWidget::dragEnterEvent(event);
        else
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (draggedRows(event).isEmpty())
            event->ignore();
        else if (event->source() == this)
            QListWidget::dragMoveEvent(event);
        else
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent *event) override
    {
        const QList<int> sources = draggedRows(event);
        if (sources.isEmpty()) {
            event->ignore();
            return;
        }
        // Nothing for the drag to remove afterwards: the rows are rebuilt from the move.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        stopAutoScroll();
        setState(QAbstractItemView::NoState);
        viewport()->update();
        if (onMove)
            onMove(sources, destinationRow(event->position().toPoint()));
    }

private:
    static constexpr char kRowsMimeType[] = "application/x-lanterly-light-rows";

    // The rows a drag from this list carries; none for anything else.
    QList<int> draggedRows(const QDropEvent *event) const
    {
        const QMimeData *data = event->mimeData();
        if (!data)
            return {};
        const QList<QByteArray> parts = data->data(QString::fromLatin1(kRowsMimeType)).split(' ');
        if (parts.size() < 2 || parts.first() != m_token)
            return {};
        QList<int> rows;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            bool ok = false;
            const int r = parts.at(i).toInt(&ok);
            if (!ok || r < 0 || r >= count())
                return {};
            rows.append(r);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The row before which the dropped rows go: above the middle of a row, that row; below it,
    // the next one; under the last row, the end.
    int destinationRow(QPoint pos) const
    {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return count();
        const QRect rect = visualRect(index);
        return pos.y() < rect.center().y() ? index.row() : index.row() + 1;
    }

    QByteArray m_token;
};

// The Lights pane. Built once at start-up, before any light is known; its copy of the
// lights is taken afresh, in the stored order, each time the pane comes on screen.
class LightsPane final : public QWidget
{
public:
    explicit LightsPane(AppSettings *settings)
        : m_settings(settings)
        , m_selector(new LampSelectorView(settings->preferences(), currentLights()))
    {
        setObjectName(QStringLiteral("lightsPane"));
        auto *container = new SettingsContainer(450, this);
        container->addSection(QString(), m_selector);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(container);
        // An open panel leaves the light out, or lists it again, at once.
        connect(m_selector, &LampSelectorView::lightHiddenChanged, settings,
            &AppSettings::lightVisibilityChanged);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!event->spontaneous())
            m_selector->setLights(currentLights());
    }

private:
    QList<HueLight> currentLights() const
    {
        return m_settings ? orderedLights(m_settings->preferences(), m_settings->lights())
                          : QList<HueLight>();
    }

    QPointer<AppSettings> m_settings;
    LampSelectorView *m_selector;
};

} // namespace

LampSelectorView::LampSelectorView(
    Preferences &prefs, const QList<HueLight> &lights, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_lights(lights)
{
    setObjectName(QStringLiteral("lampSelectorView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto *heading = new QLabel(tr("Which lights do you want to control?"), this);
    heading->setObjectName(QStringLiteral("lampSelectorHeading"));

    auto *list = new LampList(this);
    list->setObjectName(QStringLiteral("lampList"));
    list->setAccessibleName(heading->text());
    list->onMove = [this](const QList<int> &sources, int destination) {
        const QPointer<LampSelectorView> self(this);
        UI([self, sources, destination] {
            if (self)
                self->moveLights(sources, destination);
        });
    };
    m_list = list;
    m_list->setItemDelegate(new SwitchRowDelegate(m_list));
    // An item checked or unchecked from the keyboard (Space) or by assistive technology
    // switches its light as the switch does.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (LampPreferenceToggle *toggle = toggleAt(m_list->row(item))) {
            const bool hidden = item->checkState() != Qt::Checked;
            if (toggle->lightHidden() != hidden)
                toggle->setLightHidden(hidden);
        }
    });
    // The selected row's switch is drawn for the highlight behind it.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        for (int row = 0; row < m_list->count(); ++row)
            if (LampPreferenceToggle *toggle = toggleAt(row))
                toggle->toggle()->setOnHighlight(m_list->item(row)->isSelected());
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(heading, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(new Divider(this));
    layout->addSpacing(10);
    layout->addWidget(m_list, 1);
    // The rows get 30 each of the height, everything else 100 together: the room under the
    // list makes up the rest of the 100.
    const int above = heading->sizeHint().height() + 10 + 1 + 10;
    layout->addSpacing(std::max(0, 100 - above));

    rebuild();
}

int LampSelectorView::heightFor(qsizetype lightCount)
{
    return int(std::min<qsizetype>(lightCount * 30 + 100, 600));
}

void LampSelectorView::setLights(const QList<HueLight> &lights)
{
    m_lights = lights;
    rebuild();
}

LampPreferenceToggle *LampSelectorView::toggleAt(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? qobject_cast<LampPreferenceToggle *>(m_list->itemWidget(item)) : nullptr;
}

void LampSelectorView::moveLights(const QList<int> &sources, int destination)
{
    QList<int> rows;
    for (int row : sources)
        if (row >= 0 && row < m_lights.size() && !rows.contains(row))
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    destination = std::clamp(destination, 0, int(m_lights.size()));

    QList<HueLight> moved;
    QList<HueLight> rest;
    for (int i = 0; i < m_lights.size(); ++i)
        (rows.contains(i) ? moved : rest).append(m_lights.at(i));
    const auto before = std::count_if(
        rows.cbegin(), rows.cend(), [destination](int row) { return row < destination; });
    const qsizetype at = destination - before;
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(at + i, moved.at(i));
    m_lights = rest;
    saveDeviceOrder(m_prefs, m_lights);

    const int current = rows.isEmpty() ? -1 : int(at);
    rebuild();
    m_list->setCurrentRow(current);
}

void LampSelectorView::rebuild()
{
    m_list->clear();
    for (const HueLight &light : std::as_const(m_lights)) {
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(0, kRowHeight));
        // Rows are moved by dragging, never dropped onto. Each is checked while its light is
        // listed in the panel: the item is the switch to a screen reader and to the keyboard.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
            | Qt::ItemIsUserCheckable);
        // The row draws no text of its own (its widget does): name it for a screen reader.
        item->setData(Qt::AccessibleTextRole, light.name);
        auto *row = new LampPreferenceToggle(m_prefs, light.unique_id, light.name);
        item->setCheckState(row->lightHidden() ? Qt::Unchecked : Qt::Checked);
        connect(row, &LampPreferenceToggle::lightHiddenChanged, this, &LampSelectorView::syncRows);
        m_list->setItemWidget(item, row);
    }
    // As tall as the rule says, and shorter (down to a few rows; the list scrolls) where the
    // screen has not that much room.
    const int height = heightFor(m_lights.size());
    setMinimumHeight(std::min(height, heightFor(kFewestRows)));
    setMaximumHeight(height);
    updateGeometry();
}

QSize LampSelectorView::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), heightFor(m_lights.size()));
}

void LampSelectorView::syncRows(const QString &preferenceKey)
{
    for (int row = 0; row < m_list->count(); ++row)
        if (LampPreferenceToggle *toggle = toggleAt(row);
            toggle && toggle->preferenceKey() == preferenceKey) {
            toggle->reload();
            m_list->item(row)->setCheckState(toggle->lightHidden() ? Qt::Unchecked : Qt::Checked);
        }
    emit lightHiddenChanged();
}

QWidget *makeLightsPane(AppSettings *settings)
{
    return new LightsPane(settings);
}
