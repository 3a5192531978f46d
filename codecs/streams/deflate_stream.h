#pragma once
// A raw deflate stream (RFC 1951, no zlib or gzip wrapper): what is written
// to it is compressed into the wrapped stream, what is read from it is
// decompressed from the wrapped stream. One direction for its whole life.
#include "codecs/streams/huffman.h"

#include <cstdint>
#include <vector>

namespace diagram {

class BufferedStream;
class MemBlockStream;

class DeflateStream : public HuffmanBitStream
{
public:
    // Direction: 1 = compress, 0 = decompress, -1 = whichever the wrapped
    // stream allows, compressing first.
    DeflateStream(BaseStream *Stream, int Direction);
    ~DeflateStream() override;
    const char *ClassName() const override { return "TDeflateStream"; }

    int32_t Write(const void *Buffer, int32_t Count) override;
    int32_t Read(void *Buffer, int32_t Count) override;
    int32_t Available() override;
    // Compresses everything written so far into complete blocks.
    void Flush() override;

    uint8_t Method = 0;
    uint8_t *Window = nullptr; // 65536 bytes
    uint16_t WindowPos = 0;
    uint16_t PendingStart = 0;
    uint32_t Pending = 0;
    bool FinalBlock = false;
    bool FlushRequest = false;
    bool InBlock = false;
    HuffmanEncoder LiteralEncoder;
    HuffmanEncoder DistanceEncoder;
    HuffmanDecoder *LiteralDecoder = nullptr;
    HuffmanDecoder *DistanceDecoder = nullptr;
    uint8_t State = 0;
    uint32_t TotalIn = 0;

    // Compressor: for every hash of three bytes the newest stream offset + 1
    // where such a triple starts, 0 for none; HashChain, indexed by that
    // value modulo 65536, links each offset to the one before it in the
    // same hash cell. Walking the links gives the earlier candidates for a
    // match, newest first.
    uint32_t *HashHead = nullptr;
    uint32_t *HashChain = nullptr;
    struct TSymbolEntry
    {
        uint16_t Value;
        int16_t Kind; // -1 literal/length symbol, -2 distance symbol, >= 0 extra bits
    };
    TSymbolEntry *Symbols = nullptr;
    int32_t SymbolCount = 0;
    // Compressor: the match found at the byte before WindowPos (that byte is
    // consumed), held back until the match at WindowPos is known; a length
    // below 3 holds a literal.
    bool Holding = false;
    uint32_t HeldLength = 0;
    uint32_t HeldDistance = 0;

protected:
    void BeforeDestruction() override;

private:
    // Compressor
    void compressBlock();
    // The longest match (over toBeat) at WindowPos, searching at most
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

    std::vector<uint8_t> BlockBytes; // one compressed block, reused

    uint64_t InBits = 0;
    int InBitCount = 0;
    const uint8_t *ViewStart = nullptr;
    const uint8_t *ViewPtr = nullptr;
    const uint8_t *ViewEnd = nullptr;
    BufferedStream *BufferedSource = nullptr;
    MemBlockStream *BlockSource = nullptr;
    uint64_t TotalOut = 0; // bytes decoded, to reject distances before the start
    bool Finished = false;
};

} // namespace diagram
