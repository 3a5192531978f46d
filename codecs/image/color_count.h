#pragma once
// Distinct colours and byte histograms of a bitmap's pixel memory.
#include <cstdint>

namespace zorvo {

namespace diagram {

class LinearBitmap;

// Bins 0 to 255 count sampled byte values; element 256 holds the number of
// samples taken.
using HistogramCounts = int32_t[257];

// Channel 0, 1, 2: the blue, green or red byte of a Bgr24 pixel (for other
// formats: every byte from that one on); 3: every byte.
void histogram(HistogramCounts &counts, const LinearBitmap &bitmap, int channel);
int32_t countUsedBins(const HistogramCounts &counts);
// Distinct colours of a Bgr24 image, else distinct byte values.
int32_t countColors(const LinearBitmap &bitmap);

} // namespace diagram

} // namespace zorvo
