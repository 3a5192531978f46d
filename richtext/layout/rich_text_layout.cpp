#include "richtext/layout/rich_text_layout.h"

#include "richtext/layout/layout_settings.h"
#include "richtext/layout/long_paragraph.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QHash>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "richtext/layout/table_copy.h"

namespace zorvo {

namespace {

// Lengths are kept as Qt's layout keeps them: in 1/64 pixel, cut (not
// rounded) from the real number.
constexpr qint64 fixed(qreal v)
{
    return qint64(v * 64);
}

constexpr qreal real(qint64 v)
{
    return qreal(v) / 64;
}

constexpr int ScreenDpi = 96;

// Paragraphs at least LongParagraph long have their break opportunities
// looked up, so that a word longer than a line is broken in time
// proportional to it.
// A word is broken anywhere from a line's start only when it is longer than
// this; shorter ones cost little either way.
constexpr int LongWord = 256;
// How many lines (or paragraphs and tables) are laid out between two
// questions whether to go on: about a screenful.
constexpr int LinesBetweenQuestions = 64;
// The most characters a line holds. Qt walks every piece of the caret's
// line each time the caret blinks (to find its place) and every piece of a
// line it draws: a line of zero-width pieces (a paragraph of thousands of
// empty links, each a piece of its own) fits any width, and kept the
// program busy for as long as the page was open.
constexpr int MaxLineCharacters = 16384;

// Where a paragraph's lines may break, asked at positions that only grow:
// each character is looked at once, however long the word it stands in.
class BreakOpportunities
{
public:
    explicit BreakOpportunities(const QString &text) : m_finder(QTextBoundaryFinder::Line, text), m_length(int(text.size())) {}

    // The first place after `position` where a line may break (the end of
    // the text when there is none).
    int nextAfter(int position)
    {
        if (position >= m_asked && position < m_next) {
            m_asked = position;
            return m_next;
        }
        m_asked = position;
        m_finder.setPosition(position);
        const qsizetype next = m_finder.toNextBoundary();
        m_next = next < 0 ? m_length : int(next);
        return m_next;
    }

private:
    QTextBoundaryFinder m_finder;
    int m_length;
    int m_asked = -1;
    int m_next = -1;
};

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

struct LineHeights
{
    qint64 height = 0, bottom = 0, adjustment = 0;
};

LineHeights lineHeights(const QTextBlockFormat &format, const QTextLine &line, qreal scaling)
{
    LineHeights h;
    const qreal raw = std::ceil(line.ascent() + line.descent() + line.leading());
    h.height = fixed(format.lineHeight(raw, scaling));
    h.bottom = fixed(format.lineHeight(line.height(), scaling));
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
        h.adjustment = fixed(line.ascent() + std::max(line.leading(), qreal(0))) - (h.height * 4) / 5;
    else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
        h.adjustment = fixed(line.height()) - h.height;
    return h;
}

bool isTable(const QTextFrame *frame)
{
    return qobject_cast<const QTextTable *>(frame) != nullptr;
}

} // namespace

RichTextLayout::RichTextLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document)
{
    // Pictures are drawn by Qt's own picture handler, taken from the layout
    // of a document made for it.
    QTextDocument donor;
    if (QObject *images = dynamic_cast<QObject *>(donor.documentLayout()->handlerForObject(QTextFormat::ImageObject))) {
        images->setParent(this);
        m_imageHandler = images;
        registerHandler(QTextFormat::ImageObject, images);
    }
    m_rest.setSingleShot(true);
    m_rest.setInterval(0);
    connect(&m_rest, &QTimer::timeout, this, &RichTextLayout::layOutMore);
    m_tellSize.setSingleShot(true);
    m_tellSize.setInterval(0);
    connect(&m_tellSize, &QTimer::timeout, this, &RichTextLayout::updateSize);
    // A new text read in one edit reaches the layout as the same call that a
    // new width or default font makes (the whole document added, nothing
    // removed); only a change of the text is told to the document's users.
    connect(document, &QTextDocument::contentsChange, this, [this] { m_textChanged = true; });
}

RichTextLayout::~RichTextLayout() = default;

void RichTextLayout::setCursorWidth(int width)
{
    m_cursorWidth = width;
    ++m_generation;
}

qreal RichTextLayout::scaling() const
{
    const QPaintDevice *device = paintDevice();
    return device && device->logicalDpiY() != ScreenDpi ? qreal(device->logicalDpiY()) / ScreenDpi : 1;
}

qint64 RichTextLayout::blockIndent(const QTextBlockFormat &format) const
{
    qreal indent = format.indent();
    if (QTextObject *object = document()->objectForFormat(format))
        indent += object->format().toListFormat().indent();
    if (qFuzzyIsNull(indent))
        return 0;
    return fixed(indent * scaling() * document()->indentWidth());
}

// ---------------------------------------------------------------------------
// The items of the top level

std::vector<RichTextLayout::Item> RichTextLayout::itemsBetween(int from, int to) const
{
    // The top level, from the item that starts at `from` to the one that
    // starts at `to` (not included).
    std::vector<Item> out;
    QTextDocument *doc = document();
    QTextFrame *root = doc->rootFrame();
    const int end = std::min(to, doc->characterCount());
    for (int pos = from; pos < end;) {
        QTextFrame *frame = doc->frameAt(pos);
        Item item;
        item.start = pos;
        if (!frame || frame == root) {
            item.block = doc->findBlock(pos);
            if (!item.block.isValid())
                break;
            pos = item.block.position() + std::max(1, item.block.length());
        } else {
            while (frame->parentFrame() && frame->parentFrame() != root)
                frame = frame->parentFrame();
            item.frame = frame;
            item.start = frame->firstPosition();
            pos = frame->lastPosition() + 1;
        }
        out.push_back(std::move(item));
    }
    return out;
}

void RichTextLayout::rebuildItems()
{
    ++m_generation;
    m_items = itemsBetween(0, document()->characterCount());
    m_settings = LayoutSettings::of(document());
    m_laidOut = 0;
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const qint64 border = fixed(root.border()), padding = fixed(root.padding());
    const qreal pageWidth = std::max(qreal(0), document()->pageSize().width());
    qint64 width = fixed(root.width().value(pageWidth));
    if (root.width().type() == QTextLength::FixedLength)
        width = fixed(root.width().rawValue() * scaling());
    m_left = fixed(root.leftMargin()) + border + padding;
    m_right = m_left + width - 2 * (border + padding) - fixed(root.leftMargin()) - fixed(root.rightMargin());
    m_firstTop = fixed(root.topMargin()) + border + padding;
    m_bottomSpace = border + padding + fixed(root.bottomMargin());
    m_sideSpace = 2 * (border + padding) + fixed(root.leftMargin()) + fixed(root.rightMargin());
    m_valid = true;
}

int RichTextLayout::itemAt(int position) const
{
    auto it = std::upper_bound(m_items.begin(), m_items.end(), position,
                               [](int p, const Item &item) { return p < item.start; });
    return it == m_items.begin() ? 0 : int(it - m_items.begin()) - 1;
}

int RichTextLayout::itemAtY(qreal y) const
{
    // The last laid-out item that starts at or above `y`. Tops rise with the
    // items, except that an empty paragraph after a table stays inside it.
    const qint64 v = fixed(y);
    auto end = m_items.begin() + m_laidOut;
    auto it = std::upper_bound(m_items.begin(), end, v, [](qint64 t, const Item &item) { return t < item.top; });
    return std::max(0, int(it - m_items.begin()) - 1);
}

void RichTextLayout::splice(int from, int charsRemoved, int charsAdded)
{
    const int delta = charsAdded - charsRemoved;
    const int n = int(m_items.size());
    // The items that the change touched, in the positions from before it.
    const int first = itemAt(from);
    int after = first;
    while (after < n && m_items[after].start <= from + charsRemoved)
        ++after;
    const int newStart = m_items[first].start;
    const int newEnd = after < n ? m_items[after].start + delta : document()->characterCount();
    std::vector<Item> fresh = itemsBetween(newStart, newEnd);
    // Where the copy stops should be where the untouched items start; when
    // it is not (the change reached into them), take more.
    int reached = fresh.empty() ? newStart
                                : (fresh.back().frame ? fresh.back().frame->lastPosition() + 1
                                                      : fresh.back().block.position() + fresh.back().block.length());
    while (after < n && m_items[after].start + delta < reached)
        ++after;
    if (after < n && m_items[after].start + delta > reached) {
        std::vector<Item> more = itemsBetween(reached, m_items[after].start + delta);
        for (Item &i : more)
            fresh.push_back(std::move(i));
    }
    for (int i = after; i < n; ++i)
        m_items[i].start += delta;

    if (fresh.empty() && after - first == n) {
        m_heldEnd = 0;
        rebuildItems();
        return;
    }
    const int removed = after - first;
    const int added = int(fresh.size());
    const qint64 top = m_items[first].top;
    m_items.erase(m_items.begin() + first, m_items.begin() + after);
    m_items.insert(m_items.begin() + first, std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    if (first >= m_laidOut)
        return;
    if (first >= int(m_items.size())) {
        m_laidOut = int(m_items.size());
        updateSize();
        emit update(QRectF(0, 0, 1e9, 1e9));
        return;
    }
    // Laid out again: the new items, the one before them (its margin and
    // the empty-paragraph rules look at its neighbours) and the one after.
    m_items[first].top = top;
    const int lastLaidOut = m_laidOut + added - removed;
    const int from0 = std::max(0, first - 1);
    const int to0 = std::min(first + added, int(m_items.size()) - 1);
    if (to0 >= lastLaidOut) {
        m_laidOut = from0;
        ensureLaidOut(std::min(int(m_items.size()) - 1, to0));
        return;
    }
    m_laidOut = lastLaidOut;
    layOutItems(from0, to0);
}

void RichTextLayout::layOutItems(int first, int last)
{
    // Lays out [first, last] again, from the top of `first`, and moves the
    // laid-out items after them by what their height changed.
    qint64 y = m_items[first].top;
    // What is drawn anew starts at the first item that may look different:
    // a table laid out again at its place as it was (the one before a
    // paragraph typed in) draws as it did, and a long one costs what its
    // rows on the screen hold at every key.
    std::optional<qreal> changedTop;
    {
        const QScopedValueRollback<bool> busy(m_busy, true);
        for (int i = first; i <= last; ++i) {
            const Item before = m_items[i];
            const qreal placedAt = before.block.isValid() ? before.block.layout()->position().y() : real(before.top);
            const int tableLayouts = m_tableLayouts;
            layOutItem(i, y);
            const Item &item = m_items[i];
            const bool sameTable = item.frame && item.copy && item.copy == before.copy
                                   && m_tableLayouts == tableLayouts && item.top == before.top
                                   && item.advance == before.advance;
            if (!sameTable && !changedTop) {
                qreal top = std::min(real(item.top), placedAt);
                if (item.block.isValid())
                    top = std::min(top, item.block.layout()->position().y());
                changedTop = top;
            }
        }
    }
    if (last + 1 < m_laidOut) {
        const qint64 dy = y - m_items[last + 1].top;
        if (dy != 0)
            shiftFrom(last + 1, dy);
    }
    if (!changedTop)
        changedTop = real(y);
    updateSize();
    emit update(QRectF(0, *changedTop, 1e9, 1e9));
}

void RichTextLayout::shiftFrom(int index, qint64 dy)
{
    ++m_generation;
    const QPointF by(0, real(dy));
    for (int i = index; i < m_laidOut; ++i) {
        Item &item = m_items[i];
        item.top += dy;
        if (item.block.isValid()) {
            QTextLayout *layout = item.block.layout();
            layout->setPosition(layout->position() + by);
        }
    }
}

void RichTextLayout::ensureLaidOut(int index) const
{
    auto *self = const_cast<RichTextLayout *>(this);
    if (!m_valid || m_busy || document()->pageSize().isNull())
        return;
    if (index < m_laidOut)
        return;
    qint64 y = m_laidOut == 0 ? m_firstTop : m_items[m_laidOut - 1].top + m_items[m_laidOut - 1].advance;
    const int last = std::min(index, int(m_items.size()) - 1);
    {
        const QScopedValueRollback<bool> busy(self->m_busy, true);
        for (int i = m_laidOut; i <= last && self->mayLayOut(m_items[i].start); ++i) {
            self->layOutItem(i, y);
            self->m_laidOut = i + 1;
        }
    }
    // Told later: a view told now would ask again in the middle of its
    // question (and may change the page's width meanwhile).
    self->m_tellSize.start();
}

void RichTextLayout::ensureLaidOutToY(qreal y) const
{
    if (!m_valid || m_busy || document()->pageSize().isNull())
        return;
    const qint64 v = fixed(y);
    while (m_laidOut < int(m_items.size()) && (m_laidOut == 0 || m_items[m_laidOut - 1].top <= v)
           && (m_stopAt < 0 || m_items[m_laidOut].start < m_stopAt))
        ensureLaidOut(std::min(int(m_items.size()) - 1, m_laidOut + 63));
}

void RichTextLayout::layOutMore()
{
    updateSize();
    // About a screenful of items at a time keeps the view answering.
    if (m_laidOut < int(m_items.size()))
        ensureLaidOut(m_laidOut + 200);
    if (m_laidOut < int(m_items.size()) && (m_stopAt < 0 || m_items[m_laidOut].start < m_stopAt))
        m_rest.start();
}

bool RichTextLayout::mayLayOut(int position)
{
    if (m_stopAt >= 0)
        return position < m_stopAt;
    ++m_unasked;
    return keepGoing(position);
}

bool RichTextLayout::keepGoing(int position)
{
    // Asked after every few dozen lines or items, not at once: a page
    // stopped early still shows its beginning.
    if (!m_keepGoing || m_unasked < LinesBetweenQuestions)
        return true;
    m_unasked = 0;
    if (m_keepGoing(position))
        return true;
    m_stopAt = position;
    return false;
}

void RichTextLayout::finishLayout() const
{
    if (m_laidOut < int(m_items.size()))
        ensureLaidOut(int(m_items.size()) - 1);
}

void RichTextLayout::layOutItem(int index, qint64 &y)
{
    ++m_generation;
    Item &item = m_items[index];
    const qint64 origin = y;
    item.top = y;
    if (item.frame) {
        layOutFrame(item);
        y += item.advance;
        return;
    }
    const QTextBlock block = item.block;
    const QTextBlockFormat format = block.blockFormat();
    const Item *previous = index > 0 ? &m_items[index - 1] : nullptr;
    const Item *next = index + 1 < int(m_items.size()) ? &m_items[index + 1] : nullptr;
    if (!block.isVisible()) {
        item.advance = 0;
        item.width = 0;
        return;
    }
    const bool afterBlock = previous && previous->block.isValid();
    if (afterBlock) {
        qreal margin = std::max(format.topMargin(), previous->block.blockFormat().bottomMargin());
        if (margin > 0 && paintDevice())
            margin *= qreal(paintDevice()->logicalDpiY()) / ScreenDpi;
        y += fixed(margin);
    }
    layOutBlock(block, format, y, item.width);
    QTextLayout *layout = block.layout();
    const bool emptyBeforeTable = next && next->frame && isTable(next->frame) && block.length() == 1
                                  && !format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
                                  && !format.hasProperty(QTextFormat::BackgroundBrush)
                                  && next->frame->firstPosition() == block.position() + 1;
    const Item *table = previous && previous->frame && isTable(previous->frame) ? previous : nullptr;
    if (emptyBeforeTable) {
        // An empty paragraph right before a table takes no room of its own.
        const qreal lastBottom = afterBlock ? previous->block.blockFormat().bottomMargin() : 0;
        y = origin + fixed(std::max(lastBottom, format.topMargin()));
    } else if (table && table->frame->lastPosition() == block.position() - 1) {
        const QRectF box = tableRect(*table);
        if (block.length() == 1) {
            // Nor does an empty one right after a table: it sits in the
            // table's lower right corner.
            layout->setPosition(QPointF(box.right(), box.bottom() - layout->boundingRect().height()));
            y = origin;
        } else if (block.text().at(0) == QChar::LineSeparator) {
            // A paragraph after a table that starts with a line break moves
            // up by that line, which stands at the table's lower right.
            const qreal height = layout->lineCount() > 0 ? real(fixed(layout->lineAt(0).height())) : 0;
            y -= fixed(height);
            layout->setPosition(layout->position() - QPointF(0, height));
            if (layout->lineCount() > 0)
                layout->lineAt(0).setPosition(QPointF(box.right(), box.bottom() - height) - layout->position());
        }
    }
    item.advance = y - origin;
}

void RichTextLayout::layOutBlock(const QTextBlock &block, const QTextBlockFormat &format, qint64 &y, qint64 &width)
{
    QTextDocument *doc = document();
    QTextLayout *layout = block.layout();
    const Qt::LayoutDirection direction = block.textDirection();
    qint64 extraMargin = 0;
    if (doc->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = fixed(QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5)));
    const qint64 indent = blockIndent(format);
    const bool rtl = direction == Qt::RightToLeft;
    const qint64 leftMargin = fixed(format.leftMargin()) + (rtl ? extraMargin : indent);
    const qint64 rightMargin = fixed(format.rightMargin()) + (rtl ? indent : extraMargin);

    layout->setPosition(QPointF(real(m_left), real(y)));
    keepPreparedTextWhenLong(block);
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment align = doc->defaultTextOption().alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment))
        align = format.alignment();
    option.setAlignment(visualAlignment(direction, align));
    if (format.nonBreakableLines() || doc->pageSize().width() < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    const bool wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const qint64 top = y;
    const qint64 l = m_left + leftMargin, r = m_right - rightMargin;
    const qreal scale = scaling();
    qint64 bottom = 0;
    width = 0;
    // In a long paragraph, a line that starts in a word longer than the
    // line is broken anywhere at once: Qt's breaking looks at the whole rest
    // of such a word before it breaks it anywhere, which made a paragraph
    // without spaces cost the square of its length. The line comes out the
    // same; when the word fits after all, it is laid out as usual.
    std::optional<BreakOpportunities> breaks;
    if (block.length() >= LongParagraph)
        breaks.emplace(block.text());
    const QString text = breaks ? block.text() : QString();
    const auto countExamined = [&](const QTextLine &line, int start) {
        if (!breaks)
            return;
        const int end = start + line.textLength();
        const bool anywhere = option.wrapMode() == QTextOption::WrapAnywhere;
        m_examinedCharacters += (anywhere ? end : std::max(end, breaks->nextAfter(std::max(start, end - 1)))) - start;
    };
    // A line as wide as `width` allows, of at most MaxLineCharacters where
    // more follow (Qt stops there instead of looking at the whole rest of
    // the paragraph for each line).
    const int paragraphLength = block.length() - 1;
    const auto fill = [paragraphLength](QTextLine &line, qreal width) {
        if (paragraphLength - line.textStart() > MaxLineCharacters)
            line.setNumColumns(MaxLineCharacters, width);
        else
            line.setLineWidth(width);
    };
    layout->beginLayout();
    bool firstLine = true;
    int reached = block.position(); // where the lines laid out so far end
    while (true) {
        if (m_stopAt >= 0 && reached >= m_stopAt && !firstLine)
            break;
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        qint64 left = l, right = r;
        if (firstLine) {
            const qint64 textIndent = fixed(format.textIndent());
            if (rtl)
                right -= textIndent;
            else
                left += textIndent;
            firstLine = false;
        }
        const int start = line.textStart();
        bool brokenInWord = false;
        if (breaks && option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
            && breaks->nextAfter(start) - start > LongWord) {
            const int wordEnd = breaks->nextAfter(start);
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout->setTextOption(option);
            fill(line, real(right - left));
            countExamined(line, start);
            const int end = start + line.textLength();
            brokenInWord = end < wordEnd && !text.at(end).isSpace() && fixed(line.naturalTextWidth()) <= right - left;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
        }
        if (!brokenInWord) {
            fill(line, real(right - left));
            countExamined(line, start);
            if (fixed(line.naturalTextWidth()) > right - left) {
                fill(line, real(right - left));
                countExamined(line, start);
                if (fixed(line.naturalTextWidth()) > right - left) {
                    // A word longer than the line: broken anywhere if the wrap
                    // mode allows it, else the line is as long as the word.
                    if (wordOrAnywhere) {
                        option.setWrapMode(QTextOption::WrapAnywhere);
                        layout->setTextOption(option);
                    }
                    fill(line, std::max(line.naturalTextWidth(), real(right - left)));
                    countExamined(line, start);
                    if (wordOrAnywhere) {
                        option.setWrapMode(QTextOption::WordWrap);
                        layout->setTextOption(option);
                    }
                }
            }
        }
        const LineHeights h = lineHeights(format, line, scale);
        line.setPosition(QPointF(real(left - m_left), real(y - top - h.adjustment)));
        bottom = y + h.bottom;
        y += h.height;
        width = std::max(width, fixed(line.x() + line.naturalTextWidth()) + rightMargin);
        reached = block.position() + line.textStart() + line.textLength();
        ++m_unasked;
        if (m_stopAt < 0 && reached < block.position() + block.length() - 1)
            keepGoing(reached);
    }
    y = std::max(y, bottom);
    layout->endLayout();
}

void RichTextLayout::layOutFrame(Item &item)
{
    QTextFrame *frame = item.frame;
    // A table that was edited comes as a new item, without a copy; one that
    // is only moved keeps its copy.
    const qreal pageWidth = document()->pageSize().width();
    if (!item.copy) {
        item.copy = std::make_shared<TableCopy>(document(), frame, this);
        ++m_tableLayouts;
    } else if (item.copy->pageWidth() != pageWidth) {
        item.copy->layOutAt(pageWidth);
        ++m_tableLayouts;
    }
    const QSizeF size = item.copy->size();
    item.advance = fixed(size.height());
    item.width = fixed(size.width());
}

QRectF RichTextLayout::tableRect(const Item &item) const
{
    if (!item.frame || !item.copy)
        return {};
    return QRectF(QPointF(item.copy->origin().x(), real(item.top)), item.copy->size());
}

void RichTextLayout::tellSizeNow() const
{
    if (m_tellSize.isActive() && !m_busy) {
        const_cast<QTimer &>(m_tellSize).stop();
        updateSize();
    }
}

QSizeF RichTextLayout::laidOutSize() const
{
    qint64 width = std::max<qint64>(0, m_right - m_left);
    for (int i = 0; i < m_laidOut; ++i)
        width = std::max(width, m_items[i].width);
    qint64 end = m_laidOut > 0 ? m_items[m_laidOut - 1].top + m_items[m_laidOut - 1].advance : m_firstTop;
    if (m_laidOut < int(m_items.size()))
        end = std::max(end, m_heldEnd);
    return QSizeF(real(width + m_sideSpace), real(end + m_bottomSpace));
}

void RichTextLayout::updateSize() const
{
    const QSizeF size = laidOutSize();
    if (size == m_size)
        return;
    m_size = size;
    // A view asks for the size when told: it gets what is laid out so far,
    // as Qt's layout tells a view while it lays a long page out in steps.
    const QScopedValueRollback<bool> telling(m_tellingSize, true);
    emit const_cast<RichTextLayout *>(this)->documentSizeChanged(size);
}

// ---------------------------------------------------------------------------
// Changes

void RichTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    ++m_generation;
    QTextDocument *doc = document();
    const bool layoutOnly = !std::exchange(m_textChanged, false) && from == 0 && charsRemoved == 0
                            && charsAdded == doc->characterCount();
    const bool sameText = layoutOnly && m_valid;
    // Another text is laid out to its end; the same text at another width,
    // or in other formats, only as far as the layout was stopped.
    if (charsRemoved != charsAdded && !layoutOnly)
        m_stopAt = -1;
    if (sameText && !doc->pageSize().isNull() && LayoutSettings::of(doc) == m_settings)
        return; // nothing that decides the layout changed (a view sets its width again)
    // As Qt's layout: the changed paragraphs lose their lines until they are
    // laid out again, so that a text cursor asks the layout for them.
    const QTextBlock end = doc->findBlock(std::max(0, from + charsAdded - 1)).next();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b != end; b = b.next())
        b.clearLayout();
    if (doc->pageSize().isNull()) {
        // Laid out once the page has a width.
        m_valid = false;
        m_items.clear();
        m_laidOut = 0;
        m_rest.stop();
        return;
    }
    const bool whole = !m_valid || m_items.empty() || (from == 0 && charsAdded >= doc->characterCount());
    if (whole) {
        // The same text at a new width (or in a new default font): until it
        // is laid out again, the page keeps the height it had.
        m_heldEnd = sameText ? fixed(std::max(m_size.height(), laidOutSize().height())) - m_bottomSpace : 0;
        // At a new width the tables keep their copies, laid out again.
        QHash<QTextFrame *, std::shared_ptr<TableCopy>> copies;
        if (sameText && doc->pageSize().width() != m_settings.pageWidth)
            for (const Item &item : m_items)
                if (item.frame && item.copy && item.copy->hasSettingsOf(doc))
                    copies.insert(item.frame, item.copy);
        rebuildItems();
        if (!copies.isEmpty())
            for (Item &item : m_items)
                if (item.frame)
                    item.copy = copies.value(item.frame);
        // Laid out as the view shows it, and the rest in pieces (or at once
        // when asked for the size).
        m_rest.start();
        updateSize();
        emit update(QRectF(0, 0, 1e9, 1e9));
        return;
    }
    splice(from, charsRemoved, charsAdded);
}

void RichTextLayout::resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format)
{
    ++m_generation;
    const QTextCharFormat f = format.toCharFormat();
    QTextObjectInterface *handler = handlerForObject(f.objectType());
    if (!handler)
        return;
    const QSizeF size = handler->intrinsicSize(document(), posInDocument, format);
    item.setWidth(size.width());
    if (f.verticalAlignment() == QTextCharFormat::AlignMiddle) {
        const QFontMetrics metrics(f.font());
        const qreal halfX = metrics.xHeight() / 2.;
        item.setAscent((size.height() + halfX) / 2.);
        item.setDescent((size.height() - halfX) / 2.);
    } else {
        item.setDescent(0);
        item.setAscent(size.height());
    }
}

// ---------------------------------------------------------------------------
// Questions

int RichTextLayout::pageCount() const
{
    const qreal pageHeight = document()->pageSize().height();
    if (pageHeight <= 0)
        return 1;
    return std::max(1, int(std::ceil(documentSize().height() / pageHeight)));
}

RichTextLayout::ViewEvent::ViewEvent(QAbstractTextDocumentLayout *layout)
    : m_layout(qobject_cast<RichTextLayout *>(layout))
{
    if (m_layout)
        ++m_layout->m_viewEvents;
}

RichTextLayout::ViewEvent::~ViewEvent()
{
    if (m_layout)
        --m_layout->m_viewEvents;
}

QSizeF RichTextLayout::documentSize() const
{
    if (m_tellingSize)
        return m_size;
    if (m_viewEvents == 0)
        finishLayout();
    return laidOutSize();
}

QRectF RichTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (!frame)
        return {};
    if (frame == document()->rootFrame())
        return QRectF(QPointF(0, 0), documentSize());
    QTextFrame *top = frame;
    while (top->parentFrame() && top->parentFrame() != document()->rootFrame())
        top = top->parentFrame();
    const int index = itemAt(top->firstPosition());
    ensureLaidOut(index);
    if (index >= m_laidOut)
        return {};
    const Item &item = m_items[index];
    if (item.frame != top || !item.copy)
        return {};
    return item.copy->frameRect(frame).translated(tableRect(item).topLeft());
}

QRectF RichTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    const int index = itemAt(block.position());
    ensureLaidOut(index);
    if (index >= m_laidOut)
        return {};
    const Item &item = m_items[index];
    QRectF rect;
    if (item.frame && item.copy) {
        item.copy->giveLinesToOriginal();
        rect = item.copy->blockRect(block).translated(tableRect(item).topLeft());
    } else {
        // As Qt's layout: the rectangle of the lines, its corner at the
        // paragraph's origin (which the text cursor's rectangle is taken from).
        const QTextLayout *layout = block.layout();
        rect = layout->boundingRect();
        rect.moveTopLeft(layout->position());
    }
    // A view that asks where the text cursor is scrolls there next: it is
    // told how far the page reaches now, once the answer is known.
    tellSizeNow();
    return rect;
}

int RichTextLayout::clickStart(qint64 y) const
{
    // The marks: the top, then the first item whose top lies more than 2000
    // pixels below the last mark, and the end of the flow once all of it is
    // laid out. The start is the last mark above `y` when some mark lies at
    // or below it, else the top.
    if (y < 0 || y > fixed(laidOutSize().height()))
        return 0;
    constexpr qint64 Step = 2000 * 64;
    int mark = 0;
    qint64 markY = m_firstTop;
    if (markY >= y)
        return 0;
    while (true) {
        auto end = m_items.begin() + m_laidOut;
        auto next = std::upper_bound(m_items.begin() + mark + 1, end, markY + Step,
                                     [](qint64 t, const Item &item) { return t < item.top; });
        if (next == end && m_laidOut < int(m_items.size())) {
            // The next mark may lie in what is not laid out yet.
            ensureLaidOutToY(real(markY + Step));
            end = m_items.begin() + m_laidOut;
            next = std::upper_bound(m_items.begin() + mark + 1, end, markY + Step,
                                    [](qint64 t, const Item &item) { return t < item.top; });
        }
        if (next == end) {
            // Past the last mark: the end of the flow is one too, but only
            // when the whole page is laid out.
            const Item &last = m_items[m_laidOut - 1];
            const bool whole = m_laidOut == int(m_items.size());
            return whole && last.top + last.advance >= y ? mark : 0;
        }
        if (next->top >= y)
            return mark;
        mark = int(next - m_items.begin());
        markY = next->top;
    }
}

bool RichTextLayout::startsAboveItsTop(int index) const
{
    const Item &item = m_items[index];
    if (index == 0 || !item.block.isValid() || item.block.length() <= 1)
        return false;
    const Item &previous = m_items[index - 1];
    return previous.frame && isTable(previous.frame) && previous.frame->lastPosition() == item.block.position() - 1
           && item.block.text().at(0) == QChar::LineSeparator;
}

bool RichTextLayout::endsBefore(const Item &item, const QPointF &point) const
{
    if (item.frame && item.copy) {
        const QRectF box = tableRect(item);
        return !(point.y() < box.top() || point.x() < box.left()) && (point.y() > box.bottom() || point.x() > box.right());
    }
    if (!item.block.isValid() || !item.block.isVisible())
        return false;
    const QTextLayout *layout = item.block.layout();
    return point.y() > layout->boundingRect().translated(layout->position()).bottom();
}

int RichTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    ensureLaidOutToY(point.y());
    if (m_laidOut == 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    // As Qt's layout: the item the point is in; else, going down the items,
    // the end of one above the point or the start of one below it (or beside
    // it, for a table) when that is nearer the start.
    bool exact = false;
    const qreal y = real(fixed(point.y()));
    const int at = itemAtY(y);
    // Qt's layout starts at a mark it sets every 2000 pixels down the page
    // (or at the top), with the start of that item as the answer so far.
    const int start = clickStart(fixed(point.y()));
    int position = m_items[start].frame ? m_items[start].frame->firstPosition() : m_items[start].block.position();
    // The items above the point give the end of the last one that lies
    // wholly above it (or, for a table, beside it on the right).
    int from = std::max(start, at - 2);
    while (from > start && !endsBefore(m_items[from - 1], QPointF(point.x(), y)))
        --from;
    if (from > start)
        --from;
    for (int i = from; i < m_laidOut; ++i) {
        const Item &item = m_items[i];
        // Items further down lie below the point, but for a paragraph that
        // starts with a line break right after a table: it is moved up by
        // that line, above the top of its room.
        if (i > at + 2 && real(item.top) > y && !startsAboveItsTop(i))
            break;
        if (item.frame && item.copy) {
            const QRectF box = tableRect(item);
            if (y < box.top() || point.x() < box.left()) {
                position = std::min(position, item.frame->firstPosition() - 1);
                continue;
            }
            if (y > box.bottom() || point.x() > box.right()) {
                position = std::max(position, item.frame->lastPosition() + 1);
                continue;
            }
            const QPointF inBox = QPointF(point.x(), y) - box.topLeft();
            const int exactHit = accuracy == Qt::ExactHit ? item.copy->hitTest(inBox, Qt::ExactHit) : -1;
            exact = exactHit >= 0;
            position = exact ? exactHit : item.copy->hitTest(inBox, Qt::FuzzyHit);
            break;
        }
        const QTextBlock block = item.block;
        if (!block.isVisible())
            continue;
        const QTextLayout *layout = block.layout();
        const QRectF rect = layout->boundingRect().translated(layout->position());
        const QTextBlockFormat format = block.blockFormat();
        // As Qt's layout: a point in the room the paragraph's own top margin
        // asks for (unscaled, whatever margin was kept) is on the paragraph.
        if (y < rect.top() - format.topMargin()) {
            position = std::min(position, block.position());
            continue;
        }
        if (y > rect.bottom()) {
            position = std::max(position, block.position() + block.length());
            continue;
        }
        // An empty paragraph before a table gives the point to what follows
        // (not a rule, nor one with a background: those take room).
        const Item *next = i + 1 < m_laidOut ? &m_items[i + 1] : nullptr;
        if (next && next->frame && isTable(next->frame) && block.length() == 1
            && !format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
            && !format.hasProperty(QTextFormat::BackgroundBrush)
            && next->frame->firstPosition() == block.position() + 1)
            continue;
        const QPointF inBlock = QPointF(point.x(), y) - layout->position();
        int offset = 0;
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const QRectF lineRect = line.naturalTextRect();
            if (lineRect.top() > inBlock.y()) {
                offset = std::min(offset, line.textStart());
            } else if (lineRect.bottom() <= inBlock.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                exact = lineRect.left() <= inBlock.x() && lineRect.right() >= inBlock.x();
                offset = line.xToCursor(inBlock.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                        : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        position = block.position() + offset;
        break;
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    return std::clamp(position, 0, document()->rootFrame()->lastPosition());
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The largest piece kept as a picture: a caret's rectangle, with room for
// a tall line.
constexpr qreal KeptDrawWidth = 64;
constexpr qreal KeptDrawHeight = 1024;
constexpr size_t KeptDraws = 2; // the caret shown and hidden

bool sameSelections(const QList<QAbstractTextDocumentLayout::Selection> &a,
                    const QList<QAbstractTextDocumentLayout::Selection> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].cursor != b[i].cursor || a[i].cursor.anchor() != b[i].cursor.anchor() || a[i].format != b[i].format)
            return false;
    return true;
}

} // namespace

void RichTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (!m_valid || document()->pageSize().isNull())
        return;
    if (!drawAsKept(painter, context))
        drawItems(painter, context);
}

bool RichTextLayout::drawAsKept(QPainter *painter, const PaintContext &context)
{
    // Only small pieces of a screen (a window's or an image's): printing and
    // pictures that record the drawing get it drawn.
    const QRectF clip = context.clip;
    QPaintDevice *device = painter->device();
    if (!m_backdrop.isValid() || !clip.isValid() || clip.width() > KeptDrawWidth || clip.height() > KeptDrawHeight || !device
        || painter->transform().type() > QTransform::TxTranslate)
        return false;
    const int type = device->devType();
    if (type != QInternal::Widget && type != QInternal::Image && type != QInternal::Pixmap)
        return false;
    const qreal ratio = device->devicePixelRatio();
    const QRectF onDevice = painter->transform().mapRect(clip);
    const QRectF pixels(onDevice.topLeft() * ratio, onDevice.size() * ratio);
    if (pixels != QRectF(pixels.toRect()))
        return false; // not on whole pixels: a picture would blur it
    for (const KeptDraw &kept : m_keptDraws) {
        if (kept.generation == m_generation && kept.clip == clip && kept.transform == painter->transform()
            && kept.pixelRatio == ratio && kept.cursorPosition == context.cursorPosition
            && kept.cursorWidth == m_cursorWidth && kept.palette == context.palette && kept.backdrop == m_backdrop
            && sameSelections(kept.selections, context.selections)) {
            painter->drawImage(clip.topLeft(), kept.picture);
            return true;
        }
    }
    QImage picture(pixels.size().toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    // On what the view painted there: the text's edges and the caret (drawn
    // by inverting what is under it) come out as they do on the view.
    picture.fill(m_backdrop);
    {
        QPainter p(&picture);
        p.setRenderHints(painter->renderHints());
        p.setPen(painter->pen());
        p.setFont(painter->font());
        p.translate(-clip.topLeft());
        drawItems(&p, context);
    }
    KeptDraw kept{m_generation, clip, painter->transform(), ratio, context.cursorPosition, m_cursorWidth,
                  context.palette, m_backdrop, context.selections, picture};
    if (m_keptDraws.size() >= KeptDraws)
        m_keptDraws.erase(m_keptDraws.begin());
    m_keptDraws.push_back(std::move(kept));
    painter->drawImage(clip.topLeft(), picture);
    return true;
}

void RichTextLayout::drawItems(QPainter *painter, const PaintContext &context)
{
    const QRectF clip = context.clip;
    if (clip.isValid())
        ensureLaidOutToY(clip.bottom());
    else
        finishLayout();
    const QTextFrameFormat rootFormat = document()->rootFrame()->frameFormat();
    const QBrush background = rootFormat.background();
    if (background != Qt::NoBrush) {
        QRectF area(QPointF(0, 0), m_size);
        if (clip.isValid())
            area = area.united(clip);
        painter->fillRect(area, background);
    }
    const int first = clip.isValid() ? std::max(0, itemAtY(clip.top()) - 2) : 0;
    for (int i = first; i < m_laidOut; ++i) {
        const Item &item = m_items[i];
        if (clip.isValid() && real(item.top) > clip.bottom() + 1)
            break;
        if (item.frame)
            drawFrameItem(painter, context, item);
        else
            drawBlock(painter, context, item.block);
        ++m_itemDraws;
    }
}

void RichTextLayout::drawFrameItem(QPainter *painter, const PaintContext &context, const Item &item) const
{
    if (!item.copy)
        return;
    const QRectF box = tableRect(item);
    const QRectF drawn = item.copy->frameRect(item.frame).translated(box.topLeft()) | box;
    if (context.clip.isValid() && !context.clip.intersects(drawn))
        return;
    item.copy->draw(painter, context, box.topLeft());
}

void RichTextLayout::drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    const QRectF rect = layout->boundingRect().translated(layout->position());
    if (!block.isVisible() || (context.clip.isValid() && (rect.bottom() < context.clip.y() || rect.top() > context.clip.bottom())))
        return;
    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background != Qt::NoBrush) {
        painter->save();
        painter->setBrushOrigin(rect.topLeft());
        painter->fillRect(rect, background);
        painter->restore();
    }

    QList<QTextLayout::FormatRange> selections;
    const int position = block.position(), length = block.length();
    const QTextCharFormat *selectionFormat = nullptr;
    for (const Selection &range : context.selections) {
        const int from = range.cursor.selectionStart() - position;
        const int to = range.cursor.selectionEnd() - position;
        if (from < length && to > 0 && to > from) {
            selections.append({from, to - from, range.format});
        } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(range.cursor.position())) {
            const QTextLine line = layout->lineForTextPosition(range.cursor.position() - position);
            QTextLayout::FormatRange o{line.textStart(), line.textLength(), range.format};
            if (o.start + o.length == length - 1)
                ++o.length;
            selections.append(o);
        }
        if (from < 0 && to >= 1)
            selectionFormat = &range.format;
    }
    if (QTextList *list = block.textList(); list && list->format().style() != QTextListFormat::ListStyleUndefined)
        drawListMarker(painter, context, block, selectionFormat);

    const QPen oldPen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    layout->draw(painter, QPointF(), selections, context.clip.isValid() ? context.clip : QRectF());
    if ((context.cursorPosition >= position && context.cursorPosition < position + length)
        || (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())) {
        int at = context.cursorPosition;
        if (at < -1)
            at = layout->preeditAreaPosition() - (at + 2);
        else
            at -= position;
        layout->drawCursor(painter, QPointF(), at, m_cursorWidth);
    }
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        const qreal width = format.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth).value(rect.width());
        painter->setPen(context.palette.color(QPalette::Dark));
        const qreal y = length == 1 ? rect.top() + rect.height() / 2 : rect.bottom();
        const qreal middle = rect.left() + rect.width() / 2;
        painter->drawLine(QLineF(middle - width / 2, y, middle + width / 2, y));
    }
    painter->setPen(oldPen);
}

void RichTextLayout::drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                                    const QTextCharFormat *selectionFormat) const
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    const QTextCharFormat charFormat = QTextCursor(block).charFormat();
    QFont font(charFormat.font());
    if (paintDevice())
        font = QFont(font, paintDevice());
    const QFontMetrics metrics(font);
    QTextList *list = block.textList();
    int style = list->format().style();
    if (blockFormat.hasProperty(QTextFormat::ListStyle))
        style = blockFormat.intProperty(QTextFormat::ListStyle);
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return;
    const QTextLine firstLine = layout->lineAt(0);
    QPointF pos = layout->position().toPoint();
    const Qt::LayoutDirection direction = block.textDirection();
    {
        const QRectF textRect = firstLine.naturalTextRect();
        pos += textRect.topLeft().toPoint();
        if (direction == Qt::RightToLeft)
            pos.rx() += textRect.width();
    }
    QString itemText;
    QSizeF size;
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        itemText = list->itemText(block);
        size = QSizeF(metrics.horizontalAdvance(itemText), metrics.height());
        break;
    case QTextListFormat::ListSquare:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListDisc:
        size = QSizeF(metrics.lineSpacing() / 3, metrics.lineSpacing() / 3);
        break;
    default:
        return;
    }
    QRectF r(pos, size);
    qreal shift = metrics.horizontalAdvance(QLatin1Char(' '));
    if (direction == Qt::LeftToRight)
        shift = -shift - size.width();
    r.translate(shift, (metrics.height() / 2) - (size.height() / 2));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selectionFormat) {
        painter->setPen(QPen(selectionFormat->foreground(), 0));
        painter->fillRect(r, selectionFormat->background());
    } else {
        QBrush foreground = charFormat.foreground();
        if (foreground == Qt::NoBrush)
            foreground = context.palette.text();
        painter->setPen(QPen(foreground, 0));
    }
    const QBrush brush = context.palette.brush(QPalette::Text);
    switch (style) {
    case QTextListFormat::ListSquare:
        painter->fillRect(r, brush);
        break;
    case QTextListFormat::ListCircle:
        painter->setPen(QPen(brush, 0));
        painter->drawEllipse(r.translated(0.5, 0.5));
        break;
    case QTextListFormat::ListDisc:
        painter->setBrush(brush);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(r);
        break;
    default: {
        QTextLayout text(itemText, font, paintDevice());
        text.setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(direction);
        text.setTextOption(option);
        text.beginLayout();
        QTextLine line = text.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        text.endLayout();
        text.draw(painter, QPointF(r.left(), pos.y()));
        break;
    }
    }
    painter->restore();
}

} // namespace zorvo
