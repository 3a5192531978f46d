/*
 * Draws a block of text with inline backslash codes and stores, names and edits it. Drawing runs
 * the same parser twice: a measuring pass without a canvas finds the line widths and block size,
 * then a drawing pass uses them to align each line. Both passes must therefore change font and
 * position in exactly the same way. The functions that strip or convert codes walk the text on
 * their own, so a change to the code syntax has to be made there too.
 */
#include "diagram/model/text_object.h"

#include "diagram/model/object_list.h"
#include "platform/small_helpers.h"
#include "diagram/model/record_io.h"
#include "platform/round_int.h"
#include "platform/text_codec.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// ASCII digits only, unlike QChar::isDigit, because the callers compute the value as code minus
// '0'.
bool isDigit(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

// Characters that the codes \. \o \+ \* \' draw in the current font, as
// Windows-1252 codes.
int plainCharacterCode(QChar code)
{
    switch (code.unicode()) {
    case '.': return 183;
    case 'o': return 149;
    case '+': return 177;
    case '*': return 215;
    case '\'': return 176;
    default: return -1;
    }
}

// Characters that \# \= \~ \> \< \/ \- draw in the "Symbol" font.
int symbolCharacterCode(QChar code)
{
    switch (code.unicode()) {
    case '#': return 168;
    case '=': return 185;
    case '~': return 187;
    case '>': return 179;
    case '<': return 163;
    case '/': return 214;
    case '-': return 184;
    default: return -1;
    }
}

// Ignores case because the family may come from a name typed between quotes in the text.
bool isSymbolFont(const QString &family) { return family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0; }

// The text is laid out twice: once to measure (line widths, block size) and
// once to draw with the starts of the lines known.
class TextLayout
{
public:
    // Only the rectangle and margin are copied; the object and the context are held by reference
    // and must outlive the layout.
    TextLayout(const TextObject &obj, const DrawContext &c, const DesignRect &s, int mX)
        : m_obj(obj), m_c(c), m_s(s), m_mX(mX)
    {
    }

    void run(QPainter *canvas, int y0);

    int width = 0;
    int height = 0;
    int blockWidth = 0; // W of the measuring pass, for the block alignments
    std::array<int, 256> lineWidths{};

private:
    int lineStart(int line) const;
    void applyFont();
    void output(const QString &s);
    // The result is negative, in the Windows manner of giving a character height; applyFont takes
    // its absolute value. A size of 0 gives 0, which applyFont treats as "no size set".
    void setHeightFromSize(double factor) { m_fontHeight = -roundInt(m_size * factor * m_c.scaleY); }

    const TextObject &m_obj;
    const DrawContext &m_c;
    DesignRect m_s;
    int m_mX;
    QPainter *m_canvas = nullptr;
    QFont m_font;
    QString m_family;
    bool m_bold = false;
    bool m_italic = false;
    double m_size = 8;
    int m_fontHeight = 0;
    int m_x = 0;
    int m_y = 0;
};

int TextLayout::lineStart(int line) const
{
    const int li = lineWidths[size_t(line & 0xFF)];
    const int sw = m_s.right - m_s.left;
    switch (m_obj.horzAlign) {
    case -1:
        return m_s.left + m_mX;
    case 1:
        return m_s.right - m_mX - li;
    case 2:
        return m_s.left + (sw - li) / 2;
    case 3:
        return m_s.right - (sw - blockWidth) / 2 - li;
    default:
        return m_s.left + (sw - blockWidth) / 2;
    }
}

// Builds the font anew from the drawing's font, so it has to be called after each change of
// family, weight, slant or height. Symbol text is turned into Unicode characters before drawing,
// hence the second family that can supply them.
void TextLayout::applyFont()
{
    m_font = m_c.font;
    if (isSymbolFont(m_family))
        m_font.setFamilies({m_family, QStringLiteral("DejaVu Sans")});
    else
        m_font.setFamilies({m_family});
    m_font.setBold(m_bold);
    m_font.setItalic(m_italic);
    // A height of 0 leaves the font at its default size.
    if (m_fontHeight != 0)
        m_font.setPixelSize(std::min(std::abs(m_fontHeight), 100000));
    if (m_canvas)
        m_canvas->setFont(m_font);
}

// Draws at the current position if there is a canvas and advances m_x in either pass. Symbol codes
// are translated first, so the measured width is that of the characters really shown.
void TextLayout::output(const QString &s)
{
    if (s.isEmpty())
        return;
    QString shown = s;
    if (isSymbolFont(m_family))
        for (QChar &ch : shown)
            ch = symbolFontCharacter(ch.unicode());
    if (m_canvas)
        m_canvas->drawText(QPoint(m_x, m_y), shown);
    m_x += QFontMetrics(m_font).horizontalAdvance(shown);
}

// Y0 is the top of the block. With a canvas, blockWidth and lineWidths must already hold the
// results of a run without one; width and height are set by both.
void TextLayout::run(QPainter *canvas, int y0)
{
    m_canvas = canvas;
    const QString &text = m_obj.text;
    m_family = m_c.font.family();
    // Qt reports a point size of -1 for a font that was sized in pixels; 8 is used then.
    m_size = m_c.font.pointSizeF() > 0 ? m_c.font.pointSizeF() : 8;
    m_bold = m_c.font.bold();
    m_italic = m_c.font.italic();
    setHeightFromSize(DesignUnitsPerPoint);
    applyFont();
    if (m_canvas)
        m_canvas->setPen(colorFromValue(m_obj.textColor));
    const QFontMetrics startMetrics(m_font);
    const int ascent = startMetrics.ascent();
    int line = 0;
    // The measuring pass starts each line at 0, since the alignment needs widths that are not
    // known yet.
    int start = m_canvas ? lineStart(0) : 0;

    // Text without a backslash is a single line in a single font and needs no parsing.
    if (!text.contains(QLatin1Char('\\'))) {
        width = startMetrics.horizontalAdvance(text);
        height = startMetrics.height();
        lineWidths[0] = width;
        m_x = start;
        m_y = y0 + ascent;
        if (m_canvas)
            m_canvas->drawText(QPoint(m_x, m_y), text);
        return;
    }

    int baseline = y0 + ascent;
    m_x = start;
    m_y = baseline;
    // Lets a superscript and a subscript stand above each other. In "x\H2\L1\l" the \H remembers
    // the position after x, and the \L goes back to it, so 2 and 1 begin at the same place.
    bool pairSet = false;
    int pairX = 0;
    const int lineHeight = startMetrics.height();
    height = lineHeight;
    width = 0;
    const QString diagramFamily = m_c.font.family();

    qsizetype i = 0;
    const qsizetype n = text.size();
    QString run;
    // Plain characters are collected and put out in one go. This must happen before a code takes
    // effect, or the text in front of it would get the new font or position.
    auto flush = [&] {
        output(run);
        run.clear();
    };
    while (i < n) {
        const QChar ch = text[i];
        if (ch != QLatin1Char('\\')) {
            run += ch;
            ++i;
            continue;
        }
        flush();
        ++i;
        // A single backslash at the end of the text is dropped.
        if (i >= n)
            break;
        const QChar code = text[i];
        ++i;
        switch (code.unicode()) {
        // Closes the line: its width is recorded under the old number before the number and the
        // start move on. The step down is the height of the font in force at this point.
        case 'n': {
            const int lw = m_x - start;
            lineWidths[size_t(line & 0xFF)] = lw;
            width = std::max(width, lw);
            line = (line + 1) & 0xFF;
            start = m_canvas ? lineStart(line) : 0;
            m_x = start;
            const int step = QFontMetrics(m_font).height();
            baseline += step;
            m_y = baseline;
            height += lineHeight;
            break;
        }
        case 'B':
        case 'b':
            m_bold = code == QLatin1Char('B');
            applyFont();
            break;
        case 'I':
        case 'i':
            m_italic = code == QLatin1Char('I');
            applyFont();
            break;
        // Screen y grows downwards, so \H subtracts and \L adds. The shift is measured from the
        // baseline, not from m_y, so repeated codes do not add up. m_size stays at the full size,
        // from which \h and \l restore the height.
        case 'H':
        case 'L':
            m_y = code == QLatin1Char('H') ? baseline - roundInt(m_size * 488.95 * m_c.scaleY)
                                           : baseline + roundInt(m_size * 160.02 * m_c.scaleY);
            setHeightFromSize(533.4);
            applyFont();
            if (!pairSet) {
                pairSet = true;
                pairX = m_x;
            } else {
                m_x = pairX;
            }
            break;
        // Either code ends both kinds of script, and the next \H or \L starts a new pair.
        case 'h':
        case 'l':
            m_y = baseline;
            setHeightFromSize(DesignUnitsPerPoint);
            applyFont();
            pairSet = false;
            break;
        // The font name runs to the next quote. Without a closing quote the rest of the text is
        // taken as the name and the loop ends.
        case '"': {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i);
            m_family = text.mid(i, close < 0 ? -1 : close - i);
            i = close < 0 ? n : close + 1;
            applyFont();
            break;
        }
        case 'S':
            m_family = QStringLiteral("Symbol");
            applyFont();
            break;
        // Also ends a font chosen by name, not just the Symbol font.
        case 's':
            m_family = diagramFamily;
            applyFont();
            break;
        case 'p':
            output(QString::number(m_c.pageIndex + 1));
            break;
        // Prints nothing when there is no container or the page index lies outside it. The title
        // goes straight to output, so backslashes in it are not read as codes.
        case 'P':
            if (m_c.container && m_c.pageIndex >= 0 && m_c.pageIndex < m_c.container->Count)
                output(pageTitle((*m_c.container)[m_c.pageIndex], m_c.pageIndex));
            break;
        default:
            // At most three digits form the size, so "\1205" means size 120 followed by the text
            // "5". A size below 100 in front of a digit needs leading zeros: "\0123" is size 12,
            // then "3".
            if (isDigit(code)) {
                int value = code.unicode() - '0';
                for (int k = 0; k < 2 && i < n && isDigit(text[i]); ++k, ++i)
                    value = value * 10 + (text[i].unicode() - '0');
                m_size = value;
                setHeightFromSize(DesignUnitsPerPoint);
                applyFont();
            } else if (const int plain = plainCharacterCode(code); plain >= 0) {
                const char byte = char(plain);
                QString glyph = decodeWindows1252(QByteArrayView(&byte, 1));
                if (isSymbolFont(m_family)) {
                    // Drawn in the current font: in the Symbol font the code
                    // names that font's own character.
                    glyph = QString(QChar(char16_t(plain)));
                }
                output(glyph);
            } else if (const int symbol = symbolCharacterCode(code); symbol >= 0) {
                // The Symbol font applies to this one character. The raw code is passed on and
                // output translates it: "\=" gives 185, which is shown as U+2260.
                const QString saved = m_family;
                m_family = QStringLiteral("Symbol");
                applyFont();
                output(QString(QChar(char16_t(symbol))));
                m_family = saved;
                applyFont();
            } else {
                // An unknown code stands for its own character, which is how a doubled backslash
                // prints one.
                run += code;
            }
            break;
        }
    }
    flush();
    // The last line has no \n to record its width, so it is done here.
    const int lw = m_x - start;
    lineWidths[size_t(line & 0xFF)] = lw;
    width = std::max(width, lw);
}

} // namespace

// The letters are looked up by their distance from 'A' or 'a': 'W' is entry 22, the capital omega
// U+03A9. The font orders its Greek by Latin key and not by alphabet, so the tables cannot be
// replaced by an offset. Codes without an entry come back unchanged.
QChar symbolFontCharacter(char16_t code)
{
    static const char16_t upper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                       0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                       0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    static const char16_t lower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                       0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                       0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    if (code >= 'A' && code <= 'Z')
        return QChar(upper[code - 'A']);
    if (code >= 'a' && code <= 'z')
        return QChar(lower[code - 'a']);
    switch (code) {
    case 0x22: return QChar(0x2200);
    case 0x24: return QChar(0x2203);
    case 0x27: return QChar(0x220B);
    case 0x2A: return QChar(0x2217);
    case 0x2D: return QChar(0x2212);
    case 0x40: return QChar(0x2245);
    case 0x5C: return QChar(0x2234);
    case 0x5E: return QChar(0x22A5);
    case 0x7E: return QChar(0x223C);
    case 163: return QChar(0x2264);
    case 165: return QChar(0x221E);
    case 168: return QChar(0x2666);
    case 172: return QChar(0x2190);
    case 173: return QChar(0x2191);
    case 174: return QChar(0x2192);
    case 175: return QChar(0x2193);
    case 176: return QChar(0x00B0);
    case 177: return QChar(0x00B1);
    case 179: return QChar(0x2265);
    case 180: return QChar(0x00D7);
    case 182: return QChar(0x2202);
    case 183: return QChar(0x2022);
    case 184: return QChar(0x00F7);
    case 185: return QChar(0x2260);
    case 187: return QChar(0x2248);
    case 214: return QChar(0x221A);
    default: return QChar(code);
    }
}

// Codes vanish without a replacement, line breaks and special characters included: "a\nb" becomes
// "ab". Only a doubled backslash leaves a character behind.
QString stripTextEscapes(const QString &s)
{
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i] != QLatin1Char('\\')) {
            out += s[i++];
            continue;
        }
        ++i;
        if (i >= n)
            break;
        const QChar code = s[i];
        if (code == QLatin1Char('"')) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? n : close + 1;
        } else if (isDigit(code)) {
            ++i;
            for (int k = 0; k < 2 && i < n && isDigit(s[i]); ++k)
                ++i;
        } else if (code == QLatin1Char('\\')) {
            out += code;
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

QString convertOldTextCodes(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != QLatin1Char('\\'))
            continue;
        if (out[i + 1] == QLatin1Char('U'))
            out[i + 1] = QLatin1Char('H');
        else if (out[i + 1] == QLatin1Char('u'))
            out[i + 1] = QLatin1Char('h');
        // Steps over the code's character. Otherwise the second backslash of a doubled one would
        // be taken for the start of a code, and a "U" after it would be changed.
        ++i;
    }
    return out;
}

TextObject::TextObject(const QString &value) { setText(value); }

// Leading blanks go before the cut, so they do not use up the 16 characters; trailing ones go
// after it, as the cut may fall behind a blank. If nothing is left, the class default is used.
QString TextObject::makeObjectName(const QString &value) const
{
    const QString shortName = trimTrailingSpaces(trimLeadingSpaces(stripTextEscapes(value)).left(16));
    return shortName.isEmpty() ? classNameToObjectName(className()) : shortName;
}

// The name is compared with the one made from the old text, so this must happen before text is
// replaced. A name "Start" on the text "Start" follows to "Stop", while "Motor" stays.
void TextObject::setText(const QString &value)
{
    if (name.isEmpty() || name == classNameToObjectName(className()) || name == makeObjectName(text))
        name = makeObjectName(value);
    text = value;
}

// The order of the fields is the file format; readRecord takes them in the same order.
void TextObject::saveToStream(BaseStream &stream)
{
    DiagramObject::saveToStream(stream);
    record::writeLongText(stream, text);
    record::writeInt8(stream, horzAlign);
    record::writeInt8(stream, vertAlign);
    record::writeInt32(stream, int32_t(textColor));
}

void TextObject::readRecord(record::RecordReader &in, int version)
{
    DiagramObject::readRecord(in, version);
    text = in.longText();
    if (version < 8)
        text = convertOldTextCodes(text);
    // Two alignment bytes and a four-byte colour. The cast to int8_t turns a stored 255 back into
    // -1.
    const unsigned char *b = in.take(6);
    horzAlign = int8_t(b[0]);
    vertAlign = int8_t(b[1]);
    textColor = uint32_t(record::le32(b + 2));
}

QVariant TextObject::getProperty(int n) const
{
    switch (n) {
    case opBounds:
        return QVariant::fromValue(bounds);
    case opTextXAlign:
        return int(horzAlign);
    case opTextYAlign:
        return int(vertAlign);
    // This property is constant here: setProperty ignores it and supportedProperties leaves it
    // out.
    case opTextAlignMode:
        return 0;
    case opText:
        return text;
    case opTextColor:
        return int(textColor);
    default:
        return DiagramObject::getProperty(n);
    }
}

void TextObject::setProperty(int n, const QVariant &value)
{
    switch (n) {
    case opBounds:
        bounds = value.value<DesignRect>();
        notifyChanged();
        break;
    case opTextXAlign:
        horzAlign = int8_t(value.toInt());
        break;
    case opTextYAlign:
        vertAlign = int8_t(value.toInt());
        break;
    case opTextAlignMode:
        break;
    // Sets the text directly and not through setText, so the object's name does not follow.
    case opText:
        text = value.toString();
        break;
    case opTextColor:
        textColor = uint32_t(value.toUInt());
        break;
    default:
        DiagramObject::setProperty(n, value);
        break;
    }
}

ObjectProperties TextObject::supportedProperties() const
{
    return propertyBit(opName) | propertyBit(opBounds) | propertyBit(opTextXAlign) | propertyBit(opTextYAlign)
           | propertyBit(opText) | propertyBit(opTextColor);
}

DiagramObject *TextObject::clone() const
{
    auto *copy = new TextObject;
    copy->Assign(*this);
    return copy;
}

void TextObject::draw(QPainter &canvas, const DrawContext &c, int index) { drawText(canvas, c, index); }

void TextObject::drawText(QPainter &canvas, const DrawContext &c, int index)
{
    drawBase(canvas, c);
    const DesignRect s = designToScreenRect(c, bounds);
    // An empty text has no rectangle to hit, so a single point in its centre keeps the object
    // selectable. textRect keeps its former value.
    if (text.isEmpty()) {
        if (c.hitCanvas) {
            c.hitCanvas->setPen(QPen(hitColor(index), 0));
            c.hitCanvas->drawPoint(designToScreen(c, QPoint((bounds.left + bounds.right) / 2,
                                                            (bounds.top + bounds.bottom) / 2)));
        }
        return;
    }
    const int mX = roundInt(1778 * c.scaleX);
    const int mY = roundInt(1778 * c.scaleY);
    canvas.setBrush(Qt::NoBrush);
    TextLayout layout(*this, c, s, mX);
    // Measuring pass: nothing is drawn, so the top given here does not matter.
    layout.run(nullptr, 0);
    const int w = layout.width, h = layout.height;
    int y0;
    if (vertAlign == -1)
        y0 = s.top + mY;
    else if (vertAlign == 1)
        y0 = s.bottom - mY - h;
    else
        y0 = s.top + (s.bottom - s.top - h) / 2;
    // A fresh layout, so no font, size or position is carried over from the measuring pass; just
    // the widths are handed on.
    TextLayout drawing(*this, c, s, mX);
    drawing.blockWidth = w;
    drawing.lineWidths = layout.lineWidths;
    drawing.run(&canvas, y0);
    // Both block alignments and centre put the block as a whole in the middle, so they share the
    // last branch.
    int x0;
    if (horzAlign == -1)
        x0 = s.left + mX;
    else if (horzAlign == 1)
        x0 = s.right - mX - w;
    else
        x0 = s.left + (s.right - s.left - w) / 2;
    textRect = QRect(x0, y0, w + 1, h + 1);
    // The whole rectangle answers to a click, not just the strokes of the letters.
    if (c.hitCanvas)
        c.hitCanvas->fillRect(textRect, hitColor(index));
}

} // namespace diagram

} // namespace zorvo
