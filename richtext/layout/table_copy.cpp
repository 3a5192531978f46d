#include "richtext/layout/table_copy.h"

#include "richtext/layout/layout_settings.h"
#include "richtext/layout/long_paragraph.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace zorvo {

namespace {

// Object types beyond Qt's own are numbered from QTextFormat::UserObject;
// the handlers of the first of them are given to a copy.
constexpr int CopiedHandlerTypes = 64;

} // namespace

QVariant CopyResources::loadResource(int type, const QUrl &name)
{
    return m_original ? m_original->resource(type, name) : QVariant();
}

TableCopy::TableCopy(QTextDocument *original, QTextFrame *frame, const QAbstractTextDocumentLayout *layout)
    : m_original(original), m_frame(frame), m_resources(std::make_unique<CopyResources>(original))
{
    m_doc = new QTextDocument(m_resources.get());
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDefaultFont(original->defaultFont());
    m_doc->setDefaultTextOption(original->defaultTextOption());
    m_doc->setIndentWidth(original->indentWidth());
    m_doc->setUseDesignMetrics(original->useDesignMetrics());
    m_doc->rootFrame()->setFrameFormat(original->rootFrame()->frameFormat());
    // No page size yet: Qt lays nothing out until the page has a width.
    m_doc->setPageSize(QSizeF(0, 0));
    QAbstractTextDocumentLayout *own = m_doc->documentLayout();
    own->setPaintDevice(layout->paintDevice());
    for (int type = QTextFormat::UserObject; type < QTextFormat::UserObject + CopiedHandlerTypes; ++type)
        if (QObject *handler = dynamic_cast<QObject *>(layout->handlerForObject(type)))
            own->registerHandler(type, handler);

    QTextCursor selection(original);
    selection.setPosition(frame->firstPosition() - 1);
    selection.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
    QTextCursor(m_doc).insertFragment(selection.selection());
    const QList<QTextFrame *> frames = m_doc->rootFrame()->childFrames();
    m_copy = frames.size() == 1 ? frames.front() : nullptr;
    if (!m_copy)
        return;
    m_matches = m_copy->lastPosition() - m_copy->firstPosition() == frame->lastPosition() - frame->firstPosition();
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next())
        keepPreparedTextWhenLong(b);
    layOutAt(original->pageSize().width());
}

void TableCopy::layOutAt(qreal pageWidth)
{
    if (!m_copy)
        return;
    m_width = pageWidth;
    m_doc->setPageSize(QSizeF(pageWidth, -1));
    QAbstractTextDocumentLayout *own = m_doc->documentLayout();
    own->documentSize();
    m_box = own->frameBoundingRect(m_copy);
    // Qt's layout gives a frame's rectangle off its place in the flow; the
    // place shows in the empty paragraph after the table, which the layout
    // puts in the table's lower right corner.
    m_origin = m_box.topLeft();
    const QTextBlock after = m_doc->findBlock(m_copy->lastPosition() + 1);
    if (after.isValid() && after.length() == 1 && after.layout()->lineCount() > 0) {
        const QTextLayout *layout = after.layout();
        m_origin = QPointF(layout->position().x() - m_box.width(),
                           layout->position().y() + layout->boundingRect().height() - m_box.height());
    }
    // Above the last row: the top of the row before it (of the table when
    // it has one row).
    m_lastRowsTop = m_box.top();
    if (const auto *table = qobject_cast<QTextTable *>(m_copy); table && table->rows() >= 2) {
        const QTextBlock block = table->cellAt(table->rows() - 2, 0).firstCursorPosition().block();
        m_lastRowsTop = std::max(m_box.top(), own->blockBoundingRect(block).top());
    }
    m_linesGiven = false;
    clearOriginalLines();
}

bool TableCopy::hasSettingsOf(const QTextDocument *original) const
{
    return original && LayoutSettings::of(m_doc).sameLooks(LayoutSettings::of(original));
}

void TableCopy::clearOriginalLines() const
{
    if (!m_matches || !m_frame || !m_original)
        return;
    const int last = m_frame->lastPosition();
    for (QTextBlock b = m_original->findBlock(m_frame->firstPosition()); b.isValid() && b.position() <= last;
         b = b.next())
        b.clearLayout();
}

TableCopy::~TableCopy() = default;

int TableCopy::offset() const
{
    // Edits before the table move it in the original, not in the copy.
    return m_frame && m_copy ? m_frame->firstPosition() - m_copy->firstPosition() : 0;
}

int TableCopy::toCopy(int position) const
{
    return std::clamp(position - offset(), 0, std::max(0, m_doc->characterCount() - 1));
}

void TableCopy::giveLinesToOriginal() const
{
    if (m_linesGiven || !m_matches || !m_frame || !m_original)
        return;
    m_linesGiven = true;
    const int last = m_frame->lastPosition();
    QTextBlock from = m_doc->findBlock(m_copy->firstPosition());
    for (QTextBlock to = m_original->findBlock(m_frame->firstPosition()); to.isValid() && to.position() <= last;
         to = to.next(), from = from.next()) {
        if (!from.isValid())
            break;
        const QTextLayout *source = from.layout();
        QTextLayout *target = to.layout();
        keepPreparedTextWhenLong(to);
        target->setTextOption(source->textOption());
        target->beginLayout();
        for (int i = 0; i < source->lineCount(); ++i) {
            const QTextLine line = source->lineAt(i);
            QTextLine copy = target->createLine();
            if (!copy.isValid())
                break;
            copy.setLeadingIncluded(line.leadingIncluded());
            copy.setLineWidth(line.width());
            // The copy's layout breaks a word anywhere on a line narrower than
            // the word (and only there): the same characters are taken here.
            if (copy.textLength() != line.textLength()) {
                QTextOption anywhere = source->textOption();
                anywhere.setWrapMode(QTextOption::WrapAnywhere);
                target->setTextOption(anywhere);
                copy.setNumColumns(line.textLength(), line.width());
                target->setTextOption(source->textOption());
            }
            copy.setPosition(line.position());
        }
        target->endLayout();
        target->setPosition(source->position());
    }
}

QRectF TableCopy::blockRect(const QTextBlock &block) const
{
    const QTextBlock copy = m_doc->findBlock(toCopy(block.position()));
    return m_doc->documentLayout()->blockBoundingRect(copy).translated(-m_origin);
}

QRectF TableCopy::frameRect(QTextFrame *frame) const
{
    const int first = frame->firstPosition() - offset();
    QTextFrame *copy = m_doc->frameAt(toCopy(frame->firstPosition()));
    while (copy && copy->firstPosition() != first)
        copy = copy->parentFrame();
    if (!copy)
        return {};
    return m_doc->documentLayout()->frameBoundingRect(copy).translated(-m_origin);
}

QRectF TableCopy::clipForLayout(const QRectF &clip) const
{
    // Qt's layout draws only the rows a clip reaches, but takes a clip that
    // starts below the top of the last row for one that starts above the
    // first, and draws every row: a caret blinking in the paragraph that
    // sits in a long table's lower right corner did so twice a second. The
    // clip it is given starts at the last rows at the latest; the painter
    // keeps what is drawn within the clip asked for.
    QRectF handed = clip;
    const qreal lastRowsTop = m_lastRowsTop - m_origin.y();
    if (handed.top() > lastRowsTop)
        handed.setTop(lastRowsTop);
    return handed;
}

int TableCopy::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (!m_copy)
        return -1;
    const int hit = m_doc->documentLayout()->hitTest(point + m_origin, accuracy);
    if (hit < 0)
        return -1;
    // Places before or after the table in the copy are its own ends.
    return std::clamp(hit, m_copy->firstPosition(), m_copy->lastPosition()) + offset();
}

void TableCopy::draw(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context,
                     QPointF place) const
{
    if (!m_copy)
        return;
    const QPointF shift = place - m_origin;
    QAbstractTextDocumentLayout::PaintContext own;
    own.palette = context.palette;
    const QRectF area = m_box | QRectF(m_origin, m_box.size());
    QRectF shown = area;
    if (context.clip.isValid()) {
        // A clip that only touches the table leaves nothing to draw: handed
        // on empty, it would read as no clip at all.
        shown = context.clip.translated(-shift) & area;
        if (shown.isEmpty())
            return;
    }
    own.clip = clipForLayout(shown.translated(-m_origin)).translated(m_origin);
    const int offset = this->offset();
    const int first = m_copy->firstPosition() + offset, last = m_copy->lastPosition() + offset;
    own.cursorPosition = context.cursorPosition >= first && context.cursorPosition <= last
                             ? context.cursorPosition - offset
                             : -1;
    for (const QAbstractTextDocumentLayout::Selection &s : context.selections) {
        const int from = s.cursor.selectionStart(), to = s.cursor.selectionEnd();
        if (to < first - 1 || from > last + 1)
            continue;
        QTextCursor c(m_doc);
        c.setPosition(toCopy(std::clamp(s.cursor.anchor(), first - 1, last + 1)));
        c.setPosition(toCopy(std::clamp(s.cursor.position(), first - 1, last + 1)), QTextCursor::KeepAnchor);
        own.selections.append({c, s.format});
    }
    painter->save();
    painter->translate(shift);
    painter->setClipRect(shown, Qt::IntersectClip);
    m_doc->documentLayout()->draw(painter, own);
    painter->restore();
}

} // namespace zorvo
