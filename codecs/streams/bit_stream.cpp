/*
 * Packs groups of bits into bytes for the wrapped stream and unpacks them again, passing one byte
 * at a time. Writing and reading share bitBuffer but track their place in separate fields,
 * bitCount and bitPos, so a change of direction needs a flush in between. Destruction also ends in
 * flush, which sends the last partly filled byte.
 */
#include "codecs/streams/bit_stream.h"

#include "codecs/streams/stream_errors.h"

#include <cstring>

namespace zorvo {

namespace diagram {

BitStream::BitStream(BaseStream *stream) : FilterStream(stream) {}

BitStream::~BitStream()
{
    // Must run here: from a base destructor a virtual call would no longer reach the override
    // below.
    finishQuietly();
}

void BitStream::beforeDestruction()
{
    flush();
}

void BitStream::writeBits(uint32_t Value, int32_t Count)
{
    DIAGRAM_ASSERT(Count >= 0 && Count <= 32, "BitStream");
    while (Count > 0) {
        const int32_t piece = Count < 8 ? Count : 8;
        const uint32_t bits = Value & ((1u << piece) - 1);
        // bitCount is at most 7 and piece at most 8, so merged holds at most 15 bits; with 5
        // waiting and 8 added, 8 go out and 5 stay.
        const uint32_t merged = bitBuffer | (bits << bitCount);
        bitCount += piece;
        if (bitCount >= 8) {
            const uint8_t full = static_cast<uint8_t>(merged);
            stream->Write(&full, 1);
            bitCount -= 8;
            bitBuffer = static_cast<uint8_t>(merged >> 8);
        } else {
            bitBuffer = static_cast<uint8_t>(merged);
        }
        Value = piece < 32 ? Value >> piece : 0;
        Count -= piece;
    }
}

int32_t BitStream::readBit()
{
    if (bitPos == 0 || bitPos == 8) {
        uint8_t b = 0;
        stream->Read(&b, 1); // a failed fetch leaves the byte 0
        bitBuffer = b;
        bitPos = 0;
    }
    const int32_t bit = (bitBuffer >> bitPos) & 1;
    ++bitPos;
    return bit;
}

int32_t BitStream::readBits(void *buffer, int32_t Count)
{
    auto *out = static_cast<uint8_t *>(buffer);
    if (Count <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>((Count + 7) / 8));
    for (int32_t i = 0; i < Count; ++i) {
        if (bitPos == 0 || bitPos == 8) {
            uint8_t b = 0;
            if (stream->Read(&b, 1) != 1)
                return i;
            bitBuffer = b;
            bitPos = 0;
        }
        out[i >> 3] |= static_cast<uint8_t>(((bitBuffer >> bitPos) & 1) << (i & 7));
        ++bitPos;
    }
    return Count;
}

void BitStream::flush()
{
    if (bitCount > 0) {
        const uint8_t b = bitBuffer;
        // Cleared before the write, so that a write that throws does not leave the byte to be sent
        // again by a later flush.
        bitCount = 0;
        bitBuffer = 0;
        stream->Write(&b, 1);
    }
    bitCount = 0;
    bitPos = 0;
    bitBuffer = 0;
}

int32_t BitStream::available()
{
    return stream->available() + bitPos;
}

} // namespace diagram

} // namespace zorvo
