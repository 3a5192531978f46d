/*
 * Builds rich-text items in memory for the tests, from single paragraphs up to a list with many
 * kinds of item. The small builders each make one item, cell or picture; mergedTable puts cells
 * together into a table with spans, and everyKind places that table among text, links, pictures,
 * lists and anchors. describe turns a list into text with one line per item, and PrintTo writes
 * that text to a stream.
 */
#pragma once
// Documents built in the tests: every item kind the model knows.
#include <QBuffer>
#include <QImage>

#include "platform/atomic_file.h"

#include "richtext/model/rich_item.h"

using namespace zorvo;

namespace richtest {

// The backup name a document's file has unless set otherwise ("a.rtf" gives
// "a.rtf.bak"), for saves made without a window.
inline QString backupOf(const QString &path)
{
    return backupPathFor(path);
}

// A small PNG, 4 x 3 pixels, blue with one red pixel. `w` and `h` are only stored as the picture's
// width and height and do not change the image; they stay 0 unless given.
inline std::shared_ptr<RichPicture> picture(const QString &name, int w = 0, int h = 0)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixel(1, 1, qRgb(255, 0, 0));
    auto p = std::make_shared<RichPicture>();
    // The buffer writes straight into p->data, so the encoded image needs no further copying.
    QBuffer buffer(&p->data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    p->format = "png";
    p->name = name;
    p->altText = QStringLiteral("formula:x^2");
    p->imageFileName = name;
    p->width = w;
    p->height = h;
    return p;
}

// Starts a new paragraph, while `run` below continues the one before it.
inline RichItem para(const QString &text, int style = 0, int paraStyle = 0)
{
    return RichItem::textItem(text, style, true, paraStyle);
}

inline RichItem run(const QString &text, int style, const QString &tag = QString())
{
    RichItem item = RichItem::textItem(text, style, false);
    item.tag = tag;
    return item;
}

// Rows and columns are taken as given and not worked out from the cells. Slots covered by a span
// have no cell of their own in the list.
inline RichItem table(int rows, int columns, std::vector<RichCell> cells)
{
    auto t = std::make_shared<RichTable>();
    t->rows = rows;
    t->columns = columns;
    t->cells = std::move(cells);
    RichItem item;
    item.style = RichItemStyle::Table;
    item.table = t;
    return item;
}

inline RichCell cell(int row, int column, RichItemList items, int rowSpan = 1, int columnSpan = 1)
{
    RichCell c;
    c.row = row;
    c.column = column;
    c.rowSpan = rowSpan;
    c.columnSpan = columnSpan;
    c.items = std::move(items);
    return c;
}

// A picture to tile behind a table or cell.
inline std::shared_ptr<RichPicture> backgroundPicture(const QString &name)
{
    auto p = picture(name);
    // picture() sets a formula as alternative text, which a background should not carry.
    p->altText.clear();
    return p;
}

// A merged 3x3 table: (0,0) spans two columns, (1,2) spans two rows; the
// table and some cells carry spacing, border colours, sizes, alignments and
// backgrounds.
inline RichItem mergedTable()
{
    // Nine slots need only seven cells here: (0,0) also covers (0,1), and (1,2) also covers (2,2).
    std::vector<RichCell> cells;
    cells.push_back(cell(0, 0, {para(QStringLiteral("wide"), 1)}, 1, 2));
    cells.push_back(cell(0, 2, {para(QStringLiteral("c02"))}));
    cells.push_back(cell(1, 0, {para(QStringLiteral("c10"))}));
    cells.push_back(cell(1, 1, {para(QStringLiteral("c11")), para(QStringLiteral("second line"), 12)}));
    cells.push_back(cell(1, 2, {para(QStringLiteral("tall"))}, 2, 1));
    cells.push_back(cell(2, 0, {para(QString())}));
    cells.push_back(cell(2, 1, {para(QStringLiteral("c21"))}));
    cells.back().color = clYellow;
    // The indexes follow the order of the calls above: 0 is "wide" and 3 is the cell at (1,1). A
    // cell inserted earlier would shift them.
    cells[0].vAlign = RichCellAlign::Bottom;
    cells[0].bestWidth = 120;
    cells[3].vAlign = RichCellAlign::Middle;
    cells[3].bestHeight = 40;
    // Widths of both signs occur in this table: 120 in cell 0, -30 here and -80 for the table.
    cells[3].bestWidth = -30;
    cells[3].borderColor = clBlue;
    cells[3].background = backgroundPicture(QStringLiteral("/pages/cell_bg.png"));
    RichItem item = table(3, 3, std::move(cells));
    // The settings are made on a copy of the table, which then replaces the one in the item.
    auto t = std::make_shared<RichTable>(*item.table);
    t->cellSpacing = 3;
    t->borderColor = clRed;
    t->bestWidth = -80;
    t->color = clAqua;
    t->background = backgroundPicture(QStringLiteral("/pages/table_bg.png"));
    item.table = t;
    return item;
}

// Every item kind at once.
inline RichItemList everyKind()
{
    RichItemList items;
    items.push_back(para(QStringLiteral("Title of the page"), 1, 2));
    RichItem body = para(QStringLiteral("Body text, then "), 0, 4);
    body.checkpoint = RichCheckpoint{QStringLiteral("top"), QStringLiteral("anchor tag")};
    items.push_back(body);
    items.push_back(run(QStringLiteral("a link"), 4, QStringLiteral("other.htm|target=\"_blank\"")));
    items.push_back(run(QStringLiteral(" and code\twith a tab"), 12));
    RichItem pic;
    pic.style = RichItemStyle::Picture;
    // Keeps the picture in the paragraph of the body text, together with the link and the code
    // before it.
    pic.newParagraph = false;
    pic.picture = picture(QStringLiteral("page_img1.png"), 40, 30);
    items.push_back(pic);
    RichItem line;
    line.style = RichItemStyle::BreakLine;
    line.lineColor = clRed;
    line.lineWidth = 2;
    items.push_back(line);
    RichItem marker;
    marker.style = RichItemStyle::ListMarker;
    marker.listStyle = 1;
    marker.listStart = 3;
    items.push_back(marker);
    // A run and not a paragraph, so the text stays on the line of its list marker.
    items.push_back(run(QStringLiteral("numbered from three"), 0));
    // Sets no listStart, so the list has one marker with a given number and one without.
    RichItem marker2;
    marker2.style = RichItemStyle::ListMarker;
    marker2.listStyle = 1;
    items.push_back(marker2);
    items.push_back(run(QStringLiteral("next number"), 0));
    RichItem breakPara = para(QStringLiteral("On a new page"), 2);
    breakPara.pageBreakBefore = true;
    items.push_back(breakPara);
    items.push_back(mergedTable());
    RichItem hot;
    hot.style = RichItemStyle::HotPicture;
    hot.tag = QStringLiteral("http://example.org/");
    hot.picture = picture(QStringLiteral("logo.png"));
    items.push_back(hot);
    RichItem endAnchor = para(QString());
    endAnchor.checkpoint = RichCheckpoint{QStringLiteral("end"), QString()};
    items.push_back(endAnchor);
    return items;
}

// para("Hi", 1) gives "1 P p0 [Hi] tag=", and the first cell of mergedTable gives "(0,0 1x2)",
// rows before columns. Pictures, colours, list numbers and page breaks are not written, so lists
// that differ only in these give the same text.
inline std::string describe(const RichItemList &items)
{
    std::string s;
    forEachRichItem(items, [&](const RichItem &item, int depth) {
        // Two spaces for each level of depth set nested items apart.
        s += std::string(depth * 2, ' ') + std::to_string(item.style) + (item.newParagraph ? " P" : "  ")
             + " p" + std::to_string(item.paraStyle) + " [" + item.text.toStdString() + "] tag=" + item.tag.toStdString();
        if (item.table)
            for (const RichCell &c : item.table->cells)
                s += " (" + std::to_string(c.row) + "," + std::to_string(c.column) + " " + std::to_string(c.rowSpan)
                     + "x" + std::to_string(c.columnSpan) + ")";
        if (item.checkpoint)
            s += " anchor=" + item.checkpoint->name.toStdString();
        s += "\n";
        return true;
    });
    return s;
}

} // namespace richtest

inline void PrintTo(const RichItem &item, std::ostream *os)
{
    *os << richtest::describe({item});
}
