/*
 * Keeps a rich text in a QTextDocument and translates it to and from a flat list of items. Writing
 * turns items into blocks, fragments, images and tables, and puts what Qt has no place for into
 * custom format properties; reading walks the frames and rebuilds the items from the same
 * properties, so a new property has to be handled on both sides. The looks come from the style set
 * by the style numbers held in the formats, and can be derived again when the set changes. The
 * editing methods answer typing, Enter and deleting near list markers and kept HTML elements; they
 * return false when they left the case to the caller. Marker texts are derived too: whatever adds
 * or removes a marker has to renumber the lists afterwards.
 */
#include "richtext/model/rich_document.h"

#include "richtext/model/checkpoint_marker.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <atomic>
#include <climits>
#include <map>

#include "richtext/layout/rich_text_layout.h"

namespace zorvo {

namespace {

// The kept HTML elements of a format: one a line. A string, not a list:
// Qt hashes a format's list properties all alike, and a page's many links
// would make every format lookup walk all of them.
QStringList keptElements(const QTextFormat &format, int property)
{
    // A missing property reads as an empty string, and with the empty parts skipped that gives an
    // empty list, not a list with one empty entry; callers can test isEmpty() for "no elements".
    return format.stringProperty(property).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A list marker's, break line's or picture's own page element
// (RichItem::htmlElement, htmlList, htmlReadShape), on its char, image or
// block format.
void setKeptItemElement(QTextFormat &format, const RichItem &item)
{
    // An item with neither an element nor a list entry gets none of the four properties, not even
    // its read shape or its blank flag; readKeptItemElement() then gives empty strings and false
    // for it.
    if (item.htmlElement.isEmpty() && item.htmlList.isEmpty())
        return;
    format.setProperty(RichDocument::HtmlElementProperty, item.htmlElement);
    format.setProperty(RichDocument::HtmlListProperty, item.htmlList);
    format.setProperty(RichDocument::HtmlReadShapeProperty, item.htmlReadShape);
    if (item.htmlBlankBefore)
        format.setProperty(RichDocument::HtmlBlankBeforeItemProperty, true);
}

void readKeptItemElement(const QTextFormat &format, RichItem &item)
{
    item.htmlElement = format.stringProperty(RichDocument::HtmlElementProperty);
    item.htmlList = format.stringProperty(RichDocument::HtmlListProperty);
    item.htmlReadShape = format.stringProperty(RichDocument::HtmlReadShapeProperty);
    item.htmlBlankBefore = format.boolProperty(RichDocument::HtmlBlankBeforeItemProperty);
}

// Text a page set in "sup" or "sub" (RichItem::htmlInline) is shown raised
// or lowered, as browsers show it; the innermost of them rules.
void showKeptInline(QTextCharFormat &format, const QStringList &elements)
{
    // The last entry is the innermost element, so the search runs from the end: inside "sup", "b",
    // "sub" the text is lowered. With neither of the two in the list the alignment the format came
    // with stays as it is.
    for (qsizetype i = elements.size() - 1; i >= 0; --i) {
        const QString tag = keptHtmlTag(elements[i]);
        if (tag == QLatin1String("sup") || tag == QLatin1String("sub")) {
            format.setVerticalAlignment(tag == QLatin1String("sup") ? QTextCharFormat::AlignSuperScript
                                                                    : QTextCharFormat::AlignSubScript);
            return;
        }
    }
}

// The index of the heading in a paragraph's kept blocks; -1 when it stands
// in none (headings do not nest: one ends where the next begins).
qsizetype keptHeadingIndex(const QStringList &chain)
{
    // The index is also the number of elements around the heading, so chain.mid(0, index) is the
    // chain outside it: for a "div" holding an "h2" the result is 1, and the first entry alone,
    // the "div", remains outside.
    for (qsizetype i = 0; i < chain.size(); ++i)
        if (isKeptHeading(chain[i]))
            return i;
    return -1;
}

// A kept element's entry under a serial no other element of the document
// has: the second part of an element split in two is an element of its own
// ("#12 0 h2 class=x" -> "#31 0 h2 class=x").
QString entryOfNewElement(const QTextDocument &doc, const QString &entry)
{
    int last = 0;
    // The serial stands between "#" and the first blank: in "#12 0 h2" the blank is at index 3, so
    // mid(1, 2) gives "12". Text there that is no number converts to 0 and does not raise the
    // maximum.
    for (const QTextFormat &f : doc.allFormats())
        for (const QString &e : RichDocument::keptBlocks(f))
            if (e.startsWith(QLatin1Char('#')))
                last = std::max(last, e.mid(1, e.indexOf(QLatin1Char(' ')) - 1).toInt());
    // Everything from the first blank on is taken over unchanged, attributes included; just the
    // serial differs, one above the highest found.
    return QLatin1Char('#') + QString::number(last + 1) + entry.mid(entry.indexOf(QLatin1Char(' ')));
}

// The last serial of the page's breaks a document holds (RichItem::htmlBreak).
int lastBreakSerial(const QTextDocument &doc)
{
    // Breaks count their serials apart from the kept blocks that entryOfNewElement() searches. The
    // result is 0 when the document holds no break, so the first serial given after it is 1.
    int last = 0;
    for (const QTextFormat &f : doc.allFormats()) {
        const QString entry = f.stringProperty(RichDocument::HtmlBreakProperty);
        if (entry.startsWith(QLatin1Char('#')))
            last = std::max(last, entry.mid(1, entry.indexOf(QLatin1Char(' ')) - 1).toInt());
    }
    return last;
}

// A page's breaks pasted again are breaks of their own, each under a
// serial of its own, with the attributes they were read with but their id,
// which stays with the break it came from.
void giveBreaksTheirOwn(RichItemList &items, int &last, int depth = 0)
{
    static const QRegularExpression id(QStringLiteral(" id=\"[^\"]*\""));
    for (RichItem &item : items) {
        if (item.htmlBreak.startsWith(QLatin1Char('#'))) {
            // The counter is raised before it is used and goes through the recursion by reference:
            // with 7 as the document's last serial, two pasted breaks become 8 and 9, also when
            // the second one stands in a table cell.
            item.htmlBreak = QLatin1Char('#') + QString::number(++last)
                             + item.htmlBreak.mid(item.htmlBreak.indexOf(QLatin1Char(' ')));
            item.htmlBreak.remove(id);
        }
        // One that ended the line the text came from ends no line here.
        item.htmlBreakAfter.clear();
        if (item.table && depth < 32) {
            // The table is held by a shared pointer that other item lists may hold as well, so the
            // cells are changed in a copy, which then takes the table's place in this item alone.
            auto table = std::make_shared<RichTable>(*item.table);
            for (RichCell &cell : table->cells)
                giveBreaksTheirOwn(cell.items, last, depth + 1);
            item.table = table;
        }
    }
}

// Whether the text of a block between two positions holds nothing but
// anchors (checkpoints): no text, no picture.
bool onlyAnchorsBetween(const QTextBlock &block, int from, int to)
{
    // Fragments that end at or before `from`, or start at or after `to`, are passed over; one that
    // reaches partly into the range counts in full. An empty range is true at the start or end of
    // the block, which the callers use for a caret there, but false in the middle of a text
    // fragment, because that fragment reaches over both ends.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() + f.length() <= from || f.position() >= to)
            continue;
        if (f.charFormat().objectType() != RichDocument::CheckpointObjectType)
            return false;
    }
    return true;
}

// Enter at the start of a paragraph's text: a new paragraph like it goes in
// front, and the paragraph moves down whole with its anchors (its id), the
// cursor where it was in its text. Returns the new paragraph in front, for
// the caller to make what it should be.
QTextBlock moveParagraphDown(QTextCursor &cursor)
{
    // insertBlock() at the paragraph's start leaves an empty block above and the cursor in the
    // lower block, which now holds the text. The offset is measured before and added again after:
    // a caret 3 characters into the paragraph is 3 characters into it again.
    const QTextBlock block = cursor.block();
    const int offset = cursor.position() - block.position();
    QTextBlockFormat format = block.blockFormat();
    // This format goes to the lower block, while the new one in front keeps the old format with
    // its page break. Without the clearing the break would stand twice, once before each of the
    // two.
    format.clearProperty(QTextFormat::PageBreakPolicy);
    cursor.setPosition(block.position());
    cursor.insertBlock(format, block.charFormat());
    cursor.setPosition(cursor.block().position() + offset);
    return cursor.block().previous();
}

// Kept RTF words in a format: a string for the same reason.
QByteArray keptRtfWordsOf(const QTextFormat &format, int property)
{
    return format.stringProperty(property).toLatin1();
}

// The text fields of a run that its char format holds, one property each.
struct RunTextField {
    int property;
    QString RichItem::*field;
};
// One table for runOfFormat(), which fills these fields, and sameRunFormat(), which compares them,
// so that neither can forget one. writeItems() sets the same properties one by one: a field added
// here has to be written there as well.
constexpr RunTextField runTextFields[] = {
    {RichDocument::TagProperty, &RichItem::tag},
    {RichDocument::RtfFieldInstructionProperty, &RichItem::rtfFieldInstruction},
    {RichDocument::HtmlBreakProperty, &RichItem::htmlBreak},
    {RichDocument::HtmlBreakAfterProperty, &RichItem::htmlBreakAfter},
    {RichDocument::HtmlSourceTextProperty, &RichItem::htmlSourceText},
    {RichDocument::HtmlSourceTextReadProperty, &RichItem::htmlSourceTextRead},
    {RichDocument::HtmlBlanksBeforeProperty, &RichItem::htmlBlanksBefore},
    {RichDocument::HtmlBlanksAfterProperty, &RichItem::htmlBlanksAfter},
    {RichDocument::HtmlBlanksReadProperty, &RichItem::htmlBlanksRead},
};

// A text run as a fragment's char format gives it, without its text and
// its kept inline elements (which an empty element's blank splits).
RichItem runOfFormat(const QTextCharFormat &cf)
{
    // A fragment without a text style property reads as style 0. The text stays empty here,
    // because the reader may divide one fragment into several runs that share all the rest.
    RichItem run = RichItem::textItem(QString(), cf.intProperty(RichDocument::TextStyleProperty));
    for (const RunTextField &f : runTextFields)
        run.*f.field = cf.stringProperty(f.property);
    run.rtfTextWords = keptRtfWordsOf(cf, RichDocument::RtfTextWordsProperty);
    // 0 is a style number, so an absent property has to read as something else: -1, the value for
    // which writeItems() writes no property.
    run.htmlReadStyle = cf.hasProperty(RichDocument::HtmlReadStyleProperty)
                            ? cf.intProperty(RichDocument::HtmlReadStyleProperty)
                            : -1;
    return run;
}

// Whether two neighbouring runs are one: all that runOfFormat() reads of
// them, and their kept inline elements, are the same.
bool sameRunFormat(const RichItem &a, const RichItem &b)
{
    // Fragments that differ just in properties not compared here, such as a font the style number
    // gives anyway, still count as one run, and the reader puts their texts together.
    for (const RunTextField &f : runTextFields)
        if (a.*f.field != b.*f.field)
            return false;
    return a.style == b.style && a.rtfTextWords == b.rtfTextWords && a.htmlReadStyle == b.htmlReadStyle
           && a.htmlInline == b.htmlInline;
}

// Numbers start at 1 and grow by one for each document made and each clear(), so two documents of
// one run of the program do not share an identity. The counter is atomic because documents may be
// made in different threads.
quint64 nextDocumentIdentity()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// At this depth the reader no longer enters a cell and gives it one empty text instead, and
// changeRichItems() stops going down; both recursions therefore have a fixed bound.
constexpr int MaxNesting = 32; // tables inside tables

// A row of a table's kept RTF rows as a cell format property holds it: its
// words, "|" and its edges (empty: the row has none).
QByteArray rtfRowText(const RichTable &t, int row)
{
    // The two lists may be shorter than the table has rows, so each is checked for its own length
    // before it is read; a row outside them has neither words nor edges.
    const bool words = row >= 0 && size_t(row) < t.rtfRowWords.size() && !t.rtfRowWords[row].isEmpty();
    const bool edges = row >= 0 && size_t(row) < t.rtfRowEdges.size() && !t.rtfRowEdges[row].empty();
    if (!words && !edges)
        return {};
    // The "|" is written even when one side is empty, so the two parts can be told apart again:
    // edges 100 and 250 without words give "|100 250", words "w" without edges give "w|".
    QByteArray out = words ? t.rtfRowWords[row] : QByteArray();
    out += '|';
    if (edges)
        for (size_t k = 0; k < t.rtfRowEdges[row].size(); ++k)
            out += (k ? " " : "") + QByteArray::number(t.rtfRowEdges[row][k]);
    return out;
}

// One entry for each table row, in row order and empty where the row holds nothing, so that
// setCellFormat() can take the entry by the row number of a cell. A negative row count gives an
// empty list.
std::vector<QByteArray> rtfRowTexts(const RichTable &t)
{
    std::vector<QByteArray> rows(std::max(t.rows, 0));
    for (int r = 0; r < t.rows; ++r)
        rows[r] = rtfRowText(t, r);
    return rows;
}

void readRtfRow(const QByteArray &text, QByteArray &words, std::vector<int> &edges)
{
    // The last "|" divides, so one inside the words stays with them: "a|b|100 250" gives the words
    // "a|b" and the edges 100 and 250. Text without a "|" is words alone.
    const qsizetype bar = text.lastIndexOf('|');
    words = bar < 0 ? text : text.left(bar);
    edges.clear();
    if (bar >= 0)
        for (const QByteArray &edge : text.mid(bar + 1).split(' '))
            if (!edge.isEmpty())
                edges.push_back(edge.toInt());
}

// Takes the largest value that still fits, again and again; the pairs such as 900 and 4 stand in
// the table, so no subtraction rule is needed. 1994 goes 1000, 900, 90, 4 and gives "mcmxciv".
// Numbers outside the range are clamped: 0 gives "i", 5000 is shown as 3999.
QString romanNumber(int n, bool upper)
{
    static const std::pair<int, const char *> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                         {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                         {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                         {1, "i"}};
    QString s;
    n = std::clamp(n, 1, 3999);
    for (const auto &[value, text] : table)
        while (n >= value) {
            s += QLatin1String(text);
            n -= value;
        }
    return upper ? s.toUpper() : s;
}

// Letters have no zero, so one is taken off before each division: 26 becomes 25 and gives "z"; 28
// becomes 27, which gives "b" and leaves 1, then 0, which gives "a", together "ab". Numbers below
// 1 count as 1.
QString letterNumber(int n, bool upper)
{
    QString s;
    n = std::max(n, 1);
    while (n > 0) {
        --n;
        s.prepend(QChar((upper ? 'A' : 'a') + n % 26));
        n /= 26;
    }
    return s;
}

// Text that a QTextDocument would take for structure is kept as text.
QString sanitizedText(const QString &text)
{
    // insertText() would start a new block at a line feed, and the paragraph would fall apart.
    // Each character is replaced by exactly one, so the length stays the same; a "\r\n" pair
    // becomes two line separators.
    QString t = text;
    for (QChar &c : t) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
        else if (c == QChar::ObjectReplacementCharacter || c == QChar(QChar::Null))
            c = QLatin1Char(' ');
    }
    return t;
}

} // namespace

RichDocument::RichDocument()
    : m_doc(std::make_unique<QTextDocument>())
    , m_identity(nextDocumentIdentity())
{
    m_doc->setUndoRedoEnabled(true);
    // Laid out so that an edit costs what it changes, not what follows it.
    m_doc->setDocumentLayout(new RichTextLayout(m_doc.get()));
    // A list paragraph is set in by its depth, one step per level.
    m_doc->setIndentWidth(StyleSet::ListIndentStep);
}

RichDocument::~RichDocument() = default;

bool RichDocument::setStyleSet(const StyleSet &set, const LoadProgress &progress)
{
    // The set is taken over before the text is restyled. When `progress` stops the walk the result
    // is false: the new set is in place, the blocks not reached still show their old looks, and
    // the lists have not been renumbered.
    m_styles = set;
    if (!applyStyleLooks(progress))
        return false;
    // Marker texts are made from the list levels of the set (their kind of number and the text
    // around it), so a new set can change them even where the items stayed the same.
    renumberLists();
    return true;
}

void RichDocument::clear()
{
    // The style set is not touched, so a document that is emptied and filled again keeps its
    // styles; setItems() relies on that. Picture numbers start at 1 again together with the
    // emptied map, and the new identity tells the contents apart from those before.
    m_doc->clear();
    m_properties.clear();
    m_pictures.clear();
    m_nextPicture = 1;
    m_rtfGroups = RtfDocumentGroups();
    m_identity = nextDocumentIdentity();
}

namespace {

// How far after its marker a list item's text starts.
int textAfterMarker(const StyleSet &styles, int listStyle, int level)
{
    // One list step is the answer for an unknown list, a list without levels, and a level whose
    // text does not start beyond its marker. A level with its marker at 24 and its text at 48
    // gives 24; a level number past the last one uses the last level.
    int textAfter = StyleSet::ListIndentStep;
    if (listStyle >= 0 && listStyle < int(styles.listStyles.size()) && !styles.listStyles[listStyle].levels.empty()) {
        const auto &levels = styles.listStyles[listStyle].levels;
        const ListLevel &lv = levels[std::clamp(level, 0, int(levels.size()) - 1)];
        if (lv.leftIndent > lv.markerIndent)
            textAfter = std::min(lv.leftIndent - lv.markerIndent, 10000);
    }
    return textAfter;
}

} // namespace

void RichDocument::setListIndent(QTextBlockFormat &format, const StyleSet &styles, int listStyle, int level)
{
    // Qt multiplies this number by the document's indent width, which the constructor set to one
    // list step; a depth of 2 therefore puts the marker two steps in.
    format.setIndent(styles.listDepth(listStyle, level));
    format.clearProperty(ListItemBlockProperty); // the paragraph is an item of its own
    // The marker text ends in a tab, and the one tab stop set here is where that tab leads: it is
    // what puts the item's text at the same place after "9." and after "10.".
    const int textAfter = textAfterMarker(styles, listStyle, level);
    // Tab positions count from the start of the line, where the marker stands.
    format.setTabPositions({QTextOption::Tab(textAfter, QTextOption::LeftTab)});
}

void RichDocument::setListItemBlockIndent(QTextBlockFormat &format, const StyleSet &styles, int listStyle, int level)
{
    // Indents are whole list steps: the step nearest the item's text.
    const int steps = std::max(1, (textAfterMarker(styles, listStyle, level) + StyleSet::ListIndentStep / 2)
                                      / StyleSet::ListIndentStep);
    // Half a step is added before the whole division, so that text 1.4 steps after its marker
    // counts as one step and text 1.5 steps after it as two. At least one step is added, so the
    // block stands deeper than the marker.
    format.setIndent(styles.listDepth(listStyle, level) + steps);
    format.setProperty(ListItemBlockProperty, true);
    // This block has no marker of its own to read list and level from. They are kept on the block,
    // so that the reader can give them to the item and applyStyleLooks() can work out the indent
    // again for another style set.
    format.setProperty(ListStyleProperty, listStyle);
    format.setProperty(ListLevelProperty, level);
}

// Takes back what either setListIndent() or setListItemBlockIndent() did, so it serves for an item
// with a marker as well as for a further block of one. Properties that are not set are left out of
// account without harm.
void RichDocument::clearListIndent(QTextBlockFormat &format)
{
    format.clearProperty(QTextFormat::BlockIndent);
    format.clearProperty(QTextFormat::TabPositions);
    format.clearProperty(ListItemBlockProperty);
    format.clearProperty(ListStyleProperty);
    format.clearProperty(ListLevelProperty);
}

// Each way out ends the text with a tab, and listMarker() finds the end of a marker by it. An
// unknown list, or one without levels, gets a plain bullet; a level past the last uses the last.
// With ")" after the number, decimal item 3 becomes "3)" and the tab.
QString RichDocument::markerText(const StyleSet &styles, int listStyle, int level, int number)
{
    if (listStyle < 0 || listStyle >= int(styles.listStyles.size()))
        return QStringLiteral("\u2022\t");
    const ListStyle &list = styles.listStyles[listStyle];
    if (list.levels.empty())
        return QStringLiteral("\u2022\t");
    const ListLevel &lv = list.levels[std::clamp(level, 0, int(list.levels.size()) - 1)];
    const auto around = [&](const QString &n) { return lv.numberBefore + n + lv.numberAfter + QLatin1Char('\t'); };
    switch (lv.type) {
    case ListLevel::Decimal: return around(QString::number(number));
    case ListLevel::LowerAlpha: return around(letterNumber(number, false));
    case ListLevel::UpperAlpha: return around(letterNumber(number, true));
    case ListLevel::LowerRoman: return around(romanNumber(number, false));
    case ListLevel::UpperRoman: return around(romanNumber(number, true));
    default: return (lv.bulletText.isEmpty() ? QStringLiteral("\u2022") : lv.bulletText) + QLatin1Char('\t');
    }
}

// ---------------------------------------------------------------------------
// Reading the QTextDocument as items.

namespace {

// An absent property would read as 0, which is a colour too; it has to become clNone instead. The
// writing side leaves the property out for clNone in the same way.
BgrColor colorProperty(const QTextFormat &f, int property)
{
    return f.hasProperty(property) ? static_cast<BgrColor>(f.intProperty(property)) : clNone;
}

// Rebuilds the items by walking frames and blocks. When `positions` is set it has to get exactly
// one entry for each top-level item, in the same order, because itemPosition() takes the item's
// number as the index into it; whatever adds an item at depth 0 has to keep the two in step.
struct ItemReader {
    const RichDocument &doc;
    std::vector<int> *positions = nullptr; // top-level item positions

    void readIter(QTextFrame::iterator it, RichItemList &out, int depth)
    {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child)) {
                    if (positions && depth == 0)
                        positions->push_back(table->firstPosition());
                    out.push_back(readTable(table, depth));
                } else {
                    // A frame that is no table adds no depth and no item of its own: its blocks
                    // are read as if they stood in the frame around it.
                    readIter(child->begin(), out, depth);
                }
                continue;
            }
            readBlock(it.currentBlock(), out, depth);
        }
    }

    RichItem readTable(QTextTable *table, int depth)
    {
        RichItem item;
        item.style = RichItemStyle::Table;
        auto t = std::make_shared<RichTable>();
        const QTextTableFormat tf = table->format();
        t->rows = table->rows();
        t->columns = table->columns();
        t->borderWidth = int(tf.border());
        t->cellPadding = int(tf.cellPadding());
        t->color = colorProperty(tf, RichDocument::TableColorProperty);
        t->cellSpacing = tf.intProperty(RichDocument::TableSpacingProperty);
        t->borderColor = colorProperty(tf, RichDocument::TableBorderColorProperty);
        t->bestWidth = tf.intProperty(RichDocument::TableWidthProperty);
        // 0 is a line width as well, so an absent property must not be read as one: the field then
        // keeps the default of RichTable.
        if (tf.hasProperty(RichDocument::TableCellBorderWidthProperty))
            t->cellBorderWidth = tf.intProperty(RichDocument::TableCellBorderWidthProperty);
        t->headingRows = tf.headerRowCount();
        t->leftTwips = tf.intProperty(RichDocument::TableLeftTwipsProperty);
        t->background = doc.pictureFor(tf.stringProperty(RichDocument::TableBackgroundProperty));
        t->htmlColumns = keptElements(tf, RichDocument::TableHtmlColumnsProperty);
        t->htmlColumnsOf = tf.intProperty(RichDocument::TableHtmlColumnsOfProperty);
        t->htmlTag = tf.stringProperty(RichDocument::TableHtmlTagProperty);
        t->htmlLook = tf.stringProperty(RichDocument::TableHtmlLookProperty);
        t->htmlCaption = tf.stringProperty(RichDocument::TableHtmlCaptionProperty);
        item.paraStyle = tf.intProperty(RichDocument::TableParaStyleProperty);
        item.htmlBlocks = keptElements(tf, RichDocument::HtmlBlocksProperty);
        item.htmlInline = keptElements(tf, RichDocument::HtmlInlineProperty);
        if (tf.boolProperty(RichDocument::ListItemBlockProperty)) {
            item.listItemBlock = true;
            item.listStyle = tf.intProperty(RichDocument::ListStyleProperty);
            item.listLevel = tf.intProperty(RichDocument::ListLevelProperty);
        }
        item.pageBreakBefore = tf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        for (int r = 0; r < t->rows; ++r)
            for (int c = 0; c < t->columns; ++c) {
                const QTextTableCell qc = table->cellAt(r, c);
                // cellAt() gives the same cell for each grid place a merged cell covers. Just the
                // place where it starts makes an item cell, so a merge of 2 by 2 is read once,
                // with spans of 2 and 2, and not four times.
                if (!qc.isValid() || qc.row() != r || qc.column() != c)
                    continue;
                RichCell cell;
                cell.row = r;
                cell.column = c;
                cell.rowSpan = qc.rowSpan();
                cell.columnSpan = qc.columnSpan();
                const QTextCharFormat cf = qc.format();
                cell.color = colorProperty(cf, RichDocument::CellColorProperty);
                cell.vAlign = cf.intProperty(RichDocument::CellVAlignProperty);
                cell.bestWidth = cf.intProperty(RichDocument::CellWidthProperty);
                cell.widthTwips = cf.intProperty(RichDocument::CellWidthTwipsProperty);
                cell.bestHeight = cf.intProperty(RichDocument::CellHeightProperty);
                cell.borderColor = colorProperty(cf, RichDocument::CellBorderColorProperty);
                // An absent property leaves the field's default, since 0 would mean a cell with no
                // visible side; bits that are no side are masked off.
                if (cf.hasProperty(RichDocument::CellBordersProperty))
                    cell.visibleBorders = cf.intProperty(RichDocument::CellBordersProperty) & RichCellBorder::All;
                cell.background = doc.pictureFor(cf.stringProperty(RichDocument::CellBackgroundProperty));
                cell.rtfBorders = cf.property(RichDocument::CellRtfBordersProperty).toByteArray();
                cell.rtfWords = cf.property(RichDocument::CellRtfWordsProperty).toByteArray();
                cell.htmlHeader = cf.stringProperty(RichDocument::CellHtmlHeaderProperty);
                cell.htmlTag = cf.stringProperty(RichDocument::CellHtmlTagProperty);
                cell.htmlLook = cf.stringProperty(RichDocument::CellHtmlLookProperty);
                if (depth < MaxNesting)
                    readIter(qc.begin(), cell.items, depth + 1);
                // A cell is given at least one item, so code that goes through the items of a cell
                // finds a paragraph even where the nesting limit kept its contents out.
                if (cell.items.empty())
                    cell.items.push_back(RichItem::textItem(QString(), 0, true));
                t->cells.push_back(std::move(cell));
            }
        // Each row's kept RTF words and edges, from the cells that start in it.
        std::vector<QByteArray> rows(t->rows);
        bool anyRow = false;
        for (int r = 0; r < t->rows; ++r) {
            // The value is asked for by row but lives in the cells; a row that merged cells from
            // above cover wholly has no cell to hold one and gives an empty value.
            rows[r] = RichDocument::rtfRowOf(table, r);
            anyRow = anyRow || !rows[r].isEmpty();
        }
        // Each row's kept HTML tag, likewise.
        QStringList htmlRows;
        bool anyHtmlRow = false;
        for (int r = 0; r < t->rows; ++r) {
            htmlRows << RichDocument::htmlRowOf(table, r);
            anyHtmlRow = anyHtmlRow || !htmlRows.back().isEmpty();
        }
        // Either the list has an entry for each row, empty where a row has none, or it stays empty
        // altogether. A table that came from no page is thus read back without a list of blanks.
        if (anyHtmlRow)
            t->htmlRows = htmlRows;
        QStringList groups;
        bool anyGroup = false;
        for (int r = 0; r < t->rows; ++r) {
            groups << RichDocument::htmlRowGroupOf(table, r);
            anyGroup = anyGroup || !groups.back().isEmpty();
        }
        if (anyGroup)
            t->htmlRowGroups = groups;
        if (anyRow) {
            t->rtfRowWords.resize(t->rows);
            t->rtfRowEdges.resize(t->rows);
            for (int r = 0; r < t->rows; ++r)
                readRtfRow(rows[r], t->rtfRowWords[r], t->rtfRowEdges[r]);
        }
        item.table = t;
        return item;
    }

    void readBlock(const QTextBlock &block, RichItemList &out, int depth)
    {
        const QTextBlockFormat bf = block.blockFormat();
        // The blocks around a table are gaps and no items, but just while they are empty. Once
        // something is typed into one it is read as a paragraph like others. length() counts the
        // block's own end, so 1 is an empty block.
        if (bf.boolProperty(RichDocument::GapBlockProperty) && block.length() <= 1)
            return;
        const int para = bf.intProperty(RichDocument::ParaStyleProperty);
        const bool pageBreak = bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        // Items from this index on belong to this block. The steps at the end use it to give them
        // the paragraph's values, and `push` uses it to see whether it is adding the block's first
        // item.
        const size_t start = out.size();
        if (positions && depth == 0)
            positions->push_back(block.position());

        if (bf.boolProperty(RichDocument::BreakLineProperty)) {
            RichItem line;
            line.style = RichItemStyle::BreakLine;
            line.lineColor = bf.hasProperty(RichDocument::LineColorProperty)
                                 ? static_cast<BgrColor>(bf.intProperty(RichDocument::LineColorProperty))
                                 : clNone;
            // The writer stores a line width just when it is not 1, so an absent property is read
            // as 1 and not as 0.
            line.lineWidth = bf.hasProperty(RichDocument::LineWidthProperty)
                                 ? bf.intProperty(RichDocument::LineWidthProperty)
                                 : 1;
            readKeptItemElement(bf, line);
            line.htmlInline = keptElements(bf, RichDocument::HtmlInlineProperty); // the comments in front of it
            out.push_back(line);
        }
        // Text typed on a line's own row is a paragraph after the line.
        if (!bf.boolProperty(RichDocument::BreakLineProperty) || block.length() > 1) {
            // An anchor is no item: it waits here until the next item of the block takes it as its
            // checkpoint. If the block ends first, an empty text is added to carry it.
            std::optional<RichCheckpoint> pending;
            bool lastIsMergeableText = false;
            const RichDocument::MarkerSpan marker = RichDocument::listMarker(block);
            // A line of preformatted text whose line end in front stood in
            // elements its first run is not in ("<span class=x>a\n</span>b"):
            // an empty run first keeps them, as the page was read, so that
            // the line end stays inside them.
            if (block.length() > 1) {
                const QTextCharFormat lineFormat = block.charFormat();
                const QStringList lineEndIn = keptElements(lineFormat, RichDocument::HtmlInlineProperty);
                const QStringList blocks = keptElements(bf, RichDocument::HtmlBlocksProperty);
                if (!lineEndIn.isEmpty() && !blocks.isEmpty() && keptHtmlTag(blocks.back()) == QLatin1String("pre")
                    && keptElements(block.begin().fragment().charFormat(), RichDocument::HtmlInlineProperty)
                           != lineEndIn) {
                    RichItem empty = RichItem::textItem(QString(), lineFormat.intProperty(RichDocument::TextStyleProperty));
                    empty.htmlInline = lineEndIn;
                    out.push_back(std::move(empty));
                }
            }
            for (auto fit = block.begin(); !fit.atEnd(); ++fit) {
                const QTextFragment frag = fit.fragment();
                const QTextCharFormat cf = frag.charFormat();
                const QString text = frag.text();
                auto push = [&](RichItem &&item, int position) {
                    // The block's start was recorded before its first item was known, so that item
                    // adds no position here; without this test it would be counted twice and all
                    // later items would be found at a wrong place.
                    if (positions && depth == 0 && out.size() > start)
                        positions->push_back(position);
                    item.checkpoint = pending;
                    pending.reset();
                    out.push_back(std::move(item));
                };
                if (cf.isImageFormat()) {
                    const QTextImageFormat imf = cf.toImageFormat();
                    // Equal images side by side can share one fragment, which then holds one
                    // object character for each. Every character becomes an item at its own
                    // position.
                    for (int i = 0; i < text.size(); ++i) {
                        RichItem item;
                        item.style = cf.hasProperty(RichDocument::PictureStyleProperty)
                                         ? cf.intProperty(RichDocument::PictureStyleProperty)
                                         : RichItemStyle::Picture;
                        item.tag = cf.stringProperty(RichDocument::TagProperty);
                        item.htmlInline = keptElements(cf, RichDocument::HtmlInlineProperty);
                        readKeptItemElement(cf, item);
                        auto pic = doc.pictureFor(imf.name());
                        RichPicture p = pic ? *pic : RichPicture();
                        // An image whose name is no key of the picture map, so that there are no
                        // bytes for it, still becomes a picture item, which carries the name.
                        if (!pic)
                            p.name = imf.name();
                        p.width = imf.hasProperty(QTextFormat::ImageWidth) ? int(imf.width()) : 0;
                        p.height = imf.hasProperty(QTextFormat::ImageHeight) ? int(imf.height()) : 0;
                        // The size in the image's format rules, and the stored picture is shared
                        // between the items that use it. It is handed out itself while the sizes
                        // agree; otherwise the item gets a copy with its own size, so that the
                        // shared one is not changed.
                        item.picture = (pic && *pic == p) ? pic : std::make_shared<RichPicture>(p);
                        push(std::move(item), frag.position() + i);
                    }
                    lastIsMergeableText = false;
                } else if (cf.objectType() == RichDocument::CheckpointObjectType) {
                    for (int i = 0; i < text.size(); ++i) {
                        if (pending) // two anchors in a row: the first one marks an empty text
                            push(RichItem::textItem(QString(), 0), frag.position() + i);
                        // Just noted, not added: the item that takes the anchor gets its own
                        // position, one or more characters after that of the anchor's object
                        // character.
                        pending = RichCheckpoint{cf.stringProperty(RichDocument::CheckpointNameProperty),
                                                 cf.stringProperty(RichDocument::CheckpointTagProperty),
                                                 cf.stringProperty(RichDocument::CheckpointHtmlElementProperty)};
                        if (cf.hasProperty(RichDocument::CheckpointHtmlBlocksOpenProperty))
                            pending->htmlBlocksOpen = cf.intProperty(RichDocument::CheckpointHtmlBlocksOpenProperty);
                    }
                    lastIsMergeableText = false;
                } else if (cf.hasProperty(RichDocument::ListStyleProperty)) {
                    // Text typed beside the marker can have the marker's format and so share its
                    // fragment. The span from listMarker() says where the marker ends; a fragment
                    // that does not start where the span does is taken whole.
                    const qsizetype markerLength =
                        frag.position() == marker.from ? qsizetype(marker.to - marker.from) : text.size();
                    RichItem item;
                    item.style = RichItemStyle::ListMarker;
                    item.text = text.left(markerLength);
                    item.listStyle = cf.intProperty(RichDocument::ListStyleProperty);
                    item.listLevel = cf.intProperty(RichDocument::ListLevelProperty);
                    item.listStart = cf.hasProperty(RichDocument::ListStartProperty)
                                         ? cf.intProperty(RichDocument::ListStartProperty)
                                         : -1;
                    item.rtfListText = cf.stringProperty(RichDocument::RtfListTextProperty);
                    readKeptItemElement(cf, item);
                    push(std::move(item), frag.position());
                    lastIsMergeableText = false;
                    // What follows the marker in its fragment is the item's text: for "1.", a tab
                    // and "word" the marker takes 3 characters, and "word" becomes a text item of
                    // its own at the position 3 further on.
                    if (markerLength < text.size()) {
                        const int style = cf.intProperty(RichDocument::TextStyleProperty);
                        push(RichItem::textItem(text.mid(markerLength), style), frag.position() + int(markerLength));
                        lastIsMergeableText = true;
                    }
                } else {
                    const QStringList elements = keptElements(cf, RichDocument::HtmlInlineProperty);
                    const RichItem format = runOfFormat(cf);
                    // Adds a part to the run before it when both have the same kept values and no
                    // picture, marker or anchor came between them; otherwise it starts a new item.
                    // A waiting anchor forces a new item because a checkpoint stands before an
                    // item, not inside one, and an empty element stays alone so that later text
                    // does not fall into it.
                    const auto addText = [&](const QString &part, int position, const QStringList &inside, bool empty) {
                        RichItem run = format;
                        run.htmlInline = inside;
                        if (lastIsMergeableText && !pending && !empty && !out.back().htmlEmptyInline
                            && sameRunFormat(out.back(), run)) {
                            out.back().text += part;
                        } else {
                            run.text = part;
                            run.htmlEmptyInline = empty;
                            push(std::move(run), position);
                        }
                        lastIsMergeableText = true;
                    };
                    if (cf.boolProperty(RichDocument::HtmlEmptyInlineProperty) && !elements.isEmpty()) {
                        // Its zero-width blank is the empty element (the
                        // innermost one, comments the page had after it
                        // aside); text typed beside it took its format but
                        // stands outside it.
                        QStringList outside = elements;
                        // Comments are entries of the same list but hold no text, so they are
                        // passed over; the first entry from the end that is no comment is the
                        // empty element, and text beside it keeps all the others.
                        for (qsizetype i = outside.size() - 1; i >= 0; --i)
                            if (keptHtmlTag(outside[i]) != QLatin1String("!--")) {
                                outside.removeAt(i);
                                break;
                            }
                        const QChar blank(0x200B);
                        // Goes through the text in stretches that are either zero-width blanks or
                        // other text. A blank followed by "ab" gives an empty element at the
                        // fragment's position and then "ab", one further on, outside that element.
                        for (qsizetype i = 0; i < text.size();) {
                            const bool empty = text[i] == blank;
                            qsizetype end = i + 1;
                            while (end < text.size() && (text[end] == blank) == empty)
                                ++end;
                            addText(text.mid(i, end - i), frag.position() + int(i), empty ? elements : outside, empty);
                            i = end;
                        }
                    } else {
                        addText(text, frag.position(), elements, false);
                    }
                }
            }
            // Two cases end here: a paragraph with nothing in it, and an anchor with nothing after
            // it. Both become an empty text, whose style is that of the block's char format
            // because there is no fragment to ask.
            if (pending || out.size() == start) {
                const QTextCharFormat bcf = block.charFormat();
                RichItem empty = RichItem::textItem(QString(), bcf.intProperty(RichDocument::TextStyleProperty));
                empty.checkpoint = pending;
                // Page values in the block's char format belong to a paragraph that is empty. An
                // empty text that is added behind other items just to carry an anchor does not
                // take them.
                if (out.size() == start) {
                    empty.htmlInline = keptElements(bcf, RichDocument::HtmlInlineProperty);
                    empty.htmlBreak = bcf.stringProperty(RichDocument::HtmlBreakProperty);
                    empty.htmlBlanksBefore = bcf.stringProperty(RichDocument::HtmlBlanksBeforeProperty);
                    empty.htmlBlanksRead = bcf.stringProperty(RichDocument::HtmlBlanksReadProperty);
                }
                // The empty text stands at the end of the block, behind all its characters; as the
                // first item of the block its position has already been recorded.
                if (positions && depth == 0 && out.size() > start)
                    positions->push_back(block.position() + block.length() - 1);
                out.push_back(std::move(empty));
            }
        }
        // A break line with text on its row gives two paragraphs from one block: the line at
        // `start` and the text after it. Both indexes are marked as paragraph starts; for other
        // blocks the two are the same.
        const size_t textStart = out.size() > start && out[start].style == RichItemStyle::BreakLine ? start + 1 : start;
        for (size_t i = start; i < out.size(); ++i) {
            out[i].paraStyle = para;
            out[i].newParagraph = i == start || i == textStart;
            out[i].pageBreakBefore = i == start && pageBreak;
        }
        // What belongs to the paragraph as a whole is put on its first item, where writeItems()
        // looks for it when it starts the block. The paragraph style alone goes to all the items
        // of the block.
        if (out.size() > start)
            out[start].htmlBlocks = keptElements(bf, RichDocument::HtmlBlocksProperty);
        if (out.size() > start && bf.boolProperty(RichDocument::HtmlEmptyElementProperty))
            out[start].htmlEmptyElement = true;
        if (out.size() > start)
            out[start].htmlInList = bf.stringProperty(RichDocument::HtmlInListProperty);
        if (out.size() > start && bf.hasProperty(RichDocument::HtmlReadParaStyleProperty))
            out[start].htmlReadParaStyle = bf.intProperty(RichDocument::HtmlReadParaStyleProperty);
        if (out.size() > start)
            out[start].rtfParaWords = keptRtfWordsOf(bf, RichDocument::RtfParaWordsProperty);
        // A marker item took its list and level from its own char format above. This is for a
        // paragraph without a marker that stands inside a list item, and which knows them from its
        // block format.
        if (out.size() > start && out[start].style != RichItemStyle::ListMarker
            && bf.boolProperty(RichDocument::ListItemBlockProperty)) {
            out[start].listItemBlock = true;
            out[start].listStyle = bf.intProperty(RichDocument::ListStyleProperty);
            out[start].listLevel = bf.intProperty(RichDocument::ListLevelProperty);
        }
    }
};

// A QTextDocument has at least one block, so no items and one empty paragraph look nearly the
// same. The difference is the paragraph style property, which writeItems() sets on each paragraph
// it writes, also for style 0; a document with it is not blank.
bool isBlankDocument(QTextDocument *doc)
{
    if (doc->blockCount() != 1 || doc->rootFrame()->childFrames().size() != 0)
        return false;
    const QTextBlock b = doc->begin();
    return b.length() <= 1 && !b.blockFormat().hasProperty(RichDocument::ParaStyleProperty)
           && !b.blockFormat().hasProperty(RichDocument::BreakLineProperty);
}

} // namespace

// The list is built anew by a walk over the whole document at each call. itemCount() and item()
// call this too, so a loop over the items should take the list once and index it.
RichItemList RichDocument::items() const
{
    RichItemList out;
    if (isBlankDocument(m_doc.get()))
        return out;
    // About one item a block: growing the list item by item would move
    // every item again and again.
    out.reserve(size_t(m_doc->blockCount()) + 16);
    ItemReader reader{*this};
    reader.readIter(m_doc->rootFrame()->begin(), out, 0);
    return out;
}

int RichDocument::itemCount() const { return int(items().size()); }

// An index out of range is no error: it gives an empty text that starts a paragraph.
RichItem RichDocument::item(int index) const
{
    const RichItemList all = items();
    if (index < 0 || index >= int(all.size()))
        return RichItem::textItem(QString(), 0, true);
    return all[index];
}

// Reads the document again, this time recording where each top-level item starts: a block's first
// item at the block's start, a later one at its own characters, a table at its first position
// inside. A blank document and an index out of range give -1.
int RichDocument::itemPosition(int index) const
{
    if (isBlankDocument(m_doc.get()))
        return -1;
    RichItemList out;
    std::vector<int> positions;
    ItemReader reader{*this, &positions};
    reader.readIter(m_doc->rootFrame()->begin(), out, 0);
    if (index < 0 || index >= int(positions.size()))
        return -1;
    return positions[index];
}

// Both ends are included and clamped: with 5 items, -3 to 99 copies items 0 to 4. When `last` lies
// before `first` the copy is empty.
RichItemList RichDocument::copyItems(int first, int last) const
{
    const RichItemList all = items();
    RichItemList out;
    first = std::max(first, 0);
    last = std::min(last, int(all.size()) - 1);
    for (int i = first; i <= last; ++i)
        out.push_back(all[i]);
    // A copy that begins in the middle of a paragraph still has to start one where it is used.
    if (!out.empty())
        out.front().newParagraph = true;
    return out;
}

// ---------------------------------------------------------------------------
// Writing items into the QTextDocument.

std::shared_ptr<const RichPicture> RichDocument::pictureFor(const QString &key) const
{
    const auto it = m_pictures.find(key);
    return it == m_pictures.end() ? nullptr : it->second;
}

QString RichDocument::addPicture(const std::shared_ptr<const RichPicture> &picture)
{
    // The same picture object gets the same key, so that an image used many times is stored once.
    // The comparison is by pointer: two objects with equal bytes get two keys.
    for (const auto &[key, pic] : m_pictures)
        if (pic == picture)
            return key;
    const QString key = QStringLiteral("zorvo-picture:%1").arg(m_nextPicture++);
    m_pictures[key] = picture;
    // The encoded bytes: the layout decodes a picture when it first needs it,
    // so that opening a page with many big pictures stays quick.
    // Metafiles and bare device-independent bitmaps carry no signature that
    // the layout's decoder knows: they are drawn here once.
    if (picture && !picture->data.isEmpty()) {
        if (picture->format == "wmf" || picture->format == "emf" || picture->format == "dib")
            m_doc->addResource(QTextDocument::ImageResource, QUrl(key), picture->image());
        else
            m_doc->addResource(QTextDocument::ImageResource, QUrl(key), picture->data);
    }
    return key;
}

bool RichDocument::setItems(const RichItemList &items, const LoadProgress &progress)
{
    // clear() empties the properties too, so they are kept aside and put back; the style set needs
    // no such care because clear() leaves it alone.
    const QStringList props = m_properties;
    clear();
    m_properties = props;
    m_flattenedTables = 0;
    // writeItems() lowers this with min() whenever it flattens a table, so it has to start at the
    // highest value a nesting can have.
    m_flattenedFrom = MaxShownTableNesting;
    m_writeProgress = progress ? &progress : nullptr;
    m_writeStopped = false;
    appendItems(items);
    // The pointer leads to an object of the caller and must not be used after this call: a later
    // appendItems() would otherwise report to a callback that may be gone.
    m_writeProgress = nullptr;
    m_doc->setModified(false);
    // False says that the callback stopped the writing; the items written up to then stay in the
    // document.
    return !m_writeStopped;
}

int RichDocument::shownNestingOf(const RichItem &table)
{
    // Each level of tables within a table has Qt lay the level inside out
    // once more: a table whose nested tables would have it go through more
    // cells than a page's largest table holds shows its deeper ones flattened.
    int shown = MaxShownTableNesting;
    // Tries the deepest nesting first and takes a level off until the count of cells fits. If
    // three levels are too many and two fit, the answer is 2, and tables that stand inside two
    // others are flattened. It does not go below 1, so the outer table is shown as a table.
    while (shown > 1 && repeatedTableLayouts({table}, shown).cells > double(RichTable::MaxRepeatedCells))
        --shown;
    return shown;
}

void RichDocument::appendItems(const RichItemList &items)
{
    if (items.empty())
        return;
    QTextCursor cursor(m_doc.get());
    cursor.movePosition(QTextCursor::End);
    const QTextBlock last = cursor.block();
    // A document that ends in a table has an empty gap block after it. That block is used for the
    // first new paragraph, as is the only block of a blank document; otherwise an empty line would
    // remain in front of it.
    bool fresh = isBlankDocument(m_doc.get())
                 || (last.length() <= 1 && last.blockFormat().boolProperty(GapBlockProperty));
    cursor.beginEditBlock();
    RichItemList copy = items;
    // Without this a first item not marked as a paragraph start would run on in the last paragraph
    // already there. The items are copied for it, since the caller's list is const.
    copy.front().newParagraph = true;
    writeItems(cursor, copy, fresh);
    cursor.endEditBlock();
    renumberLists();
}

// The style numbers are taken as they are and so have to mean the same in both documents; for
// items with another style set there is adoptItems().
void RichDocument::appendDocument(const RichDocument &other)
{
    appendItems(other.items());
}

void RichDocument::insertItems(QTextCursor &cursor, const RichItemList &items)
{
    if (items.empty())
        return;
    cursor.beginEditBlock();
    // Inserted items are paragraphs of their own: split the caret's paragraph
    // and write into an empty block between its halves.
    if (cursor.block().length() > 1) {
        // Both are asked before the split, because after insertBlock() the cursor stands in
        // another block.
        const bool atStart = cursor.atBlockStart();
        const bool atEnd = cursor.atBlockEnd();
        cursor.insertBlock();
        // Between "ab" and "cd" two breaks are made and the cursor goes back one block, from "cd"
        // to the empty one. At the start of a paragraph one break is enough, and the cursor also
        // goes back one. At the end the new block itself is the empty one, and the cursor is
        // already in it.
        if (!atEnd) {
            if (!atStart)
                cursor.insertBlock();
            cursor.movePosition(QTextCursor::PreviousBlock);
        }
    }
    // The cursor now stands in an empty block, which the first item fills instead of adding
    // another one after it.
    bool fresh = true;
    writeItems(cursor, items, fresh);
    cursor.endEditBlock();
    renumberLists();
}

namespace {

// An item that can stand inside a paragraph beside others.
bool runsOn(const RichItem &item)
{
    return item.isText() || item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture;
}

// An item that is a paragraph by itself.
bool standsAlone(const RichItem &item)
{
    // A list marker passes neither this test nor runsOn(): it begins a paragraph, but its text
    // goes on after it in the same one.
    return item.style == RichItemStyle::Table || item.style == RichItemStyle::BreakLine;
}

} // namespace

void RichDocument::takeSelection(const QTextCursor &selection)
{
    QTextCursor into(m_doc.get());
    into.insertFragment(selection.selection());
    const QTextTable *from = selection.currentTable();
    // The rest is for a selection of several cells, which is copied as a table of its own. A plain
    // selection has nothing more to set right.
    if (!from || !selection.hasComplexSelection())
        return;
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    selection.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    // Counts the heading rows inside the selection: with 3 heading rows in the table and 5 rows
    // selected from row 1 on, 2 of them are headings; from row 4 on the difference is negative and
    // 0 remains.
    const int heading = std::clamp(from->format().headerRowCount() - firstRow, 0, std::max(rows, 0));
    for (QTextFrame *frame : m_doc->rootFrame()->childFrames())
        if (auto *copy = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = copy->format();
            if (format.headerRowCount() != heading) {
                format.setHeaderRowCount(heading);
                copy->setFormat(format);
            }
        }
}

void RichDocument::pasteItems(QTextCursor &cursor, const RichItemList &pastedItems)
{
    if (pastedItems.empty())
        return;
    RichItemList items = pastedItems;
    // The last serial is looked up in this document before anything is written, so the pasted
    // breaks go on after those already here.
    int lastBreak = lastBreakSerial(*m_doc);
    giveBreaksTheirOwn(items, lastBreak);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    const QTextBlockFormat caretFormat = block.blockFormat();
    const QTextCharFormat caretChars = block.charFormat();
    // A gap beside a table and a break line's own row are no paragraphs of text that pasted text
    // could continue; from there the items are written as whole paragraphs.
    const bool inParagraph =
        !caretFormat.boolProperty(GapBlockProperty) && !caretFormat.boolProperty(BreakLineProperty);
    // The last paragraph the items hold starts at `lastStart`.
    size_t lastStart = 0;
    // A paragraph starts at an item marked so, at a table or a break line, and at whatever follows
    // one of these. For "a", "b" (marked) and "c" the last paragraph starts at index 1.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].newParagraph || standsAlone(items[i]) || standsAlone(items[i - 1]))
            lastStart = i;
    const bool joinFirst = inParagraph && runsOn(items.front());
    bool joinLast = inParagraph && lastStart > 0;
    // The last paragraph can take the caret's paragraph format if all its items can run on in a
    // line. One list marker, table or break line in it keeps it apart with a format of its own.
    for (size_t i = lastStart; i < items.size() && joinLast; ++i)
        joinLast = runsOn(items[i]);
    // The blanks a page wrote around a line's elements go with whole lines:
    // a part of a line that joins the caret's paragraph brings none.
    const auto dropLineBlanks = [](RichItem &item) {
        item.htmlBlanksBefore.clear();
        item.htmlBlanksAfter.clear();
        item.htmlBlanksRead.clear();
    };
    for (size_t i = 0; joinFirst && i < items.size(); ++i) {
        if (i > 0 && (items[i].newParagraph || standsAlone(items[i]) || standsAlone(items[i - 1])))
            break;
        dropLineBlanks(items[i]);
    }
    for (size_t i = lastStart; joinLast && i < items.size(); ++i)
        dropLineBlanks(items[i]);
    if (joinFirst && lastStart == 0) {
        // A word or part of a line: into the caret's paragraph.
        RichItemList run = items;
        run.front().newParagraph = false;
        // With `fresh` unset and the first item not marked, writeItems() opens no block: the items
        // go in at the caret and the paragraph keeps its format. No marker can be among them, so
        // the lists need no new numbers.
        bool fresh = false;
        writeItems(cursor, run, fresh);
        cursor.endEditBlock();
        return;
    }
    // The items are written into an empty paragraph between the text before
    // the caret and the text after it; the pieces that continue the caret's
    // paragraph are joined to them again after.
    const bool split = block.length() > 1;
    const bool head = split && !cursor.atBlockStart();
    const bool tail = split && !cursor.atBlockEnd();
    // Pasting paragraphs "X" and "Y" between "ab" and "cd" first makes "ab", an empty block and
    // "cd"; the items are written into the middle, and the joins below turn "ab", "X", "Y", "cd"
    // into "abX" and "Ycd".
    if (split) {
        cursor.insertBlock();
        if (tail) {
            if (head)
                cursor.insertBlock();
            cursor.movePosition(QTextCursor::PreviousBlock);
        }
    }
    // The start of the pasted part, where the front join happens later. It stays right because all
    // the steps until then change text at or behind it.
    const int firstPosition = cursor.position();
    bool fresh = true;
    writeItems(cursor, items, fresh);
    // The text after the caret, and the paste's last paragraph, stand in
    // the caret's paragraph (without a page break of its own).
    QTextBlockFormat tailFormat = caretFormat;
    tailFormat.clearProperty(QTextFormat::PageBreakPolicy);
    // The end is joined before the front. The cursor stands at the end of the last pasted
    // paragraph, so deleteChar() takes away the break before the text after the caret; that lies
    // behind `firstPosition` and does not move it.
    if (joinLast) {
        if (tail)
            cursor.deleteChar();
        cursor.setBlockFormat(tailFormat);
        cursor.setBlockCharFormat(caretChars);
    }
    if (joinFirst) {
        QTextCursor first(m_doc.get());
        first.setPosition(firstPosition);
        // With text before the caret, the break between it and the paste is removed and that
        // paragraph's format holds. Without such text there is nothing to join, so the first
        // pasted paragraph takes over the caret paragraph's format itself.
        if (head) {
            first.deletePreviousChar();
        } else {
            first.setBlockFormat(caretFormat);
            first.setBlockCharFormat(caretChars);
        }
    }
    cursor.endEditBlock();
    renumberLists();
}

namespace {

// Walks items and the items of their table cells, changing them.
template<typename F>
void changeRichItems(RichItemList &items, F &&change, int depth = 0)
{
    // An item is changed before its cells are visited. The cells are changed in a copy of the
    // table, because the table is shared and the caller's original list still points to it.
    for (RichItem &item : items) {
        change(item);
        if (item.table && depth < MaxNesting) {
            auto table = std::make_shared<RichTable>(*item.table);
            for (RichCell &cell : table->cells)
                changeRichItems(cell.items, change, depth + 1);
            item.table = table;
        }
    }
}

// The style of `styles` that looks like `look`, else one added while the
// set has room; -1: neither.
template<typename Style>
int styleLike(std::vector<Style> &styles, const Style &look, int room)
{
    // The first style with the same look wins, and a new one is added at the end, so the numbers
    // already used by the document keep their meaning. `room` is the highest number of styles the
    // set may hold.
    for (size_t i = 0; i < styles.size(); ++i)
        if (sameLook(styles[i], look))
            return int(i);
    if (int(styles.size()) >= room)
        return -1;
    styles.push_back(look);
    return int(styles.size()) - 1;
}

} // namespace

// Translates the style numbers of items from another set into numbers of this document's set, and
// may add styles to this set on the way. It changes no text in the document: the caller still has
// to write the result.
RichItemList RichDocument::adoptItems(const RichItemList &items, const StyleSet &from)
{
    // Each number of the other set is translated once and remembered, so that equal numbers get
    // equal answers and a long list of items does not compare the same styles again and again.
    std::map<int, int> textStyles, paraStyles;
    const auto textStyle = [&](int number) {
        const auto known = textStyles.find(number);
        if (known != textStyles.end())
            return known->second;
        TextStyle look = from.textStyle(number);
        look.nextStyle = -1; // a number of the other set
        int mine = styleLike(m_styles.textStyles, look, StyleSet::MaxTextStyles);
        // When there is no equal style and no room for one more, the nearest style stands in, so
        // the result is still a number of this set.
        if (mine < 0)
            mine = m_styles.closestTextStyle(look.font, look.vAlign, look.jump);
        return textStyles[number] = mine;
    };
    const auto paraStyle = [&](int number) {
        const auto known = paraStyles.find(number);
        if (known != paraStyles.end())
            return known->second;
        const ParaStyle &look = from.paraStyle(number);
        int mine = styleLike(m_styles.paraStyles, look, StyleSet::MaxParaStyles);
        if (mine < 0)
            mine = m_styles.closestParaStyle(look.align, look.leftIndent, look.firstIndent);
        return paraStyles[number] = mine;
    };
    RichItemList out = items;
    changeRichItems(out, [&](RichItem &item) {
        // For items that are no text, `style` says what kind of item it is (a picture, a table)
        // and must not be translated.
        if (item.isText())
            item.style = textStyle(item.style);
        item.paraStyle = paraStyle(item.paraStyle);
        // Without these words writeItems() shows the items by their translated styles alone.
        item.rtfTextWords.clear();
        item.rtfParaWords.clear();
    });
    return out;
}

RichItemList RichDocument::withoutRtfWords(const RichItemList &items, StyleSet &styles)
{
    const bool any = !forEachRichItem(items, [](const RichItem &item, int) {
        return item.rtfTextWords.isEmpty() && item.rtfParaWords.isEmpty();
    });
    // With no such words in the items nothing is changed, and the style set gets no new styles.
    if (!any)
        return items;
    RichItemList out = items;
    changeRichItems(out, [&](RichItem &item) {
        const BgrColor back = keptTextBackground(item.rtfTextWords);
        // The background that the words gave is moved into a style: the item's own style with that
        // colour, found or added. A background the style has itself goes first. When the set is
        // full the item keeps its style and goes without the colour.
        if (item.isText() && back != clNone && styles.textStyle(item.style).backColor == clNone) {
            TextStyle look = styles.textStyle(item.style);
            look.backColor = back;
            const int style = styleLike(styles.textStyles, look, StyleSet::MaxTextStyles);
            if (style >= 0)
                item.style = style;
        }
        item.rtfTextWords.clear();
        item.rtfParaWords.clear();
    });
    return out;
}

// Writes items at the cursor, also for table cells, where it calls itself. `fresh` says that the
// cursor stands in an empty block waiting for the next paragraph; it is handed back, so that the
// caller knows whether the next paragraph needs a new block. Renumbering the lists is left to the
// caller.
void RichDocument::writeItems(QTextCursor &cursor, const RichItemList &items, bool &fresh)
{
    auto startBlock = [&](const QTextBlockFormat &bf, const QTextCharFormat &cf) {
        if (fresh) {
            cursor.setBlockFormat(bf);
            // The first block of a table cell holds the cell's own format
            // (its spans): add to it, never replace it.
            cursor.mergeBlockCharFormat(cf);
        } else {
            cursor.insertBlock(bf, cf);
        }
        fresh = false;
    };
    bool lastWasBreakLine = false;
    // Progress is told for the outer items alone, since the total handed over counts just these;
    // the items in table cells pass by unreported.
    const bool reporting = m_writeProgress && m_tableDepth == 0;
    qint64 written = 0;
    for (const RichItem &item : items) {
        // Asks the callback at items 0, 256, 512 and so on. `written` has already gone up by then,
        // hence the 1 taken off. A false answer ends the writing after what is already there.
        if (reporting && written++ % 256 == 0 && !(*m_writeProgress)(written - 1, qint64(items.size()))) {
            m_writeStopped = true;
            break;
        }
        if (item.style == RichItemStyle::Table) {
            if (!item.table || item.table->rows < 1 || item.table->columns < 1)
                continue;
            const RichTable &t = *item.table;
            // Worked out once for each outermost table and then valid for the tables inside it,
            // whose own turn comes while m_tableDepth is above 0.
            if (m_tableDepth == 0)
                m_shownNesting = shownNestingOf(item);
            // Too deep to be shown as a table: the cells' items are written one after another as
            // paragraphs where the table would stand. Each cell starts a paragraph, or its text
            // would run on in that of the cell before. Tables inside these cells come here again,
            // as the depth has not changed, and are counted as well.
            if (m_tableDepth >= m_shownNesting) {
                ++m_flattenedTables;
                m_flattenedFrom = std::min(m_flattenedFrom, m_shownNesting);
                for (const RichCell &cell : t.cells) {
                    if (cell.items.empty())
                        continue;
                    RichItemList cellItems = cell.items;
                    cellItems.front().newParagraph = true;
                    writeItems(cursor, cellItems, fresh);
                }
                lastWasBreakLine = false;
                continue;
            }
            if (!fresh)
                cursor.insertBlock();
            // Qt has a block on either side of a table. Both are marked as gaps, so that
            // readBlock() passes over them while they are empty and the table does not gain empty
            // paragraphs each time the document is read and written.
            QTextBlockFormat gap;
            gap.setProperty(GapBlockProperty, true);
            cursor.setBlockFormat(gap);
            QTextTableFormat tf = tableFormat(t, item.paraStyle);
            if (!item.htmlBlocks.isEmpty())
                tf.setProperty(HtmlBlocksProperty, item.htmlBlocks.join(QLatin1Char('\n')));
            // A page's comments around the table (html_comments.h).
            if (!item.htmlInline.isEmpty())
                tf.setProperty(HtmlInlineProperty, item.htmlInline.join(QLatin1Char('\n')));
            if (item.listItemBlock) {
                // A further block of a list item, set in where the item's text starts.
                tf.setProperty(ListItemBlockProperty, true);
                tf.setProperty(ListStyleProperty, item.listStyle);
                tf.setProperty(ListLevelProperty, item.listLevel);
                // A table has no block indent, so the indent is worked out on a block format made
                // for this and turned into a margin: its steps times the width of a step.
                QTextBlockFormat indent;
                setListItemBlockIndent(indent, m_styles, item.listStyle, item.listLevel);
                tf.setLeftMargin(indent.indent() * m_doc->indentWidth() + indent.leftMargin());
            }
            if (item.pageBreakBefore)
                tf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextTable *table = cursor.insertTable(t.rows, t.columns, tf);
            // The cells are merged in a loop of their own before any text is written, because
            // merging puts the contents of the cells together. Spans are cut at the table's edge:
            // a span of 5 from column 2 of 4 columns becomes 2.
            for (const RichCell &cell : t.cells) {
                if (cell.row < 0 || cell.column < 0 || cell.row >= t.rows || cell.column >= t.columns)
                    continue;
                if (cell.rowSpan > 1 || cell.columnSpan > 1)
                    table->mergeCells(cell.row, cell.column, std::min(cell.rowSpan, t.rows - cell.row),
                                      std::min(cell.columnSpan, t.columns - cell.column));
            }
            const int rtfLineWidth = rtfCellLineWidth(t);
            const std::vector<QByteArray> rtfRows = rtfRowTexts(t);
            for (const RichCell &cell : t.cells) {
                if (cell.row < 0 || cell.column < 0 || cell.row >= t.rows || cell.column >= t.columns)
                    continue;
                QTextTableCell qc = table->cellAt(cell.row, cell.column);
                if (qc.row() != cell.row || qc.column() != cell.column)
                    continue; // covered by a merged neighbour
                QTextCursor cc = qc.firstCursorPosition();
                bool cellFresh = true;
                // The depth is a member, so it has to be taken back on each way out, an exception
                // included; otherwise later tables would count as nested and be flattened.
                ++m_tableDepth;
                try {
                    writeItems(cc, cell.items, cellFresh);
                } catch (...) {
                    --m_tableDepth;
                    throw;
                }
                --m_tableDepth;
                // After the text: the first paragraph's text style would
                // replace the cell's vertical alignment.
                QTextTableCellFormat cf = qc.format().toTableCellFormat();
                if (setCellFormat(cf, cell, t, rtfLineWidth, rtfRows))
                    qc.setFormat(cf);
            }
            // The position after the table is the block Qt keeps there. It is marked as a gap and
            // `fresh` is set: a following paragraph sets its own format on this block, which
            // removes the gap mark, and if none follows the gap remains.
            cursor.setPosition(table->lastPosition() + 1);
            cursor.setBlockFormat(gap);
            fresh = true;
            lastWasBreakLine = false;
            continue;
        }

        // Besides the mark on the item, an empty block waiting for its format, a break line before
        // the item and a break line itself each call for a paragraph of its own.
        const bool newPara = item.newParagraph || fresh || lastWasBreakLine
                             || item.style == RichItemStyle::BreakLine;
        if (newPara) {
            QTextBlockFormat bf = m_styles.blockFormat(item.paraStyle);
            bf.setProperty(ParaStyleProperty, item.paraStyle);
            // The kept words are stored as a string and are also shown, laid over the look of the
            // paragraph style. applyStyleLooks() repeats this order when the styles change.
            if (!item.rtfParaWords.isEmpty()) {
                bf.setProperty(RtfParaWordsProperty, QString::fromLatin1(item.rtfParaWords));
                showKeptParaWords(bf, item.rtfParaWords);
            }
            if (item.pageBreakBefore)
                bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            if (!item.htmlBlocks.isEmpty())
                bf.setProperty(HtmlBlocksProperty, item.htmlBlocks.join(QLatin1Char('\n')));
            if (item.htmlEmptyElement && !item.htmlBlocks.isEmpty())
                bf.setProperty(HtmlEmptyElementProperty, true);
            if (!item.htmlInList.isEmpty())
                bf.setProperty(HtmlInListProperty, item.htmlInList);
            if (item.htmlReadParaStyle >= 0 && item.style != RichItemStyle::BreakLine)
                bf.setProperty(HtmlReadParaStyleProperty, item.htmlReadParaStyle);
            // Comes after the style's block format, so that the indent and the tab stop of the
            // list are the ones that hold.
            if (item.style == RichItemStyle::ListMarker)
                setListIndent(bf, m_styles, item.listStyle, item.listLevel);
            else if (item.listItemBlock)
                setListItemBlockIndent(bf, m_styles, item.listStyle, item.listLevel);
            if (item.style == RichItemStyle::BreakLine) {
                bf.setProperty(BreakLineProperty, true);
                bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
                if (item.lineColor != clNone)
                    bf.setProperty(LineColorProperty, int(item.lineColor));
                if (item.lineWidth != 1)
                    bf.setProperty(LineWidthProperty, item.lineWidth);
                setKeptItemElement(bf, item);
                if (!item.htmlInline.isEmpty())
                    bf.setProperty(HtmlInlineProperty, item.htmlInline.join(QLatin1Char('\n')));
            }
            // An empty paragraph has no fragment that could hold its text style, so the block's
            // char format does; readBlock() takes the style from there. Items that are no text
            // give style 0.
            QTextCharFormat blockChar = m_styles.charFormat(item.isText() ? item.style : 0);
            blockChar.setProperty(TextStyleProperty, item.isText() ? item.style : 0);
            // An empty line of preformatted text keeps the elements its line
            // end stood in.
            if (item.isText() && item.text.isEmpty() && !item.htmlInline.isEmpty())
                blockChar.setProperty(HtmlInlineProperty, item.htmlInline.join(QLatin1Char('\n')));
            // An empty line that followed a line break of the page keeps it.
            if (item.isText() && item.text.isEmpty() && !item.htmlBreak.isEmpty())
                blockChar.setProperty(HtmlBreakProperty, item.htmlBreak);
            // An empty line that held blanks alone keeps them.
            if (item.isText() && item.text.isEmpty() && !item.htmlBlanksBefore.isEmpty()) {
                blockChar.setProperty(HtmlBlanksBeforeProperty, item.htmlBlanksBefore);
                blockChar.setProperty(HtmlBlanksReadProperty, item.htmlBlanksRead);
            }
            startBlock(bf, blockChar);
        }
        // The line is a property of its block and has no character of its own, so there is nothing
        // more to write for it; the next item must not go into the same block.
        lastWasBreakLine = item.style == RichItemStyle::BreakLine;
        if (lastWasBreakLine)
            continue;

        // The anchor's object character goes directly in front of the item's own characters. An
        // empty text with an anchor leaves this character alone in the paragraph, and the reader
        // makes an empty text with a checkpoint of it again.
        if (item.checkpoint) {
            QTextCharFormat cp;
            cp.setObjectType(CheckpointObjectType);
            cp.setProperty(CheckpointNameProperty, item.checkpoint->name);
            cp.setProperty(CheckpointTagProperty, item.checkpoint->tag);
            if (!item.checkpoint->htmlElement.isEmpty())
                cp.setProperty(CheckpointHtmlElementProperty, item.checkpoint->htmlElement);
            if (item.checkpoint->htmlBlocksOpen >= 0)
                cp.setProperty(CheckpointHtmlBlocksOpenProperty, item.checkpoint->htmlBlocksOpen);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), cp);
        }
        if (item.isText()) {
            if (item.text.isEmpty())
                continue;
            QTextCharFormat cf = m_styles.charFormat(item.style);
            // The number is stored beside the look it gives. The reader goes by the number, and
            // applyStyleLooks() uses it to give the text the look of another style set.
            cf.setProperty(TextStyleProperty, item.style);
            if (!item.rtfTextWords.isEmpty()) {
                cf.setProperty(RtfTextWordsProperty, QString::fromLatin1(item.rtfTextWords));
                showKeptTextWords(cf, item.rtfTextWords, m_styles.textStyle(item.style));
            }
            // Shown after the style and the kept words, because the raised or lowered position of
            // a "sup" or "sub" has to win over the alignment these set.
            if (!item.htmlInline.isEmpty()) {
                cf.setProperty(HtmlInlineProperty, item.htmlInline.join(QLatin1Char('\n')));
                showKeptInline(cf, item.htmlInline);
            }
            if (item.htmlReadStyle >= 0)
                cf.setProperty(HtmlReadStyleProperty, item.htmlReadStyle);
            if (!item.htmlBreak.isEmpty())
                cf.setProperty(HtmlBreakProperty, item.htmlBreak);
            if (!item.htmlBreakAfter.isEmpty())
                cf.setProperty(HtmlBreakAfterProperty, item.htmlBreakAfter);
            if (item.htmlEmptyInline && !item.htmlInline.isEmpty())
                cf.setProperty(HtmlEmptyInlineProperty, true);
            if (!item.htmlSourceText.isEmpty()) {
                cf.setProperty(HtmlSourceTextProperty, item.htmlSourceText);
                cf.setProperty(HtmlSourceTextReadProperty, item.htmlSourceTextRead);
            }
            // The blanks as read are stored along with either kind, so that whoever finds blanks
            // in a format finds what they were read with too.
            if (!item.htmlBlanksBefore.isEmpty() || !item.htmlBlanksAfter.isEmpty()) {
                if (!item.htmlBlanksBefore.isEmpty())
                    cf.setProperty(HtmlBlanksBeforeProperty, item.htmlBlanksBefore);
                if (!item.htmlBlanksAfter.isEmpty())
                    cf.setProperty(HtmlBlanksAfterProperty, item.htmlBlanksAfter);
                cf.setProperty(HtmlBlanksReadProperty, item.htmlBlanksRead);
            }
            if (!item.rtfFieldInstruction.isEmpty())
                cf.setProperty(RtfFieldInstructionProperty, item.rtfFieldInstruction);
            if (!item.tag.isEmpty()) {
                cf.setProperty(TagProperty, item.tag);
                // The whole tag is stored for any text, but just a style marked as a jump makes Qt
                // treat the text as a link. The address ends before the first "|": "#top|class=x"
                // leads to "#top".
                if (m_styles.textStyle(item.style).jump) {
                    cf.setAnchor(true);
                    cf.setAnchorHref(item.tag.section(QLatin1Char('|'), 0, 0));
                }
            }
            cursor.insertText(sanitizedText(item.text), cf);
        } else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
            auto pic = item.picture ? item.picture : std::make_shared<RichPicture>();
            QTextImageFormat imf;
            imf.setName(addPicture(pic));
            // A size that is not positive is left out, and the reader gives 0 for a size that is
            // missing, so the picture is shown in the size of its image.
            if (pic->width > 0)
                imf.setWidth(pic->width);
            if (pic->height > 0)
                imf.setHeight(pic->height);
            imf.setProperty(PictureStyleProperty, item.style);
            if (!item.htmlInline.isEmpty())
                imf.setProperty(HtmlInlineProperty, item.htmlInline.join(QLatin1Char('\n')));
            setKeptItemElement(imf, item);
            if (!item.tag.isEmpty()) {
                imf.setProperty(TagProperty, item.tag);
                if (item.style == RichItemStyle::HotPicture) {
                    imf.setAnchor(true);
                    imf.setAnchorHref(item.tag.section(QLatin1Char('|'), 0, 0));
                }
            }
            cursor.insertImage(imf);
        } else if (item.style == RichItemStyle::ListMarker) {
            // A marker is known by its list style property, which listMarker() and the reader look
            // for; it gets text style 0 for its look but no text style property.
            QTextCharFormat cf = m_styles.charFormat(0);
            cf.setProperty(ListStyleProperty, item.listStyle);
            cf.setProperty(ListLevelProperty, item.listLevel);
            if (item.listStart >= 0)
                cf.setProperty(ListStartProperty, item.listStart);
            if (!item.rtfListText.isEmpty())
                cf.setProperty(RtfListTextProperty, item.rtfListText);
            setKeptItemElement(cf, item);
            // A marker needs at least one character, or the paragraph would be no list item any
            // more. The tab stands in until renumberLists() puts the right text there.
            cursor.insertText(item.text.isEmpty() ? QStringLiteral("\t") : sanitizedText(item.text), cf);
        }
    }
}

namespace {

// Positive widths are pixels, negative ones percent, 0 is none: 120 gives 120 pixels, -50 half the
// width, and -300 is cut to 100 percent. The negation is done in 64 bits, because the lowest int
// has no positive counterpart.
QTextLength widthLength(int bestWidth)
{
    if (bestWidth > 0)
        return QTextLength(QTextLength::FixedLength, bestWidth);
    if (bestWidth < 0)
        return QTextLength(QTextLength::PercentageLength, std::min(-qint64(bestWidth), qint64(100)));
    return QTextLength();
}

// A brush that tiles a background picture (a plain colour when it cannot be read).
QBrush backgroundBrush(const std::shared_ptr<const RichPicture> &picture, BgrColor color)
{
    if (picture) {
        // A picture that does not decode gives a null image; the cell or table then falls back to
        // its colour, and with no colour either to an empty brush, which the callers do not set.
        const QImage image = picture->image();
        if (!image.isNull())
            return QBrush(image);
    }
    return color == clNone ? QBrush() : QBrush(bgrToQColor(color));
}

} // namespace

// Gives the table the look that Qt draws and beside it the properties that readTable() reads back.
// Values that mean "not set" get no property. A background picture is added to the document's
// pictures here, so the method is not free of effects.
QTextTableFormat RichDocument::tableFormat(const RichTable &t, int paraStyle)
{
    QTextTableFormat tf;
    tf.setBorder(t.borderWidth);
    tf.setCellPadding(t.cellPadding);
    tf.setCellSpacing(t.cellSpacing);
    tf.setBorderCollapse(t.cellSpacing == 0);
    // A width of 0 is drawn as the full width. The property is left out in that case, so the table
    // reads back with 0 and not with 100 percent.
    tf.setWidth(t.bestWidth == 0 ? QTextLength(QTextLength::PercentageLength, 100) : widthLength(t.bestWidth));
    if (t.cellSpacing != 0)
        tf.setProperty(TableSpacingProperty, t.cellSpacing);
    if (t.bestWidth != 0)
        tf.setProperty(TableWidthProperty, t.bestWidth);
    if (t.color != clNone)
        tf.setProperty(TableColorProperty, int(t.color));
    if (t.borderColor != clNone) {
        tf.setProperty(TableBorderColorProperty, int(t.borderColor));
        tf.setBorderBrush(bgrToQColor(t.borderColor));
    }
    if (t.cellBorderWidth >= 0)
        tf.setProperty(TableCellBorderWidthProperty, t.cellBorderWidth);
    if (t.leftTwips != 0)
        tf.setProperty(TableLeftTwipsProperty, t.leftTwips);
    // A table cannot have more heading rows than rows; the count in the items is cut to fit.
    if (t.headingRows > 0)
        tf.setHeaderRowCount(std::min(t.headingRows, t.rows));
    if (t.background)
        tf.setProperty(TableBackgroundProperty, addPicture(t.background));
    if (!t.htmlColumns.isEmpty()) {
        tf.setProperty(TableHtmlColumnsProperty, t.htmlColumns.join(QLatin1Char('\n')));
        tf.setProperty(TableHtmlColumnsOfProperty, t.htmlColumnsOf);
    }
    if (!t.htmlTag.isEmpty())
        tf.setProperty(TableHtmlTagProperty, t.htmlTag);
    if (!t.htmlLook.isEmpty())
        tf.setProperty(TableHtmlLookProperty, t.htmlLook);
    if (!t.htmlCaption.isEmpty())
        tf.setProperty(TableHtmlCaptionProperty, t.htmlCaption);
    const QBrush brush = backgroundBrush(t.background, t.color);
    if (brush.style() != Qt::NoBrush)
        tf.setBackground(brush);
    if (paraStyle != 0) {
        tf.setProperty(TableParaStyleProperty, paraStyle);
        const int align = m_styles.paraStyle(paraStyle).align;
        tf.setAlignment(align == ParaStyle::AlignCenter  ? Qt::AlignHCenter
                        : align == ParaStyle::AlignRight ? Qt::AlignRight
                                                         : Qt::AlignLeft);
    }
    // Qt sizes columns, not cells: a column takes the width of its first
    // cell that sets one and spans only that column.
    QList<QTextLength> columns(t.columns);
    bool anyWidth = false;
    // Later cells of a column find its length already set and are passed over. A merged cell gives
    // no width to one column alone, and is left to the step for RTF tables below.
    for (const RichCell &cell : t.cells)
        if (cell.columnSpan == 1 && cell.bestWidth != 0 && cell.column >= 0 && cell.column < t.columns
            && columns[cell.column].type() == QTextLength::VariableLength) {
            columns[cell.column] = widthLength(cell.bestWidth);
            anyWidth = true;
        }
    // An RTF table gives every cell its width: a column that only wider
    // cells cover takes what they leave.
    if (!t.rtfRowEdges.empty()) {
        // Fills in just the columns that no cell gave a width to; the others keep theirs. The sum
        // is cut to the range of int before it is turned into pixels.
        std::vector<qint64> twips = columnTwips(t);
        shareMergedWidths(t, twips);
        for (int c = 0; c < t.columns; ++c)
            if (columns[c].type() == QTextLength::VariableLength && twips[c] > 0) {
                const int pixels = twipsToPixels(int(std::min<qint64>(twips[c], INT_MAX)));
                columns[c] = QTextLength(QTextLength::FixedLength, pixels);
                anyWidth = true;
            }
    }
    if (anyWidth)
        tf.setColumnWidthConstraints(columns);
    return tf;
}

namespace {

// Borders kept from an RTF file, while the cell still shows what they gave
// (its sides, colour and the table's line width): each side in its own
// width, colour and kind.
void setKeptCellBorders(QTextTableCellFormat &cf, const RichCell &cell, const RichTable &t, int rtfLineWidth)
{
    if (cell.rtfBorders.isEmpty() || t.cellBorderWidth != rtfLineWidth)
        return;
    const RtfCellBorders kept = rtfCellBorders(cell.rtfBorders);
    // The colour shown by a cell is its own, else the table's; setCellFormat() chooses in the same
    // way, so the comparison is with what is really drawn.
    const BgrColor line = cell.borderColor != clNone ? cell.borderColor : t.borderColor;
    // The colour is compared just when a side is visible: with no line to be seen it cannot have
    // changed what the cell shows.
    if (kept.visible() != cell.visibleBorders || (kept.visible() && kept.color() != line))
        return;
    static const std::pair<const char *, QTextFrameFormat::BorderStyle> kinds[] = {
        {"brdrdb", QTextFrameFormat::BorderStyle_Double},      {"brdrdot", QTextFrameFormat::BorderStyle_Dotted},
        {"brdrdash", QTextFrameFormat::BorderStyle_Dashed},    {"brdrdashsm", QTextFrameFormat::BorderStyle_Dashed},
        {"brdrdashd", QTextFrameFormat::BorderStyle_DotDash},  {"brdrdashdd", QTextFrameFormat::BorderStyle_DotDotDash},
        {"brdrinset", QTextFrameFormat::BorderStyle_Inset},    {"brdroutset", QTextFrameFormat::BorderStyle_Outset},
        {"brdrengrave", QTextFrameFormat::BorderStyle_Groove}, {"brdremboss", QTextFrameFormat::BorderStyle_Ridge}};
    // The sides stand in the order left, top, right, bottom, as the switch below takes them. A
    // kind that is not in the table is drawn as a solid line.
    for (int i = 0; i < 4; ++i) {
        const RtfCellBorders::Side &side = kept.sides[i];
        QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
        for (const auto &[kind, s] : kinds)
            if (side.kind == kind)
                style = s;
        // Two lines and the gap between them need three pixels at least.
        const qreal width = style == QTextFrameFormat::BorderStyle_Double && side.pixels() > 0
                                ? std::max(3, side.pixels())
                                : side.pixels();
        // A side without a line keeps the cell's own brush and kind.
        const QBrush brush(bgrToQColor(side.color));
        switch (i) {
        case 0:
            cf.setLeftBorder(width);
            if (width > 0)
                cf.setLeftBorderStyle(style), cf.setLeftBorderBrush(brush);
            break;
        case 1:
            cf.setTopBorder(width);
            if (width > 0)
                cf.setTopBorderStyle(style), cf.setTopBorderBrush(brush);
            break;
        case 2:
            cf.setRightBorder(width);
            if (width > 0)
                cf.setRightBorderStyle(style), cf.setRightBorderBrush(brush);
            break;
        default:
            cf.setBottomBorder(width);
            if (width > 0)
                cf.setBottomBorderStyle(style), cf.setBottomBorderBrush(brush);
            break;
        }
    }
}

} // namespace

// Adds the cell's look to `cf` and says whether anything was set, so that the caller can spare a
// setFormat(). It takes nothing away: a format that had another look before has to be cleared
// first, as setTableLook() does.
bool RichDocument::setCellFormat(QTextTableCellFormat &cf, const RichCell &cell, const RichTable &t,
                                 int rtfLineWidth, const std::vector<QByteArray> &rtfRows)
{
    bool changed = false;
    auto set = [&](int property, const QVariant &value) {
        cf.setProperty(property, value);
        changed = true;
    };
    if (cell.color != clNone)
        set(CellColorProperty, int(cell.color));
    if (cell.vAlign != RichCellAlign::Top) {
        set(CellVAlignProperty, cell.vAlign);
        cf.setVerticalAlignment(cell.vAlign == RichCellAlign::Middle ? QTextCharFormat::AlignMiddle
                                                                     : QTextCharFormat::AlignBottom);
    }
    if (cell.bestWidth != 0)
        set(CellWidthProperty, cell.bestWidth);
    if (cell.widthTwips != 0)
        set(CellWidthTwipsProperty, cell.widthTwips);
    if (cell.bestHeight != 0)
        set(CellHeightProperty, cell.bestHeight);
    if (cell.borderColor != clNone) {
        set(CellBorderColorProperty, int(cell.borderColor));
        cf.setBorderBrush(bgrToQColor(cell.borderColor));
    }
    if (cell.visibleBorders != RichCellBorder::All)
        set(CellBordersProperty, cell.visibleBorders);
    if (t.cellBorderWidth >= 0) {
        // The table draws no grid of its own: each cell its visible sides.
        const auto side = [&](int flag) { return cell.visibleBorders & flag ? qreal(t.cellBorderWidth) : 0.0; };
        // With a line width of 2 and the left and top flags set, the sides become 2, 2, 0 and 0.
        // These are per-side values, so neighbouring cells can differ.
        cf.setLeftBorder(side(RichCellBorder::Left));
        cf.setTopBorder(side(RichCellBorder::Top));
        cf.setRightBorder(side(RichCellBorder::Right));
        cf.setBottomBorder(side(RichCellBorder::Bottom));
        const BgrColor line = cell.borderColor != clNone ? cell.borderColor : t.borderColor;
        if (line != clNone)
            cf.setBorderBrush(bgrToQColor(line));
        cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        changed = true;
        // Comes last, because it replaces the common width, brush and kind set above by those of
        // each side, where the cell still agrees with its kept borders.
        setKeptCellBorders(cf, cell, t, rtfLineWidth);
    }
    if (!cell.rtfBorders.isEmpty())
        set(CellRtfBordersProperty, cell.rtfBorders);
    if (!cell.rtfWords.isEmpty())
        set(CellRtfWordsProperty, cell.rtfWords);
    if (!cell.htmlHeader.isEmpty())
        set(CellHtmlHeaderProperty, cell.htmlHeader);
    // The row's text is put into each cell that starts in the row, not just the first one, so that
    // it survives when one of these cells is removed.
    if (cell.row >= 0 && size_t(cell.row) < rtfRows.size() && !rtfRows[cell.row].isEmpty())
        set(CellRtfRowProperty, rtfRows[cell.row]);
    if (!cell.htmlTag.isEmpty()) {
        set(CellHtmlTagProperty, cell.htmlTag);
        set(CellHtmlLookProperty, cell.htmlLook);
    }
    if (cell.row >= 0 && cell.row < t.htmlRows.size() && !t.htmlRows[cell.row].isEmpty())
        set(CellHtmlRowProperty, t.htmlRows[cell.row]);
    if (cell.row >= 0 && cell.row < t.htmlRowGroups.size() && !t.htmlRowGroups[cell.row].isEmpty())
        set(CellHtmlRowGroupProperty, t.htmlRowGroups[cell.row]);
    if (cell.background)
        set(CellBackgroundProperty, addPicture(cell.background));
    // The picture goes before the colour; both are stored as properties above, so the one that is
    // not drawn is still read back.
    const QBrush brush = backgroundBrush(cell.background, cell.color);
    if (brush.style() != Qt::NoBrush) {
        cf.setBackground(brush);
        changed = true;
    }
    return changed;
}

namespace {

// A row's kept words are held by each cell that starts in the row, so that
// they go wherever the row goes: the first such cell's value is the row's.
template<typename T>
T rowPropertyOf(const QTextTable *table, int row, int property)
{
    if (!table || row < 0 || row >= table->rows())
        return {};
    // The first cell with a value speaks for the row; cells with an empty one are passed over. A
    // cell that reaches in from a row above or a column to the left is no cell of this place and
    // is not asked.
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() != row || cell.column() != c)
            continue;
        const T value = cell.format().property(property).value<T>();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Puts the value into each cell that starts in the row. An empty value removes the property, and a
// cell that already has the value is not written, so that setting a row to what it holds changes
// nothing. A row covered wholly from above has no cell to take it.
template<typename T>
void setRowPropertyOf(QTextTable *table, int row, int property, const T &value)
{
    if (!table || row < 0 || row >= table->rows())
        return;
    for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() != row || cell.column() != c)
            continue;
        QTextCharFormat format = cell.format();
        if (format.property(property).value<T>() == value)
            continue;
        if (value.isEmpty())
            format.clearProperty(property);
        else
            format.setProperty(property, value);
        cell.setFormat(format);
    }
}

} // namespace

QByteArray RichDocument::rtfRowOf(const QTextTable *table, int row)
{
    return rowPropertyOf<QByteArray>(table, row, CellRtfRowProperty);
}

void RichDocument::setRtfRowOf(QTextTable *table, int row, const QByteArray &rtfRow)
{
    setRowPropertyOf(table, row, CellRtfRowProperty, rtfRow);
}

QString RichDocument::htmlRowOf(const QTextTable *table, int row)
{
    return rowPropertyOf<QString>(table, row, CellHtmlRowProperty);
}

void RichDocument::setHtmlRowOf(QTextTable *table, int row, const QString &htmlRow)
{
    setRowPropertyOf(table, row, CellHtmlRowProperty, htmlRow);
}

QString RichDocument::htmlRowGroupOf(const QTextTable *table, int row)
{
    return rowPropertyOf<QString>(table, row, CellHtmlRowGroupProperty);
}

void RichDocument::setHtmlRowGroupOf(QTextTable *table, int row, const QString &group)
{
    setRowPropertyOf(table, row, CellHtmlRowGroupProperty, group);
}

RichDocument::KeptRow RichDocument::keptRowOf(const QTextTable *table, int row)
{
    // Filled by position: the order has to be that of the members which setKeptRowOf() reads as
    // rtf, html and group.
    return {rtfRowOf(table, row), htmlRowOf(table, row), htmlRowGroupOf(table, row)};
}

void RichDocument::setKeptRowOf(QTextTable *table, int row, const KeptRow &kept)
{
    setRtfRowOf(table, row, kept.rtf);
    setHtmlRowOf(table, row, kept.html);
    setHtmlRowGroupOf(table, row, kept.group);
}

// Reads a single table without walking the document. A null table, or one of another document,
// gives an empty text item instead of a table, so callers have to look at what kind of item came
// back.
RichItem RichDocument::tableItem(QTextTable *table) const
{
    if (!table || table->document() != m_doc.get())
        return RichItem::textItem(QString(), 0, true);
    ItemReader reader{*this};
    int depth = 0;
    // Counts the tables around this one, so that the nesting limit in readTable() works from the
    // document's root as it does in a full read. Frames that are no tables add nothing, as in
    // readIter().
    for (QTextFrame *f = table->parentFrame(); f && f != m_doc->rootFrame(); f = f->parentFrame())
        if (qobject_cast<QTextTable *>(f))
            ++depth;
    return reader.readTable(table, depth);
}

void RichDocument::setTableLook(QTextTable *table, const RichTable &look)
{
    if (!table || table->document() != m_doc.get())
        return;
    QTextCursor edit(m_doc.get());
    edit.beginEditBlock();
    // Read from the table before its format is replaced: a RichTable does not hold the paragraph
    // style, so it is handed to tableFormat() separately.
    const int paraStyle = table->format().intProperty(TableParaStyleProperty);
    const QTextTableFormat old = table->format();
    QTextTableFormat tf = tableFormat(look, paraStyle);
    tf.setPageBreakPolicy(old.pageBreakPolicy());
    table->setFormat(tf);
    const int rtfLineWidth = rtfCellLineWidth(look);
    const std::vector<QByteArray> rtfRows = rtfRowTexts(look);
    for (const RichCell &cell : look.cells) {
        QTextTableCell qc = table->cellAt(cell.row, cell.column);
        // A cell of the look is used just where a cell of the real table starts; places outside
        // the grid or covered by a merge are passed over.
        if (!qc.isValid() || qc.row() != cell.row || qc.column() != cell.column)
            continue;
        QTextTableCellFormat cf = qc.format().toTableCellFormat();
        // setCellFormat() only adds. Without this clearing, a cell whose new colour is clNone
        // would go on showing the old one, and sides of a former border would remain.
        for (int p : {CellColorProperty, CellVAlignProperty, CellWidthProperty, CellWidthTwipsProperty,
                      CellHeightProperty, CellBorderColorProperty, CellBackgroundProperty, CellBordersProperty})
            cf.clearProperty(p);
        for (int p : {int(QTextFormat::TableCellLeftBorder), int(QTextFormat::TableCellTopBorder),
                      int(QTextFormat::TableCellRightBorder), int(QTextFormat::TableCellBottomBorder),
                      int(QTextFormat::TableCellLeftBorderBrush), int(QTextFormat::TableCellTopBorderBrush),
                      int(QTextFormat::TableCellRightBorderBrush), int(QTextFormat::TableCellBottomBorderBrush),
                      int(QTextFormat::TableCellLeftBorderStyle), int(QTextFormat::TableCellTopBorderStyle),
                      int(QTextFormat::TableCellRightBorderStyle), int(QTextFormat::TableCellBottomBorderStyle)})
            cf.clearProperty(p);
        cf.clearBackground();
        cf.clearProperty(QTextFormat::TextVerticalAlignment);
        cf.clearProperty(CellRtfBordersProperty);
        cf.clearProperty(CellRtfWordsProperty);
        cf.clearProperty(CellRtfRowProperty);
        for (int p : {CellHtmlTagProperty, CellHtmlLookProperty, CellHtmlRowProperty, CellHtmlRowGroupProperty})
            cf.clearProperty(p);
        setCellFormat(cf, cell, look, rtfLineWidth, rtfRows);
        qc.setFormat(cf);
    }
    edit.endEditBlock();
}

void RichDocument::setCheckpointsShown(bool shown)
{
    m_checkpointsShown = shown;
    QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
    // The text document is the parent of the handler and deletes it with itself. The handler is
    // registered for the object type of the anchors, so pictures are not affected.
    QObject *handler = shown ? static_cast<QObject *>(new CheckpointMarker(m_doc.get()))
                             : static_cast<QObject *>(new HiddenCheckpoint(m_doc.get()));
    layout->registerHandler(CheckpointObjectType, handler);
    // The anchors now take another width than they were laid out with, so the whole text has to be
    // laid out anew.
    m_doc->markContentsDirty(0, m_doc->characterCount());
}

void RichDocument::setStyleSetNumberProperty(int number)
{
    // The number is the first line of the properties; the lines after it stay as they are.
    const QString line = QString::number(number);
    if (m_properties.isEmpty())
        m_properties.append(line);
    else
        m_properties[0] = line;
}

bool RichDocument::applyStyleLooks(const LoadProgress &progress)
{
    QTextCursor cursor(m_doc.get());
    // Restyling is no step that can be undone. Switching undo off also empties the undo history,
    // in which steps with the former looks would stand; the former setting comes back at the end,
    // also when the walk was stopped.
    const bool undo = m_doc->isUndoRedoEnabled();
    m_doc->setUndoRedoEnabled(false);
    // One edit block: the layout runs once at its end, not after every
    // format change (which made a long page quadratic). Formats that the
    // style set leaves as they are are not set again.
    bool editing = false;
    auto edit = [&]() {
        if (!editing)
            cursor.beginEditBlock();
        editing = true;
    };
    const qint64 total = m_doc->characterCount();
    bool stopped = false;
    qint64 blocks = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        // Asked once every 256 blocks, with the position in the text as the measure of progress.
        // Stopping leaves the loop without returning, so that the edit block is closed and undo is
        // switched on again.
        if (progress && blocks++ % 256 == 0 && !progress(b.position(), total)) {
            stopped = true;
            break;
        }
        QTextBlockFormat bf = b.blockFormat();
        // Blocks without the property, such as the gaps beside tables, have no style to follow and
        // keep their format.
        if (bf.hasProperty(ParaStyleProperty)) {
            QTextBlockFormat look = m_styles.blockFormat(bf.intProperty(ParaStyleProperty));
            const QTextBlockFormat before = bf;
            // Merged, not replaced: the look goes over the old one, while the kept HTML and RTF
            // properties in the format stay. The kept words are then shown once more, because the
            // merge has covered what they gave.
            bf.merge(look);
            showKeptParaWords(bf, keptRtfWordsOf(bf, RtfParaWordsProperty));
            // The levels of its list may stand elsewhere in this style set.
            const QTextFragment first = b.begin().atEnd() ? QTextFragment() : b.begin().fragment();
            if (first.isValid() && first.charFormat().hasProperty(ListStyleProperty))
                setListIndent(bf, m_styles, first.charFormat().intProperty(ListStyleProperty),
                              first.charFormat().intProperty(ListLevelProperty));
            else if (bf.boolProperty(ListItemBlockProperty))
                setListItemBlockIndent(bf, m_styles, bf.intProperty(ListStyleProperty),
                                       bf.intProperty(ListLevelProperty));
            if (bf != before) {
                edit();
                cursor.setPosition(b.position());
                cursor.setBlockFormat(bf);
            }
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat cf = f.charFormat();
            // Pictures and anchors carry no text style; a char format merged into them would do
            // nothing for their look.
            if (cf.isImageFormat() || cf.objectType() == CheckpointObjectType)
                continue;
            const QTextCharFormat before = cf;
            // A marker has the look of style 0, as writeItems() gives it, whatever style the
            // item's text has.
            const int style = cf.hasProperty(ListStyleProperty) ? 0 : cf.intProperty(TextStyleProperty);
            cf.merge(m_styles.charFormat(style));
            showKeptTextWords(cf, keptRtfWordsOf(cf, RtfTextWordsProperty), m_styles.textStyle(style));
            showKeptInline(cf, keptElements(cf, HtmlInlineProperty));
            if (cf == before)
                continue;
            edit();
            cursor.setPosition(f.position());
            cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(cf);
        }
    }
    if (editing)
        cursor.endEditBlock();
    m_doc->setUndoRedoEnabled(undo);
    return !stopped;
}

// Counts one list item. `counters` belongs to a single list style and holds the last number given
// on each level, 0 for none yet. The caller passes the markers in document order and then reads
// the number from counters[level].
void RichDocument::countListMarker(std::vector<int> &counters, const StyleSet &styles, int listStyle, int level,
                                   int start)
{
    counters.resize(StyleSet::MaxListLevels, 0);
    level = std::clamp(level, 0, StyleSet::MaxListLevels - 1);
    // A given start is the item's own number, and later items go on from it: a start of 5 gives 5,
    // then 6. After two outer items and inner items 1 and 2, the next outer item is 3 and sets the
    // inner level back to 0, so the next inner item is 1 again. At the highest int the count
    // stands still.
    if (start >= 0)
        counters[level] = start;
    else if (counters[level] < INT_MAX)
        ++counters[level];
    // The lists inside this item start anew: the levels set in deeper, which
    // need not be the levels after it when a page added levels of its own.
    const bool known = listStyle >= 0 && listStyle < int(styles.listStyles.size())
                       && !styles.listStyles[listStyle].levels.empty();
    const int depth = styles.listDepth(listStyle, level);
    for (int k = 0; k < StyleSet::MaxListLevels; ++k)
        if (k != level && (known ? styles.listDepth(listStyle, k) > depth : k > level))
            counters[k] = 0;
}

// Walks the whole text, so a list goes on with its numbers across other paragraphs and tables
// between its items: the counters are kept by list style, not by the place in the text. All
// markers are checked, and those whose text is already right are not written.
void RichDocument::renumberLists()
{
    std::map<int, std::vector<int>> counters; // list style -> counter per level
    QTextCursor cursor(m_doc.get());
    // The markers change in one edit block, laid out once at its end.
    bool editing = false;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        const MarkerSpan marker = listMarker(b);
        if (!marker.isValid())
            continue;
        const QTextCharFormat &cf = marker.format;
        const int list = cf.intProperty(ListStyleProperty);
        const int level = std::clamp(cf.intProperty(ListLevelProperty), 0, StyleSet::MaxListLevels - 1);
        std::vector<int> &c = counters[list];
        // The level is clamped before the call because it is the index used below, and c has its
        // full length after the call, also when the list was just met for the first time.
        countListMarker(c, m_styles, list, level,
                        cf.hasProperty(ListStartProperty) ? cf.intProperty(ListStartProperty) : -1);
        const QString text = markerText(m_styles, list, level, std::max(c[level], 1));
        // Only the marker: the item's text may follow it in its format.
        const QString current = b.text().mid(marker.from - b.position(), marker.to - marker.from);
        // An unchanged marker causes no edit: when all the numbers are right no edit block is
        // opened and no undo step is made.
        if (current != text) {
            if (!editing)
                cursor.beginEditBlock();
            editing = true;
            cursor.setPosition(marker.from);
            cursor.setPosition(marker.to, QTextCursor::KeepAnchor);
            // The text a file gave for the old marker would say another.
            QTextCharFormat renumbered = cf;
            renumbered.clearProperty(RtfListTextProperty);
            cursor.insertText(text, renumbered);
        }
    }
    if (editing)
        cursor.endEditBlock();
}

// Finds the marker of a paragraph: the first fragment that is no anchor, if it has a list style
// property. The marker ends after the first tab, so for "1.", a tab and "word" at position 10 the
// span is 10 to 13, although the fragment goes on. Without a tab the whole fragment is the marker.
// Other paragraphs give a span that is not valid.
RichDocument::MarkerSpan RichDocument::listMarker(const QTextBlock &block)
{
    MarkerSpan span;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat cf = f.charFormat();
        if (cf.objectType() == CheckpointObjectType)
            continue;
        if (!cf.isImageFormat() && cf.hasProperty(ListStyleProperty)) {
            const qsizetype tab = f.text().indexOf(QLatin1Char('\t'));
            span.from = f.position();
            span.to = f.position() + (tab < 0 ? f.length() : int(tab) + 1);
            span.format = cf;
        }
        break;
    }
    return span;
}

namespace {

// The format of text typed in a list item: that of the text after its
// marker, else the paragraph's own text style (style 0 when it has none).
QTextCharFormat itemTextFormat(const QTextBlock &block, const RichDocument::MarkerSpan &marker,
                               const StyleSet &styles)
{
    // Looks for text behind the marker that has a format of its own. Text there that is still in
    // the marker's format is of no use as a pattern, so the search ends and the block's style
    // decides.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat cf = f.charFormat();
        if (f.position() < marker.to || cf.isImageFormat() || cf.objectType() == RichDocument::CheckpointObjectType)
            continue;
        if (!cf.hasProperty(RichDocument::ListStyleProperty))
            return cf;
        break;
    }
    // The block's char format can be that of a marker, if the paragraph was started with it; its
    // text style is then no statement about the item's text, and style 0 is used.
    const QTextCharFormat own = block.charFormat();
    const bool styled =
        own.hasProperty(RichDocument::TextStyleProperty) && !own.hasProperty(RichDocument::ListStyleProperty);
    const int style = styled ? own.intProperty(RichDocument::TextStyleProperty) : 0;
    QTextCharFormat f = styles.charFormat(style);
    f.setProperty(RichDocument::TextStyleProperty, style);
    return f;
}

} // namespace

// To be called before text is inserted at the cursor: it keeps typed text out of a list marker.
// The result says whether the cursor, its format or the text was changed.
bool RichDocument::prepareTyping(QTextCursor &cursor) const
{
    bool changed = false;
    if (cursor.hasSelection()) {
        // Typing over a selection that begins in a marker or right after it
        // would take the marker's format: the selection goes first.
        const MarkerSpan first = listMarker(m_doc->findBlock(cursor.selectionStart()));
        // A selection that begins behind the marker, where typing would not take the marker's
        // format, is left alone; the insertion replaces it as usual.
        if (!first.isValid()
            || (cursor.selectionStart() >= first.to && !cursor.charFormat().hasProperty(ListStyleProperty)))
            return false;
        cursor.removeSelectedText();
        changed = true;
    }
    const QTextBlock block = cursor.block();
    const MarkerSpan marker = listMarker(block);
    if (!marker.isValid())
        return changed;
    // In front of the marker or inside it there is no place for text, so the cursor goes to the
    // place right after it.
    if (cursor.position() < marker.to) {
        cursor.setPosition(marker.to);
        changed = true;
    }
    // Right after the marker Qt would give typed text the format of the character before it, which
    // is the marker's last one; the text would then count as part of a marker fragment.
    if (cursor.charFormat().hasProperty(ListStyleProperty)) {
        cursor.setCharFormat(itemTextFormat(block, marker, m_styles));
        changed = true;
    }
    return changed;
}

// Makes a list item a plain paragraph and leaves the cursor where the marker stood. It opens no
// edit block and renumbers nothing: the callers do both around it, so that everything is one undo
// step.
void RichDocument::removeListMarker(QTextCursor &cursor, const QTextBlock &block)
{
    const MarkerSpan marker = listMarker(block);
    if (!marker.isValid())
        return;
    // Worked out before the marker is removed, since it depends on where the marker ends.
    const QTextCharFormat text = itemTextFormat(block, marker, m_styles);
    cursor.setPosition(marker.from);
    cursor.setPosition(marker.to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Text Qt joined into the marker's format is the item's text.
    const QTextBlock now = cursor.block();
    for (auto it = now.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().isImageFormat() || !f.charFormat().hasProperty(ListStyleProperty))
            continue;
        QTextCursor c(m_doc.get());
        c.setPosition(f.position());
        c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(text);
    }
    QTextBlockFormat bf = now.blockFormat();
    clearListIndent(bf);
    cursor.setBlockFormat(bf);
    QTextCharFormat bcf = now.charFormat();
    // An empty paragraph takes the format of typed text from here; left as the marker's, the next
    // typed word would turn into a marker again.
    if (bcf.hasProperty(ListStyleProperty))
        cursor.setBlockCharFormat(text);
    cursor.setPosition(marker.from);
}

// For Backspace at the start of the paragraph after an empty element and for Delete at the end of
// the element. It takes the element's line away and keeps its anchors. False, with nothing
// changed, for all other places, for a selection, and when the box is not empty or the paragraph
// after it is a gap beside a table.
bool RichDocument::joinEmptyElement(QTextCursor &cursor, bool backward)
{
    if (cursor.hasSelection())
        return false;
    const QTextBlock block = cursor.block();
    const bool atStart = cursor.position() == block.position();
    const bool atEnd = cursor.position() == block.position() + block.length() - 1;
    // From here on the direction no longer matters: `box` is the empty element and `after` the
    // paragraph behind it, whichever of them the cursor is in.
    const QTextBlock box = backward ? block.previous() : block;
    const QTextBlock after = backward ? block : block.next();
    if ((backward ? !atStart : !atEnd) || !box.isValid() || !after.isValid() || box.textList() || after.textList()
        || !box.blockFormat().boolProperty(HtmlEmptyElementProperty)
        || !onlyAnchorsBetween(box, box.position(), box.position() + box.length() - 1)
        || (after.blockFormat().hasProperty(GapBlockProperty)))
        return false;
    // The paragraph after the box keeps its own elements; the box's line
    // goes, its anchors stay in front of that paragraph's text.
    const QTextBlockFormat format = after.blockFormat();
    const QTextCharFormat chars = after.charFormat();
    // The box holds nothing but anchors, one character each, so its length without the block's end
    // is their number. A box at 20 with one anchor has its break at 21, which is where the cursor
    // goes for the deletion.
    const int anchors = box.length() - 1;
    cursor.beginEditBlock();
    cursor.setPosition(box.position() + anchors);
    cursor.deleteChar();
    // The joined block would go on with the box's format, so the format of the paragraph behind
    // it, taken before the deletion, is set on it.
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(chars);
    cursor.endEditBlock();
    cursor.setPosition(box.position() + anchors);
    return true;
}

// Does the deletions that touch a list marker, so that no marker is left in part. The result is
// false, with nothing changed, when the marker is not concerned and the usual deletion will do. In
// the other cases the text, the marker and the new numbers are one undo step.
bool RichDocument::deleteInList(QTextCursor &cursor, bool backward)
{
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        int end = cursor.selectionEnd();
        const QTextBlock first = m_doc->findBlock(start);
        const QTextBlock last = m_doc->findBlock(end);
        const MarkerSpan firstMarker = listMarker(first);
        const MarkerSpan lastMarker = listMarker(last);
        // A selection that begins at the marker's first character is not inside it, since it takes
        // the marker from its start: with a marker from 10 to 13, a start of 11 or 12 counts. An
        // end counts in another paragraph even when it lies right after that one's marker.
        const bool startsInMarker = firstMarker.isValid() && start > firstMarker.from && start < firstMarker.to;
        const bool endsAtMarker = lastMarker.isValid() && last != first && end <= lastMarker.to;
        const bool endsInMarker = lastMarker.isValid() && last == first && end > lastMarker.from && end < lastMarker.to;
        if (!startsInMarker && !endsAtMarker && !endsInMarker)
            return false;
        cursor.beginEditBlock();
        if (startsInMarker || endsInMarker) {
            // Part of a marker selected: the marker goes whole, with what
            // else was selected before and after it.
            if (end > firstMarker.to) {
                // Worked from the back to the front: what is removed behind the marker does not
                // move the marker, and removing the marker does not move what lies in front of it,
                // so the positions taken at the beginning stay right.
                cursor.setPosition(firstMarker.to);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            removeListMarker(cursor, m_doc->findBlock(firstMarker.from));
            if (start < firstMarker.from) {
                cursor.setPosition(start);
                cursor.setPosition(firstMarker.from, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
        } else {
            // Into the next item: its text joins the paragraph, its marker goes.
            removeListMarker(cursor, last);
            // The marker is already gone, so what followed it now starts where the marker did. An
            // end inside the marker or after it becomes that place: for a marker from 40 to 43, an
            // end of 42 turns into 40.
            cursor.setPosition(start);
            cursor.setPosition(std::min(end, lastMarker.from), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        // Inside the edit block, so that undoing the deletion brings back the old numbers with it.
        renumberLists();
        cursor.endEditBlock();
        return true;
    }
    const int pos = cursor.position();
    const QTextBlock block = cursor.block();
    if (backward) {
        const MarkerSpan marker = listMarker(block);
        // Backspace concerns the marker from behind its first character to right after it, and
        // also at the very start of the paragraph. Further on in the item's text it deletes as
        // usual.
        if (!marker.isValid() || pos > marker.to || (pos != block.position() && pos <= marker.from))
            return false;
        cursor.beginEditBlock();
        removeListMarker(cursor, block);
        const QTextBlock before = block.previous();
        // The item's text goes up to the paragraph before it, but not out of its table cell or
        // frame, and not onto the row of a break line; there the item just loses its marker and
        // stays a paragraph.
        const bool joins = before.isValid() && QTextCursor(before).currentFrame() == QTextCursor(block).currentFrame()
                           && !before.blockFormat().boolProperty(BreakLineProperty);
        cursor.setPosition(block.position());
        if (joins)
            cursor.deletePreviousChar();
        renumberLists();
        cursor.endEditBlock();
        return true;
    }
    const MarkerSpan marker = listMarker(block);
    // Delete in front of the marker or inside it takes the marker away whole, and the text stays
    // as a plain paragraph.
    if (marker.isValid() && pos >= marker.from && pos < marker.to) {
        cursor.beginEditBlock();
        removeListMarker(cursor, block);
        renumberLists();
        cursor.endEditBlock();
        return true;
    }
    const QTextBlock next = block.next();
    // Delete at the end of a paragraph pulls up the next one. This is needed just when that one is
    // a list item in the same frame; its marker has to go first, or it would stand in the middle
    // of the joined line.
    if (pos != block.position() + block.length() - 1 || !next.isValid() || !listMarker(next).isValid()
        || QTextCursor(next).currentFrame() != QTextCursor(block).currentFrame()
        || block.blockFormat().boolProperty(BreakLineProperty))
        return false;
    cursor.beginEditBlock();
    removeListMarker(cursor, next);
    // The marker was removed behind this position, so it is still the end of the paragraph.
    cursor.setPosition(pos);
    cursor.deleteChar();
    renumberLists();
    cursor.endEditBlock();
    return true;
}

// Answers Enter in a list item; false when the text cursor, or the start of its selection, is in
// no item. An empty item leaves the list, a caret at the start of the text puts a new item in
// front, and elsewhere the text after the caret goes to a new item below. The lists are renumbered
// within the same undo step.
bool RichDocument::splitListItem(QTextCursor &cursor)
{
    if (!listMarker(m_doc->findBlock(cursor.selectionStart())).isValid())
        return false;
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        const MarkerSpan marker = listMarker(block);
        // Nothing stands after the marker, not even an anchor. An item that holds an anchor alone
        // does not come in here and gets a new item after it further down.
        if (marker.to >= block.position() + block.length() - 1) {
            // Enter on an empty item ends the list.
            cursor.beginEditBlock();
            removeListMarker(cursor, block);
            renumberLists();
            cursor.endEditBlock();
            return true;
        }
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    const MarkerSpan marker = listMarker(block);
    if (!marker.isValid()) {
        // The selection took the marker with it: a plain new paragraph.
        cursor.insertBlock();
        cursor.endEditBlock();
        return true;
    }
    // A caret in front of the marker or inside it counts as one at the start of the item's text,
    // so that the marker is not divided.
    if (cursor.position() < marker.to)
        cursor.setPosition(marker.to);
    const int itemEnd = block.position() + block.length() - 1;
    // An item that holds nothing but its anchors (its id, a page's empty
    // paragraph): they stay with it, the new item goes after it.
    if (onlyAnchorsBetween(block, marker.to, itemEnd))
        cursor.setPosition(itemEnd);
    if (onlyAnchorsBetween(block, marker.to, cursor.position())
        && !onlyAnchorsBetween(block, cursor.position(), itemEnd)) {
        // At the start of the item's text: a new empty item goes in front,
        // and the item moves down whole with its marker and anchors (its id).
        QTextCursor above(moveParagraphDown(cursor));
        // The number 1 is just a placeholder; renumberLists() writes the right one directly after.
        above.insertText(markerText(m_styles, marker.format.intProperty(ListStyleProperty),
                                    marker.format.intProperty(ListLevelProperty), 1),
                         newItemMarkerFormat(marker.format));
        renumberLists();
        const QTextBlock moved = cursor.block();
        cursor.setCharFormat(itemTextFormat(moved, listMarker(moved), m_styles));
        cursor.endEditBlock();
        return true;
    }
    const QTextCharFormat text = cursor.charFormat().hasProperty(ListStyleProperty)
                                     ? itemTextFormat(block, marker, m_styles)
                                     : cursor.charFormat();
    QTextBlockFormat next = block.blockFormat();
    next.clearProperty(QTextFormat::PageBreakPolicy);
    // After an item's heading ("<li><h3>"), the next item is normal text.
    const QStringList kept = keptBlocks(next);
    const qsizetype heading = keptHeadingIndex(kept);
    // At the end of the heading's text, with nothing but anchors after the caret. Enter in the
    // middle of the heading leaves both parts in it.
    const bool afterHeading
        = heading >= 0 && onlyAnchorsBetween(block, cursor.position(), block.position() + block.length() - 1);
    if (afterHeading) {
        // Keeps the elements around the heading and drops the heading with what is inside it: the
        // chain "div", "h3" has its heading at index 1, and "div" remains.
        setKeptBlocks(next, kept.mid(0, heading));
        cursor.setPosition(block.position() + block.length() - 1);
    }
    // The new item stands apart from the one before as the item after it
    // stood (white space between the page's items).
    const MarkerSpan itemAfter = listMarker(block.next());
    cursor.insertBlock(next, afterHeading ? normalTextFormat() : text);
    QTextCharFormat markerFormat = newItemMarkerFormat(marker.format);
    // Just an item of the same list of the page serves as a pattern for the blank; an item of
    // another list, or a plain paragraph, says nothing about this one.
    if (itemAfter.isValid() && markerFormat.hasProperty(HtmlListProperty)
        && itemAfter.format.stringProperty(HtmlListProperty) == markerFormat.stringProperty(HtmlListProperty)) {
        if (itemAfter.format.boolProperty(HtmlBlankBeforeItemProperty))
            markerFormat.setProperty(HtmlBlankBeforeItemProperty, true);
        else
            markerFormat.clearProperty(HtmlBlankBeforeItemProperty);
    }
    cursor.insertText(markerText(m_styles, markerFormat.intProperty(ListStyleProperty),
                                 markerFormat.intProperty(ListLevelProperty), 1),
                      markerFormat);
    renumberLists();
    // Behind the marker just inserted, the cursor would go on in the marker's format; typed text
    // is to have the format of the item's text.
    cursor.setCharFormat(afterHeading ? normalTextFormat() : text);
    cursor.endEditBlock();
    return true;
}

// Makes the format for the marker of a new item from that of an existing one. The list, the level
// and the look stay; the start number, the list text from a file, and the attributes that belong
// to one item alone go.
QTextCharFormat RichDocument::newItemMarkerFormat(const QTextCharFormat &format)
{
    // The new item goes on with the list: its number comes from the ones before.
    QTextCharFormat markerFormat = format;
    markerFormat.clearProperty(ListStartProperty);
    markerFormat.clearProperty(RtfListTextProperty);
    if (markerFormat.hasProperty(HtmlReadShapeProperty)) {
        // An item of a page's list like the one it was made from (its id
        // stays with the anchor that stands in front of its text).
        RichItem before;
        before.style = RichItemStyle::ListMarker;
        before.listStyle = format.intProperty(ListStyleProperty);
        before.listLevel = format.intProperty(ListLevelProperty);
        before.listStart = format.hasProperty(ListStartProperty) ? format.intProperty(ListStartProperty) : -1;
        // The shape the item was read with is compared with the shape it has now. If they agree,
        // the new item gets the shape of one without a start number, so that it agrees with itself
        // in the same way. If not, the old shape stays and goes on differing.
        if (htmlItemShape(before) == markerFormat.stringProperty(HtmlReadShapeProperty)) {
            before.listStart = -1;
            markerFormat.setProperty(HtmlReadShapeProperty, htmlItemShape(before));
        }
        // Its own number and no copy of the other's id.
        static const QRegularExpression unique(QStringLiteral(" (id|value)=\"[^\"]*\""));
        // From an entry with id="a", class="x" and value="3" just the class remains.
        markerFormat.setProperty(HtmlElementProperty, markerFormat.stringProperty(HtmlElementProperty).remove(unique));
    }
    return markerFormat;
}

QStringList RichDocument::keptBlocks(const QTextFormat &format)
{
    return keptElements(format, HtmlBlocksProperty);
}

void RichDocument::setKeptBlocks(QTextFormat &format, const QStringList &chain)
{
    // A paragraph moved into other elements is no longer as the page had it.
    format.clearProperty(HtmlReadParaStyleProperty);
    format.clearProperty(HtmlEmptyElementProperty);
    format.clearProperty(HtmlInListProperty);
    // An empty chain removes the property instead of storing an empty string, so that the format
    // is equal to one that never had elements.
    if (chain.isEmpty())
        format.clearProperty(HtmlBlocksProperty);
    else
        format.setProperty(HtmlBlocksProperty, chain.join(QLatin1Char('\n')));
}

QTextCharFormat RichDocument::normalTextFormat() const
{
    QTextCharFormat f = m_styles.charFormat(TextStyleRole::Normal);
    f.setProperty(TextStyleProperty, TextStyleRole::Normal);
    return f;
}

// Answers Enter in a heading kept from a page, or in an empty element of one. False when the
// paragraph where the selection starts is in neither. What happens depends on the caret: behind
// the text, in front of it, or inside it.
bool RichDocument::splitKeptHeading(QTextCursor &cursor)
{
    const QTextBlockFormat format = m_doc->findBlock(cursor.selectionStart()).blockFormat();
    const QStringList chain = keptBlocks(format);
    // A page's empty element is answered as a heading: what is typed after
    // it goes outside it.
    const bool emptyElement = format.boolProperty(HtmlEmptyElementProperty) && !chain.isEmpty();
    const qsizetype heading = emptyElement ? chain.size() - 1 : keptHeadingIndex(chain);
    if (heading < 0)
        return false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    const int end = block.position() + block.length() - 1;
    QTextBlockFormat outside = block.blockFormat();
    // The chain up to the heading is what surrounds it: "div", "h2" gives "div" alone. This format
    // is for a paragraph beside the heading, not for one that continues it.
    setKeptBlocks(outside, chain.mid(0, heading));
    if (onlyAnchorsBetween(block, cursor.position(), end)) {
        // At the end of the heading's text (anchors after it stay in it):
        // the next paragraph is normal text outside the heading.
        outside.clearProperty(QTextFormat::PageBreakPolicy);
        cursor.setPosition(end);
        cursor.insertBlock(outside, normalTextFormat());
    } else if (onlyAnchorsBetween(block, block.position(), cursor.position())) {
        // At the start of its text: an empty normal paragraph in front, and
        // the heading with its anchors (its id) goes down whole, the caret
        // where it was in it.
        QTextCursor before(moveParagraphDown(cursor));
        before.setBlockFormat(outside);
        before.setBlockCharFormat(normalTextFormat());
    } else {
        // Inside its text: two headings of its level; the first keeps the
        // element with the anchors before the caret, the text after the
        // caret (and the heading's lines after it) is a heading of its own.
        const QString entry = chain[heading];
        // The serial is looked up before the new block exists; entries with the same serial count
        // as one element, so the second heading needs another one.
        const QString second = entryOfNewElement(*m_doc, entry);
        QTextBlockFormat next = block.blockFormat();
        next.clearProperty(QTextFormat::PageBreakPolicy);
        QStringList nextChain = chain;
        nextChain[heading] = second;
        setKeptBlocks(next, nextChain);
        cursor.insertBlock(next);
        QTextCursor c(m_doc.get());
        // A heading may run over several blocks with the same entry at the same depth. Those
        // behind the caret follow the new heading; the walk ends at the first block where that
        // entry is missing or different.
        for (QTextBlock b = cursor.block().next(); b.isValid(); b = b.next()) {
            QStringList kept = keptBlocks(b.blockFormat());
            if (kept.size() <= heading || kept[heading] != entry)
                break;
            kept[heading] = second;
            QTextBlockFormat bf = b.blockFormat();
            setKeptBlocks(bf, kept);
            c.setPosition(b.position());
            c.setBlockFormat(bf);
        }
    }
    cursor.endEditBlock();
    return true;
}

// Enter in preformatted text starts a new line of the same element: the chain goes over to the new
// block unchanged, with no new serial, unlike in splitKeptParagraph(). False when the innermost
// element is no "pre".
bool RichDocument::splitPreformattedLine(QTextCursor &cursor)
{
    const QStringList chain = keptBlocks(m_doc->findBlock(cursor.selectionStart()).blockFormat());
    if (chain.isEmpty() || keptHtmlTag(chain.back()) != QLatin1String("pre"))
        return false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextBlockFormat next = cursor.blockFormat();
    next.clearProperty(QTextFormat::PageBreakPolicy);
    // Both formats are handed on, so that the new line keeps the elements of the paragraph and
    // goes on in the format the text had at the caret.
    cursor.insertBlock(next, cursor.charFormat());
    cursor.endEditBlock();
    return true;
}

// Answers Enter in a "p" kept from a page: the result is two elements, one of them under a new
// serial. False when the innermost element is no "p".
bool RichDocument::splitKeptParagraph(QTextCursor &cursor)
{
    const QStringList chain = keptBlocks(m_doc->findBlock(cursor.selectionStart()).blockFormat());
    if (chain.isEmpty() || keptHtmlTag(chain.back()) != QLatin1String("p"))
        return false;
    const QString entry = chain.back();
    const QString second = entryOfNewElement(*m_doc, entry);
    // The chain is set as it is: the paragraphs keep the style the page gave them.
    const auto renamed = [&](QTextBlockFormat format) {
        QStringList kept = keptBlocks(format);
        // The last entry is the paragraph element itself, and the ones before it are shared by
        // both halves. The callers below pass formats of blocks in this element, whose chain is
        // not empty.
        kept.back() = second;
        format.setProperty(HtmlBlocksProperty, kept.join(QLatin1Char('\n')));
        return format;
    };
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    if (onlyAnchorsBetween(block, block.position(), cursor.position())
        && !onlyAnchorsBetween(block, cursor.position(), block.position() + block.length() - 1)) {
        // At the start of its text: a new empty paragraph like it goes in
        // front, and the paragraph moves down whole with its anchors (its id).
        const QTextCharFormat chars = cursor.charFormat();
        const QTextBlock front = moveParagraphDown(cursor);
        // Here the new paragraph in front gets the new serial, and the old one keeps its entry
        // together with its anchors. When the text is split in the middle it is the other way
        // round: the part after the caret becomes the new element.
        QTextCursor(front).setBlockFormat(renamed(front.blockFormat()));
        cursor.setCharFormat(chars);
        cursor.endEditBlock();
        return true;
    }
    QTextBlockFormat next = renamed(cursor.block().blockFormat());
    next.clearProperty(QTextFormat::PageBreakPolicy);
    cursor.insertBlock(next, cursor.charFormat());
    QTextCursor c(m_doc.get());
    // Further blocks of the same element behind the caret go with the second half; the first block
    // with another innermost entry ends the walk.
    for (QTextBlock b = cursor.block().next(); b.isValid(); b = b.next()) {
        const QStringList kept = keptBlocks(b.blockFormat());
        if (kept.isEmpty() || kept.back() != entry)
            break;
        c.setPosition(b.position());
        c.setBlockFormat(renamed(b.blockFormat()));
    }
    cursor.endEditBlock();
    return true;
}

} // namespace zorvo
