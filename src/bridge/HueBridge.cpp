#include "bridge/HueBridge.h"

#include "bridge/HttpReplyReader.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <simdjson.h>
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

QString socketErrorText(QAbstractSocket::SocketError error, const QString &detail)
{
    // Our own wording, and never the request: its path carries the API key.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the bridge refused the connection");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the bridge closed the connection");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the bridge address could not be resolved");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("the request timed out");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("the secure connection to the bridge failed");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is not available");
    default:
        return detail.isEmpty() ? QStringLiteral("network error %1").arg(int(error))
                                : QStringLiteral("network error: ") + detail;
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

// More connections than this to one bridge are never opened, whatever the setting.
constexpr int MaxConnectionsPerBridge = 6;

// How much of a reply may wait unread inside the socket; together with the cut-off it bounds
// what one reply can cost.
constexpr qint64 ReadBufferBytes = qint64 {256} * 1024;

bool isUtf8Name(const QByteArray &charset)
{
    return charset.compare("utf-8", Qt::CaseInsensitive) == 0
        || charset.compare("utf8", Qt::CaseInsensitive) == 0;
}

// The reply body as UTF-8, converted from the character set its Content-Type names; a
// failure reason when it cannot be read as text.
std::optional<QString> toUtf8(QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || isUtf8Name(charset)) {
        // What the bridge sends: checked, not converted.
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        if (!simdjson::validate_utf8(body.constData(), size_t(body.size())))
            return QStringLiteral("the reply is not valid text in its character set");
        return std::nullopt;
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QStringLiteral("the reply names an unknown character set");
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("the reply is not valid text in its character set");
    body = text.toUtf8();
    return std::nullopt;
}

} // namespace

// One request not yet completed: its bytes on the wire and everyone waiting for its reply.
struct HueBridge::Pending
{
    QByteArray target; // method and path: what joins waiting duplicate reads
    QByteArray wire; // the whole request as sent
    bool repeatable = false; // GET and PUT: sending it again repeats nothing
    bool resent = false; // already sent once more after a connection closed under it
    std::vector<Completion> completions; // several when waiting reads were joined
};

// One kept-alive connection to a bridge, carrying one request at a time.
struct HueBridge::Link
{
    BridgeQueue *queue = nullptr;
    QSslSocket *socket = nullptr;
    QTimer *deadline = nullptr; // the request's overall deadline
    QTimer *idle = nullptr; // closes the connection after a while without requests
    bool ready = false; // encrypted, and the chain leads to a pin
    bool served = false; // has carried a whole request and reply
    std::shared_ptr<Pending> pending; // the request on it; none while idle
    std::optional<HttpReplyReader> reader;
    int deadlineMs = 0;
    QString tlsProblem; // first certificate error other than the tolerated host name
};

// The connections of one bridge, how many carry a request, and the requests waiting.
struct HueBridge::BridgeQueue
{
    QString key;
    QString host;
    quint16 port = 443;
    std::vector<std::unique_ptr<Link>> links;
    int inFlight = 0;
    std::deque<std::shared_ptr<Pending>> writes;
    std::deque<std::shared_ptr<Pending>> reads;
};

HueBridge::HueBridge(QList<QSslCertificate> pinnedCertificates, QObject *parent)
    : QObject(parent)
    , m_certificates(std::move(pinnedCertificates))
{
}

HueBridge::HueBridge(LoadBundled)
    : m_loadBundled(true)
{
}

HueBridge::~HueBridge()
{
    // Requests still running or waiting when the client goes away never complete.
    for (const auto &queue : std::as_const(m_queues))
        for (const std::unique_ptr<Link> &link : queue->links) {
            link->socket->disconnect();
            link->socket->abort();
            delete link->socket;
        }
}

const QList<QSslCertificate> &HueBridge::pins()
{
    if (m_pinsLoaded)
        return m_certificates;
    m_pinsLoaded = true;
    if (m_loadBundled)
        m_certificates = bundledCertificates();
    QSslConfiguration &tls = m_tls.emplace(QSslConfiguration::defaultConfiguration());
    // The pins are the only trust anchors: setting them also keeps Qt from loading the
    // system's roots on demand.
    tls.setCaCertificates(m_certificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A resumed session carries no peer chain to check, so every connection does a full
    // handshake (connections are kept alive, so this costs little).
    tls.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    return m_certificates;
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
    m_maxParallel = std::clamp(count, 1, MaxConnectionsPerBridge);
    const QList<QString> keys = m_queues.keys();
    for (const QString &key : keys)
        pump(key);
}

void HueBridge::send(const QByteArray &method, const QString &to, const QString &endpoint,
    const QByteArray &body, bool hasBody, Completion completion)
{
    if (QThread::currentThread() == thread()) {
        enqueue(method, to, endpoint, body, hasBody, std::move(completion));
        return;
    }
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
    auto fail = [this, &completion](const QString &why) {
        BridgeResult result;
        result.error = why;
        // Never in place: the caller may still be setting up what the completion touches.
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), result] { completion(result); },
            Qt::QueuedConnection);
    };
    if (pins().isEmpty()) {
        fail(QStringLiteral("no pinned bridge certificate is available"));
        return;
    }
    const QUrl url(QStringLiteral("https://") + to + QLatin1Char('/') + endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port(443) <= 0) {
        fail(QStringLiteral("the bridge address does not form a valid URL"));
        return;
    }

    const QString host = url.host();
    const int port = url.port(443);
    const QString key = host + QLatin1Char(':') + QString::number(port);
    std::shared_ptr<BridgeQueue> &queue = m_queues[key];
    if (!queue) {
        queue = std::make_shared<BridgeQueue>();
        queue->key = key;
        queue->host = host;
        queue->port = quint16(port);
    }
    QByteArray path
        = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty())
        path = "/";
    const QByteArray target = method + ' ' + path;
    const bool read = method == "GET";
    if (read) {
        // A poll still waiting behind a slow bridge answers this caller as well: after a
        // hang, the bridge gets one request per endpoint, not the whole backlog at once.
        for (const std::shared_ptr<Pending> &waiting : queue->reads) {
            if (waiting->target == target) {
                waiting->completions.push_back(std::move(completion));
                return;
            }
        }
    }
    auto pending = std::make_shared<Pending>();
    pending->target = target;
    pending->repeatable = method != "POST";
    QByteArray hostHeader = host.contains(QLatin1Char(':'))
        ? '[' + host.toLatin1() + ']'
        : url.host(QUrl::FullyEncoded).toLatin1();
    if (port != 443)
        hostHeader += ':' + QByteArray::number(port);
    QByteArray &wire = pending->wire;
    wire.reserve(160 + body.size());
    wire += target + " HTTP/1.1\r\nHost: " + hostHeader
        + "\r\nContent-Type: application/json\r\nConnection: keep-alive\r\n";
    if (hasBody)
        wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    wire += "\r\n";
    if (hasBody)
        wire += body;
    pending->completions.push_back(std::move(completion));
    (read ? queue->reads : queue->writes).push_back(std::move(pending));
    pump(key);
}

void HueBridge::pump(const QString &bridgeKey)
{
    const auto it = m_queues.constFind(bridgeKey);
    if (it == m_queues.constEnd())
        return;
    // A copy keeps the queue alive through the loop, whatever the callbacks it runs do to
    // m_queues.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const std::shared_ptr<BridgeQueue> queue = it.value();
    while (queue->inFlight < m_maxParallel && !(queue->writes.empty() && queue->reads.empty())) {
        // Writes first: the user's change must not wait behind polls.
        auto &from = queue->writes.empty() ? queue->reads : queue->writes;
        const std::shared_ptr<Pending> next = std::move(from.front());
        from.pop_front();
        ++queue->inFlight;
        start(*queue, next, false);
    }
    if (queue->inFlight == 0 && queue->writes.empty() && queue->reads.empty()
        && queue->links.empty() && m_queues.value(bridgeKey) == queue)
        m_queues.remove(bridgeKey);
}

void HueBridge::start(BridgeQueue &queue, const std::shared_ptr<Pending> &pending, bool retry)
{
    Link *link = nullptr;
    // A kept-alive connection may be closed by the bridge just as a request goes out on it;
    // a GET or PUT then goes once more, which repeats nothing. A POST (pairing, a new
    // schedule) must never reach the bridge twice, so it always goes on a new connection.
    if (!retry && pending->repeatable) {
        for (const std::unique_ptr<Link> &candidate : queue.links)
            if (!candidate->pending && candidate->ready) {
                link = candidate.get();
                break;
            }
    }
    if (!link) {
        // No more connections than requests allowed at once: an idle one makes room.
        if (qsizetype(queue.links.size()) >= m_maxParallel) {
            for (const std::unique_ptr<Link> &candidate : queue.links)
                if (!candidate->pending) {
                    dropLink(candidate.get());
                    break;
                }
        }
        link = openLink(queue);
    }
    link->idle->stop();
    link->pending = pending;
    link->reader.emplace(MaxReplyBytes);
    // The whole request, not only each wait for data: a bridge that drips its reply would
    // otherwise hold the connection for as long as it pleases.
    link->deadlineMs = m_deadlineMs;
    link->deadline->start(m_deadlineMs);
    if (link->ready)
        writeRequest(link);
    // Otherwise it goes out once the new connection is encrypted and pinned.
}

HueBridge::Link *HueBridge::openLink(BridgeQueue &queue)
{
    auto owned = std::make_unique<Link>();
    Link *link = owned.get();
    link->queue = &queue;
    link->socket = new QSslSocket(this);
    QSslSocket *socket = link->socket;
    // No proxy: the bridge sits on the local network and the request path carries the key.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSslConfiguration(*m_tls);
    socket->setReadBufferSize(ReadBufferBytes);
    link->deadline = new QTimer(socket);
    link->deadline->setSingleShot(true);
    link->idle = new QTimer(socket);
    link->idle->setSingleShot(true);
    queue.links.push_back(std::move(owned));

    connect(link->deadline, &QTimer::timeout, socket, [this, link] {
        BridgeResult result;
        result.error = QStringLiteral("the bridge did not answer within %1")
                           .arg(durationText(link->deadlineMs));
        finish(link, result, false);
    });
    connect(link->idle, &QTimer::timeout, socket, [this, link] { dropIdleLink(link); });
    connect(socket, &QAbstractSocket::connected, socket, [socket] {
        // Requests and replies are small: send each at once rather than wait to fill a packet.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(socket, &QSslSocket::sslErrors, socket, [link](const QList<QSslError> &errors) {
        // Bridges name their bridge id, not their address, in the certificate: a host-name
        // mismatch is the one error tolerated. Anything else fails the handshake.
        QList<QSslError> tolerated;
        for (const QSslError &error : errors) {
            if (error.error() == QSslError::HostNameMismatch)
                tolerated.append(error);
            else if (link->tlsProblem.isEmpty())
                link->tlsProblem = error.errorString();
        }
        link->socket->ignoreSslErrors(tolerated);
    });
    connect(socket, &QSslSocket::encrypted, socket, [this, link] {
        // Before anything is sent: the verified chain must lead to a pin.
        if (!chainLeadsToPin(link->socket->peerCertificateChain(), m_certificates)) {
            BridgeResult result;
            result.error = QStringLiteral("the bridge's certificate is not pinned");
            finish(link, result, false);
            return;
        }
        link->ready = true;
        if (link->pending)
            writeRequest(link);
    });
    connect(socket, &QIODevice::readyRead, socket, [this, link] { readReply(link); });
    connect(socket, &QAbstractSocket::errorOccurred, socket,
        [this, link](QAbstractSocket::SocketError error) {
            QString why = socketErrorText(error, link->socket->errorString());
            if (error == QAbstractSocket::SslHandshakeFailedError && !link->tlsProblem.isEmpty())
                why += QStringLiteral(": ") + link->tlsProblem;
            linkClosed(link, why);
        });
    connect(socket, &QAbstractSocket::disconnected, socket,
        [this, link] { linkClosed(link, QStringLiteral("the bridge closed the connection")); });

    socket->connectToHostEncrypted(queue.host, queue.port);
    return link;
}

void HueBridge::writeRequest(Link *link)
{
    link->socket->write(link->pending->wire);
}

bool HueBridge::readReply(Link *link)
{
    QSslSocket *socket = link->socket;
    if (!link->pending) {
        // Bytes nobody asked for: the connection no longer follows the exchange.
        if (socket->bytesAvailable() > 0) {
            dropIdleLink(link);
            return true;
        }
        return false;
    }
    HttpReplyReader &reader = *link->reader;
    char buffer[16 * 1024];
    while ((reader.state() == HttpReplyReader::State::Head
               || reader.state() == HttpReplyReader::State::Body)
        && socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        reader.feed(buffer, qsizetype(n));
    }

    BridgeResult result;
    switch (reader.state()) {
    case HttpReplyReader::State::Head:
    case HttpReplyReader::State::Body:
        return false; // the rest is still coming
    case HttpReplyReader::State::Failed:
        result.error = reader.failure() == HttpReplyReader::Failure::TooLarge
            ? QStringLiteral("the reply is larger than %1 MB, more than any bridge sends")
                  .arg(MaxReplyBytes / (qint64 {1024} * 1024))
            : QStringLiteral("the bridge sent a reply that is not HTTP");
        finish(link, result, false);
        return true;
    case HttpReplyReader::State::Done:
        break;
    }

    const int status = reader.status();
    result.status = status;
    const bool keep = reader.keepAlive() && !reader.leftOver() && socket->bytesAvailable() == 0;
    const QByteArray encoding = reader.header("Content-Encoding").trimmed();
    QByteArray body = reader.takeBody();
    if (status < 200 || status > 299) {
        result.error = QStringLiteral("the bridge answered with HTTP status %1").arg(status);
    } else if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        // Never asked for, so never decoded.
        result.error = QStringLiteral("the reply is compressed, which was not asked for");
    } else if (body.isEmpty()) {
        if (status == 204 || status == 205)
            result.ok = true;
        else
            result.error = QStringLiteral("the bridge sent an empty reply");
    } else if (const std::optional<QString> unreadable
        = toUtf8(body, reader.header("Content-Type"))) {
        result.error = *unreadable;
    } else {
        result.ok = true;
        result.body = std::move(body);
    }
    finish(link, std::move(result), keep);
    return true;
}

void HueBridge::linkClosed(Link *link, const QString &why)
{
    if (!link->pending) {
        // An idle connection the bridge closed: the next request opens another.
        dropIdleLink(link);
        return;
    }
    // What arrived with the close is part of the reply; a reply that runs to the end of the
    // connection ends here.
    if (readReply(link))
        return; // it completed (and the link may be gone)
    HttpReplyReader &reader = *link->reader;
    reader.endOfStream();
    if (reader.state() == HttpReplyReader::State::Done) {
        readReply(link);
        return;
    }
    if (link->served && !reader.receivedAnything() && !link->pending->resent) {
        // The bridge closed a kept-alive connection just as the request went out on it: it
        // never saw the request, so it goes once more, on a connection of its own. (Only GET
        // and PUT are ever sent on a kept-alive connection.)
        const std::shared_ptr<Pending> pending = std::exchange(link->pending, {});
        pending->resent = true;
        BridgeQueue &queue = *link->queue;
        dropLink(link);
        start(queue, pending, true);
        return;
    }
    BridgeResult result;
    result.error = why;
    finish(link, result, false);
}

void HueBridge::finish(Link *link, const BridgeResult &result, bool keepLink)
{
    const std::shared_ptr<Pending> pending = std::exchange(link->pending, {});
    if (!pending) {
        dropLink(link);
        return;
    }
    link->deadline->stop();
    link->reader.reset();
    const QString key = link->queue->key;
    BridgeQueue &queue = *link->queue;
    if (keepLink) {
        link->served = true;
        link->idle->start(IdleConnectionMs);
    } else {
        dropLink(link);
    }
    // The slot is free for the next request before anyone hears of this one.
    --queue.inFlight;
    pump(key);
    const std::vector<Completion> completions = std::move(pending->completions);
    pending->completions.clear();
    for (const Completion &completion : completions)
        if (completion)
            completion(result);
    emit requestFinished();
}

void HueBridge::dropIdleLink(Link *link)
{
    const QString key = link->queue->key;
    dropLink(link);
    pump(key);
}

void HueBridge::dropLink(Link *link)
{
    BridgeQueue &queue = *link->queue;
    QSslSocket *socket = link->socket;
    socket->disconnect();
    link->deadline->stop();
    link->idle->stop();
    socket->abort();
    socket->deleteLater();
    const auto it = std::find_if(queue.links.begin(), queue.links.end(),
        [link](const std::unique_ptr<Link> &l) { return l.get() == link; });
    if (it != queue.links.end())
        queue.links.erase(it); // link is gone from here on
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
