/*
 * A tree of nodes, each holding Python code that reads its parent's signal file and writes its
 * own, edited and run in one window. Selecting a node loads its code with a fresh INPUTS block
 * into the single editor; until storeEditor runs, the newest text is only there, so saving, moving
 * and running fetch it first. Running builds a script from the editor, sends it to the shared
 * Python engine and brings its output to the console, where traceback lines lead back to the code.
 * Settings and tree are two files saved together, and m_saving and m_closed keep automatic saves
 * out of a save or close.
 */
#include "measurement/workbench/workbench_window.h"

#include "measurement/workbench/node_script.h"
#include "measurement/workbench/workbench_editor_support.h"
#include "measurement/workbench_display/workbench_display_window.h"
#include "editor/search/search_state.h"
#include "platform/atomic_file.h"
#include "platform/bgr_color.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_factory.h"
#include "shell/data/shared_services.h"
#include "shell/data/signal_file_header.h"
#include "shell/data/tree_image_list.h"
#include "shell/settings/global_settings_dialog.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QMimeData>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeView>
#include <QVBoxLayout>

namespace zorvo {

namespace {

// Shared by all workbench windows; empty stands for the default folder. A window puts the folder
// into Python's path while it is constructed, so a later change reaches the path only with the
// next window.
QString s_moduleFolder;

// Written in lower case because isGroupNode lowers the caption before it looks here.
const QStringList GroupNames{QStringLiteral("system"), QStringLiteral("templates"), QStringLiteral("all signals"),
                             QStringLiteral("display")};
// Each text is both the menu item and the caption of the node it inserts. insertPresetNode
// compares with "Color" to choose the bold font, so that text must stay the same in both places.
const QStringList PresetCaptions{QStringLiteral("Range = -100..100"), QStringLiteral("DC = -100 .. 100"),
                                 QStringLiteral("AC = -20 .. 20"),    QStringLiteral("AC  5 sec"),
                                 QStringLiteral("Upper = 100"),       QStringLiteral("Upper +100"),
                                 QStringLiteral("Upper -100"),        QStringLiteral("Upper *2"),
                                 QStringLiteral("Upper /2"),          QStringLiteral("Lower = -100"),
                                 QStringLiteral("Calibration"),       QStringLiteral("Color")};
constexpr int ImageDisplayWanted = 211;
constexpr int ImageNoDisplay = 214;

// A frame line of the generated INPUTS block: "+=== ... ===+", a comment after it.
bool isInputBlockFrame(const QString &line)
{
    // Everything from the first "#" on is dropped before the test: "+=== INPUTS ===+  # note"
    // becomes "+=== INPUTS ===+" and counts as a frame, while "x = 1  # +===+" becomes "x = 1" and
    // does not.
    const QString t = line.section(QLatin1Char('#'), 0, 0).trimmed();
    return t.startsWith(QLatin1String("+===")) && t.endsWith(QLatin1Char('+'));
}

bool isGroupNode(const TreeNode *node)
{
    // Only level 1 counts, so a deeper node called "display" is an ordinary one. Case and outer
    // blanks do not matter: " System " directly below the root is a group.
    return node && node->level() == 1 && GroupNames.contains(node->caption.trimmed().toLower());
}

QString workbenchNameWithoutExtension(const QString &path)
{
    // Only the last extension goes: "/data/a.b.c12" gives "/data/a.b". For a bare name QFileInfo
    // reports the folder ".", so "a.c12" gives "./a".
    const QFileInfo fi(path);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName();
}

} // namespace

void WorkbenchWindow::setPythonModuleFolder(const QString &folder)
{
    s_moduleFolder = folder;
}

QString WorkbenchWindow::pythonModuleFolder()
{
    // The folder name is appended without a separator, so exeDir has to end in one.
    return s_moduleFolder.isEmpty() ? exeDir + QStringLiteral("python") : s_moduleFolder;
}

WorkbenchWindow::WorkbenchWindow(QWidget *parent)
    : ChildWindow(parent), m_search(std::make_unique<EditorSearchState>()),
      m_language(std::make_unique<WorkbenchLanguage>())
{
    setObjectName(QStringLiteral("form_Signal_WorkBench"));
    childType = ctAcquisition; // the main window routes F9 by this type and kind 63
    kind = ItemKind::SignalWorkbench;
    m_treeFile.setBeside(&m_file);
    helpFile = QStringLiteral("help/MDI_template.html");
    languageCaption = QStringLiteral("Template MDI-child");
    settingsCaption = QStringLiteral("Template MDI-child Settings ...");
    // The widgets come before everything that uses them: the popups attach to the tree, the editor
    // and the panes, setDebugMode writes into status panel 5, and the pre-init script logs to its
    // page and prints to the console.
    buildWidgets();
    buildTreePopup();
    buildEditorPopups();
    // The status bar's clicks once over, as at the design's start: debug on
    // until the document says otherwise.
    setDebugMode(true);
    runPreInitScript();
    m_pages->setCurrentIndex(0);
    // Saved whenever the window is left, and when the program loses the
    // focus (its area leaves the active window then too, but a window
    // behind another tab is not active).
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
        // Only the step from active to not active saves; other state changes, such as resizing a
        // window that is already inactive, pass by.
        if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive))
            saveByItself();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            saveByItself();
    });
}

WorkbenchWindow::~WorkbenchWindow()
{
    // The displays are made without a parent, so Qt does not delete them together with this
    // window.
    closeDisplays();
}

// Null while there are no shared services. Callers have to test it; runNode treats a missing
// engine as a failed run.
PythonEngine *WorkbenchWindow::engine() const
{
    return theSharedServices ? &theSharedServices->pythonEngine : nullptr;
}

void WorkbenchWindow::buildWidgets()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *splitter = new QSplitter(Qt::Horizontal, central);

    m_model = new NodeTreeModel(this);
    m_model->setIconProvider([](int i) { return treeIcon(i); });
    // The same test decides about in-place editing here, about the menu's Edit item and about
    // renameNode, so the three cannot disagree.
    m_model->setCaptionEditable([this](const TreeNode *n) { return canEditCaption(n); });
    m_tree = new QTreeView(splitter);
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    // Only the edit key starts editing by itself; a click on a node is needed for selecting,
    // dragging and the icon. The menu's Edit item calls edit() directly.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two filters are needed because a scroll area gets its mouse events on the viewport but its
    // keys on the view itself; eventFilter tells the two apart by the watched object.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    QPalette treePalette = m_tree->palette();
    treePalette.setColor(QPalette::Base, bgrToQColor(clInfoBk));
    m_tree->setPalette(treePalette);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now) { currentChanged(m_model->nodeOf(now)); });
    connect(m_tree, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_treePopup->popup(m_tree->viewport()->mapToGlobal(pos)); });
    // The open state is mirrored into the node, because loadTree opens the branches from that
    // flag.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_model->nodeOf(i))
            n->expanded = true;
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_model->nodeOf(i))
            n->expanded = false;
    });
    // The caption is already in the node here, so renameNode skips its first part and only clears
    // the strike-out. Should that raise this signal again, the second pass finds the flag cleared
    // and ends.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &i) {
        // A caption edited in place: names at level 2 and deeper lose their strike-out.
        if (TreeNode *n = m_model->nodeOf(i))
            renameNode(n, n->caption);
    });

    m_pages = new QTabWidget(splitter);
    auto *details = new QSplitter(Qt::Vertical);
    m_editor = new QsciScintilla(details);
    m_editor->setUtf8(true);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(0, QStringLiteral("00000"));
    // Auto-indent copies the last non-blank line's indentation; below the
    // INPUTS block that is the block's frame, which Python would refuse.
    connect(m_editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) {
        if (ch != '\n' && ch != '\r')
            return;
        // The caret is already on the new line. The search goes upwards over blank lines and stops
        // at the first line with text, so only a frame line directly above, or above blank lines,
        // resets the indentation; after ordinary code the automatic indentation stays.
        int line = 0, index = 0;
        m_editor->getCursorPosition(&line, &index);
        for (int l = line - 1; l >= 0; --l) {
            const QString text = m_editor->text(l);
            if (text.trimmed().isEmpty())
                continue;
            if (isInputBlockFrame(text) && m_editor->indentation(line) > 0) {
                m_editor->setIndentation(line, 0);
                m_editor->setCursorPosition(line, 0);
            }
            break;
        }
    });
    m_console = new QPlainTextEdit(details);
    m_console->setObjectName(QStringLiteral("editor_IO"));
    m_console->installEventFilter(this);
    m_console->viewport()->installEventFilter(this);
    details->addWidget(m_editor);
    details->addWidget(m_console);
    details->setSizes({300, 120});
    m_help = new QPlainTextEdit;
    m_listing = new QPlainTextEdit;
    m_listing->setReadOnly(false);
    m_listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_scriptLog = new QPlainTextEdit;
    m_pages->addTab(details, QStringLiteral("Details"));
    m_pages->addTab(m_help, QStringLiteral("Graphs"));
    m_pages->addTab(m_listing, QStringLiteral("Markers"));
    m_pages->addTab(m_scriptLog, QStringLiteral("Script Bugs"));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int i) {
        // New messages are appended at the bottom, so the page opens there.
        if (m_pages->widget(i) == m_scriptLog)
            m_scriptLog->verticalScrollBar()->setValue(m_scriptLog->verticalScrollBar()->maximum());
    });
    *m_language = applyWorkbenchLanguage(m_editor);
    m_editor->installEventFilter(this);

    splitter->addWidget(m_tree);
    splitter->addWidget(m_pages);
    splitter->setSizes({200, 500});
    outer->addWidget(splitter, 1);

    m_status = new QStatusBar(central);
    m_status->setSizeGripEnabled(false);
    const int widths[7] = {100, 70, 50, 60, 50, 75, 50};
    for (int i = 0; i < 7; ++i) {
        auto *panel = new QLabel(m_status);
        panel->setMinimumWidth(widths[i]);
        panel->setAutoFillBackground(true);
        panel->installEventFilter(this);
        // The last panel gets the stretch and takes the width the other six leave.
        m_status->addWidget(panel, i == 6 ? 1 : 0);
        m_panels[size_t(i)] = panel;
    }
    m_panels[6]->setText(QStringLiteral("F9 = Compile + Run"));
    // Panel 6 shows whether the node's code in the editor is unsaved.
    connect(m_editor, &QsciScintilla::modificationChanged, this, [this] { updatePanelColors(); });
    updatePanelColors();
    outer->addWidget(m_status);
    setWidget(central);
    resize(760, 520);
}

void WorkbenchWindow::buildTreePopup()
{
    m_treePopup = new QMenu(this);
    m_treePopup->addAction(QStringLiteral("Show Signals"), this, &WorkbenchWindow::showSignals);
    m_displayWantedAction = m_treePopup->addAction(QStringLiteral("Display Wanted"), this,
                                                   [this] { toggleDisplayWanted(m_current); });
    m_displayWantedAction->setCheckable(true);
    m_treePopup->addSeparator();
    QMenu *insert = m_treePopup->addMenu(QStringLiteral("Insert"));
    // The caption is copied into the action because the loop variable is gone when the item is
    // clicked. m_onIconHit, on the other hand, is read at the click: the last mouse press on a
    // node decides between a child and a sibling.
    for (const QString &caption : PresetCaptions)
        insert->addAction(caption, this, [this, caption] { insertPresetNode(caption, m_onIconHit); });
    m_editAction = m_treePopup->addAction(QStringLiteral("Edit"), this, [this] {
        if (m_current && canEditCaption(m_current))
            m_tree->edit(m_model->indexOf(m_current));
    });
    m_treePopup->addAction(QStringLiteral("Copy"), this, [this] { copyNode(false); });
    m_treePopup->addAction(QStringLiteral("Cut"), this, [this] { copyNode(true); });
    m_treePopup->addAction(QStringLiteral("Paste"), this, [this] { pasteNode(m_onIconHit); });
    m_treePopup->addAction(QStringLiteral("Delete"), this, &WorkbenchWindow::deleteNode);
    m_treePopup->addSeparator();
    m_treePopup->addAction(QStringLiteral("Select Input File"), this, &WorkbenchWindow::selectInputFile);
    m_treePopup->addAction(QStringLiteral("Save Code to File"), this, &WorkbenchWindow::exportTreeToPython);
    m_treePopup->addSeparator();
    m_treePopup->addAction(QStringLiteral("Change into Comment"), this, &WorkbenchWindow::commentSelection);
    m_treePopup->addAction(QStringLiteral("Back into Code"), this, &WorkbenchWindow::uncommentSelection);
    // The check mark and the Edit item depend on the selected node, so they are set each time the
    // menu is about to open.
    connect(m_treePopup, &QMenu::aboutToShow, this, [this] {
        NodeData *d = m_current ? m_model->nodeData(m_current) : nullptr;
        m_displayWantedAction->setChecked(d && d->displayWanted);
        m_editAction->setEnabled(m_current && canEditCaption(m_current));
    });
}

void WorkbenchWindow::runPreInitScript()
{
    PythonEngine *py = engine();
    if (!py)
        return;
    // The interpreter is shared, so these lines run again for each new workbench; the "not in
    // sys.path" test keeps the folder from being added twice. The folder goes through
    // pythonStringLiteral because backslashes or quotes in a path would otherwise change the
    // Python text.
    const QStringList lines{QStringLiteral("import sys"),
                            QStringLiteral("if ") + pythonStringLiteral(pythonModuleFolder()) +
                                QStringLiteral(" not in sys.path: sys.path.insert(0, ") +
                                pythonStringLiteral(pythonModuleFolder()) + QLatin1Char(')'),
                            QStringLiteral("import scipy"), QStringLiteral("from scipy import *"),
                            QStringLiteral("import Zorvo")};
    m_scriptLog->appendPlainText(QStringLiteral("==== PRE-INIT ===="));
    m_scriptLog->appendPlainText(lines.join(QLatin1Char('\n')));
    withOwnOutput([&] { py->execLines(lines); });
}

// ---------------------------------------------------------------------------
// Document

void WorkbenchWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    // Watched from before it is read: a change made meanwhile counts.
    m_treeFile.openedAsBytes(nodeTreeFileName(fileName));
    loadTree();
    // Its nodes can be edited, but not saved: the user knows why.
    m_treeFile.tellReadOnly();
    if (TreeNode *root = m_model->tree().root()) {
        root->expanded = true;
        m_tree->expand(m_model->indexOf(root));
        m_tree->scrollTo(m_model->indexOf(root), QAbstractItemView::PositionAtTop);
    }
    // After the tree, because the stored node index is looked up in it; selecting that node also
    // loads its code into the editor.
    readDocument();
    applyWorkbenchHighlighter(m_editor);
    postToMain(ccRefreshMenus);
}

void WorkbenchWindow::readDocument()
{
    IniFile ini(fileName);
    if (ini.errorString().isEmpty()) {
        m_file.noteRead(fileName);
        m_file.tellReadOnly();
    } else {
        m_file.openNothing(fileName); // the save reads it first, and fails while it cannot
    }
    setDebugMode(ini.readBool(QStringLiteral("Settings"), QStringLiteral("Debug"), false));
    // The index is the one writeDocumentKeys takes from absoluteIndex. A file without the key
    // gives 0, the value that is also written when no node is selected. An index that leads to no
    // node leaves the selection alone.
    const int index = ini.readInteger(QStringLiteral("Settings"), QStringLiteral("treenode"), 0);
    if (TreeNode *n = m_model->tree().nodeAt(index))
        selectNode(n);
    m_sampleFrequency = ini.readInteger(QStringLiteral("X-axis"), QStringLiteral("Sample Frequency"), 100);
    m_adcType = ini.readInteger(QStringLiteral("X-axis"), QStringLiteral("ADC Type"), 1);
}

// Saving uses this to write, and formActivate uses it to compare the window with the file, so it
// must not change the window. A key added to readDocument needs its line here, or it is lost at
// the next start.
void WorkbenchWindow::writeDocumentKeys(IniFile &ini) const
{
    ini.writeBool(QStringLiteral("Settings"), QStringLiteral("Debug"), m_debugMode);
    ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("treenode"),
                     m_current ? m_model->tree().absoluteIndex(m_current) : 0);
    ini.writeInteger(QStringLiteral("X-axis"), QStringLiteral("Sample Frequency"), m_sampleFrequency);
    ini.writeInteger(QStringLiteral("X-axis"), QStringLiteral("ADC Type"), m_adcType);
}

bool WorkbenchWindow::writeDocument(DocumentFile::Occasion occasion)
{
    // A window without a file name has nothing to save, which counts as success.
    if (fileName.isEmpty())
        return true;
    // Only a real change touches the file.
    switch (m_file.save(fileName, occasion, [this](IniFile &ini) { writeDocumentKeys(ini); })) {
    case DocumentFile::Outcome::Saved:
    case DocumentFile::Outcome::NothingToWrite:
        return true;
    // The file's version was taken instead of the window's, so the window is brought in line with
    // it. Nothing is left unsaved, hence success.
    case DocumentFile::Outcome::Reloaded:
        readDocument();
        return true;
    case DocumentFile::Outcome::Cancelled:
    case DocumentFile::Outcome::Failed:
        // Both end in false, which makes closeQuery report a failed save.
        break;
    }
    return false;
}

bool WorkbenchWindow::writeTree(DocumentFile::Occasion occasion)
{
    // A tree that was not loaded is not written, since the file would then be replaced by whatever
    // the model happens to hold.
    if (fileName.isEmpty() || !m_model->treeLoaded())
        return true;
    // The view has the last word on which branches are open, so the flags are taken from it just
    // before writing.
    for (TreeNode *n : m_model->tree().nodes())
        n->expanded = m_tree->isExpanded(m_model->indexOf(n));
    // Another program's change is replaced only at the user's word; Reload
    // and Cancel keep the file as that program left it. A tree file that
    // may not be written is left as it is, and told.
    return m_model->writeTreeFiles(nodeTreeFileName(fileName), adcTemplatesFile(),
                                   writeNodeTreeFilesThrough(m_treeFile, occasion));
}

bool WorkbenchWindow::saveDocumentAndTree(DocumentFile::Occasion occasion)
{
    // The flag keeps saveByItself out while a message of this save takes the focus. The rollback
    // restores the former value on return, so a call from closeQuery, which has set it already,
    // leaves it set.
    const QScopedValueRollback<bool> saving(m_saving, true);
    // The code in the Editor belongs to its node: written with the tree.
    storeEditor();
    // Two variables instead of one "&&" of the calls: the tree must be written even when the
    // document could not be.
    const bool documentWritten = writeDocument(occasion);
    const bool treeWritten = writeTree(occasion);
    return documentWritten && treeWritten;
}

void WorkbenchWindow::saveByItself()
{
    // Not again while a save or the close question is under way (its
    // message takes the focus), nor once the window closes.
    if (m_saving || m_closed || fileName.isEmpty())
        return;
    saveDocumentAndTree(DocumentFile::Occasion::Leave);
    ChildWindow::saveFile(fileName);
}

void WorkbenchWindow::saveFile(const QString &fileName)
{
    // A save asked for while another one is under way, for example during its question, skips the
    // document and the tree.
    if (!m_saving)
        saveDocumentAndTree(DocumentFile::Occasion::Save);
    ChildWindow::saveFile(fileName);
}

void WorkbenchWindow::saveOnTimer()
{
    if (!m_saving)
        saveDocumentAndTree(DocumentFile::Occasion::Timer);
    ChildWindow::saveFile(fileName);
}

void WorkbenchWindow::formActivate()
{
    ChildWindow::formActivate();
    // The document may have been changed by another program meanwhile.
    m_file.checkAfterActivation([this] {
        if (!fileName.isEmpty()
            && m_file.reloadOnActivation(m_file.modified([this](IniFile &ini) { writeDocumentKeys(ini); })))
            readDocument();
    });
}

void WorkbenchWindow::getCommands(CommandSet &commands)
{
    // Save As, Export, Insert File, Replace, Go To and Module Settings have no
    // action here: they are left out, so that their menu items are off.
    commands = makeCommandSet({1, 2, 4, 5, 6, 7, 12, 13, 15, 16, 18, 31, 32, 33, 34, 35, 38, 39, 40, 91, 101, 102,
                               103});
    if (!m_editor->isModified())
        commands.reset(ccSave);
    // The edit commands act on the text that has the keyboard; each is on
    // only when it would change or copy something there. The node tree
    // takes none of them.
    bool text = true, undo = false, redo = false, selection = false, editable = false, paste = false;
    if (QApplication::focusWidget() == m_editor) {
        undo = m_editor->isUndoAvailable();
        redo = m_editor->isRedoAvailable();
        selection = m_editor->hasSelectedText();
        editable = !m_editor->isReadOnly();
        // The editor's own test says yes to an empty clipboard.
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        paste = clip && clip->hasText();
    } else if (const QPlainTextEdit *plain = editCommandPane()) {
        // Undo and Redo stay off for the console and the listing, in step with childCommand, which
        // carries them out in the code editor only.
        selection = plain->textCursor().hasSelection();
        editable = !plain->isReadOnly();
        paste = plain->canPaste();
    } else {
        // With the focus elsewhere even Select All goes off, so all seven edit commands are off.
        text = false;
    }
    // For example, a read-only pane with selected text keeps Copy and Select All; Cut, Paste and
    // Delete go off because `editable` is false.
    const std::pair<int, bool> offered[] = {{ccUndo, undo},
                                            {ccRedo, redo},
                                            {ccCut, selection && editable},
                                            {ccCopy, selection},
                                            {ccPaste, paste && editable},
                                            {ccDelete, selection && editable},
                                            {ccSelectAll, text}};
    for (const auto &[code, on] : offered)
        if (!on)
            commands.reset(size_t(code));
}

// getCommands and childCommand both ask here, so a command is offered and carried out for the same
// panes. The "Graphs" and "Script Bugs" pages are not among them and give null.
QPlainTextEdit *WorkbenchWindow::editCommandPane() const
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == m_console)
        return m_console;
    if (focus == m_listing)
        return m_listing;
    return nullptr;
}

// Builds into the model it is handed, as loadTree passes this as a callback. The root's caption is
// the document's name with ".m": "/data/x.abc" gives "/data/x.m". Below it come 5 times 4, so 20,
// "Upper" nodes, then "Display" with three children and "System" with one. Those two captions are
// group names, so neither node can be renamed.
void WorkbenchWindow::buildDefaultTree(NodeTreeModel &model)
{
    TreeNode *root = model.addNode(nullptr, workbenchNameWithoutExtension(fileName) + QStringLiteral(".m"), clFuchsia, 210);
    for (int i = 0; i < 5; ++i)
        for (const char *c : {"Upper +1000", "Upper -1000", "Upper *2", "Upper /2"})
            model.addNode(root, QString::fromLatin1(c), clNone, 44);
    TreeNode *display = model.addNode(root, QStringLiteral("Display"), clSkyBlue, 23);
    TreeNode *background = model.addNode(display, QStringLiteral("BackGround_Color"), clNone, 24);
    model.ensureNodeData(background).fontStyle |= fsBold;
    model.addNode(display, QStringLiteral("Grid_Color"), clSkyBlue, 24);
    model.addNode(display, QStringLiteral("Range = 0 .. 40000"), clNone, 44);
    TreeNode *system = model.addNode(root, QStringLiteral("System"), clSilver, 17);
    model.addNode(system, QStringLiteral("ADC = File"), clNone, 25);
}

void WorkbenchWindow::loadTree()
{
    // Loader messages go to the log page instead of a message box, so opening a file is not held
    // up by them.
    const NodeTreeModel::LoadResult r = m_model->loadTree(nodeTreeFileName(fileName), adcTemplatesFile(),
                                                          [this](NodeTreeModel &m) { buildDefaultTree(m); });
    if (!r.message.isEmpty())
        m_scriptLog->appendPlainText(r.message);
    for (TreeNode *n : m_model->tree().nodes()) {
        if (n->expanded)
            m_tree->expand(m_model->indexOf(n));
    }
}

// ---------------------------------------------------------------------------
// Selection and tree editing

void WorkbenchWindow::storeEditor()
{
    NodeData *d = m_current ? m_model->nodeData(m_current) : nullptr;
    if (!d)
        return;
    d->code = m_editor->text();
    int first = m_editor->firstVisibleLine();
    int visible = int(m_editor->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    d->editorPos = first + visible / 2;
}

void WorkbenchWindow::selectNode(TreeNode *node)
{
    if (!node)
        return;
    const QModelIndex i = m_model->indexOf(node);
    // Qt sends no signal when the current index is set to itself, so the handler has to be called
    // directly in this case.
    if (m_tree->currentIndex() == i && m_current == node) {
        currentChanged(node); // reloads the code with a fresh INPUTS block
        return;
    }
    // The view's signal leads to currentChanged, which stores the old node's text and sets
    // m_current; nothing more is needed here.
    m_tree->setCurrentIndex(i);
}

void WorkbenchWindow::currentChanged(TreeNode *node)
{
    // Must come before m_current changes, because storeEditor writes the editor's text into
    // m_current. The node may have been removed meanwhile, so the tree is asked whether it still
    // holds the pointer before it is used.
    if (m_current && m_model->tree().contains(m_current))
        storeEditor();
    NodeData *d = node ? m_model->nodeData(node) : nullptr;
    if (!d) {
        m_current = node;
        return;
    }
    m_current = node;
    QString code = d->code;
    // The root has no parent and gets no block. A node directly below the root takes its inputs
    // from the recording's information file, a deeper one from the file named by its parent's
    // caption. The file is read at each selection, so outputs the parent has declared since then
    // show up.
    if (node->level() >= 1 && node->parent()) {
        TreeNode *root = m_model->tree().root();
        const NodeFileNames parent = node->parent() == root ? rootFileNames(root->caption)
                                                            : nodeFileNames(node->parent()->caption, root->caption);
        const QStringList block = inputHeaderBlock(IniFile(parent.infoFile), m_inputChannels);
        m_scriptLog->appendPlainText(block.join(QLatin1Char('\n')));
        QStringList lines = code.split(QLatin1Char('\n'));
        // Splitting an empty text gives one empty line, not none; without this a new node would
        // get an extra blank line below its block.
        if (code.isEmpty())
            lines.clear();
        code = replaceInputHeader(lines, block).join(QLatin1Char('\n'));
    }
    m_editor->setText(code);
    m_editor->setCursorPosition(qMax(0, d->editorPos), 0);
    m_editor->ensureLineVisible(qMax(0, d->editorPos));
    // Loading marks the text as changed, and so does the new INPUTS block. The mark is cleared so
    // that only the user's own edits enable Save and colour panel 6.
    m_editor->setModified(false);
}

// The root's caption is the path of the recording and is set through setInputFile. Group nodes are
// recognised by their caption, so a renamed one would lose its special treatment.
bool WorkbenchWindow::canEditCaption(const TreeNode *node) const
{
    return node && node->level() > 0 && !isGroupNode(node);
}

void WorkbenchWindow::renameNode(TreeNode *node, const QString &caption)
{
    if (!node || !canEditCaption(node))
        return;
    if (node->caption != caption) {
        node->caption = caption;
        m_model->nodeChanged(node);
    }
    // Nodes directly below "templates" keep their strike-out when renamed, as do nodes at level 1.
    const bool underTemplates = node->parent() && node->parent()->caption.compare(QLatin1String("templates"),
                                                                                 Qt::CaseInsensitive) == 0;
    if (node->level() >= 2 && !underTemplates) {
        NodeData &d = m_model->ensureNodeData(node);
        if (d.fontStyle & fsStrikeOut) {
            d.fontStyle &= quint8(~fsStrikeOut);
            m_model->nodeChanged(node);
        }
    }
}

TreeNode *WorkbenchWindow::insertPresetNode(const QString &caption, bool onIcon)
{
    // Without a selection the new node goes to the root.
    TreeNode *target = m_current ? m_current : m_model->tree().root();
    if (!target)
        return nullptr;
    TreeNode *node = nullptr;
    // The icon means "into this node", the text means "before this node". The root can have no
    // sibling, so it takes a child in both cases.
    if (onIcon || target == m_model->tree().root()) {
        node = m_model->addNode(target, caption, clNone, ImageDisplayWanted);
        m_tree->expand(m_model->indexOf(target));
    } else {
        // This inserts into the tree behind the model's back, so allChanged has to tell the view;
        // addNode in the other branch is the model's own.
        node = m_model->tree().insertBefore(target, caption);
        node->imageIndex = node->selectedIndex = ImageDisplayWanted;
        m_model->ensureNodeData(node);
        m_model->allChanged();
    }
    NodeData &d = m_model->ensureNodeData(node);
    d.fontStyle = caption == QLatin1String("Color") ? quint8(fsBold) : quint8(0);
    d.fontColor = clNone;
    m_model->nodeChanged(node);
    selectNode(node);
    return node;
}

void WorkbenchWindow::copyNode(bool cut)
{
    // Only the pointer is remembered and nothing moves yet. A cut node stays in the tree until it
    // is pasted, and edits made before the paste go along with it.
    m_clipboardNode = m_current;
    m_copyMode = !cut;
}

void WorkbenchWindow::pasteNode(bool onIcon)
{
    // The remembered node may be gone from the tree by now, so the pointer is looked up before it
    // is used.
    if (!m_clipboardNode || !m_current || !m_model->tree().contains(m_clipboardNode))
        return;
    // The selected node may be the one that is copied; its newest text is still only in the
    // editor.
    storeEditor();
    TreeNode *placed = m_model->dropNode(m_clipboardNode, m_current, onIcon, m_copyMode);
    // A cut node can be pasted once, a copied one again and again.
    if (!m_copyMode)
        m_clipboardNode = nullptr;
    if (placed)
        selectNode(placed);
}

void WorkbenchWindow::deleteNode()
{
    TreeNode *node = m_current;
    if (!node)
        return;
    QString question = QStringLiteral("Delete node: ") + node->caption + QLatin1Char('\r');
    if (node->childCount() > 0)
        question += QStringLiteral("and ALL IT'S CHILDREN !!") + QLatin1Char('\r');
    question += QStringLiteral("Are you sure ?");
    if (DialogService::messageDlg(question, DlgType::Confirmation, mbYesNo, this) != mrYes)
        return;
    // Works through the whole subtree before the model deletes it, because the windows can only be
    // found through the nodes' data. Each display is detached from this window before it is
    // deleted.
    std::function<void(TreeNode *)> closeDisplays = [&](TreeNode *n) {
        if (NodeData *d = m_model->nodeData(n); d && d->displayWindow) {
            if (auto *w = qobject_cast<WorkbenchDisplayWindow *>(d->displayWindow.data())) {
                w->setOwner(nullptr);
                delete w;
            }
        }
        for (int i = 0; i < n->childCount(); ++i)
            closeDisplays(n->child(i));
    };
    closeDisplays(node);
    // The remembered node disappears also when only one of its ancestors is deleted.
    if (m_clipboardNode && (m_clipboardNode == node || node->isAncestorOf(m_clipboardNode)))
        m_clipboardNode = nullptr;
    // Cleared before the removal: the view selects another node while the row goes, and
    // currentChanged would otherwise store the editor's text into the node being deleted.
    m_current = nullptr;
    m_model->deleteNode(node);
    if (TreeNode *n = m_model->nodeOf(m_tree->currentIndex()))
        currentChanged(n);
}

TreeNode *WorkbenchWindow::dropNode(TreeNode *node, TreeNode *target, bool onIcon)
{
    // A node dropped on itself or inside its own subtree would have to become its own ancestor, so
    // this is refused, as is moving the root.
    if (!node || !target || node == target || node == m_model->tree().root() || node->isAncestorOf(target))
        return nullptr;
    storeEditor();
    TreeNode *placed = m_model->dropNode(node, target, onIcon, false);
    if (placed)
        selectNode(placed);
    return placed;
}

void WorkbenchWindow::updateNodeImage(TreeNode *node)
{
    NodeData *d = m_model->nodeData(node);
    node->imageIndex = node->selectedIndex = d && d->displayWanted ? ImageDisplayWanted : ImageNoDisplay;
    m_model->nodeChanged(node);
}

void WorkbenchWindow::toggleDisplayWanted(TreeNode *node)
{
    if (!node)
        return;
    NodeData &d = m_model->ensureNodeData(node);
    d.displayWanted = !d.displayWanted;
    updateNodeImage(node);
}

TreeNode *WorkbenchWindow::nodeAt(const QPoint &viewPos, bool *onIcon) const
{
    const QModelIndex i = m_tree->indexAt(viewPos);
    TreeNode *node = m_model->nodeOf(i);
    if (onIcon) {
        // The item's rectangle starts at the icon, after the branch lines. With its left edge at
        // 40 and an icon 16 wide, x from 40 to 59 counts as the icon, the last 4 being a margin. A
        // view without an icon size of its own uses the style's small size.
        const QRect r = m_tree->visualRect(i);
        const int iconWidth = m_tree->iconSize().isValid() ? m_tree->iconSize().width()
                                                           : m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
        *onIcon = node && viewPos.x() >= r.left() && viewPos.x() < r.left() + iconWidth + 4;
    }
    return node;
}

// ---------------------------------------------------------------------------
// Running

void WorkbenchWindow::withOwnOutput(const std::function<void()> &run)
{
    // Without an engine `run` is still called, so its caller must test the engine too.
    PythonEngine *py = engine();
    if (!py) {
        run();
        return;
    }
    // The engine is shared: its output comes here only while this window runs.
    QPointer<WorkbenchWindow> self(this);
    // The handler holds a guarded pointer instead of `this`: the window may be destroyed while the
    // script runs, and late output is then dropped.
    py->setOutputHandler([self](const QString &text, bool) {
        if (self)
            self->pythonOutput(text);
    });
    run();
    if (self)
        self->pythonOutput(QString()); // the last piece without a line end
    py->setOutputHandler({});
}

// Collects output until a line is complete: after "ab" and then "c\nd" the console shows "#<< abc"
// and "d" waits for more. An empty text is the signal to show the waiting rest. The "#" makes each
// output line a Python comment, so Enter on it runs nothing, and runSelected looks for the same
// prefix.
void WorkbenchWindow::pythonOutput(const QString &text)
{
    if (text.isEmpty()) {
        if (!m_outputPending.isEmpty()) {
            appendConsole(QStringLiteral("#<< ") + m_outputPending);
            m_outputPending.clear();
        }
        return;
    }
    // While help is captured the text also goes to the "Graphs" page, unchanged and without the
    // prefix.
    if (m_helpCapture)
        m_help->insertPlainText(text);
    m_outputPending += text;
    qsizetype end;
    while ((end = m_outputPending.indexOf(QLatin1Char('\n'))) >= 0) {
        appendConsole(QStringLiteral("#<< ") + m_outputPending.left(end));
        m_outputPending.remove(0, end + 1);
    }
}

void WorkbenchWindow::appendConsole(const QString &text)
{
    m_console->appendPlainText(text);
    // Enter runs the line with the caret, so the caret has to follow the appended text to the end.
    m_console->moveCursor(QTextCursor::End);
}

// True means an error. Null and the root give false without running anything, so that runSubtree
// can start at the root and go on to its children.
bool WorkbenchWindow::runNode(TreeNode *node)
{
    TreeNode *root = m_model->tree().root();
    if (!node || !root || node == root || !node->parent())
        return false;
    const QString folder = pipelineFolder(root->caption);
    const NodeFileNames input = node->parent() == root ? rootFileNames(root->caption)
                                                       : nodeFileNames(node->parent()->caption, root->caption);
    const NodeFileNames output = nodeFileNames(node->caption, root->caption);
    // A refused caption has empty file names, so no script is built; the reason appears in the
    // console and the run counts as failed. The node's own error comes before its parent's.
    if (!output.ok() || !input.ok()) {
        appendConsole(QStringLiteral("#<< ") + (output.ok() ? input.error : output.error));
        m_current = node;
        return true;
    }
    // Must come before the script is built: it stores the text of the node shown so far and loads
    // this node's code into the editor, with an INPUTS block from the parent's current information
    // file. In a subtree run that file was written just before by the parent's run.
    selectNode(node);
    IniFile info(output.infoFile);
    const NodeScript script = buildNodeScript(m_editor->text().split(QLatin1Char('\n')), folder, input.dataFile,
                                              output.dataFile, info);
    // A failed write is reported but does not stop the run; the script is already complete in
    // memory.
    if (info.isModified() && !info.updateFile())
        appendConsole(QStringLiteral("#<< ") + info.errorString());
    if (m_debugMode) {
        m_listing->appendPlainText(QStringLiteral("description_node ===== ") + node->caption + QStringLiteral(" ====="));
        // Numbered from 1, as Python counts the lines of the script, so that jumpToTracebackLine
        // can find a line by "12>". The listing is filled only in debug mode.
        for (int i = 0; i < script.lines.size(); ++i)
            m_listing->appendPlainText(QStringLiteral("%1> %2").arg(i + 1).arg(script.lines[i]));
    }
    bool ok = false;
    withOwnOutput([&] { ok = engine() && engine()->execLines(script.lines); });
    // A fresh line either way: a command typed next must not join the
    // error's last line.
    appendConsole(QString());
    if (!ok)
        QApplication::beep();
    m_listing->appendPlainText(QString());
    m_listing->moveCursor(QTextCursor::End);
    m_current = node;
    NodeData *d = m_model->nodeData(node);
    // showSignals works on m_current, which therefore has to be this node.
    if (ok && d && d->displayWanted)
        showSignals();
    return !ok;
}

// Parents run before their children, because a child reads the file its parent has just written.
// When a node fails, its children are skipped: their input would be missing or old.
bool WorkbenchWindow::runSubtree(TreeNode *node)
{
    bool error = runNode(node);
    if (!error) {
        for (int i = 0; i < node->childCount(); ++i)
            error = runSubtree(node->child(i));
    }
    return error;
}

void WorkbenchWindow::runSelected(bool withSubtree)
{
    // The wait cursor is on a stack in Qt, so each path must reach the restore at the end; a
    // return in between would leave it on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeNode *before = m_current;
    if (NodeData *d = m_current ? m_model->nodeData(m_current) : nullptr)
        d->code = m_editor->text();
    m_listing->clear();
    bool error = false;
    if (before)
        error = withSubtree ? runSubtree(before) : runNode(before);
    if (error) {
        // Python prints the innermost call last, so the search runs upwards from the end and takes
        // the first hit. The prefix is "#<< " followed by the two blanks with which Python indents
        // a "File" line, which makes three blanks in all.
        for (QTextBlock b = m_console->document()->lastBlock(); b.isValid(); b = b.previous()) {
            if (b.text().startsWith(QLatin1String("#<<   File"))) {
                jumpToTracebackLine(b.text());
                break;
            }
        }
    } else if (before && m_model->tree().contains(before)) {
        // A subtree run leaves the last node selected; this goes back to where the user started.
        // After an error the failed node stays selected, because the jump works on the text in the
        // editor.
        selectNode(before);
    }
    QApplication::restoreOverrideCursor();
}

void WorkbenchWindow::jumpToTracebackLine(const QString &line)
{
    // '#<<   File "<string>", line 12, in <module>'
    const QStringList parts = line.split(QLatin1Char(','));
    const QString first = parts.value(0).trimmed();
    const QString second = parts.value(1).trimmed();
    const QString rest = parts.mid(2).join(QLatin1Char(',')).trimmed();
    const QString number = second.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
    // Module level: "in <module>", or a syntax error of the script itself (no function part).
    const bool moduleLevel = rest == QLatin1String("in ?") || rest == QLatin1String("in <module>") ||
                             (rest.isEmpty() && first.contains(QLatin1String("\"<string>\"")));
    if (!moduleLevel) {
        DialogService::showMessage(QStringLiteral("TODO: jump into external files"), this);
        return;
    }
    QString statement;
    const QString prefix = number + QLatin1Char('>');
    for (QTextBlock b = m_listing->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (!number.isEmpty() && b.text().startsWith(prefix)) {
            statement = b.text().section(QLatin1Char('>'), 1).trimmed();
            break;
        }
    }
    // The script's line numbers differ from the editor's because code is generated around the
    // user's lines, so the statement is looked up by its text and the first line containing it
    // wins. Without a match the target is the line count, one past the last index.
    int target = m_editor->lines();
    if (!statement.isEmpty()) {
        for (int i = 0; i < m_editor->lines(); ++i) {
            if (m_editor->text(i).contains(statement)) {
                target = i;
                break;
            }
        }
    }
    m_editor->setCursorPosition(target, 0);
    m_editor->ensureLineVisible(target);
    m_editor->setFocus();
}

void WorkbenchWindow::runConsoleLine()
{
    QTextCursor c = m_console->textCursor();
    // The line with the caret runs, not the last one, so an earlier command can be repeated by
    // placing the caret on it.
    const QString line = c.block().text();
    if (line.startsWith(QLatin1String("#<<   File"))) {
        DialogService::showMessage(line, this);
        return;
    }
    if (line.trimmed().toLower().startsWith(QLatin1String("help"))) {
        // Must be set before the statement runs, as pythonOutput checks it for each piece that
        // arrives. The page is emptied so that it holds this answer only.
        m_helpCapture = true;
        m_help->clear();
    }
    appendConsole(QString());
    if (PythonEngine *py = engine())
        withOwnOutput([&] { py->execStatement(line); });
    if (m_helpCapture) {
        // The help text also replaces the contents of the clipboard. The flag is cleared
        // afterwards, so that later output goes to the console only.
        QApplication::clipboard()->setText(m_help->toPlainText());
        m_helpCapture = false;
    }
    appendConsole(QString());
}

void WorkbenchWindow::showSignals()
{
    TreeNode *node = m_current;
    TreeNode *root = m_model->tree().root();
    if (!node || !root)
        return;
    const NodeFileNames files = node == root ? rootFileNames(root->caption) : nodeFileNames(node->caption, root->caption);
    // A node that has not been run yet has no data file; nothing is opened then, and no message
    // appears.
    if (!files.ok() || !QFileInfo::exists(files.dataFile))
        return;
    NodeData &d = m_model->ensureNodeData(node);
    // A display that is still open is used again, so repeated runs refresh one window per node
    // instead of adding more.
    auto *display = d.displayOpen ? qobject_cast<WorkbenchDisplayWindow *>(d.displayWindow.data()) : nullptr;
    if (!display) {
        display = new WorkbenchDisplayWindow(nullptr);
        // Closing must not delete the display, because deleteNode and closeDisplays do that.
        display->setAttribute(Qt::WA_DeleteOnClose, false);
        d.displayWindow = display;
        d.displayOpen = true;
        display->setOwner(this);
    }
    display->loadSettings(files.dataFile, files.infoFile);
}

WorkbenchDisplayWindow *WorkbenchWindow::displayOf(const TreeNode *node) const
{
    NodeData *d = node ? m_model->nodeData(node) : nullptr;
    return d && d->displayOpen ? qobject_cast<WorkbenchDisplayWindow *>(d->displayWindow.data()) : nullptr;
}

// Called when the close is accepted and again by the destructor. displayOpen goes to false before
// the window is deleted, so displayOf no longer returns it.
void WorkbenchWindow::closeDisplays()
{
    if (!m_model)
        return;
    for (TreeNode *n : m_model->tree().nodes()) {
        NodeData *d = m_model->nodeData(n);
        if (!d || !d->displayWindow)
            continue;
        d->displayOpen = false;
        if (auto *w = qobject_cast<WorkbenchDisplayWindow *>(d->displayWindow.data())) {
            w->setOwner(nullptr);
            delete w;
        }
    }
}

void WorkbenchWindow::selectInputFile()
{
    TreeNode *root = m_model->tree().root();
    if (!root)
        return;
    // The dialog starts at the present recording only if it exists; the root of a default tree may
    // name a file that does not.
    const QString start = QFileInfo::exists(root->caption) ? root->caption : QString();
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), start,
                                                        QStringLiteral("DataFiles(*.c*);;all files(*)"));
    if (!chosen.isEmpty())
        setInputFile(chosen);
}

void WorkbenchWindow::setInputFile(const QString &path)
{
    TreeNode *root = m_model->tree().root();
    if (!root)
        return;
    root->caption = path;
    m_model->nodeChanged(root);
    SignalFileHeader header;
    QStringList report;
    // When the header cannot be read the former channel count stays, but the new path is kept and
    // the report is logged in either case. The count limits the names in the INPUTS block and
    // takes effect when a node is next loaded into the editor.
    if (readSignalFileHeader(path, header, &report))
        m_inputChannels = header.channels;
    m_scriptLog->appendPlainText(report.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------
// Texts of a subtree

QStringList WorkbenchWindow::treeCodeText(TreeNode *node, bool withChildren, bool asComment) const
{
    QStringList out;
    if (!node)
        return out;
    // Only the headings and the outline get the "# ", never the code, so that an exported file is
    // still Python. For printing the prefix is empty.
    const QString c = asComment ? QStringLiteral("# ") : QString();
    std::function<void(TreeNode *)> section = [&](TreeNode *n) {
        // The 12 are the six characters of "===== " and the six of " =====": the caption "abc"
        // gets a bar of 15, exactly as wide as its heading.
        const QString bar(n->caption.size() + 12, QLatin1Char('='));
        out << c + bar << c + QStringLiteral("===== ") + n->caption + QStringLiteral(" =====") << c + bar << QString();
        NodeData *d = m_model->nodeData(n);
        // The selected node's newest text may be in the editor only; the other nodes have theirs
        // stored.
        const QString code = n == m_current ? m_editor->text() : (d ? d->code : QString());
        if (!code.isEmpty())
            out << code.split(QLatin1Char('\n'));
        out << QString() << QString();
        if (withChildren)
            for (int i = 0; i < n->childCount(); ++i)
                section(n->child(i));
    };
    if (withChildren) {
        out << c + QStringLiteral("=========================") << c + QStringLiteral("===== Tree OverView =====")
            << c + QStringLiteral("=========================");
        // Two blanks per level, starting at depth 1: the node itself is indented by 2, its
        // children by 4, theirs by 6.
        std::function<void(TreeNode *, int)> outline = [&](TreeNode *n, int depth) {
            out << c + QString(2 * depth, QLatin1Char(' ')) + QStringLiteral("|___ ") + n->caption;
            for (int i = 0; i < n->childCount(); ++i)
                outline(n->child(i), depth + 1);
        };
        outline(node, 1);
        out << QString() << QString() << QString();
    }
    section(node);
    return out;
}

void WorkbenchWindow::exportTreeToPython()
{
    TreeNode *node = m_current;
    if (!node)
        return;
    // A node without children skips the question and is exported alone.
    const bool children = node->childCount() > 0 &&
                          DialogService::messageDlg(QStringLiteral("Include all child nodes ?"), DlgType::Confirmation,
                                                    mbYesNo, this) == mrYes;
    const QString text = treeCodeText(node, children, true).join(QLatin1Char('\n'));
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("Python Files (*.py);;All Files (*)"));
    if (file.isEmpty())
        return;
    // The file dialog may have asked already, depending on the platform; any answer but Yes leaves
    // the existing file alone.
    if (QFileInfo::exists(file) &&
        DialogService::messageDlg(QStringLiteral("File already exists") + QLatin1Char('\r') + QStringLiteral("  ") +
                                      file + QLatin1Char('\r') + QStringLiteral("Overwrite ?"),
                                  DlgType::Warning, mbYesNo, this) != mrYes)
        return;
    QString error;
    if (!writeFileAtomically(file, text.toUtf8(), &error))
        DialogService::showMessage(QStringLiteral("%1: %2").arg(file, error), this);
}

void WorkbenchWindow::printTreeOverview(bool preview)
{
    TreeNode *node = m_current;
    if (!node)
        return;
    const bool children = node->childCount() > 0 &&
                          DialogService::messageDlg(QStringLiteral("Include all child nodes ?"), DlgType::Confirmation,
                                                    mbYesNo, this) == mrYes;
    printWorkbenchText(this, treeCodeText(node, children, false).join(QLatin1Char('\n')), windowTitle(), preview);
}

// ---------------------------------------------------------------------------
// Editor operations

void WorkbenchWindow::commentSelection()
{
    if (!m_editor->hasSelectedText())
        return;
    int l1, i1, l2, i2;
    m_editor->getSelection(&l1, &i1, &l2, &i2);
    m_editor->beginUndoAction();
    const int last = i2 == 0 && l2 > l1 ? l2 - 1 : l2; // no "#" after a line break that ends the selection
    for (int l = l1; l <= last; ++l) {
        if (l == l1 && i1 != 0)
            continue;
        m_editor->insertAt(QStringLiteral("#"), l, 0);
    }
    m_editor->endUndoAction();
}

void WorkbenchWindow::uncommentSelection()
{
    if (!m_editor->hasSelectedText())
        return;
    int l1, i1, l2, i2;
    // The limits are taken once, before the loop, because removing a "#" below changes the
    // selection.
    m_editor->getSelection(&l1, &i1, &l2, &i2);
    m_editor->beginUndoAction();
    for (int l = l1; l <= l2; ++l) {
        if (l == l1 && i1 != 0)
            continue;
        // Same rule as for commenting: a selection that ends at the start of a line does not
        // include it.
        if (l == l2 && i2 == 0 && l2 > l1)
            break;
        // Only a "#" in the first column goes, and only one per line: "##x" becomes "#x", and an
        // indented "  # x" stays as it is.
        if (m_editor->text(l).startsWith(QLatin1Char('#'))) {
            m_editor->setSelection(l, 0, l, 1);
            m_editor->removeSelectedText();
        }
    }
    m_editor->endUndoAction();
}

// Debug mode makes runNode write the numbered script into the listing. It is stored with the
// document by the next save.
void WorkbenchWindow::setDebugMode(bool on)
{
    m_debugMode = on;
    m_panels[5]->setText(on ? QStringLiteral("Debug Mode") : QStringLiteral("no Debug"));
    updatePanelColors();
}

void WorkbenchWindow::updatePanelColors()
{
    // The global settings' status colours: panel 0 always active, panel 5
    // active in debug mode, panel 6 active while the code is not yet stored.
    const QColor active = bgrToQColor(globalStatusbarActiveColor());
    const QColor passive = bgrToQColor(globalStatusbarPassiveColor());
    const std::pair<int, QColor> colors[] = {
        {0, active}, {5, m_debugMode ? active : passive}, {6, m_editor->isModified() ? active : passive}};
    // A style sheet, not the palette: a palette set while the window is
    // made is lost again once the program's start-up is done.
    for (const auto &[i, color] : colors)
        m_panels[size_t(i)]->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(color.name()));
}

void WorkbenchWindow::statusPanelClicked(int i)
{
    if (i == 5) {
        setDebugMode(!m_debugMode);
    } else if (i == 6) {
        // The code counts as stored once it is in its node. Clearing the mark raises
        // modificationChanged, which recolours the panel; the node then runs without its children.
        if (m_editor->isModified()) {
            if (NodeData *d = m_current ? m_model->nodeData(m_current) : nullptr)
                d->code = m_editor->text();
            m_editor->setModified(false);
        }
        runSelected(false);
    }
}

// ---------------------------------------------------------------------------
// Commands, events, closing

void WorkbenchWindow::childCommand(const ChildMessage &message)
{
    QWidget *focus = QApplication::focusWidget();
    QPlainTextEdit *plain = editCommandPane();
    switch (message.code) {
    case ccPrint:
        printTreeOverview(false);
        return;
    case ccPrintPreview:
        printTreeOverview(true);
        return;
    case ccPageSetup:
        workbenchPageSetup(this);
        return;
    case ccUndo:
        // Undo and Redo do nothing when the focus is outside the code editor, even if the command
        // arrives.
        if (focus == m_editor)
            m_editor->undo();
        return;
    case ccRedo:
        if (focus == m_editor)
            m_editor->redo();
        return;
    case ccCut:
    case ccCopy:
    case ccPaste:
    case ccSelectAll:
    case ccDelete:
        if (focus == m_editor) {
            switch (message.code) {
            case ccCut: m_editor->cut(); break;
            case ccCopy: m_editor->copy(); break;
            case ccPaste: m_editor->paste(); break;
            case ccSelectAll: m_editor->selectAll(); break;
            // Only ccDelete is left here, since the outer cases admit just these five codes.
            default: m_editor->removeSelectedText(); break;
            }
        } else if (plain) {
            switch (message.code) {
            case ccCut: plain->cut(); break;
            case ccCopy: plain->copy(); break;
            case ccPaste: plain->paste(); break;
            case ccSelectAll: plain->selectAll(); break;
            // textCursor() returns a copy, but removing through it changes the document itself.
            default: plain->textCursor().removeSelectedText(); break;
            }
        }
        return;
    case ccFind:
        showFindDialog();
        return;
    case ccInsertTemplate:
        insertTemplateAndFocus(message.arg);
        return;
    case ccCompile:
        runSelected(false);
        return;
    case ccCompile2:
        runSelected(true);
        return;
    case ccAcquisitionLink:
        return;
    case ccReloadSettings:
        applyLanguageSettings();
        return;
    case ccChildClosing:
        // Finds the node whose display is closing and marks it closed, so that the next "Show
        // Signals" makes a new one. The test for a window comes first, so that a message without a
        // sender matches no node.
        for (TreeNode *n : m_model->tree().nodes()) {
            NodeData *d = m_model->nodeData(n);
            if (d && d->displayWindow && d->displayWindow == message.sender) {
                d->displayOpen = false;
                break;
            }
        }
        return;
    default:
        ChildWindow::childCommand(message);
    }
}

bool WorkbenchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The panels are made in ascending order, so once the last one exists all seven do, and the
    // loop at the end can compare with each.
    if (!m_tree || !m_console || !m_panels[6])
        return ChildWindow::eventFilter(watched, event); // still being built
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            return true; // Enter does nothing in the tree
        if (k->key() == Qt::Key_Delete) {
            deleteNode();
            return true;
        }
        if (k->key() == Qt::Key_Insert) {
            m_treePopup->popup(m_tree->viewport()->mapToGlobal(m_tree->visualRect(m_tree->currentIndex()).center()));
            return true;
        }
    }
    if (watched == m_tree->viewport()) {
        // A drag runs over three events: the press remembers node and position, a move beyond the
        // platform's drag distance turns it into a drag, and the release drops. The press itself
        // is passed on, so the view still selects the node.
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            bool onIcon = false;
            m_dragSource = nullptr;
            m_dragging = false;
            if (TreeNode *n = nodeAt(me->position().toPoint(), &onIcon)) {
                // Kept for the popup menu as well, whose Insert and Paste read it; that is why the
                // right button sets it too.
                m_onIconHit = onIcon;
                if (onIcon && me->button() == Qt::LeftButton && n->level() > 0 && !isGroupNode(n))
                    toggleDisplayWanted(n);
                if (me->button() == Qt::LeftButton) {
                    m_dragSource = n;
                    m_dragStart = me->position().toPoint();
                }
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (m_dragSource && (me->buttons() & Qt::LeftButton) &&
                (me->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
                m_dragging = true;
                return true; // no rubber-band selection while a node is dragged
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Copied and cleared before the drop, so the drag is over whatever the drop sets off.
            TreeNode *source = m_dragSource;
            const bool dragged = m_dragging;
            m_dragSource = nullptr;
            m_dragging = false;
            // The dragged node may have left the tree since the press. A release over empty space
            // moves nothing, but is still swallowed because it ended a drag.
            if (dragged && source && m_model->tree().contains(source)) {
                bool onIcon = false;
                if (TreeNode *target = nodeAt(me->position().toPoint(), &onIcon))
                    dropNode(source, target, onIcon);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // Swallowed, so that the view does not open or close the branch on a double click.
            return true;
        }
    }
    if (watched == m_editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *k = static_cast<QKeyEvent *>(event);
        // F3 with or without Shift, and the space bar with exactly Ctrl or exactly Shift. Any
        // other modifier leaves the key to the editor or the menus.
        const bool ours = (k->key() == Qt::Key_F3 && !(k->modifiers() & ~Qt::ShiftModifier))
                          || (k->key() == Qt::Key_Space
                              && (k->modifiers() == Qt::ControlModifier || k->modifiers() == Qt::ShiftModifier));
        // Qt asks the focused widget in this way before it triggers a shortcut. Accepting makes
        // the key arrive as an ordinary key press, which the next test handles.
        if (ours && event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // When editorKey returns false, for instance because there is nothing to propose, the key
        // goes on to the editor as if it were not special.
        if (ours && editorKey(k))
            return true;
    }
    if (watched == m_console && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            runConsoleLine();
            return true;
        }
    }
    // A click on a traceback line leads to its statement, as runSelected does by itself after an
    // error.
    if (watched == m_console->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QString line = m_console->cursorForPosition(static_cast<QMouseEvent *>(event)->position().toPoint())
                                 .block()
                                 .text();
        if (line.startsWith(QLatin1String("#<<   File")))
            jumpToTracebackLine(line);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 7; ++i)
            if (watched == m_panels[size_t(i)])
                statusPanelClicked(i);
    }
    return ChildWindow::eventFilter(watched, event);
}

bool WorkbenchWindow::closeQuery()
{
    if (m_closed)
        return true; // closed already: the document was saved or given up
    // The acquisition's files and trial window are the acquisition's own:
    // closing the workbench leaves a running acquisition alone.
    // The document and its tree are written as when the window is left;
    // when they are not (refused, failed, or kept by the user from being
    // written over another program's change) the user is asked whether to
    // close anyway.
    // No save by itself comes over the close's questions.
    const QScopedValueRollback<bool> asking(m_saving, true);
    // saveDocumentAndTree gives only yes or no, so a save the user cancelled is reported as failed
    // too.
    if (!m_file.mayClose(true, {}, [this](QString &) {
            return saveDocumentAndTree(DocumentFile::Occasion::Close) ? DocumentFile::Outcome::Saved
                                                                      : DocumentFile::Outcome::Failed;
        }))
        return false;
    // From here on saveByItself does nothing, although the window still loses the focus while it
    // goes away.
    m_closed = true;
    return true;
}

void WorkbenchWindow::closeEvent(QCloseEvent *event)
{
    ChildWindow::closeEvent(event);
    // A refused close must leave the displays open, so the base class decides first.
    if (event->isAccepted())
        closeDisplays();
}

// ---------------------------------------------------------------------------
// Editor tools: templates, completion, search, settings

void WorkbenchWindow::buildEditorPopups()
{
    auto popupOn = [this](QWidget *editor, QMenu *menu) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [editor, menu](const QPoint &pos) {
            // Each pop-up first focuses its editor.
            editor->setFocus();
            menu->popup(editor->mapToGlobal(pos));
        });
    };
    m_editorMenu = new QMenu(this);
    m_editorMenu->setObjectName(QStringLiteral("Editor_menu"));
    m_editorMenu->addAction(QStringLiteral("Change into Comment"), this, &WorkbenchWindow::commentSelection);
    m_editorMenu->addAction(QStringLiteral("Back into Code"), this, &WorkbenchWindow::uncommentSelection);
    m_editorMenu->addSeparator();
    m_editorMenu->addAction(QStringLiteral("Find ..."), this, &WorkbenchWindow::showFindDialog);
    m_editorMenu->addAction(QStringLiteral("Print &Selection"), this,
                            [this] { printWorkbenchSelection(m_editor, windowTitle()); });
    m_editorMenu->addSeparator();
    m_editorMenu->addAction(QStringLiteral("Editor Settings"), this, &WorkbenchWindow::showEditorSettings);
    popupOn(m_editor, m_editorMenu);

    // The console and the listing print through a scratch editor.
    auto printPlain = [this](QPlainTextEdit *edit, const QString &suffix) {
        QsciScintilla scratch;
        // Qt separates the lines of a selected text with the character U+2029, which the editor
        // would not take as a line end, so each becomes "\n". Without a selection the text is
        // empty and nothing is printed.
        scratch.setText(edit->textCursor().hasSelection() ? edit->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'))
                                                          : QString());
        if (!scratch.text().isEmpty()) {
            // Printing works on a selection, so the scratch editor has to select all it holds.
            scratch.selectAll();
            printWorkbenchSelection(&scratch, windowTitle() + suffix);
        }
    };
    m_consoleMenu = new QMenu(this);
    m_consoleMenu->setObjectName(QStringLiteral("interactive_menu"));
    // printPlain is copied into the action, because the local one ends with this function.
    m_consoleMenu->addAction(QStringLiteral("Print &Selection"), this,
                             [this, printPlain] { printPlain(m_console, QStringLiteral(" INTERACTIVE")); });
    popupOn(m_console, m_consoleMenu);
    m_listingMenu = new QMenu(this);
    m_listingMenu->setObjectName(QStringLiteral("raw_menu"));
    m_listingMenu->addAction(QStringLiteral("Print &Selection"), this,
                             [this, printPlain] { printPlain(m_listing, QStringLiteral(" RAW")); });
    popupOn(m_listing, m_listingMenu);
}

// The result says whether the key is used up. F3 always is, even with no search text; for the two
// space keys it depends on whether the tool did something.
bool WorkbenchWindow::editorKey(QKeyEvent *k)
{
    if (k->key() == Qt::Key_F3) {
        searchNext(k->modifiers() & Qt::ShiftModifier);
        return true;
    }
    if (k->key() == Qt::Key_Space && k->modifiers() == Qt::ControlModifier)
        return showProposals();
    if (k->key() == Qt::Key_Space && k->modifiers() == Qt::ShiftModifier)
        return expandShortString();
    return false;
}

bool WorkbenchWindow::insertTemplateAndFocus(int n)
{
    const bool inserted = insertWorkbenchTemplate(m_editor, *m_language, n);
    // From the outside in: the window within its area, the program's window, the "Details" page,
    // and the editor last, because it cannot take the keyboard while it is hidden. This happens
    // even when no template was inserted.
    if (QMdiArea *area = mdiArea())
        area->setActiveSubWindow(this);
    // The templates window took the keyboard with the button's click.
    window()->activateWindow();
    setFocus();
    m_pages->setCurrentIndex(0);
    m_editor->setFocus();
    return inserted;
}

bool WorkbenchWindow::hasTemplates(QString &language) const
{
    language = m_language->languageName;
    return workbenchHasTemplates(*m_language);
}

void WorkbenchWindow::showTemplates()
{
    showWorkbenchTemplates(*m_language);
}

bool WorkbenchWindow::showProposals()
{
    return showWorkbenchProposals(m_editor, *m_language);
}

bool WorkbenchWindow::expandShortString()
{
    return expandWorkbenchShortString(m_editor, *m_language);
}

void WorkbenchWindow::showFindDialog()
{
    bool inFiles = false;
    // After Cancel or a search over files m_continueSearch stays as it was, so the next F3 carries
    // on with the former search.
    if (!runWorkbenchFindDialog(this, m_editor, *m_search, inFiles) || inFiles)
        return;
    // Unless the dialog says "from the caret", the first search covers the whole scope. Afterwards
    // the flag is set, so later searches go on from the caret instead of finding the first hit
    // again.
    m_continueSearch = m_search->searchFromCaret;
    if (!m_search->searchText.isEmpty()) {
        doSearch(m_search->searchBackwards, false);
        m_continueSearch = true;
    }
}

bool WorkbenchWindow::doSearch(bool backwards, bool fromKeys)
{
    // The whole scope is searched only for the dialog's first search: F3 passes fromKeys and so
    // continues from the caret in any case.
    return searchWorkbenchEditor(m_editor, *m_search, backwards, !m_continueSearch && !fromKeys);
}

void WorkbenchWindow::searchNext(bool backwards)
{
    if (!m_search->searchText.isEmpty())
        doSearch(backwards, true);
}

void WorkbenchWindow::applyLanguageSettings()
{
    *m_language = applyWorkbenchLanguage(m_editor);
    postToMain(ccRefreshMenus);
}

// Returns a reference, so a caller can put another function in place of the preferences dialog.
// The static is shared by all workbench windows.
std::function<bool(QWidget *, QsciScintilla *)> &WorkbenchWindow::editSettingsHook()
{
    static std::function<bool(QWidget *, QsciScintilla *)> hook = editWorkbenchSettings;
    return hook;
}

void WorkbenchWindow::showEditorSettings()
{
    // The hook is tested before the call, because calling an empty std::function throws. An empty
    // hook acts like Cancel.
    if (!editSettingsHook() || !editSettingsHook()(this, m_editor))
        return;
    applyLanguageSettings();
    // Sent after this window has taken the new settings over itself.
    postToMain(ccSettingsChanged);
}

void installSignalWorkbench()
{
    // Has to run before a window of this kind is requested through the registry. The lambda names
    // its return type because it creates a WorkbenchWindow but has to return the base pointer.
    ChildFactoryRegistry::registerFactory(ItemKind::SignalWorkbench,
                                          [](QWidget *parent) -> ChildWindow * { return new WorkbenchWindow(parent); });
}

} // namespace zorvo
