#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <functional>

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
// the GUI thread, after the call has returned (requests still running when a client is
// destroyed never complete; the shared client lives as long as the process).
class HueBridge final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const BridgeResult &)>;

    // The process-wide client pinned to the resources ":/certs/hue_cert_1" and "hue_cert_2".
    static HueBridge &shared();
    // Tests point the process-wide client at one pinned to their own CA (nullptr restores).
    static void setSharedForTesting(HueBridge *bridge);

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

    // A request fails when no data moved for this long (60 s unless a test shortens it).
    void setTransferTimeout(int milliseconds);

private:
    void send(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, Completion completion);
    void start(const QByteArray &method, const QString &to, const QString &endpoint,
        const QByteArray &body, bool hasBody, const Completion &completion);
    QNetworkAccessManager *manager();

    QList<QSslCertificate> m_certificates;
    QSslConfiguration m_tls;
    QNetworkAccessManager *m_manager = nullptr;
    int m_transferTimeoutMs = 60000;
};
