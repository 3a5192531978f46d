/*
 * Turns three kinds of shortcut file into plain values: shell links and desktop launchers fill a
 * LinkInfo, internet shortcuts give a bare address. readLinkInfo judges by the first bytes and the
 * file name, then hands the whole buffer to parseShellLink or parseDesktopEntry; readUrlFile goes
 * through readUrlText instead. The binary side reads through Bytes, which gives zero or empty
 * results outside the buffer, and moves one running position, so the optional blocks have to be
 * taken in file order. LinkInfo is emptied before parsing, but after a false return it can hold
 * fields that were already read.
 */
#include "shell/drag_and_drop/shell_link.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

// Texts of a shell link are cut here, as the shell gives them.
constexpr int MaxLinkText = 260;

// Little-endian reads that never leave the buffer.
class Bytes
{
public:
    // Only a reference is kept, so the byte array has to outlive this object.
    explicit Bytes(const QByteArray &data) : m_d(data) {}
    qsizetype size() const { return m_d.size(); }
    bool has(qint64 pos, qint64 count) const
    {
        // The count is compared with what remains after `pos`, as `pos + count` could overflow. A
        // count of 0 exactly at the end passes.
        return pos >= 0 && count >= 0 && pos <= m_d.size() && count <= m_d.size() - pos;
    }
    quint8 u8(qint64 pos) const { return has(pos, 1) ? quint8(m_d[pos]) : 0; }
    // A number that lies only partly inside the buffer reads as 0, not as the byte that is left.
    quint16 u16(qint64 pos) const { return has(pos, 2) ? quint16(u8(pos) | (u8(pos + 1) << 8)) : 0; }
    quint32 u32(qint64 pos) const
    {
        // The upper half is widened before the shift: a quint16 would turn into a signed int, and
        // values from 0x8000 up would run into its sign bit.
        return has(pos, 4) ? quint32(u16(pos)) | (quint32(u16(pos + 2)) << 16) : 0;
    }
    QByteArray mid(qint64 pos, qint64 count) const { return has(pos, count) ? m_d.mid(pos, count) : QByteArray(); }

    // A zero-ended 8-bit text from `pos`, not past `end`.
    QString ansiz(qint64 pos, qint64 end) const
    {
        // Callers may pass an end worked out from sizes in the file; it is cut to the data here.
        // Without a zero byte the text runs up to `end`.
        end = qMin<qint64>(end, m_d.size());
        if (pos < 0 || pos >= end)
            return {};
        qint64 e = pos;
        while (e < end && m_d[e] != '\0')
            ++e;
        return decodeWindows1252(QByteArrayView(m_d.constData() + pos, e - pos));
    }
    // A zero-ended UTF-16 text from `pos`, not past `end`.
    QString utf16z(qint64 pos, qint64 end) const
    {
        end = qMin<qint64>(end, m_d.size());
        QString s;
        // Both bytes of a unit have to lie before `end`, so an odd last byte is left out. A
        // negative `pos` gives "".
        for (qint64 p = pos; p >= 0 && p + 1 < end; p += 2) {
            const quint16 c = u16(p);
            if (c == 0)
                break;
            s.append(QChar(c));
        }
        return s;
    }

private:
    const QByteArray &m_d;
};

// Kept in file order, since parseShellLink compares it directly with the 16 bytes after the header
// size.
const unsigned char LinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the flags word at offset 20. Those up to HasIconLocation tell which optional parts
// follow the header; IsUnicode sets the character width of the counted strings.
enum LinkFlag : quint32 {
    HasIdList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};

QString guidText(const Bytes &b, qint64 pos)
{
    auto hex = [](quint32 v, int digits) { return QString::number(v, 16).rightJustified(digits, u'0').toUpper(); };
    // The first three groups are little-endian numbers, the last eight bytes are printed as
    // stored: bytes E0 4F D0 20 at the start give "20D04FE0".
    QString s = u'{' + hex(b.u32(pos), 8) + u'-' + hex(b.u16(pos + 4), 4) + u'-' + hex(b.u16(pos + 6), 4) + u'-';
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            s += u'-';
        s += hex(b.u8(pos + i), 2);
    }
    return s + u'}';
}

// The long name in a file item's extension block (signature 0xBEEF0004),
// "" when there is none.
QString longItemName(const Bytes &b, qint64 itemStart, qint64 itemEnd)
{
    // The short name before the block varies in length, so every second offset is tried. The
    // signature stands 4 bytes into the block, hence the 8 bytes that must fit.
    for (qint64 p = itemStart + 14; p + 8 <= itemEnd; p += 2) {
        if (b.u32(p + 4) != 0xBEEF0004u)
            continue;
        const qint64 blockSize = b.u16(p);
        const int version = b.u16(p + 2);
        // A size below 8 can't cover the fields just read, and one past the item would take in the
        // next item. Both give "", and the caller falls back to the short name.
        if (blockSize < 8 || p + blockSize > itemEnd)
            return {};
        // The part before the name grows with the version: version 3 puts it at 18 + 2 = 20,
        // version 9 at 18 + 18 + 2 + 4 + 4 = 46.
        qint64 name = p + 18;
        if (version >= 7)
            name += 18;
        if (version >= 3)
            name += 2;
        if (version >= 9)
            name += 4;
        if (version >= 8)
            name += 4;
        return b.utf16z(name, p + blockSize);
    }
    return {};
}

// Walks an item-ID list; `isPath` tells whether the name is a file path.
QString walkIdList(const QByteArray &idList, bool *isPath)
{
    const Bytes b(idList);
    QString name;
    bool path = false;
    qint64 pos = 0;
    while (b.has(pos, 2)) {
        // The size counts its own two bytes, so `pos + size` is the next item. Size 0 ends the
        // list; a list that simply stops is accepted too.
        const qint64 size = b.u16(pos);
        if (size == 0)
            break;
        // Below 3 bytes there is no type byte. This return leaves `*isPath` unwritten, so a caller
        // sets it to false beforehand.
        if (size < 3 || !b.has(pos, size))
            return {};
        const quint8 type = b.u8(pos + 2);
        const qint64 end = pos + size;
        if (type == 0x1F && size >= 20) {
            // A special folder: "My Computer" leads to the drives below it.
            const QString guid = guidText(b, pos + 4);
            // That one GUID adds nothing to the name; others are chained, so two in a row give
            // "::{A}\::{B}".
            if (guid != QLatin1String("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"))
                name = (name.isEmpty() ? QString() : name + u'\\') + QStringLiteral("::") + guid;
        } else if ((type & 0x70) == 0x20) {
            // A drive is the root of a path, so it replaces whatever was gathered before it.
            name = b.ansiz(pos + 3, end);
            path = true;
        } else if ((type & 0x70) == 0x30) {
            QString item = longItemName(b, pos, end);
            if (item.isEmpty())
                item = (type & 0x04) ? b.utf16z(pos + 14, end) : b.ansiz(pos + 14, end);
            // A drive text such as "C:\" already ends in the separator: "C:\", "Tools" and
            // "tool.exe" give "C:\Tools\tool.exe".
            if (!name.isEmpty() && !name.endsWith(u'\\'))
                name += u'\\';
            name += item;
        }
        pos = end;
    }
    if (isPath)
        *isPath = path;
    return name;
}

// The link-info block: the local path or, when the link has one, the
// network path (the shell prefers the network name).
QString linkInfoPath(const Bytes &b, qint64 start, qint64 size)
{
    const qint64 end = start + size;
    const qint64 headerSize = b.u32(start + 4);
    const quint32 flags = b.u32(start + 8);
    // Offsets count from the start of the block. A zero offset or one outside the block becomes
    // -1, which lets the code below fall back to another field.
    auto at = [&](qint64 offsetField) -> qint64 {
        const qint64 off = b.u32(start + offsetField);
        return off > 0 && off < size ? start + off : -1;
    };
    // The UTF-16 offsets stand at 28 and 32, so only a header of 0x24 (36) bytes or more has room
    // for them.
    const bool unicode = headerSize >= 0x24;
    QString suffix;
    if (unicode && at(32) >= 0)
        suffix = b.utf16z(at(32), end);
    else if (at(24) >= 0)
        suffix = b.ansiz(at(24), end);
    // Tried first; when no network name comes out, the local path below still gets its turn.
    if (flags & 0x2) {
        const qint64 net = at(20);
        if (net >= 0) {
            const qint64 netSize = b.u32(net);
            const qint64 netEnd = qMin(end, net + netSize);
            const qint64 nameOff = b.u32(net + 8);
            QString netName;
            // A name offset above 0x14 leaves room for one more header field at 20, the offset of
            // the name in UTF-16.
            if (nameOff > 0x14 && b.u32(net + 20) > 0)
                netName = b.utf16z(net + b.u32(net + 20), netEnd);
            else if (nameOff > 0)
                netName = b.ansiz(net + nameOff, netEnd);
            // The network name needs a separator before the suffix: "\\server\share" and
            // "docs\a.txt" give "\\server\share\docs\a.txt".
            if (!netName.isEmpty())
                return suffix.isEmpty() ? netName : netName + u'\\' + suffix;
        }
    }
    if (flags & 0x1) {
        QString base;
        if (unicode && at(28) >= 0)
            base = b.utf16z(at(28), end);
        else if (at(16) >= 0)
            base = b.ansiz(at(16), end);
        // Joined without a separator, unlike the network name: "C:\" and "a.txt" give "C:\a.txt".
        return base + suffix;
    }
    return {};
}

// Unescapes a desktop-entry value (\s \n \t \r \\).
QString unescapeDesktopValue(const QString &v)
{
    QString out;
    out.reserve(v.size());
    // One pass from left to right, so the result of an escape is not read again: "\\n" becomes a
    // backslash and "n", not a line break. An unknown escape keeps its backslash, which lets the
    // quoting escapes of "Exec" reach splitDesktopExec.
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        // A lone backslash at the very end has nothing to escape and stays.
        if (c != u'\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const QChar n = v[++i];
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'\\')
            out += u'\\';
        else
            out += QString(c) + n;
    }
    return out;
}

} // namespace

bool parseShellLink(const QByteArray &data, LinkInfo &info)
{
    info.clear();
    const Bytes b(data);
    // With 76 bytes present, all the fixed header fields read below lie inside the data.
    if (b.size() < 76 || b.u32(0) != 0x4C || data.mid(4, 16) != QByteArray(reinterpret_cast<const char *>(LinkClassId), 16))
        return false;
    const quint32 flags = b.u32(20);
    // The index is signed: 0xFFFFFFFF becomes -1.
    info.iconIndex = qint32(b.u32(56));
    const quint32 show = b.u32(60);
    // 2 and 7 both count as minimized, 3 as maximized, and any other value as normal.
    info.showState = (show == 2 || show == 7) ? 1 : (show == 3 ? 2 : 0);
    info.hotKey = b.u16(64);

    qint64 pos = 76;
    if (flags & HasIdList) {
        // This size leaves out its own two bytes, so the block takes 2 + size bytes.
        const qint64 size = b.u16(pos);
        if (!b.has(pos + 2, size))
            return false;
        info.idList = b.mid(pos + 2, size);
        pos += 2 + size;
    }
    if (flags & HasLinkInfo) {
        // Here the size includes its own field, so `pos` moves by the size alone. 0x1C bytes are
        // needed for the fixed offsets up to the one at 24.
        const qint64 size = b.u32(pos);
        if (size < 0x1C || !b.has(pos, size))
            return false;
        info.path = linkInfoPath(b, pos, size);
        pos += size;
    }
    QString strings[5];
    // The strings follow each other in this order and an absent one takes no bytes. The relative
    // path is not used, but it has to be read to move `pos` past it.
    const quint32 stringFlags[5] = {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation};
    for (int i = 0; i < 5; ++i) {
        if (!(flags & stringFlags[i]))
            continue;
        const qint64 count = b.u16(pos);
        // The count is in characters, not bytes: 5 characters take 2 + 10 bytes in UTF-16 and 2 +
        // 5 otherwise.
        const qint64 bytes = (flags & IsUnicode) ? count * 2 : count;
        if (!b.has(pos + 2, bytes))
            return false;
        QString s;
        if (flags & IsUnicode) {
            // `pos` can be odd, while char16_t has to be read from an aligned address; the copy
            // starts in its own buffer.
            const QByteArray raw = b.mid(pos + 2, bytes);
            s = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), count);
        } else {
            s = decodeWindows1252(QByteArrayView(data.constData() + pos + 2, bytes));
        }
        // Only the kept text is cut; `pos` moves by the full stored length, or the next string
        // would start in the wrong place.
        strings[i] = s.left(MaxLinkText);
        pos += 2 + bytes;
    }
    info.description = strings[0];
    info.workingDir = strings[2];
    info.arguments = strings[3];
    info.iconFile = strings[4];

    bool fromPath = false;
    // The list is walked even when link info gave a path, because its name is preferred for
    // display. It serves as the path only when it went through a drive, as "::{GUID}" is no file
    // path.
    const QString itemName = info.idList.isEmpty() ? QString() : walkIdList(info.idList, &fromPath);
    if (info.path.isEmpty() && fromPath)
        info.path = itemName;
    info.path = info.path.left(MaxLinkText);
    // Has to come after the path is settled and cut, since it may take over that value.
    if (info.iconFile.isEmpty())
        info.iconFile = info.path;
    info.displayName = itemName.isEmpty() ? info.path : itemName;
    // A link names its target by an ID list or by a path; with neither it
    // starts nothing.
    return !info.idList.isEmpty() || !info.path.isEmpty();
}

QString idListName(const QByteArray &idList)
{
    return walkIdList(idList, nullptr);
}

bool splitDesktopExec(const QString &exec, QStringList &words)
{
    words.clear();
    QString word;
    // `inWord` covers quoted and bare parts alike, and a closing quote does not end the word: a"b
    // c"d gives the single word "ab cd".
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                const QChar n = exec[i + 1];
                // Within quotes a backslash disappears only before these four characters; before
                // any other it stays as text.
                if (n == u'"' || n == u'`' || n == u'$' || n == u'\\') {
                    word += n;
                    ++i;
                } else {
                    word += c;
                }
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'"') {
            quoted = true;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // Steps over the code letter too, so "--icon=%i" leaves "--icon=". A "%" at the very
            // end has no letter and is kept as text.
            const QChar n = exec[++i];
            if (n == u'%')
                word += u'%';
            // Every other field code stands for something given at start
            // (files, icon, name): without it, it is left out.
        } else {
            word += c;
        }
    }
    if (quoted)
        return false;
    if (inWord)
        words << word;
    // A word made only of field codes ("%f") vanishes with them.
    words.removeAll(QString());
    return true;
}

QString joinCommandLine(const QStringList &words)
{
    QStringList out;
    for (QString w : words) {
        if (w.isEmpty() || w.contains(u' ') || w.contains(u'\t') || w.contains(u'"')) {
            // Inner quotes are tripled before the outer pair goes on, or that pair would be
            // tripled as well. The word say "hi" becomes "say """hi"""", and
            // QProcess::splitCommand reads three quotes as one literal quote.
            w.replace(u'"', QStringLiteral("\"\"\""));
            w = u'"' + w + u'"';
        }
        out << w;
    }
    return out.join(u' ');
}

bool parseDesktopEntry(const QByteArray &data, LinkInfo &info)
{
    info.clear();
    if (data.size() > MaxShortcutFileSize)
        return false;
    const QStringList lines = splitLines(decodeText(data));
    bool inEntry = false, seenEntry = false;
    QString type, name, exec, path, comment, icon, url;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Groups before the wanted one are skipped; once it has been seen, the next header of
            // any name ends the reading.
            if (seenEntry)
                break; // only the first "Desktop Entry" group counts
            inEntry = line == QLatin1String("[Desktop Entry]");
            seenEntry = inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        // The first "=" splits the line, so a value may hold more of them. Lines without "=" or
        // without a key are ignored.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before unescaping, so a blank written as "\s" at either end survives. Keys must
        // match exactly, which leaves out translated ones such as "Name[de]"; of repeated keys the
        // last wins.
        const QString value = unescapeDesktopValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Path"))
            path = value;
        else if (key == QLatin1String("Comment"))
            comment = value;
        else if (key == QLatin1String("Icon"))
            icon = value;
        else if (key == QLatin1String("URL"))
            url = value;
    }
    if (!seenEntry)
        return false;
    if (type == QLatin1String("Link")) {
        if (url.isEmpty())
            return false;
        info.path = url;
    } else if (type == QLatin1String("Application")) {
        QStringList words;
        // The second layer of escapes: four backslashes in the file are two after
        // unescapeDesktopValue and, within quotes, one after this split.
        if (exec.isEmpty() || !splitDesktopExec(exec, words) || words.isEmpty())
            return false;
        QString program = words.takeFirst();
        // A bare program name is found the way the desktop finds it.
        if (!program.contains(u'/')) {
            // When the search finds nothing, the bare name stays as the path.
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty())
                program = found;
        }
        info.path = program;
        info.arguments = joinCommandLine(words);
        info.workingDir = path;
    } else {
        return false;
    }
    info.displayName = name;
    info.description = comment;
    info.iconFile = icon.isEmpty() ? info.path : icon;
    return true;
}

bool readLinkInfo(const QString &fileName, LinkInfo &info)
{
    info.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxShortcutFileSize)
        return false;
    // One byte above the limit is asked for, so a file that grew after the size check is noticed
    // and refused.
    const QByteArray data = f.read(MaxShortcutFileSize + 1);
    if (data.size() > MaxShortcutFileSize)
        return false;
    // Content goes before the name: a shell link that is named ".desktop" is still read as binary.
    if (data.size() >= 4 && Bytes(data).u32(0) == 0x4C)
        return parseShellLink(data, info);
    // A leading "[" only makes the text a candidate; parseDesktopEntry refuses it when no
    // "[Desktop Entry]" group is found.
    if (fileName.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) || data.trimmed().startsWith('['))
        return parseDesktopEntry(data, info);
    return false;
}

bool readUrlText(const QString &text, QString &url)
{
    url.clear();
    const QStringList lines = splitLines(text);
    qsizetype i = 0;
    // The last line is not tested, as no address could follow it. Without a match `i` stops there,
    // and the check below catches that and an empty text alike.
    for (; i + 1 < lines.size(); ++i)
        if (lines[i].compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0)
            break;
    if (i + 1 >= lines.size())
        return false;
    for (++i; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(u'['))
            return false;
        if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive)) {
            // The rest of the line is taken as it stands, without trimming.
            url = line.mid(4);
            return true;
        }
    }
    return false;
}

bool readUrlFile(const QString &fileName, QString &url)
{
    url.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxShortcutFileSize)
        return false;
    return readUrlText(decodeText(f.read(MaxShortcutFileSize)), url);
}

} // namespace zorvo
