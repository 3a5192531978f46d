#pragma once
// The rich-text editor window: one HTML page, RTF file, ".rvf" file or text
// file in a RichTextView, with a text-style tool panel at the right, a
// paragraph tool panel at the bottom (both filled by the formatting tools), a
// title box for HTML pages and a two-panel status bar. It opens and saves by
// format through RichFileIo, answers the main window's commands, and keeps
// its style sets in the settings file.
//
// Extension points for the tools that build on it (formatting, tables,
// pictures, links and anchors, printing, spelling, drops): the two tool
// panels, the context menu (contextMenu, its aboutToShow signal) and the
// hooks below. A menu item or command whose hook is not set is not offered.
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "richtext/editor/flow_layout.h"
#include "richtext/editor/rich_text_search.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"
#include "shell/child/child_window.h"
#include "shell/child/document_file.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QStackedWidget;
class QTextCursor;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
namespace zorvo {

class RichTextView;
class RichEditorStatusBar;
class RichFindDialog;

// Private messages of the window, beside the command bus codes.
constexpr int WM_RVESELECTITEM = 1135; // WParam: item number
constexpr int WM_RVEMARKER = 1136;

class RichTextEditorWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit RichTextEditorWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~RichTextEditorWindow() override;

    // ---- own fields ----
    QString wordListFile;
    QString codeListFile;
    QStringList wordList; // sorted, case-insensitive
    QStringList codeList; // sorted, case-insensitive, no duplicates
    int spellLanguage = 0;
    bool capturePending = false;
    QPoint lastMousePos; // of the last press on the document, window coordinates

    // ---- controls ----
    RichTextView *documentView = nullptr; // the document
    RichTextView *tempView = nullptr;     // report generator's work control
    RichTextView *fullView = nullptr;     // report generator's work control
    QStackedWidget *viewStack = nullptr;
    QGroupBox *viewSwitch = nullptr;      // shows one of the three views (hidden)
    QButtonGroup *viewSwitchButtons = nullptr;
    QWidget *textStylePanel = nullptr;    // right
    QVBoxLayout *textStyleLayout = nullptr;
    QWidget *paraStylePanel = nullptr;    // bottom
    FlowLayout *paraStyleLayout = nullptr; // rows that wrap to the window's width
    QToolButton *insertFileButton = nullptr;
    QLineEdit *htmlTitleEdit = nullptr;
    RichEditorStatusBar *statusBar = nullptr;
    QMenu *contextMenu = nullptr;
    QMenu *pasteAsMenu = nullptr;
    QAction *editPropertiesAction = nullptr;
    QAction *pageBreakAction = nullptr;
    QAction *horizontalLineAction = nullptr;
    QAction *editorSettingsAction = nullptr;

    QString settingsFile() const { return m_settingsFile; }
    RichDocument &document() { return *m_document; }
    RichDocument &tempDocument() { return *m_tempDocument; }
    RichDocument &fullDocument() { return *m_fullDocument; }
    StyleSets &styleSets() { return m_styleSets; }
    int styleSetNumber() const { return m_styleSetNumber; }
    // Switches the document to style set n (1..3) and reformats it.
    void setStyleSetNumber(int number);

    // ---- the child-window operations ----
    void getCommands(CommandSet &commands) override;
    // A save the user asked for (Ctrl+S): a file another program changed
    // since it was read or written here is reloaded, overwritten or left
    // alone as the user answers; a file deleted meanwhile is written again.
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    void openFile(const QString &fileName) override;
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;
    DocumentFile *documentFile() override { return &m_file; }

    bool isModified() const;
    void setModified(bool modified);
    // False after the last save failed (the document stays modified).
    bool lastSaveOk() const { return m_lastSaveOk; }
    QString lastSaveError() const { return m_lastSaveError; }
    // Why the document may not be written over ("" when it may), as its
    // file's owner gives it; shown in panel 0.
    QString readOnlyReason() const { return m_file.readOnlyReason(); }

    // Save As to `name`: the document is written there and to its own file
    // again, ccAddToTree is posted with `name`; the window keeps its file.
    void saveAs(const QString &name);
    // A save that is only a step of another command (a report built from
    // the page): a modified document is saved (the user is asked first when
    // the file changed on disk); an unmodified one over a newer file is read
    // again, and the user is told so. False when the file does not hold the
    // document now (the save failed or the user cancelled it).
    bool saveBeforeStep();
    // Before something is added to the page from outside (a drop): an
    // unmodified document whose file changed on disk is read again first.
    void reloadIfChangedOnDisk();
    // A tool writes the window's own file (and files beside it) with
    // `write` (false with the reason in `error`), through the document's
    // owner as a save of the window's: asked about a change on disk, refused
    // when it may not be written, a failure told. True when written.
    bool writeOwnFile(const QString &path, const std::function<bool(QString *error)> &write,
                      DocumentFile::Occasion occasion = DocumentFile::Occasion::Step);
    void loadStyleSets();
    void saveStyleSets();
    // The "Wysiwyg Settings" dialog; true when it was accepted.
    bool EditorSettings();

    // Read-only mode: the document, the tool panels and the cell grid follow it.
    void setReadOnlyMode(bool readOnly);
    // A click on status panel 1 (asks to save a modified document first); a
    // document that could not be read whole stays read-only.
    void toggleReadOnly();
    // A click on status panel 0: the title box of an HTML page.
    void toggleTitleBox();
    QString pageTitle() const;

    // Keys of the document: Ctrl+Enter, Shift+Enter, F3, Shift+F3.
    void insertPageBreak();
    void insertHorizontalLine();
    QString appendWordAtCaret(); // the file written, "" when none
    void showFindDialog();
    RichFindDialog *findDialog() const;
    // The find dialog's Find button (options as the dialog gives them).
    bool findFromDialog(const QString &text, FindDialogOptions options);
    // F3 (forward) and Shift+F3 (backward): false (and a beep) when nothing is found.
    bool findAgain(bool forward);
    QString findText() const { return m_findText; }

    void insertFileDialog();
    // Inserts a file at the caret by the Insert File filter (1..5).
    bool insertFile(const QString &path, int filterIndex);
    void showPasteAsMenu();
    // Puts the caret at the start of item n, no selection.
    void gotoItem(int item);
    // Selects view 0 (document), 1 (temp) or 2 (full).
    void showView(int index);

    // The caret's item kind for the menus: RichItemStyle values or a text style.
    int caretItemStyle() const;
    bool caretInTable() const;
    // Updates the context menu's items for the caret, before it opens.
    void updateContextMenu();
    // Which menu a right click opens: 0 none, 1 the context menu, 2 the table menu.
    int contextMenuFor() const;
    void editItemProperties();

    // The open rich-text windows, oldest first.
    static QList<RichTextEditorWindow *> openWindows();

    // ---- hooks of the tools that build on the window ----
    struct Hooks {
        // Runs on every new window (tool buttons, menu items, handlers).
        std::vector<std::function<void(RichTextEditorWindow *)>> onCreated;
        // "Edit Item Properties..." by the caret item.
        std::function<void(RichTextEditorWindow *)> editLink;
        std::function<void(RichTextEditorWindow *)> editTable;
        std::function<void(RichTextEditorWindow *)> editPicture;
        // The table menu for a right click in a table; null: the context menu opens.
        std::function<void(RichTextEditorWindow *, const QPoint &globalPos)> tableMenu;
        // A clipboard picture pasted as a picture file beside the page.
        std::function<bool(RichTextEditorWindow *)> pastePicture;
        // ccPrint / ccPrintPreview; with them both commands are offered.
        std::function<void(RichTextEditorWindow *)> print;
        std::function<void(RichTextEditorWindow *)> printPreview;
        // ccGenerateJalDoc.
        std::function<void(RichTextEditorWindow *)> generateJalDoc;
        // Ctrl+click on a link, with its whole tag. Empty: ccOpenLink with the target.
        std::function<void(RichTextEditorWindow *, const QString &tag)> followLink;
        // ccAnchorBookmark (show anchors) and ccInsertAnchorLink.
        std::function<void(RichTextEditorWindow *)> showAnchors;
        std::function<void(RichTextEditorWindow *, const QString &anchor)> insertAnchorLink;
        // After a document was opened (spelling language, tool buttons).
        std::function<void(RichTextEditorWindow *)> afterOpen;
        // The caret moved or its style changed (tool buttons in step).
        std::function<void(RichTextEditorWindow *)> caretMoved;
        // Where Save As writes ("" cancels). Empty: the file dialog.
        std::function<QString(RichTextEditorWindow *)> askSaveAsName;
        // Insert File: the file and the filter index chosen. Empty: the dialog.
        std::function<QString(RichTextEditorWindow *, int &filterIndex)> askInsertFile;
    };
    static Hooks &hooks();

    // HTML pages longer than this are read with a progress dialog.
    static constexpr qint64 LargePageBytes = 1000 * 1000;
    // Its progress bar runs to ProgressSteps: reading and filling the
    // document come first, then giving it its looks, then (for a page shown
    // scrolled down) laying it out.
    static constexpr int ProgressSteps = 1000;
    static constexpr int StylingProgressFrom = 800;
    static constexpr int LayoutProgressFrom = 870;

    static const QString SaveFilter;
    static const QString InsertFileFilter;

signals:
    void saved(const QString &fileName);
    // A document was opened (spellLanguage holds the page's language).
    void documentOpened();
    // The style sets were read from the settings file again.
    void styleSetsLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void formActivate() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A save for the reason its caller gives: leaving or closing the window
    // saves only a modified document.
    DocumentFile::Outcome saveDocument(const QString &fileName, DocumentFile::Occasion occasion);
    // What the owner writes as `name`: the plain text (kept in `text` for the
    // save), or the document in the form its extension names.
    DocumentFile::Content contentFor(const QString &name, QByteArray &text);
    // Runs one of the guard's questions (or the encoding question);
    // meanwhile nothing saves the file or asks about it again.
    template <typename Ask>
    auto askDisk(Ask ask) -> decltype(ask());
    void reloadFromDisk();
    void checkDiskOnActivation();
    RichFileIo::OpenResult readDocument(const QString &fileName, const QString &path);
    bool reportLoad(int value, bool now);
    LoadProgress progressBetween(int from, int to);
    bool layOutInSteps(const LoadProgress &progress);
    void endLongLoad(const RichFileIo::OpenResult &r);
    void applyReadOnly();
    void updateStatusBar();
    void loadWordLists();
    void placeTitleBox();
    bool handleDocumentKey(QKeyEvent *key);
    void showContextMenu(const QPoint &pos);
    void onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    int scrollStep() const;
    int scrollPositionSteps() const;
    void setScrollPositionSteps(int steps);
    // False when the progress asked to stop.
    bool documentStyleSet(int number, BgrColor background = clNone, const LoadProgress &progress = {});

    QString m_settingsFile;
    std::unique_ptr<RichDocument> m_document;
    std::unique_ptr<RichDocument> m_tempDocument;
    std::unique_ptr<RichDocument> m_fullDocument;
    StyleSets m_styleSets;
    int m_styleSetNumber = 1;
    bool m_lastSaveOk = true;
    QString m_lastSaveError;
    bool m_closeDone = false;
    bool m_openedReadOnly = false; // the file's owner gave a reason not to write it as it was opened
    bool m_loading = false;         // a long page is being opened
    std::unique_ptr<QProgressDialog> m_progress; // while a long page is opened
    QElapsedTimer m_sinceReported;
    std::vector<ChildMessage> m_heldCommands; // came while a page was read
    bool m_saving = false;
    bool m_titleChanged = false;
    bool m_resizedOnce = false;
    DocumentFile m_file{this};  // the window's file: its disk state, backup and read-only reason
    bool m_checkingDisk = false; // a question about the file on disk is open
    bool m_saveCancelled = false; // the changed-file question stopped the last save
    QString m_findText;
    FindDialogOptions m_findOptions = FindDialogOption::Down;
    QPointer<RichFindDialog> m_findDialog;
    QString m_hoverTag;
};

} // namespace zorvo
