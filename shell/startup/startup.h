#pragma once
// Which settings file the program works on, and the lock file that keeps two
// copies of the program off the same settings file. Runs before any window
// exists; the two warning boxes go through the DialogService.
#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;

namespace zorvo {

// The settings file when the command line names none (or names "-"):
// "zorvo.ini" in the per-user configuration folder, which is created,
// wherever the program runs from.
QString defaultSettingsFile();
// Argument 1 unless it is missing or "-"; made absolute against `currentDir`.
QString settingsFileFromArguments(const QStringList &argumentsWithoutProgram, const QString &currentDir);
// True when an argument is an option ("--help", "-h", ...) rather than a
// file name; "-" alone selects the default settings file and is none.
bool hasOptionArgument(const QStringList &argumentsWithoutProgram);
// What the program prints on standard output for an option: the settings
// file and the words it takes.
QString usageText();
// Why `path`, given as argument 1, is not a settings file, or "" when it may
// be one: a missing file (it is made by the first write) or an empty one is
// fine; a folder, a file that cannot be read, or a file whose first line
// other than blank and comment lines (";" or "#") is not a "[section]" line
// (a document given by mistake) is not. Only the start of the file is read.
QString notASettingsFileReason(const QString &path);
// The message of a refused first argument.
QString notASettingsFileMessage(const QString &path, const QString &reason);

// The settings file with "_lock.ini" in place of its extension.
QString lockFileNameFor(const QString &iniFileName);

// The exact texts of the two start-up warnings.
QString lockFileInUseMessage(const QString &iniFileName);
QString missingSettingsDirMessage(const QString &settingsDir);
// Shown when the lock file cannot be written (for example a read-only folder).
QString lockFileNotWrittenMessage(const QString &lockFileName, const QString &reason);

// Shown when the lock file's name holds something other than a file of its
// own (a symbolic link, a folder): it is neither followed nor replaced.
QString lockFileNotAFileMessage(const QString &lockFileName);
// True when `path` names a symbolic link or anything else that is not a
// regular file (the name itself is looked at, never what a link points to).
bool lockNameHoldsSomethingElse(const QString &path);

enum class LockWriteResult { Written, AlreadyThere, Failed };
// Writes section "general" with "last used" = the current date and time,
// "process" = this process's id and "host" = this machine's name. With
// `mayReplace` false the file is created exclusively, so that of two copies
// starting at the same moment only one succeeds (the other gets
// AlreadyThere); with it true an existing lock file is replaced. Either way
// the file appears whole or not at all. A link at the lock's name or at the
// claim written beside it is never written through.
LockWriteResult writeLockFile(const QString &lockFileName, bool mayReplace, QString *error = nullptr);

// The process and machine a lock file names (pid 0 when it names none).
struct LockHolder {
    qint64 pid = 0;
    QString host;
};
LockHolder readLockHolder(const QString &lockFileName);
// True when the lock names this very process on this machine.
bool lockHeldByThisProcess(const LockHolder &holder);
// What became of the process a lock file names.
enum class LockHolderState {
    Running,      // another copy of this program on this machine still runs
    Gone,         // on this machine, ended, or its id now runs another program
    OtherMachine, // whether it runs cannot be told from here
    Unknown,      // the lock names no process (an older lock file)
};
LockHolderState lockHolderState(const LockHolder &holder);
// True when the lock names another process on this machine that still runs.
bool lockHolderStillRunning(const LockHolder &holder);
// The further line of the "already in use" question for a running holder.
QString lockHolderRunningLine(const LockHolder &holder);
// The question for a lock whose process is gone: the last session ended
// without closing.
QString lockLeftByEndedSessionMessage(const QString &iniFileName, const LockHolder &holder);
// The question about a lock file that is there: the "already in use" text
// (with the further line when the holder runs), or the ended session's.
QString lockQuestionText(const QString &iniFileName, const LockHolder &holder);
// True when Enter takes the lock over: its process is known to be gone.
bool lockTakeOverIsDefault(const LockHolder &holder);
// Sets up the box of that question: Yes and No, No the escape answer, and
// the default (Enter) answer Yes only when the holder is known to be gone.
void prepareLockQuestionBox(QMessageBox &box, const QString &text, bool takeOverByDefault);

// Settles settingsPath, settingsDir, lockFileName and pythonSyntax from the
// arguments, asks about a lock file that is already there, checks the
// settings folder and writes the lock file. Returns false (and sets
// startupAborted) when the start is refused; nothing is created then.
bool settleSettingsFile(const QStringList &argumentsWithoutProgram, const QString &currentDir);

// Removes the lock file at the end of a normal run, unless it names another
// process (a later copy the user let take it over). True when no lock of
// this process is left; else `error` gets the system's reason.
bool deleteLockFile(QString *error = nullptr);
// What the close says when the lock file stays: the file and the reason.
QString lockFileNotRemovedMessage(const QString &lockFileName, const QString &reason);

// "ERROR: " + the message of an exception nobody caught.
QString uncaughtExceptionMessage(const QString &what);
// Runs `deliver` (one event's delivery); an exception it lets out is shown
// as "ERROR: " + its message and false is returned, so the program goes on.
bool deliverShowingErrors(const std::function<bool()> &deliver);

} // namespace zorvo
