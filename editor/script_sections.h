#pragma once
// The commented sections of acquisition scripts (Python and MatLab): on disk
// the "initialization", "interactive_program" and "interactive_strings"
// sections are commented out so the file stays a valid script; the editor
// shows them uncommented. Also the lookup of a block's library script and the
// call tree of a script that the code explorer shows.
#include <QChar>
#include <QString>
#include <QStringList>

#include "shell/data/item_kinds.h"

namespace zorvo {

class CodeTreeNode;

// "#" while the program runs in Python syntax, else "%".
QChar scriptCommentChar();
// The comment character of a document kind: "%" for MatLab (52, 61), "#" otherwise.
QChar scriptCommentCharForKind(ItemKind kind);

// Puts the comment character in front of the opening line, every line inside
// and the closing line of each section. `flag` does not change the result.
void commentScriptSections(QStringList &lines, bool flag);
void commentScriptSections(QStringList &lines, bool flag, QChar c);

// The inverse: the opening line, every line inside and the closing line lose
// their leading comment character (an opening line is recognised with blanks
// after the character, as commenting an indented line leaves it). A line
// inside a section that does not begin with the character (after blanks) is
// left as it is, so text that merely contains the character never changes.
// True when a section was found: the lines were in the commented form the
// program's scripts are stored in. An ordinary script gives false, and must
// then not be commented when it is written back.
bool uncommentScriptSections(QStringList &lines);
bool uncommentScriptSections(QStringList &lines, QChar c);

// The library script of a block name: "Zorvo_" + name + ".py" (Python syntax)
// or ".m" in the main folder, else the library folder; Python falls back to
// "kestrix.py" in either folder. Returns the path found; `name` becomes it,
// or "" when none exists.
QString findScriptFile(QString &name);
// The same in the given syntax (the folders are still the program's); a
// script's own folder, when given, is searched after them, so that a script
// opened on its own finds the library scripts beside it.
QString findScriptFile(QString &name, bool python, const QString &ownFolder = QString());
// Python documents look nothing up: name stays as it is.
void findPythonScriptFile(QString &name);

// What a line of a script calls: the file libPath + name + ext of the first
// call-like "name(" whose file exists; false when the line calls nothing.
bool parseScriptCallLine(const QString &line, QString &callee, QChar c, const QString &libPath,
                         const QString &ext, bool pythonSyntax);

// Adds under `node` a node named after the file (no folder, no extension) and,
// below it, the trees of the scripts it calls. A name without a folder is
// taken from libPath. Nothing is added when the file does not exist. A script
// already on the path from the root (a script calling itself directly or
// through others) is listed but not followed again.
void buildScriptCallTree(const QString &fileName, CodeTreeNode *node, const QString &libPath,
                         const QString &ext, QChar c, bool pythonSyntax);
// The same in the running syntax: MatLab scripts from matLabLibPath, Python
// scripts from pythonLibPath.
void buildScriptCallTree(const QString &fileName, CodeTreeNode *node);

// A signal name "ECG [mV]": the name before the first "[" and the units
// after it ("]" dropped), both trimmed; without "[" the units are empty.
void splitSignalName(const QString &signal, QString &units, QString &name);

// Appends the body of one commented section of a script file to `dest`: the
// lines after the one that begins with c + section, up to the one that begins
// with c + "end_" + section. Each line loses its first character and is cut
// at its first comment character; blank results are left out. In Python
// syntax the indentation that is left is kept (less what all the section's
// lines share), since Python reads it; MatLab lines are trimmed. False when
// the file does not exist or the section gave no line. Files larger than
// maxScriptFileSize() are not read.
bool readScriptSection(const QString &fileName, QString &dest, const QString &section, bool pythonSyntax);
// The same on lines already read.
bool readScriptSection(const QStringList &lines, QString &dest, const QString &section, bool pythonSyntax);
// The largest script file the converters read (bytes).
qint64 maxScriptFileSize();
// Reads a script file of at most maxScriptFileSize() bytes as lines; false
// (with a reason) when it is missing, unreadable or too large.
bool readScriptLines(const QString &fileName, QStringList &lines, QString *error = nullptr);

} // namespace zorvo
