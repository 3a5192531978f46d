/*
 * Stores, edits and paints figures made of an outline, a fill and a text. Saving and reading go
 * through the base class first, so the fields of a derived class follow those of its base in the
 * record, and both directions must keep the same order. Property access is layered too: a class
 * answers for its own ids and hands the rest to its base. Painting turns the design bounds into
 * screen pixels, draws with pens and brushes derived from the stored colours, and repeats the
 * figure or its box in the index colour on the picking canvas if there is one.
 */
#include "diagram/model/shape_objects.h"

#include "diagram/model/record_io.h"
#include "platform/round_int.h"
#include "platform/small_helpers.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <numbers>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

} // namespace

// --- OutlinedObject --------------------------------------------------------

namespace {

// Shared, not copied, by every object (the lists are implicitly shared).
const FloatPointArray &lineEndPoints()
{
    // Fractions of the way from the start to the end on each axis: 0 is the start, 1 the end.
    static const FloatPointArray ends = {QPointF(0, 0), QPointF(1, 1)};
    return ends;
}

// Connectors store these indices in files: the order is fixed.
const FloatPointArray &shapeLinkPoints()
{
    // Fractions of the box in the order centre, left, right, top, bottom. StateMachineShape::clone
    // puts its extra points at index 5 and up, so it counts on exactly five entries here.
    static const FloatPointArray points = {QPointF(0.5, 0.5), QPointF(0, 0.5), QPointF(1, 0.5), QPointF(0.5, 0),
                                           QPointF(0.5, 1)};
    return points;
}

} // namespace

OutlinedObject::OutlinedObject() : OutlinedObject(lineEndPoints()) {}

// The list is an inherited member, so it has to be assigned in the body and cannot stand in the
// initializer list.
OutlinedObject::OutlinedObject(const FloatPointArray &points) { linkPoints = points; }

void OutlinedObject::saveToStream(BaseStream &stream)
{
    TextObject::saveToStream(stream);
    record::writeInt32(stream, lineWidth);
    record::writeInt32(stream, int32_t(lineColor));
}

void OutlinedObject::readRecord(record::RecordReader &in, int version)
{
    TextObject::readRecord(in, version);
    // Both fields are taken as one block of 8 bytes: the width at offset 0, the colour at offset
    // 4, as saveToStream wrote them.
    const unsigned char *b = in.take(8);
    lineWidth = record::le32(b);
    lineColor = uint32_t(record::le32(b + 4));
}

QVariant OutlinedObject::getProperty(int n) const
{
    switch (n) {
    case opLineWidth:
        return lineWidth;
    case opLineColor:
        // A colour with its top bit set leaves as a negative int; setProperty turns it back into
        // the same 32 bits.
        return int(lineColor);
    default:
        return TextObject::getProperty(n);
    }
}

void OutlinedObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opLineWidth:
        lineWidth = value.toInt();
        break;
    case opLineColor:
        lineColor = value.toUInt();
        break;
    default:
        TextObject::setProperty(n, value);
        break;
    }
}

int32_t OutlinedObject::penMargin() const
{
    // Without a line colour no outline is drawn, so the stored width must not enlarge the bounds.
    if (lineColor == NoColor)
        return 0;
    // Half the width, rounded up: 666 gives 333 and 3 gives 2. The sum is formed in 64 bits
    // because adding 1 to the largest int32 would overflow.
    return int32_t((int64_t(lineWidth) + 1) / 2);
}

DesignRect OutlinedObject::getBounds() const
{
    // The outline is centred on the edge of the figure, so half of it lies outside on each side.
    const int32_t h = penMargin();
    return {bounds.left - h, bounds.top - h, bounds.right + h, bounds.bottom + h};
}

ObjectProperties OutlinedObject::supportedProperties() const
{
    return TextObject::supportedProperties() | propertyBit(opLineWidth) | propertyBit(opLineColor);
}

QPen OutlinedObject::linePen(const DrawContext &c) const
{
    if (lineColor == NoColor)
        return QPen(Qt::NoPen);
    // Only the horizontal scale counts for the width. At a scale of 0.0005 a width of 666 becomes
    // 0, which Qt draws as a line one pixel wide, so thin outlines do not vanish when zoomed out.
    const int w = roundInt(lineWidth * c.scaleX);
    return QPen(colorFromValue(lineColor), std::max(w, 0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen OutlinedObject::hitPen(const DrawContext &c, int index) const
{
    // A figure without an outline still gets a one-pixel contour in the picking image, so that its
    // edge can be hit.
    if (lineColor == NoColor)
        return QPen(hitColor(index), 0);
    const int w = roundInt(lineWidth * c.scaleX);
    return QPen(hitColor(index), std::max(w, 3), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// --- ShapeObject -----------------------------------------------------------

ShapeObject::ShapeObject() : OutlinedObject(shapeLinkPoints()) {}

void ShapeObject::setDefaults()
{
    // FlowchartObject::create and StateMachineShape::create set the same two values themselves;
    // change them together.
    fillColor = 0xFFFFFF;
    lineWidth = 666;
}

void ShapeObject::saveToStream(BaseStream &stream)
{
    OutlinedObject::saveToStream(stream);
    record::writeInt32(stream, int32_t(fillColor));
}

void ShapeObject::readRecord(record::RecordReader &in, int version)
{
    OutlinedObject::readRecord(in, version);
    // Must come after the base class has consumed its fields, since the reader moves forward
    // through the record.
    fillColor = uint32_t(in.int32());
}

QVariant ShapeObject::getProperty(int n) const
{
    if (n == opFillColor)
        return int(fillColor);
    return OutlinedObject::getProperty(n);
}

void ShapeObject::setProperty(int n, const QVariant &value)
{
    if (n == opFillColor)
        fillColor = value.toUInt();
    else
        OutlinedObject::setProperty(n, value);
}

ObjectProperties ShapeObject::supportedProperties() const
{
    return OutlinedObject::supportedProperties() | propertyBit(opFillColor);
}

void ShapeObject::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta)
{
    // The square mode is for the corner handles 1 to 4: 1 and 3 lie on the left, 1 and 2 at the
    // top. Other handles, and drags without Ctrl, take the normal path.
    if (!(shift & CtrlKey) || handleNo < 1 || handleNo > 4) {
        OutlinedObject::moveHandle(dx, dy, handleNo, grid, shift, delta);
        return;
    }
    // The old box is kept to work out delta at the end, because b writes straight into bounds.
    const DesignRect old = bounds;
    DesignRect &b = bounds;
    // The dragged side snaps to the grid and stops at the opposite side, so the width cannot
    // become negative.
    if (handleNo == 1 || handleNo == 3)
        b.left = std::min(roundToMultiple(b.left + dx, grid.x()), b.right);
    else
        b.right = std::max(roundToMultiple(b.right + dx, grid.x()), b.left);
    // The height is taken from the new width and dy is ignored. With a box from (0, 0) to (100,
    // 50), handle 4, dx 20 and a grid of 10, the right side goes to 120 and the bottom to 120, so
    // delta is (20, 70).
    if (handleNo == 1 || handleNo == 2)
        b.top = b.bottom - (b.right - b.left);
    else
        b.bottom = b.top + (b.right - b.left);
    // Reports how far the corner really moved after snapping and squaring, which can differ from
    // dx and dy.
    delta = QPoint(handleNo == 1 || handleNo == 3 ? b.left - old.left : b.right - old.right,
                   handleNo <= 2 ? b.top - old.top : b.bottom - old.bottom);
    notifyChanged();
}

QBrush ShapeObject::fillBrush() const
{
    if (fillColor == NoColor)
        return QBrush(Qt::NoBrush);
    return QBrush(colorFromValue(fillColor));
}

QBrush ShapeObject::hitBrush(int index) const
{
    // An unfilled shape leaves its interior out of the picking image, as it does on the canvas.
    if (fillColor == NoColor)
        return QBrush(Qt::NoBrush);
    return QBrush(hitColor(index));
}

// --- Rectangle and ellipse --------------------------------------------------

void RectangleObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    // The picking image below reuses this same rectangle, so what is hit matches what is seen.
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const QRect q = outlineRect(r.left, r.top, r.right, r.bottom);
    canvas.setPen(linePen(c));
    canvas.setBrush(fillBrush());
    canvas.drawRect(q);
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(hitBrush(index));
        c.hitCanvas->drawRect(q);
    }
    // The text comes after the fill, which would otherwise cover it.
    drawText(canvas, c, index);
}

void EllipseObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const QRect q = outlineRect(r.left, r.top, r.right, r.bottom);
    canvas.setPen(linePen(c));
    canvas.setBrush(fillBrush());
    canvas.drawEllipse(q);
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(hitBrush(index));
        c.hitCanvas->drawEllipse(q);
    }
    drawText(canvas, c, index);
}

ObjectProperties EllipseObject::supportedProperties() const
{
    // The mask takes one inherited property away and the bit after it adds another; the order
    // matters only if both were the same bit.
    return (ShapeObject::supportedProperties() & ~propertyBit(opTextYAlign)) | propertyBit(opTextAlignMode);
}

// --- Flowchart symbols -------------------------------------------------------

QString flowchartKindName(int32_t kind)
{
    switch (kind) {
    case fkSideBars: return QStringLiteral("Side bars");
    case fkRounded1: return QStringLiteral("Rounded 1");
    case fkRounded2: return QStringLiteral("Rounded 2");
    case fkRounded3: return QStringLiteral("Rounded 3");
    case fkSlantRight: return QStringLiteral("Slant right");
    case fkSlantLeft: return QStringLiteral("Slant left");
    case fkOddRounded1: return QStringLiteral("Odd rounded 1");
    case fkOddRounded2: return QStringLiteral("Odd rounded 2");
    case fkCopperTrace: return QStringLiteral("Copper Trace");
    case fkResistor: return QStringLiteral("Resistor");
    case fkCapacitor: return QStringLiteral("Capacitor");
    case fkLed: return QStringLiteral("LED");
    case fkTestPoint: return QStringLiteral("TestPoint");
    case fkIcDip: return QStringLiteral("IC DIP");
    default: return QString();
    }
}

FlowchartObject *FlowchartObject::create(int32_t kind)
{
    // The caller owns the new object. Its bounds are still those of a default-constructed one.
    auto *obj = new FlowchartObject;
    obj->fillColor = 0xFFFFFF;
    obj->lineWidth = 666;
    obj->name = flowchartKindName(kind);
    obj->kind = kind;
    return obj;
}

void FlowchartObject::saveToStream(BaseStream &stream)
{
    ShapeObject::saveToStream(stream);
    record::writeInt32(stream, kind);
}

void FlowchartObject::readRecord(record::RecordReader &in, int version)
{
    ShapeObject::readRecord(in, version);
    kind = in.int32();
}

QVariant FlowchartObject::getProperty(int n) const
{
    if (n == opLayout)
        return kind;
    return ShapeObject::getProperty(n);
}

void FlowchartObject::setProperty(int n, const QVariant &value)
{
    // Any number is accepted here; draw shows a kind it does not know as a plain rectangle.
    if (n == opLayout)
        kind = value.toInt();
    else
        ShapeObject::setProperty(n, value);
}

ObjectProperties FlowchartObject::supportedProperties() const
{
    return ShapeObject::supportedProperties() | propertyBit(opTextAlignMode) | propertyBit(opLayout);
}

DesignRect FlowchartObject::getBounds() const
{
    DesignRect r = bounds;
    const int32_t h = bounds.bottom - bounds.top;
    // Slanted symbols reach an eighth of the height beyond both sides: a height of 80 gives 84 / 8
    // = 10. This has to agree with the offset used in draw.
    if (kind == fkSlantRight || kind == fkSlantLeft) {
        const int32_t c = (h + 4) / 8;
        r.left -= c;
        r.right += c;
    } else if (kind == fkOddRounded2) {
        // The right-hand tips stick out by half the height, the radius that oddRoundedPolygon adds
        // to R in its outward form.
        r.right += (h + 1) / 2;
    }
    const int32_t m = penMargin();
    return {r.left - m, r.top - m, r.right + m, r.bottom + m};
}

namespace {

QPolygon oddRoundedPolygon(int L, int T, int R, int B, bool outward)
{
    // The contour runs down the left side in points 0 to 15 and back up the right side in 16 to
    // 31. Each pass of the loop sets four points, one in each quarter.
    QPolygon p(32);
    const double rr = (B - T) / 2.0;
    for (int i = 0; i < 8; ++i) {
        // Fifteen equal steps make a half circle, so points 7 and 8 are as far apart in angle as
        // any other neighbours. With a height of 100, i = 0 gives (L + 50, T) and i = 7 gives (L,
        // T + 45).
        const double angle = i * std::numbers::pi / 15;
        int q = roundInt((1 - std::sin(angle)) * rr);
        const int s = roundInt((1 - std::cos(angle)) * rr);
        p[i] = QPoint(L + q, T + s);
        p[15 - i] = QPoint(L + q, B - s);
        if (!outward) {
            // The right side bulges half as deep as the left; the outward form curves inward at
            // full depth instead.
            q /= 2;
            p[16 + i] = QPoint(R - q, B - s);
            p[31 - i] = QPoint(R - q, T + s);
        } else {
            p[16 + i] = QPoint(R + q, B - s);
            p[31 - i] = QPoint(R + q, T + s);
        }
    }
    return p;
}

// The pen is passed by value, so the caller's pen keeps its own width for later use.
QPen withWidth(QPen pen, int width)
{
    if (pen.style() != Qt::NoPen)
        pen.setWidth(width);
    return pen;
}

} // namespace

void FlowchartObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int h = B - T, w = R - L, mx = L + w / 2, my = T + h / 2;
    const QPen pen = linePen(c);
    canvas.setPen(pen);
    canvas.setBrush(fillBrush());
    const QRect box = outlineRect(L, T, R, B);
    switch (kind) {
    case fkSideBars: {
        // The bars stand an eighth of the width in from each side: a width of 80 puts them 10
        // pixels inside.
        const int cc = (w + 4) / 8;
        canvas.drawRect(box);
        canvas.drawLine(L + cc, T, L + cc, B - 1);
        canvas.drawLine(R - cc, T, R - cc, B - 1);
        break;
    }
    case fkRounded1:
    case fkRounded2:
    case fkRounded3: {
        // This is the corner diameter. A height of 40 gives 40, 20 or 10, hence radii of 20, 10 or
        // 5.
        const int e = kind == fkRounded1 ? h : kind == fkRounded2 ? (h + 1) / 2 : (h + 2) / 4;
        canvas.drawRoundedRect(box, e / 2.0, e / 2.0);
        break;
    }
    case fkSlantRight:
    case fkSlantLeft: {
        const int cc = (h + 4) / 8;
        // The top edge shifts by d and the bottom edge by the opposite amount, so the sign alone
        // decides the direction of the slant.
        const int d = kind == fkSlantRight ? cc : -cc;
        canvas.drawPolygon(QPolygon({QPoint(L + d, T), QPoint(R + d, T), QPoint(R - d, B), QPoint(L - d, B)}));
        break;
    }
    case fkOddRounded1:
    case fkOddRounded2:
        canvas.drawPolygon(oddRoundedPolygon(L, T, R, B, kind == fkOddRounded2));
        break;
    case fkCopperTrace: {
        const QColor fill = fillColor == NoColor ? QColor(Qt::transparent) : colorFromValue(fillColor);
        // The edge takes the fill colour so that the trace looks like one solid strip; the line
        // pen is for the circles only.
        canvas.setPen(fillColor == NoColor ? QPen(Qt::NoPen) : QPen(fill, 0));
        canvas.drawRect(box);
        canvas.setPen(withWidth(pen, 1));
        const double x0 = double(roundInt(L - 9.5));
        for (int k = 0; k < 10000; ++k) {
            // Each position is computed from x0 and not from the previous circle, so rounding
            // errors do not add up: the offsets are 0, 19, 38, 58. Spacing and size are in pixels
            // and do not follow the zoom.
            const int x = roundInt(x0 + k * 19.2);
            if (x + 4 >= R)
                break;
            canvas.drawEllipse(outlineRect(x, my - 2, x + 4, my + 2));
        }
        break;
    }
    case fkResistor: {
        // The leads share what the 20-pixel body leaves: a height of 60 gives two leads of 20.
        const int s = (h - 20) / 2;
        canvas.drawLine(mx, T, mx, T + s);
        canvas.drawLine(mx, B, mx, B - s);
        canvas.setPen(withWidth(pen, 1));
        canvas.drawRect(outlineRect(mx - 4, T + s, mx + 4, B - s));
        break;
    }
    case fkCapacitor: {
        // The plates lie 6 pixels apart at an even height: 60 gives leads of 27 pixels. Their pen
        // width of 5 does not depend on the line width.
        const int s = (h - 6) / 2;
        canvas.drawLine(mx, T, mx, T + s);
        canvas.drawLine(mx, B, mx, B - s);
        canvas.setPen(withWidth(pen, 5));
        canvas.drawLine(mx - 5, T + s, mx + 5, T + s);
        canvas.drawLine(mx - 5, B - s, mx + 5, B - s);
        break;
    }
    case fkLed: {
        const int cy = T + h / 2;
        canvas.drawLine(mx, T, mx, cy);
        canvas.drawLine(mx, B, mx, B - h / 2);
        // Drawn after the leads so that a filled circle hides their inner ends; the small cross
        // then goes on top.
        canvas.drawEllipse(outlineRect(mx - 9, cy - 9, mx + 9, cy + 9));
        canvas.drawLine(mx, cy - 7, mx, cy - 2);
        canvas.drawLine(mx - 2, cy - 5, mx + 3, cy - 5);
        break;
    }
    case fkTestPoint: {
        const int cy = T + h / 2;
        // The dot is filled with the line colour, not the fill colour, so without a line colour
        // nothing is drawn.
        canvas.setBrush(pen.style() == Qt::NoPen ? QBrush(Qt::NoBrush) : QBrush(pen.color()));
        canvas.drawEllipse(outlineRect(mx - 5, cy - 5, mx + 5, cy + 5));
        break;
    }
    case fkIcDip: {
        // The body has a fixed width in pixels counted from L, so R has no part in it: L = 100
        // puts the right side at 158.
        const int right = roundInt(L + 57.6);
        canvas.setPen(withWidth(pen, 1));
        canvas.drawRect(outlineRect(L, T, right, B));
        canvas.setPen(withWidth(pen, 3));
        canvas.drawEllipse(outlineRect(mx - 3, T - 2, mx + 3, T + 5));
        canvas.setPen(withWidth(pen, 1));
        // Each pass draws a pair of circles, one on either side, starting 3 pixels above the top
        // and ending once y reaches the bottom.
        for (int k = 0; k < 10000; ++k) {
            const int y = roundInt(T - 3 + k * 19.2);
            if (y >= B)
                break;
            canvas.drawEllipse(outlineRect(L - 3, y, L + 4, y + 7));
            canvas.drawEllipse(outlineRect(right - 3, y, right + 4, y + 7));
        }
        break;
    }
    // Also covers kind 0, which a default-constructed object has until a record or property sets
    // it.
    default:
        canvas.drawRect(box);
        break;
    }
    // Picking uses the plain box for each kind, so a filled symbol as thin as a resistor can be
    // hit anywhere in its bounds.
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(hitBrush(index));
        c.hitCanvas->drawRect(box);
    }
    drawText(canvas, c, index);
}

} // namespace diagram

} // namespace zorvo
