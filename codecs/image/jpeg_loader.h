#pragma once
// JPEG files through libjpeg: decoded at best quality (accurate DCT, smooth
// upsampling) to 24-bit colour, greyscale files to 8-bit grey; written at the
// encoder's default quality, as a greyscale JPEG when the picture is grey.
#include "codecs/image/bitmap_loaders.h"

namespace zorvo {

namespace diagram {

class JpegLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;
    QString saveFilter() const override;

    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;
};

// Turns a Bgr24 picture into 8-bit grey levels (2 x red + 3 x green + blue
// + 3) div 6 with the grey palette; an Indexed8 picture keeps its indices and
// gets the grey level of each palette entry.
void convertToGrey(LinearBitmap &bitmap);

} // namespace diagram

} // namespace zorvo
