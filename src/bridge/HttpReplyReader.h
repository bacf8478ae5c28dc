#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.1 reply from the bytes of a connection as they arrive, in pieces of any
// size: the status line and headers, then a body framed by its length, in chunks, or by the
// end of the connection. Informational (1xx) replies are passed over. The body is bounded:
// a reply that declares or sends more than maxBody bytes stops the reading at once, so a
// bridge that sends without end costs no more than the bound.
class HttpReplyReader
{
public:
    enum class State { Head, Body, Done, Failed };
    enum class Failure { None, Malformed, TooLarge, Truncated };

    explicit HttpReplyReader(qint64 maxBody);

    // Takes what arrived. Bytes after the end of the reply are left over (a bridge never
    // sends unasked): leftOver() tells whether there were any.
    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // The connection ended: completes a body that runs to the end, fails anything else.
    void endOfStream();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    bool receivedAnything() const { return m_received; }
    bool leftOver() const { return m_leftOver; }

    int status() const { return m_status; }
    // Value of the first header of that name, case-insensitively; empty when absent.
    QByteArray header(const QByteArray &name) const;
    // Whether the connection may carry another request after this reply.
    bool keepAlive() const { return m_keepAlive; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }

    static constexpr qsizetype MaxHeadBytes = qsizetype {64} * 1024;

private:
    enum class Framing { None, Length, Chunked, ToEnd };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    void fail(Failure why);
    bool parseHead(const QByteArray &head);
    void startBody();
    // Each returns how many bytes it took.
    qsizetype takeHead(const char *data, qsizetype size);
    qsizetype takeBody(const char *data, qsizetype size);
    qsizetype takeChunked(const char *data, qsizetype size);
    // Up to m_remaining bytes into the body (all of size when that fails the reply).
    qsizetype takeCounted(const char *data, qsizetype size);
    bool appendBody(const char *data, qsizetype size);
    // Collects one CRLF-ended line of the chunk framing into m_line; true once complete.
    bool takeLine(const char *data, qsizetype size, qsizetype &taken);

    qint64 m_maxBody;
    State m_state = State::Head;
    Failure m_failure = Failure::None;
    bool m_received = false;
    bool m_leftOver = false;

    QByteArray m_head;
    int m_status = 0;
    bool m_http10 = false;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_keepAlive = true;

    Framing m_framing = Framing::None;
    qint64 m_remaining = 0; // of the declared length, or of the current chunk
    ChunkStep m_chunkStep = ChunkStep::Size;
    QByteArray m_line;
    QByteArray m_body;
};
