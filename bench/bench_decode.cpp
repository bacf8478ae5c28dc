// Decoding and mapping of a large bridge's replies (200 lights, 60 groups, 2,000 scenes),
// against a plain simdjson parse of the same bytes. Prints the time of each per kind and for
// the whole bridge, and their ratio.
//
//   ./build/bench/bench_decode [iterations]

#include "bridge/HueCommunicationGroups.h"
#include "bridge/HueCommunicationLights.h"
#include "bridge/HueCommunicationScenes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <simdjson.h>
#include <vector>

namespace {

// Replies shaped like a real bridge's, members the fetchers ignore included.
QByteArray lightsReply(QRandomGenerator &rng, int count)
{
    // The five types cycle with the light's number through i % 5, so light 1 is a "Color
    // temperature light" and light 5 an "Extended color light".
    static const char *const types[] = {"Extended color light", "Color temperature light",
        "Dimmable light", "On/Off plug-in unit", "Color light"};
    QByteArray out = "{";
    for (int i = 1; i <= count; ++i) {
        // bounded(255) yields 0 to 254. It is drawn in a statement of its own, before the long
        // concatenation below, which makes its own further draws.
        const int bri = int(rng.bounded(255));
        // Each record is keyed by its number, with a comma before every record but the first:
        // light 1 opens as "1":{ and light 2 as ,"2":{.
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
    // With a count of 0 the loop does not run and the reply is the empty object "{}".
    return out + "}";
}

QByteArray groupsReply(QRandomGenerator &rng, int count, int lights)
{
    static const char *const types[] = {"Room", "Zone", "LightGroup", "Entertainment"};
    QByteArray out = "{";
    for (int i = 1; i <= count; ++i) {
        QByteArray members;
        // Each group lists six light ids. bounded(lights) gives 0 to lights - 1 and the + 1 shifts
        // that to 1..lights, so with 200 lights the ids run 1 to 200, and one group may name the
        // same light twice.
        for (int j = 0; j < 6; ++j)
            members += (j ? "," : "") + QByteArray("\"")
                + QByteArray::number(1 + rng.bounded(lights)) + "\"";
        // The type follows i % 4: group 1 is a Zone, 2 a LightGroup, 3 Entertainment and 4 a Room,
        // then the cycle repeats.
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
        // Five light ids per scene, drawn the same way as a group's members and over the same
        // range.
        for (int j = 0; j < 5; ++j)
            members += (j ? "," : "") + QByteArray("\"")
                + QByteArray::number(1 + rng.bounded(lights)) + "\"";
        // A random 64-bit value written in base 36 and cut to at most 15 characters. The scene's
        // index is appended after it to form the key.
        QByteArray id = QByteArray::number(rng.generate64(), 36).left(15);
        // Every tenth scene (i = 10, 20, …) is marked for recycling, and every twentieth has
        // version 1. Of 2,000 scenes that is 200 recycled and 100 at version 1.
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

// Converts a steady_clock duration to seconds as a double, whatever the clock's tick.
double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count that atoi reads as 0 or less, including non-numeric text, is raised to 1. Without an
    // argument the count is 200.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    // The seed is fixed, so the generator's sequence is the same from run to run.
    QRandomGenerator rng(20240601);
    const QByteArray lights = lightsReply(rng, 200);
    const QByteArray groups = groupsReply(rng, 60, 200);
    const QByteArray scenes = scenesReply(rng, 2000, 60, 200);
    // Megabytes here are 10^6 bytes. This figure is used only for the MB/s throughput line.
    const double megabytes = double(lights.size() + groups.size() + scenes.size()) / 1e6;

    // Sanity: the generated replies decode to what a bridge of this size holds.
    const auto l = HueCommunicationLights::decode(lights, "10.0.0.2", "key");
    const auto g = HueCommunicationGroups::decode(groups, "10.0.0.2", "key");
    const auto s = HueCommunicationScenes::decode(scenes, "10.0.0.2", "key");
    // Stops before any timing if any of the three replies fails to decode, so that failed decodes
    // are never the thing being timed.
    if (!l || !g || !s) {
        std::fprintf(stderr, "generated replies did not decode\n");
        return 1;
    }
    std::printf("replies: lights %lld B (%lld kept), groups %lld B (%lld kept), scenes %lld B "
                "(%lld kept); %d iterations\n",
        qlonglong(lights.size()), qlonglong(l->size()), qlonglong(groups.size()),
        qlonglong(g->size()), qlonglong(scenes.size()), qlonglong(s->size()), iterations);

    // Plain parse: the same bytes copied into a padded buffer and parsed to a DOM, as the
    // decoder does before it walks the tree.
    simdjson::dom::parser parser;
    // Every parse and decode result is added in here and printed as the checksum. Because the
    // results are used, the timed work cannot be dropped as unused.
    size_t sink = 0;
    const auto plain = [&](const QByteArray &doc) {
        // The bytes are copied into simdjson's padded buffer on every call, so the copy is part of
        // the plain figure, as it is of the decoder's.
        const simdjson::padded_string padded(doc.constData(), size_t(doc.size()));
        simdjson::dom::element root;
        // The one parser is reused across calls, keeping its buffers between them. Only a
        // successful parse adds to the sink.
        if (parser.parse(padded).get(root) == simdjson::SUCCESS)
            sink += size_t(root.type());
    };
    struct Kind
    {
        const char *name;
        const QByteArray *reply;
        std::function<size_t()> decode;
    };
    // The fixed order lights, groups, scenes is what the index k in the loops below relies on.
    const Kind kinds[] = {
        {"lights", &lights,
            [&] {
                return size_t(HueCommunicationLights::decode(lights, "10.0.0.2", "key")->size());
            }},
        {"groups", &groups,
            [&] {
                return size_t(HueCommunicationGroups::decode(groups, "10.0.0.2", "key")->size());
            }},
        {"scenes", &scenes,
            [&] {
                return size_t(HueCommunicationScenes::decode(scenes, "10.0.0.2", "key")->size());
            }},
    };

    // Five untimed passes over all three kinds, before any figure is taken.
    for (int i = 0; i < 5; ++i) { // warm up
        for (const Kind &kind : kinds) {
            plain(*kind.reply);
            sink += kind.decode();
        }
    }
    // The machine may be shared: plain parse and decode take turns in short rounds, so a
    // change of load falls on both, and each figure is the median of the rounds.
    constexpr int Rounds = 15;
    // With the default of 200 iterations each round runs 13 calls per kind and method, 195 in all.
    // Any count below 15 gives one call per round.
    const int perRound = std::max(1, iterations / Rounds);
    std::vector<double> plainMs[3], decodeMs[3], ratios;
    for (int round = 0; round < Rounds; ++round) {
        double plainTotal = 0, decodeTotal = 0;
        for (size_t k = 0; k < 3; ++k) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < perRound; ++i)
                plain(*kinds[k].reply);
            // The average milliseconds per call: for example, 0.026 s over 13 calls is 2 ms.
            const double p = seconds(std::chrono::steady_clock::now() - t0) / perRound * 1e3;
            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < perRound; ++i)
                sink += kinds[k].decode();
            const double d = seconds(std::chrono::steady_clock::now() - t0) / perRound * 1e3;
            plainMs[k].push_back(p);
            decodeMs[k].push_back(d);
            plainTotal += p;
            decodeTotal += d;
        }
        // Each round's ratio is its total decode time over its total plain time across the three
        // kinds.
        ratios.push_back(decodeTotal / plainTotal);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // Each vector holds 15 values, one per round, so index 7 is the true middle.
        return v[v.size() / 2];
    };

    double plainSum = 0, decodeSum = 0;
    std::printf("%-7s %14s %16s %8s\n", "", "plain parse ms", "decode+map ms", "ratio");
    for (size_t k = 0; k < 3; ++k) {
        const double p = median(plainMs[k]), d = median(decodeMs[k]);
        // The bridge row sums the per-kind medians. That sum need not match the median of the
        // per-round ratios printed on the last line.
        plainSum += p;
        decodeSum += d;
        std::printf("%-7s %14.3f %16.3f %8.2f\n", kinds[k].name, p, d, d / p);
    }
    // Throughput is megabytes over milliseconds, times 10^3: 1.5 MB in 3 ms gives 500 MB/s.
    std::printf("%-7s %14.3f %16.3f  (%.0f / %.0f MB/s)\n", "bridge", plainSum, decodeSum,
        megabytes / plainSum * 1e3, megabytes / decodeSum * 1e3);
    std::printf("ratio decode-and-map / plain parse: %.2f  (median of %d rounds; checksum %zu)\n",
        median(ratios), Rounds, sink);
    return 0;
}
