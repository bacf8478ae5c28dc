/*
 * Tests HttpReplyReader, which is fed a reply's bytes in pieces, can be told that the stream
 * ended, and then reports a state such as Head, Body, Done or Failed, a failure kind, the status,
 * whether the connection stays open, whether bytes follow the reply, and the body once it is Done.
 * readIn drives one reader through one cutting of the wire, and the table test compares what it
 * reports for length, chunk and end-of-connection framing, interim replies, HTTP/1.0 keep-alive,
 * truncation, malformed heads and a 64-byte body bound. Separate tests cover bytes left over, an
 * endless head, and the receivedAnything flag.
 */
#include "bridge/HttpReplyReader.h"

#include <QTest>

// The reply reader sees the bytes of a connection however the network cuts them: every case
// is read whole, a byte at a time, and cut at every place in two.
class TestHttpReply : public QObject
{
    Q_OBJECT

    struct Read
    {
        HttpReplyReader::State state;
        HttpReplyReader::Failure failure;
        int status;
        QByteArray body;
        bool keepAlive;
        // True when bytes arrived after the reply had ended.
        bool leftOver;
    };

    // cuts holds ascending offsets into wire; each piece runs from the previous cut up to this
    // one, and the tail is fed last, so a 10-byte wire with cuts {3, 7} is fed as bytes 0-2, 3-6
    // and 7-9, and an empty list feeds the wire whole.
    static Read readIn(
        const QByteArray &wire, const QList<qsizetype> &cuts, bool closed, qint64 maxBody)
    {
        HttpReplyReader reader(maxBody);
        qsizetype at = 0;
        for (const qsizetype cut : cuts) {
            reader.feed(wire.mid(at, cut - at));
            at = cut;
        }
        reader.feed(wire.mid(at));
        if (closed)
            reader.endOfStream();
        // The body is taken only from a Done reader, so rows for unfinished or failed replies
        // expect an empty body.
        const QByteArray body
            = reader.state() == HttpReplyReader::State::Done ? reader.takeBody() : QByteArray();
        return {reader.state(), reader.failure(), reader.status(), body, reader.keepAlive(),
            reader.leftOver()};
    }

private slots:
    void reads_data()
    {
        using S = HttpReplyReader::State;
        using F = HttpReplyReader::Failure;
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed"); // the connection ends after the bytes
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[1]")
                                << false << int(S::Done) << int(F::None) << 200 << QByteArray("[1]")
                                << true;
        QTest::newRow("header names in any case, bare LF")
            << QByteArray("HTTP/1.1 200 OK\ncontent-length: 2\n\n{}") << false << int(S::Done)
            << int(F::None) << 200 << QByteArray("{}") << true;
        QTest::newRow("chunks with extensions and trailers")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "2;x=y\r\n[1\r\nB\r\n,2,3,4,5,6]\r\n0\r\nX-Trailer: t\r\n\r\n")
            << false << int(S::Done) << int(F::None) << 200 << QByteArray("[1,2,3,4,5,6]") << true;
        // With neither a length nor chunks, the body runs to the end of the connection, so the
        // connection is not kept open.
        QTest::newRow("to the end of the connection")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n{\"a\":1}") << true << int(S::Done)
            << int(F::None) << 200 << QByteArray("{\"a\":1}") << false;
        // The 100 reply is passed over, and the status reported is the final one, 201.
        QTest::newRow("interim reply passed over")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n"
                          "Content-Length: 1\r\n\r\nx")
            << false << int(S::Done) << int(F::None) << 201 << QByteArray("x") << true;
        QTest::newRow("204 has no body")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << int(S::Done)
            << int(F::None) << 204 << QByteArray() << true;
        QTest::newRow("connection close")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx")
            << false << int(S::Done) << int(F::None) << 200 << QByteArray("x") << false;
        QTest::newRow("HTTP/1.0 closes unless kept alive")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << int(S::Done)
            << int(F::None) << 200 << QByteArray("x") << false;
        QTest::newRow("HTTP/1.0 kept alive")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx")
            << false << int(S::Done) << int(F::None) << 200 << QByteArray("x") << true;
        // Nothing has failed yet: the reader stays in Body and waits for 7 more of the 9 declared
        // bytes.
        QTest::newRow("still coming")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[1") << false << int(S::Body)
            << int(F::None) << 200 << QByteArray() << true;
        // The same bytes followed by the end of the connection become a Truncated failure.
        QTest::newRow("closed before the length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[1") << true
            << int(S::Failed) << int(F::Truncated) << 200 << QByteArray() << true;
        QTest::newRow("closed before the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[1\r\n")
            << true << int(S::Failed) << int(F::Truncated) << 200 << QByteArray() << true;
        // The 0 here is never compared, because reads() checks the status only when the state is
        // not Failed.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false
                                  << int(S::Failed) << int(F::Malformed) << 0 << QByteArray()
                                  << true;
        QTest::newRow("bad length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
            << int(S::Failed) << int(F::Malformed) << 200 << QByteArray() << true;
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
            << int(S::Failed) << int(F::Malformed) << 200 << QByteArray() << true;
        QTest::newRow("unknown framing")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << false
            << int(S::Failed) << int(F::Malformed) << 200 << QByteArray() << true;
        // The bound in reads() is 64, so a declared 65 fails from the head alone, with no body
        // sent.
        QTest::newRow("declared length above the bound")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << false
            << int(S::Failed) << int(F::TooLarge) << 200 << QByteArray() << true;
        // Chunks of hex 20 (32) and hex 21 (33) bytes are each under the bound but add up to 65,
        // one over it.
        QTest::newRow("chunks above the bound")
            << (QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                   + QByteArray("20\r\n") + QByteArray(32, 'a') + "\r\n" + QByteArray("21\r\n")
                   + QByteArray(33, 'b') + "\r\n0\r\n\r\n")
            << false << int(S::Failed) << int(F::TooLarge) << 200 << QByteArray() << true;
        // 65 bytes read to the end of the connection exceed the bound as well.
        QTest::newRow("to the end, above the bound")
            << (QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(65, 'a')) << true
            << int(S::Failed) << int(F::TooLarge) << 200 << QByteArray() << true;
    }
    void reads()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(int, state);
        QFETCH(int, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        // Passed as maxBody to every reader; the TooLarge rows are sized against it.
        constexpr qint64 bound = 64;

        // The empty list reads the wire whole, each single cut splits it in two, and everyByte
        // feeds it a byte at a time, so a wire of n bytes is read n+1 times.
        QList<QList<qsizetype>> cuttings {{}};
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < wire.size(); ++i) {
            everyByte << i;
            cuttings << QList<qsizetype> {i};
        }
        cuttings << everyByte;
        for (const QList<qsizetype> &cuts : std::as_const(cuttings)) {
            const Read r = readIn(wire, cuts, closed, bound);
            // The label names the first cut, or -1 for the whole wire, and the number of cuts, so
            // a failing reading can be told apart from the others.
            const QByteArray where = "cut at " + QByteArray::number(cuts.value(0, -1)) + " of "
                + QByteArray::number(cuts.size());
            QVERIFY2(int(r.state) == state, where);
            QVERIFY2(int(r.failure) == failure, where);
            if (r.state != HttpReplyReader::State::Failed)
                QVERIFY2(r.status == status, where);
            QVERIFY2(r.body == body, where);
            // keepAlive and leftOver are compared only for finished replies; leftOver must be
            // false because each wire holds exactly one final reply.
            if (r.state == HttpReplyReader::State::Done) {
                QVERIFY2(r.keepAlive == keepAlive, where);
                QVERIFY2(!r.leftOver, where);
            }
        }
    }

    void bytesAfterTheReplyAreLeftOver()
    {
        HttpReplyReader reader(64);
        // The length is 1, so "x" is the whole body and the trailing "HTTP/1.1" is reported as
        // left over instead of being read into it.
        reader.feed(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxHTTP/1.1"));
        QCOMPARE(reader.state(), HttpReplyReader::State::Done);
        QCOMPARE(reader.takeBody(), QByteArray("x"));
        QVERIFY(reader.leftOver());
    }

    void endlessHeadStopsAtItsBound()
    {
        HttpReplyReader reader(64);
        reader.feed(QByteArray("HTTP/1.1 200 OK\r\n"));
        const QByteArray line = "X-Pad: " + QByteArray(1000, 'p') + "\r\n";
        // Each line is 1009 bytes; feeding stops once the reader leaves Head, and the test
        // requires a Malformed failure within 100 lines, about 100 KB of head.
        for (int i = 0; i < 100 && reader.state() == HttpReplyReader::State::Head; ++i)
            reader.feed(line);
        QCOMPARE(reader.state(), HttpReplyReader::State::Failed);
        QCOMPARE(reader.failure(), HttpReplyReader::Failure::Malformed);
    }

    void nothingReceivedUntilTheFirstByte()
    {
        HttpReplyReader reader(64);
        // The stream ending before any byte fails the reader and leaves receivedAnything false;
        // one byte is enough to set it.
        reader.endOfStream();
        QCOMPARE(reader.state(), HttpReplyReader::State::Failed);
        QVERIFY(!reader.receivedAnything());
        HttpReplyReader other(64);
        other.feed(QByteArray("H"));
        QVERIFY(other.receivedAnything());
    }
};

QTEST_GUILESS_MAIN(TestHttpReply)
#include "tst_httpreply.moc"
