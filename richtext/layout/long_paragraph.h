#pragma once
// Qt's text layout throws a paragraph's prepared text (its script runs,
// glyphs and break attributes) away once the paragraph is laid out and
// again after every paint, and prepares the whole paragraph anew for the
// next paint or caret position, however little of it is shown. In a
// paragraph of a million characters that is a core kept busy by the caret
// blinking alone. A long paragraph therefore keeps what was prepared until
// its text or its layout changes (a few dozen bytes a character); short ones
// cost little to prepare and are left to Qt.
#include <QTextBlock>
#include <QTextLayout>

namespace zorvo {

// Paragraphs at least this long (in characters) keep their prepared text;
// the line breaking also treats them as long (see RichTextLayout).
inline constexpr int LongParagraph = 4096;

inline void keepPreparedTextWhenLong(const QTextBlock &block)
{
    if (QTextLayout *layout = block.layout())
        layout->setCacheEnabled(block.length() >= LongParagraph);
}

} // namespace zorvo
