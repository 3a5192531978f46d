#pragma once
// The code editor's pop-up menu: its items in their order, each enabled by
// the document's kind and the editor's state when the menu opens, and the
// commands behind the items that are the window's own (inserting a file,
// selecting a word at a column, the editor settings).
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace zorvo {

class CodeEditorWindow;

// Items whose tool lives elsewhere; an item stays disabled while its hook
// is empty.
struct EditorMenuHooks {
    std::function<void(CodeEditorWindow *form)> showBookmarks;
    std::function<void(CodeEditorWindow *form)> testLinkerMarks;
    std::function<void(CodeEditorWindow *form)> analyseStack;
    std::function<void(CodeEditorWindow *form)> view2kBorders;
    std::function<void(CodeEditorWindow *form)> uploadLibraryOverview;
    // The file chosen in "Insert a File" ("" cancels). Empty: the file dialog.
    std::function<QString(CodeEditorWindow *form, const QString &folder, const QString &filter)> chooseInsertFile;
};
EditorMenuHooks &editorMenuHooks();

// The menu with every item enabled as the state is now; the caller owns it.
QMenu *createEditorMenu(CodeEditorWindow *form, QWidget *parent = nullptr);

// Sends the main window a request to open the document with another
// extension in its tool (the stack analyser, the code-page border viewer).
void openWithExtension(CodeEditorWindow *form, const QString &extension);

// Command 37: a file's text over the selection. Starts in the document's
// folder with the languages' filters; an unreadable file leaves the text
// as it is and says so.
void insertFile(CodeEditorWindow *form);
// Inserts the text of a chosen file; false (with a message) when unreadable.
bool insertFileText(CodeEditorWindow *form, const QString &file);
// Command 46: the word at column (1-based) of the caret line is selected
// and the window comes to the front.
void selectWordAtColumn(CodeEditorWindow *form, int column);
// The "Editor Settings" item and command 92.
void showEditorSettings(CodeEditorWindow *form);

} // namespace zorvo
