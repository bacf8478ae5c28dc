#include "bridge/HueBridge.h"

#include "bridge/HueBridgeLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <optional>
#include <simdjson.h>
#include <unordered_map>
#include <vector>

namespace {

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
// Interim (1xx) replies a reply may start with. The client never asks for one; a bridge that
// keeps sending them is not answering.
constexpr int MaxInterimReplies = 4;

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

// The endpoint as the request's path: bytes that may not stand in a path as they are
// ("?" and "#" above all, which would end it) are percent-encoded; escapes already made, by
// pathSegment() for ids, are kept.
QByteArray encodedPath(const QString &endpoint)
{
    static const QByteArray kept = "-._~!$&'()*+,;=:@/";
    const QByteArray in = endpoint.toUtf8();
    QByteArray out = "/";
    out.reserve(in.size() + 8);
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || (c != '\0' && kept.contains(c));
        const bool escape = c == '%' && i + 2 < in.size() && isHex(in[i + 1]) && isHex(in[i + 2]);
        if (plain || escape) {
            out += c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

QByteArray pemOf(const QList<QByteArray> &ders)
{
    QByteArray pem;
    for (const QByteArray &der : ders) {
        pem += "-----BEGIN CERTIFICATE-----\n";
        const QByteArray base64 = der.toBase64();
        for (qsizetype i = 0; i < base64.size(); i += 64)
            pem += base64.mid(i, 64) + '\n';
        pem += "-----END CERTIFICATE-----\n";
    }
    return pem;
}

bool isTokenChar(char c)
{
    static const QByteArray symbols = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != '\0' && symbols.contains(c));
}

} // namespace

// One request not yet completed: what goes out, everyone waiting for its reply, and the
// reply as it arrives.
struct HueBridge::Pending
{
    BridgeRequest::Method method = BridgeRequest::Method::Get;
    QByteArray path; // encoded, from the leading slash
    QByteArray url;
    QByteArray body;
    bool write = false;
    bool repeatable = true;
    qsizetype bodyRead = 0; // of a request that is not repeatable: how much the library took
    std::vector<Completion> completions; // several when waiting reads were joined
    QString queueKey;
    QDeadlineTimer waitDeadline; // of the wait for a free connection
    QDeadlineTimer sendDeadline; // once sent
    int deadlineMs = 0; // once sent

    // The reply, read by the callbacks below.
    QByteArray reply;
    qint64 received = 0; // heads, trailers and body: what the cap counts
    int status = 0;
    bool http10 = false;
    bool atHeadStart = true;
    bool headDone = false; // the final (non-interim) head has ended
    int interim = 0;
    qint64 contentLength = -1;
    bool chunked = false;
    QByteArray contentType;
    QByteArray contentEncoding;
    BridgeFailure refused = BridgeFailure::None; // why a callback ended the transfer
    QString refusal;

    bool refuse(BridgeFailure failure, const QString &why)
    {
        if (refused == BridgeFailure::None) {
            refused = failure;
            refusal = why;
        }
        return false;
    }
    bool notHttp()
    {
        return refuse(
            BridgeFailure::BadReply, QStringLiteral("the bridge sent a reply that is not HTTP"));
    }
    bool count(qint64 bytes)
    {
        received += bytes;
        if (received <= MaxReplyBytes)
            return true;
        return refuse(BridgeFailure::BadReply,
            QStringLiteral("the reply is larger than %1 MB, more than any bridge sends")
                .arg(MaxReplyBytes / (qint64(1024) * 1024)));
    }
    bool headerLine(QByteArrayView line);
    bool bodyBytes(const char *data, qsizetype size);
};

bool HueBridge::Pending::headerLine(QByteArrayView raw)
{
    if (!count(raw.size()))
        return false;
    QByteArrayView line = raw;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const auto isFieldLine = [](QByteArrayView l) {
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0)
            return false;
        for (qsizetype i = 0; i < colon; ++i)
            if (!isTokenChar(l[i]))
                return false;
        return true;
    };
    if (headDone) {
        // Trailers after a chunked body.
        return line.isEmpty() || isFieldLine(line) || notHttp();
    }
    if (atHeadStart) {
        // "HTTP/1.1 200 OK": versions 1.0 and 1.1 only, three digits, a reason or nothing.
        const auto digit = [&line](qsizetype i) { return line[i] >= '0' && line[i] <= '9'; };
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || (line[7] != '0' && line[7] != '1')
            || line[8] != ' ' || !digit(9) || !digit(10) || !digit(11)
            || (line.size() > 12 && line[12] != ' '))
            return notHttp();
        http10 = line[7] == '0';
        status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        atHeadStart = false;
        contentLength = -1;
        chunked = false;
        contentType.clear();
        contentEncoding.clear();
        return true;
    }
    if (line.isEmpty()) {
        if (status < 200) {
            if (++interim > MaxInterimReplies)
                return refuse(BridgeFailure::BadReply,
                    QStringLiteral("the bridge sent interim replies instead of an answer"));
            atHeadStart = true;
            return true;
        }
        // A length together with chunks, or chunks in HTTP/1.0, leave the end of the body
        // to guesswork: what follows could be taken for the next reply.
        if (chunked && (contentLength >= 0 || http10))
            return notHttp();
        headDone = true;
        return true;
    }
    // Folded lines, lines without a name, names with blanks: all refused.
    if (!isFieldLine(line))
        return notHttp();
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = line.first(colon);
    const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = value.size() <= 18 && !value.isEmpty();
        for (const char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? value.toLongLong() : -1;
        if (!ok || (contentLength >= 0 && contentLength != length))
            return notHttp();
        contentLength = length;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        if (chunked || value.compare("chunked", Qt::CaseInsensitive) != 0)
            return notHttp();
        chunked = true;
    } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
        contentType = value;
    } else if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
        contentEncoding = value;
    }
    return true;
}

bool HueBridge::Pending::bodyBytes(const char *data, qsizetype size)
{
    if (!headDone)
        return notHttp();
    if (!count(size))
        return false;
    if (reply.isEmpty() && contentLength > 0)
        reply.reserve(qsizetype(std::min(contentLength, MaxReplyBytes)));
    reply.append(data, size);
    return true;
}

// The requests of one bridge (host and port): waiting, and how many are in flight.
struct HueBridge::BridgeQueue
{
    QString key;
    int inFlight = 0;
    std::deque<std::shared_ptr<Pending>> writes;
    std::deque<std::shared_ptr<Pending>> reads;
};

// libcurl's multi handle, driven from this thread: a socket notifier per direction that
// curl wants watched, and one timer for its time-outs.
struct HueBridge::Transport
{
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    HueBridge *owner = nullptr;
    const HueBridgeLibrary *lib = nullptr;
    QList<QByteArray> pins; // DER
    QByteArray pem; // the same, as the only CA certificates of every connection
    CURLM *multi = nullptr;
    curl_slist *headers = nullptr;
    std::vector<CURL *> spare;
    std::unordered_map<CURL *, std::shared_ptr<Pending>> active;
    std::unordered_map<curl_socket_t, Watch> watches;
    QTimer timer; // curl's own time-outs
    QDeadlineTimer due; // when timer runs out
    QTimer idle; // closes the connections after a while without requests

    Transport(HueBridge *owner, const HueBridgeLibrary *lib, QList<QByteArray> pins)
        : owner(owner)
        , lib(lib)
        , pins(std::move(pins))
        , pem(pemOf(this->pins))
    {
        timer.setSingleShot(true);
        idle.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, owner, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        QObject::connect(&idle, &QTimer::timeout, owner, [this] {
            if (active.empty())
                closeConnections();
        });
        // No Accept header, and never "Expect: 100-continue": bodies go with their request.
        headers = lib->slist_append(nullptr, "Content-Type: application/json");
        headers = lib->slist_append(headers, "Accept:");
        headers = lib->slist_append(headers, "Expect:");
    }

    ~Transport()
    {
        // Requests still running are dropped with their connections, never completed.
        for (auto &[easy, pending] : active) {
            lib->multi_remove_handle(multi, easy);
            lib->easy_cleanup(easy);
        }
        active.clear();
        closeConnections();
        for (CURL *easy : spare)
            lib->easy_cleanup(easy);
        lib->slist_free_all(headers);
    }

    void closeConnections()
    {
        if (multi)
            lib->multi_cleanup(multi);
        multi = nullptr;
        timer.stop();
        for (auto &[socket, watch] : watches)
            forget(watch);
        watches.clear();
    }

    static void forget(Watch &watch)
    {
        for (QSocketNotifier *notifier : {watch.read, watch.write})
            if (notifier) {
                // Off at once: curl may open a new socket under the same number before the
                // notifier is gone.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        watch = {};
    }

    CURLM *ensureMulti(int maxPerBridge)
    {
        if (multi)
            return multi;
        multi = lib->multi_init();
        if (!multi)
            return nullptr;
        lib->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Transport::onSocket);
        lib->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        lib->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Transport::onTimer);
        lib->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        lib->multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxPerBridge));
        return multi;
    }

    void act(curl_socket_t socket, int events)
    {
        if (!multi)
            return;
        int running = 0;
        lib->multi_socket_action(multi, socket, events, &running);
        collect();
    }

    void watch(curl_socket_t socket, int what)
    {
        // Notifiers are kept per socket number and only switched off when curl is done with a
        // socket: a kept-alive connection is watched anew for every request, and a new socket
        // under the same number is watched by the same notifiers.
        Watch &w = watches[socket];
        if (what == CURL_POLL_REMOVE)
            what = CURL_POLL_NONE;
        const auto set = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool on) {
            if (on && !notifier) {
                notifier = new QSocketNotifier(qintptr(socket), type);
                const int events
                    = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
                QObject::connect(notifier, &QSocketNotifier::activated, owner,
                    [this, socket, events] { act(socket, events); });
            }
            if (notifier)
                notifier->setEnabled(on);
        };
        set(w.read, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0);
        set(w.write, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0);
    }

    // Hands the transfers curl has finished to the client.
    void collect()
    {
        struct Done
        {
            std::shared_ptr<Pending> pending;
            CURLcode code;
            bool sent;
            long osErrno;
        };
        std::vector<Done> done;
        int left = 0;
        while (CURLMsg *message = lib->multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode code = message->data.result;
            const auto it = active.find(easy);
            if (it == active.end())
                continue;
            long requestSize = 0;
            long osErrno = 0;
            lib->easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
            lib->easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
            done.push_back({std::move(it->second), code, requestSize > 0, osErrno});
            active.erase(it);
            lib->multi_remove_handle(multi, easy);
            spare.push_back(easy);
        }
        QPointer<HueBridge> alive(owner);
        for (const Done &d : done) {
            if (!alive)
                return; // a completion destroyed the client
            owner->finished(d.pending, d.code, d.sent, d.osErrno);
        }
    }

    // A handle with the options every request shares; those of one request are set by
    // setUp().
    CURL *takeEasy()
    {
        if (!spare.empty()) {
            CURL *easy = spare.back();
            spare.pop_back();
            return easy;
        }
        CURL *e = lib->easy_init();
        if (!e)
            return nullptr;
        lib->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        // No proxy, whatever the environment says: the bridge is on the local network and
        // the request path carries the key.
        lib->easy_setopt(e, CURLOPT_PROXY, "");
        lib->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        lib->easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // Ids are percent-encoded; a path is sent exactly as formed, dots included.
        lib->easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        lib->easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        // Trust: the pins and nothing else. The defaults name the system's store, so both
        // are cleared; the host name is not checked (see the class comment).
        lib->easy_setopt(e, CURLOPT_CAINFO, static_cast<const char *>(nullptr));
        lib->easy_setopt(e, CURLOPT_CAPATH, static_cast<const char *>(nullptr));
        curl_blob blob {pem.data(), size_t(pem.size()), CURL_BLOB_NOCOPY};
        lib->easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        lib->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        lib->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        lib->easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transport::onSslContext);
        lib->easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
        // A resumed session skips the certificate check: every connection shakes hands in full
        // (connections are kept alive, so this costs little).
        lib->easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        lib->easy_setopt(e, CURLOPT_MAXAGE_CONN, long(IdleConnectionMs / 1000));
        lib->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transport::onHeader);
        lib->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transport::onBody);
        return e;
    }

    void setUp(CURL *e, Pending &p)
    {
        lib->easy_setopt(e, CURLOPT_URL, p.url.constData());
        // The overall deadline: connecting, sending, any re-send on a new connection, reading.
        lib->easy_setopt(e, CURLOPT_TIMEOUT_MS, long(p.deadlineMs));
        lib->easy_setopt(e, CURLOPT_HEADERDATA, &p);
        lib->easy_setopt(e, CURLOPT_WRITEDATA, &p);
        // Handles are reused: the method and body of the last request are replaced in full.
        if (p.method == BridgeRequest::Method::Get) {
            lib->easy_setopt(e, CURLOPT_HTTPGET, 1L);
            lib->easy_setopt(e, CURLOPT_CUSTOMREQUEST, static_cast<const char *>(nullptr));
            return;
        }
        lib->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(p.body.size()));
        if (p.repeatable) {
            lib->easy_setopt(e, CURLOPT_POSTFIELDS, p.body.constData());
        } else {
            // curl sends a request once more, on a new connection, when a kept-alive one turns
            // out to be closed before any answer; the bridge may have acted on it all the
            // same. Handed over through a callback that gives the body once and refuses to
            // give it again, it can reach the bridge only once, on whatever connection.
            lib->easy_setopt(e, CURLOPT_POSTFIELDS, static_cast<const char *>(nullptr));
            lib->easy_setopt(e, CURLOPT_POST, 1L);
            lib->easy_setopt(e, CURLOPT_READFUNCTION, &Transport::onReadBody);
            lib->easy_setopt(e, CURLOPT_READDATA, &p);
            lib->easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transport::onRewindBody);
            lib->easy_setopt(e, CURLOPT_SEEKDATA, &p);
        }
        lib->easy_setopt(e, CURLOPT_CUSTOMREQUEST,
            p.method == BridgeRequest::Method::Put ? "PUT" : static_cast<const char *>(nullptr));
    }

    static size_t onReadBody(char *buffer, size_t size, size_t count, void *userp)
    {
        auto *p = static_cast<Pending *>(userp);
        const qsizetype n
            = std::min<qsizetype>(qsizetype(size * count), p->body.size() - p->bodyRead);
        std::memcpy(buffer, p->body.constData() + p->bodyRead, size_t(n));
        p->bodyRead += n;
        return size_t(n);
    }

    static int onRewindBody(void *userp, curl_off_t offset, int origin)
    {
        auto *p = static_cast<Pending *>(userp);
        // Back to the start of a body not yet taken costs nothing; a body that went out once
        // does not go again.
        if (offset == 0 && origin == SEEK_SET && p->bodyRead == 0)
            return CURL_SEEKFUNC_OK;
        return CURL_SEEKFUNC_FAIL;
    }

    static int onSocket(CURL *, curl_socket_t socket, int what, void *userp, void *)
    {
        static_cast<Transport *>(userp)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM *, long milliseconds, void *userp)
    {
        auto *t = static_cast<Transport *>(userp);
        if (milliseconds < 0) {
            t->timer.stop();
            return 0;
        }
        // Waking curl early costs nothing (it asks again), so a timer that runs out no later
        // than asked is left as it is.
        const QDeadlineTimer due(milliseconds);
        if (t->timer.isActive() && t->due <= due)
            return 0;
        t->due = due;
        t->timer.start(int(std::min<long>(milliseconds, INT_MAX)));
        return 0;
    }

    static size_t onHeader(char *data, size_t, size_t count, void *userp)
    {
        auto *p = static_cast<Pending *>(userp);
        return p->headerLine(QByteArrayView(data, qsizetype(count))) ? count : 0;
    }

    static size_t onBody(char *data, size_t, size_t count, void *userp)
    {
        auto *p = static_cast<Pending *>(userp);
        return p->bodyBytes(data, qsizetype(count)) ? count : 0;
    }

    static CURLcode onSslContext(CURL *, void *context, void *userp)
    {
        auto *t = static_cast<Transport *>(userp);
        auto *ssl = static_cast<SSL_CTX *>(context);
        t->lib->ossl_set_cert_verify_callback(ssl, &Transport::verifyChain, t);
        t->lib->ossl_set_options(ssl, SSL_OP_NO_TICKET);
        return CURLE_OK;
    }

    // The TLS library's verification against the pins (its only anchors), then a second
    // look at the chain it built: a pin must be in it byte for byte.
    static int verifyChain(X509_STORE_CTX *context, void *userp)
    {
        auto *t = static_cast<Transport *>(userp);
        const HueBridgeLibrary &l = *t->lib;
        if (l.ossl_verify_cert(context) != 1)
            return 0;
        const auto *chain = reinterpret_cast<const OPENSSL_STACK *>(l.ossl_get0_chain(context));
        QList<QByteArray> ders;
        const int n = chain ? l.ossl_sk_num(chain) : 0;
        for (int i = 0; i < n; ++i) {
            auto *certificate = static_cast<X509 *>(l.ossl_sk_value(chain, i));
            const int size = l.ossl_i2d_X509(certificate, nullptr);
            if (size <= 0)
                continue;
            QByteArray der(size, Qt::Uninitialized);
            auto *out = reinterpret_cast<unsigned char *>(der.data());
            if (l.ossl_i2d_X509(certificate, &out) == size)
                ders.append(der);
        }
        if (chainHasPin(ders, t->pins))
            return 1;
        l.ossl_set_error(context, X509_V_ERR_CERT_UNTRUSTED);
        return 0;
    }
};

HueBridge::HueBridge(
    QList<QSslCertificate> pinnedCertificates, BridgeClientSettings settings, QObject *parent)
    : QObject(parent)
    , m_certificates(std::move(pinnedCertificates))
    , m_deadlineMs(std::max(1, settings.requestDeadlineMs))
    , m_maxParallel(std::clamp(settings.maxParallelRequests, 1, MaxConnectionsPerBridge))
{
}

HueBridge::HueBridge(LoadBundled, BridgeClientSettings settings)
    : HueBridge(QList<QSslCertificate>(), settings)
{
    m_loadBundled = true;
}

HueBridge::~HueBridge() = default;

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

bool HueBridge::chainHasPin(const QList<QByteArray> &chainDer, const QList<QByteArray> &pinsDer)
{
    for (const QByteArray &certificate : chainDer)
        if (!certificate.isEmpty() && pinsDer.contains(certificate))
            return true;
    return false;
}

QString HueBridge::pathSegment(const QString &id)
{
    // "." and ".." would name this folder or the one above.
    if (!id.isEmpty() && id.count(QLatin1Char('.')) == id.size())
        return QStringLiteral("%2E").repeated(id.size());
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool HueBridge::loadTransport(QString *why)
{
    if (m_transport)
        return true;
    const HueBridgeLibrary *lib = HueBridgeLibrary::get(why);
    if (!lib)
        return false;
    QList<QByteArray> pins;
    if (m_loadBundled) {
        // Read as bytes and checked by the TLS library, which is loaded by now.
        for (const char *name : {":/certs/hue_cert_1", ":/certs/hue_cert_2"}) {
            QFile file(QString::fromLatin1(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray der = file.readAll();
            const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
            if (X509 *certificate = lib->ossl_d2i_X509(nullptr, &bytes, long(der.size()))) {
                lib->ossl_X509_free(certificate);
                pins.append(der);
            }
        }
    } else {
        for (const QSslCertificate &certificate : std::as_const(m_certificates))
            if (!certificate.isNull())
                pins.append(certificate.toDer());
    }
    m_transport = std::make_unique<Transport>(this, lib, std::move(pins));
    return true;
}

void HueBridge::getString(const QString &to, const QString &endpoint, Completion completion)
{
    send(to, {BridgeRequest::Method::Get, endpoint, {}, true, 0}, std::move(completion));
}

void HueBridge::postString(
    const QString &to, const QString &endpoint, const QString &body, Completion completion)
{
    send(to, {BridgeRequest::Method::Post, endpoint, body.toUtf8(), false, 0},
        std::move(completion));
}

void HueBridge::putString(
    const QString &to, const QString &endpoint, const QString &body, Completion completion)
{
    send(to, {BridgeRequest::Method::Put, endpoint, body.toUtf8(), true, 0}, std::move(completion));
}

void HueBridge::send(const QString &to, BridgeRequest request, Completion completion)
{
    if (QThread::currentThread() == thread()) {
        enqueue(to, request, std::move(completion));
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, to, request = std::move(request), completion = std::move(completion)] {
            enqueue(to, request, completion);
        },
        Qt::QueuedConnection);
}

void HueBridge::failSoon(
    std::vector<Completion> completions, BridgeFailure failure, const QString &why)
{
    BridgeResult result;
    result.error = why;
    result.failure = failure;
    // Never in place: the caller may still be setting up what the completion touches.
    QMetaObject::invokeMethod(
        this,
        [completions = std::move(completions), result] {
            for (const Completion &completion : completions)
                if (completion)
                    completion(result);
        },
        Qt::QueuedConnection);
}

void HueBridge::enqueue(const QString &to, const BridgeRequest &request, Completion completion)
{
    std::vector<Completion> callers;
    callers.push_back(std::move(completion));
    QString why;
    if (!loadTransport(&why)) {
        failSoon(std::move(callers), BridgeFailure::Unreachable, why);
        return;
    }
    if (m_transport->pins.isEmpty()) {
        failSoon(std::move(callers), BridgeFailure::CertificateRefused,
            QStringLiteral("no pinned bridge certificate is available"));
        return;
    }
    const QUrl base(QStringLiteral("https://") + to, QUrl::StrictMode);
    if (to.isEmpty() || !base.isValid() || base.host().isEmpty() || !base.path().isEmpty()
        || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty()
        || base.port(443) <= 0) {
        failSoon(std::move(callers), BridgeFailure::InvalidAddress,
            QStringLiteral("the bridge address does not form a valid URL"));
        return;
    }
    const QString host = base.host(QUrl::FullyEncoded);
    const int port = base.port(443);
    const QString key = host + QLatin1Char(':') + QString::number(port);
    std::shared_ptr<BridgeQueue> &queue = m_queues[key];
    if (!queue) {
        queue = std::make_shared<BridgeQueue>();
        queue->key = key;
    }

    auto pending = std::make_shared<Pending>();
    pending->method = request.method;
    pending->path = encodedPath(request.endpoint);
    pending->queueKey = key;
    pending->deadlineMs = request.deadlineMs > 0 ? request.deadlineMs : m_deadlineMs;
    pending->waitDeadline = QDeadlineTimer(pending->deadlineMs);
    pending->write = request.method != BridgeRequest::Method::Get;
    pending->completions = std::move(callers);

    if (!pending->write) {
        // A poll still waiting behind a slow bridge answers this caller as well: after a
        // hang, the bridge gets one request per endpoint, not the whole backlog at once.
        for (const std::shared_ptr<Pending> &waiting : queue->reads) {
            if (waiting->path == pending->path) {
                waiting->completions.push_back(std::move(pending->completions.front()));
                return;
            }
        }
    }
    const QByteArray hostPart
        = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : host.toLatin1();
    pending->url = "https://" + hostPart + ':' + QByteArray::number(port) + pending->path;
    if (pending->write) {
        pending->body = request.body;
        pending->repeatable = request.repeatable && request.method != BridgeRequest::Method::Post;
        queue->writes.push_back(std::move(pending));
    } else {
        queue->reads.push_back(std::move(pending));
    }
    pump(key);
}

void HueBridge::pump(const QString &bridgeKey, std::optional<QDeadlineTimer> freedAt)
{
    const auto it = m_queues.constFind(bridgeKey);
    if (it == m_queues.constEnd())
        return;
    // A copy, not a reference: a completion inside the loop may drop the bridge's entry, and
    // the copy keeps the queue alive through the loop.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const std::shared_ptr<BridgeQueue> queue = it.value();
    // Requests wait only while every connection is busy, and each request in flight ends by
    // its deadline: whatever waited longer than its own deadline is given up when one frees,
    // so a backlog behind a stalled bridge never goes out late.
    failExpired(*queue, freedAt.value_or(QDeadlineTimer::current()));
    while (queue->inFlight < m_maxParallel) {
        // Writes first: the user's change must not wait behind polls.
        std::shared_ptr<Pending> next;
        if (!queue->writes.empty()) {
            next = std::move(queue->writes.front());
            queue->writes.pop_front();
        } else if (!queue->reads.empty()) {
            next = std::move(queue->reads.front());
            queue->reads.pop_front();
        }
        if (!next)
            break;
        start(*queue, next);
    }
    if (queue->inFlight == 0 && queue->writes.empty() && queue->reads.empty()
        && m_queues.value(bridgeKey) == queue)
        m_queues.remove(bridgeKey);
}

void HueBridge::start(BridgeQueue &queue, const std::shared_ptr<Pending> &pending)
{
    Transport &t = *m_transport;
    CURLM *multi = t.ensureMulti(m_maxParallel);
    CURL *easy = multi ? t.takeEasy() : nullptr;
    if (!easy) {
        failSoon(std::move(pending->completions), BridgeFailure::Unreachable,
            QStringLiteral("the HTTP library could not start the request"));
        return;
    }
    ++queue.inFlight;
    pending->sendDeadline = QDeadlineTimer(pending->deadlineMs);
    t.idle.stop();
    t.setUp(easy, *pending);
    t.active.emplace(easy, pending);
    t.lib->multi_add_handle(multi, easy);
}

void HueBridge::finished(const std::shared_ptr<Pending> &p, int code, bool sent, long osErrno)
{
    BridgeResult result;
    result.status = p->status;
    const auto fail = [&result](BridgeFailure failure, const QString &why) {
        result.failure = failure;
        result.error = why;
    };
    if (code == CURLE_OK) {
        const int status = p->status;
        const QByteArray encoding = p->contentEncoding;
        if (status < 200 || status > 299) {
            fail(BridgeFailure::Status,
                QStringLiteral("the bridge answered with HTTP status %1").arg(status));
        } else if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
            // Never asked for, so never decoded.
            fail(BridgeFailure::BadReply,
                QStringLiteral("the reply is compressed, which was not asked for"));
        } else if (p->reply.isEmpty()) {
            if (status == 204 || status == 205)
                result.ok = true;
            else
                fail(BridgeFailure::BadReply, QStringLiteral("the bridge sent an empty reply"));
        } else if (const std::optional<QString> unreadable = toUtf8(p->reply, p->contentType)) {
            fail(BridgeFailure::BadReply, *unreadable);
        } else {
            result.ok = true;
            result.body = std::move(p->reply);
        }
    } else if (p->refused != BridgeFailure::None) {
        fail(p->refused, p->refusal);
    } else {
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            if (sent)
                fail(BridgeFailure::TimedOut,
                    QStringLiteral("the bridge did not answer within %1")
                        .arg(durationText(p->deadlineMs)));
            else
                fail(BridgeFailure::Unreachable,
                    QStringLiteral("the bridge could not be reached within %1")
                        .arg(durationText(p->deadlineMs)));
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            fail(BridgeFailure::CertificateRefused,
                QStringLiteral("the bridge's certificate is not trusted"));
            break;
        case CURLE_COULDNT_CONNECT:
            fail(BridgeFailure::Unreachable,
                osErrno == ECONNREFUSED ? QStringLiteral("the bridge refused the connection")
                                        : QStringLiteral("the bridge could not be reached"));
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            fail(BridgeFailure::Unreachable,
                QStringLiteral("the bridge address could not be resolved"));
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_OUT_OF_MEMORY: // also: a head line longer than curl takes
            // curl also says so of a chunked body it cannot follow.
            if (p->received == 0)
                fail(
                    BridgeFailure::Unreachable, QStringLiteral("the bridge closed the connection"));
            else
                fail(BridgeFailure::BadReply,
                    QStringLiteral("the reply broke off or is not well-formed HTTP"));
            break;
        case CURLE_SEND_FAIL_REWIND:
            // One that must not go twice, on a kept-alive connection the bridge closed as it
            // arrived: curl wanted to send it again on a new one.
            fail(BridgeFailure::Unreachable,
                QStringLiteral("the bridge closed the connection; the request was not sent again"));
            break;
        case CURLE_SSL_CONNECT_ERROR:
            fail(BridgeFailure::Unreachable,
                QStringLiteral("the secure connection to the bridge failed"));
            break;
        case CURLE_PARTIAL_FILE:
            fail(BridgeFailure::BadReply,
                QStringLiteral("the connection closed before the whole reply arrived"));
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WRITE_ERROR:
        case CURLE_HTTP2:
            fail(BridgeFailure::BadReply,
                QStringLiteral("the bridge sent a reply that is not HTTP"));
            break;
        default:
            if (p->received > 0)
                fail(BridgeFailure::BadReply,
                    QStringLiteral("the reply broke off or is not well-formed HTTP"));
            else
                fail(BridgeFailure::Unreachable,
                    QStringLiteral("the connection to the bridge failed (error %1)").arg(code));
            break;
        }
    }

    // The slot is free for the next request before anyone hears of this one.
    if (const std::shared_ptr<BridgeQueue> queue = m_queues.value(p->queueKey)) {
        --queue->inFlight;
        // A request that failed at its deadline freed its connection then, whenever the
        // library told: what waited behind it since before then goes, with its whole deadline.
        pump(p->queueKey, std::min(QDeadlineTimer::current(), p->sendDeadline));
    }
    if (m_transport->active.empty())
        m_transport->idle.start(IdleConnectionMs);
    const std::vector<Completion> completions = std::move(p->completions);
    p->completions.clear();
    QPointer<HueBridge> alive(this);
    for (const Completion &completion : completions)
        if (completion)
            completion(result);
    if (alive)
        emit requestFinished();
}

void HueBridge::failExpired(BridgeQueue &queue, QDeadlineTimer now)
{
    for (auto *list : {&queue.writes, &queue.reads}) {
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->waitDeadline < now) {
                failSoon(std::move((*it)->completions), BridgeFailure::NotSent,
                    QStringLiteral("the bridge was busy for %1; the request was not sent")
                        .arg(durationText((*it)->deadlineMs)));
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}
