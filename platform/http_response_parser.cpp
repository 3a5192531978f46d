/*
 * Turns the bytes of an HTTP/1.x answer into a status, a list of headers and body pieces handed to
 * a sink, all driven by m_state. feed() loops over the input and lets the state decide what the
 * next bytes mean: line states gather text through takeLine() and pass whole lines to the
 * handlers, which choose the next state. onHeadEnd() settles how the body will end. An unfinished
 * line waits in m_partial between calls, so the input may be split anywhere. When the connection
 * closes, finishInput() has to be called, because a body without a length is complete only then.
 */
#include "platform/http_response_parser.h"

#include <cstring>

namespace zorvo {

namespace {

// Leaves ample room below the qint64 limit, so the digit loop in onChunkSizeLine() can test a size
// before multiplying and never overflow.
constexpr qint64 MaxChunkSize = qint64(1) << 60;

bool isTokenChar(char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr also finds the terminating NUL of its string, so a zero byte has to be ruled out
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

QByteArray trimmedSpaces(const QByteArray &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t'))
        ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t'))
        --to;
    return s.mid(from, to - from);
}

// Decimal digits only, at most 18 of them (so the value fits); -1 otherwise.
qint64 parseLength(const QByteArray &s)
{
    // An empty value is refused here, as the loop below would otherwise turn it into a length of
    // 0.
    if (s.isEmpty() || s.size() > 18)
        return -1;
    qint64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

HttpResponseParser::HttpResponseParser() = default;

HttpResponseParser::HttpResponseParser(const Limits &limits)
    : m_limits(limits)
{
}

// Always returns false so that callers can return its result directly. The lasting mark of a
// failure is m_state, which feed() checks.
bool HttpResponseParser::fail(const QString &why)
{
    m_state = State::Failed;
    m_error = why;
    m_partial.clear();
    return false;
}

QByteArray HttpResponseParser::header(const QByteArray &name) const
{
    // Names are stored in lower case, so only the wanted name needs folding. The search runs
    // backwards to let the last of several equal headers win.
    const QByteArray lower = name.toLower();
    for (qsizetype i = m_headers.size() - 1; i >= 0; --i)
        if (m_headers[i].first == lower)
            return m_headers[i].second;
    return {};
}

// A line may arrive over several calls: "HTTP/1." waits in m_partial until "1 200 OK" and its LF
// follow. False means either that more input is needed or that the line was too long, so a caller
// that must know the difference looks at m_state.
bool HttpResponseParser::takeLine(const char *&p, const char *end, QByteArray &line)
{
    const void *nl = std::memchr(p, '\n', size_t(end - p));
    const char *stop = nl ? static_cast<const char *>(nl) + 1 : end;
    // Checked before appending, so m_partial never grows past the limit. The 2 extra bytes are for
    // CR and LF.
    if (m_partial.size() + (stop - p) > m_limits.maxLineLength + 2)
        return fail(QStringLiteral("The server sent a line that is too long"));
    m_partial.append(p, stop - p);
    p = stop;
    if (!nl)
        return false;
    line = m_partial;
    m_partial.clear();
    line.chop(1); // the LF
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpResponseParser::onStatusLine(const QByteArray &line)
{
    if (line.isEmpty())
        return true; // a stray empty line before the answer is passed over
    // "HTTP/1.x 200 reason"
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9' || line[8] != ' ')
        return fail(QStringLiteral("The server did not answer in HTTP/1.x"));
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return fail(QStringLiteral("The server sent no valid status"));
        status = status * 10 + (line[i] - '0');
    }
    // A thirteenth character must be a space, so "HTTP/1.1 2000" is not taken for status 200.
    if (status < 100 || (line.size() > 12 && line[12] != ' '))
        return fail(QStringLiteral("The server sent no valid status"));
    m_status = status;
    // Drops the headers of an interim answer, so they cannot mix with those of the final one.
    m_headers.clear();
    m_state = State::Headers;
    return true;
}

bool HttpResponseParser::onHeaderLine(const QByteArray &line)
{
    if (line.isEmpty())
        return onHeadEnd();
    if (line[0] == ' ' || line[0] == '\t')
        return fail(QStringLiteral("The server sent a folded header line"));
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return fail(QStringLiteral("The server sent a header line without a name"));
    // A space is no token character, so "Name : x" is refused instead of being stored under a name
    // nobody looks up.
    for (qsizetype i = 0; i < colon; ++i)
        if (!isTokenChar(line[i]))
            return fail(QStringLiteral("The server sent a header name with a bad character"));
    if (m_headers.size() >= m_limits.maxHeaderLines)
        return fail(QStringLiteral("The server sent too many header lines"));
    m_headers.append({line.left(colon).toLower(), trimmedSpaces(line.mid(colon + 1))});
    return true;
}

// The order of the checks matters: interim answers go back to the status line, 204 and 304 end
// without a body whatever their headers say, a transfer coding takes precedence over
// Content-Length, and a length is read only after that.
bool HttpResponseParser::onHeadEnd()
{
    if (m_status < 200) {
        if (m_status == 101)
            return fail(QStringLiteral("The server switched to another protocol"));
        if (++m_interim > m_limits.maxInterimAnswers)
            return fail(QStringLiteral("The server sent too many interim answers"));
        m_state = State::StatusLine;
        return true;
    }
    m_headComplete = true;
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return true;
    }
    QList<QByteArray> codings;
    for (const auto &h : m_headers)
        if (h.first == "transfer-encoding")
            for (const QByteArray &c : h.second.split(','))
                if (const QByteArray t = trimmedSpaces(c).toLower(); !t.isEmpty())
                    codings.append(t);
    if (!codings.isEmpty()) {
        // We ask for nothing but chunked; a compressed transfer cannot be stored as the file.
        for (const QByteArray &c : codings)
            if (c != "chunked")
                return fail(QStringLiteral("The server used a transfer coding we cannot read: ") + QString::fromLatin1(c));
        m_state = State::ChunkSize;
        return true;
    }
    for (const auto &h : m_headers) {
        if (h.first != "content-length")
            continue;
        for (const QByteArray &v : h.second.split(',')) {
            const qint64 n = parseLength(trimmedSpaces(v));
            // Repeated lengths pass only if they agree: "5, 5" gives 5, while "5, 6" fails. The -1
            // in m_contentLength means that none has been seen yet.
            if (n < 0 || (m_contentLength >= 0 && n != m_contentLength))
                return fail(QStringLiteral("The server sent a bad Content-Length"));
            m_contentLength = n;
        }
    }
    // Without a length the -1 carries over and means "until the connection closes". A length of 0
    // must finish here, as no further byte may come to drive feed().
    m_remaining = m_contentLength;
    m_state = m_contentLength == 0 ? State::Done : State::Body;
    return true;
}

// Reads hexadecimal digits up to an optional semicolon: "1A;x=1" gives 1 * 16 + 10 = 26. A size of
// 0 marks the last chunk and leads to the trailers.
bool HttpResponseParser::onChunkSizeLine(const QByteArray &line)
{
    QByteArray size = line;
    if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
        size.truncate(semicolon); // chunk extensions are not used
    size = trimmedSpaces(size);
    if (size.isEmpty())
        return fail(QStringLiteral("The server sent a bad chunk size"));
    qint64 v = 0;
    for (char c : size) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return fail(QStringLiteral("The server sent a bad chunk size"));
        if (v > (MaxChunkSize - d) / 16)
            return fail(QStringLiteral("The server sent a bad chunk size"));
        v = v * 16 + d;
    }
    if (v == 0) {
        m_state = State::Trailers;
    } else {
        m_remaining = v;
        m_state = State::ChunkData;
    }
    return true;
}

bool HttpResponseParser::feed(const char *data, qint64 size, const BodySink &sink)
{
    const char *p = data;
    const char *const end = data + size;
    QByteArray line;
    while (p < end) {
        switch (m_state) {
        case State::Done:
            return true; // anything after the answer is not ours
        case State::Failed:
            return false;
        case State::Body:
        case State::ChunkData: {
            qint64 n = end - p;
            if (m_remaining >= 0 && n > m_remaining)
                n = m_remaining;
            // The sink gets the bytes straight from the caller's buffer. When it refuses a piece,
            // that piece is not counted in m_bodyBytes.
            if (!sink(p, n))
                return fail(QStringLiteral("The download was stopped"));
            p += n;
            m_bodyBytes += n;
            if (m_remaining >= 0) {
                m_remaining -= n;
                if (m_remaining == 0)
                    m_state = m_state == State::Body ? State::Done : State::ChunkDataEnd;
            }
            break;
        }
        case State::StatusLine:
        case State::Headers:
        case State::Trailers: {
            const qint64 before = p - data;
            const bool whole = takeLine(p, end, line);
            // Bytes of an unfinished line count too, so the head limit holds across calls and also
            // covers stray empty lines.
            m_headBytes += (p - data) - before;
            if (m_state == State::Failed)
                return false;
            if (m_headBytes > m_limits.maxHeadBytes)
                return fail(QStringLiteral("The server sent a head that is too long"));
            if (!whole)
                break;
            // The handlers' results can be ignored: a failure sets m_state, which the next pass or
            // the final return reports. Trailer lines are dropped, and the empty one ends the
            // answer.
            if (m_state == State::StatusLine)
                onStatusLine(line);
            else if (m_state == State::Headers)
                onHeaderLine(line);
            else if (line.isEmpty())
                m_state = State::Done;
            break;
        }
        case State::ChunkSize:
            if (takeLine(p, end, line))
                onChunkSizeLine(line);
            break;
        case State::ChunkDataEnd:
            if (takeLine(p, end, line)) {
                // Only a line end may follow the chunk's data. If 4 bytes were announced and
                // "hello" came, the line here is "o" and the answer fails.
                if (line.isEmpty())
                    m_state = State::ChunkSize;
                else
                    fail(QStringLiteral("The server sent a chunk longer than announced"));
            }
            break;
        }
    }
    return m_state != State::Failed;
}

void HttpResponseParser::finishInput()
{
    // Closing is the regular end only for a body without a length. In any other unfinished state
    // the answer fails, though the sink may already hold part of the body.
    if (m_state == State::Body && m_remaining < 0) {
        m_state = State::Done;
        return;
    }
    if (m_state != State::Done && m_state != State::Failed) {
        m_cutOff = true;
        fail(QStringLiteral("The connection closed before the answer was complete"));
    }
}

} // namespace zorvo
