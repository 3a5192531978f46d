#pragma once
// Opening documents by item kind: whether an open window can be reused, the
// folder check, which window class a kind opens in (through the child
// factory registry), single-instance windows, encrypted ".7z" items, main
// sources with their project files, the tab, and the history record. Outside
// programs and addresses are handed to the process runner or the desktop.
//
// The opener belongs to the main window (one per main window, made by
// DocumentOpener::of). What other folders provide plugs in through the
// static hooks of DocumentOpenHooks (shell/opening/open_document.h), which
// app/main.cpp fills.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/data/item_kinds.h"

namespace zorvo {

class ChildWindow;
class MainWindow;
class HistoryTreeWindow;

class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    // The opener of `mainWindow`, made on first use.
    static DocumentOpener *of(MainWindow *mainWindow);

    // Opens a document. An open window showing the same file comes to the
    // front (or, with `reload`, is told to reload at `line`); otherwise the
    // folder must exist, the window of the kind is made, put at `line`, and
    // the document is recorded in the history. Returns the window or nullptr.
    ChildWindow *openDocument(const QString &fileName, ItemKind kind, int line, bool reload);
    // The same; a window made here that has a read-only mode (the rich-text
    // editor) starts in it with `readOnly` (a tree item's "ReadOnly" box).
    // A window that shows the file already keeps its mode.
    ChildWindow *openDocument(const QString &fileName, ItemKind kind, int line, bool reload, bool readOnly);

    // The keyboard goes to a window just opened or brought to the front: to
    // the widget in it that had the focus last (an editor's text), else to
    // the first one in it that takes the focus.
    static void giveKeyboardTo(ChildWindow *window);

    // Makes the window of `kind` for `fileName` and gives it a tab. `kind` may
    // change (a second main source opens as an ordinary source). `flag` is the
    // hex editor's read-only state and the code editor's expanded view.
    ChildWindow *createChildForKind(const QString &fileName, ItemKind &kind, bool flag, bool bringToFront);

    // Reads the project file of a main source: tree-panel settings and the
    // language's main and library folders.
    void readProjectFile(const QString &fileName, ItemKind kind);

    // File menu "New/&Open...".
    void open1Click();

    // From the last project file read.
    bool showTreePanel = false;
    int treePanelWidth = 100;
    // The open data-acquisition window (kind 57), if any.
    QPointer<ChildWindow> acquisitionForm;

    // Where opened documents are recorded; defaults to theHistoryTree.
    void setHistory(HistoryTreeWindow *history);
    HistoryTreeWindow *history() const;

    // The document tree's current target when the tree has the focus (the
    // open dialog starts there); empty otherwise.
    void setTreeTargetProbe(std::function<QString()> probe) { m_treeTarget = std::move(probe); }

    MainWindow *mainWindow() const { return m_main; }

private:
    bool m_openReadOnly = false; // for the window openDocument makes now
    explicit DocumentOpener(MainWindow *mainWindow);
    ChildWindow *createSingle(ItemKind kind, bool *created);
    ChildWindow *createCodeEditor(QString fileName, ItemKind &kind, bool flag, bool *created);
    void showUnavailable(ItemKind kind, const QString &fileName);

    MainWindow *m_main;
    QPointer<HistoryTreeWindow> m_history;
    std::function<QString()> m_treeTarget;
};

} // namespace zorvo
