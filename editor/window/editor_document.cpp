#include "editor/window/editor_document.h"

#include <QFile>
#include <QFileInfo>

int KindForExtension(const QString &ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("jal"))
        return 4;
    if (e == QLatin1String("asm"))
        return 53;
    if (e == QLatin1String("m"))
        return 52;
    if (e == QLatin1String("py"))
        return 27;
    if (e == QLatin1String("txt"))
        return 2;
    return 0;
}

QString BackupFileName(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1)
        return path.left(dot) + QStringLiteral(".bak");
    return path + QStringLiteral(".bak");
}

bool ReadDocumentLines(const QString &path, QStringList &lines, EditorFileFormat &format, QString *error)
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

QByteArray EncodeDocumentLines(const QStringList &lines, EditorFileFormat &format)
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

bool SaveDocumentWithBackup(const QString &path, const QStringList &lines, EditorFileFormat &format, QString *error,
                            bool backup)
{
    EditorFileFormat out = format;
    const QByteArray bytes = EncodeDocumentLines(lines, out);
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            if (error)
                *error = old.errorString();
            return false;
        }
        const QByteArray previous = old.readAll();
        old.close();
        if (previous == bytes) {
            format = out;
            return true;
        }
        if (backup && !writeBytesToFile(BackupFileName(path), previous, error))
            return false;
    }
    if (!writeBytesToFile(path, bytes, error))
        return false;
    format = out;
    return true;
}

QString ExpandTabs(const QString &text, int tabWidth)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('\t'), QString(qMax(tabWidth, 0), QLatin1Char(' ')));
    return t;
}

QStringList FormatCompilerListing(const QStringList &lines)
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
