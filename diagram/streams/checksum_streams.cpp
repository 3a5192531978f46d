/*
 * Computes CRC-32 and Adler-32 checksums piece by piece. A Crc32Stream updates its CRC with the
 * bytes that pass through in either direction, while Adler-32 works on a state the caller holds:
 * initialise, update as often as needed, then finalise.
 */
#include "diagram/streams/checksum_streams.h"

#include <array>

namespace diagram {

namespace {

// Entry n is the result of eight single-bit steps, low bit first. For n = 128, seven shifts leave
// 1 and the eighth step yields 0xEDB88320.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = makeCrcTable();
static_assert(CrcTable[1] == 0x77073096u);

constexpr uint32_t AdlerBase = 65521;

} // namespace

Crc32Stream::Crc32Stream(BaseStream *Stream) : FilterStream(Stream)
{
    CanRead = Stream->CanRead;
    CanWrite = Stream->CanWrite;
}

int32_t Crc32Stream::Write(const void *Buffer, int32_t Count)
{
    UpdateCRC(Buffer, Count);
    return Stream->Write(Buffer, Count);
}

int32_t Crc32Stream::Read(void *Buffer, int32_t Count)
{
    const int32_t got = Stream->Read(Buffer, Count);
    // Counts the bytes delivered, not the bytes asked for.
    UpdateCRC(Buffer, got);
    return got;
}

void Crc32Stream::UpdateCRC(const void *Buffer, int32_t Count)
{
    const auto *p = static_cast<const uint8_t *>(Buffer);
    uint32_t crc = CRC;
    for (int32_t i = 0; i < Count; ++i)
        crc = CrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    CRC = crc;
}

void Adler32Init(Adler32State &State)
{
    State.S1 = 1;
    State.S2 = 0;
}

void Adler32Update(Adler32State &State, const void *Buffer, int32_t Count)
{
    const auto *p = static_cast<const uint8_t *>(Buffer);
    uint32_t s1 = State.S1;
    uint32_t s2 = State.S2;
    for (int32_t i = 0; i < Count; ++i) {
        // Both sums stay below AdlerBase, so adding a byte or s1 overshoots by less than one
        // AdlerBase and a single subtraction replaces the modulo.
        s1 += p[i];
        if (s1 >= AdlerBase)
            s1 -= AdlerBase;
        s2 += s1;
        if (s2 >= AdlerBase)
            s2 -= AdlerBase;
    }
    State.S1 = s1;
    State.S2 = s2;
}

void Adler32UpdateByte(Adler32State &State, uint8_t Byte)
{
    Adler32Update(State, &Byte, 1);
}

// Returns the sum with its bytes reversed, so a little-endian write stores the high byte first.
// After the single byte 0x61 both sums are 98, and 0x00620062 becomes 0x62006200.
uint32_t Adler32Final(const Adler32State &State)
{
    const uint32_t sum = (State.S2 << 16) | State.S1;
    return (sum >> 24) | ((sum >> 8) & 0xFF00u) | ((sum << 8) & 0xFF0000u) | (sum << 24);
}

} // namespace diagram
