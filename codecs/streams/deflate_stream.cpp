#include "codecs/streams/deflate_stream.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace diagram {

namespace {

constexpr uint32_t WindowSize = 65536;
constexpr uint32_t WindowMask = WindowSize - 1;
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
constexpr int32_t SymbolBufferLimit = 65526;
constexpr int32_t SymbolBufferSize = 65537 + 8;
constexpr int HashBits = 15;
constexpr uint32_t HashSize = 1u << HashBits;
constexpr uint32_t FastMask = (1u << HuffmanFastBits) - 1;

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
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
    BitSink(uint8_t *out, uint8_t carry, int32_t carryBits) : Start(out), Out(out), Acc(carry), Count(carryBits) {}
    void put(uint32_t value, uint32_t bits)
    {
        Acc |= uint64_t(value) << Count;
        Count += static_cast<int32_t>(bits);
        if (Count >= 32) {
            const uint32_t word = static_cast<uint32_t>(Acc);
            Out[0] = static_cast<uint8_t>(word);
            Out[1] = static_cast<uint8_t>(word >> 8);
            Out[2] = static_cast<uint8_t>(word >> 16);
            Out[3] = static_cast<uint8_t>(word >> 24);
            Out += 4;
            Acc >>= 32;
            Count -= 32;
        }
    }
    void put(const HuffmanCode &code) { put(code.Code, code.Length); }
    // Whole bytes go to the buffer; the rest (0..7 bits) stays for the next block.
    void settle()
    {
        while (Count >= 8) {
            *Out++ = static_cast<uint8_t>(Acc);
            Acc >>= 8;
            Count -= 8;
        }
    }
    int32_t size() const { return static_cast<int32_t>(Out - Start); }
    uint8_t *const Start;
    uint8_t *Out;
    uint64_t Acc;
    int32_t Count;
};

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

DeflateStream::DeflateStream(BaseStream *Stream, int Direction) : HuffmanBitStream(Stream)
{
    const bool compress = (Direction == 1 || Direction == -1) && Stream->CanWrite;
    const bool decompress = !compress && (Direction == 0 || Direction == -1) && Stream->CanRead;
    DIAGRAM_ASSERT(compress || decompress, "Deflate");
    try {
        if (compress) {
            CanWrite = true;
            HashHead = new uint32_t[HashSize]();
            HashChain = new uint32_t[WindowSize]();
            Symbols = new TSymbolEntry[SymbolBufferSize];
        } else {
            CanRead = true;
            LiteralDecoder = new HuffmanDecoder;
            DistanceDecoder = new HuffmanDecoder;
            InitDecoder(*LiteralDecoder, 288);
            InitDecoder(*DistanceDecoder, 32);
            BufferedSource = dynamic_cast<BufferedStream *>(Stream);
            BlockSource = dynamic_cast<MemBlockStream *>(Stream);
        }
        InitEncoder(LiteralEncoder, 288);
        InitEncoder(DistanceEncoder, 32);
        Window = new uint8_t[WindowSize]();
    } catch (...) {
        delete[] HashHead;
        delete[] HashChain;
        delete[] Symbols;
        delete LiteralDecoder;
        delete DistanceDecoder;
        throw;
    }
}

DeflateStream::~DeflateStream()
{
    FinishQuietly();
    delete[] HashHead;
    delete[] HashChain;
    delete[] Symbols;
    delete LiteralDecoder;
    delete DistanceDecoder;
    delete[] Window;
}

void DeflateStream::BeforeDestruction()
{
    if (CanWrite && !Finished) {
        Finished = true;
        FinalBlock = true;
        Flush();
        BitStream::Flush();
    }
}

int32_t DeflateStream::Available()
{
    // Once the final block has been read out nothing is left, whatever
    // follows the compressed data in the wrapped stream.
    if (!CanWrite && State == 0 && FinalBlock && Pending == 0)
        return 0;
    return BitStream::Available() + static_cast<int32_t>(Pending);
}

void DeflateStream::Flush()
{
    while (CanWrite && (Pending > 0 || Holding || InBlock || FinalBlock)) {
        FlushRequest = true;
        Write(nullptr, 0);
    }
}

// ---------------------------------------------------------------- compressor

int32_t DeflateStream::Write(const void *Buffer, int32_t Count)
{
    if (!CanWrite)
        throw EInOutError(QStringLiteral("Stream not open for write"));
    const uint8_t *in = static_cast<const uint8_t *>(Buffer);
    int32_t left = std::max(Count, 0);
    while (left > 0 || FlushRequest) {
        const uint32_t n = std::min({uint32_t(left), uint32_t(MaxLookAhead) - Pending, WindowSize - PendingStart});
        if (n > 0) {
            std::memcpy(Window + PendingStart, in, n);
            in += n;
            left -= static_cast<int32_t>(n);
            Pending += n;
            PendingStart = static_cast<uint16_t>(PendingStart + n);
        }
        if (Pending > 257 || FlushRequest)
            compressBlock();
    }
    return Count;
}

void DeflateStream::compressBlock()
{
    if (!InBlock) {
        SymbolCount = 0;
        InBlock = true;
    }
    // Lazy matching: the match found at a position is held back until the
    // next position has been searched too; when that one is longer, the
    // held byte goes out as a literal and the longer match is held instead.
    while (Pending >= 258 || (FlushRequest && Pending >= 3)) {
        uint32_t distance = 0;
        uint32_t length = 2;
        if (!Holding || HeldLength < MaxLazyLength) {
            const int32_t chain = (Holding && HeldLength >= GoodLength) ? ChainLimit / 4 : ChainLimit;
            // Only a match longer than the held one can replace it.
            const int32_t toBeat = Holding ? static_cast<int32_t>(HeldLength) : 2;
            length = static_cast<uint32_t>(findMatch(distance, chain, toBeat));
            if (length == 3 && distance > TooFar)
                length = 2;
        }
        if (Holding && HeldLength >= 3 && length <= HeldLength) {
            addMatch(HeldLength, HeldDistance);
            consume(HeldLength - 1);  // its first byte is consumed already
            Holding = false;
        } else {
            if (Holding)
                addLiteral(Window[(WindowPos - 1) & WindowMask]);
            Holding = true;
            HeldLength = length;
            HeldDistance = distance;
            consume(1);
        }
        if (SymbolCount > SymbolBufferLimit) {
            writeBlock();
            return;
        }
    }
    if (FlushRequest) {
        if (Holding) {
            if (HeldLength >= 3) {
                addMatch(HeldLength, HeldDistance);
                consume(HeldLength - 1);
            } else {
                addLiteral(Window[(WindowPos - 1) & WindowMask]);
            }
            Holding = false;
        }
        while (Pending > 0) {
            addLiteral(Window[WindowPos]);
            consume(1);
        }
        writeBlock();
    }
}

int32_t DeflateStream::findMatch(uint32_t &distance, int32_t chainLimit, int32_t toBeat) const
{
    const uint32_t wp = WindowPos;
    const int32_t maxLength = static_cast<int32_t>(std::min<uint32_t>(258, Pending));
    const int32_t niceLength = std::min(NiceLength, maxLength);
    int32_t best = std::max(toBeat, 2);
    if (best >= maxLength)
        return best;
    // Near the end of the ring the bytes are compared one at a time with
    // wrapping indexes; elsewhere eight at a time straight from the window.
    const bool straight = wp + 258 <= WindowSize;
    const uint8_t *const window = Window;
    const uint32_t *const chain = HashChain;
    uint32_t stored = HashHead[tripleHash(window, wp)];
    for (int32_t k = chainLimit; k > 0 && stored != 0; --k, stored = chain[stored & WindowMask]) {
        // Offsets wrap after 4 GiB, so the distance (not the offset) says
        // when the chain has left the window.
        const uint32_t d = TotalIn - stored + 1;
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
        if (len > best) {
            best = len;
            distance = d;
            if (best >= niceLength)
                break;
        }
    }
    return best;
}

void DeflateStream::consume(uint32_t n)
{
    // Every byte with two more after it is entered under the hash of the
    // three bytes it starts, stored as its stream offset + 1 (0 = none).
    // The last one or two bytes before a flush have no triple and are left
    // out: they only lose a possible match source, never correctness.
    uint32_t insertable = Pending >= 2 ? std::min(n, Pending - 2) : 0;
    Pending -= n;
    n -= insertable;
    uint32_t *const head = HashHead;
    uint32_t *const chain = HashChain;
    for (; insertable > 0; --insertable) {
        const uint32_t h = tripleHash(Window, WindowPos);
        ++TotalIn;
        chain[TotalIn & WindowMask] = head[h];
        head[h] = TotalIn;
        WindowPos = static_cast<uint16_t>(WindowPos + 1);
    }
    WindowPos = static_cast<uint16_t>(WindowPos + n);
    TotalIn += n;
}

void DeflateStream::addLiteral(uint8_t byte)
{
    Symbols[SymbolCount++] = {byte, -1};
}

void DeflateStream::addMatch(uint32_t length, uint32_t distance)
{
    if (length <= 10) {
        Symbols[SymbolCount++] = {static_cast<uint16_t>(254 + length), -1};
    } else if (length == 258) {
        Symbols[SymbolCount++] = {285, -1};
    } else {
        const int32_t e = significantBits((length - 3) >> 3);
        const uint32_t rest = length - (4u << e) - 3;
        Symbols[SymbolCount++] = {static_cast<uint16_t>(261 + 4 * e + (rest >> e)), -1};
        Symbols[SymbolCount++] = {static_cast<uint16_t>(rest & ((1u << e) - 1)), static_cast<int16_t>(e)};
    }
    const uint32_t c = distance - 1;
    if (c <= 3) {
        Symbols[SymbolCount++] = {static_cast<uint16_t>(c), -2};
    } else {
        const int32_t e = significantBits(c >> 2);
        Symbols[SymbolCount++] = {static_cast<uint16_t>(2 * e + 2 + ((c >> e) & 1)), -2};
        Symbols[SymbolCount++] = {static_cast<uint16_t>(c & ((1u << e) - 1)), static_cast<int16_t>(e)};
    }
}

void DeflateStream::writeBlock()
{
    // Every symbol entry costs at most 15 bits; the block header with its
    // code length tables stays well under 1 KiB.
    const size_t bound = size_t(SymbolCount + 1) * 2 + 1024;
    if (BlockBytes.size() < bound)
        BlockBytes.resize(bound);
    BitSink sink(BlockBytes.data(), BitBuffer, BitCount);
    const bool last = Pending == 0 && !Holding && FinalBlock;
    if (last)
        FinalBlock = false;
    sink.put(last ? 1 : 0, 1);
    sink.put(2, 2);

    Symbols[SymbolCount++] = {256, -1};
    uint32_t literalFrequencies[288] = {};
    uint32_t distanceFrequencies[32] = {};
    for (int32_t i = 0; i < SymbolCount; ++i) {
        if (Symbols[i].Kind == -1)
            ++literalFrequencies[Symbols[i].Value];
        else if (Symbols[i].Kind == -2)
            ++distanceFrequencies[Symbols[i].Value];
    }
    BuildOptimalCodes(LiteralEncoder, literalFrequencies, 15);
    BuildOptimalCodes(DistanceEncoder, distanceFrequencies, 15);

    int32_t hlit = 257;
    for (int32_t s = 285; s >= 0; --s)
        if (LiteralEncoder.Codes[s].Length > 0) {
            hlit = std::max(hlit, s + 1);
            break;
        }
    int32_t hdist = 1;
    for (int32_t s = 29; s >= 0; --s)
        if (DistanceEncoder.Codes[s].Length > 0) {
            hdist = s + 1;
            break;
        }

    // Run-length code the literal and distance code lengths as one sequence.
    uint8_t lengths[286 + 30];
    for (int32_t s = 0; s < hlit; ++s)
        lengths[s] = static_cast<uint8_t>(LiteralEncoder.Codes[s].Length);
    for (int32_t s = 0; s < hdist; ++s)
        lengths[hlit + s] = static_cast<uint8_t>(DistanceEncoder.Codes[s].Length);
    const int32_t total = hlit + hdist;
    struct Item
    {
        uint8_t symbol;
        uint8_t Extra;
    };
    std::vector<Item> items;
    items.reserve(total);
    for (int32_t i = 0; i < total;) {
        const uint8_t value = lengths[i];
        int32_t run = 1;
        while (i + run < total && lengths[i + run] == value)
            ++run;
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
    InitEncoder(lengthEncoder, 19);
    BuildOptimalCodes(lengthEncoder, lengthFrequencies, 7);
    int32_t hclen = 1;
    for (int32_t p = 18; p >= 1; --p)
        if (lengthEncoder.Codes[CodeLengthOrder[p]].Length > 0) {
            hclen = p + 1;
            break;
        }
    hclen = std::max(hclen, 4);

    sink.put(static_cast<uint32_t>(hlit - 257), 5);
    sink.put(static_cast<uint32_t>(hdist - 1), 5);
    sink.put(static_cast<uint32_t>(hclen - 4), 4);
    for (int32_t p = 0; p < hclen; ++p)
        sink.put(lengthEncoder.Codes[CodeLengthOrder[p]].Length, 3);
    for (const Item &item : items) {
        sink.put(lengthEncoder.Codes[item.symbol]);
        if (item.symbol == 16)
            sink.put(item.Extra, 2);
        else if (item.symbol == 17)
            sink.put(item.Extra, 3);
        else if (item.symbol == 18)
            sink.put(item.Extra, 7);
    }
    for (int32_t i = 0; i < SymbolCount; ++i) {
        const TSymbolEntry &entry = Symbols[i];
        if (entry.Kind == -1)
            sink.put(LiteralEncoder.Codes[entry.Value]);
        else if (entry.Kind == -2)
            sink.put(DistanceEncoder.Codes[entry.Value]);
        else
            sink.put(entry.Value, static_cast<uint32_t>(entry.Kind));
    }
    sink.settle();
    BitBuffer = static_cast<uint8_t>(sink.Acc);
    BitCount = sink.Count;
    InBlock = false;
    FlushRequest = false;
    SymbolCount = 0;
    if (sink.size() > 0) {
        const int32_t size = sink.size();
        const int32_t taken = Stream->Write(BlockBytes.data(), size);
        if (taken != size)
            throw EInOutError(QStringLiteral("Error writing to stream - %1").arg(QStringLiteral("compressed data not taken")));
    }
}

// -------------------------------------------------------------- decompressor

void DeflateStream::attachView()
{
    if (BufferedSource && BufferedSource->ReadBuffer) {
        ViewStart = ViewPtr = reinterpret_cast<const uint8_t *>(BufferedSource->ReadBuffer) + BufferedSource->ReadPos;
        ViewEnd = reinterpret_cast<const uint8_t *>(BufferedSource->ReadBuffer) + BufferedSource->ReadCount;
    } else if (BlockSource) {
        ViewStart = ViewPtr = static_cast<const uint8_t *>(BlockSource->Data) + BlockSource->Position;
        ViewEnd = static_cast<const uint8_t *>(BlockSource->Data) + BlockSource->Size;
    } else {
        ViewStart = ViewPtr = ViewEnd = nullptr;
    }
}

void DeflateStream::commitView()
{
    if (!ViewStart)
        return;
    const int32_t taken = static_cast<int32_t>(ViewPtr - ViewStart);
    if (BufferedSource)
        BufferedSource->ReadPos += taken;
    else if (BlockSource)
        BlockSource->Position += taken;
    ViewStart = ViewPtr;
}

void DeflateStream::beginInput()
{
    if (BitPos > 0 && BitPos < 8) {
        InBits = BitBuffer >> BitPos;
        InBitCount = 8 - BitPos;
    } else {
        InBits = 0;
        InBitCount = 0;
    }
    attachView();
}

void DeflateStream::endInput()
{
    // Whole bytes fetched ahead go back to the wrapped stream: it must see
    // nothing taken beyond the byte that holds the last bit used.
    const int32_t ahead = InBitCount >> 3;
    DIAGRAM_ASSERT(ahead <= ViewPtr - ViewStart, "Deflate");
    ViewPtr -= ahead;
    InBitCount -= 8 * ahead;
    InBits &= (uint64_t(1) << InBitCount) - 1;
    commitView();
    ViewStart = ViewPtr = ViewEnd = nullptr;
    if (InBitCount == 0) {
        BitPos = 0;
        BitBuffer = 0;
    } else {
        BitPos = 8 - InBitCount;
        BitBuffer = static_cast<uint8_t>(InBits << BitPos);
    }
}

void DeflateStream::fetchByte()
{
    if (ViewPtr < ViewEnd) {
        InBits |= uint64_t(*ViewPtr++) << InBitCount;
        InBitCount += 8;
        return;
    }
    commitView();
    uint8_t b = 0;
    if (Stream->Read(&b, 1) != 1)
        truncatedData();
    InBits |= uint64_t(b) << InBitCount;
    InBitCount += 8;
    attachView();
}

void DeflateStream::need(int n)
{
    if (InBitCount >= n)
        return;
    if (ViewEnd - ViewPtr >= 8) {
        uint64_t word;
        std::memcpy(&word, ViewPtr, 8);
        const int bytes = (63 - InBitCount) >> 3;
        InBits |= word << InBitCount;
        ViewPtr += bytes;
        InBitCount += 8 * bytes;
        InBits &= (uint64_t(1) << InBitCount) - 1;
        return;
    }
    while (InBitCount < n)
        fetchByte();
}

uint32_t DeflateStream::takeBits(int n)
{
    if (n == 0)
        return 0;
    need(n);
    const uint32_t value = static_cast<uint32_t>(InBits & ((uint64_t(1) << n) - 1));
    InBits >>= n;
    InBitCount -= n;
    return value;
}

int32_t DeflateStream::decodeSymbol(const HuffmanDecoder &decoder)
{
    if (InBitCount < 15 && ViewEnd - ViewPtr >= 8)
        need(64);
    for (;;) {
        const uint32_t entry = decoder.Fast[InBits & FastMask];
        const uint32_t kind = entry >> 24;
        const int32_t bits = static_cast<int32_t>((entry >> 16) & 0xFF);
        if (kind == HuffmanFastLeaf) {
            if (bits <= InBitCount) {
                InBits >>= bits;
                InBitCount -= bits;
                return static_cast<int32_t>(entry & 0xFFFF);
            }
        } else if (kind == HuffmanFastInvalid) {
            if (bits <= InBitCount)
                InvalidHuffmanCode();
        } else if (InBitCount >= HuffmanFastBits) {
            InBits >>= HuffmanFastBits;
            InBitCount -= HuffmanFastBits;
            uint32_t node = entry & 0xFFFF;
            for (;;) {
                if (InBitCount == 0)
                    fetchByte();
                const uint32_t bit = InBits & 1;
                InBits >>= 1;
                --InBitCount;
                const uint16_t child = bit ? decoder.Nodes[node].One : decoder.Nodes[node].Zero;
                if (child > decoder.LastNode)
                    InvalidHuffmanCode();
                if (child <= decoder.MaxSymbol)
                    return child;
                node = child;
            }
        }
        fetchByte();
    }
}

void DeflateStream::readBlockHeader()
{
    FinalBlock = takeBits(1) != 0;
    const uint32_t type = takeBits(2);
    switch (type) {
    case 0:
        readStored();
        break;
    case 1: {
        HuffmanEncoder encoder;
        InitEncoder(encoder, 288);
        MakeFixedLiteralCodes(encoder);
        BuildDecoderTree(*LiteralDecoder, encoder);
        InitEncoder(encoder, 32);
        MakeFixedLengthCodes(encoder, 5);
        BuildDecoderTree(*DistanceDecoder, encoder);
        InBlock = true;
        State = 2;
        break;
    }
    case 2:
        readDynamicTables();
        InBlock = true;
        State = 2;
        break;
    default:
        dataError();
    }
}

void DeflateStream::readDynamicTables()
{
    const int32_t hlit = static_cast<int32_t>(takeBits(5)) + 257;
    const int32_t hdist = static_cast<int32_t>(takeBits(5)) + 1;
    const int32_t hclen = static_cast<int32_t>(takeBits(4)) + 4;
    if (hlit > 286)
        dataError("too many length codes");
    uint8_t codeLengthLengths[19] = {};
    for (int32_t i = 0; i < hclen; ++i)
        codeLengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(takeBits(3));
    HuffmanDecoder lengthDecoder;
    InitDecoder(lengthDecoder, 19);
    BuildDecoder(lengthDecoder, codeLengthLengths, 7);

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
        if (repeat > total - n)
            dataError("length repeat past the end");
        std::memset(lengths + n, value, static_cast<size_t>(repeat));
        n += repeat;
    }
    uint8_t distanceLengths[32] = {};
    std::memcpy(distanceLengths, lengths + hlit, static_cast<size_t>(hdist));
    BuildDecoder(*DistanceDecoder, distanceLengths, 15);
    uint8_t literalLengths[288] = {};
    std::memcpy(literalLengths, lengths, static_cast<size_t>(hlit));
    BuildDecoder(*LiteralDecoder, literalLengths, 15);
}

void DeflateStream::readStored()
{
    // Back to a byte boundary: bytes fetched ahead return to the wrapped
    // stream and the rest of the current byte is dropped.
    const int32_t ahead = InBitCount >> 3;
    DIAGRAM_ASSERT(ahead <= ViewPtr - ViewStart, "Deflate");
    ViewPtr -= ahead;
    InBits = 0;
    InBitCount = 0;
    commitView();
    uint8_t header[4];
    if (Stream->Read(header, 4) != 4)
        truncatedData();
    const uint32_t len = header[0] | (uint32_t(header[1]) << 8);
    const uint32_t nlen = header[2] | (uint32_t(header[3]) << 8);
    if ((len ^ 0xFFFF) != nlen)
        dataError();
    Pending = len;
    PendingStart = WindowPos;
    const uint32_t first = std::min(len, WindowSize - WindowPos);
    if (first > 0 && Stream->Read(Window + WindowPos, static_cast<int32_t>(first)) != static_cast<int32_t>(first))
        truncatedData();
    if (len > first && Stream->Read(Window, static_cast<int32_t>(len - first)) != static_cast<int32_t>(len - first))
        truncatedData();
    WindowPos = static_cast<uint16_t>(WindowPos + len);
    TotalOut += len;
    InBlock = false;
    State = 1;
    attachView();
}

int32_t DeflateStream::Read(void *Buffer, int32_t Count)
{
    CanWrite = false;
    if (Count <= 0)
        return 0;
    // A stream made for compressing has no decoder tables to read with.
    if (!LiteralDecoder)
        throw EInOutError(QStringLiteral("Stream not open for read"));
    uint8_t *out = static_cast<uint8_t *>(Buffer);
    int32_t delivered = 0;
    beginInput();
    try {
        while (delivered < Count) {
            if (State == 1) {
                const uint32_t n = std::min({uint32_t(Count - delivered), Pending, WindowSize - PendingStart});
                std::memcpy(out + delivered, Window + PendingStart, n);
                delivered += static_cast<int32_t>(n);
                PendingStart = static_cast<uint16_t>(PendingStart + n);
                Pending -= n;
                if (Pending == 0)
                    State = InBlock ? 2 : 0;
                continue;
            }
            if (State == 0) {
                if (FinalBlock) {
                    if (Strict)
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
                const HuffmanDecoder &lit = *LiteralDecoder;
                const HuffmanDecoder &dist = *DistanceDecoder;
                uint8_t *const window = Window;
                uint64_t bits = InBits;
                int nbits = InBitCount;
                const uint8_t *ptr = ViewPtr;
                const uint8_t *const end = ViewEnd;
                uint32_t wp = WindowPos;
                uint64_t totalOut = TotalOut;
                int32_t done = delivered;
                bool endOfBlock = false;

                auto walk = [&](const HuffmanDecoder &d, uint32_t entry) -> uint32_t {
                    const uint32_t kind = entry >> 24;
                    if (kind == HuffmanFastInvalid)
                        InvalidHuffmanCode();
                    bits >>= HuffmanFastBits;
                    nbits -= HuffmanFastBits;
                    uint32_t node = entry & 0xFFFF;
                    for (;;) {
                        const uint16_t child = (bits & 1) ? d.Nodes[node].One : d.Nodes[node].Zero;
                        bits >>= 1;
                        --nbits;
                        if (child > d.LastNode)
                            InvalidHuffmanCode();
                        if (child <= d.MaxSymbol)
                            return child;
                        node = child;
                    }
                };
                // One symbol: short codes straight from the fast table, longer
                // ones by walking the tree.
                auto decode = [&](const HuffmanDecoder &d) -> uint32_t {
                    const uint32_t entry = d.Fast[bits & FastMask];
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
                InBits = bits;
                InBitCount = nbits;
                ViewPtr = ptr;
                WindowPos = static_cast<uint16_t>(wp);
                TotalOut = totalOut;
                delivered = done;
                if (endOfBlock) {
                    State = 0;
                    continue;
                }
            }
            if (delivered >= Count)
                break;

            // One symbol at a time, fetching only the bytes it needs.
            const int32_t symbol = decodeSymbol(*LiteralDecoder);
            if (symbol < 256) {
                Window[WindowPos] = static_cast<uint8_t>(symbol);
                WindowPos = static_cast<uint16_t>(WindowPos + 1);
                out[delivered++] = static_cast<uint8_t>(symbol);
                ++TotalOut;
                continue;
            }
            if (symbol == 256) {
                State = 0;
                continue;
            }
            if (symbol > 285)
                dataError();
            const uint32_t length = LengthBase[symbol - 257] + takeBits(LengthExtra[symbol - 257]);
            const uint32_t dsym = static_cast<uint32_t>(decodeSymbol(*DistanceDecoder));
            const uint32_t distance = distanceOf(dsym, takeBits(static_cast<int>(distanceExtraBits(dsym))));
            if (distance > TotalOut)
                dataError("distance too far back");
            const uint32_t src = (WindowPos - distance) & WindowMask;
            for (uint32_t i = 0; i < length; ++i)
                Window[(WindowPos + i) & WindowMask] = Window[(src + i) & WindowMask];
            Pending = length;
            PendingStart = WindowPos;
            WindowPos = static_cast<uint16_t>(WindowPos + length);
            TotalOut += length;
            State = 1;
        }
    } catch (...) {
        try {
            endInput();
        } catch (...) {
        }
        throw;
    }
    endInput();
    return delivered;
}

} // namespace diagram
