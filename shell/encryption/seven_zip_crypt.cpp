/*
 * Turns a plain file into an encrypted 7-Zip archive in the same folder, and back, by starting an
 * outside program and judging how it ended. Both directions settle the names, find the program and
 * then go through run, which feeds the password and returns a RunResult; failureDetail turns a bad
 * result into text. Output grows under a temporary name or folder and is renamed into place only
 * after the program has succeeded. Between calls the class keeps only the program setting and the
 * optional runner.
 */
#include "shell/encryption/seven_zip_crypt.h"

#include "platform/atomic_file.h"
#include "shell/encryption/archive_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorvo {

namespace {

// 7-Zip's exit code for a data error, which an encrypted archive gives for a
// wrong password.
constexpr int SevenZipDataError = 2;

// Only the end of the program's output is searched for its error line.
constexpr qsizetype MaxErrorScan = 64 * 1024;

// A fresh hidden name in `folder` for an archive being written.
QString temporaryArchiveName(const QString &folder, const QString &archiveName)
{
    // Draws random numbers until the name is unused. The number is padded to eight hex digits:
    // folder "/d", archive "a.7z" and number 0x1f2e give "/d/.a.7z.00001f2e.tmp". The archive's
    // own folder is used because std::rename can't move a file to another file system.
    for (;;) {
        const QString name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(folder, archiveName)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Different sizes settle the answer without reading. A file that can't be opened counts as
// different, so decrypt sets it aside instead of taking it for a copy.
bool sameContents(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        const QByteArray y = fb.read(chunk);
        // An empty block before the end of the file means a failed read. Two empty blocks are
        // equal, but fa.atEnd() is then false, so the files count as different.
        if (x != y || x.isEmpty())
            return x == y && fa.atEnd();
    }
    return fb.atEnd();
}

// A program that never started has no output to search, so that case comes first. The exit code is
// the last resort, for output without any text.
QString failureDetail(const RunResult &r)
{
    if (!r.started)
        return r.errorString;
    if (r.crashed)
        return QStringLiteral("7-Zip ended abnormally");
    const QString line = SevenZipCrypt::lastErrorLine(r.output);
    if (!line.isEmpty())
        return line;
    return QStringLiteral("7-Zip ended with exit code %1").arg(r.exitCode);
}

SevenZipOutcome outcome(SevenZipOutcome::Status status, const QString &detail = {})
{
    SevenZipOutcome o;
    o.status = status;
    o.detail = detail;
    return o;
}

} // namespace

// The setting is kept as given and resolved in each encrypt or decrypt, so a program installed
// later is found without a new object.
SevenZipCrypt::SevenZipCrypt(QString programSetting)
    : m_programSetting(std::move(programSetting))
{
}

QString SevenZipCrypt::resolveProgram(const QString &programSetting)
{
    const QString setting = programSetting.trimmed();
    if (setting.isEmpty()) {
        for (const char *name : {"7zz", "7z"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    // A slash marks a path, which must name an executable file; a bare "7zz" is looked up on PATH.
    // A relative "bin/7zz" comes back absolute, so it still holds when the program runs in another
    // working directory.
    if (setting.contains(QLatin1Char('/'))) {
        const QFileInfo fi(setting);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(setting);
}

QString SevenZipCrypt::lastErrorLine(const QByteArray &output)
{
    const QString text = QString::fromLocal8Bit(output.right(MaxErrorScan));
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    QString lastError, lastWarning, last;
    // For the lines "WARNING: a", "ERROR: b" and "done", the ERROR line is returned although
    // "done" came last. The match is case-sensitive, so "Errors: 1" counts as an ordinary line.
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        last = line;
        if (line.contains(QLatin1String("ERROR")))
            lastError = line;
        else if (line.contains(QLatin1String("WARNING")))
            lastWarning = line;
    }
    if (!lastError.isEmpty())
        return lastError;
    return lastWarning.isEmpty() ? last : lastWarning;
}

QString SevenZipCrypt::freeKeepName(const QString &path)
{
    const QFileInfo fi(path);
    const QString folder = fi.absolutePath() + QLatin1Char('/');
    // Only the last suffix goes behind the number: "notes.v2.txt" gives "notes.v2.kept1.txt", or
    // "notes.v2.kept2.txt" if that is taken, and "notes" gives "notes.kept1".
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = folder + base + QStringLiteral(".kept%1").arg(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

RunResult SevenZipCrypt::run(const QString &program, const QStringList &args, const QString &workDir,
                             const QString &password)
{
    RunOptions options;
    options.workDir = workDir;
    // The newline ends the line the program reads, as the Enter key would. Encrypting and
    // decrypting both pass through here, so the same password gives the same UTF-8 bytes.
    options.input = password.toUtf8() + '\n';
    options.newSession = true;
    // A runner from setRunner takes over the whole wait. It must pass on options.input, or the
    // program gets no password.
    if (m_runner)
        return m_runner(program, args, options);
    ProcessRunner runner;
    return runner.runAndWait(program, args, options);
}

SevenZipOutcome SevenZipCrypt::encrypt(const QString &file, const QString &password)
{
    if (isSevenZipArchive(file))
        return outcome(SevenZipOutcome::DoubleEncrypt);
    const QFileInfo plain(file);
    const QString folder = plain.absolutePath();
    const QString archive = folder + QLatin1Char('/') + encryptedArchiveName(plain.fileName());

    const QString program = resolveProgram(m_programSetting);
    if (program.isEmpty())
        return outcome(SevenZipOutcome::ProgramMissing);
    if (!plain.isFile())
        return outcome(SevenZipOutcome::Failed, QStringLiteral("The file doesn't exist: ") + plain.absoluteFilePath());

    // The new archive is written under a temporary name and tested with the
    // same password before anything the user has is touched. "a" onto an
    // existing archive would add to it; the rename replaces it whole.
    const QString temporary = temporaryArchiveName(folder, QFileInfo(archive).fileName());
    // Failures from here up to the rename leave through this, so no half-written archive stays
    // behind. Removing a file that was never created does no harm.
    auto giveUp = [&](SevenZipOutcome::Status status, const QString &detail) {
        QFile::remove(temporary);
        return outcome(status, detail);
    };
    // -spd turns off wildcard matching, so a file really named "a*.txt" is taken literally.
    const QStringList common{QStringLiteral("-bd"), QStringLiteral("-spd")};
    // -p without a value makes 7-Zip ask for the password, which run supplies. -sse makes it stop
    // when the input file can't be opened.
    RunResult r = run(program,
                      QStringList{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-p"), QStringLiteral("-sse")}
                          + common + QStringList{QStringLiteral("--"), temporary, plain.absoluteFilePath()},
                      folder, password);
    if (r.cancelled)
        return giveUp(SevenZipOutcome::Cancelled, {});
    if (!r.ok())
        return giveUp(SevenZipOutcome::Failed, failureDetail(r));
    // The test reads the archive back while the plain file still exists, so a bad archive costs
    // nothing.
    r = run(program, QStringList{QStringLiteral("t")} + common + QStringList{QStringLiteral("--"), temporary}, folder,
            password);
    if (r.cancelled)
        return giveUp(SevenZipOutcome::Cancelled, {});
    if (!r.ok())
        return giveUp(SevenZipOutcome::Failed, failureDetail(r));
    if (!QFileInfo(temporary).isFile())
        return giveUp(SevenZipOutcome::Failed, QStringLiteral("7-Zip wrote no archive"));

    // rename(2) replaces an existing archive in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(archive).constData()) != 0)
        return giveUp(SevenZipOutcome::Failed, QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ")
                                                   + archive);

    // Only now, with the tested archive in place, may the plain file go. Deleting it before the
    // rename could leave neither file.
    QFile::remove(plain.absoluteFilePath());
    const QString backup = backupPathFor(plain.absoluteFilePath());
    if (QFileInfo(backup).isFile())
        QFile::remove(backup);
    SevenZipOutcome o = outcome(SevenZipOutcome::Ok);
    o.path = archive;
    return o;
}

SevenZipOutcome SevenZipCrypt::decrypt(const QString &archive, const QString &password)
{
    const QFileInfo ai(archive);
    const QString formed = plainNameOfArchive(ai.fileName());
    if (formed.isEmpty())
        return outcome(SevenZipOutcome::NoPlainName);
    const QString program = resolveProgram(m_programSetting);
    if (program.isEmpty())
        return outcome(SevenZipOutcome::ProgramMissing);
    if (!ai.isFile())
        return outcome(SevenZipOutcome::Failed, QStringLiteral("The archive doesn't exist: ") + ai.absoluteFilePath());
    const QString folder = ai.absolutePath();

    // Extracted beside the archive (same file system, so the result moves in
    // with a rename), but into a folder of its own so nothing is overwritten.
    QTemporaryDir temporary(folder + QStringLiteral("/.zorvo-decrypt-XXXXXX"));
    // The folder and its contents are deleted when this object goes out of scope, so each return
    // below also clears what was extracted.
    if (!temporary.isValid())
        return outcome(SevenZipOutcome::Failed,
                       QStringLiteral("Can't create a temporary folder in ") + folder + QStringLiteral(": ")
                           + temporary.errorString());
    // "e" drops stored folders, so files land directly in the temporary folder, where the listing
    // below looks. -y answers questions, as nobody is there to reply.
    const RunResult r = run(program,
                            {QStringLiteral("e"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-spd"),
                             QStringLiteral("-o") + temporary.path(), QStringLiteral("--"), ai.absoluteFilePath()},
                            folder, password);
    if (r.cancelled)
        return outcome(SevenZipOutcome::Cancelled);
    // Stands before the general check so that this case gets its own status. The exit code means
    // something only if the program started and ended normally.
    if (r.started && r.finished && !r.crashed && r.exitCode == SevenZipDataError)
        return outcome(SevenZipOutcome::WrongPassword, failureDetail(r));
    if (!r.ok())
        return outcome(SevenZipOutcome::Failed, failureDetail(r));

    // An archive of one file gives that file under its stored name (the
    // formed name can't bring back the dots the archive name lost); of
    // several, the one of the formed name.
    const QFileInfoList extracted =
        QDir(temporary.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString chosen;
    // With "a.txt" and "b.txt" extracted and the formed name "b.txt", "b.txt" is chosen. If no
    // name matches, or nothing was extracted, chosen stays empty and decryption fails.
    if (extracted.size() == 1)
        chosen = extracted.first().fileName();
    else
        for (const QFileInfo &f : extracted)
            if (f.fileName() == formed)
                chosen = formed;
    if (chosen.isEmpty())
        return outcome(SevenZipOutcome::Failed, QStringLiteral("The archive doesn't hold ") + formed);

    const QString source = temporary.path() + QLatin1Char('/') + chosen;
    const QString target = folder + QLatin1Char('/') + chosen;
    SevenZipOutcome o = outcome(SevenZipOutcome::Ok);
    o.path = target;
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well: the
    // name is taken either way.
    if (existing.exists() || existing.isSymLink()) {
        // A plain file left beside the archive (a crash while it was open)
        // may hold the newest edits: it is never overwritten.
        if (existing.isFile() && sameContents(target, source))
            return o;
        const QString keep = freeKeepName(target);
        if (!QFile::rename(target, keep))
            return outcome(SevenZipOutcome::Failed, QStringLiteral("Can't move aside ") + target);
        o.keptAs = keep;
    }
    // QFile::rename doesn't replace an existing file, so the target name had to be freed first. If
    // the move fails, the file set aside is given its old name again.
    if (!QFile::rename(source, target)) {
        if (!o.keptAs.isEmpty())
            QFile::rename(o.keptAs, target);
        return outcome(SevenZipOutcome::Failed, QStringLiteral("Can't write ") + target);
    }
    return o;
}

} // namespace zorvo
