#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Why a bridge request failed, for callers that tell the user more than the reason's text.
enum class BridgeFailure {
    None,
    InvalidAddress, // no request can be formed from the bridge address
    Unreachable, // no connection, or the bridge closed it without answering
    CertificateRefused, // the bridge's certificate chain leads to no pinned certificate
    TimedOut, // sent but not answered in time: it may have reached the bridge
    NotSent, // it waited for the bridge past its deadline and never went out
    Status, // the bridge answered with a status outside 200 to 299
    BadReply, // the reply is not well-formed HTTP, is larger than the cap, or is not text
};

// Outcome of one bridge request: the reply, or a failure with a readable reason.
struct BridgeResult
{
    bool ok = false;
    // Reply body on success, as UTF-8 whatever character set it came in: kept as bytes, so
    // that a poll can compare it with the last one and hand it to the decoder unconverted.
    QByteArray body;
    QString error; // reason on failure (never contains the request path: it carries the key)
    int status = 0; // HTTP status when one was received
    BridgeFailure failure = BridgeFailure::None;

    QString text() const { return QString::fromUtf8(body); }
};

// One request as the client sends it.
struct BridgeRequest
{
    enum class Method { Get, Put, Post };
    Method method = Method::Get;
    QString endpoint; // the path below the bridge's root, without the leading slash
    QByteArray body; // sent as it is with PUT and POST
    // Whether the bridge may receive it twice without harm. One that may not (a POST, a
    // relative step) is handed to the HTTP library so that it cannot send it again.
    bool repeatable = true;
    int deadlineMs = 0; // once sent, it fails when not answered within this; 0: the client's
};

// How a client works; a default-made value is the program's.
struct BridgeClientSettings
{
    // A request that has not completed this long after it went out fails; so does one that
    // waited this long for a free connection without going out.
    int requestDeadlineMs = 10000;
    // Requests in flight (and connections) to one bridge at a time, kept within 1 to 6.
    int maxParallelRequests = 3;
};

// The one HTTPS client of the bridge, on libcurl's multi interface driven by this object's
// thread (socket notifiers and one timer): a few kept-alive connections per bridge. Every
// connection is pinned: the pinned certificates are its only trust anchors, and the chain
// the TLS library verified must contain one of them byte for byte. The host name is not
// checked because bridges carry their bridge id, not their address, in the certificate.
//
// The three operations may be called from any thread; the completion runs exactly once, on
// the GUI thread, after the call has returned (requests still running or waiting when a
// client is destroyed never complete). The program builds one client and hands it to whoever
// talks to the bridge.
//
// Bridges refuse more than a few requests at once, so only a few go to each bridge at a time;
// the rest wait here, writes ahead of reads so that a user's change is never starved by polls.
// The client only carries writes: which of them go, in what order and which replace others is
// the write queue's business. A read of an endpoint that is already waiting is not queued
// twice: both callers get the one reply. A request waits at most its deadline for a free
// connection; once it goes out it has its whole deadline, any re-send included. A reply larger
// than any bridge sends is cut off.
class HueBridge final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const BridgeResult &)>;

    // A client pinned to the given certificates (none: every request fails).
    explicit HueBridge(QList<QSslCertificate> pinnedCertificates,
        BridgeClientSettings settings = {}, QObject *parent = nullptr);
    // A client pinned to the bundled certificates, read on its first request: the HTTP and
    // TLS libraries are loaded then, not while start-up is putting the icon out.
    static HueBridge withBundledCertificates(BridgeClientSettings settings)
    {
        return HueBridge(LoadBundled(0), settings);
    }
    ~HueBridge() override;

    // A GET, a POST and a PUT as it is: the POST is never sent twice, the others may be.
    void getString(const QString &to, const QString &endpoint, Completion completion);
    void postString(
        const QString &to, const QString &endpoint, const QString &body, Completion completion);
    void putString(
        const QString &to, const QString &endpoint, const QString &body, Completion completion);
    // Any request to the bridge at address to.
    void send(const QString &to, BridgeRequest request, Completion completion);

    // Loads "hue_cert_1" and "hue_cert_2" from the resources, skipping unreadable ones.
    static QList<QSslCertificate> bundledCertificates();

    // The second look at a chain the TLS library verified against the pins alone: whether one
    // of its certificates is a pin, compared by DER bytes (never by names).
    static bool chainHasPin(const QList<QByteArray> &chainDer, const QList<QByteArray> &pinsDer);

    // An id from the bridge as one segment of a request path: everything but letters, digits
    // and "-._~" is percent-encoded, so "/", "?" and "#" stay inside the segment.
    static QString pathSegment(const QString &id);

    // A reply larger than this (heads included) is cut off while it arrives and fails.
    static constexpr qint64 MaxReplyBytes = qint64(8) * 1024 * 1024;
    // Connections are closed after this long without a request.
    static constexpr int IdleConnectionMs = 30000;

signals:
    // A request went out and has completed, its callers told (for those who measure).
    void requestFinished();

private:
    // Never made from empty braces, so that HueBridge({}) stays a client without pins.
    struct LoadBundled
    {
        explicit constexpr LoadBundled(int) { }
    };
    struct Pending;
    struct BridgeQueue;
    struct Transport;

    HueBridge(LoadBundled, BridgeClientSettings settings);
    void enqueue(const QString &to, const BridgeRequest &request, Completion completion);
    void failSoon(std::vector<Completion> completions, BridgeFailure failure, const QString &why);
    void pump(const QString &bridgeKey, std::optional<QDeadlineTimer> freedAt = std::nullopt);
    void start(BridgeQueue &queue, const std::shared_ptr<Pending> &pending);
    void finished(const std::shared_ptr<Pending> &pending, int code, bool sent, long osErrno);
    void failExpired(BridgeQueue &queue, QDeadlineTimer now);
    bool loadTransport(QString *why);

    bool m_loadBundled = false;
    QList<QSslCertificate> m_certificates;
    // Per bridge (host and port): the requests waiting and in flight. Touched on this
    // object's thread only.
    QHash<QString, std::shared_ptr<BridgeQueue>> m_queues;
    std::unique_ptr<Transport> m_transport; // made on the first request
    int m_deadlineMs;
    int m_maxParallel;
};
