#pragma once
// Reader of RTF into the item model. It understands groups, the font and
// colour tables, "\ansicpg" (single-byte code pages), "\uN" with "\ucN",
// bold/italic/underline/strike-out/sub- and superscript, paragraphs with
// their alignment and indents, "\page", tables ("\trowd", "\cellx", "\cell",
// "\row", horizontally and vertically merged cells), pictures ("\pict" of
// every kind, kept with their bytes and header words; inside "\shppict" and
// "\nonshppict" only the first is read), bookmarks (as checkpoints) and the fields HYPERLINK (text style 4
// with a tag made relative to the document's file; the target is the
// first argument that is not a switch, and the text of a field without
// one keeps the field's instruction, RichItem::rtfFieldInstruction) and INCLUDEPICTURE,
// the picture of a shape ("\shp" with the property "pib") where the shape is
// anchored (with the shape's group around it, RichPicture::rtfShapeStart and
// rtfShapeEnd, so that it is written back as read; a frame's fill picture
// stays in that group), and two bookmarks at one place as two checkpoints.
// An INCLUDEPICTURE field that gives nothing but its picture is kept with it
// as read (RichPicture::rtfField). An object ("\object": an embedded or
// linked equation, sheet, file or control) is read as the picture of its
// result, with the object's group around it (RichPicture::rtfObjectStart and
// rtfObjectEnd) so that it is written back as read; one that no single
// picture shows, one larger than MaxObjectBytes and one inside a field's
// instruction are not kept (notKept). The head of the file up to the first text
// (style sheet, headers and footers, "\info", page and section settings and
// other document-level groups, with the font and colour tables they name)
// is kept as read in the result's groups. Footnotes, hidden text, other
// shapes, headers and footers of later sections and NeXT graphic
// attachments are not kept: the result says so (notKept).
// Direct formatting (font, size in half points, colour, bold, italic,
// underline, strike-out, sub- and superscript; alignment, indents, the space
// before and after a paragraph and the line spacing) is kept: each look the document uses becomes a text or
// paragraph style of its own, added to a copy of the given style set when no
// style there has exactly that look (Styles::Add; the result's style set), or
// is mapped to the closest style of the given set (Styles::Closest, for
// readers that insert into a document whose style set stays as it is). Table
// cells keep their widths and tables the rows' left edge ("\trleft").
// Indents, spaces and widths are shown in pixels and kept in twips beside
// them (see keptTwips). "\mac" and "\ansicpg10000" are Mac Roman. The
// "\'hh" of text in a font whose character set names a single-byte code page
// other than Windows-1252 ("\fcharset204": Windows-1251) are read in that
// page, as other readers read them; other fonts take the file's code page.
// Paragraph settings belong to the group they are given in, as character
// formatting does: a paragraph takes those in force at its "\par".
// What the editor does not model of paragraphs and text (style references,
// tab stops, borders, shading, highlighting and "\cb", kinds of underline;
// the text's background is shown) is kept
// with the paragraph and the text it came from (RichItem::rtfParaWords on
// a paragraph's first item, rtfTextWords; with Styles::Add only: they name
// the file's own style sheet, which a document taking the text into its
// own styles does not have), of rows and
// cells (row settings, each row's edges, cell borders) with the table
// (RichTable::rtfRowWords, rtfRowEdges, RichCell::rtfBorders, rtfWords).
// A table's columns are the edges of all its rows together: a row of fewer,
// wider cells than another keeps them, each spanning the columns between its
// edges. The rows at its top marked "\trhdr" are its heading rows.
// Link text gets a link style with its own look.
// Lists ("\listtable" and "\listoverridetable" with each paragraph's "\ls"
// and "\ilvl", and the older "\pn" numbering) become list markers: with
// Styles::Add each list is a list style of its own (its "{\list}" group kept
// as read, ListStyle::rtfGroup) unless one of the set looks the same, with
// Styles::Closest the set's bullets or numbers; a list item's indents are
// its level's and what its paragraph adds. The text of "\listtext" and
// "\pntext" (a symbol font's bullet as the bullet it shows) is kept with
// the marker (RichItem::rtfListText), and stays text only where the
// paragraph names a list the file lacks.
//
// Outside input: group depth, picture sizes, table sizes and every count are
// bounded; unbalanced braces and truncated files give what could be read.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "richtext/model/rich_item.h"
#include "richtext/model/rtf_document_groups.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RtfReader
{
public:
    static constexpr int MaxGroupDepth = 256;
    static constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
    static constexpr int MaxCellsPerRow = 1000;
    // The most places (rows times columns) of a table whose columns are the
    // edges of all its rows together (see RichTable::columns).
    static constexpr qint64 MaxTablePlaces = 4 * 1000 * 1000;
    static constexpr qsizetype MaxPictureWordsBytes = 4096;
    // The most of a shape's group (without its picture) kept to be written back.
    static constexpr qsizetype MaxShapeBytes = 16 * 1024 * 1024;
    // The most of an object's group (without its result's picture) kept to be
    // written back: its data in hexadecimal, as large as a picture may be.
    static constexpr qsizetype MaxObjectBytes = 2 * MaxPictureBytes;

    struct Result {
        RichItemList items;
        bool ok = true;     // false: not RTF at all (no "{\rtf" at the start)
        bool damaged = false; // unbalanced braces or truncated: items hold what could be read
        int lostPictures = 0; // pictures left out (larger than MaxPictureBytes)
        // What the document cannot hold and was left out or is shown only
        // (shapes other than pictures, footnotes, hidden text, NeXT
        // attachments), each said for the user; the file is to be opened
        // read-only when any is.
        QStringList notKept;
        QString error;
        StyleSet styles; // the given style set with the styles the document needed
        // What the file holds at the document level beyond what the items
        // show (style sheet, headers and footers, "\info", page settings
        // ...), to be written back as read; empty when it holds none.
        RtfDocumentGroups groups;
    };
    enum class Styles { Closest, Add };

    // `fileName` is the document's own file: links are made relative to it and
    // INCLUDEPICTURE paths are found from its folder.
    static Result read(const QByteArray &rtf, const StyleSet &styles, const QString &fileName,
                       Styles mode = Styles::Closest);

    // The Windows code page that a font's character set ("\fcharsetN") gives
    // the "\'hh" of its text (1252 for 0, 1251 for 204, 932 for 128 ...), and
    // whether its characters may take two bytes; 0 for the sets that give
    // none of their own (1, the default, and 2, symbol) and those unknown
    // here.
    static int codePageOfCharset(int charset, bool *twoBytes = nullptr);
    // The characters that the 256 single bytes of a code page stand for
    // (U+FFFD for a byte that is none on its own there, as the first byte of
    // a two-byte East Asian character); empty for a code page that Qt's
    // converters do not know.
    static QString codePageCharacters(int codePage);

    // The format that a picture's header words name (as in RichPicture;
    // empty when they name none).
    static QByteArray pictureFormat(const QByteArray &words);
    // The shown size in pixels (0 = unset) that a picture's header words
    // give: its goal size in twips, scaled.
    static QSize shownPictureSize(const QByteArray &words);
    // The borders that a cell's kept border words (RichCell::rtfBorders)
    // give: its sides with a line, the colour of the first (black for the
    // automatic colour) and its width in pixels (at least 1).
    struct CellBorders {
        int sides = 0; // RichCellBorder flags
        BgrColor color = clNone;
        int width = 0;
    };
    static CellBorders cellBorders(const QByteArray &words);
    // The width of the cell lines a table's kept border words give: that of
    // the first cell with a line; 0 when none has one.
    static int cellLineWidth(const RichTable &table);

    // The size in pixels that the start of a shape's group (RichPicture::
    // rtfShapeStart) gives its picture; invalid when it gives none.
    static QSize shownShapeSize(const QByteArray &shapeStart);
    // A list's group as read ("{\list ...}", ListStyle::rtfGroup) as it is
    // written again: with `id` >= 0 every "\listid" gives that id, and with
    // `fontOf` the font words of each level (its n-th "{\listlevel" group)
    // give the font number fontOf(n). `levels` is told how many level groups
    // it holds, `firstId` its first "\listid" (-1: none).
    // An override's group as read ("{\listoverride ...}", ListStyle::
    // rtfOverrideGroup) as it is written again: every "\listid" gives `id`
    // and every "\ls" `number` (where >= 0), and its n-th font word "\fK"
    // gives the font number fontOf(n, K).
    static QByteArray rewriteOverrideGroup(const QByteArray &group, qint64 id, int number,
                                           const std::function<int(int nth, int font)> &fontOf);
    static QByteArray rewriteListGroup(const QByteArray &group, qint64 id,
                                       const std::function<int(int level)> &fontOf, int *levels = nullptr,
                                       qint64 *firstId = nullptr);
    // The code under which a font of symbols ("Symbol", "Wingdings") gives
    // the bullet `shown` ("\'b7" in Symbol for U+2022), as the reader reads
    // it; -1 for another font or a character that font has no code for.
    static int symbolFontCode(QChar shown, const QString &font);
    // A font of symbols whose codes the reader shows as the bullets they
    // stand for.
    static bool isSymbolFont(const QString &font);
};

} // namespace zorvo
