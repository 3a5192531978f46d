// The colour picker's cells, layout, darkening, selection, hit test and keys.
#include <gtest/gtest.h>

#include <QMap>

#include "shell/color/color_picker_model.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Checks the picker's model without any widget: cell layout, colours, darkening, selection, hit
// testing, keys and hints. Cells form one list of 40 named swatches, 127 hexagons and 39 grey
// steps, and that order decides which cell wins when several match a colour or a point. Small
// lookup helpers find cells by kind, centre or row, so most tests avoid fixed hexagon indices.
// Tests usually build their own model, which starts at blackness 0 with the named White selected,
// and watch it through return values and the onChange and onSelected callbacks.
constexpr BgrColor pickerRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Scans in list order, so the result is where that kind's block begins; -1 means there is no such
// cell.
int firstOfKind(const ColorPickerModel &m, ColorCell::Kind kind)
{
    for (int i = 0; i < m.cells().size(); ++i)
        if (m.cells()[i].kind == kind)
            return i;
    return -1;
}

// The centre must match to the pixel, so a point merely inside a hexagon gives -1.
int hexagonAt(const ColorPickerModel &m, const QPoint &centre)
{
    for (int i = 0; i < m.cells().size(); ++i)
        if (m.cells()[i].kind == ColorCell::Hexagon && m.cells()[i].centre == centre)
            return i;
    return -1;
}

// Hexagon indices row by row (rows told apart by their centres' y).
QVector<QVector<int>> honeycombRows(const ColorPickerModel &m)
{
    // QMap iterates in ascending key order, so the rows come out top to bottom, and appending
    // keeps list order within each row.
    QMap<int, QVector<int>> byY;
    for (int i = 0; i < m.cells().size(); ++i)
        if (m.cells()[i].kind == ColorCell::Hexagon)
            byY[m.cells()[i].centre.y()].append(i);
    return byY.values().toVector();
}

// The seventh hexagon of the seventh row at the default size: that row starts at x 6 and its
// centres are 8 apart, so 6 + 6 * 8 = 54.
constexpr QPoint PickerCentreHexagon(54, 143);

} // namespace

TEST(ColorPickerModel, StandardLayout)
{
    ColorPickerModel m;
    // QRect built from two points includes both corners, so the box is 116 wide and 20 high.
    EXPECT_EQ(m.colorBox(), QRect(QPoint(2, 2), QPoint(117, 21)));
    // Swatch columns at 2 + Round(column * 14.5): halves go to the even neighbour.
    const int columns[8] = {2, 16, 31, 46, 60, 74, 89, 104};
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.cells()[i].kind, ColorCell::Named);
        // Eight swatches to a row and 14 pixels from row to row: swatch 39 is column 7 of row 4,
        // at x 104 and y 25 + 4 * 14 = 81.
        EXPECT_EQ(m.cells()[i].rect, QRect(columns[i % 8], 25 + (i / 8) * 14, 12, 12));
    }
    EXPECT_EQ(m.honeycombTop(), 101);
    // The honeycomb top is the y of the first row's centres, not the upper edge of its hexagons.
    EXPECT_EQ(m.cells()[40].centre, QPoint(30, 101));
    EXPECT_EQ(m.honeycombBottom(), 192);
    EXPECT_EQ(m.barLeft(), 110);
    EXPECT_EQ(m.barRight(), 115);
    EXPECT_EQ(m.barTop(), 101);
    EXPECT_EQ(m.barBottom(), 188);

    const int grey = firstOfKind(m, ColorCell::Grey);
    // The grey steps follow the 40 swatches and 127 hexagons, so they begin at index 167.
    EXPECT_EQ(grey, 40 + 127);
    EXPECT_EQ(m.cells().size() - grey, 39); // h = 116 div 3 = 38, h + 1 steps
    EXPECT_EQ(m.cells()[grey].rect, QRect(2, 193, 3, 15));
    EXPECT_EQ(m.cells()[grey].color, pickerRgb(255, 255, 255));
    // The last step starts at 2 + 38 * 3 = 116, directly after its neighbour, since the steps have
    // no gaps between them.
    EXPECT_EQ(m.cells().last().rect, QRect(2 + 38 * 3, 193, 3, 15));
    EXPECT_EQ(m.cells().last().color, pickerRgb(0, 0, 0));
}

TEST(ColorPickerModel, HoneycombRowsAndCornerColours)
{
    ColorPickerModel m;
    const auto rows = honeycombRows(m);
    // Fatal on purpose: the code below indexes 13 rows and would run out of range with fewer.
    ASSERT_EQ(rows.size(), 13);
    // Rows grow by one up to the middle and shrink again: twice 7 + 8 + 9 + 10 + 11 + 12 is 114,
    // and the middle 13 makes 127.
    const int lengths[13] = {7, 8, 9, 10, 11, 12, 13, 12, 11, 10, 9, 8, 7};
    int total = 0;
    for (int j = 0; j < 13; ++j) {
        EXPECT_EQ(rows[j].size(), lengths[j]) << "row " << j + 1;
        total += rows[j].size();
    }
    EXPECT_EQ(total, 127);
    EXPECT_EQ(m.cells()[rows[6].first()].centre, QPoint(6, 143));
    EXPECT_EQ(m.cells()[rows[12].first()].centre, QPoint(30, 185));

    // The six corners and the centre pin down the blend. Along the top row green falls from 255 to
    // 0 in six steps of 42.5 while blue stays at 255.
    struct Case {
        const char *what;
        int index;
        BgrColor color;
    } cases[] = {
        {"cyan top left", rows[0].first(), pickerRgb(0, 255, 255)},
        {"blue top right", rows[0].last(), pickerRgb(0, 0, 255)},
        {"green middle left", rows[6].first(), pickerRgb(0, 255, 0)},
        {"magenta middle right", rows[6].last(), pickerRgb(255, 0, 255)},
        {"white centre", rows[6][6], pickerRgb(255, 255, 255)},
        {"yellow bottom left", rows[12].first(), pickerRgb(255, 255, 0)},
        {"red bottom right", rows[12].last(), pickerRgb(255, 0, 0)},
        // Channels are truncated: 255 - 42.5 = 212.5 gives 212.
        {"second of the top row", rows[0][1], pickerRgb(0, 212, 255)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.cells()[c.index].color, c.color) << c.what;
    // Ties the fixed centre used by other tests to the row lookup, so a layout change shows up
    // here first.
    EXPECT_EQ(hexagonAt(m, PickerCentreHexagon), rows[6][6]);
}

// Above blackness 0 each channel c becomes c - Round(c * blackness / 100) + 1, with halves rounded
// to even. For example 200 at 50 gives 200 - 100 + 1 = 101. At blackness 0 the colour is returned
// untouched, without the added one.
TEST(ColorPickerModel, Darkening)
{
    struct Case {
        BgrColor color;
        int blackness;
        BgrColor expected;
    } cases[] = {
        {pickerRgb(255, 255, 255), 100, pickerRgb(1, 1, 1)},
        {pickerRgb(0, 0, 0), 100, pickerRgb(1, 1, 1)},
        {pickerRgb(18, 52, 86), 0, pickerRgb(18, 52, 86)},
        {pickerRgb(0, 0, 0), 1, pickerRgb(1, 1, 1)},          // a dark channel comes out one higher
        {pickerRgb(255, 0, 0), 1, pickerRgb(253, 1, 1)},      // 255 - Round(2.55) + 1
        {pickerRgb(50, 150, 250), 1, pickerRgb(51, 149, 249)}, // Round(0.5) = 0, Round(1.5) = 2, Round(2.5) = 2
        {pickerRgb(200, 100, 0), 50, pickerRgb(101, 51, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorPickerModel::darken(c.color, c.blackness), c.expected)
            << std::hex << c.color << " at " << std::dec << c.blackness;
}

TEST(ColorPickerModel, BlacknessDarkensOnlyHexagons)
{
    ColorPickerModel m;
    int changes = 0;
    m.onChange = [&] { ++changes; };
    EXPECT_TRUE(m.setBlackness(100));
    EXPECT_EQ(changes, 1);
    // Swatches and grey steps keep their own colour at full blackness; only hexagons go through
    // darken.
    for (int i = 0; i < m.cells().size(); ++i) {
        if (m.cells()[i].kind == ColorCell::Hexagon)
            EXPECT_EQ(m.shownColor(i), pickerRgb(1, 1, 1)) << i;
        else
            EXPECT_EQ(m.shownColor(i), m.cells()[i].color) << i;
    }
    // The named "White" is selected: its colour does not darken.
    EXPECT_EQ(m.color(), clWhite);
    // Setting the present value and setting one past 100 are both refused with false. The second
    // is not clamped, and neither calls onChange.
    EXPECT_FALSE(m.setBlackness(100));
    EXPECT_FALSE(m.setBlackness(101));
    EXPECT_EQ(m.blackness(), 100);
    EXPECT_EQ(changes, 1);

    // Back to zero first, so the centre hexagon is plain white when it is selected and then
    // darkens as the selected cell.
    m.setBlackness(0);
    m.selectCell(hexagonAt(m, PickerCentreHexagon));
    m.setBlackness(50);
    EXPECT_EQ(m.color(), pickerRgb(128, 128, 128)); // 255 - Round(127.5) + 1
}

// setColor selects the first match in list order and also marks one cell per kind, held in the
// order named, hexagon, grey, with -1 for a kind that has no match.
TEST(ColorPickerModel, WritingColorSelectsFirstMatchAndMarksLastOfEachKind)
{
    ColorPickerModel m;
    const int centre = hexagonAt(m, PickerCentreHexagon);
    const int firstGrey = firstOfKind(m, ColorCell::Grey);

    // Moves the selection off White, where it starts, so that finding 39 afterwards proves
    // setColor did it.
    m.selectCell(5);
    m.setColor(clWhite);
    EXPECT_EQ(m.selectedIndex(), 39);
    EXPECT_EQ(m.cells()[39].name, "White");
    EXPECT_EQ(m.markedCells(), (std::array<int, 3>{39, centre, firstGrey}));

    // Pink is clFuchsia; the magenta end of the middle row matches too, no grey does.
    m.setColor(clFuchsia);
    EXPECT_EQ(m.selectedIndex(), 24);
    EXPECT_EQ(m.cells()[24].name, "Pink");
    const auto rows = honeycombRows(m);
    EXPECT_EQ(m.markedCells(), (std::array<int, 3>{24, rows[6].last(), -1}));

    // A colour outside the palette: nothing selected, white as current colour.
    m.setColor(pickerRgb(18, 52, 87));
    EXPECT_EQ(m.selectedIndex(), -1);
    EXPECT_EQ(m.color(), clWhite);
    EXPECT_EQ(m.hexText(), "Hex: FFFFFF");
    // With no match the marks follow the white fallback colour, so cells are marked although none
    // is selected.
    EXPECT_EQ(m.markedCells(), (std::array<int, 3>{39, centre, firstGrey}));

    // A darkened hexagon is found by its shown colour, before the grey step of that colour.
    m.setBlackness(40);
    // At blackness 40 the white centre shows 255 - 102 + 1 = 154, which is 9A in hex.
    m.setColor(pickerRgb(154, 154, 154));
    EXPECT_EQ(m.selectedIndex(), centre);
    EXPECT_EQ(m.hexText(), "Hex: 9A9A9A");
}

// The selection is looked up again by colour after a resize, not kept by index. A selected white
// hexagon therefore becomes the White swatch, while cell 1 finds itself again because no earlier
// cell has its colour.
TEST(ColorPickerModel, ResizeKeepsTheSelectionByColour)
{
    ColorPickerModel m;
    m.selectCell(hexagonAt(m, PickerCentreHexagon));
    m.setSize(121, 217);
    // White again, and the first white in list order is the named swatch.
    EXPECT_EQ(m.selectedIndex(), 39);
    EXPECT_EQ(m.barLeft(), 111);
    m.selectCell(1);
    m.setSize(120, 210);
    EXPECT_EQ(m.selectedIndex(), 1);
}

TEST(ColorPickerModel, HitTest)
{
    ColorPickerModel m;
    const auto rows = honeycombRows(m);
    // Swatch 0 covers x 2 to 13 and y 25 to 36 with both ends included, so (13, 36) still hits and
    // x 14 falls in the gap before swatch 1 at 16.
    struct Case {
        QPoint at;
        int expected;
    } cases[] = {
        {QPoint(2, 25), 0},
        {QPoint(13, 36), 0},
        {QPoint(14, 25), -1}, // between swatches 0 and 1
        {QPoint(16, 25), 1},
        {QPoint(104, 81), 39},
        {PickerCentreHexagon, rows[6][6]},
        {QPoint(30, 101), rows[0][0]},
        // Enlarged hexagons overlap their neighbours: the first in list order wins.
        {QPoint(34, 101), rows[0][0]},
        {QPoint(36, 101), rows[0][1]},
        {QPoint(2, 193), 40 + 127},
        {QPoint(0, 0), -1},
        {QPoint(112, 150), -1}, // the blackness bar is no cell
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.hitTest(c.at), c.expected) << c.at.x() << "," << c.at.y();
}

// The bar runs from 101 to 188. A press divides the offset by the full 87, a drag by 78, so a drag
// reaches 100 already at 179.
TEST(ColorPickerModel, BlacknessBarPressMapsFullHeightDragLessNine)
{
    ColorPickerModel m;
    m.mousePress(QPoint(112, 188), false);
    EXPECT_EQ(m.blackness(), 100);
    EXPECT_TRUE(m.dragging());
    m.mouseMove(QPoint(112, 179));
    EXPECT_EQ(m.blackness(), 100);
    m.mouseMove(QPoint(112, 178));
    EXPECT_EQ(m.blackness(), 99); // mulDiv(100, 77, 78)
    // Above the bar top the offset is negative, and the result stops at 0.
    m.mouseMove(QPoint(112, 50));
    EXPECT_EQ(m.blackness(), 0);
    m.mouseRelease();
    // After the release the model is no longer dragging, so a move that would have given 100
    // changes nothing.
    m.mouseMove(QPoint(112, 188));
    EXPECT_EQ(m.blackness(), 0);

    // The bar's right edge is 115, so 118 is the last x that still starts a drag. The offset 43 of
    // 87 gives 49.4, rounded to 49.
    m.mousePress(QPoint(118, 144), false); // within 3 pixels of the bar
    EXPECT_EQ(m.blackness(), 49);          // mulDiv(100, 43, 87)
    m.mouseRelease();
    m.mousePress(QPoint(119, 144), false); // too far right
    EXPECT_FALSE(m.dragging());
    EXPECT_EQ(m.blackness(), 49);
}

// The second argument of mousePress marks a double click. A press on the box confirms at once, a
// single press on a cell only selects, and a double one selects and confirms.
TEST(ColorPickerModel, ConfirmingByBoxDoubleClickAndEnter)
{
    ColorPickerModel m;
    int confirmed = 0;
    m.onSelected = [&] { ++confirmed; };
    m.mousePress(QPoint(60, 10), false);
    EXPECT_EQ(confirmed, 1);
    m.mousePress(QPoint(2, 25), false);
    EXPECT_EQ(m.selectedIndex(), 0);
    EXPECT_EQ(confirmed, 1);
    m.mousePress(QPoint(16, 25), true);
    EXPECT_EQ(m.selectedIndex(), 1);
    EXPECT_EQ(confirmed, 2);
    m.keyPress(ColorPickerModel::KeyEnter, false);
    // Ctrl makes no difference to Enter; each of the two calls confirms once, taking the count
    // from 2 to 4.
    m.keyPress(ColorPickerModel::KeyEnter, true);
    EXPECT_EQ(confirmed, 4);
    // Nothing selected: Enter does nothing.
    m.setColor(pickerRgb(1, 2, 3));
    EXPECT_FALSE(m.keyPress(ColorPickerModel::KeyEnter, false));
    EXPECT_FALSE(m.keyPress(ColorPickerModel::KeyEnter, true));
    EXPECT_EQ(confirmed, 4);
}

TEST(ColorPickerModel, Keys)
{
    using K = ColorPickerModel;
    ColorPickerModel m;
    // The list boundaries: 40 swatches end at 39, and 127 hexagons fill 40 to 166.
    const int firstHex = 40, lastHex = 166, firstGrey = 167, lastGrey = m.cells().size() - 1;
    // Up and Down move by eight within the swatches and do nothing elsewhere. Left and Right step
    // through the whole list and wrap around. Ctrl+Right jumps to the first cell of the next kind
    // and Ctrl+Left to the last cell of the previous one. With nothing selected only the Ctrl
    // jumps act, going to cell 0 for Left and to the last cell for Right.
    struct Case {
        int from; // -1: nothing selected
        ColorPickerModel::Key key;
        bool ctrl;
        int expected;
    } cases[] = {
        {0, K::KeyUp, false, 0},
        {7, K::KeyUp, false, 7},
        {8, K::KeyUp, false, 0},
        {32, K::KeyDown, false, 32},
        {39, K::KeyDown, false, 39},
        {31, K::KeyDown, false, 39},
        {firstHex, K::KeyUp, false, firstHex},
        {firstGrey, K::KeyDown, false, firstGrey},
        {0, K::KeyLeft, false, lastGrey},
        {lastGrey, K::KeyRight, false, 0},
        {39, K::KeyRight, false, firstHex},
        {5, K::KeyRight, true, firstHex},
        {firstHex + 3, K::KeyRight, true, firstGrey},
        {firstGrey + 3, K::KeyRight, true, 0},
        {5, K::KeyLeft, true, lastGrey},
        {firstHex + 3, K::KeyLeft, true, 39},
        {firstGrey + 3, K::KeyLeft, true, lastHex},
        {-1, K::KeyLeft, true, 0},
        {-1, K::KeyRight, true, lastGrey},
        {-1, K::KeyLeft, false, -1},
        {-1, K::KeyDown, false, -1},
    };
    for (const Case &c : cases) {
        // Writing a colour outside the palette is how a case starts with nothing selected.
        if (c.from < 0)
            m.setColor(pickerRgb(1, 2, 3));
        else
            m.selectCell(c.from);
        m.keyPress(c.key, c.ctrl);
        EXPECT_EQ(m.selectedIndex(), c.expected) << "from " << c.from << " key " << c.key << " ctrl " << c.ctrl;
    }
}

// With Ctrl, Up lowers and Down raises the blackness by one. At 0 or 100 the key returns false and
// onChange stays silent.
TEST(ColorPickerModel, BlacknessKeysStopAtTheEnds)
{
    ColorPickerModel m;
    int changes = 0;
    m.onChange = [&] { ++changes; };
    EXPECT_FALSE(m.keyPress(ColorPickerModel::KeyUp, true));
    EXPECT_EQ(m.blackness(), 0);
    EXPECT_TRUE(m.keyPress(ColorPickerModel::KeyDown, true));
    EXPECT_EQ(m.blackness(), 1);
    m.setBlackness(100);
    // setBlackness(100) was itself counted, so the counter restarts before the refused key.
    changes = 0;
    EXPECT_FALSE(m.keyPress(ColorPickerModel::KeyDown, true));
    EXPECT_EQ(m.blackness(), 100);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(m.keyPress(ColorPickerModel::KeyUp, true));
    EXPECT_EQ(m.blackness(), 99);
}

TEST(ColorPickerModel, Hints)
{
    ColorPickerModel m;
    const auto rows = honeycombRows(m);
    // An output of hintText, set on both hits and misses. The fixed-size (5, 40) below lies in
    // swatch 8, the start of the second row.
    bool found = false;
    EXPECT_EQ(m.hintText(QPoint(5, 28), found), "Name: Black\nRGB (0, 0, 0)\nHTML: #000000");
    EXPECT_TRUE(found);
    EXPECT_EQ(m.hintText(QPoint(5, 40), found), "Name: Dark Red\nRGB (128, 0, 0)\nHTML: #800000");
    // Hexagons have no name, so the hint starts with the RGB line; 212 is D4 in hex.
    EXPECT_EQ(m.hintText(m.cells()[rows[0][1]].centre, found), "RGB (0, 212, 255)\nHTML: #00D4FF");
    m.setBlackness(37);
    // The bar counts as found although hitTest returns -1 there, so a hint does not imply a cell.
    EXPECT_EQ(m.hintText(QPoint(112, 120), found), "Blackness 37%");
    EXPECT_TRUE(found);
    EXPECT_EQ(m.hintText(QPoint(1, 1), found), QString());
    EXPECT_FALSE(found);
}
