/*
 * Computes CRC-32 over the bytes that pass through a filter, and Adler-32 in a small state struct,
 * both by calling zlib. The code around those calls converts between zlib's value and the form
 * kept here.
 */
#include "codecs/streams/checksum_streams.h"

#include <zlib.h>

namespace zorvo {

namespace diagram {

Crc32Stream::Crc32Stream(BaseStream *stream) : FilterStream(stream)
{
    CanRead = stream->CanRead;
    CanWrite = stream->CanWrite;
}

int32_t Crc32Stream::Write(const void *buffer, int32_t Count)
{
    updateCRC(buffer, Count);
    return stream->Write(buffer, Count);
}

int32_t Crc32Stream::Read(void *buffer, int32_t Count)
{
    const int32_t got = stream->Read(buffer, Count);
    updateCRC(buffer, got);
    return got;
}

// The complement of CRC goes into zlib and the result is complemented back, so a fresh register of
// 0xFFFFFFFF enters as 0, zlib's start value.
void Crc32Stream::updateCRC(const void *buffer, int32_t Count)
{
    // zlib's CRC-32 is the same polynomial, several bytes a step; it keeps
    // the complemented register.
    if (Count > 0)
        CRC = ~uint32_t(crc32(~CRC, static_cast<const Bytef *>(buffer), uInt(Count)));
}

void adler32Init(Adler32State &State)
{
    State.S1 = 1;
    State.S2 = 0;
}

void adler32Update(Adler32State &State, const void *buffer, int32_t Count)
{
    if (Count <= 0)
        return;
    // Once adler32Init has set them, both halves stay below 65536, so they pack into one value and
    // split again without loss.
    const uLong sum = adler32((uLong(State.S2) << 16) | State.S1, static_cast<const Bytef *>(buffer), uInt(Count));
    State.S1 = uint32_t(sum & 0xFFFF);
    State.S2 = uint32_t(sum >> 16);
}

void adler32UpdateByte(Adler32State &State, uint8_t byte)
{
    adler32Update(State, &byte, 1);
}

uint32_t adler32Final(const Adler32State &State)
{
    const uint32_t sum = (State.S2 << 16) | State.S1;
    // For example, 0x11223344 becomes 0x44332211.
    return (sum >> 24) | ((sum >> 8) & 0xFF00u) | ((sum << 8) & 0xFF0000u) | (sum << 24);
}

} // namespace diagram

} // namespace zorvo
