#pragma once
// The parts of an assembler listing that lie near the 2K code-page borders
// of a PIC16 (2048, 4096 and 6144 words): code that crosses a border needs
// care, so these are the lines worth reading. A pure function of the lines.
#include <QString>
#include <QStringList>
#include <array>

namespace zorvo {

struct PageBorderView {
    static constexpr int PageSize = 2048;
    static constexpr int Margin = 200;    // words shown on either side of a border
    static constexpr int ShownBorders = 3; // 2048, 4096, 6144

    // The lines near each border; an address line as its decimal address,
    // a blank and the line.
    std::array<QStringList, ShownBorders> borders;
    // The border the listing ended at (1 = 2048); grows by one each time an
    // address passes the window of the current border.
    int lastBorder = 1;
    // How many address lines the listing holds (none: no code to place).
    int addressLines = 0;
    // The last address read (-1 before the first).
    qint64 lastAddress = -1;

    // Whether the tab of border n (0: "2000", 1: "4000", 2: "6000") is shown:
    // the first always, the others once the listing reached them.
    bool showsBorder(int n) const;
};

// The address of a listing line, or -1 when it is no address line. An
// address line is not empty, starts with neither a blank nor ";", holds ";",
// and the trimmed text after its first ";" differs from `previousText` (the
// same text of the previous address line; it receives this line's). That
// text read as hexadecimal is the address (0 when it is not hexadecimal).
qint64 listingLineAddress(const QString &line, QString &previousText);

PageBorderView loadPageBorders(const QStringList &lines);

// Listings larger than this are not read.
constexpr qint64 MaxListingSize = 64 * 1024 * 1024;

// The tab captions.
QString pageBorderCaption(int n);

} // namespace zorvo
