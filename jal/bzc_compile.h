#pragma once
// Compiling a BZC program (a TI-84 program for the outside BZC compiler):
// the JAL-style pre-processor when the source asks for it, the compiler run
// in its folder with its output in "temp.log", the log sections the editor
// shows, and the upload of the ".8xp" file the compiler made.
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "editor/document_converters.h"

namespace zorvo {

class ProcessRunner;

struct BzcCompileRequest {
    QString sourceFile;
    QString text;                   // the editor's text ("#jal_processor" is looked for in it)
    int uploadMode = 1;             // 1 the loader, else the associated program
    QString programDir;             // holds "BZC/BZC" and "vti/"
    QString logDir;                 // where "temp.log" goes
    int timeoutMs = 5 * 60 * 1000;  // a compiler that hangs is stopped
    const std::atomic_bool *cancel = nullptr;
    // The caller shows a modal window with a Cancel button while the
    // compiler runs, so input may be handled.
    bool inputToModalWindow = false;
};

struct BzcCompileResult {
    QList<EditorLogLine> log;
    bool compilerMissing = false;
    bool timedOut = false;
    bool cancelled = false;
    QString programFile;   // the ".8xp" the compiler was to make
    bool programMade = false;
    bool uploaded = false;
};

// The compiler: "BZC/BZC" in the program's folder.
QString bzcCompilerPath(const QString &programDir);

// Runs one compile; `progress` receives the lines of the progress window.
BzcCompileResult runBzcCompiler(const BzcCompileRequest &request, ProcessRunner &runner,
                                const std::function<void(const QString &)> &progress);

// A compiler output line as the log shows it. `isMessage` tells a message
// line (a file, a line number and a text: "C:\d\p.bzc:12:text" or
// "/d/p.bzc:12:text"). A message about the source or its pre-processed file
// names the source, with the line number less `lineOffset` after a blank.
QString rewriteBzcLogLine(const QString &line, const QString &sourceFile, const QString &preprocessedFile,
                          int lineOffset, bool &isMessage);

// The file and line of a message line; severity 2 for a message, else 0
// with an empty file.
void parseBzcErrorLine(const QString &line, QString &fileName, int &lineNr, int &severity);

} // namespace zorvo
