#include "editor/export/source_packer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/small_helpers.h"
#include "shell/encryption/seven_zip_crypt.h"

namespace zorvo {

namespace {

QString withoutExtension(const QString &path)
{
    const QFileInfo fi(path);
    const QString folder = fi.path() + QLatin1Char('/');
    return folder + (fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName());
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

QStringList SourcePacker::packList(const QStringList &names, const QString &mainPath, const QString &libPath)
{
    QStringList files;
    if (names.isEmpty())
        return files;
    const QString &first = names.front();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        if ((i > 0 && name == first) || name.isEmpty())
            continue;
        QString found;
        if (const QString inMain = pathInFolder(mainPath, name); isFile(inMain))
            found = inMain;
        else if (const QString inLib = pathInFolder(libPath, name); isFile(inLib))
            found = inLib;
        if (!found.isEmpty() && !files.contains(found))
            files << found;
    }
    const QString asmFile = withoutExtension(pathInFolder(mainPath, first)) + QStringLiteral(".asm");
    if (!mainPath.isEmpty() && isFile(asmFile) && !files.contains(asmFile))
        files << asmFile;
    return files;
}

QString SourcePacker::listFileFor(const QString &program)
{
    return withoutExtension(program) + QStringLiteral("_temp_zip_list.txt");
}

QString SourcePacker::archiveFor(const QString &program)
{
    return withoutExtension(program) + QStringLiteral(".zip");
}

SourcePacker::SourcePacker(QString programSetting)
    : m_programSetting(std::move(programSetting))
{
}

PackOutcome SourcePacker::pack(const QString &program, const QStringList &files)
{
    PackOutcome o;
    o.archive = archiveFor(program);
    const QString sevenZip = SevenZipCrypt::resolveProgram(m_programSetting);
    if (sevenZip.isEmpty()) {
        o.status = PackOutcome::ProgramMissing;
        return o;
    }

    const QString listFile = listFileFor(program);
    QByteArray lines;
    for (const QString &f : files)
        lines += QFileInfo(f).absoluteFilePath().toUtf8() + '\n';
    QString error;
    if (!writeFileAtomically(listFile, lines, &error)) {
        o.status = PackOutcome::ListNotWritten;
        o.detail = listFile + QStringLiteral(": ") + error;
        return o;
    }

    // 7-Zip writes into a folder of its own beside the archive, so that the
    // finished archive replaces the old one in a single rename.
    const QString folder = QFileInfo(o.archive).absolutePath();
    QTemporaryDir work(folder + QStringLiteral("/.zip-packing-XXXXXX"));
    if (!work.isValid()) {
        o.detail = QStringLiteral("Cannot write in ") + folder + QStringLiteral(": ") + work.errorString();
        return o;
    }
    const QString temporary = work.filePath(QFileInfo(o.archive).fileName());
    // Switches first; the archive and the list go by absolute names, which
    // 7-Zip never reads as switches ("--" would stop it reading "@" as a
    // list). "-spd": a "*" or "?" in a listed name is part of the name.
    const QStringList args = {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-spd"),
                              QFileInfo(temporary).absoluteFilePath(),
                              QLatin1Char('@') + QFileInfo(listFile).absoluteFilePath()};
    RunOptions options;
    options.workDir = folder;
    options.timeoutMs = m_timeoutMs;
    // No terminal to ask on: a 7-Zip that would ask reads the empty input and stops.
    options.newSession = true;
    const RunResult r = m_runner ? m_runner(sevenZip, args, options) : ProcessRunner().runAndWait(sevenZip, args, options);
    if (r.cancelled) {
        o.status = PackOutcome::Cancelled;
        return o;
    }
    if (r.timedOut) {
        o.status = PackOutcome::TimedOut;
        o.detail = QStringLiteral("7-Zip did not finish in time and was stopped");
        return o;
    }
    if (!r.started) {
        o.detail = r.errorString;
        return o;
    }
    if (!r.ok() || !QFileInfo(temporary).isFile()) {
        o.detail = SevenZipCrypt::lastErrorLine(r.output);
        if (o.detail.isEmpty())
            o.detail = QStringLiteral("7-Zip ended with exit code %1").arg(r.exitCode);
        return o;
    }
    std::error_code ec;
    std::filesystem::rename(temporary.toStdString(), o.archive.toStdString(), ec);
    if (ec) {
        o.detail = QStringLiteral("Cannot replace ") + o.archive + QStringLiteral(": ")
                   + QString::fromStdString(ec.message());
        return o;
    }
    o.status = PackOutcome::Ok;
    return o;
}

} // namespace zorvo
