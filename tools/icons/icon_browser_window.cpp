/*
 * Shows two icon libraries and the images of one icon on painted canvases, and turns presses,
 * keys, wheel, drags and drops into changes of an IconBrowserModel. The canvases know only pixels:
 * they emit positions, and the window maps these to icons, changes the model and repaints.
 * Selecting runs through selectIcon, which also fills pane 3; drawPane drops the selection, so a
 * caller that keeps it saves the index, draws, then selects. m_activePane decides which library
 * the size buttons and the colour menu act on. finish() saves both libraries and then the
 * settings, and does so once.
 */
#include "tools/icons/icon_browser_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "platform/window_bounds.h"
#include "platform/write_failure_log.h"
#include "shell/color/color_dialog.h"
#include "shell/opening/tool_registry.h"
#include "tools/common/path_favourites_view.h"

namespace zorvo {

namespace {

const char *const IconBrowserSection = "Icon Browser";
// Bounds and splitters before the settings file holds any.
constexpr int IconBrowserDefaultLeft = 100, IconBrowserDefaultTop = 80, IconBrowserDefaultWidth = 960, IconBrowserDefaultHeight = 660;
constexpr int IconBrowserExplorerHeight = 220, IconBrowserColumnWidth = 150, DefaultPane1Height = 300;
constexpr int MinColumnWidth = 50;
// How far the mouse moves before a press becomes a drag.
constexpr int DragDistance = 3;

QString section()
{
    return QString::fromLatin1(IconBrowserSection);
}

} // namespace

// ---------------------------------------------------------------------------

IconPaneCanvas::IconPaneCanvas(int tag, QWidget *parent) : QWidget(parent), m_tag(tag)
{
    setObjectName(QStringLiteral("Image%1").arg(tag));
    setAcceptDrops(tag != IconBrowserModel::Images);
}

QString IconPaneCanvas::mimeType()
{
    return QStringLiteral("application/x-zorvo-icon-pane");
}

void IconPaneCanvas::setPicture(const QImage &picture)
{
    m_picture = picture;
    coverView();
    update();
}

// The canvas is never smaller than the viewport it lies in, so presses, menus and drops below a
// short or blank picture still reach it. The scroll area does not resize its widget by itself
// (setWidgetResizable is false), so this has to run after a new picture and after a resize of the
// viewport.
void IconPaneCanvas::coverView()
{
    const QSize view = parentWidget() ? parentWidget()->size() : QSize();
    resize(m_picture.size().expandedTo(view));
}

void IconPaneCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawImage(0, 0, m_picture);
}

void IconPaneCanvas::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_dragReady = event->button() == Qt::LeftButton;
    // On panes 1 and 2 a left press selects the icon under it before a drag can start. That order
    // matters: the drag carries only the pane number, and the model then takes the icon at that
    // pane's selectedIndex.
    emit pressed(m_pressAt, event->button());
}

void IconPaneCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragReady || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressAt).manhattanLength() < DragDistance)
        return;
    // Cleared before exec, which runs until the drop is over: one press starts at most one drag,
    // and the flag does not depend on a release event that the drag may swallow.
    m_dragReady = false;
    auto *mime = new QMimeData;
    mime->setData(mimeType(), QByteArray::number(m_tag));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void IconPaneCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_dragReady = false;
}

void IconPaneCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
}

// Without acceptance here Qt sends this canvas neither moves nor the drop, so a drag that lacks
// the pane format is turned away at the edge.
void IconPaneCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(mimeType()))
        event->acceptProposedAction();
}

void IconPaneCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(mimeType()))
        event->acceptProposedAction();
}

void IconPaneCanvas::dropEvent(QDropEvent *event)
{
    bool ok = false;
    const int source = event->mimeData()->data(mimeType()).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    emit dropped(source, event->position().toPoint());
}

// ---------------------------------------------------------------------------

IconBrowserWindow::IconBrowserWindow(const QString &settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settingsFile(settingsFile)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        // No window is left to say so: the main window tells at its close.
        for (const QString &failure : finish())
            WriteFailureLog::note(failure.section(QStringLiteral(": "), 0, 0), failure.section(QStringLiteral(": "), 1));
    });
    setObjectName(QStringLiteral("iconBrowserWindow"));
    setWindowTitle(QStringLiteral("Icon Browser"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_treeFile = PathFavouritesTree::fileNameFor(settingsFile, QStringLiteral("_icon_browser.bin"));

    // Left column: folders and files, favourites, the images of one icon.
    explorerModel = new QFileSystemModel(this);
    explorerModel->setRootPath(QStringLiteral("/"));
    explorerModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    explorer = new QTreeView(this);
    explorer->setObjectName(QStringLiteral("Explorer"));
    explorer->setModel(explorerModel);
    explorer->setHeaderHidden(true);
    for (int c = 1; c < explorerModel->columnCount(); ++c)
        explorer->hideColumn(c);

    tree = new PathFavouritesView(m_favourites, this);
    tree->setCurrentPathCaption([this] {
        const QString path = selectedExplorerPath();
        return path.isEmpty() ? QString() : PathFavouritesTree::fileCaption(path);
    });
    connect(tree, &PathFavouritesView::nodeActivated, this, &IconBrowserWindow::openFavourite);

    auto makeBox = [this](const char *name, IconPaneCanvas *&canvasOut, int tag) {
        auto *box = new QScrollArea(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setWidgetResizable(false);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the viewport's width the same however tall the picture
        // grows. The width decides the column count, so a bar that came and went could force a new
        // layout by its own resize.
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        canvasOut = new IconPaneCanvas(tag, box);
        box->setWidget(canvasOut);
        box->viewport()->installEventFilter(this);
        return box;
    };
    scrollBox1 = makeBox("ScrollBox1", image1, 1);
    scrollBox2 = makeBox("ScrollBox2", image2, 2);
    scrollBox3 = makeBox("ScrollBox3", image3, 3);

    leftSplitter = new QSplitter(Qt::Vertical, this);
    leftSplitter->setObjectName(QStringLiteral("Panel_explorer"));
    leftSplitter->addWidget(explorer);
    leftSplitter->addWidget(tree);
    leftSplitter->addWidget(scrollBox3);
    leftSplitter->setMinimumWidth(MinColumnWidth);

    memo1 = new QPlainTextEdit(this);
    memo1->setObjectName(QStringLiteral("infoText"));
    memo1->setFixedWidth(110);
    auto *ownPane = new QWidget(this);
    auto *ownLayout = new QHBoxLayout(ownPane);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    ownLayout->addWidget(scrollBox2, 1);
    ownLayout->addWidget(memo1);

    paneSplitter = new QSplitter(Qt::Vertical, this);
    paneSplitter->addWidget(scrollBox1);
    paneSplitter->addWidget(ownPane);

    columnSplitter = new QSplitter(Qt::Horizontal, this);
    columnSplitter->addWidget(leftSplitter);
    columnSplitter->addWidget(paneSplitter);
    columnSplitter->setStretchFactor(1, 1);

    // Bottom bar.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        // Keeps the keyboard in the size edit of the active pane, so the arrow keys go on steering
        // the icons after a click on a button.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    closeButton = button("sb_close", QStringLiteral("Close"));
    settingsButton = button("sb_setting", QStringLiteral("Settings"));
    smallerButton = button("sb_smaller", QStringLiteral("- smaller"));
    largerButton = button("sb_larger", QStringLiteral("+ larger"));
    rotateLeftButton = button("sb_rotate_left", QStringLiteral("Left rotate"));
    rotateRightButton = button("sb_rotate_right", QStringLiteral("Right rotate"));
    flipButton = button("sb_flip", QStringLiteral("Flip"));
    deleteSelectedButton = button("sb_del_sel", QStringLiteral("Del Sel"));
    deleteAllButton = button("sb_del_all", QStringLiteral("Del All + Close"));
    // These have nothing to do in the icon browser.
    for (QPushButton *b : {settingsButton, rotateLeftButton, rotateRightButton, flipButton, deleteSelectedButton,
                           deleteAllButton})
        b->setEnabled(false);
    sizePanel = new QLabel(QStringLiteral("16"), this);
    sizePanel->setObjectName(QStringLiteral("Panel_size"));
    sizePanel->setFrameShape(QFrame::Panel);
    sizePanel->setFrameShadow(QFrame::Sunken);
    sizePanel->setAlignment(Qt::AlignCenter);
    sizePanel->setMinimumWidth(36);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        // Two of these fields hold the keyboard focus for panes 1 and 2 besides showing the size:
        // eventFilter takes the arrow, paging and Delete keys from them. Typed text has no meaning
        // there.
        e->setReadOnly(true);
        e->setFixedWidth(40);
        e->setAlignment(Qt::AlignCenter);
        return e;
    };
    editDummy1 = edit("Edit_dummy1");
    editDummy2 = edit("edit_dummy2");
    edit1 = edit("Edit1");
    edit1->setFocusPolicy(Qt::NoFocus);
    editDummy1->installEventFilter(this);
    editDummy2->installEventFilter(this);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    for (QWidget *w : std::initializer_list<QWidget *>{closeButton, settingsButton, smallerButton, sizePanel, largerButton,
                                                        editDummy1, editDummy2, edit1, rotateLeftButton,
                                                        rotateRightButton, flipButton, deleteSelectedButton,
                                                        deleteAllButton})
        bar->addWidget(w);
    bar->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(columnSplitter, 1);
    layout->addLayout(bar);

    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(smallerButton, &QPushButton::clicked, this, [this] { changeSize(false); });
    connect(largerButton, &QPushButton::clicked, this, [this] { changeSize(true); });

    auto *paneMenu = new QMenu(this);
    paneMenu->setObjectName(QStringLiteral("paneMenu"));
    backgroundColorAction = paneMenu->addAction(QStringLiteral("BackGrond Color"), this, [this] { chooseBackground(); });
    for (IconPaneCanvas *c : {image1, image2}) {
        // Taken by value into the lambdas, which outlive this loop. image3 is left out, since a
        // press there picks images instead of selecting an icon, and it takes no drops.
        const int pane = c->tag();
        connect(c, &IconPaneCanvas::pressed, this,
                [this, pane](const QPoint &pos, Qt::MouseButton b) { pressPane(pane, pos, b); });
        connect(c, &IconPaneCanvas::dropped, this,
                [this, pane](int source, const QPoint &pos) { dropOnPane(pane, source, pos); });
        connect(c, &IconPaneCanvas::menuRequested, paneMenu, [paneMenu](const QPoint &at) { paneMenu->popup(at); });
    }
    connect(image3, &IconPaneCanvas::pressed, this, &IconBrowserWindow::pressImages);

    // Needs the splitters, scroll boxes and viewports built above. It loads the own library but
    // draws nothing; the drawing waits for the first show, when the viewport has its size.
    readSettings();
    tree->loadFile(m_treeFile);
}

IconBrowserWindow::~IconBrowserWindow()
{
    // The writer registered in the constructor reads the splitters, the tree and m_model, which
    // are all still alive in this body; ~QWidget deletes the children later. After a closeEvent
    // m_finished is set, so finish() returns at once and nothing is saved twice.
    CloseWriters::writeNow(this);
}

void IconBrowserWindow::readSettings()
{
    IniFile ini(m_settingsFile);
    const QString s = section();
    restoreWindowBounds(this, ini, s,
                        QRect(IconBrowserDefaultLeft, IconBrowserDefaultTop, IconBrowserDefaultWidth, IconBrowserDefaultHeight));
    const int explorerHeight = ini.readInteger(s, QStringLiteral("versplit"), IconBrowserExplorerHeight);
    const int columnWidth = readIntegerInRange(ini, s, QStringLiteral("horsplit"), IconBrowserColumnWidth, MinColumnWidth);
    const int pane1Height = ini.readInteger(s, QStringLiteral("horsplit2"), DefaultPane1Height);
    // 40 pixels are taken off for the button bar and the rest is shared out: a window 660 high
    // leaves 620, the explorer's default 220 leaves 400, and favourites and pane 3 get 200 each.
    // The lower bounds keep a stored height larger than the window from giving zero or negative
    // sizes.
    const int height = std::max(100, this->height() - 40);
    leftSplitter->setSizes({explorerHeight, std::max(20, (height - explorerHeight) / 2),
                            std::max(20, (height - explorerHeight) / 2)});
    columnSplitter->setSizes({columnWidth, std::max(50, width() - columnWidth)});
    paneSplitter->setSizes({pane1Height, std::max(20, height - pane1Height)});
    m_model.library(1).backgroundColor = ini.readInteger(s, QStringLiteral("bg_color1"), clWhite);
    m_model.library(2).backgroundColor = ini.readInteger(s, QStringLiteral("bg_color2"), clInfoBk);
    scrollBox1->setStyleSheet({});
    for (int pane : {1, 2}) {
        QPalette pal = scrollBox(pane)->viewport()->palette();
        pal.setColor(QPalette::Window, bgrToQColor(m_model.library(pane).backgroundColor));
        scrollBox(pane)->viewport()->setPalette(pal);
        scrollBox(pane)->viewport()->setAutoFillBackground(true);
    }
    const QString own = ini.readString(s, QStringLiteral("myIconLib"), {});
    if (!own.isEmpty() && QFileInfo(own).isFile()) {
        m_model.library(2).loadFromFile(own);
        // A load that did not take over the name is read as a failure. The path is remembered for
        // two uses: writeSettings stores it again, so the setting survives, and askLibraryName
        // refuses to write a new library over that file.
        if (m_model.library(2).fileName != own) {
            m_unreadableOwnLibrary = own;
            DialogService::messageDlg(QStringLiteral("The icon library ") + own
                                          + QStringLiteral(" cannot be read: it is damaged or no icon library. "
                                                           "It is left as it is."),
                                      DlgType::Error, mbOK, this);
        }
    }
}

void IconBrowserWindow::writeSettings()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    const QString s = section();
    // Bounds and splitters only from the normal window state, so that a
    // maximised close keeps the ones to come back to.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        storeWindowBounds(this, ini, s);
        ini.writeInteger(s, QStringLiteral("versplit"), leftSplitter->sizes().value(0));
        ini.writeInteger(s, QStringLiteral("horsplit"), columnSplitter->sizes().value(0));
        ini.writeInteger(s, QStringLiteral("horsplit2"), paneSplitter->sizes().value(0));
        ini.writeInteger(s, QStringLiteral("bg_color1"), m_model.library(1).backgroundColor);
        ini.writeInteger(s, QStringLiteral("bg_color2"), m_model.library(2).backgroundColor);
        const QString own = m_model.library(2).fileName;
        ini.writeString(s, QStringLiteral("myIconLib"), own.isEmpty() ? m_unreadableOwnLibrary : own);
        ini.writeString(s, QStringLiteral("path"), selectedExplorerPath());
    }
    ini.updateFile();
}

QString IconBrowserWindow::selectedExplorerPath() const
{
    const QModelIndex i = explorer->currentIndex();
    return i.isValid() ? explorerModel->filePath(i) : QString();
}

QString IconBrowserWindow::askName(const QString &startFolder)
{
    if (askSaveName)
        return askSaveName(startFolder);
    QFileDialog dialog(this, QStringLiteral("Save Icon Library"), startFolder, QStringLiteral("Icon Library (*.ICL)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog then asks before replacing the file that is really written.
    dialog.setDefaultSuffix(QStringLiteral("ICL"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString IconBrowserWindow::askLibraryName(const QString &startFolder)
{
    // Each round waits for the user; a few refused names end the asking.
    constexpr int maxAsked = 5;
    for (int asked = 0; asked < maxAsked; ++asked) {
        const QString given = askName(startFolder);
        if (given.isEmpty())
            return {};
        // The dialog adds its suffix only to a name that has none, so an answer such as tool.exe
        // arrives unchanged and becomes tool.exe.ICL here.
        const QString file = isIconLibraryFileName(given) ? given : given + QStringLiteral(".ICL");
        if (!m_unreadableOwnLibrary.isEmpty()
            && QFileInfo(file).absoluteFilePath() == QFileInfo(m_unreadableOwnLibrary).absoluteFilePath()) {
            DialogService::messageDlg(QStringLiteral("The icon library ") + m_unreadableOwnLibrary
                                          + QStringLiteral(" could not be read and is not written over."),
                                      DlgType::Error, mbOK, this);
            continue;
        }
        // The dialog asked about the name given, not about this one.
        if (file != given && QFileInfo::exists(file)
            && !DialogService::askYesNo(file + QStringLiteral(" already exists.\rWrite the icon library over it ?"),
                                        this))
            continue;
        return file;
    }
    return {};
}

QStringList IconBrowserWindow::finish()
{
    if (m_finished)
        return {};
    // Set before any saving: the questions below run their own event loops, and a close or a
    // program end arriving during one would otherwise start the whole sequence again.
    m_finished = true;
    QStringList failures;
    QString error;
    IconLibrary &browse = m_model.library(1);
    const QString browseFolder = QFileInfo(browse.fileName).absolutePath();
    // Only Failed is reported. Cancelled means that no name was given, and the changes then go
    // with the window.
    if (saveIconLibrary(browse, [&] { return askLibraryName(browseFolder); }, &error) == LibrarySaveResult::Failed)
        failures << error;
    // A new own library (started by dragging icons into the empty pane) is
    // kept where the user puts it, beside the settings unless he goes elsewhere.
    const QString settingsFolder = QFileInfo(m_settingsFile).absolutePath();
    error.clear();
    const LibrarySaveResult own =
        saveIconLibrary(m_model.library(2), [&] { return askLibraryName(settingsFolder); }, &error);
    if (own == LibrarySaveResult::Failed)
        failures << error;
    // Comes after both saves, so that the settings record the own library's file name as it stands
    // then.
    writeSettings();
    if (!m_settingsFile.isEmpty())
        tree->saveFile(m_treeFile);
    return failures;
}

void IconBrowserWindow::closeEvent(QCloseEvent *event)
{
    // Failures are told here while the window can still own a message box, and the close goes on
    // regardless. The writer registered in the constructor then gets an empty list from finish()
    // and has nothing to note.
    const QStringList failures = finish();
    if (!failures.isEmpty())
        DialogService::messageDlg(QStringLiteral("Could not save the icon library ") + failures.join(QStringLiteral("\n")),
                                  DlgType::Error, mbOK, this);
    QWidget::closeEvent(event);
}

void IconBrowserWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    drawPane(2);
    // Point (5, 5) is in cell 0, as (5 - 2) / pitch is 0, so this selects the first icon, fills
    // pane 3 and gives the own library the keyboard focus.
    if (!m_model.library(2).fileName.isEmpty())
        pressPane(2, QPoint(5, 5), Qt::LeftButton);
}

IconPaneCanvas *IconBrowserWindow::canvas(int pane) const
{
    return pane == 1 ? image1 : pane == 2 ? image2 : image3;
}

QScrollArea *IconBrowserWindow::scrollBox(int pane) const
{
    return pane == 1 ? scrollBox1 : pane == 2 ? scrollBox2 : scrollBox3;
}

// Repaints the whole grid for the current viewport size. drawLibrary sets selectedIndex to -1 on
// the way, so callers that want the selection back save it first and pass it to selectIcon. For an
// empty library there is no picture and the canvas keeps what it showed; keyOnPane blanks it
// itself after the last icon is deleted.
void IconBrowserWindow::drawPane(int pane)
{
    IconLibrary &lib = m_model.library(pane);
    const QSize client = scrollBox(pane)->viewport()->size();
    const QImage picture = IconPainting::drawLibrary(lib, client.width(), client.height());
    if (picture.isNull())
        return;
    canvas(pane)->setPicture(picture);
    // Drawing fixes the size of a library that had none yet (its first
    // icon): the pane's own size box follows as the size panel does.
    sizePanel->setText(QString::number(lib.cellSize));
    sizeEdit(pane)->setText(QString::number(lib.cellSize));
}

void IconBrowserWindow::drawImagesPane(int fromPane)
{
    image3->setPicture(IconPainting::drawImages(m_model.library(3), m_model.library(fromPane),
                                                scrollBox3->viewport()->size()));
}

void IconBrowserWindow::selectIcon(int pane, int index)
{
    IconLibrary &lib = m_model.library(pane);
    // Index -1 or one past the end stops here, with the frame, pane 3 and the selection untouched.
    // Callers rely on it: a press on blank space and a reselect after a redraw with nothing
    // selected both pass such an index.
    if (!m_model.showIcon(pane, index))
        return;
    drawImagesPane(pane);
    QImage &picture = canvas(pane)->picture();
    const int previous = lib.selectedIndex;
    // Frames are exclusive-or, so drawing the previous one again erases it. When the index is
    // unchanged both calls are left out, since one more pass would wipe the frame that is there.
    // After a redraw the previous index is -1 and only the new frame is drawn.
    if (previous >= 0 && previous < lib.icons.count() && previous != index)
        IconPainting::drawFrame(picture, lib, previous);
    if (index != previous)
        IconPainting::drawFrame(picture, lib, index);
    lib.selectedIndex = index;
    canvas(pane)->update();

    const QRect frame = IconGrid::frameRect(index, lib.cellSize, lib.columns);
    QScrollBar *bar = scrollBox(pane)->verticalScrollBar();
    const int clientHeight = scrollBox(pane)->viewport()->height();
    // Scrolls just far enough to show the whole frame. With a view 300 high at position 0 and a
    // frame bottom at 333, the bar goes to 333 - 300 + 1 = 34, which makes 333 the last visible
    // pixel row.
    if (frame.top() < bar->value())
        bar->setValue(frame.top());
    else if (frame.bottom() >= bar->value() + clientHeight)
        bar->setValue(frame.bottom() - clientHeight + 1);
}

void IconBrowserWindow::activateEdit(int pane)
{
    // changeSize, chooseBackground and the resize of pane 3 read this to know which library they
    // act for. Red and blue below match the selection colours the model gives to libraries 1 and
    // 2.
    m_activePane = pane;
    for (int p : {1, 2}) {
        QPalette pal = sizeEdit(p)->palette();
        const bool active = p == pane;
        pal.setColor(QPalette::Base, active ? (p == 1 ? QColor(Qt::red) : QColor(Qt::blue)) : QColor(Qt::white));
        pal.setColor(QPalette::Text, active ? QColor(Qt::white) : QColor(Qt::black));
        sizeEdit(p)->setPalette(pal);
    }
    showSizes();
    sizeEdit(pane)->setFocus();
}

void IconBrowserWindow::showSizes()
{
    editDummy1->setText(QString::number(m_model.library(1).cellSize));
    editDummy2->setText(QString::number(m_model.library(2).cellSize));
}

void IconBrowserWindow::pressPane(int pane, const QPoint &pos, Qt::MouseButton button)
{
    // Kept for any button, since chooseBackground opens the colour dialog at this point. A right
    // press then goes no further and leaves selection and focus as they were.
    if (pane == 1)
        m_lastPress = image1->mapToGlobal(pos);
    if (button != Qt::LeftButton)
        return;
    const IconLibrary &lib = m_model.library(pane);
    if (lib.cellSize > 0)
        selectIcon(pane, IconGrid::cellAt(pos, lib.cellSize, lib.columns));
    activateEdit(pane);
}

void IconBrowserWindow::pressImages(const QPoint &pos, Qt::MouseButton button)
{
    Q_UNUSED(button);
    IconLibrary &pane = m_model.library(3);
    const int cell = pane.cellSize;
    const int n = IconGrid::imageAt(pos, cell, pane.columns);
    memo1->appendPlainText(QStringLiteral("Select=") + QString::number(n));
    if (pane.icons.count() == 0 || n >= pane.icons.icon(0).images.count())
        return;
    m_model.toggleImage(n);
    const int column = pos.x() / (cell + 10), row = pos.y() / (cell + 40);
    // The mark starts 2 pixels above and to the left of its image: with 32-pixel cells image 0
    // lies at (10, 30) and its mark runs from (8, 28) to (45, 65). Exclusive-or inverts the
    // pixels, so the next press on the same image removes the mark.
    const QRect mark(QPoint(column * (cell + 10) + 8, row * (cell + 40) + 28),
                     QPoint(column * (cell + 10) + 13 + cell, row * (cell + 40) + 33 + cell));
    QImage &picture = image3->picture();
    auto flip = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
            reinterpret_cast<QRgb *>(picture.scanLine(y))[x] ^= 0xFFFFFF;
    };
    for (int x = mark.left(); x <= mark.right(); ++x) {
        flip(x, mark.top());
        flip(x, mark.bottom());
    }
    // Starts and ends one pixel inside, because the corners were flipped above and a second flip
    // would undo them.
    for (int y = mark.top() + 1; y < mark.bottom(); ++y) {
        flip(mark.left(), y);
        flip(mark.right(), y);
    }
    image3->update();
}

void IconBrowserWindow::keyOnPane(int pane, int key)
{
    IconLibrary &lib = m_model.library(pane);
    const int selected = lib.selectedIndex;
    int index = selected;
    if (key == Qt::Key_Delete) {
        if (!m_model.deleteSelected(pane))
            return;
        drawPane(pane);
        // An emptied library is not drawn again; its picture goes blank.
        if (lib.icons.count() == 0)
            canvas(pane)->setPicture(QImage());
        index = selected + 1;
    } else {
        IconGrid::Key k = IconGrid::Key::Other;
        switch (key) {
        case Qt::Key_PageUp: k = IconGrid::Key::PageUp; break;
        case Qt::Key_PageDown: k = IconGrid::Key::PageDown; break;
        case Qt::Key_End: k = IconGrid::Key::End; break;
        case Qt::Key_Home: k = IconGrid::Key::Home; break;
        case Qt::Key_Left: k = IconGrid::Key::Left; break;
        case Qt::Key_Right: k = IconGrid::Key::Right; break;
        case Qt::Key_Up: k = IconGrid::Key::Up; break;
        case Qt::Key_Down: k = IconGrid::Key::Down; break;
        default: break;
        }
        // A part-visible row does not count: a viewport 300 high with 32-pixel cells gives 300 /
        // 42 = 7 rows, so in 5 columns a page moves by 35 icons. pitch adds 10, so the division
        // also works for a library whose size is still 0.
        const int visibleRows = scrollBox(pane)->viewport()->height() / IconGrid::pitch(lib.cellSize);
        index = IconGrid::indexForKey(k, selected, lib.icons.count(), lib.columns, visibleRows);
    }
    index = std::max(0, std::min(index, lib.icons.count() - 1));
    selectIcon(pane, index);
    sizeEdit(pane)->setText(QString::number(lib.cellSize));
}

void IconBrowserWindow::changeSize(bool larger)
{
    const int pane = m_activePane == 1 ? 1 : 2;
    IconLibrary &lib = m_model.library(pane);
    if (lib.cellSize == 0)
        return;
    const int size = IconGrid::stepSize(lib.cellSize, larger);
    if (size == lib.cellSize)
        return;
    // Changes the grid and does not scale the images. At the new size shownImage picks the image
    // of that width in each icon, or the icon's first one.
    lib.cellSize = size;
    const int selected = lib.selectedIndex;
    drawPane(pane);
    selectIcon(pane, selected);
    sizeEdit(pane)->setText(QString::number(size));
    sizePanel->setText(QString::number(size));
}

bool IconBrowserWindow::dropOnPane(int targetPane, int sourcePane, const QPoint &pos)
{
    const IconLibrary &target = m_model.library(targetPane);
    // An own library that was never drawn has size 0, so 32 and at least one column stand in to
    // let a cell be computed. With an empty list the model limits any cell to 0, so the first icon
    // lands there.
    const int cell = target.cellSize > 0 ? target.cellSize : 32;
    const int t = IconGrid::cellAt(pos, cell, std::max(1, target.columns));
    if (!m_model.drop(targetPane, sourcePane, t))
        return false;
    // Only the target is redrawn: between two panes the icon is copied and the source list stays
    // the same, and a move within one pane changes just that pane. The redraw leaves nothing
    // selected.
    drawPane(targetPane);
    return true;
}

void IconBrowserWindow::chooseBackground()
{
    const int pane = m_activePane == 1 ? 1 : 2;
    IconLibrary &lib = m_model.library(pane);
    BgrColor color = lib.backgroundColor;
    const QPoint at = m_lastPress.x() >= 0 ? m_lastPress : mapToGlobal(QPoint(40, 40));
    if (!selectColor(at.x(), at.y(), color, clWhite, QStringLiteral("auto")))
        return;
    lib.backgroundColor = color;
    const int selected = lib.selectedIndex;
    // The frame's pen is derived from the background, so the old frame could not be erased with
    // the new colour. The whole picture is drawn again and the selection framed afresh, which
    // recolours pane 3 too.
    drawPane(pane);
    selectIcon(pane, selected);
    for (int p : {1, 2}) {
        QPalette pal = scrollBox(p)->viewport()->palette();
        pal.setColor(QPalette::Window, bgrToQColor(m_model.library(p).backgroundColor));
        scrollBox(p)->viewport()->setPalette(pal);
    }
}

void IconBrowserWindow::openFavourite(TreeNode *node)
{
    if (!node)
        return;
    openLibraryFile(PathFavouritesTree::pathOf(node->caption));
}

void IconBrowserWindow::openLibraryFile(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return;
    IconLibrary &lib = m_model.library(1);
    QString error;
    const QString folder = QFileInfo(lib.fileName).absolutePath();
    // Changes to the shown library are offered for saving before it is replaced. Only Failed stops
    // the opening: Saved, NotModified and Cancelled all go on to load the new file.
    if (saveIconLibrary(lib, [&] { return askLibraryName(folder); }, &error) == LibrarySaveResult::Failed) {
        // The edits stay on screen rather than give way to the other file.
        DialogService::messageDlg(QStringLiteral("Could not save the icon library ") + error, DlgType::Error, mbOK,
                                  this);
        return;
    }
    const bool is32 = lib.loadFromFile(file);
    edit1->setText(is32 ? QStringLiteral("32") : QStringLiteral("16"));
    drawPane(1);
    sizePanel->setText(QString::number(lib.cellSize));
    selectIcon(1, 0);
}

bool IconBrowserWindow::eventFilter(QObject *watched, QEvent *event)
{
    for (int pane : {1, 2}) {
        if (watched == sizeEdit(pane) && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            static const int handled[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,  Qt::Key_Home, Qt::Key_Left,
                                          Qt::Key_Right,  Qt::Key_Up,       Qt::Key_Down, Qt::Key_Delete};
            if (std::find(std::begin(handled), std::end(handled), key) == std::end(handled))
                return false;
            keyOnPane(pane, key);
            return true;
        }
        if (watched == scrollBox(pane)->viewport()) {
            // The wheel over panes 1 and 2 steps through the icons as
            // Up and Down do; everywhere else it scrolls as usual.
            if (event->type() == QEvent::Wheel) {
                // Only the sign counts: one event is one row, however far the wheel turned.
                // Returning true keeps the scroll area from scrolling as well; selectIcon moves
                // the bar when the new frame is out of view.
                const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
                if (delta != 0)
                    keyOnPane(pane, delta < 0 ? Qt::Key_Down : Qt::Key_Up);
                return true;
            }
            // The width sets the column count, so the grid is laid out anew and the selection
            // framed again. coverView is called separately because an empty library gets no new
            // picture. The event is not swallowed here but goes on to the base filter.
            if (event->type() == QEvent::Resize) {
                canvas(pane)->coverView();
                IconLibrary &lib = m_model.library(pane);
                const int selected = lib.selectedIndex;
                drawPane(pane);
                selectIcon(pane, selected);
            }
        }
    }
    // Selecting the active pane's icon again lays out its images for the new width. That also
    // clears the picks, in keeping with a new picture that shows no marks. With nothing selected
    // only the canvas is fitted.
    if (watched == scrollBox3->viewport() && event->type() == QEvent::Resize) {
        image3->coverView();
        const int pane = m_activePane == 1 ? 1 : 2;
        selectIcon(pane, m_model.library(pane).selectedIndex);
    }
    return QWidget::eventFilter(watched, event);
}

void installIconBrowser(QWidget *owner, const QString &settingsFile)
{
    // The factory is kept for later calls, so it holds its own copy of the path. owner is captured
    // as a bare pointer and becomes the window's parent, so it must still be alive whenever the
    // factory runs.
    ToolRegistry::registerWindow(ToolId::IconBrowser,
                                 [owner, settingsFile]() -> QWidget * { return new IconBrowserWindow(settingsFile, owner); });
}

} // namespace zorvo
