#pragma once
// Writer of the item model as RTF: fonts, sizes (in half points) and colours
// of the text styles, bold, italic, underline, strike-out, sub- and
// superscript, paragraph alignment, indents, spacing and line spacing
// (lengths in twips as read while unchanged, see keptTwips), page breaks,
// break lines (a bottom border), tables with merged cells, their cell widths
// and left edge, links as HYPERLINK fields and checkpoints as bookmarks. A
// picture with a file of its own is written as an INCLUDEPICTURE field naming
// that file relative to the document's folder; one without is embedded
// ("\pict" in hexadecimal): as read from RTF when it came from there (inside
// its shape's group as read while shown at the shape's size), PNG and JPEG
// bytes as they are, other graphics as PNG; a picture that an INCLUDEPICTURE
// field named is written as that field was read while it names the same
// file; a picture that showed an object of an RTF file is written inside
// that object's group as read while it is shown as read. Characters outside
// ASCII are written as "\'hh" in Windows-1252 where that is how every reader
// reads them, else as "\uN" with a stand-in: "?", or the character in the
// code page of its font's character set; a symbol font's bytes stay as read.
// A document read from RTF gets its file's head back (see RtfDocumentGroups).
// Words kept from an RTF file that the editor does not model (see RtfReader)
// are written back where they were read (a text background set in the editor
// as "\chcbpat", "\highlight" and "\cb" of its colour, for readers that
// know only one of them; text of a field the editor does not model inside
// that field again), table cells
// show their borders as read while the cell's lines are unchanged, else in
// the editor's width and colour. List markers make RTF lists: a list table (a list
// read from RTF as its group was read while its levels are unchanged),
// "\ls" and "\ilvl" on each item's paragraph, a list of its own where an
// item restarts the numbers, and "\listtext" for readers without lists (as
// read from RTF while the marker shows what it did).
#include <QByteArray>
#include <QString>

#include "richtext/model/rich_item.h"
#include "richtext/model/rtf_document_groups.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RtfWriter
{
public:
    // `fileName` is the RTF file being written (for relative picture paths).
    // `groups`: what the RTF file the items were read from holds at the
    // document level (style sheet, headers and footers, "\info" ...),
    // written back as read with the font and colour tables they name.
    static QByteArray write(const RichItemList &items, const StyleSet &styles, const QString &fileName,
                            const RtfDocumentGroups *groups = nullptr);
};

} // namespace zorvo
