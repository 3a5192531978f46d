/*
 * Stores, draws and edits the diagram objects that fill a rectangle with a picture: pixels, a
 * recorded vector picture, or a live view of another page's layer. Each class appends its fields
 * to the record of its base, so saveToStream and readRecord must handle the same fields in the
 * same order, base part first. Property numbers a class does not handle go down the same chain.
 * The remembered aspectRatio is shared state: corner dragging fills it, and replacing the picture
 * or setting the box as a property puts it back to 0. Drawing paints the picture first and ends
 * with drawBase.
 */
#include "diagram/model/picture_objects.h"

#include "diagram/model/object_list.h"
#include "diagram/model/record_io.h"
#include "platform/round_int.h"
#include "platform/small_helpers.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// Reads count bytes in pieces as they arrive, so that a damaged size field
// cannot make us allocate far more than the file holds.
QByteArray readBlock(record::RecordReader &in, int64_t count)
{
    // A count of 2,500,000 arrives as two pieces of 1,048,576 bytes and one of 402,848. The buffer
    // grows by one piece before each read, so a read that throws has cost at most one piece beyond
    // the data received. A count of 0 gives an empty array without touching the stream.
    constexpr int64_t piece = 1 << 20;
    QByteArray out;
    out.reserve(qsizetype(std::min<int64_t>(count, piece)));
    while (out.size() < count) {
        const int want = int(std::min<int64_t>(piece, count - int64_t(out.size())));
        const qsizetype at = out.size();
        out.resize(at + want);
        in.read(out.data() + at, want); // a strict stream raises at the end
    }
    return out;
}

} // namespace

// --- PictureObject ------------------------------------------------------

void PictureObject::saveToStream(BaseStream &stream)
{
    DiagramObject::saveToStream(stream);
    record::writePointArray(stream, linkPoints);
}

// Records below version 2 hold no link points. Reading them anyway would eat the first fields of
// the derived class, which follow directly.
void PictureObject::readRecord(record::RecordReader &in, int version)
{
    DiagramObject::readRecord(in, version);
    if (version >= 2)
        linkPoints = in.pointArray();
}

QVariant PictureObject::getProperty(int n) const
{
    switch (n) {
    case opBounds:
        return QVariant::fromValue(bounds);
    case opLinkPoints:
        return QVariant::fromValue(linkPoints);
    default:
        return DiagramObject::getProperty(n);
    }
}

void PictureObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opBounds:
        bounds = value.value<DesignRect>();
        // The old proportions no longer describe this box; with 0 the next corner drag measures
        // the new one.
        aspectRatio = 0;
        notifyChanged();
        break;
    case opLinkPoints:
        replaceLinkPoints(value.value<FloatPointArray>());
        break;
    default:
        DiagramObject::setProperty(n, value);
        break;
    }
}

// Handles 1 to 4 are the corners. A corner drag is passed to the base class as a drag of handle 7
// or 8, and the height is then worked out from the resulting width. With Ctrl, or on another
// handle, the base class moves freely and the ratio is forgotten, so that the next corner drag
// starts from the new shape.
void PictureObject::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta)
{
    if (handleNo < 1 || handleNo > 4 || (shift & CtrlKey)) {
        DiagramObject::moveHandle(dx, dy, handleNo, grid, shift, delta);
        aspectRatio = 0;
        return;
    }
    // Measured once, before the move, and kept for later calls: taking it again from the rounded
    // box at each step would let the proportions drift. A box of zero width leaves it at 0, which
    // also avoids the division by zero.
    if (bounds.left != bounds.right && aspectRatio == 0)
        aspectRatio = double(height()) / double(width());
    const int edge = handleNo == 1 || handleNo == 3 ? 7 : 8;
    DiagramObject::moveHandle(dx, dy, edge, grid, 0, delta);
    // Handles 1 and 2 keep the bottom edge, 3 and 4 the top. A box 200 wide and 100 high has ratio
    // 0.5; dragged to a width of 300 it becomes 150 high, so handle 1 sets top to bottom - 150.
    if (aspectRatio != 0) {
        if (handleNo <= 2)
            bounds.top = roundInt(bounds.bottom - width() * aspectRatio);
        else
            bounds.bottom = roundInt(bounds.top + width() * aspectRatio);
        notifyChanged();
    }
}

// --- BitmapObject -------------------------------------------------------

BitmapObject *BitmapObject::createFromBitmap(const LinearBitmap &source)
{
    auto *obj = new BitmapObject;
    obj->name = QStringLiteral("Bitmap");
    obj->setBitmap(source);
    return obj;
}

void BitmapObject::setBitmap(const LinearBitmap &source)
{
    // The conversions below work on this object's own copy, so the caller's bitmap keeps its
    // format.
    bitmap.Assign(source);
    if (bitmap.present && bitmap.pixelFormat == LinearBitmap::Grey16)
        bitmap.setPixelFormat(LinearBitmap::Indexed8);
    else if (bitmap.present && bitmap.pixelFormat == LinearBitmap::Bgr32)
        bitmap.setPixelFormat(LinearBitmap::Bgr24);
    aspectRatio = 0;
}

void BitmapObject::saveToStream(BaseStream &stream)
{
    PictureObject::saveToStream(stream);
    record::writeInt8(stream, halftone ? 1 : 0);
    // A zero here tells readRecord that size, depth and pixels follow; it stops at any other
    // value.
    record::writeInt8(stream, 0);
    const LinearBitmap *pixels = &bitmap;
    // Declared outside the block because pixels may point to it until the last row is written. The
    // bitmap field is public and can hold a format that did not pass through setBitmap, so the
    // conversion to 24 bits happens on a copy here and the object stays as it was.
    LinearBitmap converted;
    if (bitmap.present && bitmap.pixelFormat != LinearBitmap::Indexed8 && bitmap.pixelFormat != LinearBitmap::Bgr24) {
        converted.Assign(bitmap);
        converted.setPixelFormat(LinearBitmap::Bgr24);
        pixels = &converted;
    }
    // A missing picture is written as 0 by 0 with 24 bits. That depth matters: 8 would make the
    // reader expect a palette.
    if (!pixels->present) {
        record::writeInt32(stream, 0);
        record::writeInt32(stream, 0);
        record::writeInt8(stream, 24);
        return;
    }
    record::writeInt32(stream, pixels->width);
    record::writeInt32(stream, pixels->height);
    const bool indexed = pixels->pixelFormat == LinearBitmap::Indexed8;
    record::writeInt8(stream, indexed ? 8 : 24);
    if (indexed)
        stream.Write(pixels->palette.get(), PaletteBytes);
    // Rows go out one at a time with just their pixel bytes, so the record does not depend on how
    // the bitmap spaces its rows in memory.
    const int rowBytes = pixels->width * pixels->pixelSize;
    for (int row = 0; row < pixels->height; ++row)
        stream.Write(pixels->scanLine(row), rowBytes);
}

void BitmapObject::readRecord(record::RecordReader &in, int version)
{
    PictureObject::readRecord(in, version);
    halftone = in.uint8() != 0;
    if (in.uint8() != 0)
        return; // no picture follows
    const int32_t w = in.int32();
    const int32_t h = in.int32();
    const int bits = in.uint8();
    // Only these two layouts exist in the record; any other value means the
    // fields are not where we think, and reading on would misplace the rest
    // of the file.
    if (bits != 8 && bits != 24)
        throw Exception(QStringLiteral("Invalid bitmap in diagram: %1 bits per pixel").arg(bits));
    QByteArray palette;
    // The palette belongs to the record whenever the depth is 8, so it is taken before the test
    // for an empty size; otherwise its bytes would be read as the next fields.
    if (bits == 8)
        palette = readBlock(in, PaletteBytes);
    if (w == 0 || h == 0) {
        bitmap.clear();
        return;
    }
    const int pixelSize = bits / 8;
    const int32_t size = checkedBitmapSize(w, h, pixelSize);
    // The pixels are read before the bitmap is created. If the stream raises an error here, the
    // object still holds its former bitmap.
    const QByteArray data = readBlock(in, size);
    bitmap.create(w, h, bits == 8 ? LinearBitmap::Indexed8 : LinearBitmap::Bgr24);
    if (bits == 8)
        std::memcpy(bitmap.palette.get(), palette.constData(), PaletteBytes);
    // The rows lie in the record without gaps: at 24 bits and a width of 3 a row takes 9 bytes,
    // and row 2 starts at byte 18.
    const int rowBytes = w * pixelSize;
    for (int row = 0; row < h; ++row)
        std::memcpy(bitmap.scanLine(row), data.constData() + qsizetype(row) * rowBytes, size_t(rowBytes));
}

QVariant BitmapObject::getProperty(int n) const
{
    switch (n) {
    case opBitmap:
        // Hands out a pointer to the object's own bitmap, not a copy. It is valid only while this
        // object lives and shows later changes to the bitmap.
        return QVariant::fromValue(static_cast<const LinearBitmap *>(&bitmap));
    case opHalftone:
        return halftone;
    default:
        return PictureObject::getProperty(n);
    }
}

void BitmapObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opBitmap:
        // A variant that holds no such pointer yields null, and the present bitmap is then kept.
        if (const LinearBitmap *source = value.value<const LinearBitmap *>())
            setBitmap(*source);
        break;
    case opHalftone:
        halftone = value.toInt() != 0;
        break;
    default:
        PictureObject::setProperty(n, value);
        break;
    }
}

ObjectProperties BitmapObject::supportedProperties() const
{
    return propertyBit(opName) | propertyBit(opBounds) | propertyBit(opLinkPoints) | propertyBit(opBitmap)
           | propertyBit(opHalftone);
}

DiagramObject *BitmapObject::clone() const
{
    auto *copy = new BitmapObject;
    copy->Assign(*this);
    return copy;
}

void BitmapObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const QRect q(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (bitmap.present)
        bitmap.paintToCanvas(canvas, q, halftone);
    // The whole rectangle is filled even when there is no bitmap, so an empty object can still be
    // found in the hit canvas.
    if (c.hitCanvas)
        c.hitCanvas->fillRect(q, hitColor(index));
    drawBase(canvas, c);
}

// --- MetafileObject -----------------------------------------------------

MetafileObject *MetafileObject::createFromMetafile(const MetafilePicture &source)
{
    auto *obj = new MetafileObject;
    obj->name = QStringLiteral("Metafile");
    obj->metafile = source;
    return obj;
}

void MetafileObject::saveToStream(BaseStream &stream)
{
    PictureObject::saveToStream(stream);
    // The picture is turned into bytes only when no saved form exists, and the result is kept for
    // later saves. Code that changes the metafile must therefore reset savedBytes, or the former
    // picture would be written.
    if (!savedBytes)
        savedBytes = metafile.bytes();
    record::writeInt32(stream, int32_t(savedBytes->size()));
    stream.Write(savedBytes->constData(), int32_t(savedBytes->size()));
    record::writeSingle(stream, angle);
}

void MetafileObject::readRecord(record::RecordReader &in, int version)
{
    PictureObject::readRecord(in, version);
    const int32_t n = in.int32();
    // The size is a signed field. A negative one has to stop here, since readBlock would take it
    // for an empty block and reading would go on at the wrong place.
    if (n < 0)
        throw Exception(QStringLiteral("Invalid metafile size %1").arg(n));
    const QByteArray bytes = readBlock(in, n);
    metafile = MetafilePicture::fromBytes(bytes);
    savedBytes = bytes;
    // Records before version 4 end without an angle. Setting 0 explicitly also clears an angle the
    // object had before.
    angle = version >= 4 ? in.single() : 0.0f;
}

QVariant MetafileObject::getProperty(int n) const
{
    switch (n) {
    case opAngle:
        return double(angle);
    case opMetafile:
        return QVariant::fromValue(metafile);
    default:
        return PictureObject::getProperty(n);
    }
}

void MetafileObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opAngle:
        angle = float(value.toDouble());
        break;
    case opMetafile:
        metafile = value.value<MetafilePicture>();
        aspectRatio = 0;
        // Without this the next save would write the bytes of the replaced picture.
        savedBytes.reset();
        break;
    default:
        PictureObject::setProperty(n, value);
        break;
    }
}

ObjectProperties MetafileObject::supportedProperties() const
{
    return propertyBit(opName) | propertyBit(opBounds) | propertyBit(opLinkPoints) | propertyBit(opAngle)
           | propertyBit(opMetafile);
}

DiagramObject *MetafileObject::clone() const
{
    auto *copy = new MetafileObject;
    copy->Assign(*this);
    return copy;
}

void MetafileObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (angle == 0) {
        metafile.draw(canvas, QRectF(r.left, r.top, w, h));
    } else {
        // The transform moves the origin to the middle of the box and turns around it, so the
        // picture is then drawn centred on the origin. The angle is in radians: a quarter turn
        // sends (1, 0) to (0, 1), which is clockwise where y grows downward.
        canvas.save();
        const double a = angle;
        const QTransform turn(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), width() * c.scaleX / 2 + r.left,
                              height() * c.scaleY / 2 + r.top);
        // The true combines the turn with the painter's present transform instead of replacing it;
        // save and restore keep it from reaching drawBase.
        canvas.setWorldTransform(turn, true);
        // Rounding up keeps the corner on a whole number: a width of 101 starts at -51.
        metafile.draw(canvas, QRectF(-std::ceil(w / 2.0), -std::ceil(h / 2.0), w, h));
        canvas.restore();
    }
    // The hit area is the unturned box, whatever the angle.
    if (c.hitCanvas)
        c.hitCanvas->fillRect(QRect(r.left, r.top, w, h), hitColor(index));
    drawBase(canvas, c);
}

// Adds the turn to the angle, records a mirrored picture for each requested axis, and lets the
// base class move the box. The box then gets its former size back around its new centre.
void MetafileObject::rotate(bool mirrorX, bool mirrorY, QPoint center, double turn)
{
    angle = float(angle + float(turn));
    auto mirrored = [this](bool horizontal) {
        // The copy is needed because the recording draws the old picture while its result replaces
        // the member.
        const MetafilePicture old = metafile;
        const QSize size = old.pixelSize();
        const double w = std::max(size.width(), 1), h = std::max(size.height(), 1);
        metafile = MetafilePicture::record(QSize(int(w), int(h)), old.frameSize(), [&](QPainter &p) {
            // Moving by the width and then flipping maps x to w - x: with a width of 100, a point
            // at 10 lands at 90. The vertical case does the same with the height.
            if (horizontal) {
                p.translate(w, 0);
                p.scale(-1, 1);
            } else {
                p.translate(0, h);
                p.scale(1, -1);
            }
            old.draw(p, QRectF(0, 0, w, h));
        });
        savedBytes.reset();
    };
    if (mirrorX && !metafile.isEmpty())
        mirrored(true);
    if (mirrorY && !metafile.isEmpty())
        mirrored(false);
    // Taken before the base class call, which may change both sides.
    const int32_t w = width(), h = height();
    DiagramObject::rotate(mirrorX, mirrorY, center, turn);
    // The sum is formed in 64 bits because two large coordinates can overflow 32. Setting right
    // and bottom from left and top keeps odd sizes exact: centre 10 and width 5 give 8 to 13.
    const int32_t cx = int32_t((int64_t(bounds.left) + bounds.right) / 2);
    const int32_t cy = int32_t((int64_t(bounds.top) + bounds.bottom) / 2);
    bounds.left = cx - w / 2;
    bounds.right = bounds.left + w;
    bounds.top = cy - h / 2;
    bounds.bottom = bounds.top + h;
    notifyChanged();
}

// --- InheritedLayerObject ------------------------------------------------

InheritedLayerObject *InheritedLayerObject::create(int32_t relativePage, const DiagramPage *page, int32_t layer)
{
    auto *obj = new InheritedLayerObject;
    obj->relativePage = relativePage;
    obj->layer = layer;
    // Must follow the two assignments above, since the name is built from them.
    obj->makeName();
    if (page)
        obj->bounds = {0, 0, page->width, page->height};
    return obj;
}

// Page offset 2 with layer 0 gives "Page p+2 layer 1", offset -1 gives "Page p-1 layer 1", and
// offset 0 leaves nothing after the p. Layers count from 0 inside and from 1 in the name; the sum
// is 64 bits wide so that the largest layer number does not overflow.
void InheritedLayerObject::makeName()
{
    QString offset;
    if (relativePage > 0)
        offset = QStringLiteral("+%1").arg(relativePage);
    else if (relativePage < 0)
        offset = QString::number(relativePage);
    name = QStringLiteral("Page p%1 layer %2").arg(offset).arg(int64_t(layer) + 1);
}

void InheritedLayerObject::saveToStream(BaseStream &stream)
{
    PictureObject::saveToStream(stream);
    record::writeInt32(stream, relativePage);
    record::writeInt32(stream, layer);
}

// Neither number is checked against the document here; draw does that each time, when the pages
// are known.
void InheritedLayerObject::readRecord(record::RecordReader &in, int version)
{
    PictureObject::readRecord(in, version);
    relativePage = in.int32();
    layer = in.int32();
}

// Takes over the page offset, layer and box and rebuilds the name from them. The drawing flag
// starts out false in the copy, even if this object is being drawn.
DiagramObject *InheritedLayerObject::clone() const
{
    auto *copy = new InheritedLayerObject;
    copy->relativePage = relativePage;
    copy->layer = layer;
    copy->makeName();
    copy->bounds = bounds;
    return copy;
}

// Draws the other page's layer through a changed copy of the context, scaled so that the whole
// page fills this box. If the page or layer does not exist, only drawBase runs.
void InheritedLayerObject::draw(QPainter &canvas, const DrawContext &c, int)
{
    if (drawing)
        return; // reached again inside its own nested layer
    DrawContext nested = c;
    // Computed in 64 bits, as the offset comes from the file and could overflow. The narrowed
    // value below is used only after the range test. It goes into the nested context so that an
    // inherited layer found there counts from its own page.
    const int64_t pageIndex = int64_t(c.pageIndex) + relativePage;
    nested.pageIndex = int32_t(pageIndex);
    if (c.container && pageIndex >= 0 && pageIndex < c.container->Count) {
        const DiagramPage *page = (*c.container)[int32_t(pageIndex)];
        if (layer >= 0 && layer < page->Count && page->width != 0 && page->height != 0) {
            drawing = true;
            try {
                nested.printing = true;
                // Objects of the other page must not enter their indexes into this page's hit
                // canvas.
                nested.hitCanvas = nullptr;
                nested.offsetX += roundInt(bounds.left * c.scaleX);
                nested.offsetY += roundInt(bounds.top * c.scaleY);
                // With a page 1000 wide, a box 250 wide and a scale of 2, the nested scale is 250
                // * 2 / 1000 = 0.5. The test above for a zero page size guards this division.
                nested.scaleX = double(width()) * c.scaleX / page->width;
                nested.scaleY = double(height()) * c.scaleY / page->height;
                (*page)[layer]->draw(canvas, nested);
            } catch (...) {
                // A flag left set after an exception would keep this object from ever showing its
                // layer again.
                drawing = false;
                throw;
            }
            drawing = false;
        }
    }
    drawBase(canvas, c);
}

} // namespace diagram

} // namespace zorvo
