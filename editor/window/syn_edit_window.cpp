/*
 * An MDI child window that edits one document in a Scintilla widget, with a code tree on the left,
 * a log pane below and a status bar. Kind steers nearly every decision: OpenFile settles it,
 * applies the language settings, and LoadText then turns the file into editor text through
 * LineList, a buffer that writeDocument fills again for the way back. Several actions save before
 * they go on, since they read the file from disk: rebuilding the tree, switching the view.
 * m_loading marks text set by the program rather than typed, and m_closeDone marks a window whose
 * closing work is finished.
 */
#include "editor/window/syn_edit_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "editor/document_converters.h"
#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/prefs/editor_prefs.h"
#include "editor/project_file.h"
#include "editor/run/compile_run.h"
#include "editor/run/status_panels.h"
#include "editor/script_sections.h"
#include "editor/window/editor_status_bar.h"
#include "editor/window/ontop_message.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data_module.h"
#include "shell/global_prefs.h"

namespace {

// Qt::UserRole itself carries the node's image index in RefreshTreeView, so the node pointer needs
// a role of its own.
constexpr int NodeRole = Qt::UserRole + 1;

// LoadText runs these kinds through the load converter. 27 and 62 get a Python caption, 52 and 61
// a MatLab one.
bool isScriptKind(int kind)
{
    return kind == 27 || kind == 52 || kind == 61 || kind == 62;
}

// An empty folder stays empty, because adding a slash would turn an unset path into the file
// system root. "/p/lib" becomes "/p/lib/", and "/p/lib/" is left as it is.
QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Ends in a slash, so the result can be compared with withSlash() of a configured path or have a
// file name appended directly.
QString folderOf(const QString &file)
{
    return withSlash(QFileInfo(file).absolutePath());
}

// Numbers an ini key by window, so that several windows can share one section: key("edtw", 3)
// gives "edtw3".
QString key(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
}

// The read-only attribute: no write permission for us, or none for the owner
// (so a file marked read-only stays so even for a user who could write it).
bool fileIsReadOnly(const QString &path)
{
    const QFileInfo info(path);
    // A file that does not exist counts as writable; otherwise saving under a new name would be
    // refused.
    return info.exists() && (!info.isWritable() || !(info.permissions() & QFile::WriteOwner));
}

} // namespace

// These are the kinds whose caption says "main" and for which CloseQuery has a library path to
// store.
bool IsMainProgramKind(int kind)
{
    return kind == 3 || kind == 61 || kind == 62;
}

// One set of hooks serves the whole program, created on first use. A hook may be left empty, so
// test it before calling, as the callers here do.
Tform_Syn_edit::Hooks &Tform_Syn_edit::hooks()
{
    static Hooks h;
    return h;
}

// ---------------------------------------------------------------------------
// Creation

Tform_Syn_edit::Tform_Syn_edit(QWidget *parent)
    : TChild_Form(parent)
{
    setObjectName(QStringLiteral("form_Syn_edit"));
    HelpFile = QStringLiteral("zorvo_frame.html");
    FirstActivation = true;
    ChildType = ctCodeEditor;
    // 0 means "not chosen yet": OpenFile then derives the kind from the extension. A caller that
    // wants a certain kind sets it before OpenFile.
    Kind = 0;
    resize(700, 520);

    // Created without a parent; setWidget() below hands it to this window, which then owns it and
    // the widgets inside.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter2 = new QSplitter(Qt::Horizontal, body);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);

    Panel_treeview = new QWidget;
    Panel_treeview->setObjectName(QStringLiteral("Panel_treeview"));
    auto *treeLayout = new QVBoxLayout(Panel_treeview);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(Panel_treeview);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Right clicks on the tree are handled in eventFilter, which shows the help popup instead of a
    // menu.
    TreeView1->setContextMenuPolicy(Qt::NoContextMenu);
    treeLayout->addWidget(TreeView1);
    Splitter2->addWidget(Panel_treeview);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Editor = new QsciScintilla;
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setUtf8(true);
    // EditorLines splits the text at '\n' alone, so typed line ends must not contain '\r', or it
    // would stay at the end of each such line.
    Editor->setEolMode(QsciScintilla::EolUnix);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    Splitter1->addWidget(Editor);
    Panel_memos = new QWidget;
    Panel_memos->setObjectName(QStringLiteral("Panel_memos"));
    auto *memoLayout = new QVBoxLayout(Panel_memos);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memo_log = new QTextEdit(Panel_memos);
    memo_log->setObjectName(QStringLiteral("memo_log"));
    memo_log->setAcceptRichText(false);
    memo_log->setLineWrapMode(QTextEdit::NoWrap);
    memoLayout->addWidget(memo_log);
    Splitter1->addWidget(Panel_memos);
    // The editor takes the extra height when the window grows, and the log pane keeps its size.
    // Splitter2 gets the same treatment for the tree below.
    Splitter1->setStretchFactor(0, 1);
    Panel_memos->hide();
    Splitter2->addWidget(Splitter1);
    Splitter2->setStretchFactor(1, 1);
    Panel_treeview->hide();

    BarStatus = new TEditorStatusBar(body);
    layout->addWidget(Splitter2, 1);
    layout->addWidget(BarStatus);
    setWidget(body);

    connect(Editor, &QsciScintilla::textChanged, this, &Tform_Syn_edit::onTextChanged);
    connect(Editor, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateStatusBar(); });
    connect(Editor, &QsciScintilla::modificationChanged, this, [this] { UpdateStatusBar(); });
    // The menu is built anew for each request, so the enabled states match the selection, the undo
    // history and the read-only flag of that moment.
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Undo"), Editor, &QsciScintilla::undo)->setEnabled(Editor->isUndoAvailable());
        menu.addAction(QStringLiteral("Redo"), Editor, &QsciScintilla::redo)->setEnabled(Editor->isRedoAvailable());
        menu.addSeparator();
        const bool sel = Editor->hasSelectedText();
        menu.addAction(QStringLiteral("Cut"), Editor, &QsciScintilla::cut)->setEnabled(sel && !Editor->isReadOnly());
        menu.addAction(QStringLiteral("Copy"), Editor, &QsciScintilla::copy)->setEnabled(sel);
        menu.addAction(QStringLiteral("Paste"), Editor, &QsciScintilla::paste)->setEnabled(!Editor->isReadOnly());
        menu.addAction(QStringLiteral("Select All"), [this] { Editor->selectAll(); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Execute Selected"), [this] { ExecuteSelected(this); })
            ->setEnabled(CanExecuteSelected(this));
        menu.exec(Editor->mapToGlobal(pos));
    });
    // Remembers the width the user dragged, for the next ShowCodeTree and for the saved window
    // state. Zero or hidden sizes are skipped so that they cannot overwrite a usable width.
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] {
        if (CodeTreeVisible() && Splitter2->sizes().value(0) > 0)
            m_treeWidth = Splitter2->sizes().value(0);
    });
    connect(BarStatus, &TEditorStatusBar::panelPressed, this, &Tform_Syn_edit::StatusPanelPressed);
    // Only leaves open on a double click; on an item with children the same click expands or
    // collapses it.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->childCount() == 0)
            OpenTreeNode(item);
    });
    // The expanded state is kept in the node, not just in the widget item, because RefreshTreeView
    // throws the items away and restores the state from the nodes.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = NodeOf(item))
            n->expanded = true;
    });
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = NodeOf(item))
            n->expanded = false;
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, &Tform_Syn_edit::onWindowStateChanged);

    Editor->installEventFilter(this);
    TreeView1->installEventFilter(this);
    // Item views and text edits receive mouse events on their viewport, so the filter has to sit
    // there as well to see clicks.
    TreeView1->viewport()->installEventFilter(this);
    memo_log->viewport()->installEventFilter(this);
    UpdateStatusBar();
}

Tform_Syn_edit::~Tform_Syn_edit()
{
    // The list holds QPointers, which turn null when a popup is deleted, so popups the user has
    // already disposed of are passed over.
    for (const QPointer<QWidget> &p : m_popups)
        if (p)
            p->close();
}

// ---------------------------------------------------------------------------
// Opening and loading

void Tform_Syn_edit::OpenFile(const QString &fileName)
{
    TChild_Form::OpenFile(fileName);
    // A kind set beforehand wins over the one the extension would give.
    if (Kind == 0)
        Kind = KindForExtension(FileExt);
    // Fixes the extension whatever the file is called, so the language lookup that follows finds
    // the batch entry.
    if (Kind == 6)
        FileExt = QStringLiteral("bat");
    // Has to come before LoadText, which reads the tab width and the tab option from the editor,
    // and before setCaptionForKind, which uses LanguageCaption and HighlighterEntry.
    ApplyLanguageSettings(FileExt, Kind);
    if (Kind == 51)
        HelpFile = QStringLiteral("help/zorvo_ti84_editor.html");
    else if (Kind == 54)
        HelpFile = QStringLiteral("doc/index.html");
    // May change FileName and FileExt (see the 8xp case), so the caption is set after it.
    LoadText();
    setCaptionForKind();
    ScriptActivated = false;
    Editor->setModified(false);

    const bool tiLike = Kind == 51 || Kind == 54 || (Kind >= 58 && Kind <= 60);
    if (tiLike) {
        // Kinds 58 to 60 get a pane of 80 pixels, kinds 51 and 54 one of 100.
        ShowLogPane(Kind >= 58 ? 80 : 100);
        memo_log->setReadOnly(true);
    }
    // A main program shows its code tree as its project file left it.
    if (IsMainFile) {
        const ProjectTreeState s = ReadProjectTreeState(FileName);
        if (s.visible) {
            // The width goes first: with the tree still hidden it is merely stored, and
            // ShowCodeTree applies it. Showing an empty tree also builds it, which calls SaveFile.
            SetCodeTreeWidth(s.width);
            ShowCodeTree();
        }
    }
    UpdateStatusBar();
}

void Tform_Syn_edit::setCaptionForKind()
{
    // With a SettingsDir the path is shown relative to it: "/p/src/a.jal" under "/p" reads
    // "src/a.jal". Without one the name stays as it is.
    QString rel = FileName;
    if (!SettingsDir.isEmpty())
        rel = QDir(SettingsDir).relativeFilePath(FileName);
    const QString lang = LanguageCaption;
    QString caption;
    switch (Kind) {
    case 3:
    case 4: {
        // Both sides end in a slash and are compared as plain text. A main program in the main
        // folder gets "(main JAL)  src/a.jal   (main-path)"; if both configured paths are the same
        // folder, the main path wins.
        const QString folder = folderOf(FileName);
        QString where = QStringLiteral("(other-path)");
        if (!JalMainPath.isEmpty() && folder == withSlash(JalMainPath))
            where = QStringLiteral("(main-path)");
        else if (!JalLibPath.isEmpty() && folder == withSlash(JalLibPath))
            where = QStringLiteral("(lib-path)");
        caption = QStringLiteral("(") + (Kind == 3 ? QStringLiteral("main ") : QString()) + QStringLiteral("JAL)  ")
                  + rel + QStringLiteral("   ") + where;
        memo_log->setFont(font());
        break;
    }
    case 27:
    case 62:
        caption = QStringLiteral("(") + (Kind == 62 ? QStringLiteral("main ") : QString()) + QStringLiteral("Python)  ")
                  + rel + QStringLiteral("   ");
        break;
    case 52:
    case 61:
        caption = QStringLiteral("(") + (Kind == 61 ? QStringLiteral("main ") : QString()) + QStringLiteral("MatLab)  ")
                  + rel + QStringLiteral("   ");
        break;
    case 51: case 53: case 54: case 58: case 59: case 60:
        caption = QStringLiteral("(") + lang + QStringLiteral(") ") + FileName;
        break;
    case 6:
        caption = windowTitle(); // set by the batch runner
        break;
    default:
        // Entry 0 is shown as "(?)", as there is no language name to put in the brackets.
        if (HighlighterEntry == 0)
            caption = QStringLiteral("(?)  ") + FileName;
        else
            caption = QStringLiteral("(") + lang + QStringLiteral(") ") + FileName;
        break;
    }
    setWindowTitle(caption);
}

void Tform_Syn_edit::loadAsStored(const QStringList &lines)
{
    SetEditorLines(lines);
}

void Tform_Syn_edit::LoadText()
{
    // Keeps onTextChanged quiet while the text is replaced. Each way out of this method has to
    // reset it, or later typing would go unnoticed there.
    m_loading = true;
    QString error;
    LineList.clear();
    bool readOnly = false;

    // "prog.8xp" is replaced by "prog.8xpR" as the document of this window. FileExt changes along
    // with it, so a later reload skips this branch and reads the text file directly.
    if (Kind == 51 && FileExt == QLatin1String("8xp")) {
        // The program is edited as its text version beside it.
        const QString textFile = FileName + QLatin1Char('R');
        // A text version that is already there is used as it stands; the converter runs only when
        // it is missing.
        bool ok = QFileInfo::exists(textFile);
        if (!ok && hooks().convert8xpToText)
            ok = hooks().convert8xpToText(FileName, textFile);
        if (ok) {
            FileName = textFile;
            FileExt += QLatin1Char('R');
        } else {
            // Never show (and later write) a binary program as text.
            SetEditorLines({});
            // SaveFile refuses a read-only editor, which is what protects the file on disk from
            // the empty text.
            Editor->setReadOnly(true);
            m_loading = false;
            DialogService::showMessage(QStringLiteral("No text version of ") + FileName, this);
            return;
        }
    }

    // FileFormat is filled here and handed to SaveDocumentWithBackup on saving, so it has to
    // survive until the next load.
    if (!ReadDocumentLines(FileName, LineList, FileFormat, &error)) {
        // An unreadable file is shown empty and never written over.
        SetEditorLines({});
        Editor->setReadOnly(true);
        m_loading = false;
        DialogService::showMessage(QStringLiteral("Cannot read ") + FileName + QStringLiteral(": ") + error, this);
        return;
    }
    // A file we may not write stays read-only in every kind, so that no edit
    // is typed that could not be saved.
    readOnly = fileIsReadOnly(FileName);

    bool asmListing = false;
    switch (Kind) {
    case 3:
    case 4:
        // In the expanded view the lines are shown unconverted, and writeDocument skips the save
        // converter under the same condition. Change both tests together, or the file would be
        // converted one way only.
        if (!ExpandedView)
            DocumentConverters::convertOnLoad(Kind, LineList, FileName);
        break;
    // Only part of the file lands in the editor here, the rest in the tree, so SaveFile and SaveAs
    // refuse this kind. The case leaves early because the tab and listing steps below do not
    // apply.
    case 60:
        loadXteqView(LineList);
        Editor->setReadOnly(readOnly);
        m_loading = false;
        return;
    // These kinds skip the converter, yet still go through the tab expansion below.
    case 6:
    case 54:
        break;
    default:
        // The scripts and kind 51 are converted. Among the rest, an "asm" file that contains
        // "datahi_set" (matched with case) is laid out as a compiler listing; other files are
        // shown as stored.
        if (isScriptKind(Kind) || Kind == 51)
            DocumentConverters::convertOnLoad(Kind, LineList, FileName);
        else if (FileExt == QLatin1String("asm") && LineList.join(QLatin1Char('\n')).contains(QLatin1String("datahi_set")))
            asmListing = true;
        break;
    }
    if (asmListing) {
        SetEditorLines(FormatCompilerListing(LineList));
    } else {
        const TEditorSettings look = CurrentEditorSettings(Editor);
        // The tabs are replaced in the text itself, not just on display, so a later save starts
        // from the expanded lines.
        if (look.Options & eoBitTabsToSpaces) {
            for (QString &l : LineList)
                l = ExpandTabs(l, Editor->tabWidth());
        }
        loadAsStored(LineList);
    }
    // Once the editor holds the text, LineList is spare; saving fills it again from the editor.
    LineList.clear();
    Editor->setReadOnly(readOnly);
    // Loaded text must count as unmodified, or merely leaving the window would write the file
    // back.
    Editor->setModified(false);
    m_loading = false;
}

// Splits the file in two: lines that start with a quote become tree nodes, the others are the
// editor text. The nodes are replaced here, so RefreshTreeView has to run before a tree item is
// used again.
void Tform_Syn_edit::loadXteqView(const QStringList &lines)
{
    CodeTree.clear();
    CodeTreeNode *main = CodeTree.addTopLevel(QStringLiteral("Xteq Main"));
    main->imageIndex = 176;
    CodeTreeNode *background = CodeTree.addTopLevel(QStringLiteral("Xteq BackGround"));
    background->imageIndex = 176;
    QStringList shown;
    static const char *const words[] = {"TYPE", "COUNT", "TEXT", "NAME", "DESCRIPTION"};
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('"'))) {
            shown << line;
            continue;
        }
        QString t = line;
        t.remove(QLatin1Char('"'));
        // A line goes under the main node when exactly one of the words occurs and stands at the
        // very start. "NAME=x" gives found 1, positions 1: main. "TEXT1=NAME" gives found 2, and
        // "MYNAME" gives positions 3: both go to the background node.
        int found = 0, positions = 0;
        for (const char *w : words) {
            const int at = t.indexOf(QLatin1String(w));
            if (at >= 0) {
                ++found;
                positions += at + 1;
            }
        }
        CodeTreeNode *n = (found == 1 && positions == 1) ? main->addChild(t) : background->addChild(t);
        n->imageIndex = 17;
    }
    SetEditorLines(shown);
    Editor->setModified(false);
    RefreshTreeView();
}

QStringList Tform_Syn_edit::EditorLines() const
{
    const QString text = Editor->text();
    // Splitting an empty string would give one empty line, so an empty editor is reported as no
    // lines. A final line end does count: "a\n" gives "a" and an empty line, which joins back to
    // the same text.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void Tform_Syn_edit::SetEditorLines(const QStringList &lines)
{
    // The old value is put back rather than false, since LoadText calls this with the flag already
    // set and still has steps to do.
    const bool was = m_loading;
    m_loading = true;
    Editor->setText(lines.join(QLatin1Char('\n')));
    // Without this, Undo could step back into the text shown before the load.
    Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_loading = was;
}

bool Tform_Syn_edit::IsModified() const
{
    return Editor->isModified();
}

// ---------------------------------------------------------------------------
// Saving

bool Tform_Syn_edit::writeDocument(const QString &name)
{
    // The converter changes LineList in place, so the editor text is untouched and can be saved
    // again if writing fails.
    LineList = EditorLines();
    // Mirrors LoadText: what was shown unconverted is written unconverted.
    if (!(ExpandedView && (Kind == 3 || Kind == 4)))
        DocumentConverters::convertOnSave(Kind, LineList, name);
    QString error;
    const bool ok = SaveDocumentWithBackup(name, LineList, FileFormat, &error);
    LineList.clear();
    if (!ok)
        DialogService::showMessage(QStringLiteral("ERROR: cannot save ") + name + QStringLiteral("\r") + error, this);
    return ok;
}

void Tform_Syn_edit::SaveFile(const QString &fileName)
{
    if (Kind == 60)
        return;
    // An empty name stands for the file of this window.
    const QString name = fileName.isEmpty() ? FileName : fileName;
    // Kinds 3 and 4 are written even when unmodified, so for them each call that gets past the
    // read-only test rewrites the file.
    if ((Editor->isModified() || Kind == 3 || Kind == 4) && !name.isEmpty()) {
        // A read-only file (or one shown read-only) is never written.
        if (Editor->isReadOnly() || fileIsReadOnly(name)) {
            UpdateStatusBar();
            return;
        }
        m_lastSaveOk = writeDocument(name);
        // On failure the text stays marked as modified and no signal goes out; CloseQuery reads
        // m_lastSaveOk to decide whether the window may close.
        if (m_lastSaveOk) {
            Editor->setModified(false);
            emit saved(name);
            TChild_Form::SaveFile(name);
        }
    }
    UpdateStatusBar();
}

bool Tform_Syn_edit::SaveAs(const QString &newName)
{
    if (newName.isEmpty() || Kind == 60)
        return false;
    // Goes straight to writeDocument, because SaveFile would skip unmodified text and refuse a
    // view that is read-only. An empty name, as from a cancelled dialog, has already returned
    // false.
    if (!writeDocument(newName))
        return false;
    // The window continues on the new file; the old one stays as it was.
    TChild_Form::OpenFile(newName);
    if (Kind == 6)
        FileExt = QStringLiteral("bat");
    setCaptionForKind();
    // The new file has just been written, so a read-only state taken from the old one no longer
    // applies.
    Editor->setReadOnly(false);
    Editor->setModified(false);
    emit saved(newName);
    // Set before the message is posted, so the name is in place when the message is handled.
    RequestFile = newName;
    postToMain(ccAddToTree);
    UpdateStatusBar();
    return true;
}

void Tform_Syn_edit::ToggleExpandedView()
{
    if (Kind == 3 || Kind == 4) {
        // Must run before the flag flips: writeDocument decides by ExpandedView whether to
        // convert, and LoadText below replaces the editor text with what is on disk.
        SaveFile(FileName);
        int line = 0, index = 0;
        Editor->getCursorPosition(&line, &index);
        const int top = Editor->firstVisibleLine();
        // The two views can differ in line numbers, so the caret line is found again by its text.
        // The first equal line is taken, so with repeated lines the caret may land on an earlier
        // one; a blank or vanished line falls back to the old number.
        const QString caretText = Editor->text(line).remove(QLatin1Char('\n'));
        ExpandedView = !ExpandedView;
        LoadText();
        Editor->setModified(false);
        const int found = EditorLines().indexOf(caretText);
        if (!caretText.isEmpty() && found >= 0) {
            Editor->setCursorPosition(found, 0);
            Editor->setFirstVisibleLine(top);
        } else {
            GotoLineNr(line + 1);
        }
    } else if (Kind == 54) {
        SaveFile(FileName);
        ExpandedView = !ExpandedView;
        LoadText();
    }
    UpdateStatusBar();
}

void Tform_Syn_edit::GotoLineNr(int line)
{
    // Takes a line number that starts at 1 and forces it into the document. With 10 lines, 0 gives
    // index 0 and 99 gives index 9; an empty editor gives 0.
    const int l = qBound(0, line - 1, qMax(0, Editor->lines() - 1));
    Editor->setCursorPosition(l, 0);
    Editor->ensureLineVisible(l);
    Editor->setFocus();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------
// Language settings

void Tform_Syn_edit::ApplyLanguageSettings(const QString &ext, int kind)
{
    const THighlighterApplied applied = ApplyHighlighter(Editor, ext, kind);
    Highlighter = applied.Highlighter;
    HighlighterData = applied.Data;
    HighlighterEntry = applied.Entry;
    LanguageCaption = applied.LanguageCaption;
    SettingsCaption = applied.SettingsCaption;
    // IsMainFile picks the colour, so it has to be set before this runs. Without highlighter data
    // the former colour stays.
    if (HighlighterData)
        TabColor = IsMainFile ? HighlighterData->TabColorMain : HighlighterData->TabColorNormal;
    // Cleared first, so that a change of language or a switched-off option does not leave the word
    // lists of the former one behind.
    ProposalsFile.clear();
    AutoCompleteList.clear();
    if (Highlighter && HighlighterData) {
        const QString proposals = HighlighterRegistry().LanguageFile(Highlighter, QStringLiteral("_proposals.txt"));
        if (HighlighterData->ProposalsEnabled && QFileInfo::exists(proposals))
            ProposalsFile = proposals;
        const QString autoss = HighlighterRegistry().LanguageFile(Highlighter, QStringLiteral("_autoss.txt"));
        if (HighlighterData->AutossEnabled && QFileInfo::exists(autoss))
            AutoCompleteList = readWordListFile(autoss);
    }
    sendToMain(ccRefreshMenus);
}

// ---------------------------------------------------------------------------
// Window state and commands

void Tform_Syn_edit::WriteWindowState(IniFile &ini, const QString &section, int index)
{
    TChild_Form::WriteWindowState(ini, section, index);
    ini.writeInteger(section, key("edtw", index), m_treeWidth);
    ini.writeBool(section, key("edtv", index), CodeTreeVisible());
    int line = 0, col = 0;
    Editor->getCursorPosition(&line, &col);
    // Scintilla counts lines from 0; the stored number starts at 1, like the argument of
    // GotoLineNr.
    ini.writeInteger(section, key("ln", index), line + 1);
}

void Tform_Syn_edit::ReadWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    TChild_Form::ReadWindowState(ini, section, index, maximized);
    // 200 is used when the ini file has no width yet. The width is set before the tree is shown,
    // so that showing it applies the right size.
    SetCodeTreeWidth(ini.readInteger(section, key("edtw", index), 200));
    if (ini.readBool(section, key("edtv", index), false))
        ShowCodeTree();
}

void Tform_Syn_edit::GetCommands(TCommandSet &commands)
{
    // Printing, export, inserting a file, find/replace/go-to and templates have
    // no window yet, so their menu items stay off rather than do nothing.
    TCommandSet s = makeCommandSet({1, 2, 4, 5, 6, 7, 12, 13, 14, 31, 32, 33, 34, 35, 38, 39, 91, 92, 101, 102});
    if (!Editor->isModified())
        s.reset(ccSave);
    if (!Editor->isUndoAvailable())
        s.reset(ccUndo);
    if (!Editor->isRedoAvailable())
        s.reset(ccRedo);
    // Copy and Cut need a selection. Cut can also be switched off below for read-only text, where
    // Copy stays available.
    if (!Editor->hasSelectedText()) {
        s.reset(ccCut);
        s.reset(ccCopy);
    }
    if (Editor->isReadOnly()) {
        s.reset(ccCut);
        s.reset(ccPaste);
    }
    if (Editor->text().isEmpty())
        s.reset(ccSelectAll);
    // The set is kept in the window as well as handed to the caller.
    Commands = s;
    commands = s;
}

void Tform_Syn_edit::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND) {
        TChild_Form::childCommand(message);
        return;
    }
    // The meaning depends on the code: a line number for the go-to commands, a width for
    // ccTreePanelWidth.
    const int hi = message.arg;
    switch (message.code) {
    case ccSaveAs: {
        QString name;
        // The hook, when set, replaces the file dialog and gives the final name, so no extension
        // is added to it.
        if (hooks().askSaveAsName) {
            name = hooks().askSaveAsName(this);
        } else {
            const QString filter = Highlighter ? Highlighter->DefaultFilter() : QString();
            name = QFileDialog::getSaveFileName(this, QString(), FileName, filter);
            // Only a name typed without a suffix is completed: with FileExt "jal", "blink" becomes
            // "blink.jal" and "blink.txt" stays.
            if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !FileExt.isEmpty())
                name += QLatin1Char('.') + FileExt;
        }
        SaveAs(name);
        break;
    }
    // Caught here so that they do not fall through to the base class in the default branch.
    case ccPrint: case ccPrintPreview: case ccPageSetup: case ccExport:
    case ccInsertFile: case ccFind: case ccReplace: case ccGoTo: case ccSelectWordAtLine:
    case ccInsertTemplate: case ccSetSpecialMark:
        // Printing, export, search, templates and marks are their own tools.
        break;
    case ccUndo:
        Editor->undo();
        break;
    case ccRedo:
        Editor->redo();
        break;
    case ccCut:
        Editor->cut();
        break;
    case ccCopy:
        Editor->copy();
        break;
    case ccPaste:
        Editor->paste();
        break;
    case ccDelete:
        Editor->removeSelectedText();
        break;
    case ccSelectAll:
        Editor->selectAll();
        break;
    case ccGotoLine:
        GotoLineNr(hi);
        break;
    case ccGotoLineSearch:
        if (!PendingSearchText.isEmpty()) {
            // Searches forward from the start of the text as plain text, ignoring case and without
            // wrapping. The pending text is cleared at once, so the next such command goes to the
            // line number instead.
            Editor->findFirst(PendingSearchText, false, false, false, false, true, 0, 0);
            PendingSearchText.clear();
        } else {
            GotoLineNr(hi);
        }
        break;
    case ccReloadGotoLine:
        // A window of kind 51 keeps its text and just moves the caret.
        if (Kind != 51) {
            // The main window sets ExpandedView before this; reload in that view.
            LoadText();
            setCaptionForKind();
        }
        GotoLineNr(hi);
        break;
    case ccFindText:
    case ccFindTextMatchCase:
        // With no start position given, the search begins at the caret, and it stops at the end of
        // the text instead of wrapping.
        Editor->findFirst(RequestText, false, message.code == ccFindTextMatchCase, false, false, true);
        break;
    case ccReloadKeepLine: {
        int line = 0, col = 0;
        // Read before LoadText, because replacing the text loses the caret position.
        Editor->getCursorPosition(&line, &col);
        LoadText();
        GotoLineNr(line + 1);
        break;
    }
    case ccTreePanelWidth:
        SetCodeTreeWidth(hi);
        ShowCodeTree();
        break;
    case ccModuleSettings:
        if (hooks().showEditorSettings) {
            hooks().showEditorSettings(this);
        } else if (Form_editor_prefs()->EditSettings(Editor, FileExt, Kind)) {
            ApplyLanguageSettings(FileExt, Kind);
            sendToMain(ccSettingsChanged);
        }
        break;
    case ccCompile:
        CompileAndRun(this, 1);
        break;
    case ccCompile2:
        CompileAndRun(this, 2);
        break;
    case ccGotoSpecialMark:
        LastCaretLine = 0;
        GotoLineNr(hi);
        break;
    case ccReloadSettings:
        ApplyLanguageSettings(FileExt, Kind);
        break;
    default:
        TChild_Form::childCommand(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Closing

bool Tform_Syn_edit::CloseQuery()
{
    // A second query after a successful one must not write the project file or run the encryption
    // hook again.
    if (m_closeDone)
        return true;
    if (IsMainFile) {
        // Stays empty for a main file of another kind. The project file is written before the text
        // is saved, so it is up to date even if closing is refused below.
        QString libPath;
        if (Kind == 3)
            libPath = JalLibPath;
        else if (Kind == 61)
            libPath = MatLabLibPath;
        else if (Kind == 62)
            libPath = PythonLibPath;
        QString error;
        // A failure is reported but does not keep the window open, unlike a failure to save the
        // text.
        if (!WriteMainProgramProject(FileName, Kind, libPath, {CodeTreeVisible(), m_treeWidth}, &error))
            DialogService::showMessage(QStringLiteral("Cannot write ") + ProjectFileName(FileName)
                                           + QStringLiteral(": ") + error, this);
    }
    if (Editor->isModified()) {
        raise();
        SaveFile(FileName);
        if (!m_lastSaveOk) {
            // The text could not be written: the window stays open rather than lose it.
            return false;
        }
    }
    // Placed after the point where closing can still be refused, so a window that stays open keeps
    // its symbols.
    if (IsMainFile && Kind == 3)
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(Kind); svc && svc->releaseSymbols)
            svc->releaseSymbols();
    // Runs after the save, so the hook finds the latest text on disk. A hook that is not set
    // counts as a failure.
    if (Encrypted) {
        const bool ok = hooks().reencrypt ? hooks().reencrypt(this) : false;
        if (!ok)
            DialogService::showMessage(QStringLiteral("Encryption Failed !!"), this);
        Encrypted = false;
    }
    // With the path empty, requestFileFor falls back to the folder of the file itself, and
    // captions no longer report a main path.
    if (Kind == 3 && IsMainFile)
        JalMainPath.clear();
    LineList.clear();
    // From here on a loss of activation while the window is torn down no longer triggers a save.
    m_closeDone = true;
    return true;
}

// ---------------------------------------------------------------------------
// Events

void Tform_Syn_edit::onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (m_closeDone)
        return;
    // Saves on the change from active to inactive only, so text and log reach the disk when the
    // user moves to another window.
    if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive)) {
        if (Editor->isModified())
            SaveFile(FileName);
        SaveLog();
    }
}

void Tform_Syn_edit::onTextChanged()
{
    // Without this test, loading a file would reset the script state as if the user had typed.
    if (m_loading)
        return;
    ScriptActivated = false;
    CloseArmed = false;
    UpdateStatusBar();
}

bool Tform_Syn_edit::handleKey(QObject *watched, int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    if (key == Qt::Key_F5) {
        CodeTreeKey();
        return true;
    }
    if (key == Qt::Key_F1) {
        // F1 explains the current node when the tree has the focus, and the word at the caret
        // otherwise. Returning true tells eventFilter to swallow the key.
        if (watched == TreeView1)
            ShowTreeHelp(TreeView1->currentItem());
        else
            HelpOnWord();
        return true;
    }
    if (watched == TreeView1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Unlike a double click, Enter also opens a node that has children.
        OpenTreeNode(TreeView1->currentItem());
        return true;
    }
    return false;
}

bool Tform_Syn_edit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Editor || watched == TreeView1) {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(event);
            // F1 and F5 belong to the editor while it has the focus.
            if (k->key() == Qt::Key_F1 || k->key() == Qt::Key_F5) {
                // Accepting the override makes Qt deliver the key as an ordinary key press instead
                // of a menu shortcut; it then comes back through the KeyPress branch below.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (handleKey(watched, k->key(), k->modifiers()))
                return true;
        }
    } else if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        const QPoint global = m->globalPosition().toPoint();
        // Stored on each press, not just for right clicks, because F1 in the tree reuses the last
        // spot. The 20 pixels keep the popup clear of the mouse pointer.
        TreeHelpLeft = global.x() + 20;
        TreeHelpTop = global.y() + 20;
        if (m->button() == Qt::RightButton && (Kind == 3 || Kind == 4)) {
            if (QTreeWidgetItem *item = TreeView1->itemAt(m->position().toPoint())) {
                TreeView1->setCurrentItem(item);
                ShowTreeHelp(item);
                // Swallows the click once help is shown. A right click on empty space goes on to
                // the base class.
                return true;
            }
        }
    } else if (watched == memo_log->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        // Finds the clicked line from the mouse position. The event is not swallowed, so the log
        // pane still places its own caret.
        const QTextCursor c = memo_log->cursorForPosition(m->position().toPoint());
        const QString line = c.block().text();
        if (!line.isEmpty())
            JumpToLogLine(this, line, true);
    }
    return TChild_Form::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Code tree

bool Tform_Syn_edit::isCodeTreeKind() const
{
    return IsCodeTreeKind(Kind);
}

bool Tform_Syn_edit::CodeTreeVisible() const
{
    // isHidden() rather than isVisible(): the latter is false as long as the window itself is not
    // on screen, which would make a tree shown during OpenFile look closed.
    return !Panel_treeview->isHidden();
}

void Tform_Syn_edit::SetCodeTreeWidth(int width)
{
    // At least 20 pixels, so the panel can still be grasped. A hidden tree just remembers the
    // value.
    m_treeWidth = qMax(20, width);
    if (CodeTreeVisible()) {
        const int total = qMax(Splitter2->width(), m_treeWidth + 100);
        Splitter2->setSizes({m_treeWidth, total - m_treeWidth});
    }
}

void Tform_Syn_edit::ShowCodeTree()
{
    Panel_treeview->show();
    // Before the window is laid out the splitter can be narrower than the tree, so the editor is
    // granted at least 100 pixels. Width 200 in a splitter of 700 gives 200 and 500; in one of 150
    // it gives 200 and 100.
    const int total = qMax(Splitter2->width(), m_treeWidth + 100);
    Splitter2->setSizes({m_treeWidth, total - m_treeWidth});
    // Built on the first showing only; later ones reuse the nodes until F5 rebuilds them. The
    // panel has to be shown first, as RebuildCodeTree returns at once while it is hidden.
    if (CodeTree.topLevelCount() == 0)
        RebuildCodeTree();
    UpdateStatusBar();
}

void Tform_Syn_edit::HideCodeTree()
{
    Panel_treeview->hide();
    UpdateStatusBar();
}

void Tform_Syn_edit::CodeTreeKey()
{
    // For kinds with a code tree F5 opens the panel and then refreshes it, and a click on the
    // first status panel closes it. For other kinds the key switches the panel on and off.
    if (isCodeTreeKind()) {
        if (CodeTreeVisible())
            RebuildCodeTree();
        else
            ShowCodeTree();
    } else {
        if (CodeTreeVisible())
            HideCodeTree();
        else
            ShowCodeTree();
    }
}

void Tform_Syn_edit::RebuildCodeTree()
{
    if (!CodeTreeVisible())
        return;
    // The builders are given the file name and not the editor text, so unsaved edits have to be on
    // disk first.
    SaveFile(FileName);
    // Override cursors stack, so this needs its matching restore at the end; do not return in
    // between.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (Kind) {
    case 61:
    case 62: {
        // One root named after the program; its call tree is built anew each time.
        if (CodeTree.topLevelCount() == 0)
            CodeTree.addTopLevel(QFileInfo(FileName).fileName());
        // The root is kept and just emptied, so its caption remains the one from the first build.
        CodeTreeNode *root = CodeTree.topLevel(0);
        while (root->childCount() > 0)
            root->removeChild(0);
        const QString folder = folderOf(FileName);
        // The program's own folder becomes the library path, which CloseQuery later writes to the
        // project file.
        if (Kind == 61)
            MatLabLibPath = folder;
        else
            PythonLibPath = folder;
        BuildScriptCallTree(FileName, root, folder, Kind == 61 ? QStringLiteral(".m") : QStringLiteral(".py"),
                            ScriptCommentCharForKind(Kind), Kind == 62);
        root->expanded = true;
        break;
    }
    case 58:
    case 60:
        // No script engine type library to list functions from.
        break;
    default:
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(Kind); svc && svc->build) {
            CodeTreeBuildRequest request;
            // The builder fills the tree in place through this pointer. targetChip travels both
            // ways: the known chip goes in, and what the builder leaves there is taken back below.
            request.tree = &CodeTree;
            request.fileName = FileName;
            request.isMainFile = IsMainFile;
            request.targetChip = TargetChip;
            request.highlighter = Highlighter;
            svc->build(request);
            TargetChip = request.targetChip;
        }
        break;
    }
    // Has to follow the rebuild directly, because the old widget items still point at nodes that
    // may be gone.
    RefreshTreeView();
    BarStatus->setPanelText(4, TargetChip);
    if (Data_Module)
        Data_Module->CodeTreeReady = true;
    QApplication::restoreOverrideCursor();
}

void Tform_Syn_edit::RefreshTreeView()
{
    TreeView1->clear();
    // A std::function rather than auto, because the lambda calls itself for the children. The same
    // holds for expand.
    std::function<void(CodeTreeNode *, QTreeWidgetItem *)> add = [&](CodeTreeNode *node, QTreeWidgetItem *item) {
        item->setText(0, node->caption);
        item->setData(0, NodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(node)));
        item->setData(0, Qt::UserRole, node->imageIndex);
        for (int i = 0; i < node->childCount(); ++i)
            add(node->child(i), new QTreeWidgetItem(item));
    };
    std::function<void(QTreeWidgetItem *)> expand = [&](QTreeWidgetItem *item) {
        // Done in a second pass, when the children exist and the item is in the widget; an item
        // outside a tree widget cannot be expanded.
        if (CodeTreeNode *n = NodeOf(item); n && n->expanded)
            item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            expand(item->child(i));
    };
    for (int i = 0; i < CodeTree.topLevelCount(); ++i) {
        auto *item = new QTreeWidgetItem(TreeView1);
        add(CodeTree.topLevel(i), item);
        expand(item);
    }
}

CodeTreeNode *Tform_Syn_edit::NodeOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    // A bare pointer into CodeTree, valid until the nodes change. After altering them, call
    // RefreshTreeView before using an item again.
    return reinterpret_cast<CodeTreeNode *>(item->data(0, NodeRole).value<quintptr>());
}

tSynNode_Data *Tform_Syn_edit::GetNodeData(QTreeWidgetItem *item)
{
    CodeTreeNode *n = NodeOf(item);
    return n ? &n->nodeData() : nullptr;
}

QString Tform_Syn_edit::requestFileFor(const tSynNode_Data &data) const
{
    // An entry of another path type gives an empty name, which the callers take as "no file". With
    // no main path, "b.jal" for a document in "/p" becomes "/p/b.jal".
    switch (data.path_type) {
    case pt_main:
        return withSlash(JalMainPath.isEmpty() ? folderOf(FileName) : JalMainPath) + data.filename;
    case pt_library:
        return withSlash(JalLibPath) + data.filename;
    default:
        return {};
    }
}

void Tform_Syn_edit::OpenTreeNode(QTreeWidgetItem *item)
{
    if (Kind != 3 && Kind != 4)
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    // Both the service and its hasSymbols callback may be absent, hence the chain of tests before
    // the call.
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = NodeOf(item);
    if (!node || !node->data)
        return;
    const tSynNode_Data &data = *node->data;
    const QString file = requestFileFor(data);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    RequestFile = file;
    const int image = node->imageIndex;
    if (image == 13 || image == 14 || image == 15)
        sendToMain(ccOpenWithOwnKind, 0);
    else if (QFileInfo(file).absoluteFilePath() == QFileInfo(FileName).absoluteFilePath())
        GotoLineNr(data.Linenr);
    else
        sendToMain(ccOpenWithOwnKind, data.Linenr);
}

void Tform_Syn_edit::ShowTreeHelp(QTreeWidgetItem *item)
{
    if (Kind != 3 && Kind != 4)
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = NodeOf(item);
    if (!node || !node->data)
        return;
    showHelpPopup(*node->data, node->imageIndex, QPoint(TreeHelpLeft, TreeHelpTop));
}

void Tform_Syn_edit::showHelpPopup(const tSynNode_Data &data, int typ, const QPoint &where)
{
    const QString file = requestFileFor(data);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QStringList lines;
    EditorFileFormat format;
    ReadDocumentLines(file, lines, format);
    // Line numbers as the macro view shows them.
    DocumentConverters::convertOnLoad(4, lines, file);
    QStringList text;
    if (typ == 16 || typ == 17) {
        if (data.Comment_L1 < 1 || data.Comment_L2 + 1 > lines.size())
            text << QStringLiteral("Not Found");
        else
            text = lines.mid(data.Comment_L1 - 1, data.Comment_L2 + 1 - data.Comment_L1 + 1);
    } else {
        if (data.Linenr < 1 || data.Linenr > lines.size())
            text << QStringLiteral("Not Found");
        else
            text << lines.at(data.Linenr - 1);
    }
    auto *popup = new TForm_ontop_message(this);
    popup->showText(data.Naam + QStringLiteral("  (") + data.filename + QStringLiteral(")"), text, where);
    // Kept so that the destructor can close the popups that are still open.
    m_popups << popup;
}

QList<QWidget *> Tform_Syn_edit::HelpPopups() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &p : m_popups)
        if (p)
            out << p.data();
    return out;
}

void Tform_Syn_edit::HelpOnWord()
{
    if (Kind != 3 && Kind != 4)
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    if (!svc || !svc->findSymbol)
        return;
    QString word;
    int lf = 0, i1 = 0, lt = 0, i2 = 0;
    Editor->getSelection(&lf, &i1, &lt, &i2);
    // A selection within one line is taken as the word; a selection over several lines is ignored
    // in favour of the word at the caret.
    if (Editor->hasSelectedText() && lf == lt) {
        word = Editor->selectedText();
    } else {
        int line = 0, index = 0;
        Editor->getCursorPosition(&line, &index);
        word = Editor->wordAtLineIndex(line, index);
    }
    word = word.trimmed();
    if (word.isEmpty())
        return;
    const std::shared_ptr<tSynNode_Data> data = svc->findSymbol(word);
    if (!data)
        return;
    const QString file = requestFileFor(*data);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        DialogService::showMessage(QStringLiteral("help doc"), this);
        return;
    }
    int line = 0, index = 0;
    Editor->getCursorPosition(&line, &index);
    const long pos = Editor->positionFromLineIndex(line, index);
    // Scintilla gives the caret position in editor pixels, which mapToGlobal turns into screen
    // coordinates. The offset of 20 keeps the popup from covering the word.
    const int x = int(Editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(Editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const QPoint where = Editor->mapToGlobal(QPoint(x + 20, y + 20));
    // The symbol's own type takes the place of the image index that ShowTreeHelp passes.
    showHelpPopup(*data, data->Typ, where);
}

// ---------------------------------------------------------------------------
// Log pane and status bar

void Tform_Syn_edit::ClearLog()
{
    memo_log->clear();
}

void Tform_Syn_edit::AddLogLine(const QString &text, int severity)
{
    QTextCursor c(memo_log->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(severity == 2 ? QColor(Qt::red) : severity == 1 ? QColor(Qt::blue) : QColor(Qt::black));
    f.setFontWeight(severity > 0 ? QFont::Bold : QFont::Normal);
    // The line break goes before the new text and is left out in an empty log, so the log neither
    // starts nor ends with a stray blank line.
    if (!memo_log->document()->isEmpty())
        c.insertBlock();
    c.insertText(text, f);
}

QStringList Tform_Syn_edit::LogLines() const
{
    // As in EditorLines, an empty log gives no lines rather than one empty line; SaveLog relies on
    // the count.
    if (memo_log->document()->isEmpty())
        return {};
    return memo_log->toPlainText().split(QLatin1Char('\n'));
}

void Tform_Syn_edit::ShowLogPane(int height)
{
    Panel_memos->show();
    // Leaves the editor at least 100 pixels when the splitter has no real height yet: height 80 in
    // a splitter of 500 gives 420 and 80, in one of 30 it gives 100 and 80.
    const int total = qMax(Splitter1->height(), height + 100);
    Splitter1->setSizes({total - height, height});
}

void Tform_Syn_edit::UpdateStatusBar()
{
    StatusInput in;
    in.kind = Kind;
    in.isMainFile = IsMainFile;
    in.treeVisible = CodeTreeVisible();
    int line = 0, col = 0;
    Editor->getCursorPosition(&line, &col);
    // The editor counts from 0, the display from 1.
    in.caretLine = line + 1;
    in.caretColumn = col + 1;
    in.modified = Editor->isModified();
    in.readOnly = Editor->isReadOnly();
    in.overwrite = Editor->overwriteMode();
    in.expandedView = ExpandedView;
    in.tokenListingOn = TokenListingOn;
    in.logReadOnly = memo_log->isReadOnly();
    in.scriptActivated = ScriptActivated;
    if (in.caretLine != LastCaretLine)
        LastCaretLine = in.caretLine;
    const StatusPanels p = ComputeStatusPanels(in);
    const QColor active = tcolorToQColor(GlobalStatusbarActiveColor());
    const QColor passive = tcolorToQColor(GlobalStatusbarPassiveColor());
    for (int i = 0; i < TEditorStatusBar::PanelCount; ++i) {
        // A panel without a computed text keeps what it shows.
        if (p.text[size_t(i)])
            BarStatus->setPanelText(i, *p.text[size_t(i)]);
        const PanelColor c = p.color[size_t(i)];
        // A colour that is neither active nor passive is passed as an invalid QColor.
        BarStatus->setPanelColor(i, c == PanelColor::Active ? active : c == PanelColor::Passive ? passive : QColor());
    }
}

void Tform_Syn_edit::ToggleLogReadOnly()
{
    memo_log->setReadOnly(!memo_log->isReadOnly());
    UpdateStatusBar();
}

void Tform_Syn_edit::ToggleTokenListing()
{
    // The TI-84 listing is made by the TI tools through the kind-51 converter.
    TokenListingOn = !TokenListingOn;
    UpdateStatusBar();
}

void Tform_Syn_edit::SaveLog()
{
    // A log of a single line is not worth a file and is skipped, as is one unchanged since the
    // last write.
    if (!memo_log->document()->isModified() || LogFileName.isEmpty() || LogLines().size() < 2)
        return;
    // The flag is cleared only after a successful write, so a failed one is tried again the next
    // time the window loses activation.
    if (writeTextFile(LogFileName, memo_log->toPlainText() + QLatin1Char('\n'), TextEncoding::Utf8))
        memo_log->document()->setModified(false);
}

void Tform_Syn_edit::StatusPanelPressed(int panel)
{
    if (panel == 0) {
        ClickedTreePanel = true;
    } else {
        // The flags are members, so leftovers from an earlier press are cleared before one is set.
        // Panels 1 to 3 set none and therefore do nothing.
        ClickedTreePanel = ClickedListingPanel = ClickedViewPanel = ClickedCompilePanel = false;
        if (panel == 4)
            ClickedListingPanel = true;
        else if (panel == 5)
            ClickedViewPanel = true;
        else if (panel > 5)
            ClickedCompilePanel = true;
    }
    if (ClickedTreePanel) {
        ClickedTreePanel = false;
        // For kinds without a code tree the click has no effect, while F5 still switches their
        // panel.
        if (isCodeTreeKind()) {
            if (CodeTreeVisible())
                HideCodeTree();
            else
                ShowCodeTree();
        }
    } else if (ClickedCompilePanel) {
        // Batch files run through the hook, and nothing happens if it is not set; other kinds go
        // to the compiler.
        if (Kind == 6) {
            if (hooks().runBatch)
                hooks().runBatch(this, FileName);
        } else {
            CompileAndRun(this, 1);
        }
    } else if (ClickedViewPanel) {
        // The same panel has two uses: it switches the view for kinds 3 and 4, and the write
        // protection of the log for the kinds that open with a log pane.
        if (Kind == 3 || Kind == 4)
            ToggleExpandedView();
        else if (Kind == 51 || Kind == 54 || (Kind >= 58 && Kind <= 60))
            ToggleLogReadOnly();
    } else if (ClickedListingPanel && Kind == 51) {
        ToggleTokenListing();
    }
}
