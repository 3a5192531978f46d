#pragma once
// The main window's receiving end of the requests of its document windows
// and trees: tree actions, opening requests, find requests, and the relays
// that join windows which do not know each other (a code editor and its
// bookmark list, a source and its diagram, a script and the acquisition
// window). Made once per main window (MainWindowDispatch::of); it registers
// itself as the main window's command handler for these codes.
//
// The bookmark lists, special-mark lists, General Viewer, file browser and
// mail belong to later folders; they register through ShellRelays.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/command_bus.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"

class QWidget;
namespace zorvo {

class ChildWindow;
class MainWindow;

struct ShellRelays {
    // ---- bookmarks (one list per language: JAL 3/4, Python 27/62, MatLab 52/61) ----
    // The file that bookmark n of the language of `kind` belongs to ("" when none).
    static inline std::function<QString(ItemKind kind, int n)> bookmarkFile;
    // Clears bookmark n in a window's editor.
    static inline std::function<void(ChildWindow *window, int n)> clearBookmark;
    // Records bookmark n at `line` of `sender` in its language's list.
    static inline std::function<void(ChildWindow *sender, int n, int line)> recordBookmark;
    // The window's editor jumps to bookmark n.
    static inline std::function<void(ChildWindow *window, int n)> gotoBookmark;

    // ---- special marks of a main source's mark list ----
    // Whether the main editor has its special-marks list.
    static inline std::function<bool(ChildWindow *mainEditor)> hasMarkList;
    static inline std::function<void(ChildWindow *mainEditor, ChildWindow *sender, int mark)> addMark;
    static inline std::function<void(ChildWindow *mainEditor, int mark)> selectMark;
    static inline std::function<void(ChildWindow *mainEditor, ChildWindow *sender, int mark)> removeMark;
    // A source editor activates mark `mark` in its list (from the diagram).
    static inline std::function<void(ChildWindow *sourceEditor, int mark)> activateMark;
    // The editor goes to the line of the mark.
    static inline std::function<void(ChildWindow *window, int mark)> gotoMark;

    // ---- General Viewer, file browser, mail ----
    // The viewer shows a link or a text.
    static inline std::function<void(ChildWindow *viewer, const QString &link)> viewerShowLink;
    static inline std::function<void(ChildWindow *viewer, const QString &text)> viewerShowText;
    // The file browser's picture view starts in `folder`.
    static inline std::function<void(QWidget *browser, const QString &folder)> fileBrowserFolder;
    // Mails to one address (the text after "mailto:", at most 200 characters);
    // without a relay the shared mail sender sends it.
    static inline std::function<void(const QString &address)> mailTo;

    static void reset();
};

class MainWindowDispatch : public QObject
{
    Q_OBJECT
public:
    static MainWindowDispatch *of(MainWindow *mainWindow);

    // The two trees, to tell their commands apart and take their nodes.
    void setTrees(DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree);

    // One tree code on a node (`fromDocumentTree` says which tree it is in).
    void doTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree);

    // Index of the tab whose window shows exactly `path`; -1 when none.
    int tabIndexByFileName(const QString &path) const;
    // The open main source that belongs to a source window's language.
    ChildWindow *mainFileEditorOf(ChildWindow *child) const;

    void setBookmark(int n, int line, ChildWindow *sender);
    void gotoBookmark(int n, ItemKind kind);
    ChildWindow *openFileAtMark(const QString &file, ItemKind kind, int mark);

private:
    explicit MainWindowDispatch(MainWindow *mainWindow);
    void handle(const ChildMessage &m, ChildWindow *sender);
    void treeCommand(const ChildMessage &m);
    void findInEditor(ChildWindow *sender, int code);
    void gotoWordInEditor(ChildWindow *sender, int line);
    void openLink(const QString &link);
    ChildWindow *ensureViewer();
    void selectTab(int index);
    void diagramRelay(ChildWindow *sender, int code, int mark);

    MainWindow *m_main;
    QPointer<DocumentTreeWindow> m_docTree;
    QPointer<HistoryTreeWindow> m_history;
};

} // namespace zorvo
