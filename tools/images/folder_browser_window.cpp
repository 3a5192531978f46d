/*
 * Shows a folder tree, a list of favourite folders and the content of one chosen folder, and runs
 * picture commands and deletions on that content. Choices made in the tree, the favourites or the
 * view lead to showFolder(), which sets m_folder; the caption, the image program's working folder
 * and the deletion questions all read it. With thumbnails on, the view shows ThumbnailProxyModel
 * on top of listModel, so indexes have to be mapped between the two whenever a path is needed.
 * Image commands and confirmed deletions end in refresh(). finish() stores the state once, while
 * the child widgets still exist.
 */
#include "tools/images/folder_browser_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/close_writers.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "platform/window_bounds.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/opening/tool_registry.h"
#include "tools/common/path_favourites_view.h"
#include "tools/images/folder_files.h"
#include "tools/images/image_commands_dialog.h"
#include "tools/images/thumbnails.h"

namespace zorvo {

namespace {

// Bounds and splitters before the settings file holds any.
constexpr int FolderBrowserDefaultLeft = 120, FolderBrowserDefaultTop = 90, FolderBrowserDefaultWidth = 980, FolderBrowserDefaultHeight = 680;
constexpr int FolderBrowserExplorerHeight = 330, FolderBrowserColumnWidth = 230, DefaultThumbSize = 100;
// The lower bound both for the width read from the settings and for the step down in
// smallerThumbSize(). setThumbSize() does not apply it, so callers pass a width that is already
// bounded.
constexpr int MinThumbSize = 50;
// However long an image program may take before it is stopped.
constexpr int ProgramTimeoutMs = 30 * 60 * 1000;

} // namespace

FolderBrowserKind FolderBrowserKind::imageManager()
{
    // Filled by position: the four flags are thumbnails, separateCommands, keys and hints, in the
    // order of the struct. A field inserted in the struct shifts them without an error from the
    // compiler as long as the types still fit.
    return {QStringLiteral("Image Manager"), QStringLiteral("Image Manager -->   "),
            QStringLiteral("_image_manager.bin"), true, true, true, true};
}

FolderBrowserKind FolderBrowserKind::fileBrowser()
{
    // With every flag off the window shows the detail list, never runs a command once per file,
    // leaves the letter keys to the view and gives the buttons no tool tips. The buttons
    // themselves are the same as in the other kind.
    return {QStringLiteral("File Browser"), QStringLiteral("File Manager -->   "), QStringLiteral("_file_browser.bin"),
            false, false, false, false};
}

// ---------------------------------------------------------------------------

ThumbnailProxyModel::ThumbnailProxyModel(QFileSystemModel *files, QObject *parent)
    : QIdentityProxyModel(parent), m_files(files), m_loader(new ThumbnailLoader(this))
{
    setSourceModel(files);
    // Runs once per delivered file. A null image stores nothing, so data() falls back to the file
    // model's own icon, but it still counts as an arrival; otherwise one unreadable picture would
    // keep allArrived() from coming.
    connect(m_loader, &ThumbnailLoader::thumbnailReady, this, [this](const QString &file, const QImage &image) {
        if (!image.isNull())
            m_thumbs.insert(file, QPixmap::fromImage(image));
        // The file may no longer be known to the list model; then the index is invalid and there
        // is no item to repaint.
        const QModelIndex i = mapFromSource(m_files->index(file));
        if (i.isValid())
            emit dataChanged(i, i, {Qt::DecorationRole});
        // The test for more than zero keeps a surplus delivery from taking the count negative or
        // announcing the end a second time.
        if (m_pending > 0 && --m_pending == 0)
            emit allArrived();
    });
}

ThumbnailProxyModel::~ThumbnailProxyModel()
{
    // The loader is a child object and is deleted only in the QObject base destructor, after
    // m_thumbs is gone. Cancelling here stops its work while the members its signal handler uses
    // still exist.
    m_loader->cancel();
}

void ThumbnailProxyModel::loadFolder(const QString &folder, int box)
{
    m_thumbs.clear();
    QStringList pictures;
    for (const QString &file : filesOfFolder(folder))
        if (ThumbnailCache::isPictureName(file))
            pictures << file;
    // Set before the request, so that a thumbnail delivered during the call itself would already
    // be counted.
    m_pending = int(pictures.size());
    m_loader->request(pictures, box);
    // Without pictures no delivery will ever bring the count to zero, so the end is announced here
    // and listeners need no special case for such a folder.
    if (m_pending == 0)
        emit allArrived();
}

QVariant ThumbnailProxyModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0) {
        // The lookup is by path, so a thumbnail is found only when the loader reported the file
        // spelled exactly as filePath() gives it.
        const auto it = m_thumbs.constFind(m_files->filePath(mapToSource(index)));
        if (it != m_thumbs.constEnd()) {
            // Scaled here, keeping its shape, so that the view only places it.
            if (m_displaySize.isValid() && (it->width() > m_displaySize.width() || it->height() > m_displaySize.height()))
                return it->scaled(m_displaySize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Smaller pictures are never enlarged. With a display size of 100 x 75, a 96 x 128
            // thumbnail is scaled by its height to 56 x 75, while a 64 x 48 one is returned as it
            // is.
            return *it;
        }
    }
    return QIdentityProxyModel::data(index, role);
}

// ---------------------------------------------------------------------------

FolderBrowserWindow::FolderBrowserWindow(const FolderBrowserKind &kind, const QString &settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_kind(kind), m_settingsFile(settingsFile)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] { finish(); });
    setObjectName(kind.thumbnails ? QStringLiteral("imageManagerWindow") : QStringLiteral("fileBrowserWindow"));
    // close() therefore also ends the object's life, so code outside must not keep a plain pointer
    // to the window after closing it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_treeFile = PathFavouritesTree::fileNameFor(settingsFile, kind.treeSuffix);

    explorerModel = new QFileSystemModel(this);
    explorerModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    explorerModel->setRootPath(QStringLiteral("/"));
    explorer = new QTreeView(this);
    explorer->setObjectName(QStringLiteral("Explorer"));
    explorer->setModel(explorerModel);
    explorer->setHeaderHidden(true);
    for (int c = 1; c < explorerModel->columnCount(); ++c)
        explorer->hideColumn(c);
    // The folder chosen in the tree, with the mouse or the keyboard, is shown.
    connect(explorer->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        const QString path = explorerModel->filePath(i);
        // showFolder() itself makes the folder current in the tree, which leads back here. The
        // comparison with m_folder ends that circle.
        if (i.isValid() && QDir::cleanPath(path) != m_folder)
            showFolder(path);
    });

    tree = new PathFavouritesView(m_favourites, this);
    // A function rather than a text, because the folder changes while the view lives; it is asked
    // for when needed.
    tree->setCurrentPathCaption([this] { return m_folder; });
    connect(tree, &PathFavouritesView::nodeClicked, this, [this](TreeNode *node) {
        // The path is taken from the node's caption. Nodes that do not lead to an existing folder
        // are ignored by the test below.
        const QString path = PathFavouritesTree::pathOf(node->caption);
        if (QFileInfo(path).isDir())
            showFolder(path);
    });

    leftSplitter = new QSplitter(Qt::Vertical, this);
    leftSplitter->setObjectName(QStringLiteral("Panel_explorer"));
    leftSplitter->addWidget(explorer);
    leftSplitter->addWidget(tree);

    // A second file model, because filter and root differ from the tree's: this one also lists
    // files and hidden entries and has its root moved to each shown folder. Read-only keeps the
    // view from renaming or moving files.
    listModel = new QFileSystemModel(this);
    listModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    listModel->setReadOnly(true);
    if (kind.thumbnails) {
        m_proxy = new ThumbnailProxyModel(listModel, this);
        auto *view = new QListView(this);
        view->setViewMode(QListView::IconMode);
        view->setResizeMode(QListView::Adjust);
        view->setMovement(QListView::Static);
        view->setWordWrap(true);
        view->setModel(m_proxy);
        // A thumbnail may change an item's shape: lay the items out again
        // once they have come.
        connect(m_proxy, &ThumbnailProxyModel::allArrived, view, [view] {
            view->doItemsLayout();
            view->viewport()->update();
        });
        // From here on both kinds are handled through the common base class; setThumbSize() casts
        // back to QListView where it needs the grid.
        thumbsView = view;
    } else {
        auto *view = new QTreeView(this);
        view->setModel(listModel);
        view->setRootIsDecorated(false);
        view->setItemsExpandable(false);
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
        view->header()->setSectionResizeMode(0, QHeaderView::Interactive);
        view->header()->resizeSection(0, 320);
        thumbsView = view;
    }
    thumbsView->setObjectName(QStringLiteral("thumbs_view"));
    thumbsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    thumbsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    thumbsView->installEventFilter(this);
    connect(thumbsView, &QAbstractItemView::doubleClicked, this, &FolderBrowserWindow::openItem);

    columnSplitter = new QSplitter(Qt::Horizontal, this);
    columnSplitter->addWidget(leftSplitter);
    columnSplitter->addWidget(thumbsView);
    columnSplitter->setStretchFactor(1, 1);

    // Kept out of the layouts so that it can float above the view; applyImageCommand() therefore
    // has to size, place and raise it itself.
    waitText = new QLabel(QStringLiteral("Please wait a moment while processing images ..."), this);
    waitText->setObjectName(QStringLiteral("wait_text"));
    waitText->setStyleSheet(QStringLiteral("background: yellow; color: black; padding: 12px;"));
    QFont big = waitText->font();
    big.setBold(true);
    big.setPointSize(16);
    waitText->setFont(big);
    waitText->adjustSize();
    waitText->hide();

    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        // A click leaves the keyboard focus in the view, so the keys caught by eventFilter() go on
        // working after a button was used.
        b->setFocusPolicy(Qt::NoFocus);
        if (m_kind.hints)
            b->setToolTip(hint);
        return b;
    };
    smallerButton = button("sb_smaller", QStringLiteral("- smaller"), QStringLiteral("Smaller thumbnails (-)"));
    largerButton = button("sb_larger", QStringLiteral("+ larger"), QStringLiteral("Larger thumbnails (+)"));
    rotateLeftButton = button("sb_rotate_left", QStringLiteral("Left rotate"),
                              QStringLiteral("Rotate the selected pictures left (L)"));
    rotateRightButton = button("sb_rotate_right", QStringLiteral("Right rotate"),
                               QStringLiteral("Rotate the selected pictures right (R)"));
    flipButton = button("sb_flip", QStringLiteral("Flip"), QStringLiteral("Flip the selected pictures (F)"));
    deleteSelectedButton =
        button("sb_del_sel", QStringLiteral("Del Sel"), QStringLiteral("Move the selected files to the trash"));
    deleteAllButton = button("sb_del_all", QStringLiteral("Del All + Close"),
                             QStringLiteral("Empty the removable medium's folder and close"));
    closeButton = button("sb_close", QStringLiteral("Close"), QStringLiteral("Close"));
    settingsButton = button("sb_setting", QStringLiteral("Settings"), QStringLiteral("Image program and its commands"));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    for (QPushButton *b : {smallerButton, largerButton, rotateLeftButton, rotateRightButton, flipButton,
                           deleteSelectedButton, deleteAllButton, closeButton, settingsButton})
        bar->addWidget(b);
    bar->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    // Without margins the splitter starts at the window's top left corner. applyImageCommand()
    // relies on this when it uses the view's geometry to place the wait text.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(columnSplitter, 1);
    layout->addLayout(bar);

    connect(smallerButton, &QPushButton::clicked, this, [this] { setThumbSize(smallerThumbSize(m_thumbSize)); });
    connect(largerButton, &QPushButton::clicked, this, [this] { setThumbSize(largerThumbSize(m_thumbSize)); });
    connect(rotateLeftButton, &QPushButton::clicked, this, [this] { applyImageCommand(ImageCommand::RotateLeft); });
    connect(rotateRightButton, &QPushButton::clicked, this, [this] { applyImageCommand(ImageCommand::RotateRight); });
    connect(flipButton, &QPushButton::clicked, this, [this] { applyImageCommand(ImageCommand::Flip); });
    connect(deleteSelectedButton, &QPushButton::clicked, this, &FolderBrowserWindow::deleteSelected);
    connect(deleteAllButton, &QPushButton::clicked, this, &FolderBrowserWindow::deleteAllAndClose);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(settingsButton, &QPushButton::clicked, this, &FolderBrowserWindow::openSettings);

    // Comes after all widgets are built, since it sets the splitters and the icon size and, by way
    // of showFolder(), the caption and the state of the delete button.
    readSettings();
    tree->loadFile(m_treeFile);
}

FolderBrowserWindow::~FolderBrowserWindow()
{
    // Has to happen in this destructor: the base class destroys the splitters and the favourites
    // view, from which finish() still reads.
    CloseWriters::writeNow(this);
}

void FolderBrowserWindow::readSettings()
{
    IniFile ini(m_settingsFile);
    const QString &s = m_kind.section;
    // The bounds come first because the splitter sizes below are worked out from the window's
    // width and height.
    restoreWindowBounds(this, ini, s,
                        QRect(FolderBrowserDefaultLeft, FolderBrowserDefaultTop, FolderBrowserDefaultWidth, FolderBrowserDefaultHeight));
    const int explorerHeight = ini.readInteger(s, QStringLiteral("versplit"), FolderBrowserExplorerHeight);
    const int columnWidth = ini.readInteger(s, QStringLiteral("horsplit"), FolderBrowserColumnWidth);
    // The lower limits keep the second pane visible when the stored split no longer fits. A height
    // of 680 with a split of 330 leaves 350 for the favourites; a split of 700 would leave -20 and
    // gives 40 instead.
    leftSplitter->setSizes({explorerHeight, std::max(40, height() - explorerHeight)});
    columnSplitter->setSizes({columnWidth, std::max(60, width() - columnWidth)});
    commands.program = ini.readString(s, QStringLiteral("image_program"), {});
    commands.rotateLeft = ini.readString(s, QStringLiteral("command_rotate_left"), {});
    commands.rotateRight = ini.readString(s, QStringLiteral("command_rotate_right"), {});
    commands.flip = ini.readString(s, QStringLiteral("command_flip"), {});
    if (m_kind.separateCommands)
        commands.separate = ini.readBool(s, QStringLiteral("separate commands"), false);
    // Done before showFolder(): m_folder is still empty here, so setThumbSize() loads nothing and
    // the thumbnails are requested once, at the final size.
    setThumbSize(readIntegerInRange(ini, s, QStringLiteral("thumbsize"), DefaultThumbSize, MinThumbSize));
    // A stored folder that has gone, such as one on a medium since removed, is replaced by the
    // home folder.
    QString path = ini.readString(s, QStringLiteral("path"), {});
    if (path.isEmpty() || !QFileInfo(path).isDir())
        path = QDir::homePath();
    showFolder(path);
}

void FolderBrowserWindow::writeSettings()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    const QString &s = m_kind.section;
    // Only from the normal window state, so that a maximised close keeps
    // the bounds to come back to.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        storeWindowBounds(this, ini, s);
        ini.writeInteger(s, QStringLiteral("versplit"), leftSplitter->sizes().value(0));
        ini.writeInteger(s, QStringLiteral("horsplit"), columnSplitter->sizes().value(0));
        ini.writeInteger(s, QStringLiteral("thumbsize"), m_thumbSize);
        ini.writeString(s, QStringLiteral("image_program"), commands.program);
        ini.writeString(s, QStringLiteral("command_rotate_left"), commands.rotateLeft);
        ini.writeString(s, QStringLiteral("command_rotate_right"), commands.rotateRight);
        ini.writeString(s, QStringLiteral("command_flip"), commands.flip);
        if (m_kind.separateCommands)
            ini.writeBool(s, QStringLiteral("separate commands"), commands.separate);
        ini.writeString(s, QStringLiteral("path"), m_folder);
    }
    ini.updateFile();
}

void FolderBrowserWindow::finish()
{
    // Closing the window, its destructor and the program's close can all lead here; only the first
    // call writes. The flag is set before writing, so a nested call would also return at once.
    if (m_finished)
        return;
    m_finished = true;
    writeSettings();
    if (!m_settingsFile.isEmpty())
        tree->saveFile(m_treeFile);
}

void FolderBrowserWindow::closeEvent(QCloseEvent *event)
{
    // Written before the event is passed on, while the window still has the bounds and state the
    // user left it with.
    finish();
    QWidget::closeEvent(event);
}

void FolderBrowserWindow::renewCaption()
{
    // A folder is named with its closing "/".
    setWindowTitle(m_kind.captionPrefix + m_folder
                   + (m_folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")));
    // Only a folder on a removable device enables the button, and deleteAllAndClose() uses that
    // enabled state as its own permission. The state is worked out anew with each folder shown and
    // each refresh.
    const bool removable = removableTest ? removableTest(m_folder) : isOnRemovableDevice(m_folder);
    deleteAllButton->setEnabled(removable);
}

QModelIndex FolderBrowserWindow::listIndexOf(const QString &path) const
{
    // The view accepts only indexes of the model it shows, so with thumbnails on the source index
    // has to be turned into one of the proxy.
    const QModelIndex source = listModel->index(path);
    return m_proxy ? m_proxy->mapFromSource(source) : source;
}

void FolderBrowserWindow::showFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    // Stored before the tree is touched below, since the tree's handler compares against it. The
    // cleaned absolute form has no closing "/" except for the root itself, which is why
    // renewCaption() tests for one.
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    listModel->setRootPath(m_folder);
    thumbsView->setRootIndex(listIndexOf(m_folder));
    const QModelIndex inTree = explorerModel->index(m_folder);
    explorer->setCurrentIndex(inTree);
    explorer->scrollTo(inTree);
    if (m_proxy)
        m_proxy->loadFolder(m_folder, m_thumbSize);
    renewCaption();
}

void FolderBrowserWindow::refresh()
{
    if (m_folder.isEmpty())
        return;
    // The file model watches the folder and follows added and removed files by itself. The
    // thumbnails are requested again because a rotated picture keeps its name and would otherwise
    // keep its old image.
    if (m_proxy)
        m_proxy->loadFolder(m_folder, m_thumbSize);
    thumbsView->viewport()->update();
    renewCaption();
}

QStringList FolderBrowserWindow::selectedPaths() const
{
    QModelIndexList rows = thumbsView->selectionModel()->selectedIndexes();
    // The selection model returns its indexes in no promised order, so they are sorted by row.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &i : rows) {
        // In the detail list a selected row yields one index per column; only the name column
        // counts, so each file is listed once.
        if (i.column() != 0)
            continue;
        const QString path = listModel->filePath(m_proxy ? m_proxy->mapToSource(i) : i);
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

void FolderBrowserWindow::selectPaths(const QStringList &paths)
{
    thumbsView->selectionModel()->clearSelection();
    for (const QString &p : paths) {
        const QModelIndex i = listIndexOf(p);
        // Rows selects all columns of the detail list, as a click does. Paths the model does not
        // know are left out.
        if (i.isValid())
            thumbsView->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

int FolderBrowserWindow::smallerThumbSize(int width)
{
    // 100 / 1.2 is 83.3 and gives 83; 55 / 1.2 is 45.8 and is raised to 50.
    return std::max(MinThumbSize, int(delphi::Round(width / 1.2)));
}

int FolderBrowserWindow::largerThumbSize(int width)
{
    return int(delphi::Round(width * 1.2));
}

void FolderBrowserWindow::setThumbSize(int width)
{
    // Compares the old width with the new one, so it has to be worked out before m_thumbSize is
    // overwritten. It is true only when the step crosses the cache size in either direction; other
    // steps just rescale the pixmaps already held.
    const bool largerCache = (width > ThumbnailCache::NormalSize) != (m_thumbSize > ThumbnailCache::NormalSize);
    m_thumbSize = width;
    // Whole-number division: a width of 100 gives icons of 100 x 75 in a grid of 124 x 115, and 83
    // gives 83 x 62. The extra grid space leaves room for the file name.
    const QSize size(width, width * 3 / 4);
    thumbsView->setIconSize(size);
    if (m_proxy)
        m_proxy->setDisplaySize(size);
    if (auto *list = qobject_cast<QListView *>(thumbsView))
        list->setGridSize(QSize(width + 24, size.height() + 40));
    // Past the normal cache size the thumbnails come from the large one.
    if (m_proxy && largerCache && !m_folder.isEmpty())
        m_proxy->loadFolder(m_folder, m_thumbSize);
}

void FolderBrowserWindow::applyImageCommand(ImageCommand command)
{
    // A copy of the paths, so a change of the selection while the program runs does not alter what
    // is worked on.
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    const QString problem = imageCommandProblem(commands, command);
    // A non-empty text ends the command before anything is started.
    if (!problem.isEmpty()) {
        DialogService::showMessage(problem, this);
        return;
    }
    const QString &commandTemplate = commands.templateFor(command);
    if (m_kind.separateCommands && commands.separate) {
        const QRect view = thumbsView->geometry();
        waitText->adjustSize();
        waitText->move(view.left() + (view.width() - waitText->width()) / 2,
                       view.top() + (view.height() - waitText->height()) / 2);
        waitText->raise();
        waitText->show();
        // One run per file, ending at the first that could not start, was cancelled or timed out;
        // files already done stay changed. The hidden form skips the refresh after each run, so
        // the thumbnails are loaded once, after the loop.
        for (const QString &path : paths)
            if (!runImageProgramHidden(imageCommandArguments(commandTemplate, {path})))
                break;
        refresh();
        waitText->hide();
        return;
    }
    // All paths go into a single run, which refreshes the view itself.
    runImageProgram(imageCommandArguments(commandTemplate, paths));
}

bool FolderBrowserWindow::runImageProgram(const QStringList &arguments)
{
    return runProgram(arguments, true);
}

bool FolderBrowserWindow::runImageProgramHidden(const QStringList &arguments)
{
    return runProgram(arguments, false);
}

bool FolderBrowserWindow::runProgram(const QStringList &arguments, bool refreshAfter)
{
    // The program runs in the shown folder; the program's own current
    // folder stays as it is.
    RunOptions options;
    options.workDir = m_folder;
    // 30 * 60 * 1000 ms is half an hour. It holds for one run, so in the once-per-file mode every
    // file gets the full time.
    options.timeoutMs = ProgramTimeoutMs;
    ProgramWaitDialog wait(this);
    const RunResult result = wait.run(QStringLiteral("Running ") + QFileInfo(commands.program).fileName() + QStringLiteral(" ..."),
                                      commands.program, arguments, options);
    if (!result.started)
        DialogService::messageDlg(QStringLiteral("Cannot start \"%1\": %2").arg(commands.program, result.errorString),
                                  DlgType::Error, mbOK, this);
    else if (result.timedOut)
        DialogService::messageDlg(QStringLiteral("\"%1\" took too long and was stopped.").arg(commands.program),
                                  DlgType::Error, mbOK, this);
    // Also after a failed or cancelled run, as the program may have changed some pictures before
    // it ended.
    if (refreshAfter)
        refresh();
    // The program's exit code plays no part here: a run that ended by itself counts as done. Only
    // the loop in applyImageCommand() depends on this result.
    return result.started && !result.cancelled && !result.timedOut;
}

bool FolderBrowserWindow::removeFiles(const QStringList &files, const QString &question)
{
    // Only this first question decides the result. True means the user agreed to the removal, not
    // that every file is gone.
    if (!DialogService::askYesNo(question, this))
        return false;
    const TrashResult trash = moveFilesToTrash(files);
    QStringList failed;
    if (!trash.notTrashed.isEmpty()) {
        // The folder is filled in last, so a "%1" or "%2" within its name is not taken for a place
        // to fill. The questions of both callers are built in the same order.
        const QString forGood = QStringLiteral("The trash cannot take %1 file(s) in \"%2\". Delete them for good? "
                                               "They cannot be brought back.")
                                    .arg(trash.notTrashed.size())
                                    .arg(m_folder);
        if (DialogService::messageDlg(forGood, DlgType::Warning, mbYesNo, this) == mrYes)
            failed = deleteFiles(trash.notTrashed);
        else
            failed.clear();
    }
    if (!failed.isEmpty())
        DialogService::messageDlg(QStringLiteral("Could not delete:\n") + failed.join(QLatin1Char('\n')), DlgType::Error,
                                  mbOK, this);
    refresh();
    return true;
}

void FolderBrowserWindow::deleteSelected()
{
    QStringList files;
    // isDir() follows links, so a link to a folder would look like a folder. The second test lets
    // the link itself be removed, while real folders in the selection are skipped.
    for (const QString &p : selectedPaths())
        if (!QFileInfo(p).isDir() || QFileInfo(p).isSymLink())
            files << p;
    if (files.isEmpty())
        return;
    removeFiles(files, QStringLiteral("Move the %1 selected file(s) in \"%2\" to the trash?").arg(files.size()).arg(m_folder));
}

void FolderBrowserWindow::deleteAllAndClose()
{
    // The method is public and can be called without the button, so the removable check behind the
    // enabled state is enforced here as well.
    if (!deleteAllButton->isEnabled())
        return;
    const QStringList files = filesOfFolder(m_folder);
    // With nothing to delete there is nothing to ask, and the window simply closes.
    if (files.isEmpty()) {
        close();
        return;
    }
    const QString question =
        QStringLiteral("Move all %1 file(s) in \"%2\" to the trash and close? Subfolders are kept.").arg(files.size()).arg(m_folder);
    // A "no" to the question keeps the window open along with the files.
    if (removeFiles(files, question))
        close();
}

void FolderBrowserWindow::openSettings()
{
    // Created at first use and kept as a child of the window; each opening loads the current
    // commands into it again.
    if (!commandsDialog)
        commandsDialog = new ImageCommandsDialog(m_kind.separateCommands, this);
    commandsDialog->setSettings(commands);
    const bool ok = runCommandsDialog ? runCommandsDialog(commandsDialog) : commandsDialog->exec() == QDialog::Accepted;
    if (!ok)
        return;
    // The dialog's answer replaces the whole struct. For a kind without the once-per-file mode the
    // earlier value is put back, so the dialog cannot change a setting it was told not to offer.
    const bool separate = commands.separate;
    commands = commandsDialog->settings();
    if (!m_kind.separateCommands)
        commands.separate = separate;
}

void FolderBrowserWindow::openItem(const QModelIndex &index)
{
    const QString path = listModel->filePath(m_proxy ? m_proxy->mapToSource(index) : index);
    if (path.isEmpty())
        return;
    // A folder is entered in this window; only files go to an outside program.
    if (QFileInfo(path).isDir()) {
        showFolder(path);
        return;
    }
    if (!ProcessRunner::openWithAssociatedProgram(path))
        DialogService::messageDlg(QStringLiteral("No program opens \"%1\".").arg(path), DlgType::Error, mbOK, this);
}

bool FolderBrowserWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == thumbsView && m_kind.keys && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Combinations with Ctrl, Alt or Meta pass on to the view, so its own shortcuts such as
        // Ctrl+A keep working. Shift is let through, as many keyboards need it to type "+".
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        switch (key->key()) {
        // Returning true consumes the key; otherwise the view would also use the letter to search
        // for a file name.
        case Qt::Key_F: applyImageCommand(ImageCommand::Flip); return true;
        case Qt::Key_L: applyImageCommand(ImageCommand::RotateLeft); return true;
        case Qt::Key_R: applyImageCommand(ImageCommand::RotateRight); return true;
        case Qt::Key_Plus:
        // "=" counts as "+" because the two share a key on US keyboards, which saves holding
        // Shift.
        case Qt::Key_Equal: setThumbSize(largerThumbSize(m_thumbSize)); return true;
        case Qt::Key_Minus: setThumbSize(smallerThumbSize(m_thumbSize)); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void installFolderBrowsers(QWidget *owner, const QString &settingsFile)
{
    // The functions run later, when a tool is opened, so they hold their own copy of the file
    // name. The owner is held as a plain pointer and has to outlive their use.
    ToolRegistry::registerWindow(ToolId::ImageManager, [owner, settingsFile]() -> QWidget * {
        return new ImageManagerWindow(settingsFile, owner);
    });
    ToolRegistry::registerWindow(ToolId::FileBrowser, [owner, settingsFile]() -> QWidget * {
        return new FileBrowserWindow(settingsFile, owner);
    });
    ShellRelays::fileBrowserFolder = [](QWidget *browser, const QString &folder) {
        // The relay receives a plain QWidget; one that is not a folder browser is ignored.
        if (auto *w = qobject_cast<FolderBrowserWindow *>(browser))
            w->showFolder(folder);
    };
}

} // namespace zorvo
