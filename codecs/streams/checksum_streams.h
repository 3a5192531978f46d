#pragma once
// CRC-32 (reflected, as used by PNG chunks) kept by a pass-through filter,
// and the Adler-32 sum that ends a zlib stream.
#include "codecs/streams/base_stream.h"

#include <cstdint>

namespace zorvo {

namespace diagram {

class Crc32Stream : public FilterStream
{
public:
    explicit Crc32Stream(BaseStream *stream);
    const char *className() const override { return "TCRC32Stream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    void flush() override {}

    void resetCRC() { CRC = 0xFFFFFFFFu; }
    // CRC-32 of everything passed through since the last reset.
    uint32_t getCRC() const { return ~CRC; }
    void updateCRC(const void *buffer, int32_t Count);

    uint32_t CRC = 0xFFFFFFFFu; // running register, not complemented
};

struct Adler32State
{
    uint32_t S1;
    uint32_t S2;
};

void adler32Init(Adler32State &State);
void adler32Update(Adler32State &State, const void *buffer, int32_t Count);
void adler32UpdateByte(Adler32State &State, uint8_t byte);
// The sum with its bytes reversed: written as a little-endian uint32 it
// lands on disk in the big-endian order of a zlib stream.
uint32_t adler32Final(const Adler32State &State);

} // namespace diagram

} // namespace zorvo
