// Decoding and mapping of a large bridge's replies (200 lights, 60 groups, 2,000 scenes),
// against a plain simdjson parse of the same bytes. Prints MB/s of each and their ratio.
//
//   ./build/bench/bench_decode [iterations]

#include "bridge/HueDevicesProtocol.h"
#include "bridge/HueGroupsProtocol.h"
#include "bridge/HueScenesProtocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <simdjson.h>

namespace {

// Replies shaped like a real bridge's, members the fetchers ignore included.
QByteArray lightsReply(QRandomGenerator &rng, int count)
{
    static const char *const types[] = {"Extended color light", "Color temperature light",
        "Dimmable light", "On/Off plug-in unit", "Color light"};
    QByteArray out = "{";
    for (int i = 1; i <= count; ++i) {
        const int bri = int(rng.bounded(255));
        out += (i > 1 ? "," : "") + QByteArray("\"") + QByteArray::number(i) + "\":{"
            + R"("state":{"on":)" + (rng.bounded(2) ? "true" : "false") + R"(,"bri":)"
            + QByteArray::number(bri) + R"(,"hue":)" + QByteArray::number(rng.bounded(65535))
            + R"(,"sat":)" + QByteArray::number(rng.bounded(254)) + R"(,"effect":"none","xy":[)"
            + QByteArray::number(rng.generateDouble(), 'f', 4) + ","
            + QByteArray::number(rng.generateDouble(), 'f', 4) + R"(],"ct":)"
            + QByteArray::number(153 + rng.bounded(300))
            + R"(,"alert":"select","colormode":"xy","mode":"homeautomation","reachable":true},)"
            + R"("swupdate":{"state":"noupdates","lastinstall":"2023-05-02T10:31:11"},)"
            + R"("type":")" + types[i % 5] + R"(","name":"Light )" + QByteArray::number(i)
            + R"(","modelid":"LCT015","manufacturername":"Signify Netherlands B.V.",)"
            + R"("productname":"Hue color lamp",)"
            + R"("capabilities":{"certified":true,"control":{"mindimlevel":1000,)"
            + R"("maxlumen":806,"colorgamuttype":"C","colorgamut":[[0.6915,0.3083],)"
            + R"([0.17,0.7],[0.1532,0.0475]],"ct":{"min":153,"max":500}},)"
            + R"("streaming":{"renderer":true,"proxy":true}},)"
            + R"("config":{"archetype":"sultanbulb","function":"mixed","direction":)"
            + R"("omnidirectional","startup":{"mode":"safety","configured":true}},)"
            + R"("uniqueid":"00:17:88:01:03:2a:7d:)" + QByteArray::number(i % 100)
            + R"(-0b","swversion":"1.104.2","swconfigid":"4F2B5C3A","productid":)"
            + R"("Philips-LCT015-1-A19ECLv5"})";
    }
    return out + "}";
}

QByteArray groupsReply(QRandomGenerator &rng, int count, int lights)
{
    static const char *const types[] = {"Room", "Zone", "LightGroup", "Entertainment"};
    QByteArray out = "{";
    for (int i = 1; i <= count; ++i) {
        QByteArray members;
        for (int j = 0; j < 6; ++j)
            members += (j ? "," : "") + QByteArray("\"")
                + QByteArray::number(1 + rng.bounded(lights)) + "\"";
        out += (i > 1 ? "," : "") + QByteArray("\"") + QByteArray::number(i) + "\":{"
            + R"("name":"Group )" + QByteArray::number(rng.bounded(1000)) + R"(","lights":[)"
            + members + R"(],"sensors":[],"type":")" + types[i % 4]
            + R"(","state":{"all_on":false,"any_on":true},"recycle":false,)"
            + R"("class":"Living room","action":{"on":true,"bri":)"
            + QByteArray::number(rng.bounded(255))
            + R"(,"hue":8418,"sat":140,"effect":"none","xy":[0.4573,0.41],"ct":366,)"
            + R"("alert":"select","colormode":"ct"}})";
    }
    return out + "}";
}

QByteArray scenesReply(QRandomGenerator &rng, int count, int groups, int lights)
{
    QByteArray out = "{";
    for (int i = 1; i <= count; ++i) {
        QByteArray members;
        for (int j = 0; j < 5; ++j)
            members += (j ? "," : "") + QByteArray("\"")
                + QByteArray::number(1 + rng.bounded(lights)) + "\"";
        QByteArray id = QByteArray::number(rng.generate64(), 36).left(15);
        out += (i > 1 ? "," : "") + QByteArray("\"") + id + QByteArray::number(i) + "\":{"
            + R"("name":"Scene )" + QByteArray::number(i) + R"(","type":"GroupScene","group":")"
            + QByteArray::number(1 + rng.bounded(groups)) + R"(","lights":[)" + members
            + R"(],"owner":"2b5f6c1e-71b3-4d3a-9e5b-0c2d4a1f8e7b","recycle":)"
            + (i % 10 == 0 ? "true" : "false")
            + R"(,"locked":false,"appdata":{"version":1,"data":"xs7Yk_r01_d03"},)"
            + R"("picture":"","image":"732ff1d9-76a7-4630-aad0-c8acc499bb0b",)"
            + R"("lastupdated":"2023-04-11T19:15:03","version":)" + (i % 20 == 0 ? "1" : "2") + "}";
    }
    return out + "}";
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QRandomGenerator rng(20240601);
    const QByteArray lights = lightsReply(rng, 200);
    const QByteArray groups = groupsReply(rng, 60, 200);
    const QByteArray scenes = scenesReply(rng, 2000, 60, 200);
    const double megabytes = double(lights.size() + groups.size() + scenes.size()) / 1e6;

    // Sanity: the generated replies decode to what a bridge of this size holds.
    const auto l = HueCommunicationLights::decode(lights, "10.0.0.2", "key");
    const auto g = HueCommunicationGroups::decode(groups, "10.0.0.2", "key");
    const auto s = HueCommunicationScenes::decode(scenes, "10.0.0.2", "key");
    if (!l || !g || !s) {
        std::fprintf(stderr, "generated replies did not decode\n");
        return 1;
    }
    std::printf("replies: lights %lld B (%lld kept), groups %lld B (%lld kept), scenes %lld B "
                "(%lld kept); %d iterations\n",
        qlonglong(lights.size()), qlonglong(l->size()), qlonglong(groups.size()),
        qlonglong(g->size()), qlonglong(scenes.size()), qlonglong(s->size()), iterations);

    // Plain parse: the same bytes copied into padded buffers and parsed to a DOM, as the
    // decoder does before it walks the tree.
    simdjson::dom::parser parser;
    size_t sink = 0;
    auto plain = [&] {
        for (const QByteArray *doc : {&lights, &groups, &scenes}) {
            const simdjson::padded_string padded(doc->constData(), size_t(doc->size()));
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) == simdjson::SUCCESS)
                sink += size_t(root.type());
        }
    };
    auto full = [&] {
        sink += size_t(HueCommunicationLights::decode(lights, "10.0.0.2", "key")->size());
        sink += size_t(HueCommunicationGroups::decode(groups, "10.0.0.2", "key")->size());
        sink += size_t(HueCommunicationScenes::decode(scenes, "10.0.0.2", "key")->size());
    };

    for (int i = 0; i < 5; ++i) { // warm up
        plain();
        full();
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        plain();
    const double plainSeconds = seconds(std::chrono::steady_clock::now() - t0) / iterations;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        full();
    const double fullSeconds = seconds(std::chrono::steady_clock::now() - t0) / iterations;

    std::printf("plain simdjson parse:    %8.3f ms per bridge, %8.1f MB/s\n", plainSeconds * 1e3,
        megabytes / plainSeconds);
    std::printf("decode and map (3 kinds): %8.3f ms per bridge, %8.1f MB/s\n", fullSeconds * 1e3,
        megabytes / fullSeconds);
    // Each kind on its own.
    auto perKind = [&](const char *name, auto &&decodeOnce) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
            sink += decodeOnce();
        std::printf("  %-7s %8.3f ms\n", name,
            seconds(std::chrono::steady_clock::now() - start) / iterations * 1e3);
    };
    perKind("lights",
        [&] { return size_t(HueCommunicationLights::decode(lights, "10.0.0.2", "key")->size()); });
    perKind("groups",
        [&] { return size_t(HueCommunicationGroups::decode(groups, "10.0.0.2", "key")->size()); });
    perKind("scenes",
        [&] { return size_t(HueCommunicationScenes::decode(scenes, "10.0.0.2", "key")->size()); });
    std::printf("ratio decode-and-map / plain parse: %.2f  (checksum %zu)\n",
        fullSeconds / plainSeconds, sink);
    return 0;
}
