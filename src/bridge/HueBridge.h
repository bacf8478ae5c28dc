#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// Outcome of one bridge request: the reply text, or a failure with a readable reason.
struct BridgeResult
{
    bool ok = false;
    QString text; // reply body on success
    QString error; // reason on failure (never contains the request path: it carries the key)
    int status = 0; // HTTP status when one was received
};

// The one HTTPS client of the bridge. Every connection is pinned to the bridge roots: only
// chains that verify up to a pinned certificate are accepted; the host name is not checked
// because bridges carry their bridge id, not their address, in the certificate.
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
    ~HueBridge() override;

    const QList<QSslCertificate> &certificates() const { return m_certificates; }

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
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;

private:
    struct Pending;
    struct BridgeQueue;

    void send(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, Completion completion);
    void enqueue(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, Completion completion);
    void pump(const QString &bridgeKey);
    void start(const QString &bridgeKey, const std::shared_ptr<Pending> &pending);
    QNetworkAccessManager *manager();

    QList<QSslCertificate> m_certificates;
    QSslConfiguration m_tls;
    QNetworkAccessManager *m_manager = nullptr;
    // Per bridge (host and port): requests in flight and those waiting. Touched on this
    // object's thread only.
    QHash<QString, std::shared_ptr<BridgeQueue>> m_queues;
    int m_deadlineMs = 10000;
    int m_maxParallel = 3;
};
