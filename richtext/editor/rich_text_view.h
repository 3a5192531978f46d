#pragma once
// The document control of the rich-text editor: a QTextEdit on a
// RichDocument's text document. Copying puts the editor's own format (with
// the styles of the copied text), RTF and plain text on the clipboard;
// pasting takes them back as items. Text pasted from another document keeps
// its look: its styles become the target's by what they look like (see
// RichDocument::adoptItems), and it takes none of the words kept from either
// document's RTF file. Within one document the copy keeps its styles and
// its words as they were.
#include <QColor>
#include <QTextEdit>
#include <functional>

class QImage;

namespace zorvo {

class RichDocument;

class RichTextView : public QTextEdit
{
    Q_OBJECT
public:
    // The clipboard format of the editor's own items.
    static const QString NativeMimeType;
    static const QString RtfMimeType;
    // The vertical scroll step in pixels: scroll positions are kept in these
    // steps (a page's "vscrollpos", the window state's "ln", ccGotoLine).
    static constexpr int ScrollStep = 10;

    explicit RichTextView(RichDocument *document, QWidget *parent = nullptr);
    RichDocument *richDocument() const { return m_document; }

    // Pastes in one format: 1 RTF, 2 text, 3 metafile, 4 bitmap, 5 the own
    // format (the paste-as menu's tags). False when the clipboard holds none.
    bool pasteAs(int format);
    // Whether the clipboard holds data of that format.
    static bool clipboardHas(int format);
    // The selection as items (empty without a selection).
    QMimeData *selectionMimeData() const { return createMimeDataFromSelection(); }

    // Takes an address dropped or pasted in URL format; false leaves the
    // data to the other formats. Set by the link tools.
    std::function<bool(const QMimeData *)> urlInserter;
    // Takes a picture pasted or dropped without any text beside it (a
    // screenshot, an image copied from a viewer); false leaves the data to
    // the other formats. Set by the picture tools, which store it as a file
    // beside the page.
    std::function<bool(const QImage &)> pictureInserter;
    // Whether data holds a picture that pastes as a picture: an image and no text.
    static bool holdsPicture(const QMimeData *source);

    // The page's background colour behind the text. Painted by the view
    // itself: a style sheet above the window (the main window's splitter has
    // one) makes the viewport paint its background from the style instead
    // of from its palette.
    void setPageColor(const QColor &color);

    // Cell grid lines of tables: dotted while editable, none while read-only.
    void setCellGridShown(bool shown);
    bool cellGridShown() const { return m_cellGrid; }

    // While a long page is read the view keeps its width from the document:
    // a width given meanwhile would lay the whole page out in one piece when
    // the reading ends. Released, a width change held back is given at once
    // (and the page laid out in steps).
    void setLayoutHeld(bool held);

signals:
    // Mouse over a link (its tag) or off links ("").
    void linkHovered(const QString &tag);
    // Ctrl+click on a link.
    void linkActivated(const QString &tag);
    void mousePressed(const QPoint &windowPos);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool insertItemsFrom(const QMimeData *source, int format);
    // Text about to be typed or pasted at the caret beside a script block's
    // stand-in, or right after a link, is the user's own text, not part of
    // the stand-in or the link.
    void typeBesideScriptStandIns();
    QString tagAt(const QPoint &pos) const;

    RichDocument *m_document;
    QString m_hoveredTag;
    bool m_cellGrid = true;
    QColor m_pageColor = Qt::white;
    bool m_layoutHeld = false;
    bool m_resizedWhileHeld = false;
};

} // namespace zorvo
