#pragma once
// The layout of the rich-text editor's document. It places paragraphs and
// tables as Qt's own document layout does, but an edit costs what it changes:
// the paragraph or table that was edited is laid out again, and what follows
// is moved (and only when the edit changed its height). Qt's layout walks
// every paragraph after the edit on every key, which makes typing in a long
// page slow.
//
// Paragraphs of the top level are laid out here. Each table of the top level
// is laid out by Qt in a copy of its own (a small document holding only that
// table); its cells' paragraphs take their lines and places from the copy,
// and the copy draws the table and answers clicks in it.
//
// The layout does not break the document into pages: printing lays out a
// copy of the document with Qt's layout. Frames that float are placed in the
// flow like tables.
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTransform>
#include <QPointer>
#include <QTimer>
#include <QTextBlock>

#include "richtext/layout/layout_settings.h"

#include <functional>
#include <memory>
#include <vector>

class QTextFrame;

namespace zorvo {

class TableCopy;

class RichTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
    // Read and set by QTextEdit (by name).
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

public:
    explicit RichTextLayout(QTextDocument *document);
    ~RichTextLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    // Lays the whole document out, as Qt's layout does when asked its size
    // (but not while a view handles one of its events, see ViewEvent).
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width);

    // How many top-level items (paragraphs and tables) are laid out; for tests.
    int laidOutItems() const { return m_laidOut; }
    // How many times a table was laid out (copied, or laid out again at a
    // new width): each costs what the whole table holds; for tests.
    int tableLayouts() const { return m_tableLayouts; }

    // The colour a view has painted under the page before it draws it; set
    // for the time of one paint (invalid otherwise). Only with it are small
    // pieces drawn again from kept pictures (see m_keptDraws).
    void setBackdrop(const QColor &color) { m_backdrop = color; }

    // How many times a paragraph or a table was handed to Qt to be drawn
    // (each costs what its lines, or its rows, at the place hold); for tests.
    int itemDraws() const { return m_itemDraws; }

    // How many characters the line breaking of long paragraphs was given to
    // look at, in all (a line breaking inside a word looks on to the word's
    // end); for tests.
    qint64 examinedCharacters() const { return m_examinedCharacters; }

    // While a page is opened under a progress bar: asked every few dozen
    // lines, paragraphs or tables with the document position the layout has
    // reached. When it answers false the layout stops there,
    // also inside a paragraph: what follows is neither laid out nor shown,
    // at any width, until the document gets another text.
    void setInterruption(std::function<bool(int position)> keepGoing)
    {
        m_keepGoing = std::move(keepGoing);
        m_unasked = 0;
    }
    // Where the layout was stopped; -1 when it was not.
    int stoppedAt() const { return m_stopAt; }

    // While a view handles one of its own events (it is shown or resized, a
    // key or the mouse moves the caret), it fits its scroll bars to the size
    // laid out so far instead of having the whole page laid out at once:
    // QTextEdit asks Qt's own layout the same way. The rest is laid out in
    // the background and told as it grows. Does nothing for another layout.
    class ViewEvent
    {
    public:
        explicit ViewEvent(QAbstractTextDocumentLayout *layout);
        ~ViewEvent();
        ViewEvent(const ViewEvent &) = delete;
        ViewEvent &operator=(const ViewEvent &) = delete;

    private:
        QPointer<RichTextLayout> m_layout;
    };

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override;

private:
    // One item of the top level: a paragraph, or a frame (a table) with the
    // copy that lays it out. Positions are in 1/64 pixel, as Qt's layout
    // keeps them, so that the sums come out as Qt's do.
    struct Item
    {
        int start = 0; // first document position
        QTextBlock block;
        QPointer<QTextFrame> frame;
        qint64 top = 0;     // the flow's height before the item
        qint64 advance = 0; // what the item adds to it
        qint64 width = 0;   // how wide its content reaches
        std::shared_ptr<TableCopy> copy;
    };

    void rebuildItems();
    std::vector<Item> itemsBetween(int from, int to) const;
    void splice(int from, int charsRemoved, int charsAdded);
    void layOutItems(int first, int last);
    void layOutItem(int index, qint64 &y);
    void layOutBlock(const QTextBlock &block, const QTextBlockFormat &format, qint64 &y, qint64 &width);
    void layOutFrame(Item &item);
    void shiftFrom(int index, qint64 dy);
    void ensureLaidOut(int index) const;
    void ensureLaidOutToY(qreal y) const;
    void finishLayout() const;
    void layOutMore();
    // Whether the layout may go on at that position (asks the interruption).
    bool mayLayOut(int position);
    // Asks the interruption when enough was laid out since it was last asked.
    bool keepGoing(int position);
    int itemAt(int position) const;
    int itemAtY(qreal y) const;
    // The item a click test starts from, as Qt's layout picks it.
    int clickStart(qint64 y) const;
    // Whether the item is a paragraph moved up above the top of its room
    // (one that starts with a line break right after a table).
    bool startsAboveItsTop(int index) const;
    // Whether a click at `point` lies past the item (below it, or right of
    // a table beside it).
    bool endsBefore(const Item &item, const QPointF &point) const;
    qint64 blockIndent(const QTextBlockFormat &format) const;
    qreal scaling() const;
    // Tells the size laid out so far (all of it once the layout is done).
    void updateSize() const;
    QSizeF laidOutSize() const;
    // Tells a size held back, when no layout is running.
    void tellSizeNow() const;
    // Where a table item's copy is placed on the page.
    QRectF tableRect(const Item &item) const;

    void drawItems(QPainter *painter, const PaintContext &context);
    // Draws a small piece again as it was drawn last, when nothing it shows
    // changed since; false when it cannot.
    bool drawAsKept(QPainter *painter, const PaintContext &context);
    void drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block) const;
    void drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                        const QTextCharFormat *selectionFormat) const;
    void drawFrameItem(QPainter *painter, const PaintContext &context, const Item &item) const;

    qint64 m_left = 0, m_right = 0, m_firstTop = 0, m_bottomSpace = 0, m_sideSpace = 0;
    std::vector<Item> m_items;
    int m_laidOut = 0; // items [0, m_laidOut) are laid out
    int m_tableLayouts = 0;
    bool m_valid = false;
    bool m_textChanged = false; // the document told a change of its text since the last change
    bool m_busy = false; // laying out: questions asked meanwhile (by text cursors) wait
    mutable QSizeF m_size;
    mutable bool m_tellingSize = false;
    int m_viewEvents = 0; // views handling events of their own (nested)
    // The height told before the same text was laid out again (at a new
    // width): told until the new layout passes it or ends, so that a view
    // does not take its scroll bar away in the middle (and so change the
    // width once more).
    qint64 m_heldEnd = 0;
    LayoutSettings m_settings; // what the items were laid out with
    int m_cursorWidth = 1;
    int m_itemDraws = 0;
    // A caret blinks by drawing the same few pixels again, with the caret
    // and without, twice a second: the line it stands in may hold thousands
    // of pieces (empty links are a zero-width character each), all of
    // which Qt draws again for those pixels. The last two small pieces
    // drawn are kept as pictures until anything they show may have changed
    // (the layout's generation counts the changes).
    struct KeptDraw
    {
        quint64 generation = 0;
        QRectF clip;
        QTransform transform;
        qreal pixelRatio = 1;
        int cursorPosition = -1;
        int cursorWidth = 1;
        QPalette palette;
        QColor backdrop;
        QList<Selection> selections;
        QImage picture;
    };
    std::vector<KeptDraw> m_keptDraws;
    QColor m_backdrop;
    quint64 m_generation = 0;
    qint64 m_examinedCharacters = 0;
    std::function<bool(int position)> m_keepGoing;
    int m_stopAt = -1;
    int m_unasked = 0; // lines and items laid out since the interruption was asked
    QObject *m_imageHandler = nullptr;
    // Lays out the rest of a page that was read, a piece at a time, while
    // the view shows its beginning.
    QTimer m_rest;
    // Tells the size after a question laid more out (not while answering).
    QTimer m_tellSize;
};

} // namespace zorvo
