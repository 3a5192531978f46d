#pragma once
// The code editor window's own keys and the commands behind them: keyboard
// macros (Ctrl+Alt, with or without Shift, and a digit or letter), the next
// placeholder (F8), open-declaration and run (Ctrl+Enter), the assembler
// jump (F6), the search keys, completion (Ctrl+Space) and short strings
// (Shift+Enter), the bookmark keys (Ctrl+Shift+digit sets, Ctrl+digit goes
// to) and commenting the selected lines.
#include <QChar>
#include <QString>
#include <functional>

class QKeyEvent;
class QsciScintilla;

namespace zorvo {

class CodeEditorWindow;
class SyntaxHighlighter;

// Tools of later folders or issues that the keys reach; a key whose hook is
// empty does nothing and is left to the editor.
struct EditorKeyHooks {
    // F3 / Shift+F3: the last search text again.
    std::function<void(CodeEditorWindow *form, bool backwards)> searchAgain;
    // F4 / Shift+F4: the word at the caret, whole word, any case.
    std::function<void(CodeEditorWindow *form, bool backwards)> searchWordAtCaret;
    // Ctrl+R.
    std::function<void(CodeEditorWindow *form)> replaceDialog;
};
EditorKeyHooks &editorKeyHooks();

// Gives every code editor window its keys, its pop-up menu and the commands
// behind the menu's own items (codeEditorTools in editor/window).
void installCodeEditorKeys();

// A key press in the text. True when the key was used (its text and the
// editor's own handling are dropped with it).
bool handleEditorKey(CodeEditorWindow *form, const QKeyEvent *event);
// Whether the key press is one of ours, so that no shortcut of the main
// window takes it first.
bool wantsEditorKey(CodeEditorWindow *form, const QKeyEvent *event);

// The line break the document uses in the editor ("\n", "\r\n" or "\r").
QString documentLineBreak(const QsciScintilla *editor);
// The placeholder character of the window's highlighter; null for the
// highlighters that are not the program's own.
QChar placeholderChar(const CodeEditorWindow *form);
QChar placeholderChar(const SyntaxHighlighter *highlighter);

// F8: from the character after the caret, the next pair of placeholder
// characters on one line is selected. False when there is none.
bool selectNextQuoted(CodeEditorWindow *form);
// Inserts lines at the caret (or over the selection) as one undo step;
// the text's later lines already carry their indentation. With
// selectPlaceholder, the first placeholder from the insertion's start on is
// selected. False for a read-only editor.
bool insertIndentedText(CodeEditorWindow *form, const QString &text, bool selectPlaceholder);
// The same on any editor; a null placeholder selects nothing.
bool insertIndentedText(QsciScintilla *editor, const QString &text, QChar placeholder);
// Indentation (in blanks) of the selection's start or the caret.
int insertionIndent(const QsciScintilla *editor);
// A keyboard macro text expanded and inserted.
bool insertMacroText(CodeEditorWindow *form, const QString &macroText);

// The pop-up items "Change into Comment" and "Back into Code".
void changeIntoComment(CodeEditorWindow *form);
void backIntoCode(CodeEditorWindow *form);

// Ctrl+Enter.
void launch(CodeEditorWindow *form);
// F6 in a JAL document: its ".asm" beside it, at the word at the caret.
void openAssemblerAtWord(CodeEditorWindow *form);
// The word the caret is in (or the one-line selection).
QString wordAtCaret(const QsciScintilla *editor);

} // namespace zorvo
