#pragma once
// The editor's own rich-text file (".rvf"): every item of the document with
// its pictures in full, the style set it was written with, and the document
// properties. Layout (all integers little-endian):
//   "ZRVF" magic, u16 version (2), u16 0
//   u32 length + the style block: the text and paragraph styles the items
//       were written with (a document's reader ignores it: the window's
//       style set rules; a paste maps the styles to the target's by their
//       looks), then u8 1 and what the looks hold beyond that (sizes in
//       half points, lengths in twips, line spacing); a reader that does not
//       know the part after the set's colour skips it with the block
//   u32 property count, each a string
//   item list: u32 count, each item (see native_format.cpp)
// Strings are u32 byte length + UTF-8. A second save of an unchanged document
// gives the same bytes. Version 2 added the table's spacing, border colour,
// width and background picture and the cell's alignment, sizes, border
// colour and background picture; version 1 files are still read.
#include <QByteArray>
#include <QString>
#include <optional>

#include "richtext/model/rich_item.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RichDocument;

class NativeRichFormat
{
public:
    static const QByteArray Magic;
    static constexpr int Version = 3;
    // Cells (rows times columns) all tables of a file may hold together, as
    // many as the largest table the table dialog makes. A file asking for
    // more is refused before any of its tables is made, and so is a table
    // whose grid its cell records (each cell once, by itself or by the
    // merged cell covering it) do not describe: a few bytes cannot ask for
    // a huge table.
    static constexpr qint64 MaxTableCells = 100000;
    // Qt's table layout lays a cell out once for each row it spans to find
    // the widths of its columns, and once more to place it: a table nested
    // in a cell is gone through twice for each layout of the table around
    // it, what a merged cell holds more often, and what merged cells within
    // one another hold would keep the layout busy for hours. Reading counts
    // the times the layout goes through the tables' cells beyond once each,
    // and lays out the items (and characters) of merged cells beyond what
    // cells of one row have laid out, as ItemLayouts counts them; past
    // MaxTableCells and MaxRepeatedLayouts, each plus the file's length,
    // the file is refused like one with too many cells.
    static constexpr qint64 MaxRepeatedLayouts = RichTable::MaxRepeatedLayouts;

    static QByteArray write(const RichDocument &doc);
    static QByteArray write(const RichItemList &items, const QStringList &properties, const StyleSet &styles);

    enum class Status { Ok, NotOurs, Damaged };
    struct ReadResult {
        Status status = Status::Ok;
        RichItemList items;      // as far as they could be read
        QStringList properties;
        QString error;           // a sentence for the user when status != Ok
    };
    // Text-style numbers the style set does not hold read as 0, paragraph
    // styles likewise; a picture whose graphic is missing or unreadable gets
    // `missingPicture` (the bytes of "default.bmp").
    static ReadResult read(const QByteArray &bytes, const StyleSet &styles, const QByteArray &missingPicture);
    // The styles the file's items were written with (its style block);
    // none when it cannot be read.
    static std::optional<StyleSet> writtenStyles(const QByteArray &bytes);
};

} // namespace zorvo
