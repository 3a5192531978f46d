// CRC-32 pass-through stream and Adler-32 against zlib's functions.
#include "codecs/streams/checksum_streams.h"
#include "codecs/streams/mem_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// The same seed gives the same bytes on every run and platform, because the standard fixes the
// sequence of mt19937. Each byte is the low 8 bits of one number.
std::vector<uint8_t> randomData(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto &b : out)
        b = uint8_t(rng());
    return out;
}

// Cut points in increasing order, 0 and size included.
std::vector<size_t> randomSplits(size_t size, std::mt19937 &rng)
{
    // Adds 0 to 19 inner cuts to the two ends. Cuts may coincide, which gives pieces of length 0,
    // and with no inner cut the data goes through in one piece. For size 0 the remainder would
    // divide by zero, so 0 is used instead.
    std::vector<size_t> cuts{0, size};
    const int n = int(rng() % 20);
    for (int i = 0; i < n; ++i)
        cuts.push_back(size ? rng() % size : 0);
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

} // namespace

TEST(Checksum, Crc32StreamEqualsZlibAtRandomSplitsWritingAndReading)
{
    // One generator serves all sizes and rounds, so changing the list of sizes also changes the
    // splits that follow.
    std::mt19937 rng(5);
    for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(100003)}) {
        const std::vector<uint8_t> data = randomData(size, uint32_t(size) + 1);
        const uint32_t expected = uint32_t(::crc32(0, data.data(), uInt(size)));
        for (int round = 0; round < 10; ++round) {
            const std::vector<size_t> cuts = randomSplits(size, rng);
            MemoryStream mem;
            Crc32Stream writer(&mem);
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                writer.Write(data.data() + cuts[i], int32_t(cuts[i + 1] - cuts[i]));
            EXPECT_EQ(writer.getCRC(), expected) << size;
            // The checksum alone would not show lost output, so the size proves that every byte
            // was passed on to the stream below.
            EXPECT_EQ(mem.getSize(), int32_t(size));

            // Writing left the position at the end, so the reader needs it moved back to the
            // start.
            mem.setPosition(0);
            Crc32Stream reader(&mem);
            // One spare byte keeps data() a usable pointer when size is 0.
            std::vector<uint8_t> back(size + 1);
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                reader.Read(back.data() + cuts[i], int32_t(cuts[i + 1] - cuts[i]));
            EXPECT_EQ(reader.getCRC(), expected) << size;
        }
    }
}

TEST(Checksum, Crc32CountsOnlyBytesActuallyRead)
{
    const char text[] = "123456789";
    MemoryStream mem;
    // Nine bytes, without the closing zero of the literal.
    mem.Write(text, 9);
    mem.setPosition(0);
    // Only 9 of the 20 requested bytes exist, and the short read has to return its count instead
    // of failing.
    mem.setStrict(false);
    Crc32Stream reader(&mem);
    char buf[20];
    EXPECT_EQ(reader.Read(buf, 20), 9);
    EXPECT_EQ(reader.getCRC(), 0xCBF43926u); // the published check value
    reader.resetCRC();
    EXPECT_EQ(reader.getCRC(), 0u);
    EXPECT_TRUE(reader.CanRead);
}

TEST(Checksum, Adler32EqualsZlibAtRandomSplits)
{
    std::mt19937 rng(9);
    // 5552 is the longest run zlib sums before it must reduce, so this length and the next lie on
    // either side of that step.
    for (size_t size : {size_t(0), size_t(1), size_t(5552), size_t(5553), size_t(300001)}) {
        // Long runs of 0xFF push both sums over the modulus quickly.
        std::vector<uint8_t> data = randomData(size, uint32_t(size) + 3);
        for (size_t i = 0; i < size / 2; ++i)
            data[i] = 0xFF;
        const uint32_t expected = uint32_t(::adler32(1, data.data(), uInt(size)));
        for (int round = 0; round < 10; ++round) {
            Adler32State state;
            adler32Init(state);
            const std::vector<size_t> cuts = randomSplits(size, rng);
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                // Pieces of one byte take the single-byte routine, so both routines work in turn
                // on the same state. Empty pieces go to adler32Update with length 0.
                if (cuts[i + 1] - cuts[i] == 1)
                    adler32UpdateByte(state, data[cuts[i]]);
                else
                    adler32Update(state, data.data() + cuts[i], int32_t(cuts[i + 1] - cuts[i]));
            }
            // Written as a little-endian uint32, the result is zlib's big-endian trailer.
            const uint32_t final = adler32Final(state);
            uint8_t bytes[4];
            std::memcpy(bytes, &final, 4);
            const uint8_t want[4] = {uint8_t(expected >> 24), uint8_t(expected >> 16), uint8_t(expected >> 8),
                                     uint8_t(expected)};
            EXPECT_EQ(std::memcmp(bytes, want, 4), 0) << size;
        }
    }
    Adler32State empty;
    adler32Init(empty);
    // With no data the checksum is 1, stored as 00 00 00 01, so the last byte holds the 1.
    const uint32_t final = adler32Final(empty);
    uint8_t bytes[4];
    std::memcpy(bytes, &final, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 1);
}
