/*
 * Checks how PanelText sizes and colours itself. It covers heightForWidth under a line limit,
 * heightForWidth with an empty line between paragraphs, and a colour that follows the palette of
 * the widget the label sits in. Heights are compared with whole multiples of the 12-point theme
 * font's line spacing, rounded up.
 */
#include "PanelTestEnv.h"
#include "panel/PanelText.h"
#include "panel/Theme.h"

#include <QFontMetricsF>
#include <QTest>
#include <cmath>

class TestPanelText : public QObject
{
    Q_OBJECT
private slots:
    // A long text wraps to at most the line limit; the last line shows that text was cut.
    void lineLimit_data()
    {
        // A lines value of -1 asks for no exact count: the height only has to exceed ten lines.
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << 3 << 10 << 1;
        QTest::newRow("cut at ten") << 200 << 10 << 10;
        QTest::newRow("no limit") << 200 << 0 << -1; // more than ten
    }
    void lineLimit()
    {
        QFETCH(int, words);
        QFETCH(int, limit);
        QFETCH(int, lines);
        QStringList text;
        for (int i = 0; i < words; ++i)
            text << "word";
        PanelText label(text.join(' '), Theme::font(12), PanelText::Tone::standard, 1.0);
        label.setMaximumLines(limit);
        label.setContentsMargins(10, 10, 10, 10);
        const double lineSpacing = QFontMetricsF(Theme::font(12)).lineSpacing();
        // heightForWidth includes the 10-pixel top and bottom margins, so 20 is taken off to leave
        // the text's own height. If the spacing were 14.4, ten lines would expect ceil(144.0) =
        // 144.
        const int height = label.heightForWidth(200) - 20;
        if (lines > 0)
            QCOMPARE(height, int(std::ceil(lines * lineSpacing)));
        else
            QVERIFY(height > int(std::ceil(10 * lineSpacing)));
    }

    void paragraphsKeepTheirEmptyLine()
    {
        // No margins are set here. The empty line between the two paragraphs counts as a line of
        // its own, so the expected height is three line spacings, not two.
        PanelText label("One.\n\nTwo.", Theme::font(12), PanelText::Tone::standard, 1.0);
        QCOMPARE(label.heightForWidth(180),
            int(std::ceil(3 * QFontMetricsF(Theme::font(12)).lineSpacing())));
    }

    void appearanceFromTheWindowColour()
    {
        QWidget w;
        w.setPalette(PanelTest::darkPalette());
        QCOMPARE(Theme::schemeOf(&w), ColorScheme::dark);
        PanelText text("x", Theme::font(10), PanelText::Tone::primary, 0.8, &w);
        // Primary tone at opacity 0.8 under the dark palette gives white at 0.8 alpha. After the
        // parent's palette changes, the same label reports black at the same alpha, so the colour
        // follows the current scheme rather than staying as it was when the label was built.
        QCOMPARE(text.color(), QColor::fromRgbF(1, 1, 1, 0.8f));
        w.setPalette(PanelTest::lightPalette());
        QCOMPARE(Theme::schemeOf(&w), ColorScheme::light);
        QCOMPARE(text.color(), QColor::fromRgbF(0, 0, 0, 0.8f));
    }
};

QTEST_MAIN(TestPanelText)
#include "tst_paneltext.moc"
