// State-machine figures, pictures, polygons, groups and the template
// palette.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/metafile_recorder.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/model/composite_objects.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/metafile_engine.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/state_machine_objects.h"
#include "diagram/model/template_sheet.h"
#include "tests/diagram/diagram_test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace zorvo;

using namespace diagram;
using namespace diagramtest;

namespace {

// Writes the low byte first on any host. The cast to unsigned makes the shifts of a negative value
// plain bit moves, so -1 becomes four FF bytes and 20 becomes 14 00 00 00.
QByteArray recordLe32(int32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// Two bytes, low one first. Records use it for name lengths and for counts of link points and
// group members; bits above the sixteenth are dropped.
QByteArray recordLe16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }

QByteArray leDouble(double d)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}

// The base part of an object record as a file of that version has it.
QByteArray baseRecord(const QByteArray &name, DesignRect r, int version)
{
    // The name goes in with its length in front, then the four edges of the rectangle. "Bitmap"
    // gives 2 + 6 + 16 = 24 bytes.
    QByteArray out = recordLe16(int(name.size())) + name + recordLe32(r.left) + recordLe32(r.top) + recordLe32(r.right) + recordLe32(r.bottom);
    // From version 12 on the base part ends in one more 32-bit field, zero here, so the same
    // "Bitmap" base is 28 bytes long. Leaving it out or adding it wrongly shifts everything read
    // after it.
    if (version >= 12)
        out += recordLe32(0);
    return out;
}

// The bytes start at the name: the type id is not among them, which is why readObject takes it as
// a separate argument and group records put it in front of each member.
QByteArray objectBytes(DiagramObject &obj)
{
    MemoryStream m;
    obj.saveToStream(m);
    return streamBytes(m);
}

// Builds an object from a record in three steps: the factory picks the class from the type id, the
// object reads itself, and the stream must then stand at its end. The bytes come by value because
// the stream is given a writable pointer, and this copy outlives it.
std::unique_ptr<DiagramObject> readObject(uint8_t typeId, QByteArray bytes, int version = DiagramFileVersion)
{
    std::unique_ptr<DiagramObject> obj(createObjectOfType(typeId));
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    obj->readFromStream(s, version);
    // Catches a reader that skips a field at the end of a record. Byte comparison alone would not
    // show this when a test only looks at the object afterwards.
    EXPECT_EQ(s.getPosition(), s.getSize()) << "record not read to its end";
    return obj;
}

// Saves, reads and saves again, then compares the two byte strings. A field that saving leaves out
// would go unnoticed here, so callers check the values they care about on the returned copy as
// well.
template <class T>
std::unique_ptr<T> roundTrip(T &obj)
{
    auto copy = readObject(obj.typeId(), objectBytes(obj));
    EXPECT_EQ(objectBytes(*copy), objectBytes(obj));
    // The factory hands out the base class. Ownership passes from the base pointer to the one of
    // the caller's type.
    return std::unique_ptr<T>(dynamic_cast<T *>(copy.release()));
}

// Returns the message of the library's own exception, or an empty string when nothing was thrown.
// Comparing the result with a text that is not empty therefore also proves that the call failed.
// Other kinds of exception pass through and fail the test.
QString compositeErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

// At the default scale 100 design units make one pixel. The pixel positions probed below rest on
// this: an edge at 5000 is drawn at pixel 50.
DrawContext compositeDrawContext(double scale = 0.01)
{
    DrawContext c;
    c.scaleX = c.scaleY = scale;
    c.font = QFont(QStringLiteral("Arial"), 8);
    return c;
}

// Hands out a plain pointer. Whoever adds it to a layer or group leaves it there; a rectangle that
// is added nowhere must be deleted by the test.
RectangleObject *newMemberRectangle(int l, int t, int r, int b)
{
    auto *o = createObject<RectangleObject>();
    o->bounds = {l, t, r, b};
    return o;
}

// A line keeps its start in left and top and its end in right and bottom, so the rectangle may be
// inverted. From (1000, 1000) to (1000, 0) the bottom is less than the top, and that order is the
// line's direction.
StraightLine *line(QPoint a, QPoint b)
{
    auto *l = createObject<StraightLine>();
    l->bounds = {a.x(), a.y(), b.x(), b.y()};
    return l;
}

// A minimal enhanced metafile: the header record and the end record.
QByteArray tinyEmf(int32_t frameRight = 1000, int extra = 0)
{
    // The frame's width is a parameter so that a recorded picture can carry the size it was asked
    // for. The extra bytes follow the end record and make pictures of different lengths that can
    // be told apart.
    QByteArray header;
    header += recordLe32(1) + recordLe32(88);
    header += recordLe32(0) + recordLe32(0) + recordLe32(99) + recordLe32(49);          // bounds, pixels
    header += recordLe32(0) + recordLe32(0) + recordLe32(frameRight) + recordLe32(500); // frame, 0.01 mm
    // The header states a total of 108 bytes in two records: its own 88 and the 20 of the end
    // record. The extra bytes are not counted in.
    header += recordLe32(0x464D4520) + recordLe32(0x10000) + recordLe32(88 + 20) + recordLe32(2);
    header += recordLe16(0) + recordLe16(0) + recordLe32(0) + recordLe32(0) + recordLe32(0);
    header += recordLe32(1920) + recordLe32(1080) + recordLe32(508) + recordLe32(286);
    EXPECT_EQ(header.size(), 88);
    // Five values of four bytes make 20, the length given in the second value and repeated in the
    // last.
    QByteArray eof = recordLe32(14) + recordLe32(20) + recordLe32(0) + recordLe32(16) + recordLe32(20);
    return header + eof + QByteArray(extra, '\0');
}

} // namespace

// --- state machines --------------------------------------------------------

TEST(DiagramStateMachine, ClonesArriveInThePaletteForm)
{
    const struct
    {
        int32_t kind;
        int linkPoints;
    } cases[] = {{smState, 16}, {smInit, 5}, {0, 16}};
    for (const auto &c : cases) {
        std::unique_ptr<StateMachineShape> source(StateMachineShape::create(c.kind));
        source->bounds = {0, 0, 60480, 40320};
        // The source has neither a text nor code lines, and only then does the clone get the
        // sample text and sample lines expected below. The next test covers sources that have one
        // or the other.
        std::unique_ptr<DiagramObject> copy(source->clone());
        auto *state = dynamic_cast<StateMachineShape *>(copy.get());
        ASSERT_TRUE(state) << c.kind;
        EXPECT_EQ(state->kind, c.kind);
        EXPECT_EQ(state->text, QStringLiteral("test"));
        EXPECT_EQ(state->lines, QStringList({QStringLiteral("LED2"), QStringLiteral(";LED3 = on")}));
        EXPECT_EQ(state->bounds, source->bounds);
        EXPECT_EQ(state->fillColor, 0xFFFFFFu);
        EXPECT_EQ(state->lineWidth, 666);
        // Asserted, not just expected, because the lines below index into the list.
        ASSERT_EQ(state->linkPoints.size(), c.linkPoints) << c.kind;
        // Link points are fractions of the box: (1, 0.5) is the middle of the right edge, whatever
        // the size of the box.
        EXPECT_EQ(state->linkPoints[2], QPointF(1, 0.5));
        if (c.linkPoints == 16) {
            EXPECT_EQ(state->linkPoints[5], QPointF(0.2, 1));
            EXPECT_EQ(state->linkPoints[12], QPointF(0.65, 0));
            EXPECT_EQ(state->linkPoints[15], QPointF(0.93, 0.85));
        }
    }
    std::unique_ptr<StateMachineShape> named(StateMachineShape::create(smInit));
    EXPECT_EQ(named->name, QStringLiteral("StateMachine Init"));
}

TEST(DiagramStateMachine, ClonesOfStatesWithTextOrCodeKeepThem)
{
    // A state the user named or gave code, kept in a palette and taken from
    // it again: nothing of it is replaced by the samples.
    const struct
    {
        int32_t kind;
        const char *text;
        QStringList lines;
    } cases[] = {
        {smState, "Blink", {QStringLiteral("LED = on"), QStringLiteral("delay_100ms(5)")}},
        {smState, "Idle", {}},
        {smState, "", {QStringLiteral("LED = off")}},
        {smInit, "Blinker", {QStringLiteral("LED = off")}},
    };
    // Text alone, code alone or both: one of them is enough for the clone to be a plain copy.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<StateMachineShape> source(StateMachineShape::create(c.kind));
        source->bounds = {0, 0, 60480, 40320};
        source->setText(QString::fromLatin1(c.text));
        source->lines = c.lines;
        // Makes the list differ from the one a new shape starts with. If the clone rebuilt its
        // link points instead of copying them, this point would be missing.
        source->linkPoints.append(QPointF(0.25, 0.75));
        std::unique_ptr<DiagramObject> copy(source->clone());
        auto *state = dynamic_cast<StateMachineShape *>(copy.get());
        ASSERT_TRUE(state);
        EXPECT_EQ(state->text, QString::fromLatin1(c.text));
        EXPECT_EQ(state->lines, c.lines);
        EXPECT_EQ(state->linkPoints, source->linkPoints);
        EXPECT_EQ(state->kind, c.kind);
        EXPECT_EQ(state->name, source->name);
    }
}

TEST(DiagramStateMachine, TransitionClonesGetFreshControlPointsAndOffsets)
{
    std::unique_ptr<StateTransition> made(createObject<StateTransition>());
    EXPECT_EQ(made->controlPoint1, QPointF(16002, 16002));
    EXPECT_EQ(made->controlPoint2, QPointF(16002, 32004));
    EXPECT_EQ(made->lineWidth, 666);
    // Both values are moved off their defaults, so the clone shows what is reset and what is kept:
    // the control point goes back to (16002, 16002) and the offset from 7 to 30, while the text
    // stays.
    made->controlPoint1 = QPointF(1, 2);
    made->textOffsetX = 7;
    made->setText(QStringLiteral("go"));
    std::unique_ptr<DiagramObject> copy(made->clone());
    auto *t = dynamic_cast<StateTransition *>(copy.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->controlPoint1, QPointF(16002, 16002));
    EXPECT_EQ(t->controlPoint2, QPointF(16002, 32004));
    EXPECT_EQ(t->textOffsetX, 30);
    EXPECT_EQ(t->textOffsetY, 30);
    EXPECT_EQ(t->text, QStringLiteral("go"));
}

TEST(DiagramStateMachine, RecordsRoundTripWithTheirCodeLines)
{
    std::unique_ptr<StateMachineShape> state(StateMachineShape::create(smState));
    state->bounds = {100, 200, 60580, 40520};
    // The accented letter checks the encoding: it has to come out as the single byte E9 in the
    // record and be read back as the same letter.
    state->lines = {QStringLiteral("LED2 = on"), QStringLiteral("-LED3 \u00e9")};
    state->linkPoints.append(QPointF(0.25, 0.75));
    const QByteArray bytes = objectBytes(*state);
    // The code lines are one text with CR LF after every line.
    EXPECT_TRUE(bytes.endsWith(recordLe32(20) + QByteArray("LED2 = on\r\n-LED3 \xe9\r\n")));
    auto back = roundTrip(*state);
    EXPECT_EQ(back->kind, smState);
    EXPECT_EQ(back->lines, state->lines);
    EXPECT_EQ(back->linkPoints, state->linkPoints);

    std::unique_ptr<StateMachineShape> bare(StateMachineShape::create(smInit));
    // Without code lines the record ends in a length of zero and no line end follows.
    EXPECT_TRUE(objectBytes(*bare).endsWith(recordLe32(0)));
    roundTrip(*bare);

    std::unique_ptr<StateTransition> t(createObject<StateTransition>());
    t->bounds = {0, 0, 5000, 7000};
    // Both numbers are exact in binary, so they can be compared for equality after the round trip.
    t->controlPoint1 = QPointF(1.5, -2.25);
    t->textOffsetY = -4;
    auto tb = roundTrip(*t);
    EXPECT_EQ(tb->controlPoint1, QPointF(1.5, -2.25));
    EXPECT_EQ(tb->textOffsetY, -4);
}

TEST(DiagramStateMachine, FewerLinkPointsReleaseTheConnectorsJoinedThere)
{
    DiagramLayer layer;
    auto *t = createObject<StateTransition>();
    t->bounds = {0, 0, 1000, 1000};
    // Four points first, so that the lines can be joined at indexes 2 and 3, which the shorter
    // list no longer has.
    t->setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0, 0}, {1, 1}, {0.5, 0.5}, {0.25, 0.25}}));
    layer.add(t);
    auto *a = createObject<StraightLine>();
    auto *b = createObject<StraightLine>();
    auto *keep = createObject<StraightLine>();
    layer.add(a);
    layer.add(b);
    layer.add(keep);
    a->connectEnd(1, t, 2);
    b->connectEnd(2, t, 3);
    keep->connectEnd(1, t, 0);
    // Only indexes 0 and 1 remain. The joins at 2 and 3 have no point to hold on to and must be
    // dropped, while the one at index 0 must survive. A join left behind would refer past the end
    // of the list.
    t->setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0, 0}, {1, 1}}));
    EXPECT_FALSE(a->isEndJoined(1));
    EXPECT_FALSE(b->isEndJoined(2));
    EXPECT_TRUE(keep->isEndJoined(1));
}

TEST(DiagramStateMachine, TransitionHandlesAndJoinedEnds)
{
    DiagramLayer layer;
    auto *state = StateMachineShape::create(smState);
    state->bounds = {0, 0, 10000, 10000};
    layer.add(state);
    auto *t = createObject<StateTransition>();
    layer.add(t);
    t->connectEnd(1, state, 2);
    t->connectEnd(2, state, 1);
    const QPointF cp1 = t->controlPoint1;
    QPoint delta;
    state->moveHandle(500, 700, -1, QPoint(1, 1), 0, delta);
    // The start hangs on link point 2, the middle of the right edge: 10000 + 500 and 5000 + 700.
    // The end hangs on point 1 at the left edge, 500 and 5700. The end lies left of the start, so
    // the rectangle is inverted.
    EXPECT_EQ(t->bounds, (DesignRect{10500, 5700, 500, 5700}));
    EXPECT_EQ(t->controlPoint1, cp1); // relative to the start, so it moved along

    // A joined transition is not moved on its own.
    t->moveHandle(100, 100, 0, QPoint(1, 1), 0, delta);
    EXPECT_EQ(delta, QPoint(0, 0));

    // Control points snap relative to the start point.
    t->controlPoint1 = QPointF(16002, 16002);
    // Handle 3 is control point 1. It goes to 17002 and 13002, and the nearest multiples of 2520
    // are 7 x 2520 = 17640 and 5 x 2520 = 12600. The start at (10500, 5700) is itself off the
    // grid, so snapping on the page would give other values.
    t->moveHandle(1000, -3000, 3, QPoint(2520, 2520), 0, delta);
    EXPECT_EQ(std::fmod(t->controlPoint1.x(), 2520.0), 0.0);
    EXPECT_EQ(std::fmod(t->controlPoint1.y(), 2520.0), 0.0);
    EXPECT_EQ(t->controlPoint1, QPointF(17640, 12600));

    // Moving the start keeps the control points where they are on the page.
    t->disconnectEnd(1);
    const QPointF pageCp2 = QPointF(t->bounds.left, t->bounds.top) + t->controlPoint2;
    // Control points are stored relative to the start. When that moves by (-2000, 1000), the
    // stored point has to change by (2000, -1000) to stay where it was on the page.
    t->moveHandle(-2000, 1000, 1, QPoint(1, 1), 0, delta);
    EXPECT_EQ(QPointF(t->bounds.left, t->bounds.top) + t->controlPoint2, pageCp2);
    // A transition has no handle 5. The delta still holds what the call before reported, so it
    // must be set to zero and not just left alone.
    t->moveHandle(5, 5, 5, QPoint(1, 1), 0, delta);
    EXPECT_EQ(delta, QPoint(0, 0));
}

TEST(DiagramStateMachine, DrawingFillsPicksAndShowsCodeLines)
{
    const struct
    {
        uint32_t fill;
        bool whiteInside;
    } cases[] = {{0x00FFFF /* yellow */, true}, {NoColor, false}};
    // With a fill, even a yellow one, the middle of the box is drawn white. Without a fill the
    // blue of the canvas has to show through.
    for (const auto &k : cases) {
        std::unique_ptr<StateMachineShape> s(StateMachineShape::create(smState));
        s->fillColor = k.fill;
        s->bounds = {5000, 5000, 25000, 15000};
        QImage canvas(400, 300, QImage::Format_RGB32);
        canvas.fill(qRgb(0, 0, 200));
        QImage hit(400, 300, QImage::Format_RGB32);
        // White stands for nothing hit: decodeHitPixel gives index -1 for it, as the case without
        // a fill shows.
        hit.fill(Qt::white);
        DrawContext c = compositeDrawContext();
        {
            // The braces end the painter and the hit canvas before the pixels are read.
            QPainter p(&canvas);
            HitCanvasScope scope(c, hit);
            s->draw(p, c, 7);
        }
        const QRgb inside = canvas.pixel(120, 110);
        // Two checks, so that without a fill the pixel must be the untouched background and not
        // merely some colour other than white.
        EXPECT_EQ(inside == qRgb(255, 255, 255), k.whiteInside) << k.fill;
        EXPECT_EQ(inside == qRgb(0, 0, 200), !k.whiteInside) << k.fill;
        // The rectangle's outline is always picked, the inside only with a fill.
        EXPECT_EQ(decodeHitPixel(hit.pixel(50, 100)).index, 7);
        EXPECT_EQ(decodeHitPixel(hit.pixel(120, 110)).index, k.whiteInside ? 7 : -1);
    }

    // Code lines sit right of the box; a state's lie a quarter of its height
    // further right than an init block's.
    int left[2] = {};
    int i = 0;
    for (int32_t kind : {smInit, smState}) {
        std::unique_ptr<StateMachineShape> s(StateMachineShape::create(kind));
        s->bounds = {0, 0, 20000, 8000};
        s->lines = {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")};
        QImage canvas(400, 300, QImage::Format_RGB32);
        QPainter p(&canvas);
        // The place of the code lines is worked out while drawing, so linesRect can be read only
        // after this call.
        s->draw(p, compositeDrawContext(), 0);
        left[i++] = s->linesRect.left();
        EXPECT_GT(s->linesRect.height(), 3 * 71); // three lines of the 8-point font
    }
    // The box is 8000 units high, 80 pixels at this scale, and a quarter of that is 20.
    EXPECT_EQ(left[1] - left[0], 80 / 4);
}

TEST(DiagramStateMachine, TransitionLabelsAndTheirPicking)
{
    const struct
    {
        const char *text;
        // The first text holds a backslash and an n as two characters, not a line break. The
        // transition splits its label there, which gives two lines.
        int lines;
    } cases[] = {{"a\\nb", 2}, {"", 0}, {"x > 3", 1}};
    for (const auto &k : cases) {
        std::unique_ptr<StateTransition> t(createObject<StateTransition>());
        t->bounds = {1000, 1000, 30000, 30000};
        t->text = QString::fromLatin1(k.text);
        // Cleared so that the check after drawing shows that draw puts the transition's own line
        // end back.
        t->lineEnd = 0;
        QImage canvas(400, 400, QImage::Format_RGB32);
        QImage hit(400, 400, QImage::Format_RGB32);
        hit.fill(Qt::white);
        DrawContext c = compositeDrawContext();
        {
            QPainter p(&canvas);
            HitCanvasScope scope(c, hit);
            t->draw(p, c, 3);
        }
        EXPECT_EQ(t->lines.size(), k.lines) << k.text;
        EXPECT_EQ(t->lineEnd, TransitionLineEnd);
        // Label box: from start + control point 1 + offsets.
        const QPoint labelCorner(170 + 10, 170 + 5);
        EXPECT_EQ(decodeHitPixel(hit.pixel(labelCorner)).index, k.lines ? 3 : -1) << k.text;
        // The path: the first leg from the start to control point 1.
        EXPECT_EQ(decodeHitPixel(hit.pixel(90, 90)).index, 3);
    }
}

// --- pictures -------------------------------------------------------------

TEST(DiagramPictures, CornersKeepTheProportionsUnlessCtrlIsHeld)
{
    const struct
    {
        int handle;
        uint8_t shift;
        int dx;
        DesignRect expected;
    } cases[] = {
        {4, 0, 100, {0, 0, 200, 100}},
        {2, 0, 100, {0, -50, 200, 50}},
        {3, 0, -100, {-100, 0, 100, 100}},
        {4, CtrlKey, 100, {0, 0, 200, 80}},
        {8, 0, 100, {0, 0, 200, 50}},
    };
    // The box starts at 100 x 50 and the mouse also moves 30 down. At corners the height follows
    // the width: 200 wide gives 100 high and the 30 is ignored, with the opposite corner staying
    // put. With Ctrl the 30 counts and the height becomes 80. Handle 8, the right side, changes
    // only the width.
    for (const auto &k : cases) {
        BitmapObject b;
        b.bounds = {0, 0, 100, 50};
        QPoint delta;
        b.moveHandle(k.dx, 30, k.handle, QPoint(1, 1), k.shift, delta);
        EXPECT_EQ(b.bounds, k.expected) << k.handle << " " << int(k.shift);
    }
    // A rectangle set through the property is the new ratio.
    BitmapObject b;
    b.bounds = {0, 0, 100, 50};
    QPoint delta;
    // This first drag makes the object remember the ratio 2 to 1. Without it there would be no old
    // ratio for the property to clear.
    b.moveHandle(100, 0, 4, QPoint(1, 1), 0, delta);
    b.setProperty(opBounds, QVariant::fromValue(DesignRect{0, 0, 100, 100}));
    EXPECT_EQ(b.aspectRatio, 0);
    // The ratio is taken anew from 100 x 100, so 200 wide gives 200 high. The old ratio would have
    // given 100.
    b.moveHandle(100, 0, 4, QPoint(1, 1), 0, delta);
    EXPECT_EQ(b.bounds, (DesignRect{0, 0, 200, 200}));
}

TEST(DiagramPictures, BitmapRecordsKeepTheirPixels)
{
    for (auto format : {LinearBitmap::Indexed8, LinearBitmap::Bgr24}) {
        LinearBitmap source;
        source.create(5, 3, format);
        // Each byte depends on its row and column, so swapped rows or shifted pixels show up. The
        // largest value is 2 x 40 + 14 = 94, so nothing wraps.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5 * source.pixelSize; ++x)
                source.scanLine(y)[x] = uint8_t(y * 40 + x);
        // Only the 8-bit format has a palette to fill. The values wrap at 256: entry 37 would be
        // 259 and is stored as 3.
        if (format == LinearBitmap::Indexed8)
            for (int i = 0; i < PaletteBytes; ++i)
                source.palette[i] = uint8_t(i * 7);
        std::unique_ptr<BitmapObject> obj(BitmapObject::createFromBitmap(source));
        EXPECT_EQ(obj->name, QStringLiteral("Bitmap"));
        obj->halftone = true;
        obj->bounds = {0, 0, 500, 300};
        const QByteArray bytes = objectBytes(*obj);
        // Rows without padding: 5 x 3 pixels, palette only for 8 bits.
        const int pixelBytes = 15 * source.pixelSize + (format == LinearBitmap::Indexed8 ? PaletteBytes : 0);
        // Row 2 is the last of the three, so the pixels are stored from row 0 onwards and nothing
        // comes after them.
        EXPECT_TRUE(bytes.endsWith(QByteArray::fromRawData(reinterpret_cast<const char *>(source.scanLine(2)),
                                                           5 * source.pixelSize)));
        // After the base part come the link point count (2), two flag bytes (2), width and height
        // (8) and the bits per pixel (1). For 24 bits that is 28 + 13 + 45 = 86 bytes.
        EXPECT_EQ(bytes.size(), baseRecord("Bitmap", {}, 12).size() + 2 + 2 + 8 + 1 + pixelBytes);
        auto back = roundTrip(*obj);
        EXPECT_TRUE(back->halftone);
        EXPECT_EQ(back->bitmap.pixelFormat, format);
        EXPECT_EQ(std::memcmp(back->bitmap.map.get(), source.map.get(), size_t(source.size)), 0);
    }
}

TEST(DiagramPictures, UnstorablePixelFormatsAreConvertedWhenTakenOver)
{
    LinearBitmap wide;
    wide.create(2, 2, LinearBitmap::Bgr32);
    wide.fillBytes(0);
    const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0xFF};
    // Offset 4 is the second pixel of a row with four bytes a pixel. After the conversion the same
    // pixel starts at offset 3, and its fourth byte is gone.
    std::memcpy(wide.scanLine(1) + 4, pixel, 4);
    BitmapObject obj;
    // A variant is looked up by its exact type, so the cast to a pointer to const matters: a plain
    // LinearBitmap pointer would be stored as a different type.
    obj.setProperty(opBitmap, QVariant::fromValue(static_cast<const LinearBitmap *>(&wide)));
    EXPECT_EQ(obj.bitmap.pixelFormat, LinearBitmap::Bgr24);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(obj.bitmap.scanLine(1)) + 3, 3), QByteArray("\x11\x22\x33"));

    LinearBitmap grey;
    grey.create(2, 2, LinearBitmap::Grey16);
    grey.fillBytes(0x80);
    // A 16-bit grey picture takes the other way, to 8 bits with a palette. The round trip then
    // shows that the converted bitmap is one a record can hold.
    std::unique_ptr<BitmapObject> g(BitmapObject::createFromBitmap(grey));
    EXPECT_EQ(g->bitmap.pixelFormat, LinearBitmap::Indexed8);
    roundTrip(*g);
}

TEST(DiagramPictures, BadBitmapRecordsAreRefused)
{
    // The valid part shared by the cases: no link points and both flag bytes zero. Width, height,
    // bits per pixel and the pixels follow.
    const QByteArray head = baseRecord("Bitmap", {0, 0, 10, 10}, 12) + recordLe16(0) + QByteArray(1, 0) + QByteArray(1, 0);
    const struct
    {
        const char *what;
        QByteArray record;
        const char *error;
    } cases[] = {
        {"16 bits", head + recordLe32(2) + recordLe32(2) + QByteArray(1, 16) + QByteArray(8, 'x'), "Invalid bitmap in diagram"},
        {"huge size", head + recordLe32(100000) + recordLe32(100000) + QByteArray(1, 24), "Invalid bitmap size"},
        {"pixels cut short", head + recordLe32(100) + recordLe32(100) + QByteArray(1, 24) + QByteArray(50, 'x'), "read"},
    };
    // In each case only one thing is wrong. The 16-bit picture has all of its 2 x 2 x 2 = 8 bytes,
    // so the depth alone is refused. The huge one would need 30,000,000,000 bytes, more than 32
    // bits can count, and must be refused from its size. The last needs 30000 bytes and has 50.
    for (const auto &k : cases) {
        BitmapObject obj;
        QByteArray bytes = k.record;
        MemBlockStream s(bytes.data(), int32_t(bytes.size()));
        const QString error = compositeErrorOf([&] { obj.readFromStream(s, 12); });
        EXPECT_TRUE(error.contains(QLatin1String(k.error), Qt::CaseInsensitive)) << k.what << ": "
                                                                                  << error.toStdString();
    }
    // A non-zero second flag byte: nothing follows and the bitmap stays empty.
    QByteArray empty = baseRecord("Bitmap", {}, 12) + recordLe16(0) + QByteArray(1, 1) + QByteArray(1, 1);
    auto obj = readObject(otBitmap, empty);
    EXPECT_FALSE(static_cast<BitmapObject *>(obj.get())->bitmap.present);
}

namespace {

// Records by writing what was drawn as a fake header with the drawing's
// size, standing in for the image code's metafile engine.
class FakeMetafileEngine : public MetafileEngine
{
public:
    // Ignores the picture's bytes and fills the target with red, so a test can see where, and
    // turned how, the object asked for its picture.
    void draw(const QByteArray &, QPainter &painter, const QRectF &target) override
    {
        ++draws;
        painter.fillRect(target, Qt::red);
    }
    // Runs the paint function on a scratch image, so a draw call made inside it reaches this same
    // engine and is counted. The result carries the requested frame width and four more trailing
    // bytes with each recording, so it can be told from the picture before.
    QByteArray record(QSize pixels, QSize frame, const std::function<void(QPainter &)> &paint) override
    {
        QImage image(pixels, QImage::Format_RGB32);
        QPainter p(&image);
        paint(p);
        ++recordings;
        return tinyEmf(frame.width(), 4 * recordings);
    }
    int draws = 0;
    int recordings = 0;
};

} // namespace

TEST(DiagramPictures, MetafilesAreWrittenBackByteForByteUntilChanged)
{
    // The three bytes after the end record belong to the test: they too have to be written back,
    // though the picture's own header does not count them.
    const QByteArray emf = tinyEmf(1000, 3);
    QByteArray record = baseRecord("Metafile", {0, 0, 2520, 1260}, 12) + recordLe16(0) + recordLe32(int32_t(emf.size())) + emf;
    // The length is passed because the data starts with zero bytes, which would end an ordinary C
    // string at once.
    record += QByteArray::fromRawData("\x00\x00\x80\x3f", 4); // angle 1.0
    auto obj = readObject(otMetafile, record);
    auto *m = static_cast<MetafileObject *>(obj.get());
    EXPECT_EQ(m->angle, 1.0f);
    EXPECT_EQ(m->metafile.frameSize(), QSize(1000, 500));
    EXPECT_EQ(objectBytes(*m), record);

    FakeMetafileEngine engine;
    // The engine is one global pointer to an object on this test's stack. It has to be set back to
    // null before that object goes away.
    setMetafileEngine(&engine);
    // Mirrored about x = 5000, an edge at x goes to 10000 - x: 0 becomes 10000 and 2520 becomes
    // 7480. This is the change after which the bytes that were read may no longer be written back.
    m->rotate(true, false, QPoint(5000, 0), 0);
    setMetafileEngine(nullptr);
    EXPECT_EQ(engine.recordings, 1);
    EXPECT_EQ(engine.draws, 1); // the old picture drawn into the new one
    EXPECT_NE(objectBytes(*m), record);
    // The original had 3 trailing bytes and the first recording has 4, so one byte more means that
    // the new picture took the place of the old.
    EXPECT_EQ(m->savedBytes->size(), emf.size() + 1);
    // The box is mirrored, but keeps its size.
    EXPECT_EQ(m->bounds, (DesignRect{7480, 0, 10000, 1260}));

    // Older files: version 3 has no angle, version 1 no link points.
    QByteArray v3 = baseRecord("Metafile", {}, 3) + recordLe16(0) + recordLe32(int32_t(emf.size())) + emf;
    // The record stops right after the picture, and readObject checks that the reader stops there
    // too. The angle then keeps the value 0.
    EXPECT_EQ(static_cast<MetafileObject *>(readObject(otMetafile, v3, 3).get())->angle, 0.0f);
    QByteArray v1 = baseRecord("Metafile", {}, 1) + recordLe32(int32_t(emf.size())) + emf;
    readObject(otMetafile, v1, 1);

    // The stated length fits the data and the angle follows as it should, so only the four bytes
    // of the picture itself can be the reason for the error.
    QByteArray junk = baseRecord("Metafile", {}, 12) + recordLe16(0) + recordLe32(4) + "junk" + recordLe32(0);
    MetafileObject bad;
    MemBlockStream s(junk.data(), int32_t(junk.size()));
    EXPECT_EQ(compositeErrorOf([&] { bad.readFromStream(s, 12); }), QStringLiteral("Invalid metafile"));
}

TEST(DiagramPictures, ARecordedMetafileMirroredByTheImageEngineStaysReadable)
{
    // A red box in the left half of a white picture, recorded by the image
    // code's recorder.
    MetafileRecorder recorder(QSize(200, 100));
    {
        // The painter has to end before toEmf is called, hence the braces.
        QPainter p(&recorder);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(0, 0, 200, 100);
        p.setBrush(QColor(255, 0, 0));
        // The box covers 10 to 70 of 200 pixels across. Mirrored it lies from 130 to 190, so
        // column 160 is inside it only afterwards and column 40 only before.
        p.drawRect(10, 10, 60, 80);
    }
    const QByteArray emf = recorder.toEmf();
    const QByteArray head = baseRecord("Metafile", {0, 0, 25200, 12600}, 12) + recordLe16(0);
    // The last four bytes are the angle; as a float, 0.0 is all zero bits.
    const QByteArray record = head + recordLe32(int32_t(emf.size())) + emf + recordLe32(0);
    auto obj = readObject(otMetafile, record);
    auto *m = static_cast<MetafileObject *>(obj.get());
    EXPECT_EQ(objectBytes(*m), record);

    // The asserts below leave the test at once. A destructor takes the engine out on those ways
    // too, so that it does not stay installed for later tests.
    struct EngineScope
    {
        EngineScope() { installImageMetafileEngine(); }
        ~EngineScope() { setMetafileEngine(nullptr); }
    } engine;
    // The centre of the 25200 x 12600 box. Mirroring about it puts the box back onto itself, which
    // is why the part before the picture can be compared byte for byte below.
    m->rotate(true, false, QPoint(12600, 6300), 0);
    const QByteArray written = objectBytes(*m);
    ASSERT_NE(written, record);
    ASSERT_GT(written.size(), head.size() + 4);
    EXPECT_EQ(written.left(head.size()), head);
    // The new picture's length is not known beforehand, so it is taken from the record. The assert
    // above makes sure that there is something behind those four bytes.
    const int32_t n = qFromLittleEndian<qint32>(written.constData() + head.size());
    // Length field, picture and angle account for all the bytes after the head.
    ASSERT_EQ(written.size(), head.size() + 4 + n + 4);
    const QByteArray mirrored = written.mid(head.size() + 4, n);
    // The box went to the right half.
    const Metafile picture = Metafile::fromBytes(mirrored);
    EXPECT_EQ(picture.kind(), Metafile::Enhanced);
    LinearBitmap bitmap;
    metafileToBitmap(picture, bitmap);
    ASSERT_EQ(bitmap.width, 200);
    // The bitmap may come back with a palette or with direct colours. Both ways lead to bytes in
    // the order blue, green, red, with three to a palette entry. The limits leave room for colours
    // that are slightly off.
    auto isRed = [&](int x, int y) {
        const uint8_t *px = bitmap.pixelFormat == LinearBitmap::Indexed8
                                ? bitmap.palette.get() + bitmap.scanLine(y)[x] * 3
                                : bitmap.scanLine(y) + x * 3;
        return px[2] > 200 && px[1] < 60 && px[0] < 60;
    };
    EXPECT_TRUE(isRed(160, 50));
    EXPECT_FALSE(isRed(40, 50));
    // Read again, the new picture is written back as it came.
    EXPECT_EQ(objectBytes(*readObject(otMetafile, written)), written);

    // The rest needs a converter that may not be installed. The checks above have run by then, and
    // their failures still count.
    if (QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv")).isEmpty())
        GTEST_SKIP() << "needs emf2svg";
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("mirrored.emf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mirrored);
    // Closing writes out what is still buffered; the converter is another process and reads the
    // file from disk.
    f.close();
    QProcess conv;
    conv.start(QStringLiteral("emf2svg-conv"),
               {QStringLiteral("-i"), f.fileName(), QStringLiteral("-o"), dir.filePath(QStringLiteral("m.svg"))});
    // Waits at most a minute, so a converter that hangs fails the test and does not block it.
    ASSERT_TRUE(conv.waitForFinished(60000));
    EXPECT_EQ(conv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();
    QFile svg(dir.filePath(QStringLiteral("m.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST(DiagramPictures, MetafileDrawsThroughTheEngineTurnedAboutItsCentre)
{
    MetafileObject m;
    m.metafile = MetafilePicture::fromBytes(tinyEmf());
    m.bounds = {10000, 10000, 20000, 14000};
    m.angle = float(std::numbers::pi / 2);
    FakeMetafileEngine engine;
    setMetafileEngine(&engine);
    QImage canvas(300, 300, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        m.draw(p, compositeDrawContext(), 0);
    }
    setMetafileEngine(nullptr);
    // Turned a quarter: 40 wide and 100 high about the centre (150, 120).
    EXPECT_EQ(canvas.pixel(150, 80), qRgb(255, 0, 0));
    // This point lies in the box as stored, pixels 100 to 200 across, but outside the turned one,
    // which spans 130 to 170. Together with the point above it tells a turned picture from one
    // drawn straight.
    EXPECT_EQ(canvas.pixel(110, 120), qRgb(255, 255, 255));
}

TEST(DiagramPictures, InheritedLayersNamesAndPages)
{
    DiagramPage page;
    page.reset();
    const struct
    {
        int rel, layer;
        const char *name;
    } names[] = {{-1, 0, "Page p-1 layer 1"}, {2, 1, "Page p+2 layer 2"}, {0, 0, "Page p layer 1"}};
    for (const auto &n : names) {
        // The page is given relative to the one the object stands on and the layer as an index
        // from 0, while the name counts layers from 1: -1 and 0 give "Page p-1 layer 1".
        std::unique_ptr<InheritedLayerObject> o(InheritedLayerObject::create(n.rel, &page, n.layer));
        EXPECT_EQ(o->name, QString::fromLatin1(n.name));
        EXPECT_EQ(o->bounds, (DesignRect{0, 0, page.width, page.height}));
        std::unique_ptr<DiagramObject> c(o->clone());
        EXPECT_EQ(c->name, o->name);
        roundTrip(*o);
    }

    // Three pages; page 1's layer holds a red box over its top-left quarter.
    DiagramDocument doc;
    doc.reset();
    // A document has one page after reset; two more make the three.
    for (int i = 0; i < 2; ++i) {
        auto *p = new DiagramPage;
        p->reset();
        doc.Add(p);
    }
    auto *red = newMemberRectangle(0, 0, doc[1]->width / 2, doc[1]->height / 2);
    // The lowest byte of a colour is red, so this is what Qt calls qRgb(255, 0, 0). The outline is
    // switched off to leave a plain red area.
    red->fillColor = 0x0000FF;
    red->lineColor = NoColor;
    (*doc[1])[0]->add(red);
    // Placed on the page with index 2, -1 means the page with index 1, where the red box is. The
    // page passed in only supplies the first size, which is replaced below.
    auto *frame = InheritedLayerObject::create(-1, doc[0], 0);
    frame->bounds = {0, 0, 100000, 100000};
    (*doc[2])[0]->add(frame);
    // The same object on the first page refers to a page before it. There is none, so nothing is
    // drawn and the canvas stays white.
    auto *frame0 = InheritedLayerObject::create(-1, doc[0], 0);
    frame0->bounds = {0, 0, 100000, 100000};
    (*doc[0])[0]->add(frame0);
    for (int pageIndex : {0, 2}) {
        QImage canvas(300, 300, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        DrawContext c = compositeDrawContext();
        // The container and the index of the page being drawn are what turns a relative page
        // number into a page.
        c.container = &doc;
        c.pageIndex = pageIndex;
        QPainter p(&canvas);
        drawPage(*doc[pageIndex], p, c);
        p.end();
        // Page 1 mapped onto 1000 x 1000 pixels: the red quarter covers 500 x 500.
        EXPECT_EQ(canvas.pixel(200, 200), pageIndex == 2 ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << pageIndex;
    }

    // Showing its own page does not recurse.
    auto *self = InheritedLayerObject::create(0, doc[0], 0);
    self->bounds = {0, 0, 1000, 1000};
    (*doc[0])[0]->add(self);
    QImage canvas(100, 100, QImage::Format_RGB32);
    DrawContext c = compositeDrawContext();
    c.container = &doc;
    QPainter p(&canvas);
    drawPage(*doc[0], p, c);
    // That the call above came back at all shows the nesting was stopped. The mark must be off
    // again too, or the object would take its next drawing for a nested one.
    EXPECT_FALSE(self->drawing);
}

// --- polygons ---------------------------------------------------------------

TEST(DiagramPolygons, CornersAreNormalised)
{
    const struct
    {
        FloatPointArray in, out;
    } cases[] = {
        {{{0.25, 0}, {0.75, 1}, {0.25, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
        {{{0, 0}, {0.5, 1}, {1, 0.5}}, {{0, 0}, {0.5, 1}, {1, 0.5}}},
        {{{0.5, 0.2}, {0.5, 0.6}}, {{0, 0}, {0, 1}}},
        {{{-1, 0}, {2, 1}}, {{-1, 0}, {2, 1}}},
    };
    // Corners that do not span the box are stretched to it: x from 0.25 to 0.75 becomes 0 to 1.
    // Where x has no extent it becomes 0 and only y is stretched. Corners that reach beyond the
    // box, such as x from -1 to 2, stay as they are.
    for (const auto &k : cases) {
        PolygonObject p;
        p.setProperty(opLinkPoints, QVariant::fromValue(k.in));
        EXPECT_EQ(p.linkPoints, k.out);
    }
    PolygonObject p;
    EXPECT_EQ(compositeErrorOf([&] { p.setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0.5, 0.5}})); }),
              QStringLiteral("Polygon must have at least two points"));
    // A new polygon has five corners. The short list has to be refused before any of it is taken
    // over.
    EXPECT_EQ(p.linkPoints.size(), 5); // unchanged
}

TEST(DiagramPolygons, TurningAndMirroring)
{
    const double quarter = std::numbers::pi / 2;
    const struct
    {
        bool mx, my;
        QPoint centre;
        double angle;
        DesignRect bounds;
        FloatPointArray corners;
    } cases[] = {
        // A right triangle 2000 wide and 1000 high, about its centre.
        {false, false, {1000, 500}, quarter, {500, -500, 1500, 1500}, {{1, 0}, {0, 1}, {0, 0}}},
        {true, false, {3000, 0}, 0, {4000, 0, 6000, 1000}, {{1, 0}, {0, 1}, {1, 1}}},
        {false, true, {0, 0}, 0, {0, -1000, 2000, 0}, {{0, 1}, {1, 0}, {0, 0}}},
    };
    for (const auto &k : cases) {
        PolygonObject p;
        p.bounds = {0, 0, 2000, 1000};
        // These corners already span the box from 0 to 1, so setting them changes nothing and the
        // expected values come from the turn alone.
        p.setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0, 0}, {1, 1}, {0, 1}}));
        // A quarter turn takes (x, y) from the centre to (-y, x). Corner (0, 0) lies at (-1000,
        // -500) from it, goes to (500, -1000) and so to (1500, -500), the upper right of the new
        // box. Mirroring about x = 3000 takes 0 to 6000 and 2000 to 4000.
        p.rotate(k.mx, k.my, k.centre, k.angle);
        EXPECT_EQ(p.bounds, k.bounds) << k.mx << k.my << k.angle;
        ASSERT_EQ(p.linkPoints.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Sine and cosine of a quarter turn are not exact in floating point, so the corners
            // are compared with a small tolerance.
            EXPECT_NEAR(p.linkPoints[i].x(), k.corners[i].x(), 1e-9) << i;
            EXPECT_NEAR(p.linkPoints[i].y(), k.corners[i].y(), 1e-9) << i;
        }
    }
}

TEST(DiagramPolygons, ClosedChainsOfLinesBecomePolygons)
{
    auto group = [](std::initializer_list<DiagramObject *> members) {
        auto g = std::make_unique<GroupObject>();
        for (DiagramObject *m : members)
            g->objects.add(m);
        return g;
    };
    // A square drawn in mixed directions.
    auto square = group({line({0, 0}, {1000, 0}), line({1000, 1000}, {1000, 0}), line({1000, 1000}, {0, 1000}),
                         line({0, 1000}, {0, 0})});
    // Only the first line is coloured, so the colour found on the polygon must come from that one.
    static_cast<StraightLine *>(square->objects[0])->lineColor = 0xFF;
    std::unique_ptr<PolygonObject> p(createPolygonFromGroup(*square));
    EXPECT_EQ(p->bounds, (DesignRect{0, 0, 1000, 1000}));
    // Four lines give four corners; the starting point is not repeated at the end. The order runs
    // down the left side first, against the direction in which the first line was drawn.
    EXPECT_EQ(p->linkPoints, (FloatPointArray{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(p->name, QStringLiteral("Polygon"));
    EXPECT_EQ(p->lineColor, 0xFFu);

    auto *elbow = createObject<ElbowLine>();
    // Runs from (1000, 0) to (0, 0) and so closes the triangle of its case. The chain itself is
    // complete, and only the kind of line can be the reason for the refusal.
    elbow->bounds = {1000, 0, 0, 0};
    const struct
    {
        const char *what;
        std::unique_ptr<GroupObject> g;
        const char *error;
    } cases[] = {
        {"two lines", group({line({0, 0}, {1, 1}), line({1, 1}, {0, 0})}), "Too few lines to create polygon"},
        {"elbow side", group({line({0, 0}, {1000, 1000}), line({1000, 1000}, {1000, 0}), elbow}),
         "All objects in group must be simple lines"},
        {"apart", group({line({0, 0}, {10, 0}), line({20, 0}, {30, 10}), line({40, 0}, {0, 0})}),
         "Group must consist of connected lines"},
        {"flat", group({line({0, 0}, {10, 0}), line({10, 0}, {20, 0}), line({20, 0}, {0, 0})}), "no area"},
        {"rectangle in it", group({newMemberRectangle(0, 0, 1, 1), line({0, 0}, {1, 1}), line({1, 1}, {0, 0})}),
         "All objects in group must be simple lines"},
    };
    // Each call should throw. Should one return a polygon after all, it is deleted here and the
    // empty message fails the check.
    for (const auto &k : cases)
        EXPECT_TRUE(compositeErrorOf([&] { delete createPolygonFromGroup(*k.g); }).contains(QLatin1String(k.error)))
            << k.what;
}

// --- groups -------------------------------------------------------------------

class DiagramGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shape = newMemberRectangle(0, 0, 1000, 1000);
        connector = createObject<StraightLine>();
        layer.add(shape);
        layer.add(connector);
        layer.add(newMemberRectangle(5000, 5000, 6000, 6000)); // not selected
        // Joined at its start only. The two lines below then set just the right and bottom, the
        // free end, because left and top belong to the join.
        connector->connectEnd(1, shape, 2);
        connector->bounds.right = 3000;
        connector->bounds.bottom = 2000;
        // Only these two are selected, so a group made from the layer has two members: the box at
        // index 0 and the line joined to it at index 1.
        shape->selected = connector->selected = true;
    }
    DiagramLayer layer;
    // These pointers refer to objects held by the layer and are good only as long as it holds
    // them.
    RectangleObject *shape = nullptr;
    StraightLine *connector = nullptr;
};

TEST_F(DiagramGroups, GroupingAndUngroupingKeepTheJoins)
{
    std::unique_ptr<GroupObject> g(GroupObject::createFromSelection(layer));
    EXPECT_EQ(layer.Count, 3); // the originals stay for the editor to delete
    ASSERT_EQ(g->objects.Count, 2);
    EXPECT_EQ(g->name, QStringLiteral("Group"));
    // The members are copies, so changing the group leaves the objects in the layer as they were.
    EXPECT_NE(g->objects[0], shape);
    EXPECT_TRUE(g->objects[0]->selected && g->objects[1]->selected);
    auto *inner = g->objects[1]->toConnector();
    // The copied line must hold on to the copied box, not to the original in the layer. connectEnd
    // counts the ends from 1 but the array from 0, so ends[0] is end 1.
    EXPECT_EQ(inner->ends[0].object, g->objects[0]);
    EXPECT_EQ(g->bounds, g->objects.getBounds());

    DiagramLayer target;
    // One object is there already, so the members land at 1 and 2 and the check on the selection
    // shows that the older one is left out.
    target.add(newMemberRectangle(0, 0, 1, 1));
    ungroupInto(*g, target);
    // The members themselves have moved over. The group must let go of them, or both it and the
    // target would hold the same objects.
    EXPECT_EQ(g->objects.Count, 0);
    ASSERT_EQ(target.Count, 3);
    EXPECT_TRUE(target[1]->selected && target[2]->selected);
    EXPECT_FALSE(target[0]->selected);
    EXPECT_EQ(target[2]->toConnector()->ends[0].object, target[1]);
}

TEST_F(DiagramGroups, ClonesCopyTheMembersWithTheirJoins)
{
    std::unique_ptr<GroupObject> g(GroupObject::createFromSelection(layer));
    // Gives the group a link point of its own, so the comparison at the end does not merely
    // compare two lists nobody has set.
    g->setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0.5, 0.5}}));
    std::unique_ptr<DiagramObject> copy(g->clone());
    auto *c = dynamic_cast<GroupObject *>(copy.get());
    ASSERT_TRUE(c);
    ASSERT_EQ(c->objects.Count, 2);
    EXPECT_TRUE(c->objects[0]->selected && c->objects[1]->selected);
    EXPECT_NE(c->objects[0], g->objects[0]);
    // The line among the members stays joined, to the copy's own member.
    EXPECT_EQ(c->objects[1]->toConnector()->ends[0].object, c->objects[0]);
    EXPECT_EQ(c->objects[1]->toConnector()->ends[0].linkIndex, g->objects[1]->toConnector()->ends[0].linkIndex);
    EXPECT_EQ(describeObjects(c->objects), describeObjects(g->objects));
    EXPECT_EQ(c->bounds, g->bounds);
    EXPECT_EQ(c->linkPoints, g->linkPoints);
}

TEST_F(DiagramGroups, OnlyTheBodyMovesAndItMovesTheMembers)
{
    std::unique_ptr<GroupObject> g(GroupObject::createFromSelection(layer));
    const DesignRect before = g->bounds;
    const DesignRect member = g->objects[0]->bounds;
    QPoint delta;
    // Handle 4 would resize another object. A group stays as it is and reports no movement.
    g->moveHandle(700, 700, 4, QPoint(1000, 1000), 0, delta);
    EXPECT_EQ(g->bounds, before);
    EXPECT_EQ(delta, QPoint(0, 0));
    // Handle 0 is the body. The way is rounded to the grid before it is used: 700 and 1400 both
    // become 1000, and the delta reports the rounded values.
    g->moveHandle(700, 1400, 0, QPoint(1000, 1000), 0, delta);
    EXPECT_EQ(delta, QPoint(1000, 1000));
    EXPECT_EQ(g->objects[0]->bounds, (DesignRect{member.left + 1000, member.top + 1000, member.right + 1000,
                                                 member.bottom + 1000}));
}

// A line joined to a box in the same group moves with it, and is in the
// right place when the group is taken apart again.
TEST_F(DiagramGroups, MovingAGroupTakesItsJoinedLineAlong)
{
    std::unique_ptr<GroupObject> g(GroupObject::createFromSelection(layer));
    const DesignRect line = g->objects[1]->bounds;
    QPoint delta;
    // 4200 becomes 4000 and -2600 becomes -3000. The line could be moved twice, once as a member
    // and once by following its box, so its rectangle is compared with exactly one such step.
    g->moveHandle(4200, -2600, 0, QPoint(1000, 1000), 0, delta);
    ASSERT_EQ(delta, QPoint(4000, -3000));
    const DesignRect moved{line.left + 4000, line.top - 3000, line.right + 4000, line.bottom - 3000};
    EXPECT_EQ(g->objects[1]->bounds, moved);
    // The join and the stored rectangle have to agree: the line starts where link point 2 of the
    // moved box is.
    EXPECT_EQ(g->objects[1]->toConnector()->startPoint(), g->objects[0]->linkPoint(2));

    DiagramLayer target;
    ungroupInto(*g, target);
    ASSERT_EQ(target.Count, 2);
    EXPECT_EQ(target[1]->bounds, moved);
    EXPECT_EQ(target[1]->toConnector()->ends[0].object, target[0]);
}

TEST_F(DiagramGroups, RecordsOfAllVersions)
{
    std::unique_ptr<GroupObject> g(GroupObject::createFromSelection(layer));
    // Switches the group from the full bounds of its members to their inner bounds, and its own
    // rectangle has to be worked out anew at once.
    g->setProperty(opInnerBounds, 1);
    EXPECT_EQ(g->bounds, g->objects.getInnerBounds());
    auto back = roundTrip(*g);
    EXPECT_TRUE(back->innerBounds);
    EXPECT_EQ(back->objects[1]->toConnector()->ends[0].object, back->objects[0]);
    g->setProperty(opInnerBounds, 0);
    EXPECT_FALSE(roundTrip(*g)->innerBounds);

    // Version 1: no link points, and the rectangle says nothing.
    auto *member = newMemberRectangle(0, 0, 10, 10);
    // After the base part comes the number of members, and then for each member its type byte
    // followed by its record. Version 1 has no link point count in between.
    QByteArray v1 = baseRecord("Group", {0, 0, 10, 10}, 1) + recordLe16(1) + QByteArray(1, char(otRectangle));
    {
        MemoryStream m;
        member->saveToStream(m);
        QByteArray rec = streamBytes(m);
        // The same record as version 1 wrote it: no Link field.
        rec.remove(2 + member->name.size() + 16, 4);
        v1 += rec;
    }
    // It was only needed for its bytes and belongs to no layer or group.
    delete member;
    auto old = readObject(otGroup, v1, 1);
    auto *og = static_cast<GroupObject *>(old.get());
    EXPECT_FALSE(og->innerBounds);
    EXPECT_TRUE(og->linkPoints.isEmpty());
    EXPECT_EQ(og->objects.Count, 1);
}

TEST(DiagramGroupFiles, GroupsNestedBeyondAnyDrawingAreRefused)
{
    QByteArray rec;
    // One level takes 26 bytes, so a small file can ask for thousands of nested reads. The reader
    // has to stop with an error before the call stack runs out.
    const int depth = 5000;
    for (int i = 0; i < depth; ++i)
        rec += baseRecord("G", {}, 12) + recordLe16(1) + QByteArray(1, char(otGroup));
    GroupObject g;
    // The outermost record has no type byte in front, because the object that reads it exists
    // already.
    QByteArray bytes = baseRecord("G", {}, 12) + recordLe16(1) + QByteArray(1, char(otGroup)) + rec;
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(compositeErrorOf([&] { g.readFromStream(s, 12); }), QStringLiteral("Invalid diagram"));
}

TEST(DiagramGroupFiles, EveryClassRoundTripsInADocument)
{
    DiagramDocument doc;
    doc.reset();
    DiagramLayer &layer = *(*doc[0])[0];
    auto *state = StateMachineShape::create(smState);
    state->bounds = {0, 0, 10000, 8000};
    state->lines = {QStringLiteral("x = 1")};
    layer.add(state);
    auto *t = createObject<StateTransition>();
    layer.add(t);
    // A join inside the layer, to show that it survives the file: after loading, object 1 must be
    // joined to object 0 of the new document.
    t->connectEnd(1, state, 0);
    auto *poly = createObject<PolygonObject>();
    poly->linkPoints = {{0, 0}, {1, 0}, {0.5, 1}};
    layer.add(poly);
    LinearBitmap bmp;
    bmp.create(3, 2, LinearBitmap::Bgr24);
    bmp.fill(0x123456);
    layer.add(BitmapObject::createFromBitmap(bmp));
    layer.add(MetafileObject::createFromMetafile(MetafilePicture::fromBytes(tinyEmf())));
    layer.add(InheritedLayerObject::create(1, doc[0], 0));
    layer.selectAll();
    // The group is made before it is added, so it holds copies of the six objects and not itself.
    // This puts each of these classes into the file twice, on the layer and inside a group, and
    // makes seven objects in all.
    layer.add(GroupObject::createFromSelection(layer));
    const QByteArray first = saveToBytes(doc);
    DiagramDocument back;
    loadFromBytes(back, first);
    // Saving the loaded document again must give the same bytes, which covers the fields that are
    // not checked one by one.
    EXPECT_EQ(saveToBytes(back), first);
    DiagramLayer &l2 = *(*back[0])[0];
    ASSERT_EQ(l2.Count, 7);
    EXPECT_EQ(l2[1]->toConnector()->ends[0].object, l2[0]);
}

// --- the template palette ----------------------------------------------------

TEST(DiagramPalette, TheDefaultPaletteAndItsFile)
{
    TemplateSheet sheet;
    sheet.buildDefaultPalette();
    EXPECT_EQ(sheet.Count, 26);
    EXPECT_EQ(sheet.width, 216720);
    EXPECT_EQ(sheet.nextY, 801360);
    EXPECT_EQ(sheet[0]->name, QStringLiteral("Text"));
    EXPECT_EQ(static_cast<TextObject *>(sheet[1])->horzAlign, -1);
    EXPECT_EQ(sheet[3]->typeId(), otPolygon);
    EXPECT_EQ(sheet[17]->bounds, (DesignRect{80640, 531720, 181440, 556920}));
    EXPECT_EQ(static_cast<StateMachineShape *>(sheet[22])->kind, smState);
    EXPECT_EQ(static_cast<StateMachineShape *>(sheet[23])->kind, smInit);
    EXPECT_EQ(sheet[24]->typeId(), otStateTransition);
    EXPECT_EQ(sheet[25]->typeId(), otCurveLine);
    // The next row starts 20160 below the lowest object: this one ends at 781200, which gives the
    // 801360 expected for nextY.
    EXPECT_EQ(sheet[25]->bounds, (DesignRect{20160, 720720, 80640, 801360 - 20160}));

    MemoryStream m;
    sheet.saveToStream(m);
    const QByteArray bytes = streamBytes(m);
    // Four bytes that mark the file, then the version in two bytes with the low one first: 0c 00
    // is 12.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("03515a740c00"));
    TemplateSheet back;
    // The stream asks for a writable pointer although it is only read from here. The bytes are
    // needed unchanged for the comparison below.
    MemBlockStream in(const_cast<char *>(bytes.constData()), int32_t(bytes.size()));
    back.loadPalette(in);
    EXPECT_EQ(back.Count, 26);
    EXPECT_EQ(back.nextY, 801360);
    MemoryStream again;
    back.saveToStream(again);
    EXPECT_EQ(streamBytes(again), bytes);

    // Through a file.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.qzt"));
    sheet.saveToFile(name);
    TemplateSheet fromFile;
    fromFile.loadFromFile(name);
    EXPECT_EQ(fromFile.Count, 26);
}

TEST(DiagramPalette, TheShippedPalettesAreTheDefaultOne)
{
    TemplateSheet builtIn;
    builtIn.buildDefaultPalette();
    MemoryStream m;
    builtIn.saveToStream(m);
    for (const char *name : {"/resources/Diagram_Libs/Basic.qzt", "/resources/Zorvo_default_diagram.qzt"}) {
        // The shipped file is loaded and saved again, and that result is compared with the
        // built-in palette. Whoever changes buildDefaultPalette has to renew both files as well.
        TemplateSheet shipped;
        shipped.loadFromFile(QStringLiteral(ZORVO_SOURCE_DIR) + QLatin1String(name));
        EXPECT_EQ(shipped.Count, 26) << name;
        MemoryStream again;
        shipped.saveToStream(again);
        EXPECT_EQ(streamBytes(again), streamBytes(m)) << name;
    }
}

TEST(DiagramPalette, WrongFilesLeaveTheSheetEmpty)
{
    TemplateSheet good;
    good.buildDefaultPalette();
    MemoryStream m;
    good.saveToStream(m);
    QByteArray bytes = streamBytes(m);
    DiagramDocument doc;
    doc.reset();
    const struct
    {
        const char *what;
        QByteArray file;
        const char *error;
    } cases[] = {
        {"diagram", saveToBytes(doc), "Invalid template palette"},
        {"version 13", bytes.left(4) + recordLe16(13) + bytes.mid(6), "File from newer program version"},
        {"cut short", bytes.left(bytes.size() / 2), "damaged or incomplete"},
        {"empty", QByteArray(), "Invalid template palette"},
    };
    for (const auto &k : cases) {
        TemplateSheet sheet;
        // Filled beforehand, so that a count of 0 shows that a failed load clears what was there
        // before, as well as any objects read before the error.
        sheet.buildDefaultPalette();
        QByteArray file = k.file;
        MemBlockStream in(file.data(), int32_t(file.size()));
        EXPECT_TRUE(compositeErrorOf([&] { sheet.loadPalette(in); }).contains(QLatin1String(k.error))) << k.what;
        EXPECT_EQ(sheet.Count, 0) << k.what;
    }
}

TEST(DiagramPalette, NextRowAfterTheLowestObject)
{
    TemplateSheet sheet;
    auto *t = new TextObject(QStringLiteral("x"));
    t->bounds = {0, 0, 1000, 1000};
    sheet.add(t);
    // Works out the next row from the objects present: the text ends at 1000, and the gap of 20160
    // is added.
    sheet.updateNextY();
    EXPECT_EQ(sheet.nextY, 21160);
}
