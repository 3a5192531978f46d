/*
 * Lists the launchers folder through a file system model and lets the user open, rename or trash
 * its items. A double click passes a row to openItem, which gets the path from itemPath, tells the
 * main window about shortcuts and then calls the opener that all windows share. m_editable gates
 * the menu, renaming and deleting, and setEditable keeps the model, the list and the status panel
 * in step with it. The window's place is written by closeQuery, or by the writer registered with
 * CloseWriters when closeQuery has not run.
 */
#include "shell/shortcuts/program_shortcuts_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "shell/child/template_child_window.h"
#include "shell/drag_and_drop/shell_link.h"
#include "shell/shortcuts/shortcut_launch.h"

namespace zorvo {

const QString ProgramShortcutsWindow::SettingsSection = QStringLiteral("Mainnode form");

namespace {

// The static is built on first use, so setOpener may run before a window exists. An empty hook
// makes openItem use openShortcutOnDesktop.
std::function<void(const QString &)> &openerHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void openShortcutOnDesktop(const QString &path)
{
    if (ProgramShortcutsWindow::isShortcutFile(path)) {
        // A shortcut starts what it names; one that can't be read, or whose
        // target is no program here, is not reported.
        LinkInfo link;
        if (readLinkInfo(path, link))
            startShortcutTarget(link.path, link.arguments, link.workingDir);
        return;
    }
    ProcessRunner::openWithAssociatedProgram(path);
}

} // namespace

QString ProgramShortcutsWindow::folderFor(const QString &iniFileName)
{
    // For "/home/u/zorvo.ini" the result is "/home/u/brasswick_main"; a relative name is first
    // resolved against the current directory.
    return QFileInfo(iniFileName).absolutePath() + QStringLiteral("/brasswick_main");
}

bool ProgramShortcutsWindow::isShortcutFile(const QString &path)
{
    // "Editor.LNK" counts as a shortcut but "editor.DESKTOP" does not, since only the first test
    // ignores case.
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) || path.endsWith(QLatin1String(".desktop"));
}

void ProgramShortcutsWindow::setOpener(std::function<void(const QString &)> opener)
{
    openerHook() = std::move(opener);
}

ProgramShortcutsWindow::ProgramShortcutsWindow(const QString &iniFileName, QWidget *parent)
    : ChildWindow(parent)
    , m_iniFileName(iniFileName)
    , m_folder(folderFor(iniFileName))
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        if (!m_stateWritten)
            writeState(nullptr);
    });
    setObjectName(QStringLiteral("programShortcutsWindow"));
    childType = ctMainNode;
    kind = ItemKind::ProgramShortcuts;
    tabColor = 255;
    languageCaption = QStringLiteral("MainNode");
    settingsCaption = QString();

    QDir().mkpath(m_folder);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    fileList = new QListView;
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setModel(m_model);
    // Without this root index the list would show the top of the file system. The model reads the
    // folder in the background, so rows can appear after the constructor ends.
    fileList->setRootIndex(m_model->setRootPath(m_folder));
    fileList->setViewMode(QListView::IconMode);
    fileList->setResizeMode(QListView::Adjust);
    fileList->setMovement(QListView::Static);
    fileList->setWordWrap(true);
    fileList->setGridSize(QSize(96, 64));
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QPalette pal = fileList->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    fileList->setPalette(pal);
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fileList, &QListView::doubleClicked, this, [this](const QModelIndex &index) { openItem(index.row()); });

    m_menu = new QMenu(fileList);
    QAction *rename = m_menu->addAction(QStringLiteral("Rename"), this, &ProgramShortcutsWindow::renameCurrent);
    rename->setObjectName(QStringLiteral("renameItem"));
    QAction *remove = m_menu->addAction(QStringLiteral("Delete"), this, &ProgramShortcutsWindow::deleteSelected);
    remove->setObjectName(QStringLiteral("deleteItem"));
    connect(fileList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_editable)
            m_menu->popup(fileList->viewport()->mapToGlobal(pos));
    });

    statusBar = new StatusPanelBar;
    statusBar->panels.push_back({70, QStringLiteral("ReadOnly"), true});
    statusBar->panels.push_back({50, QString(), false});
    statusBar->panelColor = [this](int) { return m_editable ? clRed : clLime; };
    // The press records its panel and the click only looks that up, so a press on the second panel
    // doesn't switch the mode.
    connect(statusBar, &StatusPanelBar::panelPressed, this, [this](int n) { m_pressOnFirstPanel = n == 0; });
    connect(statusBar, &StatusPanelBar::panelClicked, this, [this] {
        if (m_pressOnFirstPanel)
            setEditable(!m_editable);
    });

    layout->addWidget(fileList, 1);
    layout->addWidget(statusBar);
    setWidget(body);
    // Must come after the model, the list and the status bar are made, because setEditable uses
    // all three. m_editable is already false, but the widgets still need the matching settings.
    setEditable(false);
    setWindowTitle(QStringLiteral("Program Shortcuts  (") + m_folder + QStringLiteral(")"));
    resize(520, 360);
}

ProgramShortcutsWindow::~ProgramShortcutsWindow()
{
    CloseWriters::writeNow(this);
}

bool ProgramShortcutsWindow::writeState(QString *error)
{
    // Without a settings file there is nothing to keep; that counts as success, so closeQuery
    // shows no message.
    if (m_iniFileName.isEmpty())
        return true;
    IniFile ini(m_iniFileName);
    writeWindowState(ini, SettingsSection, 0);
    if (ini.updateFile())
        return true;
    if (error)
        *error = ini.errorString();
    return false;
}

bool ProgramShortcutsWindow::closeQuery()
{
    QString error;
    // Set before the attempt, so a failed write counts too and the destructor doesn't try it
    // again.
    m_stateWritten = true;
    // writeState stands first in the condition because the write must happen in either kind of
    // close; m_closedAlone decides only about the message.
    if (!writeState(&error) && m_closedAlone)
        DialogService::showMessage(QStringLiteral("The settings of this window could not be written:\n")
                                       + m_iniFileName + QStringLiteral("\n") + error,
                                   this);
    return true;
}

void ProgramShortcutsWindow::closeEvent(QCloseEvent *event)
{
    // The flag covers just the base class's handling of the event, so a closeQuery that runs
    // outside it stays silent about a failed write.
    m_closedAlone = true;
    ChildWindow::closeEvent(event);
    m_closedAlone = false;
}

void ProgramShortcutsWindow::formActivate()
{
    if (firstActivation && !m_iniFileName.isEmpty()) {
        IniFile ini(m_iniFileName);
        bool maximized = false;
        readWindowState(ini, SettingsSection, 0, maximized);
        if (maximized)
            showMaximized();
    }
    ChildWindow::formActivate();
}

QString ProgramShortcutsWindow::itemPath(int row) const
{
    const QModelIndex root = fileList->rootIndex();
    // Rows count from 0 below the root index. With 3 items, rows -1 and 3 both give an empty path,
    // which openItem takes as nothing to do.
    if (row < 0 || row >= m_model->rowCount(root))
        return {};
    return m_model->filePath(m_model->index(row, 0, root));
}

void ProgramShortcutsWindow::setEditable(bool editable)
{
    m_editable = editable;
    // Model and view are switched together: the view's triggers start an edit, but a read-only
    // model would still refuse the rename or the drop.
    m_model->setReadOnly(!editable);
    fileList->setEditTriggers(editable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
    fileList->setDragEnabled(editable);
    fileList->setAcceptDrops(editable);
    fileList->setDragDropMode(editable ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    fileList->setDefaultDropAction(Qt::CopyAction);
    if (!statusBar->panels.empty())
        statusBar->panels[0].text = editable ? QStringLiteral("Editable") : QStringLiteral("ReadOnly");
    statusBar->update();
}

void ProgramShortcutsWindow::openItem(int row)
{
    const QString path = itemPath(row);
    if (path.isEmpty())
        return;
    if (isShortcutFile(path))
        sendToMain(ccAssignShortcut, row);
    if (openerHook())
        openerHook()(path);
    else
        openShortcutOnDesktop(path);
}

void ProgramShortcutsWindow::renameCurrent()
{
    if (m_editable && fileList->currentIndex().isValid())
        fileList->edit(fileList->currentIndex());
}

void ProgramShortcutsWindow::deleteSelected()
{
    if (!m_editable)
        return;
    // Paths are copied out first because model indexes can go stale while the question is open and
    // as files leave the folder.
    QStringList paths;
    for (const QModelIndex &i : fileList->selectionModel()->selectedIndexes())
        paths << m_model->filePath(i);
    if (paths.isEmpty())
        return;
    if (DialogService::messageDlg(QStringLiteral("Move these items to the trash?\r") + paths.join(u'\r'),
                                  DlgType::Confirmation, mbYesNo, this) != mrYes)
        return;
    for (const QString &p : paths) {
        QFile f(p);
        f.moveToTrash();
    }
}

} // namespace zorvo
