/*
 * Keeps a shape's bounds, draws the shape and changes the bounds from mouse input. Bounds are in
 * the parent's coordinates; mouse positions and drawing are relative to the shape's top-left
 * corner. A drag runs press, moves, release: mousePress() sets m_mousePoint and m_fixed,
 * mouseMove() acts on them and mouseRelease() goes back to NoDrag. m_fixed is in parent
 * coordinates for the two lines and the flexible square, but in shape coordinates for
 * FlexRoundRect. For the lines it also selects the diagonal that is drawn.
 */
#include "richtext/picture/shape_model.h"

#include "platform/delphi_math.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace zorvo {

namespace {

// A box from (x1, y1) to (x2, y2) whose right and bottom edges are excluded,
// as the shapes' coordinates are meant.
QRectF boxOf(int x1, int y1, int x2, int y2)
{
    // Qt draws the outline through both ends of the width, hence the extra 1: x from 0 to 10 gives
    // width 9, and a one-pixel pen covers pixels 0 to 9.
    return QRectF(x1, y1, std::max(0, x2 - x1 - 1), std::max(0, y2 - y1 - 1));
}

void rectangle(QPainter &p, int x1, int y1, int x2, int y2)
{
    p.drawRect(boxOf(x1, y1, x2, y2));
}

void ellipse(QPainter &p, int x1, int y1, int x2, int y2)
{
    p.drawEllipse(boxOf(x1, y1, x2, y2));
}

void roundRect(QPainter &p, int x1, int y1, int x2, int y2, int cornerW, int cornerH)
{
    // The corner sizes are full diameters and Qt takes radii, so 30 becomes 15.
    p.drawRoundedRect(boxOf(x1, y1, x2, y2), cornerW / 2.0, cornerH / 2.0, Qt::AbsoluteSize);
}

void polygon(QPainter &p, std::initializer_list<QPoint> points)
{
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
}

int roundHalf(int value)
{
    return int(delphi::Round(value / 2.0));
}

// A drag shorter than this on an axis is lengthened: a shape never turns
// inside out or vanishes under the pointer.
constexpr int MinimumSize = 4;

} // namespace

ShapeModel::ShapeModel()
    : m_pen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
    , m_brush(Qt::white)
{
}

void ShapeModel::setActiveKnob(int knob)
{
    m_activeKnob = knob;
    if (m_shape != ShapeKind::LineArrow)
        return;
    // Leaving NeverPressed matters: pressLineEnd() would otherwise put the fixed point back at the
    // top-left corner on the first press.
    m_mousePoint = NoDrag;
    // With bounds (0, 0, 65, 65) this is 65, one more than QRect::right(). Knob 1 then fixes (65,
    // 0), and the arrow points at the bottom-left corner.
    const int right = left() + width();
    const int bottom = top() + height();
    switch (knob) {
    case 0: m_fixed = QPoint(right, bottom); break;
    case 1: m_fixed = QPoint(right, top()); break;
    case 2: m_fixed = QPoint(left(), top()); break;
    default: m_fixed = QPoint(left(), bottom); break;
    }
    m_headAtDragEnd = true;
}

bool ShapeModel::onMainDiagonal() const
{
    // Only the left and top edges are compared. On bounds (0, 0, 65, 65) the point (0, 65) is at
    // the left but not at the top, so the result is false; a point on neither edge counts as the
    // bottom-right corner.
    const bool atLeft = m_fixed.x() == left();
    const bool atTop = m_fixed.y() == top();
    return atLeft == atTop;
}

ShapeModel::ArrowLines ShapeModel::arrowLines() const
{
    const int w = width(), h = height();
    QPoint fixedEnd, farEnd;
    if (onMainDiagonal()) {
        const bool fixedTopLeft = m_fixed.x() == left();
        // The shaft stops 10 pixels short of the corners, where paint() puts its handles: a 65 x
        // 65 shape gives (10, 10) and (55, 55).
        const QPoint a(10, 10), b(w - 10, h - 10);
        fixedEnd = fixedTopLeft ? a : b;
        farEnd = fixedTopLeft ? b : a;
    } else {
        const bool fixedBottomLeft = m_fixed.x() == left();
        const QPoint a(10, h - 10), b(w - 10, 10);
        fixedEnd = fixedBottomLeft ? a : b;
        farEnd = fixedBottomLeft ? b : a;
    }
    ArrowLines lines;
    lines.tip = m_headAtDragEnd ? farEnd : fixedEnd;
    lines.tail = m_headAtDragEnd ? fixedEnd : farEnd;
    const int penWidth = std::max(1, m_pen.width());
    const double length = penWidth == 1 ? 15 : penWidth == 2 ? 20 : 25;
    // With x passed before y the angle is measured from the vertical, so strokeEnd() pairs sine
    // with x and cosine with y. From tail (10, 10) to tip (55, 55) it is 45 degrees; with pen
    // width 1 the strokes, 15 long at 65 and 25 degrees, end at (41, 49) and (49, 41).
    const double angle = std::atan2(double(lines.tip.x() - lines.tail.x()), double(lines.tip.y() - lines.tail.y()));
    const double spread = 20.0 * std::numbers::pi / 180.0;
    auto strokeEnd = [&](double a) {
        return QPoint(int(delphi::Round(lines.tip.x() - length * std::sin(a))),
                      int(delphi::Round(lines.tip.y() - length * std::cos(a))));
    };
    lines.head1 = strokeEnd(angle + spread);
    lines.head2 = strokeEnd(angle - spread);
    return lines;
}

void ShapeModel::paint(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(m_pen);
    p.setBrush(m_brush);
    const int w = width(), h = height();
    const int penWidth = std::max(1, m_pen.width());
    // The inset keeps a thick outline inside the bounds: with width 65 and pen 3, X is 1 and W is
    // 63, so the outline's centre runs from 1 to 63 and its edges reach pixels 0 and 64.
    int X = penWidth / 2;
    int Y = X;
    int W = w - penWidth + 1;
    int H = h - penWidth + 1;
    const int S = std::min(W, H);
    if (m_shape == ShapeKind::Square || m_shape == ShapeKind::RoundSquare || m_shape == ShapeKind::Circle) {
        // The shorter side sets the size and the shape is centred along the longer one: 65 x 45
        // with pen 1 gives S = 45 and X = 10.
        X += (W - S) / 2;
        Y += (H - S) / 2;
        W = H = S;
    }
    const QColor penColor = m_pen.color();

    switch (m_shape) {
    case ShapeKind::Rectangle:
    case ShapeKind::Square:
        rectangle(p, X, Y, X + W, Y + H);
        break;
    case ShapeKind::RoundRect:
    case ShapeKind::RoundSquare:
        roundRect(p, X, Y, X + W, Y + H, S / 4, S / 4);
        break;
    case ShapeKind::Ellipse:
    case ShapeKind::Circle:
        ellipse(p, X, Y, X + W, Y + H);
        break;
    case ShapeKind::FlexLine: {
        rectangle(p, 0, 0, w, h);
        p.setBrush(penColor);
        if (onMainDiagonal()) {
            rectangle(p, 0, 0, 5, 5);
            rectangle(p, w - 5, h - 5, w, h);
            p.drawLine(0, 0, w, h);
        } else {
            rectangle(p, 0, h - 5, 5, h);
            rectangle(p, w - 5, 0, w, 5);
            p.drawLine(0, h, w, 0);
        }
        break;
    }
    case ShapeKind::BlockArrowDown: {
        // The head is half as long as the arrow is wide. With X = Y = 0, W = 60 and H = 80 the
        // base is at 50, the shaft spans x from 20 to 40 and the tip is (30, 80).
        const int base = Y + H - roundHalf(W);
        polygon(p, {{X + W / 3, Y}, {X + 2 * W / 3, Y}, {X + 2 * W / 3, base}, {X + W, base},
                    {X + W / 2, Y + H}, {X, base}, {X + W / 3, base}});
        break;
    }
    case ShapeKind::BlockArrowUp: {
        const int base = Y + roundHalf(W);
        polygon(p, {{X + W / 3, Y + H - 1}, {X + 2 * W / 3, Y + H - 1}, {X + 2 * W / 3, base}, {X + W, base},
                    {X + W / 2, Y}, {X, base}, {X + W / 3, base}});
        break;
    }
    case ShapeKind::BlockArrowRight: {
        const int base = X + W - roundHalf(H);
        polygon(p, {{X, Y + H / 3}, {base, Y + H / 3}, {base, Y}, {X + W, Y + H / 2},
                    {base, Y + H}, {base, Y + 2 * H / 3}, {X, Y + 2 * H / 3}});
        break;
    }
    case ShapeKind::BlockArrowLeft: {
        const int base = X + roundHalf(H);
        polygon(p, {{X + W - 1, Y + H / 3}, {base, Y + H / 3}, {base, Y}, {X, Y + H / 2},
                    {base, Y + H}, {base, Y + 2 * H / 3}, {X + W - 1, Y + 2 * H / 3}});
        break;
    }
    case ShapeKind::Toggle2:
    case ShapeKind::Toggle3: {
        p.drawLine(X + 4, Y + H / 2, X + W - 4, Y + H / 2);
        const int knobs = m_shape == ShapeKind::Toggle2 ? 2 : 3;
        const int part = W / knobs;
        auto knobBox = [&](int i) {
            return std::array<int, 4>{X + i * part + 4, Y + 4, X + (i + 1) * part - 4, Y + H - 4};
        };
        for (int i = 0; i < knobs; ++i) {
            const auto b = knobBox(i);
            ellipse(p, b[0], b[1], b[2], b[3]);
        }
        const int active = std::clamp(m_activeKnob, 0, knobs - 1);
        // A negative knob means the last one, and a too large one is clamped to it: on Toggle3
        // both -1 and 7 colour knob 2.
        const int chosen = m_activeKnob < 0 ? knobs - 1 : active;
        p.setBrush(activeColor);
        const auto b = knobBox(chosen);
        ellipse(p, b[0], b[1], b[2], b[3]);
        break;
    }
    case ShapeKind::TriangleDown:
        polygon(p, {{X, Y}, {X + W, Y}, {X + W / 2, Y + H}, {X, Y}});
        break;
    case ShapeKind::TriangleUp:
        polygon(p, {{X + W / 2, Y}, {X + W - 1, Y + H - 1}, {X, Y + H - 1}, {X + W / 2, Y}});
        break;
    case ShapeKind::TriangleLeft:
        polygon(p, {{X, Y + H / 2}, {X + W - 1, Y}, {X + W - 1, Y + H - 1}, {X, Y + H / 2}});
        break;
    case ShapeKind::TriangleRight:
        polygon(p, {{X, Y}, {X + W, Y + H / 2}, {X, Y + H - 1}});
        break;
    case ShapeKind::Diamond:
        polygon(p, {{X, Y + H / 2}, {X + W / 2, Y}, {X + W - 1, Y + H / 2}, {X + W / 2, Y + H - 1}});
        break;
    case ShapeKind::LineArrow: {
        p.setBrush(Qt::NoBrush);
        // DashDotDotLine serves as the mark of a selected arrow and is not itself drawn. It adds a
        // dotted frame and two handles, while the shaft stays solid.
        const bool selected = m_pen.style() == Qt::DashDotDotLine;
        if (selected) {
            p.setPen(QPen(penColor, 1, Qt::DotLine));
            rectangle(p, 0, 0, w, h);
        }
        p.setPen(QPen(penColor, 1, Qt::SolidLine));
        if (selected) {
            if (onMainDiagonal()) {
                rectangle(p, 0, 0, 10, 10);
                rectangle(p, w - 10, h - 10, w, h);
            } else {
                rectangle(p, 0, h - 10, 10, h);
                rectangle(p, w - 10, 0, w, 10);
            }
        }
        const ArrowLines lines = arrowLines();
        p.setPen(QPen(penColor, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(lines.tail, lines.tip);
        p.setPen(QPen(penColor, 1, Qt::SolidLine));
        p.drawLine(lines.tip, lines.head1);
        p.drawLine(lines.tip, lines.head2);
        break;
    }
    case ShapeKind::FlexSquare: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(penColor, 1, Qt::DotLine));
        rectangle(p, 0, 0, w, h);
        rectangle(p, 0, 0, 10, 10);
        rectangle(p, w - 10, 0, w, 10);
        rectangle(p, w - 10, h - 10, w, h);
        rectangle(p, 0, h - 10, 10, h);
        break;
    }
    case ShapeKind::FlexRoundRect:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(penColor, penWidth, m_pen.style()));
        roundRect(p, 3, 3, w - 3, h - 3, 30, 30);
        break;
    }
    p.restore();
}

void ShapeModel::mousePress(int x, int y)
{
    switch (m_shape) {
    case ShapeKind::FlexLine:
        pressLineEnd(x, y, 10, false);
        break;
    case ShapeKind::LineArrow:
        pressLineEnd(x, y, 20, true);
        break;
    case ShapeKind::FlexSquare: {
        // Within 20 pixels of an edge the opposite edge becomes the fixed one: with left 100 and
        // width 65, x = 5 gives fx = 165. An axis with no edge near keeps 0, and a drag starts
        // only when both values are above 0.
        int fx = 0, fy = 0;
        if (x < 20)
            fx = left() + width();
        else if (width() - x < 20)
            fx = left();
        if (y < 20)
            fy = top() + height();
        else if (height() - y < 20)
            fy = top();
        m_fixed = QPoint(fx, fy);
        if (fx > 0 && fy > 0)
            m_mousePoint = EndDrag;
        break;
    }
    case ShapeKind::FlexRoundRect: {
        // Here the fixed point is the grab point, relative to the shape. Near a corner the press
        // picks that corner; elsewhere inside it sets NoDrag, which moves the whole shape.
        // NeverPressed makes mouseMove() ignore the drag.
        m_fixed = QPoint(x, y);
        const int w = width(), h = height();
        const bool nearLeft = std::abs(x) < 10, nearRight = std::abs(w - x) < 10;
        const bool nearTop = std::abs(y) < 10, nearBottom = std::abs(h - y) < 10;
        if (nearLeft && nearTop)
            m_mousePoint = 1;
        else if (nearRight && nearTop)
            m_mousePoint = 2;
        else if (nearRight && nearBottom)
            m_mousePoint = 3;
        else if (nearLeft && nearBottom)
            m_mousePoint = 4;
        else if (x >= 0 && y >= 0 && x < w && y < h)
            m_mousePoint = NoDrag;
        else
            m_mousePoint = NeverPressed;
        break;
    }
    default:
        break;
    }
}

void ShapeModel::pressLineEnd(int x, int y, int reach, bool flipHead)
{
    if (m_mousePoint == NeverPressed)
        m_fixed = QPoint(left(), top());
    const int w = width(), h = height();
    // The fixed end and the other end of the line, in shape coordinates.
    const QPoint fixedEnd(m_fixed.x() == left() ? 0 : w, m_fixed.y() == top() ? 0 : h);
    const QPoint otherEnd(w - fixedEnd.x(), h - fixedEnd.y());
    auto near = [&](QPoint end) { return std::abs(x - end.x()) < reach && std::abs(y - end.y()) < reach; };
    // Grabbing the fixed end makes the other end the fixed one, so that the grabbed end can move.
    // The ends have then swapped roles, and flipping the head flag leaves the arrowhead where it
    // was. If the shape is so small that both ends are within reach, the fixed end wins.
    if (near(fixedEnd)) {
        m_fixed = QPoint(left() + otherEnd.x(), top() + otherEnd.y());
        m_mousePoint = EndDrag;
        if (flipHead)
            m_headAtDragEnd = !m_headAtDragEnd;
    } else if (near(otherEnd)) {
        m_mousePoint = EndDrag;
    }
}

void ShapeModel::mouseMove(int x, int y)
{
    switch (m_shape) {
    case ShapeKind::FlexLine:
    case ShapeKind::LineArrow:
        if (m_mousePoint == EndDrag)
            moveLineEnd(x, y);
        break;
    case ShapeKind::FlexSquare:
        if (m_mousePoint == EndDrag)
            moveFlexSquare(x, y);
        break;
    case ShapeKind::FlexRoundRect:
        // NoDrag passes this test and moves the shape. Since mouseRelease() leaves NoDrag behind,
        // the caller must send moves only while the button is down, or the rounded rectangle would
        // follow the bare pointer.
        if (m_mousePoint >= 0)
            moveRoundRect(x, y);
        break;
    default:
        break;
    }
}

void ShapeModel::mouseRelease()
{
    m_mousePoint = NoDrag;
}

void ShapeModel::moveLineEnd(int x, int y)
{
    const int px = left() + x, py = top() + y;
    int l = std::min(m_fixed.x(), px), w = std::abs(px - m_fixed.x());
    int t = std::min(m_fixed.y(), py), h = std::abs(py - m_fixed.y());
    if (fixedWidth != 0) {
        l = fixedLeft;
        w = fixedWidth;
    } else if (maxRight > minLeft) {
        // The limits count only without a fixed width. With the fixed point at 700 and the pointer
        // at 900, l is 700 and w is 200; maxRight 800 then cuts w to 100. The minimum with r keeps
        // w from going negative when the line lies wholly left of minLeft.
        const int r = std::min(l + w, maxRight);
        l = std::min(std::max(l, minLeft), r);
        w = r - l;
    }
    if (fixedHeight != 0) {
        t = fixedTop;
        h = fixedHeight;
    } else if (maxBottom > minTop) {
        const int b = std::min(t + h, maxBottom);
        t = std::min(std::max(t, minTop), b);
        h = b - t;
    }
    // Too short a line could no longer be grabbed by either end. The fixed
    // point stays where it is: being the left (top) edge or not decides
    // which diagonal the line takes.
    m_geometry = QRect(l, t, std::max(w, MinimumSize), std::max(h, MinimumSize));
}

void ShapeModel::moveFlexSquare(int x, int y)
{
    int l = left(), t = top(), w = width(), h = height();
    // With the pointer left of the fixed point the left edge follows it: left 100, width 65, fixed
    // point 165 and x = 5 give left 105 and width 60. Otherwise the left edge stays and x becomes
    // the width.
    if (l + x < m_fixed.x()) {
        l += x;
        w = std::abs(w - x);
        if (w < x)
            m_fixed.setX(l + w);
    } else {
        w = x;
    }
    if (t + y < m_fixed.y()) {
        t += y;
        h = std::abs(h - y);
        if (h < y)
            m_fixed.setY(t + h);
    } else {
        h = y;
    }
    m_geometry = QRect(l, t, std::max(w, MinimumSize), std::max(h, MinimumSize));
}

void ShapeModel::moveRoundRect(int x, int y)
{
    // The grab point keeps its place relative to the corner being dragged.
    int dx = x - m_fixed.x(), dy = y - m_fixed.y();
    int l = left(), t = top(), w = width(), h = height();
    switch (m_mousePoint) {
    case NoDrag:
        l += dx;
        t += dy;
        break;
    case 1:
        // dx is limited before use so that the right edge stays put: at width 65 it is at most 61,
        // which leaves 4. The origin of the mouse coordinates moves along with this corner, so
        // m_fixed needs no change.
        dx = std::min(dx, w - MinimumSize);
        dy = std::min(dy, h - MinimumSize);
        l += dx;
        t += dy;
        w -= dx;
        h -= dy;
        break;
    case 2:
        dx = std::max(dx, MinimumSize - w);
        dy = std::min(dy, h - MinimumSize);
        t += dy;
        h -= dy;
        w += dx;
        // The left edge stays here, so the grab point must travel with the right edge; without
        // this the next move would add the same dx again. Corners 3 and 4 do likewise for the
        // right or bottom edge they drag.
        m_fixed.rx() += dx;
        break;
    case 3:
        dx = std::max(dx, MinimumSize - w);
        dy = std::max(dy, MinimumSize - h);
        w += dx;
        h += dy;
        m_fixed.rx() += dx;
        m_fixed.ry() += dy;
        break;
    case 4:
        dx = std::min(dx, w - MinimumSize);
        dy = std::max(dy, MinimumSize - h);
        l += dx;
        w -= dx;
        h += dy;
        m_fixed.ry() += dy;
        break;
    default:
        return;
    }
    m_geometry = QRect(l, t, w, h);
}

} // namespace zorvo
