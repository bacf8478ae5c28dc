#pragma once

#include <QStringList>
#include <QWidget>

class AppSettings;
class QScrollArea;

// The in-app log as a block of wrapped text: the lines joined with line breaks, grey, small
// and light, cut after its first maxLines laid-out lines (a long line that wraps counts as
// the several lines it takes), so the earliest entries are the ones shown. Its height is the
// height of the lines it shows at its width.
class DebugLogText final : public QWidget
{
    Q_OBJECT
public:
    explicit DebugLogText(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    void setMaxLines(int maxLines);

    // The text as shown at the current width: the lines that fit, joined with line breaks.
    QString shownText() const;
    // How many laid-out lines are shown at the current width.
    int shownLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line
    {
        int paragraph;
        int start;
        int length;
    };
    // Lays the text out at width, up to the line limit.
    QList<Line> layOut(int width) const;

    QStringList m_paragraphs;
    int m_maxLines = 100;
    mutable int m_cachedWidth = -1;
    mutable QList<Line> m_cached;
};

// The debug window's content: "Debug Information", the in-app log (following AppSettings'
// log as it grows) and the "Send Debug Data" (the diagnostic script in scriptsDir) and "Close"
// buttons.
class DebugView final : public QWidget
{
    Q_OBJECT
public:
    DebugView(AppSettings *settings, const QString &scriptsDir, QWidget *parent = nullptr);

    DebugLogText *logText() const { return m_log; }

private:
    DebugLogText *m_log = nullptr;
};
