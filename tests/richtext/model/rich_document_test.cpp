// The document model: items into a QTextDocument and back, the native file,
// copying and appending items.
#include <QAbstractTextDocumentLayout>
#include <QtEndian>
#include <climits>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "richtext/files/native_format.h"
#include "richtext/model/rich_document.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Fills in what the document computes itself (the list markers' text), so
// that a built list compares with what a document gives back.
RichItemList canonical(const RichItemList &items)
{
    // One pass through a document is enough; the round-trip test checks that a second pass changes
    // nothing more.
    RichDocument doc;
    doc.setItems(items);
    return doc.items();
}

// A name for the failure message and the items to send through the document and the file.
struct RoundTripCase {
    const char *name;
    RichItemList items;
};

// Lists the shapes that are easily lost on the way: no items at all, a paragraph without text,
// tables at both ends of a document, a table within a cell, and tags that contain the separator.
std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one empty paragraph", {para(QString())}});
    cases.push_back({"every kind", everyKind()});
    cases.push_back({"table first and last", {mergedTable(), para(QStringLiteral("between")), mergedTable()}});
    {
        // The inner table follows a paragraph in the left cell, and the right cell has text of its
        // own, so an error in finding the end of the inner table would show in what comes after
        // it.
        std::vector<RichCell> inner{cell(0, 0, {para(QStringLiteral("inner"))})};
        std::vector<RichCell> outer{cell(0, 0, {para(QStringLiteral("before")), table(1, 1, inner)}),
                                    cell(0, 1, {para(QStringLiteral("right"))})};
        cases.push_back({"nested table", {table(1, 2, outer)}});
    }
    // Tags have to come back whole: with several bars, with nothing but a bar, and on a run in
    // style 0 that is no link by its style.
    cases.push_back({"tags with bars and anchors",
                     {para(QStringLiteral("x")), run(QStringLiteral("l"), 4, QStringLiteral("a|b|c")),
                      run(QStringLiteral("m"), 5, QStringLiteral("|")), run(QStringLiteral("n"), 0, QStringLiteral("t"))}});
    return cases;
}

} // namespace

// Sends each set of items from a document to the native bytes and back, and compares items,
// properties and finally the bytes themselves.
TEST(RichDocument, ItemsRoundTripThroughTheDocumentAndTheNativeFile)
{
    for (const RoundTripCase &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        // The plain items lack what the document works out itself, so they are brought into that
        // form before anything is compared with them.
        const RichItemList expected = canonical(c.items);
        // Building twice gives the same items: the document is canonical.
        EXPECT_EQ(canonical(expected), expected) << describe(canonical(expected)) << "---\n" << describe(expected);
        RichDocument doc;
        doc.setItems(expected);
        doc.setProperties({QStringLiteral("2"), QStringLiteral("second line")});
        const QByteArray first = NativeRichFormat::write(doc);

        // Reading gives items and properties apart from any document; both are put into a fresh
        // one below. The empty byte array means that there is no picture to stand in for a missing
        // one.
        NativeRichFormat::ReadResult read = NativeRichFormat::read(first, StyleSet(), QByteArray());
        ASSERT_EQ(read.status, NativeRichFormat::Status::Ok) << read.error.toStdString();
        EXPECT_EQ(read.properties, doc.properties());
        RichDocument back;
        back.setProperties(read.properties);
        back.setItems(read.items);
        EXPECT_EQ(back.items(), expected) << describe(back.items()) << "---\n" << describe(expected);
        EXPECT_EQ(NativeRichFormat::write(back), first); // a second save is byte-identical
    }
}

// The indexes below follow the order of the sample document. A change there shifts them, and the
// expected numbers have to be adapted together with it.
TEST(RichDocument, ItemsOfEveryKindKeepTheirProperties)
{
    RichDocument doc;
    doc.setItems(everyKind());
    const RichItemList items = doc.items();
    // At least 14, because the highest index used is 13; fewer items would read past the end.
    ASSERT_GE(items.size(), 14u);
    EXPECT_EQ(items[0].style, 1);
    EXPECT_EQ(items[0].paraStyle, 2);
    EXPECT_EQ(items[1].checkpoint->name, QStringLiteral("top"));
    EXPECT_EQ(items[2].tag, QStringLiteral("other.htm|target=\"_blank\""));
    // The link goes on in the paragraph of the item before it.
    EXPECT_FALSE(items[2].newParagraph);
    EXPECT_EQ(items[4].style, RichItemStyle::Picture);
    EXPECT_EQ(items[4].picture->width, 40);
    EXPECT_EQ(items[4].picture->altText, QStringLiteral("formula:x^2"));
    EXPECT_FALSE(items[4].picture->image().isNull());
    EXPECT_EQ(items[5].style, RichItemStyle::BreakLine);
    EXPECT_EQ(items[5].lineColor, clRed);
    // The list starts at 3 and counts on.
    EXPECT_EQ(items[6].style, RichItemStyle::ListMarker);
    // The marker's text is worked out by the document and includes the tab. Item 7, between the
    // two markers, is the text of the first list entry.
    EXPECT_EQ(items[6].text, QStringLiteral("3.\t"));
    EXPECT_EQ(items[8].text, QStringLiteral("4.\t"));
    EXPECT_TRUE(items[10].pageBreakBefore);
    ASSERT_EQ(items[11].style, RichItemStyle::Table);
    const RichTable &t = *items[11].table;
    // cellAt takes row and column of the grid, counted from 0.
    EXPECT_EQ(t.cellAt(0, 1)->columnSpan, 2);
    EXPECT_EQ(t.cellAt(2, 2)->rowSpan, 2);
    EXPECT_EQ(t.cellAt(2, 1)->color, clYellow);
    EXPECT_EQ(items[12].style, RichItemStyle::HotPicture);
    EXPECT_EQ(items[13].checkpoint->name, QStringLiteral("end"));

    // Items inside cells are reached by walking the table.
    QStringList cellTexts;
    forEachRichItem(items, [&](const RichItem &item, int depth) {
        // Depth 0 is the document itself and 1 the cells of its tables. Empty texts are left out
        // so the list holds only what can be seen.
        if (depth == 1 && item.isText() && !item.text.isEmpty())
            cellTexts << item.text;
        // True lets the walk go on; the walk is needed to its end here.
        return true;
    });
    // The cells come row by row, and a cell with two paragraphs gives its texts one after the
    // other.
    EXPECT_EQ(cellTexts, QStringList({"wide", "c02", "c10", "c11", "second line", "tall", "c21"}));

    // The link is a link for a view of the document too.
    QTextCursor cursor(doc.textDocument());
    // One position into the item, because a cursor reports the format of the character before it.
    // The address given to Qt is without the extra attributes, while the item keeps its full tag.
    cursor.setPosition(doc.itemPosition(2) + 1);
    EXPECT_EQ(cursor.charFormat().anchorHref(), QStringLiteral("other.htm"));
}

// Checks the way from the table's own description to the formats that Qt draws with, for the
// table, its columns and single cells.
TEST(RichDocument, TableLooksReachQtsFormats)
{
    RichDocument doc;
    RichItem centred = mergedTable();
    centred.paraStyle = ParaStyleRole::Centered;
    doc.setItems({centred});
    QTextTable *table = nullptr;
    // Qt hands out tables as child frames of the root frame. The first one that is a table is
    // taken, and there is one in this document.
    for (QTextFrame *f : doc.textDocument()->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable *>(f)))
            break;
    ASSERT_NE(table, nullptr);
    const QTextTableFormat tf = table->format();
    EXPECT_EQ(tf.cellSpacing(), 3);
    EXPECT_FALSE(tf.borderCollapse());
    EXPECT_EQ(tf.borderBrush().color(), QColor(Qt::red));
    EXPECT_EQ(tf.width(), QTextLength(QTextLength::PercentageLength, 80));
    // The paragraph style of the table's item becomes the alignment of the whole table; the last
    // check reads it back as a style.
    EXPECT_EQ(tf.alignment(), Qt::AlignHCenter);
    EXPECT_FALSE(tf.background().textureImage().isNull()); // the background picture, tiled
    ASSERT_EQ(tf.columnWidthConstraints().size(), 3);
    // The widths are kept per column, as percentages where the table gives them so.
    EXPECT_EQ(tf.columnWidthConstraints()[1], QTextLength(QTextLength::PercentageLength, 30));
    const QTextTableCellFormat bottom = table->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(bottom.verticalAlignment(), QTextCharFormat::AlignBottom);
    const QTextTableCellFormat middle = table->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_EQ(middle.verticalAlignment(), QTextCharFormat::AlignMiddle);
    // The cell at row 1, column 1 has a border colour and a background picture of its own, apart
    // from the red border and the picture of the table.
    EXPECT_EQ(middle.topBorderBrush().color(), QColor(Qt::blue));
    EXPECT_FALSE(middle.background().textureImage().isNull());
    EXPECT_EQ(table->cellAt(2, 1).format().background().color(), QColor(Qt::yellow));
    EXPECT_EQ(doc.items().front().paraStyle, ParaStyleRole::Centered);
}

// Covers taking a range of items out of one document and adding it, and then the whole document,
// to the end of another.
TEST(RichDocument, CopyAndAppendItemsAsTheReportGeneratorDoes)
{
    RichDocument source;
    source.setItems(everyKind());
    // Both ends of the range count: 2 to 3 gives two items.
    const RichItemList part = source.copyItems(2, 3);
    ASSERT_EQ(part.size(), 2u);
    // In the source this link goes on in the middle of a paragraph. As the first of a copied range
    // it has to begin one, or it would join whatever it is appended to.
    EXPECT_TRUE(part[0].newParagraph);
    EXPECT_EQ(part[0].text, QStringLiteral("a link"));

    RichDocument report;
    report.setItems({para(QStringLiteral("Report"), 1)});
    report.appendItems(part);
    report.appendDocument(source);
    const RichItemList all = report.items();
    // One paragraph of the report, the two copied items and the whole source. The source's first
    // item therefore stands at 1 + 2 = 3.
    EXPECT_EQ(all.size(), 1 + part.size() + source.items().size());
    EXPECT_EQ(all[1].text, QStringLiteral("a link"));
    EXPECT_EQ(all[3].text, QStringLiteral("Title of the page"));
    // Appending to a document that ends in a table adds no empty paragraph.
    RichDocument tables;
    tables.setItems({mergedTable()});
    tables.appendItems({para(QStringLiteral("after"))});
    // Qt keeps an empty block behind a table at the end of a document. The appended paragraph has
    // to use that block, or a third item would appear.
    ASSERT_EQ(tables.items().size(), 2u);
    EXPECT_EQ(tables.items()[1].text, QStringLiteral("after"));
}

// Qt joins text put right after a list marker, in the marker's format, into
// the marker's fragment: that text is still the item's text when the document
// is read as items and when the markers are numbered anew.
TEST(RichDocument, TextJoinedToAListMarkerStaysTheItemsText)
{
    // The same item is used for both entries; its text is left empty, as the document fills in the
    // number.
    RichItem numbered;
    numbered.style = RichItemStyle::ListMarker;
    numbered.listStyle = 1;
    RichDocument doc;
    doc.setItems({numbered, run(QStringLiteral("first"), 0), numbered, run(QStringLiteral("crystal"), 0)});
    const QTextBlock second = doc.textDocument()->begin().next();
    // The marker is part of the block's text: two characters and a tab, then the words of the
    // item.
    ASSERT_EQ(second.text(), "2.\tcrystal");
    QTextCursor c(second);
    // Three characters on is right behind "2.\t", the border between marker and text.
    c.setPosition(second.position() + 3);
    // The test depends on this: text inserted here takes the marker's format. If it did not, the
    // joined fragment would not come about and the checks below would prove nothing.
    ASSERT_TRUE(c.charFormat().hasProperty(RichDocument::ListStyleProperty));
    c.insertText(QStringLiteral("20 MHz "));
    // Marker and new text are now one fragment, so neither fragments nor formats alone can tell
    // where the marker ends.
    ASSERT_EQ(second.begin().fragment().text(), "2.\t20 MHz ");

    // Writes each item as its style number and text, parted by bars. The marker's style shows as
    // -11, so one string tells how the document divides the text into items.
    const auto itemTexts = [&doc] {
        QStringList out;
        for (const RichItem &item : doc.items())
            out << QString::number(item.style) + QLatin1Char(':') + item.text;
        return out.join(QLatin1Char('|'));
    };
    // The words are cut from the marker and joined to the text behind them, giving "20 MHz
    // crystal" in style 0.
    EXPECT_EQ(itemTexts(), "-11:1.\t|0:first|-11:2.\t|0:20 MHz crystal");

    // The first item deleted: the second is numbered anew and keeps its text.
    QTextCursor first(doc.textDocument()->begin());
    // Moving to the next block with the anchor kept selects the first paragraph together with its
    // end, so the block itself goes and no empty one is left.
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
    // Writes "1." in place of "2." and must replace only the marker's own characters, not the
    // whole fragment, or "20 MHz " would go with it.
    doc.renumberLists();
    EXPECT_EQ(doc.toPlainText(), "1.\t20 MHz crystal\n");
    EXPECT_EQ(itemTexts(), "-11:1.\t|0:20 MHz crystal");
}

// Two matters in one document: where inserted items end up, and that showing checkpoints changes
// the layout but not the items.
TEST(RichDocument, InsertedItemsLandAtTheCursorAndCheckpointsCanBeShown)
{
    RichDocument doc;
    doc.setItems({para(QStringLiteral("first")), para(QStringLiteral("last"))});
    QTextCursor cursor(doc.textDocument());
    // The start of the second paragraph, so the new items have to come between the two and leave
    // both whole, although a table is among them.
    cursor.setPosition(doc.itemPosition(1));
    RichItem anchored = para(QStringLiteral("inserted"));
    anchored.checkpoint = RichCheckpoint{QStringLiteral("mark"), QString()};
    doc.insertItems(cursor, {anchored, mergedTable(), para(QStringLiteral("after the table"))});
    QStringList texts;
    // A table has no text to compare, so a word in brackets marks its place.
    for (const RichItem &item : doc.items())
        texts << (item.table ? QStringLiteral("<table>") : item.text);
    EXPECT_EQ(texts, QStringList({"first", "inserted", "<table>", "after the table", "last"}));

    // A shown checkpoint takes room in the layout; a hidden one none.
    QAbstractTextDocumentLayout *layout = doc.textDocument()->documentLayout();
    // Item 1 is now the inserted paragraph, and its position is that of the checkpoint's
    // character, which is what the layout gets asked about.
    const int at = doc.itemPosition(1);
    const QTextFormat anchorFormat = doc.textDocument()->findBlock(at).begin().fragment().charFormat();
    doc.setCheckpointsShown(true);
    // The size comes from a handler registered for this kind of object. It is asked directly, as a
    // view would do while laying out, and has to exist before it is used below.
    ASSERT_NE(layout->handlerForObject(RichDocument::CheckpointObjectType), nullptr);
    EXPECT_GT(layout->handlerForObject(RichDocument::CheckpointObjectType)
                  ->intrinsicSize(doc.textDocument(), at, anchorFormat).width(), 0);
    doc.setCheckpointsShown(false);
    // Width 0 keeps a hidden checkpoint from pushing the text aside, while its character stays in
    // the document.
    EXPECT_EQ(layout->handlerForObject(RichDocument::CheckpointObjectType)
                  ->intrinsicSize(doc.textDocument(), at, anchorFormat).width(), 0);
    EXPECT_EQ(doc.items()[1].checkpoint->name, QStringLiteral("mark"));
}

// The look of the text comes from the style set and not from the items, so a new set changes text
// that is already there. The number of the set is kept apart, among the document's properties.
TEST(RichDocument, StyleSetGivesTheLookAndTheDocumentPropertiesKeepTheSetNumber)
{
    RichDocument doc;
    StyleSet set;
    set.textStyles[0].font.bold = true;
    // The set is given before the items here, and after them further down; both orders have to
    // work.
    doc.setStyleSet(set);
    doc.setItems({para(QStringLiteral("bold now"))});
    QTextCursor cursor(doc.textDocument());
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    set.textStyles[0].font.bold = false;
    doc.setStyleSet(set);
    cursor.setPosition(2);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    // Only the look has changed. The item still names style 0.
    EXPECT_EQ(doc.items()[0].style, 0);

    // The number is the first property. It is added when the list is empty; otherwise it replaces
    // the first entry, and the ones after it stay.
    doc.setStyleSetNumberProperty(3);
    EXPECT_EQ(doc.properties(), QStringList({"3"}));
    doc.setProperties({QStringLiteral("1"), QStringLiteral("keep")});
    doc.setStyleSetNumberProperty(2);
    EXPECT_EQ(doc.properties(), QStringList({"2", "keep"}));
}

// A style set given again (as the editor does after reading a page) leaves a
// long document alone; a new look reaches it in one change, so that a view
// lays it out once and not after every paragraph.
TEST(RichDocument, AStyleSetChangesALongDocumentInOneStepAndTheSameSetNotAtAll)
{
    RichDocument doc;
    StyleSet set;
    // Given once before any text exists, so that giving it again below really is giving the same
    // set.
    doc.setStyleSet(set);
    RichItemList items;
    // Runs in two styles take turns, so a change to style 1 touches 200 separate places and would
    // be counted 200 times if it were not gathered into one.
    for (int i = 0; i < 200; ++i) {
        items.push_back(para(QStringLiteral("paragraph %1 ").arg(i)));
        items.push_back(run(QStringLiteral("heading words"), 1));
    }
    doc.setItems(items);
    doc.textDocument()->documentLayout(); // changes are told to a layout
    int changes = 0;
    // Qt sends this signal for a change of formats too, which makes the number of signals the
    // number of times a view would have to lay out.
    QObject::connect(doc.textDocument(), &QTextDocument::contentsChange, [&changes](int, int, int) { ++changes; });
    doc.setStyleSet(set);
    EXPECT_EQ(changes, 0);
    // Turns the value round whatever it was, so the new set surely differs from the old one.
    set.textStyles[1].font.bold = !set.textStyles[1].font.bold;
    doc.setStyleSet(set);
    EXPECT_EQ(changes, 1);
    const QTextBlock last = doc.textDocument()->lastBlock();
    QTextCursor cursor(doc.textDocument());
    // The length of a block counts its end mark, so length - 1 is the end of the text and length -
    // 2 lies one character before it, inside the last run in style 1.
    cursor.setPosition(last.position() + last.length() - 2);
    // Compares two truth values, since the flip above may have switched bold on or off.
    EXPECT_EQ(cursor.charFormat().fontWeight() == QFont::Bold, set.textStyles[1].font.bold);
}

// Three kinds of bad input: another format, a file that ends too early, and a file with wrong
// bytes. The first two have to be told apart by the status.
TEST(NativeRichFormat, DamagedAndForeignFilesGiveAClearErrorAndNoCrash)
{
    RichDocument doc;
    doc.setItems(everyKind());
    doc.setProperties({QStringLiteral("1")});
    const QByteArray good = NativeRichFormat::write(doc);

    const NativeRichFormat::ReadResult foreign
        = NativeRichFormat::read(QByteArrayLiteral("-8 1 3\r\n0 1 Hello"), StyleSet(), QByteArray());
    // The opening bytes are not those of this format, so the file is refused as foreign and not
    // reported as a damaged file of the editor's own.
    EXPECT_EQ(foreign.status, NativeRichFormat::Status::NotOurs);
    EXPECT_FALSE(foreign.error.isEmpty());

    // Every truncation of a good file reads as far as it goes.
    for (qsizetype n = 4; n < good.size(); n += 7) {
        const NativeRichFormat::ReadResult r = NativeRichFormat::read(good.left(n), StyleSet(), QByteArray());
        EXPECT_EQ(r.status, NativeRichFormat::Status::Damaged) << n;
        EXPECT_FALSE(r.error.isEmpty());
    }
    // Flipped bytes (huge counts and lengths among them) never crash.
    for (qsizetype i = 6; i < good.size(); i += 5) {
        QByteArray bad = good;
        bad[i] = char(0xFF);
        RichDocument target;
        const NativeRichFormat::ReadResult r = NativeRichFormat::read(bad, StyleSet(), QByteArray());
        // No status is expected, as a changed letter in a text can still give a good file. What
        // was read also has to go into a document without a crash.
        target.setItems(r.items);
    }
}

// The bound holds for the sum over the whole file, nested tables included, and reaching it exactly
// is still allowed.
TEST(NativeRichFormat, TablesOfAFileHoldABoundedNumberOfCellsTogether)
{
    // A few bytes name a table of any size, and every cell of it costs the
    // document memory and time: the cells of all tables count together. One
    // merged cell describes each grid here, so only the bound decides.
    auto whole = [](int rows, int columns, RichItemList items) {
        // One cell that spans all rows and columns, so a grid of any size is completely described
        // by a single record.
        return table(rows, columns, {cell(0, 0, std::move(items), rows, columns)});
    };
    const RichItemList x{para(QStringLiteral("x"))};
    struct Case {
        const char *name;
        RichItemList items;
        NativeRichFormat::Status status;
    };
    // The bound is 100000 cells. 1000 x 100 reaches it, as do two tables of 500 x 100. With 500 x
    // 101 as the second the sum is 100500, and in the nested case the single inner cell makes it
    // 100001.
    const Case cases[] = {
        {"one table at the bound", {whole(1000, 100, x)}, NativeRichFormat::Status::Ok},
        {"two tables at the bound together",
         {whole(500, 100, x), para(QStringLiteral("between")), whole(500, 100, x)},
         NativeRichFormat::Status::Ok},
        {"two tables over the bound together",
         {whole(500, 100, x), para(QStringLiteral("between")), whole(500, 101, x)},
         NativeRichFormat::Status::Damaged},
        {"a nested table over the bound",
         {whole(1000, 100, {para(QStringLiteral("x")), whole(1, 1, x)})},
         NativeRichFormat::Status::Damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Writing takes bare items without a document, so no big table has to be laid out for the
        // test.
        const NativeRichFormat::ReadResult r
            = NativeRichFormat::read(NativeRichFormat::write(c.items, {}, StyleSet()), StyleSet(), QByteArray());
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        // The message is there exactly when reading failed.
        EXPECT_EQ(r.error.isEmpty(), c.status == NativeRichFormat::Status::Ok);
    }
}

// The cells and their spans have to cover the grid without a gap and without covering a place
// twice. Each row gives a table, whether it reads, and a piece of the message if not.
TEST(NativeRichFormat, ATableReadsOnlyWhenItsRecordsDescribeEveryCellOnce)
{
    // A table's size is two numbers, its cells are records of their own: a
    // file that names a big grid and holds a few records asks the document
    // for cells that it does not hold, which costs minutes to lay out.
    const RichItemList x{para(QStringLiteral("x"))};
    // Gives a cell of its own for each place, row by row.
    auto described = [&](int rows, int columns) {
        std::vector<RichCell> cells;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                cells.push_back(cell(r, c, x));
        return cells;
    };
    // Changes the two size numbers and leaves the cells as they are, which makes a file that
    // claims more than it holds. The table is copied first because items share it, and the one
    // passed in must keep its size.
    auto grown = [](RichItem t, int rows, int columns) {
        auto copy = std::make_shared<RichTable>(*t.table);
        copy->rows = rows;
        copy->columns = columns;
        t.table = copy;
        return t;
    };
    struct Case {
        const char *name;
        RichItem table;
        bool ok;
        const char *error;
    };
    // The grown grids have 3 x 33333 = 99999 and 30000 x 3 = 90000 cells. Both stay under the
    // bound for cells, so they are refused for their missing records alone. In the overlap rows a
    // cell lies on a place that is already taken, by a span or by the same cell again.
    const Case cases[] = {
        {"every cell its own", table(2, 3, described(2, 3)), true, ""},
        {"merged cells covering the rest", mergedTable(), true, ""},
        {"one cell spanning the grid", table(4, 5, {cell(0, 0, x, 4, 5)}), true, ""},
        {"a grid wider than its cells", grown(table(3, 3, described(3, 3)), 3, 33333), false,
         "more cells than the file describes"},
        {"a merged table grown longer", grown(mergedTable(), 30000, 3), false, "more cells than the file describes"},
        {"a row of cells missing", table(2, 2, {cell(0, 0, x), cell(0, 1, x)}), false,
         "more cells than the file describes"},
        {"a cell inside a merged one", table(1, 2, {cell(0, 0, x, 1, 2), cell(0, 1, x)}), false, "overlap"},
        {"the same cell twice", table(1, 2, {cell(0, 0, x), cell(0, 0, x), cell(0, 1, x)}), false, "overlap"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The paragraph in front shows that what was read before the table is kept; the one behind
        // shows that reading goes on after a good table and stops at a bad one.
        const RichItemList items{para(QStringLiteral("before")), c.table, para(QStringLiteral("after"))};
        const NativeRichFormat::ReadResult r
            = NativeRichFormat::read(NativeRichFormat::write(items, {}, StyleSet()), StyleSet(), QByteArray());
        EXPECT_EQ(r.status == NativeRichFormat::Status::Ok, c.ok) << r.error.toStdString();
        // The rows that read have an empty piece here, which any text contains, so the check needs
        // no case of its own.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
        ASSERT_FALSE(r.items.empty());
        EXPECT_EQ(r.items[0].text, QStringLiteral("before"));
        if (c.ok) {
            ASSERT_EQ(r.items.size(), 3u);
            // The tables themselves are compared and not the pointers, since reading makes a new
            // one.
            EXPECT_EQ(*r.items[1].table, *c.table.table);
        } else {
            // Nothing of the table reaches the document.
            EXPECT_EQ(r.items.size(), 1u);
        }
    }
}

TEST(NativeRichFormat, TablesOverTheBoundAreRefusedWithTheBoundInTheMessage)
{
    // Even when a single merged cell describes it, a grid over the bound is
    // not made: the document would take minutes to lay it out.
    const RichItemList items{para(QStringLiteral("before")),
                             table(1, int(NativeRichFormat::MaxTableCells) + 1,
                                   {cell(0, 0, {para(QStringLiteral("x"))}, 1, int(NativeRichFormat::MaxTableCells) + 1)})};
    const NativeRichFormat::ReadResult r
        = NativeRichFormat::read(NativeRichFormat::write(items, {}, StyleSet()), StyleSet(), QByteArray());
    // One row with one column more than the bound allows. The message names the limit, so its text
    // and the constant have to change together.
    EXPECT_EQ(r.status, NativeRichFormat::Status::Damaged);
    EXPECT_EQ(r.error, QStringLiteral("The tables of this rich-text file hold more than 100000 cells together, more "
                                      "than the editor opens; what comes before them is shown read-only."));
    // The paragraph before the table is kept and the table is left out completely.
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].text, QStringLiteral("before"));
}

// Bounds the work of laying out, which grows by multiplication when merged cells lie within one
// another, while the count of cells hardly grows at all. The rows pair a shape that still reads
// with a similar one that goes too far.
TEST(NativeRichFormat, MergedRowsAroundNestedTablesAndTextAreBoundedByTheLayoutTheyAsk)
{
    // Qt lays a merged cell out once for each row it spans and once more,
    // and what it holds as often: a few merged cells within one another
    // (a file of a kilobyte) kept the layout of a paste busy for hours.
    // Tables without merged rows, and the biggest merged cells of a table
    // of the bound, still read.
    const RichItemList x{para(QStringLiteral("x"))};
    // `levels` tables within one another, each a merged cell of `rows` rows
    // around the next; `inner` in the innermost.
    const auto nested = [](int levels, int rows, int columns, const RichItemList &inner) {
        // Builds from the inside out: each turn wraps what is there so far in a new table with one
        // merged cell.
        RichItemList items = inner;
        for (int i = 0; i < levels; ++i)
            items = {table(rows, columns, {cell(0, 0, items, rows, columns)})};
        return items;
    };
    // 600 times five characters make a paragraph of 3000, long enough that laying it out again and
    // again adds up.
    const QString words = QStringLiteral("word ").repeated(600);
    struct Case {
        const char *name;
        RichItemList items;
        bool reads;
    };
    // With 100 merged rows a level counts 101 times: two levels give 101 x 101 = 10201 layouts of
    // the innermost text, three over a million. The 3000 characters come to 21000 with 6 rows and
    // to about three million with 1000. The 99999 rows stay under the bound for cells, so only the
    // layout rule refuses them. Thirty levels of one cell must still read, so a cell of a single
    // row may not count double.
    const Case cases[] = {
        {"two levels of 100 merged rows", nested(2, 100, 1, x), true},
        {"three levels of 100 merged rows", nested(3, 100, 1, x), false},
        {"one cell merging 99999 rows", nested(1, 99999, 1, x), false},
        {"a cell merging 1000 rows around a word", nested(1, 1000, 1, x), true},
        {"a cell merging 1000 rows around a long paragraph", nested(1, 1000, 1, {para(words)}), false},
        {"a cell merging 6 rows around a long paragraph", nested(1, 6, 1, {para(words)}), true},
        {"eight levels of one row around a long paragraph", nested(8, 1, 1, {para(words)}), true},
        {"eight levels of 100 columns", nested(8, 1, 100, x), true},
        {"eight levels of 1000 columns", nested(8, 1, 1000, x), false},
        {"thirty levels of one cell", nested(30, 1, 1, x), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds one item behind this paragraph: two items if it reads, and only this one
        // if it does not.
        RichItemList items{para(QStringLiteral("before"))};
        items.insert(items.end(), c.items.begin(), c.items.end());
        const NativeRichFormat::ReadResult r
            = NativeRichFormat::read(NativeRichFormat::write(items, {}, StyleSet()), StyleSet(), QByteArray());
        if (c.reads) {
            EXPECT_EQ(r.status, NativeRichFormat::Status::Ok) << r.error.toStdString();
            EXPECT_EQ(r.items.size(), 2u);
        } else {
            EXPECT_EQ(r.status, NativeRichFormat::Status::Damaged);
            // The wording differs from the message about too many cells, so the two reasons can be
            // told apart.
            EXPECT_EQ(r.error, QStringLiteral("The tables of this rich-text file, with their merged cells and the "
                                              "tables nested in them, would take the editor too long to lay out; "
                                              "what comes before them is shown read-only."));
            ASSERT_EQ(r.items.size(), 1u);
            EXPECT_EQ(r.items[0].text, QStringLiteral("before"));
        }
    }
}

// Lengths out of range do not make a file damaged. They are brought to the nearest allowed value
// and the table is kept, unlike a table with too many cells.
TEST(NativeRichFormat, TableLengthsAreBoundedAsTheyAreRead)
{
    // Qt's table layout adds a table's lengths up in fixed-point numbers:
    // a table of a million pixels of padding in a few nested ones (or one
    // of a billion) overflowed them, and its layout never ended.
    RichItem item = table(1, 2, {cell(0, 0, {para(QStringLiteral("a"))}), cell(0, 1, {para(QStringLiteral("b"))})});
    // The table of an item is shared, so a copy is changed and then put in its place.
    auto t = std::make_shared<RichTable>(*item.table);
    t->borderWidth = 1 << 30;
    t->cellPadding = 1 << 30;
    t->cellSpacing = 1 << 30;
    t->cellBorderWidth = 1 << 30;
    t->bestWidth = INT_MAX;
    // A negative width is a percentage, so the least possible number has to end at -100, meaning
    // the full width, and not at the bound for lengths.
    t->cells[0].bestWidth = INT_MIN;
    t->cells[0].bestHeight = INT_MAX;
    t->cells[1].bestWidth = INT_MAX;
    item.table = t;
    RichItem small = table(1, 1, {cell(0, 0, {para(QStringLiteral("c"))})});
    auto s = std::make_shared<RichTable>(*small.table);
    // Widths and padding below zero make no sense and become 0. The border of the cells is the
    // exception: -1 is a value of its own there, so -9 ends at -1.
    s->borderWidth = -5;
    s->cellPadding = -7;
    s->cellBorderWidth = -9;
    s->bestWidth = -250; // a percentage
    small.table = s;
    const NativeRichFormat::ReadResult r = NativeRichFormat::read(
        NativeRichFormat::write({item, small}, {}, StyleSet()), StyleSet(), QByteArray());
    ASSERT_EQ(r.status, NativeRichFormat::Status::Ok) << r.error.toStdString();
    ASSERT_EQ(r.items.size(), 2u);
    const RichTable &big = *r.items[0].table;
    // Lines, the room around cells and the wished widths and heights have separate limits.
    EXPECT_EQ(big.borderWidth, RichTable::MaxLineWidth);
    EXPECT_EQ(big.cellPadding, RichTable::MaxCellRoom);
    EXPECT_EQ(big.cellSpacing, RichTable::MaxCellRoom);
    EXPECT_EQ(big.cellBorderWidth, RichTable::MaxLineWidth);
    EXPECT_EQ(big.bestWidth, RichTable::MaxBestLength);
    EXPECT_EQ(big.cells[0].bestWidth, -100);
    EXPECT_EQ(big.cells[0].bestHeight, RichTable::MaxBestLength);
    EXPECT_EQ(big.cells[1].bestWidth, RichTable::MaxBestLength);
    const RichTable &least = *r.items[1].table;
    EXPECT_EQ(least.borderWidth, 0);
    EXPECT_EQ(least.cellPadding, 0);
    EXPECT_EQ(least.cellBorderWidth, -1);
    EXPECT_EQ(least.bestWidth, -100);
    // A damaged file keeps its table as far as it reads, bounded too.
    const QByteArray whole = NativeRichFormat::write({item}, {}, StyleSet());
    // With the last byte gone the file is damaged, but the table had been read nearly to its end
    // and is kept. The limits have to be applied while reading, and not just once a file has been
    // read to its end.
    const NativeRichFormat::ReadResult cut = NativeRichFormat::read(whole.chopped(1), StyleSet(), QByteArray());
    EXPECT_EQ(cut.status, NativeRichFormat::Status::Damaged);
    ASSERT_EQ(cut.items.size(), 1u);
    EXPECT_EQ(cut.items[0].table->cellPadding, RichTable::MaxCellRoom);
    EXPECT_EQ(cut.items[0].table->cells[0].bestHeight, RichTable::MaxBestLength);
    // What a file gives within the bounds stays as it is.
    EXPECT_EQ(NativeRichFormat::read(NativeRichFormat::write(everyKind(), {}, StyleSet()), StyleSet(), QByteArray())
                  .items,
              everyKind());
}

// The bytes are put together by hand, since the writer gives the present version. The fields and
// their order are fixed by files that exist and must not be adapted when the format grows.
TEST(NativeRichFormat, FilesOfTheFirstVersionAreStillRead)
{
    // Version 1 knew no table spacing, border colour, widths or backgrounds.
    QByteArray v1 = NativeRichFormat::Magic;
    // Numbers are four bytes with the lowest first: 2 is written as 02 00 00 00.
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            v1.append(char((v >> (8 * i)) & 0xFF));
    };
    // A text is its length in bytes followed by the bytes, without an end mark.
    auto str = [&](const QByteArray &s) {
        u32(quint32(s.size()));
        v1.append(s);
    };
    // The length is given because the version number contains zero bytes, at which a plain string
    // would end.
    v1.append("\x01\x00\x00\x00", 4);
    u32(0); // style block
    u32(0); // properties
    u32(1); // one item: a 1 x 1 table
    u32(quint32(RichItemStyle::Table));
    u32(0);
    v1.append(char(1));
    str("");
    // Rows, columns, border width 2, padding 4 and a colour. The two widths are checked below;
    // spacing is not among the fields.
    for (quint32 v : {1u, 1u, 2u, 4u, quint32(clNone)})
        u32(v);
    u32(1); // one cell
    // The cell's row and column, the rows and columns it spans, and its colour. Its alignment is
    // not in this version.
    for (quint32 v : {0u, 0u, 1u, 1u, quint32(clYellow)})
        u32(v);
    u32(1); // its paragraph
    u32(0);
    u32(0);
    v1.append(char(1));
    str("");
    str("old");
    const NativeRichFormat::ReadResult r = NativeRichFormat::read(v1, StyleSet(), QByteArray());
    ASSERT_EQ(r.status, NativeRichFormat::Status::Ok) << r.error.toStdString();
    ASSERT_EQ(r.items.size(), 1u);
    const RichTable &t = *r.items[0].table;
    EXPECT_EQ(t.borderWidth, 2);
    EXPECT_EQ(t.cellPadding, 4);
    // What the old file does not know has to get a value that leaves the table looking as before:
    // no spacing, no background, and text at the top of the cell.
    EXPECT_EQ(t.cellSpacing, 0);
    EXPECT_FALSE(t.background);
    EXPECT_EQ(t.cells[0].color, clYellow);
    EXPECT_EQ(t.cells[0].vAlign, RichCellAlign::Top);
    EXPECT_EQ(t.cells[0].items[0].text, QStringLiteral("old"));
}

// Two gaps that a good file may have: numbers of styles which the set in use lacks, and a picture
// without its data. Neither makes the file damaged.
TEST(NativeRichFormat, UnknownStylesReadAsZeroAndMissingPicturesGetTheDefault)
{
    // A text style 40 and a paragraph style 9, both beyond what the default set holds.
    RichItem odd = para(QStringLiteral("odd style"), 40, 9);
    RichItem pic;
    pic.style = RichItemStyle::Picture;
    auto missing = std::make_shared<RichPicture>();
    // Only the name is given, so the item has no bytes to draw from.
    missing->name = QStringLiteral("gone.png");
    pic.picture = missing;
    const QByteArray bytes = NativeRichFormat::write({odd, pic}, {}, StyleSet());
    const QByteArray fallback = testsupport::readAll(QStringLiteral(ZORVO_SOURCE_DIR "/resources/default.bmp"));
    ASSERT_FALSE(fallback.isEmpty());
    const NativeRichFormat::ReadResult r = NativeRichFormat::read(bytes, StyleSet(), fallback);
    ASSERT_EQ(r.status, NativeRichFormat::Status::Ok);
    EXPECT_EQ(r.items[0].style, 0);
    EXPECT_EQ(r.items[0].paraStyle, 0);
    // The name stays that of the lost picture and only the bytes are replaced, so the item still
    // tells which picture belongs there.
    EXPECT_EQ(r.items[1].picture->name, QStringLiteral("gone.png"));
    EXPECT_EQ(r.items[1].picture->data, fallback);
    EXPECT_FALSE(r.items[1].picture->image().isNull());
}

// Style numbers mean something only within their own set. Items taken over from another document
// must therefore be given numbers of the new set that look the same, inside cells as well.
TEST(RichDocument, ItemsFromAnotherDocumentTakeTheStylesThatLookAlike)
{
    StyleSet from;
    TextStyle sameText = from.textStyles[5];
    // Only the name differs, and the name is no part of the look: style 13 has to end up as style
    // 5 of the other set.
    sameText.name = QStringLiteral("another name");
    TextStyle newText;
    newText.name = QStringLiteral("Liberation Serif 12 bold");
    newText.font.name = QStringLiteral("Liberation Serif");
    newText.font.size = 12;
    newText.font.bold = true;
    from.textStyles.push_back(sameText); // 13
    from.textStyles.push_back(newText);  // 14
    ParaStyle sameParagraph = from.paraStyles[ParaStyleRole::Centered];
    ParaStyle newParagraph;
    newParagraph.leftIndent = 47;
    newParagraph.leftIndentTwips = 709;
    from.paraStyles.push_back(sameParagraph); // 5
    from.paraStyles.push_back(newParagraph);  // 6
    RichItem first = para(QStringLiteral("same"), 13, 5);
    // These words name styles by their number in the file they came from, so in another document
    // they would point at the wrong ones.
    first.rtfParaWords = "\\s2\\tx720";
    RichItem second = run(QStringLiteral("new"), 14);
    second.rtfTextWords = "\\cs15\\highlight#ffff00";
    const RichItemList items{first, second,
                             table(1, 1, {cell(0, 0, {para(QStringLiteral("in a cell"), 14, 6)})})};

    // Room in the set: what looks alike is taken, what does not is added.
    RichDocument roomy;
    // Taken before anything is added: the old size is the number that the first added style will
    // get.
    const int textStyles = int(roomy.styleSet().textStyles.size());
    const int paraStyles = int(roomy.styleSet().paraStyles.size());
    const RichItemList adopted = roomy.adoptItems(items, from);
    ASSERT_EQ(adopted.size(), 3u);
    EXPECT_EQ(adopted[0].style, 5);
    EXPECT_EQ(adopted[0].paraStyle, ParaStyleRole::Centered);
    EXPECT_EQ(adopted[1].style, textStyles);
    // Style 14 is used twice, by the run and in the cell, but must be added only once.
    ASSERT_EQ(int(roomy.styleSet().textStyles.size()), textStyles + 1);
    EXPECT_TRUE(sameLook(roomy.styleSet().textStyles[textStyles], newText));
    // The items in a cell have to be renumbered like those outside, with the same numbers for the
    // same styles.
    const RichItem &inCell = adopted[2].table->cells[0].items[0];
    EXPECT_EQ(inCell.style, textStyles);
    EXPECT_EQ(inCell.paraStyle, paraStyles);
    ASSERT_EQ(int(roomy.styleSet().paraStyles.size()), paraStyles + 1);
    EXPECT_TRUE(sameLook(roomy.styleSet().paraStyles[paraStyles], newParagraph));
    // Words kept from the other document's file are not carried.
    forEachRichItem(adopted, [](const RichItem &item, int) {
        EXPECT_TRUE(item.rtfTextWords.isEmpty() && item.rtfParaWords.isEmpty()) << item.text.toStdString();
        return true;
    });

    // A full set: the closest style.
    RichDocument full;
    StyleSet filled = full.styleSet();
    // Fills both lists with copies of a style up to their limits, so nothing can be added and a
    // look that is not there has to be replaced by the nearest one.
    while (int(filled.textStyles.size()) < StyleSet::MaxTextStyles)
        filled.textStyles.push_back(filled.textStyles[TextStyleRole::FixedFont]);
    while (int(filled.paraStyles.size()) < StyleSet::MaxParaStyles)
        filled.paraStyles.push_back(filled.paraStyles[ParaStyleRole::Right]);
    full.setStyleSet(filled);
    const RichItemList closest = full.adoptItems(items, from);
    EXPECT_EQ(closest[1].style, filled.closestTextStyle(newText.font, 0, false));
    // 47 is the left indent of the new paragraph style, the one value in which it is asked for
    // here.
    EXPECT_EQ(closest[2].table->cells[0].items[0].paraStyle, filled.closestParaStyle(0, 47, 0));
    // A full set must not be changed, not even by replacing one of its styles.
    EXPECT_EQ(full.styleSet(), filled);
}

// The first pasted item continues the line of the caret and the last one takes the rest of that
// line. Only what lies between them brings its own paragraph style along; lists and tables cannot
// join a line and stand alone.
TEST(RichDocument, APasteMakesParagraphsOnlyWhereTheItemsHaveParagraphEnds)
{
    RichItem marker;
    marker.style = RichItemStyle::ListMarker;
    marker.listStyle = 0;
    marker.text = QStringLiteral("\u2022\t");
    const int centred = ParaStyleRole::Centered;
    // The paragraphs expected after pasting into "Plain text" behind its third character, each
    // with the number of its style: 3 is the style of the line pasted into, 2 that of the pasted
    // items.
    const struct {
        const char *name;
        RichItemList pasted;
        QStringList paragraphs; // each "text/paragraph style"
    } cases[] = {
        {"a word", {para(QStringLiteral("word"), 0, centred)}, {"Plawordin text/3"}},
        {"two pieces of lines",
         {para(QStringLiteral("one"), 0, centred), para(QStringLiteral("two"), 0, centred)},
         {"Plaone/3", "twoin text/3"}},
        {"a whole paragraph between",
         {para(QStringLiteral("one"), 0, centred), para(QStringLiteral("mid"), 0, centred),
          para(QStringLiteral("two"), 0, centred)},
         {"Plaone/3", "mid/2", "twoin text/3"}},
        {"a list item", {marker, run(QStringLiteral("item"), 0)}, {"Pla/3", "\u2022\titem/0", "in text/3"}},
        {"a table", {table(1, 1, {cell(0, 0, {para(QStringLiteral("cell"))})})}, {"Pla/3", "cell/0", "in text/3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RichDocument doc;
        doc.setItems({para(QStringLiteral("Plain text"), 0, ParaStyleRole::Right)});
        QTextCursor caret(doc.textDocument());
        // Between "Pla" and "in text", so both halves of the line can be seen in the result.
        caret.setPosition(3);
        doc.pasteItems(caret, c.pasted);
        std::vector<std::pair<QString, int>> read;
        forEachRichItem(doc.items(), [&](const RichItem &item, int) {
            // The table's own item has no text. The walk goes on into its cells, whose paragraphs
            // are gathered like the others.
            if (item.style == RichItemStyle::Table)
                return true;
            // Opens a new entry at each paragraph start. The check for an empty list covers a
            // first item that is not marked as a start, as the next line needs an entry to add to.
            if (item.newParagraph || read.empty())
                read.emplace_back(QString(), item.paraStyle);
            read.back().first += item.text;
            return true;
        });
        QStringList paragraphs;
        for (const auto &[text, style] : read)
            paragraphs << text + QStringLiteral("/%1").arg(style);
        EXPECT_EQ(paragraphs, c.paragraphs);
    }
}

// A paste needs the styles that the copied items were written with, since their numbers alone say
// nothing in another document. They are read from the file's style block without reading the
// items.
TEST(NativeRichFormat, TheStyleBlockGivesThePasteTheStylesTheItemsWereWrittenWith)
{
    StyleSet styles;
    TextStyle half;
    half.font.size = 10;
    // 21 half points are 10.5 points, which lies between two whole sizes. If only the whole size
    // were written, the look would change.
    half.font.halfPoints = 21;
    styles.textStyles.push_back(half);
    ParaStyle spaced;
    spaced.spaceAfter = 13;
    // The finer unit stands beside the rounded one and has to survive as well, as does the flag
    // that says how the line spacing is meant.
    spaced.spaceAfterTwips = 200;
    spaced.lineSpacing = 276;
    spaced.lineSpacingMultiple = true;
    styles.paraStyles.push_back(spaced);
    const QStringList properties{QStringLiteral("1"), QStringLiteral("x")};
    const QByteArray bytes = NativeRichFormat::write({para(QStringLiteral("a"), 13, 5)}, properties, styles);
    const std::optional<StyleSet> written = NativeRichFormat::writtenStyles(bytes);
    ASSERT_TRUE(written);
    // ASSERT, because the loop uses one index for both lists.
    ASSERT_EQ(written->textStyles.size(), styles.textStyles.size());
    for (size_t i = 0; i < styles.textStyles.size(); ++i)
        EXPECT_TRUE(sameLook(written->textStyles[i], styles.textStyles[i])) << i;
    ASSERT_EQ(written->paraStyles.size(), styles.paraStyles.size());
    for (size_t i = 0; i < styles.paraStyles.size(); ++i)
        EXPECT_TRUE(sameLook(written->paraStyles[i], styles.paraStyles[i])) << i;

    // A reader that skips the whole block, as the earlier versions do, finds
    // the properties right after it.
    const quint32 block = qFromLittleEndian<quint32>(bytes.constData() + 8);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 12 + block), quint32(properties.size()));

    // A file of the earlier version 3, whose block ends after the set's
    // colour, gives its styles as far as it has them.
    const QByteArray old = testsupport::readAll(testsupport::fixture("rvf/version_3_every_kind.rvf"));
    // The old file has to read as a whole first; its styles are then asked for separately.
    ASSERT_EQ(NativeRichFormat::read(old, StyleSet(), QByteArray()).status, NativeRichFormat::Status::Ok);
    const std::optional<StyleSet> oldStyles = NativeRichFormat::writtenStyles(old);
    ASSERT_TRUE(oldStyles);
    // A heading written by the older version must look the same as the heading of the default set
    // today.
    EXPECT_TRUE(sameLook(oldStyles->textStyles[TextStyleRole::Heading], StyleSet().textStyles[TextStyleRole::Heading]));
}
