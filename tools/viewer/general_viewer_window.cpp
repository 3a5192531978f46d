/*
 * Shows the item selected in a document tree, or a given address, in one of several stacked panes.
 * openFile picks the tree and index, showCurrentItem copies the record into m_current and chooses
 * the pane by address or extension, and nextItem and previousItem move the index until an item was
 * shown. Later actions such as Enter, Edit and relative links work from m_current, not from the
 * tree. m_lastShown and its generation prevent showing the same item twice, so code that replaces
 * the page sets m_lastShown to null. installGeneralViewer has to supply the tree provider before
 * openFile can show anything.
 */
#include "tools/viewer/general_viewer_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "platform/picture_reader.h"
#include "tools/viewer/viewer_code_pane.h"
#include "platform/dialog_service.h"
#include "platform/web_view.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "platform/bgr_color.h"
#include "platform/text_document.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/files/native_format.h"
#include "richtext/files/plain_text_format.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "shell/child/child_factory.h"
#include "shell/data/shared_services.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/data/item_kinds.h"
#include "shell/tree/document_tree_view.h"
#include "tools/viewer/graphic_viewer_window.h"


namespace zorvo {

namespace {

constexpr int ViewerChildType = 1004;
// Code and text files larger than this are not previewed.
constexpr qint64 MaxPreviewSize = 64LL * 1024 * 1024;

// One provider serves all viewer windows. As a static inside a function it is built at first use,
// so it can be set without regard to the order in which other statics are built. It starts empty,
// which followedTree() answers with null.
GeneralViewerWindow::TreeProvider &treeProvider()
{
    static GeneralViewerWindow::TreeProvider provider;
    return provider;
}

GeneralViewerWindow::PrintHandler &printHandler()
{
    static GeneralViewerWindow::PrintHandler handler;
    return handler;
}

// Office documents have no view inside the browser here; the desktop's
// program shows them.
bool isOfficeExtension(const QString &ext)
{
    // Extensions are compared without their dot. showCurrentItem asks this only for extensions in
    // the web browser category.
    static const QStringList office = {"doc", "docx", "xls", "xlsx", "ppt", "vsd", "mpp"};
    return office.contains(ext, Qt::CaseInsensitive);
}

} // namespace

QUrl GeneralViewerWindow::browserUrl(const QString &address)
{
    if (isUrl(address))
        return QUrl(address);
    // A file followed by "#" and a place in it (a link to another page's
    // anchor), unless the file's own name holds the "#".
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    // For "/docs/a.html#part2" the "#" is at 12, so the file is "/docs/a.html" and the fragment
    // "part2". Without the split, fromLocalFile would take the "#" as part of the file name. Only
    // the first "#" is tried, and if the part before it is no existing file, the whole address is
    // taken as a path.
    if (hash > 0 && !QFileInfo::exists(address) && QFileInfo::exists(address.left(hash))) {
        QUrl url = QUrl::fromLocalFile(address.left(hash));
        url.setFragment(address.mid(hash + 1));
        return url;
    }
    return QUrl::fromLocalFile(address);
}

// ---------------------------------------------------------------------------

PresentationHelpWindow::PresentationHelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Presentation Help"));
    setFixedSize(258, 96);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    helpText = new QPlainTextEdit(this);
    helpText->setReadOnly(true);
    helpText->setPlainText(QStringLiteral("Next = Right Mouse Button\nBack = Middle Mouse Button\nLeave = Escape"));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    helpText->setFont(f);
    QPalette p = helpText->palette();
    p.setColor(QPalette::Base, bgrToQColor(clInfoBk));
    helpText->setPalette(p);
    layout->addWidget(helpText);
    // Keys arrive at whichever of the two has the focus, usually the text, so both are filtered. A
    // widget may filter itself; eventFilter then sees the key before keyPressEvent does.
    helpText->installEventFilter(this);
    installEventFilter(this);
}

QPoint PresentationHelpWindow::placeFor(const QRect &viewer, const QSize &frameSize, const QRect &available)
{
    // The right edges meet inside the viewer: QRect::right() is left + width - 1, hence the + 1. A
    // viewer from x = 100 with width 640 and a frame 260 wide gives 100 + 640 - 260 = 480.
    QPoint at(viewer.right() + 1 - frameSize.width(), viewer.top());
    if (!available.isValid())
        return at;
    // Keeps the whole frame on the screen's free area. If the frame is wider than that area, the
    // upper limit would fall below the lower one, which qBound does not allow; qMax then makes
    // both the left edge, so the start of the window stays visible. The next line does the same
    // for the height.
    at.setX(qBound(available.left(), at.x(), qMax(available.left(), available.right() + 1 - frameSize.width())));
    at.setY(qBound(available.top(), at.y(), qMax(available.top(), available.bottom() + 1 - frameSize.height())));
    return at;
}

void PresentationHelpWindow::showBeside(const QWidget *viewer)
{
    // The window manager's frame is known once the window was shown; before
    // that a title bar of the style's height is reckoned with.
    QSize frame = frameGeometry().size();
    // A frame no larger than the window itself means that the window manager's border is not known
    // yet. The guess for the 258 x 96 window is 260 wide, and with a style title bar of 24 it is
    // 96 + 24 + 6 = 126 high.
    if (!testAttribute(Qt::WA_WState_Created) || frame == size())
        frame = size() + QSize(2, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6);
    // With no screen at all an invalid rectangle is passed on, and placeFor then leaves the
    // position unclamped.
    const QScreen *screen = viewer->screen() ? viewer->screen() : QGuiApplication::primaryScreen();
    const QRect viewerOnScreen(viewer->mapToGlobal(QPoint(0, 0)), viewer->size());
    move(placeFor(viewerOnScreen, frame, screen ? screen->availableGeometry() : QRect()));
    show();
}

bool PresentationHelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    // F1 here hides this window; the main window's F1 must not take it.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1) {
            // Qt sends ShortcutOverride ahead of a key that might be a shortcut. Accepting it
            // makes the key come as an ordinary KeyPress, and that second event does the hiding;
            // acting on both would handle one key stroke twice.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                hide();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PresentationHelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

void GeneralViewerWindow::setTreeProvider(TreeProvider provider)
{
    treeProvider() = std::move(provider);
}

void GeneralViewerWindow::setPrintHandler(PrintHandler handler)
{
    printHandler() = std::move(handler);
}

GeneralViewerWindow::GeneralViewerWindow(const QString &settingsFile, QWidget *parent)
    : ChildWindow(parent)
    , m_settingsFile(settingsFile)
    , m_richDoc(std::make_unique<RichDocument>())
{
    tabColor = 255;
    kind = ItemKind::GeneralViewer;
    setWindowTitle(QStringLiteral("General Viewer  "));

    auto *central = new QWidget;
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The side panel's background is painted in the followed tree's list colour by openFile, which
    // is why it fills its own background.
    leftPanel = new QWidget(central);
    leftPanel->setObjectName(QStringLiteral("viewerBorder"));
    leftPanel->setAutoFillBackground(true);
    auto *border = new QVBoxLayout(leftPanel);
    border->setContentsMargins(2, 4, 2, 4);
    previousButton = new QToolButton(leftPanel);
    previousButton->setArrowType(Qt::UpArrow);
    previousButton->setToolTip(QStringLiteral("Previous"));
    nextButton = new QToolButton(leftPanel);
    nextButton->setArrowType(Qt::DownArrow);
    nextButton->setToolTip(QStringLiteral("Next"));
    helpButton = new QToolButton(leftPanel);
    helpButton->setText(QString());
    helpButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    helpButton->setToolTip(QStringLiteral("Presentation Help (F1)"));
    editButton = new QPushButton(QStringLiteral("Edit"), leftPanel);
    enterButton = new QPushButton(QStringLiteral("ENTER"), leftPanel);
    // ENTER is shown only by the program page and Normal only after a followed link;
    // showCurrentItem hides both again before it shows an item.
    enterButton->hide();
    normalButton = new QPushButton(QStringLiteral("Normal"), leftPanel);
    normalButton->hide();
    for (QWidget *b : {static_cast<QWidget *>(previousButton), static_cast<QWidget *>(nextButton),
                       static_cast<QWidget *>(helpButton), static_cast<QWidget *>(editButton),
                       static_cast<QWidget *>(enterButton), static_cast<QWidget *>(normalButton)})
        border->addWidget(b);
    border->addStretch(1);
    row->addWidget(leftPanel);

    panes = new QStackedWidget(central);
    row->addWidget(panes, 1);

    richView = new RichTextView(m_richDoc.get(), panes);
    richView->setReadOnly(true);
    richView->setCellGridShown(false);
    // Set after setReadOnly, because on a Qt text view that call puts in interaction flags of its
    // own. Links must stay reachable by mouse for the click handling in eventFilter.
    richView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                      | Qt::LinksAccessibleByMouse);
    panes->addWidget(richView);

    codeView = new QsciScintilla(panes);
    codeView->setReadOnly(true);
    // Turns the editor's own menu off in favour of the signal that opens the pop-up built below.
    codeView->setContextMenuPolicy(Qt::CustomContextMenu);
    panes->addWidget(codeView);

    // The web pane is made when a page is first shown: most items are not
    // web pages, and the engine is large.

    pictureView = new PictureView(panes);
    // The picture needs the keyboard focus, or the Left and Right keys would not reach it and the
    // event filter would not see them.
    pictureView->setFocusPolicy(Qt::StrongFocus);
    panes->addWidget(pictureView);
    panes->setCurrentWidget(richView);

    setWidget(central);
    resize(640, 520);

    // Keys and the middle button work wherever the viewer shows something.
    for (QObject *o : {static_cast<QObject *>(richView), static_cast<QObject *>(richView->viewport()),
                       static_cast<QObject *>(pictureView), static_cast<QObject *>(leftPanel),
                       static_cast<QObject *>(central), static_cast<QObject *>(codeView),
                       static_cast<QObject *>(previousButton),
                       static_cast<QObject *>(nextButton), static_cast<QObject *>(helpButton),
                       static_cast<QObject *>(editButton), static_cast<QObject *>(enterButton),
                       static_cast<QObject *>(normalButton)})
        o->installEventFilter(this);

    connect(previousButton, &QToolButton::clicked, this, &GeneralViewerWindow::previousItem);
    connect(nextButton, &QToolButton::clicked, this, &GeneralViewerWindow::nextItem);
    connect(helpButton, &QToolButton::clicked, this, &GeneralViewerWindow::toggleHelp);
    connect(editButton, &QPushButton::clicked, this, &GeneralViewerWindow::editItem);
    connect(enterButton, &QPushButton::clicked, this, &GeneralViewerWindow::enterItem);
    connect(normalButton, &QPushButton::clicked, this, &GeneralViewerWindow::returnToItem);


    // The code pane's pop-up menu.
    auto *popup = new QMenu(this);
    QAction *copy = popup->addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    QAction *selectAll = popup->addAction(QStringLiteral("Select All"));
    selectAll->setShortcut(QKeySequence::SelectAll);
    // The actions belong to the window, not to the code pane, so they check that code is what the
    // viewer shows before they touch the pane.
    connect(copy, &QAction::triggered, this, [this] {
        if (m_codePaneShowing)
            codeView->copy();
    });
    connect(selectAll, &QAction::triggered, this, [this] {
        if (m_codePaneShowing)
            codeView->selectAll(true);
    });
    // The position comes in the pane's coordinates, while a menu opens at screen coordinates.
    connect(codeView, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &p) { popup->popup(codeView->mapToGlobal(p)); });

    m_wait = new ProgramWaitDialog(this);

    // The extension lists, with the fixed extensions, written back at once.
    IniFile ini(m_settingsFile);
    StyleSets sets;
    sets.load(ini);
    // The readers for rich files and setRichLook start from this style set, so it has to be in the
    // document before any page is shown.
    m_richDoc->setStyleSet(sets.set(1));
    m_lists.load(ini);
    ini.updateFile();

    childType = ViewerChildType;
    // Sent last, when the panes, the extension lists and childType are in place, since whoever
    // handles the message may already look at the finished window.
    sendToMain(ccChildCreated);
}

// Members are destroyed before the base class deletes the child widgets, so m_richDoc would be
// gone while the view still pointed to it. Deleting the view here turns that order round, and Qt
// takes it off its parent's child list, so it is not deleted twice.
GeneralViewerWindow::~GeneralViewerWindow()
{
    // The pane refers to the document: it goes first.
    delete richView;
    richView = nullptr;
}

// Asks the provider anew at each call and keeps no pointer, so the callers must cope with null and
// with a tree that changed since the last step.
TreeFileRoot *GeneralViewerWindow::followedTree() const
{
    return treeProvider() ? treeProvider()(m_history) : nullptr;
}

void GeneralViewerWindow::openFile(const QString &argument)
{
    // The argument is a switch, not a path: "hist" follows the history tree, anything else the
    // other one. The choice is remembered, so nextItem and previousItem stay in the same tree.
    m_history = argument == QStringLiteral("hist");
    TreeFileRoot *tree = followedTree();
    if (!tree)
        return;
    QPalette p = leftPanel->palette();
    p.setColor(QPalette::Window, bgrToQColor(tree->listColor()));
    leftPanel->setPalette(p);
    TreeNode *n = tree->selectedNode();
    // Without a selection, or when the node has no index, the root at 0 is taken.
    m_index = n ? qMax(0, tree->absoluteIndex(n)) : 0;
    showCurrentItem();
}

// Returns true when the item was shown and false when there is nothing new to stop at: no tree or
// record, the item already shown, a missing file, or an extension of no category. nextItem and
// previousItem rely on this to go on to the next item. A missing file still puts up its message
// page before false is returned.
bool GeneralViewerWindow::showCurrentItem()
{
    TreeFileRoot *tree = followedTree();
    if (!tree)
        return false;
    TreeItemRecord *record = tree->nodeDataByIndex(m_index);
    if (!record)
        return false;
    // The address of a record alone does not prove that it is the same item: once nodes were
    // removed, a new record may lie at an old address. Only an equal address with an equal
    // generation counts as already shown.
    const quint64 generation = tree->tree().removalGeneration();
    if (record == m_lastShown && generation == m_lastShownGeneration)
        return false;
    // A copy, so that Enter, Edit and links still work when the node is later removed from the
    // tree.
    m_current = *record;
    m_lastShown = record;
    m_lastShownGeneration = generation;
    setWindowTitle(QStringLiteral("General Viewer  ") + m_current.TG);
    setFileName(QString());
    m_codePaneShowing = false;
    enterButton->hide();
    normalButton->hide();

    const QString target = m_current.TG;
    // Addresses are sorted out before the file test, which would report them as missing files.
    if (isUrl(target)) {
        showInBrowser(target);
        return true;
    }
    const QFileInfo fi(target);
    if (target.isEmpty() || !fi.exists()) {
        showMessagePage(QStringLiteral("File not found:\n\n") + target);
        return false;
    }
    const QString ext = fi.suffix().toLower();
    switch (m_lists.categoryOf(ext)) {
    case ViewerExtensionLists::RichView:
        showRichFile(target, ext);
        break;
    case ViewerExtensionLists::CodeEdit:
        showCode(target, ext);
        break;
    case ViewerExtensionLists::WebBrowser:
        if (isOfficeExtension(ext)) {
            // The message page that follows clears m_lastShown, so showing this item again also
            // opens the desktop's program again.
            ProcessRunner::openWithAssociatedProgram(target);
            showMessagePage(QStringLiteral("Opened in external application"));
        } else {
            showInBrowser(target);
        }
        break;
    case ViewerExtensionLists::Diagram:
        showMessagePage(QStringLiteral("Diagram not yet implemented"));
        break;
    case ViewerExtensionLists::Graphics:
        showPicture(target);
        break;
    case ViewerExtensionLists::Video:
        showMessagePage(QStringLiteral("Video not yet implemented"));
        break;
    case ViewerExtensionLists::Audio:
        showMessagePage(QStringLiteral("Audio not yet implemented"));
        break;
    case ViewerExtensionLists::Ole:
        showMessagePage(QStringLiteral("OLE not yet implemented"));
        break;
    case ViewerExtensionLists::Execute:
        showProgramPage();
        break;
    case ViewerExtensionLists::None:
        return false;
    }
    return true;
}

void GeneralViewerWindow::nextItem()
{
    TreeFileRoot *tree = followedTree();
    if (!tree)
        return;
    // The count includes the root, so count - 1 tries visit each other item at most once and the
    // loop ends even if nothing can be shown. With 5 entries the index goes 3, 4, 1, 2. A tree
    // with only its root gives no try at all.
    const int count = tree->tree().count();
    for (int tries = 0; tries < count - 1; ++tries) {
        ++m_index;
        if (m_index >= count)
            m_index = 1; // the root is not an item to show
        if (showCurrentItem())
            break;
    }
    if (enterButton->isVisible())
        enterButton->setFocus();
}

void GeneralViewerWindow::previousItem()
{
    TreeFileRoot *tree = followedTree();
    if (!tree)
        return;
    const int count = tree->tree().count();
    for (int tries = 0; tries < count - 1; ++tries) {
        // Both the root (0) and the first item (1) wrap to the end: with 5 entries, 1 leads to 4,
        // and 4 leads to 3.
        if (m_index < 2)
            m_index = count - 1;
        else
            --m_index;
        if (showCurrentItem())
            break;
    }
}

// ---------------------------------------------------------------------------
// Panes

GeneralViewerWindow::Pane GeneralViewerWindow::visiblePane() const
{
    // The browser pane is null until it is first needed and so matches nothing before that. A
    // notice label standing in for the web view also counts as the browser pane.
    QWidget *w = panes->currentWidget();
    if (w == richView)
        return Pane::RichText;
    if (w == codeView)
        return Pane::Code;
    if (w == browserView)
        return Pane::Browser;
    if (w == pictureView)
        return Pane::Picture;
    return Pane::None;
}

// Brings a pane to the front, making the web pane if needed. For rich text it also puts back the
// normal colours, which a message page may have changed; callers therefore call it before they
// read styles or fill the document.
void GeneralViewerWindow::showPane(Pane pane)
{
    QWidget *w = richView;
    switch (pane) {
    case Pane::Code: w = codeView; break;
    case Pane::Browser: w = ensureBrowserView(); break;
    case Pane::Picture: w = pictureView; break;
    default: break;
    }
    panes->setCurrentWidget(w);
    if (pane == Pane::RichText)
        setRichLook(false);
}

QWidget *GeneralViewerWindow::ensureBrowserView()
{
    // The first result is kept, a failed one too: if no web view can be made, the notice takes its
    // place and no second attempt follows. Code that needs a real page tests with qobject_cast.
    if (browserView)
        return browserView;
    browserView = WebView::create(panes, WebEngineModule::Plugins | WebEngineModule::PdfViewer);
    if (!browserView) {
        auto *notice = new QLabel(QStringLiteral("Web pages cannot be shown in this version.\n") + WebView::loadError(),
                                  panes);
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        browserView = notice;
    }
    // The constructor installs the filter on the other panes, but this one did not exist then.
    browserView->installEventFilter(this);
    panes->addWidget(browserView);
    return browserView;
}

// Switches the one shared document between the two looks: message pages have white text on green,
// other pages the info background. It works on a copy of the style set and stores it back as a
// whole.
void GeneralViewerWindow::setRichLook(bool messagePage)
{
    StyleSet set = m_richDoc->styleSet();
    // Style 2 is used for the message lines and for the values on the program page. Outside
    // message pages it takes the colour of style 1, since white would hardly show on the light
    // page.
    if (set.textStyles.size() > 2)
        set.textStyles[2].font.color = messagePage ? clWhite : set.textStyles[1].font.color;
    set.backgroundColor = messagePage ? clMoneyGreen : clInfoBk;
    m_richDoc->setStyleSet(set);
    const QColor page = bgrToQColor(set.backgroundColor);
    QPalette p = richView->viewport()->palette();
    p.setColor(QPalette::Base, page);
    richView->viewport()->setPalette(p);
    richView->setPalette(p);
    // The view paints the page itself, over the palette.
    richView->setPageColor(page);
}

QString GeneralViewerWindow::richText() const
{
    return m_richDoc->textDocument()->toPlainText();
}

void GeneralViewerWindow::showRichFile(const QString &path, const QString &ext)
{
    // Comes first because it restores the normal look, and the readers below are given the
    // document's current style set. After a message page they would otherwise work with its white
    // text.
    showPane(Pane::RichText);
    m_richDoc->clear();
    QByteArray bytes;
    QString error;
    if (!RichFileIo::readBounded(path, bytes, &error)) {
        showMessagePage(error);
        return;
    }
    RichItemList items;
    if (ext == QStringLiteral("rvf")) {
        NativeRichFormat::ReadResult r = NativeRichFormat::read(bytes, m_richDoc->styleSet(), RichFileIo::defaultPicture());
        items = r.items;
        if (r.status != NativeRichFormat::Status::Ok)
            error = r.error;
    } else if (ext == QStringLiteral("rtf")) {
        RtfReader::Result r = RtfReader::read(bytes, m_richDoc->styleSet(), path);
        items = r.items;
        // A damaged file does not stop here: what could be read is kept, and the error is used
        // further down only if no items came out.
        if (!r.ok || r.damaged)
            error = r.error.isEmpty() ? QStringLiteral("Damaged RTF file: ") + path : r.error;
    } else {
        items = PlainTextFormat::read(decodeDocumentString(std::move(bytes)), 0, 1);
    }
    // A partly read file is shown without its error. An empty file without an error gives an empty
    // page, not a message.
    if (items.empty() && !error.isEmpty()) {
        showMessagePage(error);
        return;
    }
    m_richDoc->setItems(items);
    richView->moveCursor(QTextCursor::Start);
    richView->setFocus();
}

void GeneralViewerWindow::showCode(const QString &path, const QString &ext)
{
    const QFileInfo fi(path);
    // Tested before opening, so a huge file costs nothing. The read below has the same limit,
    // which holds even if the file grows in between.
    if (fi.size() > MaxPreviewSize) {
        showMessagePage(QStringLiteral("File too large to show:\n\n") + path);
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        showMessagePage(QStringLiteral("Cannot read:\n\n") + path);
        return;
    }
    // Read in the code page the editors read it in.
    const QString text = decodeDocumentString(f.read(MaxPreviewSize));
    // Set only now that the file is open: on the error pages the pop-up's Copy and Select All must
    // do nothing.
    m_codePaneShowing = true;
    showPane(Pane::Code);
    highlightViewerCode(codeView, ext);
    // Scintilla takes no changes to a read-only document, so the lock is lifted while the text
    // goes in and put back afterwards.
    codeView->setReadOnly(false);
    if (ext == QStringLiteral("jal")) {
        QStringList lines = splitLines(text);
        compressJalMacros(lines);
        codeView->setText(lines.join(QLatin1Char('\n')));
    } else {
        codeView->setText(text);
    }
    codeView->setReadOnly(true);
    codeView->setMarginType(0, QsciScintilla::NumberMargin);
    codeView->setMarginLineNumbers(0, true);
    // The margin is as wide as this text, room for line numbers up to 999999.
    codeView->setMarginWidth(0, QStringLiteral("000000"));
    codeView->setCursorPosition(0, 0);
}

void GeneralViewerWindow::showPicture(const QString &path)
{
    PictureReader reader(path);
    // The picture is turned as its file says, unlike the thumbnails, which are read as stored.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // The pane changes only after a successful read, so a failure does not bring the previous
    // picture to the front.
    if (image.isNull()) {
        showMessagePage(QStringLiteral("Cannot load the picture:\n\n") + path);
        return;
    }
    showPane(Pane::Picture);
    pictureView->setPicture(image);
    pictureView->setFocus();
}

void GeneralViewerWindow::showInBrowser(const QString &address)
{
    m_browserAddress = address;
    showPane(Pane::Browser);
    // When the notice label stands in for the web view the cast gives null; the address is
    // remembered but nothing is loaded.
    if (auto *web = qobject_cast<WebView *>(browserView))
        web->load(browserUrl(address));
}

void GeneralViewerWindow::showAddress(const QString &address)
{
    // Starts from an empty record, so that parameters, folder or kind of the item shown before
    // cannot be used with this address. m_index is left alone, and stepping goes on from the old
    // place in the tree.
    m_current = TreeItemRecord();
    m_current.TG = address;
    m_lastShown = nullptr;
    setWindowTitle(QStringLiteral("General Viewer  ") + address);
    showInBrowser(address);
}

void GeneralViewerWindow::showMessagePage(const QString &text)
{
    // Switches the stack directly, because showPane would first put on the normal look that
    // setRichLook(true) replaces at once.
    panes->setCurrentWidget(richView);
    m_richDoc->clear();
    setRichLook(true);
    RichItemList items;
    // An empty first line sets the message off from the top edge; each line of the text then
    // becomes a paragraph of its own.
    items.push_back(RichItem::textItem(QString(), 0, true));
    for (const QString &line : text.split(QLatin1Char('\n')))
        items.push_back(RichItem::textItem(line, 2, true));
    m_richDoc->setItems(items);
    // Nothing of the item itself is on screen, so asking for it again has to try again, for
    // example when a missing file has appeared.
    m_lastShown = nullptr;
}

void GeneralViewerWindow::showProgramPage()
{
    // Also restores the normal look; the values below use style 2, which would be white after a
    // message page.
    showPane(Pane::RichText);
    m_richDoc->clear();
    RichItemList items;
    items.push_back(RichItem::textItem(QStringLiteral("executable program, doubleclick or ENTER, to launch it"), 0, true));
    items.push_back(RichItem::textItem(QStringLiteral("  ") + m_current.TG, 2));
    items.push_back(RichItem::textItem(QString(), 0, true));
    items.push_back(RichItem::textItem(QStringLiteral("Parameters:"), 0, true));
    items.push_back(RichItem::textItem(QStringLiteral("  ") + m_current.EP, 2));
    items.push_back(RichItem::textItem(QString(), 0, true));
    items.push_back(RichItem::textItem(QStringLiteral("Default Directory:"), 0, true));
    items.push_back(RichItem::textItem(QStringLiteral("  ") + m_current.DD, 2));
    m_richDoc->setItems(items);
    // Besides offering the button, its visibility tells startsProgram() that a double click may
    // launch the target.
    enterButton->show();
    enterButton->setFocus();
}

// ---------------------------------------------------------------------------
// Actions

bool GeneralViewerWindow::startsProgram() const
{
    // Two grounds are enough on their own: the program page is up, or the item's own kind is a
    // program even though its extension belongs to another category.
    return enterButton->isVisible() || m_current.defaultKind() == ItemKind::Executable;
}

// Starts the current item, or hands it to the desktop, and then moves on to the next one. A target
// that no longer exists is ignored without a message.
void GeneralViewerWindow::enterItem()
{
    const QString target = m_current.TG;
    const QFileInfo fi(target);
    if (target.isEmpty() || !fi.exists())
        return;
    m_runError.clear();
    const QString ext = fi.suffix().toLower();
    QString program;
    // Split into arguments here, with quotes grouping words, and not passed through a shell: -a "b
    // c" gives the two arguments -a and b c.
    QStringList args = QProcess::splitCommand(m_current.EP);
    // Folders usually carry the executable bit too, so the test for a plain file is needed to send
    // them to the desktop instead.
    if (fi.isFile() && fi.isExecutable()) {
        program = fi.absoluteFilePath();
    } else if (ext == QStringLiteral("bat") || ext == QStringLiteral("sh")) {
        // A batch file without the executable bit runs under the shell.
        program = QStringLiteral("/bin/sh");
        // The script has to be the first argument of sh; the item's own parameters follow and
        // reach the script.
        args.prepend(fi.absoluteFilePath());
    } else {
        // Anything else is opened by the desktop's program for it.
        if (!ProcessRunner::openWithAssociatedProgram(target))
            m_runError = QStringLiteral("Couldn't start:\n") + target;
        // The viewer moves on even if the desktop could not open the target; that error is only
        // kept in m_runError, without a dialog.
        nextItem();
        return;
    }
    RunOptions options;
    // The program gets its folder; the viewer's own working folder stays.
    options.workDir = m_current.DD.isEmpty() ? fi.absolutePath() : m_current.DD;
    const RunResult r = m_wait->run(QStringLiteral("Waiting for ") + fi.fileName(), program, args, options);
    // Only a failed start keeps the viewer on this item. How the program ended is not looked at.
    if (!r.started) {
        m_runError = QStringLiteral("Couldn't start:\n") + target + QStringLiteral("\n") + r.errorString;
        DialogService::showMessage(m_runError, this);
        return;
    }
    nextItem();
}

// Goes back from a followed link to the item it was on. The index did not change while links were
// followed, so clearing m_lastShown is enough to have the item shown anew.
void GeneralViewerWindow::returnToItem()
{
    normalButton->hide();
    m_lastShown = nullptr;
    showCurrentItem();
}

void GeneralViewerWindow::editItem()
{
    // The request travels in the window's own fields: the file to open and, for the time of the
    // message, the item's kind in place of the viewer's.
    requestFile = m_current.TG;
    kind = m_current.defaultKind();
    if (!requestFile.isEmpty() && QFileInfo::exists(requestFile)) {
        sendToMain(ccOpenWithOwnKind);
        // Events the message left in the queue run here, while `kind` is still the item's. Only
        // after that does the window become a viewer again, and it does so also when nothing was
        // sent.
        QApplication::processEvents();
    }
    kind = ItemKind::GeneralViewer;
}

void GeneralViewerWindow::toggleHelp()
{
    // Made at first use and then kept; as a child of the viewer it is deleted with it.
    if (!m_help)
        m_help = new PresentationHelpWindow(this);
    if (m_help->isVisible())
        m_help->hide();
    else
        m_help->showBeside(this);
}

// Follows a link from the rich text pane: "#name" moves within the shown document, anything else
// is opened in the browser pane. Internet addresses are taken as they are, and other text that
// isUrl does not accept is treated as a file path.
void GeneralViewerWindow::followLink(const QString &link)
{
    if (link.isEmpty())
        return;
    QString address = link;
    if (!isInternetUrl(link)) {
        if (link.startsWith(QLatin1Char('#'))) {
            const QString name = link.mid(1);
            // Checkpoints sit in the text as objects whose character format carries the name, so
            // the fragments of each block are searched in order and the first match wins. An
            // unknown name does nothing.
            for (QTextBlock b = m_richDoc->textDocument()->begin(); b.isValid(); b = b.next())
                for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    if (f.objectType() == RichDocument::CheckpointObjectType
                        && f.stringProperty(RichDocument::CheckpointNameProperty) == name) {
                        QTextCursor at(m_richDoc->textDocument());
                        at.setPosition(it.fragment().position());
                        richView->setTextCursor(at);
                        richView->ensureCursorVisible();
                        return;
                    }
                }
            return;
        }
        if (!isUrl(link)) {
            // Relative links belong to the shown item's folder.
            const QString folder = QFileInfo(m_current.TG).absolutePath();
            // From an item "/docs/a.rtf" the link "../img/b.html" leads to "/img/b.html"; an
            // absolute path stays as it is. This must come before m_current is replaced below,
            // since the folder is taken from it.
            address = QDir::cleanPath(QDir(folder).absoluteFilePath(link));
        }
    }
    m_current = TreeItemRecord();
    m_current.TG = address;
    m_lastShown = nullptr;
    setWindowTitle(QStringLiteral("General Viewer  ") + address);
    showInBrowser(address);
    // Shown here and not in showAddress, because only a followed link has an item in the tree to
    // return to.
    normalButton->show();
}

void GeneralViewerWindow::printPage()
{
    // An installed handler replaces printing entirely. It is given the browser pane as it stands,
    // which may be the notice label.
    if (printHandler()) {
        printHandler()(browserView);
        return;
    }
    if (auto *web = qobject_cast<WebView *>(browserView)) {
        // Kept as a member, not a local variable, so that the printer still exists if the page
        // goes on printing after this call has returned.
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>();
        web->print(m_printer.get());
    }
}

void GeneralViewerWindow::childCommand(const ChildMessage &message)
{
    // Print messages end here in each case, also with another pane in front or an argument other
    // than 0; they are not passed to the base class.
    if (message.code == ccPrint) {
        // Only a web page is printed; otherwise the request goes nowhere.
        if (visiblePane() == Pane::Browser && message.arg == 0)
            printPage();
        return;
    }
    ChildWindow::childCommand(message);
}

// Sees keys and mouse events of the panes and buttons before they do. True means the event is used
// up; what is not handled goes to the base class filter.
bool GeneralViewerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The view has to exist before a filter is installed, since it is used here for each event;
    // the constructor keeps that order.
    const bool inRich = watched == richView || watched == richView->viewport();
    const bool onPicture = watched == pictureView;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // F1 is the viewer's own, whatever the main window makes of it.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            // The accepted ShortcutOverride turns the key into a normal KeyPress, and only that
            // one toggles the help. Toggling on both would open and close it in one stroke.
            if (event->type() == QEvent::KeyPress)
                toggleHelp();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
        // Copy and Select All belong to the code pane only.
        if ((key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) && watched != codeView) {
            // Taken at both stages: accepting the first keeps a shortcut elsewhere from firing,
            // and swallowing the key press keeps the focused pane from copying or selecting.
            event->accept();
            return true;
        }
        // One stroke can come as a ShortcutOverride and then as a KeyPress. Without this test an
        // arrow key could move two items.
        if (event->type() != QEvent::KeyPress)
            break;
        // The code and web panes are left out, so the arrow keys keep moving the cursor or the
        // page there.
        if (inRich || onPicture) {
            if (key->key() == Qt::Key_Left) {
                previousItem();
                return true;
            }
            if (key->key() == Qt::Key_Right) {
                nextItem();
                return true;
            }
        }
        if (inRich && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_current.defaultKind() == ItemKind::Executable) {
            enterItem();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The code pane keeps its own use of the middle button.
        if (mouse->button() == Qt::MiddleButton && watched != codeView) {
            previousItem();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // anchorAt expects coordinates of the viewport, so a release reported for the view itself
        // will not do.
        if (watched == richView->viewport() && mouse->button() == Qt::LeftButton) {
            const QString link = richView->anchorAt(mouse->position().toPoint());
            if (!link.isEmpty()) {
                // The link is followed once the click is done.
                QMetaObject::invokeMethod(this, [this, link] { followLink(link); }, Qt::QueuedConnection);
            }
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == richView->viewport() && startsProgram()) {
            enterItem();
            return true;
        }
        break;
    default:
        break;
    }
    return ChildWindow::eventFilter(watched, event);
}

void GeneralViewerWindow::closeEvent(QCloseEvent *event)
{
    // The help is a window of its own that stays on top, so it is put away explicitly.
    if (m_help && m_help->isVisible())
        m_help->hide();
    // With the last shown item and its record forgotten, a viewer that is opened again shows its
    // item even if it is the same one.
    m_lastShown = nullptr;
    m_current = TreeItemRecord();
    ChildWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------

void installGeneralViewer(GeneralViewerWindow::TreeProvider trees)
{
    GeneralViewerWindow::setTreeProvider(std::move(trees));
    ChildFactoryRegistry::registerFactory(ItemKind::GeneralViewer, [](QWidget *parent) -> ChildWindow * {
        // settingsPath is not captured but read when a viewer is made, so it may still change
        // after this registration.
        return new GeneralViewerWindow(settingsPath, parent);
    });
    // The relays let the shell pass links and texts to a viewer through the general window type; a
    // window of another type fails the cast and is left alone.
    ShellRelays::viewerShowLink = [](ChildWindow *viewer, const QString &link) {
        if (auto *v = qobject_cast<GeneralViewerWindow *>(viewer))
            v->showAddress(link);
    };
    ShellRelays::viewerShowText = [](ChildWindow *viewer, const QString &text) {
        if (auto *v = qobject_cast<GeneralViewerWindow *>(viewer))
            v->showMessagePage(text);
    };
}

} // namespace zorvo
