// The whole application from a fresh start against the fixture bridge: the stored address and
// key connect, the panel lists the bridge's lights and rooms, and its controls reach the bridge
// as the writes they stand for.

#include "FixtureBridge.h"
#include "ShellTestEnv.h"
#include "bridge/HueBridge.h"
#include "panel/ContentView.h"
#include "shell/StatusBarMenuWindowController.h"

#include <QTest>

namespace {

const QByteArray kKey = "endtoendkey0123456789";

const QByteArray kLights = R"({"1":{"name":"Desk","type":"Extended color light","uniqueid":"u1",)"
                           R"("state":{"on":true,"bri":200,"reachable":true,"colormode":"xy"}},)"
                           R"("2":{"name":"Porch","type":"Dimmable light","uniqueid":"u2",)"
                           R"("state":{"on":false,"bri":10,"reachable":true}}})";
const QByteArray kGroups
    = R"({"4":{"name":"Office","type":"Room","lights":["1"],"state":{"all_on":true,"any_on":true},)"
      R"("action":{"on":true,"bri":200}}})";

QStringList writes(const FixtureBridge &bridge)
{
    QStringList out;
    for (const auto &r : bridge.requests())
        if (r.method != "GET")
            out << QString::fromUtf8(r.method + ' ' + r.path + ' ' + r.body)
                       .replace(QString::fromUtf8(kKey), "KEY");
    return out;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ShellTestEnv::enableTestMode(); }

    void panelDrivesTheBridge()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        HueBridge client({bridge.caCertificate()});
        bridge.setReply("GET", "/api/" + kKey + "/lights", {200, kLights});
        bridge.setReply("GET", "/api/" + kKey + "/groups", {200, kGroups});
        bridge.setReply("GET", "/api/" + kKey + "/scenes", {200, "{}"});
        bridge.setDefaultReply({200, R"([{"success":{}}])"});

        ShellTestEnv::prefs().clear();
        ShellTestEnv::prefs().setString("bridgeIP", bridge.address());
        ShellTestEnv::prefs().setBoolean("hasSeenWelcomeScreen", true);
        {
            ShellTestEnv env(&client);
            env.backend->stored = QString::fromUtf8(kKey);
            env.start();
            QTRY_VERIFY(env.settings().bridgeConnected());
            QCOMPARE(*env.discoveries, 0);

            ContentView *panel = env.shell.contentView();
            QVERIFY(panel);
            // The user opens the panel to use its rows (a closed panel builds none).
            env.shell.windowController()->showWindow();
            QTRY_VERIFY(panel->findChild<QWidget *>("lightRow_1"));
            QVERIFY(panel->findChild<QWidget *>("lightRow_2"));

            // Switch the desk lamp off from its row.
            QWidget *deskOnOff
                = panel->findChild<QWidget *>("lightRow_1")->findChild<QWidget *>("onOffButton");
            QVERIFY(deskOnOff);
            QTest::mouseClick(deskOnOff, Qt::LeftButton);
            // Then the office from the rooms tab.
            QTest::mouseClick(panel->findChild<QWidget *>("roomsTab"), Qt::LeftButton);
            QTRY_VERIFY(panel->findChild<QWidget *>("groupRow_4"));
            QTest::mouseClick(
                panel->findChild<QWidget *>("groupRow_4")->findChild<QWidget *>("onOffButton"),
                Qt::LeftButton);
            env.settle();
            QCOMPARE(env.settings().actionQueue().size(), 2);

            // Two ticks of the sender, one write each.
            env.core.queue().actionQueueProcessorTick();
            env.core.queue().actionQueueProcessorTick();
            QTRY_COMPARE(writes(bridge),
                (QStringList {R"(PUT /api/KEY/lights/1/state {"on":false})",
                    R"(PUT /api/KEY/groups/4/action {"on":false})"}));
        }
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
