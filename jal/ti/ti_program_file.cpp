/*
 * Converts between .8xp file images and text, and frames freshly tokenized bytes as a file.
 * Reading goes through readAsText to toText, which describes the 74-byte header in comment lines
 * and then translates the token bytes. Writing starts with header, has the token bytes appended by
 * the caller and ends with finishImage, which fills in the lengths and checksum. The header
 * functions and finishImage share fixed byte offsets, so no field may change its width.
 */
#include "jal/ti/ti_program_file.h"

#include <QFile>
#include <QFileInfo>

#include "jal/ti/ti_token_table.h"

namespace zorvo {

namespace TiProgramFile {

namespace {

QString programHexByte(int byte)
{
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Header bytes shown as characters; a zero byte shows as a blank.
QString bytesAsText(const QByteArray &image, int from, int to)
{
    QString s;
    for (int i = from; i <= to && i < image.size(); ++i) {
        const quint8 b = quint8(image[i]);
        s += b == 0 ? QChar(u' ') : QChar(char16_t(b));
    }
    return s;
}

QString bytesAsHex(const QByteArray &image, int from, int to)
{
    QString s;
    for (int i = from; i <= to && i < image.size(); ++i)
        s += QLatin1Char(' ') + programHexByte(quint8(image[i]));
    return s;
}

void putWord(QByteArray &image, int offset, int value)
{
    image[offset] = char(value & 0xFF);
    image[offset + 1] = char((value >> 8) & 0xFF);
}

} // namespace

// Cutting to 8 after the conversions keeps the padding count from going negative: "counter12.txt"
// gives COUNTER1 with no padding, "ab.txt" gives AB and six zero bytes.
QByteArray programName(const QString &fileName)
{
    const QByteArray name = QFileInfo(fileName).completeBaseName().toUpper().toLatin1().left(8);
    return name + QByteArray(8 - name.size(), '\0');
}

// Each padding is computed from the current size, so the entry starts at offset 55, the type byte
// 5 is at 59 and the name at 60.
QByteArray defaultHeader(const QString &fileName)
{
    QByteArray h("**TI83F*\x1a\x0a\x00", 11);
    h += "Program file 01/01/06, 10:00";
    h += QByteArray(55 - h.size(), '\0');
    h += QByteArray("\x0d\x00\x00\x00\x05", 5);
    h += programName(fileName);
    h += QByteArray(HeaderSize - h.size(), '\0');
    return h;
}

QStringList toText(const QByteArray &fileBytes, const QString &fileName, const TiTokenTable &table)
{
    // Anything under 74 bytes, an empty read included, is swapped for the default header, so the
    // fixed offsets below exist. The token loop then has nothing to do and the program part is one
    // empty line.
    QByteArray image = fileBytes.left(MaxReadSize);
    if (image.size() < HeaderSize)
        image = defaultHeader(fileName);

    QStringList out;
    out << QStringLiteral("; This file is translated from a TI-code file")
        << QStringLiteral("; You can delete these comment lines if you like")
        << QStringLiteral("; ") + bytesAsText(image, 0, 7) + bytesAsHex(image, 8, 10)
        << QStringLiteral("; ") + bytesAsText(image, 11, 38)
        << QStringLiteral("; ") + (bytesAsHex(image, 39, 58) + QStringLiteral(" <pp> <progname> ")
                                   + bytesAsHex(image, 68, 73)).trimmed()
        << QStringLiteral("; program name: ") + bytesAsText(image, 60, 67)
        << (quint8(image[59]) == 6 ? QStringLiteral("; file is protected") : QStringLiteral("; file is NOT protected"))
        << QString()
        << QStringLiteral("; unkown codes are inserted as \"%%HH%%\"")
        << QStringLiteral("; where \"HH\" is the hexadecimal value of the unknown code")
        << QStringLiteral("; if you find any, please contact the designer")
        << QString();

    // The last two bytes are the checksum.
    const int last = int(image.size()) - 3;
    QString line;
    int prefixTable = 0;
    for (int i = HeaderSize; i <= last; ++i) {
        const quint8 b = quint8(image[i]);
        // Tested before anything else, because a second byte may have the same value as a prefix
        // or newline token. An unknown pair BB FF is written as "%%BB%%%%FF%%", one marker per
        // byte.
        if (prefixTable) {
            // The byte after a prefix is always its second byte.
            const QString t = table.text(prefixTable, b);
            if (t != TiTokenTable::unknownText())
                line += t;
            else
                line += QStringLiteral("%%") + programHexByte(TiTokenTable::prefixOfTable(prefixTable)) + QStringLiteral("%%%%")
                        + programHexByte(b) + QStringLiteral("%%");
            prefixTable = 0;
            continue;
        }
        if (const int p = TiTokenTable::tableOfPrefix(b)) {
            prefixTable = p;
            continue;
        }
        const QString t = table.text(0, b);
        // This table text marks the end of a program line and is not itself written out.
        if (t == QLatin1String("#?#")) {
            out << line;
            line.clear();
        } else if (t == QLatin1String("@")) {
            // Such a token also ends the line, but its hex code is kept after the "@" so that it
            // can be told apart from a plain newline.
            out << line + QStringLiteral(" @ ") + programHexByte(b);
            line.clear();
        } else if (t == TiTokenTable::unknownText()) {
            line += QStringLiteral("%%") + programHexByte(b) + QStringLiteral("%%");
        } else {
            line += t;
        }
    }
    // A final "|" keeps the trailing blanks and puts no newline when the
    // text is tokenized again.
    if (line.endsWith(QLatin1Char(' ')))
        line += QLatin1Char('|');
    out << line;
    return out;
}

QStringList readAsText(const QString &program, const TiTokenTable &table)
{
    QByteArray bytes;
    QFile f(program);
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(MaxReadSize);
    return toText(bytes, program, table);
}

QByteArray header(const QString &sourceName, const QDateTime &when)
{
    QByteArray h("**TI83F*\x1a\x0a\x00", 11);
    h += "Program file ";
    h += when.toString(QStringLiteral("MM/dd/")).toLatin1();
    // Always two digits, so 2006 gives "06"; a longer year would shift all the offsets after it.
    h += QByteArray::number(when.date().year() - 2000).rightJustified(2, '0').right(2);
    h += when.toString(QStringLiteral(", HH:mm")).toLatin1();
    h += QByteArray(14, '\0');
    h += QByteArray(2, '\0');             // data length
    h += QByteArray("\x0d\x00", 2);       // entry header length
    h += QByteArray(2, '\0');             // variable data length
    h += char(5);                         // program
    h += programName(sourceName);
    h += QByteArray(2, '\0');             // version and flag
    h += QByteArray(4, '\0');             // variable data length again, token count
    return h;
}

bool finishImage(QByteArray &image)
{
    if (image.size() < HeaderSize)
        return false;
    int len = int(image.size());
    // The size test keeps a header without tokens from losing its last byte.
    if (len > HeaderSize && quint8(image[len - 1]) == NewlineToken)
        --len;
    // Checked with the two checksum bytes included and before the image is touched, so a refusal
    // leaves it unchanged. The limit also keeps each length within 16 bits.
    if (len + 2 > MaxImageSize)
        return false;
    image.truncate(len);
    // With 100 token bytes `len` is 174: the data section from offset 55 is 119 bytes, the
    // variable data from 72 is 102 (written twice) and the token count is 100. Words are stored
    // low byte first.
    putWord(image, 53, len - 55);
    putWord(image, 57, len - 72);
    putWord(image, 70, len - 72);
    putWord(image, 72, len - 74);
    // Sums from offset 55 up to the last token and keeps the low 16 bits. It must follow the
    // putWord calls, since three of those lengths lie inside the summed range.
    quint32 sum = 0;
    for (int i = 55; i < len; ++i)
        sum += quint8(image[i]);
    image += char(sum & 0xFF);
    image += char((sum >> 8) & 0xFF);
    return true;
}

QString programPath(const QString &targetName)
{
    const QFileInfo fi(targetName);
    const QString dir = fi.path();
    // QFileInfo gives "." for a bare name, so that case gets no folder: "prog.txt" becomes
    // "prog.8xp", while "./prog.txt" keeps its "./".
    return (dir == QLatin1String(".") && !targetName.startsWith(QLatin1String("./")) ? QString() : dir + QLatin1Char('/'))
           + fi.completeBaseName() + QStringLiteral(".8xp");
}

} // namespace TiProgramFile

} // namespace zorvo
