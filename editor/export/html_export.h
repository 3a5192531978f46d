#pragma once
// Export of a source text as a coloured HTML page: one CSS class per style of
// the highlighter (colour, background, bold, italic, underline), the text
// escaped inside one <pre> block, UTF-8 with its meta charset. The download
// links of the exported page go on the block's first line. No screens here:
// the editor hands over its text with one style number per byte.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include "shell/data/item_kinds.h"

namespace zorvo {

struct HtmlExportStyle {
    int number = 0;       // the editor's style number (0..255)
    QString name;         // the highlighter attribute's name ("" when it has none)
    QColor foreground;    // invalid: the page's text colour
    QColor background;    // invalid: the page's background
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct HtmlExportRequest {
    QString title;
    QList<HtmlExportStyle> styles;
    QColor text = Qt::black;      // the page's text colour
    QColor paper = Qt::white;     // the page's background
    QString fontFamily;           // "" leaves the browser's fixed font
    int fontPointSize = 0;        // 0 leaves the browser's size
    QByteArray source;            // UTF-8 text, "\n" (or "\r\n") line ends
    QByteArray sourceStyles;      // one style number per byte of source (shorter: the rest has style 0)
    QString firstLineHtml;        // put as it is on the block's first line (the download links)
};

class HtmlExport
{
public:
    // The page. Its text content (tags taken out, entities decoded) is
    // firstLineHtml's text, a line break, then the source as it is.
    static QByteArray page(const HtmlExportRequest &request);

    // The CSS class of a style: its name in lower case letters and digits
    // ("Reserved Word" gives "reservedword"), "s" + number when that is
    // empty, starts with a digit or was taken by an earlier style.
    static QList<QString> classNames(const QList<HtmlExportStyle> &styles);

    // Text for HTML: & < > " escaped.
    static QString escape(const QString &text);

    // Where an export goes: JAL sources (kinds 3 and 4) "<name>_source.html",
    // every other kind "<name>.html", in the folder of the source and in its case.
    static QString targetFor(const QString &sourcePath, ItemKind kind);
    // "Zorvo SourceCode exporting of <name>" for JAL, else "SourceCode exporting of <name>".
    static QString titleFor(const QString &fileName, ItemKind kind);
    // The links on the first line: for JAL one anchor to the source
    // ("download&nbsp;" + name); for other kinds two lines, "; " and an anchor
    // to the source, "; " and an anchor to name.8xp, each ending in CR LF.
    static QString downloadLinks(const QString &fileName, ItemKind kind);
};

} // namespace zorvo
