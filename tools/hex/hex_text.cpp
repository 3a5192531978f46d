/*
 * Reads typed text into bytes, amounts, jump targets and offset formats, and writes bytes and
 * offsets back as text. gotoTarget strips a mode character and passes the rest to amountToInt,
 * which strips one radix marker and leaves the digits to parseRadix; OffsetFormat::parse reads its
 * radix the same way. When one of these readers returns false, the caller's value or the stored
 * format is unchanged.
 */
#include "tools/hex/hex_text.h"

#include <algorithm>

namespace zorvo {

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// 99 lies above every radix used here, so the one test `d >= radix` in parseRadix refuses both
// foreign characters and digits too large, such as 8 in octal.
int digitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    return 99;
}

// Takes bare digits only: a sign or a blank inside the text fails like any other bad digit.
bool parseRadix(const QString &digits, int radix, qint64 &value)
{
    if (digits.isEmpty())
        return false;
    quint64 v = 0;
    for (QChar c : digits) {
        const int d = digitValue(c);
        if (d >= radix)
            return false;
        v = v * quint64(radix) + quint64(d);
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return false;
    }
    value = qint64(v);
    return true;
}

QString withBlanks(qint64 v)
{
    return QString::number(v) + QStringLiteral("  ");
}

// The top bit is the sign and the rest the magnitude: with topBit 0x80, 0x81 gives "-1". 0x80
// itself would be minus zero and is written "0".
QString signMagnitude(quint64 v, quint64 topBit)
{
    const quint64 magnitude = v & (topBit - 1);
    if ((v & topBit) && v != topBit)
        return QStringLiteral("-") + QString::number(magnitude) + QStringLiteral("  ");
    return QString::number(magnitude) + QStringLiteral("  ");
}

} // namespace

QByteArray hexTextToBytes(const QString &text, bool swapNibbles)
{
    QByteArray out;
    // The first digit of an unfinished pair, or -1. Skipped characters leave it alone, so "4-1"
    // still gives 0x41, or 0x14 with swapped nibbles.
    int high = -1;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
            continue;
        }
        const int b = swapNibbles ? (d << 4) | high : (high << 4) | d;
        out.append(char(b));
        high = -1;
    }
    return out;
}

QString bytesToHexText(const QByteArray &bytes, bool lowerCase)
{
    QString s = QString::fromLatin1(bytes.toHex(' '));
    return lowerCase ? s : s.toUpper();
}

bool isHexText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    // Runs over the untrimmed text, so a tab is refused even at the ends.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && hexDigit(c) < 0)
            return false;
    return true;
}

bool amountToInt(const QString &input, qint64 &value)
{
    QString t = input.trimmed();
    if (t.isEmpty())
        return false;
    int radix = 10;
    const QString upper = t.toUpper();
    // The first marker that matches wins and only that one is removed: "0x1F" and "1Fh" are both
    // 31, but "0x1Fh" fails on its "h". A bare "0x" falls through to decimal and fails there.
    if (upper.startsWith(QLatin1String("0X")) && t.size() > 2) {
        radix = 16;
        t = t.mid(2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        radix = 16;
        t = t.mid(1);
    } else if (upper.endsWith(QLatin1Char('H'))) {
        radix = 16;
        t.chop(1);
    } else if (upper.startsWith(QLatin1Char('O'))) {
        radix = 8;
        t = t.mid(1);
    } else if (upper.endsWith(QLatin1Char('O'))) {
        radix = 8;
        t.chop(1);
    } else if (t.startsWith(QLatin1Char('%'))) {
        radix = 2;
        t = t.mid(1);
    } else if (t.endsWith(QLatin1Char('%'))) {
        radix = 2;
        t.chop(1);
    }
    return parseRadix(t, radix, value);
}

bool gotoTarget(const QString &entry, qint64 cursor, qint64 size, qint64 &target, QString *error)
{
    QString t = entry.trimmed();
    // Stays null without a mode character, which makes the amount an absolute offset.
    QChar mode;
    if (!t.isEmpty() && (t[0] == QLatin1Char('!') || t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))) {
        mode = t[0];
        t = t.mid(1);
    }
    qint64 amount = 0;
    if (!amountToInt(t, amount)) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid amount").arg(t);
        return false;
    }
    qint64 to = amount;
    // With 100 bytes "!9" gives 90. The forward sum is capped before adding because signed
    // overflow is undefined; going back may turn negative and is clamped below.
    if (mode == QLatin1Char('!'))
        to = size - 1 - amount;
    else if (mode == QLatin1Char('+'))
        to = cursor > std::numeric_limits<qint64>::max() - amount ? std::numeric_limits<qint64>::max() : cursor + amount;
    else if (mode == QLatin1Char('-'))
        to = cursor - amount;
    target = size <= 0 ? 0 : std::clamp<qint64>(to, 0, size - 1);
    return true;
}

QByteArray prepareSearchPattern(const QByteArray &data, bool ignoreCase)
{
    if (!ignoreCase)
        return data;
    QByteArray out = data;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

// "-" must come before "!". For "-!10:0x|" the radix text is "10", read as 16, the prefix "0x" and
// the suffix empty. Only the first colon and the first bar after it split the text, and members
// change only once every check has passed.
bool OffsetFormat::parse(const QString &format)
{
    QString f = format;
    bool fixed = false;
    bool hexRadix = false;
    if (f.startsWith(QLatin1Char('-'))) {
        fixed = true;
        f = f.mid(1);
    }
    if (f.startsWith(QLatin1Char('!'))) {
        hexRadix = true;
        f = f.mid(1);
    }
    const int colon = f.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    qint64 radix = 0;
    if (!parseRadix(f.left(colon), hexRadix ? 16 : 10, radix) || radix < 2 || radix > 36)
        return false;
    const QString rest = f.mid(colon + 1);
    const int bar = rest.indexOf(QLatin1Char('|'));
    m_radix = int(radix);
    m_fixedWidth = fixed;
    m_prefix = bar < 0 ? rest : rest.left(bar);
    m_suffix = bar < 0 ? QString() : rest.mid(bar + 1);
    return true;
}

QString OffsetFormat::text(qint64 offset, qint64 dataSize, bool lowerCase) const
{
    QString digits = QString::number(offset, m_radix);
    if (m_fixedWidth) {
        // Sized for the highest offset, so every row of one document gets equally long text.
        const int width = std::max<int>(8, int(QString::number(std::max<qint64>(0, dataSize - 1), m_radix).size()));
        digits = digits.rightJustified(width, QLatin1Char('0'));
    }
    // Done before joining, so the prefix and suffix keep their case.
    if (!lowerCase)
        digits = digits.toUpper();
    return m_prefix + digits + m_suffix;
}

// For FF 01 rows 0 to 2 read 255 and 1, -127 and 1, -1 and 1. A third byte without a partner adds
// nothing to the pair rows.
QStringList selectedValueTexts(const QByteArray &selected)
{
    QStringList rows(11);
    const QByteArray b = selected.left(4);
    for (char c : b) {
        const quint8 v = quint8(c);
        rows[0] += withBlanks(v);
        rows[1] += signMagnitude(v, 0x80);
        rows[2] += withBlanks(qint8(v));
    }
    for (int i = 0; i + 1 < b.size(); i += 2) {
        // The quint8 casts keep a negative char from spreading its sign into the high byte: 01 80
        // is 384.
        const quint16 v = quint16(quint8(b[i]) << 8 | quint8(b[i + 1]));
        rows[4] += withBlanks(v);
        rows[5] += signMagnitude(v, 0x8000);
        rows[6] += withBlanks(qint16(v));
    }
    if (b.size() == 4) {
        const quint32 v = quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8
                          | quint32(quint8(b[3]));
        rows[8] += withBlanks(qint64(v));
        rows[9] += signMagnitude(v, 0x80000000u);
        rows[10] += withBlanks(qint32(v));
    }
    return rows;
}

} // namespace zorvo
