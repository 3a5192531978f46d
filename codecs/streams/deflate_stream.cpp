/*
 * Compresses to and decompresses from raw deflate data over a wrapped stream. Write copies input
 * into the ring Window, compressBlock turns it into entries in Symbols by hash search, and
 * writeBlock codes a batch of them as one Huffman block. Read is a state machine: State 0 stands
 * between blocks, 1 delivers Pending bytes out of Window, 2 decodes symbols. Both directions use
 * the same Window, positions and block flags, so an object is set up for one of them. The last
 * block is written by beforeDestruction; until then the compressed output is incomplete.
 */
#include "codecs/streams/deflate_stream.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {

// The ring size matches the range of the uint16_t casts on windowPos and pendingStart, so these
// positions wrap by themselves: 65535 + 1 becomes 0.
constexpr uint32_t WindowSize = 65536;
constexpr uint32_t WindowMask = WindowSize - 1;
// Look-ahead and reachable history together take 32767 + 32768 = 65535 bytes, one less than the
// ring, so new input does not overwrite a byte that a match may still refer to.
constexpr int32_t MaxLookAhead = 32767;
constexpr uint32_t MaxDistance = 32768;
// Match search: how many earlier occurrences of a pair are tried, fewer
// once the match held back is already good; a match this long is taken
// without looking further; a held match this long is taken without trying
// the next position; a 3-byte match further back than this costs more bits
// than its three literals.
constexpr int32_t ChainLimit = 128;
constexpr uint32_t GoodLength = 8;
constexpr int32_t NiceLength = 128;
constexpr uint32_t MaxLazyLength = 16;
constexpr uint32_t TooFar = 4096;
// A step of the match loop adds at most 4 entries, so a full block ends with at most 65530 plus
// the end-of-block entry. The tail of a flush adds up to 4 for a held match, 2 literals and that
// entry, at most 65533, which still fits SymbolBufferSize.
constexpr int32_t SymbolBufferLimit = 65526;
constexpr int32_t SymbolBufferSize = 65537 + 8;
constexpr int HashBits = 15;
constexpr uint32_t HashSize = 1u << HashBits;
constexpr uint32_t FastMask = (1u << HuffmanFastBits) - 1;

// Length symbol 257 + i stands for LengthBase[i] plus the value of LengthExtra[i] raw bits: symbol
// 277 has i = 20, base 67 and 4 bits, so it covers 67 to 82.
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order in which a dynamic block sends the lengths of its code length code. Zero lengths at
// the end of this order can be left out, which is why writeBlock looks for hclen from the back.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void dataError()
{
    throw Exception(QStringLiteral("Error in compressed data"));
}

[[noreturn]] void dataError(const char *detail)
{
    throw Exception(QStringLiteral("Error in compressed data: ") + QString::fromLatin1(detail));
}

[[noreturn]] void truncatedData()
{
    throw EInOutError(QStringLiteral("Unexpected end of compressed data"));
}

inline uint32_t distanceExtraBits(uint32_t symbol)
{
    return symbol < 4 ? 0 : (symbol - 4) / 2 + 1;
}

// Symbol 10 has 4 extra bits and starts at 32 + 1 = 33, so it covers distances 33 to 48; the
// lowest bit of the symbol picks the lower or upper half of a range, so 11 covers 49 to 64.
inline uint32_t distanceOf(uint32_t symbol, uint32_t extra)
{
    if (symbol < 4)
        return symbol + 1;
    const uint32_t e = (symbol - 4) / 2 + 1;
    return (((symbol & 1) << e) | extra) + (1u << (e + 1)) + 1;
}

inline int32_t significantBits(uint32_t v)
{
    return v == 0 ? 0 : 32 - std::countl_zero(v);
}

// Collects the bits of one block in memory, least significant bit first,
// in a buffer the caller made large enough for the whole block.
class BitSink
{
public:
    BitSink(uint8_t *out, uint8_t carry, int32_t carryBits) : Start(out), out(out), acc(carry), Count(carryBits) {}
    // Count is below 32 on entry, so up to 32 new bits fit in acc. value must have no bits set
    // above the given count, since it is ORed in unmasked and would spoil what follows. The buffer
    // end is not checked here; writeBlock sizes the buffer beforehand.
    void put(uint32_t value, uint32_t bits)
    {
        acc |= uint64_t(value) << Count;
        Count += static_cast<int32_t>(bits);
        if (Count >= 32) {
            const uint32_t word = static_cast<uint32_t>(acc);
            out[0] = static_cast<uint8_t>(word);
            out[1] = static_cast<uint8_t>(word >> 8);
            out[2] = static_cast<uint8_t>(word >> 16);
            out[3] = static_cast<uint8_t>(word >> 24);
            out += 4;
            acc >>= 32;
            Count -= 32;
        }
    }
    void put(const HuffmanCode &code) { put(code.Code, code.length); }
    // Whole bytes go to the buffer; the rest (0..7 bits) stays for the next block.
    void settle()
    {
        while (Count >= 8) {
            *out++ = static_cast<uint8_t>(acc);
            acc >>= 8;
            Count -= 8;
        }
    }
    int32_t size() const { return static_cast<int32_t>(out - Start); }
    uint8_t *const Start;
    uint8_t *out;
    uint64_t acc;
    int32_t Count;
};

// Hashes the three bytes at pos by multiplication and keeps the top 15 bits. Both branches build
// the same little-endian 24-bit number, so a triple hashes alike wherever it lies in the ring; the
// second branch serves positions from 65533 on, where a four-byte read would leave the buffer.
inline uint32_t tripleHash(const uint8_t *window, uint32_t pos)
{
    uint32_t v;
    if (pos + 4 <= WindowSize) {
        // The fourth byte read is masked off; it is inside the window buffer.
        std::memcpy(&v, window + pos, 4);
        if constexpr (std::endian::native == std::endian::big)
            v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000);
        v &= 0xFFFFFF;
    } else {
        v = window[pos & WindowMask] | (uint32_t(window[(pos + 1) & WindowMask]) << 8) |
            (uint32_t(window[(pos + 2) & WindowMask]) << 16);
    }
    return (v * 0x9E3779B1u) >> (32 - HashBits);
}

} // namespace

// Direction 1 compresses, 0 decompresses, and -1 compresses when the wrapped stream can be written
// and otherwise decompresses. The wrapped stream must allow the chosen direction, or the assertion
// fails.
DeflateStream::DeflateStream(BaseStream *stream, int Direction) : HuffmanBitStream(stream)
{
    const bool compress = (Direction == 1 || Direction == -1) && stream->CanWrite;
    const bool decompress = !compress && (Direction == 0 || Direction == -1) && stream->CanRead;
    DIAGRAM_ASSERT(compress || decompress, "Deflate");
    try {
        if (compress) {
            CanWrite = true;
            hashHead = new uint32_t[HashSize]();
            hashChain = new uint32_t[WindowSize]();
            Symbols = new TSymbolEntry[SymbolBufferSize];
        } else {
            CanRead = true;
            literalDecoder = new HuffmanDecoder;
            distanceDecoder = new HuffmanDecoder;
            initDecoder(*literalDecoder, 288);
            initDecoder(*distanceDecoder, 32);
            bufferedSource = dynamic_cast<BufferedStream *>(stream);
            blockSource = dynamic_cast<MemBlockStream *>(stream);
        }
        initEncoder(literalEncoder, 288);
        initEncoder(distanceEncoder, 32);
        Window = new uint8_t[WindowSize]();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the arrays are freed here.
        // Window is not among them because it is the last allocation: nothing after it can fail.
        delete[] hashHead;
        delete[] hashChain;
        delete[] Symbols;
        delete literalDecoder;
        delete distanceDecoder;
        throw;
    }
}

DeflateStream::~DeflateStream()
{
    // Compresses and writes what is left, which still needs the arrays deleted below.
    finishQuietly();
    delete[] hashHead;
    delete[] hashChain;
    delete[] Symbols;
    delete literalDecoder;
    delete distanceDecoder;
    delete[] Window;
}

void DeflateStream::beforeDestruction()
{
    if (CanWrite && !finished) {
        // Set first, so that a repeated call writes no second final block.
        finished = true;
        finalBlock = true;
        // With finalBlock set, this writes a block even when there is no data left, since the
        // format needs a block marked as last.
        flush();
        // A block can end inside a byte; this sends that byte, padded with zero bits.
        BitStream::flush();
    }
}

int32_t DeflateStream::available()
{
    // Once the final block has been read out nothing is left, whatever
    // follows the compressed data in the wrapped stream.
    if (!CanWrite && State == 0 && finalBlock && Pending == 0)
        return 0;
    return BitStream::available() + static_cast<int32_t>(Pending);
}

void DeflateStream::flush()
{
    // A loop, because writeBlock clears flushRequest also when the symbol buffer fills up with
    // input still waiting; the next round asks again. It ends once the input is coded and, if
    // finalBlock was set, the last block has been built.
    while (CanWrite && (Pending > 0 || holding || inBlock || finalBlock)) {
        flushRequest = true;
        Write(nullptr, 0);
    }
}

// ---------------------------------------------------------------- compressor

int32_t DeflateStream::Write(const void *buffer, int32_t Count)
{
    if (!CanWrite)
        throw EInOutError(QStringLiteral("Stream not open for write"));
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    int32_t left = std::max(Count, 0);
    while (left > 0 || flushRequest) {
        // Limited by the input, the look-ahead and the distance to the end of the ring. With
        // pendingStart at 65530 and 20 bytes to add, 6 go in first, pendingStart wraps to 0, and
        // the next round copies 14.
        const uint32_t n = std::min({uint32_t(left), uint32_t(MaxLookAhead) - Pending, WindowSize - pendingStart});
        if (n > 0) {
            std::memcpy(Window + pendingStart, in, n);
            in += n;
            left -= static_cast<int32_t>(n);
            Pending += n;
            pendingStart = static_cast<uint16_t>(pendingStart + n);
        }
        // With fewer than 258 bytes waiting the longest possible match could not be seen in full,
        // so without a flush they stay until more input comes.
        if (Pending > 257 || flushRequest)
            compressBlock();
    }
    return Count;
}

void DeflateStream::compressBlock()
{
    if (!inBlock) {
        symbolCount = 0;
        inBlock = true;
    }
    // Lazy matching: the match found at a position is held back until the
    // next position has been searched too; when that one is longer, the
    // held byte goes out as a literal and the longer match is held instead.
    while (Pending >= 258 || (flushRequest && Pending >= 3)) {
        uint32_t distance = 0;
        // Length 2 stands for no usable match, since 3 is the shortest the format can express.
        uint32_t length = 2;
        if (!holding || heldLength < MaxLazyLength) {
            const int32_t chain = (holding && heldLength >= GoodLength) ? ChainLimit / 4 : ChainLimit;
            // Only a match longer than the held one can replace it.
            const int32_t toBeat = holding ? static_cast<int32_t>(heldLength) : 2;
            length = static_cast<uint32_t>(findMatch(distance, chain, toBeat));
            if (length == 3 && distance > TooFar)
                length = 2;
        }
        // findMatch gives back toBeat when it finds nothing longer, so length <= heldLength means
        // the held match wins. With 5 held and 7 found at the next position, the held byte becomes
        // a literal and the 7 is held; with nothing longer than 5 found, the match of 5 goes out.
        if (holding && heldLength >= 3 && length <= heldLength) {
            addMatch(heldLength, heldDistance);
            consume(heldLength - 1);  // its first byte is consumed already
            holding = false;
        } else {
            if (holding)
                addLiteral(Window[(windowPos - 1) & WindowMask]);
            // The current byte is consumed even though its fate is open, which is why later code
            // finds it at windowPos - 1. heldLength 2 marks it as a future literal.
            holding = true;
            heldLength = length;
            heldDistance = distance;
            consume(1);
        }
        // writeBlock clears inBlock and flushRequest, so the remaining input goes into a new
        // block; a match held at this point stays held and is coded there.
        if (symbolCount > SymbolBufferLimit) {
            writeBlock();
            return;
        }
    }
    if (flushRequest) {
        if (holding) {
            if (heldLength >= 3) {
                addMatch(heldLength, heldDistance);
                consume(heldLength - 1);
            } else {
                addLiteral(Window[(windowPos - 1) & WindowMask]);
            }
            holding = false;
        }
        while (Pending > 0) {
            addLiteral(Window[windowPos]);
            consume(1);
        }
        writeBlock();
    }
}

// Walks the chain of earlier positions with the same hash, nearest first, and returns the longest
// match length. distance is set only when something longer than both toBeat and 2 is found;
// otherwise the greater of these two comes back and distance keeps its value. At least 3 bytes
// must be pending, or the hash would cover stale ones.
int32_t DeflateStream::findMatch(uint32_t &distance, int32_t chainLimit, int32_t toBeat) const
{
    const uint32_t wp = windowPos;
    const int32_t maxLength = static_cast<int32_t>(std::min<uint32_t>(258, Pending));
    const int32_t niceLength = std::min(NiceLength, maxLength);
    int32_t best = std::max(toBeat, 2);
    if (best >= maxLength)
        return best;
    // Near the end of the ring the bytes are compared one at a time with
    // wrapping indexes; elsewhere eight at a time straight from the window.
    const bool straight = wp + 258 <= WindowSize;
    const uint8_t *const window = Window;
    const uint32_t *const chain = hashChain;
    uint32_t stored = hashHead[tripleHash(window, wp)];
    for (int32_t k = chainLimit; k > 0 && stored != 0; --k, stored = chain[stored & WindowMask]) {
        // Offsets wrap after 4 GiB, so the distance (not the offset) says
        // when the chain has left the window.
        const uint32_t d = totalIn - stored + 1;
        // With totalIn 100 and stored 41 the candidate is offset 40 and d is 60. Chains run from
        // near to far, so once d is too large the later links are out of reach too.
        if (d > MaxDistance)
            break;
        const uint32_t src = (wp - d) & WindowMask;
        // A candidate must agree at the byte that would make it longer than
        // the best so far (different triples share a hash cell, so even its
        // first bytes are checked below).
        if (window[(src + best) & WindowMask] != window[(wp + best) & WindowMask] ||
            window[(src + best - 1) & WindowMask] != window[(wp + best - 1) & WindowMask])
            continue;
        int32_t len = 0;
        if (straight && src + 258 <= WindowSize) {
            const uint8_t *a = window + src;
            const uint8_t *b = window + wp;
            while (len + 8 <= maxLength) {
                uint64_t x, y;
                std::memcpy(&x, a + len, 8);
                std::memcpy(&y, b + len, 8);
                if (x != y) {
                    // In little-endian order the lowest set bit lies in the first differing byte:
                    // bit 19 gives 19 >> 3 = 2 more equal bytes.
                    len += std::countr_zero(x ^ y) >> 3;
                    goto counted;
                }
                len += 8;
            }
            while (len < maxLength && a[len] == b[len])
                ++len;
        } else {
            while (len < maxLength && window[(src + len) & WindowMask] == window[(wp + len) & WindowMask])
                ++len;
        }
    counted:
        // Strictly longer, so among equal lengths the nearest candidate stays; its distance symbol
        // has no more extra bits than that of a farther one.
        if (len > best) {
            best = len;
            distance = d;
            if (best >= niceLength)
                break;
        }
    }
    return best;
}

// Advances past n bytes, which must not exceed Pending, and enters them in the hash chains. With n
// = 5 and Pending = 6, four bytes are entered, since the fifth has just one byte after it.
void DeflateStream::consume(uint32_t n)
{
    // Every byte with two more after it is entered under the hash of the
    // three bytes it starts, stored as its stream offset + 1 (0 = none).
    // The last one or two bytes before a flush have no triple and are left
    // out: they only lose a possible match source, never correctness.
    uint32_t insertable = Pending >= 2 ? std::min(n, Pending - 2) : 0;
    Pending -= n;
    n -= insertable;
    uint32_t *const head = hashHead;
    uint32_t *const chain = hashChain;
    for (; insertable > 0; --insertable) {
        const uint32_t h = tripleHash(Window, windowPos);
        ++totalIn;
        chain[totalIn & WindowMask] = head[h];
        head[h] = totalIn;
        windowPos = static_cast<uint16_t>(windowPos + 1);
    }
    windowPos = static_cast<uint16_t>(windowPos + n);
    totalIn += n;
}

// The kind of an entry tells writeBlock how to send Value: -1 with the literal and length code, -2
// with the distance code, and a positive number as that many raw bits.
void DeflateStream::addLiteral(uint8_t byte)
{
    Symbols[symbolCount++] = {byte, -1};
}

// Length 20 traced: (20 - 3) >> 3 = 2 gives e = 2, rest = 20 - 16 - 3 = 1, symbol 261 + 8 + 0 =
// 269 and extra value 1; the reader adds that 1 to the base 19 of this symbol. Lengths 3 to 10 and
// 258 have symbols of their own without extra bits.
void DeflateStream::addMatch(uint32_t length, uint32_t distance)
{
    if (length <= 10) {
        Symbols[symbolCount++] = {static_cast<uint16_t>(254 + length), -1};
    } else if (length == 258) {
        Symbols[symbolCount++] = {285, -1};
    } else {
        const int32_t e = significantBits((length - 3) >> 3);
        const uint32_t rest = length - (4u << e) - 3;
        Symbols[symbolCount++] = {static_cast<uint16_t>(261 + 4 * e + (rest >> e)), -1};
        Symbols[symbolCount++] = {static_cast<uint16_t>(rest & ((1u << e) - 1)), static_cast<int16_t>(e)};
    }
    // Distance 100: c = 99, 99 >> 2 = 24 gives e = 5, symbol 10 + 2 + 1 = 13 and extra value 99 &
    // 31 = 3. distanceOf(13, 3) turns this back into 100.
    const uint32_t c = distance - 1;
    if (c <= 3) {
        Symbols[symbolCount++] = {static_cast<uint16_t>(c), -2};
    } else {
        const int32_t e = significantBits(c >> 2);
        Symbols[symbolCount++] = {static_cast<uint16_t>(2 * e + 2 + ((c >> e) & 1)), -2};
        Symbols[symbolCount++] = {static_cast<uint16_t>(c & ((1u << e) - 1)), static_cast<int16_t>(e)};
    }
}

// Turns the collected symbols into one dynamic Huffman block: it counts symbol use, builds two
// codes, sends their lengths in run-length form under a third code, then sends the symbols. The
// block is built in memory and goes to the wrapped stream in one call.
void DeflateStream::writeBlock()
{
    // Every symbol entry costs at most 15 bits; the block header with its
    // code length tables stays well under 1 KiB.
    const size_t bound = size_t(symbolCount + 1) * 2 + 1024;
    if (blockBytes.size() < bound)
        blockBytes.resize(bound);
    // Blocks are not byte-aligned, so the 0 to 7 bits left from the block before come first.
    BitSink sink(blockBytes.data(), bitBuffer, bitCount);
    // Waiting input or a held match means that more blocks follow, so the last-block mark is kept
    // for a later one. Clearing finalBlock lets the loop in flush end.
    const bool last = Pending == 0 && !holding && finalBlock;
    if (last)
        finalBlock = false;
    sink.put(last ? 1 : 0, 1);
    sink.put(2, 2);

    // The end-of-block symbol, added before counting so that it gets a code.
    Symbols[symbolCount++] = {256, -1};
    uint32_t literalFrequencies[288] = {};
    uint32_t distanceFrequencies[32] = {};
    for (int32_t i = 0; i < symbolCount; ++i) {
        if (Symbols[i].kind == -1)
            ++literalFrequencies[Symbols[i].Value];
        else if (Symbols[i].kind == -2)
            ++distanceFrequencies[Symbols[i].Value];
    }
    buildOptimalCodes(literalEncoder, literalFrequencies, 15);
    buildOptimalCodes(distanceEncoder, distanceFrequencies, 15);

    // The header cannot express fewer than 257 literal lengths or fewer than 1 distance length, so
    // these are the minimums even for a block without matches.
    int32_t hlit = 257;
    for (int32_t s = 285; s >= 0; --s)
        if (literalEncoder.codes[s].length > 0) {
            hlit = std::max(hlit, s + 1);
            break;
        }
    int32_t hdist = 1;
    for (int32_t s = 29; s >= 0; --s)
        if (distanceEncoder.codes[s].length > 0) {
            hdist = s + 1;
            break;
        }

    // Run-length code the literal and distance code lengths as one sequence.
    uint8_t lengths[286 + 30];
    for (int32_t s = 0; s < hlit; ++s)
        lengths[s] = static_cast<uint8_t>(literalEncoder.codes[s].length);
    for (int32_t s = 0; s < hdist; ++s)
        lengths[hlit + s] = static_cast<uint8_t>(distanceEncoder.codes[s].length);
    const int32_t total = hlit + hdist;
    struct Item
    {
        uint8_t symbol;
        uint8_t extra;
    };
    std::vector<Item> items;
    items.reserve(total);
    for (int32_t i = 0; i < total;) {
        const uint8_t value = lengths[i];
        int32_t run = 1;
        while (i + run < total && lengths[i + run] == value)
            ++run;
        // A run of nine 5s gives a plain 5, then symbol 16 with extra value 3 for six repeats,
        // then two plain 5s, as symbol 16 stands for 3 to 6 repeats.
        if (value != 0) {
            items.push_back({value, 0});
            int32_t repeats = run - 1;
            while (repeats >= 3) {
                const int32_t r = std::min(repeats, 6);
                items.push_back({16, static_cast<uint8_t>(r - 3)});
                repeats -= r;
            }
            for (; repeats > 0; --repeats)
                items.push_back({value, 0});
        } else {
            // Symbol 17 stands for 3 to 10 zeros, 18 for 11 to 138. For 150 zeros, one 18 takes
            // 138 with extra value 127 and a second takes the other 12 with extra value 1.
            int32_t zeros = run;
            while (zeros >= 3) {
                if (zeros <= 10) {
                    items.push_back({17, static_cast<uint8_t>(zeros - 3)});
                    zeros = 0;
                } else {
                    const int32_t r = std::min(zeros, 138);
                    items.push_back({18, static_cast<uint8_t>(r - 11)});
                    zeros -= r;
                }
            }
            for (; zeros > 0; --zeros)
                items.push_back({0, 0});
        }
        i += run;
    }
    uint32_t lengthFrequencies[19] = {};
    for (const Item &item : items)
        ++lengthFrequencies[item.symbol];
    HuffmanEncoder lengthEncoder;
    initEncoder(lengthEncoder, 19);
    // Limited to 7 bits, because these lengths are sent in 3-bit fields.
    buildOptimalCodes(lengthEncoder, lengthFrequencies, 7);
    int32_t hclen = 1;
    for (int32_t p = 18; p >= 1; --p)
        if (lengthEncoder.codes[CodeLengthOrder[p]].length > 0) {
            hclen = p + 1;
            break;
        }
    hclen = std::max(hclen, 4);

    sink.put(static_cast<uint32_t>(hlit - 257), 5);
    sink.put(static_cast<uint32_t>(hdist - 1), 5);
    sink.put(static_cast<uint32_t>(hclen - 4), 4);
    for (int32_t p = 0; p < hclen; ++p)
        sink.put(lengthEncoder.codes[CodeLengthOrder[p]].length, 3);
    for (const Item &item : items) {
        sink.put(lengthEncoder.codes[item.symbol]);
        if (item.symbol == 16)
            sink.put(item.extra, 2);
        else if (item.symbol == 17)
            sink.put(item.extra, 3);
        else if (item.symbol == 18)
            sink.put(item.extra, 7);
    }
    for (int32_t i = 0; i < symbolCount; ++i) {
        const TSymbolEntry &entry = Symbols[i];
        if (entry.kind == -1)
            sink.put(literalEncoder.codes[entry.Value]);
        else if (entry.kind == -2)
            sink.put(distanceEncoder.codes[entry.Value]);
        else
            sink.put(entry.Value, static_cast<uint32_t>(entry.kind));
    }
    // Bits that do not fill a byte move to bitBuffer and bitCount, where the next block or
    // BitStream::flush picks them up.
    sink.settle();
    bitBuffer = static_cast<uint8_t>(sink.acc);
    bitCount = sink.Count;
    // The block counts as done before it is sent, so a write that throws does not cause the same
    // block to be sent again later.
    inBlock = false;
    flushRequest = false;
    symbolCount = 0;
    if (sink.size() > 0) {
        const int32_t size = sink.size();
        const int32_t taken = stream->Write(blockBytes.data(), size);
        if (taken != size)
            throw EInOutError(QStringLiteral("Error writing to stream - %1").arg(QStringLiteral("compressed data not taken")));
    }
}

// -------------------------------------------------------------- decompressor

void DeflateStream::attachView()
{
    // The view points into memory held by the wrapped stream, so input is used without a copy.
    // viewPtr - viewStart is the number of bytes taken but not yet reported to that stream. For
    // other streams the view stays null and fetchByte goes through Read.
    if (bufferedSource && bufferedSource->readBuffer) {
        viewStart = viewPtr = reinterpret_cast<const uint8_t *>(bufferedSource->readBuffer) + bufferedSource->readPos;
        viewEnd = reinterpret_cast<const uint8_t *>(bufferedSource->readBuffer) + bufferedSource->readCount;
    } else if (blockSource) {
        viewStart = viewPtr = static_cast<const uint8_t *>(blockSource->Data) + blockSource->Position;
        viewEnd = static_cast<const uint8_t *>(blockSource->Data) + blockSource->Size;
    } else {
        viewStart = viewPtr = viewEnd = nullptr;
    }
}

// Moves the position of the wrapped stream past the bytes taken from the view. This has to happen
// before a Read on that stream, which would otherwise deliver the same bytes again.
void DeflateStream::commitView()
{
    if (!viewStart)
        return;
    const int32_t taken = static_cast<int32_t>(viewPtr - viewStart);
    if (bufferedSource)
        bufferedSource->readPos += taken;
    else if (blockSource)
        blockSource->Position += taken;
    viewStart = viewPtr;
}

void DeflateStream::beginInput()
{
    // Part of a byte is left from the last call: with bitPos 5 its upper 3 bits become the first
    // input bits.
    if (bitPos > 0 && bitPos < 8) {
        inBits = bitBuffer >> bitPos;
        inBitCount = 8 - bitPos;
    } else {
        inBits = 0;
        inBitCount = 0;
    }
    attachView();
}

void DeflateStream::endInput()
{
    // Whole bytes fetched ahead go back to the wrapped stream: it must see
    // nothing taken beyond the byte that holds the last bit used.
    const int32_t ahead = inBitCount >> 3;
    DIAGRAM_ASSERT(ahead <= viewPtr - viewStart, "Deflate");
    viewPtr -= ahead;
    // With 21 bits held, 2 whole bytes go back and 5 bits stay: bitPos becomes 3 and the bits sit
    // at the top of bitBuffer, where beginInput and readBit look for them.
    inBitCount -= 8 * ahead;
    inBits &= (uint64_t(1) << inBitCount) - 1;
    commitView();
    viewStart = viewPtr = viewEnd = nullptr;
    if (inBitCount == 0) {
        bitPos = 0;
        bitBuffer = 0;
    } else {
        bitPos = 8 - inBitCount;
        bitBuffer = static_cast<uint8_t>(inBits << bitPos);
    }
}

// Adds one byte above the bits already held. The view is attached anew after the Read, because
// that call may refill the buffer and move its positions.
void DeflateStream::fetchByte()
{
    if (viewPtr < viewEnd) {
        inBits |= uint64_t(*viewPtr++) << inBitCount;
        inBitCount += 8;
        return;
    }
    commitView();
    uint8_t b = 0;
    if (stream->Read(&b, 1) != 1)
        truncatedData();
    inBits |= uint64_t(b) << inBitCount;
    inBitCount += 8;
    attachView();
}

void DeflateStream::need(int n)
{
    if (inBitCount >= n)
        return;
    if (viewEnd - viewPtr >= 8) {
        uint64_t word;
        std::memcpy(&word, viewPtr, 8);
        // With 10 bits held, (63 - 10) >> 3 = 6 bytes are taken and 58 bits result; this path ends
        // with 56 to 63. The word also brings in part of a seventh byte, which the mask removes:
        // bits above inBitCount must be 0, since later bytes are ORed in there.
        const int bytes = (63 - inBitCount) >> 3;
        inBits |= word << inBitCount;
        viewPtr += bytes;
        inBitCount += 8 * bytes;
        inBits &= (uint64_t(1) << inBitCount) - 1;
        return;
    }
    while (inBitCount < n)
        fetchByte();
}

uint32_t DeflateStream::takeBits(int n)
{
    if (n == 0)
        return 0;
    need(n);
    const uint32_t value = static_cast<uint32_t>(inBits & ((uint64_t(1) << n) - 1));
    inBits >>= n;
    inBitCount -= n;
    return value;
}

int32_t DeflateStream::decodeSymbol(const HuffmanDecoder &decoder)
{
    // Here 64 is a request to fill up, not an exact count. It relies on the eight-byte path of
    // need, which the check on the view selects; the byte loop would run past the width of inBits.
    if (inBitCount < 15 && viewEnd - viewPtr >= 8)
        need(64);
    for (;;) {
        // The index may include bits not read yet, which show up as 0. An entry therefore counts
        // only when its length is within inBitCount; otherwise one more byte is fetched and the
        // lookup repeated. This keeps streams without a view from being read past the end of the
        // compressed data.
        const uint32_t entry = decoder.fast[inBits & FastMask];
        const uint32_t kind = entry >> 24;
        const int32_t bits = static_cast<int32_t>((entry >> 16) & 0xFF);
        if (kind == HuffmanFastLeaf) {
            if (bits <= inBitCount) {
                inBits >>= bits;
                inBitCount -= bits;
                return static_cast<int32_t>(entry & 0xFFFF);
            }
        } else if (kind == HuffmanFastInvalid) {
            if (bits <= inBitCount)
                invalidHuffmanCode();
        } else if (inBitCount >= HuffmanFastBits) {
            inBits >>= HuffmanFastBits;
            inBitCount -= HuffmanFastBits;
            // Codes longer than the table index continue bit by bit from this node. A child up to
            // maxSymbol is a finished symbol, one up to lastNode is an inner node, and a higher
            // one is rejected.
            uint32_t node = entry & 0xFFFF;
            for (;;) {
                if (inBitCount == 0)
                    fetchByte();
                const uint32_t bit = inBits & 1;
                inBits >>= 1;
                --inBitCount;
                const uint16_t child = bit ? decoder.nodes[node].One : decoder.nodes[node].zero;
                if (child > decoder.lastNode)
                    invalidHuffmanCode();
                if (child <= decoder.maxSymbol)
                    return child;
                node = child;
            }
        }
        fetchByte();
    }
}

void DeflateStream::readBlockHeader()
{
    finalBlock = takeBits(1) != 0;
    const uint32_t type = takeBits(2);
    switch (type) {
    case 0:
        readStored();
        break;
    case 1: {
        // The fixed tables share the decoders with the dynamic ones, so once built they last until
        // readDynamicTables replaces them.
        if (!fixedDecoders) {
            HuffmanEncoder encoder;
            initEncoder(encoder, 288);
            makeFixedLiteralCodes(encoder);
            buildDecoderTree(*literalDecoder, encoder);
            initEncoder(encoder, 32);
            makeFixedLengthCodes(encoder, 5);
            buildDecoderTree(*distanceDecoder, encoder);
            fixedDecoders = true;
        }
        inBlock = true;
        State = 2;
        break;
    }
    case 2:
        readDynamicTables();
        inBlock = true;
        State = 2;
        break;
    default:
        dataError();
    }
}

void DeflateStream::readDynamicTables()
{
    // Cleared first, since the decoders are about to be overwritten and an error may leave them
    // half changed.
    fixedDecoders = false;
    const int32_t hlit = static_cast<int32_t>(takeBits(5)) + 257;
    const int32_t hdist = static_cast<int32_t>(takeBits(5)) + 1;
    const int32_t hclen = static_cast<int32_t>(takeBits(4)) + 4;
    if (hlit > 286)
        dataError("too many length codes");
    uint8_t codeLengthLengths[19] = {};
    for (int32_t i = 0; i < hclen; ++i)
        codeLengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(takeBits(3));
    HuffmanDecoder lengthDecoder;
    initDecoder(lengthDecoder, 19);
    buildDecoder(lengthDecoder, codeLengthLengths, 7);

    // 318 = 286 + 32, the largest total of the two counts that gets past the check above.
    uint8_t lengths[318] = {};
    const int32_t total = hlit + hdist;
    int32_t n = 0;
    while (n < total) {
        const int32_t symbol = decodeSymbol(lengthDecoder);
        if (symbol < 16) {
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int32_t repeat;
        if (symbol == 16) {
            if (n == 0)
                dataError("length repeat with no previous length");
            value = lengths[n - 1];
            repeat = 3 + static_cast<int32_t>(takeBits(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int32_t>(takeBits(3));
        } else if (symbol == 18) {
            repeat = 11 + static_cast<int32_t>(takeBits(7));
        } else {
            dataError();
        }
        // A repeat may run from the literal lengths into the distance lengths but not beyond
        // total, which also keeps the memset inside the array.
        if (repeat > total - n)
            dataError("length repeat past the end");
        std::memset(lengths + n, value, static_cast<size_t>(repeat));
        n += repeat;
    }
    uint8_t distanceLengths[32] = {};
    std::memcpy(distanceLengths, lengths + hlit, static_cast<size_t>(hdist));
    buildDecoder(*distanceDecoder, distanceLengths, 15);
    uint8_t literalLengths[288] = {};
    std::memcpy(literalLengths, lengths, static_cast<size_t>(hlit));
    buildDecoder(*literalDecoder, literalLengths, 15);
}

void DeflateStream::readStored()
{
    // Back to a byte boundary: bytes fetched ahead return to the wrapped
    // stream and the rest of the current byte is dropped.
    const int32_t ahead = inBitCount >> 3;
    DIAGRAM_ASSERT(ahead <= viewPtr - viewStart, "Deflate");
    viewPtr -= ahead;
    inBits = 0;
    inBitCount = 0;
    commitView();
    uint8_t header[4];
    if (stream->Read(header, 4) != 4)
        truncatedData();
    const uint32_t len = header[0] | (uint32_t(header[1]) << 8);
    const uint32_t nlen = header[2] | (uint32_t(header[3]) << 8);
    if ((len ^ 0xFFFF) != nlen)
        dataError();
    // The block goes into Window whole and is handed out through State 1. With at most 65535 bytes
    // it cannot overlap itself in the ring, but it may wrap once, hence two reads.
    Pending = len;
    pendingStart = windowPos;
    const uint32_t first = std::min(len, WindowSize - windowPos);
    if (first > 0 && stream->Read(Window + windowPos, static_cast<int32_t>(first)) != static_cast<int32_t>(first))
        truncatedData();
    if (len > first && stream->Read(Window, static_cast<int32_t>(len - first)) != static_cast<int32_t>(len - first))
        truncatedData();
    windowPos = static_cast<uint16_t>(windowPos + len);
    totalOut += len;
    // Sends Read back to State 0 once Pending is used up; a block of length 0 gets there without
    // copying a byte.
    inBlock = false;
    State = 1;
    attachView();
}

int32_t DeflateStream::Read(void *buffer, int32_t Count)
{
    CanWrite = false;
    if (Count <= 0)
        return 0;
    // A stream made for compressing has no decoder tables to read with.
    if (!literalDecoder)
        throw EInOutError(QStringLiteral("Stream not open for read"));
    uint8_t *out = static_cast<uint8_t *>(buffer);
    int32_t delivered = 0;
    // From here to endInput the input position lives in inBits and the view. Between calls it is
    // kept in bitBuffer and bitPos, with the wrapped stream just past the byte that holds the last
    // used bit.
    beginInput();
    try {
        while (delivered < Count) {
            if (State == 1) {
                const uint32_t n = std::min({uint32_t(Count - delivered), Pending, WindowSize - pendingStart});
                std::memcpy(out + delivered, Window + pendingStart, n);
                delivered += static_cast<int32_t>(n);
                pendingStart = static_cast<uint16_t>(pendingStart + n);
                Pending -= n;
                if (Pending == 0)
                    State = inBlock ? 2 : 0;
                continue;
            }
            if (State == 0) {
                if (finalBlock) {
                    // The bytes delivered so far are in the caller's buffer, but a strict stream
                    // reports the shortfall as an error and not through the return value.
                    if (strict)
                        throw EInOutError(QStringLiteral("Read less than expected"));
                    break;
                }
                readBlockHeader();
                continue;
            }

            // State 2. The fast loop works on local copies while the input
            // view holds enough bytes for a whole length/distance pair and
            // the caller's buffer has room for the longest match and the last
            // eight-byte piece of its copy.
            {
                const HuffmanDecoder &lit = *literalDecoder;
                const HuffmanDecoder &dist = *distanceDecoder;
                uint8_t *const window = Window;
                uint64_t bits = inBits;
                int nbits = inBitCount;
                const uint8_t *ptr = viewPtr;
                const uint8_t *const end = viewEnd;
                uint32_t wp = windowPos;
                uint64_t totalOut = this->totalOut;
                int32_t done = delivered;
                bool endOfBlock = false;

                // Neither lambda checks nbits: after the refill below at least 56 bits are held,
                // and a length/distance pair takes at most 15 + 5 + 15 + 14 = 49.
                auto walk = [&](const HuffmanDecoder &d, uint32_t entry) -> uint32_t {
                    const uint32_t kind = entry >> 24;
                    if (kind == HuffmanFastInvalid)
                        invalidHuffmanCode();
                    bits >>= HuffmanFastBits;
                    nbits -= HuffmanFastBits;
                    uint32_t node = entry & 0xFFFF;
                    for (;;) {
                        const uint16_t child = (bits & 1) ? d.nodes[node].One : d.nodes[node].zero;
                        bits >>= 1;
                        --nbits;
                        if (child > d.lastNode)
                            invalidHuffmanCode();
                        if (child <= d.maxSymbol)
                            return child;
                        node = child;
                    }
                };
                // One symbol: short codes straight from the fast table, longer
                // ones by walking the tree.
                auto decode = [&](const HuffmanDecoder &d) -> uint32_t {
                    const uint32_t entry = d.fast[bits & FastMask];
                    if ((entry >> 24) != HuffmanFastLeaf)
                        return walk(d, entry);
                    const int n = static_cast<int>((entry >> 16) & 0xFF);
                    bits >>= n;
                    nbits -= n;
                    return entry & 0xFFFF;
                };

                while (end - ptr >= 8 && Count - done >= 258 + 8) {
                    uint64_t word;
                    std::memcpy(&word, ptr, 8);
                    const int bytes = (63 - nbits) >> 3;
                    bits |= word << nbits;
                    ptr += bytes;
                    nbits += 8 * bytes;
                    bits &= (uint64_t(1) << nbits) - 1;

                    const uint32_t symbol = decode(lit);
                    if (symbol < 256) {
                        window[wp] = static_cast<uint8_t>(symbol);
                        wp = (wp + 1) & WindowMask;
                        out[done++] = static_cast<uint8_t>(symbol);
                        ++totalOut;
                        continue;
                    }
                    if (symbol == 256) {
                        endOfBlock = true;
                        break;
                    }
                    if (symbol > 285)
                        dataError();
                    const int extra = LengthExtra[symbol - 257];
                    const uint32_t length = LengthBase[symbol - 257] + static_cast<uint32_t>(bits & ((1u << extra) - 1));
                    bits >>= extra;
                    nbits -= extra;
                    const uint32_t dsym = decode(dist);
                    const uint32_t dextra = distanceExtraBits(dsym);
                    const uint32_t distance = distanceOf(dsym, static_cast<uint32_t>(bits & ((1u << dextra) - 1)));
                    bits >>= dextra;
                    nbits -= static_cast<int>(dextra);
                    if (distance > totalOut)
                        dataError("distance too far back");
                    const uint32_t src = (wp - distance) & WindowMask;
                    uint8_t *dst = out + done;
                    if (distance >= 8 && src + length + 8 <= WindowSize && wp + length + 8 <= WindowSize) {
                        // Eight bytes at a time. At a distance of eight or more
                        // every piece reads bytes already in place. Up to seven
                        // bytes past the match are written too: in the window
                        // they hold history older than any distance reaches,
                        // in the caller's buffer (which has room, see the loop
                        // condition) the following output replaces them.
                        uint8_t *to = window + wp;
                        const uint8_t *from = window + src;
                        for (uint32_t i = 0; i < length; i += 8) {
                            uint64_t piece;
                            std::memcpy(&piece, from + i, 8);
                            std::memcpy(to + i, &piece, 8);
                            std::memcpy(dst + i, &piece, 8);
                        }
                    } else if (src + length <= WindowSize && wp + length <= WindowSize) {
                        uint8_t *to = window + wp;
                        const uint8_t *from = window + src;
                        if (distance >= length) {
                            std::memcpy(to, from, length);
                        } else if (distance == 1) {
                            std::memset(to, *from, length);
                        } else {
                            // Overlapping copy: pieces no longer than the distance
                            // repeat the pattern correctly.
                            uint32_t i = 0;
                            // With distance 3 and length 8, pieces go to offsets 0 and 3, then
                            // bytes 6 and 7 singly.
                            for (; i + distance <= length; i += distance)
                                std::memcpy(to + i, from + i, distance);
                            for (; i < length; ++i)
                                to[i] = from[i];
                        }
                        std::memcpy(dst, to, length);
                    } else {
                        for (uint32_t i = 0; i < length; ++i) {
                            const uint8_t b = window[(src + i) & WindowMask];
                            window[(wp + i) & WindowMask] = b;
                            dst[i] = b;
                        }
                    }
                    wp = (wp + length) & WindowMask;
                    done += static_cast<int32_t>(length);
                    totalOut += length;
                }
                // The input and position members change only here, so an error thrown inside the
                // loop leaves them as they were before it.
                inBits = bits;
                inBitCount = nbits;
                viewPtr = ptr;
                windowPos = static_cast<uint16_t>(wp);
                this->totalOut = totalOut;
                delivered = done;
                if (endOfBlock) {
                    State = 0;
                    continue;
                }
            }
            if (delivered >= Count)
                break;

            // One symbol at a time, fetching only the bytes it needs.
            const int32_t symbol = decodeSymbol(*literalDecoder);
            if (symbol < 256) {
                Window[windowPos] = static_cast<uint8_t>(symbol);
                windowPos = static_cast<uint16_t>(windowPos + 1);
                out[delivered++] = static_cast<uint8_t>(symbol);
                ++this->totalOut;
                continue;
            }
            if (symbol == 256) {
                State = 0;
                continue;
            }
            if (symbol > 285)
                dataError();
            const uint32_t length = LengthBase[symbol - 257] + takeBits(LengthExtra[symbol - 257]);
            const uint32_t dsym = static_cast<uint32_t>(decodeSymbol(*distanceDecoder));
            const uint32_t distance = distanceOf(dsym, takeBits(static_cast<int>(distanceExtraBits(dsym))));
            if (distance > totalOut)
                dataError("distance too far back");
            const uint32_t src = (windowPos - distance) & WindowMask;
            // Lowest byte first, so an overlapping match reads bytes it has just written. The
            // match goes out through State 1 and may be split over several Read calls: with one
            // byte of room left, a match of 10 delivers 1 and leaves 9 in Pending.
            for (uint32_t i = 0; i < length; ++i)
                Window[(windowPos + i) & WindowMask] = Window[(src + i) & WindowMask];
            Pending = length;
            pendingStart = windowPos;
            windowPos = static_cast<uint16_t>(windowPos + length);
            this->totalOut += length;
            State = 1;
        }
    } catch (...) {
        try {
            // Bytes taken are reported to the wrapped stream on failure too; an error raised while
            // doing so is dropped, so that the first one reaches the caller.
            endInput();
        } catch (...) {
        }
        throw;
    }
    endInput();
    return delivered;
}

} // namespace diagram

} // namespace zorvo
