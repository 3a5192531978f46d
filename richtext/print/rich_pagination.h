#pragma once
// Pages of a rich-text document for the print preview, the printer and the
// report generator: a copy of the document laid out on pages of a paper size
// with 20 mm margins on every side, at a fixed layout resolution. Preview and
// printer draw the same layout (scaled), so a page holds the same lines on
// screen and on paper.
//
// Every page carries a header and a footer in the font of text style 7: the
// title at the top right, the file name at the top left, "-- Page k of n --"
// at the bottom right and the date at the bottom left. In report mode the
// first page has neither.
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

namespace zorvo {

struct PageDecoration {
    QString title;    // top right
    QString fileName; // top left
    QString date;     // bottom left
    QFont font;       // text style 7
    bool reportMode = false; // page 1 bare
};

class RichPagination
{
public:
    static constexpr double MarginMm = 20.0;
    static constexpr int LayoutDpi = 96;

    // Lays `document` out on paper of `paperMm` (width, height). An empty
    // document has no page.
    RichPagination(const QTextDocument &document, QSizeF paperMm);
    ~RichPagination();
    RichPagination(const RichPagination &) = delete;
    RichPagination &operator=(const RichPagination &) = delete;

    int pageCount() const { return m_pageCount; }
    // The page (0-based) holding a position of the document; -1 when out of range.
    int pageOfPosition(int position) const;

    // In layout pixels (LayoutDpi), the paper's top-left corner at (0, 0).
    QSizeF paperSize() const { return m_paper; }
    QRectF printArea() const;
    double pixelsPerMm() const { return LayoutDpi / 25.4; }

    // Draws page `page` (0-based) with its header and footer; the painter's
    // coordinates are layout pixels from the paper's corner.
    void drawPage(QPainter &painter, int page, const PageDecoration &decoration) const;
    // Only the header and the footer.
    void drawDecoration(QPainter &painter, int page, const PageDecoration &decoration) const;
    // A picture of a page, `scale` times the layout size, white paper.
    QImage pageImage(int page, double scale, const PageDecoration &decoration) const;

    // Prints pages first..last (1-based, clamped) on the printer's paper from
    // its corner. False when nothing was printed.
    bool print(QPrinter &printer, int first, int last, const PageDecoration &decoration) const;

    // The font of a decoration, for the layout's resolution.
    QFont layoutFont(const QFont &font) const;

    // The paper of a printer in millimetres.
    static QSizeF paperOf(const QPrinter &printer);

private:
    void layOut(QSizeF paperMm);

    QImage m_metrics; // the layout's paint device (its resolution)
    std::unique_ptr<QTextDocument> m_doc;
    QSizeF m_paper;
    int m_pageCount = 0;
};

} // namespace zorvo
