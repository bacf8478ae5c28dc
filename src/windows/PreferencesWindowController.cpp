#include "PreferencesWindowController.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kContentWidth = 600;

QIcon paneIcon(int index)
{
    QStyle *style = QApplication::style();
    switch (index) {
    case 0:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case 1:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 2:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    case 3:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    default:
        return style->standardIcon(QStyle::SP_DialogYesButton);
    }
}
} // namespace

QStringList PreferencesWindowController::paneTitles()
{
    return {tr("Connection"), tr("Advanced"), tr("Lights"), tr("Hotkeys"), tr("Forever Free")};
}

PreferencesWindowController::PreferencesWindowController(QObject *parent)
    : QObject(parent)
    , m_window(new QWidget(nullptr, Qt::Window))
{
    m_window->setObjectName(QStringLiteral("preferencesWindow"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(m_window);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_paneActions = new QActionGroup(m_window);
    m_paneActions->setExclusive(true);
    m_stack = new QStackedWidget(m_window);
    m_stack->setFixedWidth(kContentWidth);

    const QStringList titles = paneTitles();
    for (int i = 0; i < titles.size(); ++i) {
        QAction *action = m_toolBar->addAction(paneIcon(i), titles.at(i));
        action->setCheckable(true);
        m_paneActions->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { showPane(Pane(i)); });
        auto *page = new QWidget(m_stack);
        page->setMinimumHeight(200);
        m_stack->addWidget(page);
    }

    layout->addWidget(m_toolBar);
    layout->addWidget(m_stack);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    showPane(Pane::Connection);
}

PreferencesWindowController::~PreferencesWindowController()
{
    delete m_window;
}

void PreferencesWindowController::showWindow()
{
    showPane(Pane::Connection);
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
    m_paneActions->actions().at(index)->setChecked(true);
    m_window->setWindowTitle(paneTitles().at(index));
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
    const Pane current = currentPane();
    QWidget *old = m_stack->widget(index);
    m_stack->insertWidget(index, widget);
    m_stack->removeWidget(old);
    delete old;
    showPane(current);
}

QWidget *PreferencesWindowController::paneWidget(Pane pane) const
{
    return m_stack->widget(int(pane));
}
