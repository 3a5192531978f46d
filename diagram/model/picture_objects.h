#pragma once
// Objects that show a picture in their rectangle: a pixel image, a vector
// picture with its own turning angle, and a live scaled view of a layer of
// another page of the same document (for frames and headers repeated on
// every page).
#include "codecs/image/linear_bitmap.h"
#include "diagram/model/diagram_object.h"
#include "diagram/model/metafile_picture.h"

#include <optional>

namespace zorvo {

namespace diagram {

class DiagramPage;

// TPictureObject: dragging a corner keeps the picture's proportions
// unless Ctrl is held.
class PictureObject : public DiagramObject
{
public:
    const char *className() const override { return "TPictureObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;

    // Height / width remembered for corner dragging; 0 = not known.
    double aspectRatio = 0;
};

class BitmapObject : public PictureObject
{
public:
    BitmapObject() = default;
    // A copy of source, named "Bitmap", kept in a storable pixel format.
    static BitmapObject *createFromBitmap(const LinearBitmap &source);
    const char *className() const override { return "TBitmapObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otBitmap; }

    // Copies source; the file record holds only 8- and 24-bit pixels, so
    // 16-bit grey becomes 8-bit and 32-bit becomes 24-bit.
    void setBitmap(const LinearBitmap &source);

    LinearBitmap bitmap;
    bool halftone = false;
};

class MetafileObject : public PictureObject
{
public:
    MetafileObject() = default;
    static MetafileObject *createFromMetafile(const MetafilePicture &source);
    const char *className() const override { return "TMetafileObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    // The box keeps its size; the angle turns the picture inside it, and a
    // mirror records a mirrored picture.
    void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle) override;
    uint8_t typeId() const override { return otMetafile; }

    MetafilePicture metafile;
    // The bytes as read or last written: an unchanged picture is written
    // back byte for byte.
    std::optional<QByteArray> savedBytes;
    float angle = 0; // radians
};

class InheritedLayerObject : public PictureObject
{
public:
    InheritedLayerObject() = default;
    // Shows layer Layer of the page RelativePage pages from the one being
    // drawn; with a page the object covers all of it.
    static InheritedLayerObject *create(int32_t relativePage, const DiagramPage *page, int32_t layer);
    const char *className() const override { return "TInheritedLayerObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    ObjectProperties supportedProperties() const override { return propertyBit(opName) | propertyBit(opBounds); }
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otInheritedLayer; }

    int32_t relativePage = 0;
    int32_t layer = 0;
    bool drawing = false; // set while the nested layer is drawn

private:
    void makeName();
};

} // namespace diagram

} // namespace zorvo

Q_DECLARE_METATYPE(const zorvo::diagram::LinearBitmap *)

