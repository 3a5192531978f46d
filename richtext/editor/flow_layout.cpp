/*
 * Arranges widgets in rows that wrap at the available width. Measuring and placing share
 * arrange(), so the height promised for a width matches the rows later laid out. The layout owns
 * its items but not the widgets in them, and items that report themselves empty, such as hidden
 * widgets and the stretch, take neither room nor a gap.
 */
#include "richtext/editor/flow_layout.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace zorvo {

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // Deletes the layout items only; the widgets belong to their parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // An index out of range appends: with three items, both -1 and 7 become 3.
    if (index < 0 || index > m_items.size())
        index = int(m_items.size());
    m_items.insert(index, new QWidgetItem(widget));
    invalidate();
}

void FlowLayout::addStretch()
{
    // A zero-sized spacer counts as empty, so it holds an index without affecting the rows.
    addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Ownership passes to the caller. The null past the end is what stops loops such as the
// destructor's.
QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest control, so that it is never cut.
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint().boundedTo(item->maximumSize())));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything in one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = std::max(height, s.height());
        ++shown;
    }
    // Gaps lie only between shown items: widths 40, 60 and 50 with spacing 6 give 162.
    if (shown > 1)
        width += spacing() * (shown - 1);
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    // spacing() can be negative when the style gives no single value; items would then overlap.
    const int gap = std::max(0, spacing());

    // Rows first, then each item centred in its row.
    struct Placed
    {
        QLayoutItem *item;
        QSize size;
        int x;
    };
    std::vector<std::vector<Placed>> rows(1);
    int x = area.x();
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // QRect::right() is the last pixel inside, hence the + 1. In a width of 100 with gap 6, a
        // 34-pixel item after a 60-pixel one ends at exactly 100 and stays; 35 pixels wrap. An
        // item wider than the area still gets a row, as an empty row takes anything.
        if (!rows.back().empty() && x + size.width() > area.right() + 1) {
            rows.emplace_back();
            x = area.x();
        }
        rows.back().push_back({item, size, x});
        x += size.width() + gap;
    }
    int y = area.y();
    bool first = true;
    for (const auto &row : rows) {
        if (row.empty())
            continue;
        if (!first)
            y += gap;
        first = false;
        int height = 0;
        for (const Placed &p : row)
            height = std::max(height, p.size.height());
        if (apply)
            for (const Placed &p : row)
                p.item->setGeometry(QRect(QPoint(p.x, y + (height - p.size.height()) / 2), p.size));
        y += height;
    }
    // y already includes the top margin: margins of 4 and rows of 20 and 30 with gap 6 give 64.
    return y - rect.y() + m.bottom();
}

} // namespace zorvo
