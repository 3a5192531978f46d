#include "editor/window/code_editor_window.h"
#include "editor/window/long_line_breaker.h"
#include "shell/data/tree_image_list.h"
#include "editor/scintilla/text_edit_commands.h"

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
#include "editor/scintilla/long_line_view.h"
#include "editor/scintilla/text_change_notices.h"
#include "editor/window/on_top_message.h"
#include "editor/scintilla/text_format_view.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/encoding_question.h"
#include "platform/file_dialog_filter.h"
#include "platform/ini_file.h"
#include "platform/small_helpers.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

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

QString folderOf(const QString &file)
{
    return addTrailingSeparator(QFileInfo(file).absolutePath());
}

QString editorIniKey(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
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
    helpFile = QStringLiteral("zorvo_frame.html");
    firstActivation = true;
    childType = ctCodeEditor;
    kind = ItemKind::None;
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
    // Typing costs the same at the end of a long file as at its start.
    auto *notices = new TextChangeNotices(textEdit);
    // A long line costs nothing while the text is left alone.
    new LongLineView(textEdit);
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

    connect(notices, &TextChangeNotices::textChanging, this, &CodeEditorWindow::onTextChanging);
    connect(textEdit, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) {
        m_caret = {long(textEdit->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)), line, index};
        updateStatusBar();
    });
    connect(textEdit, &QsciScintilla::modificationChanged, this, [this] { updateStatusBar(); });
    connect(textEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!codeEditorTools().popupMenu)
            return;
        QMenu *menu = codeEditorTools().popupMenu(this, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(textEdit->mapToGlobal(pos));
    });
    connect(treeSplitter, &QSplitter::splitterMoved, this, [this] {
        if (codeTreeVisible() && treeSplitter->sizes().value(0) > 0)
            m_treeWidth = treeSplitter->sizes().value(0);
    });
    connect(editorStatusBar, &EditorStatusBar::panelPressed, this, &CodeEditorWindow::statusPanelPressed);
    connect(codeTreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->childCount() == 0)
            openTreeNode(item);
    });
    connect(codeTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = nodeOf(item))
            n->expanded = true;
    });
    connect(codeTreeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (CodeTreeNode *n = nodeOf(item))
            n->expanded = false;
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, &CodeEditorWindow::onWindowStateChanged);

    textEdit->installEventFilter(this);
    codeTreeView->installEventFilter(this);
    codeTreeView->viewport()->installEventFilter(this);
    logText->viewport()->installEventFilter(this);
    textEdit->viewport()->installEventFilter(this);
    openEditorList() << this;
    updateStatusBar();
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

void CodeEditorWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    if (kind == ItemKind::None)
        kind = kindForExtension(fileExt);
    if (kind == ItemKind::BatchFile)
        fileExt = QStringLiteral("bat");
    applyLanguageSettings(fileExt, kind);
    // The last library folder comes with the JAL settings, which the first
    // JAL document of a run reads only now, after the main window read the
    // project file: a main program whose project names no folder of its own
    // starts from it.
    if (isMainFile && kind == ItemKind::JalMain && jalLibPath.trimmed().isEmpty())
        jalLibPath = jalDefaultLibPath;
    if (const QString page = kindHelpPage(kind); !page.isEmpty())
        helpFile = page;
    loadText();
    // Keys and Ctrl+S do nothing in a file that may not be written: the
    // user is told why (a text that cannot come back is told with its format,
    // a line shown broken as it was broken).
    if (textEdit->isReadOnly() && !m_longLinesBroken && m_file.format().readOnlyReason.isEmpty()
        && m_file.format().fromFile)
        m_file.tellReadOnly();
    if (kind == ItemKind::BatchFile)
        runEditorTool(codeEditorTools().prepareBatch, this);
    setCaptionForKind();
    scriptActivated = false;
    textEdit->setModified(false);

    const bool tiLike = isTiCalculatorKind(kind) || isWindowsScriptKind(kind);
    if (tiLike) {
        showLogPane(isWindowsScriptKind(kind) ? 80 : 100);
        logText->setReadOnly(true);
    }
    // A main program shows its code tree as its project file left it.
    if (isMainFile) {
        const ProjectTreeState s = readProjectTreeState(this->fileName);
        if (s.visible) {
            setCodeTreeWidth(s.width);
            showCodeTree();
        }
    }
    runEditorTool(codeEditorTools().openBookmarks, this);
    runEditorTool(codeEditorTools().openDocLinks, this);
    updateStatusBar();
}

void CodeEditorWindow::setCaptionForKind()
{
    QString rel = fileName;
    if (!settingsDir.isEmpty())
        rel = QDir(settingsDir).relativeFilePath(fileName);
    const QString lang = languageCaption;
    QString caption;
    switch (kind) {
    case ItemKind::JalMain:
    case ItemKind::JalSource: {
        const QString folder = folderOf(fileName);
        QString where = QStringLiteral("(other-path)");
        if (!jalMainPath.isEmpty() && folder == addTrailingSeparator(jalMainPath))
            where = QStringLiteral("(main-path)");
        else if (!jalLibPath.isEmpty() && folder == addTrailingSeparator(jalLibPath))
            where = QStringLiteral("(lib-path)");
        caption = QStringLiteral("(") + (kind == ItemKind::JalMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("JAL)  ") + rel + QStringLiteral("   ") + where;
        logText->setFont(font());
        break;
    }
    case ItemKind::PythonSource:
    case ItemKind::PythonMain:
        caption = QStringLiteral("(") + (kind == ItemKind::PythonMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("Python)  ") + rel + QStringLiteral("   ");
        break;
    case ItemKind::MatLabSource:
    case ItemKind::MatLabMain:
        caption = QStringLiteral("(") + (kind == ItemKind::MatLabMain ? QStringLiteral("main ") : QString())
                  + QStringLiteral("MatLab)  ") + rel + QStringLiteral("   ");
        break;
    case ItemKind::TiBasic: case ItemKind::PicAssembler: case ItemKind::TiBzc:
    case ItemKind::VbScript: case ItemKind::JScript: case ItemKind::XteqTweaking:
        caption = QStringLiteral("(") + lang + QStringLiteral(") ") + fileName;
        break;
    case ItemKind::BatchFile:
        caption = QStringLiteral("(Batch)  ") + fileName;
        break;
    default:
        if (highlighterEntry == 0)
            caption = QStringLiteral("(?)  ") + fileName;
        else
            caption = QStringLiteral("(") + lang + QStringLiteral(") ") + fileName;
        break;
    }
    setWindowTitle(caption);
}

void CodeEditorWindow::loadText()
{
    m_shownExpanded = ExpandedView;
    m_loading = true;
    m_loadChangedText = false;
    m_readInStoredForm = true;
    m_longLinesBroken = false;
    lineList.clear();
    bool readOnly = false;

    // A program read as text when its text version does not exist yet: shown
    // under the text version's name, which only a save writes.
    bool fromProgram = false;
    QStringList programLines;
    // The file the document is: its owner holds the name from the opening on.
    QString document = fileName;
    if (kind == ItemKind::TiBasic && fileExt == QLatin1String("8xp")) {
        // The program is edited as its text version beside it.
        const QString textFile = fileName + QLatin1Char('R');
        bool ok = QFileInfo::exists(textFile);
        if (!ok && hooks().tiProgramText)
            ok = fromProgram = hooks().tiProgramText(fileName, programLines);
        if (ok) {
            document = textFile;
            fileExt += QLatin1Char('R');
        } else {
            // Never show (and later write) a binary program as text.
            setEditorLines({});
            textEdit->setReadOnly(true);
            m_file.openNothing(fileName);
            m_loading = false;
            m_file.tellWhenInFront(QStringLiteral("No text version of ") + fileName);
            return;
        }
    }

    // A document that is shown as stored (no conversion, no listing to
    // reformat, no tabs to expand) goes to the editor as bytes: a big file
    // is never held as UTF-16 text or as a list of lines on its way.
    const bool converted = (isJalKind(kind) && !ExpandedView) || kind == ItemKind::XteqTweaking || isScriptKind(kind)
                           || kind == ItemKind::TiBasic || fileExt == QLatin1String("asm")
                           || (currentEditorSettings(textEdit).Options & eoBitTabsToSpaces);
    if (!converted) {
        // Straight into the editor piece by piece: the file is never held
        // whole beside the editor's copy.
        beginTextLoad();
        LongLineBreaker breaker;
        // A broken line arrives in many short pieces: they go to the editor
        // gathered, as the file's own pieces do.
        QByteArray gathered;
        const auto handOn = [this, &gathered] {
            textEdit->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(gathered.size()),
                                    gathered.constData());
            gathered.clear();
        };
        const LongLineBreaker::Sink append = [&gathered, &handOn](const char *piece, qsizetype size) {
            gathered.append(piece, size);
            if (gathered.size() >= (qsizetype(1) << 20))
                handOn();
        };
        const bool ok = m_file.openTextInPieces(
            document,
            [this, &breaker](qsizetype size) {
                textEdit->SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                                        static_cast<unsigned long>(breaker.roomFor(size)) + 1);
            },
            [&breaker, &append](const char *piece, qsizetype size) { breaker.take(piece, size, append); });
        breaker.finish(append);
        if (!gathered.isEmpty())
            handOn();
        endTextLoad();
        if (!ok) {
            cannotRead();
            return;
        }
        if (breaker.brokeLines())
            showLongLinesBroken(fileName);
        // A file we may not write stays read-only, so that no edit is typed
        // that could not be saved.
        textEdit->setReadOnly(!m_file.readOnlyReason().isEmpty());
        textEdit->setModified(false);
        m_loading = false;
        if (showTextFileFormat(textEdit, m_file.format()))
            m_file.tellReadOnly();
        return;
    }

    QByteArray stored;
    if (!m_file.openText(document, stored)) {
        cannotRead();
        return;
    }
    // The converters and the editor get a line too long to lay out broken,
    // as a file shown as stored does.
    if (hasLineLongerThan(stored, MaxShownLineLength)) {
        LongLineBreaker breaker;
        QByteArray broken;
        broken.reserve(breaker.roomFor(stored.size()));
        const LongLineBreaker::Sink append = [&broken](const char *piece, qsizetype size) { broken.append(piece, size); };
        breaker.take(stored.constData(), stored.size(), append);
        breaker.finish(append);
        stored = std::move(broken);
        showLongLinesBroken(fileName);
    }
    if (fromProgram) {
        // The text version is not written yet: the program's text stands in
        // for it, as a text file with a line end after every line reads.
        stored = programLines.join(QLatin1Char('\n')).toUtf8();
        if (!programLines.isEmpty() && m_file.format().finalLineEnd)
            stored += '\n';
        programLines.clear();
    }
    const TextFileFormat &fileFormat = m_file.format();
    // A file we may not write stays read-only in every kind, so that no edit
    // is typed that could not be saved.
    readOnly = !m_file.readOnlyReason().isEmpty();
    // The converters see the lines; each line keeps its own end unless they
    // change the number of lines.
    const TextLines storedLines = splitTextLines(utf8ToText(stored));
    if (!stored.isEmpty() || fileFormat.finalLineEnd)
        lineList = storedLines.lines;
    stored.clear();
    // The empty line after the final line end, which the editor shows, is no
    // line of the file: the converters see the file's lines.
    const bool emptyLastLine = endsWithLineEnd(storedLines) && !lineList.isEmpty();
    if (emptyLastLine)
        lineList.removeLast();

    bool asmListing = false;
    bool changedOnLoad = false;
    switch (kind) {
    case ItemKind::JalMain:
    case ItemKind::JalSource:
        if (!ExpandedView) {
            DocumentConverters::convertOnLoad(kind, lineList, fileName);
            changedOnLoad = DocumentConverters::lastLoadNeedsSave(kind);
        }
        break;
    case ItemKind::XteqTweaking:
        loadXteqView(lineList);
        textEdit->setReadOnly(readOnly);
        m_loading = false;
        return;
    case ItemKind::BatchFile:
    case ItemKind::TiBzc:
        break;
    default:
        if (isScriptKind(kind) || kind == ItemKind::TiBasic) {
            DocumentConverters::convertOnLoad(kind, lineList, fileName);
            m_readInStoredForm = DocumentConverters::lastLoadWasStoredForm(kind);
        }
        else if (fileExt == QLatin1String("asm") && lineList.join(QLatin1Char('\n')).contains(QLatin1String("datahi_set")))
            asmListing = true;
        break;
    }
    if (asmListing) {
        setEditorLines(formatCompilerListing(lineList));
    } else {
        const EditorSettings look = currentEditorSettings(textEdit);
        if (look.Options & eoBitTabsToSpaces) {
            for (QString &l : lineList)
                l = expandTabs(l, textEdit->tabWidth());
        }
        if (emptyLastLine)
            lineList.append(QString());
        const QByteArray shown = joinTextLines(lineList, storedLines, fileFormat.lineEnd).toUtf8();
        setEditorText(shown);
        if (changedOnLoad) {
            // The editor counts a text as changed only after a change it
            // recorded: the load's choice is made one (the text replaced by
            // itself), so that it is saved like an edit.
            const bool was = m_loading;
            m_loading = true;
            textEdit->setReadOnly(false);
            textEdit->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL, long(shown.size()));
            textEdit->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(shown.size()),
                                    shown.constData());
            textEdit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            m_loading = was;
        }
    }
    lineList.clear();
    // A listing shown reformatted is not the file's text: saving it would
    // replace the file with the shortened view.
    textEdit->setReadOnly(readOnly || asmListing);
    // A choice made while loading (edited generated lines kept or given up)
    // is saved like an edit.
    m_loadChangedText = changedOnLoad;
    textEdit->setModified(changedOnLoad);
    m_loading = false;
    if (showTextFileFormat(textEdit, fileFormat))
        m_file.tellReadOnly();
}

void CodeEditorWindow::cannotRead()
{
    // An unreadable file is shown empty and never written over (the owner
    // said why).
    setEditorText({});
    textEdit->setReadOnly(true);
    m_loading = false;
}


void CodeEditorWindow::loadXteqView(const QStringList &lines)
{
    codeTree.clear();
    CodeTreeNode *main = codeTree.addTopLevel(QStringLiteral("Xteq Main"));
    main->imageIndex = 176;
    CodeTreeNode *background = codeTree.addTopLevel(QStringLiteral("Xteq BackGround"));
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
    setEditorLines(shown);
    textEdit->setModified(false);
    refreshTreeView();
}

QStringList CodeEditorWindow::editorLines() const
{
    // Straight from the editor's bytes: a NUL in the text ends no line.
    const auto size = qsizetype(textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (size == 0)
        return {};
    const auto *text = reinterpret_cast<const char *>(textEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // A line end that ends the text starts no further line, as in the file.
    const TextLines lines = splitTextLines(utf8ToText(QByteArrayView(text, size)));
    return endsWithLineEnd(lines) ? lines.lines.first(lines.lines.size() - 1) : lines.lines;
}

void CodeEditorWindow::setEditorLines(const QStringList &lines)
{
    setEditorText(lines.join(QLatin1Char('\n')).toUtf8());
}

void CodeEditorWindow::setEditorText(const QByteArray &utf8)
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
    m_caret.position = -1;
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

bool CodeEditorWindow::isModified() const
{
    return textEdit->isModified();
}

// ---------------------------------------------------------------------------
// Saving

QByteArrayView CodeEditorWindow::fileText(const QString &name, QByteArray &converted)
{
    const bool converts = !(ExpandedView && isJalKind(kind)) && m_readInStoredForm && DocumentConverters::find(kind)
                          && DocumentConverters::find(kind)->onSave;
    // Straight from the editor's own buffer (no UTF-16 copy, no lines)
    // unless a converter gives the file's text.
    const auto size = qsizetype(textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *shown = reinterpret_cast<const char *>(textEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!converts)
        return QByteArrayView(shown, size);
    const TextLines shownLines = splitTextLines(utf8ToText(QByteArrayView(shown, size)));
    lineList = size > 0 ? shownLines.lines : QStringList();
    const bool emptyLastLine = endsWithLineEnd(shownLines);
    if (emptyLastLine)
        lineList.removeLast();
    DocumentConverters::convertOnSave(kind, lineList, name);
    if (emptyLastLine)
        lineList.append(QString());
    converted = joinTextLines(lineList, shownLines, fileFormat().lineEnd).toUtf8();
    lineList.clear();
    return converted;
}

CodeEditorWindow::SaveOutcome CodeEditorWindow::saveText(const QString &name, bool modified,
                                                          DocumentFile::Occasion occasion)
{
    DocumentFile::Content content;
    content.modified = modified;
    // A view that is not the file's text (a reformatted listing, an
    // unreadable file, a file opened read-only) takes no typing and is
    // never written.
    QByteArray converted;
    if (!textEdit->isReadOnly())
        content.text = [&] { return fileText(name, converted); };
    const SaveOutcome outcome = m_file.save(name, occasion, content);
    if (outcome == SaveOutcome::Reloaded)
        reloadFromDisk();
    if (outcome != SaveOutcome::Saved)
        return outcome;
    textEdit->setModified(false);
    emit saved(name);
    ChildWindow::saveFile(name);
    return SaveOutcome::Saved;
}

void CodeEditorWindow::saveFile(const QString &fileName)
{
    saveFile(fileName, DocumentFile::Occasion::Save);
}

void CodeEditorWindow::saveOnTimer()
{
    saveFile(fileName, DocumentFile::Occasion::Timer);
}

void CodeEditorWindow::saveFile(const QString &fileName, DocumentFile::Occasion occasion)
{
    if (kind == ItemKind::XteqTweaking)
        return;
    const QString name = fileName.isEmpty() ? this->fileName : fileName;
    // A JAL source is saved unchanged too, so that the compiler sees its
    // macros expanded. A file that already holds the bytes to be written is
    // not touched, so the saves before a compile, a log-line jump or F5 leave
    // the ".bak" with the user's earlier version; a file whose bytes do
    // change (one stored in macro form is written expanded) keeps its
    // previous form in the ".bak" like any other save. Every save here is one
    // the user asked for or a step of another command: an unmodified text is
    // never written over a newer file (it is read again instead), a modified
    // one only when the user says so.
    const bool modified = textEdit->isModified();
    if ((modified || isJalKind(kind)) && !name.isEmpty()) {
        const SaveOutcome outcome = saveText(name, modified, occasion);
        m_lastSaveOk = outcome != SaveOutcome::Failed && outcome != SaveOutcome::Cancelled;
    }
    updateStatusBar();
}

QString CodeEditorWindow::askSaveAsName()
{
    if (hooks().askSaveAsName)
        return hooks().askSaveAsName(this);
    const QString filter = fileDialogFilterWithAllFiles(highlighter ? highlighter->defaultFilter() : QString());
    QString name = QFileDialog::getSaveFileName(this, QString(), fileName, filter);
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !fileExt.isEmpty())
        name += QLatin1Char('.') + fileExt;
    return name;
}

// The text holds a line of more than `length` bytes.
bool CodeEditorWindow::hasLineLongerThan(const QByteArray &text, qsizetype length)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > length)
            return true;
        start = end + 1;
    }
    return false;
}

void CodeEditorWindow::showLongLinesBroken(const QString &fileName)
{
    m_longLinesBroken = true;
    const QString reason = QStringLiteral("a line is longer than %1 bytes, more than the editor can lay out "
                                          "again at each key without a delay; it is shown broken into lines "
                                          "of %2 bytes")
                               .arg(MaxShownLineLength)
                               .arg(BrokenLineLength);
    m_file.setUnwritable(reason);
    m_file.tellReadOnly();
}

bool CodeEditorWindow::saveAs(const QString &newName)
{
    if (newName.isEmpty() || kind == ItemKind::XteqTweaking)
        return false;
    // Written whatever the view allows (a listing may be kept elsewhere),
    // but never a text shown broken, wherever it goes; onto its own file it
    // is asked about as a Save is.
    DocumentFile::Content content;
    QByteArray converted;
    content.text = [&] { return fileText(newName, converted); };
    if (m_longLinesBroken)
        content.refusal = m_file.readOnlyReason();
    const SaveOutcome outcome = m_file.save(newName, DocumentFile::Occasion::SaveAs, content);
    if (outcome == SaveOutcome::Reloaded)
        reloadFromDisk();
    if (outcome != SaveOutcome::Saved)
        return false;
    // The window continues on the new file; the old one stays as it was.
    m_file.moveTo(newName);
    if (kind == ItemKind::BatchFile)
        fileExt = QStringLiteral("bat");
    setCaptionForKind();
    textEdit->setReadOnly(false);
    textEdit->setModified(false);
    m_lastSaveOk = true;
    emit saved(newName);
    requestFile = newName;
    postToMain(ccAddToTree);
    updateStatusBar();
    return true;
}

bool CodeEditorWindow::editNotSaved() const
{
    return textEdit->isModified() && !textEdit->isReadOnly() && !m_lastSaveOk;
}

void CodeEditorWindow::reloadFromDisk()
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

    loadText();

    for (const KeptMark &m : std::as_const(bookmarks))
        m_marks->setBookmark(m.number, m.line, m.column);
    for (const KeptMark &m : std::as_const(docLinks))
        m_marks->placeDocLink(m.number, m.line);
    const int l = qBound(0, line, qMax(0, textEdit->lines() - 1));
    textEdit->setCursorPosition(l, 0);
    textEdit->setFirstVisibleLine(top);
    textEdit->ensureLineVisible(l);
    updateStatusBar();
}

void CodeEditorWindow::checkFileOnDisk()
{
    if (m_closeDone || fileName.isEmpty())
        return;
    if (m_file.reloadOnActivation(isModified()))
        reloadFromDisk();
}

void CodeEditorWindow::checkFileOnDiskSoon()
{
    // After the activation has settled: a question asked in the middle of it
    // would take the activation away again.
    m_file.checkAfterActivation([this] { checkFileOnDisk(); });
}

void CodeEditorWindow::toggleExpandedView()
{
    if (isJalKind(kind)) {
        saveFile(fileName);
        if (editNotSaved()) {
            // The other view is read from the file, which lacks the edit.
            updateStatusBar();
            return;
        }
        int line = 0, index = 0;
        textEdit->getCursorPosition(&line, &index);
        const int top = textEdit->firstVisibleLine();
        const QString caretText = textEdit->text(line).remove(QLatin1Char('\n'));
        ExpandedView = !ExpandedView;
        loadText();
        textEdit->setModified(m_loadChangedText);
        const int found = editorLines().indexOf(caretText);
        if (!caretText.isEmpty() && found >= 0) {
            textEdit->setCursorPosition(found, 0);
            textEdit->setFirstVisibleLine(top);
        } else {
            gotoLineNr(line + 1);
        }
    } else if (kind == ItemKind::TiBzc) {
        saveFile(fileName);
        if (!editNotSaved()) {
            ExpandedView = !ExpandedView;
            loadText();
        }
    }
    updateStatusBar();
}

void CodeEditorWindow::gotoLineNr(int line)
{
    const int l = qBound(0, line - 1, qMax(0, textEdit->lines() - 1));
    textEdit->setCursorPosition(l, 0);
    textEdit->ensureLineVisible(l);
    textEdit->setFocus();
    updateStatusBar();
}

int CodeEditorWindow::shownLineOfFileLine(int fileLine) const
{
    const bool convertedView = !(ExpandedView && isJalKind(kind)) && m_readInStoredForm
                               && DocumentConverters::movesLines(kind);
    if (!convertedView || fileLine < 1)
        return fileLine;
    QStringList stored;
    TextFileFormat format;
    if (!readDocumentLines(fileName, stored, format))
        return fileLine;
    return DocumentConverters::shownLineOf(kind, stored, fileLine - 1) + 1;
}

// ---------------------------------------------------------------------------
// Language settings

void CodeEditorWindow::applyLanguageSettings(const QString &ext, ItemKind kind)
{
    const HighlighterApplied applied = applyHighlighter(textEdit, ext, kind);
    highlighter = applied.highlighter;
    highlighterData = applied.Data;
    highlighterEntry = applied.Entry;
    languageCaption = applied.languageCaption;
    settingsCaption = applied.settingsCaption;
    if (highlighterData)
        tabColor = isMainFile ? highlighterData->tabColorMain : highlighterData->tabColorNormal;
    proposalsFile.clear();
    autoCompleteList.clear();
    if (highlighter && highlighterData) {
        const QString proposals = highlighterRegistry().languageFile(highlighter, QStringLiteral("_proposals.txt"));
        if (highlighterData->proposalsEnabled && QFileInfo::exists(proposals))
            proposalsFile = proposals;
        const QString autoss = highlighterRegistry().languageFile(highlighter, QStringLiteral("_autoss.txt"));
        if (highlighterData->autossEnabled && QFileInfo::exists(autoss))
            autoCompleteList = readWordListFile(autoss);
    }
    sendToMain(ccRefreshMenus);
}

// ---------------------------------------------------------------------------
// Bookmarks

QList<CodeEditorWindow *> CodeEditorWindow::openEditors()
{
    QList<CodeEditorWindow *> out;
    for (CodeEditorWindow *e : openEditorList())
        if (!e->m_closeDone)
            out << e;
    return out;
}

CodeEditorWindow *CodeEditorWindow::editorShowing(const QString &file)
{
    for (CodeEditorWindow *e : openEditors())
        if (sameDocumentPath(e->fileName, file))
            return e;
    return nullptr;
}

void CodeEditorWindow::setBookmarkCommand(int n)
{
    int line = 0, index = 0;
    textEdit->getCursorPosition(&line, &index);
    // The project's list learns of it first; then the text's own toggle.
    if (askEditorTool(codeEditorTools().keepsProjectBookmarks, kind))
        sendToMain(ccSetBookmark0 + n, line + 1);
    m_marks->toggleBookmark(n, line + 1, index + 1);
}

void CodeEditorWindow::gotoBookmarkCommand(int n)
{
    // Without an open main program there is no project list to ask: the
    // text's own bookmark is the one to go to.
    if (askEditorTool(codeEditorTools().projectBookmarksOpen, kind)) {
        sendToMain(ccGotoBookmark0 + n);
        return;
    }
    gotoBookmark(n);
}

bool CodeEditorWindow::gutterClick(const QPoint &at)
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
        docLinkLine = line;
        postToMain(ccSetSpecialMark, line);
    }
    return true;
}

bool CodeEditorWindow::gotoBookmark(int n)
{
    int line = 0, column = 0;
    if (!m_marks->bookmark(n, &line, &column))
        return false;
    const int l = line - 1;
    const int len = textEdit->text(l).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).size();
    textEdit->setCursorPosition(l, qMin(column - 1, len));
    textEdit->ensureLineVisible(l);
    textEdit->setFocus();
    updateStatusBar();
    return true;
}

// ---------------------------------------------------------------------------
// Window state and commands

void CodeEditorWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::writeWindowState(ini, section, index);
    ini.writeInteger(section, editorIniKey("edtw", index), m_treeWidth);
    ini.writeBool(section, editorIniKey("edtv", index), codeTreeVisible());
    // The line only: its column would be a walk of the line, on every
    // periodic write of the session.
    const long line = long(textEdit->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                   textEdit->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
    ini.writeInteger(section, editorIniKey("ln", index), int(line) + 1);
}

void CodeEditorWindow::readWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    ChildWindow::readWindowState(ini, section, index, maximized);
    setCodeTreeWidth(ini.readInteger(section, editorIniKey("edtw", index), 200));
    if (ini.readBool(section, editorIniKey("edtv", index), false))
        showCodeTree();
}

void CodeEditorWindow::getCommands(CommandSet &commands)
{
    CommandSet s = makeCommandSet({1, 2, 4, 5, 6, 7, 12, 13, 14, 15, 16, 18, 19, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42,
                                    91, 92, 101, 102, 103});
    if (!textEdit->isModified())
        s.reset(ccSave);
    leaveOutWhatTheTextCannotDo(textEdit, s);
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
        saveAs(askSaveAsName());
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
        if (docLinkLine > 0) {
            gotoLineNr(docLinkLine);
            m_marks->placeDocLink(hi, docLinkLine);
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
        gotoLineNr(hi);
        break;
    case ccGotoLineSearch:
        runEditorTool(codeEditorTools().gotoLineSearch, this, hi);
        break;
    case ccReloadGotoLine:
        if (kind != ItemKind::TiBasic) {
            // The main window sets ExpandedView before this; reload in that
            // view. An edit is saved first; one that could not be saved stays
            // in the window, shown as it was.
            if (isModified())
                saveFile(fileName);
            if (editNotSaved()) {
                ExpandedView = m_shownExpanded;
            } else {
                loadText();
                setCaptionForKind();
            }
        }
        gotoLineNr(hi);
        break;
    case ccFindText:
    case ccFindTextMatchCase:
        runEditorTool(codeEditorTools().findText, this, requestText, message.code == ccFindTextMatchCase);
        break;
    case ccReloadKeepLine: {
        int line = 0, col = 0;
        textEdit->getCursorPosition(&line, &col);
        if (isModified())
            saveFile(fileName);
        if (!editNotSaved())
            loadText();
        gotoLineNr(line + 1);
        break;
    }
    case ccTreePanelWidth:
        setCodeTreeWidth(hi);
        showCodeTree();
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
        lastCaretLine = 0;
        gotoLineNr(hi);
        break;
    case ccReloadSettings:
        applyLanguageSettings(fileExt, kind);
        break;
    default:
        ChildWindow::childCommand(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Closing

bool CodeEditorWindow::closeQuery()
{
    if (m_closeDone)
        return true;
    // The text first: a window whose text is neither saved nor given up by
    // the user stays open, with nothing else of it closed yet.
    const bool modified = textEdit->isModified() && kind != ItemKind::XteqTweaking && !textEdit->isReadOnly();
    if (modified)
        showInFront();
    if (!m_file.mayClose(modified, {}, [this](QString &) {
            const SaveOutcome outcome = saveText(fileName, true, DocumentFile::Occasion::Close);
            m_lastSaveOk = outcome != SaveOutcome::Failed && outcome != SaveOutcome::Cancelled;
            updateStatusBar();
            return outcome;
        }))
        return false;
    if (isMainFile) {
        QString libPath;
        if (kind == ItemKind::JalMain)
            libPath = jalLibPath;
        else if (kind == ItemKind::MatLabMain)
            libPath = matLabLibPath;
        else if (kind == ItemKind::PythonMain)
            libPath = pythonLibPath;
        // A project file that cannot be written keeps what it held; the
        // failure is noted with the other files written at close, and the
        // user is told of them together.
        writeMainProgramProject(fileName, kind, libPath, {codeTreeVisible(), m_treeWidth});
    }
    runEditorTool(codeEditorTools().closeBookmarks, this);
    runEditorTool(codeEditorTools().closeDocLinks, this);
    if (isMainFile && kind == ItemKind::JalMain)
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(kind); svc && svc->releaseSymbols)
            svc->releaseSymbols();
    if (encrypted) {
        const bool ok = hooks().reencrypt ? hooks().reencrypt(this) : false;
        if (!ok)
            DialogService::showMessage(QStringLiteral("Encryption Failed !!"), this);
        encrypted = false;
    }
    if (kind == ItemKind::JalMain && isMainFile)
        jalMainPath.clear();
    lineList.clear();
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
            // A question about the file comes once the other window is shown.
            m_file.saveWhenLeft(true, [this] {
                if (m_closeDone || !textEdit->isModified())
                    return;
                saveFile(fileName, DocumentFile::Occasion::Leave);
            });
        }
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

void CodeEditorWindow::onTextChanging()
{
    if (!m_loading) {
        scriptActivated = false;
        closeArmed = false;
        updateStatusBar();
    }
    // The change may move the text under the caret; the editor reports the
    // caret again when the change moves it.
    m_caret.position = -1;
}

void CodeEditorWindow::caretLineIndex(int *line, int *index)
{
    const long position = long(textEdit->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    if (position != m_caret.position) {
        textEdit->getCursorPosition(&m_caret.line, &m_caret.index);
        m_caret.position = position;
    }
    *line = m_caret.line;
    *index = m_caret.index;
}

bool CodeEditorWindow::handleKey(QObject *watched, int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    if (key == Qt::Key_F5) {
        codeTreeKey();
        return true;
    }
    if (key == Qt::Key_F1) {
        if (watched == codeTreeView)
            showTreeHelp(codeTreeView->currentItem());
        else
            helpOnWord();
        return true;
    }
    if (watched == codeTreeView && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        openTreeNode(codeTreeView->currentItem());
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
        treeHelpLeft = global.x() + 20;
        treeHelpTop = global.y() + 20;
        if (m->button() == Qt::RightButton && isJalKind(kind)) {
            if (QTreeWidgetItem *item = codeTreeView->itemAt(m->position().toPoint())) {
                codeTreeView->setCurrentItem(item);
                showTreeHelp(item);
                return true;
            }
        }
    } else if (watched == textEdit->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && gutterClick(m->position().toPoint()))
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
    return hasCodeTree(kind);
}

bool CodeEditorWindow::codeTreeVisible() const
{
    return !treePanel->isHidden();
}

void CodeEditorWindow::setCodeTreeWidth(int width)
{
    m_treeWidth = qMax(20, width);
    if (codeTreeVisible()) {
        const int total = qMax(treeSplitter->width(), m_treeWidth + 100);
        treeSplitter->setSizes({m_treeWidth, total - m_treeWidth});
    }
}

void CodeEditorWindow::showCodeTree()
{
    treePanel->show();
    const int total = qMax(treeSplitter->width(), m_treeWidth + 100);
    treeSplitter->setSizes({m_treeWidth, total - m_treeWidth});
    if (codeTree.topLevelCount() == 0)
        rebuildCodeTree();
    updateStatusBar();
}

void CodeEditorWindow::hideCodeTree()
{
    treePanel->hide();
    updateStatusBar();
}

void CodeEditorWindow::codeTreeKey()
{
    if (isCodeTreeKind()) {
        if (codeTreeVisible())
            rebuildCodeTree();
        else
            showCodeTree();
    } else {
        if (codeTreeVisible())
            hideCodeTree();
        else
            showCodeTree();
    }
}

void CodeEditorWindow::rebuildCodeTree(bool evenWhenHidden)
{
    if (!codeTreeVisible() && !evenWhenHidden)
        return;
    saveFile(fileName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (kind) {
    case ItemKind::MatLabMain:
    case ItemKind::PythonMain: {
        // One root named after the program; its call tree is built anew each time.
        if (codeTree.topLevelCount() == 0)
            codeTree.addTopLevel(QFileInfo(fileName).fileName());
        CodeTreeNode *root = codeTree.topLevel(0);
        while (root->childCount() > 0)
            root->removeChild(0);
        const QString folder = folderOf(fileName);
        if (kind == ItemKind::MatLabMain)
            matLabLibPath = folder;
        else
            pythonLibPath = folder;
        buildScriptCallTree(fileName, root, folder,
                            kind == ItemKind::MatLabMain ? QStringLiteral(".m") : QStringLiteral(".py"),
                            scriptCommentCharForKind(kind), kind == ItemKind::PythonMain);
        root->expanded = true;
        break;
    }
    case ItemKind::VbScript:
    case ItemKind::XteqTweaking:
        // No script engine type library to list functions from.
        break;
    default:
        if (const CodeTreeService *svc = LanguageServices::codeTreeService(kind); svc && svc->build) {
            CodeTreeBuildRequest request;
            request.tree = &codeTree;
            request.fileName = fileName;
            request.isMainFile = isMainFile;
            request.targetChip = targetChip;
            request.highlighter = highlighter;
            svc->build(request);
            targetChip = request.targetChip;
        }
        break;
    }
    refreshTreeView();
    editorStatusBar->setPanelText(4, targetChip);
    if (theSharedServices)
        theSharedServices->codeTreeReady = true;
    QApplication::restoreOverrideCursor();
}

void CodeEditorWindow::refreshTreeView()
{
    codeTreeView->clear();
    // The TI explorers have one root, always open: no lines to it.
    const bool tiExplorer = isTiCalculatorKind(kind);
    codeTreeView->setRootIsDecorated(!tiExplorer);
    const CodeTreeService *svc = LanguageServices::codeTreeService(kind);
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
        if (CodeTreeNode *n = nodeOf(item); n && n->expanded)
            item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            expand(item->child(i));
    };
    for (int i = 0; i < codeTree.topLevelCount(); ++i) {
        auto *item = new QTreeWidgetItem(codeTreeView);
        add(codeTree.topLevel(i), item);
        expand(item);
    }
}

CodeTreeNode *CodeEditorWindow::nodeOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    return reinterpret_cast<CodeTreeNode *>(item->data(0, NodeRole).value<quintptr>());
}

CodeTreeNodeData *CodeEditorWindow::getNodeData(QTreeWidgetItem *item)
{
    CodeTreeNode *n = nodeOf(item);
    return n ? &n->nodeData() : nullptr;
}

QString CodeEditorWindow::requestFileFor(const CodeTreeNodeData &data) const
{
    switch (data.path_type) {
    case pt_main:
        return addTrailingSeparator(jalMainPath.isEmpty() ? folderOf(fileName) : jalMainPath) + data.filename;
    case pt_library:
        return addTrailingSeparator(jalLibPath) + data.filename;
    default:
        return {};
    }
}

void CodeEditorWindow::openTreeNode(QTreeWidgetItem *item)
{
    if (!isJalKind(kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(kind);
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = nodeOf(item);
    if (!node || !node->data)
        return;
    const CodeTreeNodeData &data = *node->data;
    const QString file = requestFileFor(data);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    requestFile = file;
    const int image = node->imageIndex;
    if (image == 13 || image == 14 || image == 15)
        sendToMain(ccOpenWithOwnKind, 0);
    else if (QFileInfo(file).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        gotoLineNr(data.linenr);
    else
        sendToMain(ccOpenWithOwnKind, data.linenr);
}

void CodeEditorWindow::showTreeHelp(QTreeWidgetItem *item)
{
    if (!isJalKind(kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(kind);
    if (!svc || !svc->hasSymbols || !svc->hasSymbols())
        return;
    CodeTreeNode *node = nodeOf(item);
    if (!node || !node->data)
        return;
    showHelpPopup(*node->data, node->imageIndex, QPoint(treeHelpLeft, treeHelpTop));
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
    TextFileFormat format;
    readDocumentLines(file, lines, format);
    QStringList text;
    const bool declared = data.linenr >= 1 && data.linenr <= lines.size();
    // A header comment counts when only blank lines lie between it and the
    // declaration: the scanner hands a procedure without a header of its own
    // the header of one above it.
    bool ownHeader = (typ == 16 || typ == 17) && data.commentL1 >= 1 && data.commentL1 <= data.commentL2
                     && data.commentL2 < lines.size();
    if (ownHeader && declared) {
        for (int i = data.commentL2; i < data.linenr - 1 && ownHeader; ++i)
            ownHeader = lines.at(i).trimmed().isEmpty();
    }
    if (ownHeader) {
        text = lines.mid(data.commentL1 - 1, data.commentL2 + 1 - data.commentL1 + 1);
        if (declared && data.linenr > data.commentL2 + 1)
            text << lines.at(data.linenr - 1);
    } else if (declared) {
        text << lines.at(data.linenr - 1);
    } else {
        text << QStringLiteral("Not Found");
    }
    // One pop-up at a time: a new one replaces the one shown.
    for (const QPointer<QWidget> &p : std::as_const(m_popups))
        if (p)
            p->close();
    m_popups.clear();
    auto *popup = new OnTopMessage(this);
    popup->showText(data.naam + QStringLiteral("  (") + data.filename + QStringLiteral(")"), text, where);
    m_popups << popup;
}

QList<QWidget *> CodeEditorWindow::helpPopups() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &p : m_popups)
        if (p)
            out << p.data();
    return out;
}

void CodeEditorWindow::helpOnWord()
{
    if (!isJalKind(kind))
        return;
    const CodeTreeService *svc = LanguageServices::codeTreeService(kind);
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
    showHelpPopup(*data, data->typ, where);
}

// ---------------------------------------------------------------------------
// Log pane and status bar

void CodeEditorWindow::clearLog()
{
    logText->clear();
}

void CodeEditorWindow::addLogLine(const QString &text, int severity)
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

QStringList CodeEditorWindow::logLines() const
{
    if (logText->document()->isEmpty())
        return {};
    return logText->toPlainText().split(QLatin1Char('\n'));
}

void CodeEditorWindow::showLogPane(int height)
{
    logPanel->show();
    const int total = qMax(logSplitter->height(), height + 100);
    logSplitter->setSizes({total - height, height});
}

void CodeEditorWindow::updateStatusBar()
{
    StatusInput in;
    in.kind = kind;
    in.isMainFile = isMainFile;
    in.treeVisible = codeTreeVisible();
    int line = 0, col = 0;
    caretLineIndex(&line, &col);
    in.caretLine = line + 1;
    in.caretColumn = col + 1;
    in.modified = textEdit->isModified();
    in.readOnly = textEdit->isReadOnly();
    in.overwrite = textEdit->overwriteMode();
    in.expandedView = ExpandedView;
    in.tokenListingOn = tokenListingOn;
    in.logReadOnly = logText->isReadOnly();
    in.scriptActivated = scriptActivated;
    if (in.caretLine != lastCaretLine) {
        lastCaretLine = in.caretLine;
        // The doc links of the new line are selected in their lists and diagram.
        for (int mark : m_marks->docLinksOnLine(in.caretLine))
            postToMain(ccSelectLink, mark);
    }
    const StatusPanels p = computeStatusPanels(in);
    const QColor active = bgrToQColor(globalStatusbarActiveColor());
    const QColor passive = bgrToQColor(globalStatusbarPassiveColor());
    for (int i = 0; i < EditorStatusBar::PanelCount; ++i) {
        if (p.text[size_t(i)])
            editorStatusBar->setPanelText(i, *p.text[size_t(i)]);
        const PanelColor c = p.color[size_t(i)];
        editorStatusBar->setPanelColor(i, c == PanelColor::Active ? active : c == PanelColor::Passive ? passive : QColor());
    }
}

void CodeEditorWindow::toggleLogReadOnly()
{
    logText->setReadOnly(!logText->isReadOnly());
    updateStatusBar();
}

void CodeEditorWindow::toggleTokenListing()
{
    tokenListingOn = !tokenListingOn;
    if (hooks().tokenListing)
        hooks().tokenListing(this, tokenListingOn);
    updateStatusBar();
}

void CodeEditorWindow::statusPanelPressed(int panel)
{
    if (panel == 0) {
        clickedTreePanel = true;
    } else {
        clickedTreePanel = clickedListingPanel = clickedViewPanel = clickedCompilePanel = false;
        if (panel == 4)
            clickedListingPanel = true;
        else if (panel == 5)
            clickedViewPanel = true;
        else if (panel > 5)
            clickedCompilePanel = true;
    }
    if (clickedTreePanel) {
        clickedTreePanel = false;
        if (isCodeTreeKind()) {
            if (codeTreeVisible())
                hideCodeTree();
            else
                showCodeTree();
        }
    } else if (clickedCompilePanel) {
        if (kind == ItemKind::BatchFile) {
            runEditorTool(codeEditorTools().runBatch, this, fileName);
        } else {
            runEditorTool(codeEditorTools().compileAndRun, this, 1);
        }
    } else if (clickedViewPanel) {
        if (isJalKind(kind))
            toggleExpandedView();
        else if (isTiCalculatorKind(kind) || isWindowsScriptKind(kind))
            toggleLogReadOnly();
    } else if (clickedListingPanel && kind == ItemKind::TiBasic) {
        toggleTokenListing();
    }
}

} // namespace zorvo
