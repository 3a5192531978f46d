/*
 * Reads upload scripts as text and builds the argument list of the program that runs them. The
 * scanners take the script line by line, trim each line and mostly leave the splitting to words(),
 * which follows lftp's quoting rules; the folder list and the password checks then judge the
 * resulting words. Lines that start with "synchronize" are the exception when folders are listed,
 * being split at spaces alone. Nothing is run here and no state is kept between calls: arguments()
 * only fills in the script's name, passing it through lftpQuoted() where lftp will parse it a
 * second time.
 */
#include "richtext/website/upload_script.h"

#include "platform/text_codec.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace zorvo {

namespace UploadScript {

namespace {

// Options of lftp's mirror that take the next word as their value.
bool takesValue(const QString &option)
{
    // Only the two-word form matters here: in "-x tmp" the word tmp must be skipped, or
    // firstFolder would take it for the folder. The joined form "--exclude=tmp" is a single word
    // with a leading dash and needs no entry.
    static const QStringList shortOptions{QStringLiteral("-N"), QStringLiteral("-i"), QStringLiteral("-x"),
                                          QStringLiteral("-I"), QStringLiteral("-X"), QStringLiteral("-f"),
                                          QStringLiteral("-F"), QStringLiteral("-O")};
    static const QStringList longOptions{
        QStringLiteral("--newer-than"), QStringLiteral("--older-than"), QStringLiteral("--size-range"),
        QStringLiteral("--include"), QStringLiteral("--exclude"), QStringLiteral("--include-glob"),
        QStringLiteral("--exclude-glob"), QStringLiteral("--include-rx-from"), QStringLiteral("--exclude-rx-from"),
        QStringLiteral("--include-glob-from"), QStringLiteral("--exclude-glob-from"), QStringLiteral("--file"),
        QStringLiteral("--directory"), QStringLiteral("--target-directory"), QStringLiteral("--log"),
        QStringLiteral("--script"), QStringLiteral("--on-change"), QStringLiteral("--recursion"),
        QStringLiteral("--loop"), QStringLiteral("--max-errors")};
    return shortOptions.contains(option) || longOptions.contains(option);
}

bool isReverse(const QStringList &w)
{
    // Starts at 1 to pass over the command word. Short options may be bundled, so a capital R
    // anywhere in a single-dash word counts, as in "-R" or "-eR".
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString &o = w.at(i);
        if (o == QLatin1String("--reverse"))
            return true;
        if (o.startsWith(QLatin1Char('-')) && !o.startsWith(QLatin1String("--")) && o.contains(QLatin1Char('R')))
            return true;
    }
    return false;
}

// The first word after mirror's options.
QString firstFolder(const QStringList &w)
{
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString &o = w.at(i);
        // After a lone "--" the next word is the folder even if it starts with a dash. With
        // nothing behind it the result is empty, which localFolders drops.
        if (o == QLatin1String("--"))
            return i + 1 < w.size() ? w.at(i + 1) : QString();
        if (!o.startsWith(QLatin1Char('-')) || o == QLatin1String("-"))
            return o;
        // For "mirror -R -x tmp /home/me/site" the loop passes -R, then -x together with tmp, and
        // returns /home/me/site.
        if (takesValue(o))
            ++i;
        else if ((o == QLatin1String("-P") || o == QLatin1String("--parallel")) && i + 1 < w.size()
                 && !w.at(i + 1).isEmpty() && w.at(i + 1).front().isDigit())
            ++i; // "-P 5": the number of parallel transfers
    }
    return {};
}

// A word of lftp's command language that reads back as `text`: in double
// quotes, with '"' and a backslash escaped; plain when nothing in it is
// special to lftp.
QString lftpQuoted(const QString &text)
{
    static const QString special = QStringLiteral(" \t;&|\"'\\#!<>$`");
    // An empty text needs the quotes too: without them it would vanish from the command instead of
    // reading back as an empty word.
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        if (special.contains(c))
            plain = false;
    if (plain)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QStringList scriptLines(const QString &script)
{
    QStringList lines = splitLines(script);
    // Shorter lists must not reach resize, which would pad them with empty lines up to MaxLines.
    if (lines.size() > MaxLines)
        lines.resize(MaxLines);
    return lines;
}

} // namespace

QStringList words(const QString &line)
{
    QStringList result;
    QString word;
    // Kept apart from "word is empty", so that a pair of quotes with nothing inside still yields a
    // word. A null quote means the scan is outside quotes.
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            // A closing quote does not end the word: my" "site gives the single word "my site".
            // Inside single quotes a backslash is an ordinary character.
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < line.size())
                word += line.at(++i);
            else
                word += c;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                result.append(word);
            word.clear();
            inWord = false;
            if (result.size() >= MaxTokens)
                return result;
            continue;
        }
        // Only where a word would begin, so page#top stays whole.
        if (!inWord && c == QLatin1Char('#'))
            break;
        if (c == QLatin1Char(';'))
            break;
        inWord = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (c == QLatin1Char('\\') && i + 1 < line.size())
            word += line.at(++i);
        else
            word += c;
    }
    // Adds the word still open at the end of the line or at the ";" that left the loop, even if
    // its closing quote never came.
    if (inWord && result.size() < MaxTokens)
        result.append(word);
    return result;
}

QStringList localFolders(const QString &script)
{
    QStringList folders;
    for (const QString &line : scriptLines(script)) {
        const QString trimmed = line.trimmed();
        QString folder;
        if (trimmed.startsWith(QLatin1String("synchronize"), Qt::CaseInsensitive)) {
            // Blank-separated fields, as written (Windows paths keep their backslashes).
            const QStringList w = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // "synchronize remote C:\site /www" gives C:\site; words() would have swallowed the
            // backslash.
            if (w.size() >= 3)
                folder = w.at(2);
        } else if (trimmed.startsWith(QLatin1String("mirror"))) {
            const QStringList w = words(trimmed);
            // The prefix test also lets "mirrors" through, hence the comparison of the whole word.
            // Without the reverse option mirror downloads, so its folder is not one that is sent.
            if (!w.isEmpty() && w.first() == QLatin1String("mirror") && isReverse(w))
                folder = firstFolder(w);
        }
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

bool holdsClearPassword(const QString &script)
{
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^/@\\s:]+:[^/@\\s]+@"));
    for (const QString &line : scriptLines(script)) {
        const QStringList w = words(line.trimmed());
        if (w.isEmpty())
            continue;
        for (qsizetype i = 0; i < w.size(); ++i) {
            const QString &word = w.at(i);
            if (address.match(word).hasMatch())
                return true;
            if (word == QLatin1String("--password") || word.startsWith(QLatin1String("--password=")))
                return true;
            // "-u joe,pw" counts; "-u joe" only names the user.
            if ((word == QLatin1String("-u") || word == QLatin1String("--user")) && i + 1 < w.size()
                && w.at(i + 1).contains(QLatin1Char(',')))
                return true;
        }
        if (w.first() == QLatin1String("user") && w.size() >= 3)
            return true;
    }
    return false;
}

bool usesEnvironmentPassword(const QString &script)
{
    // Compares whole words, so the option inside a "#" comment does not count.
    for (const QString &line : scriptLines(script))
        if (words(line.trimmed()).contains(QLatin1String("--env-password")))
            return true;
    return false;
}

bool nameFitsCommandText(const QString &scriptFile)
{
    return !scriptFile.contains(QLatin1Char('\n')) && !scriptFile.contains(QLatin1Char('\r'));
}

QStringList arguments(const QString &parameters, const QString &scriptFile)
{
    // An absolute name cannot pass for an option of the upload program.
    const QString file = QFileInfo(scriptFile).isAbsolute() || scriptFile.isEmpty()
                             ? scriptFile
                             : QFileInfo(scriptFile).absoluteFilePath();
    QStringList args = QProcess::splitCommand(parameters);
    for (qsizetype i = 0; i < args.size(); ++i) {
        // After lftp's "-c" / "-e" the word is a command line of lftp's own:
        // there the name goes in double quotes, so that a ";" or a blank in
        // it cannot start another command.
        const bool commandText = i > 0 && (args.at(i - 1) == QLatin1String("-c") || args.at(i - 1) == QLatin1String("-e"));
        // With -c "source %s; quit" and /up/my site.txt the second argument becomes source "/up/my
        // site.txt"; quit. After "-f" the name goes in bare, because quotes would become part of
        // the file name there.
        args[i].replace(QLatin1String("%s"), commandText ? lftpQuoted(file) : file, Qt::CaseInsensitive);
    }
    return args;
}

QString logFileFor(const QString &scriptFile)
{
    return scriptFile + QStringLiteral(".log");
}

} // namespace UploadScript

} // namespace zorvo
