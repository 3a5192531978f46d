#pragma once
// The commented sections of acquisition scripts (Python and MatLab): on disk
// the "initialization", "interactive_program" and "interactive_strings"
// sections are commented out so the file stays a valid script; the editor
// shows them uncommented. Also the lookup of a block's library script and the
// call tree of a script that the code explorer shows.
#include <QChar>
#include <QString>
#include <QStringList>

class CodeTreeNode;

// "#" while the program runs in Python syntax, else "%".
QChar ScriptCommentChar();
// The comment character of a document kind: "%" for MatLab (52, 61), "#" otherwise.
QChar ScriptCommentCharForKind(int kind);

// Puts the comment character in front of the opening line, every line inside
// and the closing line of each section. `flag` does not change the result.
void CommentScriptSections(QStringList &lines, bool flag);
void CommentScriptSections(QStringList &lines, bool flag, QChar c);

// The inverse: the opening line, every line inside and the closing line lose
// their leading comment character (an opening line is recognised with blanks
// after the character, as commenting an indented line leaves it). A line
// inside a section that does not begin with the character (after blanks) is
// left as it is, so text that merely contains the character never changes.
void UncommentScriptSections(QStringList &lines);
void UncommentScriptSections(QStringList &lines, QChar c);

// The library script of a block name: "Zorvo_" + name + ".py" (Python syntax)
// or ".m" in the main folder, else the library folder; Python falls back to
// "kestrix.py" in either folder. Returns the path found; `name` becomes it,
// or "" when none exists.
QString FindScriptFile(QString &name);
// Python documents look nothing up: name stays as it is.
void FindPythonScriptFile(QString &name);

// What a line of a script calls: the file libPath + name + ext of the first
// call-like "name(" whose file exists; false when the line calls nothing.
bool ParseScriptCallLine(const QString &line, QString &callee, QChar c, const QString &libPath,
                         const QString &ext, bool pythonSyntax);

// Adds under `node` a node named after the file (no folder, no extension) and,
// below it, the trees of the scripts it calls. A name without a folder is
// taken from libPath. Nothing is added when the file does not exist. A script
// already on the path from the root (a script calling itself directly or
// through others) is listed but not followed again.
void BuildScriptCallTree(const QString &fileName, CodeTreeNode *node, const QString &libPath,
                         const QString &ext, QChar c, bool pythonSyntax);
// The same in the running syntax: MatLab scripts from MatLabLibPath, Python
// scripts from PythonLibPath.
void BuildScriptCallTree(const QString &fileName, CodeTreeNode *node);
