// The table dialog's values: their settings section, the OK rules, the
// preview's colour picks and what a new or edited table gets.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/richtext/rich_test_documents.h"
#include "richtext/tables/table_properties.h"

using namespace zorvo;

using namespace richtest;

namespace {

TEST(TableProperties, WithoutTheSectionTheDefaultsHold)
{
    // The braces matter: IniFile ini(QString()) would declare a function instead of an object.
    IniFile ini(QString{});
    ini.setText("[Other]\nx=1\n");
    TableProperties p;
    p.load(ini);
    EXPECT_EQ(p.columns, 5);
    EXPECT_EQ(p.rows, 7);
    EXPECT_EQ(p.borderColor, clRed);
    EXPECT_EQ(p.borderWidthIndex, 2);
    // A negative width is a percentage, here 33 %; a positive one is in pixels.
    EXPECT_EQ(p.tableWidth, -33);
    EXPECT_EQ(p.horizontalAlign, 1);
    EXPECT_EQ(p.verticalAlign, 1);
    EXPECT_TRUE(p.repeatTopRow);
    EXPECT_EQ(p.bodyColor, clNone);
}

TEST(TableProperties, TheSectionRoundTripsAndIsWrittenAfresh)
{
    TableProperties p;
    // The counts, width, alignments and border values differ from the defaults checked above, so
    // one that save() or load() left out would come back as its default.
    p.columns = 3;
    p.rows = 12;
    p.borderColor = clBlue;
    p.borderWidthIndex = 3;
    p.tableWidth = 480;
    p.topColor = clYellow;
    p.cornerColor = clGreen;
    p.leftColor = clAqua;
    p.bodyColor = clWhite;
    p.horizontalAlign = 2;
    p.verticalAlign = 0;
    p.repeatTopRow = false;
    IniFile ini(QString{});
    // A leftover key that save() does not write: its absence afterwards shows that the old section
    // is dropped rather than added to.
    ini.setText("[Table Properties]\nold key=5\n");
    p.save(ini);
    EXPECT_FALSE(ini.valueExists(TableProperties::Section, "old key"));
    // The fallback 0 differs from the saved 3 and 480, so a missing key cannot pass.
    EXPECT_EQ(ini.readInteger(TableProperties::Section, "ncol", 0), 3);
    EXPECT_EQ(ini.readInteger(TableProperties::Section, "tw", 0), 480);
    TableProperties back;
    back.load(ini);
    EXPECT_EQ(back.columns, 3);
    EXPECT_EQ(back.rows, 12);
    EXPECT_EQ(back.borderColor, clBlue);
    EXPECT_EQ(back.borderWidthIndex, 3);
    EXPECT_EQ(back.tableWidth, 480);
    EXPECT_EQ(back.topColor, clYellow);
    EXPECT_EQ(back.cornerColor, clGreen);
    EXPECT_EQ(back.leftColor, clAqua);
    EXPECT_EQ(back.bodyColor, clWhite);
    EXPECT_EQ(back.horizontalAlign, 2);
    EXPECT_EQ(back.verticalAlign, 0);
    EXPECT_FALSE(back.repeatTopRow);
}

TEST(TableProperties, DamagedSettingsStayWithinBounds)
{
    IniFile ini(QString{});
    // Each number lies outside its range and is moved to the nearest bound instead of being
    // replaced by the default: 0 columns become 1, line index 9 becomes 3, alignment -4 becomes 0
    // and a width of 500 % becomes 100 %.
    ini.setText("[Table Properties]\nncol=0\nnrow=99999999\nlw=9\nc_a=-4\ntw=-500\n");
    TableProperties p;
    p.load(ini);
    EXPECT_EQ(p.columns, 1);
    EXPECT_EQ(p.rows, TableProperties::MaxRows);
    EXPECT_EQ(p.borderWidthIndex, 3);
    EXPECT_EQ(p.horizontalAlign, 0);
    EXPECT_EQ(p.tableWidth, -100);
}

TEST(TableProperties, OkTakesCountsAndWidthAsTyped)
{
    struct Case {
        const char *columns, *rows, *width;
        bool percent;
        int wantColumns, wantRows, wantWidth;
    } cases[] = {
        {"4", "9", "50", true, 4, 9, -50},
        {"x", "", "abc", false, 5, 5, 200}, // not numbers
        {"0", "-3", "250", true, 1, 1, -100}, // at least one row and column; "%" at most 100
        {"3", "3", "-640", false, 3, 3, 640},  // made positive
        {"100000", "100000", "99999999", false, TableProperties::MaxColumns, TableProperties::MaxRows,
         TableProperties::MaxPixelWidth},
    };
    for (const Case &k : cases) {
        TableProperties p;
        // Passing the object's own preview leaves the colours out of play. Text that is no number
        // falls back to 5 columns, 5 rows and a width of 200, not to the values of a new object,
        // which has 7 rows.
        p.accept(k.columns, k.rows, k.width, k.percent, p.preview());
        EXPECT_EQ(p.columns, k.wantColumns) << k.columns;
        EXPECT_EQ(p.rows, k.wantRows) << k.rows;
        EXPECT_EQ(p.tableWidth, k.wantWidth) << k.width;
    }
}

TEST(TableProperties, PreviewPicksPaintTheirPartsAndOkReadsThemBack)
{
    TablePreview p;
    p.paint(TablePreview::Pick::All, clNone);
    EXPECT_EQ(TablePreview::pickAt(0, 0), TablePreview::Pick::Corner);
    EXPECT_EQ(TablePreview::pickAt(0, 2), TablePreview::Pick::Top);
    EXPECT_EQ(TablePreview::pickAt(2, 0), TablePreview::Pick::Left);
    EXPECT_EQ(TablePreview::pickAt(1, 1), TablePreview::Pick::All);
    EXPECT_EQ(TablePreview::pickAt(2, 3), TablePreview::Pick::Body);
    EXPECT_EQ(TablePreview::pickAt(0, 3), TablePreview::Pick::ColumnCount);
    EXPECT_EQ(TablePreview::pickAt(3, 0), TablePreview::Pick::RowCount);
    // The order counts: All covers the other parts, so painting it last would wipe out Corner and
    // Top.
    p.paint(TablePreview::Pick::All, clSilver);
    p.paint(TablePreview::Pick::Corner, clRed);
    p.paint(TablePreview::Pick::Top, clBlue);
    TableProperties v;
    v.accept("5", "7", "33", true, p);
    EXPECT_EQ(v.cornerColor, clRed);
    EXPECT_EQ(v.topColor, clBlue);
    // Left was not painted by itself: picking Corner coloured the first column as well.
    EXPECT_EQ(v.leftColor, clRed);
    EXPECT_EQ(v.bodyColor, clSilver);
    v.dialogColor = clWhite;
    EXPECT_EQ(v.stored(clWhite), clNone); // the page colour is "none"
    EXPECT_EQ(v.stored(clBlue), clBlue);
}

TEST(TableProperties, TheDefaultsMakeASevenByFiveTableWithRedLinesOfTwo)
{
    TableProperties p;
    p.dialogColor = clWhite;
    const RichTable t = p.newTable();
    EXPECT_EQ(t.rows, 7);
    EXPECT_EQ(t.columns, 5);
    EXPECT_EQ(t.bestWidth, -33);
    EXPECT_EQ(t.borderColor, clRed);
    EXPECT_EQ(t.cellBorderWidth, 2);
    EXPECT_EQ(t.borderWidth, 0);
    EXPECT_EQ(t.headingRows, 1);
    EXPECT_EQ(t.cellPadding, 5);
    EXPECT_EQ(t.cellSpacing, 0);
    // The page colour goes to the table as a whole, while the cells stay without a colour of their
    // own.
    EXPECT_EQ(t.color, clWhite);
    // 7 rows by 5 columns. The ASSERT stops here on a wrong count, before single cells are looked
    // up and dereferenced.
    ASSERT_EQ(t.cells.size(), 35u);
    for (const RichCell &c : t.cells) {
        EXPECT_EQ(c.color, clNone);
        EXPECT_EQ(c.vAlign, RichCellAlign::Middle);
        EXPECT_EQ(c.bestWidth, 100);
        ASSERT_EQ(c.items.size(), 1u);
        EXPECT_EQ(c.items[0].paraStyle, 2); // centred
    }
    // A full grid: the first row and column close the outer edges.
    EXPECT_EQ(t.cellAt(0, 0)->visibleBorders, RichCellBorder::All);
    EXPECT_EQ(t.cellAt(0, 3)->visibleBorders, RichCellBorder::Top | RichCellBorder::Right | RichCellBorder::Bottom);
    EXPECT_EQ(t.cellAt(4, 0)->visibleBorders, RichCellBorder::Left | RichCellBorder::Right | RichCellBorder::Bottom);
    EXPECT_EQ(t.cellAt(4, 4)->visibleBorders, RichCellBorder::Right | RichCellBorder::Bottom);
}

TEST(TableProperties, BorderWidthsColoursAndOnlyTopBorder)
{
    TableProperties p;
    p.rows = 3;
    p.columns = 1;
    p.borderWidthIndex = 3;
    p.onlyTopBorder = true;
    p.cornerColor = clRed;
    p.leftColor = clBlue;
    p.bodyColor = clYellow;
    const RichTable t = p.newTable();
    EXPECT_EQ(t.cellBorderWidth, 4);
    EXPECT_EQ(t.cellAt(0, 0)->color, clRed);
    // In a single column the cells below the corner count as the left part, so this one is blue
    // and not the yellow of the body.
    EXPECT_EQ(t.cellAt(2, 0)->color, clBlue);
    EXPECT_EQ(t.cellAt(0, 0)->bestWidth, -100); // one cell a row: the whole width
    EXPECT_EQ(t.cellAt(0, 0)->visibleBorders, RichCellBorder::All);
    EXPECT_EQ(t.cellAt(1, 0)->visibleBorders, 0);
    // The two conversions must undo each other at all four indexes, or a table opened for editing
    // would show another line width than it has.
    for (int index : {0, 1, 2, 3})
        EXPECT_EQ(TableProperties::borderIndexFor(TableProperties::borderWidthFor(index)), index);
}

TEST(TableProperties, EditingTakesTheTablesValuesBack)
{
    TableProperties made;
    made.columns = 3;
    made.rows = 2;
    made.tableWidth = 300;
    made.borderWidthIndex = 1;
    made.cornerColor = clRed;
    made.topColor = clBlue;
    made.bodyColor = clYellow;
    made.horizontalAlign = 2;
    made.verticalAlign = 2;
    made.repeatTopRow = false;
    const RichTable t = made.newTable();
    TableProperties back;
    // 999 stands for the table's present width, used only when the table sets none itself. Here
    // its own 300 wins.
    EXPECT_TRUE(back.takeFrom(t, 999));
    EXPECT_EQ(back.columns, 3);
    EXPECT_EQ(back.rows, 2);
    EXPECT_EQ(back.tableWidth, 300);
    EXPECT_EQ(back.borderWidthIndex, 1);
    EXPECT_EQ(back.cornerColor, clRed);
    EXPECT_EQ(back.topColor, clBlue);
    // made left this one unset; it comes back as the red of the corner.
    EXPECT_EQ(back.leftColor, clRed);
    EXPECT_EQ(back.bodyColor, clYellow);
    EXPECT_EQ(back.horizontalAlign, 2);
    EXPECT_EQ(back.verticalAlign, 2);
    EXPECT_FALSE(back.repeatTopRow);

    RichTable automatic = t;
    // 0 means no width of its own, so the 640 passed in below is taken over as pixels.
    automatic.bestWidth = 0;
    back.takeFrom(automatic, 640);
    EXPECT_EQ(back.tableWidth, 640); // its present width
}

TEST(TableProperties, AMergedTableGetsOnlyTheTableLevelValues)
{
    RichItem item = mergedTable();
    RichTable t = *item.table;
    const RichTable before = t;
    TableProperties p;
    // The false reports merged cells. The call comes first because takeFrom() fills p from the
    // table and would overwrite the values set below.
    EXPECT_FALSE(p.takeFrom(t, 500));
    p.cornerColor = clRed;
    p.bodyColor = clBlue;
    p.borderWidthIndex = 3;
    p.tableWidth = -60;
    p.borderColor = clGreen;
    p.verticalAlign = 0;
    p.repeatTopRow = true;
    p.dialogColor = clWhite;
    p.applyTo(t);
    EXPECT_EQ(t.bestWidth, -60);
    EXPECT_EQ(t.borderColor, clGreen);
    EXPECT_EQ(t.color, clWhite);
    EXPECT_EQ(t.headingRows, 1);
    EXPECT_EQ(t.cellPadding, 5);
    EXPECT_EQ(t.cellBorderWidth, 1); // the lines its own border of 1 gave
    ASSERT_EQ(t.cells.size(), before.cells.size());
    // Cell colours, lines and content must be as before although p asks for red, blue and line
    // index 3. Vertical alignment is the one cell value in this loop that does get through.
    for (size_t i = 0; i < t.cells.size(); ++i) {
        EXPECT_EQ(t.cells[i].color, before.cells[i].color);
        EXPECT_EQ(t.cells[i].visibleBorders, before.cells[i].visibleBorders);
        EXPECT_EQ(t.cells[i].items, before.cells[i].items);
        EXPECT_EQ(t.cells[i].vAlign, RichCellAlign::Top); // the first cell's differed: all change
    }
}

} // namespace
