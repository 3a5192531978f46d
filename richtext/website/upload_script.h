#pragma once
// The upload side of the web-site tool: what an upload script (for lftp, or
// a "synchronize" script of another program) tells about the local folders it
// sends and about passwords, and the argument list that starts the upload
// program with it. No shell ever sees the script name or the parameters.
#include <QString>
#include <QStringList>

namespace zorvo {

namespace UploadScript {

inline constexpr qint64 MaxScriptBytes = 1024 * 1024;
inline constexpr int MaxLines = 20000;
inline constexpr int MaxTokens = 1000;

// The default upload program and its parameters ("%s" stands for the script file).
inline constexpr const char *DefaultProgram = "lftp";
inline constexpr const char *defaultParameters = "-f %s";

// The words of one script line as lftp reads them: blanks separate, "..."
// and '...' quote, a backslash takes the next character as it is; the
// command ends at an unquoted ";" and a word starting with "#" starts a comment.
QStringList words(const QString &line);

// The local folders the script sends, in script order, each once: the third
// blank-separated field of every "synchronize" line and the first folder after the options of
// every lftp "mirror -R" / "mirror --reverse" line (as written in the script).
QStringList localFolders(const QString &script);

// True when the script holds a password in clear: "open -u user,password",
// "--password ...", "user name password" or an address "user:password@host".
bool holdsClearPassword(const QString &script);
// True when the script takes its password from the environment ("--env-password").
bool usesEnvironmentPassword(const QString &script);

// The program's arguments: the parameter text split into words first, then
// every "%s" (any case) inside a word replaced by the script file, so that a
// script name with blanks stays one argument. The name is made absolute
// (never read as an option); in the word after "-c" or "-e", which lftp reads
// as its own commands, it is quoted the way lftp reads a single word.
QStringList arguments(const QString &parameters, const QString &scriptFile);
// False when the name holds a line break, which ends a command of lftp's even
// inside quotes: such a script is not handed to the upload program.
bool nameFitsCommandText(const QString &scriptFile);

// Where the upload program's output goes: the script's name + ".log".
QString logFileFor(const QString &scriptFile);

} // namespace UploadScript

} // namespace zorvo
