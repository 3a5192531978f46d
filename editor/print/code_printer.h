#pragma once
// The print object of the code editors: a QsciPrinter that lays its pages out
// from a PageSetup (margins in their unit, gutter and mirrored margins, line
// numbers, syntax and colours on or off, wrapping) and paints the header and
// footer lines with their fonts, frames and macros ("$PAGENUM$",
// "$PAGECOUNT$", "$TIME$", "$DATE$", "$TITLE$"). The page count is known
// before the first page is painted: every print first lays the text out
// without drawing.
#include <Qsci/qsciprinter.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "shell/data/page_setup.h"

class QFont;
class QsciScintilla;

namespace zorvo {

class CodePrinter : public QsciPrinter
{
public:
    explicit CodePrinter(PrinterMode mode = HighResolution);

    // The layout used by the next print; Title replaces the "$TITLE$" macro.
    PageSetup Setup;
    QString Title;
    // When the "$TIME$" and "$DATE$" macros were taken (set by print()).
    QDateTime printTime;

    // Prints the editor's text (lines from..to, 0-based, -1: to the end)
    // onto this printer, opening its own painter. Returns the number of
    // pages printed, 0 when there was nothing to print or the printer failed.
    int print(QsciScintilla *editor, int fromLine = -1, int toLine = -1);
    // The same on a painter already active on this printer (the preview's).
    int print(QsciScintilla *editor, QPainter &painter, int fromLine = -1, int toLine = -1);
    // Lines of plain text in one font, each with five blanks in front (the
    // batch log); no header or footer.
    int printPlainLines(const QStringList &lines, const QFont &font);
    // The number of pages of the last print (after its counting pass).
    int pageCount() const { return m_pageCount; }

    // Replaces the macros of a header or footer text.
    QString expandMacros(const QString &text, int page, int pageCount) const;

    // QsciPrinter's entry points, laid out by Setup.
    int printRange(QsciScintillaBase *qsb, QPainter &painter, int from = -1, int to = -1) override;
    int printRange(QsciScintillaBase *qsb, int from = -1, int to = -1) override;
    void formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) override;

    // A margin value in the set-up's unit as device pixels of `resolution` dpi.
    static int toPixels(double value, PageUnits units, int resolution);

private:
    int runPages(QsciScintillaBase *qsb, QPainter &painter, long startPos, long endPos, bool render);
    // Paints one header or footer band; returns its height in pixels.
    int bandHeight(QPainter &painter, const HeaderFooter &hf) const;
    void paintBand(QPainter &painter, const HeaderFooter &hf, const QRect &band, int page, bool mirrored) const;
    QRect pageRect(int page) const;

    int m_pageCount = 0;
    int m_lineNumberWidth = 0;
};

} // namespace zorvo
