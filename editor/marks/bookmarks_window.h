#pragma once
// The project bookmarks of JAL, MatLab and Python programs. One window per
// language, owned by the open main program of that language, lists the ten
// bookmarks of the project; a bookmark number belongs to one file of the
// project at a time and going to it opens that file. The project's
// bookmarks live in [Bookmarks] of the main program's project file.
// Documents of every other kind keep their own ten bookmarks in their own
// project file (loadEditorBookmarks / saveEditorBookmarks).
#include <QPointer>
#include <QWidget>

#include "editor/marks/project_bookmarks.h"
#include "shell/data/item_kinds.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zorvo {

class CodeEditorWindow;

class ProjectBookmarksWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectBookmarksWindow(QWidget *parent = nullptr);

    QTreeWidget *bookmarkTree = nullptr;
    ProjectBookmarkList entries;
    QPointer<CodeEditorWindow> bookmarksOwner;

    // Set-up for the main program: caption, root, the stored visibility and
    // position (kept on the screen) and the ten bookmarks, which open editors
    // of their files show at once.
    void initBookmarkWindow(CodeEditorWindow *owner);
    // The main program closes: [Bookmarks] of its project file is written
    // anew, entries refreshed from the editors that show their files.
    bool saveBookmarkWindow(QString *error = nullptr);

    // Toggles bookmark n at the line of the editor's file (the main window's
    // relay of an editor's set command).
    void updateBookmark(int n, int line, CodeEditorWindow *editor);
    // A file of the project opens: its entries become its bookmarks.
    void restoreBookmarks(CodeEditorWindow *editor);
    // A file of the project closes: its set bookmarks go into the entries.
    void collectBookmarks(CodeEditorWindow *editor);
    // Lines were added or removed in an open file of the project (their
    // number changed by linesAdded): its entries follow the lines their
    // bookmarks moved to.
    void followEditor(CodeEditorWindow *editor, int linesAdded = 0);

    // Row of bookmark n (1..10 below the root).
    QTreeWidgetItem *row(int n) const;
    // A row was clicked: goes to its bookmark through the main window.
    void gotoRow(QTreeWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRow(int n);
    QTreeWidgetItem *m_root = nullptr;
};

// The language of a kind: 1 JAL (3, 4), 2 MatLab (52, 61), 3 Python (27, 62),
// 0 none (the numbers of ProjectLanguage).
int bookmarkLanguageOf(ItemKind kind);
// The bookmark window of a kind's language, or nullptr when none is open.
ProjectBookmarksWindow *bookmarkWindowFor(ItemKind kind);

// Opening a main program (kinds 3, 61, 62): its language's window is made
// (when missing) and set up for it.
ProjectBookmarksWindow *openBookmarkWindow(CodeEditorWindow *mainEditor);
// Closing it: the window is saved and freed.
void closeBookmarkWindow(CodeEditorWindow *mainEditor);

// Single documents (every kind without a project window).
void loadEditorBookmarks(CodeEditorWindow *editor);
void saveEditorBookmarks(CodeEditorWindow *editor);

// Bookmark handling at a document's opening and closing, by its kind.
void openEditorBookmarks(CodeEditorWindow *editor);
void closeEditorBookmarks(CodeEditorWindow *editor);

// "Show Bookmarks": the window of the document's language comes to the front.
void showBookmarksFor(CodeEditorWindow *editor);

// Fills the main window's bookmark relays and the "Show Bookmarks" item.
void installProjectBookmarks();
// Gives every code editor window its bookmarks and doc links, restored at
// opening and kept at closing (codeEditorTools in editor/window).
void installCodeEditorMarks();

} // namespace zorvo
