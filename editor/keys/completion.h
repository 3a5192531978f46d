#pragma once
// Completion in the code editor: the language's proposal list (Ctrl+Space
// shows the entries that begin with the word before the caret) and its
// short strings (Shift+Enter replaces the short string before the caret by
// its text).
//
// Short-string file: a line holding a short string, followed by the lines
// of its text, each written with a leading "="; a "|" in the text marks
// where the caret goes. Lines before the first short string are ignored.
#include <QString>
#include <QStringList>
#include <optional>

class QsciScintilla;

namespace zorvo {

class CodeEditorWindow;

// Bounds of what the files may make us hold.
constexpr int MaxCompletionEntries = 10000;
constexpr int MaxShortStringLines = 1000;
constexpr int MaxCompletionLineLength = 4096;

struct ShortString {
    QString token;
    QStringList lines;
};

QList<ShortString> parseShortStrings(const QStringList &fileLines);
// The entry of a token (exact case first, then any case).
std::optional<ShortString> findShortString(const QList<ShortString> &list, const QString &token);

// Proposal entries of a file: trimmed, non-empty, at most MaxCompletionEntries.
QStringList readProposals(const QString &file);

// Ctrl+Space: the proposal list at the caret; false when the language has none
// or nothing matches.
bool showProposals(CodeEditorWindow *form);
// Shift+Enter: false when there is no short string before the caret.
bool expandShortString(CodeEditorWindow *form);
// The same on any editor with the proposal file and short-string lines given.
bool showProposalList(QsciScintilla *editor, const QString &proposalsFile);
bool expandShortStringIn(QsciScintilla *editor, const QStringList &autoCompleteList);

} // namespace zorvo
