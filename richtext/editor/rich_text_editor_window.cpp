#include "richtext/editor/rich_text_editor_window.h"

#include "platform/atomic_file.h"
#include "platform/write_failure_log.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/encoding_question.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "richtext/editor/rich_editor_logic.h"
#include "richtext/editor/rich_editor_settings_dialog.h"
#include "richtext/editor/rich_editor_status_bar.h"
#include "richtext/editor/rich_find_dialog.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/print/print_preview_window.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/layout/rich_text_layout.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

namespace {

constexpr int ScrollStep = RichTextView::ScrollStep;

QList<RichTextEditorWindow *> &openWindowList()
{
    static QList<RichTextEditorWindow *> windows;
    return windows;
}

QStringList readWordList(const QString &file, bool unique)
{
    QStringList words;
    QByteArray bytes;
    if (!QFileInfo::exists(file) || !RichFileIo::readBounded(file, bytes, nullptr))
        return words;
    for (const QString &line : QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString w = line.trimmed();
        if (!w.isEmpty())
            words << w;
    }
    words.sort(Qt::CaseInsensitive);
    if (unique) {
        QStringList out;
        for (const QString &w : words)
            if (out.isEmpty() || out.last().compare(w, Qt::CaseInsensitive) != 0)
                out << w;
        words = out;
    }
    return words;
}

// Page set-up, preview and printing share one printer.
QPrinter &richTextPrinter()
{
    return PrintPreviewWindow::printer();
}

bool isFramesetError(const QString &error)
{
    return error.contains(QLatin1String("frameset"));
}

} // namespace

const QString RichTextEditorWindow::SaveFilter =
    QStringLiteral("HTML - with CSS (*.htm;*.html)|*.htm;*.html|RTF Files (*.rtf)|*.rtf|TXT Files (*.txt)|*.txt|");
const QString RichTextEditorWindow::InsertFileFilter = QStringLiteral(
    "RichView Format Files(*.rvf)|*.rvf|RTF Files(*.rtf)|*.rtf|Text Files - autodetect (*.txt)|*.txt|ANSI Text Files "
    "(*.txt)|*.txt|OEM Text Files (*.txt)|*.txt");

namespace {

// "Name|*.a;*.b|Name2|*.c|" -> the Qt filter list "Name (*.a *.b)".
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        const qsizetype paren = name.indexOf(QLatin1Char('('));
        if (paren >= 0)
            name = name.left(paren).trimmed();
        // Filters that look alike stay apart by their index in the list.
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out;
}

} // namespace

RichTextEditorWindow::Hooks &RichTextEditorWindow::hooks()
{
    static Hooks h;
    return h;
}

QList<RichTextEditorWindow *> RichTextEditorWindow::openWindows()
{
    return openWindowList();
}

// ---------------------------------------------------------------------------
// Creation

RichTextEditorWindow::RichTextEditorWindow(const QString &settingsFile, QWidget *parent)
    : ChildWindow(parent), m_settingsFile(settingsFile), m_document(std::make_unique<RichDocument>()),
      m_tempDocument(std::make_unique<RichDocument>()), m_fullDocument(std::make_unique<RichDocument>())
{
    setObjectName(QStringLiteral("form_rve_edit"));
    helpFile = kindHelpPage(ItemKind::HtmlRtfEditor);
    languageCaption = QStringLiteral("Wysiwyg Editor");
    settingsCaption = QStringLiteral("Wysiwyg Settings");
    childType = ctRichText;
    kind = ItemKind::HtmlRtfEditor;
    resize(700, 520);

    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);

    documentView = new RichTextView(m_document.get());
    documentView->setObjectName(QStringLiteral("RVE"));
    tempView = new RichTextView(m_tempDocument.get());
    tempView->setObjectName(QStringLiteral("RVE_temp"));
    fullView = new RichTextView(m_fullDocument.get());
    fullView->setObjectName(QStringLiteral("RVE_full"));
    viewStack = new QStackedWidget;
    viewStack->addWidget(documentView);
    viewStack->addWidget(tempView);
    viewStack->addWidget(fullView);
    middle->addWidget(viewStack, 1);

    textStylePanel = new QWidget;
    textStylePanel->setObjectName(QStringLiteral("Panel_textstyles"));
    textStyleLayout = new QVBoxLayout(textStylePanel);
    textStyleLayout->setContentsMargins(2, 2, 2, 2);
    textStyleLayout->setSpacing(2);
    textStyleLayout->addStretch();
    middle->addWidget(textStylePanel);
    outer->addLayout(middle, 1);

    // The view switch of the report generator's work controls, not shown to
    // the user until a report tool shows it.
    viewSwitch = new QGroupBox(QStringLiteral("View"));
    viewSwitch->setObjectName(QStringLiteral("viewSwitch"));
    viewSwitchButtons = new QButtonGroup(viewSwitch);
    auto *switchLayout = new QHBoxLayout(viewSwitch);
    const char *viewNames[] = {"Document", "Temp", "Full"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(viewNames[i]));
        viewSwitchButtons->addButton(b, i);
        switchLayout->addWidget(b);
    }
    viewSwitchButtons->button(0)->setChecked(true);
    viewSwitch->hide();
    outer->addWidget(viewSwitch);
    connect(viewSwitchButtons, &QButtonGroup::idClicked, this, &RichTextEditorWindow::showView);

    paraStylePanel = new QWidget;
    paraStylePanel->setObjectName(QStringLiteral("Panel_parastyles"));
    // The panel gathers controls from several tool sets; they wrap into
    // further rows rather than being cut or scrolled out of sight.
    paraStyleLayout = new FlowLayout(paraStylePanel);
    paraStyleLayout->setContentsMargins(2, 2, 2, 2);
    paraStyleLayout->setSpacing(2);
    insertFileButton = new QToolButton;
    insertFileButton->setObjectName(QStringLiteral("sb_insert_file"));
    insertFileButton->setText(QStringLiteral("Insert File"));
    insertFileButton->setToolTip(QStringLiteral("Insert File"));
    paraStyleLayout->addWidget(insertFileButton);
    paraStyleLayout->addStretch();
    outer->addWidget(paraStylePanel);
    connect(insertFileButton, &QToolButton::clicked, this, &RichTextEditorWindow::insertFileDialog);

    htmlTitleEdit = new QLineEdit(body);
    htmlTitleEdit->setObjectName(QStringLiteral("edit_html_title"));
    htmlTitleEdit->hide();

    statusBar = new RichEditorStatusBar;
    outer->addWidget(statusBar);
    setWidget(body);

    // Menus.
    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    editPropertiesAction = contextMenu->addAction(QStringLiteral("Edit Item Properties..."));
    editPropertiesAction->setObjectName(QStringLiteral("menu_EditProps"));
    contextMenu->addSeparator();
    pageBreakAction = contextMenu->addAction(QStringLiteral("Insert Page Break"));
    horizontalLineAction = contextMenu->addAction(QStringLiteral("Insert Horizontal Line"));
    contextMenu->addSeparator();
    editorSettingsAction = contextMenu->addAction(QStringLiteral("Editor Settings"));
    connect(editPropertiesAction, &QAction::triggered, this, &RichTextEditorWindow::editItemProperties);
    connect(pageBreakAction, &QAction::triggered, this, &RichTextEditorWindow::insertPageBreak);
    connect(horizontalLineAction, &QAction::triggered, this, &RichTextEditorWindow::insertHorizontalLine);
    connect(editorSettingsAction, &QAction::triggered, this, [this] { EditorSettings(); });
    connect(contextMenu, &QMenu::aboutToShow, this, &RichTextEditorWindow::updateContextMenu);

    pasteAsMenu = new QMenu(this);
    pasteAsMenu->setObjectName(QStringLiteral("popup_pasteAs"));
    const char *pasteNames[] = {"RTF", "Text", "MetaFile", "BitMap", "RichView (default)"};
    for (int tag = 1; tag <= 5; ++tag) {
        QAction *a = pasteAsMenu->addAction(QString::fromLatin1(pasteNames[tag - 1]));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] {
            if (tag == 4 && hooks().pastePicture)
                hooks().pastePicture(this);
            else
                documentView->pasteAs(tag);
        });
    }
    connect(pasteAsMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : pasteAsMenu->actions()) {
            const int tag = a->data().toInt();
            bool on = RichTextView::clipboardHas(tag);
            if (tag == 3 || (tag == 4 && !hooks().pastePicture))
                on = false; // no way to paste these here
            a->setEnabled(on && !documentView->isReadOnly());
        }
    });

    // Word lists in the per-user data folder, by the program's name.
    const QString programName = QFileInfo(programFileName()).completeBaseName();
    const QString base = programName.isEmpty() ? QStringLiteral("zorvo") : programName;
    wordListFile = richWordListFile(userDataDir(), base);
    codeListFile = richCodeListFile(userDataDir(), base);

    m_document->setCheckpointsShown(true);
    loadStyleSets();

    documentView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(documentView, &QWidget::customContextMenuRequested, this, &RichTextEditorWindow::showContextMenu);
    connect(documentView, &RichTextView::mousePressed, this,
            [this](const QPoint &p) { lastMousePos = documentView->viewport()->mapTo(this, p); });
    connect(documentView, &RichTextView::linkHovered, this, [this](const QString &tag) {
        m_hoverTag = tag;
        if (!tag.isEmpty())
            statusBar->setText(QStringLiteral("Tag of hyperlink is \"%1\"").arg(tag));
        else
            updateStatusBar();
    });
    connect(documentView, &RichTextView::linkActivated, this, [this](const QString &tag) {
        if (hooks().followLink) {
            hooks().followLink(this, tag);
            return;
        }
        requestFile = tag.section(QLatin1Char('|'), 0, 0);
        sendToMain(ccOpenLink);
    });
    connect(m_document->textDocument(), &QTextDocument::modificationChanged, this, [this] { updateStatusBar(); });
    connect(m_document->textDocument(), &QTextDocument::contentsChanged, this, [this] {
        if (capturePending)
            capturePending = false; // the picture tools name the new picture
        closeArmed = false;
    });
    connect(documentView, &QTextEdit::cursorPositionChanged, this, [this] {
        if (hooks().caretMoved)
            hooks().caretMoved(this);
    });
    connect(statusBar, &RichEditorStatusBar::panelPressed, this, [this](int panel) {
        if (panel == 0)
            toggleTitleBox();
        else
            toggleReadOnly();
    });
    connect(htmlTitleEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_titleChanged = true;
        setModified(true);
        statusBar->setText(text);
    });
    connect(htmlTitleEdit, &QLineEdit::returnPressed, this, [this] {
        htmlTitleEdit->hide();
        documentView->setFocus();
    });
    connect(htmlTitleEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_titleChanged)
            setModified(true);
        m_titleChanged = false;
        htmlTitleEdit->hide();
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, &RichTextEditorWindow::onWindowStateChanged);
    documentView->installEventFilter(this);

    openWindowList() << this;
    applyReadOnly();
    for (const auto &extend : hooks().onCreated)
        extend(this);
}

RichTextEditorWindow::~RichTextEditorWindow()
{
    // The sub-window's own destructor still reports a state change; this
    // part of the window is gone by then.
    disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr);
    openWindowList().removeAll(this);
    // The views go while their documents are still there: a view that has
    // the keyboard gets its focus-out event as it is deleted, and that event
    // reaches its document.
    documentView->removeEventFilter(this);
    delete viewStack;
    documentView = tempView = fullView = nullptr;
    viewStack = nullptr;
    if (m_findDialog)
        delete m_findDialog;
}

// ---------------------------------------------------------------------------
// Style sets

void RichTextEditorWindow::loadStyleSets()
{
    IniFile ini(m_settingsFile);
    m_styleSets.load(ini);
    tabColor = m_styleSets.tabColor;
    documentStyleSet(m_styleSetNumber);
    emit styleSetsLoaded();
}

void RichTextEditorWindow::saveStyleSets()
{
    m_styleSets.tabColor = tabColor;
    IniFile ini(m_settingsFile);
    m_styleSets.save(ini);
    if (!m_settingsFile.isEmpty() && !ini.updateFile()) {
        DialogService::showMessage(QStringLiteral("Cannot write ") + m_settingsFile + QStringLiteral(": ")
                                       + ini.errorString(),
                                   this);
        WriteFailureLog::forget(m_settingsFile); // told now, not again at close
    }
    sendToMain(ccSettingsChanged);
}

bool RichTextEditorWindow::documentStyleSet(int number, BgrColor background, const LoadProgress &progress)
{
    StyleSet set = m_styleSets.set(number);
    // Text and paragraph styles a page or an RTF file added beyond the set
    // stay (a table's caption, centred cells, an RTF file's looks), so that
    // its text keeps its look.
    const StyleSet &current = m_document->styleSet();
    for (size_t i = set.textStyles.size(); i < current.textStyles.size(); ++i)
        set.textStyles.push_back(current.textStyles[i]);
    for (size_t i = set.paraStyles.size(); i < current.paraStyles.size(); ++i)
        set.paraStyles.push_back(current.paraStyles[i]);
    // So do the list styles and levels a page added for its nested lists:
    // without them its markers would fall back to the set's last level.
    for (size_t i = 0; i < current.listStyles.size(); ++i) {
        if (i >= set.listStyles.size()) {
            set.listStyles.push_back(current.listStyles[i]);
            continue;
        }
        auto &levels = set.listStyles[i].levels;
        const auto &added = current.listStyles[i].levels;
        for (size_t k = levels.size(); k < added.size(); ++k)
            levels.push_back(added[k]);
    }
    if (background != clNone)
        set.backgroundColor = background;
    const bool modified = m_document->textDocument()->isModified();
    const bool styled = m_document->setStyleSet(set, progress);
    m_document->textDocument()->setModified(modified);
    if (documentView) {
        const QColor page = set.backgroundColor == clNone ? QColor(Qt::white) : bgrToQColor(set.backgroundColor);
        QPalette p = documentView->viewport()->palette();
        p.setColor(QPalette::Base, page);
        documentView->viewport()->setPalette(p);
        documentView->setPageColor(page);
        documentView->viewport()->update();
    }
    return styled;
}

void RichTextEditorWindow::setStyleSetNumber(int number)
{
    m_styleSetNumber = std::clamp(number, 1, StyleSets::Count);
    documentStyleSet(m_styleSetNumber);
}

// ---------------------------------------------------------------------------
// Opening

void RichTextEditorWindow::openFile(const QString &fileName)
{
    // An HTML page's name may carry "#anchor"; the window's file is the page.
    QString path = fileName;
    const qsizetype hash = fileName.indexOf(QLatin1Char('#'));
    if (hash > 0 && RichFileIo::formatOf(fileName.left(hash)) == RichFileIo::Format::Html)
        path = fileName.left(hash);
    ChildWindow::openFile(path);
    setWindowTitle(QStringLiteral("(") + fileExt + QStringLiteral(") ") + this->fileName);
    kind = ItemKind::HtmlRtfEditor;
    spellLanguage = 0;
    // The owner takes the file's stamp before it is read (a change made
    // meanwhile counts as one since) and removes what saves of it that never
    // finished left beside it.
    const bool existed = !path.isEmpty() && QFileInfo::exists(path);
    if (path.isEmpty())
        m_file.openNothing(path);
    else
        m_file.openedAsBytes(path);

    // The view lays the document out only once, after it was read and given
    // its style set: a document without a page size is not laid out, and
    // getting its size back lays it out from the start (in steps, so that
    // a long page shows its beginning at once).
    QTextDocument *text = m_document->textDocument();
    const QSizeF pageSize = text->pageSize();
    text->setPageSize(QSizeF(0, 0));
    // The page gets a width again: the one the view was given while a long
    // page was read, else its size from before (setting it lays the document
    // out again, in steps, even at the same size).
    const auto givePageItsWidth = [this, text, pageSize] {
        documentView->setLayoutHeld(false);
        if (text->pageSize().isNull())
            text->setPageSize(pageSize);
    };

    documentStyleSet(m_styleSetNumber);
    RichFileIo::OpenResult r = readDocument(fileName, path);
    if (r.format == RichFileIo::Format::Text)
        m_file.readAsText(m_document->textFileFormat());
    if (r.format == RichFileIo::Format::Html && r.ok) {
        const HtmlPageState &page = m_document->htmlPage();
        // The folder's style sheet names the style set of its pages.
        if (page.styleSetNumber > 0)
            m_styleSetNumber = std::clamp(page.styleSetNumber, 1, StyleSets::Count);
        // A page with a background colour of its own keeps it.
        const BgrColor pageBackground = m_document->styleSet().backgroundColor;
        const bool ownBackground = pageBackground != clNone && pageBackground != clWindow;
        // A long page is laid out under the progress bar too (which takes
        // longer than giving it its looks): one long paragraph alone can take
        // seconds, and the bar shows the end only when the page is shown.
        const bool layOut = m_progress != nullptr;
        bool complete = documentStyleSet(m_styleSetNumber, ownBackground ? pageBackground : clNone,
                                         progressBetween(StylingProgressFrom,
                                                         layOut ? LayoutProgressFrom : ProgressSteps));
        // Laid out even when the opening was cancelled, so that what was read
        // is shown; a cancel stops the layout at once.
        if (layOut) {
            QTextCursor start(text);
            documentView->setTextCursor(start);
            {
                // The view takes its width without laying the page out at once.
                const RichTextLayout::ViewEvent widthOnly(text->documentLayout());
                givePageItsWidth();
            }
            complete = layOutInSteps(progressBetween(LayoutProgressFrom, ProgressSteps)) && complete;
        }
        if (!complete) {
            r.ok = false;
            r.readOnly = true;
            r.error = RichFileIo::cancelledMessage(path);
        }
    }
    if (!r.ok && m_progress && m_progress->wasCanceled()) {
        // What was read stays shown, read-only: saved, it would replace the page with a part of it.
        r.readOnly = true;
        r.error = RichFileIo::cancelledMessage(path);
    }
    endLongLoad(r);
    // A page that did not exist is created empty as it is opened, written
    // by the document's owner as every write of it is. When that fails the
    // owner tells why once the window is in front; the page opens
    // read-only, so that nothing is typed that could not be saved.
    QString notCreated;
    if (!existed && !path.isEmpty() && r.ok && r.format == RichFileIo::Format::Html && !QFileInfo::exists(path)) {
        const bool created = writeOwnFile(
            path,
            [&path, &notCreated](QString *error) {
                const bool written = writeFileAtomically(path, QByteArray(), error);
                if (!written)
                    notCreated = *error;
                return written;
            },
            DocumentFile::Occasion::Open);
        // Refused before any write: the owner told why.
        if (!created && notCreated.isEmpty() && !QFileInfo::exists(path))
            notCreated = QStringLiteral("The page could not be created.");
    }
    // What the document holds is not the file's content, or the file may
    // not be written: it is never written over, and stays so until it is
    // opened again (the user is told why below).
    bool refused = false;
    if (!r.ok) {
        m_file.setUnwritable(r.error);
    } else if (!notCreated.isEmpty()) {
        m_file.setUnwritable(notCreated);
    } else if (const QString refusal = m_file.readOnlyReason(); !refusal.isEmpty()) {
        m_file.setUnwritable(refusal);
        refused = true;
    }
    htmlTitleEdit->clear();
    if (r.format == RichFileIo::Format::Html && r.ok) {
        const HtmlPageState &page = m_document->htmlPage();
        htmlTitleEdit->setText(page.title);
        spellLanguage = page.spellLanguage;
    } else if (r.format != RichFileIo::Format::Html) {
        documentStyleSet(m_styleSetNumber);
    }
    loadWordLists();

    // The caret goes to the start before the layout is back: moving it from
    // the end would lay out the whole page at once.
    QTextCursor c(m_document->textDocument());
    c.movePosition(QTextCursor::Start);
    documentView->setTextCursor(c);
    givePageItsWidth();
    m_document->textDocument()->setModified(false);
    m_document->textDocument()->clearUndoRedoStacks();
    m_openedReadOnly = !readOnlyReason().isEmpty();
    applyReadOnly();
    updateStatusBar();
    if (r.format == RichFileIo::Format::Html && r.ok) {
        const HtmlPageState &page = m_document->htmlPage();
        setScrollPositionSteps(page.scrollPosition);
        if (!page.anchor.isEmpty()) {
            // The checkpoint of that name comes into view.
            for (QTextBlock b = m_document->textDocument()->begin(); b.isValid(); b = b.next()) {
                for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    if (f.objectType() == RichDocument::CheckpointObjectType
                        && f.stringProperty(RichDocument::CheckpointNameProperty) == page.anchor) {
                        QTextCursor at(m_document->textDocument());
                        at.setPosition(it.fragment().position());
                        documentView->setTextCursor(at);
                        documentView->ensureCursorVisible();
                    }
                }
            }
        }
    }
    // Told once the window stands in front with the page shown: a message
    // shown before would stand over an empty page (the view draws nothing
    // of a document without a page width), over the document shown before
    // or over an empty tab strip.
    if (!r.ok) {
        if (!isFramesetError(r.error))
            m_file.tellWhenInFront(r.error);
    } else if (refused) {
        // A file that may not be written opens read-only, so that no edit
        // is typed that could not be saved.
        m_file.tellReadOnly();
    } else if (m_document->flattenedTables() > 0) {
        m_file.tellWhenInFront(
            QStringLiteral("Tables nested deeper than %1 levels are shown flattened: their cells' text stands in the "
                           "enclosing cell.")
                .arg(m_document->flattenedFrom()));
    }
    emit documentOpened();
    if (hooks().afterOpen)
        hooks().afterOpen(this);
}

RichFileIo::OpenResult RichTextEditorWindow::readDocument(const QString &fileName, const QString &path)
{
    if (RichFileIo::formatOf(path) != RichFileIo::Format::Html || QFileInfo(path).size() <= LargePageBytes)
        return RichFileIo::open(*m_document, m_styleSets, fileName);

    // A long page: the window stays responsive and shows how far the
    // opening has come, and the user may cancel it. Meanwhile the view does
    // not paint the half-opened document, and nothing saves or closes it.
    // The reading, the filling of the document, its looks and (when it is
    // shown scrolled down) its layout each move the bar on; endLongLoad
    // ends it.
    m_progress = std::make_unique<QProgressDialog>(QStringLiteral("Reading %1 ...").arg(QFileInfo(path).fileName()),
                                                   QStringLiteral("Cancel"), 0, ProgressSteps, this);
    m_progress->setWindowTitle(QStringLiteral("Opening"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
    m_progress->show();
    m_sinceReported.start();
    m_document->setLoadProgress(progressBetween(0, StylingProgressFrom));
    documentView->setUpdatesEnabled(false);
    documentView->setLayoutHeld(true);
    m_loading = true;
    return RichFileIo::open(*m_document, m_styleSets, fileName);
}

bool RichTextEditorWindow::reportLoad(int value, bool now)
{
    if (!m_progress)
        return true;
    if (now || m_sinceReported.elapsed() >= 40) {
        m_progress->setValue(std::clamp(value, 0, ProgressSteps));
        QCoreApplication::processEvents();
        m_sinceReported.restart();
    }
    return !m_progress->wasCanceled();
}

LoadProgress RichTextEditorWindow::progressBetween(int from, int to)
{
    if (!m_progress)
        return {};
    // Each stretch shows its start at once, then about every 40 ms.
    return [this, from, to](qint64 done, qint64 total) {
        const qint64 share = total > 0 ? std::clamp<qint64>(done, 0, total) * (to - from) / total : 0;
        return reportLoad(from + int(share), done == 0);
    };
}

bool RichTextEditorWindow::layOutInSteps(const LoadProgress &progress)
{
    // Asking where a block is lays the document out up to it. The layout
    // also asks the progress within a long paragraph, and stops where it
    // is told to: what it laid out is shown.
    QTextDocument *text = m_document->textDocument();
    QAbstractTextDocumentLayout *layout = text->documentLayout();
    auto *ours = qobject_cast<RichTextLayout *>(layout);
    const qint64 total = text->characterCount();
    if (ours && progress)
        ours->setInterruption([&progress, total](int position) { return progress(position, total); });
    // A width the view gets meanwhile would lay the page out again from the
    // middle of a paragraph: it is given when the layout is done.
    documentView->setLayoutHeld(true);
    constexpr int Step = 20000; // characters
    // The beginning is laid out also after a cancel, so that it is shown.
    bool complete = !progress || progress(0, total);
    for (QTextBlock b = text->begin(); b.isValid(); b = text->findBlock(b.position() + std::max(Step, b.length()))) {
        if (progress && b != text->begin() && !progress(b.position(), total)) {
            complete = false;
            break;
        }
        layout->blockBoundingRect(b);
        if (ours && ours->stoppedAt() >= 0) {
            complete = false;
            break;
        }
    }
    if (ours)
        ours->setInterruption({});
    layout->documentSize();
    documentView->setLayoutHeld(false);
    return complete;
}

void RichTextEditorWindow::endLongLoad(const RichFileIo::OpenResult &r)
{
    if (!m_progress)
        return;
    if (r.ok)
        reportLoad(ProgressSteps, true);
    m_loading = false;
    documentView->setUpdatesEnabled(true);
    m_document->setLoadProgress({});
    m_progress.reset();
    // Commands that came while the page was opened are answered now.
    const std::vector<ChildMessage> held = std::move(m_heldCommands);
    m_heldCommands.clear();
    for (const ChildMessage &m : held)
        QMetaObject::invokeMethod(this, [this, m] { childCommand(m); }, Qt::QueuedConnection);
}

void RichTextEditorWindow::loadWordLists()
{
    wordList = readWordList(wordListFile, false);
    codeList = readWordList(codeListFile, true);
}

// ---------------------------------------------------------------------------
// Saving

bool RichTextEditorWindow::isModified() const
{
    return m_document->textDocument()->isModified();
}

void RichTextEditorWindow::setModified(bool modified)
{
    m_document->textDocument()->setModified(modified);
}

DocumentFile::Content RichTextEditorWindow::contentFor(const QString &name, QByteArray &text)
{
    DocumentFile::Content content;
    // A plain-text file is written by the owner, in its encoding.
    if (RichFileIo::formatOf(name) == RichFileIo::Format::Text) {
        text = RichFileIo::plainText(*m_document);
        content.text = [&text] { return QByteArrayView(text); };
        return content;
    }
    content.write = [this](const QString &file, const QString &backup, QString *error) {
        HtmlPageState &page = m_document->htmlPage();
        page.title = htmlTitleEdit->text();
        page.scrollPosition = scrollPositionSteps();
        page.spellLanguage = spellLanguage;
        if (RichFileIo::write(*m_document, file, m_styleSetNumber, backup, error))
            return true;
        m_lastSaveError = *error;
        return false;
    };
    return content;
}

void RichTextEditorWindow::saveFile(const QString &fileName)
{
    saveDocument(fileName, DocumentFile::Occasion::Save);
}

void RichTextEditorWindow::saveOnTimer()
{
    saveDocument(fileName, DocumentFile::Occasion::Timer);
}

bool RichTextEditorWindow::saveBeforeStep()
{
    saveDocument(fileName, DocumentFile::Occasion::Step);
    return m_lastSaveOk;
}

DocumentFile::Outcome RichTextEditorWindow::saveDocument(const QString &fileName, DocumentFile::Occasion occasion)
{
    using Occasion = DocumentFile::Occasion;
    using Outcome = DocumentFile::Outcome;
    const QString name = fileName.isEmpty() ? this->fileName : fileName;
    m_saveCancelled = false;
    // While the user is asked about the file on disk, nothing saves it.
    if (name.isEmpty() || m_saving || m_loading || m_checkingDisk)
        return Outcome::Cancelled;
    // A page opened read-only took no edits a save could lose; the user was
    // told why as it opened.
    if (m_openedReadOnly && !readOnlyReason().isEmpty() && sameDocumentPath(name, this->fileName))
        return Outcome::NothingToWrite;
    // Every save writes the window's own file too, unless it must not be.
    const bool writesOwnFile = readOnlyReason().isEmpty() && !this->fileName.isEmpty();
    // A file deleted by another program is written again when the user saves.
    const bool write = isModified()
                       || ((occasion == Occasion::Save || occasion == Occasion::SaveAs) && writesOwnFile
                           && m_file.deletedOnDisk());
    if (!write) {
        // Nothing to write; a step of another command then works on the
        // file as it is now on disk.
        if (occasion == Occasion::Step && writesOwnFile
            && askDisk([this] { return m_file.save(this->fileName, Occasion::Step, {.modified = false}); })
                   == Outcome::Reloaded)
            reloadFromDisk();
        return Outcome::NothingToWrite;
    }
    m_lastSaveError.clear();
    // No edit may come in while the files are written, and nothing else
    // saves meanwhile (a question of the save runs an event loop). The
    // document counts as saved only once every file was written.
    m_saving = true;
    m_checkingDisk = true;
    documentView->setReadOnly(true);
    // The own file first: the question about a change on disk to it comes
    // before anything is written.
    QByteArray text;
    Outcome outcome = Outcome::Saved;
    if (writesOwnFile && !sameDocumentPath(name, this->fileName))
        outcome = m_file.save(this->fileName, occasion, contentFor(this->fileName, text));
    if (outcome == Outcome::Saved)
        outcome = m_file.save(name, occasion, contentFor(name, text));
    m_checkingDisk = false;
    m_saving = false;
    // A text is written from now on in the encoding the user chose.
    if (!text.isNull())
        m_document->setTextFileFormat(m_file.format());
    m_lastSaveOk = outcome == Outcome::Saved;
    switch (outcome) {
    case Outcome::Saved:
        setModified(false);
        break;
    case Outcome::Reloaded:
        m_saveCancelled = true;
        reloadFromDisk();
        break;
    case Outcome::Cancelled:
        // Nothing was written; the document keeps its changes.
        m_saveCancelled = true;
        break;
    case Outcome::Failed:
    case Outcome::NothingToWrite:
        if (m_lastSaveError.isEmpty())
            m_lastSaveError = readOnlyReason();
        break;
    }
    applyReadOnly();
    if (m_lastSaveOk)
        emit saved(name);
    updateStatusBar();
    return outcome;
}

void RichTextEditorWindow::saveAs(const QString &name)
{
    if (name.isEmpty())
        return;
    const bool wasModified = isModified();
    setModified(true);
    saveDocument(name, DocumentFile::Occasion::SaveAs);
    if (m_saveCancelled) {
        // Nothing was written anywhere: called off, or the file read again.
        if (isModified())
            setModified(wasModified);
        return;
    }
    requestFile = name;
    postToMain(ccAddToTree);
}

template <typename Ask>
auto RichTextEditorWindow::askDisk(Ask ask) -> decltype(ask())
{
    m_checkingDisk = true;
    const auto answer = ask();
    m_checkingDisk = false;
    return answer;
}

void RichTextEditorWindow::reloadFromDisk()
{
    // Read through the same way as any opening; the window shows the file as it is.
    openFile(fileName);
    m_lastSaveOk = true;
    m_lastSaveError.clear();
}

void RichTextEditorWindow::reloadIfChangedOnDisk()
{
    if (fileName.isEmpty() || m_loading || m_saving || isModified() || !readOnlyReason().isEmpty())
        return;
    if (askDisk([this] { return m_file.save(fileName, DocumentFile::Occasion::Step, {.modified = false}); })
        == DocumentFile::Outcome::Reloaded)
        reloadFromDisk();
}

bool RichTextEditorWindow::writeOwnFile(const QString &path, const std::function<bool(QString *error)> &write,
                                        DocumentFile::Occasion occasion)
{
    DocumentFile::Content content;
    content.write = [&write](const QString &, const QString &, QString *error) { return write(error); };
    return askDisk([&] { return m_file.save(path, occasion, content); })
           == DocumentFile::Outcome::Saved;
}

void RichTextEditorWindow::checkDiskOnActivation()
{
    if (m_checkingDisk || m_loading || m_saving || m_closeDone || fileName.isEmpty())
        return;
    if (askDisk([this] { return m_file.reloadOnActivation(isModified()); }))
        reloadFromDisk();
}

// ---------------------------------------------------------------------------
// Window state and commands

int RichTextEditorWindow::scrollStep() const
{
    return ScrollStep;
}

int RichTextEditorWindow::scrollPositionSteps() const
{
    return documentView->verticalScrollBar()->value() / scrollStep();
}

void RichTextEditorWindow::setScrollPositionSteps(int steps)
{
    // The layout must know the document's height before it can scroll there;
    // the top needs no layout (a long page is then laid out in steps while
    // its beginning is shown).
    if (steps > 0)
        m_document->textDocument()->documentLayout()->documentSize();
    documentView->verticalScrollBar()->setValue(qMax(0, steps) * scrollStep());
}

void RichTextEditorWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::writeWindowState(ini, section, index);
    ini.writeInteger(section, QStringLiteral("ln") + QString::number(index), scrollPositionSteps());
}

void RichTextEditorWindow::getCommands(CommandSet &commands)
{
    RichEditorCommandState state;
    // A file deleted meanwhile can be saved again from an unchanged document.
    state.modified = isModified()
                     || (readOnlyReason().isEmpty() && m_file.deletedOnDisk());
    // A page shown read-only is not changed by Undo or Redo either.
    const bool editable = !documentView->isReadOnly();
    state.canUndo = editable && m_document->textDocument()->isUndoAvailable();
    state.canRedo = editable && m_document->textDocument()->isRedoAvailable();
    state.hasSelection = documentView->textCursor().hasSelection();
    state.canPaste = documentView->canPaste();
    state.canPrint = bool(hooks().print) && bool(hooks().printPreview);
    state.hasAnchors = bool(hooks().showAnchors);
    Commands = richEditorCommandSet(state);
    commands = Commands;
}

void RichTextEditorWindow::childCommand(const ChildMessage &message)
{
    if (m_loading) {
        m_heldCommands.push_back(message);
        return;
    }
    if (message.msg == WM_RVESELECTITEM) {
        gotoItem(message.code);
        return;
    }
    if (message.msg == WM_RVEMARKER) {
        if (!documentView->isReadOnly()) {
            QTextCursor c = documentView->textCursor();
            c.insertText(QString(QChar::LineSeparator) + QStringLiteral("XYZ"));
            documentView->setTextCursor(c);
        }
        return;
    }
    if (message.msg != WM_CHILDCOMMAND) {
        ChildWindow::childCommand(message);
        return;
    }
    const bool editable = !documentView->isReadOnly();
    switch (message.code) {
    case ccSaveAs: {
        QString name;
        if (hooks().askSaveAsName) {
            name = hooks().askSaveAsName(this);
        } else {
            QFileDialog dialog(this);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDirectory(QFileInfo(fileName).absolutePath());
            dialog.setNameFilters(qtFilters(SaveFilter));
            dialog.setDefaultSuffix(fileExt);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                name = dialog.selectedFiles().first();
        }
        saveAs(name);
        break;
    }
    case ccPrint:
        if (!hooks().print) {
            ChildWindow::childCommand(message);
            break;
        }
        hooks().print(this);
        break;
    case ccPrintPreview:
        if (!hooks().printPreview) {
            ChildWindow::childCommand(message);
            break;
        }
        hooks().printPreview(this);
        break;
    case ccPageSetup: {
        QPageSetupDialog dialog(&richTextPrinter(), this);
        dialog.exec();
        break;
    }
    case ccUndo:
        if (editable)
            documentView->undo();
        break;
    case ccRedo:
        if (editable)
            documentView->redo();
        break;
    case ccCut:
        if (editable && documentView->textCursor().hasSelection())
            documentView->cut();
        break;
    case ccCopy:
        documentView->copy();
        break;
    case ccPaste: {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        if (!editable)
            break;
        if (RichTextView::holdsPicture(data) && hooks().pastePicture)
            hooks().pastePicture(this);
        else
            documentView->paste();
        break;
    }
    case ccPasteAs:
        showPasteAsMenu();
        break;
    case ccDelete:
        if (editable)
            documentView->textCursor().removeSelectedText();
        break;
    case ccSelectAll:
        documentView->selectAll();
        documentView->setFocus();
        documentView->viewport()->update();
        break;
    case ccFind:
        showFindDialog();
        break;
    case ccGotoLine:
        setScrollPositionSteps(message.arg);
        break;
    case ccInsertAnchorLink:
        if (!hooks().insertAnchorLink) {
            ChildWindow::childCommand(message);
            break;
        }
        hooks().insertAnchorLink(this, requestText);
        break;
    case ccModuleSettings:
        EditorSettings();
        break;
    case ccAnchorBookmark:
        if (!hooks().showAnchors) {
            ChildWindow::childCommand(message);
            break;
        }
        hooks().showAnchors(this);
        break;
    case ccTreeGenerateDoc:
        // The tree's "Generate HTML doc" opens the documentation page of a
        // JAL source here: the page is built, not only read again.
        if (hooks().generateJalDoc)
            hooks().generateJalDoc(this);
        else
            openFile(fileName);
        break;
    case ccGenerateJalDoc:
        if (!hooks().generateJalDoc) {
            ChildWindow::childCommand(message);
            break;
        }
        hooks().generateJalDoc(this);
        break;
    case ccReloadSettings:
        loadStyleSets();
        updateStatusBar();
        break;
    default:
        ChildWindow::childCommand(message);
        break;
    }
}

bool RichTextEditorWindow::closeQuery()
{
    if (m_loading)
        return false; // the page is still being read
    if (m_closeDone)
        return true;
    const bool closes = m_file.mayClose(isModified() && !m_openedReadOnly, {}, [this](QString &) {
        // A save that did not write (another save or a question under way,
        // a refusal, a failure) leaves the document modified.
        const DocumentFile::Outcome outcome = saveDocument(fileName, DocumentFile::Occasion::Close);
        if (!isModified())
            return DocumentFile::Outcome::Saved;
        return outcome == DocumentFile::Outcome::Failed ? outcome : DocumentFile::Outcome::Cancelled;
    });
    m_closeDone = closes;
    return closes;
}

// ---------------------------------------------------------------------------
// Activation, status bar, read-only mode, title box

void RichTextEditorWindow::formActivate()
{
    if (firstActivation && !m_resizedOnce) {
        m_resizedOnce = true;
        placeTitleBox();
    }
    ChildWindow::formActivate();
    // Asked once the switch to this window is over, so the page stands
    // behind the question.
    m_file.checkAfterActivation([this] { checkDiskOnActivation(); });
}

void RichTextEditorWindow::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    placeTitleBox();
}

void RichTextEditorWindow::placeTitleBox()
{
    if (!htmlTitleEdit || !widget())
        return;
    const QWidget *body = widget();
    const int w = qMax(50, body->width() - RichEditorStatusBar::ModePanelWidth);
    const int h = htmlTitleEdit->sizeHint().height();
    htmlTitleEdit->setGeometry(0, body->height() - h, w, h);
}

void RichTextEditorWindow::onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (m_closeDone)
        return;
    if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive)) {
        // Leaving the window saves a modified document; a failure already
        // reported is not reported again on every change of window. A
        // question about the file comes once the other window is shown.
        m_file.saveWhenLeft(isModified(), [this] {
            if (m_closeDone)
                return;
            saveDocument(fileName, DocumentFile::Occasion::Leave);
        });
    }
}

QString RichTextEditorWindow::pageTitle() const
{
    return htmlTitleEdit->text();
}

void RichTextEditorWindow::updateStatusBar()
{
    if (!statusBar)
        return;
    const QString reason = readOnlyReason();
    if (!reason.isEmpty())
        statusBar->setText(reason);
    else if (m_hoverTag.isEmpty())
        statusBar->setText(htmlTitleEdit->text());
    // A document that could not be read whole stays read-only whatever the mode.
    const bool readOnly = ReadOnly || !reason.isEmpty();
    const BgrColor color = readOnly ? globalStatusbarPassiveColor() : globalStatusbarActiveColor();
    statusBar->setReadOnlyMode(readOnly, bgrToQColor(color));
}

void RichTextEditorWindow::applyReadOnly()
{
    const bool readOnly = ReadOnly || !readOnlyReason().isEmpty();
    documentView->setReadOnly(readOnly);
    // The caret is hidden while read-only.
    documentView->setCursorWidth(readOnly ? 0 : 1);
    documentView->setCellGridShown(!readOnly);
    textStylePanel->setVisible(!readOnly);
    paraStylePanel->setVisible(!readOnly);
    updateStatusBar();
}

void RichTextEditorWindow::setReadOnlyMode(bool readOnly)
{
    ReadOnly = readOnly;
    applyReadOnly();
}

void RichTextEditorWindow::toggleReadOnly()
{
    // Nothing to switch while the document could not be read whole.
    if (!readOnlyReason().isEmpty())
        return;
    if (!ReadOnly && isModified()) {
        if (DialogService::messageDlg(QStringLiteral("The resource has already been changed\rSave the changes ?\r"),
                                      DlgType::Confirmation, mbYes | mbNo, this)
            == mrYes)
            saveFile(fileName);
    }
    setReadOnlyMode(!ReadOnly);
}

void RichTextEditorWindow::toggleTitleBox()
{
    if (RichFileIo::formatOf(fileName) != RichFileIo::Format::Html || ReadOnly || !readOnlyReason().isEmpty())
        return;
    if (htmlTitleEdit->isVisible()) {
        htmlTitleEdit->hide();
        return;
    }
    placeTitleBox();
    htmlTitleEdit->show();
    htmlTitleEdit->raise();
    htmlTitleEdit->setFocus();
}

// ---------------------------------------------------------------------------
// Editing

void RichTextEditorWindow::insertPageBreak()
{
    if (documentView->isReadOnly())
        return;
    QTextCursor c = documentView->textCursor();
    if (c.currentTable()) {
        QApplication::beep();
        return;
    }
    QTextBlockFormat f = c.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.beginEditBlock();
    c.insertBlock(f, c.charFormat());
    c.endEditBlock();
    documentView->setTextCursor(c);
}

void RichTextEditorWindow::insertHorizontalLine()
{
    if (documentView->isReadOnly() || documentView->textCursor().currentTable())
        return;
    RichItem line;
    line.style = RichItemStyle::BreakLine;
    line.newParagraph = true;
    line.lineWidth = 1;
    line.lineColor = clNone;
    QTextCursor c = documentView->textCursor();
    m_document->insertItems(c, {line});
    documentView->setTextCursor(c);
}

QString RichTextEditorWindow::appendWordAtCaret()
{
    const QTextCursor c = documentView->textCursor();
    const QString word = wordAtCaret(c);
    const QTextCharFormat f = c.charFormat();
    const int style = f.hasProperty(RichDocument::TextStyleProperty) ? f.intProperty(RichDocument::TextStyleProperty)
                                                                      : 0;
    QString error;
    const QString written = appendWordToList(word, style, wordListFile, codeListFile, &error);
    if (!error.isEmpty())
        DialogService::showMessage(error, this);
    if (!written.isEmpty()) {
        QStringList &list = written == codeListFile ? codeList : wordList;
        if (written != codeListFile || !list.contains(word, Qt::CaseInsensitive))
            list << word;
        list.sort(Qt::CaseInsensitive);
    }
    return written;
}

void RichTextEditorWindow::gotoItem(int item)
{
    const int pos = m_document->itemPosition(item);
    if (pos < 0)
        return;
    QTextCursor c(m_document->textDocument());
    c.setPosition(pos);
    documentView->setTextCursor(c);
    documentView->viewport()->update();
}

void RichTextEditorWindow::showView(int index)
{
    const int i = std::clamp(index, 0, 2);
    viewStack->setCurrentIndex(i);
    if (QAbstractButton *b = viewSwitchButtons->button(i))
        b->setChecked(true);
}

// ---------------------------------------------------------------------------
// Find

RichFindDialog *RichTextEditorWindow::findDialog() const
{
    return m_findDialog.data();
}

void RichTextEditorWindow::showFindDialog()
{
    if (!m_findDialog) {
        m_findDialog = new RichFindDialog(this);
        connect(m_findDialog, &RichFindDialog::find, this,
                [this](const QString &text, FindDialogOptions options) { findFromDialog(text, options); });
    }
    m_findDialog->setFindText(m_findText.isEmpty() ? documentView->textCursor().selectedText() : m_findText);
    m_findDialog->setOptions(m_findOptions);
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
    m_findDialog->textEdit->setFocus();
    m_findDialog->textEdit->selectAll();
}

bool RichTextEditorWindow::findFromDialog(const QString &text, FindDialogOptions options)
{
    m_findText = text;
    m_findOptions = options;
    QTextCursor c = documentView->textCursor();
    if (findRichText(c, text, toRichSearchOptions(options))) {
        documentView->setTextCursor(c);
        documentView->ensureCursorVisible();
        return true;
    }
    showMessageBox(QStringLiteral("Can't find"), QStringLiteral("Search complete"), DlgType::Warning,
                              mbOK, this);
    return false;
}

bool RichTextEditorWindow::findAgain(bool forward)
{
    if (forward)
        m_findOptions |= FindDialogOption::Down;
    else
        m_findOptions &= ~FindDialogOptions(FindDialogOption::Down);
    QTextCursor c = documentView->textCursor();
    if (m_findText.isEmpty() || !findRichText(c, m_findText, toRichSearchOptions(m_findOptions))) {
        QApplication::beep();
        return false;
    }
    documentView->setTextCursor(c);
    documentView->ensureCursorVisible();
    return true;
}

// ---------------------------------------------------------------------------
// Insert File, paste as

void RichTextEditorWindow::insertFileDialog()
{
    if (documentView->isReadOnly())
        return;
    QString path;
    int filterIndex = 1;
    if (hooks().askInsertFile) {
        path = hooks().askInsertFile(this, filterIndex);
    } else {
        QFileDialog dialog(this, QStringLiteral("Inserting File"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList filters = qtFilters(InsertFileFilter);
        dialog.setNameFilters(filters);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
        filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (filterIndex < 1)
            filterIndex = 1;
    }
    if (!path.isEmpty())
        insertFile(path, filterIndex);
}

bool RichTextEditorWindow::insertFile(const QString &path, int filterIndex)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RichItemList items;
    QString error;
    const bool ok = RichFileIo::readForInsert(path, filterIndex, m_document->styleSet(), items, &error);
    if (ok && !items.empty()) {
        QTextCursor c = documentView->textCursor();
        m_document->insertItems(c, items);
        documentView->setTextCursor(c);
    }
    QApplication::restoreOverrideCursor();
    if (!ok)
        showMessageBox(QStringLiteral("Error reading file"), QStringLiteral("Error"), DlgType::Error, mbOK,
                                  this);
    return ok;
}

void RichTextEditorWindow::showPasteAsMenu()
{
    // At the window's left plus the docked panel, below the window's top.
    const QPoint at = mapToGlobal(QPoint(50, 120));
    pasteAsMenu->popup(at);
}

// ---------------------------------------------------------------------------
// Context menus

int RichTextEditorWindow::caretItemStyle() const
{
    const QTextCursor c = documentView->textCursor();
    QTextCursor probe = c;
    if (!probe.atBlockEnd())
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = probe.hasSelection() ? probe.charFormat() : c.charFormat();
    if (f.isImageFormat()) {
        const QString tag = f.stringProperty(RichDocument::TagProperty);
        return tag.isEmpty() && !f.isAnchor() ? RichItemStyle::Picture : RichItemStyle::HotPicture;
    }
    if (c.block().blockFormat().boolProperty(RichDocument::BreakLineProperty))
        return RichItemStyle::BreakLine;
    if (c.currentTable())
        return RichItemStyle::Table;
    return f.hasProperty(RichDocument::TextStyleProperty) ? f.intProperty(RichDocument::TextStyleProperty) : 0;
}

bool RichTextEditorWindow::caretInTable() const
{
    return documentView->textCursor().currentTable() != nullptr;
}

int RichTextEditorWindow::contextMenuFor() const
{
    if (documentView->isReadOnly())
        return 0;
    const int style = caretItemStyle();
    if (style == RichItemStyle::Picture || style == RichItemStyle::HotPicture || style == TextStyleRole::Link)
        return 1;
    if (caretInTable() && hooks().tableMenu)
        return 2;
    return 1;
}

void RichTextEditorWindow::updateContextMenu()
{
    const int style = caretItemStyle();
    const bool inCell = caretInTable();
    pageBreakAction->setEnabled(!inCell);
    horizontalLineAction->setEnabled(!inCell);
    editorSettingsAction->setEnabled(true);
    bool props = false;
    if (style == RichItemStyle::Picture || style == RichItemStyle::HotPicture)
        props = bool(hooks().editPicture);
    else if (style == TextStyleRole::Link)
        props = bool(hooks().editLink);
    else if (inCell)
        props = bool(hooks().editTable);
    editPropertiesAction->setEnabled(props);
}

void RichTextEditorWindow::showContextMenu(const QPoint &pos)
{
    const QPoint global = documentView->viewport()->mapToGlobal(pos);
    switch (contextMenuFor()) {
    case 0:
        return;
    case 2:
        hooks().tableMenu(this, global);
        return;
    default:
        contextMenu->popup(global);
        return;
    }
}

void RichTextEditorWindow::editItemProperties()
{
    const int style = caretItemStyle();
    if (style == TextStyleRole::Link) {
        if (hooks().editLink)
            hooks().editLink(this);
    } else if (style == RichItemStyle::Picture || style == RichItemStyle::HotPicture) {
        if (hooks().editPicture)
            hooks().editPicture(this);
    } else if (caretInTable()) {
        if (hooks().editTable)
            hooks().editTable(this);
    }
}

// ---------------------------------------------------------------------------
// Editor settings

bool RichTextEditorWindow::EditorSettings()
{
    RichEditorSettingsDialog dialog(tabColor, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    tabColor = dialog.tabColor();
    saveStyleSets();
    sendToMain(ccRefreshMenus);
    QApplication::processEvents();
    return true;
}

// ---------------------------------------------------------------------------
// Keys

bool RichTextEditorWindow::handleDocumentKey(QKeyEvent *key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::ControlModifier) {
        if (!documentView->isReadOnly())
            insertPageBreak();
        return true;
    }
    if (enter && mods == Qt::ShiftModifier) {
        appendWordAtCaret();
        return true;
    }
    if (key->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        findAgain(mods == Qt::NoModifier);
        return true;
    }
    if (documentView->isReadOnly())
        return false;
    // In a list item, Enter starts the next item (on an empty item it ends
    // the list) and typed text goes after the marker as the item's text,
    // never into the marker itself. After a page's heading it starts a
    // normal paragraph, which a saved page holds outside the heading; in a
    // page's preformatted text it starts a line of that text.
    if (enter && mods == Qt::NoModifier) {
        QTextCursor c = documentView->textCursor();
        if (!document().splitListItem(c) && !document().splitKeptHeading(c) && !document().splitKeptParagraph(c)
            && !document().splitPreformattedLine(c))
            return false;
        documentView->setTextCursor(c);
        documentView->setCurrentCharFormat(c.charFormat());
        documentView->ensureCursorVisible();
        return true;
    }
    // Backspace and Delete take list markers whole, and the line of a page's
    // empty element whole: what the window shows is what a saved page holds.
    if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) && mods == Qt::NoModifier) {
        QTextCursor c = documentView->textCursor();
        if (!document().deleteInList(c, key->key() == Qt::Key_Backspace)
            && !document().joinEmptyElement(c, key->key() == Qt::Key_Backspace))
            return false;
        documentView->setTextCursor(c);
        documentView->setCurrentCharFormat(c.charFormat());
        documentView->ensureCursorVisible();
        return true;
    }
    const QString text = key->text();
    if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'))
        && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QTextCursor c = documentView->textCursor();
        if (document().prepareTyping(c)) {
            documentView->setTextCursor(c);
            documentView->setCurrentCharFormat(c.charFormat());
        }
    }
    return false;
}

bool RichTextEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == documentView) {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(event);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            if (k->key() == Qt::Key_F3 || (enter && (k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            if (handleDocumentKey(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

} // namespace zorvo
