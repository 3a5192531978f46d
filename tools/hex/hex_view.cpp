/*
 * Shows a document as rows of offsets, hex digits and characters, and turns keys, mouse, clipboard
 * and drops into edits. m_doc holds the bytes; the view holds the cursor, the selection (m_anchor,
 * m_selEnd), the digit half being typed and the top row. An edit changes m_doc first and then
 * calls afterEdit, which limits the cursor to the new size, scrolls to it and emits the signals.
 * Edits that alter the length ask refuseSizeChange beforehand. updateMetrics sets the cell size
 * that painting and hit testing share, so it must follow a font or layout change.
 */
#include "tools/hex/hex_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "platform/dialog_service.h"

namespace zorvo {

namespace {

// Carries the raw bytes beside the text form; bytesFromMime prefers it, so copying within the view
// does not depend on the text setting.
const char kBytesMime[] = "application/octet-stream";
constexpr int kMaxRowsOnScreen = 1000; // bounds the bytes read per paint

QString sizeFixedMessage()
{
    return QStringLiteral("The file size cannot change: \"Fixed file size\" is on.");
}

} // namespace

HexView::HexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("hexView"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    m_doc.setMaxUndo(m_settings.maxUndo);
    updateMetrics();
}

HexView::~HexView() = default;

// ---------------------------------------------------------------------------
// Documents and settings

bool HexView::loadFile(const QString &path, QString *error)
{
    // The view state is reset whether or not opening succeeds, because the old cursor and
    // selection may not fit what m_doc now holds. updateMetrics comes after it since the gutter
    // width depends on the data size.
    const bool ok = m_doc.open(path, error);
    m_doc.setMaxUndo(m_settings.maxUndo);
    m_cursor = 0;
    m_anchor = m_selEnd = -1;
    m_lowNibble = false;
    m_topRow = 0;
    updateMetrics();
    emit changed();
    emit selectionChanged();
    return ok;
}

void HexView::newDocument()
{
    m_doc.clear();
    m_cursor = 0;
    m_anchor = m_selEnd = -1;
    m_lowNibble = false;
    m_topRow = 0;
    updateMetrics();
    emit changed();
    emit selectionChanged();
}

// On failure it returns before touching the cursor or selection. On success the cursor is kept,
// limited to the document's size, and the selection is dropped.
bool HexView::saveToFile(const QString &path, const QString &backupPath, QString *error)
{
    const qint64 cursor = m_cursor;
    if (!m_doc.saveAs(path, backupPath, error))
        return false;
    m_cursor = std::min(cursor, lastCursorPosition());
    m_anchor = m_selEnd = -1;
    viewport()->update();
    emit changed();
    return true;
}

void HexView::setSettings(const HexViewSettings &settings)
{
    m_settings = settings;
    // A format that cannot be read falls back to the default rather than keeping the previous one.
    if (!m_offsetFormat.parse(m_settings.offsetFormat))
        m_offsetFormat = OffsetFormat();
    m_doc.setMaxUndo(m_settings.maxUndo);
    // Insert mode would change the size with each typed byte, so a fixed size switches it off
    // whatever the new settings say.
    if (m_settings.noSizeChange)
        m_settings.insertMode = false;
    // The new settings may have taken away the position after the last byte.
    m_cursor = std::min(m_cursor, lastCursorPosition());
    updateMetrics();
    emit changed();
}

// Works on a copy, so the changes take effect together through setSettings with its corrections.
// The copy is applied even when the result is false.
bool HexView::applyPropertyList(const QStringList &lines)
{
    HexViewSettings s = m_settings;
    const bool ok = s.applyPropertyList(lines);
    setSettings(s);
    return ok;
}

void HexView::setReadOnlyView(bool on)
{
    m_settings.readOnlyView = on;
    // A read-only view has no append position: in 100 bytes a cursor at 100 moves to 99.
    m_cursor = std::min(m_cursor, lastCursorPosition());
    viewport()->update();
    emit changed();
}

// Switching off always succeeds. Switching on is refused with a message under a fixed size, and
// silently when the settings do not allow insert mode.
bool HexView::setInsertMode(bool on)
{
    if (on && m_settings.noSizeChange) {
        DialogService::showMessage(sizeFixedMessage(), this);
        return false;
    }
    if (on && !m_settings.allowInsertMode)
        return false;
    m_settings.insertMode = on;
    viewport()->update();
    emit changed();
    return true;
}

void HexView::setBytesPerRow(int n)
{
    // rowCount, positionAt and the painting divide by this value, so it must never be zero.
    m_settings.bytesPerRow = std::clamp(n, 4, 20);
    updateMetrics();
}

void HexView::setBytesPerColumn(int n)
{
    // Anything but 2 or 4 becomes 1, which keeps the divisor in hexX and charX from being zero.
    m_settings.bytesPerColumn = (n == 2 || n == 4) ? n : 1;
    updateMetrics();
}

void HexView::setBytesPerUnit(int n)
{
    // Neither the geometry nor the painting here reads this value, hence no repaint.
    m_settings.bytesPerUnit = (n == 2 || n == 4) ? n : 1;
}

void HexView::setModified(bool modified)
{
    m_doc.setModified(modified);
    viewport()->update();
    emit changed();
}

// ---------------------------------------------------------------------------
// Cursor and selection

qint64 HexView::lastCursorPosition() const
{
    // Past the last byte only where a byte can be appended.
    if (!readOnlyView() && !m_settings.noSizeChange)
        return m_doc.size();
    // Gives 0 for empty data, so the cursor always has a valid place.
    return std::max<qint64>(0, m_doc.size() - 1);
}

// m_anchor is the end that stays put and m_selEnd the one that moves, so either may be the larger.
// Both are inclusive: anchor 9 and end 4 select bytes 4 to 9, six in all. A negative anchor means
// no selection.
qint64 HexView::selectionStart() const
{
    return m_anchor < 0 ? -1 : std::min(m_anchor, m_selEnd);
}

qint64 HexView::selectionEnd() const
{
    return m_anchor < 0 ? -1 : std::max(m_anchor, m_selEnd);
}

qint64 HexView::selectionCount() const
{
    return m_anchor < 0 ? 0 : selectionEnd() - selectionStart() + 1;
}

// Copies the whole selection into memory, so its cost grows with the selection.
QByteArray HexView::selectedBytes() const
{
    if (m_anchor < 0 || m_doc.isEmpty())
        return {};
    return m_doc.read(selectionStart(), selectionCount());
}

// Stricter than moveCursorTo: the position after the last byte is refused instead of clamped,
// except 0 on empty data. A refused call leaves cursor and selection alone.
bool HexView::setCursorPosition(qint64 pos)
{
    if (pos < 0 || (pos >= m_doc.size() && !(pos == 0 && m_doc.isEmpty())))
        return false;
    m_cursor = pos;
    m_anchor = m_selEnd = -1;
    m_lowNibble = false;
    ensureCursorVisible();
    viewport()->update();
    emit selectionChanged();
    return true;
}

// Moves only the selection's end; the cursor stays. The first call anchors at the cursor, limited
// to the last byte because the cursor may stand one past it.
bool HexView::extendSelectionTo(qint64 pos)
{
    if (pos < 0 || pos >= m_doc.size())
        return false;
    if (m_anchor < 0)
        m_anchor = std::min(m_cursor, m_doc.size() - 1);
    m_selEnd = pos;
    viewport()->update();
    emit selectionChanged();
    return true;
}

void HexView::selectAll()
{
    if (m_doc.isEmpty())
        return;
    m_anchor = 0;
    m_selEnd = m_doc.size() - 1;
    m_cursor = m_selEnd;
    viewport()->update();
    emit selectionChanged();
}

// The cursor may reach the append position but the selection never does. With 10 bytes and the
// cursor at 8, two extending steps to the right leave the cursor at 10 and bytes 8 to 9 selected.
void HexView::moveCursorTo(qint64 pos, bool extend)
{
    pos = std::clamp<qint64>(pos, 0, lastCursorPosition());
    if (extend && !m_doc.isEmpty()) {
        if (m_anchor < 0)
            m_anchor = std::min(m_cursor, m_doc.size() - 1);
        m_selEnd = std::min(pos, m_doc.size() - 1);
    } else {
        m_anchor = m_selEnd = -1;
    }
    m_cursor = pos;
    m_lowNibble = false;
    ensureCursorVisible();
    viewport()->update();
    emit selectionChanged();
}

// ---------------------------------------------------------------------------
// Editing

bool HexView::refuseSizeChange()
{
    // True means the caller must give up, and the user has been told. Callers test it last in
    // their conditions, so the message appears only when the size would really change.
    if (!m_settings.noSizeChange)
        return false;
    DialogService::showMessage(sizeFixedMessage(), this);
    return true;
}

// Must run after m_doc has changed, since the cursor's limit comes from the new size. It leaves
// the selection alone: callers clear or set it first, so that listeners to the signals see the
// final state.
void HexView::afterEdit(qint64 cursor)
{
    m_cursor = std::clamp<qint64>(cursor, 0, lastCursorPosition());
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
    emit changed();
    emit selectionChanged();
}

// Without a selection this inserts at the cursor, as the count is then 0. Replacing with the same
// number of bytes keeps the size and so passes under a fixed size. The start is taken before the
// selection is cleared, because it is derived from it.
bool HexView::replaceSelection(const QByteArray &bytes)
{
    if (readOnlyView())
        return false;
    const qint64 start = m_anchor < 0 ? m_cursor : selectionStart();
    const qint64 count = selectionCount();
    if (count != bytes.size() && refuseSizeChange())
        return false;
    if (count == 0 && bytes.isEmpty())
        return false;
    m_doc.replace(start, count, bytes);
    m_anchor = m_selEnd = -1;
    m_lowNibble = false;
    afterEdit(start + bytes.size());
    return true;
}

bool HexView::deleteSelection()
{
    if (readOnlyView() || selectionCount() == 0)
        return false;
    return replaceSelection(QByteArray());
}

bool HexView::canPaste() const
{
    if (readOnlyView())
        return false;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    return mime && (mime->hasFormat(QString::fromLatin1(kBytesMime)) || mime->hasText());
}

void HexView::undo()
{
    if (!canUndo())
        return;
    // The document returns the position where the cursor goes; the selection is dropped because
    // its offsets may no longer match the data.
    const qint64 pos = m_doc.undo();
    m_anchor = m_selEnd = -1;
    afterEdit(pos);
}

void HexView::redo()
{
    if (!canRedo())
        return;
    const qint64 pos = m_doc.redo();
    m_anchor = m_selEnd = -1;
    afterEdit(pos);
}

// The caller passes the new object on to the clipboard or a QDrag, which takes ownership. As
// Latin-1 text each byte becomes exactly one character.
QMimeData *HexView::mimeDataFor(const QByteArray &bytes) const
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kBytesMime), bytes);
    if (m_settings.clipboardAsHexText)
        mime->setText(bytesToHexText(bytes, m_settings.hexLowerCase));
    else
        mime->setText(QString::fromLatin1(bytes));
    return mime;
}

// An empty result stands for nothing usable, and paste and the drop handlers stop on it. In plain
// text mode characters beyond Latin-1 have no byte of their own and are lost.
QByteArray HexView::bytesFromMime(const QMimeData *mime) const
{
    if (!mime)
        return {};
    if (mime->hasFormat(QString::fromLatin1(kBytesMime)))
        return mime->data(QString::fromLatin1(kBytesMime));
    if (!mime->hasText())
        return {};
    const QString text = mime->text();
    if (m_settings.clipboardAsHexText)
        return hexToBytes(text);
    return text.toLatin1();
}

void HexView::copy()
{
    if (!canCopy())
        return;
    QApplication::clipboard()->setMimeData(mimeDataFor(selectedBytes()));
}

void HexView::cut()
{
    if (!canCut())
        return;
    // Copying comes first, while the selection still exists. Under a fixed size the deletion is
    // refused and the copy remains on the clipboard.
    copy();
    deleteSelection();
}

void HexView::paste()
{
    if (readOnlyView())
        return;
    const QByteArray bytes = bytesFromMime(QApplication::clipboard()->mimeData());
    if (bytes.isEmpty())
        return;
    // A selection is replaced in both modes, whatever its length.
    if (m_anchor >= 0) {
        replaceSelection(bytes);
        return;
    }
    if (insertMode()) {
        if (refuseSizeChange())
            return;
        m_doc.insert(m_cursor, bytes);
    } else {
        // Overwriting changes the size only when it runs past the end: 4 bytes at 8 in a 10-byte
        // document need 12.
        if (m_cursor + bytes.size() > m_doc.size() && refuseSizeChange())
            return;
        m_doc.overwrite(m_cursor, bytes);
    }
    afterEdit(m_cursor + bytes.size());
}

// A byte takes two keys, with m_lowNibble remembering that the second is due. In insert mode "A"
// inserts A0 and leaves the cursor there, then "B" overwrites it to AB and moves on. In overwrite
// mode 3C becomes AC and then AB. At the end of the data a byte is inserted in either mode, as
// there is none to overwrite.
void HexView::typeHexDigit(int digit)
{
    const qint64 pos = m_cursor;
    const bool atEnd = pos >= m_doc.size();
    if ((insertMode() && !m_lowNibble) || atEnd) {
        if (refuseSizeChange())
            return;
        m_doc.insert(pos, QByteArray(1, char(digit << 4)));
        m_lowNibble = true;
        afterEdit(pos);
        return;
    }
    char old = 0;
    m_doc.read(pos, 1, &old);
    // Replaces one half and keeps the other, so a byte stays meaningful between the two keys.
    const uchar b = m_lowNibble ? uchar((uchar(old) & 0xF0) | digit) : uchar((uchar(old) & 0x0F) | (digit << 4));
    m_doc.overwrite(pos, QByteArray(1, char(b)));
    if (m_lowNibble) {
        m_lowNibble = false;
        afterEdit(pos + 1);
    } else {
        m_lowNibble = true;
        afterEdit(pos);
    }
}

void HexView::typeCharacter(uchar byte)
{
    const qint64 pos = m_cursor;
    if (insertMode() || pos >= m_doc.size()) {
        if (refuseSizeChange())
            return;
        m_doc.insert(pos, QByteArray(1, char(byte)));
    } else {
        m_doc.overwrite(pos, QByteArray(1, char(byte)));
    }
    // A whole byte was written, so a half-typed hex digit must not carry over to the next one.
    m_lowNibble = false;
    afterEdit(pos + 1);
}

// ---------------------------------------------------------------------------
// Searching and moving

QByteArray HexView::prepareSearchBytes(const QByteArray &data, bool ignoreCase, bool) const
{
    return prepareSearchPattern(data, ignoreCase);
}

// Pass the bytes from prepareSearchBytes made with the same ignoreCase: that call has already
// lower-cased the pattern.
qint64 HexView::find(const QByteArray &prepared, qint64 start, qint64 lastByte, bool ignoreCase) const
{
    return m_doc.find(prepared, start, lastByte, ignoreCase);
}

void HexView::seek(qint64 offset, SeekOrigin origin)
{
    if (m_doc.isEmpty())
        return;
    // Counting from the end starts at the last byte, so -3 in 100 bytes gives 96. The clamp keeps
    // the target on an existing byte, which setCursorPosition then accepts; it also clears the
    // selection.
    qint64 base = origin == FromBeginning ? 0 : origin == FromCursor ? m_cursor : m_doc.size() - 1;
    setCursorPosition(std::clamp<qint64>(base + offset, 0, m_doc.size() - 1));
}

QString HexView::offsetText(qint64 offset) const
{
    return m_offsetFormat.text(offset, m_doc.size(), m_settings.hexLowerCase);
}

// ---------------------------------------------------------------------------
// Geometry

void HexView::updateMetrics()
{
    QFont f(m_settings.font.name);
    f.setPixelSize(std::max(4, m_settings.font.height));
    f.setBold(m_settings.font.bold);
    f.setItalic(m_settings.font.italic);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    // QFontInfo describes the font really used, not the one asked for. Fixed pitch matters because
    // every x position is a multiple of one cell width.
    if (!QFontInfo(f).fixedPitch()) {
        // A font the machine lacks: the system's fixed-pitch font instead.
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(f.pixelSize());
        fixed.setBold(f.bold());
        fixed.setItalic(f.italic());
        f = fixed;
    }
    m_font = f;
    const QFontMetrics fm(m_font);
    // The floors of 1 here and in visibleRows protect the divisions by the cell size.
    m_cw = std::max(1, fm.horizontalAdvance(QLatin1Char('W')));
    m_rh = fm.height() + 2;
    // The longest offset plus two cells: the default format gives "0x" and eight digits, so 12
    // cells, or 96 pixels at 8 pixels a cell.
    m_gutterWidth = (int(offsetText(std::max<qint64>(0, m_doc.size() - 1)).size()) + 2) * m_cw;
    m_rulerHeight = m_settings.showRuler ? m_rh : 0;
    // Comes last because the ranges depend on the cell size, gutter and ruler set above.
    updateScrollBars();
    viewport()->update();
}

QSize HexView::sizeHint() const
{
    // charX already subtracts the horizontal scroll; adding it back gives the unscrolled width.
    const int content = charX(m_settings.bytesPerRow) + horizontalScrollBar()->value() + m_cw;
    return QSize(content + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 400);
}

// The extra row holds the append position when the last row is full: 32 bytes at 16 a row make 3
// rows. Empty data has one row.
qint64 HexView::rowCount() const
{
    return m_doc.size() / m_settings.bytesPerRow + 1;
}

// Counts whole rows only, and at least one even in a tiny viewport; paintEvent adds one for the
// row cut off at the bottom.
int HexView::visibleRows() const
{
    return std::clamp((viewport()->height() - m_rulerHeight) / std::max(1, m_rh), 1, kMaxRowsOnScreen);
}

// Two cells a byte and one empty cell after each group: in groups of four, column 5 starts 11
// cells in. The result is a viewport position, already scrolled.
int HexView::hexX(int column) const
{
    return m_gutterWidth + m_cw / 2 + (2 * column + column / m_settings.bytesPerColumn) * m_cw
           - horizontalScrollBar()->value();
}

// Skips all hex cells and their gaps plus one more cell: 16 bytes in groups of four take 32 + 4 +
// 1 = 37. Passing the row length gives the field's right edge, as the grid lines use it.
int HexView::charX(int column) const
{
    const int bpr = m_settings.bytesPerRow;
    return m_gutterWidth + m_cw / 2 + (2 * bpr + bpr / m_settings.bytesPerColumn + 1) * m_cw + column * m_cw
           - horizontalScrollBar()->value();
}

void HexView::updateScrollBars()
{
    const qint64 rows = rowCount();
    const int page = visibleRows();
    // Scroll bars count in int, so huge files let one step stand for several rows: 2.5 billion
    // rows give a scale of 3, and the range stays below a billion. Below a billion rows the scale
    // is 1.
    m_scrollScale = std::max<qint64>(1, rows / 1000000000 + 1);
    const qint64 maxTop = std::max<qint64>(0, rows - page);
    m_topRow = std::clamp<qint64>(m_topRow, 0, maxTop);
    QScrollBar *v = verticalScrollBar();
    // Without this, setting the range or value would call scrollContentsBy, which could replace
    // m_topRow with a rounded value. The horizontal bar is not blocked, so the vertical one must
    // be final before it changes.
    const QSignalBlocker block(v);
    v->setRange(0, int(maxTop / m_scrollScale));
    v->setPageStep(std::max(1, int(page / m_scrollScale)));
    v->setSingleStep(1);
    v->setValue(int(m_topRow / m_scrollScale));
    const int contentWidth = charX(m_settings.bytesPerRow) + horizontalScrollBar()->value() + m_cw;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_cw);
}

// Scrolls as little as possible. With 20 visible rows from row 0, a cursor in row 25 makes row 6
// the top, so 25 is the last whole row. Repainting is left to the caller.
void HexView::ensureCursorVisible()
{
    const qint64 row = m_cursor / m_settings.bytesPerRow;
    const int page = visibleRows();
    if (row < m_topRow)
        m_topRow = row;
    else if (row >= m_topRow + page)
        m_topRow = row - page + 1;
    updateScrollBars();
}

void HexView::scrollContentsBy(int, int)
{
    // The bar knows only multiples of the scale. With scale 3 and top row 100 it stands at 33,
    // which reads back as 99; a difference below the scale is ignored, so the exact row survives.
    // Horizontal scrolling passes through here too and must not move the rows.
    const qint64 value = qint64(verticalScrollBar()->value()) * m_scrollScale;
    if (m_scrollScale == 1 || std::abs(value - m_topRow) >= m_scrollScale)
        m_topRow = value;
    viewport()->update();
}

// Any point gives a position: above the rows counts as the top row, the gutter as column 0, and
// beyond the data as the last cursor position. That may be the append position, so callers that
// need a real byte must limit it further.
qint64 HexView::positionAt(const QPoint &p, bool *inChars) const
{
    const int bpr = m_settings.bytesPerRow;
    const qint64 row = m_topRow + std::max(0, p.y() - m_rulerHeight) / m_rh;
    int column = 0;
    // The character field begins half a cell early, so a click just left of its first character
    // still counts.
    bool chars = p.x() >= charX(0) - m_cw / 2;
    if (chars) {
        column = std::clamp((p.x() - charX(0)) / m_cw, 0, bpr - 1);
    } else {
        column = bpr - 1;
        // Takes the first byte whose digits, plus half a cell, end right of the point; this splits
        // the gap between two groups in the middle.
        for (int c = 0; c < bpr; ++c)
            if (p.x() < hexX(c) + 2 * m_cw + m_cw / 2) {
                column = c;
                break;
            }
    }
    if (inChars)
        *inChars = chars;
    return std::clamp<qint64>(row * bpr + column, 0, lastCursorPosition());
}

// Does not check visibility: a row above the top gives a negative y. paintEvent tests the row
// before using it.
QRect HexView::byteRect(qint64 pos, bool inChars) const
{
    const int bpr = m_settings.bytesPerRow;
    const int column = int(pos % bpr);
    const int y = m_rulerHeight + int((pos / bpr - m_topRow) * m_rh);
    if (inChars)
        return QRect(charX(column), y, m_cw, m_rh);
    return QRect(hexX(column), y, 2 * m_cw, m_rh);
}

// ---------------------------------------------------------------------------
// Painting

void HexView::paintEvent(QPaintEvent *)
{
    // Layers are painted from back to front: backgrounds, bytes, cursor, grid, gutter edge and
    // finally the ruler, which covers whatever reached into its strip.
    QPainter p(viewport());
    p.setFont(m_font);
    const HexColors &c = m_settings.colors;
    const int bpr = m_settings.bytesPerRow;
    const int bpc = m_settings.bytesPerColumn;
    const bool focused = hasFocus();
    const int w = viewport()->width();
    const int h = viewport()->height();
    const QFontMetrics fm(m_font);
    const int ascent = fm.ascent() + 1;

    p.fillRect(viewport()->rect(), bgrToQColor(c.background));
    const int gutterRight = m_gutterWidth - horizontalScrollBar()->value();
    p.fillRect(QRect(0, 0, gutterRight, h), bgrToQColor(c.offsetBackground));

    // Only the rows on screen are read.
    const int rows = visibleRows() + 1;
    const qint64 firstByte = m_topRow * bpr;
    // Cut at the end of the data, and zero when the top row holds no byte. The change flags share
    // the index of the bytes, both counted from firstByte.
    const qint64 want = std::min<qint64>(qint64(rows) * bpr, std::max<qint64>(0, m_doc.size() - firstByte));
    QByteArray bytes(std::max<qint64>(want, 0), Qt::Uninitialized);
    QByteArray changed(bytes.size(), '\0');
    m_doc.read(firstByte, want, bytes.data(), changed.data());

    const qint64 selA = selectionStart();
    const qint64 selB = selectionEnd();
    // The active palette is named outright, so the selection keeps its colour in an unfocused view
    // unless the settings ask for grey.
    const QColor selBack = (focused || !m_settings.graySelectionIfNotFocused)
                               ? palette().color(QPalette::Active, QPalette::Highlight)
                               : QColor(Qt::lightGray);
    const QColor selText = (focused || !m_settings.graySelectionIfNotFocused)
                               ? palette().color(QPalette::Active, QPalette::HighlightedText)
                               : QColor(Qt::black);
    const QString hexDigits = m_settings.hexLowerCase ? QStringLiteral("0123456789abcdef")
                                                      : QStringLiteral("0123456789ABCDEF");
    const qint64 cursorRow = m_cursor / bpr;

    for (int r = 0; r < rows; ++r) {
        const qint64 row = m_topRow + r;
        const qint64 rowStart = row * bpr;
        // An empty row after a full last one appears only while the cursor is in it: with 32 bytes
        // at 16 a row, offset 32 is drawn only for a cursor at 32. The first row is always drawn,
        // even without data.
        if (rowStart > m_doc.size() || (rowStart == m_doc.size() && rowStart > 0 && m_cursor < rowStart))
            break;
        const int y = m_rulerHeight + r * m_rh;
        if (y > h)
            break;
        // Offset column; the cursor's row in its own colours.
        if (row == cursorRow) {
            p.fillRect(QRect(0, y, gutterRight, m_rh), bgrToQColor(c.currentOffsetBackground));
            p.setPen(bgrToQColor(c.currentOffset));
        } else {
            p.setPen(bgrToQColor(c.offset));
        }
        p.drawText(m_cw / 2 - horizontalScrollBar()->value(), y + ascent, offsetText(rowStart));

        for (int col = 0; col < bpr; ++col) {
            const qint64 pos = rowStart + col;
            if (pos >= m_doc.size())
                break;
            const qint64 i = pos - firstByte;
            const uchar b = uchar(bytes[qsizetype(i)]);
            const bool isChanged = changed[qsizetype(i)] != 0;
            const bool selected = selA >= 0 && pos >= selA && pos <= selB;
            QRect hr(hexX(col), y, 2 * m_cw, m_rh);
            QRect cr(charX(col), y, m_cw, m_rh);
            // Selected bytes that run on into the next column keep one band.
            if (selected && pos < selB && (col + 1) % bpc == 0 && col + 1 < bpr)
                hr.setWidth(3 * m_cw);
            // Neighbouring column groups alternate between two text colours.
            QColor hexPen = bgrToQColor(((col / bpc) % 2) ? c.oddColumn : c.evenColumn);
            QColor charPen = bgrToQColor(m_settings.font.color);
            // The order decides which mark wins: selection covers the change colours, and the
            // active field's background appears only on an unselected byte. The text goes on after
            // all fills.
            if (isChanged) {
                p.fillRect(QRect(hexX(col), y, 2 * m_cw, m_rh), bgrToQColor(c.changedBackground));
                p.fillRect(cr, bgrToQColor(c.changedBackground));
                hexPen = charPen = bgrToQColor(c.changedText);
            }
            if (selected) {
                p.fillRect(hr, selBack);
                p.fillRect(cr, selBack);
                hexPen = charPen = selText;
            }
            if (pos == m_cursor && !selected) {
                p.fillRect(m_inChars ? cr : QRect(hexX(col), y, 2 * m_cw, m_rh),
                           bgrToQColor(c.activeFieldBackground));
            }
            p.setPen(hexPen);
            const QChar hex[2] = {hexDigits[b >> 4], hexDigits[b & 15]};
            p.drawText(hexX(col), y + ascent, QString(hex, 2));
            p.setPen(charPen);
            // Control codes, including 127 to 159, show as the mask character; the rest is read as
            // Latin-1.
            const QChar ch = (b >= 32 && b < 127) || b >= 160 ? QChar(b) : QChar(m_settings.maskChar);
            p.drawText(cr.x(), y + ascent, QString(ch));
        }
    }

    // The cursor: a frame in the active field, a thinner one in the other; a
    // bar in insert mode.
    if (m_cursor / bpr >= m_topRow && m_cursor / bpr < m_topRow + rows) {
        const QColor active = bgrToQColor(focused ? c.cursorFrame : c.nonFocusCursorFrame);
        const QColor other = bgrToQColor(c.nonFocusCursorFrame);
        // An outline drawn by drawRect reaches one pixel beyond the rectangle's width and height,
        // so both shrink by one to stay in the cell.
        QRect hexRect = byteRect(m_cursor, false).adjusted(0, 0, -1, -1);
        QRect charRect = byteRect(m_cursor, true).adjusted(0, 0, -1, -1);
        // Only the left edge moves, so the frame encloses just the second digit, the one typed
        // next.
        if (!m_inChars && m_lowNibble)
            hexRect.setLeft(hexRect.left() + m_cw);
        if (insertMode() && !readOnlyView()) {
            p.fillRect(QRect((m_inChars ? charRect : hexRect).topLeft(), QSize(2, m_rh)), active);
        } else if (m_settings.focusFrame || focused) {
            p.setPen(QPen(active, 2));
            p.drawRect(m_inChars ? charRect : hexRect);
        }
        p.setPen(QPen(other, 1, Qt::DotLine));
        p.drawRect(m_inChars ? hexRect : charRect);
    }

    // Grid lines between the column groups and around the fields.
    if (m_settings.drawGridLines) {
        p.setPen(bgrToQColor(c.grid));
        const int top = m_rulerHeight;
        // Starts at the second group, as the gutter edge already borders the first.
        for (int col = bpc; col < bpr; col += bpc) {
            const int x = hexX(col) - m_cw / 2 - 1;
            p.drawLine(x, top, x, h);
        }
        p.drawLine(charX(0) - m_cw / 2, top, charX(0) - m_cw / 2, h);
        p.drawLine(charX(bpr) + m_cw / 2, top, charX(bpr) + m_cw / 2, h);
    }
    p.setPen(m_settings.drawGutter3D ? palette().color(QPalette::Dark) : bgrToQColor(c.grid));
    p.drawLine(gutterRight - 1, 0, gutterRight - 1, h);
    if (m_settings.drawGutter3D) {
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(gutterRight - 2, 0, gutterRight - 2, h);
    }

    // The ruler: column numbers over both fields.
    if (m_settings.showRuler) {
        p.fillRect(QRect(0, 0, w, m_rulerHeight), bgrToQColor(c.offsetBackground));
        p.setPen(bgrToQColor(c.offset));
        for (int col = 0; col < bpr; ++col) {
            const QString n = QString::number(col, 16);
            const QString label = m_settings.hexLowerCase ? n : n.toUpper();
            // A one-digit label is centred over the byte's two cells. The character field has one
            // cell a byte, so column 13 (hexadecimal) shows only its 3 there.
            p.drawText(hexX(col) + (label.size() == 1 ? m_cw / 2 : 0), ascent, label);
            p.drawText(charX(col), ascent, label.right(1));
        }
        p.setPen(bgrToQColor(c.grid));
        p.drawLine(0, m_rulerHeight - 1, w, m_rulerHeight - 1);
    }
}

void HexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The viewport size decides the page, the ranges and the lowest top row.
    updateScrollBars();
}

void HexView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cursor frame and selection colours depend on the focus.
    viewport()->update();
}

void HexView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Keyboard

bool HexView::event(QEvent *e)
{
    // Tab switches between the hex and the character field instead of
    // leaving the view.
    if (e->type() == QEvent::KeyPress) {
        // Caught here because QWidget's event() uses Tab to move the focus before keyPressEvent
        // would see it. Returning early also means keyPressed is not emitted for it.
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            m_inChars = !m_inChars;
            m_lowNibble = false;
            viewport()->update();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void HexView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int bpr = m_settings.bytesPerRow;
    // One row less than visible, so a row of the old page stays in sight.
    const qint64 page = qint64(std::max(1, visibleRows() - 1)) * bpr;
    bool handled = true;
    switch (key) {
    case Qt::Key_Left:
        // From the second digit, Left first goes back to the first digit of the same byte.
        if (!m_inChars && m_lowNibble && !shift)
            m_lowNibble = false, viewport()->update();
        else
            moveCursorTo(m_cursor - 1, shift);
        break;
    case Qt::Key_Right:
        moveCursorTo(m_cursor + 1, shift);
        break;
    case Qt::Key_Up:
        moveCursorTo(m_cursor >= bpr ? m_cursor - bpr : m_cursor, shift);
        break;
    case Qt::Key_Down:
        // Stays put if the target does not exist, rather than sliding to the end: with 20 bytes at
        // 16 a row, Down from 10 would need 26.
        moveCursorTo(m_cursor + bpr <= lastCursorPosition() ? m_cursor + bpr : m_cursor, shift);
        break;
    case Qt::Key_PageUp:
        // Keeps the column in the first row: from 37 at 16 a row, a long page up lands on 5.
        moveCursorTo(std::max<qint64>(m_cursor % bpr, m_cursor - page), shift);
        break;
    case Qt::Key_PageDown:
        moveCursorTo(m_cursor + page <= lastCursorPosition() ? m_cursor + page : m_cursor, shift);
        break;
    case Qt::Key_Home:
        moveCursorTo(ctrl ? 0 : m_cursor - m_cursor % bpr, shift);
        break;
    case Qt::Key_End:
        // The last column of the row, or the last cursor position if the row is shorter.
        moveCursorTo(ctrl ? lastCursorPosition() : std::min(m_cursor - m_cursor % bpr + bpr - 1, lastCursorPosition()),
                     shift);
        break;
    case Qt::Key_Insert:
        if (!shift && !ctrl && !readOnlyView())
            setInsertMode(!insertMode());
        break;
    case Qt::Key_Delete:
        // The key still counts as handled, so it is not passed to the base class.
        if (readOnlyView())
            break;
        if (selectionCount() > 0)
            deleteSelection();
        else if (m_cursor < m_doc.size() && !refuseSizeChange()) {
            m_doc.remove(m_cursor, 1);
            afterEdit(m_cursor);
        }
        break;
    case Qt::Key_Backspace:
        if (readOnlyView())
            break;
        if (selectionCount() > 0)
            deleteSelection();
        else if (!insertMode())
            moveCursorTo(m_cursor - 1, false);
        else if (m_cursor > 0 && !refuseSizeChange()) {
            // Removes the byte before the cursor and steps back with it. In overwrite mode
            // Backspace only moves, since removing would change the size.
            m_doc.remove(m_cursor - 1, 1);
            afterEdit(m_cursor - 1);
        }
        break;
    default: {
        // Presumed unhandled until the key proves to be one typed character, so other keys and
        // Ctrl or Alt combinations go to the base class.
        handled = false;
        const QString text = event->text();
        if (readOnlyView() || text.size() != 1 || ctrl || (event->modifiers() & Qt::AltModifier))
            break;
        const QChar ch = text[0];
        // One character must fit one byte, so codes above 255 are not taken.
        if (!ch.isPrint() || ch.unicode() > 255)
            break;
        handled = true;
        if (selectionCount() > 0) {
            // Typing over a selection starts at its first byte.
            const qint64 start = selectionStart();
            m_anchor = m_selEnd = -1;
            m_cursor = start;
            m_lowNibble = false;
        }
        if (m_inChars) {
            typeCharacter(uchar(ch.unicode()));
        } else {
            const int d = QStringLiteral("0123456789abcdef").indexOf(ch.toLower());
            if (d >= 0)
                typeHexDigit(d);
        }
        break;
    }
    }
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(event);
    } else {
        event->accept();
    }
    // Emitted after the key has taken effect, for handled and unhandled keys alike.
    emit keyPressed(key);
}

// ---------------------------------------------------------------------------
// Mouse, wheel and drag

void HexView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    bool chars = false;
    const qint64 pos = positionAt(event->position().toPoint(), &chars);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A press inside the selection may begin a drag, so nothing moves yet; mouseMoveEvent starts
    // the drag or mouseReleaseEvent treats it as a click. With Shift it extends the selection as
    // usual.
    if (!shift && m_settings.oleDragDrop && selectionCount() > 0 && pos >= selectionStart() && pos <= selectionEnd()) {
        m_dragPending = true;
        m_pressPoint = event->position().toPoint();
        return;
    }
    m_inChars = chars;
    moveCursorTo(pos, shift);
    m_mouseSelecting = true;
}

void HexView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPending) {
        // Below the system's drag distance the hand may just be unsteady, so the press can still
        // end as a click.
        if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragPending = false;
        const qint64 start = selectionStart();
        const qint64 count = selectionCount();
        auto *drag = new QDrag(this);
        drag->setMimeData(mimeDataFor(selectedBytes()));
        // Moving takes bytes out of the data, so it is offered only where that is allowed; copying
        // is the default action.
        const bool canMove = !readOnlyView() && !m_settings.noSizeChange;
        const Qt::DropAction action = drag->exec(canMove ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction,
                                                 Qt::CopyAction);
        Q_UNUSED(action)
        Q_UNUSED(start)
        Q_UNUSED(count)
        return;
    }
    if (!m_mouseSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    // A pointer beyond the top or bottom edge scrolls one row per move event, so the selection can
    // grow past the visible page. The position is computed after that, from the new top row.
    QPoint pt = event->position().toPoint();
    if (pt.y() < m_rulerHeight && m_topRow > 0)
        --m_topRow, updateScrollBars();
    else if (pt.y() > viewport()->height() && m_topRow + visibleRows() < rowCount())
        ++m_topRow, updateScrollBars();
    const qint64 pos = positionAt(pt);
    if (m_doc.isEmpty())
        return;
    if (m_anchor < 0)
        m_anchor = std::min(m_cursor, m_doc.size() - 1);
    // The cursor may go to the append position while the selection ends at the last byte.
    m_selEnd = std::min(pos, m_doc.size() - 1);
    m_cursor = pos;
    viewport()->update();
    emit selectionChanged();
}

void HexView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragPending) {
        // A click inside the selection without a drag just moves there.
        m_dragPending = false;
        bool chars = false;
        const qint64 pos = positionAt(event->position().toPoint(), &chars);
        m_inChars = chars;
        moveCursorTo(pos, false);
    }
    m_mouseSelecting = false;
}

void HexView::wheelEvent(QWheelEvent *event)
{
    // The wheel scrolls this view only (or zooms with Ctrl); the event never
    // reaches the window around it.
    const int steps = event->angleDelta().y() / 40;
    // A usual wheel notch is 120 units, so 3 rows. Turning away from the user is positive and
    // lowers the top row.
    if ((event->modifiers() & Qt::ControlModifier) && m_settings.zoomOnWheel) {
        m_settings.font.height = std::clamp(m_settings.font.height + (steps > 0 ? 1 : -1), 6, 72);
        // The font height changes every cell, so the whole geometry is computed again.
        updateMetrics();
    } else if (steps != 0) {
        m_topRow = std::clamp<qint64>(m_topRow - steps, 0, std::max<qint64>(0, rowCount() - visibleRows()));
        updateScrollBars();
        viewport()->update();
    }
    event->accept();
}

void HexView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted only if the data yields at least one byte, so a drag without usable content shows
    // as refused.
    if (!readOnlyView() && m_settings.oleDragDrop && !bytesFromMime(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void HexView::dragMoveEvent(QDragMoveEvent *event)
{
    if (readOnlyView() || !m_settings.oleDragDrop) {
        event->ignore();
        return;
    }
    const qint64 pos = positionAt(event->position().toPoint());
    // Dropping a selection onto itself would do nothing. Without a selection both ends are -1 and
    // no position matches.
    if (event->source() == this && pos >= selectionStart() && pos <= selectionEnd())
        event->ignore();
    else
        event->acceptProposedAction();
}

void HexView::dropEvent(QDropEvent *event)
{
    if (readOnlyView() || !m_settings.oleDragDrop)
        return;
    // Taken before any removal below, so a move inserts bytes that are already out of the
    // document.
    const QByteArray bytes = bytesFromMime(event->mimeData());
    if (bytes.isEmpty())
        return;
    qint64 pos = positionAt(event->position().toPoint());
    // Counts as a move only within this view; bytes from elsewhere are simply inserted.
    const bool move = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (event->source() == this && selectionCount() > 0 && pos >= selectionStart() && pos <= selectionEnd())
        return;
    if (m_settings.noSizeChange) {
        // Dropped bytes replace what lies under them.
        if (pos + bytes.size() > m_doc.size()) {
            refuseSizeChange();
            return;
        }
        m_doc.overwrite(pos, bytes);
        m_anchor = m_selEnd = -1;
        afterEdit(pos + bytes.size());
        event->acceptProposedAction();
        return;
    }
    if (move && selectionCount() > 0) {
        const qint64 start = selectionStart();
        const qint64 count = selectionCount();
        m_doc.remove(start, count);
        // Removing bytes ahead of the target shifts it back: bytes 10 to 13 moved to 20 go in at
        // 16. A target inside the selection has already returned, so one past its start lies
        // behind all of it.
        if (pos > start)
            pos -= count;
    }
    m_doc.insert(pos, bytes);
    // The dropped bytes become the selection, with the cursor on the last of them.
    m_anchor = pos;
    m_selEnd = pos + bytes.size() - 1;
    afterEdit(pos + bytes.size() - 1);
    event->setDropAction(move ? Qt::CopyAction : event->dropAction()); // the source must not delete again
    event->accept();
}

} // namespace zorvo
