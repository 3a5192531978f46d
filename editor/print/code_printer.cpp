/*
 * Prints the text of a Scintilla editor page by page, with margins, header and footer taken from
 * Setup. The print() methods choose the widget to print, the editor itself or a plain copy, and
 * hand it to printRange, which turns the line range into text positions and prepares Scintilla's
 * print settings. It then calls runPages twice: a counting pass that sets m_pageCount, and a
 * drawing pass whose bands can show that count. For each page runPages asks formatPage for the
 * text area left between the bands, and Scintilla fills that area and reports where the next page
 * starts.
 */
#include "editor/print/code_printer.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <memory>

namespace zorvo {

namespace {

// Scintilla's print settings.
constexpr int ScWrapNone = 0, ScWrapWord = 1;
constexpr int ScPrintNormal = 0, ScPrintBlackOnWhite = 2;
constexpr int ScMarginNumber = 1;
constexpr int MarginCount = 5;

// The printed line numbers come from Scintilla's own number margin, which
// it prints when the editor shows one. The editor's margins are set for the
// print and put back afterwards.
class MarginGuard
{
public:
    // Saves type and width of the margins before changing them, as the destructor has nothing else
    // to restore from. The widget must outlive the guard.
    MarginGuard(QsciScintillaBase *qsb, bool lineNumbers)
        : m_qsb(qsb)
    {
        for (int i = 0; i < MarginCount; ++i) {
            m_type[size_t(i)] = int(qsb->SendScintilla(QsciScintillaBase::SCI_GETMARGINTYPEN, i));
            m_width[size_t(i)] = int(qsb->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, i));
        }
        // Other number margins are hidden so that margin 0 alone decides whether numbers are
        // printed.
        for (int i = 1; i < MarginCount; ++i)
            if (m_type[size_t(i)] == ScMarginNumber)
                qsb->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, i, 0L);
        qsb->SendScintilla(QsciScintillaBase::SCI_SETMARGINTYPEN, 0, long(ScMarginNumber));
        // The width acts as a switch here: 1 shows the margin, 0 hides it. The printed column's
        // width does not come from this value.
        qsb->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 0, lineNumbers ? 1L : 0L);
    }
    ~MarginGuard()
    {
        for (int i = 0; i < MarginCount; ++i) {
            m_qsb->SendScintilla(QsciScintillaBase::SCI_SETMARGINTYPEN, i, long(m_type[size_t(i)]));
            m_qsb->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, i, long(m_width[size_t(i)]));
        }
    }

private:
    QsciScintillaBase *m_qsb;
    std::array<int, MarginCount> m_type{}, m_width{};
};

// Tries the item's own font, then the band's default, then the application font at 10 points, so a
// missing or unreadable font string still gives a usable font.
QFont fontFrom(const QString &text, const QString &fallback)
{
    QFont f;
    if (!text.isEmpty() && f.fromString(text))
        return f;
    if (!fallback.isEmpty() && f.fromString(fallback))
        return f;
    f = QApplication::font();
    f.setPointSize(10);
    return f;
}

// The font Scintilla prints line numbers with (its style 33).
QFont lineNumberFont(QsciScintillaBase *qsb)
{
    // The buffer is filled with zeros so that the name read back from it is terminated.
    QByteArray name(128, '\0');
    qsb->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 33, name.data());
    const int size = int(qsb->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 33));
    QFont f(QString::fromUtf8(name.constData()));
    if (size > 0)
        f.setPointSize(size);
    return f;
}

} // namespace

CodePrinter::CodePrinter(PrinterMode mode)
    : QsciPrinter(mode)
{
    // Moves the painter's origin to the paper's corner. The margins in pageRect and formatPage are
    // measured from the paper edge and would be shifted without it.
    setFullPage(true);
}

int CodePrinter::toPixels(double value, PageUnits units, int resolution)
{
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 10 mm at 300 dpi is 118.11,
    // plus 0.5 is 118.61, giving 118.
    return int(PageMargins::toMillimetres(value, units) / 25.4 * resolution + 0.5);
}

QString CodePrinter::expandMacros(const QString &text, int page, int pageCount) const
{
    if (!text.contains(QLatin1Char('$')))
        return text;
    const QLocale locale = QLocale::system();
    QString s = text;
    s.replace(QLatin1String("$PAGENUM$"), QString::number(page), Qt::CaseInsensitive);
    s.replace(QLatin1String("$PAGECOUNT$"), QString::number(pageCount), Qt::CaseInsensitive);
    s.replace(QLatin1String("$TIME$"), locale.toString(printTime.time(), QLocale::ShortFormat), Qt::CaseInsensitive);
    s.replace(QLatin1String("$DATE$"), locale.toString(printTime.date(), QLocale::ShortFormat), Qt::CaseInsensitive);
    // The title is put in last, so a title that itself contains "$DATE$" or another macro is
    // printed as it stands.
    s.replace(QLatin1String("$TITLE$"), Title, Qt::CaseInsensitive);
    return s;
}

// Gives the text rectangle of a page before header and footer take their share. The page number
// matters because mirrored margins swap sides on even pages.
QRect CodePrinter::pageRect(int page) const
{
    const PageMargins &m = Setup.margins;
    const int dpi = resolution();
    const QRect paper = paperRect(QPrinter::DevicePixel).toRect();
    int left = toPixels(m.left, m.units, dpi);
    int right = toPixels(m.right, m.units, dpi);
    const int gutter = toPixels(m.gutter, m.units, dpi);
    const bool even = page % 2 == 0;
    // The gutter stays on the binding side. With left 20, right 10 and gutter 5, odd pages get 25
    // left and 10 right, mirrored even pages 10 left and 25 right.
    if (m.mirrorMargins && even) {
        std::swap(left, right);
        right += gutter;
    } else {
        left += gutter;
    }
    const int top = toPixels(m.top, m.units, dpi);
    const int bottom = toPixels(m.bottom, m.units, dpi);
    QRect r(left, top, paper.width() - left - right, paper.height() - top - bottom);
    // Margins larger than the paper would give a negative size; one pixel keeps the rectangle
    // valid.
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

// Must measure lines exactly as paintBand draws them, or the text area and the frame would not fit
// the painted lines. No items means height 0, which formatPage takes as "no band".
int CodePrinter::bandHeight(QPainter &painter, const HeaderFooter &hf) const
{
    if (hf.items.empty())
        return 0;
    int lines = 0;
    for (const auto &it : hf.items)
        lines = std::max(lines, std::clamp(it.lineNumber, 1, 100));
    const QFont defaultFont = fontFrom(hf.defaultFont, QString());
    int height = 0;
    for (int line = 1; line <= lines; ++line) {
        int h = 0;
        for (const auto &it : hf.items)
            if (std::clamp(it.lineNumber, 1, 100) == line)
                h = std::max(h, QFontMetrics(fontFrom(it.font, hf.defaultFont), painter.device()).height());
        if (h == 0)
            h = QFontMetrics(defaultFont, painter.device()).height();
        height += h;
    }
    const PageMargins &m = Setup.margins;
    return height + 2 * toPixels(m.hfInternalMargin, m.units, resolution());
}

void CodePrinter::paintBand(QPainter &painter, const HeaderFooter &hf, const QRect &band, int page,
                            bool isHeader) const
{
    if (hf.items.empty())
        return;
    const PageMargins &m = Setup.margins;
    const int dpi = resolution();
    // Pen and shadow scale with the resolution so they look alike on different devices: at 600 dpi
    // the pen is 4 pixels wide and the shadow is shifted by 20.
    const int pen = std::max(1, dpi / 150);
    painter.save();
    if (hf.frameTypes & hfFrameShaded) {
        const int offset = std::max(2, dpi / 30);
        painter.fillRect(band.translated(offset, offset), hf.shadowColor);
        // The white fill covers the shadow except for the strip sticking out at the right and
        // bottom, so it has to come after the shadow and before the frame.
        painter.fillRect(band, Qt::white);
    }
    painter.setPen(QPen(hf.lineColor, pen));
    if (hf.frameTypes & hfFrameBox)
        painter.drawRect(band);
    if (hf.frameTypes & hfFrameLine) {
        // The rule lies on the side facing the text: under a header, above a footer.
        const int y = isHeader ? band.bottom() : band.top();
        painter.drawLine(band.left(), y, band.right(), y);
    }

    const int internal = toPixels(m.hfInternalMargin, m.units, dpi);
    const int leftX = band.left() + internal + toPixels(m.leftHFTextIndent, m.units, dpi);
    const int rightX = band.right() - internal - toPixels(m.rightHFTextIndent, m.units, dpi);
    const bool mirrored = hf.mirrorPosition && page % 2 == 0;
    int lines = 0;
    for (const auto &it : hf.items)
        lines = std::max(lines, std::clamp(it.lineNumber, 1, 100));
    const QFont defaultFont = fontFrom(hf.defaultFont, QString());
    int y = band.top() + internal;
    painter.setPen(Qt::black);
    for (int line = 1; line <= lines; ++line) {
        // The first loop over the items finds the line's greatest height and ascent, the second
        // draws. Items in different fonts can then share one baseline.
        int h = 0, ascent = 0;
        for (const auto &it : hf.items) {
            if (std::clamp(it.lineNumber, 1, 100) != line)
                continue;
            const QFontMetrics fm(fontFrom(it.font, hf.defaultFont), painter.device());
            h = std::max(h, fm.height());
            ascent = std::max(ascent, fm.ascent());
        }
        if (h == 0) {
            y += QFontMetrics(defaultFont, painter.device()).height();
            continue;
        }
        for (const auto &it : hf.items) {
            if (std::clamp(it.lineNumber, 1, 100) != line)
                continue;
            const QFont font = fontFrom(it.font, hf.defaultFont);
            painter.setFont(font);
            const QString text = expandMacros(it.text, page, m_pageCount);
            const int width = QFontMetrics(font, painter.device()).horizontalAdvance(text);
            int alignment = it.alignment;
            // On mirrored even pages left and right change places, while centred items stay where
            // they are.
            if (mirrored && alignment != hfaCenter)
                alignment = alignment == hfaLeft ? hfaRight : hfaLeft;
            int x = leftX;
            if (alignment == hfaRight)
                x = rightX - width;
            else if (alignment == hfaCenter)
                x = (leftX + rightX - width) / 2;
            painter.drawText(x, y + ascent, text);
        }
        y += h;
    }
    painter.restore();
}

// Sets area to the space left for text and paints the bands only when drawing is true. Both passes
// go through here, so the counting pass breaks pages at the same positions as the drawing pass.
void CodePrinter::formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr)
{
    const PageMargins &m = Setup.margins;
    const int dpi = resolution();
    const QRect body = pageRect(pagenr);
    const QRect paper = paperRect(QPrinter::DevicePixel).toRect();
    const int gap = toPixels(1.0, PageUnits::Mm, dpi);

    int top = body.top();
    const int headerHeight = bandHeight(painter, Setup.header);
    if (headerHeight > 0) {
        const QRect band(body.left(), toPixels(m.header, m.units, dpi), body.width(), headerHeight);
        if (drawing)
            paintBand(painter, Setup.header, band, pagenr, true);
        // A header that reaches below the top margin pushes the text down; a smaller one changes
        // nothing. With a top of 200, a band from 100 of height 150 and a gap of 24, the band ends
        // at 249 and the text starts at 273.
        top = std::max(top, band.bottom() + gap);
    }
    int bottom = body.bottom();
    const int footerHeight = bandHeight(painter, Setup.footer);
    if (footerHeight > 0) {
        const int footerBottom = paper.height() - toPixels(m.footer, m.units, dpi);
        const QRect band(body.left(), footerBottom - footerHeight, body.width(), footerHeight);
        if (drawing)
            paintBand(painter, Setup.footer, band, pagenr, false);
        // The footer is placed upwards from the paper's lower edge and lifts the end of the text
        // in the same way when it is taller than the bottom margin.
        bottom = std::min(bottom, band.top() - gap);
    }
    area = QRect(QPoint(body.left(), top), QPoint(body.right(), std::max(top + 1, bottom)));
    // Widening the area to the left puts the number column into the margin, so the text itself
    // starts about where it would without numbers. The limit at 0 keeps it on the paper.
    if (Setup.lineNumbers && Setup.lineNumbersInMargin)
        area.setLeft(std::max(0, area.left() - m_lineNumberWidth));
}

// Walks the text from startPos to endPos, one page per round. With render false it draws nothing
// and returns the number of pages laid out, ignoring the printer's page range; with render true it
// returns the number of pages drawn.
int CodePrinter::runPages(QsciScintillaBase *qsb, QPainter &painter, long startPos, long endPos, bool render)
{
    const int from = fromPage(), to = toPage();
    const bool reverse = pageOrder() == LastPageFirst && render;
    std::vector<long> pageStarts;
    bool needNewPage = false;
    int page = 1, printed = 0;
    long pos = startPos;
    while (pos < endPos) {
        if (render && to > 0 && page > to)
            break;
        // Pages before the range are still laid out, because the start of page 3 is known only
        // after pages 1 and 2 have been measured.
        const bool inRange = from == 0 || page >= from;
        bool draw = false;
        if (render && inRange) {
            if (reverse) {
                // For last-page-first order this loop just records where the pages start; the
                // drawing follows in the loop below.
                pageStarts.push_back(pos);
            } else {
                draw = true;
                // The painter's start has already opened the first sheet, so newPage is called
                // from the second drawn page on.
                if (needNewPage && !newPage())
                    return printed;
                needNewPage = true;
            }
        }
        QRect area = paperRect(QPrinter::DevicePixel).toRect();
        formatPage(painter, draw, area, page);
        const long next = qsb->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, draw, &painter, area, pos, endPos);
        if (draw)
            ++printed;
        // A page too small for even one line would never advance.
        if (next <= pos)
            break;
        pos = next;
        ++page;
    }
    if (reverse) {
        for (int i = int(pageStarts.size()) - 1; i >= 0; --i) {
            if (needNewPage && !newPage())
                return printed;
            needNewPage = true;
            // The recorded starts begin at the first page of the range. With pages 3 to 5, index 2
            // is page 5, which is drawn first.
            const int pageNr = (from == 0 ? 1 : from) + i;
            QRect area = paperRect(QPrinter::DevicePixel).toRect();
            formatPage(painter, true, area, pageNr);
            qsb->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, true, &painter, area, pageStarts[size_t(i)],
                               endPos);
            ++printed;
        }
    }
    return render ? printed : page - 1;
}

// Lines are 0-based and both ends are included; a negative "to" means the end of the text. Nothing
// is sent to the printer when the range is empty.
int CodePrinter::printRange(QsciScintillaBase *qsb, QPainter &painter, int from, int to)
{
    if (!qsb)
        return 0;
    long endPos = qsb->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long startPos = from > 0 ? qsb->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, from) : 0;
    if (to >= 0) {
        // The start of the following line is the end of the range. For the last line there is no
        // following one, and the text length stays in force.
        const long toPos = qsb->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, to + 1);
        if (toPos >= 0 && endPos > toPos)
            endPos = toPos;
    }
    if (startPos >= endPos) {
        m_pageCount = 0;
        return 0;
    }
    // Lives until this method returns, so the editor's margins are set for both passes and put
    // back on every way out from here.
    MarginGuard margins(qsb, Setup.lineNumbers);
    m_lineNumberWidth = 0;
    // Needed before the first pass, since formatPage uses it to place the text area.
    if (Setup.lineNumbers)
        m_lineNumberWidth = QFontMetrics(lineNumberFont(qsb), painter.device()).horizontalAdvance(QStringLiteral("99999  "));
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, 0L);
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, long(Setup.wrap ? ScWrapWord : ScWrapNone));
    qsb->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                       long(Setup.colors ? ScPrintNormal : ScPrintBlackOnWhite));
    // A time set by print() is kept, so both macros show one moment on all pages. A direct call
    // takes the current time if none was set.
    if (!printTime.isValid())
        printTime = QDateTime::currentDateTime();
    // Counting pass: lays the pages out without drawing, for "$PAGECOUNT$".
    m_pageCount = runPages(qsb, painter, startPos, endPos, false);
    return runPages(qsb, painter, startPos, endPos, true);
}

int CodePrinter::printRange(QsciScintillaBase *qsb, int from, int to)
{
    QPainter painter;
    if (!painter.begin(this))
        return 0;
    const int pages = printRange(qsb, painter, from, to);
    painter.end();
    return pages;
}

// With syntax on, the editor itself is printed. Otherwise its text goes into a temporary editor
// without a lexer, which has the same lines, so the line range stays valid.
int CodePrinter::print(QsciScintilla *editor, QPainter &painter, int fromLine, int toLine)
{
    if (!editor)
        return 0;
    printTime = QDateTime::currentDateTime();
    if (Setup.highlight)
        return printRange(editor, painter, fromLine, toLine);
    // Without syntax print every line is in the document's plain font.
    QsciScintilla plain;
    plain.setUtf8(true);
    QFont font = editor->lexer() ? editor->lexer()->defaultFont() : editor->font();
    plain.setFont(font);
    plain.setTabWidth(editor->tabWidth());
    plain.setText(editor->text());
    return printRange(&plain, painter, fromLine, toLine);
}

int CodePrinter::print(QsciScintilla *editor, int fromLine, int toLine)
{
    // Nothing to print opens no page.
    if (!editor || editor->length() == 0) {
        m_pageCount = 0;
        return 0;
    }
    QPainter painter;
    if (!painter.begin(this))
        return 0;
    const int pages = print(editor, painter, fromLine, toLine);
    painter.end();
    return pages;
}

// Uses the margins of Setup but breaks pages itself instead of asking Scintilla. Lines are not
// wrapped, and an empty list still gives one blank page.
int CodePrinter::printPlainLines(const QStringList &lines, const QFont &font)
{
    QPainter painter;
    if (!painter.begin(this))
        return 0;
    painter.setFont(font);
    const QFontMetrics fm(font, painter.device());
    int page = 1;
    QRect area = pageRect(page);
    int y = area.top();
    for (const QString &line : lines) {
        // The second condition lets a line taller than the page be drawn at the top; without it
        // the first page would be left blank.
        if (y + fm.height() > area.bottom() && y > area.top()) {
            if (!newPage())
                break;
            area = pageRect(++page);
            y = area.top();
        }
        painter.drawText(area.left(), y + fm.ascent(), QStringLiteral("     ") + line);
        y += fm.height();
    }
    painter.end();
    m_pageCount = page;
    return page;
}

} // namespace zorvo
