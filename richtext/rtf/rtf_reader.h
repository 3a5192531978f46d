#pragma once
// Reader of RTF into the item model. It understands groups, the font and
// colour tables, "\ansicpg" (single-byte code pages), "\uN" with "\ucN",
// bold/italic/underline/strike-out/sub- and superscript, paragraphs with
// their alignment and indents, "\page", tables ("\trowd", "\cellx", "\cell",
// "\row", horizontally and vertically merged cells), PNG and JPEG pictures
// ("\pict"), bookmarks (as checkpoints) and the fields HYPERLINK (text style 4
// with a tag made relative to the document's file) and INCLUDEPICTURE.
// Direct formatting maps to the closest existing text and paragraph style of
// the given style set.
//
// Outside input: group depth, picture sizes, table sizes and every count are
// bounded; unbalanced braces and truncated files give what could be read.
#include <QByteArray>
#include <QString>

#include "richtext/model/rich_item.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RtfReader
{
public:
    static constexpr int MaxGroupDepth = 256;
    static constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
    static constexpr int MaxCellsPerRow = 1000;

    struct Result {
        RichItemList items;
        bool ok = true;     // false: not RTF at all (no "{\rtf" at the start)
        bool damaged = false; // unbalanced braces or truncated: items hold what could be read
        QString error;
    };

    // `fileName` is the document's own file: links are made relative to it and
    // INCLUDEPICTURE paths are found from its folder.
    static Result read(const QByteArray &rtf, const StyleSet &styles, const QString &fileName);
};

} // namespace zorvo
