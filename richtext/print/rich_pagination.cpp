/*
 * Clones a document once, lays the clone out for a fixed resolution and treats it as one tall
 * column cut into strips of equal height. The constructor settles the paper size and the page
 * count. Finding a page then divides a height by the strip height, and drawing one shifts its
 * strip onto the print area. Pictures and printing only set a scale and share that drawing code.
 * Later edits to the source document do not reach the clone, so a changed document needs a new
 * object.
 */
#include "richtext/print/rich_pagination.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace zorvo {

namespace {

// Where the header and the footer stand against the print area.
constexpr double HeaderGapMm = 4.0; // between the header's bottom and the print area
constexpr double FooterGapMm = 0.5; // between the print area and the footer's top

// QImage keeps its resolution in dots per metre.
int dotsPerMetre(int dpi)
{
    return int(std::lround(dpi / 0.0254));
}

} // namespace

RichPagination::RichPagination(const QTextDocument &document, QSizeF paperMm)
    : m_metrics(1, 1, QImage::Format_ARGB32)
{
    // The image is never drawn on; the layout only asks it for its resolution. It is declared
    // before m_doc and so outlives the clone whose layout points to it.
    m_metrics.setDotsPerMeterX(dotsPerMetre(LayoutDpi));
    m_metrics.setDotsPerMeterY(dotsPerMetre(LayoutDpi));
    m_doc.reset(document.clone());
    m_doc->setUndoRedoEnabled(false);
    layOut(paperMm);
    // An empty document prints nothing (not one blank page).
    if (document.isEmpty())
        m_pageCount = 0;
}

RichPagination::~RichPagination() = default;

void RichPagination::layOut(QSizeF paperMm)
{
    // A paper smaller than its margins still gets a usable area.
    const double minMm = 2 * MarginMm + 10;
    // The minimum is 2 * 20 + 10 = 50 mm, so a 30 x 100 mm paper is laid out as 50 x 100.
    paperMm = QSizeF(std::max(paperMm.width(), minMm), std::max(paperMm.height(), minMm));
    // Whole pixels: the layout keeps page heights in fixed point, and a
    // fraction would drift a little further on every page.
    m_paper = QSizeF(std::round(paperMm.width() * pixelsPerMm()), std::round(paperMm.height() * pixelsPerMm()));
    m_doc->documentLayout()->setPaintDevice(&m_metrics);
    m_doc->setDocumentMargin(0);
    m_doc->setPageSize(printArea().size());
    m_pageCount = m_doc->pageCount();
}

QRectF RichPagination::printArea() const
{
    // Rounded like the paper, so the area stays in whole pixels: A4 gives 794 x 1123, a margin of
    // 76 and an area of 642 x 971.
    const double m = std::round(MarginMm * pixelsPerMm());
    return QRectF(m, m, m_paper.width() - 2 * m, m_paper.height() - 2 * m);
}

int RichPagination::pageOfPosition(int position) const
{
    if (m_pageCount == 0 || position < 0 || position >= m_doc->characterCount())
        return -1;
    const QTextBlock block = m_doc->findBlock(position);
    if (!block.isValid())
        return -1;
    double y = m_doc->documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid())
            y += line.y();
    }
    const double pageHeight = printArea().height();
    // The half pixel catches a line the layout placed a fraction above its page: at height 971, y
    // = 970.8 gives page 1, not 0.
    const int page = int(std::floor((y + 0.5) / pageHeight));
    return std::clamp(page, 0, m_pageCount - 1);
}

QFont RichPagination::layoutFont(const QFont &font) const
{
    return QFont(font, &m_metrics);
}

void RichPagination::drawPage(QPainter &painter, int page, const PageDecoration &decoration) const
{
    if (page < 0 || page >= m_pageCount)
        return;
    const QRectF area = printArea();
    painter.save();
    // For page index 2 and height 971 the column moves to 76 - 1942 = -1866, which puts that
    // strip's top at the top margin.
    painter.translate(area.left(), area.top() - page * area.height());
    const QRectF view(0, page * area.height(), area.width(), area.height());
    painter.setClipRect(view, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // The default palette follows the application's colours, and a dark theme could put light text
    // on white paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_doc->documentLayout()->draw(&painter, context);
    painter.restore();
    // Only after restore: header and footer lie outside the clip and count from the paper's
    // corner.
    drawDecoration(painter, page, decoration);
}

void RichPagination::drawDecoration(QPainter &painter, int page, const PageDecoration &decoration) const
{
    if (page == 0 && decoration.reportMode)
        return;
    const QRectF area = printArea();
    const QFont font = layoutFont(decoration.font);
    const QFontMetricsF metrics(font, &m_metrics);
    const double height = metrics.height();
    painter.save();
    painter.setFont(font);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    const double headerTop = area.top() - height - HeaderGapMm * pixelsPerMm();
    const QRectF header(area.left(), headerTop, area.width(), height);
    painter.drawText(header, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, decoration.title);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, decoration.fileName);
    const QRectF footer(area.left(), area.bottom() + FooterGapMm * pixelsPerMm(), area.width(), height);
    const QString pageText = QStringLiteral("-- Page %1 of %2 --").arg(page + 1).arg(m_pageCount);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, pageText);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, decoration.date);
    painter.restore();
}

QImage RichPagination::pageImage(int page, double scale, const PageDecoration &decoration) const
{
    // Size 0 would give a null image. At scale 0.5, A4 becomes 397 x 562.
    const QSize size(std::max(1, int(std::lround(m_paper.width() * scale))),
                     std::max(1, int(std::lround(m_paper.height() * scale))));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMetre(LayoutDpi));
    image.setDotsPerMeterY(dotsPerMetre(LayoutDpi));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    drawPage(painter, page, decoration);
    return image;
}

bool RichPagination::print(QPrinter &printer, int first, int last, const PageDecoration &decoration) const
{
    first = std::max(first, 1);
    last = std::min(last, m_pageCount);
    if (first > last)
        return false;
    // Moves the origin from the printer's margins to the paper's corner, as drawPage adds its own
    // 20 mm.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // A 600 dpi printer gives 6.25; save and restore below keep that factor from multiplying page
    // by page.
    const double scale = double(printer.resolution()) / LayoutDpi;
    for (int page = first; page <= last; ++page) {
        // begin opens the first sheet itself; a break before it would leave that one blank.
        if (page > first)
            printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        drawPage(painter, page - 1, decoration);
        painter.restore();
    }
    return painter.end();
}

QSizeF RichPagination::paperOf(const QPrinter &printer)
{
    return printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

} // namespace zorvo
