#include "editor/window/code_editor_window.h"
#include "shell/data/tree_image_list.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <cerrno>
#include <unistd.h>

#include "editor/document_converters.h"
#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/window/text_marks.h"
#include "editor/project_file.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/status_panels.h"
#include "editor/script_sections.h"
#include "editor/window/editor_status_bar.h"
#include "editor/window/on_top_message.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace {

constexpr int NodeRole = Qt::UserRole + 1;

// A tool of the window that its folder may have left empty (code_editor_tools.h).
template <class Tool, class... Args>
void runEditorTool(const Tool &tool, Args &&...args)
{
    if (tool)
        tool(std::forward<Args>(args)...);
}

template <class Tool, class... Args>
bool askEditorTool(const Tool &tool, Args &&...args)
{
    return tool && tool(std::forward<Args>(args)...);
}

QString editorFolderWithSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString folderOf(const QString &file)
{
    return editorFolderWithSlash(QFileInfo(file).absolutePath());
}

QString editorIniKey(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
}

// The read-only attribute: no write permission for us, or none for the owner
// (so a file marked read-only stays so even for a user who could write it).
bool fileIsReadOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (!info.isWritable() || !(info.permissions() & QFile::WriteOwner));
}

QList<CodeEditorWindow *> &openEditorList()
{
    static QList<CodeEditorWindow *> editors;
    return editors;
}

} // namespace

CodeEditorWindow::Hooks &CodeEditorWindow::hooks()
{
    static Hooks h;
    return h;
}

CodeEditorTools &codeEditorTools()
{
    static CodeEditorTools tools;
    return tools;
}

// ---------------------------------------------------------------------------
// Creation

CodeEditorWindow::CodeEditorWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("form_Syn_edit"));
    HelpFile = QStringLiteral("zorvo_frame.html");
    FirstActivation = true;
    ChildType = ctCodeEditor;
    Kind = ItemKind::None;
    resize(700, 520);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    treeSplitter = new QSplitter(Qt::Horizontal, body);
    treeSplitter->setObjectName(QStringLiteral("treeSplitter"));
    treeSplitter->setChildrenCollapsible(false);

    treePanel = new QWidget;
    treePanel->setObjectName(QStringLiteral("treePanel"));
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    codeTreeView = new QTreeWidget(treePanel);
    codeTreeView->setObjectName(QStringLiteral("codeTreeView"));
    codeTreeView->setHeaderHidden(true);
    codeTreeView->setContextMenuPolicy(Qt::NoContextMenu);
    treeLayout->addWidget(codeTreeView);
    treeSplitter->addWidget(treePanel);

    logSplitter = new QSplitter(Qt::Vertical);
    logSplitter->setObjectName(QStringLiteral("logSplitter"));
    textEdit = new QsciScintilla;
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setUtf8(true);
    textEdit->setEolMode(QsciScintilla::EolUnix);
    textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    // Redo answers Ctrl+Shift+Z as well as Ctrl+Y: the Edit menu offers it
    // under that key, and the menu's own shortcut leaves the key to the text.
    if (QsciCommand *redo = textEdit->standardCommands()->find(QsciCommand::Redo)) {
        const int shiftZ = (Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined();
        if (redo->key() != shiftZ && redo->alternateKey() != shiftZ)
            redo->setAlternateKey(shiftZ);
    }
    m_marks = std::make_unique<TextMarks>(textEdit);
    // The gutter with the marks shows until the language's settings say otherwise.
    textEdit->setMarginType(0, QsciScintilla::SymbolMargin);
    textEdit->setMarginMarkerMask(0, 0x01FFFFFF);
    textEdit->setMarginWidth(0, 18);
    textEdit->setMarginWidth(1, 0);
    logSplitter->addWidget(textEdit);
    logPanel = new QWidget;
    logPanel->setObjectName(QStringLiteral("logPanel"));
    auto *memoLayout = new QVBoxLayout(logPanel);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    logText = new QTextEdit(logPanel);
    logText->setObjectName(QStringLiteral("logText"));
    logText->setAcceptRichText(false);
    logText->setLineWrapMode(QTextEdit::NoWrap);
    memoLayout->addWidget(logText);
    logSplitter->addWidget(logPanel);
    logSplitter->setStretchFactor(0, 1);
    logPanel->hide();
    treeSplitter->addWidget(logSplitter);
    treeSplitter->setStretchFactor(1, 1);
    treePanel->hide();

    editorStatusBar = new EditorStatusBar(body);
    layout->addWidget(treeSplitter, 1);
    layout->addWidget(editorStatusBar);
    setWidget(body);

    connect(textEdit, &QsciScintilla::textChanged, this, &CodeEditorWindow::onTextChanged);
    connect(textEdit, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateStatusBar(); });
    connect(textEdit, &QsciScintilla::modificationChanged, this, [this] { UpdateStatusBar(); });
    connect(textEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!codeEditorTools().popupMenu)
            return;
        QMenu *menu = codeEditorTools().popupMenu(this, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(textEdit->mapToGlobal(pos));
    });
    connect(treeSplitter, &QSplitter::splitterMoved, this, [this] {
        if (CodeTreeVisible() && treeSplitter->sizes().value(0) > 0)
            m_treeWidth = treeSplitter->sizes().value(0);
    });
    connect(editorStatusBar, &EditorStatusBar::panelPressed, this, &CodeEditorWindow::StatusPanelPressed);
    connect(codeTreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->childCount() == 0)
            OpenTreeNode(item);
    });
    connect(codeTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = NodeOf(item))
            n->expanded = true;
    });
    connect(codeTreeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = NodeOf(item))
            n->expanded = false;
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, &CodeEditorWindow::onWindowStateChanged);

    textEdit->installEventFilter(this);
    codeTreeView->installEventFilter(this);
    codeTreeView->viewport()->installEventFilter(this);
    logText->viewport()->installEventFilter(this);
    textEdit->viewport()->installEventFilter(this);
    openEditorList() << this;
    UpdateStatusBar();
}

CodeEditorWindow::~CodeEditorWindow()
{
    openEditorList().removeAll(this);
    for (const QPointer<QWidget> &p : m_popups)
        if (p)
            p->close();
}

// ---------------------------------------------------------------------------
// Opening and loading

void CodeEditorWindow::OpenFile(const QString &fileName)
{
    ChildWindow::OpenFile(fileName);
    if (Kind == ItemKind::None)
        Kind = KindForExtension(FileExt);
    if (Kind == ItemKind::BatchFile)
        FileExt = QStringLiteral("bat");
    ApplyLanguageSettings(FileExt, Kind);
    if (const QString page = kindHelpPage(Kind); !page.isEmpty())
        HelpFile = page;
    LoadText();
    if (Kind == ItemKind::BatchFile)
        runEditorTool(codeEditorTools().prepareBatch, this);
    setCaptionForKind();
    ScriptActivated = false;
    textEdit->setModified(false);

    const bool tiLike = isTiCalculatorKind(Kind) || isWindowsScriptKind(Kind);
    if (tiLike) {
        ShowLogPane(isWindowsScriptKind(Kind) ? 80 : 100);
        logText->setReadOnly(true);
    }
    // A main program shows its code tree as its project file left it.
    if (IsMainFile) {
        const ProjectTreeState s = ReadProjectTreeState(FileName);
        if (s.visible) {
            SetCodeTreeWidth(s.width);
            ShowCodeTree();
        }
    }
    runEditorTool(codeEditorTools().openBookmarks, this);
    runEditorTool(codeEditorTools().openDocLinks, this);
    UpdateStatusBar();
}

void CodeEditorWindow::setCaptionForKind()
{
    QString rel = FileName;
    if (!SettingsDir.isEmpty())
        rel = QDir(SettingsDir).relativeFilePath(FileName);
    const QString lang = LanguageCaption;
    QString caption;
    switch (Kind) {
    case ItemKind::JalMain:
    case ItemKind::JalSource: {
        const QString folder = folderOf(FileName);
        QString where = QStringLiteral("(other-path)");
        if (!JalMainPath.isEmpty() && folder == editorFolderWithSlash(JalMainPath))
            where = QStringLiteral("(main-path)");
        else if (!JalLibPath.isEmpty() && folder == editorFolderWithSlash(JalLibPath))
            where = QStringLiteral("(lib-path)");
        caption = QStringLiteral("(") + (Kind == ItemKind::JalMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("JAL)  ") + rel + QStringLiteral("   ") + where;
        logText->setFont(font());
        break;
    }
    case ItemKind::PythonSource:
    case ItemKind::PythonMain:
        caption = QStringLiteral("(") + (Kind == ItemKind::PythonMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("Python)  ") + rel + QStringLiteral("   ");
        break;
    case ItemKind::MatLabSource:
    case ItemKind::MatLabMain:
        caption = QStringLiteral("(") + (Kind == ItemKind::MatLabMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("MatLab)  ") + rel + QStringLiteral("   ");
        break;
    case ItemKind::TiBasic: case ItemKind::PicAssembler: case ItemKind::TiBzc:
    case ItemKind::VbScript: case ItemKind::JScript: case ItemKind::XteqTweaking:
        caption = QStringLiteral("(") + lang + QStringLiteral(") ") + FileName;
        break;
    case ItemKind::BatchFile:
        caption = QStringLiteral("(Batch)  ") + FileName;
        break;
    default:
        if (HighlighterEntry == 0)
            caption = QStringLiteral("(?)  ") + FileName;
        else
            caption = QStringLiteral("(") + lang + QStringLiteral(") ") + FileName;
        break;
    }
    setWindowTitle(caption);
}

void CodeEditorWindow::loadAsStored(const QStringList &lines)
{
    SetEditorLines(lines);
}

void CodeEditorWindow::LoadText()
{
    m_shownExpanded = ExpandedView;
    m_loading = true;
    m_loadChangedText = false;
    QString error;
    LineList.clear();
    bool readOnly = false;

    if (Kind == ItemKind::TiBasic && FileExt == QLatin1String("8xp")) {
        // The program is edited as its text version beside it.
        const QString textFile = FileName + QLatin1Char('R');
        bool ok = QFileInfo::exists(textFile);
        if (!ok && hooks().convert8xpToText)
            ok = hooks().convert8xpToText(FileName, textFile);
        if (ok) {
            FileName = textFile;
            FileExt += QLatin1Char('R');
        } else {
            // Never show (and later write) a binary program as text.
            SetEditorLines({});
            textEdit->setReadOnly(true);
            m_diskFile.forget();
            m_loading = false;
            DialogService::showMessage(QStringLiteral("No text version of ") + FileName, this);
            return;
        }
    }

    // The file's stamp is taken before it is read: a change made while it is
    // read counts as a change since.
    m_diskFile.remember(FileName);

    // A document that is shown as stored (no conversion, no listing to
    // reformat, no tabs to expand) goes to the editor as bytes: a big file
    // is never held as UTF-16 text or as a list of lines on its way.
    const bool converted = (isJalKind(Kind) && !ExpandedView) || Kind == ItemKind::XteqTweaking || isScriptKind(Kind)
                           || Kind == ItemKind::TiBasic || FileExt == QLatin1String("asm")
                           || (CurrentEditorSettings(textEdit).Options & eoBitTabsToSpaces);
    if (!converted) {
        // Straight into the editor piece by piece: the file is never held
        // whole beside the editor's copy.
        beginTextLoad();
        const bool ok = ReadDocumentTextInPieces(
            FileName,
            [this](qsizetype size) {
                textEdit->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(size) + 1);
            },
            [this](const char *piece, qsizetype size) {
                textEdit->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(size), piece);
            },
            FileFormat, &error);
        endTextLoad();
        if (!ok) {
            SetEditorText({});
            textEdit->setReadOnly(true);
            m_diskFile.forget();
            m_loading = false;
            DialogService::showMessage(QStringLiteral("Cannot read ") + FileName + QStringLiteral(": ") + error, this);
            return;
        }
        textEdit->setReadOnly(fileIsReadOnly(FileName));
        textEdit->setModified(false);
        m_loading = false;
        return;
    }

    if (!ReadDocumentLines(FileName, LineList, FileFormat, &error)) {
        // An unreadable file is shown empty and never written over.
        SetEditorLines({});
        textEdit->setReadOnly(true);
        m_diskFile.forget();
        m_loading = false;
        DialogService::showMessage(QStringLiteral("Cannot read ") + FileName + QStringLiteral(": ") + error, this);
        return;
    }
    // A file we may not write stays read-only in every kind, so that no edit
    // is typed that could not be saved.
    readOnly = fileIsReadOnly(FileName);

    bool asmListing = false;
    bool changedOnLoad = false;
    switch (Kind) {
    case ItemKind::JalMain:
    case ItemKind::JalSource:
        if (!ExpandedView) {
            DocumentConverters::convertOnLoad(Kind, LineList, FileName);
            changedOnLoad = DocumentConverters::lastLoadNeedsSave(Kind);
        }
        break;
    case ItemKind::XteqTweaking:
        loadXteqView(LineList);
        textEdit->setReadOnly(readOnly);
        m_loading = false;
        return;
    case ItemKind::BatchFile:
    case ItemKind::TiBzc:
        break;
    default:
        if (isScriptKind(Kind) || Kind == ItemKind::TiBasic)
            DocumentConverters::convertOnLoad(Kind, LineList, FileName);
        else if (FileExt == QLatin1String("asm") && LineList.join(QLatin1Char('\n')).contains(QLatin1String("datahi_set")))
            asmListing = true;
        break;
    }
    if (asmListing) {
        SetEditorLines(FormatCompilerListing(LineList));
    } else {
        const EditorSettings look = CurrentEditorSettings(textEdit);
        if (look.Options & eoBitTabsToSpaces) {
            for (QString &l : LineList)
                l = ExpandTabs(l, textEdit->tabWidth());
        }
        loadAsStored(LineList);
    }
    LineList.clear();
    // A listing shown reformatted is not the file's text: saving it would
    // replace the file with the shortened view.
    textEdit->setReadOnly(readOnly || asmListing);
    // A choice made while loading (edited generated lines kept or given up)
    // is saved like an edit.
    m_loadChangedText = changedOnLoad;
    textEdit->setModified(changedOnLoad);
    m_loading = false;
}

void CodeEditorWindow::loadXteqView(const QStringList &lines)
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
    textEdit->setModified(false);
    RefreshTreeView();
}

QStringList CodeEditorWindow::EditorLines() const
{
    const QString text = textEdit->text();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void CodeEditorWindow::SetEditorLines(const QStringList &lines)
{
    const bool was = m_loading;
    m_loading = true;
    textEdit->setText(lines.join(QLatin1Char('\n')));
    textEdit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_loading = was;
}

void CodeEditorWindow::SetEditorText(const QByteArray &utf8)
{
    beginTextLoad();
    textEdit->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(utf8.size()) + 1);
    textEdit->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                            utf8.constData());
    endTextLoad();
}

void CodeEditorWindow::beginTextLoad()
{
    m_loadState = {m_loading, textEdit->isReadOnly(), textEdit->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK)};
    m_loading = true;
    textEdit->setReadOnly(false);
    // The old text's removal and the new text's insertion are announced to
    // nobody: the editor widget would otherwise hand each whole text, widened
    // to UTF-16, to the accessibility layer (a further copy twice the size of
    // the file). The text-changed handlers ignore a load anyway.
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    // No undo record of the whole text: it would be a second copy of it.
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    textEdit->SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
    textEdit->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
}

void CodeEditorWindow::endTextLoad()
{
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_loadState.eventMask));
    textEdit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
    textEdit->setReadOnly(m_loadState.readOnly);
    m_loading = m_loadState.loading;
}

bool CodeEditorWindow::IsModified() const
{
    return textEdit->isModified();
}

// ---------------------------------------------------------------------------
// Saving

bool CodeEditorWindow::writeDocument(const QString &name, bool backup)
{
    const bool converted = !(ExpandedView && isJalKind(Kind)) && DocumentConverters::find(Kind)
                           && DocumentConverters::find(Kind)->onSave;
    if (!converted) {
        // Straight from the editor's own buffer: no UTF-16 copy, no lines.
        const auto size = qsizetype(textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        const auto *text = reinterpret_cast<const char *>(
            textEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        QString error;
        const bool ok = SaveDocumentTextWithBackup(name, text, size, FileFormat, &error, backup);
        if (!ok)
            reportSaveFailure(name, error);
        return ok;
    }
    LineList = EditorLines();
    if (!(ExpandedView && isJalKind(Kind)))
        DocumentConverters::convertOnSave(Kind, LineList, name);
    QString error;
    const bool ok = SaveDocumentWithBackup(name, LineList, FileFormat, &error, backup);
    LineList.clear();
    if (!ok)
        reportSaveFailure(name, error);
    return ok;
}

void CodeEditorWindow::reportSaveFailure(const QString &name, const QString &reason)
{
    const QString text = QStringLiteral("ERROR: cannot save ") + name + QStringLiteral("\r") + reason;
    if (m_savingOnLeave && text == m_failureShown)
        return; // still "Modified"; the user was told when it first failed
    m_failureShown = text;
    DialogService::showMessage(text, this);
}

namespace {

// Why a file marked read-only cannot be written: the system's answer, or
// for a user the system lets write anything, the missing write permission.
QString editorReadOnlyReason(const QString &path)
{
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return systemErrorText(errno);
    return systemErrorText(EACCES);
}

} // namespace

CodeEditorWindow::SaveOutcome CodeEditorWindow::saveText(const QString &name, bool modified)
{
    if (SameDocumentPath(name, FileName)) {
        switch (m_diskFile.beforeStepSave(FileName, modified, this, !m_savingOnLeave)) {
        case DiskFileGuard::Decision::Write:
            break;
        case DiskFileGuard::Decision::Reload:
            ReloadFromDisk();
            return SaveOutcome::Reloaded;
        case DiskFileGuard::Decision::Cancel:
            return SaveOutcome::Cancelled;
        }
    }
    // A view that is not the file's text (a reformatted listing, an
    // unreadable file, a file opened read-only) takes no typing and is
    // never written.
    if (textEdit->isReadOnly())
        return SaveOutcome::NothingToWrite;
    if (fileIsReadOnly(name)) {
        if (!modified)
            return SaveOutcome::NothingToWrite;
        reportSaveFailure(name, editorReadOnlyReason(name));
        return SaveOutcome::Failed;
    }
    if (!writeDocument(name, modified))
        return SaveOutcome::Failed;
    textEdit->setModified(false);
    m_failureShown.clear();
    if (SameDocumentPath(name, FileName))
        m_diskFile.remember(FileName);
    emit saved(name);
    ChildWindow::SaveFile(name);
    return SaveOutcome::Saved;
}

void CodeEditorWindow::SaveFile(const QString &fileName)
{
    if (Kind == ItemKind::XteqTweaking)
        return;
    const QString name = fileName.isEmpty() ? FileName : fileName;
    // A JAL source is saved unchanged too, so that the compiler sees its
    // macros expanded; but only a change by the user makes a new ".bak": the
    // saves before a compile, a log-line jump or F5 must not replace the
    // user's earlier version with the present one. Every save here is one
    // the user asked for or a step of another command: an unmodified text is
    // never written over a newer file (it is read again instead), a modified
    // one only when the user says so.
    const bool modified = textEdit->isModified();
    if ((modified || isJalKind(Kind)) && !name.isEmpty()) {
        const SaveOutcome outcome = saveText(name, modified);
        m_lastSaveOk = outcome != SaveOutcome::Failed && outcome != SaveOutcome::Cancelled;
    }
    UpdateStatusBar();
}

QString CodeEditorWindow::askSaveAsName()
{
    if (hooks().askSaveAsName)
        return hooks().askSaveAsName(this);
    const QString filter = Highlighter ? Highlighter->DefaultFilter() : QString();
    QString name = QFileDialog::getSaveFileName(this, QString(), FileName, filter);
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !FileExt.isEmpty())
        name += QLatin1Char('.') + FileExt;
    return name;
}

bool CodeEditorWindow::SaveAs(const QString &newName)
{
    if (newName.isEmpty() || Kind == ItemKind::XteqTweaking)
        return false;
    if (!writeDocument(newName))
        return false;
    // The window continues on the new file; the old one stays as it was.
    ChildWindow::OpenFile(newName);
    if (Kind == ItemKind::BatchFile)
        FileExt = QStringLiteral("bat");
    setCaptionForKind();
    textEdit->setReadOnly(false);
    textEdit->setModified(false);
    m_diskFile.remember(FileName);
    m_lastSaveOk = true;
    emit saved(newName);
    RequestFile = newName;
    postToMain(ccAddToTree);
    UpdateStatusBar();
    return true;
}

bool CodeEditorWindow::editNotSaved() const
{
    return textEdit->isModified() && !textEdit->isReadOnly() && !m_lastSaveOk;
}

void CodeEditorWindow::ReloadFromDisk()
{
    int line = 0, index = 0;
    textEdit->getCursorPosition(&line, &index);
    const int top = textEdit->firstVisibleLine();
    struct KeptMark {
        int number, line, column;
    };
    QList<KeptMark> bookmarks;
    for (int n = 0; n < TextMarks::BookmarkCount; ++n) {
        KeptMark m{n, 0, 0};
        if (m_marks->bookmark(n, &m.line, &m.column))
            bookmarks << m;
    }
    QList<KeptMark> docLinks;
    for (int mark : m_marks->docLinks())
        docLinks << KeptMark{mark, m_marks->docLinkLine(mark), 0};

    LoadText();

    for (const KeptMark &m : std::as_const(bookmarks))
        m_marks->setBookmark(m.number, m.line, m.column);
    for (const KeptMark &m : std::as_const(docLinks))
        m_marks->placeDocLink(m.number, m.line);
    const int l = qBound(0, line, qMax(0, textEdit->lines() - 1));
    textEdit->setCursorPosition(l, 0);
    textEdit->setFirstVisibleLine(top);
    textEdit->ensureLineVisible(l);
    UpdateStatusBar();
}

void CodeEditorWindow::CheckFileOnDisk()
{
    if (m_closeDone || FileName.isEmpty())
        return;
    if (m_diskFile.reloadOnActivation(FileName, IsModified(), this))
        ReloadFromDisk();
}

void CodeEditorWindow::checkFileOnDiskSoon()
{
    // After the activation has settled: a question asked in the middle of it
    // would take the activation away again.
    if (m_diskCheckQueued)
        return;
    m_diskCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_diskCheckQueued = false;
        CheckFileOnDisk();
    });
}

void CodeEditorWindow::ToggleExpandedView()
{
    if (isJalKind(Kind)) {
        SaveFile(FileName);
        if (editNotSaved()) {
            // The other view is read from the file, which lacks the edit.
            UpdateStatusBar();
            return;
        }
        int line = 0, index = 0;
        textEdit->getCursorPosition(&line, &index);
        const int top = textEdit->firstVisibleLine();
        const QString caretText = textEdit->text(line).remove(QLatin1Char('\n'));
        ExpandedView = !ExpandedView;
        LoadText();
        textEdit->setModified(m_loadChangedText);
        const int found = EditorLines().indexOf(caretText);
        if (!caretText.isEmpty() && found >= 0) {
            textEdit->setCursorPosition(found, 0);
            textEdit->setFirstVisibleLine(top);
        } else {
            GotoLineNr(line + 1);
        }
    } else if (Kind == ItemKind::TiBzc) {
        SaveFile(FileName);
        if (!editNotSaved()) {
            ExpandedView = !ExpandedView;
            LoadText();
        }
    }
    UpdateStatusBar();
}

void CodeEditorWindow::GotoLineNr(int line)
{
    const int l = qBound(0, line - 1, qMax(0, textEdit->lines() - 1));
    textEdit->setCursorPosition(l, 0);
    textEdit->ensureLineVisible(l);
    textEdit->setFocus();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------
// Language settings

void CodeEditorWindow::ApplyLanguageSettings(const QString &ext, ItemKind kind)
{
    const HighlighterApplied applied = ApplyHighlighter(textEdit, ext, kind);
    Highlighter = applied.Highlighter;
    HighlighterData = applied.Data;
    HighlighterEntry = applied.Entry;
    LanguageCaption = applied.LanguageCaption;
    SettingsCaption = applied.SettingsCaption;
    if (HighlighterData)
        TabColor = IsMainFile ? HighlighterData->TabColorMain : HighlighterData->TabColorNormal;
    ProposalsFile.clear();
    AutoCompleteList.clear();
    if (Highlighter && HighlighterData) {
        const QString proposals = highlighterRegistry().LanguageFile(Highlighter, QStringLiteral("_proposals.txt"));
        if (HighlighterData->ProposalsEnabled && QFileInfo::exists(proposals))
            ProposalsFile = proposals;
        const QString autoss = highlighterRegistry().LanguageFile(Highlighter, QStringLiteral("_autoss.txt"));
        if (HighlighterData->AutossEnabled && QFileInfo::exists(autoss))
            AutoCompleteList = readWordListFile(autoss);
    }
    sendToMain(ccRefreshMenus);
}

// ---------------------------------------------------------------------------
// Bookmarks

QList<CodeEditorWindow *> CodeEditorWindow::OpenEditors()
{
    QList<CodeEditorWindow *> out;
    for (CodeEditorWindow *e : openEditorList())
        if (!e->m_closeDone)
            out << e;
    return out;
}

CodeEditorWindow *CodeEditorWindow::EditorShowing(const QString &file)
{
    for (CodeEditorWindow *e : OpenEditors())
        if (SameDocumentPath(e->FileName, file))
            return e;
    return nullptr;
}

void CodeEditorWindow::SetBookmarkCommand(int n)
{
    int line = 0, index = 0;
    textEdit->getCursorPosition(&line, &index);
    // The project's list learns of it first; then the text's own toggle.
    if (askEditorTool(codeEditorTools().keepsProjectBookmarks, Kind))
        sendToMain(ccSetBookmark0 + n, line + 1);
    m_marks->toggleBookmark(n, line + 1, index + 1);
}

void CodeEditorWindow::GotoBookmarkCommand(int n)
{
    // Without an open main program there is no project list to ask: the
    // text's own bookmark is the one to go to.
    if (askEditorTool(codeEditorTools().projectBookmarksOpen, Kind)) {
        sendToMain(ccGotoBookmark0 + n);
        return;
    }
    GotoBookmark(n);
}

bool CodeEditorWindow::GutterClick(const QPoint &at)
{
    int gutter = 0;
    for (int margin = 0; margin < 5; ++margin)
        gutter += textEdit->marginWidth(margin);
    // Only the gutter's left part, where the marks are.
    if (at.x() < 0 || at.x() >= qMin(34, gutter))
        return false;
    const long pos = textEdit->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, gutter + 1, at.y());
    const int line = int(textEdit->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos)) + 1;
    const QList<int> links = m_marks->docLinksOnLine(line);
    if (!links.isEmpty()) {
        const int mark = links.first();
        if (DialogService::messageDlg(QStringLiteral("Remove Doc Link at line ") + QString::number(line)
                                          + QStringLiteral(" ?"),
                                      DlgType::Confirmation, mbYes | mbNo, this)
            == mrYes) {
            sendToMain(ccRemoveLink, mark);
            m_marks->removeDocLink(mark);
            textEdit->viewport()->update();
        }
    } else {
        DocLinkLine = line;
        postToMain(ccSetSpecialMark, line);
    }
    return true;
}

bool CodeEditorWindow::GotoBookmark(int n)
{
    int line = 0, column = 0;
    if (!m_marks->bookmark(n, &line, &column))
        return false;
    const int l = line - 1;
    const int len = textEdit->text(l).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).size();
    textEdit->setCursorPosition(l, qMin(column - 1, len));
    textEdit->ensureLineVisible(l);
    textEdit->setFocus();
    UpdateStatusBar();
    return true;
}

// ---------------------------------------------------------------------------
// Window state and commands

void CodeEditorWindow::WriteWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::WriteWindowState(ini, section, index);
    ini.writeInteger(section, editorIniKey("edtw", index), m_treeWidth);
    ini.writeBool(section, editorIniKey("edtv", index), CodeTreeVisible());
    int line = 0, col = 0;
    textEdit->getCursorPosition(&line, &col);
    ini.writeInteger(section, editorIniKey("ln", index), line + 1);
}

void CodeEditorWindow::ReadWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    ChildWindow::ReadWindowState(ini, section, index, maximized);
    SetCodeTreeWidth(ini.readInteger(section, editorIniKey("edtw", index), 200));
    if (ini.readBool(section, editorIniKey("edtv", index), false))
        ShowCodeTree();
}

void CodeEditorWindow::GetCommands(TCommandSet &commands)
{
    TCommandSet s = makeCommandSet({1, 2, 4, 5, 6, 7, 12, 13, 14, 15, 16, 18, 19, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42,
                                    91, 92, 101, 102, 103});
    if (!textEdit->isModified())
        s.reset(ccSave);
    if (!textEdit->isUndoAvailable())
        s.reset(ccUndo);
    if (!textEdit->isRedoAvailable())
        s.reset(ccRedo);
    // Delete works on the selection only, like the pop-up menu's item.
    if (!textEdit->hasSelectedText()) {
        s.reset(ccCut);
        s.reset(ccCopy);
        s.reset(ccDelete);
    }
    if (textEdit->isReadOnly()) {
        s.reset(ccCut);
        s.reset(ccPaste);
        s.reset(ccDelete);
    }
    // Asked on every window state change: the length, not a copy of the text.
    if (textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0)
        s.reset(ccSelectAll);
    Commands = s;
    commands = s;
}

void CodeEditorWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND) {
        ChildWindow::childCommand(message);
        return;
    }
    const int hi = message.arg;
    switch (message.code) {
    case ccSaveAs:
        SaveAs(askSaveAsName());
        break;
    case ccInsertFile:
        runEditorTool(codeEditorTools().insertFile, this);
        break;
    case ccSelectWordAtLine:
        runEditorTool(codeEditorTools().selectWordAtColumn, this, hi);
        break;
    case ccPrint:
        runEditorTool(codeEditorTools().print, this);
        break;
    case ccPrintPreview:
        runEditorTool(codeEditorTools().printPreview, this);
        break;
    case ccPageSetup:
        runEditorTool(codeEditorTools().pageSetup, this);
        break;
    case ccExport:
        runEditorTool(codeEditorTools().exportAsHtml, this);
        break;
    case ccInsertTemplate:
        runEditorTool(codeEditorTools().insertTemplate, this, hi);
        break;
    case ccFind:
        runEditorTool(codeEditorTools().find, this);
        break;
    case ccReplace:
        runEditorTool(codeEditorTools().replace, this);
        break;
    case ccGoTo:
        runEditorTool(codeEditorTools().gotoLine, this);
        break;
    case ccSetSpecialMark:
        // A new doc link from the mark window: at the line the gutter click chose.
        if (DocLinkLine > 0) {
            GotoLineNr(DocLinkLine);
            m_marks->placeDocLink(hi, DocLinkLine);
        }
        break;
    case ccUndo:
        textEdit->undo();
        break;
    case ccRedo:
        textEdit->redo();
        break;
    case ccCut:
        textEdit->cut();
        break;
    case ccCopy:
        textEdit->copy();
        break;
    case ccPaste:
        textEdit->paste();
        break;
    case ccDelete:
        textEdit->removeSelectedText();
        break;
    case ccSelectAll:
        textEdit->selectAll();
        break;
    case ccGotoLine:
        GotoLineNr(hi);
        break;
    case ccGotoLineSearch:
        runEditorTool(codeEditorTools().gotoLineSearch, this, hi);
        break;
    case ccReloadGotoLine:
        if (Kind != ItemKind::TiBasic) {
            // The main window sets ExpandedView before this; reload in that
            // view. An edit is saved first; one that could not be saved stays
            // in the window, shown as it was.
            if (IsModified())
                SaveFile(FileName);
            if (editNotSaved()) {
                ExpandedView = m_shownExpanded;
            } else {
                LoadText();
                setCaptionForKind();
            }
        }
        GotoLineNr(hi);
        break;
    case ccFindText:
    case ccFindTextMatchCase:
        runEditorTool(codeEditorTools().findText, this, RequestText, message.code == ccFindTextMatchCase);
        break;
    case ccReloadKeepLine: {
        int line = 0, col = 0;
        textEdit->getCursorPosition(&line, &col);
        if (IsModified())
            SaveFile(FileName);
        if (!editNotSaved())
            LoadText();
        GotoLineNr(line + 1);
        break;
    }
    case ccTreePanelWidth:
        SetCodeTreeWidth(hi);
        ShowCodeTree();
        break;
    case ccModuleSettings:
        runEditorTool(codeEditorTools().editorSettings, this);
        break;
    case ccCompile:
        runEditorTool(codeEditorTools().compileAndRun, this, 1);
        break;
    case ccCompile2:
        runEditorTool(codeEditorTools().compileAndRun, this, 2);
        break;
    case ccGotoSpecialMark:
        LastCaretLine = 0;
        GotoLineNr(hi);
        break;
    case ccReloadSettings:
        ApplyLanguageSettings(FileExt, Kind);
        break;
    default:
        ChildWindow::childCommand(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Closing

bool CodeEditorWindow::askCloseUnsaved()
{
    const int answer = DialogService::messageDlg(
        FileName + QStringLiteral("\nhas changes that could not be saved.\n\n"
                                  "Yes: save them under another name.\n"
                                  "No: close the window without them.\n"
                                  "Cancel: keep the window open."),
        DlgType::Warning, mbYesNoCancel, this);
    if (answer == mrNo)
        return true;
    if (answer == mrYes)
        return SaveAs(askSaveAsName());
    return false;
}

bool CodeEditorWindow::CloseQuery()
{
    if (m_closeDone)
        return true;
    // The text first: a window whose text is neither saved nor given up by
    // the user stays open, with nothing else of it closed yet.
    if (textEdit->isModified() && Kind != ItemKind::XteqTweaking && !textEdit->isReadOnly()) {
        raise();
        const SaveOutcome outcome = saveText(FileName, true);
        m_lastSaveOk = outcome != SaveOutcome::Failed && outcome != SaveOutcome::Cancelled;
        UpdateStatusBar();
        if (outcome == SaveOutcome::Cancelled)
            return false;
        if (outcome == SaveOutcome::Failed && !askCloseUnsaved())
            return false;
    }
    if (IsMainFile) {
        QString libPath;
        if (Kind == ItemKind::JalMain)
            libPath = JalLibPath;
        else if (Kind == ItemKind::MatLabMain)
            libPath = MatLabLibPath;
        else if (Kind == ItemKind::PythonMain)
            libPath = PythonLibPath;
        // A project file that cannot be written keeps what it held; the
        // failure is noted with the other files written at close, and the
        // user is told of them together.
        WriteMainProgramProject(FileName, Kind, libPath, {CodeTreeVisible(), m_treeWidth});
    }
    runEditorTool(codeEditorTools().closeBookmarks, this);
    runEditorTool(codeEditorTools().closeDocLinks, this);
    if (IsMainFile && Kind == ItemKind::JalMain)
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(Kind); svc && svc->releaseSymbols)
            svc->releaseSymbols();
    if (Encrypted) {
        const bool ok = hooks().reencrypt ? hooks().reencrypt(this) : false;
        if (!ok)
            DialogService::showMessage(QStringLiteral("Encryption Failed !!"), this);
        Encrypted = false;
    }
    if (Kind == ItemKind::JalMain && IsMainFile)
        JalMainPath.clear();
    LineList.clear();
    m_closeDone = true;
    return true;
}

// ---------------------------------------------------------------------------
// Events

void CodeEditorWindow::onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (m_closeDone)
        return;
    if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive)) {
        if (textEdit->isModified()) {
            m_savingOnLeave = true;
            SaveFile(FileName);
            m_savingOnLeave = false;
        }
        SaveLog();
    } else if (!(oldState & Qt::WindowActive) && (newState & Qt::WindowActive)) {
        checkFileOnDiskSoon();
    }
}

bool CodeEditorWindow::event(QEvent *event)
{
    const bool done = ChildWindow::event(event);
    // The program comes back from another one (which may have changed the
    // file): the window the user sees is checked.
    if (event->type() == QEvent::WindowActivate && !m_closeDone && mdiArea()
        && mdiArea()->activeSubWindow() == this)
        checkFileOnDiskSoon();
    return done;
}

void CodeEditorWindow::onTextChanged()
{
    if (m_loading)
        return;
    ScriptActivated = false;
    CloseArmed = false;
    UpdateStatusBar();
}

bool CodeEditorWindow::handleKey(QObject *watched, int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    if (key == Qt::Key_F5) {
        CodeTreeKey();
        return true;
    }
    if (key == Qt::Key_F1) {
        if (watched == codeTreeView)
            ShowTreeHelp(codeTreeView->currentItem());
        else
            HelpOnWord();
        return true;
    }
    if (watched == codeTreeView && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        OpenTreeNode(codeTreeView->currentItem());
        return true;
    }
    return false;
}

bool CodeEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == textEdit || watched == codeTreeView) {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(event);
            // F1 and F5 belong to the editor while it has the focus.
            if (k->key() == Qt::Key_F1 || k->key() == Qt::Key_F5
                || (watched == textEdit && askEditorTool(codeEditorTools().wantsKey, this, k))) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (watched == textEdit && askEditorTool(codeEditorTools().handleKey, this, k))
                return true;
            if (handleKey(watched, k->key(), k->modifiers()))
                return true;
        }
    } else if (watched == codeTreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        const QPoint global = m->globalPosition().toPoint();
        TreeHelpLeft = global.x() + 20;
        TreeHelpTop = global.y() + 20;
        if (m->button() == Qt::RightButton && isJalKind(Kind)) {
            if (QTreeWidgetItem *item = codeTreeView->itemAt(m->position().toPoint())) {
                codeTreeView->setCurrentItem(item);
                ShowTreeHelp(item);
                return true;
            }
        }
    } else if (watched == textEdit->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && GutterClick(m->position().toPoint()))
            return true;
    } else if (watched == logText->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        const QTextCursor c = logText->cursorForPosition(m->position().toPoint());
        const QString line = c.block().text();
        if (!line.isEmpty())
            runEditorTool(codeEditorTools().jumpToLogLine, this, line);
    }
    return ChildWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Code tree

bool CodeEditorWindow::isCodeTreeKind() const
{
    return IsCodeTreeKind(Kind);
}

bool CodeEditorWindow::CodeTreeVisible() const
{
    return !treePanel->isHidden();
}

void CodeEditorWindow::SetCodeTreeWidth(int width)
{
    m_treeWidth = qMax(20, width);
    if (CodeTreeVisible()) {
        const int total = qMax(treeSplitter->width(), m_treeWidth + 100);
        treeSplitter->setSizes({m_treeWidth, total - m_treeWidth});
    }
}

void CodeEditorWindow::ShowCodeTree()
{
    treePanel->show();
    const int total = qMax(treeSplitter->width(), m_treeWidth + 100);
    treeSplitter->setSizes({m_treeWidth, total - m_treeWidth});
    if (CodeTree.topLevelCount() == 0)
        RebuildCodeTree();
    UpdateStatusBar();
}

void CodeEditorWindow::HideCodeTree()
{
    treePanel->hide();
    UpdateStatusBar();
}

void CodeEditorWindow::CodeTreeKey()
{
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

void CodeEditorWindow::RebuildCodeTree(bool evenWhenHidden)
{
    if (!CodeTreeVisible() && !evenWhenHidden)
        return;
    SaveFile(FileName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (Kind) {
    case ItemKind::MatLabMain:
    case ItemKind::PythonMain: {
        // One root named after the program; its call tree is built anew each time.
        if (CodeTree.topLevelCount() == 0)
            CodeTree.addTopLevel(QFileInfo(FileName).fileName());
        CodeTreeNode *root = CodeTree.topLevel(0);
        while (root->childCount() > 0)
            root->removeChild(0);
        const QString folder = folderOf(FileName);
        if (Kind == ItemKind::MatLabMain)
            MatLabLibPath = folder;
        else
            PythonLibPath = folder;
        BuildScriptCallTree(FileName, root, folder,
                            Kind == ItemKind::MatLabMain ? QStringLiteral(".m") : QStringLiteral(".py"),
                            ScriptCommentCharForKind(Kind), Kind == ItemKind::PythonMain);
        root->expanded = true;
        break;
    }
    case ItemKind::VbScript:
    case ItemKind::XteqTweaking:
        // No script engine type library to list functions from.
        break;
    default:
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(Kind); svc && svc->build) {
            CodeTreeBuildRequest request;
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
    RefreshTreeView();
    editorStatusBar->setPanelText(4, TargetChip);
    if (theSharedServices)
        theSharedServices->CodeTreeReady = true;
    QApplication::restoreOverrideCursor();
}

void CodeEditorWindow::RefreshTreeView()
{
    codeTreeView->clear();
    // The TI explorers have one root, always open: no lines to it.
    const bool tiExplorer = isTiCalculatorKind(Kind);
    codeTreeView->setRootIsDecorated(!tiExplorer);
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    std::function<void(CodeTreeNode *, QTreeWidgetItem *)> add = [&](CodeTreeNode *node, QTreeWidgetItem *item) {
        item->setText(0, node->caption);
        // The TI explorers draw their nodes with the shared tree images; a
        // language may draw its own.
        if (tiExplorer && node->imageIndex >= 0)
            item->setIcon(0, treeIcon(node->imageIndex));
        else if (svc && svc->nodeIcon)
            item->setIcon(0, svc->nodeIcon(*node));
        item->setData(0, NodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(node)));
        item->setData(0, Qt::UserRole, node->imageIndex);
        for (int i = 0; i < node->childCount(); ++i)
            add(node->child(i), new QTreeWidgetItem(item));
    };
    std::function<void(QTreeWidgetItem *)> expand = [&](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = NodeOf(item); n && n->expanded)
            item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            expand(item->child(i));
    };
    for (int i = 0; i < CodeTree.topLevelCount(); ++i) {
        auto *item = new QTreeWidgetItem(codeTreeView);
        add(CodeTree.topLevel(i), item);
        expand(item);
    }
}

CodeTreeNode *CodeEditorWindow::NodeOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    return reinterpret_cast<CodeTreeNode *>(item->data(0, NodeRole).value<quintptr>());
}

CodeTreeNodeData *CodeEditorWindow::GetNodeData(QTreeWidgetItem *item)
{
    CodeTreeNode *n = NodeOf(item);
    return n ? &n->nodeData() : nullptr;
}

QString CodeEditorWindow::requestFileFor(const CodeTreeNodeData &data) const
{
    switch (data.path_type) {
    case pt_main:
        return editorFolderWithSlash(JalMainPath.isEmpty() ? folderOf(FileName) : JalMainPath) + data.filename;
    case pt_library:
        return editorFolderWithSlash(JalLibPath) + data.filename;
    default:
        return {};
    }
}

void CodeEditorWindow::OpenTreeNode(QTreeWidgetItem *item)
{
    if (!isJalKind(Kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = NodeOf(item);
    if (!node || !node->data)
        return;
    const CodeTreeNodeData &data = *node->data;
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

void CodeEditorWindow::ShowTreeHelp(QTreeWidgetItem *item)
{
    if (!isJalKind(Kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = NodeOf(item);
    if (!node || !node->data)
        return;
    showHelpPopup(*node->data, node->imageIndex, QPoint(TreeHelpLeft, TreeHelpTop));
}

void CodeEditorWindow::showHelpPopup(const CodeTreeNodeData &data, int typ, const QPoint &where)
{
    const QString file = requestFileFor(data);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // The scanner counted the lines of the file as stored, so the text is
    // taken from the file as stored: the macro view's numbering would point
    // past declarations that follow a macro.
    QStringList lines;
    EditorFileFormat format;
    ReadDocumentLines(file, lines, format);
    QStringList text;
    const bool declared = data.Linenr >= 1 && data.Linenr <= lines.size();
    // A header comment counts when only blank lines lie between it and the
    // declaration: the scanner hands a procedure without a header of its own
    // the header of one above it.
    bool ownHeader = (typ == 16 || typ == 17) && data.Comment_L1 >= 1 && data.Comment_L1 <= data.Comment_L2
                     && data.Comment_L2 < lines.size();
    if (ownHeader && declared) {
        for (int i = data.Comment_L2; i < data.Linenr - 1 && ownHeader; ++i)
            ownHeader = lines.at(i).trimmed().isEmpty();
    }
    if (ownHeader) {
        text = lines.mid(data.Comment_L1 - 1, data.Comment_L2 + 1 - data.Comment_L1 + 1);
        if (declared && data.Linenr > data.Comment_L2 + 1)
            text << lines.at(data.Linenr - 1);
    } else if (declared) {
        text << lines.at(data.Linenr - 1);
    } else {
        text << QStringLiteral("Not Found");
    }
    // One pop-up at a time: a new one replaces the one shown.
    for (const QPointer<QWidget> &p : std::as_const(m_popups))
        if (p)
            p->close();
    m_popups.clear();
    auto *popup = new OnTopMessage(this);
    popup->showText(data.Naam + QStringLiteral("  (") + data.filename + QStringLiteral(")"), text, where);
    m_popups << popup;
}

QList<QWidget *> CodeEditorWindow::HelpPopups() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &p : m_popups)
        if (p)
            out << p.data();
    return out;
}

void CodeEditorWindow::HelpOnWord()
{
    if (!isJalKind(Kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(Kind);
    if (!svc || !svc->findSymbol)
        return;
    QString word;
    int lf = 0, i1 = 0, lt = 0, i2 = 0;
    textEdit->getSelection(&lf, &i1, &lt, &i2);
    if (textEdit->hasSelectedText() && lf == lt) {
        word = textEdit->selectedText();
    } else {
        int line = 0, index = 0;
        textEdit->getCursorPosition(&line, &index);
        word = textEdit->wordAtLineIndex(line, index);
    }
    word = word.trimmed();
    if (word.isEmpty())
        return;
    const std::shared_ptr<CodeTreeNodeData> data = svc->findSymbol(word);
    if (!data)
        return;
    const QString file = requestFileFor(*data);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        DialogService::showMessage(QStringLiteral("help doc"), this);
        return;
    }
    int line = 0, index = 0;
    textEdit->getCursorPosition(&line, &index);
    const long pos = textEdit->positionFromLineIndex(line, index);
    const int x = int(textEdit->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(textEdit->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const QPoint where = textEdit->mapToGlobal(QPoint(x + 20, y + 20));
    showHelpPopup(*data, data->Typ, where);
}

// ---------------------------------------------------------------------------
// Log pane and status bar

void CodeEditorWindow::ClearLog()
{
    logText->clear();
}

void CodeEditorWindow::AddLogLine(const QString &text, int severity)
{
    QTextCursor c(logText->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(severity == 2 ? QColor(Qt::red) : severity == 1 ? QColor(Qt::blue) : QColor(Qt::black));
    f.setFontWeight(severity > 0 ? QFont::Bold : QFont::Normal);
    if (!logText->document()->isEmpty())
        c.insertBlock();
    c.insertText(text, f);
}

QStringList CodeEditorWindow::LogLines() const
{
    if (logText->document()->isEmpty())
        return {};
    return logText->toPlainText().split(QLatin1Char('\n'));
}

void CodeEditorWindow::ShowLogPane(int height)
{
    logPanel->show();
    const int total = qMax(logSplitter->height(), height + 100);
    logSplitter->setSizes({total - height, height});
}

void CodeEditorWindow::UpdateStatusBar()
{
    StatusInput in;
    in.kind = Kind;
    in.isMainFile = IsMainFile;
    in.treeVisible = CodeTreeVisible();
    int line = 0, col = 0;
    textEdit->getCursorPosition(&line, &col);
    in.caretLine = line + 1;
    in.caretColumn = col + 1;
    in.modified = textEdit->isModified();
    in.readOnly = textEdit->isReadOnly();
    in.overwrite = textEdit->overwriteMode();
    in.expandedView = ExpandedView;
    in.tokenListingOn = TokenListingOn;
    in.logReadOnly = logText->isReadOnly();
    in.scriptActivated = ScriptActivated;
    if (in.caretLine != LastCaretLine) {
        LastCaretLine = in.caretLine;
        // The doc links of the new line are selected in their lists and diagram.
        for (int mark : m_marks->docLinksOnLine(in.caretLine))
            postToMain(ccSelectLink, mark);
    }
    const StatusPanels p = ComputeStatusPanels(in);
    const QColor active = tcolorToQColor(GlobalStatusbarActiveColor());
    const QColor passive = tcolorToQColor(GlobalStatusbarPassiveColor());
    for (int i = 0; i < EditorStatusBar::PanelCount; ++i) {
        if (p.text[size_t(i)])
            editorStatusBar->setPanelText(i, *p.text[size_t(i)]);
        const PanelColor c = p.color[size_t(i)];
        editorStatusBar->setPanelColor(i, c == PanelColor::Active ? active : c == PanelColor::Passive ? passive : QColor());
    }
}

void CodeEditorWindow::ToggleLogReadOnly()
{
    logText->setReadOnly(!logText->isReadOnly());
    UpdateStatusBar();
}

void CodeEditorWindow::ToggleTokenListing()
{
    TokenListingOn = !TokenListingOn;
    if (hooks().tokenListing)
        hooks().tokenListing(this, TokenListingOn);
    UpdateStatusBar();
}

void CodeEditorWindow::SaveLog()
{
    if (!logText->document()->isModified() || LogFileName.isEmpty() || LogLines().size() < 2)
        return;
    QString error;
    if (writeTextFile(LogFileName, logText->toPlainText() + QLatin1Char('\n'), TextEncoding::Utf8, &error))
        logText->document()->setModified(false);
    else
        DialogService::showMessage(QStringLiteral("Cannot write ") + LogFileName + QStringLiteral(": ") + error, this);
}

void CodeEditorWindow::StatusPanelPressed(int panel)
{
    if (panel == 0) {
        ClickedTreePanel = true;
    } else {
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
        if (isCodeTreeKind()) {
            if (CodeTreeVisible())
                HideCodeTree();
            else
                ShowCodeTree();
        }
    } else if (ClickedCompilePanel) {
        if (Kind == ItemKind::BatchFile) {
            runEditorTool(codeEditorTools().runBatch, this, FileName);
        } else {
            runEditorTool(codeEditorTools().compileAndRun, this, 1);
        }
    } else if (ClickedViewPanel) {
        if (isJalKind(Kind))
            ToggleExpandedView();
        else if (isTiCalculatorKind(Kind) || isWindowsScriptKind(Kind))
            ToggleLogReadOnly();
    } else if (ClickedListingPanel && Kind == ItemKind::TiBasic) {
        ToggleTokenListing();
    }
}
