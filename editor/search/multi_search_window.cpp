/*
 * Runs a search over many files and shows its hits in a single window shared by the program.
 * runSearch() lists the files for the chosen scope, has them searched and keeps all rows in
 * hitRows; fillHitList() then shows those that the checked files and the comment box let through,
 * so changing a check mark needs no new search. A double click resolves the row with the scope of
 * the last search and asks the owner window to open the file. searchOwner should be set before a
 * search, since the project's files and the JAL folders depend on it.
 */
#include "editor/search/multi_search_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSet>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "editor/search/columned_list_box.h"
#include "editor/window/code_editor_window.h"
#include "platform/command_bus.h"
#include "platform/small_helpers.h"
#include "shell/child/child_command.h"
#include "shell/data/item_kinds.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// The kind a hit's file opens with: what File > Open would give it (a
// Python file found from a C window gets the Python editor and its
// settings). A file of the owner's own kind or language keeps the owner's
// kind (a JAL library found from the main program opens as before), and so
// does a file no association claims, since its text was searched as text.
ItemKind hitFileKind(ItemKind owner, const QString &path)
{
    // Starts as None, so a kind that kindOfTarget() leaves unset is treated as unclaimed.
    ItemKind opened = ItemKind::None;
    kindOfTarget(path, &opened);
    if (opened == ItemKind::None || opened == owner)
        return owner;
    // Two kinds without a language are not related by that, hence the test for None before the
    // comparison.
    const ProjectLanguage language = projectLanguageOf(opened);
    if (language != ProjectLanguage::None && language == projectLanguageOf(owner))
        return owner;
    return opened;
}

// An item's text is the name as listed, which filesWithHits uses; this role holds the name as
// shown, which the hit rows use. For a project search the two can differ.
constexpr int DisplayNameRole = Qt::UserRole + 1;

// The QPointer turns null when the window is deleted, also by its parent, so the next
// createInstance() builds a new one instead of returning a dead pointer.
QPointer<MultiSearchWindow> &theMultiSearchWindow()
{
    static QPointer<MultiSearchWindow> window;
    return window;
}

// The folder of a document, when it names one that exists.
QString existingFolderOf(const QString &file)
{
    // An empty or relative name does not tell a folder.
    if (file.isEmpty() || !QDir::isAbsolutePath(file))
        return {};
    // Works on the name alone: the file itself need not exist, only its folder.
    const QString folder = QFileInfo(file).absolutePath();
    return QFileInfo(folder).isDir() ? addTrailingSeparator(folder) : QString();
}

} // namespace

// Tries the owner's own folder, then that of its project's main file, then the JAL main folder for
// JAL kinds, and last the home folder. The first that exists wins, and each result goes through
// addTrailingSeparator().
QString searchBaseFolder(const ChildWindow *owner)
{
    if (owner) {
        if (const QString own = existingFolderOf(owner->fileName); !own.isEmpty())
            return own;
        if (const ChildWindow *main = findMainFileEditor(owner->kind))
            if (const QString project = existingFolderOf(main->fileName); !project.isEmpty())
                return project;
        if (isJalKind(owner->kind) && !jalMainPath.isEmpty() && QFileInfo(jalMainPath).isDir())
            return addTrailingSeparator(QDir(jalMainPath).absolutePath());
    }
    return addTrailingSeparator(QDir::homePath());
}

QString nothingFoundText(const QString &where)
{
    return QStringLiteral("nothing found in ") + where;
}

// Does not create the window: null before the first createInstance() and after the window is gone.
MultiSearchWindow *MultiSearchWindow::instance()
{
    return theMultiSearchWindow();
}

MultiSearchWindow *MultiSearchWindow::createInstance(QWidget *parent)
{
    if (!theMultiSearchWindow()) {
        theMultiSearchWindow() = new MultiSearchWindow(parent);
        // Deletes the window while the application object still exists. The window is also the
        // context of the connection, so if its parent deletes it earlier the connection goes with
        // it and nothing is deleted twice.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, theMultiSearchWindow(), [] { delete theMultiSearchWindow().data(); });
    }
    return theMultiSearchWindow();
}

MultiSearchWindow::MultiSearchWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_multi_search"));
    setWindowTitle(QStringLiteral("Search Results (multi-file)"));
    resize(700, 450);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    auto *left = new QVBoxLayout;
    busyIndicator = new QProgressBar(top);
    // A range from 0 to 0 makes the bar show activity without a percentage.
    busyIndicator->setRange(0, 0);
    busyIndicator->setTextVisible(false);
    busyIndicator->setFixedWidth(80);
    busyIndicator->hide();
    commentCheck = new QCheckBox(QStringLiteral("Comment"), top);
    left->addWidget(busyIndicator);
    left->addWidget(commentCheck);
    left->addStretch();
    topLayout->addLayout(left);
    filesList = new QListWidget(top);
    filesList->setObjectName(QStringLiteral("clb_files"));
    filesList->setFixedHeight(110);
    topLayout->addWidget(filesList, 1);
    layout->addWidget(top);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setContentsMargins(6, 2, 6, 4);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel);

    header = new QHeaderView(Qt::Horizontal, this);
    // The model has no rows: it only supplies the three titles. The hits are in hitList, which
    // follows the header through its tab stops.
    m_headerModel = new QStandardItemModel(0, 3, header);
    m_headerModel->setHorizontalHeaderLabels(
        {QStringLiteral("filepath"), QStringLiteral("line/pos"), QStringLiteral("content")});
    header->setModel(m_headerModel);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    header->setFixedHeight(header->fontMetrics().height() + 10);
    header->resizeSection(0, 205);
    header->resizeSection(1, 55);
    layout->addWidget(header);

    hitList = new ColumnedListBox(this);
    hitList->setObjectName(QStringLiteral("clb_occurences"));
    hitList->setFrameShape(QFrame::NoFrame);
    layout->addWidget(hitList, 1);

    connect(commentCheck, &QCheckBox::toggled, this, [this] { fillHitList(); });
    // Building the file list changes items as well; without the flag each of those changes would
    // refill the hit list in the middle of a search.
    connect(filesList, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            fillHitList();
    });
    connect(header, &QHeaderView::sectionResized, this, [this] { resizeColumns(); });
    connect(hitList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openHit(item->text()); });
    // The sections were sized before sectionResized was connected, so the first tab stops are set
    // by hand.
    resizeColumns();
}

MultiSearchWindow::~MultiSearchWindow() = default;

QStringList MultiSearchWindow::projectFiles()
{
    QStringList files;
    ChildWindow *main = searchOwner ? findMainFileEditor(searchOwner->kind) : nullptr;
    auto *editor = qobject_cast<CodeEditorWindow *>(main);
    // Without a main file open in a code editor the list stays empty, and the search then reports
    // that nothing was found.
    if (!editor)
        return files;
    if (theSharedServices)
        theSharedServices->codeTreeReady = false;
    // Shows the code tree and builds it when it is empty. The panel keeps
    // the width it has, so the search does not squeeze the user's tree.
    sendChildCommand(editor, ccTreePanelWidth, editor->codeTreeWidth(), this);
    // Read after the command, which may have just built the tree. Only top-level nodes from index
    // 1 on count, and those without a file name are passed over.
    for (int i = 1; i < editor->codeTree.topLevelCount(); ++i) {
        const CodeTreeNode *node = editor->codeTree.topLevel(i);
        if (node->data && !node->data->filename.isEmpty())
            files << exeRelativePath(node->data->filename);
    }
    return files;
}

// The documents of the open code editors, each saved first so that the
// search sees what the user sees.
QStringList MultiSearchWindow::openFiles()
{
    QStringList files;
    for (const OpenChildInfo &c : openChildren()) {
        auto *editor = qobject_cast<CodeEditorWindow *>(c.form);
        // An editor without a file name has nothing on disk to search.
        if (!editor || editor->fileName.isEmpty())
            continue;
        if (editor->isModified())
            editor->saveFile(editor->fileName);
        const QString listed = exeRelativePath(editor->fileName);
        // Two editors on the same file list it once, so its hits do not appear twice.
        if (!files.contains(listed))
            files << listed;
    }
    return files;
}

// Everything runs inside this call: the list of names, the search, and the display. The order
// matters, because the scope must be complete before displayName() and the search use it, and
// hitRows must be set before fillHitList() reads it.
void MultiSearchWindow::runSearch(const MultiSearchRequest &request)
{
    show();
    raise();
    busyIndicator->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Stays set until the files without hits are removed, so the item signals in between do not
    // refill the hit list.
    m_filling = true;
    filesList->clear();
    hitList->clear();
    hitRows.clear();
    statusLabel->clear();

    // A fresh scope, so no folder of the previous search is left in it. It is kept after the
    // search for openHit().
    m_scope = MultiSearchScope();
    m_scope.where = request.where;
    m_scope.ownerKind = searchOwner ? searchOwner->kind : ItemKind::None;
    // Copies of the paths: rows found now still resolve to the same folders if the global paths
    // change later.
    if (isJalKind(m_scope.ownerKind)) {
        m_scope.mainPath = jalMainPath;
        m_scope.libPath = jalLibPath;
    }
    QStringList listed;
    bool checked = true;
    switch (request.where) {
    case SearchWhere::Project:
        listed = projectFiles();
        break;
    case SearchWhere::OpenFiles:
        listed = openFiles();
        break;
    case SearchWhere::Directory: {
        QString pattern;
        splitFileMask(request.fileMask, request.baseFolder, startFolder, pattern);
        m_scope.startFolder = startFolder;
        listed = collectFiles(startFolder, pattern, request.subfolders, limits);
        // The files of a folder search start unchecked, so the hit list is empty at first and the
        // status line tells the user to check a file.
        checked = false;
        break;
    }
    }
    for (const QString &name : listed) {
        // Giving the list as parent also appends the item to it.
        auto *item = new QListWidgetItem(name, filesList);
        item->setData(DisplayNameRole, m_scope.displayName(name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }

    // The indicator moves while the files are read; what the user does
    // waits until the search is over.
    const TextMatcher matcher(request.text, request.caseSensitive, request.wholeWords);
    const MultiSearchResult result = searchListedFiles(m_scope, listed, matcher, limits, [](int done) {
        // True at 0, 32, 64 and so on: the first call lets the window paint before any file is
        // read, and the spacing keeps event handling cheap beside the search.
        if (done % 32 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    hitRows = result.rows;

    // Where the search looked, so that a search in the wrong place shows as
    // such, and a word when it found nothing there.
    QString where;
    switch (request.where) {
    case SearchWhere::Project:
        where = QStringLiteral("the files of the project");
        break;
    case SearchWhere::OpenFiles:
        where = QStringLiteral("the open files");
        break;
    case SearchWhere::Directory:
        where = startFolder;
        break;
    }
    if (hitRows.isEmpty())
        statusLabel->setText(nothingFoundText(where));
    else if (request.where == SearchWhere::Directory) // its files come unchecked
        statusLabel->setText(QStringLiteral("Searched in ") + where + QStringLiteral(": check a file to see its hits"));
    else
        statusLabel->setText(QStringLiteral("Searched in ") + where);

    int widest = 0;
    const QFontMetrics metrics(hitList->font());
    // Runs from the end because deleting an item takes it out of the list and moves the later ones
    // up; going forward would skip items.
    for (int i = filesList->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = filesList->item(i);
        if (!result.filesWithHits.contains(item->text())) {
            delete item;
            continue;
        }
        widest = qMax(widest, metrics.horizontalAdvance(item->data(DisplayNameRole).toString()));
    }
    m_filling = false;
    // Called after the flag is cleared and the list is pruned, so it works on the final set of
    // files.
    fillHitList();
    busyIndicator->hide();
    // Balances setOverrideCursor() above. The function has no early return; one added between the
    // two would have to restore the cursor and clear m_filling as well.
    QApplication::restoreOverrideCursor();

    // Fits the column to the longest name within a cap: 150 pixels give 155, 200 give 205, and 260
    // also give 205.
    header->resizeSection(0, widest > 200 ? 205 : widest + 5);
    header->resizeSection(1, 55);
    header->resizeSection(2, 300);
    // A section that keeps its size emits no signal, so the tab stops are renewed here in any
    // case.
    resizeColumns();
}

// Filters hitRows without changing it, so unchecking and checking a file brings its rows back. The
// kept rows stay in search order, and the set makes the test per row quick even for many files.
void MultiSearchWindow::fillHitList()
{
    QSet<QString> checkedNames;
    for (int i = 0; i < filesList->count(); ++i) {
        const QListWidgetItem *item = filesList->item(i);
        if (item->checkState() == Qt::Checked)
            checkedNames.insert(item->data(DisplayNameRole).toString());
    }
    const bool comments = commentCheck->isChecked();
    QStringList rows;
    for (const QString &row : hitRows)
        if (checkedNames.contains(hitRowFile(row)) && hitRowShown(row, comments))
            rows << row;
    hitList->clear();
    hitList->addItems(rows);
}

// Reads the widget, not hitRows, and so returns the rows left by the filter.
QStringList MultiSearchWindow::shownRows() const
{
    QStringList rows;
    for (int i = 0; i < hitList->count(); ++i)
        rows << hitList->item(i)->text();
    return rows;
}

void MultiSearchWindow::resizeColumns()
{
    // Each stop is the right edge of a column, counted from a margin of 2: widths of 205, 55 and
    // 300 give "2;207;262;562".
    QString stops = QStringLiteral("2");
    int total = 2;
    for (int i = 0; i < header->count(); ++i) {
        total += header->sectionSize(i);
        stops += QLatin1Char(';') + QString::number(total);
    }
    hitList->setTabStops(stops);
}

void MultiSearchWindow::openHit(const QString &row)
{
    const HitRowParts hit = parseHitRow(row);
    const QString path = m_scope.resolveDisplayed(hit.file);
    // The file may have gone since the search, or there may be no owner to send the request; both
    // end in a beep.
    if (!searchOwner || path.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Has to be set before the command is sent, like requestFile below, since the command itself
    // carries only the line number. The text is trimmed and at most 200 characters long.
    pendingSearchText = hit.text;
    searchOwner->requestFile = path;
    // The main window opens the request with the sender's kind, read while
    // the command is handled; the owner keeps its own kind afterwards.
    const QScopedValueRollback<ItemKind> kind(searchOwner->kind, hitFileKind(searchOwner->kind, path));
    // Must stay inside the scope of the rollback object: the owner's kind is restored when this
    // function returns.
    searchOwner->sendToMain(ccOpenWithOwnKind, hit.line);
}

} // namespace zorvo
