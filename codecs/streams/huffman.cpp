/*
 * Builds canonical Huffman codes from code lengths or symbol frequencies, and turns them into
 * decoding tables. The init functions set maxSymbol, which bounds the loops of the builders, so
 * they must run first. buildDecoder goes from lengths through a temporary encoder to a node tree,
 * from which the fast lookup table is then filled. buildOptimalCodes reduces frequencies to
 * limited lengths and ends in the same canonical numbering. readSymbol uses the tree alone, one
 * bit at a time.
 */
#include "codecs/streams/huffman.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {

// Takes bits off the low end of code and pushes them into r, so 110 with length 3 becomes 011.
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

// Sets every entry whose first `depth` bits are `prefix`.
void setFastEntries(HuffmanDecoder &d, uint32_t prefix, int32_t depth, uint32_t entry)
{
    // The first bits read are the low bits of the index, so matching entries lie 1 << depth apart:
    // prefix 1 at depth 9 sets entries 1 and 513.
    for (uint32_t index = prefix; index < (1u << HuffmanFastBits); index += 1u << depth)
        d.fast[index] = entry;
}

// Walks the tree below `node`, reached by the `depth` bits of `prefix`, to
// HuffmanFastBits deep: each node is visited once and each entry set once,
// so a block's tables cost the same few microseconds however small it is.
void fillFastEntries(HuffmanDecoder &d, uint32_t node, int32_t depth, uint32_t prefix)
{
    for (uint32_t bit = 0; bit < 2; ++bit) {
        const uint16_t child = bit ? d.nodes[node].One : d.nodes[node].zero;
        const int32_t childDepth = depth + 1;
        // Each later bit goes above the earlier ones, matching the order in which a reader meets
        // them.
        const uint32_t childPrefix = prefix | (bit << depth);
        // A dead end also fills its whole range, so that no entry keeps a value from an earlier
        // code set.
        if (child == HuffmanEmpty || child > d.lastNode)
            setFastEntries(d, childPrefix, childDepth, (uint32_t(childDepth) << 16) | (HuffmanFastInvalid << 24));
        else if (child <= d.maxSymbol)
            setFastEntries(d, childPrefix, childDepth,
                           child | (uint32_t(childDepth) << 16) | (HuffmanFastLeaf << 24));
        else if (childDepth == HuffmanFastBits)
            d.fast[childPrefix] = child | (uint32_t(childDepth) << 16) | (HuffmanFastNode << 24);
        else
            fillFastEntries(d, child, childDepth, childPrefix);
    }
}

void fillFastTable(HuffmanDecoder &d) { fillFastEntries(d, uint32_t(d.Root), 0, 0); }

} // namespace

void invalidHuffmanCode()
{
    throw EAssertionFailed(QStringLiteral("Invalid Huffman code (Huffman)"));
}

void initEncoder(HuffmanEncoder &encoder, int32_t symbolCount)
{
    DIAGRAM_ASSERT(symbolCount > 0 && symbolCount <= HuffmanMaxSymbols, "Huffman");
    encoder.maxSymbol = symbolCount - 1;
}

void initDecoder(HuffmanDecoder &decoder, int32_t symbolCount)
{
    DIAGRAM_ASSERT(symbolCount > 0 && symbolCount <= HuffmanMaxSymbols, "Huffman");
    decoder.maxSymbol = symbolCount - 1;
}

bool makeCodesFromLengths(HuffmanEncoder &encoder, const uint8_t *lengths, int32_t MaxLength)
{
    DIAGRAM_ASSERT(MaxLength >= 1 && MaxLength <= 31, "Huffman");
    const int32_t n = encoder.maxSymbol + 1;
    uint32_t count[32] = {};
    // lengths must hold one entry per symbol. On a false return the encoder's codes are still
    // untouched.
    for (int32_t s = 0; s < n; ++s) {
        if (lengths[s] > MaxLength)
            return false;
        ++count[lengths[s]];
    }
    // Symbols without a code must not push up the first code of length 1.
    count[0] = 0;
    // Kraft: the codes of every length must fit in what the shorter ones left.
    int64_t left = 1;
    // Lengths 1, 2, 2 leave 1 and then 0, an exact fit; three codes of length 1 give -1 and fail.
    // A positive rest, an incomplete set, is accepted. Up to 31 doublings need the 64-bit type.
    for (int32_t len = 1; len <= MaxLength; ++len) {
        left = left * 2 - count[len];
        if (left < 0)
            return false;
    }
    uint32_t next[32] = {};
    uint32_t code = 0;
    // Finds the first code of each length. Lengths 1, 3, 2, 3 give first codes 0, 10 and 110, so
    // the symbols get 0, 110, 10 and 111 before reversal.
    for (int32_t len = 1; len <= MaxLength; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int32_t s = 0; s < n; ++s) {
        const uint32_t len = lengths[s];
        encoder.codes[s].length = len;
        // The increment hands out consecutive codes in symbol order, which a decoder given only
        // the lengths relies on.
        encoder.codes[s].Code = len ? reverseBits(next[len]++, len) : 0;
    }
    return true;
}

void makeFixedLengthCodes(HuffmanEncoder &encoder, int32_t length)
{
    // With length 5, symbol 3 is 00011 and is stored as 11000, which is 24.
    for (int32_t s = 0; s <= encoder.maxSymbol; ++s) {
        encoder.codes[s].length = static_cast<uint32_t>(length);
        encoder.codes[s].Code = reverseBits(static_cast<uint32_t>(s), static_cast<uint32_t>(length));
    }
}

void makeFixedLiteralCodes(HuffmanEncoder &encoder)
{
    for (int32_t s = 0; s <= encoder.maxSymbol; ++s) {
        // Symbols above 285 keep length 0. In a tree built from these codes the unused 8-bit
        // patterns 198 and 199 are therefore empty branches, which readSymbol rejects.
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
        encoder.codes[s].length = length;
        encoder.codes[s].Code = reverseBits(code, length);
    }
}

void buildOptimalCodes(HuffmanEncoder &encoder, uint32_t *frequencies, int32_t MaxLength)
{
    const int32_t n = encoder.maxSymbol + 1;
    DIAGRAM_ASSERT(n >= 1 && MaxLength >= 1 && MaxLength <= 16, "Huffman");
    // 1. Every symbol alone in its chain, at depth 0.
    std::vector<int32_t> depth(n, 0);
    // next links the symbols of one subtree into a chain headed by the symbol that carries the
    // subtree's weight; -1 ends it.
    std::vector<int32_t> next(n, -1);
    for (int32_t s = 0; s < n; ++s)
        encoder.codes[s] = {0, 0};

    // 2. Merge the two smallest nonzero frequencies until one is left; ties
    // go to the higher symbol number.
    for (;;) {
        // a becomes the smallest and b the second smallest. Frequencies 5, 2, 2 give a = 2 and b =
        // 1, because <= lets the later symbol win.
        int32_t a = -1, b = -1;
        for (int32_t s = 0; s < n; ++s) {
            const uint32_t f = frequencies[s];
            if (f == 0)
                continue;
            if (a < 0 || f <= frequencies[a]) {
                b = a;
                a = s;
            } else if (b < 0 || f <= frequencies[b]) {
                b = s;
            }
        }
        if (a < 0)
            return; // nothing used: no codes at all
        // One weight left means the tree is complete. A lone symbol was never merged and gets
        // length 1, since length 0 would mean that it has no code.
        if (b < 0) {
            if (depth[a] == 0)
                depth[a] = 1;
            break;
        }
        // a now stands for both subtrees, and the zero takes b out of later scans. Weights are
        // added in 32 bits, so the total of all frequencies must fit.
        frequencies[a] += frequencies[b];
        frequencies[b] = 0;
        int32_t s = a;
        // Every symbol under the new parent sinks one level. The first loop also finds the tail of
        // a's chain, where b's chain is then joined; joining earlier would count b's symbols
        // twice.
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
        // Two codes of length i go: one moves up to i - 1, the other pairs with a shorter code
        // pushed down from j to j + 1. The number of codes and the exact fit are kept. With
        // MaxLength 3, depths 1, 2, 3, 4, 4 become lengths 1, 3, 3, 3, 3.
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
    // Sorting by the depth before limiting keeps the shortest codes for the most frequent symbols.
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
    makeCodesFromLengths(encoder, lengths, MaxLength);
}

void buildDecoderTree(HuffmanDecoder &decoder, const HuffmanEncoder &encoder)
{
    const int32_t maxSymbol = encoder.maxSymbol;
    decoder.maxSymbol = maxSymbol;
    // Numbers up to maxSymbol are leaves and higher ones inner nodes, so one comparison tells them
    // apart. With maxSymbol 3 the root is node 4.
    decoder.Root = decoder.lastNode = maxSymbol + 1;
    for (int32_t i = maxSymbol + 1; i <= 2 * maxSymbol + 1 && i < HuffmanMaxNodes; ++i)
        decoder.nodes[i] = {HuffmanEmpty, HuffmanEmpty, HuffmanEmpty};
    for (int32_t s = 0; s <= maxSymbol; ++s) {
        const uint32_t length = encoder.codes[s].length;
        if (length == 0) {
            decoder.nodes[s].parent = HuffmanEmpty;
            continue;
        }
        uint32_t code = encoder.codes[s].Code;
        int32_t node = decoder.Root;
        // Follows all bits but the last, lowest stored bit first, and adds missing inner nodes on
        // the way. The last bit selects the slot for the leaf.
        for (uint32_t i = 0; i + 1 < length; ++i) {
            uint16_t &child = (code & 1) ? decoder.nodes[node].One : decoder.nodes[node].zero;
            code >>= 1;
            if (child == HuffmanEmpty) {
                // Codes built from valid lengths never need more nodes than
                // the array has; an incomplete set with long codes might.
                if (decoder.lastNode + 1 >= HuffmanMaxNodes)
                    huffmanCodeSetError("code set too large");
                const int32_t fresh = ++decoder.lastNode;
                decoder.nodes[fresh] = {HuffmanEmpty, HuffmanEmpty, static_cast<uint16_t>(node)};
                child = static_cast<uint16_t>(fresh);
            } else if (child <= maxSymbol) {
                huffmanCodeSetError("code set not prefix-free");
            }
            node = child;
        }
        uint16_t &leaf = (code & 1) ? decoder.nodes[node].One : decoder.nodes[node].zero;
        // The slot holds either another symbol with the same code or an inner node of a longer
        // code that starts with this one.
        if (leaf != HuffmanEmpty)
            huffmanCodeSetError("code set not prefix-free");
        leaf = static_cast<uint16_t>(s);
        decoder.nodes[s].parent = static_cast<uint16_t>(node);
    }
    // The table copies what the finished tree says, so it must be filled last and again after any
    // change to the tree.
    fillFastTable(decoder);
}

void buildDecoder(HuffmanDecoder &decoder, const uint8_t *lengths, int32_t MaxLength)
{
    // decoder.maxSymbol must already be set, as it tells how many lengths are read. Incomplete
    // sets pass and leave empty branches.
    HuffmanEncoder encoder;
    initEncoder(encoder, decoder.maxSymbol + 1);
    if (!makeCodesFromLengths(encoder, lengths, MaxLength))
        huffmanCodeSetError("over-subscribed code lengths");
    buildDecoderTree(decoder, encoder);
}

int32_t HuffmanBitStream::readSymbol(const HuffmanDecoder &decoder)
{
    int32_t node = decoder.Root;
    for (;;) {
        const uint16_t child = readBit() ? decoder.nodes[node].One : decoder.nodes[node].zero;
        // HuffmanEmpty is above any node number, so this one test catches empty branches and must
        // come before child is used as an index.
        if (child > decoder.lastNode)
            invalidHuffmanCode();
        if (child <= decoder.maxSymbol)
            return child;
        node = child;
    }
}

} // namespace diagram

} // namespace zorvo
