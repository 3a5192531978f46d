#pragma once
// Huffman code tables of the deflate format: encoder tables (codes stored
// bit-reversed so that writeBits sends their most significant bit first),
// decoder trees, and the routines that build them.
#include "codecs/streams/bit_stream.h"

#include <cstdint>

namespace zorvo {

namespace diagram {

constexpr int32_t HuffmanMaxSymbols = 289;
constexpr int32_t HuffmanMaxNodes = 578;
constexpr uint16_t HuffmanEmpty = 0xFFFF;

struct HuffmanCode
{
    uint32_t Code;   // bit-reversed over Length bits
    uint32_t length; // 0 = the symbol has no code
};

struct HuffmanEncoder
{
    int32_t maxSymbol = -1; // number of symbols - 1
    HuffmanCode codes[HuffmanMaxSymbols] = {};
};

struct HuffmanNode
{
    uint16_t One;
    uint16_t zero;
    uint16_t parent;
};

// A binary tree whose leaves 0..maxSymbol are the symbols; inner nodes are
// numbered from Root = maxSymbol + 1 upward. Fast holds, for every
// combination of the next HuffmanFastBits bits, where the tree walk ends:
// it lets the decoder take a whole code in one step.
constexpr int32_t HuffmanFastBits = 10;

struct HuffmanDecoder
{
    HuffmanNode nodes[HuffmanMaxNodes];
    int32_t maxSymbol = -1;
    int32_t lastNode = -1;
    int32_t Root = -1;
    // Entry: bits 0..15 symbol or node, bits 16..23 bit count, bits 24..25 kind.
    uint32_t fast[1 << HuffmanFastBits];
};

enum : uint32_t { HuffmanFastLeaf = 0, HuffmanFastNode = 1, HuffmanFastInvalid = 2 };

void initEncoder(HuffmanEncoder &encoder, int32_t symbolCount);
void initDecoder(HuffmanDecoder &decoder, int32_t symbolCount);
// Canonical codes from code lengths. Returns false when the lengths ask for
// more codes than MaxLength bits can give (an over-subscribed set).
bool makeCodesFromLengths(HuffmanEncoder &encoder, const uint8_t *lengths, int32_t MaxLength);
void makeFixedLengthCodes(HuffmanEncoder &encoder, int32_t length);
void makeFixedLiteralCodes(HuffmanEncoder &encoder);
// Code lengths (none above MaxLength) and codes from symbol frequencies.
// Frequencies is used as work space and changed.
void buildOptimalCodes(HuffmanEncoder &encoder, uint32_t *frequencies, int32_t MaxLength);
void buildDecoderTree(HuffmanDecoder &decoder, const HuffmanEncoder &encoder);
// Raises "Error in compressed data" for an over-subscribed set of lengths.
void buildDecoder(HuffmanDecoder &decoder, const uint8_t *lengths, int32_t MaxLength);

class HuffmanBitStream : public BitStream
{
public:
    using BitStream::BitStream;
    const char *className() const override { return "THuffmanBitStream"; }

    // Walks Decoder one bit at a time from its root to a symbol.
    int32_t readSymbol(const HuffmanDecoder &decoder);
};

[[noreturn]] void invalidHuffmanCode();

} // namespace diagram

} // namespace zorvo
