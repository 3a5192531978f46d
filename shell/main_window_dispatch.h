#pragma once
// The main window's receiving end of the requests of its document windows
// and trees: tree actions, opening requests, find requests, and the relays
// that join windows which do not know each other (a code editor and its
// bookmark list, a source and its diagram, a script and the acquisition
// window). Made once per main window (TMainWindowDispatch::of); it registers
// itself as the main window's command handler for these codes.
//
// The bookmark lists, special-mark lists, General Viewer, file browser and
// mail belong to later folders; they register through ShellRelays.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/command_bus.h"
#include "shell/document_tree_window.h"
#include "shell/history_tree.h"

class QWidget;
class TChild_Form;
class TForm8;

struct ShellRelays {
    // ---- bookmarks (one list per language: JAL 3/4, Python 27/62, MatLab 52/61) ----
    // The file that bookmark n of the language of `kind` belongs to ("" when none).
    static inline std::function<QString(int kind, int n)> bookmarkFile;
    // Clears bookmark n in a window's editor.
    static inline std::function<void(TChild_Form *window, int n)> clearBookmark;
    // Records bookmark n at `line` of `sender` in its language's list.
    static inline std::function<void(TChild_Form *sender, int n, int line)> recordBookmark;
    // The window's editor jumps to bookmark n.
    static inline std::function<void(TChild_Form *window, int n)> gotoBookmark;

    // ---- special marks of a main source's mark list ----
    // Whether the main editor has its special-marks list.
    static inline std::function<bool(TChild_Form *mainEditor)> hasMarkList;
    static inline std::function<void(TChild_Form *mainEditor, TChild_Form *sender, int mark)> addMark;
    static inline std::function<void(TChild_Form *mainEditor, int mark)> selectMark;
    static inline std::function<void(TChild_Form *mainEditor, TChild_Form *sender, int mark)> removeMark;
    // A source editor activates mark `mark` in its list (from the diagram).
    static inline std::function<void(TChild_Form *sourceEditor, int mark)> activateMark;
    // The editor goes to the line of the mark.
    static inline std::function<void(TChild_Form *window, int mark)> gotoMark;

    // ---- General Viewer, file browser, mail ----
    // The viewer shows a link or a text.
    static inline std::function<void(TChild_Form *viewer, const QString &link)> viewerShowLink;
    static inline std::function<void(TChild_Form *viewer, const QString &text)> viewerShowText;
    // The file browser's picture view starts in `folder`.
    static inline std::function<void(QWidget *browser, const QString &folder)> fileBrowserFolder;
    // Mails to one address (the text after "mailto:", at most 200 characters).
    static inline std::function<void(const QString &address)> mailTo;

    static void reset();
};

class TMainWindowDispatch : public QObject
{
    Q_OBJECT
public:
    static TMainWindowDispatch *of(TForm8 *mainWindow);

    // The two trees, to tell their commands apart and take their nodes.
    void setTrees(TForm_test_list *documentTree, TForm_history_list *historyTree);

    // One tree code on a node (`fromDocumentTree` says which tree it is in).
    void DoTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree);

    // Index of the tab whose window shows exactly `path`; -1 when none.
    int TabIndexByFileName(const QString &path) const;
    // The open main source that belongs to a source window's language.
    TChild_Form *MainFileEditorOf(TChild_Form *child) const;

    void SetBookmark(int n, int line, TChild_Form *sender);
    void GotoBookmark(int n, int kind);
    TChild_Form *OpenFileAtMark(const QString &file, int kind, int mark);

private:
    explicit TMainWindowDispatch(TForm8 *mainWindow);
    void handle(const ChildMessage &m, TChild_Form *sender);
    void treeCommand(const ChildMessage &m);
    void findInEditor(TChild_Form *sender, int code);
    void gotoWordInEditor(TChild_Form *sender, int line);
    void openLink(const QString &link);
    TChild_Form *ensureViewer();
    void selectTab(int index);
    void diagramRelay(TChild_Form *sender, int code, int mark);

    TForm8 *m_main;
    QPointer<TForm_test_list> m_docTree;
    QPointer<TForm_history_list> m_history;
};
