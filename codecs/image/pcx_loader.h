#pragma once
// ZSoft Paintbrush (PCX) images: version 5, 8 bits per plane, one plane with
// a 256-colour palette or three planes of red, green and blue, run-length
// encoded.
#include "codecs/image/bitmap_loaders.h"

#include <cstdint>
#include <vector>

namespace zorvo {

namespace diagram {

class PcxLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;

    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;
};

// Appends the run-length code of n samples (runs of at most 63 equal bytes,
// a single byte below 192 standing for itself) to out.
void encodePcxRuns(const uint8_t *samples, int64_t n, std::vector<uint8_t> &out);

} // namespace diagram

} // namespace zorvo
