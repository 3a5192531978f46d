#pragma once
// Writer of rich-text documents as HTML pages with the shared style sheet
// "rvf.css" ("HTML with CSS"). Text runs carry their text style as the class
// "rvts" + number, paragraphs their paragraph style as "rvps" + number, so
// that the HTML reader (html_importer.h) maps them back onto the same styles;
// everything else is written in the plain HTML that reader reads back into
// the same items:
//   - links: <a class=rvtsN href="target" extras>, the target being the tag
//     up to its first "|" (relative to the page's folder) and the extras the
//     rest of the tag; hot pictures likewise around their <img>;
//   - checkpoints: <a name="..."></a> before their item;
//   - page breaks: the paragraph's style="page-break-before: always;";
//   - break lines: <hr> with size and color when they differ from the default;
//   - lists: nested <ul>/<ol> by the level's marker indent (24 pixels a
//     level), <li value=n> where a marker starts its numbering;
//   - tables: border, cellspacing, cellpadding, bordercolor, width, align and
//     the background as attributes, merged cells as colspan/rowspan;
//   - pictures by their name relative to the page; a picture shown at another
//     size than its own is wrapped in a link to its own file;
//   - elements the reader kept on the items (RichItem::htmlBlocks,
//     htmlInline: headings, "pre", "blockquote", "dl", HTML5 blocks, code,
//     "sup", "sub", links of other writers) as they were read, with their
//     attributes, around the items' text; header cells as "th" with their
//     attributes, and a table's "colgroup" and "col" tags before its first
//     row while it has the columns it had.
// The writer writes no picture files. What HTML cannot hold: checkpoint
// tags, tags of text that is not in a link style, the numbering of a list
// that continues after other paragraphs (it is written as a new start with the
// number it shows), a single blank between two differently styled runs.
#include <QSet>
#include <QString>
#include <vector>

#include "richtext/model/rich_item.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

struct HtmlWriteOptions {
    QString title;
    QString pagePath;       // the page's own file: links and pictures are written relative to its folder
    int scrollPosition = 0; // the "vscrollpos" meta value
    int spellLanguage = 0;  // the "spellcheck" meta value
    // Link targets and picture names written as they are, not relative to
    // the page: those the page had from its site's root ("/license.html").
    QSet<QString> rootRelativeNames;
    // What the page says about itself, written as it was read: the
    // attributes of its html and body elements (with their leading blank)
    // and its own head elements (after the writer's, one a line).
    QString htmlAttributes;
    QString bodyAttributes;
    QString headExtras;
    // The document type declaration the page starts with ("": none).
    QString doctype = editorDoctype();
    // What stands before it, written as it is: an XML declaration with the
    // blanks after it ("": none).
    QString xmlDeclaration;
};

// The styles every page of a folder shares are the built-in set's numbers:
// text styles 0 to 12 and paragraph styles 0 to 4, whose rules "rvf.css"
// holds. The styles beyond them (those a reader added for bold words,
// headings, fonts, captions or an RTF file's paragraphs) are the page's own:
// another page of the folder numbers its own the same way, so their rules
// are written into the page's head alone, one rule a line:
//   span.rvts13 { font-family: 'Arial'; font-size: 10pt; color: #000000; font-weight: bold; }
//   .rvps5 { text-align: center; margin: 0px 0px 0px 0px; }
// ("a.rvts13, span.rvts13" for a link style; a background colour, overline
// and a raised or lowered position follow the decoration), so that a save
// of another page, which rewrites "rvf.css", never changes how this one
// looks; and a window whose style set lacks the text styles adds them
// before reading the page (read).
struct PageTextStyles {
    static constexpr int From = 13;
    static constexpr int ParagraphsFrom = 5;
    // The text styles a page defines, from the given style number on, in
    // order; an empty list when the page defines none from there.
    static std::vector<TextStyle> read(const QString &page, int from);
};

class HtmlWriter
{
public:
    // The whole page, as text (it declares UTF-8 and is saved as UTF-8).
    static QString write(const RichItemList &items, const StyleSet &styles, const HtmlWriteOptions &options);

    // "rvf.css": the rules of the style set's text and paragraph styles (not
    // the page's own, above), then
    // "STYLESET{set: n;}" and "BODY{background-color: #rrggbb;}" (the
    // window-text colour as black, no colour as an empty value).
    static QString styleSheet(const StyleSet &styles, int styleSetNumber);

    // "#rrggbb" in lower case; system colours by their usual look.
    static QString colorText(BgrColor color);

    // The link a page writes for a target: relative to the page's folder.
    static QString relativeTarget(const QString &target, const QString &pagePath);
};

} // namespace zorvo
