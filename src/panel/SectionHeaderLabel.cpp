#include "panel/SectionHeaderLabel.h"

#include "panel/PanelAccessibility.h"

#include "panel/Theme.h"

#include <QFontMetrics>
#include <QPainter>

SectionHeaderLabel::SectionHeaderLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    PanelAccessibility::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SectionHeaderLabel::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(8));
    // The text, then 5 points below it, where the rule lies.
    return {metrics.horizontalAdvance(m_text) + 10, metrics.height() + 5};
}

void SectionHeaderLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont font = Theme::font(8);
    const QFontMetrics metrics(font);
    p.setFont(font);
    // The text colour at 0.4, as dark (or light) as it must be to be read on the panel.
    p.setPen(Theme::readableOn(
        palette().color(QPalette::WindowText), Theme::panelBackground(Theme::schemeOf(this)), 0.4));
    p.drawText(
        QRect(5, 0, width() - 10, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    p.fillRect(
        QRectF(5, height() - 1, width() - 10, 1), Theme::primary(Theme::schemeOf(this), 0.1));
}
