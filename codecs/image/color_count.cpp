/*
 * Counts byte values and distinct colours by walking a bitmap's pixel memory once. Palette and
 * grey images are counted through the histogram's bins, while 24-bit images use a bitmap with one
 * bit for each possible colour. A bitmap without a picture gives zeros.
 */
#include "codecs/image/color_count.h"

#include "codecs/image/linear_bitmap.h"

#include <cstring>
#include <vector>

namespace zorvo {

namespace diagram {

void histogram(HistogramCounts &counts, const LinearBitmap &bitmap, int channel)
{
    std::memset(counts, 0, sizeof counts);
    if (!bitmap.present || channel < 0 || channel > 3)
        return;
    int64_t start = 0;
    int64_t step = 1;
    if (channel != 3) {
        start = channel;
        step = bitmap.pixelFormat == LinearBitmap::Bgr24 ? 3 : 1;
    }
    // Samples that lie inside the block: a start past byte 0 must not run
    // beyond its end.
    const int64_t samples = bitmap.size > start ? (bitmap.size - start + step - 1) / step : 0;
    counts[256] = int32_t(samples);
    const uint8_t *p = bitmap.map.get() + start;
    for (int64_t i = 0; i < samples; ++i, p += step)
        ++counts[*p];
}

int32_t countUsedBins(const HistogramCounts &counts)
{
    int32_t used = 0;
    for (int i = 0; i < 256; ++i) {
        if (counts[i] != 0)
            ++used;
    }
    return used;
}

int32_t countColors(const LinearBitmap &bitmap)
{
    if (!bitmap.present)
        return 0;
    if (bitmap.pixelFormat != LinearBitmap::Bgr24) {
        HistogramCounts counts;
        histogram(counts, bitmap, 3);
        return countUsedBins(counts);
    }
    std::vector<uint8_t> seen(size_t(1) << 21, 0); // one bit per colour
    int32_t colors = 0;
    const uint8_t *p = bitmap.map.get();
    const int64_t pixels = bitmap.size / 3;
    for (int64_t i = 0; i < pixels; ++i, p += 3) {
        // The first two bytes choose a group of 32 bytes, and the third a bit in it: 200 means
        // byte 25, bit 0. The highest index is 65535 * 32 + 31 = 2097151, the last element.
        const uint32_t index = (uint32_t(p[0]) + 256u * p[1]) * 32u + p[2] / 8u;
        const uint8_t bit = uint8_t(1u << (p[2] % 8u));
        if (!(seen[index] & bit)) {
            seen[index] |= bit;
            ++colors;
        }
    }
    return colors;
}

} // namespace diagram

} // namespace zorvo
