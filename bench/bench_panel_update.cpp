// How long the menu panel takes to follow a poll of a 100-light bridge: the lights list
// updates its rows in place (no row is rebuilt), and the visible part of the panel repaints.
//
//   ./build/bench/bench_panel_update            (offscreen by default)

#include "bridge/HueBridge.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "panel/ContentView.h"
#include "panel/LightRow.h"
#include "panel/ListLights.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<HueLight> poll(int count, int round)
{
    QList<HueLight> lights;
    lights.reserve(count);
    for (int i = 1; i <= count; ++i) {
        HueLight l;
        l.lamp_id = QString::number(i);
        l.unique_id = QStringLiteral("00:17:88:01:%1").arg(i);
        l.name = QStringLiteral("Lamp %1").arg(i);
        l.allows_brightness = true;
        l.allows_color = i % 2 == 0;
        l.allows_ambient = i % 3 != 0;
        l.is_on = (i + round) % 2 == 0;
        l.brightness = (i * 7 + round * 13) % 256;
        l.hue = (i * 331 + round) % 65536;
        l.saturation = 200;
        l.ct_min = 153;
        l.ct_max = 454;
        lights << l;
    }
    return lights;
}

} // namespace

class BenchPanelUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<HueBridge> client;
    std::unique_ptr<AppDelegate> app;

private slots:
    void initTestCase()
    {
        prefs = std::make_unique<Preferences>(dir.filePath("preferences.json"));
        clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        credentials
            = std::make_unique<CredentialStore>(std::make_unique<InMemoryCredentialBackend>());
        client = std::make_unique<HueBridge>(QList<QSslCertificate>());
        app = std::make_unique<AppDelegate>(*prefs, *credentials, *client, *clock);
    }
    void cleanupTestCase() { app.reset(); }

    void firstFill()
    {
        AppSettings &settings = app->state();
        QBENCHMARK
        {
            settings.setLights({});
            ListLights list(&settings, app->builders());
            settings.setLights(poll(100, 0));
        }
    }

    // The rows take the fresh records of a poll (all changed, or all equal to what they show).
    void pollRowsOnly_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("every light changed") << true;
        QTest::newRow("nothing changed") << false;
    }
    void pollRowsOnly()
    {
        QFETCH(bool, changed);
        AppSettings &settings = app->state();
        settings.setLights(poll(100, 0));
        ListLights list(&settings, app->builders());
        list.resize(200, 330);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QList<LightRow *> rows = list.rows();
        QCOMPARE(rows.size(), 100);
        const QList<HueLight> a = poll(100, 1);
        const QList<HueLight> b = poll(100, changed ? 2 : 1);
        int round = 0;
        QBENCHMARK
        {
            settings.setLights(++round % 2 ? a : b);
        }
        QCOMPARE(list.rows(), rows); // updated in place
    }

    // What the user waits for: the poll, the layout and a repaint of the visible panel.
    void pollToPixels()
    {
        AppSettings &settings = app->state();
        settings.setLights(poll(100, 0));
        ContentView view(&settings, app->builders(), app->connection());
        view.resize(200, 330);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<HueLight> a = poll(100, 1);
        const QList<HueLight> b = poll(100, 2);
        int round = 0;
        QBENCHMARK
        {
            settings.setLights(++round % 2 ? a : b);
            QCoreApplication::processEvents();
            view.repaint();
        }
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchPanelUpdate bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_panel_update.moc"
