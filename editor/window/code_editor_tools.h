#pragma once
// The code editor window's own tools, which live in the folders above the
// window and work on it: its keys and pop-up menu (editor/keys), the project
// bookmarks and doc links (editor/marks), searching (editor/search),
// printing (editor/prefs), the HTML export (editor/export), templates
// (editor/templates), compiling and running (editor/run). The window reaches
// them only here; each of those folders fills its part in its Install
// function, which app/main.cpp calls. A tool left empty does nothing.
#include <QString>
#include <functional>

class QKeyEvent;
class QMenu;
class QWidget;

namespace zorvo {

class CodeEditorWindow;

struct CodeEditorTools {
    // ---- keys and pop-up menu ----
    // Whether a key press in the text is one of the window's own keys, so
    // that no shortcut of the main window takes it first; handling it (true
    // when the key was used).
    std::function<bool(CodeEditorWindow *form, const QKeyEvent *event)> wantsKey;
    std::function<bool(CodeEditorWindow *form, const QKeyEvent *event)> handleKey;
    // The pop-up menu of the text, enabled as the state is now; the caller owns it.
    std::function<QMenu *(CodeEditorWindow *form, QWidget *parent)> popupMenu;
    // Command 37 (a file's text over the selection), command 46 (the word at
    // a column of the caret line) and command 92 (the editor settings).
    std::function<void(CodeEditorWindow *form)> insertFile;
    std::function<void(CodeEditorWindow *form, int column)> selectWordAtColumn;
    std::function<void(CodeEditorWindow *form)> editorSettings;

    // ---- bookmarks and doc links ----
    // A document's bookmarks and doc links, restored when it was opened and
    // kept when it closes.
    std::function<void(CodeEditorWindow *form)> openBookmarks;
    std::function<void(CodeEditorWindow *form)> closeBookmarks;
    std::function<void(CodeEditorWindow *form)> openDocLinks;
    std::function<void(CodeEditorWindow *form)> closeDocLinks;
    // Whether the documents of a kind keep their bookmarks in their project's
    // list, and whether that list's window is open.
    std::function<bool(ItemKind kind)> keepsProjectBookmarks;
    std::function<bool(ItemKind kind)> projectBookmarksOpen;

    // ---- searching ----
    // Commands 40 (find), 41 (replace), 42 (go to line) and 44 (the pending
    // search text, else the line), and a search another window asks for.
    std::function<void(CodeEditorWindow *form)> find;
    std::function<void(CodeEditorWindow *form)> replace;
    std::function<void(CodeEditorWindow *form)> gotoLine;
    std::function<void(CodeEditorWindow *form, int line)> gotoLineSearch;
    std::function<void(CodeEditorWindow *form, const QString &text, bool matchCase)> findText;

    // ---- printing, export, templates ----
    std::function<void(CodeEditorWindow *form)> print;
    std::function<void(CodeEditorWindow *form)> printPreview;
    std::function<void(CodeEditorWindow *form)> pageSetup;
    std::function<void(CodeEditorWindow *form)> exportAsHtml;
    // Command 52: template n at the caret, then the window takes the focus.
    std::function<void(CodeEditorWindow *form, int n)> insertTemplate;

    // ---- compiling and running ----
    // F9 (mode 1) and Shift+F9 (mode 2).
    std::function<void(CodeEditorWindow *form, int mode)> compileAndRun;
    // Caption, icon and log pane of a batch document that was just opened,
    // and running a batch file.
    std::function<void(CodeEditorWindow *form)> prepareBatch;
    std::function<void(CodeEditorWindow *form, const QString &batchPath)> runBatch;
    // A click on a line of the log: to the place in the source it names.
    std::function<void(CodeEditorWindow *form, const QString &logLine)> jumpToLogLine;
};

// The tools of every code editor window.
CodeEditorTools &codeEditorTools();

} // namespace zorvo
