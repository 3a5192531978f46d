/*
 * Implements the connecting lines of a diagram: straight and elbow lines whose two ends can be
 * joined to link points of other objects, and free curves through a list of points. A joined end
 * is held twice, as a pointer for live work and as an object index for the stream, with
 * storeReferences and resolveReferences translating between the two. When a joined object changes,
 * objectChanged or followJoinedObjects copies the link point's position into the line's rectangle.
 * Drawing starts from those end points, converts them to screen coordinates and adds dashes, end
 * marks, the label and a copy on the hit canvas. Curves stand apart from the joining machinery and
 * keep their rectangle in step with their points.
 */
#include "diagram/model/connector_objects.h"

#include "diagram/model/object_list.h"
#include "platform/small_helpers.h"
#include "diagram/model/record_io.h"
#include "codecs/streams/stream_errors.h"
#include "platform/round_int.h"

#include <QPainter>
#include <QPolygon>

#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// A connector's start or end point as a reference into its rectangle.
void setEndPoint(DesignRect &b, int endNo, QPoint p)
{
    // The rectangle is not kept sorted: left/top is end 1 and right/bottom is end 2, so left may
    // be greater than right. Sorting it in place would swap the ends and their joins.
    if (endNo == 1) {
        b.left = p.x();
        b.top = p.y();
    } else {
        b.right = p.x();
        b.bottom = p.y();
    }
}

QPoint endPointOf(const DesignRect &b, int endNo)
{
    return endNo == 1 ? QPoint(b.left, b.top) : QPoint(b.right, b.bottom);
}

} // namespace

// --- ConnectorBase -----------------------------------------------------------

ConnectorBase::~ConnectorBase()
{
    // Each joined object lists this connector, so it must be taken out of those lists or they
    // would keep a dangling pointer.
    for (ConnectorEnd &end : ends) {
        if (end.object) {
            DiagramObject *obj = end.object;
            end.object = nullptr;
            const qsizetype i = obj->connectors.indexOf(this);
            if (i >= 0)
                obj->connectors.removeAt(i);
        }
    }
}

// An end takes 4 bytes when free and 6 when joined, because the link index follows only an object
// index other than -1. readRecord applies the same rule, so both must change together. Marks and
// style keep just their low 16 bits.
void ConnectorBase::writeRecord(BaseStream &stream, const int32_t indices[2])
{
    OutlinedObject::saveToStream(stream);
    record::writeUInt16(stream, lineStart & 0xFFFF);
    record::writeUInt16(stream, lineEnd & 0xFFFF);
    record::writeUInt16(stream, lineStyle & 0xFFFF);
    for (int e = 0; e < 2; ++e) {
        record::writeInt32(stream, indices[e]);
        if (indices[e] != -1)
            record::writeUInt16(stream, uint32_t(ends[e].linkIndex) & 0xFFFF);
    }
}

// Writes the indices as last stored, so storeReferences has to run first if objects were joined,
// reordered or removed since.
void ConnectorBase::saveToStream(BaseStream &stream)
{
    const int32_t indices[2] = {ends[0].objectIndex, ends[1].objectIndex};
    writeRecord(stream, indices);
}

// Indices here count within the selection, not within the layer. An end joined to an unselected
// object is written as -1 and is therefore free when the record is read back.
void ConnectorBase::saveSelectedToStream(BaseStream &stream)
{
    int32_t indices[2] = {-1, -1};
    for (int e = 0; e < 2; ++e)
        if (ends[e].object && ends[e].object->selected && owner)
            indices[e] = owner->selectedIndex(ends[e].object);
    writeRecord(stream, indices);
}

void ConnectorBase::readRecord(record::RecordReader &in, int version)
{
    OutlinedObject::readRecord(in, version);
    // The marks, the style when the version has it, and the first end's
    // object index come in one piece.
    const int head = version >= 9 ? 6 : 4;
    // From version 9 this takes 10 bytes, before that 8, and the object index is the last 4 of
    // them. A version 9 connector with both ends joined uses 10 + 6 + 2 = 18 bytes here, one with
    // both ends free 10 + 4 = 14.
    const unsigned char *b = in.take(head + 4);
    lineStart = record::le16(b);
    lineEnd = record::le16(b + 2);
    lineStyle = version >= 9 ? record::le16(b + 4) : 0;
    // The pointer stays null until resolveReferences runs, since the object with this index may
    // not have been read yet.
    ends[0].object = nullptr;
    ends[0].objectIndex = record::le32(b + head);
    if (ends[0].objectIndex != -1) {
        // The first end's link index, then the second end's object index.
        b = in.take(6);
        ends[0].linkIndex = record::le16(b);
        ends[1].objectIndex = record::le32(b + 2);
    } else {
        ends[0].linkIndex = 0;
        ends[1].objectIndex = in.int32();
    }
    ends[1].object = nullptr;
    ends[1].linkIndex = ends[1].objectIndex != -1 ? in.uint16() : 0;
}

QVariant ConnectorBase::getProperty(int n) const
{
    switch (n) {
    case opLineStart:
        return int(lineStart);
    case opLineEnd:
        return int(lineEnd);
    case opLineStyle:
        return int(lineStyle);
    default:
        return OutlinedObject::getProperty(n);
    }
}

void ConnectorBase::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opLineStart:
        lineStart = value.toUInt();
        break;
    case opLineEnd:
        lineEnd = value.toUInt();
        break;
    case opLineStyle:
        lineStyle = value.toUInt();
        break;
    default:
        OutlinedObject::setProperty(n, value);
        break;
    }
}

// The rectangle is withdrawn as a property because it stands for two end points rather than an
// area to be sized.
ObjectProperties ConnectorBase::supportedProperties() const
{
    return (OutlinedObject::supportedProperties() & ~(propertyBit(opBounds) | propertyBit(opTextYAlign)))
           | propertyBit(opLineStart) | propertyBit(opLineEnd) | propertyBit(opLineStyle)
           | propertyBit(opTextAlignMode);
}

// The ends can lie in either order, so the rectangle is normalized before it is widened. Ends at
// (500,100) and (200,300) with a margin of 10 give 190, 90, 510, 310.
DesignRect ConnectorBase::getBounds() const
{
    const DesignRect r = normalizedRect(bounds);
    const int32_t h = penMargin();
    return {r.left - h, r.top - h, r.right + h, r.bottom + h};
}

// Needs an owner that contains obj, otherwise the second assertion fails. The end's object must be
// set before objectChanged, which asserts that obj is joined here.
void ConnectorBase::connectEnd(int endNo, DiagramObject *obj, int linkIndex)
{
    DIAGRAM_ASSERT(endNo == 1 || endNo == 2, "Connectors");
    ConnectorEnd &end = ends[endNo - 1];
    const int32_t index = owner ? owner->indexOf(obj) : -1;
    DIAGRAM_ASSERT(index >= 0, "Connectors");
    end.objectIndex = index;
    if (end.object)
        end.object->removeConnector(this);
    end.object = obj;
    end.linkIndex = linkIndex;
    obj->addConnector(this);
    objectChanged(obj);
    // A line joined to another line is joined back: link points 0 and 1 of a connector are its
    // ends 1 and 2. Joining end 2 to link point 0 calls other->connectEnd(1, this, 1). That nested
    // call finds end 2 here already joined and stops, which is why the end is filled in before
    // this point.
    if (auto *other = obj->toConnector()) {
        const int otherEnd = linkIndex + 1;
        if ((otherEnd == 1 || otherEnd == 2) && !other->isEndJoined(otherEnd))
            other->connectEnd(otherEnd, this, endNo - 1);
    }
}

// Frees the end without moving it. The stored index is reset even when no object is attached, so
// an unresolved reference is dropped as well.
void ConnectorBase::disconnectEnd(int endNo)
{
    ConnectorEnd &end = ends[endNo - 1];
    end.objectIndex = -1;
    if (DiagramObject *obj = end.object) {
        obj->removeConnector(this);
        if (auto *other = obj->toConnector()) {
            // Cleared before the other line is told: its disconnectEnd looks for ends here that
            // still point to it, and finding this one would call back without end.
            end.object = nullptr;
            for (int e = 1; e <= 2; ++e)
                if (other->ends[e - 1].object == this)
                    other->disconnectEnd(e);
        }
        end.object = nullptr;
    }
}

// The updating flag makes a call that comes back during notifyChanged return at once, so two lines
// joined to each other do not update forever. It is reset on an exception too, or the line would
// ignore all later changes.
void ConnectorBase::objectChanged(DiagramObject *obj)
{
    if (updating)
        return;
    DIAGRAM_ASSERT(ends[0].object == obj || ends[1].object == obj, "Connectors");
    updating = true;
    try {
        for (int e = 1; e <= 2; ++e)
            if (ends[e - 1].object == obj)
                setEndPoint(bounds, e, obj->linkPoint(ends[e - 1].linkIndex));
        notifyChanged();
    } catch (...) {
        updating = false;
        throw;
    }
    updating = false;
}

// Shifts both ends together but neither breaks joins nor notifies anyone; that is left to the
// caller.
void ConnectorBase::translate(QPoint delta)
{
    bounds.left += delta.x();
    bounds.right += delta.x();
    bounds.top += delta.y();
    bounds.bottom += delta.y();
}

// Does the work of objectChanged for both ends in one pass, with a single notification, under the
// same flag.
void ConnectorBase::followJoinedObjects()
{
    if (updating || !hasJoinedEnd())
        return;
    updating = true;
    try {
        for (int e = 1; e <= 2; ++e)
            if (const ConnectorEnd &end = ends[e - 1]; end.object)
                setEndPoint(bounds, e, end.object->linkPoint(end.linkIndex));
        notifyChanged();
    } catch (...) {
        updating = false;
        throw;
    }
    updating = false;
}

// Only this side is cleared and the object's own connector list is not touched. Both ends are
// checked because they may be joined to the same object. The line keeps its last position.
void ConnectorBase::objectRemoved(DiagramObject *obj)
{
    for (ConnectorEnd &end : ends) {
        if (end.object == obj) {
            end.object = nullptr;
            end.objectIndex = -1;
        }
    }
}

void ConnectorBase::linkPointChanged(DiagramObject *obj, int linkIndex)
{
    for (int e = 1; e <= 2; ++e)
        if (ends[e - 1].object == obj && ends[e - 1].linkIndex == linkIndex)
            disconnectEnd(e);
}

// Turns pointers into positions in the owner's list, ready for saveToStream. Ends without an
// object keep the index they have.
void ConnectorBase::storeReferences()
{
    for (ConnectorEnd &end : ends)
        if (end.object)
            end.objectIndex = owner ? owner->indexOf(end.object) : -1;
}

// Run this once the owner holds all the objects the indices refer to. It restores the pointers and
// registers the line with each object, but leaves the end points where they were.
void ConnectorBase::resolveReferences()
{
    for (ConnectorEnd &end : ends) {
        if (end.objectIndex < 0)
            continue;
        // An earlier join is released first, so that resolving a second time does not leave the
        // line registered with an object it no longer uses.
        if (end.object) {
            end.object->removeConnector(this);
            end.object = nullptr;
        }
        // With 5 objects in the owner, indices 0 to 4 are accepted; a larger one turns the end
        // into a free one.
        if (!owner || end.objectIndex >= owner->Count) {
            end.objectIndex = -1;
            continue;
        }
        DiagramObject *obj = (*owner)[end.objectIndex];
        // A join to a link point the object does not have (a damaged file)
        // is dropped: following it would read past the link points.
        if (end.linkIndex < 0 || end.linkIndex >= obj->linkPoints.size()) {
            end.objectIndex = -1;
            continue;
        }
        end.object = obj;
        obj->addConnector(this);
    }
}

void ConnectorBase::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta)
{
    // Handles 1 and 2 are the ends, and 3 - handleNo is the opposite one. It is the resulting
    // position that snaps to the grid, not the distance: an end at 1030 dragged by 100 on a grid
    // of 250 goes to 1250, so sx is 220.
    if (handleNo == 1 || handleNo == 2) {
        const QPoint m = endPointOf(bounds, handleNo);
        const QPoint o = endPointOf(bounds, 3 - handleNo);
        const int sx = roundToMultiple(m.x() + dx, grid.x()) - m.x();
        const int sy = roundToMultiple(m.y() + dy, grid.y()) - m.y();
        // With Ctrl the line is forced level or upright, whichever is nearer to the drag. With the
        // other end at (0,0), an end at (1000,100) dragged by (0,50) compares 1000 with 150, so
        // its y becomes 0. The 64-bit sums keep distant coordinates from overflowing.
        if (!(shift & CtrlKey))
            delta = QPoint(sx, sy);
        else if (std::abs(int64_t(m.x()) + dx - o.x()) > std::abs(int64_t(m.y()) + dy - o.y()))
            delta = QPoint(sx, o.y() - m.y());
        else
            delta = QPoint(o.x() - m.x(), sy);
        // An end that really moves leaves its object. A drag that snaps back to the same spot
        // keeps the join.
        if (!delta.isNull())
            disconnectEnd(handleNo);
        setEndPoint(bounds, handleNo, m + delta);
        return;
    }
    if (ends[0].object || ends[1].object) {
        // A joined connector is placed by its objects.
        delta = QPoint(0, 0);
        return;
    }
    // Moving the whole line passes 0 for the keys, so Ctrl has no effect on it.
    OutlinedObject::moveHandle(dx, dy, handleNo, grid, 0, delta);
}

// Rotation comes before mirroring, and swapping them would give another result for most angles. A
// zero angle skips the floating-point step and its rounding. Mirroring about x = 100 sends 30 to 2
// * 100 - 30 = 170.
void ConnectorBase::rotate(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    DesignRect &b = bounds;
    if (angle != 0) {
        const QPointF cf(center);
        const QPointF a = rotateFloatPoint(QPointF(b.left, b.top), cf, angle);
        const QPointF z = rotateFloatPoint(QPointF(b.right, b.bottom), cf, angle);
        b = {roundInt(a.x()), roundInt(a.y()), roundInt(z.x()), roundInt(z.y())};
    }
    if (mirrorX) {
        b.left = 2 * center.x() - b.left;
        b.right = 2 * center.x() - b.right;
    }
    if (mirrorY) {
        b.top = 2 * center.y() - b.top;
        b.bottom = 2 * center.y() - b.bottom;
    }
    notifyChanged();
}

void ConnectorBase::drawSelection(QPainter &canvas, const DrawContext &c, int index)
{
    if (!selected)
        return;
    const QColor green = colorFromValue(0x00BB00);
    // A joined end gets a green frame, 11 pixels square with the end in its middle. It is painted
    // before the handles so that they stay visible on top.
    for (int e = 1; e <= 2; ++e) {
        if (!ends[e - 1].object)
            continue;
        const QPoint p = designToScreen(c, endPointOf(bounds, e));
        const QRect frame(p.x() - 5, p.y() - 5, 11, 11);
        canvas.fillRect(QRect(frame.left(), frame.top(), 11, 1), green);
        canvas.fillRect(QRect(frame.left(), frame.bottom(), 11, 1), green);
        canvas.fillRect(QRect(frame.left(), frame.top(), 1, 11), green);
        canvas.fillRect(QRect(frame.right(), frame.top(), 1, 11), green);
    }
    setHandleBrush(canvas);
    const QPoint s0 = designToScreen(c, startPoint());
    const QPoint s1 = designToScreen(c, endPoint());
    drawHandle(canvas, c, s0.x(), s0.y(), index, 1);
    drawHandle(canvas, c, s1.x(), s1.y(), index, 2);
}

// The draw methods call this after the line, which would otherwise run through the label. The
// white box hides that stretch and the text is drawn again over it.
void ConnectorBase::drawLabelOnTop(QPainter &canvas, const DrawContext &c, int index)
{
    if (text.isEmpty())
        return;
    canvas.fillRect(textRect, Qt::white);
    drawText(canvas, c, index);
}

void ConnectorBase::drawEndMarks(QPainter &canvas, const DrawContext &c, QPoint s0, QPoint startFrom, QPoint s1,
                                 QPoint endFrom)
{
    if (lineStart != 0)
        drawLineEnd(canvas, c, s0, startFrom, lineStart, lineWidth);
    if (lineEnd != 0)
        drawLineEnd(canvas, c, s1, endFrom, lineEnd, lineWidth);
}

// --- Line-end marks and dash patterns ------------------------------------

void drawLineEnd(QPainter &canvas, const DrawContext &c, QPoint at, QPoint from, uint32_t style, int32_t lineWidth)
{
    // The low byte of the style selects the shape and the next byte its size: 0x0332 is shape 50
    // in size 3.
    const int size = int((style >> 8) & 0xFF);
    const int kind = int(style & 0xFF);
    const double len = size * DesignUnitsPerPoint * c.scaleX;
    const double vx = at.x() - from.x(), vy = at.y() - from.y();
    const double d = std::hypot(vx, vy);
    // (r, q) is a step of length len along the line towards its end. A line of no length has no
    // direction, so the mark then points right instead of dividing by zero.
    const int r = d == 0 ? roundInt(len) : roundInt(vx * len / d);
    const int q = d == 0 ? 0 : roundInt(vy * len / d);
    // Both corners lie two steps back from the tip and one step to either side. For a line running
    // right with len 10, r is 10 and q is 0, giving (-20,10) and (-20,-10) relative to the tip.
    const QPoint p1 = at + QPoint(-2 * r - q, r - 2 * q);
    const QPoint p2 = at + QPoint(-2 * r + q, -2 * q - r);
    const QPen pen = canvas.pen();
    // Filled marks take the colour of the pen, and an invisible pen leaves them unfilled as well.
    const QBrush lineBrush = pen.style() == Qt::NoPen ? QBrush(Qt::NoBrush) : QBrush(pen.color());
    switch (kind) {
    case 49:
        canvas.drawLine(p1, at);
        canvas.drawLine(p2, at);
        break;
    case 50:
        canvas.setBrush(lineBrush);
        canvas.drawPolygon(QPolygon({at, p1, p2}));
        break;
    case 51:
        canvas.setBrush(lineBrush);
        canvas.drawPolygon(QPolygon({at, p1, at - QPoint(r, q), p2}));
        break;
    case 65: {
        canvas.setBrush(lineBrush);
        canvas.drawPolygon(QPolygon({at, p1, p2}));
        // The second triangle starts where the first one ends, two steps further back.
        const QPoint back = QPoint(2 * r, 2 * q);
        canvas.drawPolygon(QPolygon({at - back, p1 - back, p2 - back}));
        break;
    }
    case 17:
        canvas.drawLine(at.x() - q, at.y() + r, at.x() + q, at.y() - r);
        break;
    case 33:
    case 34: {
        // Unlike the other marks, the circle grows with the line width.
        const int radius = roundInt(double(size) * lineWidth * c.scaleX);
        canvas.setBrush(kind == 34 ? lineBrush : QBrush(Qt::NoBrush));
        canvas.drawEllipse(at, radius, radius);
        break;
    }
    default:
        break;
    }
}

// Draws dash1, gap, dash2, gap in turn. Lengths are in design units, so the pattern zooms with the
// drawing. Code 65 starts its dashes at 0, 2667 and 8001. A code not in the table gives a solid
// line.
void drawDashedLine(QPainter &canvas, QPoint p0, QPoint p1, const DrawContext &c, uint32_t code)
{
    int dash1, gap, dash2;
    switch (code) {
    case 17: dash1 = 889; gap = 889; dash2 = 889; break;
    case 18: dash1 = 889; gap = 1778; dash2 = 889; break;
    case 33: dash1 = 3556; gap = 1778; dash2 = 3556; break;
    case 34: dash1 = 3556; gap = 7112; dash2 = 3556; break;
    case 49: dash1 = 7112; gap = 3556; dash2 = 7112; break;
    case 50: dash1 = 7112; gap = 7112; dash2 = 7112; break;
    case 65: dash1 = 889; gap = 1778; dash2 = 3556; break;
    case 66: dash1 = 889; gap = 1778; dash2 = 7112; break;
    case 81: dash1 = 3556; gap = 1778; dash2 = 7112; break;
    default:
        canvas.drawLine(designToScreen(c, p0), designToScreen(c, p1));
        return;
    }
    const double dx = double(p1.x()) - p0.x(), dy = double(p1.y()) - p0.y();
    const double total = std::hypot(dx, dy);
    if (total == 0)
        return;
    // Far more dashes than any screen can show would only stall the
    // drawing; such a line is drawn solid.
    const double period = dash1 + dash2 + 2.0 * gap;
    if (total / period > 100000) {
        canvas.drawLine(designToScreen(c, p0), designToScreen(c, p1));
        return;
    }
    const double ux = dx / total, uy = dy / total;
    double pos = 0;
    bool first = true;
    while (pos < total) {
        const double len = first ? dash1 : dash2;
        // The last dash is cut at the end of the line, so it never sticks out past the end point.
        const double stop = std::min(pos + len, total);
        canvas.drawLine(floatDesignToScreen(c, p0.x() + ux * pos, p0.y() + uy * pos),
                        floatDesignToScreen(c, p0.x() + ux * stop, p0.y() + uy * stop));
        pos = stop + gap;
        first = !first;
    }
}

// --- Straight lines ----------------------------------------------------------

DiagramObject *StraightLine::clone() const
{
    auto *copy = new StraightLine;
    copy->Assign(*this);
    return copy;
}

void StraightLine::draw(QPainter &canvas, const DrawContext &c, int index)
{
    drawText(canvas, c, index);
    const QPoint s0 = designToScreen(c, startPoint());
    const QPoint s1 = designToScreen(c, endPoint());
    canvas.setPen(linePen(c));
    if (lineStyle != 0)
        drawDashedLine(canvas, startPoint(), endPoint(), c, lineStyle);
    else
        canvas.drawLine(s0, s1);
    // Each mark is given the opposite end as the point the line comes from, which makes it point
    // outwards.
    drawEndMarks(canvas, c, s0, s1, s1, s0);
    drawLabelOnTop(canvas, c, index);
    // The hit canvas gets a solid line whatever the dash style, so the gaps between dashes can be
    // hit too.
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->drawLine(s0, s1);
    }
}

// --- Elbow lines ---------------------------------------------------------------

DiagramObject *ElbowLine::clone() const
{
    auto *copy = new ElbowLine;
    copy->Assign(*this);
    return copy;
}

// Corner points in design units, used for dashes. A line from (0,0) to (100,60) with both ends
// horizontal bends halfway: (0,0), (50,0), (50,60), (100,60). If just one end is horizontal, a
// single corner is enough. The difference is taken in 64 bits because it can exceed an int.
QList<QPoint> ElbowLine::route() const
{
    const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
    if (horizontalStart && horizontalEnd) {
        const int xm = int(x0 + (int64_t(x1) - x0) / 2);
        return {QPoint(x0, y0), QPoint(xm, y0), QPoint(xm, y1), QPoint(x1, y1)};
    }
    if (horizontalStart)
        return {QPoint(x0, y0), QPoint(x1, y0), QPoint(x1, y1)};
    if (horizontalEnd)
        return {QPoint(x0, y0), QPoint(x0, y1), QPoint(x1, y1)};
    const int ym = int(y0 + (int64_t(y1) - y0) / 2);
    return {QPoint(x0, y0), QPoint(x0, ym), QPoint(x1, ym), QPoint(x1, y1)};
}

// The path is built again from the rounded screen ends, with the same four cases as route. A
// change to one has to be made in the other, or dashed and solid lines would take different ways.
void ElbowLine::draw(QPainter &canvas, const DrawContext &c, int index)
{
    drawText(canvas, c, index);
    const QPoint s0 = designToScreen(c, startPoint());
    const QPoint s1 = designToScreen(c, endPoint());
    const int x0 = s0.x(), y0 = s0.y(), x1 = s1.x(), y1 = s1.y();
    QPolygon screen;
    QPoint endFrom, startFrom;
    if (horizontalStart && horizontalEnd) {
        const int xm = x0 + (x1 - x0) / 2;
        screen = QPolygon({s0, QPoint(xm, y0), QPoint(xm, y1), s1});
        // Only the direction matters to the mark, so this need not be a corner of the path. Taking
        // the far end's x rather than the middle keeps the direction defined when the halves are
        // too short to show a pixel.
        endFrom = QPoint(x0, y1);
        startFrom = QPoint(x1, y0);
    } else if (horizontalStart) {
        screen = QPolygon({s0, QPoint(x1, y0), s1});
        endFrom = startFrom = QPoint(x1, y0);
    } else if (horizontalEnd) {
        screen = QPolygon({s0, QPoint(x0, y1), s1});
        endFrom = startFrom = QPoint(x0, y1);
    } else {
        const int ym = y0 + (y1 - y0) / 2;
        screen = QPolygon({s0, QPoint(x0, ym), QPoint(x1, ym), s1});
        endFrom = QPoint(x1, y0);
        startFrom = QPoint(x0, y1);
    }
    canvas.setPen(linePen(c));
    if (lineStyle != 0) {
        const QList<QPoint> legs = route();
        for (qsizetype i = 0; i + 1 < legs.size(); ++i)
            drawDashedLine(canvas, legs[i], legs[i + 1], c, lineStyle);
    } else {
        canvas.drawPolyline(screen);
    }
    drawEndMarks(canvas, c, s0, startFrom, s1, endFrom);
    drawLabelOnTop(canvas, c, index);
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->drawPolyline(screen);
    }
}

// Decides whether the line leaves its joined object sideways or up and down. A free end, or one
// with an unknown link point, keeps its present direction.
void ElbowLine::updateDirection(int endNo)
{
    const ConnectorEnd &end = ends[endNo - 1];
    if (!end.object || end.linkIndex < 0 || end.linkIndex >= end.object->linkPoints.size())
        return;
    // as_const avoids detaching the shared list just to read from it.
    const QPointF f = std::as_const(end.object->linkPoints)[end.linkIndex];
    bool horizontal;
    // Within 5% of the left or right edge the line leaves sideways. This test comes first, so a
    // corner such as (0,0) counts as a side.
    if (f.x() < 0.05 || f.x() > 0.95) {
        horizontal = true;
    } else if (f.y() < 0.05 || f.y() > 0.95) {
        horizontal = false;
    } else {
        // Inner points go by the larger offset from the centre in design units. In an object 1000
        // wide and 200 high, the point (700,60) is 200 and 40 away, so the line leaves sideways.
        const QPoint p = end.object->linkPoint(end.linkIndex);
        const DesignRect &b = end.object->bounds;
        const double cx = (double(b.left) + b.right) / 2, cy = (double(b.top) + b.bottom) / 2;
        horizontal = std::abs(p.y() - cy) < std::abs(p.x() - cx);
    }
    (endNo == 1 ? horizontalStart : horizontalEnd) = horizontal;
}

// The join has to be made first, because updateDirection reads the object and link index from it.
void ElbowLine::connectEnd(int endNo, DiagramObject *obj, int linkIndex)
{
    ConnectorBase::connectEnd(endNo, obj, linkIndex);
    updateDirection(endNo);
}

void ElbowLine::resolveReferences()
{
    ConnectorBase::resolveReferences();
    for (int e = 1; e <= 2; ++e)
        if (ends[e - 1].object)
            updateDirection(e);
}

// --- Curves -------------------------------------------------------------------

namespace {

// Cubic Lagrange weights of the nodes -1, 0, 1, 2 at 32 steps of each span:
// [0] for the first span, [1] the middle spans, [2] the last span.
using SpanTable = std::array<std::array<double, 4>, 32>;

// Built once, on first use. Step 32 lands exactly on the next node, and step 0 is left out because
// the span before has already drawn it. Halfway through a middle span (u = 0.5) the weights are
// -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
const std::array<SpanTable, 3> &curveWeights()
{
    static const std::array<SpanTable, 3> tables = [] {
        std::array<SpanTable, 3> t{};
        for (int k = 0; k < 3; ++k) {
            for (int i = 1; i <= 32; ++i) {
                const double u = i / 32.0 + (k - 1);
                t[k][i - 1] = {-u * (u - 1) * (u - 2) / 6, (u + 1) * (u - 1) * (u - 2) / 2,
                               -(u + 1) * u * (u - 2) / 2, (u + 1) * u * (u - 1) / 6};
            }
        }
        return t;
    }();
    return tables;
}

} // namespace

CurveLine::CurveLine()
{
    // Without link points nothing can be joined to a curve: resolveReferences turns down any link
    // index for it.
    linkPoints.clear();
    curveWeights();
}

// A source of another type supplies just the base properties, and the curve keeps its own points.
void CurveLine::Assign(const AssignObject &Source)
{
    OutlinedObject::Assign(Source);
    if (const auto *src = dynamic_cast<const CurveLine *>(&Source))
        points = src->points;
}

void CurveLine::saveToStream(BaseStream &stream)
{
    OutlinedObject::saveToStream(stream);
    // The count has 16 bits, so points past 65535 are dropped. The loop uses the same limit, which
    // keeps count and data in agreement.
    record::writeUInt16(stream, uint32_t(std::min<qsizetype>(points.size(), 65535)));
    for (qsizetype i = 0; i < std::min<qsizetype>(points.size(), 65535); ++i) {
        record::writeInt32(stream, points[i].x());
        record::writeInt32(stream, points[i].y());
    }
}

void CurveLine::readRecord(record::RecordReader &in, int version)
{
    OutlinedObject::readRecord(in, version);
    const int n = in.uint16();
    in.countPoints(n);
    points.clear();
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Read in separate statements because C++ does not fix the order in which arguments are
        // evaluated, and x and y could otherwise change places.
        const int32_t x = in.int32();
        const int32_t y = in.int32();
        points.append(QPoint(x, y));
    }
}

ObjectProperties CurveLine::supportedProperties() const
{
    return (OutlinedObject::supportedProperties() & ~(propertyBit(opBounds) | propertyBit(opTextYAlign)))
           | propertyBit(opTextAlignMode);
}

DiagramObject *CurveLine::clone() const
{
    auto *copy = new CurveLine;
    copy->Assign(*this);
    return copy;
}

QPolygon CurveLine::screenPolyline(const DrawContext &c) const
{
    const qsizetype n = points.size();
    QPolygon out;
    if (n < 2) {
        out << designToScreen(c, QPoint(0, 0)) << designToScreen(c, QPoint(100000, 100000))
            << designToScreen(c, QPoint(100000, 0));
        return out;
    }
    if (n == 2) {
        out << designToScreen(c, points[0]) << designToScreen(c, points[1]);
        return out;
    }
    auto screen = [&](QPointF p) { return QPointF(p.x() * c.scaleX + c.offsetX, p.y() * c.scaleY + c.offsetY); };
    auto avg = [](QPoint a, QPoint b) { return QPointF((double(a.x()) + b.x()) / 2, (double(a.y()) + b.y()) / 2); };
    // The spans below need at least five control points. Three points gain the midpoint of each
    // side, four gain one midpoint in the centre.
    QList<QPointF> cp;
    if (n == 3)
        cp = {QPointF(points[0]), avg(points[0], points[1]), QPointF(points[1]), avg(points[1], points[2]),
              QPointF(points[2])};
    else if (n == 4)
        cp = {QPointF(points[0]), QPointF(points[1]), avg(points[1], points[2]), QPointF(points[2]),
              QPointF(points[3])};
    else
        for (const QPoint &p : points)
            cp.append(QPointF(p));
    // Converted to the screen without rounding; only the finished curve points are rounded, which
    // keeps the curve smooth at small scales.
    for (QPointF &p : cp)
        p = screen(p);
    const qsizetype m = cp.size();
    const auto &w = curveWeights();
    std::array<QPointF, 4> q = {cp[0], cp[1], cp[2], cp[3]};
    auto span = [&](const SpanTable &t) {
        for (const auto &wk : t)
            out << QPoint(roundInt(wk[0] * q[0].x() + wk[1] * q[1].x() + wk[2] * q[2].x() + wk[3] * q[3].x()),
                          roundInt(wk[0] * q[0].y() + wk[1] * q[1].y() + wk[2] * q[2].y() + wk[3] * q[3].y()));
    };
    auto shift = [&] {
        q[0] = q[1];
        q[1] = q[2];
        q[2] = q[3];
    };
    // q is a window of four control points. Five of them give four spans: first and middle from
    // points 0 to 3, then middle and last from points 1 to 4. With the start point that makes 1 +
    // 4 * 32 = 129 points. Each further control point adds one turn of the loop.
    out << QPoint(roundInt(q[0].x()), roundInt(q[0].y()));
    span(w[0]);
    span(w[1]);
    shift();
    for (qsizetype j = 4; j <= m - 2; ++j) {
        q[3] = cp[j];
        span(w[1]);
        shift();
    }
    q[3] = cp[m - 1];
    span(w[1]);
    span(w[2]);
    return out;
}

void CurveLine::draw(QPainter &canvas, const DrawContext &c, int index)
{
    drawText(canvas, c, index);
    const QPolygon line = screenPolyline(c);
    canvas.setPen(linePen(c));
    canvas.drawPolyline(line);
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->drawPolyline(line);
    }
    if (!text.isEmpty()) {
        canvas.fillRect(textRect, Qt::white);
        drawText(canvas, c, index);
    }
}

void CurveLine::drawSelection(QPainter &canvas, const DrawContext &c, int index)
{
    if (!selected)
        return;
    setHandleBrush(canvas);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPoint p = designToScreen(c, points[i]);
        drawHandle(canvas, c, p.x(), p.y(), index, int(i + 1));
    }
}

void CurveLine::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t, QPoint &delta)
{
    // A curve without enough points of its own starts as the diagonal of its rectangle.
    if (points.size() < 2)
        points = {QPoint(bounds.left, bounds.top), QPoint(bounds.right, bounds.bottom)};
    if (handleNo == 0 || handleNo == -1) {
        // Handle 0 moves the whole curve by a distance rounded to the grid, -1 by the exact
        // distance. Rounding the distance once keeps the shape, while a single point below snaps
        // by its position.
        delta = handleNo == 0 ? QPoint(roundToMultiple(dx, grid.x()), roundToMultiple(dy, grid.y())) : QPoint(dx, dy);
        bounds.left += delta.x();
        bounds.right += delta.x();
        bounds.top += delta.y();
        bounds.bottom += delta.y();
        for (QPoint &p : points)
            p += delta;
        return;
    }
    if (handleNo >= 1 && handleNo <= points.size()) {
        QPoint &p = points[handleNo - 1];
        const QPoint moved(roundToMultiple(p.x() + dx, grid.x()), roundToMultiple(p.y() + dy, grid.y()));
        delta = moved - p;
        p = moved;
        updateBounds();
        return;
    }
    delta = QPoint(0, 0);
}

void CurveLine::rotate(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    for (QPoint &p : points) {
        if (angle != 0) {
            const QPointF r = rotateFloatPoint(QPointF(p), QPointF(center), angle);
            p = QPoint(roundInt(r.x()), roundInt(r.y()));
        }
        if (mirrorX)
            p.setX(2 * center.x() - p.x());
        if (mirrorY)
            p.setY(2 * center.y() - p.y());
    }
    // The rectangle has to be found afresh, since other points may be outermost after a turn.
    updateBounds();
}

// Doubles the point at the handle and returns the number of the copy, which lies on the original
// until it is dragged. Handle 3 gives new point 4; handle 1 gives a new point 1, so the curve can
// be extended at its start as well.
int CurveLine::insertPoint(int handleNo)
{
    if (points.size() > MaxCurvePoints - 1)
        throw Exception(QStringLiteral("No more points allowed"));
    DIAGRAM_ASSERT(handleNo >= 1 && handleNo <= points.size(), "Connectors");
    const int k = handleNo == 1 ? 1 : handleNo + 1;
    points.insert(k - 1, points[k > 1 ? k - 2 : 0]);
    return k;
}

void CurveLine::updateBounds()
{
    // Starts inside out so that the first point replaces all four sides.
    bounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const QPoint &p : points) {
        bounds.left = std::min(bounds.left, p.x());
        bounds.top = std::min(bounds.top, p.y());
        bounds.right = std::max(bounds.right, p.x());
        bounds.bottom = std::max(bounds.bottom, p.y());
    }
}

} // namespace diagram

} // namespace zorvo
