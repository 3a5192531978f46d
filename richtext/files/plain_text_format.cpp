/*
 * Turns each line of a text into a paragraph item, and flattens items back into lines. When
 * writing, the items of a paragraph are gathered into one string, which is wrapped once a new
 * paragraph, a table or the end of the list closes it. Table cells go through the same gathering
 * recursively.
 */
#include "richtext/files/plain_text_format.h"

#include "platform/code_page.h"
#include "platform/text_codec.h"

namespace zorvo {

RichItemList PlainTextFormat::read(const QString &text, int textStyle, int paraStyle)
{
    RichItemList items;
    const QStringList lines = splitLines(text);
    items.reserve(lines.size());
    for (const QString &line : lines)
        items.push_back(RichItem::textItem(line, textStyle, true, paraStyle));
    return items;
}

namespace {

void wrapLine(const QString &line, int width, QStringList &out)
{
    QString rest = line;
    while (width > 0 && rest.size() > width) {
        // The search starts at index width itself: with width 80, a blank at index 80 still gives
        // a full line of 80 characters, and the blank is dropped.
        int cut = rest.lastIndexOf(QLatin1Char(' '), width);
        if (cut <= 0) {
            cut = rest.indexOf(QLatin1Char(' '), width);
            if (cut < 0)
                break;
        }
        out.append(rest.left(cut));
        rest = rest.mid(cut + 1);
    }
    out.append(rest);
}

void collectLines(const RichItemList &items, int width, QStringList &out)
{
    QString para;
    bool open = false;
    auto flush = [&] {
        // The flag decides, not the text: a begun paragraph without text gives an empty line, a
        // flush with nothing begun gives none.
        if (open)
            wrapLine(para, width, out);
        para.clear();
        open = false;
    };
    for (const RichItem &item : items) {
        if (item.newParagraph)
            flush();
        if (item.table) {
            flush();
            const RichTable &t = *item.table;
            for (int r = 0; r < t.rows; ++r) {
                QStringList cells;
                for (const RichCell &c : t.cells)
                    if (c.row == r) {
                        QStringList inner;
                        // Width 0 turns wrapping off, so the cell's lines join with blanks and the
                        // row stays one line.
                        collectLines(c.items, 0, inner);
                        cells.append(inner.join(QLatin1Char(' ')));
                    }
                out.append(cells.join(QLatin1Char('\t')));
            }
            continue;
        }
        open = true;
        if (item.style >= 0 || item.style == RichItemStyle::ListMarker) {
            QString t = item.text;
            t.replace(QChar::LineSeparator, QLatin1Char(' '));
            para += t;
        }
    }
    flush();
}

} // namespace

QString PlainTextFormat::write(const RichItemList &items, int lineWidth)
{
    QStringList lines;
    collectLines(items, lineWidth, lines);
    QString text = lines.join(QLatin1Char('\n'));
    // No items give an empty text, one empty paragraph a single line end.
    if (!lines.isEmpty())
        text += QLatin1Char('\n');
    return text;
}

QString PlainTextFormat::decodeOem(const QByteArray &bytes)
{
    CodePageDecoder decoder(QByteArrayLiteral("IBM437"));
    QByteArray utf8;
    decoder.decode(bytes.constData(), bytes.size(), &utf8);
    return QString::fromUtf8(utf8);
}

} // namespace zorvo
