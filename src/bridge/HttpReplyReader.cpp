/*
 * A state machine that turns the pieces of one HTTP reply into a status, headers and a body.
 * feed() passes each piece to takeHead, takeBody or takeChunked according to m_state; each step
 * returns how many bytes it consumed, and the loop goes on until the input runs out, the reply is
 * Done or it has Failed. takeHead collects the head within MaxHeadBytes, parseHead reads the
 * status and headers, and startBody chooses the framing and keep-alive from them. Every body byte
 * passes through appendBody, which holds the maxBody bound, and fail() makes every later feed a
 * no-op.
 */
#include "bridge/HttpReplyReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the head ends (the index just past its blank line), searching from `from`; -1 when
// it has not ended yet. Bare LF line ends are taken as well as CRLF.
qsizetype headEnd(const QByteArray &head, qsizetype from)
{
    // Starting at no less than 1 keeps i - 1 valid; takeHead starts two bytes before the new
    // piece, so a blank line split across pieces ("\r\n" then "\r\n") is still found.
    for (qsizetype i = std::max<qsizetype>(from, 1); i < head.size(); ++i) {
        if (head[i] != '\n')
            continue;
        // "\n\n": a bare-LF head ends here.
        if (head[i - 1] == '\n')
            return i + 1;
        // "\n\r\n": the CRLF blank line.
        if (i >= 2 && head[i - 1] == '\r' && head[i - 2] == '\n')
            return i + 1;
    }
    return -1;
}

// A comma-separated header value holds the token when any trimmed element matches it
// case-insensitively, e.g. "Keep-Alive, Upgrade" holds "keep-alive".
bool hasToken(const QByteArray &value, const char *token)
{
    const QList<QByteArray> parts = value.split(',');
    for (const QByteArray &part : parts)
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A non-negative decimal with digits only; -1 otherwise.
qint64 decimal(const QByteArray &text)
{
    // At most 18 digits, so value * 10 cannot overflow a qint64; a sign, blank or empty text gives
    // -1.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpReplyReader::HttpReplyReader(qint64 maxBody)
    : m_maxBody(maxBody)
{
}

QByteArray HttpReplyReader::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

void HttpReplyReader::fail(Failure why)
{
    m_state = State::Failed;
    m_failure = why;
    // Dropping and squeezing the body frees the memory of an oversized reply at once.
    m_body.clear();
    m_body.squeeze();
}

void HttpReplyReader::feed(const char *data, qsizetype size)
{
    // Set by any non-empty piece, even one that then fails the reply.
    if (size > 0)
        m_received = true;
    while (size > 0) {
        qsizetype taken = 0;
        switch (m_state) {
        case State::Head:
            taken = takeHead(data, size);
            break;
        case State::Body:
            taken = m_framing == Framing::Chunked ? takeChunked(data, size) : takeBody(data, size);
            break;
        case State::Done:
            // Bytes past a complete reply are only flagged, never read.
            m_leftOver = true;
            return;
        case State::Failed:
            return;
        }
        // A failing step may return less than size; the next pass sees Failed and stops.
        data += taken;
        size -= taken;
    }
}

void HttpReplyReader::endOfStream()
{
    // Only here can a body that runs to the connection's end complete.
    if (m_state == State::Body && m_framing == Framing::ToEnd) {
        m_state = State::Done;
        m_keepAlive = false;
        return;
    }
    // A reply cut off in its head or body is Truncated; Done and Failed stay as they are.
    if (m_state == State::Head || m_state == State::Body)
        fail(Failure::Truncated);
}

qsizetype HttpReplyReader::takeHead(const char *data, qsizetype size)
{
    const qsizetype before = m_head.size();
    // Never more than the bound, and never past the blank line: the rest is body.
    const qsizetype room = MaxHeadBytes - before;
    // The head never grows past MaxHeadBytes; what this call does not take goes to the next step.
    const qsizetype look = std::min(size, room);
    m_head.append(data, look);
    const qsizetype end = headEnd(m_head, before - 2);
    if (end < 0) {
        // The bound reached with no blank line: the head can never end.
        if (m_head.size() >= MaxHeadBytes)
            fail(Failure::Malformed);
        return look;
    }
    // Only bytes up to the blank line are consumed: with before = 10, end = 14 and a 100-byte
    // piece, 4 are taken and 96 go to the body on the next pass.
    const qsizetype taken = end - before;
    m_head.truncate(end);
    const QByteArray head = std::exchange(m_head, {});
    if (!parseHead(head)) {
        fail(Failure::Malformed);
        return taken;
    }
    // The state stays Head, so the next head is read from scratch.
    if (m_status >= 100 && m_status < 200) {
        // An interim reply: the real one follows on the same connection.
        m_headers.clear();
        m_status = 0;
        return taken;
    }
    startBody();
    return taken;
}

bool HttpReplyReader::parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    // "HTTP/1.1 200 OK": a version, a three-digit status, an optional reason.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' ')
        return false;
    // A reason phrase must follow a space.
    if (statusLine.size() > 12 && statusLine[12] != ' ')
        return false;
    const qint64 status = decimal(statusLine.mid(9, 3));
    // Non-digits give -1, and "099" is no status either.
    if (status < 100)
        return false;
    m_status = int(status);
    // Any minor version other than '0' is read as 1.1.
    m_http10 = statusLine[7] == '0';
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with nothing before it, makes the head malformed.
        if (colon <= 0)
            return false;
        // Duplicates are kept in order; header() returns the first.
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

void HttpReplyReader::startBody()
{
    const QByteArray connection = header("Connection");
    // HTTP/1.0 keeps the connection only when asked to, HTTP/1.1 unless told "close".
    m_keepAlive = m_http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");

    // These statuses carry no body, whatever the headers say.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        m_state = State::Done;
        return;
    }
    const QByteArray transfer = header("Transfer-Encoding");
    // Transfer-Encoding is checked before Content-Length, so it wins when both are sent.
    if (!transfer.isEmpty()) {
        // Only chunked framing is understood; the body of anything else would be unreadable.
        if (transfer.trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(Failure::Malformed);
            return;
        }
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
        m_state = State::Body;
        return;
    }
    const QByteArray lengthText = header("Content-Length");
    if (!lengthText.isEmpty()) {
        const qint64 length = decimal(lengthText);
        if (length < 0) {
            fail(Failure::Malformed);
            return;
        }
        // A declared length over the bound fails before any body byte is read.
        if (length > m_maxBody) {
            fail(Failure::TooLarge);
            return;
        }
        m_framing = Framing::Length;
        m_remaining = length;
        m_body.reserve(length);
        m_state = length == 0 ? State::Done : State::Body;
        return;
    }
    // Neither: the body runs to the end of the connection, which then cannot be reused.
    m_framing = Framing::ToEnd;
    m_keepAlive = false;
    m_state = State::Body;
}

bool HttpReplyReader::appendBody(const char *data, qsizetype size)
{
    // E.g. maxBody 100 with 90 held and a 20-byte piece: TooLarge, and nothing is appended.
    if (m_body.size() + size > m_maxBody) {
        fail(Failure::TooLarge);
        return false;
    }
    m_body.append(data, size);
    return true;
}

qsizetype HttpReplyReader::takeBody(const char *data, qsizetype size)
{
    if (m_framing == Framing::ToEnd) {
        // Everything is body until endOfStream; a bound failure still consumes the whole piece.
        appendBody(data, size);
        return size;
    }
    const qsizetype n = takeCounted(data, size);
    if (m_remaining == 0 && m_state == State::Body)
        m_state = State::Done;
    return n;
}

qsizetype HttpReplyReader::takeCounted(const char *data, qsizetype size)
{
    // Bytes past the declared length or chunk stay for the next step (a chunk's CRLF, or leftOver
    // once Done).
    const qsizetype n = qsizetype(std::min<qint64>(size, m_remaining));
    if (!appendBody(data, n))
        return size;
    m_remaining -= n;
    return n;
}

bool HttpReplyReader::takeLine(const char *data, qsizetype size, qsizetype &taken)
{
    const void *newline = std::memchr(data, '\n', size_t(size));
    // Up to and including the newline, or the whole piece when none has arrived yet; m_line keeps
    // the line across pieces.
    const qsizetype n = newline ? static_cast<const char *>(newline) - data + 1 : size;
    taken = n;
    // Chunk-size lines and trailers are short; a longer one is not HTTP.
    if (m_line.size() + n > 4096) {
        fail(Failure::Malformed);
        return false;
    }
    m_line.append(data, n);
    return newline != nullptr;
}

qsizetype HttpReplyReader::takeChunked(const char *data, qsizetype size)
{
    qsizetype taken = 0;
    switch (m_chunkStep) {
    case ChunkStep::Size: {
        if (!takeLine(data, size, taken))
            return taken;
        QByteArray line = std::exchange(m_line, {}).trimmed();
        if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
            line.truncate(semicolon); // chunk extensions mean nothing here
        line = line.trimmed();
        bool ok = false;
        // Up to 15 hex digits stays below 2^60; "1a;ext=1" gives 26.
        const qint64 chunk = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
        // toLongLong accepts a sign, which chunk framing does not.
        if (!ok || chunk < 0 || line.startsWith('+') || line.startsWith('-')) {
            fail(Failure::Malformed);
            return taken;
        }
        // Checked before the chunk's data is read, so an oversized chunk fails at its size line.
        if (m_body.size() + chunk > m_maxBody) {
            fail(Failure::TooLarge);
            return taken;
        }
        m_remaining = chunk;
        // The zero-size chunk ends the data; only trailers and a blank line follow.
        m_chunkStep = chunk == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        return taken;
    }
    case ChunkStep::Data: {
        const qsizetype n = takeCounted(data, size);
        if (m_remaining == 0 && m_state == State::Body)
            m_chunkStep = ChunkStep::DataEnd;
        return n;
    }
    case ChunkStep::DataEnd: {
        if (!takeLine(data, size, taken))
            return taken;
        // Each chunk's data must be followed by an empty line.
        if (!std::exchange(m_line, {}).trimmed().isEmpty())
            fail(Failure::Malformed);
        else
            m_chunkStep = ChunkStep::Size;
        return taken;
    }
    case ChunkStep::Trailer: {
        if (!takeLine(data, size, taken))
            return taken;
        // Trailer fields are read past; the blank line ends the reply.
        if (std::exchange(m_line, {}).trimmed().isEmpty())
            m_state = State::Done;
        return taken;
    }
    }
    return size;
}
