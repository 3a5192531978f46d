// HTTP answers from a server: any bytes end in a finished or failed answer;
// the body is never longer than the input or its announced length; feeding
// the bytes in pieces gives the same result as feeding them at once.
#include "platform/http_response_parser.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

struct Result {
    bool done = false;
    bool failed = false;
    int status = 0;
    QByteArray body;
};

Result parse(const QByteArray &input, qsizetype piece, bool close)
{
    HttpResponseParser parser;
    Result r;
    const auto sink = [&r](const char *data, qint64 size) {
        r.body.append(data, size);
        return true;
    };
    for (qsizetype at = 0; at < input.size(); at += piece)
        if (!parser.feed(input.constData() + at, qMin(piece, input.size() - at), sink))
            break;
    if (close)
        parser.finishInput();
    r.done = parser.isDone();
    r.failed = parser.hasFailed();
    r.status = parser.headComplete() ? parser.status() : 0;
    if (r.body.size() > input.size() || r.body.size() != parser.bodyBytes())
        fuzzsupport::fail();
    if (r.done && parser.contentLength() >= 0 && parser.bodyBytes() != parser.contentLength())
        fuzzsupport::fail();
    if (close && !r.done && !r.failed)
        fuzzsupport::fail();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the size of the pieces and whether the connection closes.
    const qsizetype piece = (data[0] & 0x7F) + 1;
    const bool close = data[0] & 0x80;
    const QByteArray input = fuzzsupport::bytes(data + 1, size - 1);
    const Result whole = parse(input, qMax<qsizetype>(input.size(), 1), close);
    const Result split = parse(input, piece, close);
    if (whole.done != split.done || whole.failed != split.failed || whole.status != split.status
        || whole.body != split.body)
        fuzzsupport::fail();
    return 0;
}
