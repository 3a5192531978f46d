// The diagram model: numbered properties, moving and turning objects, list
// order, copy and paste through the clipboard record, and picking through
// the picking image.
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/editor/undo_history.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "tests/diagram/diagram_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

using namespace zorvo;

using namespace diagram;

namespace {

// Exercises lists and layers of objects, from single properties up to copying and picking. Objects
// are made on the heap and added to a list, and their selected flags then decide what moving,
// reordering and copying act on. Joins refer to objects by position as well as by pointer, so the
// copy and paste cases check that both are worked out anew in the target. Picking depends on
// drawing: objects paint their index and handle number as colours into a second image, which is
// read back afterwards.
RectangleObject *newListRectangle(int l, int t, int r, int b)
{
    auto *o = createObject<RectangleObject>();
    o->bounds = {l, t, r, b};
    return o;
}

} // namespace

TEST(DiagramProperties, UnknownNumbersRaiseTheClassNamedError)
{
    TextObject text(QStringLiteral("hello"));
    try {
        // The message carries the number of the property, 17 for opBitmap, and the class name with
        // its leading T.
        text.getProperty(opBitmap);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid property for TTextObject: 17"));
    }
    EXPECT_EQ(text.getProperty(opTextAlignMode).toInt(), 0);
    EXPECT_EQ(text.getProperty(opText).toString(), QStringLiteral("hello"));
}

TEST(DiagramProperties, AssignCopiesTheSupportedPropertiesAndTheRectangle)
{
    auto *source = FlowchartObject::create(fkCapacitor);
    std::unique_ptr<FlowchartObject> owner(source);
    source->bounds = {1, 2, 3, 4};
    source->setText(QStringLiteral("C1"));
    source->lineColor = 0x123456;
    std::unique_ptr<DiagramObject> copy(source->clone());
    // clone returns the base type, so the cast proves that the copy has the same class, not just
    // the same values.
    auto *f = dynamic_cast<FlowchartObject *>(copy.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, fkCapacitor);
    EXPECT_EQ(f->bounds, source->bounds);
    EXPECT_EQ(f->text, QStringLiteral("C1"));
    EXPECT_EQ(f->lineColor, 0x123456u);
    EXPECT_EQ(f->name, source->name);
}

TEST(DiagramProperties, PropertyBagTakesTheFirstSelectedValue)
{
    DiagramObjectList list;
    auto *a = newListRectangle(0, 0, 10, 10);
    a->fillColor = 0xFF;
    auto *line = createObject<StraightLine>();
    line->lineEnd = 563;
    auto *b = newListRectangle(20, 20, 30, 30);
    b->fillColor = 0xFF00;
    list.add(a);
    list.add(line);
    list.add(b);
    // All three are selected, so list order decides: the fill colour and the bounds come from a,
    // not b, and the line end comes from the line in the middle.
    list.selectAll();
    PropertyBag bag;
    bag.fillFromSelection(list);
    EXPECT_EQ(bag.getProperty(opFillColor).toInt(), 0xFF);
    EXPECT_EQ(bag.getProperty(opLineEnd).toInt(), 563);
    EXPECT_EQ(bag.bounds, a->bounds);
    // A bag merely collects values and refuses to be copied as an object.
    EXPECT_THROW(bag.clone(), EAssertionFailed);
}

TEST(DiagramGeometry, MoveHandleTable)
{
    struct Case
    {
        const char *what;
        bool shape; // a shape has link points; a text object has none
        int handle, dx, dy, grid;
        uint8_t shift;
        DesignRect expected;
        QPoint delta;
    };
    // Each case starts from a box from 100 to 200. Handle -1 moves by the exact distance, 0 moves
    // the whole object on the grid, and the other numbers pull a corner or an edge. With a grid of
    // 50, a shape's corner goes from 130 to 150. Without link points the distance itself is
    // rounded: 25 is half a step and becomes 0, while 75 is one and a half and becomes 100.
    const Case cases[] = {
        {"corner 1 past the opposite corner", true, 1, 500, 500, 1, 0, {200, 200, 200, 200}, {100, 100}},
        {"exact move", true, -1, 7, -3, 1, 0, {107, 97, 207, 197}, {7, -3}},
        {"whole move snaps the top-left corner", true, 0, 30, 0, 50, 0, {150, 100, 250, 200}, {50, 0}},
        {"whole move without link points snaps the distance", false, 0, 30, 0, 50, 0, {150, 100, 250, 200}, {50, 0}},
        {"a half step rounds to the even multiple", false, 0, 25, 75, 50, 0, {100, 200, 200, 300}, {0, 100}},
        {"corner 4", true, 4, 10, 20, 1, 0, {100, 100, 210, 220}, {10, 20}},
        {"top edge", true, 5, 9, -30, 1, 0, {100, 70, 200, 200}, {0, -30}},
        {"right edge stops at the left edge", true, 8, -150, 9, 1, 0, {100, 100, 100, 200}, {-100, 0}},
        {"corner 4 with Ctrl keeps a square", true, 4, 50, 0, 1, CtrlKey, {100, 100, 250, 250}, {50, 50}},
        {"corner 1 with Ctrl keeps a square", true, 1, -20, 0, 1, CtrlKey, {80, 80, 200, 200}, {-20, -20}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<DiagramObject> obj;
        if (c.shape)
            obj.reset(newListRectangle(100, 100, 200, 200));
        else {
            obj.reset(new TextObject(QStringLiteral("t")));
            obj->bounds = {100, 100, 200, 200};
        }
        // Starts with values no case expects, so a moveHandle that forgot to set delta would show.
        // It must report the distance really moved: pulling the right edge by -150 stops at the
        // left edge and gives -100.
        QPoint delta(-999, -999);
        obj->moveHandle(c.dx, c.dy, c.handle, QPoint(c.grid, c.grid), c.shift, delta);
        EXPECT_EQ(obj->bounds, c.expected) << c.what;
        EXPECT_EQ(delta, c.delta) << c.what;
    }
}

TEST(DiagramGeometry, RotateAndMirrorTable)
{
    struct Case
    {
        const char *what;
        bool mirrorX, mirrorY;
        QPoint center;
        double angle;
        DesignRect expected;
    };
    const double pi = std::numbers::pi;
    // Mirroring about x = 200 maps x to 400 - x, so 0 to 100 becomes 300 to 400. The quarter turn
    // maps (x, y) to (y, -x), which takes (100, 50) to (50, -100). A half turn about the box's own
    // centre changes nothing.
    const Case cases[] = {
        {"mirror to the right of the centre", true, false, {200, 0}, 0, {300, 0, 400, 50}},
        {"flip", false, true, {0, 100}, 0, {0, 150, 100, 200}},
        {"quarter turn", false, false, {0, 0}, -pi / 2, {0, -100, 50, 0}},
        {"half turn", false, false, {50, 25}, -pi, {0, 0, 100, 50}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<RectangleObject> obj(newListRectangle(0, 0, 100, 50));
        obj->rotate(c.mirrorX, c.mirrorY, c.center, c.angle);
        EXPECT_EQ(obj->bounds, c.expected) << c.what;
        // Mirroring and turning swap corners, so the bounds have to be sorted again before they
        // are stored.
        EXPECT_LE(obj->bounds.left, obj->bounds.right) << c.what;
    }
}

TEST(DiagramLists, FrontAndBackKeepTheRelativeOrder)
{
    for (bool front : {true, false}) {
        DiagramObjectList list;
        DiagramObject *o[4];
        for (int i = 0; i < 4; ++i)
            list.add(o[i] = newListRectangle(i, 0, i + 1, 1));
        o[0]->selected = o[2]->selected = true;
        // The front is the end of the list. Objects 0 and 2 move there or to the start as a group,
        // and 0 stays ahead of 2 in both directions.
        front ? list.bringSelectedToFront() : list.sendSelectedToBack();
        const QList<DiagramObject *> expected =
            front ? QList<DiagramObject *>{o[1], o[3], o[0], o[2]} : QList<DiagramObject *>{o[0], o[2], o[1], o[3]};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list[i], expected[i]) << front << i;
    }
}

TEST(DiagramLists, MovingASelectionMovesEveryObjectByTheSnappedDistance)
{
    DiagramObjectList list;
    auto *a = newListRectangle(0, 0, 10, 10);
    auto *b = newListRectangle(33, 33, 50, 50);
    list.add(a);
    list.add(b);
    list.selectAll();
    QPoint delta;
    // On a grid of 10 the distance (26, 74) becomes (30, 70). It is snapped once for the whole
    // selection, so b goes from 33 to 63 and stays off the grid, keeping its place relative to a.
    list.moveSelected(26, 74, 0, QPoint(10, 10), 0, delta);
    EXPECT_EQ(delta, QPoint(30, 70));
    EXPECT_EQ(a->bounds, (DesignRect{30, 70, 40, 80}));
    EXPECT_EQ(b->bounds, (DesignRect{63, 103, 80, 120}));
}

// Three states joined in a ring by labelled transitions, a fourth state
// with a transition into the ring, a loose line and a line hanging from the
// fourth state; each case selects some of them and drags the selection.
// Whatever moves, every joined end stays on its object's link point, a
// selected line's loose end moves with the selection, and one undo step
// brings the whole layer back.
TEST(DiagramLists, MovingASelectionTakesTheJoinedLinesAlong)
{
    // ItemCount sizes the arrays below. D comes after the three transitions, which is why the loop
    // over the states treats the fourth one separately.
    enum Item { A, B, C, Ab, Bc, Ca, D, Da, Loose, Hanging, ItemCount };
    struct Case
    {
        const char *what;
        QList<Item> selected;
    };
    const Case cases[] = {
        {"everything (Ctrl+A)", {A, B, C, Ab, Bc, Ca, D, Da, Loose, Hanging}},
        {"a band round the ring and the loose line", {A, B, C, Ab, Bc, Ca, Loose}},
        {"the states of the ring only", {A, B, C}},
        {"two states and the line hanging from an unselected one", {A, B, Hanging}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        DiagramLayer layer;
        DiagramObject *item[ItemCount] = {};
        const QPoint at[] = {{0, 0}, {60000, 0}, {30000, 40000}, {100000, 40000}};
        for (int s = 0; s < 4; ++s) {
            auto *state = StateMachineShape::create(smState);
            state->bounds = {at[s].x(), at[s].y(), at[s].x() + 20000, at[s].y() + 10000};
            layer.add(state);
            item[s < 3 ? A + s : D] = state;
        }
        // The transition enters the layer before its ends are joined, as connectEnd demands, and
        // it takes its position from the two states.
        auto transition = [&](Item from, int fromPoint, Item to, int toPoint, const char *label) {
            auto *t = createObject<StateTransition>();
            layer.add(t);
            t->connectEnd(1, item[from], fromPoint);
            t->connectEnd(2, item[to], toPoint);
            t->setText(QString::fromLatin1(label));
            return t;
        };
        item[Ab] = transition(A, 2, B, 1, "pin_b0 == high");
        item[Bc] = transition(B, 4, C, 2, "pin_b0 == low");
        item[Ca] = transition(C, 1, A, 4, "timeout");
        item[Da] = transition(D, 3, A, 3, "reset");
        auto *loose = createObject<StraightLine>();
        loose->bounds = {0, 70000, 10000, 80000};
        layer.add(loose);
        item[Loose] = loose;
        auto *hanging = createObject<StraightLine>();
        layer.add(hanging);
        hanging->connectEnd(1, item[D], 4);
        // Only the start is joined, to D. The free end is placed by hand after the join; for a
        // line, right and bottom hold the end point, even when it lies left of or above the start.
        hanging->bounds.right = 90000;
        hanging->bounds.bottom = 90000;
        item[Hanging] = hanging;
        for (Item i : k.selected)
            item[i]->selected = true;

        LayerUndoHistory undo;
        undo.limit = 5;
        // The snapshot has to be taken before the move, since it is the state that the undo step
        // below returns to.
        undo.pushSnapshot(layer);
        const QStringList before = diagramtest::describeObjects(layer);
        DesignRect old[ItemCount];
        for (int i = 0; i < ItemCount; ++i)
            old[i] = item[i]->bounds;

        QPoint delta;
        // The grid of 2520 makes 26000 into 10 steps, 25200, and 14000 into 6 steps, 15120.
        layer.moveSelected(26000, 14000, 0, QPoint(2520, 2520), 0, delta);
        EXPECT_EQ(delta, QPoint(25200, 15120));
        auto shifted = [&](QPoint p) { return p + delta; };
        for (int i = 0; i < ItemCount; ++i) {
            SCOPED_TRACE(i);
            DiagramObject *obj = item[i];
            // States give null here and are checked by their box: moved if selected, unchanged
            // otherwise. Lines go on to be checked end by end.
            ConnectorBase *line = obj->toConnector();
            if (!line) {
                const DesignRect o = old[i];
                const DesignRect moved{o.left + delta.x(), o.top + delta.y(), o.right + delta.x(), o.bottom + delta.y()};
                EXPECT_EQ(obj->bounds, obj->selected ? moved : o);
                continue;
            }
            // The old ends are read from the saved bounds, because the line itself has already
            // moved.
            const QPoint oldEnds[2] = {QPoint(old[i].left, old[i].top), QPoint(old[i].right, old[i].bottom)};
            const QPoint ends[2] = {line->startPoint(), line->endPoint()};
            for (int e = 0; e < 2; ++e) {
                // A joined end is compared with where its object's link point is now, whether or
                // not that object moved. In the last case the hanging line is selected but D is
                // not, so its start stays on D while its loose end moves.
                if (const ConnectorEnd &end = line->ends[e]; end.object)
                    EXPECT_EQ(ends[e], end.object->linkPoint(end.linkIndex)) << "end " << e + 1;
                else
                    EXPECT_EQ(ends[e], obj->selected ? shifted(oldEnds[e]) : oldEnds[e]) << "end " << e + 1;
            }
        }
        // The ring moved as one piece: its transitions, labels and all.
        if (item[A]->selected && item[B]->selected && item[C]->selected)
            for (Item i : {Ab, Bc, Ca})
                EXPECT_EQ(item[i]->bounds, (DesignRect{old[i].left + delta.x(), old[i].top + delta.y(),
                                                       old[i].right + delta.x(), old[i].bottom + delta.y()}));

        int modified = 0;
        undo.recordStep(layer, QStringLiteral("move"), modified);
        // The first argument asks for an undo. The layer is then compared through its description,
        // so the result does not depend on the object pointers gathered above.
        ASSERT_TRUE(undo.step(true, layer, modified));
        EXPECT_EQ(diagramtest::describeObjects(layer), before);
    }
}

TEST(DiagramLists, AddingObject65536IsRefused)
{
    // The loop goes right up to MaxObjectsPerList, which shows that the last permitted object is
    // still accepted and that the one after it throws.
    DiagramObjectList list;
    for (int i = 0; i < MaxObjectsPerList; ++i)
        list.add(new TextObject);
    EXPECT_THROW(list.add(new TextObject), EAssertionFailed);
}

TEST(DiagramClipboard, PastingThreeIntoTenRebasesTheJoins)
{
    DiagramLayer source;
    source.color = 0x55;
    auto *shape = newListRectangle(0, 0, 1000, 1000);
    auto *other = newListRectangle(5000, 0, 6000, 1000);
    auto *line = createObject<StraightLine>();
    auto *extra = newListRectangle(9000, 0, 9500, 500);
    source.add(other);
    source.add(shape);
    source.add(line);
    source.add(extra);
    line->connectEnd(1, shape, 2);
    line->connectEnd(2, other, 1);
    shape->selected = line->selected = extra->selected = true;
    MemoryStream clip;
    source.copySelection(clip);

    DiagramLayer target;
    for (int i = 0; i < 10; ++i)
        target.add(newListRectangle(i * 100, 5000, i * 100 + 50, 5050));
    // Copying leaves the stream at its end, so it must be rewound before it can be read.
    clip.setPosition(0);
    DiagramObject *last = target.pasteSelection(clip);
    ASSERT_EQ(target.Count, 13);
    EXPECT_EQ(last, target[12]);
    // The pasted objects follow the ten existing ones and are the selected ones, ready to be moved
    // on.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(target[i]->selected, i >= 10) << i;
    auto *pasted = dynamic_cast<StraightLine *>(target[11]);
    ASSERT_NE(pasted, nullptr);
    // The shape was at 1 in the source and is the first of the copied three, so it lands at 10.
    // Pointer and index must both name the pasted shape, while the link point 2 is kept as it was.
    EXPECT_EQ(pasted->ends[0].object, target[10]);
    EXPECT_EQ(pasted->ends[0].objectIndex, 10);
    EXPECT_EQ(pasted->ends[0].linkIndex, 2);
    EXPECT_FALSE(pasted->isEndJoined(2)); // its object was not copied
    // The join is restored on the shape's side too, with the pasted line as its one entry.
    EXPECT_EQ(target[10]->connectors, QList<DiagramObject *>{pasted});
    EXPECT_EQ(target.color, -1); // the record's colour is not taken over
}

TEST(DiagramLists, CopiesOfAWholeListAreJoinedAmongThemselves)
{
    // The source is a layer with a colour of its own; the target may already
    // hold objects, after which the copies' joins count.
    DiagramLayer source;
    source.color = 0x55;
    auto *shape = newListRectangle(0, 0, 1000, 1000);
    auto *other = newListRectangle(5000, 0, 6000, 1000);
    auto *line = createObject<StraightLine>();
    source.add(other);
    source.add(shape);
    source.add(line);
    line->connectEnd(1, shape, 2);
    line->connectEnd(2, other, 1);
    line->setText(QStringLiteral("wire"));
    line->link = 9;
    // With an empty target the source positions happen to be right. With four objects already
    // there, positions 0 and 1 would name the target's own rectangles, so the joins have to be
    // shifted by four.
    for (int held : {0, 4}) {
        SCOPED_TRACE(held);
        DiagramLayer target;
        for (int i = 0; i < held; ++i)
            target.add(newListRectangle(i * 100, 5000, i * 100 + 50, 5050));
        target.appendCopiesOf(source);
        ASSERT_EQ(target.Count, held + 3);
        EXPECT_EQ(target.color, -1);
        // The copies keep the source order, so other is at held, shape at held + 1 and the line at
        // held + 2.
        auto *copy = dynamic_cast<StraightLine *>(target[held + 2]);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ends[0].object, target[held + 1]);
        EXPECT_EQ(copy->ends[0].linkIndex, 2);
        EXPECT_EQ(copy->ends[1].object, target[held]);
        EXPECT_EQ(copy->ends[1].linkIndex, 1);
        EXPECT_EQ(target[held + 1]->connectors, QList<DiagramObject *>{copy});
        EXPECT_EQ(copy->text, QStringLiteral("wire"));
        EXPECT_EQ(copy->link, 9);
        EXPECT_EQ(copy->bounds, line->bounds);
        // Unlike pasted objects, these copies arrive unselected.
        for (int i = held; i < target.Count; ++i)
            EXPECT_FALSE(target[i]->selected);
    }
    // The source is left as it was.
    EXPECT_EQ(line->ends[0].object, shape);
    // A copy wired to the source shape by mistake would appear here as a second connector.
    EXPECT_EQ(shape->connectors, QList<DiagramObject *>{line});
}

TEST(DiagramClipboard, CopyingOnlyTheLinePastesItUnjoined)
{
    DiagramLayer source;
    auto *shape = newListRectangle(0, 0, 1000, 1000);
    auto *line = createObject<StraightLine>();
    source.add(shape);
    source.add(line);
    line->connectEnd(1, shape, 0);
    // Only the line is copied. The stored position 0 of its shape would name the line itself in
    // the record, so the end has to come back unjoined.
    line->selected = true;
    MemoryStream clip;
    source.copySelection(clip);
    clip.setPosition(0);
    DiagramLayer target;
    target.pasteSelection(clip);
    ASSERT_EQ(target.Count, 1);
    EXPECT_FALSE(dynamic_cast<ConnectorBase *>(target[0])->isEndJoined(1));
}

TEST(DiagramPicking, TheRectangleIsClippedToTheImage)
{
    DiagramObjectList list;
    for (int i = 0; i < 3; ++i)
        list.add(newListRectangle(0, 0, 1, 1));
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, hitColor(1));
    // The second argument is a handle number: a pixel of a handle counts for its object just like
    // one of its body.
    image.setPixelColor(19, 19, hitColor(2, 4));
    // This rectangle lies wholly outside the image, so nothing is left after clipping and the
    // result is null.
    EXPECT_EQ(list.selectInHitBitmap(QRect(QPoint(30, 30), QPoint(40, 40)), image), nullptr);
    EXPECT_EQ(list.selectedCount(), 0);
    // A QRect built from two points includes both of them, so clipping leaves exactly the pixel
    // (0, 0), which belongs to object 1.
    EXPECT_EQ(list.selectInHitBitmap(QRect(QPoint(-10, -10), QPoint(0, 0)), image), list[1]);
    EXPECT_EQ(list.selectedCount(), 1);
    list.clearSelection();
    // Clipped to the whole image, the rectangle covers both marked pixels. Both objects are
    // selected but one is returned, the later in the list. Object 0 has no pixel and stays
    // unselected.
    EXPECT_EQ(list.selectInHitBitmap(QRect(QPoint(-5, -5), QPoint(30, 30)), image), list[2]);
    EXPECT_TRUE(list[1]->selected);
    EXPECT_FALSE(list[0]->selected);
}

TEST(DiagramPicking, EveryObjectIsFoundAtItsCentreAndItsHandles)
{
    DiagramLayer layer;
    // 500 design units to the pixel; objects well apart.
    layer.add(newListRectangle(20000, 20000, 80000, 60000));
    auto *ellipse = createObject<EllipseObject>();
    ellipse->bounds = {120000, 20000, 180000, 60000};
    layer.add(ellipse);
    auto *resistor = FlowchartObject::create(fkResistor);
    resistor->bounds = {220000, 20000, 260000, 90000};
    layer.add(resistor);
    auto *text = new TextObject(QStringLiteral("Label\\ntwo"));
    text->bounds = {20000, 120000, 90000, 160000};
    layer.add(text);
    auto *line = createObject<StraightLine>();
    line->bounds = {120000, 120000, 190000, 170000};
    layer.add(line);
    auto *elbow = createObject<ElbowLine>();
    elbow->bounds = {220000, 120000, 290000, 180000};
    layer.add(elbow);
    auto *curve = createObject<CurveLine>();
    curve->points = {{20000, 220000}, {50000, 260000}, {80000, 230000}, {110000, 280000}};
    // The points were set directly, so the bounds must be brought up to date before they are used.
    curve->updateBounds();
    layer.add(curve);
    // A text object without text must still be found at its centre.
    auto *empty = new TextObject;
    empty->bounds = {150000, 220000, 200000, 260000};
    layer.add(empty);
    // The handles checked below are drawn by drawSelection for selected objects.
    layer.selectAll();

    QImage canvasImage(800, 800, QImage::Format_ARGB32);
    canvasImage.fill(Qt::white);
    QImage hit(800, 800, QImage::Format_RGB32);
    hit.fill(Qt::white);
    DrawContext c;
    c.scaleX = c.scaleY = 1.0 / 500;
    c.font = QFont(QStringLiteral("Arial"), 8);
    {
        QPainter canvas(&canvasImage);
        // Joins the picking image to the context for as long as the scope lives, so both draw
        // calls have to come before its end and the reading after it.
        HitCanvasScope scope(c, hit);
        layer.draw(canvas, c);
        // Drawn after the objects, so a handle's colour replaces that of the body under it;
        // otherwise the corners would read as handle 0.
        layer.drawSelection(canvas, c);
    }
    auto at = [&](QPoint design) {
        const QPoint s = designToScreen(c, design);
        return decodeHitPixel(hit.pixel(s));
    };
    auto centre = [](const DesignRect &b) { return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2); };
    for (int i = 0; i < layer.Count; ++i) {
        DiagramObject *obj = layer[i];
        // On the curve between two of its points (which carry handles).
        const QPoint probe = obj == curve ? curve->screenPolyline(c)[48] : designToScreen(c, centre(obj->bounds));
        EXPECT_EQ(decodeHitPixel(hit.pixel(probe)).index, i) << obj->className();
        EXPECT_EQ(decodeHitPixel(hit.pixel(probe)).handle, 0) << obj->className();
        // Listed in handle order, since h + 1 is the expected number and 0 stands for the body. A
        // curve has one handle per point and a line one per end. Boxes have their four corners,
        // then the middles of the top, bottom, left and right edges, the numbering that moveHandle
        // uses.
        QList<QPoint> handles;
        const DesignRect &b = obj->bounds;
        if (obj == curve)
            handles = curve->points;
        else if (dynamic_cast<ConnectorBase *>(obj))
            handles = {QPoint(b.left, b.top), QPoint(b.right, b.bottom)};
        else
            handles = {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom},
                       {(b.left + b.right) / 2, b.top}, {(b.left + b.right) / 2, b.bottom},
                       {b.left, (b.top + b.bottom) / 2}, {b.right, (b.top + b.bottom) / 2}};
        for (int h = 0; h < handles.size(); ++h) {
            EXPECT_EQ(at(handles[h]).index, i) << obj->className() << " handle " << h;
            EXPECT_EQ(at(handles[h]).handle, h + 1) << obj->className() << " handle " << h;
        }
    }
    // Picking through the list finds every object from its centre too.
    layer.clearSelection();
    // The picking image still holds what was drawn earlier, so clearing the selection does not
    // affect it. QRect(s, s) covers a single pixel, as a plain click would.
    for (int i = 0; i < layer.Count; ++i) {
        const QPoint s = layer[i] == curve ? curve->screenPolyline(c)[48] : designToScreen(c, centre(layer[i]->bounds));
        EXPECT_EQ(layer.selectInHitBitmap(QRect(s, s), hit), layer[i]) << i;
    }
}
