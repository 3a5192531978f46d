#pragma once
// Reader of HTML pages into the rich-text document model: text with text
// styles, paragraphs with paragraph styles, list markers, tables with merged
// cells, pictures, break lines, checkpoints (the names of "a" elements and
// the ids of any element) and page breaks; also the page's title and its
// meta values.
//
// It reads onto the document's style set: pages the editor wrote carry their
// paragraph and text styles as classes ("rvps3", "rvts5"), which map back to
// those style numbers; new text, paragraph and list styles are added only
// where plain HTML formatting asks for them (a bold word, a centred cell, a
// nested list). Pictures are loaded from local files only. Headings,
// preformatted text, quotations, definition lists, the blocks of HTML5
// pages (sections, articles, navigation, ...), code and its kin, links,
// "sup", "sub" and other inline elements are remembered on their items
// (RichItem::htmlBlocks, htmlInline) with their attributes, header cells
// and a table's column tags on the cell and the table, so that the writer
// writes them back as read.
//
// Outside input: every loop is driven by the tokens, table nesting is bounded
// (deeper tables are read as their cells' text), list nesting is bounded
// (items of deeper lists stay in the deepest one), "colspan" and "rowspan"
// are capped and a table holds a bounded number of cells.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "richtext/model/rich_item.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RichDocument;

class HtmlImporter
{
public:
    static constexpr int MaxColSpan = 1000;
    static constexpr int MaxRowSpan = 65534;
    static constexpr int MaxTableCells = 200000;
    static constexpr int MaxCellBorderWidth = 100; // pixels of a cell's lines
    static constexpr int MaxTableNesting = 30;
    static constexpr int MaxListNesting = StyleSet::MaxListLevels; // open lists in one cell or the page
    static constexpr qint64 MaxPictureBytes = 64LL * 1024 * 1024;
    // Elements items keep (RichItem::htmlBlocks, htmlInline) nested deeper
    // than this are read but not kept.
    static constexpr int MaxKeptNesting = 32;
    // The longest text run, as the page wrote it, kept for its blanks.
    static constexpr int MaxKeptSourceText = 16384;
    // Rules of the page's style sheets that keep white space, the linked
    // sheets beside the page read for them, and the size of one read.
    static constexpr int MaxLineEndRules = 256;
    static constexpr int MaxReadStyleSheets = 8;
    static constexpr qint64 MaxReadStyleSheetBytes = 1024 * 1024;
    // "col" and "colgroup" tags a table keeps (RichTable::htmlColumns).
    static constexpr int MaxColumnTags = 2 * MaxColSpan;
    // The paragraph style the text of a table's "caption" gets (centred, in
    // front of the table); the writer writes such paragraphs back as the
    // caption of the table that follows them.
    static constexpr const char *TableCaptionStyle = "Table caption";
    // The class of a "div" the page reader puts around a part it cut out
    // to stand as a block of its own: a box of the reader's, not the page's,
    // so it is not kept.
    static constexpr const char *PartBoxClass = "rvkept";

    // Settings (the defaults are those the editor uses).
    bool clearDocument = true;  // importInto replaces the document's content
    bool separateLines = false; // every text run becomes an item at once
    QString fixedFontName = QStringLiteral("Courier New"); // preformatted text
    int fixedFontSize = 10;
    BgrColor linkColor = clBlue; // link text until the body sets another colour
    bool linkUnderline = true;
    BgrColor backgroundColor = clWindow; // document background at the start
    // Link targets, picture names and background names without ":" are
    // completed with basePath.
    bool basePathLinks = true;
    // A picture item is named after its source.
    bool imageSourceAsName = false;
    // The folder (with a trailing "/") that completes relative names.
    QString basePath;

    // Asked first for every picture; a null result lets the reader load the file.
    std::function<std::shared_ptr<const RichPicture>(const QString &source, int width, int height)> imageRequired;
    std::function<void(const QString &comment)> onComment;
    // The body's comments ride on the items beside them (see
    // html_comments.h), so that the writer puts them back in their places.
    bool keepComments = false;
    std::function<void(int line)> onNewLine;
    // Told now and then how many characters of the page were read; false
    // stops the reading there (the result then holds what was read).
    std::function<bool(qint64 done, qint64 total)> onProgress;

    struct Result {
        RichItemList items;
        StyleSet styles; // the given style set with the styles the page needed
        QString title;
        QStringList meta; // "name=content" per meta element with a name
        std::shared_ptr<const RichPicture> backgroundPicture; // tiled; null when none
        bool stopped = false; // onProgress stopped the reading
        // Link targets and picture names the page wrote from its site's root
        // ("/license.html"): they stay as they are, not completed with the
        // base path, and are written back so.
        QSet<QString> rootRelativeNames;
    };

    // Reads `html` onto the style set `styles`. The document background ends
    // up in the result's styles.backgroundColor.
    Result read(const QString &html, const StyleSet &styles) const;

    // Reads `html` into `doc` (cleared first unless clearDocument is off) on
    // the document's style set, and keeps title, meta values and background
    // picture in the members below.
    void importInto(RichDocument &doc, const QString &html);

    QString title;
    QStringList metaList;
    std::shared_ptr<const RichPicture> backgroundPicture;

    // The picture that stands for one that could not be loaded.
    static std::shared_ptr<const RichPicture> placeholderPicture();
};

} // namespace zorvo
