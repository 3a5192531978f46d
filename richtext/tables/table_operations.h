#pragma once
// Changes to the shape of a table of a rich-text document, at the cursor's
// table and selection: inserting and deleting rows and columns, merging,
// unmerging, splitting and selecting cells. Each change is one undo step of
// the document; the cursor is left where the caret or selection belongs.
#include <QTextCursor>

class QTextTable;

namespace zorvo {

namespace TableOperations {

// The cells of the cursor's table that the cursor selects (its cell without a
// cell selection), grown until no merged cell sticks out of it.
struct Area {
    QTextTable *table = nullptr;
    int row = 0;
    int rows = 0;
    int column = 0;
    int columns = 0;
};
bool selectedArea(const QTextCursor &cursor, Area &area);

// More than one cell is selected, so the selection can be merged.
bool canMerge(const QTextCursor &cursor);

constexpr int MaxInsert = 100;

bool insertRows(QTextCursor &cursor, bool above, int count);
bool insertColumns(QTextCursor &cursor, bool left, int count);
// A selection over every row (or every column) deletes the whole table;
// otherwise rows (columns) go and then the rows and columns left empty.
bool deleteRows(QTextCursor &cursor);
bool deleteColumns(QTextCursor &cursor);
bool deleteTable(QTextCursor &cursor);
bool mergeCells(QTextCursor &cursor);

enum Unmerge { UnmergeRows = 1, UnmergeColumns = 2, UnmergeBoth = 3 };
bool unmergeCells(QTextCursor &cursor, int what);

// Splits every selected cell into `count` columns (vertical) or rows; the
// other cells of the table stretch over the lines added. A count below 1
// does nothing.
bool splitCells(QTextCursor &cursor, bool vertical, int count);

enum Select { SelectColumn, SelectRow, SelectCell, SelectTable };
bool select(QTextCursor &cursor, Select what);

// The caret to the start of the next cell of its table in reading order (the
// previous one going back), passing over the places that merged cells cover.
// Going on from the last cell appends a row when `mayAppendRow` (one undo
// step) and puts the caret in its first cell; going back from the first cell
// leaves the caret where it is. False when the cursor is not in a table.
bool moveToNextCell(QTextCursor &cursor, bool forward, bool mayAppendRow);

// Removes rows in which no cell starts and columns in which no cell starts.
void removeEmptyRowsAndColumns(QTextTable *table);

} // namespace TableOperations

} // namespace zorvo
