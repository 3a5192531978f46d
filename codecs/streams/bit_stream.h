#pragma once
// Reads and writes a byte stream bit by bit, least significant bit first.
#include "codecs/streams/base_stream.h"

namespace diagram {

class BitStream : public FilterStream
{
public:
    explicit BitStream(BaseStream *Stream);
    ~BitStream() override;
    const char *ClassName() const override { return "TBitStream"; }

    // Appends the low Count (0..32) bits of Value, lowest first.
    void WriteBits(uint32_t Value, int32_t Count);
    // Reads Count bits into ceil(Count / 8) bytes of Buffer; returns the bits
    // read, fewer when the wrapped stream runs out.
    int32_t ReadBits(void *Buffer, int32_t Count);
    // The next bit (0 or 1).
    int32_t ReadBit();
    // Writes a partly filled byte; while reading, drops the rest of the byte.
    void Flush() override;
    int32_t Available() override;

    int32_t BitCount = 0; // bits placed in BitBuffer while writing (0..7)
    int32_t BitPos = 0;   // bits taken from BitBuffer while reading (0..8); 0 = no byte yet
    uint8_t BitBuffer = 0;

protected:
    void BeforeDestruction() override;
};

} // namespace diagram
