// Damaged and hostile deflate data: every case ends in a clear error, never
// in a crash or a read outside the buffers (this file also runs under the
// address and undefined-behaviour sanitizers).
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QFile>

#include <functional>
#include <random>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// Builds deflate data by hand, bit by bit. Within a byte the lowest bit is sent first, so put(1,
// 1).put(2, 2) leaves 1 + (2 << 1) = 5 in the first byte. Both methods return *this, which lets a
// whole stream be written as one chain.
class Bits
{
public:
    Bits &put(uint32_t value, int count)
    {
        // A zero byte is appended whenever used reaches a multiple of 8, so the bits can simply be
        // ORed into the last byte. Bits not yet written stay zero and pad the data to a whole
        // byte.
        for (int i = 0; i < count; ++i) {
            if (used % 8 == 0)
                bytes.push_back(char(0));
            bytes.back() = char(bytes.back() | (((value >> i) & 1) << (used % 8)));
            ++used;
        }
        return *this;
    }
    // A Huffman code goes out most significant bit first.
    Bits &code(uint32_t value, int length)
    {
        // Sends the code one bit at a time from the top, since put alone would reverse it: code(1,
        // 7) gives six 0 bits and then a 1.
        for (int i = length - 1; i >= 0; --i)
            put((value >> i) & 1, 1);
        return *this;
    }
    QByteArray bytes;
    int used = 0;
};

// A dynamic block header whose code-length code gives every one of the 19
// symbols a 5-bit code (symbol s is sent as the 5-bit number s).
Bits dynamicHeader(int hlit, int hdist)
{
    Bits b;
    // Final-block bit, block type 2, then the three counts in the form deflate stores them:
    // literal/length codes less 257, distance codes less 1, code-length codes less 4 (15 means all
    // 19). With hlit 287 the field holds 30, which still fits its 5 bits.
    b.put(1, 1).put(2, 2).put(uint32_t(hlit - 257), 5).put(uint32_t(hdist - 1), 5).put(15, 4);
    // Because the 19 lengths are equal, their special sending order does not matter, and canonical
    // numbering gives symbol s the code s. Only 19 of the 32 possible 5-bit codes are used, so the
    // cases built on this header also need the decoder to accept an incomplete code-length code.
    for (int i = 0; i < 19; ++i)
        b.put(5, 3);
    return b;
}

// Decodes data (from a memory block, or with plainSource from a memory
// stream that the decoder reads byte by byte) and returns the error text.
QString decodeError(const QByteArray &data, bool strictSource = false, bool plainSource = false)
{
    QByteArray copy = data;
    // The block stream works on the bytes of copy, which therefore has to live until decoding is
    // over.
    MemBlockStream block(copy.data(), int32_t(copy.size()));
    MemoryStream plain;
    plain.Write(copy.constData(), int32_t(copy.size()));
    plain.setPosition(0);
    BaseStream &source = plainSource ? static_cast<BaseStream &>(plain) : block;
    // With strict off, the source may return fewer bytes than asked, and the decoder itself has to
    // notice the end. With strict on, the source raises its own error first.
    source.setStrict(strictSource);
    try {
        DeflateStream d(&source, 0);
        char out[4096];
        // Reading goes on until something throws, at most 1000 times 4096 bytes. Reading past a
        // proper final block throws as well, so "<no error>" means that all 1000 reads returned.
        for (int i = 0; i < 1000; ++i)
            d.Read(out, sizeof out);
    } catch (const Exception &e) {
        return e.Message;
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(DeflateMalformed, TableOfDamagedStreams)
{
    struct Case
    {
        const char *name;
        // A function rather than ready bytes: it is called once for each kind of source.
        std::function<QByteArray()> make;
        const char *error;
    };
    // In the stored cases .bytes is already padded to a whole byte, which is where deflate expects
    // the length field. Length 5 needs the complement 0xFFFA, sent as FA FF. In the fixed-code
    // cases 0xC6 is 0xC0 + 6, the code of symbol 280 + 6 = 286, which has a code but no meaning.
    const std::vector<Case> cases = {
        {"nothing at all", [] { return QByteArray(); }, "Unexpected end of compressed data"},
        {"block type 3", [] { return Bits().put(1, 1).put(3, 2).bytes; }, "Error in compressed data"},
        {"stored length without its complement",
         [] { return Bits().put(1, 1).put(0, 2).bytes + QByteArray("\x05\x00\x00\x00hello", 9); },
         "Error in compressed data"},
        {"stored block cut short",
         [] { return Bits().put(1, 1).put(0, 2).bytes + QByteArray("\x05\x00\xFA\xFFhe", 6); },
         "Unexpected end of compressed data"},
        {"stored header cut short", [] { return Bits().put(1, 1).put(0, 2).bytes + QByteArray("\x05", 1); },
         "Unexpected end of compressed data"},
        {"287 literal/length codes", [] { return dynamicHeader(287, 1).bytes; },
         "Error in compressed data: too many length codes"},
        {"over-subscribed code-length code",
         [] {
             Bits b;
             // Gives all 19 code-length symbols a 1-bit code, although only two such codes can
             // exist.
             b.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
             for (int i = 0; i < 19; ++i)
                 b.put(1, 3);
             return b.bytes;
         },
         "Error in compressed data: over-subscribed code lengths"},
        {"repeat with no previous length", [] { return dynamicHeader(257, 1).code(16, 5).put(0, 2).bytes; },
         "Error in compressed data: length repeat with no previous length"},
        {"zero repeat past the end",
         [] {
             // The header announces 257 + 1 = 258 lengths. Symbol 18 repeats zero 11 times plus
             // its 7 extra bits, so 127 stands for 138, and two of them already come to 276.
             Bits b = dynamicHeader(257, 1);
             b.code(18, 5).put(127, 7).code(18, 5).put(127, 7); // 2 x 138 zeros
             return b.code(18, 5).put(0, 7).bytes;               // 11 more: 287 > 258
         },
         "Error in compressed data: length repeat past the end"},
        {"over-subscribed literal code",
         [] {
             // Symbol 16 repeats the previous length 3 times plus its 2 extra bits, here 6 times.
             Bits b = dynamicHeader(257, 1);
             b.code(1, 5);
             for (int i = 0; i < 42; ++i)
                 b.code(16, 5).put(3, 2); // 1 + 42 x 6 = 253 lengths of 1
             // These five bring the total to exactly 258, so the error comes from the code itself,
             // 257 literals of one bit each, and not from a wrong number of lengths.
             b.code(1, 5).code(1, 5).code(1, 5).code(1, 5).code(1, 5);
             return b.bytes;
         },
         "Error in compressed data: over-subscribed code lengths"},
        {"distance before the start",
         [] {
             // Fixed block: length symbol 257 (code 0000001), distance symbol 0.
             return Bits().put(1, 1).put(1, 2).code(1, 7).code(0, 5).bytes;
         },
         "Error in compressed data: distance too far back"},
        {"distance past the output so far",
         [] {
             // Literal 'a' (code 0x30 + 'a'), then length 3 at distance 2.
             return Bits().put(1, 1).put(1, 2).code(0x30 + 'a', 8).code(1, 7).code(1, 5).bytes;
         },
         "Error in compressed data: distance too far back"},
        {"fixed code of symbol 286", [] { return Bits().put(1, 1).put(1, 2).code(0xC6, 8).bytes; },
         "Invalid Huffman code (Huffman)"},
        {"Huffman data cut short",
         [] { return Bits().put(1, 1).put(1, 2).code(0x30 + 'a', 8).code(0x30 + 'b', 8).bytes; },
         "Unexpected end of compressed data"},
        {"literal code with a gap",
         [] {
             // Only symbols 0 and 256 have codes (length 2 each): code 11 leads nowhere.
             Bits b = dynamicHeader(257, 1);
             // Symbol 0 gets length 2, then 138 + 117 zeros cover symbols 1 to 255, symbol 256
             // gets length 2, and the single distance code gets length 0: 1 + 255 + 1 + 1 = 258.
             // The canonical codes are then 00 and 01.
             b.code(2, 5).code(18, 5).put(127, 7).code(18, 5).put(106, 7).code(2, 5).code(0, 5);
             return b.put(3, 2).bytes; // "11"
         },
         "Invalid Huffman code (Huffman)"},
    };
    for (const Case &c : cases) {
        // Both kinds of source must give the same text, so the error may not depend on how the
        // decoder fetches its input.
        EXPECT_EQ(decodeError(c.make()), QString::fromLatin1(c.error)) << c.name;
        EXPECT_EQ(decodeError(c.make(), false, true), QString::fromLatin1(c.error)) << c.name << " (plain source)";
    }
}

TEST(DeflateMalformed, StrictSourceReportsItsOwnShortRead)
{
    // The block promises 5 bytes and holds 2, as in the table above. Here the message of the
    // source has to come through the decoder unchanged.
    const QByteArray data = Bits().put(1, 1).put(0, 2).bytes + QByteArray("\x05\x00\xFA\xFFhe", 6);
    EXPECT_EQ(decodeError(data, true), "Error reading from stream - TMemBlockStream");
}

TEST(DeflateMalformed, EveryTruncationAndRandomDamageEndsCleanly)
{
    QFile f("/usr/share/common-licenses/GPL-3");
    // Without the licence file the test still runs, on 20000 equal bytes.
    QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll().left(20000) : QByteArray(20000, 'q');
    std::vector<QByteArray> streams;
    // The default strategy lets zlib choose the block type, while Z_FIXED rules out dynamic codes,
    // so the damage reaches both kinds of Huffman block.
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        z_stream z{};
        // Negative window bits make zlib write raw deflate without header or checksum, the form
        // DeflateStream reads.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, strategy);
        // Twice the size of the input, so that one deflate call with Z_FINISH can complete the
        // stream.
        QByteArray out(40000, '\0');
        z.next_in = reinterpret_cast<Bytef *>(text.data());
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        streams.push_back(out);
    }
    int errors = 0;
    for (const QByteArray &packed : streams) {
        // Cuts at 0, 37, 74 and so on, each short of the full length, so the final block is never
        // complete.
        for (qsizetype cut = 0; cut < packed.size(); cut += 37)
            errors += decodeError(packed.left(cut)) != "<no error>";
        // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
        std::mt19937 rng(42);
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = packed;
            // Flips one to four random bits, depending on the round.
            for (int k = 0; k < 1 + round % 4; ++k)
                damaged[rng() % damaged.size()] ^= char(1 << (rng() % 8));
            decodeError(damaged, false, round % 2 == 1); // any outcome but a crash is fine
        }
    }
    EXPECT_GT(errors, 0);
}

TEST(DeflateMalformed, RandomBlockHeadersEndCleanly)
{
    // Random bits behind a dynamic or fixed block header: random code-length
    // tables (incomplete, over-full, with long codes) and random symbols.
    std::mt19937 rng(7);
    int dynamicErrors = 0;
    for (int round = 0; round < 3000; ++round) {
        // From 20 to 319 random bytes.
        QByteArray data(int(20 + rng() % 300), '\0');
        for (auto &c : data)
            c = char(rng());
        // Two rounds in three are dynamic, 2000 of the 3000.
        const bool dynamic = round % 3 != 0;
        // Replaces only the three header bits: 5 is binary 101, final bit 1 and type 2, and 3 is
        // binary 011, final bit 1 and type 1. The other five bits of the byte stay random.
        data[0] = char((data[0] & ~7) | (dynamic ? 5 : 3));
        const QString error = decodeError(data, false, round % 5 == 0);
        if (dynamic)
            dynamicErrors += error.startsWith("Error in compressed data") || error.startsWith("Invalid Huffman code")
                             || error == "Unexpected end of compressed data";
    }
    // More than half of the 2000 dynamic rounds must end in one of the decoder's own errors. The
    // rest are left open, since random bits can also form valid data.
    EXPECT_GT(dynamicErrors, 1000);
}
