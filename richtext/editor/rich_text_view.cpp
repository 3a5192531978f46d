#include "richtext/editor/rich_text_view.h"

#include <QResizeEvent>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>

#include <algorithm>

#include "richtext/editor/rich_editor_logic.h"
#include "richtext/editor/view_band.h"
#include "richtext/layout/rich_text_layout.h"
#include "richtext/files/native_format.h"
#include "richtext/files/plain_text_format.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/links/rich_links.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"

namespace zorvo {

const QString RichTextView::NativeMimeType = QStringLiteral("application/x-zorvo-richview");
const QString RichTextView::RtfMimeType = QStringLiteral("text/rtf");

namespace {

const QStringList &rtfTypes()
{
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                   QStringLiteral("text/richtext")};
    return types;
}

QByteArray rtfOf(const QMimeData *source)
{
    for (const QString &t : rtfTypes())
        if (source->hasFormat(t))
            return source->data(t);
    return {};
}

bool hasMetafile(const QMimeData *source)
{
    return source->hasFormat(QStringLiteral("image/x-wmf")) || source->hasFormat(QStringLiteral("image/x-emf"));
}

// A selection as a view copied it or drags it: beside the formats every
// program reads, its items as they are in the document they came from,
// with the words kept from that document's RTF file, for a paste or a drop
// into that same document (in this program, where Qt hands the data over
// as it was made).
class RichSelectionData : public QMimeData
{
public:
    quint64 document = 0; // RichDocument::identity()
    RichItemList items;
};

} // namespace

RichTextView::RichTextView(RichDocument *document, QWidget *parent) : QTextEdit(parent), m_document(document)
{
    setDocument(document->textDocument());
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setTabChangesFocus(false);
    setAcceptRichText(true);
}

bool RichTextView::clipboardHas(int format)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    switch (format) {
    case 1: return !rtfOf(data).isEmpty();
    case 2: return data->hasText();
    case 3: return hasMetafile(data);
    case 4: return data->hasImage();
    case 5: return data->hasFormat(NativeMimeType);
    default: return false;
    }
}

bool RichTextView::pasteAs(int format)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || isReadOnly())
        return false;
    return insertItemsFrom(data, format);
}

bool RichTextView::insertItemsFrom(const QMimeData *source, int format)
{
    RichItemList items;
    switch (format) {
    case 1: {
        const QByteArray rtf = rtfOf(source);
        if (rtf.isEmpty())
            return false;
        items = RtfReader::read(rtf, m_document->styleSet(), QString()).items;
        break;
    }
    case 2: {
        if (!source->hasText())
            return false;
        // Text takes the style at the caret, as typed text would.
        typeBesideScriptStandIns();
        textCursor().insertText(source->text());
        ensureCursorVisible();
        return true;
    }
    case 3:
        return false; // no metafiles on this platform
    case 4:
        return false; // pictures are pasted as files beside the page, by the picture tools
    case 5: {
        if (!source->hasFormat(NativeMimeType))
            return false;
        // From this document: its own items, with their styles and words.
        const auto *own = dynamic_cast<const RichSelectionData *>(source);
        if (own && own->document == m_document->identity()) {
            items = own->items;
            break;
        }
        // From another: its styles become this document's by their looks.
        const QByteArray bytes = source->data(NativeMimeType);
        const std::optional<StyleSet> written = NativeRichFormat::writtenStyles(bytes);
        const auto r = NativeRichFormat::read(bytes, written ? *written : m_document->styleSet(),
                                              RichFileIo::defaultPicture());
        items = written ? m_document->adoptItems(r.items, *written) : r.items;
        break;
    }
    default:
        return false;
    }
    if (items.empty())
        return false;
    QTextCursor c = textCursor();
    m_document->pasteItems(c, items);
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

bool RichTextView::holdsPicture(const QMimeData *source)
{
    return source && source->hasImage() && !source->hasText();
}

bool RichTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(NativeMimeType) || !rtfOf(source).isEmpty() || source->hasText()
           || (urlInserter && source->hasUrls()) || (pictureInserter && holdsPicture(source));
}

void RichTextView::insertFromMimeData(const QMimeData *source)
{
    // A picture goes first, as Edit > Paste takes it: a screenshot tool may
    // offer the saved file's address beside it.
    if (pictureInserter && holdsPicture(source)) {
        pictureInserter(qvariant_cast<QImage>(source->imageData()));
        return;
    }
    if (urlInserter && urlInserter(source))
        return;
    // The richest format first: the own items, RTF, then text.
    if (source->hasFormat(NativeMimeType) && insertItemsFrom(source, 5))
        return;
    if (!rtfOf(source).isEmpty() && insertItemsFrom(source, 1))
        return;
    if (source->hasText())
        insertItemsFrom(source, 2);
}

QMimeData *RichTextView::createMimeDataFromSelection() const
{
    auto *data = new RichSelectionData;
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return data;
    // The selection as a document of its own, read back as items.
    RichDocument part;
    part.setStyleSet(m_document->styleSet());
    part.takeSelection(c);
    data->items = part.items();
    data->document = m_document->identity();
    // Other documents and programs get the look, not this file's words.
    StyleSet styles = m_document->styleSet();
    const RichItemList items = RichDocument::withoutRtfWords(data->items, styles);
    data->setData(NativeMimeType, NativeRichFormat::write(items, {}, styles));
    data->setData(RtfMimeType, RtfWriter::write(items, styles, QString()));
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.remove(QChar::ObjectReplacementCharacter);
    data->setText(text);
    return data;
}

QString RichTextView::tagAt(const QPoint &pos) const
{
    const QTextCursor c = cursorForPosition(pos);
    QTextCursor probe = c;
    // The character under the point: the one after the cursor position.
    probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = probe.charFormat();
    const QString anchor = anchorAt(pos);
    if (anchor.isEmpty() && !f.isAnchor())
        return {};
    const QString tag = f.stringProperty(RichDocument::TagProperty);
    return tag.isEmpty() ? anchor : tag;
}

bool RichTextView::event(QEvent *event)
{
    const RichTextLayout::ViewEvent own(document()->documentLayout());
    return QTextEdit::event(event);
}

bool RichTextView::viewportEvent(QEvent *event)
{
    const RichTextLayout::ViewEvent own(document()->documentLayout());
    return QTextEdit::viewportEvent(event);
}

void RichTextView::typeBesideScriptStandIns()
{
    QTextCursor c = textCursor();
    if (!RichLinks::keepTypingOffScriptStandIn(c, m_document->styleSet())
        && !RichLinks::keepTypingOffCheckpoint(c, m_document->styleSet())
        && !RichLinks::keepTypingOffLinkEnd(c, m_document->styleSet()))
        return;
    setTextCursor(c);
    setCurrentCharFormat(c.charFormat());
}

void RichTextView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (!isReadOnly() && !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'))
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        typeBesideScriptStandIns();
    QTextEdit::keyPressEvent(event);
}

void RichTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && !event->commitString().isEmpty())
        typeBesideScriptStandIns();
    QTextEdit::inputMethodEvent(event);
}

void RichTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QString tag = tagAt(event->position().toPoint());
    if (tag != m_hoveredTag) {
        m_hoveredTag = tag;
        viewport()->setCursor(tag.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        emit linkHovered(tag);
    }
    QTextEdit::mouseMoveEvent(event);
}

namespace {

// Whether the place `at` lies in the selection: in a selected cell (or a cell
// merged over one) when cells are selected, else between its ends.
bool placeInRichSelection(const QTextCursor &selection, const QTextCursor &at)
{
    if (!selection.hasSelection())
        return false;
    if (!selection.hasComplexSelection())
        return at.position() >= selection.selectionStart() && at.position() <= selection.selectionEnd();
    QTextTable *table = selection.currentTable();
    if (!table || at.position() < table->firstPosition() || at.position() > table->lastPosition())
        return false;
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    selection.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    // Also a place in a table inside one of the cells.
    const QTextTableCell cell = table->cellAt(at.position());
    return cell.isValid() && cell.row() < firstRow + rows && cell.row() + cell.rowSpan() > firstRow
           && cell.column() < firstColumn + columns && cell.column() + cell.columnSpan() > firstColumn;
}

} // namespace

void RichTextView::mousePressEvent(QMouseEvent *event)
{
    emit mousePressed(event->position().toPoint());
    // A right click outside the selection clears it and puts the caret there;
    // inside, the selection stays for the commands of the context menu.
    if (event->button() == Qt::RightButton) {
        const QTextCursor at = cursorForPosition(event->position().toPoint());
        if (!placeInRichSelection(textCursor(), at))
            setTextCursor(at);
    }
    QTextEdit::mousePressEvent(event);
}

void RichTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Links are followed on Ctrl+click.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QString tag = tagAt(event->position().toPoint());
        if (!tag.isEmpty()) {
            QTextEdit::mouseReleaseEvent(event);
            emit linkActivated(tag);
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

void RichTextView::wheelEvent(QWheelEvent *event)
{
    // One notch scrolls a quarter of the visible height.
    if (!(event->modifiers() & Qt::ControlModifier) && event->angleDelta().y() != 0) {
        const int lines = richWheelLines(viewport()->height(), ScrollStep);
        const int delta = -event->angleDelta().y() * lines * ScrollStep / 120;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void RichTextView::setCellGridShown(bool shown)
{
    m_cellGrid = shown;
    viewport()->update();
}

void RichTextView::setPageColor(const QColor &color)
{
    if (color == m_pageColor)
        return;
    m_pageColor = color;
    viewport()->update();
}

void RichTextView::paintEvent(QPaintEvent *event)
{
    {
        QPainter page(viewport());
        page.fillRect(event->rect(), m_pageColor);
    }
    {
        // The layout may draw a caret's few pixels again from a picture
        // kept on this colour (twice a second while the caret blinks).
        auto *layout = qobject_cast<RichTextLayout *>(document()->documentLayout());
        if (layout && m_pageColor.alpha() == 255)
            layout->setBackdrop(m_pageColor);
        QTextEdit::paintEvent(event);
        if (layout)
            layout->setBackdrop(QColor());
    }
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // Only what this paint shows: a key typed in a long page repaints a few
    // lines, and the marks of the rest of the page cost nothing then.
    const QRectF shown = QRectF(event->rect()).translated(-offset);
    const ViewDecorations marks = decorationsInBand(document(), shown.top(), shown.bottom(), m_cellGrid);
    QPainter p(viewport());
    // Page breaks show as a dashed line above the paragraph that starts the page.
    QPen breakPen(Qt::darkGray);
    breakPen.setStyle(Qt::DashLine);
    p.setPen(breakPen);
    for (const qreal top : marks.pageBreaks) {
        const qreal y = top + offset.y();
        p.drawLine(QPointF(0, y), QPointF(viewport()->width(), y));
    }
    if (!m_cellGrid)
        return;
    // Dotted lines round the cells of tables that draw no border of their own.
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    for (const QRectF &cell : marks.cellGrid)
        p.drawRect(cell.translated(offset).adjusted(-1, -1, 1, 1));
}

void RichTextView::setLayoutHeld(bool held)
{
    m_layoutHeld = held;
    if (held || !m_resizedWhileHeld)
        return;
    m_resizedWhileHeld = false;
    QResizeEvent resized(viewport()->size(), QSize(-1, -1));
    QTextEdit::resizeEvent(&resized);
}

void RichTextView::resizeEvent(QResizeEvent *event)
{
    if (m_layoutHeld) {
        m_resizedWhileHeld = true;
        return;
    }
    keepScrollBarsSteady(event);
    QTextEdit::resizeEvent(event);
}

void RichTextView::keepScrollBarsSteady(const QResizeEvent *event)
{
    // A page about as tall or as wide as the view (tables whose height
    // follows the width) can need a scroll bar at the size the view has
    // without it and not at the size it leaves: the bars came and went at
    // every layout, and the page was laid out again and again for as long
    // as it was shown. The viewport alone coming back to a size it had
    // twice already is that; the bars that came and went stay then, until
    // the view's own size or the text changes.
    const int revision = document()->revision();
    if (size() != m_steadyViewSize || revision != m_steadyRevision) {
        m_steadyViewSize = size();
        m_steadyRevision = revision;
        m_viewportSizes.clear();
        if (m_verticalHeld)
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (m_horizontalHeld)
            setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_verticalHeld = m_horizontalHeld = false;
    }
    const QSize now = event->size();
    if (m_viewportSizes.count(now) >= 2) {
        const auto [narrow, wide] = std::minmax_element(m_viewportSizes.begin(), m_viewportSizes.end(),
                                                        [](QSize a, QSize b) { return a.width() < b.width(); });
        const auto [low, high] = std::minmax_element(m_viewportSizes.begin(), m_viewportSizes.end(),
                                                     [](QSize a, QSize b) { return a.height() < b.height(); });
        if (narrow->width() != wide->width() && !m_verticalHeld) {
            m_verticalHeld = true;
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        if (low->height() != high->height() && !m_horizontalHeld) {
            m_horizontalHeld = true;
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
    }
    // Two bars make at most four sizes, each seen twice.
    if (m_viewportSizes.size() >= 8)
        m_viewportSizes.removeFirst();
    m_viewportSizes.append(now);
}

} // namespace zorvo
