/*
 * Lays out the welcome title bar: a column holding the title and a row with the settings button,
 * plus a quit button placed by hand over that column. Each resize repositions the quit button, and
 * each appearance change redraws its icon in the primary colour of the current scheme. A click
 * opens a quit confirmation that, when accepted, runs the replaceable terminate callback.
 */
#include "panel/WelcomeTitlebarView.h"

#include "panel/Icons.h"
#include "panel/PanelButton.h"
#include "panel/PanelText.h"
#include "panel/QuitConfirmation.h"
#include "panel/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

WelcomeTitlebarView::WelcomeTitlebarView(QWidget *parent)
    : QWidget(parent)
    , terminate([] { QApplication::quit(); })
{
    setObjectName(QStringLiteral("welcomeTitlebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::defaultSpacing);

    m_title = new PanelText(
        tr("Lanterly"), Theme::font(12, QFont::Bold), PanelText::Tone::standard, 0.7, this);
    m_title->setObjectName(QStringLiteral("productTitle"));
    m_title->setContentsMargins(10, 13, 0, 0);
    column->addWidget(m_title);

    auto *settingsRow = new QHBoxLayout;
    settingsRow->setContentsMargins(10, 10, 0, 15);
    m_settingsButton = new PanelButton(tr("Settings"), this);
    m_settingsButton->setObjectName(QStringLiteral("welcomeSettingsButton"));
    settingsRow->addWidget(m_settingsButton);
    settingsRow->addStretch(1);
    column->addLayout(settingsRow);

    // Laid over the column, not in it: see placeQuitButton().
    m_quit = new PanelButton(this);
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setAccessibleName(tr("Quit App"));
    m_quit->setFixedHeight(20);
    // updateIcons() sets the icon on m_quit, so it can only run once the button exists.
    updateIcons();

    connect(
        m_settingsButton, &QPushButton::clicked, this, &WelcomeTitlebarView::showSettingsRequested);
    connect(m_quit, &QPushButton::clicked, this, &WelcomeTitlebarView::askToQuit);
}

void WelcomeTitlebarView::placeQuitButton()
{
    // Centred on the title column, then drawn 30 points higher, at the trailing edge less
    // 10 points.
    const QSize size(m_quit->sizeHint().width(), 20);
    // Example: at a height of 100, (100 - 20) / 2 - 30 = 10; at a height of 60 the result would be
    // -10, and qMax keeps the button at 0.
    const int y = qMax(0, (height() - size.height()) / 2 - 30);
    m_quit->setGeometry(width() - 10 - size.width(), y, size.width(), size.height());
    // The button overlaps the column's widgets, so it is raised to stay above them.
    m_quit->raise();
}

void WelcomeTitlebarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeQuitButton();
}

void WelcomeTitlebarView::updateIcons()
{
    const QColor color = Theme::primary(Theme::schemeOf(this));
    m_quit->setIcon(Icons::xmarkCircle(color, 12, devicePixelRatioF()));
    m_quit->setIconSize(QSize(12, 12));
}

void WelcomeTitlebarView::changeEvent(QEvent *event)
{
    // The icon is a rendered pixmap in a fixed colour, so it must be drawn again whenever the
    // inherited palette may have turned dark or light.
    if (Theme::isAppearanceChange(event))
        updateIcons();
    QWidget::changeEvent(event);
}

void WelcomeTitlebarView::askToQuit()
{
    // A second click while the dialog is up does nothing, so at most one confirmation is open at a
    // time.
    if (showingAlert())
        return;
    // terminate is checked at the moment the user confirms, because it may have been cleared by
    // then.
    m_alert = openQuitConfirmation(this, [this] {
        if (terminate)
            terminate();
    });
}
