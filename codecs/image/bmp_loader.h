#pragma once
// Windows bitmap files through Qt's BMP reader and writer, with the pixel
// formats of the bitmap: 1, 4 and 8 bits become 8-bit palette images,
// everything else 24-bit colour.
#include "codecs/image/bitmap_loaders.h"

namespace zorvo {

namespace diagram {

// Whether a ".bmp" file (file header included) holds the rows its header
// promises, or for run-length data could at least cover its size: a header
// claiming millions of rows in a tiny file would otherwise have the decoder
// allocate and fill a huge picture from nothing. True for what it cannot
// judge (the decoder gives its own verdict).
bool bmpBitsPresent(const QByteArray &data);

class BmpLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;

    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;
};

// The whole rest of stream (at most limit bytes; more raises ELinearBitmap
// "Invalid bitmap size").
QByteArray readWholeStream(BaseStream &stream, qint64 limit);
// Writes all of data to stream or raises EInOutError.
void writeWholeStream(BaseStream &stream, const QByteArray &data);

} // namespace diagram

} // namespace zorvo
