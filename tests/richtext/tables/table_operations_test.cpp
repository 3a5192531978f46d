// The table menu's changes to a table's shape: each on a 3 x 3 table,
// checked against the shape it should leave and undone in one step.
#include <QApplication>
#include <QTextDocument>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

#include "tests/richtext/rich_test_documents.h"
#include "richtext/model/rich_document.h"
#include "richtext/tables/table_operations.h"

using namespace zorvo;

using namespace richtest;
namespace ops = TableOperations;

namespace {

// "a,b,c|d,e,f|g,h,i": the cells that start in each row, with their
// paragraphs joined by "/", "-" for an empty cell and ":RxC" for a span.
std::string shapeOf(const RichDocument &doc)
{
    const RichItemList items = doc.items();
    for (const RichItem &item : items) {
        if (!item.table)
            continue;
        const RichTable &t = *item.table;
        QStringList rows;
        for (int r = 0; r < t.rows; ++r) {
            QStringList cells;
            // A cell is listed in the row where it starts, and nowhere else. A 2 x 2 cell at the
            // top left thus leaves "f" alone in the second row: "A:2x2,c|f|g,h,i".
            for (const RichCell &c : t.cells) {
                if (c.row != r)
                    continue;
                QStringList paras;
                for (const RichItem &i : c.items)
                    if (i.isText())
                        paras << i.text;
                QString text = paras.join('/');
                // A cell without text items and one with a single empty paragraph both end up as
                // "-".
                if (text.isEmpty())
                    text = "-";
                if (c.rowSpan > 1 || c.columnSpan > 1)
                    text += QString(":%1x%2").arg(c.rowSpan).arg(c.columnSpan);
                cells << text;
            }
            rows << cells.join(',');
        }
        return rows.join('|').toStdString();
    }
    return "no table";
}

struct Operation {
    const char *name;
    bool merged;             // the table starts with a 2 x 2 cell "A" at the top left
    int r0, c0, r1, c1;      // the selection: from cell (r0, c0) to cell (r1, c1)
    std::function<bool(QTextCursor &)> run;
    // The shape afterwards. Writing the starting shape here means that the operation must refuse
    // and return false.
    const char *expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Operation; without it a failure would print the raw bytes of the struct.
void PrintTo(const Operation &op, std::ostream *os)
{
    *os << op.name;
}

// Serves both the table of operations and the TEST_F cases below. Those have no parameter, so they
// pass their own flag to fill() and must not call GetParam().
class TableOperationsTest : public ::testing::TestWithParam<Operation>
{
protected:
    RichDocument doc;

    void fill(bool merged)
    {
        std::vector<RichCell> cells;
        if (merged) {
            // Six cells fill the nine places: "A" covers (0, 1), (1, 0) and (1, 1), which
            // therefore get no cell of their own.
            cells = {cell(0, 0, {para("A")}, 2, 2), cell(0, 2, {para("c")}), cell(1, 2, {para("f")}),
                     cell(2, 0, {para("g")}),       cell(2, 1, {para("h")}), cell(2, 2, {para("i")})};
        } else {
            const QString names = "abcdefghi";
            // Index to place: i = 5 gives row 5 / 3 = 1, column 5 % 3 = 2 and the letter "f".
            for (int i = 0; i < 9; ++i)
                cells.push_back(cell(i / 3, i % 3, {para(names.mid(i, 1))}));
        }
        doc.setItems({para("before"), table(3, 3, cells), para("after")});
        // Filling must not count as an undo step, or the check that nothing is left to undo would
        // fail after a correct operation.
        doc.textDocument()->clearUndoRedoStacks();
    }
    QTextTable *firstTable() const
    {
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            if (QTextTable *t = QTextCursor(b).currentTable())
                return t;
        return nullptr;
    }
    QTextCursor selection(int r0, int c0, int r1, int c1) const
    {
        QTextTable *t = firstTable();
        QTextCursor c = t->cellAt(r0, c0).firstCursorPosition();
        // With both corners in the same cell the cursor stays a plain caret. Otherwise it runs
        // from the start of the first cell to the end of the last.
        if (r0 != r1 || c0 != c1)
            c.setPosition(t->cellAt(r1, c1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return c;
    }
};

TEST_P(TableOperationsTest, GivesTheShapeAndUndoesInOneStep)
{
    const Operation &op = GetParam();
    fill(op.merged);
    const std::string before = shapeOf(doc);
    const RichItemList itemsBefore = doc.items();
    QTextCursor cursor = selection(op.r0, op.c0, op.r1, op.c1);
    // Derived from the case itself: for InsertNoRows the expected shape equals the starting one,
    // so run() must return false and the undo checks are skipped.
    const bool changes = std::string(op.expected) != before;
    EXPECT_EQ(op.run(cursor), changes);
    EXPECT_EQ(shapeOf(doc), op.expected);
    if (changes) {
        EXPECT_EQ(doc.items().front(), para("before")); // the text around stays
        EXPECT_EQ(doc.items().back().text, QString("after"));
        // and nothing is added to it: a table has only the gap Qt keeps before it.
        if (std::string(op.expected) != "no table")
            EXPECT_EQ(doc.items().size(), 3u);
        // A single undo() has to restore everything; the empty undo stack afterwards proves that
        // the operation was recorded as one step.
        doc.textDocument()->undo();
        EXPECT_EQ(shapeOf(doc), before);
        EXPECT_EQ(doc.items(), itemsBefore);
        EXPECT_FALSE(doc.textDocument()->isUndoAvailable());
    }
}

// New rows and columns go beside the whole selection: below "A", which covers rows 0 and 1, the
// new row becomes row 2. Merging joins the texts of a row with blanks and gives each row its own
// paragraph, "a b/d e". Splitting "e" into three columns adds two to the table, and the cells
// above and below it grow to "b:1x3" and "h:1x3". A merged cell uses up its own width first, so
// "A" split in two adds no column.
const Operation Operations[] = {
    {"InsertTwoRowsAbove", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::insertRows(c, true, 2); },
     "a,b,c|-,-,-|-,-,-|d,e,f|g,h,i"},
    {"InsertRowBelowASelection", false, 0, 1, 1, 1, [](QTextCursor &c) { return ops::insertRows(c, false, 1); },
     "a,b,c|d,e,f|-,-,-|g,h,i"},
    {"InsertRowBelowAMergedCell", true, 0, 0, 0, 0, [](QTextCursor &c) { return ops::insertRows(c, false, 1); },
     "A:2x2,c|f|-,-,-|g,h,i"},
    {"InsertTwoColumnsLeft", false, 0, 1, 0, 1, [](QTextCursor &c) { return ops::insertColumns(c, true, 2); },
     "a,-,-,b,c|d,-,-,e,f|g,-,-,h,i"},
    {"InsertColumnRight", false, 2, 1, 2, 1, [](QTextCursor &c) { return ops::insertColumns(c, false, 1); },
     "a,b,-,c|d,e,-,f|g,h,-,i"},
    {"InsertNoRows", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::insertRows(c, true, 0); },
     "a,b,c|d,e,f|g,h,i"},
    {"DeleteAllRowsDeletesTheTable", false, 0, 1, 2, 1, [](QTextCursor &c) { return ops::deleteRows(c); },
     "no table"},
    {"DeleteOneRow", false, 1, 2, 1, 2, [](QTextCursor &c) { return ops::deleteRows(c); }, "a,b,c|g,h,i"},
    {"DeleteTheFirstRow", false, 0, 1, 0, 1, [](QTextCursor &c) { return ops::deleteRows(c); }, "d,e,f|g,h,i"},
    {"DeleteAllColumnsDeletesTheTable", false, 1, 0, 1, 2, [](QTextCursor &c) { return ops::deleteColumns(c); },
     "no table"},
    {"DeleteFirstColumn", false, 0, 0, 1, 0, [](QTextCursor &c) { return ops::deleteColumns(c); },
     "b,c|e,f|h,i"},
    {"DeleteTable", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::deleteTable(c); }, "no table"},
    {"MergeTwoByTwo", false, 0, 0, 1, 1, [](QTextCursor &c) { return ops::mergeCells(c); },
     "a b/d e:2x2,c|f|g,h,i"},
    {"MergeAWholeRowRemovesTheEmptyColumns", false, 0, 0, 0, 2, [](QTextCursor &c) { return ops::mergeCells(c); },
     "a b c:1x3|d,e,f|g,h,i"},
    {"MergeTwoWholeRowsLeavesOneRow", false, 0, 0, 1, 2, [](QTextCursor &c) { return ops::mergeCells(c); },
     "a b c/d e f:1x3|g,h,i"},
    {"MergeOneCellDoesNothing", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::mergeCells(c); },
     "a,b,c|d,e,f|g,h,i"},
    {"UnmergeBoth", true, 0, 0, 0, 0, [](QTextCursor &c) { return ops::unmergeCells(c, ops::UnmergeBoth); },
     "A,-,c|-,-,f|g,h,i"},
    {"UnmergeRows", true, 0, 0, 0, 0, [](QTextCursor &c) { return ops::unmergeCells(c, ops::UnmergeRows); },
     "A:1x2,c|-:1x2,f|g,h,i"},
    {"UnmergeColumns", true, 0, 0, 0, 0,
     [](QTextCursor &c) { return ops::unmergeCells(c, ops::UnmergeColumns); }, "A:2x1,-:2x1,c|f|g,h,i"},
    {"SplitIntoThreeColumns", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::splitCells(c, true, 3); },
     "a,b:1x3,c|d,e,-,-,f|g,h:1x3,i"},
    {"SplitIntoTwoRows", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::splitCells(c, false, 2); },
     "a,b,c|d:2x1,e,f:2x1|-|g,h,i"},
    {"SplitAColumnOfCellsAddsOneColumn", false, 0, 2, 1, 2,
     [](QTextCursor &c) { return ops::splitCells(c, true, 2); }, "a,b,c,-|d,e,f,-|g,h,i:1x2"},
    {"SplitAMergedCellWithinItsWidth", true, 0, 0, 0, 0, [](QTextCursor &c) { return ops::splitCells(c, true, 2); },
     "A:2x1,-:2x1,c|f|g,h,i"},
    {"SplitIntoNothing", false, 1, 1, 1, 1, [](QTextCursor &c) { return ops::splitCells(c, true, 0); },
     "a,b,c|d,e,f|g,h,i"},
};

// The last argument names each case after op.name. googletest needs these names unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Shapes, TableOperationsTest, ::testing::ValuesIn(Operations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableOperationsTest, SelectsColumnRowCellAndTable)
{
    fill(false);
    struct Case {
        ops::Select what;
        int row, rows, column, columns; // -1 rows: a selection inside one cell
    } cases[] = {{ops::SelectColumn, 0, 3, 1, 1},
                 {ops::SelectRow, 1, 1, 0, 3},
                 {ops::SelectCell, 1, 1, 1, 1},
                 {ops::SelectTable, 0, 3, 0, 3}};
    for (const Case &k : cases) {
        // Each case starts afresh, because select() moves the cursor it is given. The expected row
        // 1 and column 1 show that the first cell of the selection decides, not the one at its
        // end.
        QTextCursor c = selection(1, 1, 2, 2);
        ASSERT_TRUE(ops::select(c, k.what));
        ops::Area a;
        ASSERT_TRUE(ops::selectedArea(c, a));
        EXPECT_EQ(a.row, k.row);
        EXPECT_EQ(a.rows, k.rows);
        EXPECT_EQ(a.column, k.column);
        EXPECT_EQ(a.columns, k.columns);
    }
    // A new cursor stands at the start of the document, in "before" and so outside the table: both
    // calls must refuse.
    QTextCursor outside(doc.textDocument());
    EXPECT_FALSE(ops::select(outside, ops::SelectRow));
    EXPECT_FALSE(ops::insertRows(outside, true, 1));
}

TEST_F(TableOperationsTest, MergingNeedsMoreThanOneCell)
{
    fill(true);
    EXPECT_FALSE(ops::canMerge(selection(0, 0, 0, 0)));
    EXPECT_FALSE(ops::canMerge(selection(2, 1, 2, 1)));
    EXPECT_TRUE(ops::canMerge(selection(2, 1, 2, 2)));
    // A selection that cuts the merged cell grows around it.
    ops::Area a;
    // (1, 1) is covered by "A" and (1, 2) is "f". Taking in the whole of "A" pulls the area up to
    // row 0 and left to column 0, giving 2 rows by 3 columns, "c" included.
    ASSERT_TRUE(ops::selectedArea(selection(1, 1, 1, 2), a));
    EXPECT_EQ(a.row, 0);
    EXPECT_EQ(a.rows, 2);
    EXPECT_EQ(a.column, 0);
    EXPECT_EQ(a.columns, 3);
}

} // namespace
