/*
 * Implements two shapes made of parts: polygons, whose corners are fractions of their bounding
 * box, and groups, which own a list of other objects. Both write the base record first and their
 * link points last, and read them back in that order. Grouping and ungrouping pass objects through
 * a memory stream and a temporary layer, and a group keeps its members selected because moving and
 * rotating act on selected objects. A closed chain of lines in a group can also be turned into a
 * polygon.
 */
#include "diagram/model/composite_objects.h"

#include "codecs/streams/mem_stream.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/record_io.h"
#include "platform/round_int.h"
#include "platform/small_helpers.h"

#include <QPainter>
#include <QPolygon>

#include <climits>
#include <memory>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// Groups nest inside groups; a damaged file must not nest them deeper than
// the stack can take.
constexpr int MaxGroupDepth = 64;
// Counted per thread, so reading on one thread does not use up the depth of another.
thread_local int g_groupReadDepth = 0;

// Counts one level of group reading for as long as it lives, including when reading ends in an
// exception.
struct DepthGuard
{
    DepthGuard()
    {
        if (++g_groupReadDepth > MaxGroupDepth) {
            // The destructor does not run when a constructor throws, so the count is taken back by
            // hand. The 64th level still passes; the 65th throws.
            --g_groupReadDepth;
            throw Exception(QStringLiteral("Invalid diagram"));
        }
    }
    ~DepthGuard() { --g_groupReadDepth; }
};

// Moves every object of From to the end of To without freeing or copying.
void moveObjects(DiagramObjectList &from, DiagramObjectList &to)
{
    for (int32_t i = 0; i < from.Count; ++i)
        to.add(from[i]);
    // For a moment both lists hold the same pointers. Without ownership, Clear only forgets them;
    // with it, the objects now in the other list would be deleted.
    from.ownsObjects = false;
    from.Clear();
    from.ownsObjects = true;
}

} // namespace

// --- PolygonObject ----------------------------------------------------------

void PolygonObject::saveToStream(BaseStream &stream)
{
    ShapeObject::saveToStream(stream);
    record::writePointArray(stream, linkPoints);
}

void PolygonObject::readRecord(record::RecordReader &in, int version)
{
    ShapeObject::readRecord(in, version);
    linkPoints = in.pointArray();
}

QVariant PolygonObject::getProperty(int n) const
{
    if (n == opLinkPoints)
        return QVariant::fromValue(linkPoints);
    return ShapeObject::getProperty(n);
}

void PolygonObject::setProperty(int n, const QVariant &value)
{
    if (n != opLinkPoints) {
        ShapeObject::setProperty(n, value);
        return;
    }
    const FloatPointArray points = value.value<FloatPointArray>();
    if (points.size() < 2)
        throw Exception(QStringLiteral("Polygon must have at least two points"));
    // The new points may have any scale, so they are fitted to the box right after they are
    // stored.
    replaceLinkPoints(points);
    normalizePoints();
}

ObjectProperties PolygonObject::supportedProperties() const
{
    return (ShapeObject::supportedProperties() & ~propertyBit(opTextYAlign)) | propertyBit(opTextAlignMode)
           | propertyBit(opLinkPoints);
}

// Stretches the points, each axis by itself, to run from 0 to 1 across the bounding box. An axis
// whose values already reach from 0 or below to 1 or above is left as it is.
void PolygonObject::normalizePoints()
{
    auto normalize = [this](auto get, auto set) {
        double mn = 2, mx = -2;
        for (const QPointF &p : linkPoints) {
            mn = std::min(mn, get(p));
            mx = std::max(mx, get(p));
        }
        if (mn <= 0 && mx >= 1)
            return;
        // Values 0.2, 0.6 and 0.7 give a factor of 2 and become 0, 0.8 and 1. If all values are
        // equal, the difference below is zero, so they all become 0 and nothing is divided by
        // zero.
        const double f = mn == mx ? mx : 1.0 / (mx - mn);
        for (QPointF &p : linkPoints)
            set(p, (get(p) - mn) * f);
    };
    normalize([](const QPointF &p) { return p.x(); }, [](QPointF &p, double v) { p.setX(v); });
    normalize([](const QPointF &p) { return p.y(); }, [](QPointF &p, double v) { p.setY(v); });
}

void PolygonObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect s = designToScreenRect(c, bounds);
    QPolygon corners;
    corners.reserve(linkPoints.size());
    // Fractions are turned into screen pixels: with a box from 100 to 300, a corner at 0.25 lies
    // at 150.
    for (const QPointF &p : linkPoints)
        corners << QPoint(s.left + roundInt((s.right - s.left) * p.x()), s.top + roundInt((s.bottom - s.top) * p.y()));
    canvas.setPen(linePen(c));
    canvas.setBrush(fillBrush());
    canvas.drawPolygon(corners);
    // The same outline goes to the hit canvas with a pen and brush made from the index, so a click
    // anywhere on the polygon can be traced to this object.
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(hitBrush(index));
        c.hitCanvas->drawPolygon(corners);
    }
    drawText(canvas, c, index);
}

void PolygonObject::rotate(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    // The corners are taken in design coordinates before the base class turns the object, because
    // that changes the data they are worked out from.
    QList<QPoint> before;
    before.reserve(linkPoints.size());
    for (qsizetype i = 0; i < linkPoints.size(); ++i)
        before.append(linkPoint(int(i)));
    ShapeObject::rotate(mirrorX, mirrorY, center, angle);
    normalizePoints();
    if (before.isEmpty())
        return;
    // Starts inside out, so the first corner sets all four sides.
    DesignRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const QPoint &d : before) {
        // Rotation comes before mirroring; the other order would give a different box. Mirroring
        // about a centre at 50 takes a corner from 30 to 70.
        QPointF p = angle != 0 ? rotateFloatPoint(QPointF(d), QPointF(center), angle) : QPointF(d);
        if (mirrorX)
            p.setX(2.0 * center.x() - p.x());
        if (mirrorY)
            p.setY(2.0 * center.y() - p.y());
        const int x = roundInt(p.x()), y = roundInt(p.y());
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    // The box around the turned corners replaces the one left by the base class, as the normalized
    // points are fractions of exactly that box.
    bounds = box;
    notifyChanged();
}

// --- GroupObject ------------------------------------------------------------

GroupObject::GroupObject() = default;

GroupObject::~GroupObject() { objects.Clear(); }

void GroupObject::setDefaults() { assertionFailure("a group is made from objects, not as a template", "Groups"); }

// Builds a group from copies of the selected objects, written to a stream and read into a
// temporary layer. The objects in the given layer are not removed here, and the caller owns the
// group returned.
GroupObject *GroupObject::createFromSelection(DiagramLayer &layer)
{
    MemoryStream m;
    layer.copySelection(m);
    m.setPosition(0);
    DiagramLayer temporary;
    temporary.pasteSelection(m);
    auto group = std::make_unique<GroupObject>();
    group->name = QStringLiteral("Group");
    moveObjects(temporary, group->objects);
    group->bounds = group->objects.getBounds();
    return group.release();
}

// Empties the group and pastes its members into the layer. The members belong to the temporary
// layer after the move and are freed with it; what arrives in the layer are copies read from the
// stream.
void ungroupInto(GroupObject &group, DiagramLayer &layer)
{
    MemoryStream m;
    {
        DiagramLayer temporary;
        moveObjects(group.objects, temporary);
        // copySelection writes selected objects only, so each member has to be selected.
        temporary.selectAll();
        temporary.copySelection(m);
    }
    m.setPosition(0);
    layer.pasteSelection(m);
}

void GroupObject::saveToStream(BaseStream &stream)
{
    DiagramObject::saveToStream(stream);
    // The members' joins are stored as indices, which have to be current when the list is written.
    objects.storeReferences();
    objects.saveToStream(stream);
    record::writePointArray(stream, linkPoints);
}

void GroupObject::readRecord(record::RecordReader &in, int version)
{
    // A member can be a group that comes through here again, so the guard has to live until the
    // whole record is read.
    DepthGuard depth;
    DiagramObject::readRecord(in, version);
    objects.readRecord(in, version);
    // moveHandle and rotate pass through the list's methods for selected objects; an unselected
    // member would stay behind.
    objects.selectAll();
    innerBounds = false;
    if (version >= 2) {
        linkPoints = in.pointArray();
        // The choice of bounds has no field of its own in the record. It is worked out by
        // comparing the stored bounds with the members' inner bounds.
        innerBounds = objects.Count > 0 && bounds == objects.getInnerBounds();
    }
}

QVariant GroupObject::getProperty(int n) const
{
    switch (n) {
    case opLinkPoints:
        return QVariant::fromValue(linkPoints);
    case opInnerBounds:
        return innerBounds;
    default:
        return DiagramObject::getProperty(n);
    }
}

void GroupObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opLinkPoints:
        replaceLinkPoints(value.value<FloatPointArray>(), true);
        break;
    case opInnerBounds:
        innerBounds = value.toInt() != 0;
        updateBounds();
        notifyChanged();
        break;
    default:
        DiagramObject::setProperty(n, value);
        break;
    }
}

ObjectProperties GroupObject::supportedProperties() const
{
    return propertyBit(opName) | propertyBit(opLinkPoints) | propertyBit(opInnerBounds);
}

void GroupObject::updateBounds()
{
    // An empty group keeps its bounds, as there is nothing to measure.
    if (objects.Count == 0)
        return;
    bounds = innerBounds ? objects.getInnerBounds() : objects.getBounds();
}

DiagramObject *GroupObject::clone() const
{
    auto copy = std::make_unique<GroupObject>();
    copy->Assign(*this);
    // The members as stored, so that lines among them stay joined; storing
    // the references only brings the joins' indices up to date.
    copy->objects.appendCopiesOf(const_cast<DiagramObjectList &>(objects));
    // Copies need the selection too, or they would not follow when the new group is moved.
    copy->objects.selectAll();
    return copy.release();
}

void GroupObject::draw(QPainter &canvas, const DrawContext &c, int index)
{
    DrawContext members = c;
    // Set on a copy of the context, so the change reaches the members but not the caller. They
    // also get the group's index, so that a hit on any of them counts as a hit on the group.
    members.printing = true;
    for (int32_t i = 0; i < objects.Count; ++i)
        objects[i]->draw(canvas, members, index);
    drawBase(canvas, c);
}

void GroupObject::drawSelection(QPainter &canvas, const DrawContext &c, int)
{
    if (!selected)
        return;
    setHandleBrush(canvas);
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const QBrush brush = canvas.brush();
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The frame is four filled strips one pixel wide, which lie just inside the rectangle.
    canvas.fillRect(QRect(r.left, r.top, w, 1), brush);
    canvas.fillRect(QRect(r.left, r.bottom - 1, w, 1), brush);
    canvas.fillRect(QRect(r.left, r.top, 1, h), brush);
    canvas.fillRect(QRect(r.right - 1, r.top, 1, h), brush);
}

// Handles above 0 do nothing and report no movement. For the others the base class works out the
// real movement, and the members then follow by that same amount.
void GroupObject::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t, QPoint &delta)
{
    if (handleNo > 0) {
        delta = QPoint(0, 0);
        return;
    }
    DiagramObject::moveHandle(dx, dy, handleNo, grid, 0, delta);
    QPoint scratch;
    // A grid of 1 by 1 keeps the members from snapping one by one, which would shift them against
    // each other.
    objects.moveSelected(delta.x(), delta.y(), -1, QPoint(1, 1), 0, scratch);
}

void GroupObject::rotate(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    // Members turn first, since the bounds are measured from their new places at the end; that
    // measure replaces what the base class made of the old box.
    objects.rotateSelected(mirrorX, mirrorY, center, angle);
    DiagramObject::rotate(mirrorX, mirrorY, center, angle);
    updateBounds();
}

// --- Polygon from a chain of lines -----------------------------------------

PolygonObject *createPolygonFromGroup(const GroupObject &group)
{
    // Walks from line to line over shared end points and notes one corner for each member. A
    // thrown error leaves the group untouched, and the unfinished polygon is freed by its
    // unique_ptr.
    const DiagramObjectList &members = group.objects;
    if (members.Count < 3)
        throw Exception(QStringLiteral("Too few lines to create polygon"));
    auto polygon = std::unique_ptr<PolygonObject>(createObject<PolygonObject>());
    FloatPointArray corners(members.Count);
    const DiagramObject *line = members[0];
    // The first line lends its properties to the polygon. If its name is just the default for its
    // class, the polygon's own default replaces it.
    polygon->Assign(*line);
    if (polygon->name == classNameToObjectName(line->className()))
        polygon->name = classNameToObjectName(polygon->className());
    // For a line, left and top are one end and right and bottom the other, so they are not sorted
    // as in a box.
    QPoint q(line->bounds.left, line->bounds.top);
    DesignRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // Take lines (0,0)-(10,0), (10,0)-(10,10) and (10,10)-(0,0). From (0,0) the third line leads
    // to (10,10), the second to (10,0) and the first back, so the corners are (0,0), (10,10) and
    // (10,0).
    for (int32_t i = 0; i < members.Count; ++i) {
        if (!dynamic_cast<const StraightLine *>(line))
            throw Exception(QStringLiteral("All objects in group must be simple lines"));
        corners[i] = QPointF(q);
        box = {std::min(box.left, q.x()), std::min(box.top, q.y()), std::max(box.right, q.x()),
               std::max(box.bottom, q.y())};
        const DiagramObject *next = nullptr;
        // The first other line with an end exactly on the point is taken; ends that are merely
        // close do not count as joined.
        for (int32_t j = 0; j < members.Count && !next; ++j) {
            const DiagramObject *other = members[j];
            if (other == line)
                continue;
            const QPoint start(other->bounds.left, other->bounds.top), end(other->bounds.right, other->bounds.bottom);
            if (start == q || end == q)
                next = other;
        }
        if (!next)
            throw Exception(QStringLiteral("Group must consist of connected lines"));
        const QPoint start(next->bounds.left, next->bounds.top), end(next->bounds.right, next->bounds.bottom);
        // Goes on from the far end of the line found, whichever way round it was drawn.
        q = start == q ? end : start;
        line = next;
    }
    // Corners on one line would become fractions of a zero-sized box.
    if (box.right == box.left || box.bottom == box.top)
        throw Exception(QStringLiteral("The lines enclose no area: a polygon needs width and height"));
    // Widened before subtracting, so that distant edges cannot overflow an int.
    const double w = double(box.right) - box.left, h = double(box.bottom) - box.top;
    for (QPointF &p : corners)
        p = QPointF((p.x() - box.left) / w, (p.y() - box.top) / h);
    polygon->linkPoints = corners;
    polygon->bounds = box;
    return polygon.release();
}

} // namespace diagram

} // namespace zorvo
