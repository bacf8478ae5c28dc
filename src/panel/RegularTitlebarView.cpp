/*
 * Builds a single row: the heart button and the "Got a second?" text, or the product title in
 * their place, then a stretch, then the gear at the right. Which of the two shows follows the
 * settings' showReviewRequest, read at construction and again on each change. The icons are drawn
 * for the widget's device pixel ratio and redrawn on an appearance change.
 */
#include "panel/RegularTitlebarView.h"

#include "core/AppSettings.h"
#include "panel/Icons.h"
#include "panel/PanelButton.h"
#include "panel/PanelText.h"
#include "panel/ReviewLink.h"
#include "panel/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// w with extra space on its edges, as one item of a row.
QWidget *padded(QWidget *w, const QMargins &margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(w);
    return box;
}

} // namespace

RegularTitlebarView::RegularTitlebarView(AppSettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("regularTitlebar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(Theme::defaultSpacing);

    m_heartButton = new PanelButton(this);
    m_heartButton->setObjectName(QStringLiteral("reviewButton"));
    m_heartButton->setAccessibleName(tr("Leave a Review"));
    // The heart sits in a padded box, and that box, not the button, is what refresh shows and
    // hides.
    m_heart = padded(m_heartButton, QMargins(0, 10, 0, 0), this);
    row->addWidget(m_heart, 0, Qt::AlignVCenter);

    m_reviewText = new PanelText(
        tr("Got a second?"), Theme::font(10, QFont::Light), PanelText::Tone::standard, 0.7, this);
    m_reviewText->setObjectName(QStringLiteral("reviewText"));
    m_reviewText->setContentsMargins(0, 12, 0, 0);
    row->addWidget(m_reviewText, 0, Qt::AlignVCenter);

    m_title = new PanelText(
        tr("Lanterly"), Theme::font(12, QFont::Bold), PanelText::Tone::standard, 0.7, this);
    m_title->setObjectName(QStringLiteral("productTitle"));
    m_title->setContentsMargins(0, 12, 0, 0);
    row->addWidget(m_title, 0, Qt::AlignVCenter);

    // The stretch takes all spare width, which pushes the gear to the right edge.
    row->addStretch(1);

    m_gear = new PanelButton(this);
    m_gear->setObjectName(QStringLiteral("gearButton"));
    m_gear->setAccessibleName(tr("Settings"));
    row->addWidget(padded(m_gear, QMargins(0, 10, 10, 0), this), 0, Qt::AlignVCenter);

    updateIcons();
    // leaveReview is given the settings, so it also clears showReviewRequest; the change signal
    // then hides the heart through refresh.
    connect(m_heartButton, &QPushButton::clicked, this,
        [this] { leaveReview(m_settings->preferences(), m_settings); });
    connect(m_gear, &QPushButton::clicked, this, &RegularTitlebarView::settingsAction);
    connect(settings, &AppSettings::showReviewRequestChanged, this, &RegularTitlebarView::refresh);
    refresh();
}

void RegularTitlebarView::refresh()
{
    const bool review = m_settings->showReviewRequest();
    m_heart->setVisible(review);
    m_reviewText->setVisible(review);
    m_title->setVisible(!review);
}

void RegularTitlebarView::updateIcons()
{
    const qreal dpr = devicePixelRatioF();
    const QPixmap heart = Icons::invertedHeart(14, dpr);
    m_heartButton->setIcon(heart);
    // The icon size is read back from the pixmap in device-independent pixels, so a pixmap drawn
    // at a ratio of 2.0 still shows at its logical size.
    m_heartButton->setIconSize(heart.deviceIndependentSize().toSize());
    const QColor tint = Theme::primary(Theme::schemeOf(this), 0.7);
    // The gear is tinted with the scheme's primary colour, so it has to be redrawn when the
    // appearance changes.
    m_gear->setIcon(Icons::gear(tint, 14, dpr));
    m_gear->setIconSize(QSize(14, 14));
}

void RegularTitlebarView::changeEvent(QEvent *event)
{
    if (Theme::isAppearanceChange(event))
        updateIcons();
    QWidget::changeEvent(event);
}

void RegularTitlebarView::settingsAction()
{
    emit closePanelRequested();
    emit showSettingsRequested();
    emit closePanelRequested();
}
