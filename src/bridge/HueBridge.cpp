#include "bridge/HueBridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace {

bool sameName(const QSslCertificate &issued, const QSslCertificate &issuer)
{
    const QList<QByteArray> attributes = issued.issuerInfoAttributes();
    if (attributes != issuer.subjectInfoAttributes())
        return false;
    for (const QByteArray &attribute : attributes)
        if (issued.issuerInfo(attribute) != issuer.subjectInfo(attribute))
            return false;
    return true;
}

QString networkErrorText(QNetworkReply::NetworkError error)
{
    // Our own wording: Qt's error strings name the URL, and the URL carries the API key.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("the bridge refused the connection");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the bridge closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the bridge address could not be resolved");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what the transfer time-out reports
        return QStringLiteral("the request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("the secure connection to the bridge failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("the network is not available");
    default:
        return QStringLiteral("network error %1").arg(int(error));
    }
}

// Character set named by a Content-Type value, without quotes; empty when none is named.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.size() > 8 && part.left(8).compare("charset=", Qt::CaseInsensitive) == 0) {
            QByteArray value = part.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// "10 s", "300 ms": how long a deadline was, for the failure text.
QString durationText(int milliseconds)
{
    return milliseconds % 1000 == 0 ? QStringLiteral("%1 s").arg(milliseconds / 1000)
                                    : QStringLiteral("%1 ms").arg(milliseconds);
}

// Qt keeps no more connections than this to one host; above it, its own queue (which knows
// nothing of writes and reads) would decide the order.
constexpr int MaxConnectionsPerHost = 6;

// How much of a reply may wait unread inside the network stack; together with the cut-off
// it bounds what one reply can cost.
constexpr qint64 ReadBufferBytes = 256 * 1024;

} // namespace

// One request not yet completed: its form and everyone waiting for its reply.
struct HueBridge::Pending
{
    QByteArray method;
    QUrl url;
    QByteArray body;
    bool hasBody = false;
    std::vector<Completion> completions; // several when waiting reads were joined
};

// The requests of one bridge: how many are in flight, and those waiting their turn.
struct HueBridge::BridgeQueue
{
    int inFlight = 0;
    std::deque<std::shared_ptr<Pending>> writes;
    std::deque<std::shared_ptr<Pending>> reads;
};

namespace {

struct RequestState
{
    QString tlsProblem; // first certificate error other than the tolerated host name
    bool unpinned = false; // the verified chain did not lead to a pinned certificate
    bool pastDeadline = false;
    bool tooLarge = false;
    int deadlineMs = 0;
    QByteArray body; // read as it arrives, so that its size is known all along
};

// Moves what has arrived into the state's body, never more than the bound and one byte.
// Returns true when that made the reply too large (its body is then dropped).
bool readBounded(QNetworkReply *reply, RequestState &state)
{
    if (state.tooLarge || !reply->isOpen()) // an aborted reply is closed
        return false;
    // Only what has arrived: a read of the whole bound would allocate (and free) megabytes
    // for every reply, a cost each poll would pay.
    const qint64 room = HueBridge::MaxReplyBytes + 1 - state.body.size();
    state.body += reply->read(qMin(reply->bytesAvailable(), room));
    if (state.body.size() <= HueBridge::MaxReplyBytes)
        return false;
    state.tooLarge = true;
    state.body.clear();
    state.body.squeeze();
    return true;
}

} // namespace

HueBridge::HueBridge(QList<QSslCertificate> pinnedCertificates, QObject *parent)
    : QObject(parent)
    , m_certificates(std::move(pinnedCertificates))
{
    m_tls = QSslConfiguration::defaultConfiguration();
    // The pins are the only trust anchors: setting them also keeps Qt from loading the
    // system's roots on demand.
    m_tls.setCaCertificates(m_certificates);
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A resumed session carries no peer chain to check, so every connection does a full
    // handshake (connections are kept alive, so this costs little).
    m_tls.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    m_tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    m_tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
}

HueBridge::~HueBridge()
{
    if (m_manager) {
        // Requests still running when the client goes away never complete.
        const auto replies = m_manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->disconnect(this);
        delete m_manager;
    }
}

QList<QSslCertificate> HueBridge::bundledCertificates()
{
    QList<QSslCertificate> out;
    for (const char *name : {":/certs/hue_cert_1", ":/certs/hue_cert_2"}) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QSslCertificate certificate(file.readAll(), QSsl::Der);
        if (!certificate.isNull())
            out.append(certificate);
    }
    return out;
}

void HueBridge::getString(const QString &to, const QString &endpoint, Completion completion)
{
    send("GET", to, endpoint, {}, false, std::move(completion));
}

void HueBridge::postString(
    const QString &to, const QString &endpoint, const QString &body, Completion completion)
{
    send("POST", to, endpoint, body.toUtf8(), true, std::move(completion));
}

void HueBridge::putString(
    const QString &to, const QString &endpoint, const QString &body, Completion completion)
{
    send("PUT", to, endpoint, body.toUtf8(), true, std::move(completion));
}

void HueBridge::setRequestDeadline(int milliseconds)
{
    m_deadlineMs = std::max(1, milliseconds);
}

void HueBridge::setMaxParallelRequests(int count)
{
    m_maxParallel = std::clamp(count, 1, MaxConnectionsPerHost);
    const QList<QString> keys = m_queues.keys();
    for (const QString &key : keys)
        pump(key);
}

void HueBridge::send(const QByteArray &method, const QString &to, const QString &endpoint,
    const QByteArray &body, bool hasBody, Completion completion)
{
    // Always queued, even on the GUI thread, so that the completion never runs in place.
    QMetaObject::invokeMethod(
        this,
        [this, method, to, endpoint, body, hasBody, completion = std::move(completion)] {
            enqueue(method, to, endpoint, body, hasBody, completion);
        },
        Qt::QueuedConnection);
}

void HueBridge::enqueue(const QByteArray &method, const QString &to, const QString &endpoint,
    const QByteArray &body, bool hasBody, Completion completion)
{
    auto fail = [&completion](const QString &why) {
        BridgeResult result;
        result.error = why;
        completion(result);
    };
    if (m_certificates.isEmpty()) {
        fail(QStringLiteral("no pinned bridge certificate is available"));
        return;
    }
    const QUrl url(QStringLiteral("https://") + to + QLatin1Char('/') + endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        fail(QStringLiteral("the bridge address does not form a valid URL"));
        return;
    }

    const QString key = url.host() + QLatin1Char(':') + QString::number(url.port(443));
    std::shared_ptr<BridgeQueue> &queue = m_queues[key];
    if (!queue)
        queue = std::make_shared<BridgeQueue>();
    const bool read = method == "GET";
    if (read) {
        // A poll still waiting behind a slow bridge answers this caller as well: after a
        // hang, the bridge gets one request per endpoint, not the whole backlog at once.
        for (const std::shared_ptr<Pending> &waiting : queue->reads) {
            if (waiting->url == url) {
                waiting->completions.push_back(std::move(completion));
                return;
            }
        }
    }
    auto pending = std::make_shared<Pending>();
    pending->method = method;
    pending->url = url;
    pending->body = body;
    pending->hasBody = hasBody;
    pending->completions.push_back(std::move(completion));
    (read ? queue->reads : queue->writes).push_back(std::move(pending));
    pump(key);
}

void HueBridge::pump(const QString &bridgeKey)
{
    const auto it = m_queues.constFind(bridgeKey);
    if (it == m_queues.constEnd())
        return;
    const std::shared_ptr<BridgeQueue> queue = it.value();
    while (queue->inFlight < m_maxParallel && !(queue->writes.empty() && queue->reads.empty())) {
        // Writes first: the user's change must not wait behind polls.
        auto &from = queue->writes.empty() ? queue->reads : queue->writes;
        const std::shared_ptr<Pending> next = std::move(from.front());
        from.pop_front();
        ++queue->inFlight;
        start(bridgeKey, next);
    }
    if (queue->inFlight == 0 && queue->writes.empty() && queue->reads.empty())
        m_queues.remove(bridgeKey);
}

bool HueBridge::chainLeadsToPin(
    const QList<QSslCertificate> &chain, const QList<QSslCertificate> &pins)
{
    // Rebuild the path the verifier took: from the bridge's certificate upwards, each issuer
    // taken from the pins first and only then from the presented certificates. The chain is
    // accepted only when that path meets a pin. Signatures were checked by the TLS library,
    // whose only anchors are the pins; a pin merely appended to a presented chain is never on
    // that path unless something on it was really issued by the pin.
    auto isPin = [&pins](const QSslCertificate &c) {
        const QByteArray der = c.toDer();
        for (const QSslCertificate &pin : pins)
            if (pin.toDer() == der)
                return true;
        return false;
    };
    if (chain.isEmpty())
        return false;
    QSslCertificate current = chain.constFirst();
    for (qsizetype hops = 0; hops <= chain.size(); ++hops) {
        if (isPin(current))
            return true;
        for (const QSslCertificate &pin : pins)
            if (sameName(current, pin))
                return true;
        if (current.isSelfSigned())
            return false;
        const QSslCertificate *next = nullptr;
        for (const QSslCertificate &candidate : chain)
            if (candidate.toDer() != current.toDer() && sameName(current, candidate)) {
                next = &candidate;
                break;
            }
        if (!next)
            return false;
        current = *next;
    }
    return false;
}

QNetworkAccessManager *HueBridge::manager()
{
    if (!m_manager) {
        // Made on first use, on this object's thread; one for the object's life so that
        // connections to the bridge are reused. No cache, no cookies worth keeping, no proxy:
        // the bridge sits on the local network and the request path carries the API key.
        m_manager = new QNetworkAccessManager(this);
        m_manager->setProxy(QNetworkProxy::NoProxy);
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return m_manager;
}

void HueBridge::start(const QString &bridgeKey, const std::shared_ptr<Pending> &pending)
{
    QNetworkRequest request(pending->url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    const QByteArray body = pending->hasBody ? pending->body : QByteArray();
    QNetworkReply *reply = nullptr;
    if (pending->method == "GET")
        reply = manager()->get(request);
    else if (pending->method == "POST")
        reply = manager()->post(request, body);
    else
        reply = manager()->put(request, body);
    reply->setReadBufferSize(ReadBufferBytes);

    auto state = std::make_shared<RequestState>();
    state->deadlineMs = m_deadlineMs;

    // The whole request, not only each wait for data: a bridge that drips its reply would
    // otherwise hold the connection for as long as it pleases.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->pastDeadline = true;
        reply->abort();
    });
    deadline->start(m_deadlineMs);

    // Cut off as soon as the reply is known to be too large, never after buffering it all.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, state] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxReplyBytes) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QIODevice::readyRead, this, [reply, state] {
        if (!reply->isFinished() && readBounded(reply, *state))
            reply->abort();
    });

    connect(reply, &QNetworkReply::sslErrors, this, [reply, state](const QList<QSslError> &errors) {
        // Bridges name their bridge id, not their address, in the certificate: a host-name
        // mismatch is the one error tolerated. Anything else fails the handshake.
        QList<QSslError> tolerated;
        for (const QSslError &error : errors) {
            if (error.error() == QSslError::HostNameMismatch)
                tolerated.append(error);
            else if (state->tlsProblem.isEmpty())
                state->tlsProblem = error.errorString();
        }
        reply->ignoreSslErrors(tolerated);
    });
    connect(reply, &QNetworkReply::encrypted, this, [this, reply, state] {
        // Before anything is sent: the verified chain must lead to a pin.
        if (!chainLeadsToPin(reply->sslConfiguration().peerCertificateChain(), m_certificates)) {
            state->unpinned = true;
            reply->abort();
        }
    });
    connect(
        reply, &QNetworkReply::finished, this, [this, reply, state, deadline, pending, bridgeKey] {
            deadline->stop();
            reply->deleteLater();
            readBounded(reply, *state); // what came with the end
            BridgeResult result;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.status = status;
            auto finish = [&] {
                // The slot is free for the next request before anyone hears of this one.
                if (const auto queue = m_queues.value(bridgeKey)) {
                    --queue->inFlight;
                    pump(bridgeKey);
                }
                const std::vector<Completion> completions = std::move(pending->completions);
                pending->completions.clear();
                for (const Completion &completion : completions)
                    if (completion)
                        completion(result);
            };
            if (state->unpinned) {
                result.error = QStringLiteral("the bridge's certificate is not pinned");
            } else if (state->tooLarge) {
                result.error
                    = QStringLiteral("the reply is larger than %1 MB, more than any bridge "
                                     "sends")
                          .arg(MaxReplyBytes / (1024 * 1024));
            } else if (state->pastDeadline) {
                result.error = QStringLiteral("the bridge did not answer within %1")
                                   .arg(durationText(state->deadlineMs));
            } else if (status != 0 && (status < 200 || status > 299)) {
                result.error
                    = QStringLiteral("the bridge answered with HTTP status %1").arg(status);
            } else if (reply->error() != QNetworkReply::NoError) {
                result.error = networkErrorText(reply->error());
                if (reply->error() == QNetworkReply::SslHandshakeFailedError
                    && !state->tlsProblem.isEmpty())
                    result.error += QStringLiteral(": ") + state->tlsProblem;
            } else if (!chainLeadsToPin(
                           reply->sslConfiguration().peerCertificateChain(), m_certificates)) {
                result.error = QStringLiteral("the bridge's certificate is not pinned");
            } else {
                const QByteArray body = std::move(state->body);
                if (body.isEmpty()) {
                    if (status == 204 || status == 205)
                        result.ok = true;
                    else
                        result.error = QStringLiteral("the bridge sent an empty reply");
                } else {
                    // The charset the reply names; JSON without one is UTF-8.
                    const QByteArray charset = charsetOf(reply->rawHeader("Content-Type"));
                    QStringDecoder decoder = charset.isEmpty()
                        ? QStringDecoder(QStringConverter::Utf8)
                        : QStringDecoder(charset.constData());
                    if (!decoder.isValid()) {
                        result.error = QStringLiteral("the reply names an unknown character set");
                    } else {
                        QString text = decoder.decode(body);
                        if (decoder.hasError()) {
                            result.error = QStringLiteral("the reply is not valid text in its "
                                                          "character set");
                        } else {
                            result.ok = true;
                            result.text = std::move(text);
                        }
                    }
                }
            }
            finish();
        });
}
