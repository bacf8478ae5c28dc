// One poll cycle as the app runs it every 3.5 s while the user is idle: decode and map the
// lights and groups replies of a 50-light, 20-group bridge, merge the lights into the
// displayed order and publish both lists. Prints the median time per cycle.

#include "bridge/HueBridge.h"
#include "bridge/HueDevicesProtocol.h"
#include "bridge/HueGroupsProtocol.h"
#include "core/AppDelegate.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

QByteArray lightsJson(int n)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        out += QStringLiteral(R"("%1":{"state":{"on":true,"bri":%2,"hue":%3,"sat":200,"effect":"none","xy":[0.4,0.38],"ct":366,"alert":"select","colormode":"xy","mode":"homeautomation","reachable":true},"swupdate":{"state":"noupdates","lastinstall":"2026-01-01T00:00:00"},"type":"Extended color light","name":"Light %1","modelid":"LCT015","manufacturername":"Signify Netherlands B.V.","productname":"Hue color lamp","capabilities":{"certified":true,"control":{"mindimlevel":1000,"maxlumen":806,"colorgamuttype":"C","colorgamut":[[0.6915,0.3083],[0.17,0.7],[0.1532,0.0475]],"ct":{"min":153,"max":500}},"streaming":{"renderer":true,"proxy":true}},"config":{"archetype":"sultanbulb","function":"mixed","direction":"omnidirectional"},"uniqueid":"00:17:88:01:00:00:%1-0b","swversion":"1.50.2_r30933"})")
                   .arg(i)
                   .arg(i % 254)
                   .arg(i * 1000 % 65535)
                   .toUtf8();
    }
    return out + "}";
}

QByteArray groupsJson(int n, int lights)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        QByteArray members;
        for (int l = i; l <= lights; l += n)
            members += (members.isEmpty() ? "\"" : ",\"") + QByteArray::number(l) + "\"";
        out += QStringLiteral(R"("%1":{"name":"Room %1","lights":[%2],"sensors":[],"type":"%3","state":{"all_on":false,"any_on":true},"recycle":false,"class":"Living room","action":{"on":true,"bri":144,"hue":7676,"sat":199,"effect":"none","xy":[0.5,0.41],"ct":443,"alert":"select","colormode":"xy"}})")
                   .arg(i)
                   .arg(QString::fromUtf8(members))
                   .arg(i % 4 == 0 ? "Zone" : "Room")
                   .toUtf8();
    }
    return out + "}";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Preferences prefs(Preferences::defaultFilePath());
    prefs.clear();
    CredentialStore credentials(std::make_unique<InMemoryCredentialBackend>());
    HueBridge client({});
    AppDelegate core(prefs, credentials, client, Clock::system());
    core.createSettings();
    AppSettings &settings = *core.settings;
    int publishes = 0;
    QObject::connect(&settings, &AppSettings::lightsChanged, [&] { ++publishes; });

    const QByteArray lights = lightsJson(50);
    const QByteArray groups = groupsJson(20, 50);
    const int rounds = 2000;
    std::vector<qint64> ns;
    ns.reserve(rounds);
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const auto fetchedLights = HueCommunicationLights::decode(lights, "10.0.0.2", "key");
        const auto fetchedGroups = HueCommunicationGroups::decode(groups, "10.0.0.2", "key");
        settings.setLights(
            core.mergeOrderedLightListWithNewLightList(settings.lights(), *fetchedLights));
        settings.setGroups(*fetchedGroups);
        ns.push_back(t.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    QTextStream(stdout) << "poll cycle (50 lights " << lights.size() << " B, 20 groups "
                        << groups.size() << " B): median " << ns[ns.size() / 2] / 1000.0
                        << " us, p90 " << ns[ns.size() * 9 / 10] / 1000.0 << " us over " << rounds
                        << " cycles (" << settings.lights().size() << " lights, "
                        << settings.groups().size() << " groups, " << publishes << " publishes)"
                        << Qt::endl;
    return 0;
}
