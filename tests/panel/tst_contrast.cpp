// Every control of the panel stands out from what lies behind it, measured on the rendered
// panel in the dark and the light appearance: a shape by at least 1.5:1, the parts that show
// what a control is and its state by at least 3:1, a text by at least 4.5:1 (WCAG contrast
// ratios of the painted pixels).

#include "Contrast.h"
#include "PanelTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"
#include "panel/ContentView.h"
#include "panel/GroupRow.h"
#include "panel/ListGroups.h"
#include "panel/SceneButton.h"
#include "panel/ScenesPopover.h"
#include "panel/SectionHeaderLabel.h"
#include "panel/TabButton.h"

#include <QTest>

using namespace PanelTest;

namespace {

constexpr double kShape = 1.5;
constexpr double kControl = 3.0;
constexpr double kText = 4.5;

// What shows behind the panel's slightly translucent background: a desktop of the same
// appearance.
QColor backdrop(bool dark)
{
    return dark ? QColor(70, 80, 95) : QColor(170, 185, 200);
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;

    void useAppearance(bool dark)
    {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
    }

    // The panel's background beside a row: the row's own 5-point margin.
    static QColor backgroundBeside(const QImage &image, QWidget *row)
    {
        return Contrast::dominant(image, Contrast::inWindow(row, QRect(1, 0, 3, row->height())));
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
    }
    void cleanup()
    {
        env.reset();
        QApplication::setPalette(QPalette());
    }

    // The ON/OFF button's fill on the panel, its label on the fill; the slider's track on the
    // panel (its extent is what the fill's length is read against) and its fill (at the middle
    // of the range) on the track.
    void lightRowControls_data() { TestPalettes::addAppearanceRows(); }
    void lightRowControls()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        HueLight off = light("1", "Desk");
        off.is_on = false;
        off.brightness = 0;
        HueLight on = light("2", "Hall");
        on.is_on = true;
        on.brightness = 128; // slider value 0.5
        env->settings().setLights({off, on});
        ContentView view(&env->settings(), env->builders(), env->connection());
        view.resize(200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *offRow = view.findChild<QWidget *>("lightRow_1");
        QWidget *onRow = view.findChild<QWidget *>("lightRow_2");
        QVERIFY(offRow && onRow);
        const QImage image = Contrast::renderWindow(&view, backdrop(dark));
        const QColor panel = backgroundBeside(image, offRow);

        for (QWidget *row : {offRow, onRow}) {
            auto *button = row->findChild<QWidget *>("onOffButton");
            // Inside the rounded label, left of the centred text.
            const QColor fill
                = Contrast::dominant(image, Contrast::inWindow(button, QRect(3, 4, 4, 8)));
            VERIFY_CONTRAST(fill, panel, kShape);
            const QColor text
                = Contrast::farthest(image, Contrast::inWindow(button, QRect(8, 2, 18, 12)), fill);
            VERIFY_CONTRAST(text, fill, kText);
        }

        // Value 0: the bare track; value 0.5: the fill over the left half. The track's edge
        // (its top row and its right end) shows where it ends.
        auto *emptySlider = offRow->findChild<QWidget *>("slider");
        const int w = emptySlider->width();
        const QColor trackEdge = Contrast::farthest(
            image, Contrast::inWindow(emptySlider, QRect(w - 30, 0, 20, 1)), panel);
        VERIFY_CONTRAST(trackEdge, panel, kControl);
        const QColor trackEnd = Contrast::farthest(
            image, Contrast::inWindow(emptySlider, QRect(w - 1, 6, 1, 4)), panel);
        VERIFY_CONTRAST(trackEnd, panel, kControl);
        auto *halfSlider = onRow->findChild<QWidget *>("slider");
        const int hw = halfSlider->width();
        const QColor halfTrack
            = Contrast::dominant(image, Contrast::inWindow(halfSlider, QRect(hw - 30, 4, 20, 8)));
        const QColor fill = Contrast::dominant(
            image, Contrast::inWindow(halfSlider, QRect(8, 4, hw / 2 - 16, 8)));
        VERIFY_CONTRAST(fill, halfTrack, kShape);
    }

    // The tabs: each caption on the panel, and each outline, which says where the tab is and
    // (darker or lighter) which one is shown.
    void tabs_data() { TestPalettes::addAppearanceRows(); }
    void tabs()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        env->settings().setLights({light("1", "Desk")});
        env->settings().setActiveMainPanel(MainPanels::lights);
        ContentView view(&env->settings(), env->builders(), env->connection());
        view.resize(200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *active = view.findChild<TabButton *>("lightsTab");
        auto *inactive = view.findChild<TabButton *>("roomsTab");
        QVERIFY(active && inactive && active->isSelected() && !inactive->isSelected());
        const QImage image = Contrast::renderWindow(&view, backdrop(dark));
        // The panel beside the strip: left of the first tab's outline.
        const QColor panel
            = Contrast::dominant(image, Contrast::inWindow(active, QRect(2, 2, 6, 8)));
        for (TabButton *tab : {active, inactive}) {
            qInfo("%s", qPrintable(tab->text()));
            // The outline's frame: the tab's rectangle without its side paddings.
            const int left = tab == active ? 10 : 1;
            const int right = tab->width() - (tab == active ? 0 : 10);
            const QColor outline = Contrast::farthest(
                image, Contrast::inWindow(tab, QRect(left + 8, 0, right - left - 16, 1)), panel);
            VERIFY_CONTRAST(outline, panel, kControl);
            const QColor caption = Contrast::farthest(image,
                Contrast::inWindow(tab, QRect(left + 6, 3, right - left - 12, tab->height() - 6)),
                panel);
            VERIFY_CONTRAST(caption, panel, kText);
        }
    }

    // The ZONES and ROOMS captions of the rooms list on the panel.
    void sectionHeaders_data() { TestPalettes::addAppearanceRows(); }
    void sectionHeaders()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        env->settings().setShowZones(true);
        env->settings().setLights({light("1", "Desk")});
        env->settings().setGroups({group("1", "Zone"), group("2", "Room")});
        env->settings().setActiveMainPanel(MainPanels::rooms);
        ContentView view(&env->settings(), env->builders(), env->connection());
        view.resize(200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<SectionHeaderLabel *> headers = view.findChildren<SectionHeaderLabel *>();
        QCOMPARE(headers.size(), 2);
        const QImage image = Contrast::renderWindow(&view, backdrop(dark));
        for (SectionHeaderLabel *header : headers) {
            QVERIFY(header->isVisible());
            qInfo("%s", qPrintable(header->text()));
            // The list's background in the header's own margin, left of the text.
            const QColor background = Contrast::dominant(
                image, Contrast::inWindow(header, QRect(0, 0, 4, header->height() - 2)));
            const QColor text = Contrast::farthest(image,
                Contrast::inWindow(header, QRect(5, 0, header->width() - 10, header->height() - 3)),
                background);
            VERIFY_CONTRAST(text, background, kText);
        }
    }

    // A scene tile on the popover at rest, the tile under the pointer against the tile at
    // rest, and the tile's text on the tile.
    void sceneTiles_data() { TestPalettes::addAppearanceRows(); }
    void sceneTiles()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        env->settings().setHueKey("k");
        env->settings().setShowScenes(true);
        env->settings().setGroups({group("1", "room")});
        env->settings().setScenes({scene("5", "1", "Relax"), scene("3", "1", "Read")});
        ListGroups list(&env->settings(), env->builders());
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto *row = list.findChild<GroupRow *>("groupRow_1");
        row->openScenes();
        ScenesPopover *popover = row->scenesPopover();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        auto *resting = popover->findChild<SceneButton *>("sceneTile_5");
        auto *hovered = popover->findChild<SceneButton *>("sceneTile_3");
        QVERIFY(resting && hovered);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), hovered->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(hovered, &enter);
        QCOMPARE(hovered->backgroundOpacity(), 0.5);

        const QImage image = Contrast::renderWindow(popover, backdrop(dark));
        // The popover's own background: the list's margin left of the tiles.
        const QPoint tileLeft = resting->mapTo(popover, QPoint(0, 0));
        const QColor background = Contrast::dominant(
            image, QRect(tileLeft.x() - 4, tileLeft.y(), 3, resting->height()));
        const QRect corner(2, 2, 12, 4); // above the text, inside the tile
        const QColor tile = Contrast::dominant(image, Contrast::inWindow(resting, corner));
        const QColor hover = Contrast::dominant(image, Contrast::inWindow(hovered, corner));
        VERIFY_CONTRAST(tile, background, kShape);
        VERIFY_CONTRAST(hover, tile, kShape);
        const QColor text = Contrast::farthest(
            image, Contrast::inWindow(resting, resting->rect().adjusted(10, 8, -10, -8)), tile);
        VERIFY_CONTRAST(text, tile, kText);
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
