#pragma once
// Huffman code tables of the deflate format: encoder tables (codes stored
// bit-reversed so that WriteBits sends their most significant bit first),
// decoder trees, and the routines that build them.
#include "codecs/streams/bit_stream.h"

#include <cstdint>

namespace diagram {

constexpr int32_t HuffmanMaxSymbols = 289;
constexpr int32_t HuffmanMaxNodes = 578;
constexpr uint16_t HuffmanEmpty = 0xFFFF;

struct HuffmanCode
{
    uint32_t Code;   // bit-reversed over Length bits
    uint32_t Length; // 0 = the symbol has no code
};

struct HuffmanEncoder
{
    int32_t MaxSymbol = -1; // number of symbols - 1
    HuffmanCode Codes[HuffmanMaxSymbols] = {};
};

struct HuffmanNode
{
    uint16_t One;
    uint16_t Zero;
    uint16_t Parent;
};

// A binary tree whose leaves 0..MaxSymbol are the symbols; inner nodes are
// numbered from Root = MaxSymbol + 1 upward. Fast holds, for every
// combination of the next HuffmanFastBits bits, where the tree walk ends:
// it lets the decoder take a whole code in one step.
constexpr int32_t HuffmanFastBits = 10;

struct HuffmanDecoder
{
    HuffmanNode Nodes[HuffmanMaxNodes];
    int32_t MaxSymbol = -1;
    int32_t LastNode = -1;
    int32_t Root = -1;
    // Entry: bits 0..15 symbol or node, bits 16..23 bit count, bits 24..25 kind.
    uint32_t Fast[1 << HuffmanFastBits];
};

enum : uint32_t { HuffmanFastLeaf = 0, HuffmanFastNode = 1, HuffmanFastInvalid = 2 };

void InitEncoder(HuffmanEncoder &Encoder, int32_t SymbolCount);
void InitDecoder(HuffmanDecoder &Decoder, int32_t SymbolCount);
// Canonical codes from code lengths. Returns false when the lengths ask for
// more codes than MaxLength bits can give (an over-subscribed set).
bool MakeCodesFromLengths(HuffmanEncoder &Encoder, const uint8_t *Lengths, int32_t MaxLength);
void MakeFixedLengthCodes(HuffmanEncoder &Encoder, int32_t Length);
void MakeFixedLiteralCodes(HuffmanEncoder &Encoder);
// Code lengths (none above MaxLength) and codes from symbol frequencies.
// Frequencies is used as work space and changed.
void BuildOptimalCodes(HuffmanEncoder &Encoder, uint32_t *Frequencies, int32_t MaxLength);
void BuildDecoderTree(HuffmanDecoder &Decoder, const HuffmanEncoder &Encoder);
// Raises "Error in compressed data" for an over-subscribed set of lengths.
void BuildDecoder(HuffmanDecoder &Decoder, const uint8_t *Lengths, int32_t MaxLength);

class HuffmanBitStream : public BitStream
{
public:
    using BitStream::BitStream;
    const char *ClassName() const override { return "THuffmanBitStream"; }

    // Walks Decoder one bit at a time from its root to a symbol.
    int32_t ReadSymbol(const HuffmanDecoder &Decoder);
};

[[noreturn]] void InvalidHuffmanCode();

} // namespace diagram
