#include "richtext/editor/view_band.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace zorvo {

namespace {

// Walks what the layout shows between two heights. The items of a frame's
// flow lie one below the other, so a flow is entered at the first item that
// reaches into the band (a binary search, not a walk from the start) and left
// at the first item below it; the rows of a table in view are found the same
// way, down its first column.
class BandWalk
{
public:
    // Either list may be null; the cell grid is gathered only with `withCellGrid`.
    BandWalk(QTextDocument *document, qreal top, qreal bottom, QList<QTextBlock> *blocks, ViewDecorations *decorations,
             bool withCellGrid)
        : m_document(document), m_layout(document->documentLayout()), m_top(top), m_bottom(bottom), m_blocks(blocks),
          m_decorations(decorations), m_withCellGrid(decorations && withCellGrid)
    {
    }

    void run() { walkFlow(m_document->rootFrame()); }

private:
    // An item of a frame's flow: one of its paragraphs or a frame in it.
    struct FlowItem
    {
        QTextBlock block;
        QTextFrame *frame = nullptr;
        bool isValid() const { return frame || block.isValid(); }
    };

    bool meetsBand(const QRectF &r) const { return r.bottom() >= m_top && r.top() <= m_bottom; }

    // The item of `flow` that holds `block` (the block itself, or the frame
    // of `flow` it lies in); invalid when the block is not in `flow`.
    FlowItem itemOf(const QTextBlock &block, QTextFrame *flow) const
    {
        if (!block.isValid() || block.position() < flow->firstPosition() || block.position() > flow->lastPosition())
            return {};
        QTextFrame *frame = QTextCursor(block).currentFrame();
        if (frame == flow)
            return {block, nullptr};
        while (frame && frame->parentFrame() != flow)
            frame = frame->parentFrame();
        if (!frame)
            return {};
        return {{}, frame};
    }

    FlowItem nextItem(const FlowItem &item, QTextFrame *flow) const
    {
        const QTextBlock next = item.frame ? m_document->findBlock(item.frame->lastPosition() + 1) : item.block.next();
        if (next.isValid() && item.frame && next.position() <= item.frame->lastPosition())
            return {};
        return itemOf(next, flow);
    }

    QRectF rectOf(const FlowItem &item) const
    {
        return item.frame ? m_layout->frameBoundingRect(item.frame) : m_layout->blockBoundingRect(item.block);
    }

    // The first item of `flow` that reaches down into the band: a binary
    // search over the flow's positions, as its items lie one below the other.
    FlowItem firstItemInBand(QTextFrame *flow) const
    {
        FlowItem found;
        int low = flow->firstPosition();
        int high = flow->lastPosition();
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const FlowItem item = itemOf(m_document->findBlock(middle), flow);
            if (!item.isValid())
                break;
            const int itemFirst = item.frame ? item.frame->firstPosition() : item.block.position();
            const int itemLast = item.frame ? item.frame->lastPosition()
                                            : item.block.position() + std::max(1, item.block.length()) - 1;
            if (rectOf(item).bottom() < m_top) {
                low = itemLast + 1;
            } else {
                found = item;
                high = itemFirst - 1;
            }
        }
        return found;
    }

    // A frame's flow (not a table): its items from the first that reaches
    // into the band to the last that begins in it.
    void walkFlow(QTextFrame *flow)
    {
        for (FlowItem item = firstItemInBand(flow); item.isValid(); item = nextItem(item, flow)) {
            const QRectF r = rectOf(item);
            if (r.top() > m_bottom)
                break;
            if (r.bottom() < m_top)
                continue;
            if (item.frame)
                walkFrame(item.frame);
            else
                takeBlock(item.block, r);
        }
    }

    void walkFrame(QTextFrame *frame)
    {
        // Frames of inline objects hold no text.
        if (frame->firstPosition() > frame->lastPosition() || !meetsBand(m_layout->frameBoundingRect(frame)))
            return;
        if (auto *table = qobject_cast<QTextTable *>(frame))
            walkTable(table);
        else
            walkFlow(frame);
    }

    // The top of a cell's first paragraph. Going down a column these never
    // decrease: a cell's paragraphs lie inside its rows.
    qreal cellTop(const QTextTableCell &cell) const
    {
        return m_layout->blockBoundingRect(cell.firstCursorPosition().block()).top();
    }

    void walkTable(QTextTable *table)
    {
        const int rows = table->rows();
        const int columns = table->columns();
        if (rows <= 0 || columns <= 0)
            return;
        // The last row whose first cell begins at or above the band's top
        // (a binary search down the first column). A cell of an earlier row
        // reaches into the band only when it reaches down into the row where
        // that first cell starts: the walk begins there.
        int low = 0;
        int high = rows - 1;
        int above = -1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            if (cellTop(table->cellAt(middle, 0)) <= m_top) {
                above = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        const int firstRow = above < 0 ? 0 : std::max(0, table->cellAt(above, 0).row());
        const bool grid = m_withCellGrid && table->format().border() <= 0;
        for (int r = firstRow; r < rows; ++r) {
            // A cell of this row alone that begins below the band ends the
            // walk: the next row begins lower still.
            bool rowBelowBand = false;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.column() != c)
                    continue;
                if (cell.rowSpan() == 1 && cellTop(cell) > m_bottom)
                    rowBelowBand = true;
                // Each cell once: in the row where it starts, or in the
                // first row for a cell that starts above it.
                if (cell.row() == r || r == firstRow)
                    takeCell(cell, grid);
            }
            if (rowBelowBand)
                break;
        }
    }

    void takeCell(const QTextTableCell &cell, bool grid)
    {
        QRectF united;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            if (QTextFrame *inner = it.currentFrame()) {
                walkFrame(inner);
                continue;
            }
            const QTextBlock b = it.currentBlock();
            if (!b.isValid())
                continue;
            const QRectF r = m_layout->blockBoundingRect(b);
            if (grid)
                united = united.united(r);
            if (meetsBand(r))
                takeBlock(b, r);
        }
        if (grid && !united.isNull())
            m_decorations->cellGrid << united;
    }

    void takeBlock(const QTextBlock &block, const QRectF &rect)
    {
        if (m_blocks)
            *m_blocks << block;
        if (m_decorations && (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            m_decorations->pageBreaks << rect.top();
    }

    QTextDocument *m_document;
    QAbstractTextDocumentLayout *m_layout;
    qreal m_top;
    qreal m_bottom;
    QList<QTextBlock> *m_blocks;
    ViewDecorations *m_decorations;
    bool m_withCellGrid;
};

} // namespace

QList<QTextBlock> blocksInBand(QTextDocument *document, qreal top, qreal bottom)
{
    QList<QTextBlock> blocks;
    if (document && bottom >= top)
        BandWalk(document, top, bottom, &blocks, nullptr, false).run();
    return blocks;
}

ViewDecorations decorationsInBand(QTextDocument *document, qreal top, qreal bottom, bool withCellGrid)
{
    ViewDecorations out;
    if (document && bottom >= top)
        BandWalk(document, top, bottom, nullptr, &out, withCellGrid).run();
    return out;
}

} // namespace zorvo
