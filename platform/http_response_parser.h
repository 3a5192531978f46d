#pragma once
// Reads an HTTP/1.1 answer as it arrives from the network, in pieces of any
// size: the status line, the header lines and the body, with the body's end
// found by Content-Length, by the chunked transfer coding or by the closing
// of the connection. Interim 1xx answers are passed over. Every line, the
// whole head and the number of header lines are bounded, so a hostile or
// broken server can only make the answer fail, never make us store or loop
// without end.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace zorvo {

class HttpResponseParser
{
public:
    struct Limits {
        int maxLineLength = 8 * 1024;   // one status, header, chunk-size or trailer line
        int maxHeadBytes = 64 * 1024;   // all head lines together, interim answers and trailers included
        int maxHeaderLines = 128;       // header lines of one answer
        int maxInterimAnswers = 8;      // 1xx answers before the real one
    };

    // Gets each piece of the body as it is found; returning false stops the parser
    // (the caller could not use the data).
    using BodySink = std::function<bool(const char *data, qint64 size)>;

    HttpResponseParser();
    explicit HttpResponseParser(const Limits &limits);

    // Takes the next bytes from the connection. Returns false once the answer is
    // malformed or the sink refused data; later calls then do nothing.
    bool feed(const char *data, qint64 size, const BodySink &sink);
    // The connection was closed: ends a body that runs until the close and marks
    // any other unfinished answer as failed.
    void finishInput();

    bool headComplete() const { return m_headComplete; } // status and headers of the final answer are known
    bool isDone() const { return m_state == State::Done; }
    bool hasFailed() const { return m_state == State::Failed; }
    bool wasCutOff() const { return m_cutOff; } // failed because the connection closed too early
    QString errorText() const { return m_error; }

    int status() const { return m_status; }
    // The last value of a header (names compare without regard to case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The announced body length, -1 when the answer did not give one (chunked or until close).
    qint64 contentLength() const { return m_contentLength; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done, Failed };

    bool fail(const QString &why);
    // Collects one line; true with `line` set (without CR LF) once it is whole.
    bool takeLine(const char *&p, const char *end, QByteArray &line);
    bool onStatusLine(const QByteArray &line);
    bool onHeaderLine(const QByteArray &line);
    bool onHeadEnd();
    bool onChunkSizeLine(const QByteArray &line);

    Limits m_limits;
    State m_state = State::StatusLine;
    QByteArray m_partial;     // the line being collected
    qint64 m_headBytes = 0;
    int m_interim = 0;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers; // names in lower case
    bool m_headComplete = false;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0; // of the body or the current chunk; -1 = until the connection closes
    qint64 m_bodyBytes = 0;
    bool m_cutOff = false;
    QString m_error;
};

} // namespace zorvo
