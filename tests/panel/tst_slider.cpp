/*
 * Tests the clamped helper and CustomSlider. For clamped it checks crossed bounds and NaN. For the
 * slider it checks that valueAt rejects a zero width or a NaN position, that pointer events report
 * values through valueEdited, and that the shown value changes only through setValue.
 */
#include "PanelTestEnv.h"
#include "panel/CustomSlider.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

class TestSlider : public QObject
{
    Q_OBJECT
private slots:
    void clampedValues_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("expected");
        QTest::newRow("below") << -0.2 << 0.0 << 1.0 << 0.0;
        QTest::newRow("above") << 1.7 << 0.0 << 1.0 << 1.0;
        QTest::newRow("inside") << 0.4 << 0.0 << 1.0 << 0.4;
        // With crossed bounds the upper one decides: 5 clamped between 7 and 3 gives 3.
        QTest::newRow("bounds crossed: upper wins") << 5.0 << 7.0 << 3.0 << 3.0;
    }
    void clampedValues()
    {
        QFETCH(double, x);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, expected);
        QCOMPARE(clamped(x, lower, upper), expected);
    }

    void clampedKeepsNaN()
    {
        QVERIFY(std::isnan(clamped(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));
        // clamped is a template; the qint64 call holds 300 at 255.
        QCOMPARE(clamped<qint64>(300, 0, 255), qint64(255));
    }

    void valueAtZeroWidthWritesNothing()
    {
        QVERIFY(!CustomSlider::valueAt(10, 0).has_value());
        QVERIFY(!CustomSlider::valueAt(std::numeric_limits<double>::quiet_NaN(), 180).has_value());
    }

    // Press, drag and release each report the value under the pointer, held within 0...1.
    void pointer_data()
    {
        // Reported values are x divided by the 180-pixel width. 90 gives 0.5 and 170 gives
        // 170/180, while 400 and -20 are held at 1 and 0.
        QTest::addColumn<QList<double>>("xs"); // press, moves..., release
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("click at the middle") << QList<double> {90, 90} << QList<float> {0.5f, 0.5f};
        QTest::newRow("drag past the end") << QList<double> {90, 170, 400, 500}
                                           << QList<float> {0.5f, 170.0f / 180.0f, 1.0f, 1.0f};
        QTest::newRow("drag past the start")
            << QList<double> {30, -20, -80} << QList<float> {30.0f / 180.0f, 0.0f, 0.0f};
    }
    void pointer()
    {
        QFETCH(QList<double>, xs);
        QFETCH(QList<float>, expected);
        CustomSlider slider;
        slider.setObjectName("slider");
        slider.resize(180, 16);
        QSignalSpy spy(&slider, &CustomSlider::valueEdited);
        PanelTest::press(&slider, {xs.first(), 8});
        QCOMPARE(spy.size(), 1); // before the release
        // Only the points between the first and the last are moves. Every press, move and release
        // emits one signal, so the count must equal expected's size.
        for (qsizetype i = 1; i + 1 < xs.size(); ++i)
            PanelTest::move(&slider, {xs[i], 8});
        PanelTest::release(&slider, {xs.last(), 8});
        QCOMPARE(spy.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(spy[i].first().toFloat(), expected[i]);
    }

    void showsOnlyWhatItsOwnerSets()
    {
        CustomSlider slider;
        slider.resize(180, 16);
        slider.setValue(0.25f);
        // A click at 150 would be about 0.83, yet the value stays at what the owner set.
        PanelTest::click(&slider, {150, 8});
        QCOMPARE(slider.value(), 0.25f);
        // A NaN from the owner is ignored and the previous value stays.
        slider.setValue(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(slider.value(), 0.25f);
    }
};

QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
