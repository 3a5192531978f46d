/*
 * Turns a list of rich-text items, with its properties and style set, into a little-endian byte
 * stream and back. Writing and reading mirror each other field by field, so a field changed on one
 * side needs the same change on the other, and a new one a higher version that the reader tests
 * for. Items and tables recurse into each other: a table's cells hold item lists, which may hold
 * tables again. The reading side passes one byte position and one set of running totals through
 * that recursion and stops by exception, while the items finished so far stay in the result.
 */
#include "richtext/files/native_format.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

#include "richtext/model/rich_document.h"

namespace zorvo {

const QByteArray NativeRichFormat::Magic = QByteArrayLiteral("ZRVF");

namespace {

// The document's own items are at depth 0 and each table adds one, so items inside 32 nested
// tables are still read and a 33rd level raises an error. This bounds the recursion of
// readItemsInto whatever the file says.
constexpr int MaxDepth = 32;

// Bits of the one flag byte each item carries; their values are part of the file format.
// HasCheckpoint also tells the reader that two more strings follow the tag.
enum ItemFlag : quint8 {
    NewParagraph = 1,
    PageBreak = 2,
    HasCheckpoint = 4,
};

class NativeFormatWriter
{
public:
    QByteArray out;
    void u8(quint8 v) { out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    // A 32-bit length goes ahead of the data, so an empty array still takes four bytes. The
    // minimum record sizes on the reading side count on this.
    void bytes(const QByteArray &b)
    {
        u32(quint32(b.size()));
        out.append(b);
    }
    void str(const QString &s) { bytes(s.toUtf8()); }
};

// Holds a bare pointer, so it must be thrown with a string literal; the text ends up inside the
// message that read() builds.
struct ReadError {
    const char *what;
};

// Marks what the style block holds after the set's background colour.
constexpr quint8 StyleBlockMore = 1;

// The tables hold more cells than the document takes from a file.
struct TooManyCells {
};

// The tables' merged cells would have Qt lay out far more than the file holds.
struct TooMuchLayout {
};

// The fewest bytes a table cell's record takes in a file of `version`: its
// numbers, the background flag and the count of its items.
qsizetype cellRecordBytes(int version)
{
    // The nine numbers run from the row to the border colour, then come the flag, the visible
    // borders and the item count: 36 + 1 + 4 + 4 = 45 bytes. Version 2 lacks the visible borders
    // and takes 41, version 1 takes 5 * 4 + 4 = 24.
    if (version >= 3)
        return 9 * 4 + 1 + 4 + 4;
    if (version >= 2)
        return 9 * 4 + 1 + 4;
    return 5 * 4 + 4;
}

// A cursor over bytes it does not own: the array given to it must outlive it. Each fixed-size or
// length-prefixed read calls need() before touching the data, so running out of bytes ends in a
// ReadError and not in a read past the end.
class Reader
{
public:
    explicit Reader(const QByteArray &b)
        : data(b)
    {
    }
    const QByteArray &data;
    qsizetype pos = 0;

    qsizetype left() const { return data.size() - pos; }
    void need(qsizetype n)
    {
        // A length of 2^31 or more turns negative where qsizetype has 32 bits, hence the first
        // test.
        if (n < 0 || n > left())
            throw ReadError{"the file ends too early"};
    }
    quint8 u8()
    {
        need(1);
        return quint8(data[pos++]);
    }
    quint16 u16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(data.constData() + pos);
        pos += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(data.constData() + pos);
        pos += 4;
        return v;
    }
    qint32 i32() { return qint32(u32()); }
    QByteArray bytes()
    {
        const quint32 n = u32();
        need(qsizetype(n));
        QByteArray b = data.mid(pos, n);
        pos += n;
        return b;
    }
    QString str() { return QString::fromUtf8(bytes()); }
    // A count of records of at least `minSize` bytes each must fit in what is left.
    quint32 count(qsizetype minSize)
    {
        const quint32 n = u32();
        // Dividing what is left avoids a product that could overflow. With 100 bytes left and
        // records of at least 13 bytes, 7 passes and 8 throws. Callers size their containers by
        // the result, so a false count cannot ask for memory out of proportion to the file.
        if (qsizetype(n) > left() / minSize)
            throw ReadError{"a count is larger than the file"};
        return n;
    }
};

void writeStyles(NativeFormatWriter &w, const StyleSet &s)
{
    // The styles are gathered in a writer of their own because their total length has to stand
    // before them. That length lets read() step over the block without understanding it.
    NativeFormatWriter block;
    block.u32(quint32(s.textStyles.size()));
    for (const TextStyle &t : s.textStyles) {
        block.str(t.name);
        block.str(t.font.name);
        block.i32(t.font.size);
        block.i32(t.font.color);
        block.i32(t.backColor);
        // Seven yes/no values share one byte, lowest bit first: a style that is bold and overlined
        // gives 1 + 16 = 17. readStyles tests the same bits.
        block.u8(quint8(t.font.bold | t.font.italic << 1 | t.font.underline << 2 | t.font.strikeOut << 3
                        | t.overline << 4 | t.unicode << 5 | t.jump << 6));
        block.i32(t.font.charset);
        block.i32(t.vAlign);
    }
    block.u32(quint32(s.paraStyles.size()));
    for (const ParaStyle &p : s.paraStyles) {
        block.str(p.name);
        block.i32(p.align);
        block.i32(p.leftIndent);
        block.i32(p.rightIndent);
        block.i32(p.firstIndent);
        block.i32(p.spaceBefore);
        block.i32(p.spaceAfter);
    }
    block.i32(s.backgroundColor);
    // What the styles show beyond that, for a reader that maps them to its
    // own styles by their looks; a reader that ignores the block skips it.
    block.u8(StyleBlockMore);
    // These values run in a second pass over the styles, not beside each style's first fields, so
    // the layout of the first part stays as it is for readers that stop at the background colour.
    for (const TextStyle &t : s.textStyles) {
        block.i32(t.font.halfPoints);
        block.u8(quint8(t.rtfBookmarkLinks));
    }
    for (const ParaStyle &p : s.paraStyles) {
        for (int twips : {p.leftIndentTwips, p.rightIndentTwips, p.firstIndentTwips, p.spaceBeforeTwips,
                          p.spaceAfterTwips})
            block.i32(twips);
        block.i32(p.lineSpacing);
        block.u8(quint8(p.lineSpacingMultiple));
    }
    w.bytes(block.out);
}

// The style block as written: its styles, as far as the block gives them.
StyleSet readStyles(const QByteArray &block)
{
    Reader r(block);
    StyleSet s;
    // The smallest text style is 29 bytes: two empty strings of 4 each, three numbers, the flag
    // byte and two more numbers. count() checks this against the block before the list is resized.
    s.textStyles.resize(r.count(4 + 4 + 3 * 4 + 1 + 2 * 4));
    if (s.textStyles.empty() || s.textStyles.size() > StyleSet::MaxTextStyles)
        throw ReadError{"a style count is out of bounds"};
    for (TextStyle &t : s.textStyles) {
        t.name = r.str();
        t.font.name = r.str();
        // Bounded as the settings file's styles are.
        t.font.size = std::clamp(r.i32(), 1, 1638);
        t.font.color = r.i32();
        t.backColor = r.i32();
        const quint8 flags = r.u8();
        t.font.bold = flags & 1;
        t.font.italic = flags & 2;
        t.font.underline = flags & 4;
        t.font.strikeOut = flags & 8;
        t.overline = flags & 16;
        t.unicode = flags & 32;
        t.jump = flags & 64;
        t.font.charset = std::clamp(r.i32(), 0, 255);
        t.vAlign = std::clamp(r.i32(), 0, 2);
    }
    // A paragraph style takes at least 28 bytes: the length of its name and six numbers.
    s.paraStyles.resize(r.count(4 + 6 * 4));
    if (s.paraStyles.empty() || s.paraStyles.size() > StyleSet::MaxParaStyles)
        throw ReadError{"a style count is out of bounds"};
    for (ParaStyle &p : s.paraStyles) {
        p.name = r.str();
        p.align = std::clamp(r.i32(), 0, 3);
        p.leftIndent = std::clamp(r.i32(), -10000, 10000);
        p.rightIndent = std::clamp(r.i32(), -10000, 10000);
        p.firstIndent = std::clamp(r.i32(), -10000, 10000);
        p.spaceBefore = std::clamp(r.i32(), 0, 10000);
        p.spaceAfter = std::clamp(r.i32(), 0, 10000);
    }
    s.backgroundColor = r.i32();
    // A block that ends after the background colour, or goes on with another marker, is accepted
    // as it is, and the fields below keep their defaults. The test for remaining bytes must come
    // first, since u8() throws at the end of the block.
    if (r.left() == 0 || r.u8() != StyleBlockMore)
        return s;
    for (TextStyle &t : s.textStyles) {
        t.font.halfPoints = std::clamp(r.i32(), 0, 3276);
        t.rtfBookmarkLinks = r.u8() != 0;
    }
    for (ParaStyle &p : s.paraStyles) {
        // Indents may be negative, spacing may not, so the five values the writer puts out in one
        // loop are read in two. Their order must stay the same.
        for (int *twips : {&p.leftIndentTwips, &p.rightIndentTwips, &p.firstIndentTwips})
            *twips = std::clamp(r.i32(), -150000, 150000);
        for (int *twips : {&p.spaceBeforeTwips, &p.spaceAfterTwips})
            *twips = std::clamp(r.i32(), 0, 150000);
        p.lineSpacing = std::clamp(r.i32(), -150000, 150000);
        p.lineSpacingMultiple = r.u8() != 0;
    }
    return s;
}

void writePicture(NativeFormatWriter &w, const RichPicture &p)
{
    w.bytes(p.format);
    w.bytes(p.data);
    w.str(p.name);
    w.str(p.altText);
    w.str(p.imageFileName);
    w.i32(p.width);
    w.i32(p.height);
}

void writeBackground(NativeFormatWriter &w, const std::shared_ptr<const RichPicture> &p)
{
    // One byte tells whether a picture follows, so a missing background costs a single byte.
    w.u8(p ? 1 : 0);
    if (p)
        writePicture(w, *p);
}

void writeItems(NativeFormatWriter &w, const RichItemList &items)
{
    w.u32(quint32(items.size()));
    for (const RichItem &item : items) {
        w.i32(item.style);
        w.i32(item.paraStyle);
        // Has to match what follows: the checkpoint's strings are written under the same condition
        // that sets its bit.
        w.u8(quint8((item.newParagraph ? NewParagraph : 0) | (item.pageBreakBefore ? PageBreak : 0)
                    | (item.checkpoint ? HasCheckpoint : 0)));
        w.str(item.tag);
        if (item.checkpoint) {
            w.str(item.checkpoint->name);
            w.str(item.checkpoint->tag);
        }
        switch (item.style) {
        case RichItemStyle::BreakLine:
            w.i32(item.lineColor);
            w.i32(item.lineWidth);
            break;
        case RichItemStyle::Picture:
        case RichItemStyle::HotPicture:
            // An item without a picture still writes all the fields of an empty one, since the
            // reader expects them for this style.
            writePicture(w, item.picture ? *item.picture : RichPicture());
            break;
        case RichItemStyle::ListMarker:
            w.str(item.text);
            w.i32(item.listStyle);
            w.i32(item.listLevel);
            w.i32(item.listStart);
            break;
        case RichItemStyle::Table: {
            const RichTable t = item.table ? *item.table : RichTable();
            w.i32(t.rows);
            w.i32(t.columns);
            w.i32(t.borderWidth);
            w.i32(t.cellPadding);
            w.i32(t.color);
            w.i32(t.cellSpacing);
            w.i32(t.borderColor);
            w.i32(t.bestWidth);
            writeBackground(w, t.background);
            w.i32(t.cellBorderWidth);
            w.i32(t.headingRows);
            w.u32(quint32(t.cells.size()));
            for (const RichCell &c : t.cells) {
                w.i32(c.row);
                w.i32(c.column);
                w.i32(c.rowSpan);
                w.i32(c.columnSpan);
                w.i32(c.color);
                w.i32(c.vAlign);
                w.i32(c.bestWidth);
                w.i32(c.bestHeight);
                w.i32(c.borderColor);
                writeBackground(w, c.background);
                w.i32(c.visibleBorders);
                // The cell's items form a complete list with its own count, nested tables
                // included, and close the cell's record.
                writeItems(w, c.items);
            }
            break;
        }
        default:
            w.str(item.text);
            break;
        }
    }
}

// One context serves the whole recursion, so its totals cover all tables together and many small
// tables cannot slip under a bound meant for the sum. It keeps references: the reader, styles and
// missing picture must live until the reading ends.
struct ItemReaderContext {
    Reader &r;
    const StyleSet &styles;
    const QByteArray &missingPicture;
    int version;
    qint64 tableCells = 0; // of every table read so far, nested ones too
    // The times Qt's layout goes through the cells of the tables read so
    // far beyond once each, and lays out the items of merged cells beyond
    // what cells of one row have laid out (NativeRichFormat::MaxRepeatedLayouts).
    double repeatedCells = 0;
    double repeatedItems = 0;
    qsizetype fileSize = 0;

    void addRepeated(double &count, double more, qint64 bound)
    {
        // The sum is kept as a double because the factors multiply through nested tables and could
        // pass the range of an integer. The file's own size is added to the bound, so a larger
        // file is allowed more repetition.
        count += more;
        if (count > double(bound) + double(fileSize))
            throw TooMuchLayout{};
    }
};

std::shared_ptr<RichPicture> readPicture(Reader &r)
{
    auto p = std::make_shared<RichPicture>();
    p->format = r.bytes();
    p->data = r.bytes();
    p->name = r.str();
    p->altText = r.str();
    p->imageFileName = r.str();
    p->width = std::max(0, r.i32());
    p->height = std::max(0, r.i32());
    return p;
}

// A background picture whose graphic cannot be read is left out, as when a
// page names a background that cannot be loaded.
std::shared_ptr<const RichPicture> readBackground(Reader &r)
{
    if (r.u8() == 0)
        return nullptr;
    std::shared_ptr<RichPicture> p = readPicture(r);
    // The whole picture record has been consumed by now, so dropping it leaves the reader at the
    // field that follows.
    if (p->image().isNull())
        return nullptr;
    return p;
}

// Reads one item list and calls itself for the items of each table cell. Items are appended to
// `out` as they are finished, so when an exception passes through, the caller still has those
// before the failure. `layouts` carries how often the enclosing cells make Qt lay this list out.
void readItemsInto(ItemReaderContext &ctx, int depth, ItemLayouts layouts, RichItemList &out)
{
    Reader &r = ctx.r;
    if (depth > MaxDepth)
        throw ReadError{"tables are nested too deeply"};
    const quint32 n = r.count(13); // style, paragraph, flags, tag length
    out.reserve(out.size() + n);
    for (quint32 i = 0; i < n; ++i) {
        RichItem item;
        item.style = r.i32();
        item.paraStyle = r.i32();
        // The indexes are checked against the caller's style set, not the one stored in the file,
        // so one out of range can come from a file that is otherwise in order. It falls back to
        // the first style.
        if (item.paraStyle < 0 || item.paraStyle >= int(ctx.styles.paraStyles.size()))
            item.paraStyle = 0;
        const quint8 flags = r.u8();
        item.newParagraph = flags & NewParagraph;
        item.pageBreakBefore = flags & PageBreak;
        item.tag = r.str();
        if (flags & HasCheckpoint) {
            RichCheckpoint cp;
            cp.name = r.str();
            cp.tag = r.str();
            item.checkpoint = cp;
        }
        switch (item.style) {
        case RichItemStyle::BreakLine:
            item.lineColor = r.i32();
            item.lineWidth = r.i32();
            break;
        case RichItemStyle::Picture:
        case RichItemStyle::HotPicture: {
            std::shared_ptr<RichPicture> p = readPicture(r);
            // Only the graphic is replaced: the name, the alternative text and the size read from
            // the file stay. With no substitute given, the data and format are left empty.
            if (p->image().isNull()) {
                p->data = ctx.missingPicture;
                p->format = ctx.missingPicture.isEmpty() ? QByteArray() : QByteArrayLiteral("bmp");
            }
            item.picture = p;
            break;
        }
        case RichItemStyle::ListMarker:
            item.text = r.str();
            item.listStyle = r.i32();
            item.listLevel = std::clamp(r.i32(), 0, StyleSet::MaxListLevels - 1);
            item.listStart = r.i32();
            break;
        case RichItemStyle::Table: {
            auto t = std::make_shared<RichTable>();
            t->rows = r.i32();
            t->columns = r.i32();
            t->borderWidth = r.i32();
            t->cellPadding = r.i32();
            t->color = r.i32();
            // A version 1 file goes straight from the table's colour to its cell count. Reading
            // these fields regardless would take cell data for them, so they keep their defaults.
            if (ctx.version >= 2) {
                t->cellSpacing = std::max(0, r.i32());
                t->borderColor = r.i32();
                t->bestWidth = r.i32();
                t->background = readBackground(r);
            }
            if (ctx.version >= 3) {
                t->cellBorderWidth = std::max(-1, r.i32());
                t->headingRows = std::max(0, r.i32());
            }
            // Comes before the cell arithmetic, which needs both numbers positive: two negative
            // ones would multiply to a plausible count.
            if (t->rows < 1 || t->columns < 1)
                throw ReadError{"a table has an impossible size"};
            // Each cell costs the document far more than its few bytes here,
            // so the bound holds before anything of the table is made.
            ctx.tableCells += qint64(t->rows) * t->columns;
            // The product is taken in 64 bits, as 70000 rows by 70000 columns already exceed 32.
            // The total includes enclosing tables, counted before their cells are read. Throwing
            // here also comes before the grid below is allocated.
            if (ctx.tableCells > NativeRichFormat::MaxTableCells)
                throw TooManyCells{};
            // Every layout of the table goes through all of its cells.
            ctx.addRepeated(ctx.repeatedCells, double(t->rows) * t->columns * (layouts.layouts - 1),
                            NativeRichFormat::MaxTableCells);
            // A file this program writes describes every cell of a table's
            // grid once, by its own record or by the merged cell covering it.
            std::vector<bool> described(std::size_t(t->rows) * std::size_t(t->columns));
            const quint32 cells = r.count(cellRecordBytes(ctx.version));
            for (quint32 k = 0; k < cells; ++k) {
                RichCell c;
                c.row = r.i32();
                c.column = r.i32();
                c.rowSpan = r.i32();
                c.columnSpan = r.i32();
                c.color = r.i32();
                if (ctx.version >= 2) {
                    c.vAlign = std::clamp(r.i32(), 0, 2);
                    c.bestWidth = r.i32();
                    c.bestHeight = std::max(0, r.i32());
                    c.borderColor = r.i32();
                    c.background = readBackground(r);
                }
                if (ctx.version >= 3)
                    c.visibleBorders = r.i32() & RichCellBorder::All;
                // Spans are compared with the rows and columns that remain, because adding a huge
                // span to the position could overflow. In a table of 5 rows, a cell in row 3 may
                // span 2 rows; a span of 3 throws.
                if (c.row < 0 || c.column < 0 || c.row >= t->rows || c.column >= t->columns || c.rowSpan < 1
                    || c.columnSpan < 1 || c.rowSpan > t->rows - c.row || c.columnSpan > t->columns - c.column)
                    throw ReadError{"a table cell lies outside its table"};
                for (int row = c.row; row < c.row + c.rowSpan; ++row)
                    for (int column = c.column; column < c.column + c.columnSpan; ++column) {
                        // The grid is flattened row by row: row 2, column 1 of a table with 4
                        // columns is entry 2 * 4 + 1 = 9. A second visit to an entry throws, so
                        // the marking never takes more steps than the grid has cells, plus one.
                        const std::size_t at = std::size_t(row) * std::size_t(t->columns) + std::size_t(column);
                        if (described[at])
                            throw ReadError{"two cells of a table overlap"};
                        described[at] = true;
                    }
                // A table nested deeper than the document shows tables
                // stands flattened in its enclosing cell, laid out with it.
                const ItemLayouts cellLayouts =
                    depth < RichDocument::MaxShownTableNesting ? layouts.inCell(c.rowSpan) : layouts;
                // When a cell's items break off, what they gave is already in `c`, so the cell and
                // the unfinished table are stored before the error goes on. Each enclosing table
                // does the same, which keeps the whole chain down to the failure. The two limit
                // exceptions are not caught here, so a table that exceeds a limit is left out.
                try {
                    readItemsInto(ctx, depth + 1, cellLayouts, c.items);
                } catch (const ReadError &) {
                    // The table as far as it was read is kept: bounded too.
                    t->cells.push_back(std::move(c));
                    t->boundLengths();
                    item.table = t;
                    out.push_back(std::move(item));
                    throw;
                }
                t->cells.push_back(std::move(c));
            }
            // Rows and columns are taken on trust until here; a grid position no cell covers means
            // the table's size and its records disagree. The table is then not added to the items.
            if (std::find(described.begin(), described.end(), false) != described.end())
                throw ReadError{"a table has more cells than the file describes"};
            t->boundLengths();
            item.table = t;
            break;
        }
        default:
            item.text = r.str();
            // Also catches a negative style that has no case above: its record is read as plain
            // text in the first style.
            if (item.style < 0 || item.style >= int(ctx.styles.textStyles.size()))
                item.style = 0;
            break;
        }
        // An item of 9 characters in a cell counted as spanning 3 rows adds (1 + 9) * 2 = 20. The
        // 1 makes items without text count too. The check precedes the append, so the item that
        // passes the bound is not kept.
        if (layouts.spanned > 1)
            ctx.addRepeated(ctx.repeatedItems, (1 + double(item.text.size())) * (layouts.spanned - 1),
                            NativeRichFormat::MaxRepeatedLayouts);
        out.push_back(std::move(item));
    }
}

} // namespace

QByteArray NativeRichFormat::write(const RichDocument &doc)
{
    return write(doc.items(), doc.properties(), doc.styleSet());
}

// The order is fixed: magic, version, a zero 16-bit number, style block, properties, items. read()
// follows it step by step and expects the end of the file right after the items.
QByteArray NativeRichFormat::write(const RichItemList &items, const QStringList &properties, const StyleSet &styles)
{
    NativeFormatWriter w;
    w.out.append(Magic);
    w.u16(Version);
    w.u16(0);
    writeStyles(w, styles);
    w.u32(quint32(properties.size()));
    for (const QString &p : properties)
        w.str(p);
    writeItems(w, items);
    return w.out;
}

// Gives the styles stored in the file, which read() skips. A caller needs both to map the items'
// style numbers to other styles by their look. Foreign bytes or an unreadable style block give no
// value.
std::optional<StyleSet> NativeRichFormat::writtenStyles(const QByteArray &bytes)
{
    if (!bytes.startsWith(Magic))
        return std::nullopt;
    Reader r(bytes);
    // In a file cut off right after the magic this lies past the end; left() is then negative and
    // the first read throws, which ends in no value.
    r.pos = Magic.size() + 4; // version and its companion
    try {
        return readStyles(r.bytes());
    } catch (const ReadError &) {
        return std::nullopt;
    }
}

// The items' style numbers are checked against `styles`, so the caller passes the set the document
// will use. Properties and items go straight into the result, and that is why a file that fails
// halfway still returns what came before along with its status and error.
NativeRichFormat::ReadResult NativeRichFormat::read(const QByteArray &bytes, const StyleSet &styles,
                                                    const QByteArray &missingPicture)
{
    ReadResult result;
    if (!bytes.startsWith(Magic)) {
        result.status = Status::NotOurs;
        result.error = QStringLiteral("This is not a rich-text file of this program (it may come from another "
                                      "program); it is opened read-only so that it is not written over.");
        return result;
    }
    Reader r(bytes);
    r.pos = Magic.size();
    try {
        const quint16 version = r.u16();
        r.u16();
        // Tested before anything else is interpreted, since the layout of a later version is
        // unknown; the result then carries no properties or items.
        if (version > Version) {
            result.status = Status::NotOurs;
            result.error = QStringLiteral("This rich-text file was written by a newer version (format %1); it is "
                                          "opened read-only so that it is not written over.")
                               .arg(version);
            return result;
        }
        r.bytes(); // the style block: the window's style set rules
        const quint32 nProps = r.count(4);
        for (quint32 i = 0; i < nProps; ++i)
            result.properties.append(r.str());
        ItemReaderContext ctx{r, styles, missingPicture, version};
        // Must be set before the items are read: it is part of the bound in addRepeated and starts
        // at 0.
        ctx.fileSize = bytes.size();
        readItemsInto(ctx, 0, ItemLayouts(), result.items);
        // The items are complete at this point and stay in the result; the surplus only marks the
        // file as damaged.
        if (r.left() != 0)
            throw ReadError{"there are bytes after the end of the document"};
    } catch (const TooManyCells &) {
        result.status = Status::Damaged;
        result.error = QStringLiteral("The tables of this rich-text file hold more than %1 cells together, more "
                                      "than the editor opens; what comes before them is shown read-only.")
                           .arg(MaxTableCells);
    } catch (const TooMuchLayout &) {
        result.status = Status::Damaged;
        result.error = QStringLiteral("The tables of this rich-text file, with their merged cells and the tables "
                                      "nested in them, would take the editor too long to lay out; what comes "
                                      "before them is shown read-only.");
    } catch (const ReadError &e) {
        result.status = Status::Damaged;
        result.error = QStringLiteral("The rich-text file is damaged (%1); what could be read is shown "
                                      "read-only.")
                           .arg(QLatin1String(e.what));
    }
    return result;
}

} // namespace zorvo
