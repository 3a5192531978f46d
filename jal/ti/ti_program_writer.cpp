/*
 * Turns a document's lines into an .8xp file on disk and passes it to a TI loader or to the
 * program associated with such files. TiProgramWriter::write runs the steps in order: tokenize
 * behind a fresh header, finish the image, write it, ask about errors, upload. A failure at any
 * step adds a log line and shows in the result's flags, so callers read the outcome from there.
 * TiLoader picks the loader and starts it.
 */
#include "jal/ti/ti_program_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "jal/ti/ti_program_file.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/path_argument.h"
#include "platform/process_runner.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace TiLoader {

namespace {
QFileInfo ownLoader(const QString &programFolder)
{
    return QFileInfo(QDir(programFolder).filePath(QStringLiteral("vti/vticommandline")));
}
} // namespace

// A loader in the program's own vti folder wins over tilem2 from the search path; the result is
// empty when neither is found.
QString find(const QString &programFolder)
{
    const QFileInfo own = ownLoader(programFolder);
    if (own.isFile() && own.isExecutable())
        return own.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("tilem2"));
}

bool start(const QString &programFolder, const QString &programFile, QString &message,
           const QStringList &ownLoaderArgs)
{
    const QString loader = find(programFolder);
    if (loader.isEmpty()) {
        message = QStringLiteral("TI loader not found: the .8xp file is in ") + programFile;
        return false;
    }
    // The program's own current folder stays as it is; the loader runs in
    // its own folder.
    QStringList args{absolutePathArgument(programFile)};
    // The extra arguments are meant for the own loader alone, so tilem2 gets just the file.
    if (loader == ownLoader(programFolder).absoluteFilePath())
        args += ownLoaderArgs;
    ProcessRunner runner;
    if (!runner.start(loader, args, QFileInfo(loader).absolutePath())) {
        message = QStringLiteral("TI loader ") + loader + QStringLiteral(" could not be started (")
                  + runner.errorString() + QStringLiteral("): the .8xp file is in ") + programFile;
        return false;
    }
    return true;
}

} // namespace TiLoader

TiProgramWriter::TiProgramWriter(const TiTokenTable &table) : m_table(table)
{
}

TiProgramWriter::Result TiProgramWriter::write(const TiWriteRequest &request)
{
    Result result;
    result.programFile = TiProgramFile::programPath(request.targetName);

    TiTokenizer tokenizer(m_table, request.explorer);
    // The tokens are appended to this header, which is why it has to be in the buffer before
    // tokenizing; its lengths stay zero until finishImage.
    tokenizer.buffer = TiProgramFile::header(request.targetName, clock());
    QStringList tokenLines = request.tokenLines;
    result.errors = tokenizer.tokenizeProgram(request.scanLines, tokenLines, false, request.documentName);
    result.log = tokenizer.log;

    QByteArray image = tokenizer.buffer;
    // Drops the second reference to the shared bytes, so finishImage can edit them without a copy.
    tokenizer.buffer.clear();
    if (!TiProgramFile::finishImage(image)) {
        // A calculator program holds at most this much; a bigger image is
        // never written half.
        result.log.append({QStringLiteral("The program is too large for a .8xp file (over %1 bytes): ")
                                   .arg(TiProgramFile::MaxImageSize)
                               + result.programFile + QStringLiteral(" was not written"),
                           2});
        return result;
    }
    QString error;
    if (!writeFileAtomically(result.programFile, image, &error)) {
        result.log.append({QStringLiteral("Cannot write ") + result.programFile + QStringLiteral(": ") + error, 2});
        return result;
    }
    // Set before the question below: answering No skips the upload, but the file stays on disk and
    // counts as written.
    result.written = true;

    if (result.errors > 0) {
        // Shows the errors before the dialog asks about them; messages added later reach the
        // caller only through the returned log.
        if (request.showLog)
            request.showLog(result.log);
        const int answer = DialogService::messageDlg(
            QStringLiteral("Errors found in the code,\nYou still want to upload the code ?"), DlgType::Warning, mbYesNo,
            request.parent);
        if (answer != mrYes)
            return result;
    }

    if (request.uploadMode == 1) {
        QString message;
        result.uploaded = TiLoader::start(programFolder.isEmpty() ? exeDir : programFolder, result.programFile, message);
        if (!result.uploaded)
            result.log.append({message, 2});
    } else {
        result.uploaded = ProcessRunner::openWithAssociatedProgram(result.programFile);
        if (!result.uploaded)
            result.log.append({QStringLiteral("No program opens ") + result.programFile, 2});
    }
    return result;
}

} // namespace zorvo
