/*
 * Runs an outside JAL compiler and turns its raw log into lines with a severity. A compile first
 * checks that the compiler exists, then rescans the code tree, builds the arguments, runs the
 * process with its output going to the log file, and reads that file back. The log passes through
 * parseCompilerMessage line by line, and filterCompilerLog decides what is kept. Success needs
 * both a good process result and a log without error lines.
 */
#include "jal/compile/jal_compile_driver.h"

#include "platform/path_argument.h"
#include "platform/process_runner.h"
#include "platform/small_helpers.h"
#include "platform/text_codec.h"
#include "shell/data/shared_services.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zorvo {

namespace {
QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root folder "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// For the shown command line only; the process receives the unquoted arguments, so embedded quotes
// are not escaped here.
QString quoteForDisplay(const QString &arg)
{
    return arg.contains(' ') || arg.isEmpty() ? "\"" + arg + "\"" : arg;
}
} // namespace

QString missingCompilerText(const QString &path, int setNumber, int mode)
{
    // The code editor's Settings menu item for JAL documents, its page and the
    // field of the compiler set.
    const QString page = QStringLiteral("Settings / JAL Settings / Compiler / ");
    if (setNumber < 1 || setNumber > 4) {
        const QString key = mode == 2 ? QStringLiteral("Shift-F9") : QStringLiteral("F9");
        return "Cann't find JAL:\n(no compiler set is chosen for " + key + ")\nChoose a set through:\n" + page + key;
    }
    const QString set = QStringLiteral("set %1").arg(setNumber);
    const QString looked = path.isEmpty() ? "(no compiler is set in " + set + ")" : path;
    return "Cann't find JAL:\n" + looked + "\nChange the path through:\n" + page + set
           + " / Compiler (including full path)";
}

// Takes the line in and gives it back trimmed, even when nothing is recognised in it. For example
// "main.jal:12: warning: x" gives line number 12, severity 1 and the file's full path, while the
// text keeps the short name.
void parseCompilerMessage(QString &line, QString &fileName, int &lineNr, int &severity, const JalPaths &paths)
{
    fileName.clear();
    lineNr = -1;
    severity = 0;
    line = line.trimmed();

    int sep = line.indexOf(':');
    if (sep == 1) // a drive letter in a log written on Windows
        sep = line.indexOf(':', 2);
    // Lines holding this sequence are treated as plain text, whatever colons they contain.
    if (line.contains("]:{"))
        sep = -1;
    if (sep < 0)
        return;
    QString file = line.left(sep).trimmed();
    if (!file.contains('/') && !file.contains('\\') && !file.contains(':')) {
        const QString inMain = addTrailingSeparator(paths.mainPath) + file;
        file = QFileInfo::exists(inMain) ? inMain : addTrailingSeparator(paths.libPath) + file;
    }
    fileName = file;
    const QString rest = line.mid(sep + 1);
    const int second = rest.indexOf(':');
    // With a single colon the file name stays set, but the line number remains -1 and the severity
    // 0.
    if (second < 0)
        return;
    QString shortName = file;
    const int slash = std::max(shortName.lastIndexOf('/'), shortName.lastIndexOf('\\'));
    if (slash >= 0)
        shortName = shortName.mid(slash + 1);
    line = shortName + ":" + rest;
    bool ok = false;
    const int n = rest.left(second).trimmed().toInt(&ok);
    // Text between the colons that is no number leaves the line plain, though it was already
    // rewritten with the short name.
    lineNr = ok ? n : -1;
    if (lineNr > 0)
        severity = line.contains("warning") ? 1 : 2;
}

void parseCompilerMessage(QString &line, QString &fileName, int &lineNr, int &severity)
{
    parseCompilerMessage(line, fileName, lineNr, severity, JalPaths{jalMainPath, jalLibPath});
}

QList<CompilerLogLine> filterCompilerLog(const QStringList &lines, const JalPaths &paths, bool &errors)
{
    QList<CompilerLogLine> out;
    QString previous;
    bool first = true;
    int lastColoured = -1;
    errors = false;
    for (const QString &raw : lines) {
        CompilerLogLine l;
        l.text = raw;
        parseCompilerMessage(l.text, l.fileName, l.lineNr, l.severity, paths);
        // Compared after parsing, so two lines that differ only in the folder of the file count as
        // the same. The previous text is updated for dropped lines too, which makes a run of equal
        // lines collapse into its first.
        const bool repeated = !first && l.text == previous;
        previous = l.text;
        first = false;
        if (repeated || l.lineNr == 0 || l.lineNr < -1)
            continue;
        // Plain lines and errors pass. A warning is dropped when the last coloured line kept,
        // warning or error, had the same number: warnings for 12, 12 and 15 with different texts
        // leave one for 12 and one for 15, but a later one for 12 shows again.
        const bool show = l.lineNr == -1 || l.severity == 2 || (l.severity == 1 && l.lineNr != lastColoured);
        if (!show)
            continue;
        if (l.severity > 0)
            lastColoured = l.lineNr;
        if (l.severity == 2)
            errors = true;
        out << l;
    }
    return out;
}

QStringList buildCompilerArguments(const QString &switches, const QString &sourceFile, const QString &libPath)
{
    // The switches are the user's; the source's name and the library folder
    // (a project file may name it) must not become switches of the compiler.
    QStringList args = QProcess::splitCommand(switches);
    // The switches are split before the paths are filled in, so a path with blanks stays one
    // argument: "%S" with "/my files/a.jal" is not cut in two.
    const QString source = pathArgument(sourceFile);
    const QString lib = pathArgument(withoutTrailingSlash(libPath));
    for (QString &a : args) {
        a.replace("%S", source, Qt::CaseInsensitive);
        a.replace("%L", lib, Qt::CaseInsensitive);
    }
    return args;
}

JalCompileResult runJalCompiler(const JalCompileRequest &request, ProcessRunner &runner,
                                const std::function<void(const QString &)> &progress)
{
    JalCompileResult result;
    auto say = [&](const QString &text) {
        if (progress)
            progress(text);
    };
    const CompilerSet &set = request.set;
    // Returns before the code tree or the old log is touched, so the caller can rely on
    // compilerMissing to mean that nothing was rebuilt.
    if (set.compilerPath.isEmpty() || !QFileInfo(set.compilerPath).isFile()) {
        result.compilerMissing = true;
        say(missingCompilerText(set.compilerPath, request.setNumber, request.mode));
        return result;
    }
    say("JAL compiler found");

    say("Regenerating Constants, Macros and Interrupts");
    // Without a tree the scan is skipped, and then targetChip stays empty.
    if (request.tree) {
        JalScanner scanner(*request.tree, request.paths, request.constants);
        scanner.buildJalCodeTree(request.sourceFile, request.isMainFile, result.targetChip);
    }

    const QStringList args = buildCompilerArguments(set.compilerSwitches, request.sourceFile, request.paths.libPath);
    QStringList shown = {quoteForDisplay(set.compilerPath)};
    for (const QString &a : args)
        shown << quoteForDisplay(a);
    say("command=" + shown.join(' '));
    jalDefaultLibPath = request.paths.libPath;

    result.logFile = request.logFile;
    // Removed first, so that a run that writes no output cannot have the log of an earlier compile
    // read back as its own.
    QFile::remove(request.logFile);
    say("Starting the compiler");
    RunOptions options;
    options.workDir = request.paths.mainPath;
    options.timeoutMs = request.timeoutMs;
    options.cancel = request.cancel;
    options.outputFile = request.logFile;
    options.excludeUserInput = !request.inputToModalWindow;
    const RunResult run = runner.runAndWait(set.compilerPath, args, options);
    result.timedOut = run.timedOut;
    result.cancelled = run.cancelled;
    // A compiler may end normally and still have reported errors, so the log can turn a good run
    // into a failed one below, but not the reverse.
    bool failed = !run.ok();

    QFile log(request.logFile);
    if (log.open(QIODevice::ReadOnly)) {
        bool errors = false;
        result.log = filterCompilerLog(splitLines(decodeText(log.readAll())), request.paths, errors);
        failed = failed || errors;
    }
    // The start is tested first, since the other two outcomes concern a process that ran. These
    // lines have severity 2 but no line number, and they are added after filtering so that they
    // cannot be dropped.
    if (!run.started)
        result.log.prepend(CompilerLogLine{"Could not start the compiler: " + run.errorString, 2});
    else if (run.timedOut)
        result.log << CompilerLogLine{"The compiler did not finish in time and was stopped.", 2};
    else if (run.cancelled)
        result.log << CompilerLogLine{"The compile was stopped by the user.", 2};

    const QFileInfo source(request.sourceFile);
    // Only the last suffix is replaced: "/p/blink.v2.jal" gives "/p/blink.v2.asm".
    result.asmFile = source.absolutePath() + "/" + source.completeBaseName() + ".asm";
    result.ok = !failed;
    return result;
}

} // namespace zorvo
