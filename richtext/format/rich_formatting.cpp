#include "richtext/format/rich_formatting.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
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

// Takes a paragraph out of the page elements it was kept in (headings,
// preformatted text, quotations, definition lists): that paragraph alone,
// those before and after it stay in them, and a saved page holds an element
// split so as two. What says the paragraph's direction or language stays,
// as the window still shows it. False when it stood in no such element.
bool leaveKeptElements(QTextCursor &c, const QTextBlock &block)
{
    QTextBlockFormat bf = block.blockFormat();
    const QStringList chain = RichDocument::keptBlocks(bf);
    const QStringList kept = keptBlocksOutsideElements(chain);
    if (kept.size() == chain.size())
        return false;
    RichDocument::setKeptBlocks(bf, kept);
    c.setPosition(block.position());
    c.setBlockFormat(bf);
    return true;
}

bool inKeptElements(const QTextBlock &block)
{
    const QStringList chain = RichDocument::keptBlocks(block.blockFormat());
    return keptBlocksOutsideElements(chain).size() != chain.size();
}

// Whether start..end holds all of a block's text and pictures.
bool holdsWholeText(const QTextBlock &block, int start, int end)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat f = frag.charFormat();
        if (f.objectType() == RichDocument::CheckpointObjectType || isMarker(f))
            continue;
        if (frag.position() < start || frag.position() + frag.length() > end)
            return false;
    }
    return true;
}

// The paragraphs of pages' elements that normal text takes out of them: the
// caret's paragraph, or those whose text the selection holds whole.
std::vector<QTextBlock> paragraphsLeavingElements(const QTextCursor &cursor)
{
    std::vector<QTextBlock> leaving;
    for (const QTextBlock &b : selectedBlocks(cursor))
        if (inKeptElements(b)
            && (!cursor.hasSelection() || holdsWholeText(b, cursor.selectionStart(), cursor.selectionEnd())))
            leaving.push_back(b);
    return leaving;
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
    if (style < 0 || style >= int(styles.textStyles.size()))
        return false;
    // Normal text given to a paragraph of a page's heading, preformatted
    // text, quotation or definition list makes it a plain paragraph, also
    // when its text is normal already: with no selection the caret's whole
    // paragraph.
    const std::vector<QTextBlock> leaving
        = style == TextStyleRole::Normal ? paragraphsLeavingElements(cursor) : std::vector<QTextBlock>();
    if (style == currentTextStyle(cursor) && leaving.empty())
        return false;
    if (!cursor.hasSelection() && leaving.empty()) {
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
    const int start = cursor.hasSelection() ? cursor.selectionStart() : cursor.block().position();
    const int end = cursor.hasSelection() ? cursor.selectionEnd()
                                          : cursor.block().position() + cursor.block().length() - 1;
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
    for (const QTextBlock &b : leaving) {
        leaveKeptElements(c, b);
        c.setBlockCharFormat(styledFormat(styles, style, QTextCharFormat()));
    }
    c.endEditBlock();
    if (typing)
        *typing = styledFormat(styles, style, QTextCharFormat());
    return true;
}

bool applyParaStyle(RichDocument &doc, QTextCursor &cursor, int style)
{
    const StyleSet &styles = doc.styleSet();
    if (style < 0 || style >= int(styles.paraStyles.size()))
        return false;
    const std::vector<QTextBlock> blocks = selectedBlocks(cursor);
    // A page's heading or quotation given a paragraph style is a paragraph
    // of that style now, also when it had that style already.
    if (style == currentParaStyle(cursor) && std::none_of(blocks.begin(), blocks.end(), inKeptElements))
        return false;
    QTextCursor c(cursor.document());
    c.beginEditBlock();
    for (const QTextBlock &b : blocks) {
        leaveKeptElements(c, b);
        QTextBlockFormat bf = b.blockFormat();
        bf.merge(styles.blockFormat(style));
        bf.setProperty(FormattingProperty::ParaStyleProperty, style);
        // A paragraph of an RTF file given a paragraph style loses its
        // file's words and what they showed (a list item keeps its marker's tab).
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
        f.clearProperty(FormattingProperty::RtfListTextProperty); // it gave the text of the old level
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
