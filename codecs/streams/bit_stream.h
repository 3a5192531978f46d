#pragma once
// Reads and writes a byte stream bit by bit, least significant bit first.
#include "codecs/streams/base_stream.h"

namespace zorvo {

namespace diagram {

class BitStream : public FilterStream
{
public:
    explicit BitStream(BaseStream *stream);
    ~BitStream() override;
    const char *className() const override { return "TBitStream"; }

    // Appends the low Count (0..32) bits of Value, lowest first.
    void writeBits(uint32_t Value, int32_t Count);
    // Reads Count bits into ceil(Count / 8) bytes of Buffer; returns the bits
    // read, fewer when the wrapped stream runs out.
    int32_t readBits(void *buffer, int32_t Count);
    // The next bit (0 or 1).
    int32_t readBit();
    // Writes a partly filled byte; while reading, drops the rest of the byte.
    void flush() override;
    int32_t available() override;

    int32_t bitCount = 0; // bits placed in bitBuffer while writing (0..7)
    int32_t bitPos = 0;   // bits taken from bitBuffer while reading (0..8); 0 = no byte yet
    uint8_t bitBuffer = 0;

protected:
    void beforeDestruction() override;
};

} // namespace diagram

} // namespace zorvo
