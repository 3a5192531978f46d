#pragma once
// Searching and replacing in a code editor with the shared search state:
// the find and replace dialogs, F3 / Shift+F3, F4 / Shift+F4, searches that
// other windows request, and going to a line or to the text a multi-file
// search left behind.
#include <QString>
#include <functional>

class QDialog;
class QsciScintilla;

namespace zorvo {

class ChildWindow;
class CodeEditorWindow;
class FindDialog;
struct EditorSearchState;

// Runs a modal dialog of the search (find, replace, confirmation, go-to-line)
// and returns its result. Empty: QDialog::exec. Tests answer through it.
std::function<int(QDialog *dialog)> &searchDialogRunner();

// The find dialog all editors share (made when first asked for), shown by
// the dialog runner; the multi-file results window is closed first. A
// directory search from it starts in the folder of `owner`'s document.
FindDialog *sharedFindDialog(const ChildWindow *owner);
int runSearchDialog(QDialog *dialog);
// After OK on the "Find in File" tab: `owner` saves its document, owns the
// results and the search runs.
void runMultiFileSearch(ChildWindow *owner, const FindDialog *dialog);
// A search in an editor with a search state of its own (windows that keep
// theirs apart from the code editors'): the whole text (or the selection)
// with `entireScope`, else from the selection on. False when nothing was
// found: a beep, the selection collapsed.
bool searchWithState(QsciScintilla *editor, const EditorSearchState &state, bool backwards, bool entireScope);

// Fills the editor key hooks (F3, F4, Ctrl+R) with the searches below.
void installEditorSearch();
// Gives every code editor window its search commands: find, replace, go to
// line and the searches other windows ask for (codeEditorTools in editor/window).
void installCodeEditorSearch();

// Command 40 and command 41 / Ctrl+R.
void showFindDialog(CodeEditorWindow *form);
void showReplaceDialog(CodeEditorWindow *form);
// Command 42.
void showGotoLineDialog(CodeEditorWindow *form);
// F3 (forwards) and Shift+F3: the last search again from the caret.
void searchNext(CodeEditorWindow *form, bool backwards);
// A search (or a replace) of the shared search text with the shared options;
// the whole text unless the editor continues a search or the keys asked.
// False when nothing was found (the editor beeps, the selection collapses).
bool doSearch(CodeEditorWindow *form, bool replace, bool backwards, bool fromKeys);
// Searches `text` and selects it; on failure as doSearch.
bool searchEditorText(CodeEditorWindow *form, const QString &text, bool matchCase, bool forwards,
                      bool entireScope, bool wholeWord);
// F4 / Shift+F4: the word at the caret, whole word, any case.
void searchWordAtCaret(CodeEditorWindow *form, bool backwards);
// Command 44: the pending search text when there is one, else the line.
void gotoLineNrSearch(CodeEditorWindow *form, int line);

} // namespace zorvo
