#include "codecs/streams/bit_stream.h"

#include "codecs/streams/stream_errors.h"

#include <cstring>

namespace diagram {

BitStream::BitStream(BaseStream *Stream) : FilterStream(Stream) {}

BitStream::~BitStream()
{
    FinishQuietly();
}

void BitStream::BeforeDestruction()
{
    Flush();
}

void BitStream::WriteBits(uint32_t Value, int32_t Count)
{
    DIAGRAM_ASSERT(Count >= 0 && Count <= 32, "BitStream");
    while (Count > 0) {
        const int32_t piece = Count < 8 ? Count : 8;
        const uint32_t bits = Value & ((1u << piece) - 1);
        const uint32_t merged = BitBuffer | (bits << BitCount);
        BitCount += piece;
        if (BitCount >= 8) {
            const uint8_t full = static_cast<uint8_t>(merged);
            Stream->Write(&full, 1);
            BitCount -= 8;
            BitBuffer = static_cast<uint8_t>(merged >> 8);
        } else {
            BitBuffer = static_cast<uint8_t>(merged);
        }
        Value = piece < 32 ? Value >> piece : 0;
        Count -= piece;
    }
}

int32_t BitStream::ReadBit()
{
    if (BitPos == 0 || BitPos == 8) {
        uint8_t b = 0;
        Stream->Read(&b, 1); // a failed fetch leaves the byte 0
        BitBuffer = b;
        BitPos = 0;
    }
    const int32_t bit = (BitBuffer >> BitPos) & 1;
    ++BitPos;
    return bit;
}

int32_t BitStream::ReadBits(void *Buffer, int32_t Count)
{
    auto *out = static_cast<uint8_t *>(Buffer);
    if (Count <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>((Count + 7) / 8));
    for (int32_t i = 0; i < Count; ++i) {
        if (BitPos == 0 || BitPos == 8) {
            uint8_t b = 0;
            if (Stream->Read(&b, 1) != 1)
                return i;
            BitBuffer = b;
            BitPos = 0;
        }
        out[i >> 3] |= static_cast<uint8_t>(((BitBuffer >> BitPos) & 1) << (i & 7));
        ++BitPos;
    }
    return Count;
}

void BitStream::Flush()
{
    if (BitCount > 0) {
        const uint8_t b = BitBuffer;
        BitCount = 0;
        BitBuffer = 0;
        Stream->Write(&b, 1);
    }
    BitCount = 0;
    BitPos = 0;
    BitBuffer = 0;
}

int32_t BitStream::Available()
{
    return Stream->Available() + BitPos;
}

} // namespace diagram
