#pragma once
// Writer of the item model as RTF: fonts and colours of the text styles, bold,
// italic, underline, strike-out, sub- and superscript, paragraph alignment and
// indents, page breaks, break lines (a bottom border), tables with merged
// cells, links as HYPERLINK fields and checkpoints as bookmarks. Pictures are
// not embedded: each is written as an INCLUDEPICTURE field naming its file
// relative to the document's folder. Characters outside ASCII are written as
// "\uN?".
#include <QByteArray>
#include <QString>

#include "richtext/model/rich_item.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RtfWriter
{
public:
    // `fileName` is the RTF file being written (for relative picture paths).
    static QByteArray write(const RichItemList &items, const StyleSet &styles, const QString &fileName);
};

} // namespace zorvo
