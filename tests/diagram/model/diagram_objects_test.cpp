// Text, shape, line, connector and curve objects.
#include "codecs/streams/stream_errors.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Builds diagram objects in memory, gives them exact bounds and compares what comes back: stripped
// text, names, bounds, joins, routes, and pixels of small images. Stand-alone objects are enough
// for text, shapes and curves, while the connector cases share a fixture whose layer holds two
// rectangles, because a line must be in a list before an end can be joined. Joins are kept on both
// sides, in the line's ends and in the shape's connectors, so many cases change one side and then
// look at the other. Drawing cases set the scale first, since the expected pixels are design units
// times that scale.
RectangleObject *newRectangle(int l, int t, int r, int b)
{
    auto *o = createObject<RectangleObject>();
    o->bounds = {l, t, r, b};
    return o;
}

// At 0.01 a pixel is 100 design units, so a box of 40000 by 20000 exactly fills a 400 by 200
// image.
DrawContext objectDrawContext()
{
    DrawContext c;
    c.scaleX = c.scaleY = 0.01;
    c.font = QFont(QStringLiteral("Arial"), 8);
    return c;
}

// Layout happens during drawing, which leaves the block's rectangle in textRect; the object has to
// be drawn before it can be measured. The image is not filled first because its pixels are not
// read.
QRect drawnTextRect(const QString &text)
{
    TextObject obj(text);
    obj.bounds = {0, 0, 40000, 20000};
    QImage image(400, 200, QImage::Format_ARGB32);
    QPainter p(&image);
    obj.draw(p, objectDrawContext(), 0);
    return obj.textRect;
}

} // namespace

TEST(DiagramText, StripTextEscapesTable)
{
    // A size code takes at most three digits, so \1234 loses 123 and keeps the 4. An unclosed font
    // name swallows the rest of the text, an unknown code goes together with its letter, and a
    // backslash at the very end is dropped.
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"a\\nbb", "abb"},
        {"\\\"Courier New\"abc", "abc"},
        {"x\\\"never closed", "x"},
        {"\\12x", "x"},
        {"\\1234", "4"},
        {"a\\\\b", "a\\b"},
        {"\\Qz", "z"},
        {"end\\", "end"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stripTextEscapes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DiagramText, OldSuperscriptCodesBecomeTheNewOnes)
{
    EXPECT_EQ(convertOldTextCodes(QStringLiteral("x\\U2\\u")), QStringLiteral("x\\H2\\h"));
    // The doubled backslash is one escaped character, so the U behind it is plain text and must
    // not be turned into an H.
    EXPECT_EQ(convertOldTextCodes(QStringLiteral("a\\\\Ub")), QStringLiteral("a\\\\Ub"));
}

// The name is rewritten while it is still the default or was derived from the previous text.
// Deriving drops leading spaces and codes and cuts long text short. Once it has been set to
// something else, neither setText nor setting opText may touch it.
TEST(DiagramText, TheNameFollowsTheTextUntilTheUserNamesTheObject)
{
    std::unique_ptr<EllipseObject> e(createObject<EllipseObject>());
    EXPECT_EQ(e->name, QStringLiteral("Ellipse"));
    e->setText(QStringLiteral("  Hello world and more text"));
    EXPECT_EQ(e->name, QStringLiteral("Hello world and"));
    e->setText(QStringLiteral("\\BBold\\b"));
    EXPECT_EQ(e->name, QStringLiteral("Bold"));
    e->name = QStringLiteral("Start");
    e->setText(QStringLiteral("other"));
    EXPECT_EQ(e->name, QStringLiteral("Start"));
    e->setProperty(opText, QStringLiteral("only the text"));
    EXPECT_EQ(e->name, QStringLiteral("Start"));
}

TEST(DiagramText, CodesChangeTheLaidOutBlock)
{
    // A subscript written after a superscript stands under it.
    EXPECT_EQ(drawnTextRect(QStringLiteral("x\\H2\\L1")).width(), drawnTextRect(QStringLiteral("x\\H2")).width());
    // The \h ends the raised run, so the y stands after the 2 and widens the block.
    EXPECT_GT(drawnTextRect(QStringLiteral("x\\H2\\hy")).width(), drawnTextRect(QStringLiteral("x\\H2")).width());
    // A size code draws nothing but makes what follows bigger.
    EXPECT_GT(drawnTextRect(QStringLiteral("\\24x")).width(), drawnTextRect(QStringLiteral("x")).width());
    // Drawing keeps the letter of an unknown code and loses just the backslash, whereas
    // stripTextEscapes drops both.
    EXPECT_EQ(drawnTextRect(QStringLiteral("\\Qx")).width(), drawnTextRect(QStringLiteral("Qx")).width());
    // A second line makes the block higher.
    EXPECT_GT(drawnTextRect(QStringLiteral("a\\nbb")).height(), drawnTextRect(QStringLiteral("abb")).height());
}

TEST(DiagramText, CentredLinesStartApartAndBlockLinesTogether)
{
    // Drawn in white on black: the first lit column of each line's band.
    auto firstColumns = [](int align) {
        TextObject obj(QStringLiteral("a\\nbbbbbb"));
        obj.horzAlign = int8_t(align);
        obj.textColor = 0xFFFFFF;
        obj.bounds = {0, 0, 40000, 20000};
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        obj.draw(p, objectDrawContext(), 0);
        p.end();
        const QRect r = obj.textRect;
        // Both lines have the same height, so the middle of the block separates the band of the
        // short line from that of the long one.
        const int mid = r.top() + r.height() / 2;
        // Scans column by column from the left, so the first hit is the line's left edge. The
        // threshold of 128 skips faint smoothed pixels, and -1 means nothing was lit.
        auto first = [&](int y0, int y1) {
            for (int x = 0; x < image.width(); ++x)
                for (int y = y0; y < y1; ++y)
                    if (qGray(image.pixel(x, y)) > 128)
                        return x;
            return -1;
        };
        return std::pair(first(r.top(), mid), first(mid, r.bottom()));
    };
    // With 2 each line is centred by itself, so the single a starts well to the right of the six
    // b's.
    const auto centred = firstColumns(2);
    EXPECT_GT(centred.first, centred.second + 5);
    // With 0 both lines share a left edge; the 2 pixels of tolerance allow for the different space
    // in front of an a and a b.
    const auto block = firstColumns(0);
    EXPECT_NEAR(block.first, block.second, 2);
}

TEST(DiagramShapes, LinkPointsNamesAndDefaults)
{
    std::unique_ptr<RectangleObject> r(createObject<RectangleObject>());
    // Link points are fractions of the box, and their order matters because joins store the index:
    // 0 is the centre, 1 left, 2 right, 3 top and 4 bottom. The connector cases below rely on
    // these numbers.
    EXPECT_EQ(r->linkPoints, (FloatPointArray{{0.5, 0.5}, {0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}}));
    EXPECT_EQ(r->fillColor, 0xFFFFFFu);
    EXPECT_EQ(r->lineWidth, 666);
    std::unique_ptr<FlowchartObject> plain(createObject<FlowchartObject>());
    EXPECT_EQ(plain->name, QStringLiteral("Flowchart"));
    EXPECT_EQ(plain->kind, 0);
    std::unique_ptr<FlowchartObject> led(FlowchartObject::create(fkLed));
    EXPECT_EQ(led->name, QStringLiteral("LED"));
    std::unique_ptr<ArrowLine> arrow(createObject<ArrowLine>());
    // 563 is 0x0233: the low byte 51 is the mark style and the high byte 2 its size, the same
    // packing drawLineEnd takes.
    EXPECT_EQ(arrow->lineEnd, 563u);
    EXPECT_EQ(arrow->typeId(), otStraightLine);
    std::unique_ptr<ElbowConnector> conn(createObject<ElbowConnector>());
    EXPECT_EQ(conn->typeId(), otAxisLine);
    std::unique_ptr<CurveLine> curve(createObject<CurveLine>());
    EXPECT_EQ(curve->name, QStringLiteral("Curved Line, RM+LM to add a point"));
    EXPECT_TRUE(curve->linkPoints.isEmpty());
}

TEST(DiagramShapes, BoundsGrowForWideSymbolsAndThePen)
{
    std::unique_ptr<FlowchartObject> f(FlowchartObject::create(fkSlantRight));
    f->bounds = {0, 0, 1000, 800};
    f->lineWidth = 10;
    // The slanted symbol sticks out 100 units on the left and right, and the pen adds half its
    // width of 10 on all four sides.
    EXPECT_EQ(f->getBounds(), (DesignRect{-100 - 5, -5, 1100 + 5, 805}));
    f->kind = fkOddRounded2;
    // This kind grows to the right only, by 400, so the left side moves by nothing but the half
    // pen.
    EXPECT_EQ(f->getBounds(), (DesignRect{-5, -5, 1000 + 400 + 5, 805}));
    // Without a line colour no pen is drawn, so the 5 units go although lineWidth is still 10.
    f->lineColor = NoColor;
    EXPECT_EQ(f->getBounds(), (DesignRect{0, 0, 1400, 800}));
}

class DiagramConnectors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shape = newRectangle(0, 0, 1000, 1000);
        other = newRectangle(5000, 0, 6000, 1000);
        layer.add(shape);
        layer.add(other);
    }
    // Adds the line to the layer before handing it out, because connectEnd throws for an object
    // that is in no list.
    template <class T>
    T *line()
    {
        auto *l = createObject<T>();
        layer.add(l);
        return l;
    }

    DiagramLayer layer;
    RectangleObject *shape = nullptr;
    RectangleObject *other = nullptr;
};

TEST_F(DiagramConnectors, BothEndsFollowTheShapeTheyAreJoinedTo)
{
    auto *l = line<StraightLine>();
    l->connectEnd(1, shape, 1);
    l->connectEnd(2, shape, 2);
    // Link points 1 and 2 are the middles of the left and right edges, at (0, 500) and (1000,
    // 500), which gives a flat line across the shape.
    EXPECT_EQ(l->bounds, (DesignRect{0, 500, 1000, 500}));
    QPoint delta;
    shape->moveHandle(300, 200, -1, QPoint(1, 1), 0, delta);
    EXPECT_EQ(l->bounds, (DesignRect{300, 700, 1300, 700}));
    // A connector moved with its objects as a selection is not told.
    l->selected = true;
    shape->moveHandle(100, 0, -1, QPoint(1, 1), 0, delta);
    EXPECT_EQ(l->bounds, (DesignRect{300, 700, 1300, 700}));
    EXPECT_TRUE(l->isEndJoined(1));
}

TEST_F(DiagramConnectors, DraggingAJoinedEndLetsGoUnlessItStays)
{
    auto *l = line<StraightLine>();
    l->connectEnd(2, other, 0);
    QPoint delta;
    l->moveHandle(0, 0, 2, QPoint(10, 10), 0, delta);
    EXPECT_TRUE(l->isEndJoined(2));
    // One full grid step really moves the end, and that breaks the join on both sides; the zero
    // move above had to keep it.
    l->moveHandle(10, 0, 2, QPoint(10, 10), 0, delta);
    EXPECT_FALSE(l->isEndJoined(2));
    EXPECT_TRUE(other->connectors.isEmpty());
    EXPECT_EQ(l->ends[1].objectIndex, -1);
}

TEST_F(DiagramConnectors, AJoinedConnectorIsNotMovedOnItsOwn)
{
    auto *l = line<StraightLine>();
    l->connectEnd(1, shape, 0);
    const DesignRect before = l->bounds;
    // Starts as a non-zero value to show that moveHandle writes a zero delta when it refuses the
    // move, instead of leaving the argument alone.
    QPoint delta(5, 5);
    l->moveHandle(100, 100, 0, QPoint(1, 1), 0, delta);
    EXPECT_EQ(delta, QPoint(0, 0));
    EXPECT_EQ(l->bounds, before);
}

TEST_F(DiagramConnectors, CtrlMakesTheLineHorizontalOrVertical)
{
    auto *l = line<StraightLine>();
    l->bounds = {0, 0, 1000, 100};
    QPoint delta;
    // The end would land at (1050, 120). It is further from the start across than down, so y is
    // pulled back to the start's 0.
    l->moveHandle(50, 20, 2, QPoint(1, 1), CtrlKey, delta);
    EXPECT_EQ(l->bounds, (DesignRect{0, 0, 1050, 0}));
    // Now the end would land at (-50, 500), and the larger distance is downwards, so x is pulled
    // back to 0.
    l->moveHandle(-1100, 500, 2, QPoint(1, 1), CtrlKey, delta);
    EXPECT_EQ(l->bounds, (DesignRect{0, 0, 0, 500}));
}

TEST_F(DiagramConnectors, ConnectorsJoinedEndToEndLetGoBothWays)
{
    auto *first = line<StraightLine>();
    first->bounds = {0, 0, 100, 100};
    auto *second = line<StraightLine>();
    // connectEnd counts ends from 1, while ends[] and the link index count from 0. On a connector
    // link index 1 is its end point, so the join back from first carries index 0, second's start.
    second->connectEnd(1, first, 1); // second's start on first's end
    EXPECT_EQ(first->ends[1].object, second); // joined back
    EXPECT_EQ(first->ends[1].linkIndex, 0);
    EXPECT_EQ(second->startPoint(), QPoint(100, 100));
    QPoint delta;
    second->moveHandle(500, 0, 1, QPoint(1, 1), 0, delta);
    EXPECT_FALSE(second->isEndJoined(1));
    EXPECT_FALSE(first->isEndJoined(2));

    second->connectEnd(1, first, 1);
    // Deleting first must clear second's pointer to it and the stored index, or second would refer
    // to an object that is gone.
    layer.Delete(layer.indexOf(first));
    EXPECT_FALSE(second->isEndJoined(1));
    EXPECT_EQ(second->ends[0].objectIndex, -1);
}

TEST_F(DiagramConnectors, DeletingAConnectorTakesItOutOfItsObjects)
{
    auto *l = line<StraightLine>();
    l->connectEnd(1, shape, 0);
    l->connectEnd(2, shape, 3);
    // A shape lists a connector once per joined end, so deleting the line has to remove two
    // entries here.
    EXPECT_EQ(shape->connectors.size(), 2);
    l->selected = true;
    layer.deleteSelected();
    EXPECT_TRUE(shape->connectors.isEmpty());
}

TEST_F(DiagramConnectors, ALinkPointThatGoesAwayReleasesTheEnd)
{
    auto *l = line<StraightLine>();
    l->connectEnd(1, shape, 4);
    l->connectEnd(2, shape, 2);
    // The point is removed before the notification, so index 4 is already out of range when the
    // connectors hear of it. The end on index 2 still has its point and stays.
    shape->linkPoints.removeLast();
    shape->notifyLinkPointChanged(4);
    EXPECT_FALSE(l->isEndJoined(1));
    EXPECT_TRUE(l->isEndJoined(2));
}

TEST_F(DiagramConnectors, OnlyJoinedObjectsMayReportChanges)
{
    auto *l = line<StraightLine>();
    EXPECT_THROW(l->objectChanged(shape), EAssertionFailed);
    EXPECT_THROW(shape->objectChanged(other), EAssertionFailed);
    StraightLine loose;
    EXPECT_THROW(loose.connectEnd(1, shape, 0), EAssertionFailed);
}

TEST_F(DiagramConnectors, ElbowDirectionsFollowTheLinkPoint)
{
    // Side points make the elbow leave horizontally; top, bottom and centre points make it leave
    // vertically.
    const struct
    {
        int link;
        bool horizontal;
    } cases[] = {{2, true}, {1, true}, {3, false}, {4, false}, {0, false}};
    for (const auto &c : cases) {
        auto *e = line<ElbowLine>();
        e->connectEnd(1, shape, c.link);
        EXPECT_EQ(e->horizontalStart, c.horizontal) << c.link;
        e->connectEnd(2, other, c.link);
        EXPECT_EQ(e->horizontalEnd, c.horizontal) << c.link;
    }
    // A wide shape's off-edge link point decides by distance from the centre.
    shape->linkPoints.append(QPointF(0.3, 0.45));
    // Index 5 is the appended point, behind the five defaults. It lies 200 units left of the
    // centre but only 50 above it, so the horizontal distance wins.
    auto *e = line<ElbowLine>();
    e->connectEnd(1, shape, 5);
    EXPECT_TRUE(e->horizontalStart);
}

TEST(DiagramElbow, RouteTable)
{
    // Equal directions need a middle leg, placed half way: x = 50 of 100, or y = 40 of 80.
    // Different directions meet in a single corner.
    const struct
    {
        bool h0, h1;
        QList<QPoint> route;
    } cases[] = {
        {true, true, {{0, 0}, {50, 0}, {50, 80}, {100, 80}}},
        {true, false, {{0, 0}, {100, 0}, {100, 80}}},
        {false, true, {{0, 0}, {0, 80}, {100, 80}}},
        {false, false, {{0, 0}, {0, 40}, {100, 40}, {100, 80}}},
    };
    for (const auto &c : cases) {
        ElbowLine e;
        e.bounds = {0, 0, 100, 80};
        e.horizontalStart = c.h0;
        e.horizontalEnd = c.h1;
        EXPECT_EQ(e.route(), c.route) << c.h0 << c.h1;
    }
}

TEST(DiagramCurves, SpansPassThroughTheControlPoints)
{
    DrawContext c;
    CurveLine curve;
    EXPECT_EQ(curve.screenPolyline(c).size(), 3); // the fixed figure
    curve.points = {{0, 0}, {100, 200}};
    EXPECT_EQ(curve.screenPolyline(c).size(), 2);
    curve.points = {{0, 0}, {100, 200}, {300, 0}};
    const QPolygon three = curve.screenPolyline(c);
    // Three points get a midpoint inserted in both gaps, which makes four spans of 32 steps plus
    // the starting point.
    EXPECT_EQ(three.size(), 1 + 4 * 32);
    EXPECT_EQ(three[32], QPoint(50, 100)); // the first midpoint
    EXPECT_EQ(three[64], QPoint(100, 200));
    EXPECT_EQ(three[96], QPoint(200, 100));
    EXPECT_EQ(three.last(), QPoint(300, 0));
    curve.points = {{0, 0}, {100, 0}, {200, 100}, {300, 0}, {400, 50}, {500, 0}};
    const QPolygon six = curve.screenPolyline(c);
    // With six points no midpoints are added: five spans of 32, and the control points sit at
    // multiples of 32.
    EXPECT_EQ(six.size(), 1 + 5 * 32);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(six[i * 32], curve.points[i]) << i;
}

TEST(DiagramCurves, InsertPointCopiesThePointAfterIt)
{
    CurveLine curve;
    curve.points = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // Points are numbered from 1 here, so 3 means (2, 2). It is doubled, and the returned 4 is the
    // number of the second copy.
    EXPECT_EQ(curve.insertPoint(3), 4);
    EXPECT_EQ(curve.points, (QList<QPoint>{{0, 0}, {1, 1}, {2, 2}, {2, 2}, {3, 3}, {4, 4}}));
    EXPECT_EQ(curve.insertPoint(1), 1);
    EXPECT_EQ(curve.points.first(), QPoint(0, 0));
    EXPECT_EQ(curve.points.size(), 7);
    // At 253 points the list is full, and one more is refused with an error.
    curve.points = QList<QPoint>(253, QPoint(1, 1));
    try {
        curve.insertPoint(5);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No more points allowed"));
    }
}

TEST(DiagramCurves, MovingAndTurningTheirPoints)
{
    std::unique_ptr<CurveLine> curve(createObject<CurveLine>());
    curve->bounds = {0, 0, 100, 50};
    QPoint delta;
    // The curve has no points yet, so the move first takes two from the corners of its bounds and
    // then shifts them by 10.
    curve->moveHandle(10, 0, 0, QPoint(1, 1), 0, delta);
    EXPECT_EQ(curve->points, (QList<QPoint>{{10, 0}, {110, 50}}));
    // On a grid of 5 the 7 becomes 5, taking the second point from (110, 50) to (115, 55); the
    // bounds are then refitted to the points.
    curve->moveHandle(7, 7, 2, QPoint(5, 5), 0, delta);
    EXPECT_EQ(curve->points[1], QPoint(115, 55));
    EXPECT_EQ(curve->bounds, (DesignRect{10, 0, 115, 55}));
    curve->rotate(true, false, QPoint(0, 0), 0);
    // Mirroring negates x but keeps the order of the points, while the bounds are sorted so that
    // left stays below right.
    EXPECT_EQ(curve->points, (QList<QPoint>{{-10, 0}, {-115, 55}}));
    EXPECT_EQ(curve->bounds, (DesignRect{-115, 0, -10, 55}));
}

TEST(DiagramLineEnds, AZeroLengthLinePointsItsArrowAlongX)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawContext c;
    c.scaleX = c.scaleY = 0.005; // 2 points = 1778 units = about 9 pixels
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 0));
        // The two points are pixels, and the context only scales the mark. As they coincide there
        // is no direction to take from them, so the arrow falls back to pointing right.
        drawLineEnd(p, c, QPoint(50, 50), QPoint(50, 50), 0x0200 | 50, 666);
    }
    EXPECT_EQ(image.pixelColor(40, 50), QColor(Qt::black)); // behind the tip
    EXPECT_EQ(image.pixelColor(60, 50), QColor(Qt::white)); // in front of it
}

TEST(DiagramLineEnds, DashPatternsAreInDesignUnits)
{
    QImage image(100, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawContext c;
    c.scaleX = c.scaleY = 0.01; // 889 units = 8.89 pixels
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 0));
        // Here the points are design units, so y = 100 is row 1. Dashes and gaps are 8.89 pixels:
        // 4 falls in the first dash, 13 in the first gap and 22 in the second dash.
        drawDashedLine(p, QPoint(0, 100), QPoint(9000, 100), c, 17);
    }
    EXPECT_EQ(image.pixelColor(4, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(13, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(22, 1), QColor(Qt::black));
}

TEST(DiagramShapes, EveryFlowchartKindDrawsAndIsPickedOnItsBox)
{
    const int kinds[] = {0, fkSideBars, fkRounded1, fkRounded2, fkRounded3, fkSlantRight, fkSlantLeft,
                         fkOddRounded1, fkOddRounded2, fkCopperTrace, fkResistor, fkCapacitor, fkLed,
                         fkTestPoint, fkIcDip, 1234};
    for (int kind : kinds) {
        std::unique_ptr<FlowchartObject> f(FlowchartObject::create(kind));
        // In pixels the box runs from 50 to 250 across and 50 to 150 down, so (150, 100) is its
        // centre and x = 260 lies just outside.
        f->bounds = {5000, 5000, 25000, 15000};
        f->setText(QStringLiteral("\\BK\\b\\n%1").arg(kind));
        QImage canvasImage(300, 200, QImage::Format_ARGB32);
        canvasImage.fill(Qt::white);
        QImage hit(300, 200, QImage::Format_RGB32);
        hit.fill(Qt::white);
        DrawContext c = objectDrawContext();
        {
            QPainter p(&canvasImage);
            HitCanvasScope scope(c, hit);
            f->draw(p, c, 7);
        }
        EXPECT_EQ(decodeHitPixel(hit.pixel(150, 100)).index, 7) << kind;
        // An index of -1 is bare background. It is expected even for fkOddRounded2, whose
        // getBounds reaches further right than its box.
        EXPECT_EQ(decodeHitPixel(hit.pixel(260, 100)).index, -1) << kind;
        EXPECT_NE(canvasImage, QImage()) << kind;
    }
}

TEST(DiagramText, EveryCodeDrawsWithoutHarm)
{
    DiagramDocument doc;
    doc.reset();
    doc[0]->title = QStringLiteral("Cover");
    // The size codes run from 0 to 999, and the text ends in a lone backslash, so the reader must
    // cope with a code that has no letter.
    TextObject obj(QStringLiteral("\\\"Courier New\"a\\s\\Sabc\\s\\#\\=\\~\\>\\<\\/\\-\\.\\o\\+\\*\\'"
                                  "\\p/\\P\\I\\i\\B\\b\\0x\\999\\12\\H\\L\\h\\l\\n\\"));
    obj.bounds = {0, 0, 30000, 20000};
    QImage image(300, 200, QImage::Format_ARGB32);
    QPainter p(&image);
    DrawContext c = objectDrawContext();
    c.container = &doc;
    obj.draw(p, c, 0);
    EXPECT_FALSE(obj.textRect.isEmpty());
    EXPECT_EQ(symbolFontCharacter('a'), QChar(0x3B1));
    EXPECT_EQ(symbolFontCharacter(185), QChar(0x2260));
}

TEST(DiagramLineEnds, EveryMarkAndDashDraws)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawContext c;
    c.scaleX = c.scaleY = 0.01;
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    for (int style : {0, 49, 50, 51, 65, 17, 33, 34, 99})
        drawLineEnd(p, c, QPoint(100, 100), QPoint(20, 40), uint32_t(0x0300 | style), 666);
    for (int code : {17, 18, 33, 34, 49, 50, 65, 66, 81, 5})
        drawDashedLine(p, QPoint(0, 0), QPoint(20000, 15000), c, uint32_t(code));
    // A line without length gives the dash pattern no distance to cover, and the call must still
    // return.
    drawDashedLine(p, QPoint(5, 5), QPoint(5, 5), c, 17); // nothing to draw
    p.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
}
