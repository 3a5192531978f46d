#pragma once
// A raw deflate stream (RFC 1951, no zlib or gzip wrapper): what is written
// to it is compressed into the wrapped stream, what is read from it is
// decompressed from the wrapped stream. One direction for its whole life.
#include "codecs/streams/huffman.h"

#include <cstdint>
#include <vector>

namespace zorvo {

namespace diagram {

class BufferedStream;
class MemBlockStream;

class DeflateStream : public HuffmanBitStream
{
public:
    // Direction: 1 = compress, 0 = decompress, -1 = whichever the wrapped
    // stream allows, compressing first.
    DeflateStream(BaseStream *stream, int Direction);
    ~DeflateStream() override;
    const char *className() const override { return "TDeflateStream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    // Compresses everything written so far into complete blocks.
    void flush() override;

    uint8_t method = 0;
    uint8_t *Window = nullptr; // 65536 bytes
    uint16_t windowPos = 0;
    uint16_t pendingStart = 0;
    uint32_t Pending = 0;
    bool finalBlock = false;
    bool flushRequest = false;
    bool inBlock = false;
    // The decoders hold the fixed codes: a run of fixed-code blocks builds
    // them once, not once a block.
    bool fixedDecoders = false;
    HuffmanEncoder literalEncoder;
    HuffmanEncoder distanceEncoder;
    HuffmanDecoder *literalDecoder = nullptr;
    HuffmanDecoder *distanceDecoder = nullptr;
    uint8_t State = 0;
    uint32_t totalIn = 0;

    // Compressor: for every hash of three bytes the newest stream offset + 1
    // where such a triple starts, 0 for none; hashChain, indexed by that
    // value modulo 65536, links each offset to the one before it in the
    // same hash cell. Walking the links gives the earlier candidates for a
    // match, newest first.
    uint32_t *hashHead = nullptr;
    uint32_t *hashChain = nullptr;
    struct TSymbolEntry
    {
        uint16_t Value;
        int16_t kind; // -1 literal/length symbol, -2 distance symbol, >= 0 extra bits
    };
    TSymbolEntry *Symbols = nullptr;
    int32_t symbolCount = 0;
    // Compressor: the match found at the byte before windowPos (that byte is
    // consumed), held back until the match at windowPos is known; a length
    // below 3 holds a literal.
    bool holding = false;
    uint32_t heldLength = 0;
    uint32_t heldDistance = 0;

protected:
    void beforeDestruction() override;

private:
    // Compressor
    void compressBlock();
    // The longest match (over toBeat) at windowPos, searching at most
    // chainLimit earlier candidates; returns toBeat (at least 2) for none.
    int32_t findMatch(uint32_t &distance, int32_t chainLimit, int32_t toBeat) const;
    void consume(uint32_t n);
    void addLiteral(uint8_t byte);
    void addMatch(uint32_t length, uint32_t distance);
    void writeBlock();

    // Decompressor input: the bits fetched but not yet used, and a direct
    // view of the wrapped stream's buffer when it has one.
    void beginInput();
    void endInput();
    void attachView();
    void commitView();
    void fetchByte();
    void need(int n);
    uint32_t takeBits(int n);
    int32_t decodeSymbol(const HuffmanDecoder &decoder);
    void readBlockHeader();
    void readDynamicTables();
    void readStored();

    std::vector<uint8_t> blockBytes; // one compressed block, reused

    uint64_t inBits = 0;
    int inBitCount = 0;
    const uint8_t *viewStart = nullptr;
    const uint8_t *viewPtr = nullptr;
    const uint8_t *viewEnd = nullptr;
    BufferedStream *bufferedSource = nullptr;
    MemBlockStream *blockSource = nullptr;
    uint64_t totalOut = 0; // bytes decoded, to reject distances before the start
    bool finished = false;
};

} // namespace diagram

} // namespace zorvo
