#include "panel/SceneButton.h"

#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"
#include "panel/PanelText.h"
#include "panel/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kSidePadding = 8;
} // namespace

SceneButton::SceneButton(const QString &sceneName, double opacity, QWidget *parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
    setFixedWidth(180);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
    auto *layout = new QVBoxLayout(this);
    // 10 above and below the text, and room at the sides so that a wrapping name does not
    // touch the tile's edges.
    layout->setContentsMargins(kSidePadding, 10, kSidePadding, 10);
    m_text = new PanelText(sceneName, Theme::font(12), PanelText::Tone::standard, 1.0, this);
    m_text->setObjectName(QStringLiteral("sceneName"));
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_text);
}

QString SceneButton::sceneName() const
{
    return m_text->text();
}

void SceneButton::setSceneName(const QString &name)
{
    m_text->setText(name);
}

void SceneButton::setBackgroundOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QColor SceneButton::tileColor(ColorScheme scheme)
{
    // Black (dark appearance) or white (light) is barely different from the popover's own
    // background at 0.2 opacity, so it is moved in lightness just far enough for the tile to
    // show an edge at its resting opacity; the hover's 0.5 then stands out from that.
    const QColor tile = scheme == ColorScheme::dark ? Theme::grey(0) : Theme::grey(1);
    return Theme::visibleAgainst(tile, Theme::popoverBackground(scheme), 0.2);
}

void SceneButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::withOpacity(tileColor(Theme::schemeOf(this)), m_opacity));
    FocusRing::paint(p, this, QRectF(rect()), 0, FocusRing::On::popover);
}

void SceneButton::enterEvent(QEnterEvent *event)
{
    setBackgroundOpacity(0.5);
    QWidget::enterEvent(event);
}

void SceneButton::leaveEvent(QEvent *event)
{
    setBackgroundOpacity(0.2);
    QWidget::leaveEvent(event);
}

void SceneButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void SceneButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void SceneButton::keyPressEvent(QKeyEvent *event)
{
    if (PanelKeys::activates(event)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
