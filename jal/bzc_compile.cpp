/*
 * Compiles one BZC source and reports the run as log lines with a severity. runBzcCompiler picks
 * the file to compile, which is the pre-processor's output when the text asks for it, runs the
 * compiler with its output going to a log file, and builds the log from that file afterwards. A
 * program found on disk is then passed to the loader or the associated program. The compiler's
 * lines go through rewriteBzcLogLine, and parseBzcErrorLine takes the file and line out of such a
 * line; both find the fields with messageFields.
 */
#include "jal/bzc_compile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "jal/bzc_preprocessor.h"
#include "jal/ti/ti_program_writer.h"
#include "platform/path_argument.h"
#include "platform/process_runner.h"
#include "platform/small_helpers.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {

// Compiler output, assembler listings: larger files are read this far.
constexpr qint64 MaxReadSize = 16 * 1024 * 1024;

// Severities of the log lines; the 2 that parseBzcErrorLine returns for a message equals Message.
constexpr int Plain = 0;
constexpr int Heading = 1; // blue bold
constexpr int Message = 2; // red bold

// Only the last extension is replaced: "/d/a.b.bzc" with ".8xp" gives "/d/a.b.8xp".
QString withExtension(const QString &path, const QString &ext)
{
    const QFileInfo fi(path);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + ext;
}

// The lines of a file, or none when it does not exist.
QStringList fileLines(const QString &path, bool *exists = nullptr)
{
    // exists reports that the file could be opened, so a file that is present but unreadable
    // counts as absent.
    QFile f(path);
    const bool open = QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    if (!open)
        return {};
    return splitLines(decodeText(f.read(MaxReadSize)));
}

// Where the file name and the line number of a message line end: the second
// and third ":" after a drive letter, the first and second after an
// absolute path. False for any other line.
bool messageFields(const QString &line, int &pathEnd, int &numberEnd)
{
    // The search starts at 2 to pass the drive's own colon: "C:\d\p.bzc:12:text" gives 10 and 13.
    // The text between them is not checked to be a number; that is left to the callers.
    if (line.size() >= 2 && line.at(0).isLetter() && line.at(1) == QLatin1Char(':'))
        pathEnd = int(line.indexOf(QLatin1Char(':'), 2));
    else if (line.startsWith(QLatin1Char('/')))
        pathEnd = int(line.indexOf(QLatin1Char(':')));
    else
        return false;
    if (pathEnd < 0)
        return false;
    numberEnd = int(line.indexOf(QLatin1Char(':'), pathEnd + 1));
    return numberEnd >= 0;
}

// Lines of the compiler's output the log leaves out.
bool isNoise(const QString &line)
{
    // The patterns are compared with the lower-cased line, so they must be lower case themselves.
    const QString lower = line.toLower();
    return line.trimmed().isEmpty() || lower.contains(QLatin1String("copyright"))
           || lower.contains(QLatin1String("succesfully loaded")) || lower.startsWith(QLatin1String("using"));
}

} // namespace

QString bzcCompilerPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("BZC/BZC"));
}

// With a lineOffset of 3, "/d/p.pre:15:text" about the pre-processed file becomes "/d/p.bzc:
// 12:text". Paths are compared as text, ignoring case, so sourceFile and preprocessedFile must be
// spelled as the compiler prints them.
QString rewriteBzcLogLine(const QString &line, const QString &sourceFile, const QString &preprocessedFile,
                          int lineOffset, bool &isMessage)
{
    int pathEnd = -1, numberEnd = -1;
    isMessage = messageFields(line, pathEnd, numberEnd);
    if (!isMessage)
        return line;
    QString path = line.left(pathEnd);
    const bool preprocessed =
        !preprocessedFile.isEmpty() && path.compare(preprocessedFile, Qt::CaseInsensitive) == 0;
    // A message about another file, such as an include, keeps its path and number but still counts
    // as a message.
    if (!preprocessed && path.compare(sourceFile, Qt::CaseInsensitive) != 0)
        return line;
    // The message is shown at the source the user edits.
    if (preprocessed)
        path = sourceFile;
    QString number = line.mid(pathEnd + 1, numberEnd - pathEnd - 1);
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (ok && n > 0)
        number = QLatin1Char(' ') + QString::number(n - lineOffset);
    return path + QLatin1Char(':') + number + line.mid(numberEnd);
}

void parseBzcErrorLine(const QString &line, QString &fileName, int &lineNr, int &severity)
{
    int pathEnd = -1, numberEnd = -1;
    if (!messageFields(line, pathEnd, numberEnd)) {
        fileName.clear();
        lineNr = -1;
        severity = 0;
        return;
    }
    fileName = line.left(pathEnd);
    bool ok = false;
    // trimmed() removes the blank that rewriteBzcLogLine puts before the number. A message without
    // a readable number keeps its file and severity, with -1 as its line.
    lineNr = line.mid(pathEnd + 1, numberEnd - pathEnd - 1).trimmed().toInt(&ok);
    if (!ok)
        lineNr = -1;
    severity = 2;
}

BzcCompileResult runBzcCompiler(const BzcCompileRequest &request, ProcessRunner &runner,
                                const std::function<void(const QString &)> &progress)
{
    BzcCompileResult result;
    auto add = [&result](const QString &text, int severity) { result.log.append({text, severity}); };
    auto show = [&progress](const QString &text) {
        if (progress)
            progress(text);
    };

    // 1. The JAL-style dialect goes through the pre-processor first.
    int lineOffset = 0;
    QString compiled = request.sourceFile;
    QString preprocessedFile;
    // The marker is looked for in the editor's text, but the compiler is given a file name, so the
    // text must have been saved before.
    if (request.text.toLower().contains(QLatin1String("#jal_processor"))) {
        show(QStringLiteral("JAL pre-processor started"));
        BzcPreprocessor pre(request.programDir);
        const bool ok = pre.run(request.sourceFile, lineOffset);
        for (const BzcMessage &m : pre.messages())
            add(m.text, Message);
        if (ok) {
            preprocessedFile = BzcPreprocessor::outputPath(request.sourceFile);
            compiled = preprocessedFile;
        } else {
            // The compile goes on with the source itself.
            add(QStringLiteral("Zorvo ERROR: ") + pre.errorString(), Message);
            // run may have set an offset before it failed; line numbers now refer to the source
            // itself.
            lineOffset = 0;
        }
        show(QStringLiteral("JAL pre-processor ready"));
    }

    // 2. No stale program or output may be taken for this compile's.
    const QString compiler = bzcCompilerPath(request.programDir);
    const QString compilerDir = QFileInfo(compiler).absolutePath();
    const QString logFile = addTrailingSeparator(request.logDir) + QStringLiteral("temp.log");
    result.programFile = withExtension(request.sourceFile, QStringLiteral(".8xp"));
    // programMade rests only on this file's existence, so one left from an earlier compile would
    // be uploaded as the new program. An old log would likewise be shown when the compiler is
    // missing.
    QFile::remove(result.programFile);
    QFile::remove(logFile);

    // These lines only picture the command for the progress window; the run below hands over a
    // list of arguments and an output file.
    show(QStringLiteral("cd \"") + compilerDir + QLatin1Char('"'));
    show(QStringLiteral("BZC -v \"") + compiled + QStringLiteral("\" >") + logFile + QStringLiteral(" 2>&1"));

    // 3. The compiler, in its own folder, its output into "temp.log".
    const QFileInfo compilerInfo(compiler);
    RunResult run;
    if (!compilerInfo.isFile() || !compilerInfo.isExecutable()) {
        // A missing compiler does not end the function: the log sections are still built, and the
        // reason is put on top at the end.
        result.compilerMissing = true;
    } else {
        show(QStringLiteral("Compiling ..."));
        RunOptions options;
        options.workDir = compilerDir;
        options.timeoutMs = request.timeoutMs;
        options.cancel = request.cancel;
        options.outputFile = logFile;
        options.excludeUserInput = !request.inputToModalWindow;
        // The compiler runs in its own folder: the source goes by its absolute name.
        run = runner.runAndWait(compiler, {QStringLiteral("-v"), absolutePathArgument(compiled)}, options);
        result.timedOut = run.timedOut;
        result.cancelled = run.cancelled;
    }

    // 4. The log's sections.
    add(QStringLiteral("**** Compiler Results V0.1 ****"), Heading);
    for (const QString &line : fileLines(logFile)) {
        if (isNoise(line))
            continue;
        bool message = false;
        const QString shown = rewriteBzcLogLine(line, request.sourceFile, preprocessedFile, lineOffset, message);
        add(shown, message ? Message : Plain);
    }
    // run keeps its defaults when the compiler is missing, so that case is ruled out first. At
    // most one of the three reasons is logged.
    if (!result.compilerMissing && !run.started)
        add(QStringLiteral("Could not start the BZC compiler: ") + run.errorString, Message);
    else if (run.timedOut)
        add(QStringLiteral("The compiler did not finish in time and was stopped."), Message);
    else if (run.cancelled)
        add(QStringLiteral("The compile was stopped by the user."), Message);

    if (!preprocessedFile.isEmpty()) {
        add(QString(), Plain);
        add(QStringLiteral("**** PreProcessor Output ****"), Heading);
        for (const QString &line : fileLines(preprocessedFile))
            if (!line.trimmed().isEmpty())
                add(line, Plain);
        add(QString(), Plain);
    }

    bool asmExists = false;
    const QStringList asmLines = fileLines(withExtension(request.sourceFile, QStringLiteral(".asm")), &asmExists);
    if (asmExists) {
        add(QString(), Plain);
        add(QStringLiteral("**** Assembler Output ****"), Heading);
        for (const QString &line : asmLines)
            if (!line.contains(QLatin1String(".equ")))
                add(line, Plain);
    }

    // 5. The program, when one was made, goes to the calculator.
    result.programMade = QFileInfo(result.programFile).isFile();
    if (result.programMade) {
        show(QStringLiteral("Uploading ..."));
        if (request.uploadMode == 1) {
            QString message;
            result.uploaded = TiLoader::start(request.programDir, result.programFile, message, {QStringLiteral("BZC")});
            if (!result.uploaded)
                add(message, Message);
        } else {
            result.uploaded = ProcessRunner::openWithAssociatedProgram(result.programFile);
            if (!result.uploaded)
                add(QStringLiteral("No program opens ") + result.programFile, Message);
        }
    } else {
        // Prepending puts the cause above the sections; the missing compiler is prepended second
        // and so stands first.
        result.log.prepend({QStringLiteral("Compile Error, no 8xp file created"), Message});
        if (result.compilerMissing)
            result.log.prepend({QStringLiteral("BZC compiler not found: ") + compiler, Message});
    }
    return result;
}

} // namespace zorvo
