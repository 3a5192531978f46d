/*
 * Walks an assembler listing once and collects the lines around the 2K page borders. A line's own
 * address decides whether the walk is inside the window of the current border, and lines without
 * an address follow the last line that had one. The caller carries the text of the previous
 * address line along, so a repeat of it does not count as a new address. The border counter moves
 * forward only, which fits a listing whose addresses rise.
 */
#include "jal/code_pages/page_borders.h"

namespace zorvo {

namespace {

// A hexadecimal number of up to 15 digits; 0 for anything else.
qint64 hexValue(const QString &text)
{
    // Fifteen hexadecimal digits take 60 bits, so the sum below cannot overflow a qint64.
    if (text.isEmpty() || text.size() > 15)
        return 0;
    qint64 value = 0;
    for (QChar c : text) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                          ? c.toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

bool PageBorderView::showsBorder(int n) const
{
    // A border's tab also shows when lines near it were found, although the
    // listing ended within that border's window.
    if (n == 0)
        return true;
    if (n < 0 || n >= ShownBorders)
        return false;
    // For n = 1 the counter reaches 3 once an address above 4296 was read while border 2 was
    // current.
    return lastBorder >= n + 2 || !borders[size_t(n)].isEmpty();
}

QString pageBorderCaption(int n)
{
    return QString::number((n + 1) * 2000);
}

qint64 listingLineAddress(const QString &line, QString &previousText)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char(';')))
        return -1;
    const int semicolon = line.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return -1;
    const QString text = line.mid(semicolon + 1).trimmed();
    if (text == previousText)
        return -1;
    previousText = text;
    return hexValue(text);
}

PageBorderView loadPageBorders(const QStringList &lines)
{
    PageBorderView view;
    int &border = view.lastBorder;
    bool inWindow = false;
    QString previousText;
    for (const QString &line : lines) {
        const qint64 address = listingLineAddress(line, previousText);
        if (address >= 0) {
            ++view.addressLines;
            view.lastAddress = address;
            const qint64 at = qint64(border) * PageBorderView::PageSize;
            // Both ends are open: for border 1 the window holds 1849 to 2247. Address 2248 lies
            // outside it but does not move the border on.
            inWindow = at - PageBorderView::Margin < address && address < at + PageBorderView::Margin;
            // After the window is decided, so this line itself lies outside.
            if (address > at + PageBorderView::Margin)
                ++border;
        }
        // Past the third border the counter is 4, and index 3 would lie beyond the array.
        if (!inWindow || line.isEmpty() || border > PageBorderView::ShownBorders)
            continue;
        QStringList &out = view.borders[size_t(border - 1)];
        out << (address >= 0 ? QString::number(address) + QLatin1Char(' ') + line : line);
    }
    return view;
}

} // namespace zorvo
