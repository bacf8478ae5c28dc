#pragma once

#include <QFont>
#include <QWidget>

// A text of the panel drawn in a colour that follows the appearance: wraps at word
// boundaries (a line limit, when set, ends the last line with an ellipsis), takes the height
// its lines need and is drawn at the given opacity.
class PanelText final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    enum class Tone {
        standard, // the palette's text colour
        primary, // white in the dark appearance, black in the light one
        warning, // red
    };

    explicit PanelText(QWidget *parent = nullptr);
    PanelText(const QString &text, const QFont &font, Tone tone, double opacity,
        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextFont(const QFont &font);
    void setTone(Tone tone, double opacity);
    void setAlignment(Qt::Alignment alignment);
    void setMaximumLines(int lines); // 0: no limit
    QColor color() const;
    // The lines as drawn at the current width, the line limit applied.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line
    {
        QString text;
        double width;
    };
    QList<Line> layoutLines(int width) const;
    void textChanged();

    QString m_text;
    QFont m_font;
    Tone m_tone = Tone::standard;
    double m_opacity = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maximumLines = 0;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
