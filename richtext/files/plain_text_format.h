#pragma once
// Plain text in and out of the item model. Reading: every line is a paragraph
// of text style 12 ("Fixed Font") in paragraph style 1 ("Left Indent").
// Writing: paragraphs become lines, lines longer than the line width are
// wrapped at blanks (a longer word stays whole); table rows become lines of
// tab-separated cells; pictures and break lines give nothing and an empty line.
#include <QString>

#include "richtext/model/rich_item.h"

namespace zorvo {

class PlainTextFormat
{
public:
    static constexpr int LineWidth = 80;
    static constexpr int TextStyle = 12;     // "Fixed Font"
    static constexpr int ParagraphStyle = 1; // "Left Indent"
    static RichItemList read(const QString &text, int textStyle = TextStyle, int paraStyle = ParagraphStyle);
    static QString write(const RichItemList &items, int lineWidth = LineWidth);
    // Code page 437 (the "OEM" text of the Insert File dialog).
    static QString decodeOem(const QByteArray &bytes);
};

} // namespace zorvo
