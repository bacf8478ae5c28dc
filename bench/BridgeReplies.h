#pragma once

// The replies of a bridge with a household's worth of devices, as the benchmarks serve them:
// lights and groups as a real bridge words them, every member it sends. variant changes each
// record's brightness, so that two variants are two different replies of the same size.

#include <QByteArray>
#include <QString>

namespace bench {

inline QByteArray lightsJson(int n, int variant)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        out += QStringLiteral(
            R"("%1":{"state":{"on":true,"bri":%2,"hue":%3,"sat":200,"effect":"none","xy":[0.4,0.38],"ct":366,"alert":"select","colormode":"xy","mode":"homeautomation","reachable":true},"swupdate":{"state":"noupdates","lastinstall":"2026-01-01T00:00:00"},"type":"Extended color light","name":"Light %1","modelid":"LCT015","manufacturername":"Signify Netherlands B.V.","productname":"Hue color lamp","capabilities":{"certified":true,"control":{"mindimlevel":1000,"maxlumen":806,"colorgamuttype":"C","colorgamut":[[0.6915,0.3083],[0.17,0.7],[0.1532,0.0475]],"ct":{"min":153,"max":500}},"streaming":{"renderer":true,"proxy":true}},"config":{"archetype":"sultanbulb","function":"mixed","direction":"omnidirectional"},"uniqueid":"00:17:88:01:00:00:%1-0b","swversion":"1.50.2_r30933"})")
                   .arg(i)
                   .arg((i + variant) % 254)
                   .arg(i * 1000 % 65535)
                   .toUtf8();
    }
    return out + "}";
}

// n groups over the given number of lights (every fourth a zone).
inline QByteArray groupsJson(int n, int lights, int variant)
{
    QByteArray out = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += ',';
        QByteArray members;
        for (int l = i; l <= lights; l += n)
            members += (members.isEmpty() ? "\"" : ",\"") + QByteArray::number(l) + "\"";
        out += QStringLiteral(
            R"("%1":{"name":"Room %1","lights":[%2],"sensors":[],"type":"%3","state":{"all_on":false,"any_on":true},"recycle":false,"class":"Living room","action":{"on":true,"bri":%4,"hue":7676,"sat":199,"effect":"none","xy":[0.5,0.41],"ct":443,"alert":"select","colormode":"xy"}})")
                   .arg(i)
                   .arg(QString::fromUtf8(members))
                   .arg(i % 4 == 0 ? "Zone" : "Room")
                   .arg(100 + (i + variant) % 100)
                   .toUtf8();
    }
    return out + "}";
}

} // namespace bench
