#pragma once
// The signal workbench: a document window whose tree is a processing
// pipeline. The root names an input recording; every other node holds
// Python code that reads its parent's signal file and writes its own, and
// can show its output in a display window. Scripts run in the program's
// shared Python engine.
#include "measurement/nodes/node_tree_model.h"
#include "shell/child/child_window.h"
#include "shell/child/ini_document_file.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTreeView;
class QsciScintilla;
namespace zorvo {

class PythonEngine;
class WorkbenchDisplayWindow;
struct EditorSearchState;
struct WorkbenchLanguage;

class WorkbenchWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit WorkbenchWindow(QWidget *parent = nullptr);
    ~WorkbenchWindow() override;

    void getCommands(CommandSet &commands) override;
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    void openFile(const QString &fileName) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;
    DocumentFile *documentFile() override { return &m_file; }

    // Where the shipped Python module "Signal_WorkBench" lies (the program's
    // "python" folder unless set).
    static void setPythonModuleFolder(const QString &folder);
    static QString pythonModuleFolder();

    // ---- the pipeline ----
    // Runs the selected node (and its subtree); after an error the caret
    // goes to the failing line.
    void runSelected(bool withSubtree);
    // True on error. The root runs nothing.
    bool runNode(TreeNode *node);
    bool runSubtree(TreeNode *node);
    // Opens (or reuses) the display of the current node's output.
    void showSignals();
    // A console line of a traceback: puts the Editor's caret on the failing
    // statement.
    void jumpToTracebackLine(const QString &line);
    // Enter in the console.
    void runConsoleLine();
    // The root's input recording, chosen with the open dialog.
    void selectInputFile();
    // Sets the root's recording without a dialog.
    void setInputFile(const QString &path);

    // ---- tree editing ----
    void selectNode(TreeNode *node);
    TreeNode *currentNode() const { return m_current; }
    TreeNode *insertPresetNode(const QString &caption, bool onIcon);
    void copyNode(bool cut);
    void pasteNode(bool onIcon);
    void deleteNode();
    // A drag of `node` ending on `target`: moved there (the last child when
    // the drop hit the target's icon or the target is the root).
    TreeNode *dropNode(TreeNode *node, TreeNode *target, bool onIcon);
    bool canEditCaption(const TreeNode *node) const;
    void renameNode(TreeNode *node, const QString &caption);
    void toggleDisplayWanted(TreeNode *node);

    // ---- texts of a subtree ----
    QStringList treeCodeText(TreeNode *node, bool withChildren, bool asComment) const;
    void exportTreeToPython();
    void printTreeOverview(bool preview);

    // ---- editor operations ----
    void commentSelection();
    void uncommentSelection();
    // Command 52: the language's template n at the Editor's caret, then the
    // window and the Editor take the focus.
    bool insertTemplateAndFocus(int n);
    // Whether the language has templates (its name in `language`), and the
    // templates window on its page.
    bool hasTemplates(QString &language) const;
    void showTemplates();
    // Command 40: the shared find dialog with the window's own search state.
    void showFindDialog();
    // A search with that state; F3 and Shift+F3 continue from the caret.
    bool doSearch(bool backwards, bool fromKeys);
    void searchNext(bool backwards);
    const EditorSearchState &searchState() const { return *m_search; }
    // Ctrl+Space: the proposals; Shift+Space: the short string before the caret.
    bool showProposals();
    bool expandShortString();
    // Colouring, proposals and short strings of the language (kind 63 is Python).
    void applyLanguageSettings();
    const WorkbenchLanguage &language() const { return *m_language; }
    // "Editor Settings" of the Editor's pop-up.
    void showEditorSettings();
    // The preferences dialog on the Editor; true when accepted. Tests replace it.
    static std::function<bool(QWidget *parent, QsciScintilla *editor)> &editSettingsHook();

    void setDebugMode(bool on);
    bool debugMode() const { return m_debugMode; }

    // ---- widgets and state for tests ----
    NodeTreeModel *model() const { return m_model; }
    QTreeView *treeView() const { return m_tree; }
    QsciScintilla *editor() const { return m_editor; }
    QPlainTextEdit *console() const { return m_console; }
    QPlainTextEdit *helpMemo() const { return m_help; }
    QPlainTextEdit *listing() const { return m_listing; }
    QPlainTextEdit *scriptLog() const { return m_scriptLog; }
    QTabWidget *pages() const { return m_pages; }
    QLabel *statusPanel(int i) const { return m_panels[size_t(i)]; }
    QMenu *treePopup() const { return m_treePopup; }
    QMenu *editorPopup() const { return m_editorMenu; }
    QMenu *consolePopup() const { return m_consoleMenu; }
    QMenu *listingPopup() const { return m_listingMenu; }
    WorkbenchDisplayWindow *displayOf(const TreeNode *node) const;
    int inputChannelCount() const { return m_inputChannels; }
    // Clicks on status panel `i` (5: debug mode, 6: store the code and run).
    void statusPanelClicked(int i);

protected:
    void closeEvent(QCloseEvent *event) override;
    void formActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text pane (the Output pane or the listing) that has the keyboard,
    // for the edit commands; nullptr when neither has it.
    QPlainTextEdit *editCommandPane() const;
    void buildWidgets();
    // Status panels 0, 5 and 6 in the global active or passive colour.
    void updatePanelColors();
    void buildTreePopup();
    void buildEditorPopups();
    bool editorKey(QKeyEvent *key);
    void buildDefaultTree(NodeTreeModel &model);
    void loadTree();
    void storeEditor();
    void currentChanged(TreeNode *node);
    void pythonOutput(const QString &text);
    void appendConsole(const QString &text);
    void withOwnOutput(const std::function<void()> &run);
    void runPreInitScript();
    // Writes the document and the node tree (with the Editor's code stored
    // in its node), each only when that changes its file. False when one was
    // not written. The owners tell why (once, for a save the program makes
    // by itself; at close the close question does).
    bool saveDocumentAndTree(DocumentFile::Occasion occasion);
    // The save the window makes by itself when it is left or the program
    // loses the focus.
    void saveByItself();
    // Writes the document's keys when that changes the file; false when it
    // was not written.
    bool writeDocument(DocumentFile::Occasion occasion);
    // Writes the tree file (and the templates file) when they changed, and
    // the tree file not over another program's change without the user's
    // word; false when a write failed.
    bool writeTree(DocumentFile::Occasion occasion);
    void writeDocumentKeys(IniFile &ini) const;
    // Takes the document's keys from its file.
    void readDocument();
    void closeDisplays();
    TreeNode *nodeAt(const QPoint &viewPos, bool *onIcon) const;
    void updateNodeImage(TreeNode *node);
    PythonEngine *engine() const;

    NodeTreeModel *m_model = nullptr;
    QTreeView *m_tree = nullptr;
    QsciScintilla *m_editor = nullptr;
    QPlainTextEdit *m_console = nullptr;
    QPlainTextEdit *m_help = nullptr;
    QPlainTextEdit *m_listing = nullptr;
    QPlainTextEdit *m_scriptLog = nullptr;
    QTabWidget *m_pages = nullptr;
    QStatusBar *m_status = nullptr;
    std::array<QLabel *, 7> m_panels{};
    QMenu *m_treePopup = nullptr;
    QAction *m_displayWantedAction = nullptr;
    QAction *m_editAction = nullptr;
    QMenu *m_editorMenu = nullptr;
    QMenu *m_consoleMenu = nullptr;
    QMenu *m_listingMenu = nullptr;
    std::unique_ptr<EditorSearchState> m_search;
    bool m_continueSearch = false;
    std::unique_ptr<WorkbenchLanguage> m_language;

    TreeNode *m_current = nullptr;
    TreeNode *m_clipboardNode = nullptr;
    bool m_copyMode = false;
    bool m_onIconHit = false;
    TreeNode *m_dragSource = nullptr;
    QPoint m_dragStart;
    bool m_dragging = false;
    bool m_debugMode = false;
    IniDocumentFile m_file{this};
    // The tree file beside the document: every node's code.
    DocumentFile m_treeFile{this};
    bool m_helpCapture = false;
    bool m_closed = false;
    bool m_saving = false; // a save (or the close question) is under way
    int m_inputChannels = 2;
    int m_sampleFrequency = 100;
    int m_adcType = 1;
    QString m_outputPending; // engine output up to the next line end
};

// Registers the window for item kind 63.
void installSignalWorkbench();

} // namespace zorvo
