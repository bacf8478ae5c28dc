// The settings window's own controls stand out from what lies behind them, measured on the
// rendered panes in the dark and the light appearance: the recorder's clear button and its
// placeholder on its field, the lamps of the tray icon picker on their segments, the circles
// of the Automatic/Manual radio buttons on the window, the connection status, the debug
// window's log (WCAG contrast ratios of the painted pixels: at least 1.5:1 for a shape, 3:1
// for what identifies a control, 4.5:1 for a text).

#include "Contrast.h"
#include "SettingsTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"

#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/ShortcutRecorder.h"
#include "windows/DebugView.h"
#include "windows/LampPreferenceToggle.h"
#include "windows/LampSelectorView.h"
#include "windows/Panes.h"
#include "windows/PreferencesAdvancedView.h"
#include "windows/SegmentedControl.h"
#include "windows/SwitchToggle.h"
#include "windows/WindowSlot.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>

using namespace SettingsTest;

namespace {

constexpr double kShape = 1.5;
constexpr double kControl = 3.0;
constexpr double kText = 4.5;

QImage render(QWidget *w)
{
    return Contrast::renderWindow(w, Qt::magenta);
}

// The application's style with the clear glyph of a desktop icon theme: a near-black disc
// with a cross cut out.
class IconThemeStyle : public QProxyStyle
{
public:
    explicit IconThemeStyle(const QString &base)
        : QProxyStyle(QStyleFactory::create(base))
    {
    }
    QIcon standardIcon(
        StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which != SP_LineEditClearButton)
            return QProxyStyle::standardIcon(which, option, widget);
        QIcon icon;
        for (const int size : {16, 32}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1c, 0x1c, 0x1c));
            p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::black, size / 8.0));
            const double a = size * 0.32, b = size * 0.68;
            p.drawLine(QPointF(a, a), QPointF(b, b));
            p.drawLine(QPointF(a, b), QPointF(b, a));
            p.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    }
};

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { testPreferences().clear(); }
    void cleanup() { QApplication::setPalette(QPalette()); }

    // The clear button appears beside a bound combination; its glyph must show on the field,
    // whether it is the style's own or a desktop icon theme's near-black one.
    void recorderClearButton_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("iconTheme");
        QTest::newRow("dark") << true << false;
        QTest::newRow("light") << false << false;
        QTest::newRow("dark, icon theme") << true << true;
        QTest::newRow("light, icon theme") << false << true;
    }
    void recorderClearButton()
    {
        QFETCH(bool, dark);
        QFETCH(bool, iconTheme);
        const QString styleName = QApplication::style()->name();
        const auto restoreStyle = qScopeGuard([&] {
            if (iconTheme)
                QApplication::setStyle(QStyleFactory::create(styleName));
        });
        if (iconTheme)
            QApplication::setStyle(new IconThemeStyle(styleName));
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        GlobalShortcuts shortcuts(testPreferences());
        shortcuts.setShortcut("allLightsOff", QKeySequence("Ctrl+Alt+O"));
        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOff", &window);
        recorder->setGeometry(10, 10, 200, 28);
        window.resize(220, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = recorder->findChild<QLineEdit *>();
        QVERIFY(field);
        QWidget *clear = nullptr;
        for (QWidget *w : recorder->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).contains("IconButton"))
                clear = w;
        QVERIFY(clear && clear->isVisible());
        // The button fades in; measure once it is painted and no longer changes.
        const QRect glyphArea = Contrast::inWindow(clear, clear->rect());
        QImage shown, previous;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                previous = shown;
                const QImage image = render(&window);
                shown = image.copy(glyphArea);
                const QColor fieldColour
                    = Contrast::dominant(image, Contrast::inWindow(field, QRect(4, 6, 12, 12)));
                return shown == previous
                    && Contrast::farthest(image, glyphArea, fieldColour).rgb() != fieldColour.rgb();
            }(),
            5000);
        const QImage image = render(&window);
        // The field's background: its left end, away from the centred text.
        const QColor base
            = Contrast::dominant(image, Contrast::inWindow(field, QRect(4, 6, 12, 12)));
        const QColor glyph = Contrast::farthest(image, glyphArea, base);
        VERIFY_CONTRAST(glyph, base, kShape);
    }

    // "Record Shortcut", shown in the field of a recorder with no combination, on the field.
    void recorderPlaceholder_data() { TestPalettes::addAppearanceRows(); }
    void recorderPlaceholder()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        GlobalShortcuts shortcuts(testPreferences());
        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOff", &window);
        recorder->setGeometry(10, 10, 200, 28);
        // The focus elsewhere: a focused field shows no placeholder.
        auto *other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(10, 44, 80, 24);
        window.resize(220, 76);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        auto *field = recorder->findChild<QLineEdit *>();
        QVERIFY(field && field->text().isEmpty() && !field->placeholderText().isEmpty());
        QTRY_VERIFY(!field->hasFocus());
        const QImage image = render(&window);
        const QColor base
            = Contrast::dominant(image, Contrast::inWindow(field, QRect(4, 6, 12, 12)));
        const QColor text = Contrast::farthest(
            image, Contrast::inWindow(field, field->rect().adjusted(20, 4, -20, -4)), base);
        VERIFY_CONTRAST(text, base, kText);
    }

    // The connection status ("CONNECTED" in green, "DISCONNECTED" in red) and the red
    // link-button hint on the window.
    void connectionStatus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("label");
        for (const bool dark : {true, false}) {
            const char *appearance = dark ? "dark" : "light";
            QTest::addRow("%s, connected", appearance) << dark << true << "statusText";
            QTest::addRow("%s, disconnected", appearance) << dark << false << "statusText";
            QTest::addRow("%s, hint", appearance) << dark << false << "linkHintText";
        }
    }
    void connectionStatus()
    {
        QFETCH(bool, dark);
        QFETCH(bool, connected);
        QFETCH(QString, label);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        env.settings().setBridgeConnected(connected);
        WindowSlot debugWindow;
        std::unique_ptr<QWidget> pane(
            makeConnectionPane(&env.settings(), &env.app.link(), debugWindow, QString()));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *text = find<QLabel>(pane.get(), label);
        QVERIFY(text && text->isVisible());
        const QImage image = render(pane.get());
        const QColor window = Contrast::dominant(image, QRect(2, 2, 12, 12));
        const QColor ink
            = Contrast::farthest(image, Contrast::inWindow(text, text->contentsRect()), window);
        qInfo("%s", qPrintable(text->text()));
        VERIFY_CONTRAST(ink, window, kText);
    }

    // The log lines of the debug window on the window.
    void debugLog_data() { TestPalettes::addAppearanceRows(); }
    void debugLog()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        env.settings().logger("Searching for a bridge");
        env.settings().logger("Found a Bridge IP: 127.0.0.1");
        WindowSlot slot;
        DebugView *view = showDebugWindow(slot, &env.settings(), QString());
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        DebugLogText *log = view->logText();
        QTRY_VERIFY(log->shownLineCount() >= 2);
        const QImage image = render(view);
        const QColor window = Contrast::dominant(image, QRect(2, 2, 12, 12));
        const QColor ink = Contrast::farthest(image, Contrast::inWindow(log, log->rect()), window);
        VERIFY_CONTRAST(ink, window, kText);
    }

    // Each lamp of the picker on its segment, the selected one and the others, drawn like every
    // other glyph of the window: light on the dark appearance's segments, dark on the light
    // one's.
    void trayIconPicker_data() { TestPalettes::addAppearanceRows(); }
    void trayIconPicker()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        QTemporaryDir autostart;
        PreferencesAdvancedView pane(
            &env.settings(), Autostart(autostart.filePath("x.desktop"), "/usr/bin/lanterly"));
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto *picker = find<SegmentedControl>(&pane, "appIconPicker");
        QVERIFY(picker);
        QCOMPARE(picker->currentIndex(), 0);
        const QImage image = render(&pane);
        const QSize icon = picker->iconSize();
        for (int i = 0; i < picker->count(); ++i) {
            const QRect segment = picker->segmentRect(i);
            const QRect lamp(segment.center() - QPoint(icon.width() / 2, icon.height() / 2), icon);
            // The segment around the lamp, and the lamp's own colour: what it is mostly
            // painted with, apart from that background.
            const QColor background = Contrast::dominant(image,
                Contrast::inWindow(picker, QRect(lamp.left(), segment.top() + 2, lamp.width(), 2)));
            QHash<QRgb, int> counts;
            const QRect area = Contrast::inWindow(picker, lamp);
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = QColor::fromRgb(image.pixel(x, y));
                    if (Contrast::ratio(c, background) > 1.05)
                        ++counts[c.rgb()];
                }
            QRgb ink = background.rgb();
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    ink = it.key();
                    most = it.value();
                }
            const QColor lampColour = QColor::fromRgb(ink);
            qInfo("segment %d", i);
            VERIFY_CONTRAST(lampColour, background, kShape);
            QCOMPARE(Contrast::luminance(lampColour) > Contrast::luminance(background), dark);
        }
    }

    // The circle of an unselected radio button on the window.
    void radioCircles_data() { TestPalettes::addAppearanceRows(); }
    void radioCircles()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        WindowSlot debugWindow;
        std::unique_ptr<QWidget> pane(
            makeConnectionPane(&env.settings(), &env.app.link(), debugWindow, QString()));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *manual = find<QRadioButton>(pane.get(), "manualMode");
        QVERIFY(manual && manual->isVisible() && !manual->isChecked());
        QStyleOptionButton option;
        option.initFrom(manual);
        const QRect indicator
            = manual->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, manual);
        const QImage image = render(pane.get());
        // The window right of the last button, where the row is empty.
        const QColor window = Contrast::dominant(
            image, Contrast::inWindow(manual, QRect(manual->width() + 4, 0, 12, manual->height())));
        // The circle shows by its outline or by its inside, whichever stands out more.
        const QColor circle
            = Contrast::farthest(image, Contrast::inWindow(manual, indicator), window);
        VERIFY_CONTRAST(circle, window, kShape);
    }

    // The connection pane's small texts on the window, and the quit button: its white title on
    // its fill, its edge on the window.
    void connectionPaneTexts_data() { TestPalettes::addAppearanceRows(); }
    void connectionPaneTexts()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        WindowSlot debugWindow;
        std::unique_ptr<QWidget> pane(
            makeConnectionPane(&env.settings(), &env.app.link(), debugWindow, QString()));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *version = find<QLabel>(pane.get(), "versionLine");
        auto *sendDebug = find<QLabel>(pane.get(), "sendDebugLink");
        auto *quit = find<QPushButton>(pane.get(), "quitButton");
        QVERIFY(version && sendDebug && quit && sendDebug->isVisible());
        const QImage image = render(pane.get());
        const QColor window = Contrast::dominant(image, QRect(2, 2, 12, 12));
        for (QLabel *label : {version, sendDebug}) {
            const QColor text
                = Contrast::farthest(image, Contrast::inWindow(label, label->rect()), window);
            qInfo("%s", qPrintable(label->text()));
            VERIFY_CONTRAST(text, window, kText);
        }
        const QRect inside = Contrast::inWindow(quit, quit->rect().adjusted(3, 3, -3, -3));
        const QColor fill = Contrast::dominant(image, inside);
        const QColor title = Contrast::farthest(image, inside, fill);
        VERIFY_CONTRAST(title, fill, kText);
        // Its top edge, above the title.
        const QColor edge = Contrast::farthest(
            image, Contrast::inWindow(quit, QRect(6, 0, quit->width() - 12, 2)), window);
        VERIFY_CONTRAST(edge, window, kControl);
    }

    // The switch of the selected row in the Lights pane shows on the selection's highlight.
    void selectedLightSwitch_data() { TestPalettes::addAppearanceRows(); }
    void selectedLightSwitch()
    {
        QFETCH(bool, dark);
        QPalette palette = dark ? darkPalette() : lightPalette();
        palette.setColor(QPalette::Highlight, QColor(48, 140, 198)); // a desktop's blue
        QApplication::setPalette(palette);
        HueLight a, b;
        a.lamp_id = "1";
        a.name = "Desk";
        a.unique_id = "u1";
        b.lamp_id = "2";
        b.name = "Hall";
        b.unique_id = "u2";
        LampSelectorView view(testPreferences(), {a, b});
        view.resize(450, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.list()->setCurrentRow(0);
        view.list()->setFocus();
        QTRY_VERIFY(view.list()->item(0)->isSelected());
        SwitchToggle *toggle = view.toggleAt(0)->toggle();
        QVERIFY(toggle->isChecked());
        const QImage image = render(&view);
        // The highlight beside the name, and the switch's track left of its knob (on: the
        // knob sits at the right end).
        QWidget *row = view.toggleAt(0);
        const QColor highlight
            = Contrast::dominant(image, Contrast::inWindow(row, QRect(2, 2, 6, row->height() - 4)));
        const QRect trackEnd(toggle->width() / 2 - toggle->sizeHint().width() / 2 + 4,
            toggle->height() / 2 - 2, 4, 4);
        const QColor track = Contrast::dominant(image, Contrast::inWindow(toggle, trackEnd));
        VERIFY_CONTRAST(track, highlight, kControl);
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
