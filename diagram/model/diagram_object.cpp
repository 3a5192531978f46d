/*
 * Converts between design units and screen pixels, encodes object indexes as picking colours, and
 * supplies the default storage, editing and joining behaviour of diagram objects. Moving a handle
 * or rotating changes the bounds and then calls notifyChanged, which lets joined connectors
 * follow. Replacing link points instead reports the indexes that disappeared. The list of
 * connectors is shared state that those callbacks may shorten, so the loops over it run downwards
 * and check their index again.
 */
#include "diagram/model/diagram_object.h"

#include "diagram/model/object_list.h"
#include "platform/small_helpers.h"
#include "diagram/model/record_io.h"
#include "codecs/streams/stream_errors.h"
#include "platform/round_int.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

} // namespace

// Image and context must both outlive the scope, since the painter and the reference stay tied to
// them.
HitCanvasScope::HitCanvasScope(DrawContext &context, QImage &image) : m_context(context), m_painter(new QPainter(&image))
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, false);
    m_context.hitCanvas = m_painter;
}

HitCanvasScope::~HitCanvasScope()
{
    // The context lets go of the painter before it is deleted. A hitCanvas set before the scope
    // opened is not restored; it ends as null.
    m_context.hitCanvas = nullptr;
    m_painter->end();
    delete m_painter;
}

// The scaled value is rounded before the offset is added, so scrolling shifts all points by the
// same whole pixels. With scale 0.04 and offset 10, x = 2520 gives 100.8, then 101, then 111.
QPoint designToScreen(const DrawContext &c, QPoint p)
{
    return QPoint(roundInt(p.x() * c.scaleX) + c.offsetX, roundInt(p.y() * c.scaleY) + c.offsetY);
}

QPoint floatDesignToScreen(const DrawContext &c, double x, double y)
{
    return QPoint(roundInt(x * c.scaleX) + c.offsetX, roundInt(y * c.scaleY) + c.offsetY);
}

// Inverts designToScreen only up to rounding, and needs nonzero scales. At scale 0.04 and offset
// 0, design 2530 becomes pixel 101, which comes back as 2525.
QPoint screenToDesign(const DrawContext &c, QPoint p)
{
    return QPoint(roundInt((p.x() - c.offsetX) / c.scaleX), roundInt((p.y() - c.offsetY) / c.scaleY));
}

DesignRect designToScreenRect(const DrawContext &c, const DesignRect &r)
{
    const QPoint a = designToScreen(c, QPoint(r.left, r.top));
    const QPoint b = designToScreen(c, QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

DesignRect designToScreenRectInclusive(const DrawContext &c, const DesignRect &r)
{
    DesignRect s = designToScreenRect(c, r);
    ++s.right;
    ++s.bottom;
    return s;
}

DesignRect screenToDesignRect(const DrawContext &c, const DesignRect &r)
{
    const QPoint a = screenToDesign(c, QPoint(r.left, r.top));
    const QPoint b = screenToDesign(c, QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

DesignRect normalizedRect(const DesignRect &r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

QString classNameToObjectName(const char *className)
{
    const QString s = QString::fromLatin1(className);
    // Cuts one character in front and six at the end without checking what they are; names of
    // seven characters or fewer give an empty string.
    return s.mid(1, std::max<qsizetype>(0, s.size() - 7));
}

QColor colorFromValue(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The index fills red and green, the handle blue: index 300 with handle 5 gives red 44, green 1,
// blue 5. An index above 65535 would spill into the handle's bits.
QColor hitColor(int index, int handleNo)
{
    return colorFromValue(uint32_t(index) | (uint32_t(handleNo) << 16));
}

// Red sits in the high byte here, unlike in colorFromValue, so the index is put together again
// from r and g: 44 + 1 * 256 = 300. Alpha is ignored.
HitValue decodeHitPixel(uint32_t rgb)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if ((rgb & 0xFFFFFF) == 0xFFFFFF)
        return {};
    return {int(r + g * 256), int(b)};
}

void drawLinkPointMark(QPainter &canvas, int x, int y)
{
    canvas.drawLine(x - 2, y - 2, x + 2, y + 2);
    canvas.drawLine(x + 2, y - 2, x - 2, y + 2);
}

void setHandleBrush(QPainter &canvas)
{
    // The two-by-two checker of black and white pixels.
    static const QImage pattern = [] {
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(Qt::white);
        img.setPixel(0, 0, qRgb(0, 0, 0));
        img.setPixel(1, 1, qRgb(0, 0, 0));
        return img;
    }();
    canvas.setBrush(QBrush(pattern));
}

// Paints a hollow 9 by 9 square with the canvas's current brush, so setHandleBrush has to come
// first. The picking image gets the full square, which makes the hollow middle clickable too.
void drawHandle(QPainter &canvas, const DrawContext &c, int x, int y, int index, int handleNo)
{
    const QBrush brush = canvas.brush();
    canvas.fillRect(QRect(x - 4, y - 4, 9, 1), brush);
    canvas.fillRect(QRect(x - 4, y + 4, 9, 1), brush);
    canvas.fillRect(QRect(x - 4, y - 3, 1, 7), brush);
    canvas.fillRect(QRect(x + 4, y - 3, 1, 7), brush);
    if (c.hitCanvas)
        c.hitCanvas->fillRect(QRect(x - 4, y - 4, 9, 9), hitColor(index, handleNo));
}

QRect outlineRect(int left, int top, int right, int bottom)
{
    // QPainter's one-pixel outline covers one pixel more than the QRect's width. Edges 10 and 20
    // give width 9, which paints pixels 10 to 19.
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

DiagramObject::DiagramObject() = default;

// The derived part is already destroyed here, so virtual calls a connector makes on this object
// reach the base versions only.
DiagramObject::~DiagramObject()
{
    // Each connector's end forgets this object; they must not find it again.
    const QList<DiagramObject *> joined = connectors;
    connectors.clear();
    for (qsizetype i = joined.size() - 1; i >= 0; --i)
        joined[i]->objectRemoved(this);
}

// Copies through the virtual setters, so a property this class doesn't know is dropped by
// setProperty's default case. Selection, owner and joined connectors are not copied, and no
// notification is sent from here.
void DiagramObject::Assign(const AssignObject &Source)
{
    const auto *src = dynamic_cast<const DiagramObject *>(&Source);
    if (!src) {
        StreamClass::Assign(Source);
        return;
    }
    const ObjectProperties supported = src->supportedProperties();
    for (int n = 0; n <= LastObjectProperty; ++n)
        if (supported & propertyBit(n))
            setProperty(n, src->getProperty(n));
    // Comes last, so it overrides whatever a setter did to the rectangle.
    bounds = src->bounds;
}

// The order and widths must match readRecord: the name, then five 32-bit values, 20 bytes in all.
void DiagramObject::saveToStream(BaseStream &stream)
{
    record::writeText(stream, name);
    record::writeInt32(stream, bounds.left);
    record::writeInt32(stream, bounds.top);
    record::writeInt32(stream, bounds.right);
    record::writeInt32(stream, bounds.bottom);
    record::writeInt32(stream, link);
}

void DiagramObject::readRecord(record::RecordReader &in, int version)
{
    name = in.text();
    // Records before version 12 have no link field. Taking 20 bytes from them would swallow the
    // first four bytes of whatever follows.
    const unsigned char *b = in.take(version >= 12 ? 20 : 16);
    bounds = {record::le32(b), record::le32(b + 4), record::le32(b + 8), record::le32(b + 12)};
    link = version >= 12 ? record::le32(b + 16) : 0;
}

void DiagramObject::readFromStream(BaseStream &stream, int version)
{
    record::RecordReader in(stream);
    readRecord(in, version);
}

void DiagramObject::invalidProperty(int n) const
{
    throw Exception(QStringLiteral("Invalid property for %1: %2").arg(QString::fromLatin1(className())).arg(n));
}

// Asking for an unknown property throws, while setProperty ignores one; callers should check
// supportedProperties first.
QVariant DiagramObject::getProperty(int n) const
{
    switch (n) {
    case opName:
        return name;
    case opLink:
        return link;
    default:
        invalidProperty(n);
    }
}

void DiagramObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opName:
        name = value.toString();
        break;
    case opLink:
        link = value.toInt();
        break;
    default:
        break;
    }
}

void DiagramObject::objectChanged(DiagramObject *)
{
    assertionFailure("objectChanged reached an object that is not a connector", "DiagramObjects");
}

void DiagramObject::objectRemoved(DiagramObject *)
{
    assertionFailure("objectRemoved reached an object that is not a connector", "DiagramObjects");
}

void DiagramObject::linkPointChanged(DiagramObject *, int)
{
    assertionFailure("linkPointChanged reached an object that is not a connector", "DiagramObjects");
}

// Scales the fraction by the signed width and height, so it also works when right is less than
// left. With left 100, right 300 and fraction 0.25, x is 50 + 100 = 150.
QPoint DiagramObject::linkPoint(int index) const
{
    DIAGRAM_ASSERT(index >= 0 && index < linkPoints.size(), "DiagramObjects");
    const QPointF f = linkPoints[index];
    return QPoint(roundInt((bounds.right - bounds.left) * f.x()) + bounds.left,
                  roundInt((bounds.bottom - bounds.top) * f.y()) + bounds.top);
}

void DiagramObject::addConnector(DiagramObject *connector) { connectors.append(connector); }

void DiagramObject::removeConnector(DiagramObject *connector)
{
    const qsizetype i = connectors.indexOf(connector);
    DIAGRAM_ASSERT(i >= 0, "DiagramObjects");
    // Removes a single entry; a connector joined with both ends keeps its other one.
    connectors.removeAt(i);
}

void DiagramObject::notifyChanged()
{
    for (qsizetype i = connectors.size() - 1; i >= 0; --i) {
        // A callback may have removed several entries. If five shrink to two during the first
        // call, indexes 3 and 2 are skipped and the loop goes on at 1.
        if (i >= connectors.size())
            continue;
        DiagramObject *c = connectors[i];
        // Selected connectors are left out; ConnectorBase::followJoinedObjects is what places
        // their joined ends.
        if (!c->selected)
            c->objectChanged(this);
    }
}

// Selected connectors are told as well, unlike in notifyChanged, because a join to a vanished link
// point can't wait.
void DiagramObject::notifyLinkPointChanged(int linkIndex)
{
    for (qsizetype i = connectors.size() - 1; i >= 0; --i) {
        if (i >= connectors.size())
            continue;
        connectors[i]->linkPointChanged(this, linkIndex);
    }
}

void DiagramObject::replaceLinkPoints(const FloatPointArray &points, bool lowestFirst)
{
    const int oldCount = int(linkPoints.size());
    const int newCount = int(points.size());
    // Stored before the calls, so connectors already see the new set. Going from five points to
    // three reports 4, then 3; points that merely moved are not reported here.
    linkPoints = points;
    if (lowestFirst) {
        for (int i = newCount; i < oldCount; ++i)
            notifyLinkPointChanged(i);
    } else {
        for (int i = oldCount - 1; i >= newCount; --i)
            notifyLinkPointChanged(i);
    }
}

void DiagramObject::drawBase(QPainter &canvas, const DrawContext &c)
{
    const DesignRect s = designToScreenRect(c, bounds);
    if (!c.printing && !linkPoints.isEmpty()) {
        canvas.setPen(QPen(QColor(255, 0, 0), 0));
        const int sw = s.right - s.left, sh = s.bottom - s.top;
        for (const QPointF &p : linkPoints)
            drawLinkPointMark(canvas, s.left + roundInt(sw * p.x()), s.top + roundInt(sh * p.y()));
    }
    if (link > 0) {
        canvas.setPen(QPen(QColor(255, 0, 0), 0));
        canvas.setBrush(QColor(255, 0, 0));
        canvas.drawEllipse(outlineRect(s.left - 12, s.top + 5, s.left - 5, s.top + 12));
    }
}

void DiagramObject::draw(QPainter &canvas, const DrawContext &c, int) { drawBase(canvas, c); }

void DiagramObject::drawSelection(QPainter &canvas, const DrawContext &c, int index)
{
    if (!selected)
        return;
    setHandleBrush(canvas);
    const DesignRect s = designToScreenRect(c, bounds);
    const int mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
    // Edge handles come before corner handles, so on a small object, where they overlap, the
    // corners win both on screen and in picking.
    drawHandle(canvas, c, mx, s.top, index, 5);
    drawHandle(canvas, c, mx, s.bottom, index, 6);
    drawHandle(canvas, c, s.left, my, index, 7);
    drawHandle(canvas, c, s.right, my, index, 8);
    drawHandle(canvas, c, s.left, s.top, index, 1);
    drawHandle(canvas, c, s.right, s.top, index, 2);
    drawHandle(canvas, c, s.left, s.bottom, index, 3);
    drawHandle(canvas, c, s.right, s.bottom, index, 4);
}

// Handles 1 to 4 are the corners, 5 to 8 the top, bottom, left and right edges. A dragged edge
// stops at the opposite one: with right at 140, a left edge snapped to 160 ends at 140. This
// relies on ordered bounds.
void DiagramObject::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t, QPoint &delta)
{
    auto snapX = [&](int v) { return roundToMultiple(v + dx, grid.x()); };
    auto snapY = [&](int v) { return roundToMultiple(v + dy, grid.y()); };
    DesignRect &b = bounds;
    const DesignRect old = b;
    switch (handleNo) {
    case 0:
        // With link points the top-left corner lands on the grid; without them only the distance
        // is snapped. For left 103, dx 10 and grid 10, the results are 110 and 113.
        if (!linkPoints.isEmpty())
            delta = QPoint(snapX(b.left) - b.left, snapY(b.top) - b.top);
        else
            delta = QPoint(roundToMultiple(dx, grid.x()), roundToMultiple(dy, grid.y()));
        b.left += delta.x();
        b.right += delta.x();
        b.top += delta.y();
        b.bottom += delta.y();
        break;
    case 1:
        b.left = std::min(snapX(b.left), b.right);
        b.top = std::min(snapY(b.top), b.bottom);
        delta = QPoint(b.left - old.left, b.top - old.top);
        break;
    case 2:
        b.right = std::max(snapX(b.right), b.left);
        b.top = std::min(snapY(b.top), b.bottom);
        delta = QPoint(b.right - old.right, b.top - old.top);
        break;
    case 3:
        b.left = std::min(snapX(b.left), b.right);
        b.bottom = std::max(snapY(b.bottom), b.top);
        delta = QPoint(b.left - old.left, b.bottom - old.bottom);
        break;
    case 4:
        b.right = std::max(snapX(b.right), b.left);
        b.bottom = std::max(snapY(b.bottom), b.top);
        delta = QPoint(b.right - old.right, b.bottom - old.bottom);
        break;
    case 5:
        b.top = std::min(snapY(b.top), b.bottom);
        delta = QPoint(0, b.top - old.top);
        break;
    case 6:
        b.bottom = std::max(snapY(b.bottom), b.top);
        delta = QPoint(0, b.bottom - old.bottom);
        break;
    case 7:
        b.left = std::min(snapX(b.left), b.right);
        delta = QPoint(b.left - old.left, 0);
        break;
    case 8:
        b.right = std::max(snapX(b.right), b.left);
        delta = QPoint(b.right - old.right, 0);
        break;
    default:
        b.left += dx;
        b.right += dx;
        b.top += dy;
        b.bottom += dy;
        delta = QPoint(dx, dy);
        break;
    }
    notifyChanged();
}

// Turns first, then mirrors, so the order matters when both are asked for. Only two opposite
// corners are turned, which is enough for quarter turns: a 200 by 100 object becomes 100 by 200.
void DiagramObject::rotate(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    DesignRect &b = bounds;
    const bool turnsLinkPoints = supportedProperties() & propertyBit(opLinkPoints);
    if (angle != 0) {
        const QPointF cf(center);
        const QPointF a = rotateFloatPoint(QPointF(b.left, b.top), cf, angle);
        const QPointF z = rotateFloatPoint(QPointF(b.right, b.bottom), cf, angle);
        b = {roundInt(a.x()), roundInt(a.y()), roundInt(z.x()), roundInt(z.y())};
        if (turnsLinkPoints)
            for (QPointF &p : linkPoints)
                p = rotateFloatPoint(p, QPointF(0.5, 0.5), angle);
    }
    if (mirrorX) {
        // Mirroring about x = 100 takes edges 120 and 150 to 80 and 50; the swap below makes them
        // 50 and 80, the order moveHandle's limits need.
        b.left = 2 * center.x() - b.left;
        b.right = 2 * center.x() - b.right;
        if (turnsLinkPoints)
            for (QPointF &p : linkPoints)
                p.setX(1 - p.x());
    }
    if (mirrorY) {
        b.top = 2 * center.y() - b.top;
        b.bottom = 2 * center.y() - b.bottom;
        if (turnsLinkPoints)
            for (QPointF &p : linkPoints)
                p.setY(1 - p.y());
    }
    if (b.right < b.left)
        std::swap(b.left, b.right);
    if (b.bottom < b.top)
        std::swap(b.top, b.bottom);
    notifyChanged();
}

} // namespace diagram

} // namespace zorvo
