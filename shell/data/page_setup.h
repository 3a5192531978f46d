#pragma once
// The page layout shared by every window that prints code: margins with their
// unit, print options and a header and a footer of aligned lines. It is kept
// across runs in "pagesetup.bin" in the settings folder, in this program's own
// binary format (see page_setup.cpp).
#include <QColor>
#include <QString>
#include <vector>

namespace zorvo {

enum class PageUnits { Mm = 0, Cm = 1, Inches = 2, Thousandths = 3 };

struct PageMargins {
    PageUnits units = PageUnits::Mm;
    double left = 25, right = 15, top = 25, bottom = 25, gutter = 0;
    double header = 15, footer = 15;
    double leftHFTextIndent = 2, rightHFTextIndent = 2;
    double hfInternalMargin = 0.5;
    bool mirrorMargins = false;

    bool operator==(const PageMargins &) const = default;

    // A length in `units` as millimetres, and back.
    static double toMillimetres(double value, PageUnits units);
    static double fromMillimetres(double mm, PageUnits units);
    // Expresses the same margins in another unit.
    void convertTo(PageUnits newUnits);
};

// Alignment codes of header and footer items.
enum THFAlignment { hfaLeft = 0, hfaRight = 1, hfaCenter = 2 };
// Frame bits of a header or footer.
enum THFFrame { hfFrameLine = 1, hfFrameBox = 2, hfFrameShaded = 4 };

struct HeaderFooterItem {
    QString text;     // may hold $PAGENUM$, $PAGECOUNT$, $TIME$, $DATE$, $TITLE$
    QString font;     // QFont::toString() form; empty for the default font
    int lineNumber = 1;
    int alignment = hfaLeft;

    bool operator==(const HeaderFooterItem &) const = default;
};

struct HeaderFooter {
    std::vector<HeaderFooterItem> items;
    QString defaultFont;
    int frameTypes = 0;
    QColor lineColor = Qt::black;
    QColor shadowColor = QColor(192, 192, 192);
    bool mirrorPosition = false;

    bool operator==(const HeaderFooter &) const = default;
};

struct PageSetup {
    int copies = 1;
    PageMargins margins;
    bool lineNumbers = false;
    bool lineNumbersInMargin = false;
    bool highlight = true;
    bool colors = true;
    bool wrap = true;
    int tabWidth = 8;
    QColor background = Qt::white;
    QString title;
    HeaderFooter header = defaultHeader();
    HeaderFooter footer;

    static HeaderFooter defaultHeader()
    {
        HeaderFooter h;
        h.frameTypes = hfFrameBox | hfFrameShaded;
        return h;
    }

    bool operator==(const PageSetup &) const = default;

    QByteArray toBytes() const;
    // False (and *this unchanged) when the bytes are not a page set-up of
    // this program or are cut short.
    bool fromBytes(const QByteArray &bytes);

    // A missing or unreadable file leaves *this unchanged and returns false.
    bool loadFromFile(const QString &path);
    // Writes through a temporary file and rename.
    bool saveToFile(const QString &path, QString *error = nullptr) const;
};

} // namespace zorvo
