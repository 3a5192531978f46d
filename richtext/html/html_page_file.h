#pragma once
// An HTML page of the rich-text editor and its companion files, loaded into
// and saved from a RichDocument (no window needed):
//   - the page itself, written by HtmlWriter and read by HtmlImporter;
//   - "rvf.css" in the page's folder: the current style set's CSS with the
//     lines "STYLESET{set: n;}" and "BODY{background-color: ...;}", shared by
//     every page of the folder;
//   - the page script file (the page's path with ".script"): script elements
//     and "<?" sections are cut out of the page on loading, because the
//     reader would drop them, and stand in the document as links
//     "script-link-n" to "http://weird_n"; saving puts them back and writes
//     them into the script file, where the user may edit them for the next
//     save;
//   - "brasswick.gif", the logo, copied beside the page when missing.
// What a page keeps beside its items (title, scroll position, spelling
// language, the cut blocks) lives in RichDocument::htmlPage().
#include <QString>
#include <QStringList>
#include <span>

#include "platform/bgr_color.h"

namespace zorvo {

class RichDocument;

class HtmlPageFile
{
public:
    static const QString PlaceholderStart; // <a class=rvts4 href="http://weird_
    static const QString ScriptHeader;     // "// ===== script "

    // Loading: `name` may carry "#anchor" ("%20" for blanks). A missing page
    // is created empty; a frameset page is not read (false: it must not be
    // written over from the empty document). Sets the page state; the page
    // script file is left alone (saving writes it).
    static bool load(RichDocument &doc, const QString &name, QString *error);
    // Saving: the page (with its scripts restored), "rvf.css" for
    // `styleSetNumber` and the logo. False with the file and the system's
    // reason when a file could not be written; the page on disk (and
    // `backupPath`) is then unchanged. With a `backupPath` the page's
    // previous version is kept there once the new page is safely on disk.
    static bool save(RichDocument &doc, const QString &path, int styleSetNumber, QString *error,
                     const QString &backupPath = QString());

    // The steps on the page text, for tests and the fuzz target.
    struct CutResult {
        QString page;       // with placeholders
        QStringList blocks; // block n at n - 1
    };
    // Script elements first, then "<?" sections; an unclosed block runs to
    // the end of the page.
    static CutResult cutScripts(const QString &page);
    static QString placeholder(int n);
    // The page script file of blocks: per block its header line and its text.
    static QString scriptFileText(const QStringList &blocks);
    // Block n of a script file; empty when it has no header for n.
    static QString scriptBlock(const QString &scriptFileText, int n);
    // Every placeholder replaced by its block; never rescans what it put in.
    static QString restoreScripts(const QString &page, const QString &scriptFileText);
    // What the editor does not show of a page, cut out of it (after its
    // scripts) and written back as it was read:
    //   - in the body, forms (with their inputs, buttons, selects and text
    //     areas), inline SVG and MathML, iframes, noscript elements, objects,
    //     embeds, videos, audio, canvases, buttons and inputs outside a form
    //     (with their fallback content) and a comment left open: each stands
    //     in the document as a link to
    //     "http://kept_n" whose text names it ("form-2"), and a save puts
    //     the part back in its place (a part holds the script placeholders
    //     that were cut out of it before); one on lines of its own between
    //     blocks stands in a paragraph of its own and comes back outside
    //     any paragraph. The body's other comments stay in the page for the
    //     reader, which keeps them on the items beside them;
    //   - the head's meta elements (not the character set and the editor's
    //     own two values), links (not "rvf.css"), style elements (not the
    //     text styles the writer puts there), base, noscript, comments and
    //     the placeholders of its scripts, in their order;
    //   - the attributes of the html and body elements.
    struct KeptParts {
        QString page;         // with placeholders for the parts
        QStringList parts;    // part n at n - 1
        QString headExtras;   // one element a line
        QString htmlAttributes; // as written, with their leading blank
        QString bodyAttributes;
    };
    static KeptParts cutKeptParts(const QString &page);
    static const QString KeptPlaceholderStart; // href="http://kept_
    static QString keptPlaceholder(int n, const QString &kind);
    // The elements of the body cutKeptParts cuts out, in the order it looks
    // for them. A part's placeholder text is its kind ("svg-3"); a comment
    // left open is the one kind more, CommentPartKind.
    struct KeptPartKind {
        QLatin1String name;
        bool nests;         // may hold an element of its own name
        bool empty;         // has no content and no end tag
        bool alwaysBlock;   // alone in a paragraph, it comes back between the
                            // blocks around it even when it shared a line
                            // with text (others only after a line end of their own)
    };
    static std::span<const KeptPartKind> keptPartKinds();
    static constexpr QLatin1String CommentPartKind{"comment"};
    // Every placeholder of a part replaced by the part; text the user typed
    // into the placeholder's link stays beside it.
    static QString restoreKeptParts(const QString &page, const QStringList &parts);
    // The body's attributes with the page colour `colour` (none: clNone) in
    // their style, instead of the one they give; the "bgcolor" attribute
    // stays with `keepBgcolor` (the colour is the one it gave).
    static QString bodyAttributesWithColour(const QString &attributes, BgrColor colour, bool keepBgcolor = false);
    // <p style="page-break-before: always;"><br></p> loses its <br>.
    static QString withoutPageBreakLines(const QString &page);

    static QString scriptFileName(const QString &pagePath);
    // The style-set number of a "rvf.css" text (0 when it names none).
    static int styleSetOfStyleSheet(const QString &css);

    // Where the logo is copied from ("brasswick.gif" in the program's folder
    // unless set otherwise).
    static void setLogoSource(const QString &path);
    static QString logoSource();
};

// Has the editor's file side (RichFileIo) open and save HTML pages here; the
// style-set number of a save is line 1 of the document's properties.
void installHtmlPageFiles();

} // namespace zorvo
