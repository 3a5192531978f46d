// The raw deflate codec against zlib in both directions, its Huffman tables,
// and its behaviour on damaged input.
#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/huffman.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// The sequence of std::mt19937 is fixed by the C++ standard, so a size and seed give the same
// bytes everywhere. Two calls with one seed and different sizes share their common beginning,
// which the match finder test relies on.
QByteArray randomBytes(int size, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(rng() & 0xFF);
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, and systemTexts then leaves it out.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text files that ship with the system.
std::vector<std::pair<QString, QByteArray>> systemTexts()
{
    QStringList paths{"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                      "/usr/share/common-licenses/GFDL-1.3", "/usr/share/doc/dpkg/spec/triggers.txt"};
    // The Python directory carries a version in its name, so it is looked up by pattern. Each
    // match adds its typing.py to the candidates.
    for (const QString &dir : QDir("/usr/lib").entryList({"python3.*"}, QDir::Dirs))
        paths << "/usr/lib/" + dir + "/typing.py";
    std::vector<std::pair<QString, QByteArray>> out;
    for (const QString &p : paths) {
        const QByteArray data = readFile(p);
        if (!data.isEmpty())
            out.emplace_back(p, data);
    }
    return out;
}

// Compresses data in Writes of at most piece bytes and returns the whole raw deflate stream. The
// result should inflate to the same data whatever the piece size is.
QByteArray ourDeflate(const QByteArray &data, int piece = 100000)
{
    MemoryStream mem;
    {
        DeflateStream d(&mem, 1);
        // Empty data skips this loop, and finish() alone then writes the one final block.
        for (qsizetype done = 0; done < data.size();) {
            const int n = int(std::min<qsizetype>(piece, data.size() - done));
            EXPECT_EQ(d.Write(data.constData() + done, n), n);
            done += n;
        }
        d.finish();
    }
    QByteArray out(mem.getSize(), '\0');
    // Writing left the position at the end, so it has to go back to 0 before the result can be
    // read.
    mem.setPosition(0);
    mem.Read(out.data(), int32_t(out.size()));
    return out;
}

// Raw inflate with zlib; empty optional on failure.
bool zlibInflate(const QByteArray &compressed, QByteArray &out, qsizetype expectedSize)
{
    // The result is the returned bool. Even when it is false after a failed inflate, out holds the
    // bytes decoded up to that point.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    // One byte more than expected, so output that is too long shows up as a larger size instead of
    // being cut to the right one. It also keeps the buffer from being empty when nothing is
    // expected.
    out = QByteArray(expectedSize + 1, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    // Requiring avail_in to be 0 means the stream must end exactly with its final block. Bytes
    // left over behind it, or a block marked final too early, make this false.
    const bool ok = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

QByteArray zlibDeflate(const QByteArray &data, int level, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound gives the largest size the output can have, so one call with Z_FINISH must
    // reach Z_STREAM_END. It has to be asked after deflateInit2, because it depends on the
    // settings.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The kinds of stream ourInflate can read from: a memory block, a buffered stream on top of a
// memory stream, or the memory stream directly.
enum class Source { Block, Buffered, Plain };

// Inflates with our decoder from a stream of the given kind; the compressed
// data is followed by four bytes that must stay unread.
QByteArray ourInflate(const QByteArray &compressed, qsizetype size, Source source, int piece = 65536)
{
    // The four marker bytes stand where a container format would continue after the compressed
    // data.
    QByteArray input = compressed + QByteArray("\xAA\xBB\xCC\xDD", 4);
    MemBlockStream block(input.data(), int32_t(input.size()));
    MemoryStream plain;
    plain.Write(input.constData(), int32_t(input.size()));
    plain.setPosition(0);
    BufferedStream buffered(4096, 0, &plain);
    // The casts give the branches one common type, which the conditional operator needs.
    BaseStream *from = source == Source::Block ? static_cast<BaseStream *>(&block)
                        : source == Source::Buffered ? static_cast<BaseStream *>(&buffered)
                                                     : static_cast<BaseStream *>(&plain);
    QByteArray out(size, '\0');
    {
        // The decoder lives only in this scope. It is destroyed before the marker bytes are read,
        // so the position of the source is checked as the decoder finally leaves it.
        DeflateStream d(from, 0);
        // Each Read must fill its whole piece, also where the piece ends in the middle of a match
        // or a block. With size 0 the loop is skipped and the first Read is the one expected to
        // throw.
        for (qsizetype done = 0; done < size;) {
            const int n = int(std::min<qsizetype>(piece, size - done));
            EXPECT_EQ(d.Read(out.data() + done, n), n);
            done += n;
        }
        char extra;
        EXPECT_THROW(d.Read(&extra, 1), EInOutError); // strict: nothing after the final block
        EXPECT_EQ(d.available(), 0);
    }
    // The decoder took nothing beyond the compressed data.
    char tail[4] = {};
    // If the decoder had read ahead and kept the bytes, these four would be missing or shifted.
    EXPECT_EQ(from->Read(tail, 4), 4);
    EXPECT_EQ(QByteArray(tail, 4), QByteArray("\xAA\xBB\xCC\xDD", 4));
    return out;
}

struct Input
{
    QString name;
    QByteArray data;
};

std::vector<Input> standardInputs()
{
    // Covers the extremes: no data, one long run, data that cannot be compressed, and ordinary
    // text of the system. The name is used in failure messages and, for the random data, to leave
    // it out of the size check.
    std::vector<Input> inputs{{"empty", QByteArray()},
                              {"100000 equal bytes", QByteArray(100000, 'A')},
                              {"1 MB random", randomBytes(1 << 20, 1)}};
    for (auto &[path, data] : systemTexts())
        inputs.push_back({path, data});
    return inputs;
}

} // namespace

TEST(Deflate, SystemTextsArePresent)
{
    // Several tests below use systemTexts().front(), which needs at least one entry.
    EXPECT_GE(systemTexts().size(), 2u);
}

TEST(Deflate, OurOutputInflatesWithZlib)
{
    for (const Input &in : standardInputs()) {
        const QByteArray packed = ourDeflate(in.data);
        QByteArray back;
        // ASSERT stops here on a broken stream, since comparing its partial output would add
        // nothing.
        ASSERT_TRUE(zlibInflate(packed, back, in.data.size())) << qPrintable(in.name);
        EXPECT_EQ(back, in.data) << qPrintable(in.name);
        // Only compressible inputs have to shrink to less than half. Random data cannot, and for
        // very short data the block header counts too much.
        if (in.data.size() > 1000 && in.name != "1 MB random")
            EXPECT_LT(packed.size(), in.data.size() / 2) << qPrintable(in.name);
    }
}

TEST(Deflate, ZlibOutputInflatesWithOurDecoder)
{
    struct Setting
    {
        int level, strategy;
    };
    // The settings steer zlib to different block kinds: level 0 gives stored blocks, Z_FIXED
    // avoids dynamic codes, and Z_HUFFMAN_ONLY gives literals without matches. Levels 1, 6 and 9
    // differ in how hard zlib looks for matches.
    const Setting settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                                {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY}};
    for (const Input &in : standardInputs()) {
        for (const Setting &s : settings) {
            const QByteArray packed = zlibDeflate(in.data, s.level, s.strategy);
            EXPECT_EQ(ourInflate(packed, in.data.size(), Source::Block), in.data)
                << qPrintable(in.name) << " level " << s.level << " strategy " << s.strategy;
        }
    }
}

TEST(Deflate, DecoderWorksOverEveryKindOfSourceAndReadSize)
{
    const QByteArray text = systemTexts().front().second;
    const QByteArray packed = zlibDeflate(text, 9, Z_DEFAULT_STRATEGY);
    // A deflate match is up to 258 bytes long, so with pieces of 1 or 7 bytes many matches are
    // spread over several Reads and the decoder has to remember what is left of them. 300 is
    // longer than any match, and 65536 takes in many symbols at once.
    for (Source source : {Source::Block, Source::Buffered, Source::Plain})
        for (int piece : {1, 7, 300, 65536})
            EXPECT_EQ(ourInflate(packed, text.size(), source, piece), text) << int(source) << " " << piece;
    // The same for our own encoder: 13 bytes per Write, then read back 5 at a time.
    const QByteArray ours = ourDeflate(text, 13);
    EXPECT_EQ(ourInflate(ours, text.size(), Source::Plain, 5), text);
}

// Fixed-code blocks between blocks of codes of their own, many of them
// empty: the decoder keeps the fixed codes across a run of fixed blocks and
// must take them up again after a block of other codes.
TEST(Deflate, FixedAndDynamicBlocksInTurnInflate)
{
    const QByteArray text = systemTexts().front().second.left(200000);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_FIXED), Z_OK);
    QByteArray packed;
    QByteArray chunk(1 << 16, '\0');
    // Passes data to zlib and appends all the output it gives. A completely filled chunk may mean
    // that more is waiting, so the loop runs until a call leaves room in it.
    auto put = [&](const QByteArray &data, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z.avail_in = uInt(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, flush);
            packed.append(chunk.constData(), chunk.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    };
    QByteArray expected;
    // Each round takes 5000 bytes of text: even rounds use the fixed strategy, odd ones the
    // default.
    for (qsizetype at = 0, i = 0; at < text.size(); at += 5000, ++i) {
        // Strategy changes end a block: fixed, empty fixed ones, then dynamic.
        deflateParams(&z, 6, i % 2 ? Z_DEFAULT_STRATEGY : Z_FIXED);
        const QByteArray part = text.mid(at, 5000);
        // Z_BLOCK closes the current block without filling up to a byte boundary. The empty calls
        // with Z_PARTIAL_FLUSH then ask for an empty fixed block, so later blocks can start in the
        // middle of a byte.
        put(part, Z_BLOCK);
        for (int k = 0; k < 3; ++k)
            put(QByteArray(), Z_PARTIAL_FLUSH);
        expected += part;
    }
    // Only this call writes the final block; without it the decoder would run out of data.
    put(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    EXPECT_EQ(ourInflate(packed, expected.size(), Source::Block), expected);
}

TEST(Deflate, EmptyInputIsOneFinalBlockWithOnlyEndOfBlock)
{
    // Even without any Write, finish() has to leave a valid stream, because a decoder needs a
    // final block to know where to stop.
    const QByteArray packed = ourDeflate(QByteArray());
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_EQ(packed[0] & 7, 5); // BFINAL 1, BTYPE 2
    EXPECT_TRUE(ourInflate(packed, 0, Source::Block).isEmpty());
}

TEST(Deflate, RepeatedByteIsOneSmallBlock)
{
    const QByteArray data(100000, 'x');
    const QByteArray packed = ourDeflate(data, 999);
    EXPECT_EQ(packed[0] & 7, 5); // the first block is already the final one
    // A match covers at most 258 bytes, so 100000 equal bytes take about 388 matches. At a few
    // bits each, plus the code tables, they stay below the limit, which would fail if the matches
    // were not found or the block were split often.
    EXPECT_LT(packed.size(), 400);
    EXPECT_EQ(ourInflate(packed, data.size(), Source::Buffered), data);
}

TEST(Deflate, IncompressibleInputIsSplitIntoBlocksOnlyLastFinal)
{
    const QByteArray data = randomBytes(200000, 7);
    const QByteArray packed = ourDeflate(data);
    // 4 is binary 100: the lowest bit, the final flag, is 0, and the two above it give type 2.
    // That zlib then uses up all the input shows that no block before the last is marked final.
    EXPECT_EQ(packed[0] & 7, 4); // BFINAL 0, BTYPE 2
    QByteArray back;
    ASSERT_TRUE(zlibInflate(packed, back, data.size()));
    EXPECT_EQ(back, data);
}

TEST(Deflate, FlushMakesCompleteBlocksAndStreamStaysUsable)
{
    const QByteArray a = systemTexts().front().second.left(5000);
    MemoryStream mem;
    {
        DeflateStream d(&mem, 1);
        d.Write(a.constData(), int32_t(a.size()));
        d.flush();
        // The size straight after flush() shows that the data really reached the target and was
        // not held back until finish().
        const int32_t afterFlush = mem.getSize();
        EXPECT_GT(afterFlush, 0);
        d.Write(a.constData(), int32_t(a.size()));
        d.finish();
        EXPECT_GT(mem.getSize(), afterFlush);
    }
    QByteArray packed(mem.getSize(), '\0');
    mem.setPosition(0);
    mem.Read(packed.data(), int32_t(packed.size()));
    QByteArray back;
    // Both halves have to inflate as one stream, so the flushed block must not be marked final.
    ASSERT_TRUE(zlibInflate(packed, back, 2 * a.size()));
    EXPECT_EQ(back, a + a);
}

TEST(Deflate, StoredBlocksAcrossTheWindowEndAndMatchesIntoThem)
{
    // Stored data first, then compressed data whose matches reach back into it.
    const QByteArray stored = randomBytes(70000, 3);
    // The first part repeats what lies 30000 bytes back, within reach of a match. The second part
    // would need a distance of 100000 - 1000 = 99000, too far, so it has to be sent again as
    // literals.
    const QByteArray repeated = stored.mid(40000, 30000) + stored.mid(1000, 20000);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray packed(300000, '\0');
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData()));
    z.avail_in = uInt(stored.size());
    ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    // Changes from level 0 to 9 within the stream. The new input is set only afterwards, because
    // deflateParams handles input already waiting with the old level.
    ASSERT_EQ(deflateParams(&z, 9, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(repeated.constData()));
    z.avail_in = uInt(repeated.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    // The limit is 70000 + 25000 = 95000. With the reachable 30000 bytes sent as matches, about
    // 90000 are needed; without them it would be about 120000. This proves that the stream really
    // has matches into the stored data.
    EXPECT_LT(packed.size(), stored.size() + repeated.size() / 2);
    for (Source source : {Source::Block, Source::Plain})
        EXPECT_EQ(ourInflate(packed, stored.size() + repeated.size(), source, 4000), stored + repeated);
}

// Inputs where the match finder works at its limits: the farthest distance a
// match may have and one byte beyond it, matches across the end of the ring
// buffer, and a flush that leaves fewer than three bytes before data that
// repeats them. Each must inflate with zlib; where a match is possible the
// output must show it was found.
TEST(Deflate, MatchFinderLimitsGiveValidStreams)
{
    // 32768 is the largest distance deflate can express, so the second block is one byte too long
    // to be matched with its own repeat.
    const QByteArray r32k = randomBytes(32768, 11);
    const QByteArray r32k1 = randomBytes(32769, 12);
    QByteArray periodic;
    // Random pieces of 259 to 263 bytes from three seeds in turn. Each repeats the start of the
    // piece three before it, 780 to 786 bytes back, and the changing lengths shift the places
    // where matches meet the end of the ring.
    for (int i = 0; periodic.size() < 300000; ++i)
        periodic += randomBytes(259 + (i % 5), 100 + uint32_t(i % 3));
    struct Case
    {
        const char *name;
        QByteArray data;
        int piece;     // bytes per Write
        int flushEvery; // Flush after this many Writes, 0 for never
        qsizetype maxPacked; // -1: no bound (nothing to find)
    };
    // For the first case 34000 leaves 1232 bytes beyond one 32768-byte random block, enough only
    // if both repeats are matched. In the flush case "ab" is written and flushed by itself, then
    // again two bytes at a time. The last case flushes after each 3 x 4099 = 12297 bytes.
    const Case cases[] = {
        {"repeat at the farthest distance", r32k + r32k + r32k, 100000, 0, 34000},
        {"repeat one byte too far", r32k1 + r32k1, 100000, 0, -1},
        {"short periods across the ring end", periodic, 4093, 0, 30000},
        {"flush leaving two bytes, then them again", QByteArray("ab") + QByteArray("abcabcabc").repeated(2000), 2, 1, -1},
        {"flush after every odd piece", periodic.left(70000), 4099, 3, 8000},
    };
    for (const Case &c : cases) {
        MemoryStream mem;
        {
            DeflateStream d(&mem, 1);
            int writes = 0;
            // The last piece may be shorter. In the two cases with flushes, the last Write is
            // followed by a flush too, so finish() gets no new data there.
            for (qsizetype done = 0; done < c.data.size(); done += c.piece) {
                d.Write(c.data.constData() + done, int(std::min<qsizetype>(c.piece, c.data.size() - done)));
                if (c.flushEvery > 0 && ++writes % c.flushEvery == 0)
                    d.flush();
            }
            d.finish();
        }
        QByteArray packed(mem.getSize(), '\0');
        mem.setPosition(0);
        mem.Read(packed.data(), int32_t(packed.size()));
        QByteArray back;
        ASSERT_TRUE(zlibInflate(packed, back, c.data.size())) << c.name;
        EXPECT_EQ(back, c.data) << c.name;
        if (c.maxPacked >= 0)
            EXPECT_LE(packed.size(), c.maxPacked) << c.name;
        // zlib has accepted the stream at this point, so a failure here points to our decoder.
        EXPECT_EQ(ourInflate(packed, c.data.size(), Source::Block), c.data) << c.name;
    }
}

TEST(Deflate, ReadOnCompressingStreamRaises)
{
    MemoryStream mem;
    // Mode 1 is the compressing direction, as in ourDeflate, and 0 the decoding one.
    DeflateStream d(&mem, 1);
    char buf[4];
    EXPECT_THROW(d.Read(buf, 4), EInOutError);
}

TEST(Deflate, WriteOnReadingStreamRaises)
{
    MemoryStream mem;
    // A complete empty stream: 03 gives the final bit and type 1, and the seven zero bits after it
    // are the fixed code for end of block.
    mem.Write("\x03\x00", 2);
    mem.setPosition(0);
    mem.CanWrite = false;
    // Neither 0 nor 1 is passed here. With a source that has CanWrite off, the result must be a
    // stream that refuses to write.
    DeflateStream d(&mem, -1);
    try {
        d.Write("x", 1);
        FAIL();
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.Message, "Stream not open for write");
    }
}

// ------------------------------------------------------------ Huffman tables

TEST(Huffman, FibonacciFrequenciesAreLimitedTo15BitsAndStayCanonical)
{
    uint32_t freq[20];
    // Fibonacci counts give the most lopsided Huffman tree: without a limit, 20 symbols would need
    // codes of up to 19 bits. The limit of 15 therefore forces the builder to change the lengths.
    freq[0] = freq[1] = 1;
    for (int i = 2; i < 20; ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    HuffmanEncoder enc;
    initEncoder(enc, 20);
    buildOptimalCodes(enc, freq, 15);
    // The sum of 2^-length over all symbols. Above 1 there would be no room for all the codes, and
    // a decoder would find the table over-subscribed.
    double kraft = 0;
    uint32_t maxLength = 0;
    for (int s = 0; s < 20; ++s) {
        ASSERT_GT(enc.codes[s].length, 0u);
        maxLength = std::max(maxLength, enc.codes[s].length);
        kraft += 1.0 / double(1u << enc.codes[s].length);
    }
    // Exactly 15 shows that the limit was reached and that the case really tests it.
    EXPECT_EQ(maxLength, 15u);
    EXPECT_LE(kraft, 1.0);
    // The codes are the canonical ones of their lengths.
    uint8_t lengths[20];
    for (int s = 0; s < 20; ++s)
        lengths[s] = uint8_t(enc.codes[s].length);
    // A dynamic block sends only the lengths, and the decoder numbers the codes itself. The
    // encoder's codes must therefore equal those rebuilt from its lengths, or the data would
    // decode to other symbols.
    HuffmanEncoder canonical;
    initEncoder(canonical, 20);
    ASSERT_TRUE(makeCodesFromLengths(canonical, lengths, 15));
    for (int s = 0; s < 20; ++s)
        EXPECT_EQ(enc.codes[s].Code, canonical.codes[s].Code) << s;
}

TEST(Huffman, SingleUsedSymbolGetsOneBitAndUnusedAlphabetNone)
{
    uint32_t freq[5] = {0, 0, 7, 0, 0};
    HuffmanEncoder enc;
    initEncoder(enc, 5);
    buildOptimalCodes(enc, freq, 15);
    // An optimal tree with a single leaf has depth 0, but a code of no bits could not be sent, so
    // the symbol gets one bit.
    EXPECT_EQ(enc.codes[2].length, 1u);
    EXPECT_EQ(enc.codes[0].length, 0u);
    uint32_t none[5] = {};
    // Uses the same encoder again: the length of symbol 2 from the first build has to be cleared.
    buildOptimalCodes(enc, none, 15);
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(enc.codes[s].length, 0u);
}

TEST(Huffman, SingleCodeDecoderRejectsTheOtherBit)
{
    HuffmanDecoder dec;
    initDecoder(dec, 4);
    // Only symbol 1 has a code, the single bit 0. Bit 1 belongs to no symbol and must raise an
    // error instead of yielding one.
    const uint8_t lengths[4] = {0, 1, 0, 0};
    buildDecoder(dec, lengths, 15);
    MemoryStream mem;
    mem.Write("\x02", 1); // bits 0, then 1
    mem.setPosition(0);
    HuffmanBitStream bits(&mem);
    EXPECT_EQ(bits.readSymbol(dec), 1);
    try {
        bits.readSymbol(dec);
        FAIL();
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message.contains("Invalid Huffman code"));
    }
}

TEST(Huffman, BitStreamWritesLeastSignificantBitFirst)
{
    MemoryStream mem;
    {
        // The writer is destroyed before the size is checked, as the last, partly filled byte has
        // to be out by then.
        BitStream bits(&mem);
        bits.writeBits(1, 1);
        bits.writeBits(2, 2);
        bits.writeBits(0x1FF, 9);
        bits.writeBits(0xDEADBEEF, 32);
        // 32 bits is the most one call takes. The refused call must not write anything, which the
        // size below confirms.
        EXPECT_THROW(bits.writeBits(0, 33), EAssertionFailed);
    }
    // 1 + 2 + 9 + 32 = 44 bits, filled up to 48.
    ASSERT_EQ(mem.getSize(), 6);
    mem.setPosition(0);
    BitStream bits(&mem);
    uint8_t b[4] = {};
    // Reads the first two values together: 1 + (2 << 1) = 5. The pieces read need not be the
    // pieces written.
    EXPECT_EQ(bits.readBits(b, 3), 3);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(bits.readBits(b, 9), 9);
    EXPECT_EQ(b[0] | (b[1] << 8), 0x1FF);
    EXPECT_EQ(bits.readBits(b, 32), 32);
    // The top byte is converted to unsigned first, so that shifting it by 24 does not run into the
    // sign bit of int.
    EXPECT_EQ(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24), 0xDEADBEEFu);
    // With strict off, a read past the end returns the number of bits it got instead of raising.
    mem.setStrict(false);
    EXPECT_EQ(bits.readBits(b, 16), 4); // only the padding bits of the last byte are left
}
