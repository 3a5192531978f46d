#pragma once
// Windows metafiles: a picture kept as the records it was stored in, an
// enhanced metafile (EMF) or a placeable Windows metafile (WMF). There is no
// system metafile facility on Linux: pictures are drawn by converting them
// to SVG (EMF through libemf2svg, WMF through libwmf) and painting that with
// QSvgRenderer; MetafileRecorder (metafile_recorder.h) records new ones.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class QPainter;

namespace zorvo {

namespace diagram {

class LinearBitmap;

class Metafile
{
public:
    enum Kind { NoPicture, Enhanced, Windows };

    Metafile() = default;
    // Checks the header and walks every record within the data (sizes and
    // counts bounded by it); damaged data raises ELinearBitmap
    // "Invalid metafile". A Windows metafile without the placeable header is
    // given one (96 units per inch).
    static Metafile fromBytes(const QByteArray &data);

    bool isEmpty() const { return kind_ == NoPicture; }
    Kind kind() const { return kind_; }
    const QByteArray &bytes() const { return data; }
    // Width and height in 0.01 mm, from the header.
    QSizeF sizeHundredthsMm() const { return sizeMm100; }
    // The size at the given resolution in pixels (at least 1 x 1).
    QSize pixelSize(double dpi = 96) const;
    // Records whose kind the renderers do not draw (they are skipped).
    int unknownRecords() const { return unknown; }

    // The picture as SVG text; empty when the renderer refuses it.
    QByteArray toSvg() const;
    // Draws the picture stretched into rect; draws nothing when it cannot be
    // rendered. Without smooth, edges and text are drawn without
    // anti-aliasing, so only the picture's own colours appear.
    void draw(QPainter &painter, const QRectF &rect, bool smooth = true) const;
    // The picture as the diagram canvas draws it: smoothed, on white,
    // stretched to size (at least 1 x 1). Drawn at the size it is shown at,
    // never scaled from a drawing of another size, so thin strokes stay.
    QImage toImage(QSize size) const;
    // The same picture as the other kind (recorded again from its drawing).
    Metafile converted(Kind kind) const;

private:
    QByteArray data;
    Kind kind_ = NoPicture;
    QSizeF sizeMm100;
    int unknown = 0;
};

// A Bgr24 bitmap becomes Indexed8: its colours collected in memory order (the
// first 256) make the palette (unused entries black) and each pixel takes its
// nearest entry, the first of equal distance. Lossless for pictures of at
// most 256 colours; other formats are left alone.
void reduceToPalette(LinearBitmap &bitmap);

} // namespace diagram

} // namespace zorvo
