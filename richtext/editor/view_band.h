#pragma once
// The part of a laid-out rich-text document that a band of heights shows:
// its paragraphs (those in table cells too), and what the view draws over
// them there: a line at the top of every paragraph that starts a new page,
// and the grid of the cells of tables that draw no border of their own.
// Finding them costs what the band holds, not what the document holds: the
// view asks on every paint, the spelling marks on every key.
#include <QList>
#include <QRectF>
#include <QTextBlock>

class QTextDocument;

// The paragraphs whose laid-out rectangles meet the band from `top` to
// `bottom` (document coordinates), in document order. Paragraphs just
// outside the band may be included.
namespace zorvo {

QList<QTextBlock> blocksInBand(QTextDocument *document, qreal top, qreal bottom);

struct ViewDecorations
{
    // The tops of the paragraphs with a page break before them.
    QList<qreal> pageBreaks;
    // Per cell of a borderless table: the united rectangles of its own
    // paragraphs (nested tables not included).
    QList<QRectF> cellGrid;
};

// The decorations of the items that meet the band; `withCellGrid` false
// leaves the grid out.
ViewDecorations decorationsInBand(QTextDocument *document, qreal top, qreal bottom, bool withCellGrid);

} // namespace zorvo
