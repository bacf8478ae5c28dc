/*
 * Drives the rows of a ListLights through simulated mouse input and checks two results: the record
 * in the settings' live list of lights, and the request queued for the bridge. Each test function
 * gets a fresh PanelTestEnv holding lights "1" and "2" and a shown 200 by 500 list, both built in
 * init. cleanup resets the list before the env, because the list was given a pointer to env's
 * settings. Rows and controls are found by object name, so the tests rely on the "lightRow_"
 * prefix plus the lamp id and on each control's name. Tests call env->settle() before reading the
 * queue, and a single user action is expected to leave exactly one item.
 */
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/LightRow.h"
#include "panel/ListLights.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/TemperatureStrip.h"

#include <QDir>
#include <QSignalBlocker>
#include <QTest>
#include <limits>

using namespace PanelTest;

namespace {

// Writes a picture of widget under the build tree for a person to look at.
void saveScreenshot(QWidget *widget, const QString &name)
{
    // The folder sits next to the test binary; mkpath creates it with any missing parents and
    // succeeds if it already exists.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString file = dir + "/" + name + ".png";
    // QVERIFY2 inside this helper returns only from the helper, so a failed save marks the test
    // failed with the file path as message while the caller carries on.
    QVERIFY2(widget->grab().save(file), qPrintable(file));
}

} // namespace

class TestLightRow : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;
    // Built from a pointer to env's settings, so it must be destroyed first.
    std::unique_ptr<ListLights> list;

    // Null when no row has that object name, for instance when the light is hidden or gone.
    LightRow *row(const QString &lampId)
    {
        return list->findChild<LightRow *>(QStringLiteral("lightRow_") + lampId);
    }
    // Searches only the named row, so the same control name in another row is never returned; null
    // when the row or the control is missing.
    template<typename T> T *control(const QString &lampId, const QString &name)
    {
        LightRow *r = row(lampId);
        return r ? r->findChild<T *>(name) : nullptr;
    }
    // Reads the settings' current list rather than a row's copy, so it shows what a control wrote;
    // the default index picks light "1".
    const HueLight &live(qsizetype i = 0) { return env->settings().lights().at(i); }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        // Cleared so that preference values set by an earlier test do not change which rows
        // appear.
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
        // Set before the list is built, so its constructor already sees both lights.
        env->settings().setLights({light("1"), light("2")});
        list = std::make_unique<ListLights>(&env->settings(), env->builders());
        list->resize(200, 500);
        list->show();
        // Clicks are given in local coordinates, so the controls must be laid out and exposed
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }
    void cleanup()
    {
        list.reset();
        env.reset();
    }

    void controlsHaveThePanelWidths()
    {
        // Both bars span 180 of the list's 200 pixels; the positions used below rely on this, for
        // example x 90 as the middle.
        QCOMPARE(control<ColorField>("1", "colorField")->width(), 180);
        QCOMPARE(control<TemperatureStrip>("1", "temperatureStrip")->width(), 180);
        QCOMPARE(control<ColorField>("1", "colorField")->height(), 25);
        QCOMPARE(control<TemperatureStrip>("1", "temperatureStrip")->height(), 14);
    }

    void slider_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("brightness");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << 1.0 << qint64(255) << true;
        // Half of 255 is 127.5, and 127 is expected.
        QTest::newRow("0.5") << 0.5 << qint64(127) << true;
        // 0.015 of 255 is about 3.8; brightness 3 is written, yet the light stays off.
        QTest::newRow("0.015 stays off") << 0.015 << qint64(3) << false;
        QTest::newRow("0") << 0.0 << qint64(0) << false;
    }
    void slider()
    {
        QFETCH(double, value);
        QFETCH(qint64, brightness);
        QFETCH(bool, on);
        // Uses light "2" so that the check on live(0) catches a write to the wrong record.
        auto *slider = control<CustomSlider>("2", "slider");
        QVERIFY(slider);
        QVERIFY(slider->width() > 100);
        // x is the fraction value of the slider's width.
        click(slider, {value * slider->width(), 8});
        QCOMPARE(live(1).brightness, brightness);
        QCOMPARE(live(1).is_on, on);
        QCOMPARE(live(0), light("1")); // the other light untouched
        env->settle();
        QCOMPARE(env->queue().size(), 1);
        const ActionQueueItem &item = env->queue().first();
        // The path carries the id of light "2".
        QCOMPARE(item.endpoint, QString("api/rowkey/lights/2/state"));
        QCOMPARE(item.property, QString("brightness"));
        // The comparison is an exact string compare, so key order bri, on, transitiontime matters
        // too.
        QCOMPARE(encodeBody(item.body),
            QString(R"({"bri":%1,"on":%2,"transitiontime":2})")
                .arg(brightness)
                .arg(on ? "true" : "false"));
        // The slider shows the brightness written, through the row's fresh copy.
        QCOMPARE(slider->value(), float(brightness) / 255.0f);
    }

    void colorField_data()
    {
        // Both points are in field coordinates; the field is 180 by 25.
        QTest::addColumn<QPointF>("pressAt"); // field-local
        QTest::addColumn<QPointF>("releaseAt");
        QTest::addColumn<qint64>("hue");
        QTest::addColumn<qint64>("saturation");
        // Field row 14 is line 15, whose line-space y is 30.
        QTest::newRow("press at (90, 30) in line space")
            << QPointF(90, 14) << QPointF(90, 14) << qint64(32767) << qint64(150);
        // Hue follows x across 0..180: x 90 gives 65535 * 90 / 180 = 32767.5, expected 32767, and
        // x 180 gives the full 65535; row 0 gives saturation 10.
        QTest::newRow("drag ending at x 180")
            << QPointF(90, 0) << QPointF(180, 0) << qint64(65535) << qint64(10);
        QTest::newRow("drag ending at x 0")
            << QPointF(90, 23) << QPointF(0, 23) << qint64(0) << qint64(240);
        // Points outside the field are clamped: x 400 gives hue 65535, and y -30 gives the top-row
        // saturation 10.
        QTest::newRow("beyond the right and top edges")
            << QPointF(90, 5) << QPointF(400, -30) << qint64(65535) << qint64(10);
        // x -50 clamps to hue 0; y 60 clamps below the bottom edge and gives 245, not the 240
        // expected at y 23.
        QTest::newRow("beyond the left and bottom edges")
            << QPointF(90, 5) << QPointF(-50, 60) << qint64(0) << qint64(245);
    }
    void colorField()
    {
        QFETCH(QPointF, pressAt);
        QFETCH(QPointF, releaseAt);
        QFETCH(qint64, hue);
        QFETCH(qint64, saturation);
        auto *field = control<ColorField>("1", "colorField");
        // Press, move and release, so the field sees a drag that ends away from where it began.
        press(field, pressAt);
        move(field, releaseAt);
        release(field, releaseAt);
        QCOMPARE(live().hue, hue);
        QCOMPARE(live().saturation, saturation);
        // Light "1" starts off (its button reads OFF below), so picking a colour also switches it
        // on.
        QVERIFY(live().is_on);
        env->settle();
        QCOMPARE(env->queue().size(), 1); // the drag's writes replace one another
        QCOMPARE(encodeBody(env->queue().first().body),
            QString(R"({"hue":%1,"sat":%2,"on":true,"transitiontime":2})")
                .arg(hue)
                .arg(saturation));
    }

    void strip_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("ct");
        QTest::newRow("0") << 0.0 << qint64(153);
        // The strip maps 0..180 onto 153..454 for this light: 153 + 301 * 90 / 180 = 303.5,
        // expected 303.
        QTest::newRow("90") << 90.0 << qint64(303);
        QTest::newRow("180") << 180.0 << qint64(454);
        QTest::newRow("beyond the right edge") << 260.0 << qint64(454);
        QTest::newRow("beyond the left edge") << -40.0 << qint64(153);
    }
    void strip()
    {
        QFETCH(double, x);
        QFETCH(qint64, ct);
        auto *strip = control<TemperatureStrip>("1", "temperatureStrip");
        // The press is always in the middle; only the release point decides the value.
        press(strip, {90, 7});
        release(strip, {x, 7});
        // Deferred by one turn of the event loop.
        QCOMPARE(live().color_temperature, qint64(0));
        // Runs the deferred write, after which the record and the queue hold the new temperature.
        env->settle();
        QCOMPARE(live().color_temperature, ct);
        QVERIFY(live().is_on);
        QCOMPARE(env->queue().size(), 1);
        QCOMPARE(encodeBody(env->queue().first().body),
            QString(R"({"ct":%1,"on":true,"transitiontime":2})").arg(ct));
    }

    // However absurd the range a light reports, the strip sends only a temperature within that
    // range and within the bridge's 153 to 500 mired, or nothing when the two do not meet.
    void stripStaysWithinTheRanges_data()
    {
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        QTest::addColumn<qint64>("ctMin");
        QTest::addColumn<qint64>("ctMax");
        QTest::addColumn<double>("x");
        // A negative ct marks the rows where no value may be sent; the record then keeps its
        // starting 0.
        QTest::addColumn<qint64>("ct"); // -1: nothing is sent
        QTest::newRow("±2^63 at 0") << lowest << highest << 0.0 << qint64(153);
        QTest::newRow("±2^63 at 90") << lowest << highest << 90.0 << qint64(153);
        QTest::newRow("±2^63 at 180") << lowest << highest << 180.0 << qint64(500);
        QTest::newRow("inverted ±2^63 at 0") << highest << lowest << 0.0 << qint64(500);
        QTest::newRow("inverted ±2^63 at 180") << highest << lowest << 180.0 << qint64(153);
        QTest::newRow("0..2^63-1 at 0") << qint64(0) << highest << 0.0 << qint64(153);
        QTest::newRow("0..2^63-1 at 90") << qint64(0) << highest << 90.0 << qint64(500);
        QTest::newRow("2^63-1 alone") << highest << highest << 90.0 << qint64(-1);
        QTest::newRow("-2^63 alone") << lowest << lowest << 90.0 << qint64(-1);
        QTest::newRow("-2^63..0") << lowest << qint64(0) << 180.0 << qint64(-1);
        QTest::newRow("no capabilities, 0..10000")
            << qint64(0) << qint64(10000) << 90.0 << qint64(500);
        // Bounds given high first still work; the middle gives 304 here, against 303 for 153..454
        // in strip().
        QTest::newRow("inverted 454..153") << qint64(454) << qint64(153) << 90.0 << qint64(304);
        // A range inside 153..500 is used as it stands: x 0 gives its low end, 200.
        QTest::newRow("narrower than the bridge's")
            << qint64(200) << qint64(300) << 0.0 << qint64(200);
        // 600..700 lies wholly above 500, so the two ranges do not meet.
        QTest::newRow("beyond the bridge's") << qint64(600) << qint64(700) << 90.0 << qint64(-1);
    }
    void stripStaysWithinTheRanges()
    {
        QFETCH(qint64, ctMin);
        QFETCH(qint64, ctMax);
        QFETCH(double, x);
        QFETCH(qint64, ct);
        HueLight edge = light("1");
        edge.ct_min = ctMin;
        edge.ct_max = ctMax;
        // Replaces both lights with the edited one; the settle lets the row take the new range
        // before the click.
        env->settings().setLights({edge});
        env->settle();
        click(control<TemperatureStrip>("1", "temperatureStrip"), {x, 7});
        env->settle();
        if (ct < 0) {
            QVERIFY(env->queue().isEmpty());
            // No write happened, so the record keeps its temperature 0.
            QCOMPARE(live().color_temperature, qint64(0));
            return;
        }
        QCOMPARE(live().color_temperature, ct);
        QCOMPARE(env->queue().size(), 1);
        QCOMPARE(encodeBody(env->queue().first().body),
            QString(R"({"ct":%1,"on":true,"transitiontime":2})").arg(ct));
    }

    void onOffSendsTheOppositeOfWhatTheRowShows()
    {
        auto *button = control<OnOffButton>("1", "onOffButton");
        QCOMPARE(button->text(), QString("OFF"));
        {
            // The live record changed after the row was drawn.
            QSignalBlocker blocker(&env->settings());
            // Signals are blocked, so the row is not told and still shows the light as off.
            env->settings().modifyLights([](QList<HueLight> &lights) { lights[0].is_on = true; });
        }
        // The row's copy decides: it shows OFF, so it sends on:true even though the live record is
        // already on.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(17, 8));
        QVERIFY(live().is_on);
        env->settle();
        QCOMPARE(env->queue().size(), 1);
        QCOMPARE(encodeBody(env->queue().first().body), QString(R"({"on":true})"));
        QCOMPARE(env->queue().first().property, QString("on"));
        // After the write, the button shows the state that was sent.
        QCOMPARE(button->text(), QString("ON"));
    }

    void vanishedLightQueuesNothing()
    {
        auto *slider = control<CustomSlider>("1", "slider");
        auto *field = control<ColorField>("1", "colorField");
        auto *strip = control<TemperatureStrip>("1", "temperatureStrip");
        auto *button = control<OnOffButton>("1", "onOffButton");
        {
            QSignalBlocker blocker(&env->settings());
            // Light "1" is removed without notifying the list, so its row and controls stay on
            // screen with a stale record.
            env->settings().setLights({light("2")});
        }
        // Each control of the stale row is used once.
        click(slider, {50, 8});
        click(field, {90, 10});
        click(strip, {90, 7});
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(17, 8));
        env->settle();
        QVERIFY(env->queue().isEmpty());
        // No write recreates light "1", and light "2" is left as it was.
        QCOMPARE(env->settings().lights(), QList<HueLight> {light("2")});
    }

    // However long a name, it takes at most two lines of its row, the second ending with an
    // ellipsis; the row keeps the list's width.
    void longNamesEndWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("10,000 characters of words")
            << QString("Very long lamp name ").repeated(500) << true;
        QTest::newRow("one word of 10,000 characters") << QString(10000, QChar('w')) << true;
        QTest::newRow("a short name") << QString("Desk") << false;
    }
    void longNamesEndWithAnEllipsis()
    {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        // Guards the data: exactly the two 10,000-character names (500 copies of a 20-character
        // phrase, and 10,000 'w's) are expected to be cut.
        QCOMPARE(name.size() == 10000, cut);
        env->settings().setLights({light("1", name), light("2")});
        env->settle();
        auto *label = control<PanelText>("1", "nameLabel");
        // Light "2" has a short name, so its label's height is one line.
        auto *shortLabel = control<PanelText>("2", "nameLabel");
        QVERIFY(label && shortLabel);
        // QTRY_VERIFY waits for layout to give the label its width after the new lights.
        QTRY_VERIFY(label->width() > 150);
        const int lineHeight = shortLabel->height();
        QVERIFY(lineHeight > 5);

        const QStringList lines = label->visibleLines();
        QCOMPARE(lines.size(), cut ? 2 : 1);
        QCOMPARE(lines.last().endsWith(QChar(0x2026)), cut);
        // The text keeps the whole name in capitals; only the visible lines are cut.
        QCOMPARE(label->text(), name.toUpper());
        // The +1 allows one pixel of rounding.
        QVERIFY2(label->height() <= lines.size() * lineHeight + 1,
            qPrintable(QString::number(label->height())));
        // Row "1" is at most one line taller than row "2".
        QVERIFY(row("1")->height() <= row("2")->height() + lineHeight + 1);
        QVERIFY(row("1")->width() <= list->width());
        // Only the many-words case is saved as a picture.
        if (name.startsWith("Very"))
            saveScreenshot(list.get(), "lightrow-long-name");
    }

    void controlsFollowTheFlags_data()
    {
        QTest::addColumn<bool>("brightness");
        QTest::addColumn<bool>("color");
        QTest::addColumn<bool>("ambient");
        QTest::addColumn<bool>("bars");
        QTest::newRow("everything") << true << true << true << true;
        QTest::newRow("not dimmable") << false << true << false << true;
        QTest::newRow("ambient only") << true << false << true << true;
        QTest::newRow("colour bars off") << true << true << true << false;
        QTest::newRow("on/off only") << false << false << false << true;
    }
    void controlsFollowTheFlags()
    {
        QFETCH(bool, brightness);
        QFETCH(bool, color);
        QFETCH(bool, ambient);
        QFETCH(bool, bars);
        HueLight l = light("1");
        l.allows_brightness = brightness;
        l.allows_color = color;
        l.allows_ambient = ambient;
        // The panel-wide colour-bars setting is a second gate: the field needs allows_color and
        // the bars, and the strip needs allows_ambient and the bars.
        env->settings().setShowColorBarsForLights(bars);
        env->settings().setLights({l});
        QCOMPARE(control<CustomSlider>("1", "slider")->isVisible(), brightness);
        QCOMPARE(control<ColorField>("1", "colorField")->isVisible(), color && bars);
        QCOMPARE(control<TemperatureStrip>("1", "temperatureStrip")->isVisible(), ambient && bars);
        // The ON/OFF button still works.
        QTest::mouseClick(
            control<OnOffButton>("1", "onOffButton"), Qt::LeftButton, {}, QPoint(17, 8));
        env->settle();
        // Even with every other control hidden, the button's click queues one write.
        QCOMPARE(env->queue().size(), 1);
    }
};

// QTEST_MAIN supplies main and runs each private slot as a test, with init and cleanup around
// every one.
QTEST_MAIN(TestLightRow)
#include "tst_lightrow.moc"
