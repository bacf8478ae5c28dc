/*
 * Plays an HTTPS bridge on loopback for tests, after making a test certificate set once per
 * process with the openssl tool. Each accepted socket gets a Connection record in m_connections;
 * incoming bytes gather in its buffer, and processBuffer parses one request at a time, records it,
 * emits requestReceived, looks up the scripted reply by method and path and hands it to answer,
 * which may hold, delay, withhold or close. respond then writes the reply whole, drips it one byte
 * per tick, or generates its body as the socket drains, and each of these ends in replyWritten,
 * which frees the connection for its next request. m_inProgress counts requests read whose reply
 * has not yet been fully handed to the socket.
 */
#include "FixtureBridge.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

namespace {

// Our own minimal configuration, so that the system's openssl.cnf cannot add extensions.
const char *const OpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
)";

// Runs the tool in dir with its two output channels merged, so a failure's warning shows
// everything it printed; not finishing within 30 s, crashing or exiting non-zero all count as
// failure.
bool runOpenssl(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "openssl" << args.join(' ') << "failed:" << p.readAll();
        return false;
    }
    return true;
}

// A new P-256 key and a certificate for it; self-signed unless an issuer is given.
bool makeCertificate(const QString &dir, const QString &name, const QString &subject,
    const QString &extensions, const QString &issuer = {})
{
    // Each call writes name.key and name.pem into dir; -nodes leaves the key unencrypted so
    // QSslKey can read it without a passphrase, and -config makes openssl read only the file
    // generate() wrote, with -extensions picking one of its sections.
    QStringList args {"req", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out", name + ".pem",
        "-subj", subject, "-days", "3", "-config", "openssl.cnf", "-extensions", extensions};
    // With an issuer, the certificate is signed with the issuer's files already in dir instead of
    // being self-signed.
    if (!issuer.isEmpty())
        args << "-CA" << issuer + ".pem"
             << "-CAkey" << issuer + ".key";
    return runOpenssl(dir, args);
}

// An unreadable file gives an empty array, which yields a null certificate or key.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every failure returns the default, all-null set. The temporary directory and its files go when
// dir leaves scope, so all material is read into memory before returning.
TestCertificates generate()
{
    TestCertificates out;
    QTemporaryDir dir;
    if (!dir.isValid())
        return out;
    const QString d = dir.path();
    {
        QFile cfg(d + "/openssl.cnf");
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(OpensslConfig) < 0)
            return out;
    }
    const QString bridgeSubject = "/CN=" + TestCertificates::bridgeId();
    // Issuers come before the leaves they sign, since signing reads the issuer's files, and &&
    // stops at the first failure. The impostor root repeats the test root's subject but gets a
    // fresh key of its own.
    const bool ok = makeCertificate(d, "ca", "/O=Lanterly Tests/CN=Lanterly Test Root", "ca_ext")
        && makeCertificate(d, "bridge", bridgeSubject, "leaf_ext", "ca")
        && makeCertificate(d, "selfsigned", bridgeSubject, "leaf_ext")
        && makeCertificate(d, "foreignca", "/O=Someone Else/CN=Other Root", "ca_ext")
        && makeCertificate(d, "foreignbridge", bridgeSubject, "leaf_ext", "foreignca")
        && makeCertificate(d, "impostorca", "/O=Lanterly Tests/CN=Lanterly Test Root", "ca_ext")
        && makeCertificate(d, "impostorbridge", bridgeSubject, "leaf_ext", "impostorca");
    if (!ok)
        return out;
    // Keys are parsed as PEM elliptic-curve keys, matching the -newkey ec the tool was given.
    auto cert = [&](const QString &n) { return QSslCertificate(readFile(d + "/" + n + ".pem")); };
    auto key = [&](const QString &n) {
        return QSslKey(readFile(d + "/" + n + ".key"), QSsl::Ec, QSsl::Pem);
    };
    out.ca = cert("ca");
    out.bridge = cert("bridge");
    out.bridgeKey = key("bridge");
    out.selfSigned = cert("selfsigned");
    out.selfSignedKey = key("selfsigned");
    out.foreignCa = cert("foreignca");
    out.foreignBridge = cert("foreignbridge");
    out.foreignBridgeKey = key("foreignbridge");
    out.impostorCa = cert("impostorca");
    out.impostorBridge = cert("impostorbridge");
    out.impostorBridgeKey = key("impostorbridge");
    return out;
}

// Only the status number matters to a client; codes not listed get a generic phrase, so 418 goes
// out as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 301:
        return "Moved Permanently";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// A function-local static: generated on the first call only, and a failed, all-null result is kept
// too, so later calls do not retry the tool.
const TestCertificates &TestCertificates::get()
{
    static const TestCertificates certificates = generate();
    return certificates;
}

// With a repeated header the first one wins; absent and present-but-empty both give an empty
// array, which hasHeader tells apart.
QByteArray FixtureBridge::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool FixtureBridge::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Per-socket state, owned through m_connections and deleted when its socket disconnects or on
// stop().
struct FixtureBridge::Connection
{
    int id = 0;
    QByteArray buffer;
    bool busy = false; // a reply is still due: later requests wait (no pipelining)
    bool dead = false; // a "never reply" request: nothing more is answered
    bool inProgress = false; // a request was read and its reply is not fully written
    QByteArray dripping; // what is left to drip of the reply being dripped
    QTimer *drip = nullptr;
    qint64 generatedLeft = 0; // bytes of a generated body still to send
    bool chunked = false;
    QByteArray pattern; // what a generated body repeats ('x' when empty)
};

FixtureBridge::FixtureBridge(QObject *parent)
    : QObject(parent)
{
}

FixtureBridge::~FixtureBridge()
{
    stop();
}

// Stopping first means a second start drops the previous server and every open connection. Null
// certificates or keys mean generation failed, and the server then refuses to listen at all.
bool FixtureBridge::start(Presenting presenting)
{
    stop();
    const TestCertificates &c = TestCertificates::get();
    if (c.ca.isNull() || c.bridgeKey.isNull() || c.foreignBridgeKey.isNull()
        || c.impostorBridgeKey.isNull()) {
        qWarning() << "FixtureBridge: test certificates could not be generated";
        return false;
    }
    QList<QSslCertificate> chain;
    QSslKey key;
    switch (presenting) {
    case Presenting::PinnedChain:
        chain = {c.bridge};
        key = c.bridgeKey;
        break;
    case Presenting::PinnedChainWithRoot:
        chain = {c.bridge, c.ca};
        key = c.bridgeKey;
        break;
    case Presenting::SelfSigned:
        chain = {c.selfSigned};
        key = c.selfSignedKey;
        break;
    case Presenting::ForeignChain:
        chain = {c.foreignBridge, c.foreignCa};
        key = c.foreignBridgeKey;
        break;
    case Presenting::ForeignChainWithPinnedRoot:
        chain = {c.foreignBridge, c.foreignCa, c.ca};
        key = c.foreignBridgeKey;
        break;
    case Presenting::ImpostorChain:
        chain = {c.impostorBridge};
        key = c.impostorBridgeKey;
        break;
    case Presenting::ImpostorChainWithRoot:
        chain = {c.impostorBridge, c.impostorCa};
        key = c.impostorBridgeKey;
        break;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // The server asks the client for no certificate; only the client checks the chain presented
    // here.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(config);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FixtureBridge::onConnection);
    // Loopback only, whatever the test asks.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qWarning() << "FixtureBridge: listen failed:" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

// Held replies are dropped first, so a later setSilent(false) answers nothing. The table is copied
// and cleared before aborting, and each socket's signals to this are cut, so no slot can touch a
// Connection as it is deleted; requests cut off here are not counted as abandoned.
void FixtureBridge::stop()
{
    m_held.clear();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    const auto connections = m_connections;
    m_connections.clear();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it.value()->inProgress)
            --m_inProgress;
        it.key()->disconnect(this);
        it.key()->abort();
        // Deleted later rather than now, as stop() may run inside one of the socket's own signals.
        it.key()->deleteLater();
        delete it.value();
    }
}

void FixtureBridge::closeIdleConnections()
{
    QList<QSslSocket *> idle;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        if (!it.value()->inProgress && !it.value()->busy)
            idle << it.key();
    // Closing may take a connection out of the table at once.
    for (QSslSocket *socket : idle)
        socket->disconnectFromHost();
}

// Held requests are taken out of m_held before answering; one whose socket has closed in the
// meantime finds no Connection and is skipped.
void FixtureBridge::setSilent(bool silent)
{
    m_silent = silent;
    if (silent)
        return;
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held)
        if (Connection *c = m_connections.value(h.socket))
            answer(h.socket, c, h.reply, h.close);
}

QString FixtureBridge::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

quint16 FixtureBridge::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QSslCertificate FixtureBridge::caCertificate() const
{
    return TestCertificates::get().ca;
}

QStringList FixtureBridge::requestLines(const QList<QPair<QByteArray, QString>> &standIns) const
{
    QStringList out;
    for (const Request &r : m_requests) {
        QString line = QString::fromUtf8(r.method + ' ' + r.path);
        for (const auto &[secret, standIn] : standIns)
            line.replace(QString::fromUtf8(secret), standIn);
        out << line;
    }
    return out;
}

void FixtureBridge::setReply(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // A later call for the same method and path replaces the earlier reply; the path must match as
    // sent, query included.
    m_replies.insert(method + ' ' + path, reply);
}

void FixtureBridge::setDefaultReply(const Reply &reply)
{
    m_defaultReply = reply;
}

void FixtureBridge::onConnection()
{
    // One signal may stand for several pending connections, so all are taken in turn.
    while (m_server && m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        auto *c = new Connection;
        // Serial numbers start at 1, as Request::connection promises.
        c->id = ++m_connectionCount;
        m_connections.insert(socket, c);
        // Slots look the Connection up by socket instead of capturing c, since c is deleted on
        // disconnect or stop().
        connect(socket, &QIODevice::readyRead, this, [this, socket] {
            if (Connection *conn = m_connections.value(socket)) {
                conn->buffer += socket->readAll();
                processBuffer(conn);
            }
        });
        // A generated body is made as what was handed over leaves, in both of the socket's
        // buffers (plain and encrypted).
        auto feed = [this, socket] {
            if (Connection *conn = m_connections.value(socket); conn && conn->generatedLeft > 0)
                feedGenerated(socket, conn);
        };
        connect(socket, &QIODevice::bytesWritten, this, feed);
        connect(socket, &QSslSocket::encryptedBytesWritten, this, feed);
        // A client hanging up while a request is still in progress counts it as abandoned.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            Connection *conn = m_connections.take(socket);
            if (conn && conn->inProgress) {
                --m_inProgress;
                ++m_abandoned;
            }
            delete conn;
            socket->deleteLater();
        });
        // Bytes that came before the readyRead slot was connected would raise no signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0) {
            c->buffer += socket->readAll();
            processBuffer(c);
        }
    }
}

// The loop serves every complete request in the buffer, but stops while a reply is due on this
// connection (busy) or after one that ended it (dead). A head whose body is incomplete stays in
// the buffer and is parsed again from scratch on the next read.
void FixtureBridge::processBuffer(Connection *c)
{
    QSslSocket *socket = m_connections.key(c);
    while (socket && !c->busy && !c->dead) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on '\n' and trimming each line also strips the '\r' of "\r\n".
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.connection = c->id;
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qint64 contentLength = 0;
        // HTTP/1.0 closes by default; a Connection header decides either way, the last one seen
        // winning.
        bool close = requestLine.value(2) == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
            else if (name.compare("Connection", Qt::CaseInsensitive) == 0)
                close = value.compare("close", Qt::CaseInsensitive) == 0;
        }
        const qsizetype bodyStart = headEnd + 4;
        // For example, a head ending at 100 puts the body at 104; with Content-Length 10 the
        // buffer must hold at least 114 bytes.
        if (contentLength < 0 || c->buffer.size() - bodyStart < contentLength)
            return; // wait for the rest of the body
        request.body = c->buffer.mid(bodyStart, contentLength);
        c->buffer.remove(0, bodyStart + contentLength);

        m_requests.append(request);
        c->inProgress = true;
        // Counted before the reply is chosen, so a slow or held reply shows up in the peak.
        m_peakInProgress = std::max(m_peakInProgress, ++m_inProgress);
        emit requestReceived(request);
        // A slot connected to requestReceived may have called stop(), which deletes c; c is not
        // touched again unless its socket is still in the table.
        if (!m_connections.contains(socket))
            return; // a slot stopped the server
        // Looked up after the signal, so a reply a directly connected slot set applies to this
        // very request; unscripted requests get the default, 404 unless changed.
        const Reply reply = m_replies.value(request.method + ' ' + request.path, m_defaultReply);
        if (m_silent) {
            // busy keeps later requests on this connection waiting in the buffer until the held
            // one is answered.
            c->busy = true;
            m_held.append({socket, reply, close});
            return;
        }
        answer(socket, c, reply, close);
        // A reply that closes at once runs the disconnected slot, which deletes c.
        if (!m_connections.contains(socket))
            return; // closed, and c with it
    }
}

void FixtureBridge::answer(QSslSocket *socket, Connection *c, const Reply &reply, bool close)
{
    // The request stays in progress, so it is counted as abandoned once the client gives up and
    // closes.
    if (reply.neverReply) {
        c->dead = true;
        return;
    }
    if (reply.closeWithoutAnswer) {
        // In progress is cleared here, so closing the connection on purpose does not count the
        // request as abandoned.
        c->dead = true;
        c->inProgress = false;
        --m_inProgress;
        socket->disconnectFromHost();
        return;
    }
    // Marked dead now, so no later request on this connection is parsed while a delayed reply is
    // pending.
    if (close)
        c->dead = true;
    c->busy = true;
    // The connection is looked up again because during a delay the client may have closed it; the
    // timer is parented to the socket, so it dies with it.
    auto send = [this, socket, reply, close] {
        Connection *conn = m_connections.value(socket);
        if (!conn)
            return;
        respond(socket, reply, conn);
        // disconnectFromHost lets data already written go out before the connection closes.
        if (close)
            socket->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

void FixtureBridge::respond(QSslSocket *socket, const Reply &reply, Connection *c)
{
    // A raw reply forms no status line or headers and leaves the connection open; with
    // rawRepeatBytes at 0 only raw is sent.
    if (!reply.raw.isEmpty() || !reply.rawRepeat.isEmpty()) {
        socket->write(reply.raw);
        if (!reply.rawRepeat.isEmpty() && reply.rawRepeatBytes > 0) {
            c->generatedLeft = reply.rawRepeatBytes;
            c->chunked = false;
            c->pattern = reply.rawRepeat;
            feedGenerated(socket, c);
            return;
        }
        replyWritten(socket, c);
        return;
    }
    // A generated size takes precedence over body for Content-Length.
    const bool hasBody = reply.status != 204 && reply.status != 304;
    const qint64 bodySize
        = reply.generatedBodySize > 0 ? reply.generatedBodySize : reply.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    // 204 carries no body and no length; everything else says how long its body is, or
    // comes in chunks.
    if (hasBody && reply.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (hasBody)
        out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    if (hasBody && reply.generatedBodySize > 0) {
        socket->write(out);
        c->generatedLeft = reply.generatedBodySize;
        c->chunked = reply.chunked;
        c->pattern.clear();
        feedGenerated(socket, c);
        return;
    }
    QByteArray body;
    // For example, body "{}" goes out as "2\r\n{}\r\n0\r\n\r\n".
    if (hasBody && reply.chunked)
        body = QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n0\r\n\r\n";
    else if (hasBody)
        body = reply.body;
    // The whole body, chunk framing included, is dripped; one timer per connection is created on
    // first use and reused.
    if (reply.dripIntervalMs > 0 && !body.isEmpty()) {
        socket->write(out);
        c->dripping = body;
        if (!c->drip) {
            c->drip = new QTimer(socket);
            connect(c->drip, &QTimer::timeout, this, [this, socket] { dripNext(socket); });
        }
        c->drip->start(reply.dripIntervalMs);
        return;
    }
    socket->write(out + body);
    replyWritten(socket, c);
}

// Writes 256 KiB pieces while less than 1 MiB waits in the socket's two buffers, and runs again on
// each bytesWritten until the body is done. With pattern "ab" and n = 5, "ab" is repeated 3 times
// and cut to "ababa"; every piece starts the pattern afresh.
void FixtureBridge::feedGenerated(QSslSocket *socket, Connection *c)
{
    // Keep a little in the socket's buffers; more is made as the client reads.
    constexpr qint64 Chunk = 256 * 1024;
    while (c->generatedLeft > 0
        && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * Chunk) {
        const qint64 n = std::min(Chunk, c->generatedLeft);
        QByteArray data;
        if (c->pattern.isEmpty()) {
            data = QByteArray(n, 'x');
        } else {
            data = c->pattern.repeated(n / c->pattern.size() + 1);
            data.truncate(n);
        }
        if (c->chunked)
            socket->write(QByteArray::number(n, 16) + "\r\n" + data + "\r\n");
        else
            socket->write(data);
        c->generatedLeft -= n;
        m_generatedSent += n;
    }
    // Only the last pass ends the reply, adding the closing zero-length chunk when chunked.
    if (c->generatedLeft == 0) {
        if (c->chunked)
            socket->write("0\r\n\r\n");
        replyWritten(socket, c);
    }
}

void FixtureBridge::dripNext(QSslSocket *socket)
{
    Connection *c = m_connections.value(socket);
    // A timeout after the connection closed, or after the last byte, does nothing.
    if (!c || c->dripping.isEmpty())
        return;
    socket->write(c->dripping.left(1));
    c->dripping.remove(0, 1);
    if (c->dripping.isEmpty()) {
        c->drip->stop();
        replyWritten(socket, c);
    }
}

void FixtureBridge::replyWritten(QSslSocket *socket, Connection *c)
{
    // Guarded, as a request may already have left the in-progress count.
    if (c->inProgress) {
        c->inProgress = false;
        --m_inProgress;
    }
    c->busy = false;
    // Requests that arrived while this one was delayed.
    QTimer::singleShot(0, socket, [this, socket] {
        if (Connection *conn = m_connections.value(socket))
            processBuffer(conn);
    });
}
