/*
 * Splits the bytes of a hex document into printed pages and draws them in tenths of a millimetre
 * from the top left corner of the sheet. The print flags pick a byte range, the page size, margins
 * and font give the rows per page, and from both follow the page count and the first and last byte
 * of each page. drawPage uses the same figures to place header, footer, ruler and rows, so space
 * reserved in headerLines must match what it draws. Positions are inclusive, pages count from 1,
 * and -1 means no byte.
 */
#include "tools/hex/hex_print_layout.h"

#include <QFontInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "tools/hex/hex_document.h"

namespace zorvo {

namespace {

// Upper limit for the rows of one page, whatever a tiny font or a huge sheet would allow.
constexpr int kMaxRowsPerPage = 10000;

// The size is in drawing units: a height of 16 gives 16 * 254 / 96 = 42.3, rounded to 42, and at
// least 1.
QFont fontFor(const HexFontSetting &f)
{
    QFont font(f.name);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo tells which font is really used, which may differ from the one asked for. drawPage
    // places text by one character width, so a proportional font would break the columns and is
    // replaced.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set after a possible replacement, so that the fallback font gets the style as well.
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // Pixels at 96 per inch, in tenths of a millimetre.
    font.setPixelSize(std::max(1, int(std::lround(f.height * 254.0 / 96.0))));
    return font;
}

} // namespace

HexPrintLayout::HexPrintLayout(const HexDocument &doc, const HexViewSettings &settings, const QString &fileName,
                               QSizeF pageSizeMm)
    : m_doc(doc), m_settings(settings), m_fileName(fileName), m_pageMm(pageSizeMm)
{
    // An offset format that cannot be parsed is replaced by the default one.
    if (!m_offsets.parse(settings.offsetFormat))
        m_offsets = OffsetFormat();
}

QFont HexPrintLayout::printFont() const
{
    return fontFor(m_settings.useEditorFontForPrinting ? m_settings.font : m_settings.printFont);
}

// The font's height plus a tenth as space between the rows.
double HexPrintLayout::lineHeight() const
{
    return QFontMetricsF(printFont()).height() * 1.1;
}

double HexPrintLayout::charWidth() const
{
    return QFontMetricsF(printFont()).horizontalAdvance(QLatin1Char('W'));
}

// Lines taken from the page body: header and footer need two each, for the text, its rule and the
// space around it, the ruler one. drawPage moves down by the same amounts.
int HexPrintLayout::headerLines() const
{
    int n = 0;
    if (!m_settings.print.pageHeader.isEmpty())
        n += 2;
    if (!m_settings.print.pageFooter.isEmpty())
        n += 2;
    if ((m_settings.print.flags & pfIncludeRuler) && m_settings.showRuler)
        n += 1;
    return n;
}

int HexPrintLayout::rowsPerPage() const
{
    const HexPrintOptions &o = m_settings.print;
    // With a 297 mm sheet, margins of 10 mm, header and footer and a line height of 50, this is
    // 2770 - 200 = 2570 units, giving 51 rows.
    const double body = (m_pageMm.height() - o.marginTop - o.marginBottom) * 10.0 - headerLines() * lineHeight();
    const double width = (m_pageMm.width() - o.marginLeft - o.marginRight) * 10.0;
    // Needs some height and more than eight characters of width. 0 stands for a page that cannot
    // be laid out.
    if (body <= 0 || width <= charWidth() * 8)
        return 0;
    return std::min(kMaxRowsPerPage, int(body / lineHeight()));
}

// The selection goes before the visible rows. A flag whose range was not set is ignored and the
// whole document is taken.
qint64 HexPrintLayout::firstByte() const
{
    const int bpr = m_settings.bytesPerRow;
    const HexPrintOptions &o = m_settings.print;
    if ((o.flags & pfSelectionOnly) && m_selStart >= 0)
        return m_selStart;
    if ((o.flags & pfCurrentViewOnly) && m_viewRows > 0)
        return std::min(m_viewFirst * bpr, m_doc.size());
    return 0;
}

qint64 HexPrintLayout::lastByte() const
{
    const int bpr = m_settings.bytesPerRow;
    const HexPrintOptions &o = m_settings.print;
    if (m_doc.isEmpty())
        return -1;
    if ((o.flags & pfSelectionOnly) && m_selStart >= 0)
        return std::min(m_selEnd, m_doc.size() - 1);
    // With first row 10, 20 rows and 16 bytes per row this is 30 * 16 - 1 = 479, or the document's
    // last byte if that comes sooner.
    if ((o.flags & pfCurrentViewOnly) && m_viewRows > 0)
        return std::min((m_viewFirst + m_viewRows) * bpr - 1, m_doc.size() - 1);
    return m_doc.size() - 1;
}

qint64 HexPrintLayout::pageCount() const
{
    const int per = rowsPerPage();
    if (per < 1)
        return 0;
    const qint64 last = lastByte();
    // An empty document still has one page, which carries header, footer and ruler.
    if (last < 0)
        return 1;
    const int bpr = m_settings.bytesPerRow;
    // Counts the rows touched, not bytes / bytes per row: with 16 per row a selection of bytes 15
    // to 16 takes two rows. The division below rounds up, so 101 rows at 50 per page make 3 pages.
    const qint64 rows = last / bpr - firstByte() / bpr + 1;
    return std::max<qint64>(1, (rows + per - 1) / per);
}

qint64 HexPrintLayout::firstByteOfPage(qint64 page) const
{
    const qint64 last = lastByte();
    const int per = rowsPerPage();
    if (last < 0 || per < 1 || page < 1)
        return -1;
    const int bpr = m_settings.bytesPerRow;
    const qint64 row = firstByte() / bpr + (page - 1) * per;
    // Rows stay aligned to multiples of the row length, but the first page may start inside one. A
    // selection from byte 20 with 16 per row and 50 rows begins page 1 at 20, not 16, and page 2
    // at 51 * 16 = 816.
    const qint64 first = std::max(row * bpr, firstByte());
    return first > last ? -1 : first;
}

qint64 HexPrintLayout::lastByteOfPage(qint64 page) const
{
    const qint64 first = firstByteOfPage(page);
    if (first < 0)
        return -1;
    const int bpr = m_settings.bytesPerRow;
    // Counts full rows from the row that holds the first byte. In the example above this is (1 +
    // 50) * 16 - 1 = 815, right before the next page.
    const qint64 rowEnd = (first / bpr + rowsPerPage()) * bpr - 1;
    return std::min(rowEnd, lastByte());
}

// Replaces the % codes of a header or footer. Case matters: P is the number of pages, p the
// current one. An unknown code stays as written, and a % at the very end is kept too.
QString HexPrintLayout::expand(const QString &text, qint64 page) const
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar code = text[i + 1];
        QString value;
        bool known = true;
        switch (code.unicode()) {
        case 'F': value = m_fileName; break;
        case 'P': value = QString::number(pageCount()); break;
        case 'p': value = QString::number(page); break;
        case 'd': value = m_now.date().toString(Qt::ISODate); break;
        case 't': value = m_now.time().toString(QStringLiteral("HH:mm:ss")); break;
        case '<': {
            const qint64 b = firstByteOfPage(page);
            // A page without bytes has no offset to show, so the code becomes an empty text.
            value = b < 0 ? QString() : m_offsets.text(b, m_doc.size(), m_settings.hexLowerCase);
            break;
        }
        case '>': {
            const qint64 b = lastByteOfPage(page);
            value = b < 0 ? QString() : m_offsets.text(b, m_doc.size(), m_settings.hexLowerCase);
            break;
        }
        case '%': value = QStringLiteral("%"); break;
        default: known = false; break;
        }
        if (known) {
            out += value;
            // Skips the code letter. After an unknown code it is not skipped and goes out as an
            // ordinary character in the next pass.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void HexPrintLayout::drawPage(QPainter &p, qint64 page) const
{
    const HexPrintOptions &o = m_settings.print;
    const HexColors &colors = m_settings.colors;
    const bool mono = o.flags & pfMonochrome;
    const QFont font = printFont();
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF fm(font);
    const double lh = lineHeight();
    const double cw = charWidth();
    const double left = o.marginLeft * 10.0;
    const double right = (m_pageMm.width() - o.marginRight) * 10.0;
    double y = o.marginTop * 10.0;
    const auto color = [mono](BgrColor c) { return mono ? QColor(Qt::black) : bgrToQColor(c); };

    p.save();
    p.setFont(font);
    // Left, centred and right part on one line, never drawn over each other:
    // the centre keeps its place, the left part (a path, as a rule) is cut
    // at its start so that its end stays readable, the right one at its end.
    auto threeParts = [&](const QString &text, double top) {
        // Missing parts read as empty texts, so a header without | is just a left part.
        const QStringList parts = expand(text, page).split(QLatin1Char('|'));
        const double gap = cw;
        const double mid = (left + right) / 2;
        const QString centre = fm.elidedText(parts.value(1), Qt::ElideRight, right - left);
        const double half = centre.isEmpty() ? 0 : fm.horizontalAdvance(centre) / 2 + gap;
        QString rightText = parts.value(2);
        // The left part ends where the centre begins. On a line from 100 to 2000 with a centre 400
        // wide and a gap of 20, half is 220, the left part ends at 830 and the right one gets 2000
        // - 1270 = 730.
        double leftEnd = centre.isEmpty() ? right : mid - half;
        if (centre.isEmpty() && !rightText.isEmpty()) {
            // The right part keeps up to half the line, the left part the rest.
            rightText = fm.elidedText(rightText, Qt::ElideRight, (right - left) / 2);
            leftEnd = right - fm.horizontalAdvance(rightText) - gap;
        } else {
            rightText = fm.elidedText(rightText, Qt::ElideRight, std::max(0.0, right - (mid + half)));
        }
        const QString leftText = fm.elidedText(parts.value(0), Qt::ElideLeft, std::max(0.0, leftEnd - left));
        p.setPen(Qt::black);
        p.drawText(QRectF(left, top, std::max(0.0, leftEnd - left), lh), Qt::AlignLeft | Qt::AlignVCenter, leftText);
        p.drawText(QRectF(left, top, right - left, lh), Qt::AlignHCenter | Qt::AlignVCenter, centre);
        p.drawText(QRectF(left, top, right - left, lh), Qt::AlignRight | Qt::AlignVCenter, rightText);
    };
    if (!o.pageHeader.isEmpty()) {
        threeParts(o.pageHeader, y);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(left, y + lh * 1.25), QPointF(right, y + lh * 1.25));
        y += 2 * lh;
    }
    if (!o.pageFooter.isEmpty()) {
        // The footer's text takes the last line above the bottom margin, its rule a quarter line
        // higher; both lie in the two lines that headerLines keeps free.
        const double fy = (m_pageMm.height() - o.marginBottom) * 10.0 - lh;
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(left, fy - lh * 0.25), QPointF(right, fy - lh * 0.25));
        threeParts(o.pageFooter, fy);
    }

    // Both values are divisors below and in the page arithmetic, so neither may be 0.
    const int bpr = m_settings.bytesPerRow;
    const int bpc = m_settings.bytesPerColumn;
    // Wide enough for the offset of the last byte plus two blanks, so the columns start at the
    // same place on all pages.
    const double offsetWidth = (m_offsets.text(std::max<qint64>(0, m_doc.size() - 1), m_doc.size(), true).size() + 2) * cw;
    // Two digits per byte and one blank after each column group: with groups of 2, byte 5 starts
    // at character 2 * 5 + 5 / 2 = 12.
    auto hexX = [&](int col) { return left + offsetWidth + (2 * col + col / bpc) * cw; };
    auto charX = [&](int col) { return left + offsetWidth + (2 * bpr + bpr / bpc + 1) * cw + col * cw; };
    const double ascent = fm.ascent();

    if ((o.flags & pfIncludeRuler) && m_settings.showRuler) {
        p.setPen(color(colors.offset));
        for (int col = 0; col < bpr; ++col) {
            const QString n = QString::number(col, 16);
            const QString label = m_settings.hexLowerCase ? n : n.toUpper();
            // A single digit is moved half a character to stand in the middle of the byte's two
            // digits. The text side has one character per byte, so it shows only the last digit.
            p.drawText(QPointF(hexX(col) + (label.size() == 1 ? cw / 2 : 0), y + ascent), label);
            p.drawText(QPointF(charX(col), y + ascent), label.right(1));
        }
        y += lh;
    }

    const qint64 first = firstByteOfPage(page);
    const qint64 last = lastByteOfPage(page);
    if (first >= 0) {
        QByteArray bytes(last - first + 1, Qt::Uninitialized);
        QByteArray changed(bytes.size(), '\0');
        m_doc.read(first, bytes.size(), bytes.data(), changed.data());
        const QString digits = m_settings.hexLowerCase ? QStringLiteral("0123456789abcdef")
                                                       : QStringLiteral("0123456789ABCDEF");
        // When only the selection is printed, all of its bytes would be bold, so the highlight is
        // left out.
        const bool selBold = (o.flags & pfSelectionBold) && !(o.flags & pfSelectionOnly) && m_selStart >= 0;
        for (qint64 row = first / bpr; row * bpr <= last; ++row) {
            const qint64 rowStart = row * bpr;
            if (!mono && (o.flags & pfUseBackgroundColor))
                p.fillRect(QRectF(left, y, right - left, lh), bgrToQColor(colors.background));
            p.setFont(font);
            p.setPen(color(colors.offset));
            p.drawText(QPointF(left, y + ascent), m_offsets.text(rowStart, m_doc.size(), m_settings.hexLowerCase));
            // Plain bytes go out as one text per colour (the font has a
            // fixed pitch, blanks keep the columns); changed and highlighted
            // bytes are drawn one by one over blanks.
            QString even(2 * bpr + bpr / bpc + 1, QLatin1Char(' '));
            QString odd = even;
            QString chars(bpr, QLatin1Char(' '));
            for (int col = 0; col < bpr; ++col) {
                const qint64 pos = rowStart + col;
                // Bytes of an aligned row that lie outside the page's range stay blank but keep
                // their place.
                if (pos < first || pos > last)
                    continue;
                const qint64 i = pos - first;
                const uchar b = uchar(bytes[qsizetype(i)]);
                const bool isChanged = changed[qsizetype(i)] != 0;
                const bool isBold = selBold && pos >= m_selStart && pos <= m_selEnd;
                // Bytes are read as Latin-1; control codes and 127 to 159 have no visible
                // character and show the mask character.
                const QChar ch = (b >= 32 && b < 127) || b >= 160 ? QChar(b) : QChar(m_settings.maskChar);
                // The same formula as hexX, counted in characters. The two must agree, or bytes
                // drawn singly would not fall on their blanks.
                const int at = 2 * col + col / bpc;
                if (!isChanged && !isBold) {
                    QString &target = (col / bpc) % 2 ? odd : even;
                    target[at] = digits[b >> 4];
                    target[at + 1] = digits[b & 15];
                    chars[col] = ch;
                    continue;
                }
                if (!mono && (o.flags & pfUseBackgroundColor) && isChanged) {
                    p.fillRect(QRectF(hexX(col), y, 2 * cw, lh), bgrToQColor(colors.changedBackground));
                    p.fillRect(QRectF(charX(col), y, cw, lh), bgrToQColor(colors.changedBackground));
                }
                p.setFont(isBold ? bold : font);
                p.setPen(color(isChanged ? colors.changedText : ((col / bpc) % 2 ? colors.oddColumn : colors.evenColumn)));
                const QChar hex[2] = {digits[b >> 4], digits[b & 15]};
                p.drawText(QPointF(hexX(col), y + ascent), QString(hex, 2));
                p.setPen(color(isChanged ? colors.changedText : m_settings.font.color));
                p.drawText(QPointF(charX(col), y + ascent), QString(ch));
            }
            // The loop may have left the bold font set by a highlighted byte.
            p.setFont(font);
            p.setPen(color(colors.evenColumn));
            p.drawText(QPointF(hexX(0), y + ascent), even);
            // With a single group per row the odd text is all blanks and need not be drawn.
            if (bpc < bpr) {
                p.setPen(color(colors.oddColumn));
                p.drawText(QPointF(hexX(0), y + ascent), odd);
            }
            p.setPen(color(m_settings.font.color));
            p.drawText(QPointF(charX(0), y + ascent), chars);
            y += lh;
        }
    }
    p.restore();
}

QPicture HexPrintLayout::picture(qint64 page) const
{
    QPicture pic;
    QPainter p(&pic);
    // The page's frame fixes the picture's bounds to the paper.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0, 0, m_pageMm.width() * 10.0, m_pageMm.height() * 10.0));
    drawPage(p, page);
    // The painter has to finish before the picture is returned, since recording is complete only
    // then.
    p.end();
    return pic;
}

// Fits the sheet into the box, first by width, then by height if it is too tall, with 16 pixels
// kept free. A4 in 600 x 500 starts as 584 x 826, becomes 342 x 484, and at zoom 200 gives 684 x
// 968. A box of 16 pixels or less gives no positive size, which callers must expect.
QSize hexPreviewSize(QSizeF pageMm, QSize box, int zoom)
{
    const float r = float(pageMm.width()) / float(pageMm.height());
    int w = box.width() - 16;
    int h = int(std::nearbyint(float(w) / r));
    const int boxH = box.height() - 16;
    if (boxH < h) {
        h = boxH;
        w = int(std::nearbyint(r * float(boxH)));
    }
    return QSize(w * zoom / 100, h * zoom / 100);
}

} // namespace zorvo
