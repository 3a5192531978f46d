#include "codecs/streams/huffman.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace diagram {

namespace {

uint32_t reverseBits(uint32_t code, uint32_t length)
{
    uint32_t r = 0;
    for (uint32_t i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

[[noreturn]] void huffmanCodeSetError(const char *detail)
{
    throw Exception(QStringLiteral("Error in compressed data: ") + QString::fromLatin1(detail));
}

void fillFastTable(HuffmanDecoder &d)
{
    for (uint32_t index = 0; index < (1u << HuffmanFastBits); ++index) {
        uint32_t node = static_cast<uint32_t>(d.Root);
        uint32_t entry = 0;
        int32_t depth = 0;
        for (;;) {
            if (depth == HuffmanFastBits) {
                entry = node | (uint32_t(depth) << 16) | (HuffmanFastNode << 24);
                break;
            }
            const uint32_t bit = (index >> depth) & 1;
            const uint16_t child = bit ? d.Nodes[node].One : d.Nodes[node].Zero;
            ++depth;
            if (child == HuffmanEmpty || child > d.LastNode) {
                entry = (uint32_t(depth) << 16) | (HuffmanFastInvalid << 24);
                break;
            }
            if (child <= d.MaxSymbol) {
                entry = child | (uint32_t(depth) << 16) | (HuffmanFastLeaf << 24);
                break;
            }
            node = child;
        }
        d.Fast[index] = entry;
    }
}

} // namespace

void InvalidHuffmanCode()
{
    throw EAssertionFailed(QStringLiteral("Invalid Huffman code (Huffman)"));
}

void InitEncoder(HuffmanEncoder &Encoder, int32_t SymbolCount)
{
    DIAGRAM_ASSERT(SymbolCount > 0 && SymbolCount <= HuffmanMaxSymbols, "Huffman");
    Encoder.MaxSymbol = SymbolCount - 1;
}

void InitDecoder(HuffmanDecoder &Decoder, int32_t SymbolCount)
{
    DIAGRAM_ASSERT(SymbolCount > 0 && SymbolCount <= HuffmanMaxSymbols, "Huffman");
    Decoder.MaxSymbol = SymbolCount - 1;
}

bool MakeCodesFromLengths(HuffmanEncoder &Encoder, const uint8_t *Lengths, int32_t MaxLength)
{
    DIAGRAM_ASSERT(MaxLength >= 1 && MaxLength <= 31, "Huffman");
    const int32_t n = Encoder.MaxSymbol + 1;
    uint32_t count[32] = {};
    for (int32_t s = 0; s < n; ++s) {
        if (Lengths[s] > MaxLength)
            return false;
        ++count[Lengths[s]];
    }
    count[0] = 0;
    // Kraft: the codes of every length must fit in what the shorter ones left.
    int64_t left = 1;
    for (int32_t len = 1; len <= MaxLength; ++len) {
        left = left * 2 - count[len];
        if (left < 0)
            return false;
    }
    uint32_t next[32] = {};
    uint32_t code = 0;
    for (int32_t len = 1; len <= MaxLength; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int32_t s = 0; s < n; ++s) {
        const uint32_t len = Lengths[s];
        Encoder.Codes[s].Length = len;
        Encoder.Codes[s].Code = len ? reverseBits(next[len]++, len) : 0;
    }
    return true;
}

void MakeFixedLengthCodes(HuffmanEncoder &Encoder, int32_t Length)
{
    for (int32_t s = 0; s <= Encoder.MaxSymbol; ++s) {
        Encoder.Codes[s].Length = static_cast<uint32_t>(Length);
        Encoder.Codes[s].Code = reverseBits(static_cast<uint32_t>(s), static_cast<uint32_t>(Length));
    }
}

void MakeFixedLiteralCodes(HuffmanEncoder &Encoder)
{
    for (int32_t s = 0; s <= Encoder.MaxSymbol; ++s) {
        uint32_t code = 0, length = 0;
        if (s <= 143) {
            code = 48 + s;
            length = 8;
        } else if (s <= 255) {
            code = 400 + (s - 144);
            length = 9;
        } else if (s <= 279) {
            code = s - 256;
            length = 7;
        } else if (s <= 285) {
            code = 192 + (s - 280);
            length = 8;
        }
        Encoder.Codes[s].Length = length;
        Encoder.Codes[s].Code = reverseBits(code, length);
    }
}

void BuildOptimalCodes(HuffmanEncoder &Encoder, uint32_t *Frequencies, int32_t MaxLength)
{
    const int32_t n = Encoder.MaxSymbol + 1;
    DIAGRAM_ASSERT(n >= 1 && MaxLength >= 1 && MaxLength <= 16, "Huffman");
    // 1. Every symbol alone in its chain, at depth 0.
    std::vector<int32_t> depth(n, 0);
    std::vector<int32_t> next(n, -1);
    for (int32_t s = 0; s < n; ++s)
        Encoder.Codes[s] = {0, 0};

    // 2. Merge the two smallest nonzero frequencies until one is left; ties
    // go to the higher symbol number.
    for (;;) {
        int32_t a = -1, b = -1;
        for (int32_t s = 0; s < n; ++s) {
            const uint32_t f = Frequencies[s];
            if (f == 0)
                continue;
            if (a < 0 || f <= Frequencies[a]) {
                b = a;
                a = s;
            } else if (b < 0 || f <= Frequencies[b]) {
                b = s;
            }
        }
        if (a < 0)
            return; // nothing used: no codes at all
        if (b < 0) {
            if (depth[a] == 0)
                depth[a] = 1;
            break;
        }
        Frequencies[a] += Frequencies[b];
        Frequencies[b] = 0;
        int32_t s = a;
        for (;;) {
            ++depth[s];
            if (next[s] < 0)
                break;
            s = next[s];
        }
        next[s] = b;
        for (int32_t t = b; t >= 0; t = next[t])
            ++depth[t];
    }

    // 3. Symbols per depth.
    int32_t maxDepth = 0;
    for (int32_t s = 0; s < n; ++s)
        maxDepth = std::max(maxDepth, depth[s]);
    const int32_t top = std::max(2 * MaxLength, maxDepth);
    std::vector<int32_t> bits(top + 2, 0);
    for (int32_t s = 0; s < n; ++s)
        if (depth[s] > 0)
            ++bits[depth[s]];

    // 4. Limit the lengths to MaxLength (JPEG's Adjust_BITS).
    for (int32_t i = top; i > MaxLength; --i) {
        while (bits[i] > 0) {
            int32_t j = i - 2;
            while (j > 0 && bits[j] == 0)
                --j;
            DIAGRAM_ASSERT(j > 0, "Huffman");
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }

    // 5. Symbols by depth, then by number; 6. lengths from the adjusted counts.
    std::vector<int32_t> order;
    order.reserve(n);
    for (int32_t d = 1; d <= maxDepth; ++d)
        for (int32_t s = 0; s < n; ++s)
            if (depth[s] == d)
                order.push_back(s);
    uint8_t lengths[HuffmanMaxSymbols] = {};
    size_t k = 0;
    for (int32_t len = 1; len <= MaxLength; ++len)
        for (int32_t c = 0; c < bits[len] && k < order.size(); ++c)
            lengths[order[k++]] = static_cast<uint8_t>(len);

    // 7.-9. The codes handed out along the list and then put in symbol order
    // within each length are exactly the canonical codes of these lengths.
    MakeCodesFromLengths(Encoder, lengths, MaxLength);
}

void BuildDecoderTree(HuffmanDecoder &Decoder, const HuffmanEncoder &Encoder)
{
    const int32_t maxSymbol = Encoder.MaxSymbol;
    Decoder.MaxSymbol = maxSymbol;
    Decoder.Root = Decoder.LastNode = maxSymbol + 1;
    for (int32_t i = maxSymbol + 1; i <= 2 * maxSymbol + 1 && i < HuffmanMaxNodes; ++i)
        Decoder.Nodes[i] = {HuffmanEmpty, HuffmanEmpty, HuffmanEmpty};
    for (int32_t s = 0; s <= maxSymbol; ++s) {
        const uint32_t length = Encoder.Codes[s].Length;
        if (length == 0) {
            Decoder.Nodes[s].Parent = HuffmanEmpty;
            continue;
        }
        uint32_t code = Encoder.Codes[s].Code;
        int32_t node = Decoder.Root;
        for (uint32_t i = 0; i + 1 < length; ++i) {
            uint16_t &child = (code & 1) ? Decoder.Nodes[node].One : Decoder.Nodes[node].Zero;
            code >>= 1;
            if (child == HuffmanEmpty) {
                // Codes built from valid lengths never need more nodes than
                // the array has; an incomplete set with long codes might.
                if (Decoder.LastNode + 1 >= HuffmanMaxNodes)
                    huffmanCodeSetError("code set too large");
                const int32_t fresh = ++Decoder.LastNode;
                Decoder.Nodes[fresh] = {HuffmanEmpty, HuffmanEmpty, static_cast<uint16_t>(node)};
                child = static_cast<uint16_t>(fresh);
            } else if (child <= maxSymbol) {
                huffmanCodeSetError("code set not prefix-free");
            }
            node = child;
        }
        uint16_t &leaf = (code & 1) ? Decoder.Nodes[node].One : Decoder.Nodes[node].Zero;
        if (leaf != HuffmanEmpty)
            huffmanCodeSetError("code set not prefix-free");
        leaf = static_cast<uint16_t>(s);
        Decoder.Nodes[s].Parent = static_cast<uint16_t>(node);
    }
    fillFastTable(Decoder);
}

void BuildDecoder(HuffmanDecoder &Decoder, const uint8_t *Lengths, int32_t MaxLength)
{
    HuffmanEncoder encoder;
    InitEncoder(encoder, Decoder.MaxSymbol + 1);
    if (!MakeCodesFromLengths(encoder, Lengths, MaxLength))
        huffmanCodeSetError("over-subscribed code lengths");
    BuildDecoderTree(Decoder, encoder);
}

int32_t HuffmanBitStream::ReadSymbol(const HuffmanDecoder &Decoder)
{
    int32_t node = Decoder.Root;
    for (;;) {
        const uint16_t child = ReadBit() ? Decoder.Nodes[node].One : Decoder.Nodes[node].Zero;
        if (child > Decoder.LastNode)
            InvalidHuffmanCode();
        if (child <= Decoder.MaxSymbol)
            return child;
        node = child;
    }
}

} // namespace diagram
