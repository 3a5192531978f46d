/*
 * Loads and saves lists of words as text, converting between QString and the character set a
 * dictionary names. Both directions map the name with codecName and fall back to UTF-8 when Qt has
 * no such converter, so a list is read back the way it was written. Failure is reported by the
 * return value, with a message if the caller passed a place for it.
 */
#include "richtext/spelling/word_list_file.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>

namespace zorvo {

namespace {

// Turns dictionary spellings into names Qt's converters know: "ISO8859-1" becomes "ISO-8859-1",
// and "microsoft-cp1251" becomes "windows-1251". Other names pass unchanged.
QString codecName(const QString &charset)
{
    const QString upper = charset.toUpper();
    if (upper.isEmpty() || upper == QLatin1String("UTF-8"))
        return QStringLiteral("UTF-8");
    if (upper.startsWith(QLatin1String("ISO8859")))
        return QStringLiteral("ISO-8859") + upper.mid(7);
    if (upper.startsWith(QLatin1String("MICROSOFT-CP")))
        return QStringLiteral("windows-") + upper.mid(12);
    return charset;
}

} // namespace

bool readWordListFile(const QString &file, QStringList &lines, QString *error, const QString &charset)
{
    // Cleared first, so a failed read leaves an empty list and not the caller's old lines.
    lines.clear();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read ") + file;
        return false;
    }
    if (f.size() > MaxWordListBytes) {
        if (error)
            *error = QStringLiteral("The word list is too large: ") + file;
        return false;
    }
    const QByteArray bytes = f.read(MaxWordListBytes + 1);
    QStringDecoder decoder(codecName(charset).toLatin1().constData());
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    lines = text.split(lineEnd);
    // The end of the last line is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

bool writeWordListFile(const QString &file, const QStringList &lines, QString *error, const QString &charset)
{
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file for the word list");
        return false;
    }
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    QStringEncoder encoder(codecName(charset).toLatin1().constData());
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
    // The folder may not exist yet when a list is first saved.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString reason;
    if (!writeFileAtomically(file, bytes, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

} // namespace zorvo
