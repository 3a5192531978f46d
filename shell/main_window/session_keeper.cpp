/*
 * Saves the session while the program runs, so that a crash loses little. Once start has made it
 * active, changes in the trees and the main window's sessionChanged signal arrive at noteChange,
 * which starts two single-shot timers; a third timer repeats regardless of changes. All three lead
 * to writeNow, which writes both trees and then the settings file. Failures are remembered by file
 * name, so that a lasting fault is not reported at every attempt.
 */
#include "shell/main_window/session_keeper.h"

#include <QAbstractItemModel>
#include <functional>
#include <QTimer>
#include <QTreeView>

#include "platform/dialog_service.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"

namespace zorvo {

SessionKeeper *SessionKeeper::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new SessionKeeper(mainWindow); };
    return mainWindowPart<SessionKeeper>(mainWindow, QStringLiteral("SessionKeeper"), make);
}

SessionKeeper::SessionKeeper(MainWindow *mainWindow)
    : QObject(mainWindow), m_main(mainWindow), m_quiet(new QTimer(this)), m_longest(new QTimer(this)),
      m_check(new QTimer(this))
{
    setObjectName(QStringLiteral("SessionKeeper"));
    m_quiet->setObjectName(QStringLiteral("sessionQuietTimer"));
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(QuietDelayMs);
    m_longest->setObjectName(QStringLiteral("sessionLongestTimer"));
    m_longest->setSingleShot(true);
    m_longest->setInterval(LongestDelayMs);
    m_check->setObjectName(QStringLiteral("sessionCheckTimer"));
    m_check->setInterval(CheckIntervalMs);
    connect(m_quiet, &QTimer::timeout, this, [this] { writeNow(); });
    connect(m_longest, &QTimer::timeout, this, [this] { writeNow(); });
    connect(m_check, &QTimer::timeout, this, [this] { writeNow(); });
    // Connected from the beginning, but noteChange ignores the signal until start has set
    // m_active.
    connect(mainWindow, &MainWindow::sessionChanged, this, &SessionKeeper::noteChange);
}

// The casts below are unchecked: view must be a QTreeView and model a QAbstractItemModel. If
// either is null, neither is watched.
void SessionKeeper::watchTree(QObject *view, QObject *model)
{
    if (!view || !model)
        return;
    auto *m = static_cast<QAbstractItemModel *>(model);
    // These two signals have the same type and fit in one list; rowsMoved has other parameters and
    // needs its own connect.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m, signal, this, &SessionKeeper::noteChange);
    connect(m, &QAbstractItemModel::rowsMoved, this, &SessionKeeper::noteChange);
    connect(m, &QAbstractItemModel::dataChanged, this, &SessionKeeper::noteChange);
    connect(m, &QAbstractItemModel::layoutChanged, this, &SessionKeeper::noteChange);
    connect(m, &QAbstractItemModel::modelReset, this, &SessionKeeper::noteChange);
    auto *v = static_cast<QTreeView *>(view);
    // Opening or closing a branch changes no row, so the view has to be watched besides the model.
    connect(v, &QTreeView::expanded, this, &SessionKeeper::noteChange);
    connect(v, &QTreeView::collapsed, this, &SessionKeeper::noteChange);
}

void SessionKeeper::start(DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree)
{
    if (m_active)
        return;
    m_docTree = documentTree;
    m_history = historyTree;
    if (documentTree)
        watchTree(documentTree->tree(), documentTree->tree()->model());
    if (historyTree)
        watchTree(historyTree->tree(), historyTree->tree()->model());
    // Must be set before the noteChange below, which would otherwise return at once.
    m_active = true;
    m_check->start();
    // What the start itself changed (a new tree, today's history day, the
    // documents reopened) is kept too.
    noteChange();
}

// A pending change is dropped, not written. Because writeNow does nothing while inactive, a caller
// that wants the change kept has to write before stopping or save by other means.
void SessionKeeper::stop()
{
    m_active = false;
    m_quiet->stop();
    m_longest->stop();
    m_check->stop();
}

void SessionKeeper::noteChange()
{
    if (!m_active)
        return;
    m_quiet->start(); // again from the last change
    // Not restarted while it runs: a steady stream of changes keeps pushing the quiet timer back,
    // and this one limits the wait counted from the first change.
    if (!m_longest->isActive())
        m_longest->start();
}

bool SessionKeeper::hasPendingChange() const
{
    // The quiet timer runs from a change until the next writeNow. A failed write does not start it
    // again, so false does not prove that everything is on disk.
    return m_quiet->isActive();
}

// True also when nothing was written because the keeper is inactive or already writing. A failure
// with one file does not keep the others from being tried.
bool SessionKeeper::writeNow()
{
    m_quiet->stop();
    m_longest->stop();
    // A question shown by a failed write runs an event loop: no second write
    // may start from inside it.
    if (!m_active || m_writing)
        return true;
    m_writing = true;
    bool ok = true;
    const auto keep = [this, &ok](const QString &file, const std::function<bool(QString *)> &write) {
        QString error;
        if (write(&error)) {
            reportSuccess(file);
        } else {
            ok = false;
            reportFailure(file, error);
        }
    };
    // A tree that is not loaded is skipped, so its unfinished content cannot replace the file.
    if (m_docTree && m_docTree->isLoaded())
        keep(m_docTree->treeFileName(), [this](QString *error) { return m_docTree->saveTree(error); });
    if (m_history && m_history->isLoaded())
        keep(m_history->treeFileName(), [this](QString *error) { return m_history->saveTree(error); });
    // The repeating timer comes here even without a change, hence the mode that leaves an
    // unchanged file alone.
    keep(m_main->iniFileName(), [this](QString *error) {
        return MainWindowSession::of(m_main)->saveSettings(error, MainWindowSession::SkipUnchanged);
    });
    // Cleared before written is emitted, so a slot may call writeNow itself.
    m_writing = false;
    if (ok)
        emit written();
    return ok;
}

void SessionKeeper::reportSuccess(const QString &fileName)
{
    // A success makes the next failure news again: with fail, fail, success, fail, the user is
    // told at the first and the fourth attempt.
    m_toldFailures.remove(fileName);
}

void SessionKeeper::reportFailure(const QString &fileName, const QString &reason)
{
    // The close writes again and tells what still fails then.
    if (m_toldFailures.contains(fileName))
        return;
    m_toldFailures.insert(fileName);
    DialogService::messageDlg(QStringLiteral("This file could not be written:\n") + fileName + QStringLiteral("\n")
                                  + reason
                                  + QStringLiteral("\nIt is tried again at the next change and when the program "
                                                   "closes; until then a crash would lose the changes."),
                              DlgType::Warning, mbOK, m_main);
}

} // namespace zorvo
