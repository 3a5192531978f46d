#include "editor/window/editor_document.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace zorvo {

ItemKind kindForExtension(const QString &ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("jal"))
        return ItemKind::JalSource;
    if (e == QLatin1String("asm"))
        return ItemKind::PicAssembler;
    if (e == QLatin1String("m"))
        return ItemKind::MatLabSource;
    if (e == QLatin1String("py"))
        return ItemKind::PythonSource;
    if (e == QLatin1String("txt"))
        return ItemKind::AsciiEditor;
    return ItemKind::None;
}

bool sameDocumentPath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool readDocumentLines(const QString &path, QStringList &lines, EditorFileFormat &format, QString *error)
{
    lines.clear();
    format = EditorFileFormat{};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    TextEncoding used = TextEncoding::Utf8;
    const QString text = decodeText(bytes, &used);
    format.encoding = used;
    format.lineEnd = detectLineEnd(text, LineEnd::Lf);
    format.finalLineEnd = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
    lines = splitLines(text);
    return true;
}

bool readDocumentText(const QString &path, QByteArray &utf8, EditorFileFormat &format, QString *error)
{
    utf8.clear();
    format = EditorFileFormat{};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    f.close();
    if (bytes.startsWith("\xEF\xBB\xBF") && isValidUtf8(QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3))) {
        format.encoding = TextEncoding::Utf8Bom;
        bytes.remove(0, 3);
    } else if (isValidUtf8(bytes)) {
        format.encoding = TextEncoding::Utf8;
    } else {
        format.encoding = TextEncoding::Windows1252;
    }
    format.lineEnd = detectLineEnd(bytes, LineEnd::Lf);
    format.finalLineEnd = bytes.endsWith('\n') || bytes.endsWith('\r');

    // Line ends to "\n" in place: the text only gets shorter. Text without
    // a carriage return (most files here) stays as it is.
    const char *firstCr = static_cast<const char *>(std::memchr(bytes.constData(), '\r', size_t(bytes.size())));
    char *d = bytes.data();
    const char *s = firstCr ? d + (firstCr - bytes.constData()) : d + bytes.size();
    const char *end = d + bytes.size();
    char *out = d + (s - d);
    while (s < end) {
        const char c = *s++;
        if (c == '\r') {
            *out++ = '\n';
            if (s < end && *s == '\n')
                ++s;
        } else {
            *out++ = c;
        }
    }
    qsizetype size = out - d;
    if (format.finalLineEnd)
        --size;  // a final line end starts no further line
    bytes.truncate(size);
    utf8 = format.encoding == TextEncoding::Windows1252 ? windows1252ToUtf8(bytes) : std::move(bytes);
    return true;
}

namespace {

// Where a piece of UTF-8 may be cut: before a sequence that the piece holds
// only the start of (its remaining bytes come with the next piece).
qsizetype completeUtf8Prefix(const unsigned char *p, qsizetype n)
{
    for (qsizetype j = n - 1; j >= 0 && j >= n - 4; --j) {
        const unsigned char c = p[j];
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return (c < 0xF8 && n - j < length) ? j : n;
    }
    return n;
}

qsizetype countHighBytes(const char *p, qsizetype n)
{
    qsizetype high = 0;
    qsizetype i = 0;
    for (; n - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            for (int k = 0; k < 8; ++k)
                high += static_cast<unsigned char>(p[i + k]) >= 0x80;
    }
    for (; i < n; ++i)
        high += static_cast<unsigned char>(p[i]) >= 0x80;
    return high;
}

} // namespace

bool readDocumentTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                              const std::function<void(const char *, qsizetype)> &take, EditorFileFormat &format,
                              QString *error, qsizetype pieceSize)
{
    format = EditorFileFormat{};
    QFile f(path);
    if (!f.exists()) {
        reserve(0);
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    pieceSize = qMax<qsizetype>(pieceSize, 1);
    auto readFailed = [&] {
        if (error)
            *error = f.errorString();
        return false;
    };

    // First read: encoding, first line end, last two bytes, size.
    constexpr qsizetype kCarry = 4;  // a cut UTF-8 sequence waits for the next piece
    QByteArray buffer(pieceSize + kCarry, Qt::Uninitialized);
    auto *raw = reinterpret_cast<unsigned char *>(buffer.data());
    qsizetype carried = 0;
    bool valid = true;
    char head[3] = {0, 0, 0};
    qsizetype headSize = 0;
    bool lineEndFound = false;
    bool crBefore = false;  // the previous piece ended in the first '\r'
    qsizetype total = 0;
    qsizetype high = 0;
    char last[2] = {0, 0};
    for (;;) {
        const qint64 n = f.read(buffer.data() + carried, pieceSize);
        if (n < 0)
            return readFailed();
        if (n == 0)
            break;
        const char *piece = buffer.constData() + carried;
        for (qsizetype i = 0; headSize < 3 && i < n; ++i)
            head[headSize++] = piece[i];
        if (crBefore) {
            format.lineEnd = piece[0] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
            crBefore = false;
            lineEndFound = true;
        }
        for (qsizetype i = 0; !lineEndFound && i < n; ++i) {
            if (piece[i] == '\n') {
                format.lineEnd = LineEnd::Lf;
                lineEndFound = true;
            } else if (piece[i] == '\r') {
                if (i + 1 < n) {
                    format.lineEnd = piece[i + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
                    lineEndFound = true;
                } else {
                    crBefore = true;
                    break;
                }
            }
        }
        if (n >= 2) {
            last[0] = piece[n - 2];
            last[1] = piece[n - 1];
        } else {
            last[0] = last[1];
            last[1] = piece[0];
        }
        high += countHighBytes(piece, n);
        total += n;
        if (valid) {
            const qsizetype have = carried + n;
            const qsizetype cut = completeUtf8Prefix(raw, have);
            valid = isValidUtf8(QByteArray::fromRawData(buffer.constData(), cut));
            carried = have - cut;
            std::memmove(raw, raw + cut, size_t(carried));
        } else {
            carried = 0;
        }
    }
    if (crBefore) {
        format.lineEnd = LineEnd::Cr;
        lineEndFound = true;
    }
    if (valid && carried > 0)
        valid = false;  // the file ends inside a sequence
    const bool bom = headSize == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0;
    format.encoding = !valid ? TextEncoding::Windows1252 : bom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
    format.finalLineEnd = total > 0 && (last[1] == '\n' || last[1] == '\r');

    // The text runs from after the mark to before the final line end.
    const qsizetype start = format.encoding == TextEncoding::Utf8Bom ? 3 : 0;
    qsizetype end = total;
    if (format.finalLineEnd)
        end -= (total - start >= 2 && last[0] == '\r' && last[1] == '\n') ? 2 : 1;
    end = qMax(end, start);

    if (f.size() != total) {
        // Changed while it was read: one consistent copy instead.
        f.close();
        QByteArray utf8;
        if (!readDocumentText(path, utf8, format, error))
            return false;
        reserve(utf8.size());
        if (!utf8.isEmpty())
            take(utf8.constData(), utf8.size());
        return true;
    }

    // Second read: line ends to "\n", Windows-1252 widened, piece by piece.
    reserve(end - start + (format.encoding == TextEncoding::Windows1252 ? 2 * high : 0));
    if (!f.seek(start))
        return readFailed();
    qsizetype remaining = end - start;
    bool afterCr = false;
    while (remaining > 0) {
        const qint64 n = f.read(buffer.data(), qMin(remaining, pieceSize));
        if (n < 0)
            return readFailed();
        if (n == 0) {
            // Cut short meanwhile: showing the rest would let a save shorten the file.
            if (error)
                *error = QStringLiteral("the file changed while it was read");
            return false;
        }
        remaining -= n;
        char *d = buffer.data();
        char *out = d + n;
        if (afterCr || std::memchr(d, '\r', size_t(n))) {
            // Most files here have no '\r' at all and skip this.
            out = d;
            for (qint64 i = 0; i < n; ++i) {
                const char c = d[i];
                if (afterCr) {
                    afterCr = false;
                    if (c == '\n')
                        continue;
                }
                if (c == '\r') {
                    *out++ = '\n';
                    afterCr = true;
                } else {
                    *out++ = c;
                }
            }
        }
        const qsizetype size = out - d;
        if (size == 0)
            continue;
        if (format.encoding == TextEncoding::Windows1252) {
            const QByteArray wide = windows1252ToUtf8(QByteArray::fromRawData(d, size));
            take(wide.constData(), wide.size());
        } else {
            take(d, size);
        }
    }
    return true;
}

QByteArray encodeDocumentText(const char *utf8, qsizetype size, EditorFileFormat &format)
{
    const char *eol = format.lineEnd == LineEnd::CrLf ? "\r\n" : (format.lineEnd == LineEnd::Cr ? "\r" : "\n");
    const qsizetype eolSize = format.lineEnd == LineEnd::CrLf ? 2 : 1;
    qsizetype lines = 0;
    for (const char *p = utf8, *e = utf8 + size; (p = static_cast<const char *>(memchr(p, '\n', e - p))); ++p)
        ++lines;
    const bool finalEnd = format.finalLineEnd && size > 0;
    QByteArray text;
    if (eolSize == 1 && !finalEnd && format.lineEnd == LineEnd::Lf) {
        text = QByteArray(utf8, size);
    } else {
        text.resize(size + (eolSize - 1) * lines + (finalEnd ? eolSize : 0));
        char *d = text.data();
        for (qsizetype i = 0; i < size; ++i) {
            const char c = utf8[i];
            if (c == '\n') {
                for (qsizetype k = 0; k < eolSize; ++k)
                    *d++ = eol[k];
            } else {
                *d++ = c;
            }
        }
        if (finalEnd)
            for (qsizetype k = 0; k < eolSize; ++k)
                *d++ = eol[k];
    }
    switch (format.encoding) {
    case TextEncoding::Windows1252: {
        QByteArray bytes;
        if (utf8ToWindows1252(text.constData(), text.size(), bytes))
            return bytes;
        format.encoding = TextEncoding::Utf8;  // nothing typed is lost
        return text;
    }
    case TextEncoding::Utf8Bom:
        return text.prepend("\xEF\xBB\xBF");
    case TextEncoding::Utf8:
        break;
    }
    return text;
}

QByteArray encodeDocumentLines(const QStringList &lines, EditorFileFormat &format)
{
    QString text = lines.join(lineEndString(format.lineEnd));
    if (format.finalLineEnd && !lines.isEmpty())
        text += lineEndString(format.lineEnd);
    if (format.encoding == TextEncoding::Windows1252) {
        const QByteArray bytes = encodeWindows1252(text);
        if (decodeWindows1252(bytes) == text)
            return bytes;
        format.encoding = TextEncoding::Utf8;
    }
    return encodeText(text, format.encoding);
}

namespace {

// Replaces the file with `bytes` through AtomicFile: the new content is
// written and synced beside the file, then the present file becomes its
// backup, and only then is the new file renamed into place. Whatever fails on the way, the file and its ".bak" keep every byte
// they had. A file that already holds exactly these bytes is not touched.
bool replaceWithBackup(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile old(path);
    if (old.exists() && old.size() == bytes.size() && old.open(QIODevice::ReadOnly)) {
        // Compared in pieces: a big file is not held twice.
        constexpr qint64 pieceSize = 1 << 20;
        bool same = true;
        for (qint64 at = 0; same && at < bytes.size(); at += pieceSize) {
            const QByteArray piece = old.read(qMin(pieceSize, bytes.size() - at));
            same = piece.size() > 0 && std::memcmp(piece.constData(), bytes.constData() + at, size_t(piece.size())) == 0;
        }
        old.close();
        if (same)
            return true;
    }
    return writeFileAtomically(path, bytes, error, backupPathFor(path));
}

} // namespace

bool saveDocumentWithBackup(const QString &path, const QStringList &lines, EditorFileFormat &format, QString *error)
{
    EditorFileFormat out = format;
    const QByteArray bytes = encodeDocumentLines(lines, out);
    if (!replaceWithBackup(path, bytes, error))
        return false;
    format = out;
    return true;
}

bool saveDocumentTextWithBackup(const QString &path, const char *utf8, qsizetype size, EditorFileFormat &format,
                                QString *error)
{
    EditorFileFormat out = format;
    const QByteArray bytes = encodeDocumentText(utf8, size, out);
    if (!replaceWithBackup(path, bytes, error))
        return false;
    format = out;
    return true;
}

QString expandTabs(const QString &text, int tabWidth)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('\t'), QString(qMax(tabWidth, 0), QLatin1Char(' ')));
    return t;
}

QStringList formatCompilerListing(const QStringList &lines)
{
    QStringList out;
    QStringList pending;
    bool code = false;
    bool source = false;
    const QString box = QStringLiteral(";XXXXXXXXXXXXXXXXXXXXXX");
    auto flush = [&] {
        out += pending;
        pending.clear();
    };
    for (const QString &raw : lines) {
        QString l = raw.trimmed();
        if (l.contains(QLatin1String("; c(")))
            continue;
        if (!l.isEmpty()) {
            if (l.startsWith(QLatin1String("l_"))) {
                flush();
                code = false;
                l = QString(18, QLatin1Char(' ')) + l;
            } else if (l.startsWith(QLatin1String("; --- proce"))) {
                break;
            } else if (l.contains(QLatin1String("EQU"))) {
                // kept as it is
            } else if (l.startsWith(QLatin1Char(';'))) {
                l = QLatin1Char(';') + l.mid(1).trimmed();
                source = l.toLower().endsWith(QLatin1String(".jal"));
            } else {
                code = true;
                const int semi = l.indexOf(QLatin1Char(';'));
                if (semi >= 0)
                    l = QString(23, QLatin1Char(' ')) + l.right(9) + QString(4, QLatin1Char(' '))
                        + l.left(semi).trimmed();
            }
        }
        if (source) {
            if (code)
                flush();
            pending.clear();
            code = false;
            out << QString() << QString() << box << l << box << QString();
            source = false;
        } else {
            pending << l;
        }
    }
    flush();
    for (int i : {3, 2, 1})
        if (i < out.size())
            out.removeAt(i);
    // The head up to the first variable; a listing without one keeps its lines.
    int firstVariable = 2;
    while (firstVariable < out.size() && !out.at(firstVariable).contains(QLatin1String("v_")))
        ++firstVariable;
    if (firstVariable < out.size())
        out.erase(out.begin() + qMin(2, int(out.size())), out.begin() + firstVariable);
    return out;
}

} // namespace zorvo
