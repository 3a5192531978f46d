#pragma once
// Compile, run and upload from the code editor: F9 / Shift+F9 by document
// kind, the programmer and the follow-up program of the compiler set, the
// script runner, "Execute Selected" and the jump from a log line to its place
// in the source.
#include <QString>
#include <QStringList>

#include "editor/compile/compiler_sets.h"

namespace zorvo {

class ProcessRunner;
class CodeEditorWindow;

struct CompileRunOptions {
    int compileTimeoutMs = 5 * 60 * 1000;          // a compiler that hangs is stopped
    int programmerDelayMs = 2000;                  // pause before the programmer and the next program
    int programmerWaitTimeoutMs = 10 * 60 * 1000;  // longest wait for a programmer that is waited for
};
CompileRunOptions &compileRunOptions();

// The programmer's argument list from the set's parameters: split like a
// command line (quotes group), every "%d" (any case) replaced by the chip and
// every "%f" by the hex file. Nothing else changes case: Linux paths are
// case-sensitive.
QStringList buildProgrammerArguments(const QString &parameters, const QString &chip, const QString &hexFile);
// The source's path with its extension replaced by ".hex".
QString hexFileOf(const QString &source);
// "Error in line : 7" -> 7 (from the 17th character on; -1 when not a number).
bool parseScriptErrorLine(const QString &line, int &lineNr);

// The runner of programmers and follow-up programs; it stops only programs it started.
ProcessRunner &programmerRunner();
// Stops the programs this runner started from the same program file, then
// starts the set's programmer (and, when the set says so, the next program).
void startProgrammer(CodeEditorWindow *form, const CompilerSet &set);

// F9 (mode 1) and Shift+F9 (mode 2).
void compileAndRun(CodeEditorWindow *form, int mode);
// Gives every code editor window F9 and Shift+F9, the batch documents' set-up
// and run, and the jump from a clicked log line (codeEditorTools in editor/window).
void installCodeEditorRun();
// VBScript / JScript text: no script engine exists on this system, which the log says.
void runScript(CodeEditorWindow *form, const QString &text);
// True when the line named a place that was opened.
bool jumpToLogLine(CodeEditorWindow *form, const QString &line, bool fromClick);
// The pop-up item "Execute Selected".
bool canExecuteSelected(CodeEditorWindow *form);
void executeSelected(CodeEditorWindow *form);

} // namespace zorvo
