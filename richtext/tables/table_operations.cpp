#include "richtext/tables/table_operations.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextTable>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"
#include "richtext/tables/table_cell_tools.h"

namespace zorvo {

namespace TableOperations {

namespace {

// One edit block of the cursor's document: one undo step. The block begins
// at the caret, so that undoing the step puts the caret back there (in the
// table) rather than at the start of the document.
//
// Qt gives the empty block it keeps before a table the format of the
// table's first cell when that cell goes (its first row or column deleted):
// the block gets its own back, so that it stays no paragraph of the text.
struct EditGroup {
    QTextCursor edit;
    QPointer<QTextTable> table;
    QTextBlockFormat before;
    QTextCharFormat beforeChars;
    bool gapBefore = false;

    EditGroup(const QTextCursor &caret, QTextTable *changed)
        : edit(caret)
        , table(changed)
    {
        edit.beginEditBlock();
        const QTextBlock block = blockBefore();
        gapBefore = block.isValid() && block.length() <= 1
                    && block.blockFormat().boolProperty(RichDocument::GapBlockProperty);
        before = block.blockFormat();
        beforeChars = block.charFormat();
    }
    ~EditGroup()
    {
        const QTextBlock block = blockBefore();
        if (gapBefore && block.isValid() && block.length() <= 1
            && (block.blockFormat() != before || block.charFormat() != beforeChars)) {
            QTextCursor gap(block);
            gap.setBlockFormat(before);
            gap.setBlockCharFormat(beforeChars);
        }
        edit.endEditBlock();
    }
    QTextBlock blockBefore() const
    {
        return table ? table->document()->findBlock(table->firstPosition() - 1) : QTextBlock();
    }
};

// Qt keeps a table's count of heading rows when rows come and go: rows
// inserted above or among the heading rows (`joining`: right below the last,
// as parts of it) are heading rows too, and deleted ones leave fewer.
void headingRowsInserted(QTextTable *table, int at, int count, bool joining = false)
{
    QTextTableFormat format = table->format();
    const int heading = format.headerRowCount();
    if (heading > 0 && (at < heading || (joining && at == heading))) {
        format.setHeaderRowCount(heading + count);
        table->setFormat(format);
    }
}

void headingRowsRemoved(QTextTable *table, int at, int count)
{
    QTextTableFormat format = table->format();
    const int heading = format.headerRowCount();
    const int gone = std::max(0, std::min(heading, at + count) - at);
    if (gone > 0) {
        format.setHeaderRowCount(heading - gone);
        table->setFormat(format);
    }
}

// The width a cell was given in twips (0: none, or not fixed).
int cellTwips(const QTextTableCell &cell)
{
    const QTextCharFormat f = cell.format();
    const int pixels = f.intProperty(RichDocument::CellWidthProperty);
    return pixels > 0 ? keptTwips(pixels, f.intProperty(RichDocument::CellWidthTwipsProperty)) : 0;
}

void setCellTwips(QTextTableCell &cell, int twips)
{
    QTextCharFormat f = cell.format();
    if (twips > 0) {
        f.setProperty(RichDocument::CellWidthProperty, twipsToPixels(twips));
        if (twipsToKeep(twips) != 0)
            f.setProperty(RichDocument::CellWidthTwipsProperty, twipsToKeep(twips));
        else
            f.clearProperty(RichDocument::CellWidthTwipsProperty);
    } else {
        f.clearProperty(RichDocument::CellWidthProperty);
        f.clearProperty(RichDocument::CellWidthTwipsProperty);
    }
    cell.setFormat(f);
}

// Row `row` takes the look of row `from`: each cell that starts in it that
// of the cell beside it in `from` (colours, lines, the text format to type
// in, and its width where that cell is as wide) and the paragraph format of
// its first paragraph; the row takes the kept RTF row of `from`. The cell's
// format is the character format of its first paragraph: it is set as the
// cell's, which keeps the cell's own spans.
void takeRowLook(QTextTable *table, int row, int from)
{
    for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(row, c);
        const QTextTableCell like = table->cellAt(from, c);
        if (!cell.isValid() || !like.isValid() || cell.row() != row || cell.column() != c)
            continue;
        QTextTableCellFormat look = like.format().toTableCellFormat();
        look.setTableCellRowSpan(1);
        look.setTableCellColumnSpan(1);
        if (like.columnSpan() != cell.columnSpan()) {
            look.clearProperty(RichDocument::CellWidthProperty);
            look.clearProperty(RichDocument::CellWidthTwipsProperty);
        }
        cell.setFormat(look);
        QTextCursor into = cell.firstCursorPosition();
        into.setBlockFormat(like.firstCursorPosition().blockFormat());
    }
    RichDocument::setKeptRowOf(table, row, RichDocument::keptRowOf(table, from));
}

// The caret at the start of a cell.
void caretTo(QTextCursor &cursor, QTextTable *table, int row, int column)
{
    row = std::clamp(row, 0, table->rows() - 1);
    column = std::clamp(column, 0, table->columns() - 1);
    cursor = table->cellAt(row, column).firstCursorPosition();
}

// Cell origins whose top-left corner lies in the area.
std::vector<QTextTableCell> cellsIn(const Area &a)
{
    std::vector<QTextTableCell> out;
    for (int r = a.row; r < a.row + a.rows; ++r)
        for (int c = a.column; c < a.column + a.columns; ++c) {
            const QTextTableCell cell = a.table->cellAt(r, c);
            if (cell.isValid() && cell.row() == r && cell.column() == c)
                out.push_back(cell);
        }
    return out;
}

// Split along columns (vertical) or rows, written once for both: "along"
// is the direction that gets more lines.
struct Axis {
    QTextTable *table;
    bool vertical;

    int lines() const { return vertical ? table->columns() : table->rows(); }
    int across() const { return vertical ? table->rows() : table->columns(); }
    QTextTableCell cellAt(int acrossIndex, int alongIndex) const
    {
        return vertical ? table->cellAt(acrossIndex, alongIndex) : table->cellAt(alongIndex, acrossIndex);
    }
    int alongPos(const QTextTableCell &c) const { return vertical ? c.column() : c.row(); }
    int acrossPos(const QTextTableCell &c) const { return vertical ? c.row() : c.column(); }
    int alongSpan(const QTextTableCell &c) const { return vertical ? c.columnSpan() : c.rowSpan(); }
    int acrossSpan(const QTextTableCell &c) const { return vertical ? c.rowSpan() : c.columnSpan(); }
    void insertLines(int at, int count) const
    {
        if (vertical) {
            table->insertColumns(at, count);
        } else {
            // Parts of the row above: heading rows when it is one.
            table->insertRows(at, count);
            headingRowsInserted(table, at, count, true);
        }
    }
    void merge(int acrossAt, int alongAt, int acrossCount, int alongCount) const
    {
        if (acrossCount * alongCount <= 1)
            return;
        if (vertical)
            table->mergeCells(acrossAt, alongAt, acrossCount, alongCount);
        else
            table->mergeCells(alongAt, acrossAt, alongCount, acrossCount);
    }
    void split(int acrossAt, int alongAt, int acrossCount, int alongCount) const
    {
        if (vertical)
            table->splitCell(acrossAt, alongAt, acrossCount, alongCount);
        else
            table->splitCell(alongAt, acrossAt, alongCount, acrossCount);
    }
};

void splitOne(const Axis &axis, int acrossAt, int alongAt, int count)
{
    QTextTableCell cell = axis.cellAt(acrossAt, alongAt);
    const int acrossSpan = axis.acrossSpan(cell);
    int span = axis.alongSpan(cell);
    if (span < count) {
        // New lines right after the cell; the cells beside it in the other
        // lines stretch over them so that only this cell is divided.
        const int added = count - span;
        const int at = alongAt + span;
        axis.insertLines(at, added);
        std::set<std::pair<int, int>> done;
        for (int i = 0; i < axis.across(); ++i) {
            if (i >= acrossAt && i < acrossAt + acrossSpan)
                continue;
            const QTextTableCell left = axis.cellAt(i, at - 1);
            if (!left.isValid())
                continue;
            const int la = axis.acrossPos(left);
            const int lb = axis.alongPos(left);
            if (!done.insert({la, lb}).second)
                continue;
            if (lb + axis.alongSpan(left) > at)
                continue; // it crossed the place and grew with it
            axis.merge(la, lb, axis.acrossSpan(left), axis.alongSpan(left) + added);
        }
        axis.merge(acrossAt, alongAt, acrossSpan, span + added);
        span += added;
    }
    // Now `span` lines wide: cut into `count` groups as even as they go.
    axis.split(acrossAt, alongAt, acrossSpan, 1);
    const int base = span / count;
    const int extra = span % count;
    int at = alongAt;
    for (int g = 0; g < count; ++g) {
        const int width = base + (g < extra ? 1 : 0);
        axis.merge(acrossAt, at, acrossSpan, width);
        at += width;
    }
}

} // namespace

bool selectedArea(const QTextCursor &cursor, Area &a)
{
    QTextTable *table = cursor.currentTable();
    int r0, nr, c0, nc;
    if (!table || !TableCells::selectedRange(cursor, r0, nr, c0, nc))
        return false;
    int r1 = r0 + nr, c1 = c0 + nc;
    // Grow until every cell that reaches into the area lies inside it.
    for (bool grown = true; grown;) {
        grown = false;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid())
                    continue;
                const int cr0 = cell.row(), cc0 = cell.column();
                const int cr1 = cr0 + cell.rowSpan(), cc1 = cc0 + cell.columnSpan();
                if (cr0 < r0 || cc0 < c0 || cr1 > r1 || cc1 > c1) {
                    r0 = std::min(r0, cr0);
                    c0 = std::min(c0, cc0);
                    r1 = std::max(r1, cr1);
                    c1 = std::max(c1, cc1);
                    grown = true;
                }
            }
    }
    a = {table, r0, r1 - r0, c0, c1 - c0};
    return true;
}

bool canMerge(const QTextCursor &cursor)
{
    Area a;
    return cursor.hasComplexSelection() && selectedArea(cursor, a) && cellsIn(a).size() > 1;
}

bool insertRows(QTextCursor &cursor, bool above, int count)
{
    Area a;
    if (count < 1 || !selectedArea(cursor, a))
        return false;
    count = std::min(count, MaxInsert);
    {
        EditGroup group(cursor, a.table);
        const int at = above ? a.row : a.row + a.rows;
        a.table->insertRows(at, count);
        headingRowsInserted(a.table, at, count);
        // Like the row they were inserted beside.
        const int beside = above ? a.row + count : a.row + a.rows - 1;
        for (int r = at; r < at + count; ++r)
            takeRowLook(a.table, r, beside);
    }
    caretTo(cursor, a.table, above ? a.row + count : a.row, a.column);
    return true;
}

bool insertColumns(QTextCursor &cursor, bool left, int count)
{
    Area a;
    if (count < 1 || !selectedArea(cursor, a))
        return false;
    count = std::min(count, MaxInsert);
    {
        EditGroup group(cursor, a.table);
        a.table->insertColumns(left ? a.column : a.column + a.columns, count);
    }
    caretTo(cursor, a.table, a.row, left ? a.column + count : a.column);
    return true;
}

bool deleteTable(QTextCursor &cursor)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    QTextCursor cut(cursor.document());
    cut.setPosition(table->firstPosition() - 1);
    cut.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cursor = cut;
    return true;
}

bool deleteRows(QTextCursor &cursor)
{
    Area a;
    if (!selectedArea(cursor, a))
        return false;
    if (a.row == 0 && a.rows >= a.table->rows())
        return deleteTable(cursor);
    {
        EditGroup group(cursor, a.table);
        // A cell merged down from a deleted row stays, now starting in the
        // row below: that row keeps what it kept itself, not the deleted
        // row's.
        const RichDocument::KeptRow below = RichDocument::keptRowOf(a.table, a.row + a.rows);
        a.table->removeRows(a.row, a.rows);
        headingRowsRemoved(a.table, a.row, a.rows);
        if (a.row < a.table->rows())
            RichDocument::setKeptRowOf(a.table, a.row, below);
        removeEmptyRowsAndColumns(a.table);
    }
    caretTo(cursor, a.table, a.row, a.column);
    return true;
}

bool deleteColumns(QTextCursor &cursor)
{
    Area a;
    if (!selectedArea(cursor, a))
        return false;
    if (a.column == 0 && a.columns >= a.table->columns())
        return deleteTable(cursor);
    {
        EditGroup group(cursor, a.table);
        a.table->removeColumns(a.column, a.columns);
        removeEmptyRowsAndColumns(a.table);
    }
    caretTo(cursor, a.table, a.row, a.column);
    return true;
}

bool mergeCells(QTextCursor &cursor)
{
    Area a;
    if (!canMerge(cursor) || !selectedArea(cursor, a))
        return false;
    {
        EditGroup group(cursor, a.table);
        // The merged cell is as wide as the cells of its top row were.
        int twips = 0;
        for (const QTextTableCell &cell : cellsIn({a.table, a.row, 1, a.column, a.columns})) {
            const int w = cellTwips(cell);
            twips = w > 0 && twips >= 0 ? twips + w : -1;
        }
        a.table->mergeCells(a.row, a.column, a.rows, a.columns);
        QTextTableCell merged = a.table->cellAt(a.row, a.column);
        if (twips > 0 && a.columns > 1)
            setCellTwips(merged, twips);
        removeEmptyRowsAndColumns(a.table);
    }
    caretTo(cursor, a.table, a.row, a.column);
    return true;
}

bool unmergeCells(QTextCursor &cursor, int what)
{
    Area a;
    if (!selectedArea(cursor, a))
        return false;
    {
        EditGroup group(cursor, a.table);
        for (const QTextTableCell &cell : cellsIn(a)) {
            const int r = cell.row(), c = cell.column();
            const int rs = cell.rowSpan(), cs = cell.columnSpan();
            if (rs == 1 && cs == 1)
                continue;
            // The new cells are copies of the merged one: in the rows below
            // its first they take what those rows keep, and no part keeps
            // the width of all its columns.
            std::vector<RichDocument::KeptRow> rows;
            for (int i = 1; i < rs; ++i)
                rows.push_back(RichDocument::keptRowOf(a.table, r + i));
            const auto settle = qScopeGuard([&] {
                for (int i = 1; i < rs; ++i)
                    RichDocument::setKeptRowOf(a.table, r + i, rows[i - 1]);
                if (cs > 1)
                    for (int i = 0; i < rs; ++i)
                        for (int j = 0; j < cs; ++j) {
                            QTextTableCell part = a.table->cellAt(r + i, c + j);
                            if (part.row() == r + i && part.column() == c + j && part.columnSpan() < cs)
                                setCellTwips(part, 0);
                        }
            });
            if (what == UnmergeRows) {
                // One cell a row, each as wide as the merged cell was.
                a.table->splitCell(r, c, 1, 1);
                for (int i = 0; i < rs; ++i)
                    if (cs > 1)
                        a.table->mergeCells(r + i, c, 1, cs);
            } else if (what == UnmergeColumns) {
                a.table->splitCell(r, c, 1, 1);
                for (int j = 0; j < cs; ++j)
                    if (rs > 1)
                        a.table->mergeCells(r, c + j, rs, 1);
            } else {
                a.table->splitCell(r, c, 1, 1);
            }
        }
    }
    caretTo(cursor, a.table, a.row, a.column);
    return true;
}

bool splitCells(QTextCursor &cursor, bool vertical, int count)
{
    Area a;
    if (count < 1 || !selectedArea(cursor, a))
        return false;
    count = std::min(count, MaxInsert);
    std::vector<std::pair<int, int>> origins;
    for (const QTextTableCell &cell : cellsIn(a))
        origins.push_back({cell.row(), cell.column()});
    // Last first along the split: lines added behind a cell leave the
    // places of the cells before it as they are.
    std::sort(origins.begin(), origins.end(), [vertical](const auto &x, const auto &y) {
        return vertical ? std::pair(x.second, x.first) > std::pair(y.second, y.first) : x > y;
    });
    {
        EditGroup group(cursor, a.table);
        const Axis axis{a.table, vertical};
        for (const auto &[r, c] : origins)
            splitOne(axis, vertical ? r : c, vertical ? c : r, count);
    }
    caretTo(cursor, a.table, a.row, a.column);
    return true;
}

bool select(QTextCursor &cursor, Select what)
{
    Area a;
    if (!selectedArea(cursor, a))
        return false;
    QTextTable *t = a.table;
    int r0 = a.row, c0 = a.column, r1 = a.row, c1 = a.column;
    switch (what) {
    case SelectColumn: r0 = 0; r1 = t->rows() - 1; break;
    case SelectRow: c0 = 0; c1 = t->columns() - 1; break;
    case SelectCell: break;
    case SelectTable: r0 = 0; c0 = 0; r1 = t->rows() - 1; c1 = t->columns() - 1; break;
    }
    QTextCursor sel = t->cellAt(r0, c0).firstCursorPosition();
    sel.setPosition(t->cellAt(r1, c1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor = sel;
    return true;
}

bool moveToNextCell(QTextCursor &cursor, bool forward, bool mayAppendRow)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    const QTextTableCell here = table->cellAt(cursor.position());
    if (!here.isValid())
        return false;
    const int columns = table->columns();
    const int origin = here.row() * columns + here.column();
    const int places = table->rows() * columns;
    const int step = forward ? 1 : -1;
    for (int i = origin + step; i >= 0 && i < places; i += step) {
        const int r = i / columns, c = i % columns;
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.isValid() && cell.row() == r && cell.column() == c) {
            cursor = cell.firstCursorPosition();
            return true;
        }
    }
    if (!forward || !mayAppendRow)
        return true;
    {
        EditGroup group(cursor, table);
        table->appendRows(1);
        // The new row looks like the one above it: cell colours, lines,
        // padding and the paragraph format of each cell.
        takeRowLook(table, table->rows() - 1, table->rows() - 2);
    }
    caretTo(cursor, table, table->rows() - 1, 0);
    return true;
}

void removeEmptyRowsAndColumns(QTextTable *table)
{
    // Qt shortens the cells across a row (column) it removes without
    // counting its rows (columns) again when no cell of its own went with
    // it: a row (column) added and taken away makes it count them. The
    // column goes in first: Qt would add its width past the widths it
    // still has.
    bool removed = false;
    for (int r = table->rows() - 1; r >= 0 && table->rows() > 1; --r) {
        bool starts = false;
        for (int c = 0; c < table->columns() && !starts; ++c)
            starts = table->cellAt(r, c).row() == r;
        if (!starts) {
            table->removeRows(r, 1);
            headingRowsRemoved(table, r, 1);
            removed = true;
        }
    }
    if (removed) {
        table->appendRows(1);
        table->removeRows(table->rows() - 1, 1);
    }
    removed = false;
    for (int c = table->columns() - 1; c >= 0 && table->columns() > 1; --c) {
        bool starts = false;
        for (int r = 0; r < table->rows() && !starts; ++r)
            starts = table->cellAt(r, c).column() == c;
        if (!starts) {
            table->removeColumns(c, 1);
            removed = true;
        }
    }
    if (removed) {
        table->insertColumns(0, 1);
        table->removeColumns(0, 1);
    }
}

} // namespace TableOperations

} // namespace zorvo
