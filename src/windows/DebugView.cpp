/*
 * Shows the in-app log in a small debug window. DebugLogText wraps the log's entries into lines,
 * keeps only the first m_maxLines of them, and caches that layout for one width. setLines,
 * setMaxLines and font changes clear the cache by setting m_cachedWidth to -1, so the next paint,
 * height query or shownText call lays the text out again. DebugView puts the log in a scroll area
 * between a title and the Send/Close buttons, and refreshes it on every logChanged.
 * showDebugWindow builds a titled top-level window around a DebugView, hands it to the slot, and
 * centres it on the pointer's screen.
 */
#include "windows/DebugView.h"

#include "core/DebugReport.h"

#include "core/AppSettings.h"

#include "panel/Theme.h"
#include "platform/gui/Divider.h"
#include "platform/gui/ScreenWithMouse.h"
#include "windows/Panes.h"
#include "windows/WindowSlot.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
// Right margin of the log. layOut subtracts it from the wrap width.
constexpr int kTrailingPadding = 15;
// The window's fixed size, also used to centre it.
constexpr QSize kWindowSize(320, 300);
} // namespace

// ---- DebugLogText ---------------------------------------------------------------------------

DebugLogText::DebugLogText(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("debugLog"));
    // Regular rather than light weight: a light face's thin strokes at this size never reach
    // their colour on screen, and the log could not be read.
    setFont(Theme::font(10, QFont::Normal));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets layouts, including the scroll area, ask heightForWidth, since the log's height depends
    // on how its text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setContentsMargins(0, 0, kTrailingPadding, 0);
}

// Splitting the joined text turns ["x", "a\nb"] into the paragraphs ["x", "a", "b"]. Without the
// empty check, an empty list would become one empty paragraph.
void DebugLogText::setLines(const QStringList &lines)
{
    // Entries that hold line breaks of their own take several lines, as in the joined text.
    m_paragraphs
        = lines.isEmpty() ? QStringList() : lines.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    // -1 never equals a real width, so the next layOut rebuilds.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

void DebugLogText::setMaxLines(int maxLines)
{
    // A negative limit counts as 0, which lays out no lines at all.
    m_maxLines = qMax(0, maxLines);
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

QList<DebugLogText::Line> DebugLogText::layOut(int width) const
{
    // The cache is keyed on width alone, so every change to the text, the limit or the font must
    // reset m_cachedWidth.
    if (width == m_cachedWidth)
        return m_cached;
    QList<Line> lines;
    // Never below 1, so a very narrow widget still wraps. For example, a width of 100 with the
    // 15-pixel right margin wraps at 85.
    const int textWidth = qMax(1, width - contentsMargins().left() - contentsMargins().right());
    QTextOption option;
    // A long run with no spaces, such as a path, is broken anywhere rather than overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (int i = 0; i < m_paragraphs.size() && lines.size() < m_maxLines; ++i) {
        QTextLayout layout(m_paragraphs.at(i), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            // Stores positions, not text: shownText and paintEvent cut the pieces out of
            // m_paragraphs.
            lines.append({i, line.textStart(), line.textLength()});
            // This break only leaves the inner loop; the outer loop's condition stops the
            // remaining paragraphs.
            if (lines.size() >= m_maxLines)
                break;
        }
        layout.endLayout();
    }
    m_cachedWidth = width;
    // A query at another width, such as heightForWidth, replaces this cache.
    m_cached = lines;
    return lines;
}

QString DebugLogText::shownText() const
{
    QStringList out;
    // -1 matches no paragraph, so the first line always starts a new entry.
    int paragraph = -1;
    for (const Line &line : layOut(width())) {
        const QString piece = m_paragraphs.at(line.paragraph).mid(line.start, line.length);
        // Wrapped pieces of one paragraph are joined back without a separator. For example,
        // "abcdef" wrapped as "abc" and "def" returns as "abcdef"; separate paragraphs are joined
        // with line breaks.
        if (line.paragraph == paragraph)
            out.last() += piece;
        else
            out.append(piece);
        paragraph = line.paragraph;
    }
    return out.join(QLatin1Char('\n'));
}

int DebugLogText::shownLineCount() const
{
    return int(layOut(width()).size());
}

int DebugLogText::heightForWidth(int width) const
{
    // The shown line count times the line spacing, plus the margins. For example, 3 lines at a
    // spacing of 13 give 39.
    return int(layOut(width).size()) * fontMetrics().lineSpacing() + contentsMargins().top()
        + contentsMargins().bottom();
}

QSize DebugLogText::sizeHint() const
{
    // Uses 270 before the widget has a width.
    const int w = width() > 0 ? width() : 270;
    return {w, heightForWidth(w)};
}

QSize DebugLogText::minimumSizeHint() const
{
    return {50, 0};
}

void DebugLogText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height depends on the width, so the layout must ask heightForWidth again after every
    // resize.
    updateGeometry();
}

void DebugLogText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // A new font changes both the wrapping and the line height.
        m_cachedWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void DebugLogText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // The system's secondary grey, as dark (or light) as it must be to be read on the window.
    p.setPen(Theme::readableOn(QColor(142, 142, 147), palette().color(QPalette::Window)));
    const QFontMetrics fm = fontMetrics();
    const int x = contentsMargins().left();
    // The first baseline sits one ascent below the top margin.
    int y = contentsMargins().top() + fm.ascent();
    for (const Line &line : layOut(width())) {
        p.drawText(QPoint(x, y), m_paragraphs.at(line.paragraph).mid(line.start, line.length));
        y += fm.lineSpacing();
    }
}

// ---- DebugView ------------------------------------------------------------------------------

DebugView::DebugView(AppSettings *settings, const QString &scriptsDir, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DebugView"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    auto *title = new QLabel(tr("Debug Information"));
    title->setObjectName(QStringLiteral("debugTitle"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(new Divider);

    m_log = new DebugLogText;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("debugLogScroll"));
    scroll->setWidget(m_log);
    // The log takes the viewport's width, and its heightForWidth decides how far the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->verticalScrollBar()->setAccessibleName(tr("Log"));
    // The text wraps to the width instead of scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both are transparent, so the window's background shows behind the log.
    scroll->viewport()->setAutoFillBackground(false);
    m_log->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    layout->addWidget(new Divider);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *send = new QPushButton(tr("Send Debug Data"));
    send->setObjectName(QStringLiteral("sendDebugButton"));
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(send, 0, Qt::AlignVCenter);
    buttons->addWidget(close, 0, Qt::AlignVCenter);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Each click starts one more run, also while an earlier one is still going.
    connect(send, &QPushButton::clicked, this, [s = QPointer<AppSettings>(settings), scriptsDir] {
        // The settings may already be gone by the time of a click.
        if (s)
            sendDebugData(*s, scriptsDir);
    });
    // Closes the top-level window, which is hidden rather than deleted because WA_DeleteOnClose is
    // off.
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });

    // With no settings the log stays empty and never refreshes.
    if (settings) {
        m_log->setLines(settings->log());
        // Using m_log as the context drops the connection when the log is destroyed.
        connect(settings, &AppSettings::logChanged, m_log,
            [this, settings] { m_log->setLines(settings->log()); });
    }
}

// ---- the window -----------------------------------------------------------------------------

DebugView *showDebugWindow(WindowSlot &slot, AppSettings *settings, const QString &scriptsDir)
{

    // Titled only: no close, minimise or maximise control; "Close" closes it.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("debugWindow"));
    // What the title bar and a screen reader call the window: its heading.
    window->setWindowTitle(DebugView::tr("Debug Information"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    slot.replace(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; addWidget reparents it into the window.
    auto *view = new DebugView(settings, scriptsDir);
    layout->addWidget(view);
    window->setFixedSize(kWindowSize);

    // Centred on the screen that holds the pointer.
    QScreen *screen = getScreenWithMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the window keeps its default position.
    if (screen) {
        window->setScreen(screen);
        const QRect area = screen->availableGeometry();
        // Top-left equals the centre minus half the size. For example, an area of 1920 by 1080 has
        // its centre at (959, 539), which puts the window at (799, 389).
        window->move(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
    }
    // Raising and activating bring the window to the front with focus, even when it was already
    // open behind others.
    window->show();
    window->raise();
    window->activateWindow();
    return view;
}
