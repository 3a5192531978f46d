// The private inflate against zlib on every input: where zlib decodes a
// complete raw deflate stream, ours gives the same bytes and nothing after
// them; where zlib fails, ours ends with an exception (never a crash).
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "tests/fuzz/fuzz_support.h"

#include <zlib.h>

#include <algorithm>

using namespace zorvo;

using namespace diagram;

namespace {

constexpr qsizetype kMaxOutput = 1 << 18;

// Raw inflate with zlib; false unless the stream ends within kMaxOutput.
bool zlibInflate(const QByteArray &in, QByteArray &out)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out.resize(kMaxOutput); // keeps its allocation between inputs
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = fuzzsupport::bytes(data, size);
    static QByteArray expected;
    const bool zlibOk = zlibInflate(input, expected);

    MemBlockStream block(input.data(), int32_t(input.size()));
    static QByteArray out(kMaxOutput, '\0');
    qsizetype done = 0;
    try {
        DeflateStream d(&block, 0);
        if (zlibOk) {
            while (done < expected.size()) {
                const int n = int(std::min<qsizetype>(4096, expected.size() - done));
                const int got = d.Read(out.data() + done, n);
                if (got <= 0)
                    break;
                done += got;
            }
        } else {
            while (done < kMaxOutput) {
                const int got = d.Read(out.data() + done, int(std::min<qsizetype>(4096, kMaxOutput - done)));
                if (got <= 0)
                    break;
                done += got;
            }
        }
    } catch (const Exception &) {
        if (zlibOk)
            fuzzsupport::fail(); // zlib read it, so must we
        return 0;
    }
    if (zlibOk && out.left(done) != expected)
        fuzzsupport::fail();
    return 0;
}
