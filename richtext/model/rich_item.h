#pragma once
// The item model of a rich-text document. A document is a list of items; each
// item has a style number: 0 or more is a text item in that text style of the
// current style set (see style_sets.h), negative numbers are the other kinds
// (RichItemStyle). A paragraph is a run of items of which the first has
// `newParagraph` set; every item of a paragraph carries its paragraph style.
// Tables are one item each; their cells hold item lists of their own.
//
// Items are plain values: readers of file formats build item lists, writers
// walk them, and RichDocument turns them into a QTextDocument and back.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bgr_color.h"

class QRegularExpression;

namespace zorvo {

namespace RichItemStyle {
constexpr int BreakLine = -1;   // horizontal rule
constexpr int Picture = -3;
constexpr int HotPicture = -10; // a picture that is a link (its tag is the target)
constexpr int ListMarker = -11;
constexpr int Table = -60;
} // namespace RichItemStyle

// A named anchor placed before an item. Its tag is free text (empty = none).
struct RichCheckpoint {
    QString name;
    QString tag;
    // An anchor read from an empty element of an HTML page that only
    // names a place ("<span id=\"x\" class=\"y\"></span>"): that element
    // as read, written again in its place with the anchor's name as its id.
    QString htmlElement;
    // An anchor of an HTML page that stood in front of some of the blocks
    // its item was read in ("<div class=x><a name=y></a><h2>"): how many
    // of the item's outer kept blocks (RichItem::htmlBlocks) held it;
    // written there, in front of the others, while the item still stands
    // in more than those. -1: it stood in all of them.
    int htmlBlocksOpen = -1;
    bool operator==(const RichCheckpoint &) const = default;
};

// A picture: the graphic in the bytes of its file format, the item's name (its
// file name as the page refers to it), the alternative text, the image file
// name, and the shown size in pixels (0 = unset: the picture's own size).
struct RichPicture {
    QByteArray data;  // encoded graphic; empty when it is missing
    // "png", "jpeg", "bmp", "gif" (empty when unknown); pictures read from
    // RTF may also be "emf", "wmf" (without the placeable header), "dib"
    // (a device-independent bitmap without its file header), or a kind only
    // RTF names ("wbitmap", "macpict", "pmmetafile").
    QByteArray format;
    QString name;
    QString altText;
    QString imageFileName;
    int width = 0;
    int height = 0;
    // A picture read from RTF: the control words of its "\pict" group (kind,
    // metafile mapping mode, bitmap geometry, sizes, scaling) as read, so
    // that it is written back as it came while its shown size is unchanged.
    QByteArray rtfWords;
    // A picture read from a shape of an RTF file (a floating picture): the
    // shape's group as read before and after the picture's "\pict" group
    // (its place, wrapping and other properties), written around the
    // picture again while it is shown at the shape's size.
    QByteArray rtfShapeStart;
    QByteArray rtfShapeEnd;
    // A picture named by an INCLUDEPICTURE field of an RTF file: the field's
    // group as read (its switches and its shown result) and the file name it
    // gave, so that the field is written back as read while the picture
    // names that file.
    QByteArray rtfField;
    QString rtfFieldName;
    // A picture that shows an object of an RTF file (an embedded or linked
    // equation, sheet, file or control, "\object"): the object's group as
    // read before and after the picture's "\pict" group (its class, its
    // data, the rest of its result), written around the picture again while
    // the picture is unchanged. The data is shared, not copied, with every
    // copy of the picture.
    QByteArray rtfObjectStart;
    QByteArray rtfObjectEnd;

    QImage image() const;
    bool operator==(const RichPicture &) const = default;
};

struct RichItem;
using RichItemList = std::vector<RichItem>;

// Vertical alignment of the text in a table cell.
namespace RichCellAlign {
constexpr int Top = 0;
constexpr int Middle = 1;
constexpr int Bottom = 2;
} // namespace RichCellAlign

// Which sides of a table cell show a border (combine with |).
namespace RichCellBorder {
constexpr int Left = 1;
constexpr int Top = 2;
constexpr int Right = 4;
constexpr int Bottom = 8;
constexpr int All = Left | Top | Right | Bottom;
} // namespace RichCellBorder

// Equality of two optional pictures by content.
bool samePicture(const std::shared_ptr<const RichPicture> &a, const std::shared_ptr<const RichPicture> &b);

struct RichCell {
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    BgrColor color = clNone;
    int vAlign = RichCellAlign::Top;
    int bestWidth = 0;  // pixels; negative: a percentage of the table; 0: automatic
    // The width in twips as an RTF file gave it (see keptTwips; 0 = none).
    int widthTwips = 0;
    int bestHeight = 0; // pixels; 0: automatic
    BgrColor borderColor = clNone;
    int visibleBorders = RichCellBorder::All; // drawn when the table gives its cells borders
    // A picture tiled behind the cell; its name is the file it came from.
    std::shared_ptr<const RichPicture> background;
    // A cell read from RTF: its border words as read ("\clbrdrt\brdrdb
    // \brdrw15\brdrcf#ff0000", see keptRtfWords), written back while the
    // cell shows the borders they gave (visible sides, colour and the
    // table's cell line width); and its other words the editor does not
    // model (shading), written back as read.
    QByteArray rtfBorders;
    QByteArray rtfWords;
    // A header cell of an HTML page ("th"): "th" and the attributes the
    // cell does not model otherwise, as read ("th class=\"head\""); empty
    // for any other cell. Written back as such a cell.
    QString htmlHeader;
    // A cell of an HTML page: its start tag as read ("td class=\"dcell\"
    // style=\"text-align:center\""), and what the cell showed of it then
    // (htmlCellLook). Written back as read while the cell still shows that;
    // the editor's own markup once the user gives it another look.
    QString htmlTag;
    QString htmlLook;
    RichItemList items; // the cell's paragraphs (never empty once in a document)
    bool operator==(const RichCell &) const;
};

// The borders a cell's kept RTF border words give (RichCell::rtfBorders),
// side by side: left, top, right, bottom.
struct RtfCellBorders {
    struct Side {
        bool line = false;
        int widthTwips = -1; // -1: not given (a line of 1 pixel)
        BgrColor color = clBlack; // black for the automatic colour
        QByteArray kind;          // "brdrs", "brdrdb", "brdrdot" ...
        int pixels() const;       // its width in pixels: at least 1 for a line
    };
    Side sides[4];
    int visible() const;      // RichCellBorder flags of the sides with a line
    BgrColor color() const;   // that of the first side with a line (clNone: none)
    int width() const;        // in pixels, that of the first side with a line (0: none)
};
RtfCellBorders rtfCellBorders(const QByteArray &words);
// The width of the cell lines a table's kept border words give: that of the
// first cell with a line; 0 when none has one.
struct RichTable;
int rtfCellLineWidth(const RichTable &table);

// A table: `rows` x `columns` grid; `cells` holds one entry per cell that is
// not covered by a merged neighbour, in row-major order of their top-left
// corner.
struct RichTable {
    int rows = 0;
    int columns = 0;
    int borderWidth = 1;
    int cellPadding = 2;
    int cellSpacing = 0; // between the cells and between them and the border
    BgrColor color = clNone;
    BgrColor borderColor = clNone; // clNone: the default look (raised border, lowered cells)
    int bestWidth = 0;           // pixels; negative: a percentage; 0: the whole width
    // The width of the lines around each cell, in the border colour, on the
    // cell's visible sides; -1: the cells follow the table's own border.
    int cellBorderWidth = -1;
    int headingRows = 0; // top rows repeated on every printed page
    // Where an RTF file's rows begin, in twips from the left edge of the
    // text ("\trleft" of its first row; negative: further left).
    int leftTwips = 0;
    // A table read from RTF, one entry per row of this table: the row's
    // words the editor does not model ("\trgaph108\trrh300\trkeep",
    // borders of the row), and its edges in twips as read (its left edge,
    // then the right edge of each cell; none for a row made in the editor
    // without them). In a document they belong to the row itself and go
    // wherever it goes (see RichDocument::CellRtfRowProperty). A row's
    // edges are written back while its cells still lie between them; its
    // words always ("\trhdr" only while the row is one of the heading rows).
    std::vector<QByteArray> rtfRowWords;
    std::vector<std::vector<int>> rtfRowEdges;
    // A picture tiled behind the table; its name is the file it came from.
    std::shared_ptr<const RichPicture> background;
    // A table of an HTML page: its "colgroup" and "col" tags as read, one
    // a tag ("<col style=\"width: 20%\">", "</colgroup>"), and the columns
    // the table had then. Written back before the first row while the
    // table still has as many columns.
    QStringList htmlColumns;
    int htmlColumnsOf = 0;
    // A table of an HTML page: its start tag as read ("table class=\"display\""),
    // what the table showed of it then (htmlTableLook), written back as read
    // while the table still shows that; and one entry a row, the start tag
    // of the row as read when it had attributes ("tr class=\"odd\"", else
    // empty). In a document a row's tag belongs to the row itself and goes
    // wherever it goes (see RichDocument::CellHtmlRowProperty); it is
    // written back while the row's cells are written as read. The tags of
    // tables, rows and cells hold their ids, written while the anchor of
    // that name still stands first in what the element holds (an anchor of
    // the table stands right in front of it, or first in its caption).
    QString htmlTag;
    QString htmlLook;
    QStringList htmlRows;
    // A table of an HTML page, one entry a row: the row group ("thead",
    // "tbody", "tfoot") the row stood in, as the kept elements of items are
    // ("serial depth tag attributes", the serial telling one group from the
    // next of its kind: "#3 0 tbody class=\"footnotes\""), empty for a row
    // outside any. It belongs to the
    // row as its tag does (RichDocument::CellHtmlRowGroupProperty); the rows
    // are written in their groups while the table shows what it showed as
    // read (htmlLook, kept for that also when the table's tag is not).
    QStringList htmlRowGroups;
    // The start tag of a page's "caption" as read ("caption class=\"title\""),
    // written for the table's caption while it has one.
    QString htmlCaption;
    std::vector<RichCell> cells;

    const RichCell *cellAt(int row, int column) const; // the cell covering (row, column)
    bool operator==(const RichTable &) const;

    // The lengths a table read from a file keeps, in pixels: its lines, the
    // room inside and between its cells, and the best widths and heights of
    // it and its cells (as wide as the table dialog makes a table). Qt's
    // table layout adds them up in fixed-point numbers of a few million
    // pixels at most: past that, as a few tables nested in one another with
    // lengths of a million pixels reach, its layout never ends.
    static constexpr int MaxLineWidth = 100;
    static constexpr int MaxCellRoom = 1000;
    static constexpr int MaxBestLength = 32767;
    // Brings the table's lengths and those of its cells within the bounds.
    void boundLengths();

    // Qt's table layout lays a cell out once for each row it spans to find
    // the widths of its columns, and once more to place it, so what merged
    // rows hold is laid out over and over, more so in merged cells within
    // one another. The items (each with its characters) a layout of tables
    // may lay out beyond what cells of one row would, besides the items
    // the tables hold.
    static constexpr qint64 MaxRepeatedLayouts = 10000;
    // The most cells Qt's layout may go through beyond once each for one
    // table and the tables within it (as many as a page's largest table
    // holds).
    static constexpr int MaxRepeatedCells = 200000;
    // Every merged cell spans one row, keeping its columns; the places it
    // covered below get empty cells of their own.
    void unmergeRows();
};

// How much more than once Qt's table layout works through the tables of
// `items`: the times it goes through their cells beyond once each (`cells`)
// and lays out items of merged cells (1 + characters each) beyond what cells
// of one row would (`items`), and the items in cells as they stand
// (`heldItems`). Tables nested `shownNesting` deep and deeper are shown
// flattened and repeat nothing more.
struct RepeatedLayouts {
    double cells = 0;
    double items = 0;
    double heldItems = 0;
};
RepeatedLayouts repeatedTableLayouts(const RichItemList &items, int shownNesting);

// How often Qt's layout lays out items: `layouts` times for the tables
// around them (1 outside tables), `spanned` of those for the merged rows of
// their cells (1 without merged rows).
struct ItemLayouts {
    double layouts = 1;
    double spanned = 1;
    // Those of the items of a cell of `rowSpan` rows, in a table shown as a
    // table (one shown flattened adds nothing).
    ItemLayouts inCell(int rowSpan) const
    {
        const double rows = std::max(rowSpan, 1);
        return {layouts * (rows + 1), spanned * (rows + 1) / 2};
    }
};

// The width in twips of each column of a table as its cells give them (in
// pixels, or in twips as read; 0 where they do not tell): a column takes
// the width of its first cell that spans only it, or else what the widths
// of cells spanning it and others leave beside those others.
std::vector<qint64> columnTwips(const RichTable &table);
// Columns still without a width (0) get an even share of what a merged
// cell's width leaves beside its other columns.
void shareMergedWidths(const RichTable &table, std::vector<qint64> &widths);

struct RichItem {
    int style = 0;              // text style (>= 0) or RichItemStyle
    int paraStyle = 0;          // paragraph style of the item's paragraph
    bool newParagraph = true;   // the item starts a paragraph
    bool pageBreakBefore = false; // the paragraph starts a new page (first item only)
    QString text;               // text items; list markers: the shown marker
    QString tag;                // empty = none; links: target, then "|" and attributes
    std::optional<RichCheckpoint> checkpoint;

    std::shared_ptr<const RichPicture> picture; // Picture, HotPicture
    std::shared_ptr<const RichTable> table;     // Table

    // List markers: the list style, its level and the number the list
    // restarts at (-1 = continues the numbering).
    int listStyle = -1;
    int listLevel = 0;
    int listStart = -1;
    // A list marker read from RTF: the text its file gave for readers
    // without lists ("\listtext", "\pntext") as read, written back while
    // the marker shows what it showed then (an empty text: none).
    QString rtfListText;
    // A paragraph that is a further block of the list item before it (the
    // item's marker has listStyle and listLevel): set on the paragraph's
    // first item; the paragraph stands where the item's text does.
    bool listItemBlock = false;

    // Break lines.
    BgrColor lineColor = clNone;
    int lineWidth = 1;

    // A list marker or a break line read from an HTML page: the element
    // that is the item itself, as read with all its attributes and its id
    // ("li id=\"fn:1\" class=\"x\"", "hr class=\"rule\" style=\"height:2px\""),
    // and for a marker the start tag of its list ("ol start=\"3\""); and
    // what the item showed then (htmlItemShape: a marker's list, level and
    // start, a line's colour and width). Written back as read while the
    // item still shows that; an id only where the item's anchor of that
    // name still stands. A picture of a page keeps its "img" here with
    // what the editor does not model ("img class=\"footer\" src=..."), its
    // shape being its size, text and file: written as read while it shows
    // those, else the editor's tag with the rest of what was read; its id
    // only while it carries that anchor.
    QString htmlElement;
    QString htmlList;
    QString htmlReadShape;
    // A list marker of a page whose "li" stood apart from the item before
    // it by white space ("</li>\n<li>"): a style sheet that sets the items
    // of a list side by side shows a blank there. Written again while the
    // marker is written as read.
    bool htmlBlankBefore = false;

    // Elements of an HTML page that the item was read inside and that the
    // editor has no item of its own for, outermost first, each as
    // "serial depth tag attributes" (the serial tells one element from the
    // next of its kind, the depth is the number of lists open around it):
    // on a paragraph's first item (and on tables) the blocks it stands in
    // (headings, preformatted text, quotations, definition lists); on text
    // runs and pictures the inline elements (code, keyboard input, links);
    // on an empty line of preformatted text those its line end stood in;
    // on a break line the blocks it stood in (its own "hr" is htmlElement).
    // A page is written with them again while the text keeps its style.
    QStringList htmlBlocks;
    QStringList htmlInline;
    // On a paragraph's first item: the paragraph stands for an element of a
    // page that held nothing, the innermost of htmlBlocks ("<div
    // id=\"main-nav\"></div>" that a script fills, "<div
    // class=\"contents\"></div>" with its margins). While the paragraph
    // stays empty it is written as that element alone.
    bool htmlEmptyElement = false;
    // On a paragraph's first item: the paragraph is text a page wrote
    // directly in a list, outside its items ("<ol>{% for r in runs %}<li>",
    // "</li>{% endfor %}</ol>"), which browsers show inside the list; the
    // number of that list on the page ("#2", as RichItem::htmlList starts).
    // Written in that list again while the list is written as read.
    QString htmlInList;
    // On a text run of a zero-width blank: the run stands for an inline
    // element of a page that held nothing, the innermost of htmlInline
    // that is no comment ("<a
    // href=x><span class=icondoc></span></a>", an icon the page's style
    // sheet draws). Text typed beside it stays outside that element.
    bool htmlEmptyInline = false;
    // A break of an HTML page in front of a text run, as the kept elements
    // are ("serial depth tag attributes"): on the first run of a paragraph
    // that followed a line break, its "br" with all its attributes and its
    // id ("#4 0 br class=\"soft\" id=\"b1\""); on a run that followed a
    // break opportunity, its "wbr". Written again in front of the first
    // run of the page that carries it (a "br" only where a line break
    // stands there, its id only while the run's anchor of that name does).
    QString htmlBreak;
    // A line break of an HTML page that ended a line of text right in front
    // of a block ("text<br>\n<dl>", "<p>text<br></p>"), where a browser
    // shows no line after it: on that line's last run, as htmlBreak holds
    // one. Written again at the end of the run's paragraph while no further
    // line follows it in its block (whose own break then ends the line).
    QString htmlBreakAfter;
    // The look a page of another program gave the item with its own markup,
    // which its kept elements write again: on a text run its text style, on
    // a paragraph's first item its paragraph style (-1: none, as for text
    // of the editor's own pages and text the user formatted). While the run
    // or paragraph still has that style it is written with the page's
    // elements and attributes alone, without the editor's classes.
    int htmlReadStyle = -1;
    int htmlReadParaStyle = -1;
    // A text run of a page whose blanks the reader joined or dropped ("    1"
    // read as "1", "a  b" as "a b"): its text as the page wrote it, and the
    // text it was read as. While the run's text is still that, it is written
    // as the page wrote it, so that a page whose style sheet keeps white space
    // shows its blanks again; text typed into the run drops them.
    QString htmlSourceText;
    QString htmlSourceTextRead;
    // Blanks of a page's line that no run's text holds, as the page wrote
    // them (a style sheet that keeps white space shows them): on a
    // paragraph's first item those at the line's start in front of the
    // item's elements ("<div class=line>    <span>..."; on an empty line all
    // the line held, "<div class=line> </div>"), on its last run those
    // after its elements at the line's end; and the item's text as read.
    // Written again while the item is still first (last) in its paragraph
    // and its text is still that, so that text typed into the run, or a
    // run split from it, drops them.
    QString htmlBlanksBefore;
    QString htmlBlanksAfter;
    QString htmlBlanksRead;

    // Text read from the result of an RTF field that the editor does not
    // model (a HYPERLINK field without a target, as writers make for
    // anchors): the field's instruction as read. The runs in a row that
    // carry one are written inside that field again.
    QString rtfFieldInstruction;
    // Words of an RTF file the editor does not model (see keptRtfWords),
    // kept with what they came from and written back as read: on a text
    // run its character words (a character style "\cs15", highlighting,
    // shading, a kind of underline), on a paragraph's first item the
    // paragraph's (a style "\s2", tab stops, borders, shading). They name
    // the file's own style sheet, so they stay with the document they were
    // read into; giving the run a text style, or the paragraph a paragraph
    // style, drops them.
    QByteArray rtfTextWords;
    QByteArray rtfParaWords;

    bool isText() const { return style >= 0; }
    bool operator==(const RichItem &other) const;

    static RichItem textItem(const QString &text, int style, bool newParagraph = false, int paraStyle = 0);
};

// Walks every item, top level first and inside table cells (depth-first, in
// document order); `depth` is 0 at the top level. Stops when `visit` returns false.
template<typename F>
bool forEachRichItem(const RichItemList &items, F &&visit, int depth = 0)
{
    for (const RichItem &item : items) {
        if (!visit(item, depth))
            return false;
        if (item.table)
            for (const RichCell &cell : item.table->cells)
                if (!forEachRichItem(cell.items, visit, depth + 1))
                    return false;
    }
    return true;
}

// The tag and the depth of a kept HTML element's entry (RichItem::htmlBlocks,
// htmlInline: "serial depth tag attributes").
inline QString keptHtmlTag(const QString &entry)
{
    return entry.section(QLatin1Char(' '), 2, 2);
}

inline int keptHtmlDepth(const QString &entry)
{
    return entry.section(QLatin1Char(' '), 1, 1).toInt();
}

// A kept element that the page left without its end tag where a browser
// ends it by itself ("<li><p><center>a</center><li>": the "p" ends, empty,
// at the "center") ends in " /", and is written again without an end tag,
// so that a browser makes the same of it.
inline bool keptHtmlEndLeftOut(const QString &entry)
{
    return entry.endsWith(QLatin1String(" /"));
}

// What a table and a cell of an HTML page show of their start tags, in
// the editor's terms (lines, spacing, colours, widths, alignment, spans):
// kept as read (RichTable::htmlLook, RichCell::htmlLook) and compared with
// what they show at a save. A cell's look holds the width of its table's
// cell lines, which the table's properties change.
QString htmlTableLook(const RichTable &table, int paraStyle, bool pageBreakBefore);
QString htmlCellLook(const RichCell &cell, const RichTable &table);

// Whether a kept block entry is a heading ("h1" .. "h6").
bool isKeptHeading(const QString &entry);

// An attribute value as a kept element's entry holds it and a page writes
// it, between double quotes: the value read raw, with a double quote (one
// of a value the page quoted with single quotes) as "&quot;", which a
// browser reads as the same character.
QString keptAttributeValue(const QString &value);
// A link's address as a tag holds it (RichItem::tag: the target, then "|"
// and attributes): a "|" of the address as "%7C", which leads a browser to
// the same place and leaves the first "|" of the tag its own.
QString linkTagTarget(const QString &address);

// The attributes of a kept element's entry (RichItem::htmlBlocks,
// htmlInline, htmlBreak) that may name an anchor, " id=\"x\"" and
// " name=\"x\"": captured, the attribute's name and its value as written.
const QRegularExpression &keptAnchorAttributes();
// Whether a kept element carries the anchor `name` (as written): its id,
// or an "a"'s name. A kept comment carries none, whatever its text holds.
bool keptElementCarriesAnchor(const QString &entry, const QString &name);

// What a list marker or break line shows that its kept page element gives
// (RichItem::htmlReadShape): a marker's list style, level and start, a
// line's colour and width.
QString htmlItemShape(const RichItem &item);

// A paragraph's kept blocks without the page elements it stood in
// (headings, preformatted text, quotations, definition lists): what stays
// are the "p" and "div" that say its direction or language, which the
// window shows as well. A paragraph given another style leaves those
// elements; a saved page then holds it as the plain paragraph it shows.
QStringList keptBlocksOutsideElements(const QStringList &chain);

// The plain text of items: paragraphs end in "\n", cells are separated by a
// tab and rows end in "\n"; pictures and checkpoints give nothing.
QString richItemsPlainText(const RichItemList &items);

// The document type declaration the editor's own HTML pages start with
// (a page read from a file keeps its own).
inline QString editorDoctype()
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                          "\"http://www.w3.org/TR/html4/loose.dtd\">");
}

} // namespace zorvo
