#pragma once
// Compiling a JAL main program with the outside compiler of a compiler set:
// the code tree is rebuilt first, the compiler runs in the program's folder
// with its output captured in "temp.log", and the log is read back with
// warnings and errors picked out for the editor's log pane.
#include "editor/compile/compiler_sets.h"
#include "jal/scanner/jal_scanner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace zorvo {

class ProcessRunner;

// Splits one compiler log line into file, line number and severity (0 none,
// 1 warning, 2 error); the line is rewritten as "name:rest" when it names a
// file and a line. Bare file names are looked up in the main folder, then
// taken as being in the library folder.
void parseCompilerMessage(QString &line, QString &fileName, int &lineNr, int &severity, const JalPaths &paths);
// The same against the open project's folders (jalMainPath, jalLibPath).
void parseCompilerMessage(QString &line, QString &fileName, int &lineNr, int &severity);

struct CompilerLogLine {
    QString text;
    int severity = 0; // 0 plain, 1 warning (blue, bold), 2 error (red, bold)
    int lineNr = -1;
    QString fileName;
};

// The log as the pane shows it: repeated lines, repeated warnings for one
// line and lines numbered 0 are left out. `errors` tells whether any error
// line was kept.
QList<CompilerLogLine> filterCompilerLog(const QStringList &lines, const JalPaths &paths, bool &errors);

// The compiler's argument list from the set's switches: every "%S" (any
// case) becomes the source path, every "%L" the library folder without its
// trailing "/". Each argument is passed as it is, never through a shell.
QStringList buildCompilerArguments(const QString &switches, const QString &sourceFile, const QString &libPath);

struct JalCompileRequest {
    CompilerSet set;
    int setNumber = 1;              // which set `set` is (0: none chosen)
    int mode = 1;                   // 1 F9, 2 Shift+F9
    QString sourceFile;
    bool isMainFile = true;
    JalPaths paths;                 // main folder and library folder
    QString logFile;                // where the compiler's output goes ("temp.log")
    int timeoutMs = 5 * 60 * 1000;  // a compiler that hangs is stopped
    const std::atomic_bool *cancel = nullptr;
    // The caller shows a modal window (with a Stop button setting `cancel`)
    // while the compiler runs, so input may be handled: modality keeps it
    // away from the other windows.
    bool inputToModalWindow = false;
    CodeTreeModel *tree = nullptr;  // the editor's code tree, rebuilt first
    WordSet *constants = nullptr;   // the highlighter's constants word list
};

struct JalCompileResult {
    bool ok = false;
    bool compilerMissing = false;
    bool timedOut = false;
    bool cancelled = false;
    QString targetChip;
    QList<CompilerLogLine> log;
    QString logFile;      // to show when the set asks for the log
    QString asmFile;      // to show after a good compile when the set asks for it
};

// Runs one compile; `progress` receives the lines of the progress window.
JalCompileResult runJalCompiler(const JalCompileRequest &request, ProcessRunner &runner,
                                const std::function<void(const QString &)> &progress);

// The progress text for a compiler that is not where set `setNumber` says
// (an empty path: the set names none; set 0: F9 or Shift+F9, by `mode`, has
// no set chosen), with the place in the settings where the user changes it.
QString missingCompilerText(const QString &path, int setNumber, int mode);

} // namespace zorvo
