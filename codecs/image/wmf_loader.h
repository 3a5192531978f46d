#pragma once
// Windows metafiles and enhanced metafiles as bitmaps: a metafile is drawn at
// its own size (96 dpi) on white into a 24-bit picture, reduced to 8 bits when
// it has no more than 256 colours. Saving wraps the bitmap into a metafile
// holding one stretched picture.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/metafile.h"

namespace zorvo {

namespace diagram {

class WmfLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;
    QString saveFilter() const override;

    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;
};

// The metafile drawn at its own size on white as a Bgr24 bitmap (smoothed,
// as the diagram canvas draws it), reduced to Indexed8 when it has at most
// 256 colours.
void metafileToBitmap(const Metafile &metafile, LinearBitmap &bitmap);
// The picture of a file whose extension names a metafile, for drawing it at
// the size it is shown at; empty for other files and unreadable ones.
Metafile metafileOfFile(const QString &fileName);
// A metafile of the bitmap's size holding the bitmap; enhanced when ext
// starts with "E" (either case), else a placeable Windows metafile.
QByteArray bitmapToMetafile(const LinearBitmap &bitmap, const QString &ext);

} // namespace diagram

} // namespace zorvo
