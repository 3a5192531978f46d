#pragma once
// The code editor window: one document of any text language in a QScintilla
// editor, with the code-tree panel at its left, the log pane below it and a
// status bar of seven panels. It opens a document by its kind (converting the
// text on the way in and out through DocumentConverters), saves with a ".bak"
// copy, keeps its state in the settings file and answers the main window's
// commands. Compiling and running are in editor/run/compile_run.h.
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "editor/code_tree/code_tree_model.h"
#include "editor/window/editor_document.h"
#include "shell/child/child_window.h"
#include "shell/child/document_file.h"

class QsciScintilla;
class QSplitter;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
namespace zorvo {

class EditorStatusBar;
class HighlighterSettings;
class SyntaxHighlighter;
class SpecialMarksWindow;
class TextMarks;

class CodeEditorWindow : public ChildWindow
{
    Q_OBJECT
    // Set by the opening code before openFile (the shell knows the window
    // only as a ChildWindow).
    Q_PROPERTY(bool ExpandedView MEMBER ExpandedView)

public:
    explicit CodeEditorWindow(QWidget *parent = nullptr);
    ~CodeEditorWindow() override;

    // ---- own fields ----
    bool ExpandedView = false;  // JAL: shown as stored; 51, 54, 58-60: the log is editable
    QStringList lineList;       // scratch lines of the last conversion
    int docLinkLine = 0;
    int lastCaretLine = 0;
    bool scriptActivated = false;
    bool tokenListingOn = false;
    bool searchActive = false;
    bool continueSearch = false; // the next dialog search starts at the caret
    bool clickedTreePanel = false, clickedListingPanel = false, clickedViewPanel = false,
         clickedCompilePanel = false;
    int treeHelpLeft = 0, treeHelpTop = 0;

    // ---- controls ----
    QsciScintilla *textEdit = nullptr;
    QSplitter *treeSplitter = nullptr;   // code tree | text
    QWidget *treePanel = nullptr;
    QTreeWidget *codeTreeView = nullptr;
    QSplitter *logSplitter = nullptr;   // text / log
    QWidget *logPanel = nullptr;
    QTextEdit *logText = nullptr;
    EditorStatusBar *editorStatusBar = nullptr;

    // The code tree the language tools build; codeTreeView mirrors it.
    CodeTreeModel codeTree;
    // The language applied to the editor (applyLanguageSettings).
    SyntaxHighlighter *highlighter = nullptr;
    HighlighterSettings *highlighterData = nullptr;
    int highlighterEntry = 0; // 0: the general highlighter
    // The language's completion list ("<language>_proposals.txt" beside the
    // program, when the language enables it; "" when detached) and its
    // short-string list ("<language>_autoss.txt"), used by the keyboard commands.
    QString proposalsFile;
    QStringList autoCompleteList;
    // The text format the file was read in (what a save writes back).
    const TextFileFormat &fileFormat() const { return m_file.format(); }

    // ---- the child-window operations ----
    void getCommands(CommandSet &commands) override;
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    void openFile(const QString &fileName) override;
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void readWindowState(IniFile &ini, const QString &section, int index, bool &maximized) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;
    DocumentFile *documentFile() override { return &m_file; }

    // ---- document ----
    void applyLanguageSettings(const QString &ext, ItemKind kind);
    void loadText();
    void toggleExpandedView();
    // Caret to column 1 of the line (1-based), no selection, line in view, focus to the editor.
    void gotoLineNr(int line);
    // The line (1-based) of the text shown that shows line `fileLine` of the
    // file as stored, which an outside program such as a compiler names: in
    // a JAL macro view the macro line that stands for it, otherwise the line
    // itself.
    int shownLineOfFileLine(int fileLine) const;
    // Save As: writes the text to a new file and continues on it; the old
    // file is left as it is. Returns false when nothing was written.
    bool saveAs(const QString &newName);
    // The editor's text as lines, cut at any line end (no lines for an
    // empty text).
    QStringList editorLines() const;
    void setEditorLines(const QStringList &lines);
    // The whole text at once, as UTF-8 (its line ends as the file has them).
    void setEditorText(const QByteArray &utf8);
    bool isModified() const;
    // False after the last save failed or was cancelled (the text stays
    // modified). A save that found a newer file on disk and read it again
    // instead counts as done: the window shows what the file holds.
    bool lastSaveOk() const { return m_lastSaveOk; }
    // Reads the document's file again, keeping the caret line, the top line
    // and the marks where the text still has them.
    void reloadFromDisk();
    // What the window does when it is activated: a file changed on disk
    // under an unmodified document is offered for reading again; a deleted
    // file is reported (once); the text stays.
    void checkFileOnDisk();

    // ---- bookmarks and doc links ----
    // The marks of the text (bookmarks 0..9, doc links 50..59).
    TextMarks &marks() { return *m_marks; }
    // The doc-link mark window of this document (main programs and the TI,
    // BZC and script kinds); nullptr when none.
    QPointer<SpecialMarksWindow> specialMarksForm;
    // The keys of bookmark n: set (toggle at the caret) and go to. JAL,
    // MatLab and Python documents tell the main window, which keeps the
    // project's list.
    void setBookmarkCommand(int n);
    void gotoBookmarkCommand(int n);
    // Caret to bookmark n of this text (its line and column), in view.
    bool gotoBookmark(int n);
    // A left click in the text's viewport: within 34 pixels of the gutter's
    // left edge it removes the doc link of the line (after asking) or asks
    // the main window for a new one there. False for a click elsewhere.
    bool gutterClick(const QPoint &at);
    // The open code editors (not yet closing), oldest first, and the first
    // one showing a file.
    static QList<CodeEditorWindow *> openEditors();
    static CodeEditorWindow *editorShowing(const QString &file);
    bool isClosing() const { return m_closeDone; }

    // ---- code tree ----
    bool codeTreeVisible() const;
    int codeTreeWidth() const { return m_treeWidth; }
    void setCodeTreeWidth(int width);
    void showCodeTree();
    void hideCodeTree();
    // Builds the code tree (the model, and the panel when it shows); only
    // while the panel shows unless `evenWhenHidden`.
    void rebuildCodeTree(bool evenWhenHidden = false);
    // Node data of a tree item (created when the item's node has none), or nullptr.
    CodeTreeNodeData *getNodeData(QTreeWidgetItem *item);
    CodeTreeNode *nodeOf(QTreeWidgetItem *item) const;
    // Shows the model in codeTreeView.
    void refreshTreeView();
    // F5.
    void codeTreeKey();
    // Enter or a double click on a node (JAL documents).
    void openTreeNode(QTreeWidgetItem *item);
    // F1 on a tree node, and F1 in the text.
    void showTreeHelp(QTreeWidgetItem *item);
    void helpOnWord();

    // ---- log pane and status bar (editor/run) ----
    void clearLog();
    void addLogLine(const QString &text, int severity); // 0 black, 1 blue bold, 2 red bold
    QStringList logLines() const;
    void showLogPane(int height);
    void updateStatusBar();
    void toggleLogReadOnly();
    void toggleTokenListing();
    void statusPanelPressed(int panel);

    // ---- hooks of tools other folders provide ----
    struct Hooks {
        // The editor-settings item; without it the editor preferences window opens.
        std::function<void(CodeEditorWindow *form)> showEditorSettings;
        // ".8xp" program -> the lines of its text form (nothing is written);
        // false when it cannot be read as a program.
        std::function<bool(const QString &program, QStringList &lines)> tiProgramText;
        // TI-84 "Execute Selected": the selected lines as a program, uploaded.
        std::function<void(CodeEditorWindow *form, const QStringList &lines)> runTiLines;
        // TI-84 token listing switched on (the listing is written behind the
        // lines) or off (the listings are removed).
        std::function<void(CodeEditorWindow *form, bool on)> tokenListing;
        // Encrypts the document again at close; false when that failed.
        std::function<bool(CodeEditorWindow *form)> reencrypt;
        // Where Save As writes to ("" cancels). Empty: the file dialog.
        std::function<QString(CodeEditorWindow *form)> askSaveAsName;
    };
    static Hooks &hooks();

    // The open help pop-ups of this window (for tests).
    QList<QWidget *> helpPopups() const;

signals:
    // The text was saved to this file.
    void saved(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    using SaveOutcome = DocumentFile::Outcome;
    // Every save of the text, run by the file's owner: the changed-on-disk
    // check, the refusal of a file that may not be written (reported with
    // the reason), the write. `modified` is the text's state.
    SaveOutcome saveText(const QString &name, bool modified, DocumentFile::Occasion occasion);
    void saveFile(const QString &fileName, DocumentFile::Occasion occasion);
    // The text the file `name` is written from: the editor's own, or what
    // the kind's converter makes of it (held in `converted`).
    QByteArrayView fileText(const QString &name, QByteArray &converted);
    // Where Save As writes to ("" when the user cancelled).
    QString askSaveAsName();
    void checkFileOnDiskSoon();
    // After a file could not be read: the window shows nothing it could write.
    void cannotRead();
    // The last save of an edit failed or was cancelled: the window holds the
    // only copy of it, so nothing may read the file over it.
    bool editNotSaved() const;
    void setCaptionForKind();
    // Around replacing the whole text: no undo record, no change notices.
    void beginTextLoad();
    void endTextLoad();
    void loadXteqView(const QStringList &lines);
    void onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    // Any edit of the text (told just before it is made, see TextChangeNotices).
    void onTextChanging();
    // The caret's line and column (0-based) as the status bar shows them.
    void caretLineIndex(int *line, int *index);
    bool handleKey(QObject *watched, int key, Qt::KeyboardModifiers modifiers);
    bool isCodeTreeKind() const;
    void showHelpPopup(const CodeTreeNodeData &data, int typ, const QPoint &where);
    QString requestFileFor(const CodeTreeNodeData &data) const;

    int m_treeWidth = 200;
    bool m_lastSaveOk = true;
    bool m_loading = false;
    struct LoadState {
        bool loading = false;
        bool readOnly = false;
        long eventMask = 0;
    } m_loadState;
    bool m_closeDone = false;
    QList<QPointer<QWidget>> m_popups;
    std::unique_ptr<TextMarks> m_marks;
    bool m_loadChangedText = false; // the last load made a choice that is not saved yet
    // The file was read in the form its kind's converter stores; when not
    // (an ordinary Python file), it is written back without the converter.
    bool m_readInStoredForm = true;
    // A line too long to lay out was shown broken into several: the view is
    // not the file's text and is never written, not even under another name.
    bool m_longLinesBroken = false;
    // Notes that such a line was broken and tells why the document is read-only.
    void showLongLinesBroken(const QString &fileName);
    static bool hasLineLongerThan(const QByteArray &text, qsizetype length);
    // The document's file: its format, backup, read-only reason and the
    // disk state last read or written here.
    DocumentFile m_file{this};
    bool m_shownExpanded = false; // the view the text was last loaded in
    // The caret as last counted (position -1: not since the last change).
    // Its column counts the characters from the start of its line, a walk of
    // the whole line at the end of a long one: the editor's own count as it
    // reports a move is kept for the status bar's updates until the caret
    // or the text changes.
    struct CaretPlace {
        long position = -1;
        int line = 0;
        int index = 0;
    } m_caret;
};

} // namespace zorvo
