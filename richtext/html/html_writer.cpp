#include "richtext/html/html_writer.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "platform/picture_reader.h"
#include "richtext/html/html_colors.h"
#include "richtext/html/html_comments.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_tokenizer.h"
#include "richtext/model/rich_document.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// Text of an element: what the reader's entity table decodes back. Blanks
// that the reader would drop or join (at the start of a line, after another
// blank, also one that ended the text before) are written as "&nbsp;",
// which it reads as a plain blank there; any other blank stays a blank. A
// non-breaking blank is "&nbsp;" after another character of the line, as
// the reader reads it back, else "&#160;". `afterBlank` says whether the
// line so far is empty or ends in a blank, and is kept up.
QString escapedText(const QString &text, bool &afterBlank)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        case ' ': out += afterBlank ? QLatin1String("&nbsp;") : QLatin1String(" "); break;
        case 0xA0: out += afterBlank ? QLatin1String("&#160;") : QLatin1String("&nbsp;"); break;
        case '\r':
        case '\n':
        case 0x2028:
        case 0x2029: out += QLatin1String("<br>"); break;
        case 0:
        case 0xFFFC: continue;
        default: out += c; break;
        }
        // A line break starts a new line, where a blank is dropped too.
        afterBlank = c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0x2028
                     || c.unicode() == 0x2029;
    }
    return out;
}

// A page's run whose blanks the reader joined or dropped, as the page
// wrote it, while its text is still what it was read as; else a null
// string. Where the page's style keeps white space, the blanks show.
QString sourceText(const RichItem &item, bool &afterBlank)
{
    if (item.htmlSourceText.isEmpty() || item.text != item.htmlSourceTextRead)
        return QString();
    afterBlank = item.text.endsWith(QLatin1Char(' '));
    return item.htmlSourceText;
}

// Blanks of a page's line around a run or on an empty line (RichItem::
// htmlBlanksBefore, htmlBlanksAfter), while the item's text is still what
// it was read as; else a null string. A line end alone (in front of a
// paragraph a style sheet may show inline) is one blank whatever the text.
QString lineBlanks(const RichItem &item, const QString &blanks)
{
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    const bool lineEnd = blanks == QLatin1String("\n") || blanks == QLatin1String("\r\n");
    if (blanks.isEmpty() || !item.isText() || (item.text != item.htmlBlanksRead && !lineEnd)
        || !std::all_of(blanks.begin(), blanks.end(), blank))
        return QString();
    return blanks;
}

// Attribute values are read back as written (the reader decodes no entities
// in them), so they are written raw; only a double quote, which would end
// the value, is written as a reference.
QString attributeValue(const QString &value)
{
    QString v = keptAttributeValue(value);
    v.remove(QLatin1Char('\n'));
    v.remove(QLatin1Char('\r'));
    return v;
}

QString typeAttribute(const ListLevel &level)
{
    switch (level.type) {
    case ListLevel::Decimal: return QStringLiteral("1");
    case ListLevel::LowerAlpha: return QStringLiteral("a");
    case ListLevel::UpperAlpha: return QStringLiteral("A");
    case ListLevel::LowerRoman: return QStringLiteral("i");
    case ListLevel::UpperRoman: return QStringLiteral("I");
    default: break;
    }
    const QString &b = level.bulletText;
    if (b == QLatin1String("o") || b == QString(QChar(0x25E6)))
        return QStringLiteral("circle");
    if (b == QString(QChar(0x25AA)) || b == QString(QChar(0xA7)))
        return QStringLiteral("square");
    return QStringLiteral("disc");
}

QSize ownSizeOfWrittenPicture(const RichPicture &p)
{
    QByteArray bytes = p.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureReader reader(&buffer, p.format);
    QSize s = reader.size();
    if (!s.isValid())
        s = p.image().size();
    return s;
}

QString widthAttribute(int bestWidth)
{
    if (bestWidth > 0)
        return QStringLiteral(" width=%1").arg(bestWidth);
    if (bestWidth < 0)
        return QStringLiteral(" width=\"%1%\"").arg(-qint64(bestWidth));
    return {};
}

QString alignName(int paraAlign)
{
    switch (paraAlign) {
    case ParaStyle::AlignCenter: return QStringLiteral("center");
    case ParaStyle::AlignRight: return QStringLiteral("right");
    case ParaStyle::AlignJustify: return QStringLiteral("justify");
    default: return QStringLiteral("left");
    }
}

// Line ends are written inside tags ("</tr\n>") except after "</p>": the
// reader drops a blank only there, anywhere else a line end between tags
// could come back as a blank of the next text.
// One line of the page's own text styles: all that the style shows, as
// the rule "rvf.css" used to hold for it.
QString pageStyleRule(int number, const TextStyle &t)
{
    const FontInfo &f = t.font;
    QString rule = t.jump ? QStringLiteral("a.rvts%1, span.rvts%1 {").arg(number)
                          : QStringLiteral("span.rvts%1 {").arg(number);
    QString name = f.name;
    name.remove(QLatin1Char('\''));
    name.remove(QLatin1Char(';'));
    name.remove(QLatin1Char('}'));
    rule += QStringLiteral(" font-family: '%1'; font-size: %2pt; color: %3;")
                .arg(name)
                .arg(f.size)
                .arg(HtmlWriter::colorText(f.color));
    if (f.bold)
        rule += QStringLiteral(" font-weight: bold;");
    if (f.italic)
        rule += QStringLiteral(" font-style: italic;");
    QStringList decoration;
    if (f.underline)
        decoration << QStringLiteral("underline");
    if (f.strikeOut)
        decoration << QStringLiteral("line-through");
    if (t.overline)
        decoration << QStringLiteral("overline");
    if (!decoration.isEmpty())
        rule += QStringLiteral(" text-decoration: %1;").arg(decoration.join(QLatin1Char(' ')));
    if (t.backColor != clNone)
        rule += QStringLiteral(" background-color: %1;").arg(HtmlWriter::colorText(t.backColor));
    if (t.vAlign == 1 || t.vAlign == 2)
        rule += QStringLiteral(" vertical-align: %1;").arg(t.vAlign == 1 ? QLatin1String("sub") : QLatin1String("super"));
    return rule + QStringLiteral(" }");
}

// What a paragraph style shows, one declaration each.
QStringList paraStyleDeclarations(const ParaStyle &p)
{
    QStringList d{QStringLiteral("text-align: %1;").arg(alignName(p.align))};
    if (p.firstIndent != 0)
        d << QStringLiteral("text-indent: %1px;").arg(p.firstIndent);
    d << QStringLiteral("margin: %1px %2px %3px %4px;").arg(p.spaceBefore).arg(p.rightIndent).arg(p.spaceAfter).arg(
        p.leftIndent);
    return d;
}

// Whether a link target is the stand-in of a part of the page cut out
// before reading (HtmlPageFile::cutKeptParts).
bool isKeptPartStandIn(const QString &tag)
{
    return tag.startsWith(QLatin1String("http://kept_"));
}

QString keptStartTag(const QString &entry)
{
    return QLatin1Char('<') + entry.section(QLatin1Char(' '), 2) + QLatin1Char('>');
}

// A kept inline element's start tag with those of its anchor names that
// are among `anchors`: a name is written only on the element that still
// stands at its anchor.
QString keptStartTagWithAnchor(const QString &entry, const QStringList &anchors)
{
    QString tag = keptStartTag(entry);
    const bool link = keptHtmlTag(entry) == QLatin1String("a");
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch m = keptAnchorAttributes().match(tag, from);
        if (!m.hasMatch())
            break;
        if ((link || m.capturedView(1) == QLatin1String("id")) && !anchors.contains(m.capturedView(2))) {
            tag.remove(m.capturedStart(), m.capturedLength());
            from = m.capturedStart();
        } else {
            from = m.capturedEnd();
        }
    }
    return tag;
}

// The value of an attribute of a kept element; `found` says whether it has one.
QString keptAttribute(const QString &entry, const QString &name, bool *found)
{
    const QString key = QLatin1Char(' ') + name + QStringLiteral("=\"");
    const qsizetype at = entry.indexOf(key);
    *found = at >= 0;
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    return entry.mid(from, entry.indexOf(QLatin1Char('"'), from) - from);
}

// The "dir" and "lang" of a kept element, with their leading blanks: what
// a paragraph keeps of its own element once the user gave it a style.
QString keptDirectionAttributes(const QString &entry)
{
    QString out;
    for (const QString name : {QStringLiteral("dir"), QStringLiteral("lang")}) {
        bool found = false;
        const QString value = keptAttribute(entry, name, &found);
        if (found)
            out += QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
    }
    return out;
}

// A text run, and a paragraph, that still have the look the page's own
// markup gave them (RichItem::htmlReadStyle, htmlReadParaStyle): written
// with the page's elements alone.
bool hasPageLook(const RichItem &item)
{
    return item.isText() && item.htmlReadStyle >= 0 && item.htmlReadStyle == item.style;
}

bool hasPageParaStyle(const RichItem &first)
{
    return first.htmlReadParaStyle >= 0 && first.htmlReadParaStyle == first.paraStyle;
}

// Text inside "pre": blanks and line ends as they are.
QString escapedPreText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case 0xA0: out += QLatin1String("&#160;"); break;
        case 0:
        case 0xFFFC: break;
        default: out += c; break;
        }
    }
    return out;
}

// A link with no text of its own is held in the text by a zero-width blank.
const QChar EmptyLinkText(0x200B);

class PageWriter
{
public:
    PageWriter(const StyleSet &styles, const HtmlWriteOptions &options)
        : m_styles(styles)
        , m_options(options)
    {
        for (int i = 0; i < int(styles.textStyles.size()); ++i)
            if (styles.textStyles[i].jump) {
                m_firstJump = i;
                break;
            }
        for (int i = 0; i < int(styles.paraStyles.size()); ++i)
            if (styles.paraStyles[i].name == QLatin1String(HtmlImporter::TableCaptionStyle)) {
                m_captionStyle = i;
                break;
            }
    }

    QString page(const RichItemList &items);

private:
    struct OpenList {
        bool ordered = false;
        int listStyle = 0;
        int level = 0;
        QString pageNumber; // "#2" of the page's list it writes again
        bool inItem = false; // it stands in an item of the list around it, open again after it
    };
    // A marker's page list as "#2" and its start tag "ul class=\"x\"".
    static QString pageListNumber(const QString &htmlList) { return htmlList.section(QLatin1Char(' '), 0, 0); }
    static QString pageListElement(const QString &htmlList) { return htmlList.section(QLatin1Char(' '), 1); }
    // The page's list stood directly in the list around it, after the end
    // of that list's item ("<ul><li>a</li><ul>"), not in the item.
    static bool pageListOutsideItem(const QString &htmlList) { return pageListNumber(htmlList).endsWith(QLatin1Char('/')); }

    void writeItems(const RichItemList &items);
    void writeParagraph(const RichItemList &items, size_t from, size_t to);
    void writeInline(const RichItem &item);
    // Runs from..to-1 of a paragraph, each knowing those after it.
    void writeRuns(const RichItemList &items, size_t from, size_t to);
    // An empty run's anchor that an element the next run opens carries as
    // its id ("<b id=x><i id=y>word": the anchor x in front of the run of
    // "word", whose own anchor is y) is written on that element.
    void carryAnchorOnNextElement(const RichItem &item);
    void writeInlineContent(const RichItem &item);
    // The page's comments the items keep (see html_comments.h): each is
    // written once, in the first of its slots the writer comes to, else
    // where its run's elements open.
    void writeComment(const QString &entry);
    void writeComments(const QStringList &entries, std::initializer_list<char16_t> where);
    // The same, right after the end tag just written, in front of its line end.
    void writeCommentsOnLineOfEnd(const QStringList &entries, std::initializer_list<char16_t> where);
    static QStringList commentsOf(const RichItemList &items, size_t from, size_t to);
    static QStringList commentsOfCells(const RichTable &table, int row); // row -1: every row
    void syncInlineWithComments(const QStringList &chain, bool openNew);
    void writePicture(const RichItem &item);
    // The start tag of a kept inline element: with its id where it carries
    // the anchor of the run being written (m_anchorEntry) or those of empty
    // runs right in front of it (m_carriedAnchors), else without.
    QString inlineStartTag(const QString &entry)
    {
        if (entry == m_anchorEntry)
            return keptStartTagWithAnchor(entry, {m_anchorName});
        return keptStartTagWithAnchor(entry, m_carriedAnchors.take(entry));
    }
    // A table, with the caption paragraphs captionFrom..captionTo-1 of `items`.
    void writeTable(const RichItem &item, const RichItemList &items = {}, size_t captionFrom = 0,
                    size_t captionTo = 0);
    static size_t paragraphEnd(const RichItemList &items, size_t from);
    // The table that the caption paragraphs from `from` on stand in front
    // of; `from` when they are no caption.
    size_t captionEnd(const RichItemList &items, size_t from) const;
    void writeBreakLine(const RichItem &item);
    void writeColumnTags(const RichTable &table);
    void writeTableTag(const RichItem &item);
    // `shownVAlign`: the alignment the cell shows without saying it (that
    // its row, written as read, or the row group it stands in gives it).
    void writeCellTag(const RichCell &cell, const RichTable &table, const QString &cellTag,
                      int shownVAlign = RichCellAlign::Middle);
    static bool emptyPageCell(const RichCell &cell);
    static int alignedByCell(const RichCell &cell);
    void writeListItem(const RichItemList &items, size_t from, size_t to);
    void closeLists(size_t depth = 0);
    void closeListItem();
    // Text a page wrote directly in a list, outside its items
    // (RichItem::htmlInList): in front of the item after it, or after the
    // item before it while that list is open. False where neither stands.
    bool writeTextInList(const RichItemList &items, size_t from, size_t to);
    void writeHeldTextInList();
    void setContainerParaStyle(int paraStyle);
    bool continuesListItem(const RichItem &first);
    void writeCheckpoint(const RichItem &item);
    // Elements of the page the items keep: the open ones are closed and
    // opened to match an item's (see RichItem::htmlBlocks, htmlInline).
    struct OpenElement {
        QString entry;
        int listDepth = 0; // the lists open around it
        QStringList commentsAfter; // written after its end (a page's "p")
        QStringList commentsAtEnd; // right after its end tag, before its line end
    };
    QStringList keptInline(const RichItem &item) const;
    void syncInline(const QStringList &chain, bool openNew);
    void closeInline() { syncInline({}, false); }
    // Closes the open inline elements a new line of preformatted text does
    // not go on in, so that the line end stands outside them as read.
    void endPreformattedLine(const RichItemList &items, size_t from, size_t to);
    // Opens the elements the empty first line of a "pre" was read in that
    // the next line's first run shares (m_emptyFirstPreLineInline).
    void openEmptyFirstPreLineElements(const RichItemList &items, size_t from, size_t to);
    void closeBlocksFrom(size_t keep);
    // The comments of the paragraph of items from..to-1 that stood after
    // the end of one of the blocks it stands in go there, while it is
    // open; else now.
    void commentsAfterKeptBlocks(const RichItemList &items, size_t from, size_t to);
    void closeBlocksInside(int listDepth);
    // Closes the open blocks `chain` does not hold (and the lists inside
    // them), then opens those of its blocks beyond the open ones that stand
    // inside fromDepth..toDepth lists.
    void openBlocks(const QStringList &chain, int fromDepth, int toDepth);
    size_t sharedBlocks(const QStringList &chain) const;
    static QStringList blocksWithoutOwnParagraph(const QStringList &chain);
    bool writeKeptParagraph(const RichItemList &items, size_t from, size_t to);
    // The line break in front of paragraph from..to-1: the page's "br" as
    // read where the paragraph's first run carries it (RichItem::htmlBreak),
    // the first time it is written, with its id while that run's anchor is
    // the one; else the editor's, which in preformatted text is a line end.
    QString lineBreak(const RichItemList &items, size_t from, size_t to, bool preformatted = false);
    // Whether a page's break (an entry of RichItem::htmlBreak) is written
    // for the first time; later copies of its run write none.
    bool firstOfBreak(const QString &entry)
    {
        const QString serial = entry.section(QLatin1Char(' '), 0, 0);
        if (m_writtenBreaks.contains(serial))
            return false;
        m_writtenBreaks.insert(serial);
        return true;
    }
    // An empty paragraph that is a heading of its own is written as one
    // ("<h2></h2>", as the reader read it).
    static bool emptyHeading(const QStringList &blocks, bool sameLeaf)
    {
        return !sameLeaf && !blocks.isEmpty() && isKeptHeading(blocks.back());
    }
    // A page element's start tag from its tag and attributes as kept: its
    // id only while the anchor of that name stands at the start of what is
    // written next (m_leadingAnchors), which the element then carries
    // instead of an "a" of its own.
    QString elementStartTag(const QString &element);
    void setLeadingAnchors(const RichItemList &items, size_t from, size_t to);
    // The same for a cell's first paragraph (nothing for a cell without items).
    void setLeadingAnchorsOfCell(const RichCell &cell);
    // Whether a table read from a page still shows what it showed as read
    // (its row groups are then written as read too).
    bool tableLookAsRead(const RichItem &table) const;
    // A table of a page written with its own tag (which may hold its id).
    bool tableTagAsRead(const RichItem &table) const;
    // The anchor that items from..to-1 end in and that the table right
    // after them carries as its id (nullptr: none).
    const RichItem *anchorOfTableAfter(const RichItemList &items, size_t from, size_t to) const;
    // Items from..to-1 are anchors alone, right in front of a table: the
    // paragraph the reader holds the ids in front of a table in ("<div
    // id=a><table>"), which is no line of the page.
    static bool anchorsBeforeTable(const RichItemList &items, size_t from, size_t to);
    // The same right in front of a list that begins in the blocks they
    // stand in ("<div id=a><ul id=b>": the list's marker carries its own).
    static bool anchorsBeforeList(const RichItemList &items, size_t from, size_t to);
    // A paragraph of anchors of empty elements alone, last in the innermost
    // of its blocks ("<nav><div>..</div><span id=skip></span></nav>"):
    // those elements end the block, without a line of their own.
    static bool elementAnchorsEndingBlock(const RichItemList &items, size_t from, size_t to);
    // A list marker or break line shows what its page element gave it.
    static bool hasPageShape(const RichItem &item)
    {
        return !item.htmlReadShape.isEmpty() && item.htmlReadShape == htmlItemShape(item);
    }
    QString link(const QString &tag) const;
    QString pageName(const QString &name) const; // a target or picture as the page writes it
    // The head's lines for the editor's classes that `body` names.
    QString editorHead(QStringView body) const;
    // The body's attributes as read, its id only while the anchor of that
    // name stands first in the page (which the body then carries).
    QString bodyAttributes(const RichItemList &items);
    QString pictureSource(const RichPicture &p) const;
    int markerNumber(const RichItem &marker);

    const StyleSet &m_styles;
    const HtmlWriteOptions &m_options;
    int m_firstJump = -1;
    int m_captionStyle = -1; // the paragraph style of tables' captions
    QString m_out;
    std::vector<OpenList> m_lists;
    std::map<int, std::vector<int>> m_counters; // numbering as the document shows it
    int m_openNumbered = 0;
    // The paragraph style the reader gives list paragraphs and break lines
    // here: 0 after a closed paragraph, else that of an open "<p class>".
    int m_listParaStyle = 0;
    bool m_itemOpen = false; // an "li" waits for its end tag
    // Paragraphs of text in a list that wait for the item after them (each
    // its items and range), and where the last text in a list ended.
    struct TextInList {
        const RichItemList *items = nullptr;
        size_t from = 0;
        size_t to = 0;
    };
    std::vector<TextInList> m_heldTextInList;
    qsizetype m_textInListEnd = -1;
    bool m_afterBlank = true; // the line written so far is empty or ends in a blank
    std::vector<OpenElement> m_blocks; // kept block elements open, outermost first
    // The innermost kept block is preformatted text.
    bool inPreformatted() const
    {
        return !m_blocks.empty() && keptHtmlTag(m_blocks.back().entry) == QLatin1String("pre");
    }
    QStringList m_inline;              // kept inline elements open
    bool m_leafHasText = false;        // the innermost open block holds a paragraph's text
    bool m_itemTextOpen = false;       // the page ends in the text of the open list item
    qsizetype m_emptyPreLineEnd = -1;  // where an empty further line of a "pre" ended
    // Where an empty further line of text outside "pre" ended: its break
    // only ends the line before it, so where no line follows in its block
    // the empty line needs one of its own ("text<br><br><table>").
    // The same where a line of text ended that the page ended with a
    // break in front of a block (RichItem::htmlBreakAfter): that break, as
    // read.
    qsizetype m_emptyLineEnd = -1;
    QString m_lineEndBreak;
    void endEmptyLine()
    {
        if (m_emptyLineEnd >= 0 && (m_lineEndBreak.isEmpty() || firstOfBreak(m_lineEndBreak)))
            m_out.insert(std::min(m_emptyLineEnd, m_out.size()),
                         m_lineEndBreak.isEmpty() ? QStringLiteral("<br>") : keptStartTagWithAnchor(m_lineEndBreak, {}));
        m_emptyLineEnd = -1;
        m_lineEndBreak.clear();
    }
    qsizetype m_preTextStart = -1;     // where the text of the "pre" opened last begins
    // The elements the empty first line of that "pre" was read in: the line
    // end that ends it goes inside those the next line shares.
    QStringList m_emptyFirstPreLineInline;
    QSet<QString> m_writtenComments;
    QStringList m_blockComments; // those of the paragraph being written
    bool m_inPlainParagraph = false; // writing the runs of writeParagraph
    // Outside tables, and in a cell written with its tag as read (which
    // says its text's alignment): a paragraph the page aligned keeps its markup.
    bool m_cellTagAsRead = true;
    std::vector<const RichItem *> m_leadingAnchors;   // items whose anchor stands first in what comes
    std::set<const RichItem *> m_anchorsOnElements; // items whose anchor an element's id carries
    const RichItem *m_tableAnchor = nullptr; // the anchor in front of the next table, which carries it
    QString m_pageListOpened; // the page's list tag the marker being written opened its list with
    QString m_anchorEntry;    // the inline element opened with the anchor of the run being written
    QString m_anchorName;     // that anchor's name as written
    QString m_pictureId;      // the id the picture being written carries
    QSet<QString> m_inlineAnchors; // the anchors inline elements and pictures carried so far
    QSet<QString> m_writtenBreaks;  // the serials of the page's breaks written so far
    std::span<const RichItem> m_runsAfter; // the runs of the paragraph after the one being written
    QHash<QString, QStringList> m_carriedAnchors; // elements the next run opens -> the anchors each carries
};

QString PageWriter::elementStartTag(const QString &element)
{
    static const QRegularExpression idAttribute(QStringLiteral(" id=\"([^\"]*)\""));
    QString tag = element;
    if (keptHtmlEndLeftOut(tag))
        tag.chop(2);
    const QRegularExpressionMatch m = idAttribute.match(tag);
    if (!m.hasMatch())
        return QLatin1Char('<') + tag + QLatin1Char('>');
    // The first anchor still to be written: the anchors keep their order.
    const auto anchor = std::find_if(m_leadingAnchors.begin(), m_leadingAnchors.end(),
                                     [&](const RichItem *item) { return !m_anchorsOnElements.count(item); });
    if (anchor != m_leadingAnchors.end() && attributeValue((*anchor)->checkpoint->name) == m.captured(1))
        m_anchorsOnElements.insert(*anchor);
    else
        tag.remove(m.capturedStart(), m.capturedLength());
    return QLatin1Char('<') + tag + QLatin1Char('>');
}

// The anchors in front of the first text or picture of items from..to-1.
void PageWriter::setLeadingAnchors(const RichItemList &items, size_t from, size_t to)
{
    m_leadingAnchors.clear();
    for (size_t i = from; i < to && i < items.size(); ++i) {
        const RichItem &item = items[i];
        if (item.checkpoint)
            m_leadingAnchors.push_back(&item);
        if ((item.isText() && !item.text.isEmpty()) || item.style == RichItemStyle::Picture
            || item.style == RichItemStyle::HotPicture)
            break;
    }
}

void PageWriter::setLeadingAnchorsOfCell(const RichCell &cell)
{
    m_leadingAnchors.clear();
    if (!cell.items.empty())
        setLeadingAnchors(cell.items, 0, paragraphEnd(cell.items, 0));
}

bool PageWriter::tableLookAsRead(const RichItem &item) const
{
    const RichTable &t = *item.table;
    return !t.htmlLook.isEmpty() && t.htmlLook == htmlTableLook(t, item.paraStyle, item.pageBreakBefore);
}

bool PageWriter::tableTagAsRead(const RichItem &item) const
{
    return !item.table->htmlTag.isEmpty() && tableLookAsRead(item);
}

const RichItem *PageWriter::anchorOfTableAfter(const RichItemList &items, size_t from, size_t to) const
{
    if (to >= items.size() || items[to].style != RichItemStyle::Table || !items[to].table
        || !tableTagAsRead(items[to]))
        return nullptr;
    bool found = false;
    const QString id = keptAttribute(items[to].table->htmlTag, QStringLiteral("id"), &found);
    if (!found)
        return nullptr;
    // The reader puts a table's anchor last in front of it, in an empty
    // item of its own.
    for (size_t k = to; k-- > from;) {
        const RichItem &item = items[k];
        if (!item.isText() || !item.text.isEmpty())
            return nullptr;
        if (item.checkpoint)
            return attributeValue(item.checkpoint->name) == id ? &item : nullptr;
    }
    return nullptr;
}

bool PageWriter::anchorsBeforeTable(const RichItemList &items, size_t from, size_t to)
{
    if (to >= items.size() || items[to].style != RichItemStyle::Table)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!items[i].isText() || !items[i].text.isEmpty() || !items[i].checkpoint)
            return false;
    return from < to;
}

bool PageWriter::anchorsBeforeList(const RichItemList &items, size_t from, size_t to)
{
    if (to >= items.size() || items[to].style != RichItemStyle::ListMarker || from >= to)
        return false;
    const QStringList &blocks = items[from].htmlBlocks;
    if (blocks.isEmpty() || items[to].htmlBlocks.mid(0, blocks.size()) != blocks)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!items[i].isText() || !items[i].text.isEmpty() || !items[i].checkpoint)
            return false;
    return true;
}

bool PageWriter::elementAnchorsEndingBlock(const RichItemList &items, size_t from, size_t to)
{
    const QStringList &blocks = items[from].htmlBlocks;
    if (blocks.isEmpty() || from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!items[i].isText() || !items[i].text.isEmpty() || !items[i].checkpoint
            || items[i].checkpoint->htmlElement.isEmpty())
            return false;
    return to >= items.size() || !items[to].htmlBlocks.contains(blocks.back());
}

QStringList PageWriter::keptInline(const RichItem &item) const
{
    QStringList chain = item.htmlInline;
    // The stand-in of a part cut out of a link stands inside that link.
    if (isKeptPartStandIn(item.tag))
        return chain;
    // A link is written as read while it still links there.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        if (keptHtmlTag(chain[i]) != QLatin1String("a"))
            continue;
        bool found = false;
        const QString href = keptAttribute(chain[i], QStringLiteral("href"), &found);
        const bool linkItem = item.style == RichItemStyle::HotPicture || m_styles.textStyle(item.style).jump;
        // An anchor around text (no link) stays around it while the text
        // links nowhere; the editor's own link would stand in it.
        if (!found && !linkItem)
            continue;
        const QString target = item.tag.section(QLatin1Char('|'), 0, 0);
        if (!linkItem || item.tag.isEmpty() || !found || linkTagTarget(href) != attributeValue(pageName(target)))
            chain.erase(chain.begin() + i, chain.end());
        break;
    }
    return chain;
}

void PageWriter::syncInline(const QStringList &chain, bool openNew)
{
    if (std::any_of(chain.begin(), chain.end(), isKeptComment)) {
        syncInlineWithComments(chain, openNew);
        return;
    }
    qsizetype shared = 0;
    while (shared < chain.size() && shared < m_inline.size() && chain[shared] == m_inline[shared])
        ++shared;
    while (m_inline.size() > shared) {
        m_out += QStringLiteral("</") + keptHtmlTag(m_inline.back()) + QLatin1Char('>');
        m_inline.removeLast();
    }
    if (!openNew)
        return;
    for (qsizetype i = shared; i < chain.size(); ++i) {
        m_out += inlineStartTag(chain[i]);
        m_inline.append(chain[i]);
    }
}

void PageWriter::endPreformattedLine(const RichItemList &items, size_t from, size_t to)
{
    // The elements of the line's first run, or those an empty line was
    // read in (an anchor alone says none).
    for (size_t i = from; i < to; ++i) {
        const RichItem &item = items[i];
        if (item.isText() && item.text.isEmpty() && item.checkpoint && item.htmlInline.isEmpty())
            continue;
        QStringList elements;
        for (const QString &entry : keptInline(item))
            if (!isKeptComment(entry))
                elements << entry;
        // An empty run first holds the elements the line end stood in,
        // which may have begun after the last text ("a<span
        // class=x>\n</span>"): they open in front of it.
        if (item.isText() && item.text.isEmpty()) {
            syncInline(elements, true);
            return;
        }
        qsizetype shared = 0;
        while (shared < elements.size() && shared < m_inline.size() && elements[shared] == m_inline[shared])
            ++shared;
        syncInline(m_inline.mid(0, shared), false);
        return;
    }
}

void PageWriter::openEmptyFirstPreLineElements(const RichItemList &items, size_t from, size_t to)
{
    const QStringList firstLine = std::exchange(m_emptyFirstPreLineInline, {});
    if (firstLine.isEmpty() || !m_inline.isEmpty())
        return;
    for (size_t i = from; i < to; ++i) {
        const RichItem &item = items[i];
        if (item.isText() && item.text.isEmpty() && item.checkpoint && item.htmlInline.isEmpty())
            continue;
        const QStringList elements = keptInline(item);
        qsizetype shared = 0;
        while (shared < elements.size() && shared < firstLine.size() && elements[shared] == firstLine[shared]
               && !isKeptComment(elements[shared]))
            ++shared;
        syncInline(elements.mid(0, shared), true);
        return;
    }
}

void PageWriter::closeBlocksFrom(size_t keep)
{
    // A "pre" whose last line is empty ends that line too: browsers show
    // no line after the last line end. (One read inside an element still
    // open there, "x\n</tt></pre>", is none a browser shows, and is
    // written back as read.)
    const bool emptyPreLine = std::exchange(m_emptyPreLineEnd, -1) == m_out.size() && m_inline.isEmpty()
                              && m_blocks.size() > keep && keptHtmlTag(m_blocks.back().entry) == QLatin1String("pre");
    closeInline();
    if (emptyPreLine) {
        // A "pre" of one empty line: browsers drop a line end right after
        // "<pre>", so that line needs one more.
        if (m_out.size() == m_preTextStart)
            m_out += QLatin1Char('\n');
        m_out += QLatin1Char('\n');
    }
    while (m_blocks.size() > keep) {
        // A line end after a block's end is no text of what follows.
        const bool endTag = !keptHtmlEndLeftOut(m_blocks.back().entry);
        if (endTag)
            m_out += QStringLiteral("</") + keptHtmlTag(m_blocks.back().entry) + QLatin1Char('>');
        writeComments(m_blocks.back().commentsAtEnd, {CommentSlot::AfterKeptBlock});
        if (endTag)
            m_out += QLatin1Char('\n');
        const QStringList after = std::move(m_blocks.back().commentsAfter);
        m_blocks.pop_back();
        writeComments(after, {CommentSlot::AfterBlock});
        m_leafHasText = false;
        m_itemTextOpen = false;
    }
}

void PageWriter::commentsAfterKeptBlocks(const RichItemList &items, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < items.size(); ++i)
        for (const QString &entry : items[i].htmlInline) {
            if (!isKeptComment(entry) || keptCommentSlot(entry) != CommentSlot::AfterKeptBlock
                || m_writtenComments.contains(entry))
                continue;
            const int depth = std::max(0, keptHtmlDepth(entry));
            const QStringList &chain = items[from].htmlBlocks;
            if (size_t(depth) < m_blocks.size() && depth < chain.size() && m_blocks[size_t(depth)].entry == chain[depth]) {
                if (!m_blocks[size_t(depth)].commentsAtEnd.contains(entry))
                    m_blocks[size_t(depth)].commentsAtEnd << entry;
            } else {
                closeInline();
                writeComment(entry);
            }
        }
}

void PageWriter::closeBlocksInside(int listDepth)
{
    size_t keep = m_blocks.size();
    while (keep > 0 && m_blocks[keep - 1].listDepth >= listDepth)
        --keep;
    if (keep < m_blocks.size())
        closeBlocksFrom(keep);
}

size_t PageWriter::sharedBlocks(const QStringList &chain) const
{
    size_t shared = 0;
    while (shared < m_blocks.size() && shared < size_t(chain.size()) && m_blocks[shared].entry == chain[qsizetype(shared)])
        ++shared;
    return shared;
}

QStringList PageWriter::blocksWithoutOwnParagraph(const QStringList &chain)
{
    QStringList blocks = chain;
    if (!blocks.isEmpty() && keptHtmlTag(blocks.back()) == QLatin1String("p"))
        blocks.removeLast();
    return blocks;
}

void PageWriter::openBlocks(const QStringList &chain, int fromDepth, int toDepth)
{
    const size_t shared = sharedBlocks(chain);
    if (shared < m_blocks.size()) {
        // Blocks around open lists close with those lists.
        int outer = int(m_lists.size());
        for (size_t i = shared; i < m_blocks.size(); ++i)
            outer = std::min(outer, m_blocks[i].listDepth);
        if (outer < int(m_lists.size()))
            closeLists(size_t(outer));
        closeBlocksFrom(std::min(shared, m_blocks.size()));
    }
    for (qsizetype i = qsizetype(sharedBlocks(chain)); i < chain.size(); ++i) {
        const int depth = keptHtmlDepth(chain[i]);
        if (depth < fromDepth || depth > toDepth)
            continue;
        if (depth < int(m_lists.size()))
            closeLists(size_t(depth));
        closeInline();
        writeComments(m_blockComments, {CommentSlot::BeforeBlock});
        // Those that stood in front of this block, on the line of the end
        // of the one before.
        QStringList before;
        for (const QString &entry : m_blockComments)
            if (isKeptComment(entry) && keptCommentSlot(entry) == CommentSlot::BeforeKeptBlock
                && keptHtmlDepth(entry) == i && !m_writtenComments.contains(entry))
                before << entry;
        writeCommentsOnLineOfEnd(before, {CommentSlot::BeforeKeptBlock});
        m_out += elementStartTag(chain[i].section(QLatin1Char(' '), 2));
        if (keptHtmlTag(chain[i]) == QLatin1String("pre")) {
            m_preTextStart = m_out.size();
            m_emptyFirstPreLineInline.clear();
        }
        m_blocks.push_back({chain[i], int(m_lists.size())});
        m_leafHasText = false;
        m_itemTextOpen = false;
    }
}

// A paragraph read inside kept blocks: the blocks opened as read, its text
// in the innermost one (a "p" of its own where it had one). False when the
// paragraph keeps no block.
bool PageWriter::writeKeptParagraph(const RichItemList &items, size_t from, size_t to)
{
    const RichItem &first = items[from];
    // A paragraph with the style the page gave it is written in its own
    // elements as read: its "p" with the lines of text that shared it, text
    // the page had outside any paragraph outside one again.
    // In a cell written in the editor's markup the cell's alignment is no
    // longer said by its tag: a paragraph aligned otherwise than left says
    // it in its own class.
    const bool pageParagraph = hasPageParaStyle(first)
                               && (m_cellTagAsRead || m_styles.paraStyle(first.paraStyle).align == ParaStyle::AlignLeft);
    QStringList blocks = pageParagraph ? first.htmlBlocks : blocksWithoutOwnParagraph(first.htmlBlocks);
    // An empty list of the page that the user typed into: its text is no
    // list item, and stands in the blocks around the list.
    if (first.htmlEmptyElement && !blocks.isEmpty()
        && (keptHtmlTag(blocks.back()) == QLatin1String("ul") || keptHtmlTag(blocks.back()) == QLatin1String("ol"))
        && std::any_of(items.begin() + from, items.begin() + to,
                       [](const RichItem &i) { return !i.isText() || !i.text.isEmpty(); }))
        blocks.removeLast();
    // A paragraph that keeps its own "p" alone (its direction or language)
    // is written as any other (writeParagraph gives it those).
    // Text that stood in a list item itself after a block of the item
    // ("<li>a<hr>b") goes on in that item.
    const bool inItemItself = pageParagraph && blocks.isEmpty() && first.listItemBlock && m_itemOpen
                              && (m_blocks.empty() || m_blocks.back().listDepth < int(m_lists.size()));
    if (blocks.isEmpty() && !(pageParagraph && m_lists.empty() && !first.listItemBlock) && !inItemItself) {
        endEmptyLine();
        return false;
    }
    const bool sameLeaf = sharedBlocks(blocks) == size_t(blocks.size()) && m_blocks.size() == size_t(blocks.size());
    const bool inPre = !blocks.isEmpty() && keptHtmlTag(blocks.back()) == QLatin1String("pre");
    if (!(sameLeaf && inPre))
        closeInline();
    if (m_lists.empty() && m_blocks.empty() && first.paraStyle != m_listParaStyle && !first.listItemBlock)
        setContainerParaStyle(first.paraStyle);
    // The anchors the page had in front of some of these blocks ("<div
    // class=x><a name=y></a><a name=z></a><h2>") go there again, in their
    // order: those of the empty runs the paragraph begins with and of its
    // first text.
    // One of the blocks an anchor stood in front of that carries it as its
    // id ("<ul id=x></ul>") keeps it.
    const auto carriedByInnerBlock = [&](const RichItem &item) {
        const QString name = attributeValue(item.checkpoint->name);
        for (qsizetype i = item.checkpoint->htmlBlocksOpen; i < blocks.size(); ++i)
            if (keptElementCarriesAnchor(blocks[i], name))
                return true;
        return false;
    };
    int anchorBlocksOpen = 0;
    for (size_t i = from; i < to; ++i) {
        const RichItem &item = items[i];
        if (!item.checkpoint || item.checkpoint->htmlBlocksOpen < anchorBlocksOpen
            || item.checkpoint->htmlBlocksOpen >= blocks.size() || m_anchorsOnElements.count(&item)
            || &item == m_tableAnchor || carriedByInnerBlock(item))
            break;
        anchorBlocksOpen = item.checkpoint->htmlBlocksOpen;
        openBlocks(blocks.mid(0, anchorBlocksOpen), 0, StyleSet::MaxListLevels);
        closeInline();
        writeCheckpoint(item);
        m_anchorsOnElements.insert(&item);
        if (!item.isText() || !item.text.isEmpty())
            break;
    }
    openBlocks(blocks, 0, StyleSet::MaxListLevels);
    writeComments(m_blockComments, {CommentSlot::BeforeKeptBlock}); // those of blocks open already
    if (blocks.size() < first.htmlBlocks.size()) {
        // Its own "p" inside the blocks.
        endEmptyLine();
        writeParagraph(items, from, to);
        m_listParaStyle = 0;
        m_leafHasText = false;
        return true;
    }
    bool content = false;
    for (size_t i = from; i < to; ++i)
        content = content || (items[i].isText() && !items[i].text.isEmpty()) || !items[i].isText();
    // A further line of a list item whose text stands in the item itself
    // ("<div class=x><ol><li>a<br>b") follows a line break too.
    // An empty line first in its block is a line break that ends the line
    // ("<p><br>Text"): the line after it needs none of its own.
    bool endedLine = false;
    bool furtherLine = false;
    if ((m_leafHasText && sameLeaf) || m_itemTextOpen) {
        if (inPre)
            endPreformattedLine(items, from, to);
        const QString lineEnd = lineBreak(items, from, to, inPre);
        // Browsers drop a line end right after "<pre>", not one after an
        // element there ("<pre><b>\nint main"): after an empty first line
        // the line end that ends it goes inside the elements it was read in
        // that this line shares, else a dropped one comes first.
        if (inPre && lineEnd == QLatin1String("\n") && m_out.size() == m_preTextStart) {
            openEmptyFirstPreLineElements(items, from, to);
            if (m_out.size() == m_preTextStart)
                m_out += QLatin1Char('\n');
        }
        m_out += lineEnd;
        furtherLine = true;
        m_emptyLineEnd = -1; // that break ends the empty line before
        m_lineEndBreak.clear();
    } else if (!content && !inPre && !emptyHeading(blocks, sameLeaf) && !(first.htmlEmptyElement && !sameLeaf)
               && !anchorsBeforeTable(items, from, to) && !anchorsBeforeList(items, from, to)
               && !elementAnchorsEndingBlock(items, from, to)) {
        m_out += lineBreak(items, from, to);
        endedLine = true;
    } else if (!content && inPre && keptHtmlTag(first.htmlBreak) == QLatin1String("br")) {
        // An empty first line of preformatted text that the page ended
        // with its "br": a line end there would be dropped by a browser.
        m_out += lineBreak(items, from, to, true);
        endedLine = true;
    }
    endEmptyLine();
    m_afterBlank = true;
    // A comment after the end of the page's own "p" comes back after it,
    // as after the writer's own paragraphs.
    const bool ownParagraph = pageParagraph && !blocks.isEmpty() && keptHtmlTag(blocks.back()) == QLatin1String("p");
    m_inPlainParagraph = ownParagraph;
    writeRuns(items, from, to);
    m_inPlainParagraph = false;
    if (inPre && !content && (furtherLine || m_out.size() == m_preTextStart)) {
        m_emptyPreLineEnd = m_out.size();
    } else if (furtherLine && !content) {
        m_emptyLineEnd = m_out.size();
    } else if (!inPre) {
        for (size_t i = to; i-- > from;)
            if (items[i].isText() && !items[i].htmlBreakAfter.isEmpty()) {
                closeInline(); // the break ends the line, outside a link that ends it ("</a><br></td>")
                m_emptyLineEnd = m_out.size();
                m_lineEndBreak = items[i].htmlBreakAfter;
                break;
            }
    }
    if (ownParagraph && !m_blocks.empty())
        m_blocks.back().commentsAfter << commentsOf(items, from, to);
    m_leafHasText = !endedLine;
    if (inItemItself)
        m_itemTextOpen = true;
    return true;
}

QString PageWriter::lineBreak(const RichItemList &items, size_t from, size_t to, bool preformatted)
{
    for (size_t i = from; i < to; ++i) {
        const RichItem &item = items[i];
        if (keptHtmlTag(item.htmlBreak) == QLatin1String("br")) {
            if (!firstOfBreak(item.htmlBreak))
                break;
            bool hasId = false;
            const QString id = keptAttribute(item.htmlBreak, QStringLiteral("id"), &hasId);
            if (!hasId)
                return keptStartTag(item.htmlBreak);
            // Its anchor is the run's own, or that of an empty run right
            // in front of it.
            const RichItem *anchor = nullptr;
            for (size_t k = from; k <= i && !anchor; ++k)
                if (items[k].checkpoint && attributeValue(items[k].checkpoint->name) == id)
                    anchor = &items[k];
            if (!anchor || m_anchorsOnElements.count(anchor) || m_inlineAnchors.contains(anchor->checkpoint->name))
                return keptStartTagWithAnchor(item.htmlBreak, {});
            m_anchorsOnElements.insert(anchor);
            m_inlineAnchors.insert(anchor->checkpoint->name);
            return keptStartTagWithAnchor(item.htmlBreak, {id});
        }
        if (!item.isText() || !item.text.isEmpty())
            break;
    }
    return preformatted ? QStringLiteral("\n") : QStringLiteral("<br>");
}

QString PageWriter::link(const QString &tag) const
{
    const qsizetype bar = tag.indexOf(QLatin1Char('|'));
    const QString target = bar < 0 ? tag : tag.left(bar);
    QString out = QStringLiteral(" href=\"") + attributeValue(pageName(target)) + QLatin1Char('"');
    if (bar >= 0 && bar + 1 < tag.size())
        out += QLatin1Char(' ') + tag.mid(bar + 1);
    return out;
}

QString PageWriter::pictureSource(const RichPicture &p) const
{
    const QString name = !p.name.isEmpty() ? p.name : p.imageFileName;
    return attributeValue(pageName(name));
}

QString PageWriter::pageName(const QString &name) const
{
    if (m_options.rootRelativeNames.contains(name))
        return name;
    return HtmlWriter::relativeTarget(name, m_options.pagePath);
}

void PageWriter::writeCheckpoint(const RichItem &item)
{
    if (!item.checkpoint || m_anchorsOnElements.count(&item) || &item == m_tableAnchor)
        return;
    // Inside a link an "a" would end the link in a browser: an empty
    // element with the id, which the reader reads as the same anchor.
    const bool inLink = std::any_of(m_inline.begin(), m_inline.end(),
                                    [](const QString &entry) { return keptHtmlTag(entry) == QLatin1String("a"); });
    const QString &kept = item.checkpoint->htmlElement;
    const QString keptTag = kept.section(QLatin1Char(' '), 0, 0);
    if (!kept.isEmpty() && !(inLink && keptTag == QLatin1String("a"))) {
        // The empty element it was read from, in its place, with its name.
        const QString name = attributeValue(item.checkpoint->name);
        QString element = kept;
        const auto rename = [&](const QString &attribute) {
            bool found = false;
            const QString read = keptAttribute(element, attribute, &found);
            if (found)
                element.replace(QLatin1Char(' ') + attribute + QStringLiteral("=\"") + read + QLatin1Char('"'),
                                QLatin1Char(' ') + attribute + QStringLiteral("=\"") + name + QLatin1Char('"'));
        };
        rename(QStringLiteral("id"));
        if (keptTag == QLatin1String("a"))
            rename(QStringLiteral("name"));
        m_out += QLatin1Char('<') + element + QStringLiteral("></") + keptTag + QLatin1Char('>');
        return;
    }
    if (inLink)
        m_out += QStringLiteral("<span id=\"") + attributeValue(item.checkpoint->name) + QStringLiteral("\"></span>");
    else
        m_out += QStringLiteral("<a name=\"") + attributeValue(item.checkpoint->name) + QStringLiteral("\"></a>");
}

// The attributes of a page's picture as read (RichItem::htmlElement), in
// their order, with the file as this page names it and the id only where
// the picture carries its anchor (`id`, as written). With `asRead` false
// the picture shows another size, text or file than it was read with:
// those the editor writes itself, and the style keeps no size of its own.
QString pagePictureAttributes(const QString &element, const QString &src, const QString &id, bool asRead)
{
    static const QRegularExpression attribute(QStringLiteral(" ([^ =]+)=\"([^\"]*)\""));
    static const QRegularExpression sizeDeclaration(
        QStringLiteral("(^|;)\\s*((min-|max-)?(width|height))\\s*:[^;]*"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    for (auto it = attribute.globalMatch(element); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QString value = m.captured(2);
        if (name == QLatin1String("id")) {
            if (!id.isEmpty())
                out += QStringLiteral(" id=\"") + id + QLatin1Char('"');
            continue;
        }
        if (name == QLatin1String("src")) {
            if (asRead)
                out += QStringLiteral(" src=\"") + src + QLatin1Char('"');
            continue;
        }
        if (!asRead && (name == QLatin1String("width") || name == QLatin1String("height") || name == QLatin1String("alt")))
            continue;
        if (!asRead && name == QLatin1String("style")) {
            value.remove(sizeDeclaration);
            while (value.startsWith(QLatin1Char(';')) || value.startsWith(QLatin1Char(' ')))
                value.remove(0, 1);
            if (value.trimmed().isEmpty())
                continue;
        }
        out += QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
    }
    return out;
}

void PageWriter::writePicture(const RichItem &item)
{
    if (!item.picture)
        return;
    const RichPicture &p = *item.picture;
    const QString src = pictureSource(p);
    const bool hot = item.style == RichItemStyle::HotPicture && !item.tag.isEmpty();
    const QString pictureId = std::exchange(m_pictureId, {});
    if (item.htmlElement.section(QLatin1Char(' '), 0, 0) == QLatin1String("img")) {
        const bool asRead = hasPageShape(item);
        const QString kept = pagePictureAttributes(item.htmlElement, src, pictureId, asRead);
        if (hot)
            m_out += QStringLiteral("<a") + link(item.tag) + QLatin1Char('>');
        m_out += QStringLiteral("<img") + kept;
        if (!asRead) {
            if (p.width > 0)
                m_out += QStringLiteral(" width=%1").arg(p.width);
            if (p.height > 0)
                m_out += QStringLiteral(" height=%1").arg(p.height);
            m_out += QStringLiteral(" alt=\"%1\" src=\"%2\"").arg(attributeValue(p.altText), src);
        }
        m_out += QLatin1Char('>');
        if (hot)
            m_out += QStringLiteral("</a>");
        return;
    }
    const QString id = pictureId.isEmpty() ? QString() : QStringLiteral(" id=\"") + pictureId + QLatin1Char('"');
    if (!hot && p.width > 0 && p.height > 0) {
        const QSize own = ownSizeOfWrittenPicture(p);
        if (own.isValid() && (own.width() != p.width || own.height() != p.height)) {
            // Shown at another size: a link to the picture in its own size.
            m_out += QStringLiteral("<a href=\"%1\"><img%5 width=%2 height=%3 alt=\"%4\" src=\"%1\"></a>")
                         .arg(src)
                         .arg(p.width)
                         .arg(p.height)
                         .arg(attributeValue(p.altText), id);
            return;
        }
    }
    if (hot)
        m_out += QStringLiteral("<a") + link(item.tag) + QLatin1Char('>');
    m_out += QStringLiteral("<img") + id;
    if (p.width > 0)
        m_out += QStringLiteral(" width=%1").arg(p.width);
    if (p.height > 0)
        m_out += QStringLiteral(" height=%1").arg(p.height);
    m_out += QStringLiteral(" alt=\"%1\" src=\"%2\">").arg(attributeValue(p.altText), src);
    if (hot)
        m_out += QStringLiteral("</a>");
}

void PageWriter::writeRuns(const RichItemList &items, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        m_runsAfter = std::span<const RichItem>(items.data() + i + 1, items.data() + std::max(to, i + 1));
        // The blanks the page wrote at the line's start, in front of the
        // elements of its first item, and at its end after its last one.
        const QString before = i == from && items[i].newParagraph && m_inline.isEmpty()
                                   ? lineBlanks(items[i], items[i].htmlBlanksBefore)
                                   : QString();
        if (!before.isEmpty()) {
            m_out += before;
            m_afterBlank = true;
        }
        writeInline(items[i]);
        const bool last = i + 1 == to && (to == items.size() || items[to].newParagraph);
        if (const QString after = last ? lineBlanks(items[i], items[i].htmlBlanksAfter) : QString(); !after.isEmpty()) {
            closeInline();
            m_out += after;
            m_afterBlank = true;
        }
    }
    m_runsAfter = {};
}

void PageWriter::carryAnchorOnNextElement(const RichItem &item)
{
    if (!item.checkpoint || m_anchorsOnElements.count(&item) || m_inlineAnchors.contains(item.checkpoint->name))
        return;
    // The next run with text, past other anchors alone.
    const RichItem *next = nullptr;
    for (const RichItem &after : m_runsAfter) {
        if (after.isText() && after.text.isEmpty() && after.checkpoint)
            continue;
        if (after.isText() && !after.text.isEmpty())
            next = &after;
        break;
    }
    if (!next)
        return;
    const QStringList chain = keptInline(*next);
    qsizetype shared = 0;
    while (shared < chain.size() && shared < m_inline.size() && chain[shared] == m_inline[shared])
        ++shared;
    const QString name = attributeValue(item.checkpoint->name);
    // An element that has the next run's own anchor too ("<a name=x id=y>")
    // carries that one, as it stands right at its text.
    const QString own = next->checkpoint ? attributeValue(next->checkpoint->name) : QString();
    for (qsizetype i = shared; i < chain.size(); ++i)
        if (!isKeptComment(chain[i]) && keptElementCarriesAnchor(chain[i], name)
            && (own.isEmpty() || !keptElementCarriesAnchor(chain[i], own))) {
            m_carriedAnchors[chain[i]].append(name);
            m_anchorsOnElements.insert(&item);
            m_inlineAnchors.insert(item.checkpoint->name);
            return;
        }
}

void PageWriter::writeInline(const RichItem &item)
{
    writeInlineContent(item);
    if (item.htmlInline.isEmpty())
        return;
    // Each outside the run's elements it stood after ("<a>..</a> <!-- -->").
    // After a paragraph's end where that is the writer's own "p".
    const auto after = [this](char16_t slot) {
        return slot == CommentSlot::AfterText || (slot == CommentSlot::AfterBlock && !m_inPlainParagraph);
    };
    for (const QString &entry : keptInline(item))
        if (isKeptComment(entry) && after(keptCommentSlot(entry)) && !m_writtenComments.contains(entry)) {
            const qsizetype depth = std::max(0, keptHtmlDepth(entry));
            if (depth < m_inline.size())
                syncInline(m_inline.mid(0, depth), false);
            writeComment(entry);
        }
}

void PageWriter::writeInlineContent(const RichItem &item)
{
    if (item.isText() && item.text.isEmpty()) {
        // An empty line of preformatted code stays inside its elements; an
        // anchor after a line's text stands outside those it followed.
        if (inPreformatted() && m_out.size() == m_preTextStart && !item.htmlInline.isEmpty())
            m_emptyFirstPreLineInline = keptInline(item);
        else if (!inPreformatted() && item.checkpoint)
            syncInline(keptInline(item), false);
        carryAnchorOnNextElement(item);
        writeCheckpoint(item);
        return;
    }
    const QStringList chain = keptInline(item);
    syncInline(chain, false);
    const bool picture = item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture;
    const bool content = (item.isText() && !item.text.isEmpty()) || picture;
    // The run's anchor on the element it was read from: the outermost one
    // opened here with that id, or the picture itself; once a page (a
    // pasted copy of the anchor stays a named anchor).
    m_anchorEntry.clear();
    m_pictureId.clear();
    if (content && item.checkpoint && !m_anchorsOnElements.count(&item)
        && !m_inlineAnchors.contains(item.checkpoint->name)) {
        const QString name = attributeValue(item.checkpoint->name);
        for (const QString &entry : chain)
            if (!m_inline.contains(entry) && !isKeptComment(entry) && !m_carriedAnchors.contains(entry)
                && keptElementCarriesAnchor(entry, name)) {
                m_anchorEntry = entry;
                m_anchorName = name;
                break;
            }
        if (m_anchorEntry.isEmpty() && picture && item.picture && keptElementCarriesAnchor(item.htmlElement, name))
            m_pictureId = name;
        if (!m_anchorEntry.isEmpty() || !m_pictureId.isEmpty()) {
            m_anchorsOnElements.insert(&item);
            m_inlineAnchors.insert(item.checkpoint->name);
        }
    }
    // A place where the page let a word wrap, in front of the text after
    // it and of the elements the text opens.
    if (item.isText() && !item.text.isEmpty() && keptHtmlTag(item.htmlBreak) == QLatin1String("wbr")
        && firstOfBreak(item.htmlBreak))
        m_out += keptStartTag(item.htmlBreak);
    writeCheckpoint(item);
    if (content)
        syncInline(chain, true);
    m_anchorEntry.clear();
    // An anchor meant for an element the run did not open after all stays
    // a named anchor.
    for (const QStringList &names : std::exchange(m_carriedAnchors, {}))
        for (const QString &name : names) {
            RichItem anchor;
            anchor.checkpoint = RichCheckpoint{name, QString()};
            writeCheckpoint(anchor);
        }
    const bool keptLink = std::any_of(chain.begin(), chain.end(),
                                      [](const QString &entry) { return keptHtmlTag(entry) == QLatin1String("a"); });
    if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
        if (keptLink) {
            RichItem inLink = item;
            inLink.style = RichItemStyle::Picture; // the link is open already
            writePicture(inLink);
        } else {
            writePicture(item);
        }
        m_afterBlank = !item.picture; // a blank after a picture is a plain one
        return;
    }
    if (!item.isText() || item.text.isEmpty())
        return;
    // Text with the look the page gave it gets none of the editor's.
    const bool pageLook = hasPageLook(item) && (keptLink || item.tag.isEmpty() || !m_styles.textStyle(item.style).jump);
    const QString cls = QStringLiteral("rvts%1").arg(item.style);
    const bool inPre = inPreformatted();
    if (keptLink || inPre || item.text == EmptyLinkText) {
        QString text = item.text == EmptyLinkText ? QString()
                       : inPre                    ? escapedPreText(item.text)
                                                  : sourceText(item, m_afterBlank);
        if (text.isNull() && item.text != EmptyLinkText && !inPre)
            text = escapedText(item.text, m_afterBlank);
        if ((!keptLink || isKeptPartStandIn(item.tag)) && !item.tag.isEmpty() && m_styles.textStyle(item.style).jump) {
            m_out += QStringLiteral("<a class=") + cls + link(item.tag) + QLatin1Char('>') + text + QStringLiteral("</a>");
            return;
        }
        if (text.isEmpty())
            return;
        if ((keptLink && item.style == m_firstJump) || pageLook)
            m_out += text;
        else
            m_out += QStringLiteral("<span class=") + cls + QLatin1Char('>') + text + QStringLiteral("</span>");
        return;
    }
    // Blanks alone in an element: the reader drops a blank of the page's
    // white space where the line ends, so the first is written "&#32;"
    // (after a word, where "&nbsp;" would read as a non-breaking blank), and
    // the others "&nbsp;".
    QString text = sourceText(item, m_afterBlank);
    if (text.isNull() && !m_afterBlank
        && std::all_of(item.text.begin(), item.text.end(), [](QChar c) { return c == QLatin1Char(' '); })) {
        text = QStringLiteral("&#32;");
        m_afterBlank = true;
        text += escapedText(item.text.mid(1), m_afterBlank);
    } else if (text.isNull()) {
        text = escapedText(item.text, m_afterBlank);
    }
    if (pageLook) {
        m_out += text;
        return;
    }
    if (!item.tag.isEmpty() && m_styles.textStyle(item.style).jump) {
        m_out += QStringLiteral("<a class=") + cls + link(item.tag) + QLatin1Char('>');
        // The reader gives a link the first link style; another one is named.
        if (item.style == m_firstJump)
            m_out += text;
        else
            m_out += QStringLiteral("<span class=") + cls + QLatin1Char('>') + text + QStringLiteral("</span>");
        m_out += QStringLiteral("</a>");
        return;
    }
    m_out += QStringLiteral("<span class=") + cls + QLatin1Char('>') + text + QStringLiteral("</span>");
}

void PageWriter::writeComment(const QString &entry)
{
    if (m_writtenComments.contains(entry))
        return;
    m_writtenComments.insert(entry);
    m_out += keptCommentText(entry);
}

void PageWriter::writeCommentsOnLineOfEnd(const QStringList &entries, std::initializer_list<char16_t> where)
{
    const bool lineEnd = m_out.endsWith(QLatin1String(">\n"));
    if (lineEnd)
        m_out.chop(1);
    writeComments(entries, where);
    if (lineEnd)
        m_out += QLatin1Char('\n');
}

void PageWriter::writeComments(const QStringList &entries, std::initializer_list<char16_t> where)
{
    for (const QString &entry : entries)
        if (isKeptComment(entry) && std::find(where.begin(), where.end(), keptCommentSlot(entry)) != where.end())
            writeComment(entry);
}

QStringList PageWriter::commentsOf(const RichItemList &items, size_t from, size_t to)
{
    QStringList out;
    for (size_t i = from; i < to && i < items.size(); ++i)
        for (const QString &entry : items[i].htmlInline)
            if (isKeptComment(entry))
                out << entry;
    return out;
}

QStringList PageWriter::commentsOfCells(const RichTable &table, int row)
{
    QStringList out;
    for (const RichCell &cell : table.cells)
        if (row < 0 || cell.row == row)
            out << commentsOf(cell.items, 0, cell.items.size());
    return out;
}

// As syncInline, with the comments of the chain written where they stand
// between its elements; those of a slot in front of the run that the
// writer did not come to go there too. Those after the run's text, or after
// its table's rows, wait for them.
void PageWriter::syncInlineWithComments(const QStringList &chain, bool openNew)
{
    QStringList elements;
    std::vector<std::pair<qsizetype, QString>> comments; // after how many elements
    for (const QString &entry : chain) {
        if (isKeptComment(entry))
            comments.emplace_back(elements.size(), entry);
        else
            elements << entry;
    }
    syncInline(elements, false); // closes what `elements` does not hold
    if (!openNew)
        return;
    for (qsizetype i = m_inline.size();; ++i) {
        for (const auto &[after, entry] : comments)
            if (after <= i && keptCommentSlot(entry) != CommentSlot::AfterText
                && keptCommentSlot(entry) != CommentSlot::AfterBlock && keptCommentSlot(entry) != CommentSlot::TableEnd
                && keptCommentSlot(entry) != CommentSlot::AfterKeptBlock)
                writeComment(entry);
        if (i >= elements.size())
            break;
        m_out += inlineStartTag(elements[i]);
        m_inline.append(elements[i]);
    }
}

// Items from..to-1 form one paragraph.
void PageWriter::writeParagraph(const RichItemList &items, size_t from, size_t to)
{
    const RichItem &first = items[from];
    m_itemTextOpen = false;
    writeComments(m_blockComments, {CommentSlot::BeforeBlock, CommentSlot::BeforeKeptBlock, CommentSlot::BeforeListItem});
    m_out += QStringLiteral("<p class=rvps%1").arg(first.paraStyle);
    // The direction and language the paragraph was read with (its class
    // and look gave way to the style the user gave it).
    if (!first.htmlBlocks.isEmpty() && keptHtmlTag(first.htmlBlocks.back()) == QLatin1String("p"))
        m_out += keptDirectionAttributes(first.htmlBlocks.back());
    if (first.pageBreakBefore)
        m_out += QStringLiteral(" style=\"page-break-before: always;\"");
    m_out += QLatin1Char('>');
    m_afterBlank = true;
    bool content = false;
    for (size_t i = from; i < to; ++i) {
        const RichItem &item = items[i];
        if ((item.isText() && !item.text.isEmpty()) || item.style == RichItemStyle::Picture
            || item.style == RichItemStyle::HotPicture)
            content = true;
    }
    if (content) {
        m_inPlainParagraph = true;
        writeRuns(items, from, to);
        m_inPlainParagraph = false;
        closeInline();
    } else {
        // An empty paragraph: its anchors, and a line break in its text style.
        for (size_t i = from; i < to; ++i)
            writeCheckpoint(items[i]);
        const int style = first.isText() ? first.style : 0;
        if (style != 0)
            m_out += QStringLiteral("<span class=rvts%1><br></span>").arg(style);
        else
            m_out += QStringLiteral("<br>");
    }
    m_out += QStringLiteral("</p>\n");
    writeComments(commentsOf(items, from, to), {CommentSlot::AfterBlock});
}

int PageWriter::markerNumber(const RichItem &marker)
{
    std::vector<int> &c = m_counters[marker.listStyle];
    const int level = std::clamp(marker.listLevel, 0, StyleSet::MaxListLevels - 1);
    RichDocument::countListMarker(c, m_styles, marker.listStyle, level, marker.listStart);
    return std::max(c[level], 1);
}

void PageWriter::closeListItem()
{
    if (!m_lists.empty())
        closeBlocksInside(int(m_lists.size()));
    closeInline();
    if (m_itemOpen)
        m_out += QStringLiteral("</li\n>");
    m_itemOpen = false;
    m_itemTextOpen = false;
    m_leafHasText = false; // text after the list is no further line of the text before it
}

bool PageWriter::writeTextInList(const RichItemList &items, size_t from, size_t to)
{
    const RichItem &first = items[from];
    if (first.htmlInList.isEmpty() || first.listItemBlock || !first.isText() || !commentsOf(items, from, to).isEmpty())
        return false;
    // Further paragraphs of such text (Enter in it) wait with it.
    size_t next = to;
    while (next < items.size() && items[next].isText() && items[next].htmlInList == first.htmlInList
           && commentsOf(items, next, paragraphEnd(items, next)).isEmpty())
        next = paragraphEnd(items, next);
    const bool itemAfter = next < items.size() && items[next].style == RichItemStyle::ListMarker
                           && hasPageShape(items[next]) && pageListNumber(items[next].htmlList) == first.htmlInList;
    const bool listOpen = !m_lists.empty() && m_lists.back().pageNumber == first.htmlInList;
    if (!itemAfter && !listOpen)
        return false;
    m_heldTextInList.push_back({&items, from, to});
    if (listOpen) {
        closeListItem();
        writeHeldTextInList();
    }
    return true;
}

void PageWriter::writeHeldTextInList()
{
    for (const TextInList &text : std::exchange(m_heldTextInList, {})) {
        // Lines of it stay lines of their own.
        if (m_out.size() == m_textInListEnd)
            m_out += QStringLiteral("<br>");
        m_afterBlank = true;
        writeRuns(*text.items, text.from, text.to);
        closeInline();
        m_textInListEnd = m_out.size();
    }
}

void PageWriter::closeLists(size_t depth)
{
    while (m_lists.size() > depth) {
        closeListItem();
        closeBlocksInside(int(m_lists.size()));
        if (m_lists.back().ordered)
            --m_openNumbered;
        m_out += m_lists.back().ordered ? QStringLiteral("</ol\n>") : QStringLiteral("</ul\n>");
        m_itemOpen = m_lists.back().inItem;
        m_lists.pop_back();
    }
}

// A paragraph that starts with a list marker.
void PageWriter::writeListItem(const RichItemList &items, size_t from, size_t to)
{
    const RichItem &marker = items[from];
    const int number = markerNumber(marker);
    ListLevel level;
    bool ordered = marker.listStyle == 1;
    if (marker.listStyle >= 0 && marker.listStyle < int(m_styles.listStyles.size())) {
        const ListStyle &list = m_styles.listStyles[marker.listStyle];
        if (!list.levels.empty())
            level = list.levels[std::clamp(marker.listLevel, 0, int(list.levels.size()) - 1)];
        if (marker.listStyle > 1)
            ordered = level.type != ListLevel::Bullet;
    }
    // The reader sets each list it opens inside another one step further in.
    const size_t depth = size_t(m_styles.listDepth(marker.listStyle, marker.listLevel) + 1);
    // Lists hold their paragraph style from the paragraph before them: a
    // list item of another style starts its lists anew after such a paragraph.
    closeInline();
    const QStringList blocks = blocksWithoutOwnParagraph(marker.htmlBlocks);
    openBlocks(blocks, 0, int(depth) - 1);
    setContainerParaStyle(marker.paraStyle);
    // A deeper list goes inside the open item, with what the item holds.
    if (m_lists.size() > depth)
        closeLists(depth);
    if (m_lists.size() >= depth)
        closeListItem();
    // A page's list and item as the page wrote them while the marker shows
    // what they gave it.
    const bool pageShape = hasPageShape(marker);
    const QString pageNumber = pageShape ? pageListNumber(marker.htmlList) : QString();
    if (m_lists.size() == depth
        && (m_lists.back().ordered != ordered
            || (!pageNumber.isEmpty() && !m_lists.back().pageNumber.isEmpty() && pageNumber != m_lists.back().pageNumber)))
        closeLists(depth - 1);
    bool startsAnew = false;
    while (m_lists.size() < depth) {
        // A list the page wrote directly in the list around it stays there:
        // the item before it ends in front of it.
        if (m_lists.size() + 1 == depth && !m_lists.empty() && !pageNumber.isEmpty()
            && pageListOutsideItem(marker.htmlList))
            closeListItem();
        OpenList l{ordered, marker.listStyle, marker.listLevel};
        l.inItem = std::exchange(m_itemOpen, false);
        if (m_lists.size() + 1 == depth)
            l.pageNumber = pageNumber;
        if (ordered && m_openNumbered == 0)
            startsAnew = true;
        writeComments(m_blockComments, {CommentSlot::BeforeBlock});
        const QString pageList = pageShape && m_lists.size() + 1 == depth ? pageListElement(marker.htmlList) : QString();
        m_pageListOpened.clear();
        if (!pageList.isEmpty() && pageList.section(QLatin1Char(' '), 0, 0) == (ordered ? QLatin1String("ol") : QLatin1String("ul"))) {
            m_pageListOpened = pageList;
            m_out += elementStartTag(pageList);
        } else
            m_out += (ordered ? QStringLiteral("<ol") : QStringLiteral("<ul")) + QStringLiteral(" type=") + typeAttribute(level)
                     + QLatin1Char('>');
        if (ordered)
            ++m_openNumbered;
        m_lists.push_back(l);
    }
    // An anchor of the marker stands before its "li", where the reader gives
    // it to the marker.
    writeComments(m_blockComments, {CommentSlot::BeforeListItem, CommentSlot::BeforeBlock, CommentSlot::BeforeKeptBlock});
    writeHeldTextInList();
    // The white space the page had in front of the item: a list whose
    // items stand side by side shows it as a blank.
    if (pageShape && marker.htmlBlankBefore) {
        if (m_out.endsWith(QLatin1String("\n>"))) {
            m_out.chop(2);
            m_out += QStringLiteral(">\n");
        } else if (!m_out.isEmpty() && !m_out.back().isSpace()) {
            m_out += QLatin1Char('\n');
        }
    }
    if (pageShape && marker.htmlElement.section(QLatin1Char(' '), 0, 0) == QLatin1String("li")) {
        QString item = marker.htmlElement;
        if (ordered && startsAnew) {
            // A list begun here (the page's split in two) numbers on from
            // where the window shows it.
            static const QRegularExpression value(QStringLiteral(" value=\"([^\"]*)\""));
            static const QRegularExpression start(QStringLiteral(" start=\"([^\"]*)\""));
            const QRegularExpressionMatch own = value.match(item);
            const QRegularExpressionMatch listStart = start.match(m_pageListOpened);
            const int pageNumber = own.hasMatch()        ? own.captured(1).trimmed().toInt()
                                   : listStart.hasMatch() ? listStart.captured(1).trimmed().toInt()
                                                          : 1;
            if (pageNumber != number) {
                item.remove(value);
                item += QStringLiteral(" value=\"%1\"").arg(number);
            }
        }
        m_out += elementStartTag(item);
    } else {
        m_out += QStringLiteral("<li");
        if (marker.listStart >= 0 || startsAnew)
            m_out += QStringLiteral(" value=%1").arg(number);
        m_out += QLatin1Char('>');
    }
    // An anchor of the marker the list or item does not carry: inside the
    // item (an "a" directly in a list is none a browser keeps there).
    writeCheckpoint(marker);
    m_itemOpen = true;
    // Blocks the item's text stands in inside the item ("<li><h3>").
    openBlocks(blocks, int(depth), StyleSet::MaxListLevels);
    m_afterBlank = true;
    // The item's text in a paragraph of its own where it had one ("<li><p
    // dir=rtl>", "<li><p class=first>").
    const bool ownParagraph = blocks.size() < marker.htmlBlocks.size();
    if (ownParagraph)
        m_out += elementStartTag(marker.htmlBlocks.back().section(QLatin1Char(' '), 2));
    writeRuns(items, from + 1, to);
    closeInline();
    if (ownParagraph)
        m_out += QStringLiteral("</p>");
    m_leafHasText = !ownParagraph && !m_blocks.empty() && m_blocks.back().listDepth >= int(depth);
    m_itemTextOpen = !ownParagraph && (m_blocks.empty() || m_blocks.back().listDepth < int(depth));
}

// A paragraph style for what the reader takes from its container (list
// paragraphs, break lines): a paragraph of that class left open, which
// browsers close at the next block.
void PageWriter::setContainerParaStyle(int paraStyle)
{
    if (paraStyle == m_listParaStyle)
        return;
    closeInline();
    closeLists();
    m_out += QStringLiteral("<p class=rvps%1>").arg(paraStyle);
    m_listParaStyle = paraStyle;
}

// A further block of a list item stays inside that item's list (in the
// item itself while no deeper list came after it); other paragraphs end the
// lists, as the window shows them after the list.
bool PageWriter::continuesListItem(const RichItem &first)
{
    if (!first.listItemBlock)
        return false;
    const size_t depth = size_t(m_styles.listDepth(first.listStyle, first.listLevel) + 1);
    if (m_lists.size() < depth)
        return false;
    if (m_lists.size() > depth)
        closeLists(depth);
    return true;
}

void PageWriter::writeBreakLine(const RichItem &item)
{
    closeInline();
    m_itemTextOpen = false;
    if (hasPageShape(item) && item.htmlElement.section(QLatin1Char(' '), 0, 0) == QLatin1String("hr")) {
        QString tag = elementStartTag(item.htmlElement);
        tag.insert(tag.size() - 1, QLatin1Char('\n'));
        m_out += tag;
        return;
    }
    m_out += QStringLiteral("<hr");
    if (item.lineWidth > 1)
        m_out += QStringLiteral(" size=%1").arg(item.lineWidth);
    if (item.lineColor != clNone)
        m_out += QStringLiteral(" color=\"%1\"").arg(HtmlWriter::colorText(item.lineColor));
    m_out += QStringLiteral("\n>");
}

// The lines around a cell in CSS: the width and, per side (top, right,
// bottom, left), solid or none.
QString cellBorderStyle(int width, int visible)
{
    const auto side = [visible](int flag) {
        return visible & flag ? QStringLiteral("solid") : QStringLiteral("none");
    };
    QString style = QStringLiteral("border-width: %1px; border-style: ").arg(width);
    if ((visible & RichCellBorder::All) == RichCellBorder::All)
        return style + QStringLiteral("solid;");
    return style + side(RichCellBorder::Top) + QLatin1Char(' ') + side(RichCellBorder::Right) + QLatin1Char(' ')
           + side(RichCellBorder::Bottom) + QLatin1Char(' ') + side(RichCellBorder::Left) + QLatin1Char(';');
}

// The attributes a header cell was read with beyond what the cell models
// (RichCell::htmlHeader); its style yields to the one the writer gives the
// cell's lines.
QString headerCellAttributes(const QString &header, bool ownStyle)
{
    QString attributes = header.section(QLatin1Char(' '), 1);
    if (ownStyle) {
        static const QRegularExpression style(QStringLiteral("(^| )style=\"[^\"]*\""));
        attributes.remove(style);
    }
    attributes = attributes.trimmed();
    return attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes;
}

// A table's column tags as read, while it has the columns it had then.
void PageWriter::writeColumnTags(const RichTable &table)
{
    if (table.htmlColumns.isEmpty() || table.htmlColumnsOf != table.columns)
        return;
    for (const QString &tag : table.htmlColumns)
        m_out += QLatin1Char('<') + tag + QStringLiteral("\n>");
}

// The editor's own start tag of a table.
void PageWriter::writeTableTag(const RichItem &item)
{
    const RichTable &t = *item.table;
    m_out += QStringLiteral("<table border=%1 cellspacing=%2 cellpadding=%3")
                 .arg(t.borderWidth)
                 .arg(t.cellSpacing)
                 .arg(t.cellPadding);
    const int align = m_styles.paraStyle(item.paraStyle).align;
    if (align == ParaStyle::AlignCenter || align == ParaStyle::AlignRight)
        m_out += QStringLiteral(" align=") + alignName(align);
    if (t.borderColor != clNone)
        m_out += QStringLiteral(" bordercolor=\"%1\"").arg(HtmlWriter::colorText(t.borderColor));
    m_out += widthAttribute(t.bestWidth);
    QString style;
    if (item.pageBreakBefore)
        style += QStringLiteral("page-break-before: always;");
    if (t.color != clNone && t.color != clBlack)
        style += (style.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("background-color: ")
                 + HtmlWriter::colorText(t.color) + QLatin1Char(';');
    if (!style.isEmpty())
        m_out += QStringLiteral(" style=\"") + style + QLatin1Char('"');
    if (t.background)
        m_out += QStringLiteral(" background=\"") + pictureSource(*t.background) + QLatin1Char('"');
    m_out += QStringLiteral("\n>");
}

void PageWriter::writeTable(const RichItem &item, const RichItemList &items, size_t captionFrom, size_t captionTo)
{
    if (!item.table)
        return;
    closeInline();
    m_itemTextOpen = false;
    const RichTable &t = *item.table;
    writeComments(item.htmlInline, {CommentSlot::BeforeKeptBlock, CommentSlot::BeforeTable});
    writeComments(commentsOfCells(t, -1), {CommentSlot::BeforeTable});
    // A page's table is written with its own tag while it shows what it
    // showed as read; one the user gave other properties in the editor's.
    // Its id goes with the anchor in front of it, else with the first of
    // its caption's.
    const bool lookAsRead = tableLookAsRead(item);
    if (lookAsRead && !t.htmlTag.isEmpty()) {
        if (m_tableAnchor)
            m_leadingAnchors = {m_tableAnchor};
        QString tag = elementStartTag(t.htmlTag);
        tag.chop(1);
        m_out += tag + QStringLiteral("\n>");
    } else {
        writeTableTag(item);
    }
    m_tableAnchor = nullptr;
    if (captionFrom < captionTo) {
        // One paragraph a line of the caption.
        m_out += t.htmlCaption.isEmpty() ? QStringLiteral("<caption>") : elementStartTag(t.htmlCaption);
        for (size_t i = captionFrom; i < captionTo;) {
            const size_t end = paragraphEnd(items, i);
            if (i > captionFrom)
                m_out += lineBreak(items, i, end);
            m_afterBlank = true;
            writeRuns(items, i, end);
            closeInline();
            i = end;
        }
        m_out += QStringLiteral("</caption\n>");
    }
    writeColumnTags(t);

    std::vector<const RichCell *> ordered;
    for (const RichCell &c : t.cells)
        ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(), [](const RichCell *a, const RichCell *b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    size_t next = 0;
    const int saved = m_listParaStyle;
    const int headingRows = std::min(t.headingRows, t.rows);
    // A page's rows stand in their groups as read while the table shows
    // what it showed (heading rows outside any in the editor's "thead");
    // else the heading rows are the one group.
    // The rows the page's own "thead" held first are still the heading
    // rows (or the page had none there): written in their groups they read
    // back with the headings the table has now.
    const auto groupOf = [&t](int r) { return r < t.htmlRowGroups.size() ? t.htmlRowGroups[r] : QString(); };
    int keptHeadRows = 0;
    while (keptHeadRows < t.rows && keptHtmlTag(groupOf(keptHeadRows)) == QLatin1String("thead"))
        ++keptHeadRows;
    bool headingsAsRead = keptHeadRows == headingRows;
    if (keptHeadRows == 0) {
        // Heading rows outside any group get a "thead" of their own.
        headingsAsRead = true;
        for (int r = 0; r < headingRows; ++r)
            headingsAsRead = headingsAsRead && groupOf(r).isEmpty();
    }
    const bool groupsAsRead
        = lookAsRead
          && std::any_of(t.htmlRowGroups.begin(), t.htmlRowGroups.end(), [](const QString &g) { return !g.isEmpty(); })
          && headingsAsRead;
    QString openGroup;
    for (int r = 0; r < t.rows; ++r) {
        while (next < ordered.size() && ordered[next]->row < r)
            ++next;
        size_t rowEnd = next;
        while (rowEnd < ordered.size() && ordered[rowEnd]->row == r)
            ++rowEnd;
        // The ids of the row's group, of the row and of its first cell go
        // with the anchors that lead that cell, in their order.
        m_leadingAnchors.clear();
        if (next < rowEnd)
            setLeadingAnchorsOfCell(*ordered[next]);
        if (groupsAsRead) {
            QString group = groupOf(r);
            if (group.isEmpty() && r < headingRows)
                group = QStringLiteral("0 0 thead");
            if (group != openGroup) {
                if (!openGroup.isEmpty())
                    m_out += QStringLiteral("</") + keptHtmlTag(openGroup) + QStringLiteral("\n>");
                if (!group.isEmpty()) {
                    QString tag = elementStartTag(group.section(QLatin1Char(' '), 2));
                    tag.chop(1);
                    m_out += tag + QStringLiteral("\n>");
                }
                openGroup = group;
            }
        } else if (r == 0 && headingRows > 0) {
            m_out += QStringLiteral("<thead\n>");
        }
        writeComments(commentsOfCells(t, r), {CommentSlot::BeforeRow});
        // A page's row and cells are written with their own tags while they
        // show what they showed as read; a row's tag (which may align or
        // colour its cells) while all its cells are.
        const auto cellAsRead = [&t](const RichCell &c) {
            return !c.htmlTag.isEmpty() && c.htmlLook == htmlCellLook(c, t);
        };
        const QString rowTag = r < t.htmlRows.size() ? t.htmlRows[r] : QString();
        const bool rowAsRead = !rowTag.isEmpty()
                               && std::all_of(ordered.begin() + qsizetype(next), ordered.begin() + qsizetype(rowEnd),
                                              [&](const RichCell *c) { return c->htmlTag.isEmpty() || cellAsRead(*c); });
        m_out += rowAsRead ? elementStartTag(rowTag) : QStringLiteral("<tr>");
        // A cell that its row's group aligned says it itself outside the group.
        const QString keptGroup = r < t.htmlRowGroups.size() ? t.htmlRowGroups[r] : QString();
        const bool groupAligns = keptGroup.contains(QLatin1String(" align=")) || keptGroup.contains(QLatin1String(" valign="));
        // The alignment the row written as read gives its cells, else its group.
        bool saysVAlign = false;
        QString vAlign = rowAsRead ? keptAttribute(rowTag, QStringLiteral("valign"), &saysVAlign) : QString();
        if (!saysVAlign && groupsAsRead)
            vAlign = keptAttribute(keptGroup, QStringLiteral("valign"), &saysVAlign);
        vAlign = vAlign.toLower();
        const int shownVAlign = !saysVAlign                          ? RichCellAlign::Middle
                                : vAlign == QLatin1String("top")    ? RichCellAlign::Top
                                : vAlign == QLatin1String("bottom") ? RichCellAlign::Bottom
                                                                    : RichCellAlign::Middle;
        for (; next < rowEnd; ++next) {
            const RichCell &c = *ordered[next];
            writeComments(commentsOf(c.items, 0, c.items.size()), {CommentSlot::BeforeCell});
            const bool tagAsRead = cellAsRead(c) && (rowTag.isEmpty() || rowAsRead) && (groupsAsRead || !groupAligns);
            const QString cellTag = tagAsRead ? c.htmlTag.section(QLatin1Char(' '), 0, 0)
                                    : c.htmlHeader.isEmpty() ? QStringLiteral("td")
                                                             : QStringLiteral("th");
            setLeadingAnchorsOfCell(c);
            if (tagAsRead)
                m_out += elementStartTag(c.htmlTag);
            else
                writeCellTag(c, t, cellTag, shownVAlign);
            if (emptyPageCell(c)) {
                m_out += QStringLiteral("</") + cellTag + QLatin1Char('>');
                continue;
            }
            std::vector<OpenList> lists;
            lists.swap(m_lists);
            std::vector<OpenElement> blocks;
            blocks.swap(m_blocks);
            const bool leafHasText = std::exchange(m_leafHasText, false);
            const bool itemOpen = std::exchange(m_itemOpen, false);
            const bool cellTagAsRead = std::exchange(m_cellTagAsRead, tagAsRead);
            const int numbered = m_openNumbered;
            m_openNumbered = 0;
            m_listParaStyle = tagAsRead ? alignedByCell(c) : 0;
            writeItems(c.items);
            closeLists();
            closeBlocksFrom(0);
            m_lists.swap(lists);
            m_blocks.swap(blocks);
            m_leafHasText = leafHasText;
            m_itemOpen = itemOpen;
            m_cellTagAsRead = cellTagAsRead;
            m_openNumbered = numbered;
            m_out += QStringLiteral("</") + cellTag + QLatin1Char('>');
        }
        m_out += QStringLiteral("</tr\n>");
        if (!groupsAsRead && r == headingRows - 1)
            m_out += QStringLiteral("</thead\n>");
    }
    if (!openGroup.isEmpty())
        m_out += QStringLiteral("</") + keptHtmlTag(openGroup) + QStringLiteral("\n>");
    m_listParaStyle = saved;
    writeComments(commentsOfCells(t, -1), {CommentSlot::TableEnd});
    m_out += QStringLiteral("</table\n>");
    writeComments(item.htmlInline, {CommentSlot::AfterTable});
}

// An empty cell of a page: its one paragraph is the reader's (an empty
// paragraph holds no text style to tell), with no text.
bool PageWriter::emptyPageCell(const RichCell &c)
{
    if (c.items.size() != 1)
        return false;
    const RichItem &only = c.items.front();
    return only.isText() && only.text.isEmpty() && hasPageParaStyle(only) && !only.checkpoint
           && only.htmlBlocks.isEmpty() && only.htmlInline.isEmpty();
}

// The paragraph style that a cell written with its tag as read gives its
// text outside paragraphs (by its alignment): that of its paragraphs with
// the page's style, which the cell's tag aligned.
int PageWriter::alignedByCell(const RichCell &c)
{
    for (const RichItem &item : c.items)
        if (item.newParagraph && item.style != RichItemStyle::ListMarker && hasPageParaStyle(item))
            return item.paraStyle;
    return 0;
}

// The editor's own start tag of a cell.
void PageWriter::writeCellTag(const RichCell &c, const RichTable &t, const QString &cellTag, int shownVAlign)
{
    m_out += QLatin1Char('<') + cellTag;
    if (c.columnSpan > 1)
        m_out += QStringLiteral(" colspan=%1").arg(c.columnSpan);
    if (c.rowSpan > 1)
        m_out += QStringLiteral(" rowspan=%1").arg(c.rowSpan);
    // Cells read as "middle" unless told otherwise.
    if (c.vAlign != shownVAlign)
        m_out += c.vAlign == RichCellAlign::Bottom   ? QStringLiteral(" valign=bottom")
                 : c.vAlign == RichCellAlign::Middle ? QStringLiteral(" valign=middle")
                                                     : QStringLiteral(" valign=top");
    // A cell without a colour of its own shows the table's.
    if (c.color != clNone)
        m_out += QStringLiteral(" bgcolor=\"%1\"").arg(HtmlWriter::colorText(c.color));
    if (c.borderColor != clNone)
        m_out += QStringLiteral(" bordercolor=\"%1\"").arg(HtmlWriter::colorText(c.borderColor));
    m_out += widthAttribute(c.bestWidth);
    if (c.bestHeight > 0)
        m_out += QStringLiteral(" height=%1").arg(c.bestHeight);
    if (c.background)
        m_out += QStringLiteral(" background=\"") + pictureSource(*c.background) + QLatin1Char('"');
    if (t.cellBorderWidth >= 0)
        m_out += QStringLiteral(" style=\"") + cellBorderStyle(t.cellBorderWidth, c.visibleBorders)
                 + QLatin1Char('"');
    m_out += headerCellAttributes(c.htmlHeader, t.cellBorderWidth >= 0);
    m_out += QLatin1Char('>');
}

size_t PageWriter::paragraphEnd(const RichItemList &items, size_t from)
{
    size_t end = from + 1;
    while (end < items.size() && !items[end].newParagraph && items[end].style != RichItemStyle::Table
           && items[end].style != RichItemStyle::BreakLine)
        ++end;
    return end;
}

size_t PageWriter::captionEnd(const RichItemList &items, size_t from) const
{
    if (m_captionStyle < 0)
        return from;
    size_t at = from;
    while (at < items.size() && items[at].style != RichItemStyle::Table) {
        const RichItem &first = items[at];
        if (first.paraStyle != m_captionStyle || first.style == RichItemStyle::ListMarker
            || first.style == RichItemStyle::BreakLine)
            return from;
        at = paragraphEnd(items, at);
    }
    return at < items.size() ? at : from;
}

void PageWriter::writeItems(const RichItemList &items)
{
    size_t i = 0;
    while (i < items.size()) {
        const RichItem &item = items[i];
        if (item.style == RichItemStyle::Table || item.style == RichItemStyle::BreakLine) {
            endEmptyLine();
            // A table or line may be a further block of a list item.
            if (!continuesListItem(item))
                closeLists();
            setLeadingAnchors(items, i, i + 1);
            m_blockComments = commentsOf(items, i, i + 1);
            if (item.style == RichItemStyle::Table) {
                openBlocks(item.htmlBlocks, 0, StyleSet::MaxListLevels);
                writeTable(item);
            } else if (hasPageShape(item)) {
                // A page's line in the blocks it stood in.
                openBlocks(item.htmlBlocks, 0, StyleSet::MaxListLevels);
                writeCommentsOnLineOfEnd(m_blockComments, {CommentSlot::BeforeBlock, CommentSlot::BeforeKeptBlock});
                writeBreakLine(item);
            } else {
                closeBlocksFrom(0);
                setContainerParaStyle(item.paraStyle);
                writeCommentsOnLineOfEnd(m_blockComments, {CommentSlot::BeforeBlock, CommentSlot::BeforeKeptBlock});
                writeBreakLine(item);
            }
            m_leafHasText = false; // text after it is no further line of the text before
            ++i;
            continue;
        }
        size_t end = paragraphEnd(items, i);
        m_blockComments = commentsOf(items, i, end);
        // Anchors held in front of a table open the blocks it stands in.
        if (end < items.size() && items[end].style == RichItemStyle::Table && anchorsBeforeTable(items, i, end))
            for (const QString &entry : commentsOf(items, end, end + 1))
                if (keptCommentSlot(entry) == CommentSlot::BeforeKeptBlock)
                    m_blockComments << entry;
        setLeadingAnchors(items, i, end);
        if (const size_t table = captionEnd(items, i); table > i) {
            // The caption's paragraphs go inside the table they stand in front of.
            endEmptyLine();
            closeLists();
            openBlocks(items[table].htmlBlocks, 0, StyleSet::MaxListLevels);
            writeTable(items[table], items, i, table);
            for (size_t caption = i; caption < table; caption = paragraphEnd(items, caption))
                commentsAfterKeptBlocks(items, caption, paragraphEnd(items, caption));
            m_leafHasText = false;
            i = table + 1;
            continue;
        }
        // The table's own anchor goes on it as its id; a paragraph the
        // reader made only to hold it is none of the page's.
        m_tableAnchor = anchorOfTableAfter(items, i, end);
        if (m_tableAnchor && end == i + 1 && m_blockComments.isEmpty()) {
            i = end;
            continue;
        }
        if (item.style == RichItemStyle::ListMarker) {
            endEmptyLine();
            writeListItem(items, i, end);
        } else if (!writeTextInList(items, i, end)) {
            if (!continuesListItem(item))
                closeLists();
            if (!writeKeptParagraph(items, i, end)) {
                closeBlocksInside(int(m_lists.size()));
                if (m_lists.empty())
                    closeBlocksFrom(0);
                writeParagraph(items, i, end);
                m_listParaStyle = 0;
                m_leafHasText = false;
            }
        }
        commentsAfterKeptBlocks(items, i, end);
        i = end;
    }
    endEmptyLine();
    closeLists();
    closeBlocksFrom(0);
}

QString PageWriter::editorHead(QStringView body) const
{
    // The classes the writer gives text and paragraphs ("<span class=rvts5>",
    // "<p class=rvps0>", "<a class=rvts4"): a page of another program whose
    // text all keeps the page's own look names none, and gets neither the
    // style sheet nor style rules that would cover its own.
    // The stand-ins of the parts a save puts back (scripts, comments, forms)
    // are no text of the page, nor is the paragraph a part standing between
    // blocks stands in (the save takes that away).
    static const QRegularExpression editorClass([] {
        QStringList kinds{HtmlPageFile::CommentPartKind};
        for (const HtmlPageFile::KeptPartKind &kind : HtmlPageFile::keptPartKinds())
            kinds << kind.name;
        return QStringLiteral("<(?:span|p|a) class=rv(ts|ps)(\\d+)(?!\\d)(?! href=\"http://(?:kept|weird)_)"
                              "(?!><a class=rvts\\d+ href=\"http://kept_\\d+\">(?:")
               + kinds.join(QLatin1Char('|')) + QStringLiteral(")-\\d+</a></p>\n)");
    }());
    bool named = false;
    bool pageStyles = false;
    for (auto it = editorClass.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        named = true;
        const int number = m.capturedView(2).toInt();
        if (number >= (m.capturedView(1) == QLatin1String("ts") ? PageTextStyles::From : PageTextStyles::ParagraphsFrom))
            pageStyles = true;
    }
    QString head;
    if (named)
        head += QStringLiteral("\n<link type=\"text/css\" href=\"rvf.css\" rel=\"stylesheet\">");
    if (pageStyles) {
        const int textFrom = std::min(PageTextStyles::From, int(m_styles.textStyles.size()));
        const int paraFrom = std::min(PageTextStyles::ParagraphsFrom, int(m_styles.paraStyles.size()));
        head += QStringLiteral("\n<style type=\"text/css\">\n");
        for (int i = textFrom; i < int(m_styles.textStyles.size()); ++i)
            head += pageStyleRule(i, m_styles.textStyles[i]) + QLatin1Char('\n');
        for (int i = paraFrom; i < int(m_styles.paraStyles.size()); ++i)
            head += QStringLiteral(".rvps%1 { ").arg(i) + paraStyleDeclarations(m_styles.paraStyles[i]).join(QLatin1Char(' '))
                    + QStringLiteral(" }\n");
        head += QStringLiteral("</style>");
    }
    return head;
}

QString PageWriter::bodyAttributes(const RichItemList &items)
{
    static const QRegularExpression idAttribute(QStringLiteral("\\s+id\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString attributes = m_options.bodyAttributes;
    const QRegularExpressionMatch m = idAttribute.match(attributes);
    if (!m.hasMatch())
        return attributes;
    HtmlTokenizer tag(QStringLiteral("<body") + attributes + QLatin1Char('>'));
    tag.next();
    const QString id = tag.attribute(QStringLiteral("id"));
    if (!items.empty())
        setLeadingAnchors(items, 0, paragraphEnd(items, 0));
    if (!m_leadingAnchors.empty() && m_leadingAnchors.front()->checkpoint->name == id) {
        m_anchorsOnElements.insert(m_leadingAnchors.front());
        return attributes;
    }
    attributes.remove(m.capturedStart(), m.capturedLength());
    return attributes;
}

QString PageWriter::page(const RichItemList &items)
{
    // Room for the whole page at once: growing a page of megabytes step by
    // step would copy it again and again.
    qsizetype estimate = 4096;
    forEachRichItem(items, [&](const RichItem &item, int) {
        estimate += item.text.size() + item.tag.size() + 40;
        return true;
    });
    m_out.reserve(estimate + estimate / 4);
    m_out += m_options.xmlDeclaration;
    if (!m_options.doctype.isEmpty())
        m_out += m_options.doctype + QLatin1Char('\n');
    m_out += QStringLiteral("<html");
    m_out += m_options.htmlAttributes;
    m_out += QStringLiteral("><head><title>");
    QString title = m_options.title;
    title.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    title.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    title.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    m_out += title;
    m_out += QStringLiteral("</title>\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    // The editor's style sheet and the page's own text and paragraph styles
    // go in where the body names them (written below, once the body is known).
    const qsizetype editorLook = m_out.size();
    m_out += QStringLiteral("\n<meta name=\"vscrollpos\" content=\"%1\" />").arg(m_options.scrollPosition);
    m_out += QStringLiteral("\n<meta name=\"spellcheck\" content=\"%1\" />").arg(m_options.spellLanguage);
    if (!m_options.headExtras.isEmpty())
        m_out += QLatin1Char('\n') + m_options.headExtras;
    m_out += QStringLiteral("\n</head>\n<body") + bodyAttributes(items) + QStringLiteral(">\n");
    const qsizetype body = m_out.size();
    writeItems(items);
    m_out += QStringLiteral("</body></html>\n");
    m_out.insert(editorLook, editorHead(QStringView(m_out).mid(body)));
    return m_out;
}

} // namespace

QString HtmlWriter::write(const RichItemList &items, const StyleSet &styles, const HtmlWriteOptions &options)
{
    PageWriter writer(styles, options);
    return writer.page(items);
}

QString HtmlWriter::colorText(BgrColor color)
{
    if (color == clWindowText || color == clNone)
        return QStringLiteral("#000000");
    if (color == clWindow)
        return QStringLiteral("#ffffff");
    const QColor c = bgrToQColor(color);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

QString HtmlWriter::relativeTarget(const QString &target, const QString &pagePath)
{
    if (target.isEmpty() || pagePath.isEmpty() || !target.startsWith(QLatin1Char('/')))
        return target;
    // Names the reader completed with the page's folder lose just that
    // folder, so that they read back as they were ("./images/a.png").
    const QString folder = QFileInfo(pagePath).absolutePath() + QLatin1Char('/');
    if (target.startsWith(folder))
        return target.mid(folder.size());
    QString link;
    makeRelativeLink(target, pagePath, link);
    return link;
}

QString HtmlWriter::styleSheet(const StyleSet &styles, int styleSetNumber)
{
    QString css;
    // The page's own styles are in its head, where no other page's save
    // reaches them.
    const int textStyles = std::min(PageTextStyles::From, int(styles.textStyles.size()));
    const int paraStyles = std::min(PageTextStyles::ParagraphsFrom, int(styles.paraStyles.size()));
    css += QStringLiteral("/* Font Style */\n");
    for (int i = 0; i < textStyles; ++i) {
        const TextStyle &t = styles.textStyles[i];
        const FontInfo &f = t.font;
        css += t.jump ? QStringLiteral("a.rvts%1, span.rvts%1\n{\n").arg(i) : QStringLiteral("span.rvts%1\n{\n").arg(i);
        css += QStringLiteral(" font-size: %1pt;\n font-family: '%2';\n").arg(f.size).arg(f.name);
        if (f.bold)
            css += QStringLiteral(" font-weight: bold;\n");
        if (f.italic)
            css += QStringLiteral(" font-style: italic;\n");
        css += QStringLiteral(" color: %1;\n").arg(colorText(f.color));
        QStringList decoration;
        if (f.underline)
            decoration << QStringLiteral("underline");
        if (f.strikeOut)
            decoration << QStringLiteral("line-through");
        if (t.overline)
            decoration << QStringLiteral("overline");
        if (!decoration.isEmpty())
            css += QStringLiteral(" text-decoration: %1;\n").arg(decoration.join(QLatin1Char(' ')));
        if (t.backColor != clNone)
            css += QStringLiteral(" background-color: %1;\n").arg(colorText(t.backColor));
        if (t.vAlign == 1)
            css += QStringLiteral(" vertical-align: sub;\n");
        else if (t.vAlign == 2)
            css += QStringLiteral(" vertical-align: super;\n");
        css += QStringLiteral("}\n");
        if (t.jump)
            css += QStringLiteral("a.rvts%1:hover { color: %2; }\n").arg(i).arg(colorText(f.color));
    }
    css += QStringLiteral("/* Paragraph Style */\n");
    for (int i = 0; i < paraStyles; ++i) {
        css += QStringLiteral(".rvps%1\n{\n").arg(i);
        for (const QString &declaration : paraStyleDeclarations(styles.paraStyles[i]))
            css += QLatin1Char(' ') + declaration + QLatin1Char('\n');
        css += QStringLiteral("}\n");
    }
    css += QStringLiteral("STYLESET{set: %1;}\n").arg(styleSetNumber);
    QString body;
    if (styles.backgroundColor != clNone)
        body = colorText(styles.backgroundColor);
    css += QStringLiteral("BODY{background-color: %1;}\n").arg(body);
    return css;
}

std::vector<TextStyle> PageTextStyles::read(const QString &page, int from)
{
    std::vector<TextStyle> styles;
    // Only the head: the rules stand before the body.
    qsizetype end = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (end < 0)
        end = std::min<qsizetype>(page.size(), 1 << 20);
    static const QRegularExpression rule(QStringLiteral(
        "^(a\\.rvts\\d+, )?span\\.rvts(\\d+) \\{ font-family: '([^']*)'; font-size: (\\d+)pt; "
        "color: #([0-9a-f]{6});( font-weight: bold;)?( font-style: italic;)?"
        "(?: text-decoration: ([a-z -]+);)?(?: background-color: #([0-9a-f]{6});)?"
        "(?: vertical-align: (sub|super);)? \\}$"), QRegularExpression::MultilineOption);
    auto it = rule.globalMatch(QStringView(page).left(end));
    while (it.hasNext() && int(styles.size()) < StyleSet::MaxTextStyles) {
        const QRegularExpressionMatch m = it.next();
        const int number = m.captured(2).toInt();
        if (number < from + int(styles.size()))
            continue; // the window's own style of that number rules
        if (number != from + int(styles.size()))
            break;
        TextStyle t;
        t.jump = !m.captured(1).isEmpty();
        t.font.name = m.captured(3);
        t.font.size = std::clamp(m.captured(4).toInt(), 1, 1000);
        t.font.color = shownColor(cssColor(QString(QLatin1Char('#') + m.captured(5))).rgba);
        t.font.bold = !m.captured(6).isEmpty();
        t.font.italic = !m.captured(7).isEmpty();
        t.font.underline = m.captured(8).contains(QLatin1String("underline"));
        t.font.strikeOut = m.captured(8).contains(QLatin1String("line-through"));
        t.overline = m.captured(8).contains(QLatin1String("overline"));
        if (!m.captured(9).isEmpty())
            t.backColor = shownColor(cssColor(QString(QLatin1Char('#') + m.captured(9))).rgba);
        if (!m.captured(10).isEmpty())
            t.vAlign = m.captured(10) == QLatin1String("sub") ? 1 : 2;
        t.name = QStringLiteral("%1 %2").arg(t.font.name).arg(t.font.size);
        styles.push_back(t);
    }
    return styles;
}

} // namespace zorvo
