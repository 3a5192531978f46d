/*
 * Carries out the work rich items can do without a QTextDocument: decoding pictures, comparing
 * items by value, evaluating table widths and borders, and turning items into text. Items, tables
 * and cells contain each other, so comparing, counting layouts and writing plain text all recurse
 * from an item through its table's cells to their items. Column widths come in two steps:
 * columnTwips works out what the cells' widths determine and leaves 0 elsewhere, and
 * shareMergedWidths can then fill such zeros by dividing merged cells. RTF border words are parsed
 * afresh by rtfCellBorders into four sides, from which one colour and one width are taken. The
 * look and shape functions reduce what a table, cell or item shows to a string that can be tested
 * for equality.
 */
#include "richtext/model/rich_item.h"

#include <QBuffer>
#include <algorithm>
#include <QPainter>
#include <QRegularExpression>

#include "platform/picture_reader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

namespace {

// The largest side of a metafile drawn for the screen: its header may claim
// any size, and the shown size scales the drawing anyway.
constexpr int MaxMetafileSide = 2048;

// Draws a metafile into a bitmap of its own pixel size, or gives a null image when parsing or
// drawing throws, so a broken picture does not stop the caller.
QImage metafileImage(const QByteArray &data)
{
    try {
        const diagram::Metafile metafile = diagram::Metafile::fromBytes(data);
        QSize size = metafile.pixelSize();
        // Shrinks both sides by one factor: 4096 x 1024 becomes 2048 x 512.
        if (size.width() > MaxMetafileSide || size.height() > MaxMetafileSide)
            size.scale(MaxMetafileSide, MaxMetafileSide, Qt::KeepAspectRatio);
        // A side of 0, claimed by the header or left by scaling a very long thin drawing, becomes
        // 1, since QImage is null and cannot be painted on with an empty size.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, and the drawing need not cover them all.
        image.fill(Qt::white);
        QPainter painter(&image);
        metafile.draw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
        return image;
    } catch (const std::exception &) {
        return {};
    }
}

QImage dibImage(const QByteArray &data)
{
    try {
        diagram::LinearBitmap bitmap;
        bitmap.loadFromDib(reinterpret_cast<const uint8_t *>(data.constData()), data.size());
        return bitmap.present ? bitmap.toImage() : QImage();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// Picks the decoder by the format name. A null image stands alike for no data, a format that is
// only kept, a picture that is too large and one that fails to decode.
QImage RichPicture::image() const
{
    if (data.isEmpty())
        return {};
    if (format == "wmf" || format == "emf")
        return metafileImage(data);
    if (format == "dib")
        return dibImage(data);
    if (format == "wbitmap" || format == "macpict" || format == "pmmetafile")
        return {}; // kept to be written back, but not drawn here
    QBuffer buffer;
    buffer.setData(data);
    PictureReader reader(&buffer, format);
    // Pictures come from files of any origin: refuse absurd sizes.
    const QSize size = reader.size();
    // The size is asked for before read() decodes the pixels. 10000 x 10000 still passes, one row
    // more does not; the product is taken in 64 bits because two int sides could overflow.
    if (size.isValid() && qint64(size.width()) * size.height() > 100LL * 1000 * 1000)
        return {};
    return reader.read();
}

// Equal means the same object, two null pointers, or equal contents; one null pointer against a
// picture is unequal. Testing the pointers first spares comparing the bytes of a shared picture.
bool samePicture(const std::shared_ptr<const RichPicture> &a, const std::shared_ptr<const RichPicture> &b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

// The items come last: comparing them may descend through whole nested tables, and a difference in
// a plain field ends the test before that. A field added to the cell must be added here, or cells
// differing only in it count as equal.
bool RichCell::operator==(const RichCell &o) const
{
    return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan
           && color == o.color && vAlign == o.vAlign && bestWidth == o.bestWidth && widthTwips == o.widthTwips
           && bestHeight == o.bestHeight
           && borderColor == o.borderColor && visibleBorders == o.visibleBorders
           && samePicture(background, o.background) && rtfBorders == o.rtfBorders && rtfWords == o.rtfWords
           && htmlHeader == o.htmlHeader && htmlTag == o.htmlTag && htmlLook == o.htmlLook && items == o.items;
}

// Cells are compared in their stored order, so two tables with the same cells listed differently
// are unequal.
bool RichTable::operator==(const RichTable &o) const
{
    return rows == o.rows && columns == o.columns && borderWidth == o.borderWidth && cellPadding == o.cellPadding
           && cellSpacing == o.cellSpacing && color == o.color && borderColor == o.borderColor
           && bestWidth == o.bestWidth && cellBorderWidth == o.cellBorderWidth && headingRows == o.headingRows
           && leftTwips == o.leftTwips && rtfRowWords == o.rtfRowWords && rtfRowEdges == o.rtfRowEdges
           && samePicture(background, o.background) && htmlColumns == o.htmlColumns
           && htmlColumnsOf == o.htmlColumnsOf && htmlTag == o.htmlTag && htmlLook == o.htmlLook
           && htmlRows == o.htmlRows && htmlRowGroups == o.htmlRowGroups && htmlCaption == o.htmlCaption
           && cells == o.cells;
}

// Forces the lengths into the ranges given here and leaves spans, positions and contents alone. A
// best width of -150 becomes -100, that is 100 percent.
void RichTable::boundLengths()
{
    // A negative best width is a percentage.
    const auto bestWidthOf = [](int width) { return std::clamp(width, -100, MaxBestLength); };
    borderWidth = std::clamp(borderWidth, 0, MaxLineWidth);
    // Unlike the other widths this one may be -1, which must stay distinct from a width of 0.
    cellBorderWidth = std::clamp(cellBorderWidth, -1, MaxLineWidth);
    cellPadding = std::clamp(cellPadding, 0, MaxCellRoom);
    cellSpacing = std::clamp(cellSpacing, 0, MaxCellRoom);
    bestWidth = bestWidthOf(bestWidth);
    for (RichCell &cell : cells) {
        cell.bestWidth = bestWidthOf(cell.bestWidth);
        cell.bestHeight = std::clamp(cell.bestHeight, 0, MaxBestLength);
    }
}

// Splits each cell that spans rows into one cell per row. A cell at row 2 with a row span of 3
// stays at row 2 with its content, and rows 3 and 4 get empty cells of the same column, column
// span, colour and visible borders.
void RichTable::unmergeRows()
{
    // The new cells are gathered apart because growing the list inside the loop would invalidate
    // the reference to the current cell.
    std::vector<RichCell> added;
    for (RichCell &cell : cells) {
        for (int row = cell.row + 1; row < cell.row + cell.rowSpan; ++row) {
            RichCell below;
            below.row = row;
            below.column = cell.column;
            below.columnSpan = cell.columnSpan;
            below.color = cell.color;
            below.visibleBorders = cell.visibleBorders;
            // The cell gets one empty text that starts a paragraph, so it is not left without
            // items.
            below.items = {RichItem::textItem(QString(), 0, true)};
            added.push_back(std::move(below));
        }
        // Only now, as the loop above takes its end from the old span.
        cell.rowSpan = 1;
    }
    if (added.empty())
        return;
    for (RichCell &cell : added)
        cells.push_back(std::move(cell));
    // The additions stand at the end of the list; sorting puts the cells back in order of row,
    // then column, which appendPlain relies on for the order within a row.
    std::stable_sort(cells.begin(), cells.end(), [](const RichCell &a, const RichCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
}

namespace {

// Adds up the layout work beyond the first pass. Only items inside cells count, each as 1 plus its
// text length: a text of 9 characters with a spanned count of 4 adds 10 to heldItems and 30 to
// items. The sums are doubles, as the factors multiply with nesting and could overflow an integer.
void addRepeatedLayouts(RepeatedLayouts &r, const RichItemList &items, int depth, int shownNesting,
                        ItemLayouts layouts)
{
    for (const RichItem &item : items) {
        if (depth > 0) {
            const double size = 1 + double(item.text.size());
            r.heldItems += size;
            r.items += size * (layouts.spanned - 1);
        }
        if (!item.table)
            continue;
        const RichTable &t = *item.table;
        r.cells += double(std::max(t.rows, 0)) * std::max(t.columns, 0) * (layouts.layouts - 1);
        // Only tables shown as tables multiply the layouts of their contents. With shownNesting 8
        // those are the tables at depths 0 to 7; a table at depth 8 or more hands its own counts
        // on unchanged.
        for (const RichCell &cell : t.cells)
            addRepeatedLayouts(r, cell.items, depth + 1, shownNesting,
                               depth < shownNesting ? layouts.inCell(cell.rowSpan) : layouts);
    }
}

} // namespace

RepeatedLayouts repeatedTableLayouts(const RichItemList &items, int shownNesting)
{
    RepeatedLayouts r;
    addRepeatedLayouts(r, items, 0, shownNesting, ItemLayouts());
    return r;
}

// Finds the cell covering a place, also where a span reaches it: a cell at row 1 with a row span
// of 2 covers rows 1 and 2. Null where no cell does; the first in the list wins if several do. It
// searches all cells, so its cost grows with the table.
const RichCell *RichTable::cellAt(int row, int column) const
{
    for (const RichCell &c : cells)
        if (row >= c.row && row < c.row + c.rowSpan && column >= c.column && column < c.column + c.columnSpan)
            return &c;
    return nullptr;
}

namespace {

// Column edges tied by known distances: a union-find over the edges in
// which each edge knows its distance from the root of its set.
struct EdgeSets {
    // A root is its own parent and has offset 0. For other edges the offset is from the parent,
    // which is the root only after find() has been called for that edge.
    std::vector<int> parent;
    std::vector<qint64> offset; // from the parent

    explicit EdgeSets(int edges)
        : parent(edges)
        , offset(edges, 0)
    {
        for (int i = 0; i < edges; ++i)
            parent[i] = i;
    }
    // The root of x's set; offset[x] becomes x's distance from it.
    int find(int x)
    {
        std::vector<int> path;
        while (parent[x] != x) {
            path.push_back(x);
            x = parent[x];
        }
        // Goes back from the edge nearest the root, so each parent's offset already counts from
        // the root when it is added. With edge 1 at 100 from root 0 and edge 2 at 50 from edge 1,
        // edge 2 ends at 150 directly under 0.
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (parent[*it] != x) {
                offset[*it] += offset[parent[*it]];
                parent[*it] = x;
            }
        return x;
    }
    // Edge b lies `length` right of edge a, unless their sets know better.
    void tie(int a, int b, qint64 length)
    {
        const int ra = find(a), rb = find(b);
        if (ra == rb)
            return;
        // Places b's root so that b itself lands right: with a at 300, a length of 200 and b at
        // 120 from its root, that root goes to 380 and b lies at 500. find() must have run for
        // both, or the offsets would not count from the roots.
        parent[rb] = ra;
        offset[rb] = offset[a] + length - offset[b];
    }
};

} // namespace

// Gives each column's width in twips, 0 where the cells do not determine it. Widths that are
// percentages (negative) or unset are left out.
std::vector<qint64> columnTwips(const RichTable &t)
{
    const int n = std::max(t.columns, 0);
    std::vector<qint64> widths(n, 0);
    const auto inTable = [n](const RichCell &cell) { return cell.column >= 0 && cell.column < n; };
    // The first width found in a cell of one column stands; later cells of that column do not
    // change it.
    for (const RichCell &cell : t.cells)
        if (cell.bestWidth > 0 && cell.columnSpan == 1 && inTable(cell) && widths[cell.column] == 0)
            widths[cell.column] = keptTwips(cell.bestWidth, cell.widthTwips);
    EdgeSets edges(n + 1);
    for (int c = 0; c < n; ++c)
        if (widths[c] > 0)
            edges.tie(c, c + 1, widths[c]);
    // Merged cells tie the edges at their two ends, after the single columns, so a contradicting
    // merged width is ignored. A span running past the table ends at its last edge.
    for (const RichCell &cell : t.cells)
        if (cell.bestWidth > 0 && cell.columnSpan > 1 && inTable(cell))
            edges.tie(cell.column, std::min(n, cell.column + cell.columnSpan),
                      keptTwips(cell.bestWidth, cell.widthTwips));
    // Two edges in one set have a known distance. If a cell over columns 0 and 1 is 3000 wide and
    // one over 0 to 2 is 4500, column 2 becomes 1500, while columns 0 and 1 stay 0 as edge 1 is
    // tied to nothing.
    for (int c = 0; c < n; ++c)
        if (widths[c] == 0 && edges.find(c) == edges.find(c + 1)) {
            const qint64 between = edges.offset[c + 1] - edges.offset[c];
            // Contradicting cells can put the right edge at or before the left one; the column
            // then stays unknown.
            if (between > 0)
                widths[c] = between;
        }
    return widths;
}

// Expects widths in which 0 means unknown, as columnTwips returns them, and changes only the
// zeros. The cells are taken in order, so a width filled in for one cell counts as known for the
// next.
void shareMergedWidths(const RichTable &t, std::vector<qint64> &widths)
{
    const int n = int(widths.size());
    const auto inTable = [n](const RichCell &cell) { return cell.column >= 0 && cell.column < n; };
    for (const RichCell &cell : t.cells) {
        if (cell.bestWidth <= 0 || cell.columnSpan <= 1 || !inTable(cell))
            continue;
        const int end = std::min(n, cell.column + cell.columnSpan);
        qint64 known = 0;
        int unknown = 0;
        for (int c = cell.column; c < end; ++c)
            widths[c] > 0 ? known += widths[c] : ++unknown;
        const qint64 rest = qint64(keptTwips(cell.bestWidth, cell.widthTwips)) - known;
        // Each unknown column must get at least 1, or it would still read as unknown. A cell of
        // 5000 over three columns, one of them 2000, gives the other two 1500 each; a remainder of
        // the division is dropped.
        if (unknown > 0 && rest >= unknown)
            for (int c = cell.column; c < end; ++c)
                if (widths[c] == 0)
                    widths[c] = rest / unknown;
    }
}

// The drawn width: 0 for no line or a width of 0, and at least 1 for a thin line that would round
// away. A negative width, which rtfCellBorders does not store from a file's words, draws as 1.
int RtfCellBorders::Side::pixels() const
{
    if (!line || widthTwips == 0)
        return 0;
    return widthTwips < 0 ? 1 : std::max(1, twipsToPixels(widthTwips));
}

int RtfCellBorders::visible() const
{
    // In the order of `sides` as rtfCellBorders fills them: left, top, right, bottom.
    static const int flags[4] = {RichCellBorder::Left, RichCellBorder::Top, RichCellBorder::Right,
                                 RichCellBorder::Bottom};
    int v = 0;
    for (int i = 0; i < 4; ++i)
        if (sides[i].pixels() > 0)
            v |= flags[i];
    return v;
}

// The colour of the first side drawn, in the order left, top, right, bottom; clNone when none is.
// width() picks by the same test, so both describe the same side.
BgrColor RtfCellBorders::color() const
{
    for (const Side &s : sides)
        if (s.pixels() > 0)
            return s.color;
    return clNone;
}

int RtfCellBorders::width() const
{
    for (const Side &s : sides)
        if (s.pixels() > 0)
            return s.pixels();
    return 0;
}

// Reads the words in order: a side word selects the side, and the "brdr" words after it apply to
// that side until the next word starting with "cl". Border words before any side are skipped.
RtfCellBorders rtfCellBorders(const QByteArray &words)
{
    RtfCellBorders look;
    RtfCellBorders::Side *side = nullptr;
    for (const KeptRtfWord &w : keptRtfWords(words)) {
        if (w.name == "clbrdrl")
            side = &look.sides[0];
        else if (w.name == "clbrdrt")
            side = &look.sides[1];
        else if (w.name == "clbrdrr")
            side = &look.sides[2];
        else if (w.name == "clbrdrb")
            side = &look.sides[3];
        else if (w.name.startsWith("cl"))
            side = nullptr; // a diagonal
        else if (!side)
            continue;
        else if (w.name == "brdrw")
            side->widthTwips = std::clamp(w.value, 0, 1000);
        else if (w.name == "brdrcf")
            side->color = w.isColor ? w.color : clBlack;
        else if (w.name == "brdrnone" || w.name == "brdrnil" || w.name == "brdrtbl")
            side->line = false;
        else if (w.name.startsWith("brdr")) {
            side->line = true;
            side->kind = w.name;
        }
    }
    return look;
}

// One width stands for the whole table: that of the first cell with a drawn side. Cells without
// kept borders, or with none drawn, are passed over; 0 when no cell has one.
int rtfCellLineWidth(const RichTable &table)
{
    for (const RichCell &cell : table.cells)
        if (!cell.rtfBorders.isEmpty())
            if (const int width = rtfCellBorders(cell.rtfBorders).width())
                return width;
    return 0;
}

// Pictures and tables are held by pointer but compared by content, so separately made copies are
// equal. A field missing from this list would let items that differ in it pass as equal.
bool RichItem::operator==(const RichItem &o) const
{
    if (style != o.style || paraStyle != o.paraStyle || newParagraph != o.newParagraph
        || pageBreakBefore != o.pageBreakBefore || text != o.text || tag != o.tag || checkpoint != o.checkpoint
        || listStyle != o.listStyle || listLevel != o.listLevel || listStart != o.listStart
        || listItemBlock != o.listItemBlock || rtfListText != o.rtfListText
        || rtfFieldInstruction != o.rtfFieldInstruction
        || lineColor != o.lineColor || lineWidth != o.lineWidth || htmlElement != o.htmlElement
        || htmlList != o.htmlList || htmlReadShape != o.htmlReadShape || htmlBlankBefore != o.htmlBlankBefore
        || htmlBlocks != o.htmlBlocks
        || htmlEmptyElement != o.htmlEmptyElement || htmlInList != o.htmlInList
        || htmlInline != o.htmlInline || htmlBreak != o.htmlBreak || htmlBreakAfter != o.htmlBreakAfter
        || htmlEmptyInline != o.htmlEmptyInline
        || htmlReadStyle != o.htmlReadStyle
        || htmlReadParaStyle != o.htmlReadParaStyle || htmlSourceText != o.htmlSourceText
        || htmlSourceTextRead != o.htmlSourceTextRead || htmlBlanksBefore != o.htmlBlanksBefore
        || htmlBlanksAfter != o.htmlBlanksAfter || htmlBlanksRead != o.htmlBlanksRead || rtfTextWords != o.rtfTextWords
        || rtfParaWords != o.rtfParaWords)
        return false;
    if (!samePicture(picture, o.picture))
        return false;
    // Both must have a table or both have none before the contents are compared, which leads back
    // here for the items in the cells.
    if (bool(table) != bool(o.table) || (table && !(*table == *o.table)))
        return false;
    return true;
}

RichItem RichItem::textItem(const QString &text, int style, bool newParagraph, int paraStyle)
{
    RichItem item;
    item.style = style;
    item.text = text;
    item.newParagraph = newParagraph;
    item.paraStyle = paraStyle;
    return item;
}

namespace {

// Appends text and list markers as they are and tables as lines of cells parted by tabs; pictures
// and break lines add no text of their own. Called again for each cell, with a string of its own.
void appendPlain(const RichItemList &items, QString &out, int depth)
{
    bool first = true;
    for (const RichItem &item : items) {
        // The first item adds no line end, and none is added after one that is already there, such
        // as the end of a table row.
        if (item.newParagraph && !first && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        first = false;
        if (item.style >= 0 || item.style == RichItemStyle::ListMarker) {
            out += item.text;
        } else if (item.table) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                out += QLatin1Char('\n');
            const RichTable &t = *item.table;
            for (int r = 0; r < t.rows; ++r) {
                bool firstCell = true;
                // A cell is written only in the row where it starts, so a merged cell's text
                // appears once and a row that only continues merged cells is an empty line.
                for (const RichCell &c : t.cells) {
                    if (c.row != r)
                        continue;
                    if (!firstCell)
                        out += QLatin1Char('\t');
                    firstCell = false;
                    QString cellText;
                    appendPlain(c.items, cellText, depth + 1);
                    // A table row must stay on one line: a cell with the paragraphs "a" and "b"
                    // comes back as two lines and is written as "a b".
                    while (cellText.endsWith(QLatin1Char('\n')))
                        cellText.chop(1);
                    cellText.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    out += cellText;
                }
                out += QLatin1Char('\n');
            }
        }
    }
    if (!items.empty() && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
}

} // namespace

namespace {

// No picture gives an empty string, while a picture gives at least the slash, so the two differ
// even when both its names are empty.
QString pictureNameOf(const std::shared_ptr<const RichPicture> &picture)
{
    return picture ? picture->name + QLatin1Char('/') + picture->imageFileName : QString();
}

} // namespace

// Lists the table's shown values in fixed places, the picture's name last because it may hold
// blanks. Changing the order or the fields gives the same table another string, which would no
// longer match one kept earlier.
QString htmlTableLook(const RichTable &t, int paraStyle, bool pageBreakBefore)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(t.borderWidth)
        .arg(t.cellPadding)
        .arg(t.cellSpacing)
        .arg(int(t.color))
        .arg(int(t.borderColor))
        .arg(t.bestWidth)
        .arg(t.cellBorderWidth)
        .arg(paraStyle)
        .arg(int(pageBreakBefore))
        + QLatin1Char(' ') + pictureNameOf(t.background);
}

// Holds the table's cell border width as well, so changing that one value changes the look of all
// its cells.
QString htmlCellLook(const RichCell &c, const RichTable &t)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(c.rowSpan)
        .arg(c.columnSpan)
        .arg(int(c.color))
        .arg(c.vAlign)
        .arg(c.bestWidth)
        .arg(c.bestHeight)
        .arg(int(c.borderColor))
        .arg(c.visibleBorders)
        .arg(t.cellBorderWidth)
        + QLatin1Char(' ') + pictureNameOf(c.background);
}

// Describes a break line, a picture or a list marker; an item of any other style comes out as a
// marker. A picture of 200 x 100 with the alternative text "Map" and the name "map.png" gives
// "picture 200 100 Map", a line end and "map.png".
QString htmlItemShape(const RichItem &item)
{
    if (item.style == RichItemStyle::BreakLine)
        return QStringLiteral("line %1 %2").arg(qint64(item.lineColor)).arg(item.lineWidth);
    if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
        if (!item.picture)
            return QStringLiteral("picture");
        const RichPicture &p = *item.picture;
        return QStringLiteral("picture %1 %2 ").arg(p.width).arg(p.height) + p.altText + QLatin1Char('\n')
               + (p.name.isEmpty() ? p.imageFileName : p.name);
    }
    return QStringLiteral("marker %1 %2 %3").arg(item.listStyle).arg(item.listLevel).arg(item.listStart);
}

// True for "h1" to "h6" only; "hr" fails on its second character. The test is for a lower-case
// "h".
bool isKeptHeading(const QString &entry)
{
    const QString tag = keptHtmlTag(entry);
    return tag.size() == 2 && tag.at(0) == QLatin1Char('h') && tag.at(1) >= QLatin1Char('1')
           && tag.at(1) <= QLatin1Char('6');
}

// Group 1 is the attribute's name, group 2 its value. The blank in front keeps "data-id" from
// matching, and only values in double quotes are found.
const QRegularExpression &keptAnchorAttributes()
{
    static const QRegularExpression names(QStringLiteral(" (id|name)=\"([^\"]*)\""));
    return names;
}

// A bare quotation mark would end the value early, both in the tag and for keptAnchorAttributes.
QString keptAttributeValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return v;
}

// The result holds no "|": "a|b" becomes "a%7Cb", its percent-encoded form.
QString linkTagTarget(const QString &address)
{
    QString v = address;
    v.replace(QLatin1Char('|'), QLatin1String("%7C"));
    return v;
}

// An "id" counts on any element, a "name" only on a link. The name is compared exactly with the
// value as it stands in the entry, so it must be given in that same written form.
bool keptElementCarriesAnchor(const QString &entry, const QString &name)
{
    const QString tag = keptHtmlTag(entry);
    // A comment's text may look like attributes but names nothing.
    if (tag == QLatin1String("!--"))
        return false;
    const bool link = tag == QLatin1String("a");
    for (auto it = keptAnchorAttributes().globalMatch(entry); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if ((link || m.capturedView(1) == QLatin1String("id")) && m.capturedView(2) == name)
            return true;
    }
    return false;
}

// Keeps only the "p" and "div" entries, in their order: a chain of div, blockquote, h2 and p
// leaves div and p.
QStringList keptBlocksOutsideElements(const QStringList &chain)
{
    QStringList kept;
    for (const QString &entry : chain) {
        const QString tag = keptHtmlTag(entry);
        if (tag == QLatin1String("p") || tag == QLatin1String("div"))
            kept.append(entry);
    }
    return kept;
}

// Text from a list that is not empty ends with a line end; an empty list gives an empty string.
QString richItemsPlainText(const RichItemList &items)
{
    QString out;
    appendPlain(items, out, 0);
    return out;
}

} // namespace zorvo
