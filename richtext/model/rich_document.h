#pragma once
// A rich-text document: a QTextDocument (what an editor view shows and edits)
// that answers the item model of rich_item.h. Item n is counted at the top
// level: text runs of one style and tag, pictures, break lines, list markers
// and whole tables; the items inside a table's cells are reached through the
// table item (RichItem::table) or forEachRichItem.
//
// How items live in the QTextDocument (for views and later tools):
//   - text: fragments whose char format carries TextStyleProperty (int) and
//     TagProperty (string); links also get Qt's anchor href (the target);
//   - paragraphs: blocks with ParaStyleProperty; page breaks as Qt's
//     PageBreak_AlwaysBefore; a break line is an empty block with
//     BreakLineProperty (and Qt's horizontal-rule width);
//   - pictures: QTextImageFormat whose name is a key of the picture registry
//     (pictureFor), also added as the document's image resource;
//   - checkpoints: an object character of type CheckpointObjectType with the
//     name and tag properties, placed before the item it belongs to;
//   - list markers: a text fragment with ListStyleProperty, holding the shown
//     marker ("•\t", "3.\t"); Qt 6.4 lists cannot start at a given number, so
//     the document numbers its lists itself (renumberLists);
//   - HTML elements the editor has no item for (RichItem::htmlBlocks and
//     htmlInline): HtmlBlocksProperty of the block or table format,
//     HtmlInlineProperty of the text or picture, a page's break in front
//     of a run in HtmlBreakProperty, the look the page gave
//     them in HtmlReadStyleProperty and HtmlReadParaStyleProperty; what an RTF file gave a
//     marker or a text beside what the editor shows: RtfListTextProperty,
//     RtfFieldInstructionProperty;
//   - RTF words kept with a text or a paragraph (RichItem::rtfTextWords,
//     rtfParaWords): RtfTextWordsProperty of the text's format,
//     RtfParaWordsProperty of the block format; what they show (the
//     background, the kind of underline, tab stops, shading) is set in
//     Qt's own formats too. A block made by Enter copies its paragraph's;
//     text typed in a run continues it;
//   - tables: QTextTable; blocks Qt keeps around a table that hold no item
//     carry GapBlockProperty and are not items. What Qt can show of a table
//     (spacing, border colour, width, alignment, backgrounds, cell alignment
//     and column widths) is also set in Qt's own formats; the Table*/Cell*
//     properties keep the values themselves, background pictures as keys
//     of the picture registry.
// Document properties are a list of lines; line 1 holds the style-set number.
#include <QSet>
#include <QStringList>
#include <QTextFormat>
#include <functional>
#include <map>
#include <memory>

#include "platform/text_document.h"
#include "richtext/model/rich_item.h"
#include "richtext/model/rtf_document_groups.h"
#include "richtext/model/style_sets.h"

// What an HTML page keeps beside its items: read and written by the HTML
// page code, shown by the editor window.
class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextFrame;
class QTextTable;

namespace zorvo {

struct HtmlPageState {
    QString title;
    int scrollPosition = 0;   // vertical, in scroll steps
    int spellLanguage = 0;    // 0 = none
    int styleSetNumber = 0;   // from the folder's "rvf.css"; 0 = not named there
    int scriptCount = 0;      // blocks cut out of the page on loading
    QStringList scriptBlocks; // their texts, block n at n - 1
    // The page script file as it stood when the page was read or last
    // saved: its path and a digest of its bytes (empty: there was none). A
    // script file that differs from that was edited, and its blocks go into
    // the page on the next save.
    QString scriptFile;
    QByteArray scriptFileDigest;
    QString anchor;           // the checkpoint to show after opening ("" = none)
    // Link targets and picture names read from the site's root
    // ("/license.html"), written back as they were read.
    QSet<QString> rootRelativeNames;
    // What the editor does not show but the page holds, written back as it
    // was read: the parts of the body cut out on loading (comments, forms,
    // inline SVG and MathML, iframes, noscript; part n at n - 1), the head's
    // own elements (meta, style sheet links and style elements, base,
    // comments) and the attributes of the html and body elements ("lang",
    // "dir", the body's colours ...).
    QStringList keptParts;
    QString headExtras;
    QString htmlAttributes;
    QString bodyAttributes;
    // The page's document type declaration as it was read ("" when it had
    // none): a browser draws a page by the mode it chooses, so a page
    // written in another mode would look different.
    QString doctype = editorDoctype();
    // The XML declaration the page started with, with the blanks after it,
    // exactly as read ("" when none): written back in front of the
    // document type declaration.
    QString xmlDeclaration;
    // The page colour as it was read: the body's attributes carry it while
    // the document's background stays this colour.
    BgrColor pageColor = clWindow;
};


// Told how far a long load has come (`done` of `total`); false asks it to stop.
using LoadProgress = std::function<bool(qint64 done, qint64 total)>;

class RichDocument
{
public:
    enum Property {
        TextStyleProperty = QTextFormat::UserProperty + 1,
        TagProperty,
        ParaStyleProperty,
        GapBlockProperty,
        BreakLineProperty,
        LineColorProperty,
        LineWidthProperty,
        ListStyleProperty,
        ListLevelProperty,
        ListStartProperty,
        PictureKeyProperty,
        PictureStyleProperty,
        CheckpointNameProperty,
        CheckpointTagProperty,
        CellColorProperty,
        TableColorProperty,
        TableSpacingProperty,
        TableBorderColorProperty,
        TableWidthProperty,
        TableBackgroundProperty, // picture registry key
        TableParaStyleProperty,
        CellVAlignProperty,
        CellWidthProperty,
        CellHeightProperty,
        CellBorderColorProperty,
        CellBackgroundProperty, // picture registry key
        TableCellBorderWidthProperty,
        CellBordersProperty, // RichCellBorder flags
        // A paragraph that is a further block of a list item (its block
        // format also holds the item's ListStyleProperty and ListLevelProperty).
        ListItemBlockProperty,
        CellWidthTwipsProperty,
        TableLeftTwipsProperty,
        // Words of an RTF file kept with a table's rows and cells (see
        // RichTable::rtfRowWords, RichCell::rtfBorders and rtfWords). A
        // row's words and edges are held by each cell that starts in that
        // row (its words, "|" and its edges), so that they go wherever the
        // row goes: deleted, inserted beside, moved or copied with it.
        CellRtfRowProperty,
        CellRtfBordersProperty,
        CellRtfWordsProperty,
        // The HTML elements of RichItem::htmlBlocks (block formats and
        // tables) and RichItem::htmlInline (text and pictures), one a line.
        HtmlBlocksProperty,
        HtmlInlineProperty,
        // What an RTF file gave beside a list marker and a text: the
        // marker's text for readers without lists (RichItem::rtfListText,
        // dropped when the marker's text changes) and the instruction of
        // the field the text was the result of (RichItem::rtfFieldInstruction).
        RtfListTextProperty,
        RtfFieldInstructionProperty,
        // The RTF words of RichItem::rtfTextWords (text) and rtfParaWords
        // (block formats), as Latin-1 strings.
        RtfTextWordsProperty,
        RtfParaWordsProperty,
        // RichItem::htmlReadStyle (text) and htmlReadParaStyle (block formats).
        HtmlReadStyleProperty,
        HtmlReadParaStyleProperty,
        // What an HTML page gave a table and its cells beside what they
        // show: a header cell's element (RichCell::htmlHeader), the
        // table's column tags and its columns then (RichTable::htmlColumns,
        // htmlColumnsOf).
        CellHtmlHeaderProperty,
        TableHtmlColumnsProperty,
        TableHtmlColumnsOfProperty,
        // The start tags an HTML page gave a table and its cells, and what
        // they showed of them then (RichTable::htmlTag, htmlLook;
        // RichCell::htmlTag, htmlLook). A row's tag (RichTable::htmlRows)
        // is held by each cell that starts in that row, as the kept RTF
        // rows are, so that it goes wherever the row goes.
        TableHtmlTagProperty,
        TableHtmlLookProperty,
        CellHtmlTagProperty,
        CellHtmlLookProperty,
        CellHtmlRowProperty,
        // The kept row group of a row (RichTable::htmlRowGroups), held like
        // the row's tag; and a table's kept "caption" tag (htmlCaption).
        CellHtmlRowGroupProperty,
        TableHtmlCaptionProperty,
        // What an HTML page gave a list marker (its char format) and a
        // break line (its block format) beside what they show
        // (RichItem::htmlElement, htmlList, htmlReadShape).
        HtmlElementProperty,
        HtmlListProperty,
        HtmlReadShapeProperty,
        // White space in front of a page's list item (RichItem::htmlBlankBefore).
        HtmlBlankBeforeItemProperty,
        // A paragraph that stands for an empty element of a page (its block
        // format; RichItem::htmlEmptyElement), and the empty element an
        // anchor was read from (its char format; RichCheckpoint::htmlElement),
        // and the blocks that held that anchor (RichCheckpoint::htmlBlocksOpen).
        HtmlEmptyElementProperty,
        CheckpointHtmlElementProperty,
        CheckpointHtmlBlocksOpenProperty,
        // Text a page wrote directly in a list (its block format;
        // RichItem::htmlInList).
        HtmlInListProperty,
        // A page's break in front of a text run (RichItem::htmlBreak).
        HtmlBreakProperty,
        // A page's break after the last run of a line (RichItem::htmlBreakAfter).
        HtmlBreakAfterProperty,
        // A zero-width blank that stands for an empty inline element of a
        // page (RichItem::htmlEmptyInline).
        HtmlEmptyInlineProperty,
        // A page's text run with its blanks as written, and its text as read
        // (RichItem::htmlSourceText, htmlSourceTextRead).
        HtmlSourceTextProperty,
        HtmlSourceTextReadProperty,
        // Blanks of a page's line around a run, or on an empty line (its
        // block's char format), with the text as read (RichItem::
        // htmlBlanksBefore, htmlBlanksAfter, htmlBlanksRead).
        HtmlBlanksBeforeProperty,
        HtmlBlanksAfterProperty,
        HtmlBlanksReadProperty,
    };
    static constexpr int CheckpointObjectType = QTextFormat::UserObject + 1;

    RichDocument();
    ~RichDocument();
    RichDocument(const RichDocument &) = delete;
    RichDocument &operator=(const RichDocument &) = delete;

    QTextDocument *textDocument() const { return m_doc.get(); }

    // The look of text and paragraph styles; setting it reformats the document.
    // With `progress`, it is told how far the reformatting has come (in
    // characters); false when it asked to stop (the document is then
    // reformatted only in part).
    bool setStyleSet(const StyleSet &set, const LoadProgress &progress = {});
    const StyleSet &styleSet() const { return m_styles; }

    void clear(); // no items, no properties, no pictures

    // Top-level items (a snapshot of the document).
    RichItemList items() const;
    int itemCount() const;
    RichItem item(int index) const; // an empty text item when out of range
    // Replaces the whole content with `items`. With `progress`, it is told how
    // many top-level items are written; false when it asked to stop (the
    // document then holds the items written so far).
    bool setItems(const RichItemList &items, const LoadProgress &progress = {});
    // Items first .. last (inclusive, clamped) as a list of their own; the
    // first copied item always starts a paragraph.
    RichItemList copyItems(int first, int last) const;
    // Appends items (the first starts a new paragraph) or a whole document.
    void appendItems(const RichItemList &items);
    void appendDocument(const RichDocument &other);
    // Inserts items at a cursor of this document (the Insert File command):
    // they stand in paragraphs of their own.
    void insertItems(QTextCursor &cursor, const RichItemList &items);
    // Pastes items at a cursor of this document (in place of its
    // selection) as a word processor pastes: only the paragraph ends the
    // items hold (an item after the first that starts a paragraph) make
    // paragraphs. The first paragraph pasted continues the cursor's
    // paragraph and the last one runs on into the rest of it; those two keep
    // the cursor paragraph's format, paragraphs pasted whole keep their own.
    // A list item, a break line or a table stands in a paragraph of its own.
    void pasteItems(QTextCursor &cursor, const RichItemList &items);
    // Puts the selection of a cursor (of another document) into this empty
    // document, as a copy takes it: rows copied out of a table are heading
    // rows where they were heading rows there (Qt gives the copy the
    // table's count of heading rows whichever rows it holds).
    void takeSelection(const QTextCursor &selection);

    // The document's identity in this program: renewed whenever its content
    // is replaced (clear, setItems), so that words kept from the file it
    // was read from are carried only within it.
    quint64 identity() const { return m_identity; }
    // Items from another document (`from`: the style set they were written
    // with) in this document's styles, as they look: each text and
    // paragraph style becomes the one of this set that looks the same, else
    // one added to this set while it has room (styles added at the end touch
    // no text of the document), else the closest. Words kept from another
    // file (RichItem::rtfTextWords, rtfParaWords) are not carried.
    RichItemList adoptItems(const RichItemList &items, const StyleSet &from);
    // Items as another document is to take them: without the RTF words kept
    // from this one's file; a text whose words give it a background gets a
    // style of `styles` with that background instead (added while the set
    // has room), so that it keeps its look.
    static RichItemList withoutRtfWords(const RichItemList &items, StyleSet &styles);

    // The kept RTF row of a table's row (see CellRtfRowProperty): that of
    // the first cell starting in it that has one (empty: none), and giving
    // one to every cell that starts in it (an empty one takes it away).
    static QByteArray rtfRowOf(const QTextTable *table, int row);
    static void setRtfRowOf(QTextTable *table, int row, const QByteArray &rtfRow);
    // The same for the kept HTML tag of a table's row (CellHtmlRowProperty).
    static QString htmlRowOf(const QTextTable *table, int row);
    static void setHtmlRowOf(QTextTable *table, int row, const QString &htmlRow);
    // And for the kept row group of a table's row (CellHtmlRowGroupProperty).
    static QString htmlRowGroupOf(const QTextTable *table, int row);
    static void setHtmlRowGroupOf(QTextTable *table, int row, const QString &group);
    // All a row keeps of the file it came from, moved together when rows
    // are deleted, inserted or split (an empty part takes that part away).
    struct KeptRow {
        QByteArray rtf;
        QString html;
        QString group;
    };
    static KeptRow keptRowOf(const QTextTable *table, int row);
    static void setKeptRowOf(QTextTable *table, int row, const KeptRow &kept);

    // A table of the document as an item (its cells with their items).
    RichItem tableItem(QTextTable *table) const;
    // Gives a table of the document the table-level values of `look` and
    // its cells the looks of `look`'s cells at the same places (colour,
    // alignment, widths, borders); the content and the spans stay.
    void setTableLook(QTextTable *table, const RichTable &look);

    // The first QTextDocument position of top-level item `index` (-1 when out
    // of range): for putting the caret at an item.
    int itemPosition(int index) const;

    QStringList properties() const { return m_properties; }
    void setProperties(const QStringList &lines) { m_properties = lines; }
    // Line 1 of the properties := the style-set number (added when missing).
    void setStyleSetNumberProperty(int number);

    // The picture registry: every picture of the document by its key.
    std::shared_ptr<const RichPicture> pictureFor(const QString &key) const;
    QString addPicture(const std::shared_ptr<const RichPicture> &picture);

    // Checkpoints are drawn as a small marker while shown (a view's option).
    void setCheckpointsShown(bool shown);
    bool checkpointsShown() const { return m_checkpointsShown; }

    // Recomputes the shown text of every numbered list marker.
    void renumberLists();

    // The list marker a paragraph starts with (after any anchors): the first
    // fragment in a marker's format up to and including the marker's tab
    // (all of it when it holds no tab). Text after that tab in the same
    // format is the item's text, however it came there: Qt joins text typed
    // after the marker into the marker's fragment.
    struct MarkerSpan {
        int from = -1; // document positions; from < 0: no marker
        int to = -1;
        QTextCharFormat format;
        bool isValid() const { return from >= 0; }
    };
    static MarkerSpan listMarker(const QTextBlock &block);
    // Typing into a list item: a selection that begins in the marker is
    // removed, a caret before or inside the marker goes after it, and the
    // cursor types in the item's text format where it would take the
    // marker's. False when the cursor and the document were left as they were.
    bool prepareTyping(QTextCursor &cursor) const;
    // Enter in a list item: the paragraph is split at the cursor (its
    // selection removed first) and the new paragraph starts with a marker of
    // the same list and level. False, doing nothing, outside a list item.
    // On an empty item (nothing after its marker) Enter ends the list: the
    // item becomes a plain paragraph. After the end of an item's text that
    // is a page's heading ("<li><h3>"), the new item is normal text outside
    // the heading.
    // At the start of an item's text (anchors before it are its own) the
    // new empty item goes in front, and the item moves down whole. An item
    // that holds only anchors keeps them: the new item goes after it.
    bool splitListItem(QTextCursor &cursor);
    // The marker of an item Enter makes from one with `format`: the same
    // list and level, numbered on, without the other's id or number.
    static QTextCharFormat newItemMarkerFormat(const QTextCharFormat &format);
    // Enter in a paragraph of a page's heading (kept as RichItem::htmlBlocks)
    // as a word processor answers it, the caret ending where typing goes on
    // (its selection is removed first): at the end of the heading's text the
    // new paragraph is normal text outside the heading (in the elements
    // around it); at its start an empty normal paragraph goes in front and
    // the heading, with its anchors (its id), moves down whole; inside its
    // text the heading becomes two of its level, the anchors staying where
    // they stood, the second part an element of its own. False, doing
    // nothing, outside a heading: Enter in preformatted text goes on in it
    // (splitPreformattedLine), in a quotation or a definition list in that
    // element, as Qt's own Enter does.
    // A paragraph that is a page's empty element (RichItem::htmlEmptyElement)
    // is answered as a heading.
    bool splitKeptHeading(QTextCursor &cursor);
    // Enter in a paragraph of a page that keeps its own "p" (its class and
    // look): the text after the caret, and the lines of that "p" after it,
    // form a new paragraph element like it, so that a saved page holds two
    // paragraphs where the page had one; at the start of its text the new
    // one goes in front, and the paragraph moves down whole with its
    // anchors (its id). False, doing nothing, elsewhere.
    bool splitKeptParagraph(QTextCursor &cursor);
    // Enter in a page's preformatted text ("pre", the innermost of the
    // paragraph's kept blocks): a new line of that text at the caret (its
    // selection removed first), in the same elements, also on an empty
    // line, where Qt's own Enter would turn the line into a plain paragraph
    // and a saved page would hold two "pre" around it. False, doing
    // nothing, elsewhere.
    bool splitPreformattedLine(QTextCursor &cursor);
    // The char format of normal text (TextStyleRole::Normal).
    QTextCharFormat normalTextFormat() const;
    // The page elements a block or table format keeps it in
    // (HtmlBlocksProperty: RichItem::htmlBlocks), and setting them.
    static QStringList keptBlocks(const QTextFormat &format);
    static void setKeptBlocks(QTextFormat &format, const QStringList &chain);
    // Backspace and Delete where they would take part of a list marker or
    // join a marker into the paragraph before (the screen and a saved page
    // then disagree), as a word processor does: Backspace with the caret at
    // the start of an item or in or right after its marker joins the item's
    // text to the paragraph before (the first paragraph only loses its
    // marker); Delete in a marker takes the marker off, the paragraph becomes
    // a plain one; Delete at the end of a paragraph that a list item follows
    // joins that item's text to it; a selection that ends in or right before a
    // marker takes the whole marker. False, doing nothing, where Qt's own
    // deleting keeps the markers whole.
    bool deleteInList(QTextCursor &cursor, bool backward);
    // Backspace at the start of the paragraph after a page's empty element
    // (RichItem::htmlEmptyElement) and Delete on that element's empty line:
    // the element's line goes and the paragraph after it keeps its own
    // elements, the anchors of the element (its id) in front of its text, as
    // a word processor takes an empty line away. False, doing nothing,
    // elsewhere (Qt's own joining would put that text into the element).
    bool joinEmptyElement(QTextCursor &cursor, bool backward);

    // The format of the plain-text file the document was read from (encoding,
    // line ends, whether its encoding was only guessed); a ".txt" save writes
    // it back (new documents: UTF-8 and "\n").
    const TextFileFormat &textFileFormat() const { return m_textFormat; }
    void setTextFileFormat(const TextFileFormat &format) { m_textFormat = format; }

    QString toPlainText() const { return richItemsPlainText(items()); }

    HtmlPageState &htmlPage() { return m_htmlPage; }
    const HtmlPageState &htmlPage() const { return m_htmlPage; }

    // What the RTF file the document was read from holds at the document
    // level beyond what it shows (empty for every other document); an RTF
    // save writes it back.
    RtfDocumentGroups &rtfGroups() { return m_rtfGroups; }
    const RtfDocumentGroups &rtfGroups() const { return m_rtfGroups; }

    // Qt's table layout costs grow steeply with every level of nesting (a
    // page of 16 levels takes seconds, 20 never ends): tables deeper than
    // this are written flattened, their cells' contents as paragraphs of
    // the enclosing cell.
    static constexpr int MaxShownTableNesting = 8;
    // Set by the window while a long file is read into the document: the
    // file readers report to it and stop when it says so.
    void setLoadProgress(LoadProgress progress) { m_loadProgress = std::move(progress); }
    const LoadProgress &loadProgress() const { return m_loadProgress; }

    // Tables written flattened since the document was last set.
    int flattenedTables() const { return m_flattenedTables; }
    // The fewest levels of nesting shown whole among the tables flattened
    // (MaxShownTableNesting when none was flattened nearer the top).
    int flattenedFrom() const { return m_flattenedFrom; }

    // A list marker's shown text for a number (1-based) at a level of a list style.
    static QString markerText(const StyleSet &styles, int listStyle, int level, int number);
    // A paragraph that starts with a marker of that level: set in by the
    // level's depth (the document's indent width is one list step), its text
    // starting the level's indent after the marker.
    static void setListIndent(QTextBlockFormat &format, const StyleSet &styles, int listStyle, int level);
    // A further block of a list item: set in where the item's text starts.
    static void setListItemBlockIndent(QTextBlockFormat &format, const StyleSet &styles, int listStyle, int level);
    // A paragraph without a marker: no list indent.
    static void clearListIndent(QTextBlockFormat &format);
    // Counts a marker of a level of a list style (counters: one per level):
    // from `start` when that is 0 or more, else one on from the last; the
    // lists set in deeper than the marker start anew.
    static void countListMarker(std::vector<int> &counters, const StyleSet &styles, int listStyle, int level,
                                int start);

private:
    void readFrameItems(QTextFrame *frame, RichItemList &out) const;
    void writeItems(QTextCursor &cursor, const RichItemList &items, bool &freshBlock);
    // How many levels of `table` (a top-level table) are shown as tables.
    static int shownNestingOf(const RichItem &table);
    QTextTableFormat tableFormat(const RichTable &table, int paraStyle);
    // Takes the marker off a list item's paragraph: a plain paragraph whose
    // text keeps the item's text format.
    void removeListMarker(QTextCursor &cursor, const QTextBlock &block);
    // False when the cell has nothing beyond the defaults.
    // `rtfLineWidth`: rtfCellLineWidth of the table (borders kept from RTF).
    // `rtfRows`: the kept RTF row of each row of the table, made once for all
    // its cells (they share it).
    bool setCellFormat(QTextTableCellFormat &format, const RichCell &cell, const RichTable &table,
                       int rtfLineWidth, const std::vector<QByteArray> &rtfRows);
    bool applyStyleLooks(const LoadProgress &progress);

    std::unique_ptr<QTextDocument> m_doc;
    StyleSet m_styles;
    LoadProgress m_loadProgress;
    const LoadProgress *m_writeProgress = nullptr; // while setItems reports
    bool m_writeStopped = false;
    QStringList m_properties;
    std::map<QString, std::shared_ptr<const RichPicture>> m_pictures;
    int m_nextPicture = 1;
    TextFileFormat m_textFormat;
    HtmlPageState m_htmlPage;
    RtfDocumentGroups m_rtfGroups;
    bool m_checkpointsShown = false;
    quint64 m_identity = 0;
    int m_tableDepth = 0;       // tables open while writing items
    int m_shownNesting = MaxShownTableNesting; // for the top-level table being written
    int m_flattenedFrom = MaxShownTableNesting;
    int m_flattenedTables = 0;
};

} // namespace zorvo
