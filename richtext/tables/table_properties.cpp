/*
 * Turns the choices for a table into sizes, colours and lines of its cells, and reads them back
 * from an existing table or from the settings. Values come in through load or takeFrom, go out to
 * the screen through preview, return through accept and reach a table through newTable or applyTo,
 * which share apply. The colours make a round trip: preview paints them and accept picks them up
 * again from fixed preview cells. takeFrom also sets onlyTopBorder, which apply needs for the
 * lines, so it has to run before applyTo on the same table.
 */
#include "richtext/tables/table_properties.h"

#include <algorithm>

#include "platform/ini_file.h"
#include "platform/ini_range.h"

namespace zorvo {

const QString TableProperties::Section = QStringLiteral("Table Properties");

namespace {

// Indexed by borderWidthIndex; the steps are uneven, so index 3 means a width of 4 and index and
// width must not be mixed up.
constexpr int BorderWidths[4] = {0, 1, 2, 4};
// Paragraph styles of a new cell by the horizontal alignment.
constexpr int AlignParaStyles[3] = {0, 2, 3};

// A whole number of the text; `fallback` when it is none.
qint64 numberOr(const QString &text, qint64 fallback)
{
    // Text that is empty, has a fraction or exceeds 64 bits fails the conversion and gives the
    // fallback: " 12 " yields 12, "7.5" yields the fallback.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

} // namespace

// ---------------------------------------------------------------------------
// Preview

TablePreview::Pick TablePreview::pickAt(int row, int column)
{
    // The three special corners are tested before the plain row and column tests, which would
    // otherwise swallow them: (0,3) would come out as Top and (3,0) as Left.
    if (row == 0 && column == 0)
        return Pick::Corner;
    if (row == 0 && column == Size - 1)
        return Pick::ColumnCount;
    if (column == 0 && row == Size - 1)
        return Pick::RowCount;
    if (row == 0)
        return Pick::Top;
    if (column == 0)
        return Pick::Left;
    // One inner cell stands for the whole table; the other eight inner cells, such as (2,2), pick
    // Body.
    if (row == 1 && column == 1)
        return Pick::All;
    return Pick::Body;
}

// Corner covers the entire first row and column, while Top and Left leave (0,0) out, so painting
// Corner first and the other two after it layers them. The two count picks match no cell and
// change nothing.
void TablePreview::paint(Pick pick, BgrColor color)
{
    for (int r = 0; r < Size; ++r)
        for (int c = 0; c < Size; ++c) {
            bool hit = false;
            switch (pick) {
            case Pick::Corner: hit = r == 0 || c == 0; break;
            case Pick::Top: hit = r == 0 && c > 0; break;
            case Pick::Left: hit = c == 0 && r > 0; break;
            case Pick::All: hit = true; break;
            case Pick::Body: hit = r > 0 && c > 0; break;
            default: break;
            }
            if (hit)
                colors[r][c] = color;
        }
}

// Each cell draws its right and bottom line, and just the first row and column add the top and
// left ones, so neighbours don't both draw the line between them. Cell (0,0) thus gets all four,
// (2,2) gets Right and Bottom.
int TablePreview::borders(int row, int column, bool onlyTopBorder)
{
    using namespace RichCellBorder;
    // In this mode rows below the first have no lines at all; the first row keeps its full frame,
    // with the left line drawn by column 0 alone.
    if (onlyTopBorder) {
        if (row > 0)
            return 0;
        return column == 0 ? All : Top | Right | Bottom;
    }
    int b = Right | Bottom;
    if (row == 0)
        b |= Top;
    if (column == 0)
        b |= Left;
    return b;
}

// ---------------------------------------------------------------------------
// Settings

void TableProperties::load(const IniFile &ini)
{
    // Without the section nothing is touched, so the defaults or the values set earlier stay in
    // force.
    if (!ini.sectionExists(Section))
        return;
    // Colours are stored as plain integers and take no range check, unlike the counts and indexes
    // below. The present value serves as the default.
    const auto color = [&](const char *key, BgrColor def) {
        return BgrColor(ini.readInteger(Section, QString::fromLatin1(key), int(def)));
    };
    columns = readIntegerInRange(ini, Section, QStringLiteral("ncol"), columns, 1, MaxColumns);
    rows = readIntegerInRange(ini, Section, QStringLiteral("nrow"), rows, 1, MaxRows);
    borderColor = color("cb_c", borderColor);
    borderWidthIndex = readIntegerInRange(ini, Section, QStringLiteral("lw"), borderWidthIndex, 0, 3);
    // The lower bound is -100 because negative widths are percentages; -33 is a third of the page,
    // 400 is pixels.
    tableWidth = readIntegerInRange(ini, Section, QStringLiteral("tw"), tableWidth, -100, MaxPixelWidth);
    topColor = color("ct_c", topColor);
    cornerColor = color("cul_c", cornerColor);
    leftColor = color("cl_c", leftColor);
    bodyColor = color("call_c", bodyColor);
    horizontalAlign = readIntegerInRange(ini, Section, QStringLiteral("c_a"), horizontalAlign, 0, 2);
    verticalAlign = readIntegerInRange(ini, Section, QStringLiteral("r_a"), verticalAlign, 0, 2);
    repeatTopRow = ini.readBool(Section, QStringLiteral("trc"), repeatTopRow);
}

void TableProperties::save(IniFile &ini) const
{
    // Erasing first keeps keys that are no longer written from lingering. The key names must match
    // those in load; onlyTopBorder and dialogColor have no key and so are not remembered.
    ini.eraseSection(Section);
    ini.writeInteger(Section, QStringLiteral("ncol"), columns);
    ini.writeInteger(Section, QStringLiteral("nrow"), rows);
    ini.writeInteger(Section, QStringLiteral("cb_c"), int(borderColor));
    ini.writeInteger(Section, QStringLiteral("lw"), borderWidthIndex);
    ini.writeInteger(Section, QStringLiteral("tw"), tableWidth);
    ini.writeInteger(Section, QStringLiteral("ct_c"), int(topColor));
    ini.writeInteger(Section, QStringLiteral("cul_c"), int(cornerColor));
    ini.writeInteger(Section, QStringLiteral("cl_c"), int(leftColor));
    ini.writeInteger(Section, QStringLiteral("call_c"), int(bodyColor));
    ini.writeInteger(Section, QStringLiteral("c_a"), horizontalAlign);
    ini.writeInteger(Section, QStringLiteral("r_a"), verticalAlign);
    ini.writeBool(Section, QStringLiteral("trc"), repeatTopRow);
}

int TableProperties::borderWidthFor(int index)
{
    // The clamp keeps an index outside 0 to 3 from reading past the array.
    return BorderWidths[std::clamp(index, 0, 3)];
}

int TableProperties::borderIndexFor(int width)
{
    // Widths 0 to 2 equal their index. Everything else, negative or large, goes to index 3, so a
    // width of 3 or 6 comes back from borderWidthFor as 4.
    return width >= 0 && width <= 2 ? width : 3;
}

// ---------------------------------------------------------------------------
// Edit mode

bool TableProperties::everyCellExists(const RichTable &t)
{
    // Both tests are needed: the count shows that no grid place lacks a cell, the spans that none
    // reaches over its neighbours. The product is formed in 64 bits so that large counts cannot
    // overflow.
    return qint64(t.cells.size()) == qint64(t.rows) * t.columns
           && std::all_of(t.cells.begin(), t.cells.end(),
                          [](const RichCell &c) { return c.rowSpan == 1 && c.columnSpan == 1; });
}

// The top left cell speaks for the whole table in alignment and lines. The table-wide values and
// the alignments are set before the check for merged cells, so they are valid even when the result
// is false.
bool TableProperties::takeFrom(const RichTable &t, int presentWidth)
{
    columns = t.columns;
    rows = t.rows;
    borderColor = t.borderColor;
    // A table whose cells follow its own border shows lines of 1 when it has one.
    const int lines = t.cellBorderWidth >= 0 ? t.cellBorderWidth : (t.borderWidth > 0 ? 1 : 0);
    // A negative cell border width means the cells follow the table's border: with -1 and a table
    // border of 3, lines is 1 and so is the index.
    borderWidthIndex = borderIndexFor(lines);
    tableWidth = t.bestWidth != 0 ? t.bestWidth : presentWidth;
    repeatTopRow = t.headingRows > 0;
    const RichCell *corner = t.cellAt(0, 0);
    if (corner) {
        const int para = corner->items.empty() ? 0 : corner->items.front().paraStyle;
        // Reverses AlignParaStyles: style 2 is centre, 0 is left, and any other style counts as
        // right. A cell without items reads as style 0.
        horizontalAlign = para == 2 ? 1 : para == 0 ? 0 : 2;
        verticalAlign = corner->vAlign == RichCellAlign::Top      ? 0
                        : corner->vAlign == RichCellAlign::Bottom ? 2
                                                                  : 1;
        const bool all = everyCellExists(t);
        // First cell's lines decide whether only the top row had them.
        onlyTopBorder = false;
        // Recognises a table framed along its top row only: the first cell has lines and the one
        // below has none. A single row gives nothing to compare, so the flag stays false.
        if (all && t.rows > 1) {
            const RichCell *below = t.cellAt(1, 0);
            onlyTopBorder = below && below->visibleBorders == 0 && corner->visibleBorders != 0;
        }
        if (!all)
            return false;
    }
    const auto colorAt = [&](int r, int c) {
        const RichCell *cell = t.cellAt(r, c);
        return cell ? cell->color : clNone;
    };
    cornerColor = colorAt(0, 0);
    // A table with one row or one column has no neighbour to sample, so the corner's colour stands
    // in for the missing part.
    topColor = t.columns > 1 ? colorAt(0, 1) : cornerColor;
    leftColor = t.rows > 1 ? colorAt(1, 0) : cornerColor;
    bodyColor = t.rows > 1 && t.columns > 1 ? colorAt(1, 1) : cornerColor;
    return true;
}

// ---------------------------------------------------------------------------
// Preview and OK

TablePreview TableProperties::preview() const
{
    TablePreview p;
    // The order decides which colour wins: body first, then the corner over the first row and
    // column, then left and top over their own parts. With a red corner, no left colour and a blue
    // top, (0,0) and (2,0) are red and (0,2) is blue.
    p.paint(TablePreview::Pick::All, clNone);
    p.paint(TablePreview::Pick::Body, bodyColor);
    if (cornerColor != clNone)
        p.paint(TablePreview::Pick::Corner, cornerColor);
    if (leftColor != clNone)
        p.paint(TablePreview::Pick::Left, leftColor);
    if (topColor != clNone)
        p.paint(TablePreview::Pick::Top, topColor);
    return p;
}

void TableProperties::accept(const QString &columnsText, const QString &rowsText, const QString &widthText,
                             bool percent, const TablePreview &p)
{
    // A table needs a row and a column; the bounds keep a typo from
    // building a table that takes minutes to lay out.
    columns = int(std::clamp<qint64>(numberOr(columnsText, 5), 1, MaxColumns));
    // Limits are applied in 64 bits before the narrowing to int: "abc" gives 5, "0" gives 1 and
    // "5000" gives 1000.
    rows = int(std::clamp<qint64>(numberOr(rowsText, 5), 1, MaxRows));
    // The sign typed is dropped, as the percent choice alone decides it: "250" becomes -100 in
    // percent and 250 in pixels, "-50" becomes -50 or 50.
    const qint64 width = std::min<qint64>(std::abs(numberOr(widthText, 200)), MaxPixelWidth);
    tableWidth = percent ? -int(std::min<qint64>(width, 100)) : int(width);
    // One sample cell per part is enough, since paint fills each part evenly.
    topColor = p.colors[0][1];
    cornerColor = p.colors[0][0];
    leftColor = p.colors[1][0];
    bodyColor = p.colors[2][2];
}

// ---------------------------------------------------------------------------
// Applying

RichTable TableProperties::newTable() const
{
    RichTable t;
    t.rows = rows;
    t.columns = columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            RichCell cell;
            cell.row = r;
            cell.column = c;
            t.cells.push_back(std::move(cell));
        }
    // The dimensions and cells must be in place by now, because apply walks the cells and reads
    // the column count.
    apply(t, true);
    return t;
}

void TableProperties::applyTo(RichTable &t) const
{
    apply(t, false);
}

void TableProperties::apply(RichTable &t, bool create) const
{
    // Decides how far an edit reaches: colours and lines are spread over an existing table only
    // when its grid is complete.
    const bool all = everyCellExists(t);
    t.bestWidth = tableWidth;
    t.color = dialogColor;
    t.borderColor = borderColor;
    t.headingRows = repeatTopRow ? 1 : 0;
    t.cellPadding = 5;
    t.cellSpacing = 0;
    // Has to come before the table's border is set to 0, which would lose the information. A
    // border of 3 with cells that follow it leaves the cells with lines of 1.
    if (!create && !all && t.cellBorderWidth < 0)
        t.cellBorderWidth = t.borderWidth > 0 ? 1 : 0; // keeps the lines it showed
    t.borderWidth = 0;
    const int vAlign = std::clamp(verticalAlign, 0, 2);
    if (create) {
        for (RichCell &cell : t.cells) {
            cell.bestWidth = t.columns == 1 ? -100 : 100;
            if (bodyColor != clNone)
                cell.color = bodyColor;
            // The empty text item carries the paragraph style, which is where takeFrom later finds
            // the horizontal alignment.
            cell.items = {RichItem::textItem(QString(), 0, true, AlignParaStyles[std::clamp(horizontalAlign, 0, 2)])};
            cell.vAlign = vAlign;
        }
    } else {
        const RichCell *corner = t.cellAt(0, 0);
        // Cells aligned one by one keep their setting as long as the dialog's value still equals
        // the corner's; a changed value is given to every cell.
        if (corner && corner->vAlign != vAlign)
            for (RichCell &cell : t.cells)
                cell.vAlign = vAlign;
    }
    // With merged cells the edit ends here, leaving their colours and lines alone.
    if (!create && !all)
        return;
    for (RichCell &cell : t.cells) {
        const bool firstRow = cell.row == 0;
        const bool firstColumn = cell.column == 0;
        // Same layering as in preview: the later assignments override the corner's colour, and a
        // colour of clNone leaves what the cell already has.
        if (cornerColor != clNone && (firstRow || firstColumn))
            cell.color = cornerColor;
        if (leftColor != clNone && firstColumn && cell.row >= 1)
            cell.color = leftColor;
        if (topColor != clNone && firstRow && cell.column >= 1)
            cell.color = topColor;
        // Folds the table onto the preview's first two rows and columns, so cell (7,4) gets the
        // lines of preview cell (1,1).
        const int pr = firstRow ? 0 : 1;
        const int pc = firstColumn ? 0 : 1;
        cell.visibleBorders = TablePreview::borders(pr, pc, onlyTopBorder);
    }
    t.cellBorderWidth = borderWidthFor(borderWidthIndex);
}

} // namespace zorvo
