/*
 * Checks a shape control's painting, arrow geometry and mouse dragging through its public
 * interface. The paint tests draw a configured shape into an image and compare single pixels,
 * while the drag tests send press, move and release calls and then read back the geometry. Two
 * coordinate systems meet here: painted pixels, arrow lines and mouse positions are relative to
 * the control's own top-left corner, but geometry and fixed points are in the parent's. Each move
 * changes the origin for the next one, so the order of calls within a drag matters.
 */
#include "richtext/picture/shape_model.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zorvo;

namespace {

QImage render(const ShapeModel &shape)
{
    QImage image(shape.width(), shape.height(), QImage::Format_ARGB32);
    // A transparent background lets the tests recognise an unpainted pixel by its alpha of 0.
    image.fill(Qt::transparent);
    QPainter p(&image);
    shape.paint(p);
    // Painting has to end before the image is handed back, because a QImage must not be returned
    // or destroyed while a painter is still active on it.
    p.end();
    return image;
}

ShapeModel makeShape(ShapeKind kind, int w, int h, int penWidth = 1)
{
    ShapeModel s;
    s.setShape(kind);
    // The offset of 50 keeps parent and local coordinates apart, so a mix-up between them changes
    // the expected numbers.
    s.setGeometry(QRect(50, 50, w, h));
    s.setPen(QPen(Qt::black, penWidth));
    s.setBrush(QBrush(Qt::blue));
    return s;
}

ShapeModel arrowToBottomRight()
{
    ShapeModel s = makeShape(ShapeKind::LineArrow, 100, 60);
    s.setActiveKnob(2);
    return s;
}

struct PixelCase {
    const char *what;
    ShapeModel shape;
    std::vector<QPoint> pen;     // pixels in the pen colour
    std::vector<QPoint> fill;    // pixels in the brush or active colour
    // Compared only for the points in fill, so a case without such points can leave it
    // default-constructed.
    QColor fillColor;
    std::vector<QPoint> empty;   // untouched pixels
};

TEST(ShapeModelPaint, PixelsAtExactPoints)
{
    ShapeModel toggle = makeShape(ShapeKind::Toggle2, 100, 40);
    // With a white brush, a red pixel in the knob can only come from activeColor.
    toggle.setBrush(QBrush(Qt::white));
    toggle.activeColor = Qt::red;
    toggle.setActiveKnob(5);

    ShapeModel toggle3 = makeShape(ShapeKind::Toggle3, 90, 40);
    toggle3.activeColor = Qt::red;
    toggle3.setActiveKnob(1);

    // Expected points follow from the control's size. The circle, for example, takes the height 40
    // as its diameter and is centred in the width of 100, so it covers x = 30 to 69, and 29 and 70
    // stay empty.
    std::vector<PixelCase> cases = {
        {"arrow pointing at knob 2", arrowToBottomRight(),
         {{10, 10}, {50, 30}, {90, 50}, {75, 48}, {80, 39}}, {}, {},
         {{25, 12}, {0, 0}, {99, 59}}},
        {"circle centred on a wide control", makeShape(ShapeKind::Circle, 100, 40),
         {{30, 20}, {69, 20}, {50, 0}, {50, 39}}, {{50, 20}}, Qt::blue,
         {{29, 20}, {70, 20}, {10, 20}, {90, 20}}},
        {"toggle with knob 5 fills the right knob", toggle,
         {{4, 20}, {95, 20}}, {{75, 20}}, Qt::red, {}},
        {"toggle3 with knob 1 fills the middle knob", toggle3,
         {}, {{45, 20}}, Qt::red, {}},
        {"block arrow down", makeShape(ShapeKind::BlockArrowDown, 60, 100),
         {{20, 0}, {0, 70}}, {{30, 30}, {10, 75}, {30, 98}}, Qt::blue,
         {{5, 30}, {55, 30}, {5, 95}}},
        {"triangle up", makeShape(ShapeKind::TriangleUp, 60, 60),
         {{30, 0}, {0, 59}, {30, 59}}, {{30, 40}}, Qt::blue,
         {{5, 5}, {55, 5}}},
        {"rectangle keeps its right and bottom edge out", makeShape(ShapeKind::Rectangle, 40, 30),
         {{0, 0}, {39, 29}, {20, 0}}, {{20, 15}}, Qt::blue, {}},
    };
    for (const PixelCase &c : cases) {
        // The expectation messages print only coordinates, so the trace tells which shape failed.
        SCOPED_TRACE(c.what);
        const QImage image = render(c.shape);
        for (QPoint pt : c.pen)
            EXPECT_EQ(image.pixelColor(pt), QColor(Qt::black)) << pt.x() << "," << pt.y();
        for (QPoint pt : c.fill)
            EXPECT_EQ(image.pixelColor(pt), c.fillColor) << pt.x() << "," << pt.y();
        for (QPoint pt : c.empty)
            EXPECT_EQ(image.pixelColor(pt).alpha(), 0) << pt.x() << "," << pt.y();
    }
}

TEST(ShapeModelPaint, ArrowSelectionSignAndHeadLength)
{
    ShapeModel s = arrowToBottomRight();
    QPen pen = s.pen();
    // This pen style is what makes the arrow show its selection squares.
    pen.setStyle(Qt::DashDotDotLine);
    s.setPen(pen);
    const QImage selected = render(s);
    // The squares at both ends of the control's diagonal.
    EXPECT_EQ(selected.pixelColor(9, 5), QColor(Qt::black));
    EXPECT_EQ(selected.pixelColor(90, 55), QColor(Qt::black));

    // The expected head length is 10 + 5 * pen width, capped at 25: width 2 gives 20, and width 6
    // still gives 25.
    for (auto [penWidth, length] : std::vector<std::pair<int, int>>{{1, 15}, {2, 20}, {3, 25}, {6, 25}}) {
        ShapeModel a = makeShape(ShapeKind::LineArrow, 200, 100, penWidth);
        a.setActiveKnob(3); // points at the top-right corner
        const auto lines = a.arrowLines();
        EXPECT_EQ(lines.tip, QPoint(190, 10));
        EXPECT_EQ(lines.tail, QPoint(10, 90));
        const double d = std::hypot(lines.head1.x() - lines.tip.x(), lines.head1.y() - lines.tip.y());
        // Head points are whole pixels, so rounding can shift the measured length by a fraction of
        // a pixel; hence the tolerance.
        EXPECT_NEAR(d, length, 1.0) << penWidth;
    }
}

TEST(ShapeModelArrow, ActiveKnobPicksTheCornerTheArrowPointsAt)
{
    // The fixed point is the corner opposite the tip, and the tip sits 10 pixels inside its own
    // corner. For knob 2 the fixed corner is the top-left (50, 50) and the tip is (100 - 10, 60 -
    // 10) = (90, 50). Knob 7 gives the same result as knob 3.
    const struct {
        int knob;
        QPoint fixed; // parent coordinates of a 100 x 60 control at (50, 50)
        QPoint tip;
    } cases[] = {
        {0, {150, 110}, {10, 10}},
        {1, {150, 50}, {10, 50}},
        {2, {50, 50}, {90, 50}},
        {3, {50, 110}, {90, 10}},
        {7, {50, 110}, {90, 10}},
    };
    for (const auto &c : cases) {
        ShapeModel s = makeShape(ShapeKind::LineArrow, 100, 60);
        s.setActiveKnob(c.knob);
        EXPECT_EQ(s.fixedPoint(), c.fixed) << c.knob;
        EXPECT_EQ(s.arrowLines().tip, c.tip) << c.knob;
        EXPECT_EQ(s.mousePoint(), ShapeModel::NoDrag);
    }
    // The head strokes of the knob-2 arrow, 20 degrees to either side.
    const auto lines = arrowToBottomRight().arrowLines();
    EXPECT_EQ(lines.head1, QPoint(75, 48));
    EXPECT_EQ(lines.head2, QPoint(80, 39));
}

TEST(ShapeModelArrow, DraggingTheTailKeepsTheHead)
{
    ShapeModel s = arrowToBottomRight();
    // Pressing near the tail makes the opposite, head-side corner the fixed point, while the arrow
    // still points the same way.
    s.mousePress(5, 5);
    EXPECT_EQ(s.mousePoint(), ShapeModel::EndDrag);
    EXPECT_EQ(s.fixedPoint(), QPoint(150, 110));
    // Local (-20, -20) is (30, 30) in the parent; spanning from there to the fixed (150, 110)
    // gives 120 x 80.
    s.mouseMove(-20, -20);
    EXPECT_EQ(s.geometry(), QRect(30, 30, 120, 80));
    auto lines = s.arrowLines();
    EXPECT_EQ(lines.tip, QPoint(110, 70));
    EXPECT_EQ(lines.tail, QPoint(10, 10));
    s.mouseRelease();
    EXPECT_EQ(s.mousePoint(), ShapeModel::NoDrag);

    // Now the head end: it moves and still carries the head.
    s.mousePress(115, 75);
    s.mouseMove(140, 100);
    EXPECT_EQ(s.geometry(), QRect(30, 30, 140, 100));
    EXPECT_EQ(s.arrowLines().tip, QPoint(130, 90));

    // Past the tail and the left edge of the parent: kept at MinLeft, the
    // fixed end now the top-right one.
    s.mouseMove(-40, 200);
    EXPECT_EQ(s.geometry(), QRect(0, 30, 30, 200));
    EXPECT_EQ(s.arrowLines().tip, QPoint(10, 190));
}

TEST(ShapeModelFlexLine, EndsClampsAndMinimumSize)
{
    ShapeModel s = makeShape(ShapeKind::FlexLine, 65, 65);
    s.setGeometry(QRect(700, 100, 65, 65));
    s.mousePress(30, 30); // middle: no drag
    EXPECT_EQ(s.fixedPoint(), QPoint(700, 100));
    EXPECT_NE(s.mousePoint(), ShapeModel::EndDrag);
    s.mousePress(60, 60);
    EXPECT_EQ(s.mousePoint(), ShapeModel::EndDrag);
    // The pointer is at x = 900 in the parent, so the width stops at 800 - 700 = 100.
    s.mouseMove(200, 10);
    EXPECT_EQ(s.geometry(), QRect(700, 100, 100, 10)); // kept inside MaxRight 800
    // An offset of 2 from the fixed point is raised to the minimum of 4 in both directions.
    s.mouseMove(2, 2);
    EXPECT_EQ(s.geometry().size(), QSize(4, 4));
    // The line follows the diagonal through the fixed point.
    s.mouseMove(-30, -40);
    EXPECT_EQ(s.geometry(), QRect(670, 60, 30, 40));
    EXPECT_TRUE(s.onMainDiagonal());
    // The origin is now (670, 60), so the pointer is at (670, 150), below and left of the fixed
    // (700, 100), which puts the line on the other diagonal.
    s.mouseMove(0, 90);
    EXPECT_EQ(s.geometry(), QRect(670, 100, 30, 50));
    EXPECT_FALSE(s.onMainDiagonal());
}

TEST(ShapeModelRoundRect, CornerAndMoveDrags)
{
    ShapeModel s = makeShape(ShapeKind::FlexRoundRect, 100, 80);
    s.mousePress(5, 5);
    EXPECT_EQ(s.mousePoint(), 1);
    // Corner drags apply the distance from the press point: moving from 5 to 15 shifts the
    // top-left corner by 10 and leaves the opposite corner in place.
    s.mouseMove(15, 15);
    EXPECT_EQ(s.geometry(), QRect(60, 60, 90, 70));
    s.mouseRelease();
    EXPECT_EQ(s.mousePoint(), ShapeModel::NoDrag);

    const struct {
        QPoint press;
        // Modes 1 to 4 are the corners clockwise from the top-left; 0 moves the whole control
        // without resizing it.
        int mode;
        QPoint to;
        QRect expected; // starting from (50, 50, 100, 80)
    } cases[] = {
        {{95, 3}, 2, {105, 13}, {50, 60, 110, 70}},
        {{97, 77}, 3, {87, 67}, {50, 50, 90, 70}},
        {{3, 77}, 4, {13, 87}, {60, 50, 90, 90}},
        {{50, 40}, 0, {60, 45}, {60, 55, 100, 80}},
        // Past the opposite corner: it stops at 4 x 4 instead of turning inside out.
        {{97, 77}, 3, {-300, -300}, {50, 50, 4, 4}},
        {{3, 3}, 1, {300, 300}, {146, 126, 4, 4}},
    };
    for (const auto &c : cases) {
        ShapeModel r = makeShape(ShapeKind::FlexRoundRect, 100, 80);
        r.mousePress(c.press.x(), c.press.y());
        EXPECT_EQ(r.mousePoint(), c.mode);
        r.mouseMove(c.to.x(), c.to.y());
        EXPECT_EQ(r.geometry(), c.expected) << c.mode;
    }
    ShapeModel outside = makeShape(ShapeKind::FlexRoundRect, 100, 80);
    // x = 150 lies beyond the width of 100, so no drag starts and the following move must change
    // nothing.
    outside.mousePress(150, 40);
    EXPECT_EQ(outside.mousePoint(), ShapeModel::NeverPressed);
    outside.mouseMove(10, 10);
    EXPECT_EQ(outside.geometry(), QRect(50, 50, 100, 80));
}

TEST(ShapeModelPlainShapes, IgnoreTheMouse)
{
    ShapeModel s = makeShape(ShapeKind::Diamond, 60, 60);
    // The same kind of corner press would start a resize on a FlexRoundRect.
    s.mousePress(1, 1);
    s.mouseMove(30, 30);
    EXPECT_EQ(s.geometry(), QRect(50, 50, 60, 60));
}

} // namespace
