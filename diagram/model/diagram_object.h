#pragma once
// The base of every drawing object of a diagram: the rectangle, the numbered
// properties through which dialogs edit objects of any class, the link
// points that connectors join to, the list of connectors joined to the
// object, and the drawing contract (the screen canvas plus the picking
// image, in which every object paints its own list index).
#include "codecs/streams/stream_class.h"

#include <QFont>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QVariant>

#include <cstdint>

class QImage;
class QPainter;

namespace zorvo {

namespace diagram {

namespace record {
class RecordReader;
}

class ConnectorBase;
class DiagramDocument;
class DiagramObjectList;

// A rectangle in design units (1/2520 mm). For lines (left, top) is the
// start and (right, bottom) the end, in any order.
struct DesignRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const DesignRect &o) const = default;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// Link points: fractions of the object's rectangle, (0, 0) its top-left.
using FloatPointArray = QList<QPointF>;

// Colour values are $00BBGGRR; this one means no line or no fill.
constexpr uint32_t NoColor = 0x1FFFFFFF;

// The file format version this program writes.
constexpr int DiagramFileVersion = 12;

// Design units per typographic point and per millimetre.
constexpr double DesignUnitsPerPoint = 889.0;
constexpr int DesignUnitsPerMm = 2520;

// The numbered properties; bit n of a property set stands for property n.
enum ObjectProperty : int {
    opName = 0,
    opBounds = 1,
    opLineWidth = 2,
    opLineColor = 3,
    opFillColor = 4,
    opLineStart = 5,
    opLineEnd = 6,
    opLineStyle = 7,
    opTextXAlign = 8,
    opTextYAlign = 9,
    opTextAlignMode = 10,
    opText = 11,
    opTextColor = 12,
    opLinkPoints = 13,
    opLayout = 14,
    opInnerBounds = 15,
    opAngle = 16,
    opBitmap = 17,
    opMetafile = 18,
    opHalftone = 19,
    opLink = 20,
};
constexpr int LastObjectProperty = opLink;
using ObjectProperties = uint32_t;
constexpr ObjectProperties propertyBit(int n) { return ObjectProperties(1) << n; }

// The byte written before every object in an object list record.
enum ObjectTypeId : uint8_t {
    otEndOfList = 0,
    otText = 1,
    otRectangle = 2,
    otEllipse = 3,
    otStraightLine = 4,
    otAxisLine = 5,
    otBitmap = 6,
    otMetafile = 7,
    otGroup = 8,
    otPolygon = 9,
    otFlowchart = 10,
    otCurveLine = 11,
    otInheritedLayer = 12,
    otStateMachine = 80,
    otStateTransition = 81,
};

// The keyboard state handed to MoveHandle; only Ctrl is looked at.
enum ShiftFlag : uint8_t { ShiftKey = 1, AltKey = 2, CtrlKey = 4 };

// Everything a Draw needs besides the canvas. Objects that draw nested
// content copy it and change only the copy.
struct DrawContext
{
    int32_t offsetX = 0; // screen position of design point (0, 0)
    int32_t offsetY = 0;
    double scaleX = 1.0; // screen pixels per design unit
    double scaleY = 1.0;
    bool printing = false; // no editing marks, white page
    // Open on the picking image (32-bit, filled white before drawing), or
    // null when this layer is not the one being edited.
    QPainter *hitCanvas = nullptr;
    QFont font; // the diagram font text starts from
    int32_t pageIndex = 0;
    DiagramDocument *container = nullptr;
};

// Opens a picking painter on an image for the lifetime of the scope and
// hangs it into a context: no antialiasing, so every pixel holds one
// object's exact colour.
class HitCanvasScope
{
public:
    HitCanvasScope(DrawContext &context, QImage &image);
    ~HitCanvasScope();
    HitCanvasScope(const HitCanvasScope &) = delete;
    HitCanvasScope &operator=(const HitCanvasScope &) = delete;

private:
    DrawContext &m_context;
    QPainter *m_painter;
};

// Coordinate conversion between design units and screen pixels.
QPoint designToScreen(const DrawContext &c, QPoint p);
QPoint floatDesignToScreen(const DrawContext &c, double x, double y);
QPoint screenToDesign(const DrawContext &c, QPoint p);
DesignRect designToScreenRect(const DrawContext &c, const DesignRect &r);
// Right and bottom one further, for figures the platform draws exclusive of
// those edges.
DesignRect designToScreenRectInclusive(const DrawContext &c, const DesignRect &r);
DesignRect screenToDesignRect(const DrawContext &c, const DesignRect &r);
DesignRect normalizedRect(const DesignRect &r);

// "TEllipseObject" -> "Ellipse".
QString classNameToObjectName(const char *className);

// Colour value $00BBGGRR as a colour to paint with.
QColor colorFromValue(uint32_t value);
// The picking colour of an object index and a handle number.
QColor hitColor(int index, int handleNo = 0);
// The pixel of a picking image decoded: object index (low 16 bits) and
// handle number; the index is -1 for white.
struct HitValue
{
    int index = -1;
    int handle = 0;
};
HitValue decodeHitPixel(uint32_t rgb);

// Shared drawing helpers.
void drawLinkPointMark(QPainter &canvas, int x, int y);
void setHandleBrush(QPainter &canvas);
void drawHandle(QPainter &canvas, const DrawContext &c, int x, int y, int index, int handleNo);
// A GDI-style rectangle (left, top inclusive; right, bottom exclusive) as the
// QRect that QPainter outlines on those pixels.
QRect outlineRect(int left, int top, int right, int bottom);

class DiagramObject : public StreamClass
{
public:
    DiagramObject();
    ~DiagramObject() override;
    DiagramObject(const DiagramObject &) = delete;
    DiagramObject &operator=(const DiagramObject &) = delete;

    const char *className() const override { return "TBaseObject"; }

    // Copies every property Source supports, then the rectangle.
    void Assign(const AssignObject &Source) override;
    void saveToStream(BaseStream &stream) override;

    virtual QVariant getProperty(int n) const;
    virtual void setProperty(int n, const QVariant &value);
    // The connector side of the joining protocol; other objects reaching
    // them is an internal error.
    virtual void objectChanged(DiagramObject *obj);
    virtual void objectRemoved(DiagramObject *obj);
    virtual void linkPointChanged(DiagramObject *obj, int linkIndex);
    virtual void storeReferences() {}
    virtual void resolveReferences() {}
    virtual DiagramObject *clone() const = 0;
    virtual DesignRect getBounds() const { return bounds; }
    virtual void draw(QPainter &canvas, const DrawContext &c, int index);
    virtual void drawSelection(QPainter &canvas, const DrawContext &c, int index);
    virtual ObjectProperties supportedProperties() const { return propertyBit(opName); }
    // Moves the whole object (handle 0 snapped, -1 exact) or one of the
    // eight handles, snapping to Grid; Delta gets the movement made.
    virtual void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta);
    virtual void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle);
    virtual uint8_t typeId() const = 0;
    // The fields saveToStream wrote, as the file version stored them.
    virtual void readRecord(record::RecordReader &in, int version);
    // The same, taking from the stream only the record's bytes.
    void readFromStream(BaseStream &stream, int version);

    // The object as a connector, or null.
    virtual ConnectorBase *toConnector() { return nullptr; }

    QPoint linkPoint(int index) const;
    int32_t width() const { return bounds.right - bounds.left; }
    int32_t height() const { return bounds.bottom - bounds.top; }

    void addConnector(DiagramObject *connector);
    void removeConnector(DiagramObject *connector);
    void notifyChanged();
    void notifyLinkPointChanged(int linkIndex);
    // Takes a new set of link points; connectors joined at an index that no
    // longer exists let go (reported from the highest index down, or from
    // the lowest up).
    void replaceLinkPoints(const FloatPointArray &points, bool lowestFirst = false);

    DesignRect bounds;
    bool selected = false;
    // Connectors joined to this object, once per joined end; not owned.
    QList<DiagramObject *> connectors;
    DiagramObjectList *owner = nullptr;
    FloatPointArray linkPoints;
    QString name;
    int32_t link = 0;

    // The style defaults of a new object made by the editor (see
    // createObject); the plain constructor used when reading sets none.
    virtual void setDefaults() {}

protected:
    // Link point marks and the red dot of a source-editor link.
    void drawBase(QPainter &canvas, const DrawContext &c);
    [[noreturn]] void invalidProperty(int n) const;
};

// A new object with the editor's defaults and its class name as name,
// copied from Source when one is given.
template <class T>
T *createObject(const DiagramObject *source = nullptr)
{
    T *obj = new T;
    obj->name = classNameToObjectName(obj->className());
    obj->setDefaults();
    if (source)
        obj->Assign(*source);
    return obj;
}

// A plain object of the class a stream's type id names, or null.
DiagramObject *createObjectOfType(uint8_t typeId);

} // namespace diagram

} // namespace zorvo

Q_DECLARE_METATYPE(zorvo::diagram::DesignRect)

