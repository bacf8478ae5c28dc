/*
 * Draws a wrapping text whose line breaks all come from layoutLines, which painting, visibleLines
 * and the height-for-width answer share, so the size measured is the size drawn. The text, font
 * and line-limit setters clear the cached height and ask for a new layout, while tone and
 * alignment only repaint. The height for a given width is cached by inner width until the text
 * changes.
 */
#include "panel/PanelText.h"

#include "panel/PanelAccessibility.h"

#include "panel/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

PanelText::PanelText(QWidget *parent)
    : QWidget(parent)
    , m_font(Theme::font(12))
{
    PanelAccessibility::install();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, so a wrapped text gets the height of its lines at the
    // width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PanelText::PanelText(
    const QString &text, const QFont &font, Tone tone, double opacity, QWidget *parent)
    : PanelText(parent)
{
    // The delegated constructor leaves the height cache empty (width -1), so these members can be
    // assigned directly without calling textChanged.
    m_text = text;
    m_font = font;
    m_tone = tone;
    m_opacity = opacity;
}

void PanelText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    textChanged();
}

void PanelText::setTextFont(const QFont &font)
{
    m_font = font;
    textChanged();
}

void PanelText::setTone(Tone tone, double opacity)
{
    m_tone = tone;
    m_opacity = opacity;
    update();
}

void PanelText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void PanelText::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    textChanged();
}

void PanelText::textChanged()
{
    // Clearing the cached width makes the next heightForWidth call lay the text out again.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

QColor PanelText::color() const
{
    const ColorScheme scheme = Theme::schemeOf(this);
    switch (m_tone) {
    case Tone::primary:
        return Theme::primary(scheme, m_opacity);
    case Tone::warning:
        return Theme::withOpacity(
            scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48), m_opacity);
    case Tone::standard:
        break;
    }
    return Theme::withOpacity(palette().color(QPalette::WindowText), m_opacity);
}

QList<PanelText::Line> PanelText::layoutLines(int width) const
{
    QList<Line> lines;
    const QFontMetricsF metrics(m_font);
    // A zero or negative width is laid out as 1 pixel.
    const double available = qMax(1, width);
    // With a line limit only one line past it is laid out: enough to know that text is cut,
    // however long the text (a name of thousands of characters stays cheap).
    const qsizetype enough = m_maximumLines > 0 ? m_maximumLines + 1 : -1;
    qsizetype cutAt = -1; // where in m_text the last kept line starts, when cut
    qsizetype paragraphStart = 0;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        if (lines.size() == enough)
            break;
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            // With a limit of 2, enough is 3, and cutAt is taken as the second line begins, when
            // the list holds one line. With no limit the test is against -1, and so is never met.
            if (lines.size() == m_maximumLines - 1)
                cutAt = paragraphStart + line.textStart();
            const QString text = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            lines.append({text, metrics.horizontalAdvance(text)});
            any = true;
            if (lines.size() == enough)
                break;
        }
        layout.endLayout();
        // An empty paragraph, such as a blank line or empty text, still takes one empty line, so
        // it keeps its line of height.
        if (!any) {
            if (lines.size() == m_maximumLines - 1)
                cutAt = paragraphStart;
            lines.append({QString(), 0});
        }
        // The +1 steps over the newline that split removed, so paragraphStart stays an index into
        // m_text.
        paragraphStart += paragraph.size() + 1;
    }
    if (m_maximumLines > 0 && lines.size() > m_maximumLines) {
        // Keep the limit and show that text was cut: the last line runs on into the rest of
        // the text (a few lines' worth is plenty to fill it) and ends with an ellipsis.
        Line &last = lines[m_maximumLines - 1];
        QString rest = m_text.mid(cutAt, 1000);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        last.text = metrics.elidedText(rest.trimmed(), Qt::ElideRight, available);
        last.width = metrics.horizontalAdvance(last.text);
        lines.resize(m_maximumLines);
    }
    return lines;
}

QStringList PanelText::visibleLines() const
{
    QStringList out;
    // The lines are laid out at the contents width, as paintEvent does, so these are the lines on
    // screen.
    for (const Line &line : layoutLines(contentsRect().width()))
        out << line.text;
    return out;
}

int PanelText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    if (inner != m_cachedWidth) {
        const QFontMetricsF metrics(m_font);
        // The height is the line count times the line spacing, rounded up: three lines at a
        // spacing of 15.2 give 46.
        m_cachedHeight = int(std::ceil(layoutLines(inner).size() * metrics.lineSpacing()));
        m_cachedWidth = inner;
    }
    return m_cachedHeight + m.top() + m.bottom();
}

QSize PanelText::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetricsF metrics(m_font);
    double widest = 0;
    // The width is that of the widest paragraph unwrapped, so "ab\ncdef" measures "cdef"; the
    // height is then asked for that width.
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
    const int w = int(std::ceil(widest)) + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize PanelText::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetricsF metrics(m_font);
    return {m.left() + m.right() + 1, int(std::ceil(metrics.lineSpacing())) + m.top() + m.bottom()};
}

void PanelText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(color());
    const QRect area = contentsRect();
    const QFontMetricsF metrics(m_font);
    const QList<Line> lines = layoutLines(area.width());
    double y = area.top();
    for (const Line &line : lines) {
        double x = area.left();
        // HCenter is tested before Right, and when neither is set the line stays at the left.
        if (m_alignment & Qt::AlignHCenter)
            x += (area.width() - line.width) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += area.width() - line.width;
        // The text is drawn at its baseline, one ascent below the top of its line.
        p.drawText(QPointF(x, y + metrics.ascent()), line.text);
        y += metrics.lineSpacing();
    }
}

void PanelText::changeEvent(QEvent *event)
{
    if (Theme::isAppearanceChange(event) || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
