#pragma once
// The byte grid of the hex editor: an offset column, the bytes in hex and as
// characters, a ruler, and editing by keyboard, mouse, clipboard and drag.
// It shows a HexDocument and reads only the rows on screen.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QPoint>

#include "tools/hex/hex_document.h"
#include "tools/hex/hex_text.h"
#include "tools/hex/hex_view_settings.h"

class QMimeData;

namespace zorvo {

class HexView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit HexView(QWidget *parent = nullptr);
    ~HexView() override;

    HexDocument &document() { return m_doc; }
    const HexDocument &document() const { return m_doc; }

    // Loads a file (false with `error` on failure; the data is then empty)
    // or starts an empty document. Both clear cursor, selection and undo.
    bool loadFile(const QString &path, QString *error = nullptr);
    void newDocument();
    // Writes the data (see HexDocument::saveAs).
    bool saveToFile(const QString &path, const QString &backupPath, QString *error = nullptr);

    // ---- settings ----
    const HexViewSettings &settings() const { return m_settings; }
    void setSettings(const HexViewSettings &settings);
    QStringList propertyList() const { return m_settings.propertyList(); }
    // Applies name=value lines; false when one was not understood.
    bool applyPropertyList(const QStringList &lines);

    bool readOnlyView() const { return m_settings.readOnlyView; }
    void setReadOnlyView(bool on);
    bool insertMode() const { return m_settings.insertMode; }
    // Refused (false, with a message) when the file size is fixed.
    bool setInsertMode(bool on);
    int bytesPerRow() const { return m_settings.bytesPerRow; }
    void setBytesPerRow(int n);
    int bytesPerColumn() const { return m_settings.bytesPerColumn; }
    void setBytesPerColumn(int n);
    int bytesPerUnit() const { return m_settings.bytesPerUnit; }
    void setBytesPerUnit(int n);

    bool isModified() const { return m_doc.isModified(); }
    void setModified(bool modified);
    qint64 dataSize() const { return m_doc.size(); }

    // ---- cursor and selection ----
    qint64 cursorPosition() const { return m_cursor; }
    // The selection, both ends included; -1 and 0 without one.
    qint64 selectionStart() const;
    qint64 selectionEnd() const;
    qint64 selectionCount() const;
    QByteArray selectedBytes() const;
    // Moves the cursor and clears the selection; false (nothing moves) for a
    // position outside the data.
    bool setCursorPosition(qint64 pos);
    // Selects from the cursor (or the present selection's anchor) to `pos`;
    // the cursor stays. False for a position outside the data.
    bool extendSelectionTo(qint64 pos);
    void selectAll();
    bool isCharFieldActive() const { return m_inChars; }

    // ---- editing (each refused in the read-only view) ----
    // Replaces the selection (or inserts at the cursor without one); an empty
    // `bytes` deletes. Refused with a message when the size is fixed and the
    // length would change.
    bool replaceSelection(const QByteArray &bytes);
    bool deleteSelection();
    bool canUndo() const { return !readOnlyView() && m_doc.canUndo(); }
    bool canRedo() const { return !readOnlyView() && m_doc.canRedo(); }
    bool canCut() const { return !readOnlyView() && !m_settings.noSizeChange && selectionCount() > 0; }
    bool canCopy() const { return selectionCount() > 0; }
    bool canPaste() const;
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();

    // ---- searching and moving ----
    // The bytes searched for: text is already bytes here; ignoring case
    // lower-cases them.
    QByteArray prepareSearchBytes(const QByteArray &data, bool ignoreCase, bool isText) const;
    qint64 find(const QByteArray &prepared, qint64 start, qint64 lastByte, bool ignoreCase) const;
    enum SeekOrigin { FromBeginning, FromCursor, FromEnd };
    void seek(qint64 offset, SeekOrigin origin);
    QString offsetText(qint64 offset) const;
    QByteArray hexToBytes(const QString &text) const { return hexTextToBytes(text, m_settings.swapNibbles); }

    // The mime data the clipboard and drags carry for these bytes.
    QMimeData *mimeDataFor(const QByteArray &bytes) const;
    // The bytes a paste or drop of `mime` gives (empty when none).
    QByteArray bytesFromMime(const QMimeData *mime) const;

    // Geometry, for tests and the mouse: the byte under a point.
    qint64 positionAt(const QPoint &viewportPoint, bool *inChars = nullptr) const;
    QRect byteRect(qint64 pos, bool inChars) const;
    qint64 topRow() const { return m_topRow; }
    int visibleRowCount() const { return visibleRows(); }
    // Wide enough for the offsets, the bytes of a row and their characters.
    QSize sizeHint() const override;

signals:
    void changed();
    void selectionChanged();
    void keyPressed(int key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateMetrics();
    void updateScrollBars();
    void ensureCursorVisible();
    // Moves the cursor by keyboard, extending the selection with Shift.
    void moveCursorTo(qint64 pos, bool extend);
    qint64 lastCursorPosition() const;
    bool refuseSizeChange();
    void typeHexDigit(int digit);
    void typeCharacter(uchar byte);
    void afterEdit(qint64 cursor);
    qint64 rowCount() const;
    int visibleRows() const;
    int hexX(int column) const;
    int charX(int column) const;

    HexDocument m_doc;
    HexViewSettings m_settings;
    OffsetFormat m_offsetFormat;
    QFont m_font;
    int m_cw = 8;
    int m_rh = 16;
    int m_gutterWidth = 80;
    int m_rulerHeight = 0;
    qint64 m_topRow = 0;
    qint64 m_scrollScale = 1;
    int m_leftColumn = 0;

    qint64 m_cursor = 0;
    qint64 m_anchor = -1; // selection anchor, -1 without selection
    qint64 m_selEnd = -1;
    bool m_inChars = false;
    bool m_lowNibble = false;

    bool m_mouseSelecting = false;
    bool m_dragPending = false;
    QPoint m_pressPoint;
};

} // namespace zorvo
