#include "windows/PreferencesWindowController.h"

#include "panel/PanelAccessibility.h"
#include "platform/gui/Divider.h"
#include "windows/SvgIcon.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
constexpr int kPaneCount = 5;
constexpr int kToolIconSize = 24;

// The monochrome drawing at path in one colour, for 1x and 2x screens.
QIcon tintedIcon(const QString &path, const QColor &color)
{
    return svgIcon(path, kToolIconSize, [&color](QImage &image) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    });
}

// The settings tool bar holds the pane buttons, spacers and its own overflow button (a
// subclass of QToolButton, which is left alone).
QAccessibleInterface *paneTabInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("QToolButton")
        || object->metaObject() != &QToolButton::staticMetaObject || !object->parent()
        || object->parent()->objectName() != QLatin1String("preferencesToolBar"))
        return nullptr;
    // A reader says "Connection, tab, selected", where a checkable tool button would be a
    // check box that is checked.
    return PanelAccessibility::tab(
        static_cast<QToolButton *>(object),
        [](const QWidget *w) { return static_cast<const QToolButton *>(w)->isChecked(); },
        [](QWidget *w) { static_cast<QToolButton *>(w)->click(); });
}

const char *const kToolBarStyle = R"(
QToolBar { border: none; spacing: 2px; padding: 4px 8px; }
QToolButton { border: none; border-radius: 6px; padding: 3px 6px; min-width: 60px; }
QToolButton:hover { background: rgba(128, 128, 128, 0.14); }
QToolButton:checked { background: rgba(128, 128, 128, 0.26); }
QToolButton:focus { border: 2px solid palette(highlight); padding: 1px 4px; }
)";
} // namespace

namespace {
// The pane on show, as tall as it asks to be up to a limit (what the screen has room for);
// beyond it the pane scrolls, or, where it can be shorter (a list that scrolls itself), is
// made shorter.
class PaneScroller final : public QScrollArea
{
public:
    explicit PaneScroller(QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("paneScroller"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setHeightLimit(int limit)
    {
        if (limit == m_limit)
            return;
        m_limit = limit;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QWidget *pane = widget();
        if (!pane)
            return {0, 0};
        QSize hint = pane->sizeHint()
                         .expandedTo(pane->minimumSizeHint())
                         .expandedTo(pane->minimumSize())
                         .boundedTo(pane->maximumSize());
        if (pane->hasHeightForWidth())
            hint.setHeight(std::max(pane->heightForWidth(hint.width()), pane->minimumHeight()));
        if (m_limit > 0 && hint.height() > m_limit) {
            // Made shorter as far as it goes; a scroll bar beside it for the rest.
            const int least
                = pane->hasHeightForWidth() ? hint.height() : pane->minimumSizeHint().height();
            if (least > m_limit)
                hint.rwidth() += verticalScrollBar()->sizeHint().width();
            hint.setHeight(m_limit);
        }
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The pane's size changed (a row shown or hidden): so does the window's.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int m_limit = 0; // none
};
} // namespace

// The panes, one shown at a time. Only the pane on show is in the scroller, so the window
// takes that pane's size (a QStackedWidget answers for its largest page).
class PaneStack final : public QWidget
{
public:
    explicit PaneStack(QWidget *parent)
        : QWidget(parent)
        , m_layout(new QVBoxLayout(this))
        , m_scroller(new PaneScroller(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->addWidget(m_scroller);
    }
    void setHeightLimit(int limit) { m_scroller->setHeightLimit(limit); }
    QScrollArea *scroller() const { return m_scroller; }
    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_current; }
    QWidget *widget(int index) const
    {
        return index >= 0 && index < count() ? m_pages.at(index) : nullptr;
    }
    void addWidget(QWidget *page)
    {
        page->setParent(this);
        page->hide();
        m_pages.append(page);
    }
    // Puts page in place of the one at index and returns that one (now without a parent).
    QWidget *replaceWidget(int index, QWidget *page)
    {
        QWidget *old = m_pages.at(index);
        page->setParent(this);
        page->hide();
        m_pages[index] = page;
        if (index == m_current) {
            m_scroller->takeWidget();
            m_current = -1;
            setCurrentIndex(index);
        }
        old->hide();
        old->setParent(nullptr);
        return old;
    }
    void setCurrentIndex(int index)
    {
        if (index == m_current || index < 0 || index >= count())
            return;
        if (QWidget *old = widget(m_current)) {
            m_scroller->takeWidget();
            old->hide();
            old->setParent(this);
        }
        m_current = index;
        m_scroller->setWidget(m_pages.at(index));
        m_pages.at(index)->show();
        m_scroller->updateGeometry();
    }

private:
    QVBoxLayout *m_layout;
    PaneScroller *m_scroller;
    QList<QWidget *> m_pages;
    int m_current = -1;
};

QStringList PreferencesWindowController::paneTitles()
{
    return {tr("Connection"), tr("Advanced"), tr("Lights"), tr("Hotkeys"), tr("Forever Free")};
}

QString PreferencesWindowController::paneIdentifier(Pane pane)
{
    switch (pane) {
    case Pane::Connection:
        return QStringLiteral("general");
    case Pane::Advanced:
        return QStringLiteral("advanced");
    case Pane::Lights:
        return QStringLiteral("lights");
    case Pane::Hotkeys:
        return QStringLiteral("hotkeys");
    case Pane::ForeverFree:
        return QStringLiteral("supportus");
    }
    return {};
}

QString PreferencesWindowController::paneIconPath(Pane pane)
{
    switch (pane) {
    case Pane::Connection:
        return QStringLiteral(":/images/pref_connection.svg");
    case Pane::Advanced:
        return QStringLiteral(":/images/pref_advanced.svg");
    case Pane::Lights:
        return QStringLiteral(":/images/pref_lights.svg");
    case Pane::Hotkeys:
        return QStringLiteral(":/images/pref_hotkeys.svg");
    case Pane::ForeverFree:
        return QStringLiteral(":/images/pref_supportus.svg");
    }
    return {};
}

PreferencesWindowController::PreferencesWindowController(QObject *parent)
    : QObject(parent)
    , m_window(new QWidget(nullptr, Qt::Window))
{
    m_window->setObjectName(QStringLiteral("preferencesWindow"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Before the first pane button exists, so that its interface is the tab's from the start.
    static const bool paneTabsInstalled = [] {
        QAccessible::installFactory(paneTabInterface);
        return true;
    }();
    Q_UNUSED(paneTabsInstalled);
    m_toolBar = new QToolBar(m_window);
    m_toolBar->setObjectName(QStringLiteral("preferencesToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBar->setStyleSheet(QString::fromLatin1(kToolBarStyle));
    m_paneActions = new QActionGroup(m_window);
    m_paneActions->setExclusive(true);
    m_stack = new PaneStack(m_window);
    m_stack->setObjectName(QStringLiteral("preferencesPanes"));

    // The items sit in the middle of the bar.
    auto spacer = [this] {
        auto *w = new QWidget(m_toolBar);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return w;
    };
    m_toolBar->addWidget(spacer());
    const QStringList titles = paneTitles();
    for (int i = 0; i < kPaneCount; ++i) {
        QAction *action = m_toolBar->addAction(titles.at(i));
        action->setObjectName(QStringLiteral("pane_") + paneIdentifier(Pane(i)));
        action->setCheckable(true);
        m_paneActions->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { showPane(Pane(i)); });
        auto *page = new QWidget;
        page->setMinimumSize(450, 200);
        m_stack->addWidget(page);
    }
    m_toolBar->addWidget(spacer());
    // A tool bar's items take no focus of their own: these are the window's pane switcher.
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *button = paneButton(i);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(titles.at(i));
        button->installEventFilter(this);
    }
    tintIcons();
    // One pane needs no tool bar (the list above has five).
    m_toolBar->setVisible(kPaneCount > 1);

    layout->addWidget(m_toolBar);
    layout->addWidget(new Divider(m_window));
    layout->addWidget(m_stack);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_window->installEventFilter(this);
    showPane(Pane::Connection);
}

PreferencesWindowController::~PreferencesWindowController()
{
    delete m_window;
}

QWidget *PreferencesWindowController::paneButton(int index) const
{
    const QList<QAction *> actions = m_paneActions->actions();
    return index >= 0 && index < actions.size() ? m_toolBar->widgetForAction(actions.at(index))
                                                : nullptr;
}

bool PreferencesWindowController::switchPaneByKey(QObject *button, const QKeyEvent *key)
{
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    default:
        return false;
    }
    int index = -1;
    for (int i = 0; i < kPaneCount; ++i)
        if (paneButton(i) == button)
            index = i;
    if (index < 0)
        return false;
    // Round the bar, as the platform's segmented tab bars go.
    const int next = (index + step + kPaneCount) % kPaneCount;
    showPane(Pane(next));
    if (QWidget *target = paneButton(next))
        target->setFocus(Qt::TabFocusReason);
    return true;
}

bool PreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != m_window
        && switchPaneByKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
            tintIcons();
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::ScreenChangeInternal:
            fitToScreen();
            break;
        case QEvent::Resize:
            keepOnScreen();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PreferencesWindowController::fitToScreen()
{
    QScreen *screen = m_window->screen();
    if (!screen)
        return;
    if (screen != m_watchedScreen) {
        if (m_watchedScreen)
            disconnect(m_watchedScreen, nullptr, this, nullptr);
        m_watchedScreen = screen;
        connect(screen, &QScreen::availableGeometryChanged, this,
            &PreferencesWindowController::fitToScreen);
    }
    // The window manager's frame is known once the window is on screen; before that, a
    // title bar's worth is kept free for it.
    int frame = 0;
    if (const QWindow *handle = m_window->windowHandle()) {
        const QMargins margins = handle->frameMargins();
        frame = margins.top() + margins.bottom();
    }
    if (frame == 0 && !m_window->isVisible())
        frame = m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const int chrome = (m_toolBar->isVisible() ? m_toolBar->sizeHint().height() : 0) + 1;
    m_stack->setHeightLimit(std::max(100, screen->availableGeometry().height() - frame - chrome));
}

void PreferencesWindowController::keepOnScreen()
{
    // A pane that makes the window taller must not push its bottom off the screen.
    QScreen *screen = m_window->screen();
    if (!screen || !m_window->isVisible())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    if (frame.bottom() > area.bottom() && frame.top() > area.top())
        m_window->move(m_window->x(),
            m_window->y() - std::min(frame.bottom() - area.bottom(), frame.top() - area.top()));
}

void PreferencesWindowController::tintIcons()
{
    // Drawn in the window's text colour, so they follow a dark or light appearance.
    const QColor ink = m_window->palette().color(QPalette::WindowText);
    const QList<QAction *> actions = m_paneActions->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions.at(i)->setIcon(tintedIcon(paneIconPath(Pane(i)), ink));
}

void PreferencesWindowController::showWindow()
{
    showPane(Pane::Connection);
    fitToScreen();
    // A minimised window stays iconic through show() and raise(): clear the state so the
    // window manager maps it again.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PreferencesWindowController::showPane(Pane pane)
{
    const int index = int(pane);
    if (index < 0 || index >= m_stack->count())
        return;
    m_stack->setCurrentIndex(index);
    const QList<QAction *> actions = m_paneActions->actions();
    const int before = int(actions.indexOf(m_paneActions->checkedAction()));
    actions.at(index)->setChecked(true);
    m_window->setWindowTitle(paneTitles().at(index));
    // A reader hears which tab is selected now (the buttons tell it only that they were
    // checked).
    if (before != index) {
        for (const int i : {before, index})
            if (QWidget *button = paneButton(i))
                PanelAccessibility::selectionChanged(button);
    }
}

PreferencesWindowController::Pane PreferencesWindowController::currentPane() const
{
    return Pane(m_stack->currentIndex());
}

void PreferencesWindowController::setPaneWidget(Pane pane, QWidget *widget)
{
    const int index = int(pane);
    if (index < 0 || index >= m_stack->count() || !widget)
        return;
    delete m_stack->replaceWidget(index, widget);
    showPane(currentPane());
}

QWidget *PreferencesWindowController::paneWidget(Pane pane) const
{
    return m_stack->widget(int(pane));
}
