#pragma once
// The project bookmarks of JAL, MatLab and Python programs. One window per
// language, owned by the open main program of that language, lists the ten
// bookmarks of the project; a bookmark number belongs to one file of the
// project at a time and going to it opens that file. The project's
// bookmarks live in [Bookmarks] of the main program's project file.
// Documents of every other kind keep their own ten bookmarks in their own
// project file (LoadEditorBookmarks / SaveEditorBookmarks).
#include <QPointer>
#include <QWidget>

#include "editor/marks/project_bookmarks.h"
#include "shell/data/item_kinds.h"

class CodeEditorWindow;
class QTreeWidget;
class QTreeWidgetItem;

class ProjectBookmarksWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectBookmarksWindow(QWidget *parent = nullptr);

    QTreeWidget *bookmarkTree = nullptr;
    ProjectBookmarkList Entries;
    QPointer<CodeEditorWindow> BookmarksOwner;

    // Set-up for the main program: caption, root, the stored visibility and
    // position (kept on the screen) and the ten bookmarks, which open editors
    // of their files show at once.
    void InitBookmarkWindow(CodeEditorWindow *owner);
    // The main program closes: [Bookmarks] of its project file is written
    // anew, entries refreshed from the editors that show their files.
    bool SaveBookmarkWindow(QString *error = nullptr);

    // Toggles bookmark n at the line of the editor's file (the main window's
    // relay of an editor's set command).
    void UpdateBookmark(int n, int line, CodeEditorWindow *editor);
    // A file of the project opens: its entries become its bookmarks.
    void RestoreBookmarks(CodeEditorWindow *editor);
    // A file of the project closes: its set bookmarks go into the entries.
    void CollectBookmarks(CodeEditorWindow *editor);

    // Row of bookmark n (1..10 below the root).
    QTreeWidgetItem *row(int n) const;
    // A row was clicked: goes to its bookmark through the main window.
    void GotoRow(QTreeWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRow(int n);
    QTreeWidgetItem *m_root = nullptr;
};

// The language of a kind: 1 JAL (3, 4), 2 MatLab (52, 61), 3 Python (27, 62),
// 0 none (the numbers of ProjectLanguage).
int BookmarkLanguageOf(ItemKind kind);
// The bookmark window of a kind's language, or nullptr when none is open.
ProjectBookmarksWindow *BookmarkWindowFor(ItemKind kind);

// Opening a main program (kinds 3, 61, 62): its language's window is made
// (when missing) and set up for it.
ProjectBookmarksWindow *OpenBookmarkWindow(CodeEditorWindow *mainEditor);
// Closing it: the window is saved and freed.
void CloseBookmarkWindow(CodeEditorWindow *mainEditor);

// Single documents (every kind without a project window).
void LoadEditorBookmarks(CodeEditorWindow *editor);
void SaveEditorBookmarks(CodeEditorWindow *editor);

// Bookmark handling at a document's opening and closing, by its kind.
void OpenEditorBookmarks(CodeEditorWindow *editor);
void CloseEditorBookmarks(CodeEditorWindow *editor);

// "Show Bookmarks": the window of the document's language comes to the front.
void ShowBookmarksFor(CodeEditorWindow *editor);

// Fills the main window's bookmark relays and the "Show Bookmarks" item.
void InstallProjectBookmarks();
// Gives every code editor window its bookmarks and doc links, restored at
// opening and kept at closing (codeEditorTools in editor/window).
void InstallCodeEditorMarks();
