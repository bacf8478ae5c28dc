#include "FetchOverFixture.h"
#include "bridge/HueCommunicationGroups.h"
#include "bridge/HueCommunicationScenes.h"

#include <QTest>

// The frame the light, group and scene fetchers share, over the fixture bridge, as a table
// over the three kinds: one request, one completion, records that carry the bridge's address
// and key, the key never printed, and each failure as one console line and one error type.

namespace {

// What one fetch of any kind gave, in terms the table compares.
struct Outcome
{
    bool started = false;
    int calls = 0;
    qsizetype requests = 0;
    QString out;
    int count = -1; // records delivered; -1: a failure
    std::optional<BridgeError> error;
    bool addressAndKey = true; // every record carries the bridge's address and the key
};

template<typename Fetcher, typename Result, typename Item>
Outcome run(const QByteArray &kind, const QString &key, int status, const QByteArray &body)
{
    const FetchRun<Result> fetched = fetchOverFixture<Fetcher, Result>(kind, key, status, body);
    Outcome o;
    o.started = fetched.started;
    o.calls = fetched.calls;
    o.requests = fetched.requests;
    o.out = fetched.out;
    if (!fetched.result)
        return o;
    if (const auto *items = std::get_if<QList<Item>>(&*fetched.result)) {
        o.count = int(items->size());
        for (const Item &item : *items)
            o.addressAndKey
                = o.addressAndKey && item.hue_ip == fetched.address && item.hue_key == key;
    } else {
        o.error = std::get<BridgeError>(*fetched.result);
    }
    return o;
}

} // namespace

class TestFetchFrame : public QObject
{
    Q_OBJECT
private slots:
    void fetch_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: failure
        QTest::addColumn<QString>("line");
        // One record of each kind that the fetcher keeps, and one it leaves out.
        const QList<std::pair<QByteArray, QByteArray>> delivered {
            {"lights", R"({"1":{"state":{"reachable":true}},"2":{}})"},
            {"groups",
                R"({"1":{"name":"a","type":"Room","state":{}},"3":{"type":"LightGroup","state":{}}})"},
            {"scenes", R"({"a":{"version":2},"b":{"version":1}})"},
        };
        for (const auto &[kind, records] : delivered) {
            const QString name = kind == "lights" ? "HueCommunicationLights"
                : kind == "groups"                ? "HueCommunicationGroups"
                                                  : "HueCommunicationScenes";
            const auto row = [&kind](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(kind) + ", " + what)) << kind;
            };
            row("delivered") << 200 << records << 1 << "";
            row("empty object") << 200 << QByteArray("{}") << 0 << "";
            row("status 404") << 404 << QByteArray("{}") << -1 << "[" + name + "] Error: ";
            row("status 500") << 500 << QByteArray("{}") << -1 << "[" + name + "] Error: ";
            row("204") << 204 << QByteArray() << -1 << "ERROR: No data received. Giving up.";
            row("array") << 200 << QByteArray(R"([{"error":{"type":1}}])") << -1
                         << "Error: Couldn't decode Hue data due to unknown JSON data.";
            row("not an object") << 200 << QByteArray("5") << -1
                                 << "Error: Couldn't decode Hue data due to unknown JSON data.";
        }
    }
    void fetch()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, line);
        const QString key = QStringLiteral("frameKey0123");
        const Outcome o = kind == "lights"
            ? run<HueCommunicationLights, LightsResult, HueLight>(kind, key, status, body)
            : kind == "groups"
            ? run<HueCommunicationGroups, GroupsResult, HueGroup>(kind, key, status, body)
            : run<HueCommunicationScenes, ScenesResult, HueScene>(kind, key, status, body);
        QVERIFY(o.started);
        QCOMPARE(o.calls, 1);
        QCOMPARE(o.requests, 1);
        QVERIFY(!o.out.contains(key));
        QCOMPARE(o.count, count);
        if (count >= 0) {
            QVERIFY(o.addressAndKey);
            QCOMPARE(o.out, QString());
        } else {
            // A failed request and an unreadable reply are one failure type.
            QCOMPARE(o.error, std::optional<BridgeError>(BridgeError::invalidData));
            QVERIFY2(o.out.startsWith(line) && o.out.endsWith('\n') && o.out.count('\n') == 1,
                qPrintable(o.out));
        }
    }
};

QTEST_GUILESS_MAIN(TestFetchFrame)
#include "tst_fetchframe.moc"
