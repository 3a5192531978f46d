// Reading HTTP answers: the body's end by length, by chunks or by the close,
// the same result however the bytes are split, and the bounds that turn a
// hostile answer into a failure.
#include "platform/http_response_parser.h"

#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// How a run ended. Failed is whatever is neither done nor cut off, so a parser still waiting for
// bytes is reported as Failed too.
enum class End { Done, Failed, CutOff };

// What a run produced, and in the tables what it should produce. A status of 0 means that the head
// was never completed.
struct Outcome {
    End end;
    int status = 0;
    QByteArray body;
};

// Feeds `answer` in pieces of `piece` bytes (0 = all at once), then closes the connection
// when `close` is set.
Outcome run(const QByteArray &answer, int piece, bool close, const HttpResponseParser::Limits &limits = {})
{
    HttpResponseParser parser(limits);
    QByteArray body;
    // Collects the body as the parser hands it out, which may take several calls; returning true
    // asks for more.
    const auto sink = [&body](const char *d, qint64 n) {
        body.append(d, n);
        return true;
    };
    const qsizetype step = piece > 0 ? piece : qMax<qsizetype>(answer.size(), 1);
    // The last piece may be shorter: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1. A false from
    // feed ends the feeding.
    for (qsizetype at = 0; at < answer.size(); at += step)
        if (!parser.feed(answer.constData() + at, qMin(step, answer.size() - at), sink))
            break;
    // The close decides two kinds of case: it completes a body that has neither length nor chunks,
    // and it turns an answer short of its announced end into a cut-off one.
    if (close)
        parser.finishInput();
    const End end = parser.isDone() ? End::Done : parser.wasCutOff() ? End::CutOff : End::Failed;
    if (parser.hasFailed())
        EXPECT_FALSE(parser.errorText().isEmpty());
    // The status is asked for only once the head is complete; the body keeps whatever reached the
    // sink, also when the answer failed later.
    return {end, parser.headComplete() ? parser.status() : 0, body};
}

} // namespace

TEST(HttpResponseParser, FindsTheBodyAndItsEndHoweverTheBytesAreSplit)
{
    struct Case {
        const char *name;
        QByteArray answer;
        bool close; // the server closes the connection after the answer
        Outcome expected;
    };
    // The status in a failing row tells where the answer was refused. With 0 the head itself was
    // not accepted, as for a folded header; with 200 the head was read and the body's length,
    // coding or chunks were at fault. Chunk sizes are hexadecimal: "A " announces the ten bytes ",
    // chunked!". In "chunk longer than announced" the two announced bytes "ok" are already
    // delivered when the missing line end is noticed, so they stay in the body.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, {End::Done, 200, "hello"}},
        {"bare LF and no reason", "HTTP/1.0 200\nContent-Length: 2\n\nab", false, {End::Done, 200, "ab"}},
        {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, {End::Done, 200, ""}},
        {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", false,
         {End::Done, 200, "abc"}},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=x\r\nhello\r\nA \r\n, chunked!\r\n0\r\nX-T: 1\r\n\r\n",
         false, {End::Done, 200, "hello, chunked!"}},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         {End::Done, 200, "ok"}},
        {"until the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it", true, {End::Done, 200, "all of it"}},
        {"interim answers first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\nHTTP/1.1 200 OK\r\n"
                                  "Content-Length: 2\r\n\r\nok",
         false, {End::Done, 200, "ok"}},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, {End::Done, 204, ""}},
        {"error answers have bodies too", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", false,
         {End::Done, 404, "gone"}},
        {"cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true, {End::CutOff, 200, "half"}},
        {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nhalf", true,
         {End::CutOff, 200, "half"}},
        {"cut before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", true,
         {End::CutOff, 200, "ok"}},
        {"cut in the head", "HTTP/1.1 200 OK\r\nContent-Le", true, {End::CutOff, 0, ""}},
        {"not HTTP/1", "HTTP/2 200 OK\r\n\r\n", false, {End::Failed, 0, ""}},
        {"letters in the status", "HTTP/1.1 2x0 OK\r\n\r\n", false, {End::Failed, 0, ""}},
        {"header without a name", "HTTP/1.1 200 OK\r\n: v\r\n\r\n", false, {End::Failed, 0, ""}},
        {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, {End::Failed, 0, ""}},
        {"space in a header name", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nok", false, {End::Failed, 0, ""}},
        {"folded header", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", false, {End::Failed, 0, ""}},
        {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false,
         {End::Failed, 200, ""}},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, {End::Failed, 200, ""}},
        {"compressed transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", false,
         {End::Failed, 200, ""}},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, {End::Failed, 200, ""}},
        {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n", false,
         {End::Failed, 200, ""}},
        // 16^16 is no last chunk (the size once wrapped to 0 on the way).
        {"chunk size past 64 bits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n\r\n",
         false, {End::Failed, 200, ""}},
        {"chunk longer than announced", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n0\r\n\r\n",
         false, {End::Failed, 200, "ok"}},
        {"protocol switch", "HTTP/1.1 101 Switching\r\nUpgrade: x\r\n\r\n", false, {End::Failed, 0, ""}},
    };
    for (const Case &c : cases) {
        // Pieces of one byte split every CR LF pair, number and header name, so the parser has to
        // carry its state from one feed to the next; 3 and 7 move the cuts elsewhere. The outcome
        // must be the same for all four sizes.
        for (int piece : {0, 1, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome o = run(c.answer, piece, c.close);
            EXPECT_EQ(o.end, c.expected.end);
            EXPECT_EQ(o.status, c.expected.status);
            EXPECT_EQ(o.body, c.expected.body);
        }
    }
}

TEST(HttpResponseParser, BoundsEveryPartOfTheHead)
{
    // Small limits keep the answers below short while still letting them land just under or over a
    // bound.
    HttpResponseParser::Limits limits;
    limits.maxLineLength = 100;
    limits.maxHeadBytes = 1000;
    limits.maxHeaderLines = 10;
    limits.maxInterimAnswers = 2;
    // Builds header lines of 5 + length characters plus CR LF, for counts up to ten: length 90
    // gives 95, within the line limit of 100, and length 100 gives 105, over it.
    auto headers = [](int count, int length) {
        QByteArray h;
        for (int i = 0; i < count; ++i)
            h += "X-" + QByteArray::number(i) + ": " + QByteArray(length, 'v') + "\r\n";
        return h;
    };
    struct Case {
        const char *name;
        QByteArray answer;
        bool accepted;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray end = "Content-Length: 0\r\n\r\n";
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray interimWith = "HTTP/1.1 100 Continue\r\n" + headers(4, 90) + "\r\n";
    // The first row has 9 + 1 header lines, exactly the limit of 10, in 911 bytes. An interim
    // answer with headers takes 413 bytes, so two of them and a small final head make 864 and
    // pass, while two more 97-byte lines bring the sum to 1058, over 1000: the head budget runs on
    // across interim answers. Trailers are bounded as well, and the long chunk size has the value
    // 1 but is refused because its line is over 100 characters.
    const Case cases[] = {
        {"lines at the limit", ok + headers(9, 90) + end, true},
        {"a line over the limit", ok + headers(1, 100) + end, false},
        {"an endless line", ok + QByteArray(5000, 'x'), false},
        {"too many header lines", ok + headers(11, 1) + end, false},
        {"interim answers within the head limit", interimWith + interimWith + ok + end, true},
        {"head over its limit across interim answers", interimWith + interimWith + ok + headers(2, 90) + end, false},
        {"too many interim answers", interim + interim + interim + ok + end, false},
        {"empty lines before the answer count", QByteArray(1200, '\n') + ok + end, false},
        {"endless trailers",
         ok + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + headers(20, 90) + "\r\n", false},
        {"an endless chunk size", ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(200, '0') + "1\r\nx\r\n0\r\n\r\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The connection stays open here, so an accepted answer has to be recognised as complete
        // from its own framing.
        const Outcome o = run(c.answer, 0, false, limits);
        EXPECT_EQ(o.end, c.accepted ? End::Done : End::Failed);
    }
}

TEST(HttpResponseParser, HeadersAndStoppingBySink)
{
    HttpResponseParser parser;
    const QByteArray answer = "HTTP/1.1 302 Found\r\nlocation: /a\r\nLOCATION: /b\r\nContent-Length: 6\r\n\r\nabcdef";
    int calls = 0;
    // The sink refuses the first data it gets. feed must then return false, not call the sink
    // again and leave the parser failed rather than cut off, since the bytes did not run out.
    EXPECT_FALSE(parser.feed(answer.constData(), answer.size(), [&calls](const char *, qint64) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(parser.hasFailed());
    EXPECT_FALSE(parser.wasCutOff());
    // The head stays readable after the failure, so a caller that stops the body can still use the
    // status and headers.
    EXPECT_EQ(parser.status(), 302);
    // Names are matched without regard to case, and of a repeated header the last value is
    // returned: /b, not /a.
    EXPECT_EQ(parser.header("Location"), "/b");
    EXPECT_EQ(parser.header("content-length"), "6");
    EXPECT_EQ(parser.contentLength(), 6);
    EXPECT_TRUE(parser.header("missing").isEmpty());
    // A failed parser stays failed.
    EXPECT_FALSE(parser.feed("x", 1, [](const char *, qint64) { return true; }));
}
