#pragma once
// The hex editor's readings of typed text, without any widget: hexadecimal
// text to bytes, Go To amounts, the offset format, and the value panel that
// decodes the selected bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Hexadecimal digits of either case taken in pairs, the first of a pair the
// high nibble; every other character is skipped and a lone last digit
// dropped. With `swapNibbles` the two nibbles of each byte are exchanged.
namespace zorvo {

QByteArray hexTextToBytes(const QString &text, bool swapNibbles = false);

// Bytes as hexadecimal text, pairs separated by blanks ("41 42").
QString bytesToHexText(const QByteArray &bytes, bool lowerCase = false);

// True when the text, blanks trimmed, is not empty and holds only blanks,
// digits and the letters A to F of either case.
bool isHexText(const QString &text);

// An amount: a "0x" or "$" prefix or an "H" suffix means hexadecimal, an "O"
// prefix or suffix octal, a "%" prefix or suffix binary (letters of either
// case), anything else decimal. False for an empty text, a digit outside the
// radix, or a value beyond 63 bits.
bool amountToInt(const QString &text, qint64 &value);

// Go To: an optional mode character ("!" counted back from the last byte,
// "+" forward from the cursor, "-" back from the cursor) and an amount. The
// target is clamped to 0 .. size - 1. False with `error` set when the amount
// cannot be read; on empty data the target is 0.
bool gotoTarget(const QString &entry, qint64 cursor, qint64 size, qint64 &target, QString *error = nullptr);

// The bytes searched for: lower-cased (ASCII) when ignoring case; text is
// taken as UTF-8 bytes by the caller.
QByteArray prepareSearchPattern(const QByteArray &data, bool ignoreCase);

// The offset format "[-][!]radix:prefix|suffix": the radix is written in
// hexadecimal after "!" and in decimal without it ("!10" is 16); "-" pads the
// digits with zeros to one width for the whole data (at least eight digits);
// prefix and suffix surround the digits. "-!10:0x|" gives "0x0000001f".
class OffsetFormat
{
public:
    OffsetFormat() = default;
    explicit OffsetFormat(const QString &format) { parse(format); }
    // False (and the default format kept) for a text that is no format.
    bool parse(const QString &format);
    QString text(qint64 offset, qint64 dataSize, bool lowerCase) const;
    int radix() const { return m_radix; }

private:
    int m_radix = 16;
    bool m_fixedWidth = true;
    QString m_prefix = QStringLiteral("0x");
    QString m_suffix;
};

// Column 1 of the value grid, rows 0 to 10, for the selected bytes (only the
// first four count): 8-bit unsigned, sign-and-magnitude and two's-complement
// values per byte, then the same for every whole pair and for four bytes,
// read high byte first; each value followed by two blanks; rows 3 and 7 and
// rows without values empty.
QStringList selectedValueTexts(const QByteArray &selected);

} // namespace zorvo
