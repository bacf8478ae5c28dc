// Renders the panel in the dark and the light appearance into PNG files under
// test-artifacts/ beside the test executable, for a person to look at. Nothing is compared pixel by
// pixel; the test checks only that every state renders.

#include "PanelTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"
#include "panel/ContentView.h"
#include "panel/GroupRow.h"
#include "panel/ScenesPopover.h"

#include <QDir>
#include <QPainter>
#include <QTest>

using namespace PanelTest;

namespace {

// Creates the directory on demand; mkpath also succeeds when it already exists. Any failure only
// shows later, when save cannot write the image.
QString artifactsDir()
{
    // In the build tree, beside the test: never in the sources.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

// Four lights with different capabilities, so several kinds of light row are drawn. They are a
// full-featured lamp on at 200, a lamp without colour on at 60, a plug with no brightness, colour
// or ambient, and a long-named strip without ambient at brightness 20.
QList<HueLight> someLights()
{
    HueLight desk = light("1", "Desk lamp");
    desk.is_on = true;
    desk.brightness = 200;
    HueLight ceiling = light("2", "Ceiling");
    ceiling.allows_color = false;
    ceiling.brightness = 60;
    ceiling.is_on = true;
    HueLight plug = light("3", "Garden plug");
    plug.allows_brightness = false;
    plug.allows_color = false;
    plug.allows_ambient = false;
    HueLight strip = light("4", "Kitchen strip with a rather long name");
    strip.allows_ambient = false;
    strip.brightness = 20;
    return {desk, ceiling, plug, strip};
}

} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;
    std::unique_ptr<ContentView> view;

    void open(bool dark)
    {
        // The application palette is set before ContentView is built, so the view starts out in
        // the chosen appearance.
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        view = std::make_unique<ContentView>(&env->settings(), env->builders(), env->connection());
        view->move(40, 40);
        view->resize(200, 330);
        view->show();
        // Waits until the window is exposed and then drains pending events, so the first grab
        // shows laid-out content.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
    }

    // The panel (and any popup) over a plain desktop-like backdrop.
    void save(const QString &name, bool dark, QWidget *popup = nullptr)
    {
        // Drains events first, so a setting changed just before this call is painted.
        QCoreApplication::processEvents();
        // The capture area is the panel's frame grown by 20 pixels on each side, united with the
        // popup's frame grown the same way, so backdrop shows around both.
        QRect area = view->frameGeometry().adjusted(-20, -20, 20, 20);
        if (popup)
            area = area.united(popup->frameGeometry().adjusted(-20, -20, 20, 20));
        const qreal dpr = view->devicePixelRatioF();
        // The image is sized in device pixels: at ratio 2 a 240 by 370 area becomes 480 by 740.
        // setDevicePixelRatio lets the painter keep using logical coordinates.
        QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(dark ? QColor(70, 80, 95) : QColor(170, 185, 200));
        QPainter p(&image);
        // Each grab is drawn at its window position relative to the area's top left, so the popup
        // keeps its place next to the panel.
        p.drawPixmap(view->pos() - area.topLeft(), view->grab());
        if (popup)
            p.drawPixmap(popup->pos() - area.topLeft(), popup->grab());
        p.end();
        // Yields names such as panel-rooms-dark.png.
        const QString file
            = artifactsDir() + "/panel-" + name + (dark ? "-dark" : "-light") + ".png";
        QVERIFY2(image.save(file), qPrintable(file));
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
        view.reset();
        env.reset();
    }

    void lights_data() { TestPalettes::addAppearanceRows(); }
    void lights()
    {
        QFETCH(bool, dark);
        env->settings().setLights(someLights());
        open(dark);
        save("lights", dark);
        // The review request is switched on in the view already open, so the second picture shows
        // how the panel changes in place.
        env->settings().setShowReviewRequest(true);
        save("review", dark);
    }

    void roomsAndScenes_data() { TestPalettes::addAppearanceRows(); }
    void roomsAndScenes()
    {
        QFETCH(bool, dark);
        env->settings().setShowZones(true);
        env->settings().setShowScenes(true);
        env->settings().setLights(someLights());
        HueGroup living = group("1", "Room", {"1", "2"}, "Living room");
        living.is_on = true;
        living.brightness = 180;
        env->settings().setGroups({living, group("2", "Room", {"2"}, "Bedroom"),
            group("3", "Zone", {"1", "4"}, "Downstairs")});
        env->settings().setScenes({scene("5", "1", "Relax"), scene("12", "1", "Read"),
            scene("3", "1", "Concentrate on the evening's long reading"),
            scene("6", "3", "Energise")});
        open(dark);
        // The switch to the rooms panel happens after the view is shown, so this picture is taken
        // from the switched panel.
        env->settings().setActiveMainPanel(MainPanels::rooms);
        save("rooms", dark);
        auto *row = view->findChild<GroupRow *>("groupRow_1");
        row->openScenes();
        QVERIFY(row->scenesPopover());
        // The popover must be exposed before its grab, or the picture could come out blank.
        QVERIFY(QTest::qWaitForWindowExposed(row->scenesPopover()));
        save("scenes-popover", dark, row->scenesPopover());
        row->scenesPopover()->close();
    }

    void emptyState_data() { TestPalettes::addAppearanceRows(); }
    void emptyState()
    {
        QFETCH(bool, dark);
        // No lights or groups are given, so both pictures show the empty panels with the
        // link-button setting on.
        env->settings().setNeedsLinkButton(true);
        open(dark);
        save("empty-lights", dark);
        env->settings().setActiveMainPanel(MainPanels::rooms);
        save("empty-rooms", dark);
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
