#pragma once
// A table of a document, copied into a small document of its own and laid
// out there by Qt's document layout. The rich-text layout places the table
// as one item and asks the copy for everything inside it: its size, where
// its paragraphs and inner tables are, which place a point hits, and how it
// is drawn. A copy is made again when the table is edited.
#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QUrl>
#include <QVariant>

#include <memory>

class QTextFrame;

namespace zorvo {

// The parent of a copy's document: Qt asks a document's parent for the
// resources (pictures) it does not hold, and this answers from the original.
class CopyResources : public QObject
{
    Q_OBJECT
public:
    explicit CopyResources(QTextDocument *original) : m_original(original) {}
    Q_INVOKABLE QVariant loadResource(int type, const QUrl &name);

private:
    QPointer<QTextDocument> m_original;
};

class TableCopy
{
public:
    // Copies `frame` (a frame of the top level of `original`) and lays it out
    // at the original's page width, with the handlers of `layout`.
    TableCopy(QTextDocument *original, QTextFrame *frame, const QAbstractTextDocumentLayout *layout);
    ~TableCopy();

    // Whether the copy holds the frame character for character.
    bool matches() const { return m_matches; }
    // The frame's size, its margins included.
    QSizeF size() const { return m_box.size(); }
    // Where the copy's flow placed the frame: across the page it is where
    // the original's flow places it too.
    QPointF origin() const { return m_origin; }
    // The lines of the original's paragraphs inside the frame, as the copy
    // laid them out (the text cursor and its moves use them). Given when
    // first asked for, once per layout of the copy; until then those
    // paragraphs have no lines, so that a text cursor asks the layout.
    void giveLinesToOriginal() const;

    // The page width the copy was laid out at, and laying it out again at
    // another (the table's text is the same).
    qreal pageWidth() const { return m_width; }
    void layOutAt(qreal pageWidth);
    // Whether the copy was made with the original's present default font,
    // text options, indent width and root frame, so that only the width
    // can have changed.
    bool hasSettingsOf(const QTextDocument *original) const;

    // Rectangles and points relative to the frame's place in the flow.
    QRectF blockRect(const QTextBlock &block) const;
    QRectF frameRect(QTextFrame *frame) const;
    // The clip Qt's layout of the copy is given to draw what `clip` shows.
    QRectF clipForLayout(const QRectF &clip) const;
    // A position of the original, or -1.
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const;
    // Draws the frame placed at `place`.
    void draw(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context, QPointF place) const;

private:
    int offset() const; // original position - copy position
    int toCopy(int position) const;
    void clearOriginalLines() const;

    QPointer<QTextDocument> m_original;
    QPointer<QTextFrame> m_frame;
    std::unique_ptr<CopyResources> m_resources; // owns the document
    QTextDocument *m_doc = nullptr;
    QTextFrame *m_copy = nullptr;
    QRectF m_box;     // the copy's frame as its layout gives it
    QPointF m_origin; // the copy's frame's place in the copy's flow
    bool m_matches = false;
    qreal m_width = -1;
    // In the copy: a height at or above the top of a table's last row.
    qreal m_lastRowsTop = 0;
    mutable bool m_linesGiven = false;
};

} // namespace zorvo
