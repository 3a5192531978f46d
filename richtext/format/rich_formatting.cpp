#include "richtext/format/rich_formatting.h"

#include <QTextBlock>
#include <QTextDocument>
#include <vector>

#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

namespace RichFormatting {

namespace {

using FormattingProperty = RichDocument::Property;

// The blocks the selection touches (the caret's block without one), in order.
std::vector<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    std::vector<QTextBlock> blocks;
    QTextDocument *doc = cursor.document();
    QTextBlock b = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (; b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const bool gap = bf.boolProperty(FormattingProperty::GapBlockProperty) && b.length() <= 1;
        if (!gap && !bf.boolProperty(FormattingProperty::BreakLineProperty))
            blocks.push_back(b);
        if (b == last)
            break;
    }
    return blocks;
}

bool isMarker(const QTextCharFormat &f) { return f.hasProperty(FormattingProperty::ListStyleProperty); }

bool isPlainText(const QTextCharFormat &f)
{
    return !f.isImageFormat() && f.objectType() != RichDocument::CheckpointObjectType && !isMarker(f);
}

QTextCharFormat styledFormat(const StyleSet &styles, int style, const QTextCharFormat &old)
{
    QTextCharFormat f = styles.charFormat(style);
    f.setProperty(FormattingProperty::TextStyleProperty, style);
    const QString tag = old.stringProperty(FormattingProperty::TagProperty);
    if (!tag.isEmpty()) {
        f.setProperty(FormattingProperty::TagProperty, tag);
        if (styles.textStyle(style).jump) {
            f.setAnchor(true);
            f.setAnchorHref(tag.section(QLatin1Char('|'), 0, 0));
        }
    }
    return f;
}

// The indent of a paragraph for its marker of a level of a list style; a list
// style below 0: the paragraph has no marker.
void setBlockListIndent(QTextCursor &c, const QTextBlock &block, const StyleSet &styles, int listStyle, int level)
{
    QTextBlockFormat bf = block.blockFormat();
    if (listStyle >= 0)
        RichDocument::setListIndent(bf, styles, listStyle, level);
    else
        RichDocument::clearListIndent(bf);
    c.setPosition(block.position());
    c.setBlockFormat(bf);
}

} // namespace

int currentTextStyle(const QTextCursor &cursor)
{
    const QTextCharFormat f = cursor.charFormat();
    return f.hasProperty(FormattingProperty::TextStyleProperty) ? f.intProperty(FormattingProperty::TextStyleProperty) : 0;
}

int currentParaStyle(const QTextCursor &cursor)
{
    return cursor.blockFormat().intProperty(FormattingProperty::ParaStyleProperty);
}

bool applyTextStyle(RichDocument &doc, QTextCursor &cursor, int style, QTextCharFormat *typing)
{
    const StyleSet &styles = doc.styleSet();
    if (style < 0 || style >= int(styles.textStyles.size()) || style == currentTextStyle(cursor))
        return false;
    if (!cursor.hasSelection()) {
        QTextCharFormat f = styledFormat(styles, style, QTextCharFormat());
        cursor.setCharFormat(f);
        // An empty paragraph takes the style itself, so that it keeps it.
        if (cursor.block().length() <= 1) {
            QTextCursor c = cursor;
            c.setBlockCharFormat(f);
        }
        if (typing)
            *typing = f;
        return true;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    for (QTextBlock b = cursor.document()->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        std::vector<std::pair<int, int>> ranges;
        std::vector<QTextCharFormat> formats;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int from = std::max(start, frag.position());
            const int to = std::min(end, frag.position() + frag.length());
            if (from >= to || !isPlainText(frag.charFormat()))
                continue;
            ranges.emplace_back(from, to);
            formats.push_back(styledFormat(styles, style, frag.charFormat()));
        }
        for (size_t i = 0; i < ranges.size(); ++i) {
            c.setPosition(ranges[i].first);
            c.setPosition(ranges[i].second, QTextCursor::KeepAnchor);
            c.setCharFormat(formats[i]);
        }
        if (b.length() <= 1) {
            c.setPosition(b.position());
            c.setBlockCharFormat(styledFormat(styles, style, QTextCharFormat()));
        }
    }
    c.endEditBlock();
    if (typing)
        *typing = styledFormat(styles, style, QTextCharFormat());
    return true;
}

bool applyParaStyle(RichDocument &doc, QTextCursor &cursor, int style)
{
    const StyleSet &styles = doc.styleSet();
    if (style < 0 || style >= int(styles.paraStyles.size()) || style == currentParaStyle(cursor))
        return false;
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    for (const QTextBlock &b : selectedBlocks(cursor)) {
        QTextBlockFormat bf = b.blockFormat();
        bf.merge(styles.blockFormat(style));
        bf.setProperty(FormattingProperty::ParaStyleProperty, style);
        // A page's heading or quotation restyled is a paragraph of that style now.
        bf.clearProperty(FormattingProperty::HtmlBlocksProperty);
        // So is a paragraph of an RTF file: its file's words and what they
        // showed go (a list item keeps its marker's tab).
        if (bf.hasProperty(FormattingProperty::RtfParaWordsProperty)) {
            bf.clearProperty(FormattingProperty::RtfParaWordsProperty);
            bf.clearProperty(QTextFormat::TabPositions);
            bf.clearBackground();
            const RichDocument::MarkerSpan marker = RichDocument::listMarker(b);
            if (marker.isValid())
                RichDocument::setListIndent(bf, styles, marker.format.intProperty(FormattingProperty::ListStyleProperty),
                                            marker.format.intProperty(FormattingProperty::ListLevelProperty));
        }
        c.setPosition(b.position());
        c.setBlockFormat(bf);
    }
    c.endEditBlock();
    return true;
}

ListState caretList(const RichDocument &doc, const QTextCursor &cursor)
{
    ListState s;
    const RichDocument::MarkerSpan marker = RichDocument::listMarker(cursor.block());
    if (!marker.isValid())
        return s;
    const QTextCharFormat f = marker.format;
    s.inList = true;
    s.listStyle = f.intProperty(FormattingProperty::ListStyleProperty);
    s.level = f.intProperty(FormattingProperty::ListLevelProperty);
    const StyleSet &styles = doc.styleSet();
    if (s.listStyle >= 0 && s.listStyle < int(styles.listStyles.size())) {
        const auto &levels = styles.listStyles[s.listStyle].levels;
        if (!levels.empty())
            s.numbered = levels[std::clamp(s.level, 0, int(levels.size()) - 1)].type != ListLevel::Bullet;
    }
    return s;
}

void applyList(RichDocument &doc, QTextCursor &cursor, int listStyle, int level, int start)
{
    const std::vector<QTextBlock> blocks = selectedBlocks(cursor);
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    bool first = true;
    for (const QTextBlock &b : blocks) {
        QTextCharFormat f = doc.styleSet().charFormat(0);
        f.setProperty(FormattingProperty::ListStyleProperty, listStyle);
        f.setProperty(FormattingProperty::ListLevelProperty, level);
        // A start of 0 asks for the list's own first number.
        if (first && start >= 0)
            f.setProperty(FormattingProperty::ListStartProperty, std::max(start, 1));
        const RichDocument::MarkerSpan marker = RichDocument::listMarker(b);
        if (marker.isValid()) {
            c.setPosition(marker.from);
            c.setPosition(marker.to, QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        } else {
            c.setPosition(b.position());
            c.insertText(RichDocument::markerText(doc.styleSet(), listStyle, level, 1), f);
        }
        setBlockListIndent(c, b, doc.styleSet(), listStyle, level);
        first = false;
    }
    doc.renumberLists();
    c.endEditBlock();
}

void removeLists(RichDocument &doc, QTextCursor &cursor)
{
    const std::vector<QTextBlock> blocks = selectedBlocks(cursor);
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    // From the end, so that removing a marker moves no block still to do.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const RichDocument::MarkerSpan marker = RichDocument::listMarker(*it);
        if (!marker.isValid())
            continue;
        c.setPosition(marker.from);
        c.setPosition(marker.to, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        setBlockListIndent(c, *it, doc.styleSet(), -1, 0);
    }
    doc.renumberLists();
    c.endEditBlock();
}

bool indent(RichDocument &doc, QTextCursor &cursor, bool deeper)
{
    const QTextBlock block = cursor.block();
    const RichDocument::MarkerSpan marker = RichDocument::listMarker(block);
    QTextCursor c(cursor.document());
    if (marker.isValid()) {
        QTextCharFormat f = marker.format;
        const int level = f.intProperty(FormattingProperty::ListLevelProperty);
        int to = level;
        if (deeper && level == 0)
            to = 1;
        else if (!deeper && level > 0)
            to = level - 1;
        if (to == level)
            return false;
        c.beginEditBlock();
        f.setProperty(FormattingProperty::ListLevelProperty, to);
        c.setPosition(marker.from);
        c.setPosition(marker.to, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
        setBlockListIndent(c, block, doc.styleSet(), f.intProperty(FormattingProperty::ListStyleProperty), to);
        doc.renumberLists();
        c.endEditBlock();
        return true;
    }
    const int para = currentParaStyle(cursor);
    if (deeper && para == ParaStyleRole::Left)
        return applyParaStyle(doc, cursor, ParaStyleRole::Justify);
    if (!deeper && para == ParaStyleRole::Justify)
        return applyParaStyle(doc, cursor, ParaStyleRole::Left);
    return false;
}

} // namespace RichFormatting

} // namespace zorvo
