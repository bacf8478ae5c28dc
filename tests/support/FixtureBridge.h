#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QSslServer;
class QSslSocket;

// Certificates made once per test process with the openssl command line tool: a test root
// (what clients pin), a bridge certificate signed by it whose subject is a bridge id and which
// has no subject alternative name (like a real bridge), and the material for refusals: a
// self-signed bridge certificate and a bridge certificate issued by another root.
struct TestCertificates
{
    QSslCertificate ca;
    QSslCertificate bridge;
    QSslKey bridgeKey;
    QSslCertificate selfSigned;
    QSslKey selfSignedKey;
    QSslCertificate foreignCa;
    QSslCertificate foreignBridge;
    QSslKey foreignBridgeKey;
    // Another root that carries the test root's very subject name, and a bridge certificate
    // it issued: names alone cannot tell it from the pin.
    QSslCertificate impostorCa;
    QSslCertificate impostorBridge;
    QSslKey impostorBridgeKey;

    // Generated on first use; all null when the openssl tool failed (start() then fails).
    static const TestCertificates &get();
    static QString bridgeId() { return QStringLiteral("001788fffe123456"); }
};

// An HTTPS server on 127.0.0.1 that plays a bridge: replies scripted per method and path,
// every request recorded. Speaks HTTP/1.1 with keep-alive, as the bridge client expects.
//
//   FixtureBridge bridge;
//   QVERIFY(bridge.start());
//   bridge.setReply("GET", "/api/KEY/lights", {200, R"({"1":{}})", "application/json"});
//   HueBridge client({bridge.caCertificate()});
//   client.getString(bridge.address(), "api/KEY/lights", ...);
//   QTRY_COMPARE(bridge.requests().size(), 1);
class FixtureBridge final : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        // Sent as the Content-Type header as is (a charset included); empty sends none.
        QByteArray contentType = "application/json";
        int delayMs = 0; // answer after this long
        bool neverReply = false; // keep the connection open and never answer
        // Send the head at once, then the body one byte per this many milliseconds.
        int dripIntervalMs = 0;
        // Instead of `body`: a body of this many bytes, made while it is sent as the client
        // reads it, so that a huge reply costs the fixture no memory.
        qint64 generatedBodySize = 0;
        bool chunked = false; // send the body chunked, without a Content-Length
        // Close the connection on reading the request, answering nothing (what a server
        // does when a kept-alive connection times out just as a request arrives).
        bool closeWithoutAnswer = false;
        // Instead of a formed reply: these bytes exactly as they are, then rawRepeat over
        // and over until rawRepeatBytes have gone (made as the client reads). The connection
        // stays open afterwards, so that a client that reads too little or too much sees the
        // rest as the next reply.
        QByteArray raw {};
        QByteArray rawRepeat {};
        qint64 rawRepeatBytes = 0;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // as sent, query included
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int connection = 0; // serial number of the TCP connection it came on (from 1)

        // Value of a header, looked up case-insensitively; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    // Which certificate chain the server presents.
    enum class Presenting {
        PinnedChain, // bridge certificate issued by the test root
        PinnedChainWithRoot, // the same, with the root itself appended
        SelfSigned, // a self-signed bridge certificate
        ForeignChain, // bridge certificate and its own, other root
        ForeignChainWithPinnedRoot, // that chain with the pinned root appended
        ImpostorChain, // bridge certificate issued by a root named like the pinned one
        ImpostorChainWithRoot, // the same, with that root appended
    };
    Q_ENUM(Presenting)

    explicit FixtureBridge(QObject *parent = nullptr);
    ~FixtureBridge() override;

    // Generates (once per process) the certificates and listens on 127.0.0.1, port 0.
    bool start(Presenting presenting = Presenting::PinnedChain);
    void stop();

    QString address() const; // "127.0.0.1:PORT"
    quint16 port() const;
    // The root a client pins to accept this server (when presenting a pinned chain).
    QSslCertificate caCertificate() const;

    void setReply(const QByteArray &method, const QByteArray &path, const Reply &reply);
    // Answer for requests without a scripted reply; 404 with an empty body by default.
    void setDefaultReply(const Reply &reply);

    // Closes every connection that is not in the middle of a request, as a server does with
    // connections kept alive for too long.
    void closeIdleConnections();
    // A silent bridge reads and records requests but answers none; when it speaks again, the
    // held requests are answered in the order they arrived.
    void setSilent(bool silent);

    QList<Request> requests() const { return m_requests; }
    // "METHOD /path" for each request so far, every secret in the paths written as its stand-in
    // (a key as "KEY"), so a test can compare them and print them without a key in its output.
    QStringList requestLines(const QList<QPair<QByteArray, QString>> &standIns = {}) const;
    void clearRequests() { m_requests.clear(); }
    int connectionCount() const { return m_connectionCount; }
    // Connections still open on the bridge's side (a closed one has sent its end).
    int openConnections() const { return int(m_connections.size()); }
    // Most requests in progress at once: read, their reply not yet fully written.
    int peakParallelRequests() const { return m_peakInProgress; }
    // Requests whose connection the client closed before their reply was fully written.
    int abandonedRequests() const { return m_abandoned; }
    // Bytes of generated bodies handed to the connections so far.
    qint64 generatedBytesSent() const { return m_generatedSent; }

signals:
    // Emitted when a request has been read, before its reply is chosen: a slot connected
    // directly may still change the reply.
    void requestReceived(const FixtureBridge::Request &request);

private:
    struct Connection;
    void onConnection();
    void processBuffer(Connection *c);
    void respond(QSslSocket *socket, const Reply &reply, Connection *c);
    void feedGenerated(QSslSocket *socket, Connection *c);
    void dripNext(QSslSocket *socket);
    void replyWritten(QSslSocket *socket, Connection *c);
    void answer(QSslSocket *socket, Connection *c, const Reply &reply, bool close);

    QSslServer *m_server = nullptr;
    QHash<QByteArray, Reply> m_replies; // key: method + ' ' + path
    Reply m_defaultReply {404, {}, {}, 0, false};
    QList<Request> m_requests;
    QHash<QSslSocket *, Connection *> m_connections;
    int m_connectionCount = 0;
    int m_inProgress = 0;
    int m_peakInProgress = 0;
    int m_abandoned = 0;
    qint64 m_generatedSent = 0;
    bool m_silent = false;
    struct Held
    {
        QSslSocket *socket;
        Reply reply;
        bool close;
    };
    QList<Held> m_held;
};
