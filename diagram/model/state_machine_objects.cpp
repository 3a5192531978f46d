/*
 * Draws, stores and edits the nodes of a state machine diagram and the transitions between them. A
 * node is a rounded box with lines of code beside it; a transition is a path of three segments,
 * bent at two control points that are kept as offsets from its start. Painting is also where the
 * text rectangles are worked out, and where a transition splits its text into lines, so these
 * fields reflect the last draw. Both classes append their own fields to the record of their base
 * and read them back in the same order.
 */
#include "diagram/model/state_machine_objects.h"

#include "diagram/model/record_io.h"
#include "platform/round_int.h"
#include "platform/small_helpers.h"
#include "platform/text_codec.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// The font of code lines and transition labels: the diagram font at its
// size in design units on this scale.
QFont codeFont(const DrawContext &c)
{
    QFont font = c.font;
    // Qt reports a point size of -1 for a font that was set in pixels; 8 stands in for it then.
    const double size = c.font.pointSizeF() > 0 ? c.font.pointSizeF() : 8;
    const int height = roundInt(size * DesignUnitsPerPoint * c.scaleY);
    // Qt accepts only pixel sizes above zero, hence the absolute value and the test for 0, which
    // leaves the font as it came. The upper limit keeps extreme zooms from asking for a giant
    // font.
    if (height != 0)
        font.setPixelSize(std::min(std::abs(height), 100000));
    return font;
}

// Draws lines below each other from (x, y) and returns the rectangle they
// take, one pixel larger each way.
QRect drawLines(QPainter &canvas, const DrawContext &c, const QStringList &lines, int x, int y, uint32_t color,
                bool whiteBox)
{
    const QFont font = codeFont(c);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    // value(0) gives an empty string for an empty list, where indexing would be out of range. The
    // loop then finds the widest line.
    int width = metrics.horizontalAdvance(lines.value(0));
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Two lines of height 15 give a box 31 pixels high. Callers use this box for picking as well.
    const QRect box(x, y, width + 1, lineHeight * int(lines.size()) + 1);
    // The background must be filled before the text is drawn, or it would cover the text.
    if (whiteBox)
        canvas.fillRect(box, Qt::white);
    canvas.setFont(font);
    canvas.setPen(colorFromValue(color));
    canvas.setBrush(Qt::NoBrush);
    // drawText places the baseline at the given point, so the ascent is added to make y the top of
    // the first line.
    for (qsizetype i = 0; i < lines.size(); ++i)
        canvas.drawText(QPoint(x, y + int(i) * lineHeight + metrics.ascent()), lines[i]);
    return box;
}

QByteArrayList encodeLines(const QStringList &lines)
{
    // Lines are stored in Windows-1252; readRecord decodes them with the matching function.
    QByteArrayList out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out.append(encodeWindows1252(line));
    return out;
}

} // namespace

QString stateMachineKindName(int32_t kind)
{
    switch (kind) {
    case smInit: return QStringLiteral("StateMachine Init");
    case smState: return QStringLiteral("StateMachine State");
    case smTransition: return QStringLiteral("StateMachine Transition");
    default: return QString();
    }
}

// --- StateMachineShape ------------------------------------------------------

StateMachineShape *StateMachineShape::create(int32_t kind)
{
    auto *obj = new StateMachineShape;
    obj->fillColor = 0xFFFFFF;
    obj->lineWidth = 666;
    const QString kindName = stateMachineKindName(kind);
    // An unknown kind has no name, and the object then keeps the one it was constructed with.
    if (!kindName.isEmpty())
        obj->name = kindName;
    obj->kind = kind;
    return obj;
}

void StateMachineShape::saveToStream(BaseStream &stream)
{
    ShapeObject::saveToStream(stream);
    record::writeInt32(stream, kind);
    record::writePointArray(stream, linkPoints);
    // A named local, because writeStringList gets its address and it has to live through the call.
    // A node without lines passes a null pointer, not an empty list.
    const QByteArrayList encoded = encodeLines(lines);
    writeStringList(lines.isEmpty() ? nullptr : &encoded, stream);
}

void StateMachineShape::readRecord(record::RecordReader &in, int version)
{
    ShapeObject::readRecord(in, version);
    kind = in.int32();
    // Replaces the five points set by the constructor, so a node keeps the points it was saved
    // with.
    linkPoints = in.pointArray();
    QByteArrayList stored;
    // The list is read from the stream beneath the reader, so all fields before it must already
    // have been consumed.
    readStringList(stored, in.stream());
    // Without this, reading into an object that already has lines would append to them.
    lines.clear();
    for (const QByteArray &line : stored)
        lines.append(decodeWindows1252(line));
}

QVariant StateMachineShape::getProperty(int n) const
{
    switch (n) {
    case opLinkPoints:
        return QVariant::fromValue(linkPoints);
    case opLayout:
        return kind;
    default:
        return ShapeObject::getProperty(n);
    }
}

void StateMachineShape::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opLinkPoints:
        // A variant that holds some other type yields an empty list here.
        replaceLinkPoints(value.value<FloatPointArray>());
        break;
    case opLayout:
        kind = value.toInt();
        break;
    default:
        ShapeObject::setProperty(n, value);
        break;
    }
}

ObjectProperties StateMachineShape::supportedProperties() const
{
    return ShapeObject::supportedProperties() | propertyBit(opTextAlignMode) | propertyBit(opLinkPoints)
           | propertyBit(opLayout);
}

DiagramObject *StateMachineShape::clone() const
{
    auto *copy = new StateMachineShape;
    copy->Assign(*this);
    // Text or lines mark a node with content, which is copied as it is. A blank one goes on to
    // receive sample content below.
    if (!text.isEmpty() || !lines.isEmpty()) {
        // A state the user made and kept in a palette comes back as it was.
        copy->lines = lines;
        return copy;
    }
    copy->setText(QStringLiteral("test"));
    copy->lines = {QStringLiteral("LED2"), QStringLiteral(";LED3 = on")};
    // Nodes other than the initial one get more places to connect: three on the bottom and top
    // edges' halves and near the sides, as fractions of the box. Resizing to 16 makes indices 5 to
    // 15 valid, and 0 to 4 keep their points, which connectors refer to by index.
    if (copy->kind != smInit) {
        static const QPointF extra[11] = {{0.2, 1},   {0.8, 1},  {0.35, 1},  {0.65, 1},  {0.2, 0},   {0.8, 0},
                                          {0.35, 0},  {0.65, 0}, {0.07, 0.15}, {0.07, 0.85}, {0.93, 0.85}};
        copy->linkPoints.resize(16);
        for (int i = 0; i < 11; ++i)
            copy->linkPoints[5 + i] = extra[i];
    }
    return copy;
}

void StateMachineShape::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const DesignRect r = designToScreenRectInclusive(c, bounds);
    const int h = r.bottom - r.top;
    canvas.setPen(linePen(c));
    // A radius of half the height turns the left and right ends into half circles.
    const double corner = h / 2.0;
    int inset;
    canvas.setBrush(Qt::NoBrush);
    // The initial node has a double border: this outer contour and the box drawn further down,
    // inset by a thirtieth of the height but at least 1 pixel. A height of 90 gives 3.
    if (kind == smInit) {
        canvas.drawRoundedRect(outlineRect(r.left, r.top, r.right, r.bottom), corner, corner);
        inset = std::max(1, roundInt(std::abs(h) / 30.0));
    } else {
        // The circle at the top-right corner with its arrowhead: a state.
        const int a = h / 4;
        // With a height of 80 the radius is 20, and the circle reaches from 20 pixels left of the
        // corner to 20 right of it.
        canvas.drawEllipse(QPoint(r.right, r.top + a), a, a);
        const int b = h / 10, half = b / 2;
        canvas.setBrush(colorFromValue(lineColor == NoColor ? 0 : lineColor));
        // A notched arrowhead with its tip to the left. For a height of 80, b is 8 and half is 4:
        // the tip lies 4 pixels left of the corner, the wings 4 right of it, the notch 2 right.
        canvas.drawPolygon(QPolygon({QPoint(r.right - half, r.top), QPoint(r.right - half + b, r.top + b / 2),
                                     QPoint(r.right - half + 3 * (b / 4), r.top),
                                     QPoint(r.right - half + b, r.top - b / 2)}));
        canvas.setBrush(Qt::NoBrush);
        inset = 0;
    }
    // A filled box is always white inside: the fill colour only says that
    // there is a fill.
    canvas.setBrush(fillColor == NoColor ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    // Drawn after the circle so that a filled box covers the part of it that lies inside.
    canvas.drawRoundedRect(outlineRect(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset), corner,
                           corner);
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(hitBrush(index));
        c.hitCanvas->drawRect(outlineRect(r.left, r.top, r.right, r.bottom));
    }

    // Cleared first, so that a node whose lines were removed does not keep the old rectangle.
    linesRect = QRect();
    if (!lines.isEmpty()) {
        DesignRect s = designToScreenRect(c, bounds);
        // Moves the text to the right of the box by the box's own width. For a state a quarter of
        // the height is added to clear the circle: 120 wide and 80 high gives 140.
        int shift = s.right - s.left;
        if (kind != smInit)
            shift += (s.bottom - s.top) / 4;
        s.left += shift;
        s.top -= 8;
        // The 1778 is in design units and follows the zoom, while the 4 here and the 8 above are
        // fixed pixels.
        const int x = s.left + roundInt(1778 * c.scaleX) + 4;
        const int y = s.top + roundInt(1778 * c.scaleY);
        linesRect = drawLines(canvas, c, lines, x, y, textColor, false);
        textRect = linesRect;
        if (c.hitCanvas)
            c.hitCanvas->fillRect(linesRect, hitColor(index));
    } else if (c.hitCanvas) {
        // Without lines, one pixel in the centre carries the index colour, even if the node has no
        // fill.
        c.hitCanvas->setPen(QPen(hitColor(index), 0));
        c.hitCanvas->drawPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    drawText(canvas, c, index);
}

// --- StateTransition --------------------------------------------------------

void StateTransition::setDefaults()
{
    ConnectorBase::setDefaults();
    // Offsets from the start point in design units: the first lies to the right and below, the
    // second straight under it.
    controlPoint1 = QPointF(16002, 16002);
    controlPoint2 = QPointF(16002, 32004);
}

void StateTransition::writeTail(BaseStream &stream)
{
    // Four doubles and two 32-bit integers, 40 bytes in all. readRecord takes them as one block,
    // so a change here needs the same change there.
    record::writeDouble(stream, controlPoint1.x());
    record::writeDouble(stream, controlPoint1.y());
    record::writeDouble(stream, controlPoint2.x());
    record::writeDouble(stream, controlPoint2.y());
    record::writeInt32(stream, textOffsetX);
    record::writeInt32(stream, textOffsetY);
}

void StateTransition::saveToStream(BaseStream &stream)
{
    ConnectorBase::saveToStream(stream);
    writeTail(stream);
}

void StateTransition::saveSelectedToStream(BaseStream &stream)
{
    // The selected form ends in the same tail as the full one.
    ConnectorBase::saveSelectedToStream(stream);
    writeTail(stream);
}

void StateTransition::readRecord(record::RecordReader &in, int version)
{
    ConnectorBase::readRecord(in, version);
    const unsigned char *b = in.take(40);
    controlPoint1 = QPointF(record::leDouble(b), record::leDouble(b + 8));
    controlPoint2 = QPointF(record::leDouble(b + 16), record::leDouble(b + 24));
    textOffsetX = record::le32(b + 32);
    textOffsetY = record::le32(b + 36);
}

QVariant StateTransition::getProperty(int n) const
{
    if (n == opLinkPoints)
        return QVariant::fromValue(linkPoints);
    return ConnectorBase::getProperty(n);
}

void StateTransition::setProperty(int n, const QVariant &value)
{
    if (n == opLinkPoints)
        replaceLinkPoints(value.value<FloatPointArray>());
    else
        ConnectorBase::setProperty(n, value);
}

ObjectProperties StateTransition::supportedProperties() const
{
    return ConnectorBase::supportedProperties() | propertyBit(opLinkPoints);
}

DiagramObject *StateTransition::clone() const
{
    auto *copy = new StateTransition;
    copy->Assign(*this);
    // A copy starts with the default bends and label offset, whatever the source had. The label
    // offset is in pixels, since draw adds it without scaling.
    copy->controlPoint1 = QPointF(16002, 16002);
    copy->controlPoint2 = QPointF(16002, 32004);
    copy->textOffsetX = 30;
    copy->textOffsetY = 30;
    return copy;
}

QPoint StateTransition::controlPointOnScreen(const DrawContext &c, int which) const
{
    // Any value other than 1 selects the second point.
    const QPointF &p = which == 1 ? controlPoint1 : controlPoint2;
    // Each axis uses its own scale. At 0.005 the default first point lies 80 pixels right of the
    // start and 80 below it.
    return designToScreen(c, startPoint()) + QPoint(roundInt(p.x() * c.scaleX), roundInt(p.y() * c.scaleY));
}

void StateTransition::draw(QPainter &canvas, const DrawContext &c, int index)
{
    const QPoint s0 = designToScreen(c, startPoint());
    const QPoint s1 = designToScreen(c, endPoint());
    const QPoint p1 = controlPointOnScreen(c, 1);
    const QPoint p2 = controlPointOnScreen(c, 2);
    const QPen pen = linePen(c);
    canvas.setPen(pen);
    const int penWidth = pen.style() == Qt::NoPen ? 2 : pen.width();
    QPoint arrowFrom;
    // A dashed transition goes straight from start to end and skips the control points, so its
    // arrow has to point along that line.
    if (lineStyle != 0) {
        drawDashedLine(canvas, startPoint(), endPoint(), c, lineStyle);
        arrowFrom = s0;
    } else {
        canvas.drawPolyline(QPolygon({s0, p1, p2, s1}));
        // Thin lines get their last pixel painted explicitly. Saving and restoring brings the
        // normal pen back for the line end.
        if (penWidth < 2 && lineColor != NoColor) {
            canvas.save();
            canvas.setPen(QPen(colorFromValue(lineColor), 0));
            canvas.drawPoint(s1);
            canvas.restore();
        }
        // The arrow follows the last segment, which comes from the second control point.
        arrowFrom = p2;
    }
    // Set on each draw, so a line end from a record or property does not last.
    lineEnd = TransitionLineEnd;
    drawLineEnd(canvas, c, s1, arrowFrom, lineEnd, lineWidth);

    lines.clear();
    // Splitting an empty string would give one empty line and with it a small white label box,
    // hence the test.
    if (!text.isEmpty()) {
        QString shown = text;
        // A backslash followed by the letter n in the text counts as a line break, like a real
        // one.
        shown.replace(QLatin1String("\\n"), QLatin1String("\n"));
        lines = shown.split(QLatin1Char('\n'));
    }
    if (!lines.isEmpty()) {
        // The label hangs on the first control point and moves with it, shifted by an offset in
        // pixels.
        const int x = s0.x() + textOffsetX + roundInt(controlPoint1.x() * c.scaleX);
        const int y = s0.y() + textOffsetY + roundInt(controlPoint1.y() * c.scaleY);
        textRect = drawLines(canvas, c, lines, x, y, textColor, true);
        if (c.hitCanvas)
            c.hitCanvas->fillRect(textRect, hitColor(index));
    }
    if (c.hitCanvas) {
        c.hitCanvas->setPen(hitPen(c, index));
        c.hitCanvas->setBrush(Qt::NoBrush);
        c.hitCanvas->drawPolyline(QPolygon({s0, p1, p2, s1}));
    }
}

void StateTransition::drawSelection(QPainter &canvas, const DrawContext &c, int index)
{
    if (!selected)
        return;
    ConnectorBase::drawSelection(canvas, c, index);
    const QPoint p1 = controlPointOnScreen(c, 1);
    const QPoint p2 = controlPointOnScreen(c, 2);
    // The numbers 3 and 4 are the ones moveHandle uses for the first and second control point.
    drawHandle(canvas, c, p1.x(), p1.y(), index, 3);
    drawHandle(canvas, c, p2.x(), p2.y(), index, 4);
    const QPoint s0 = designToScreen(c, startPoint());
    const QPoint s1 = designToScreen(c, endPoint());
    canvas.setPen(QPen(QColor(255, 0, 0), 0));
    // At most the first two link points are marked. They are fractions of the straight way from
    // start to end: 0.5 between x = 100 and x = 200 gives 150.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, linkPoints.size()); ++i) {
        const QPointF f = linkPoints[i];
        drawLinkPointMark(canvas, s0.x() + roundInt((s1.x() - s0.x()) * f.x()),
                          s0.y() + roundInt((s1.y() - s0.y()) * f.y()));
    }
}

void StateTransition::moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta)
{
    switch (handleNo) {
    case 0:
        // A transition joined at either end cannot be moved as a whole; the zero delta tells the
        // caller that nothing moved.
        if (isEndJoined(1) || isEndJoined(2)) {
            delta = QPoint(0, 0);
            return;
        }
        // The movement is rounded, not the position, so a line lying off the grid stays off it by
        // the same amount. The control points need no change, being relative to the start.
        delta = QPoint(roundToMultiple(dx, grid.x()), roundToMultiple(dy, grid.y()));
        bounds.left += delta.x();
        bounds.right += delta.x();
        bounds.top += delta.y();
        bounds.bottom += delta.y();
        notifyChanged();
        return;
    case 1:
    case 2:
        // The modifier keys are dropped here: the base class gets 0 for them.
        ConnectorBase::moveHandle(dx, dy, handleNo, grid, 0, delta);
        // Only the start matters, because the offsets count from it. If it moves by (100, 0), an
        // offset of (16002, 16002) becomes (15902, 16002). This relies on the delta set by the
        // call above.
        if (handleNo == 1) {
            // The control points keep their place on the page.
            controlPoint1 -= QPointF(delta);
            controlPoint2 -= QPointF(delta);
        }
        return;
    case 3:
    case 4: {
        QPointF &p = handleNo == 3 ? controlPoint1 : controlPoint2;
        // It is the offset from the start that snaps, not the place on the page. With x at 16002,
        // dx 50 and a grid of 100, the result is 16100 and delta is 98.
        const int x = roundToMultiple(roundInt(p.x()) + dx, grid.x());
        const int y = roundToMultiple(roundInt(p.y()) + dy, grid.y());
        delta = QPoint(roundInt(x - p.x()), roundInt(y - p.y()));
        p = QPointF(x, y);
        return;
    }
    default:
        // Negative handle numbers belong to the base class; those above 4 do nothing.
        if (handleNo < 0)
            ConnectorBase::moveHandle(dx, dy, handleNo, grid, shift, delta);
        else
            delta = QPoint(0, 0);
        return;
    }
}

} // namespace diagram

} // namespace zorvo
