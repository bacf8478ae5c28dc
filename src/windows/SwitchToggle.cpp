/*
 * Implements a painted on/off switch on QAbstractButton's checkable state. m_position, from 0 to
 * 1, is what paintEvent() draws. A click goes through nextCheckState(), which lets the base class
 * toggle and then animates m_position with m_slide. setChecked() from code lands in
 * checkStateSet(), which jumps straight to the end. The widget also publishes a firstBaseline
 * property from its font so SettingsContainer can line a label up with it.
 */
#include "windows/SwitchToggle.h"

#include "panel/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 20;
constexpr int kKnobInset = 2;
constexpr int kSlideMs = 120;
} // namespace

SwitchToggle::SwitchToggle(QWidget *parent)
    : QAbstractButton(parent)
    , m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toDouble();
        update();
    });
    // Set once here; changeEvent() keeps it current when the font changes.
    updateBaseline();
}

SwitchToggle::~SwitchToggle() = default;

QSize SwitchToggle::sizeHint() const
{
    // Room for the focus ring around the track.
    return {kTrackWidth + 4, kTrackHeight + 4};
}

bool SwitchToggle::hitButton(const QPoint &pos) const
{
    // The whole widget, margin included, takes the press, not only the track.
    return rect().contains(pos);
}

void SwitchToggle::checkStateSet()
{
    // Set from code (a binding): show the new state without a slide.
    m_slide->stop();
    m_position = isChecked() ? 1.0 : 0.0;
    update();
}

void SwitchToggle::nextCheckState()
{
    QAbstractButton::nextCheckState();
    startSlide();
}

void SwitchToggle::startSlide()
{
    const double target = isChecked() ? 1.0 : 0.0;
    m_slide->stop();
    // An invisible switch cannot show a slide, so it jumps to the end.
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starting from the painted position lets a click during a slide reverse it smoothly instead
    // of snapping back.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

void SwitchToggle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateBaseline();
    QAbstractButton::changeEvent(event);
}

void SwitchToggle::updateBaseline()
{
    const QFontMetrics fm = fontMetrics();
    // With a hint height of 24, font height 16 and ascent 12: (24 - 16) / 2 + 12 = 16.
    setProperty("firstBaseline", (sizeHint().height() - fm.height()) / 2 + fm.ascent());
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QRectF track(
        (width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const double radius = kTrackHeight / 2.0;
    const bool enabled = isEnabled();

    // Track: a neutral groove when off, the highlight colour when on, blended while sliding.
    const bool darkWindow = Theme::isDark(this);
    QColor off = darkWindow ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 45);
    QColor on = pal.color(m_onHighlight ? QPalette::HighlightedText : QPalette::Highlight);
    QColor fill;
    // A linear blend channel by channel: at m_position 0.5 each channel lies halfway between off
    // and on.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
        off.greenF() + (on.greenF() - off.greenF()) * m_position,
        off.blueF() + (on.blueF() - off.blueF()) * m_position,
        off.alphaF() + (on.alphaF() - off.alphaF()) * m_position);
    if (!enabled)
        fill.setAlphaF(fill.alphaF() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.55);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }

    // Knob with a soft shadow.
    const double knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 16 across with 16 of travel: at m_position 0.5 its left edge sits 2 + 8 pixels
    // into the track.
    const double travel = kTrackWidth - 2 * kKnobInset - knob;
    const QRectF knobRect(
        track.left() + kKnobInset + travel * m_position, track.top() + kKnobInset, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, isDown() ? 60 : 40));
    p.drawEllipse(knobRect.translated(0, 0.8).adjusted(-0.3, -0.3, 0.3, 0.3));
    QColor knobColour = enabled ? QColor(255, 255, 255) : QColor(235, 235, 235);
    if (m_onHighlight)
        knobColour = Theme::over(pal.color(QPalette::Highlight), m_position, knobColour);
    p.setBrush(knobColour);
    p.drawEllipse(knobRect);
}

void SwitchToggle::setOnHighlight(bool onHighlight)
{
    // Repaints only on a real change.
    if (onHighlight == m_onHighlight)
        return;
    m_onHighlight = onHighlight;
    update();
}
