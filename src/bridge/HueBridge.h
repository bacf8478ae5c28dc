#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Outcome of one bridge request: the reply, or a failure with a readable reason.
struct BridgeResult
{
    bool ok = false;
    // Reply body on success, as UTF-8 whatever character set it came in: kept as bytes, so
    // that a poll can compare it with the last one and hand it to the decoder unconverted.
    QByteArray body;
    QString error; // reason on failure (never contains the request path: it carries the key)
    int status = 0; // HTTP status when one was received

    QString text() const { return QString::fromUtf8(body); }
};

// The one HTTPS client of the bridge: HTTP/1.1 over a few kept-alive TLS connections per
// bridge, read and written on the client's own thread (a poll costs two writes and two reads
// on connections already open, and no thread hand-offs). Every connection is pinned to the bridge
// roots: only chains that verify up to a pinned certificate are accepted; the host name is not
// checked because bridges carry their bridge id, not their address, in the certificate.
//
// The three operations may be called from any thread; the completion runs exactly once, on
// the GUI thread, after the call has returned (requests still running or waiting when a
// client is destroyed never complete). The program builds one client and hands it to whoever
// talks to the bridge.
//
// Bridges refuse more than a few requests at once, so only a few go to each bridge at a time;
// the rest wait in this client's queue, writes ahead of reads so that a user's change is never
// starved by polls. A read of an endpoint that is already waiting is not queued twice: both
// callers get the one reply. Every request that went out has an overall deadline, however
// slowly its reply trickles in, and a reply larger than any bridge sends is cut off.
class HueBridge final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const BridgeResult &)>;

    // A client pinned to the given certificates (none: every request fails).
    explicit HueBridge(QList<QSslCertificate> pinnedCertificates, QObject *parent = nullptr);
    // A client pinned to the bundled certificates, read on its first request: reading them
    // loads the TLS library, which start-up has no need of before the first poll.
    static HueBridge withBundledCertificates() { return HueBridge(LoadBundled(0)); }
    ~HueBridge() override;

    void getString(const QString &to, const QString &endpoint, Completion completion);
    void postString(
        const QString &to, const QString &endpoint, const QString &body, Completion completion);
    void putString(
        const QString &to, const QString &endpoint, const QString &body, Completion completion);

    // Loads "hue_cert_1" and "hue_cert_2" from the resources, skipping unreadable ones.
    static QList<QSslCertificate> bundledCertificates();

    // Whether the chain a peer presented, completed with its issuer among the pins, reaches a
    // pin. The TLS library has already verified signatures against the pins alone; this
    // checks the outcome once more by the certificates' DER bytes.
    static bool chainLeadsToPin(
        const QList<QSslCertificate> &chain, const QList<QSslCertificate> &pins);

    // A request fails when it has not completed this long after it went out to the bridge
    // (10 s unless changed). Applies to requests sent after the call.
    void setRequestDeadline(int milliseconds);
    // Requests in flight to one bridge at a time (3 unless changed; kept within 1 to 6).
    // Both setters are called on the client's own thread.
    void setMaxParallelRequests(int count);

    // A reply larger than this is cut off while it arrives and the request fails.
    static constexpr qint64 MaxReplyBytes = qint64 {8} * 1024 * 1024;

signals:
    // A request went out and has completed, its callers told (for those who measure).
    void requestFinished();

public:
    // An idle connection is closed after this long without a request.
    static constexpr int IdleConnectionMs = 30000;

private:
    // Never made from empty braces, so that HueBridge({}) stays a client without pins.
    struct LoadBundled
    {
        explicit constexpr LoadBundled(int) { }
    };
    struct Pending;
    struct Link;
    struct BridgeQueue;

    explicit HueBridge(LoadBundled);
    void send(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, Completion completion);
    void enqueue(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, Completion completion);
    void pump(const QString &bridgeKey);
    void start(BridgeQueue &queue, const std::shared_ptr<Pending> &pending, bool retry);
    Link *openLink(BridgeQueue &queue);
    void writeRequest(Link *link);
    // Reads what arrived; true when that completed the request (the link may be gone).
    bool readReply(Link *link);
    void linkClosed(Link *link, const QString &why);
    void finish(Link *link, const BridgeResult &result, bool keepLink);
    void dropLink(Link *link);
    // Closes a connection that carries no request and lets the waiting ones go on.
    void dropIdleLink(Link *link);
    const QList<QSslCertificate> &pins();

    bool m_loadBundled = false;
    bool m_pinsLoaded = false;
    QList<QSslCertificate> m_certificates;
    // Made with the pins on the first request: even an empty configuration loads the TLS
    // library, which start-up has no need of before the icon is out.
    std::optional<QSslConfiguration> m_tls;
    // Per bridge (host and port): its connections, and the requests waiting. Touched on this
    // object's thread only.
    QHash<QString, std::shared_ptr<BridgeQueue>> m_queues;
    int m_deadlineMs = 10000;
    int m_maxParallel = 3;
};
