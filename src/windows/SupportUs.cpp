/*
 * Builds the pane that asks for a review instead of a donation. SupportUs stacks a large centred
 * title, a wrapped centred message and an enlarged default button, with equal stretches above and
 * below so the block sits in the middle of its height. The button's click passes the Preferences
 * reference to leaveReview(). makeSupportPane() puts one such view into a SettingsContainer as an
 * unlabelled, full-width section of fixed height.
 */
#include "windows/SupportUs.h"

#include "core/AppSettings.h"
#include "panel/ReviewLink.h"
#include "platform/Preferences.h"
#include "windows/Panes.h"
#include "windows/SettingsContainer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SupportUs::SupportUs(Preferences &prefs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("supportUs"));

    auto *title = new QLabel(tr("Keep the Lights On"), this);
    title->setObjectName(QStringLiteral("supportTitle"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2.0);
    large.setWeight(QFont::Normal);
    title->setFont(large);
    title->setAlignment(Qt::AlignCenter);

    auto *text = new QLabel(tr("My core goal is to keep this app free. However, some of you kind "
                               "people continue to reach out, asking to donate. A nice review is "
                               "free, and is always going to make my day. Thank you!"),
        this);
    text->setObjectName(QStringLiteral("supportText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The wrapped text may grow taller but never gets shorter than its hint.
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto *review = new QPushButton(tr("Leave a Review"), this);
    review->setObjectName(QStringLiteral("leaveReviewButton"));
    // The large control size: more room around the title than a regular button.
    QFont buttonFont = review->font();
    buttonFont.setPointSizeF(buttonFont.pointSizeF() * 1.15);
    review->setFont(buttonFont);
    // Read after the larger font is set, so the extra 8 and 24 pixels are added to the enlarged
    // hint.
    review->setMinimumHeight(review->sizeHint().height() + 8);
    review->setMinimumWidth(review->sizeHint().width() + 24);
    review->setDefault(true);
    // The lambda holds prefs by reference, so the Preferences object must outlive this widget.
    connect(review, &QPushButton::clicked, this, [&prefs] { leaveReview(prefs); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(text);
    layout->addSpacing(15);
    layout->addWidget(review, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addStretch(1);
}

QWidget *makeSupportPane(AppSettings *settings)
{
    auto *pane = new SettingsContainer(450);
    pane->setObjectName(QStringLiteral("supportPane"));
    auto *support = new SupportUs(settings->preferences());
    support->setFixedHeight(300);
    // Expanding horizontally makes addSection() let it fill the content column; the empty label
    // hides column 0.
    support->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pane->addSection(QString(), support);
    return pane;
}
