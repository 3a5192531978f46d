#pragma once
// A main window with both trees, wired as at the program's first activation,
// on a settings file in a temporary folder; shared by the opening, dispatch,
// session and timer tests.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMdiArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "platform/write_failure_log.h"
#include "shell/child/child_factory.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/main_window_timers.h"
#include "shell/main_window/document_opener.h"
#include "shell/opening/open_document.h"
#include "shell/main_window/session_wiring.h"
#include "shell/opening/tool_registry.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace openwb {

// A document window that records what it is told and counts its saves.
class RecordingChild : public ChildWindow
{
public:
    explicit RecordingChild(int childType, QWidget *parent = nullptr)
        : ChildWindow(parent)
    {
        // The parameter hides the member of the same name, hence the explicit this.
        this->childType = childType;
        setWidget(new QWidget);
    }
    // Kept in order of arrival, with repeated codes kept as separate entries.
    std::vector<std::pair<int, int>> received; // code, argument
    int saves = 0;
    int opens = 0;
    bool readOnlyAtOpen = false; // the mode the opener gave before the file
    void saveFile(const QString &) override { ++saves; }
    void openFile(const QString &fileName) override
    {
        ++opens;
        // Read before the base class runs, so it shows what the opener had set by then and not
        // what loading may change.
        readOnlyAtOpen = ReadOnly;
        ChildWindow::openFile(fileName);
    }
    void childCommand(const ChildMessage &m) override
    {
        // Recorded before it is passed on, so even a message that closes the window leaves its
        // trace. Codes other than the three below stop here, and a test can send them without a
        // real editor behind the window.
        received.push_back({m.code, m.arg});
        if (m.code == ccSave || m.code == ccClose || m.code == ccEncryptedTimeout)
            ChildWindow::childCommand(m);
    }
    bool got(int code) const
    {
        for (const auto &r : received)
            if (r.first == code)
                return true;
        return false;
    }
    // Gives the argument of the first message with this code, so clear received before checking a
    // later one. A result of -1 means no such message came, which looks the same as a message
    // whose argument was -1.
    int argOf(int code) const
    {
        for (const auto &r : received)
            if (r.first == code)
                return r.second;
        return -1;
    }
};

inline void registerRecording(ItemKind kind, int childType)
{
    // childType is captured by value because the factory runs later, when this call has long
    // returned.
    ChildFactoryRegistry::registerFactory(kind, [childType](QWidget *parent) -> ChildWindow * {
        return new RecordingChild(childType, parent);
    });
}

// Every kind without a factory of its own opens a RecordingChild of childType.
inline void registerDefaultRecording(int childType)
{
    ChildFactoryRegistry::setDefaultFactory(
        [childType](QWidget *parent) -> ChildWindow * { return new RecordingChild(childType, parent); });
}

inline void clearLanguagePaths()
{
    jalMainPath.clear();
    jalLibPath.clear();
    matLabMainPath.clear();
    matLabLibPath.clear();
    pythonMainPath.clear();
    pythonLibPath.clear();
}

class Workbench
{
public:
    // The fixed default date makes the history's day captions predictable: 2026-12-14 gives
    // "Monday 14-12-2026".
    explicit Workbench(const QString &iniFile, const QDate &today = QDate(2026, 12, 14))
        : ini(iniFile)
    {
        w = std::make_unique<MainWindow>(iniFile);
        docTree = new DocumentTreeWindow;
        docTree->setSettingsFileName(iniFile);
        history = new HistoryTreeWindow;
        history->setSettingsFileName(iniFile);
        // Set before the history loads, so a date asked for during loading is already the fixed
        // one.
        history->setDateSource([today] { return today; });
        connectWorkbench(w.get(), docTree, history);
        MainWindowSession::of(w.get())->loadWindowGeometry();
        w->setDockTabWidget(MainWindow::DockTab::DocList, docTree);
        docTree->loadTree();
        w->setDockTabWidget(MainWindow::DockTab::History, history);
        history->loadTree();
        w->show();
        QApplication::setActiveWindow(w.get());
        QCoreApplication::processEvents();
    }
    ~Workbench()
    {
        // The main window goes first. Objects it handed to deleteLater are still queued then, and
        // no event loop is running to delete them, so the queue is emptied by hand before the next
        // workbench starts.
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void restore() { MainWindowSession::of(w.get())->restoreSession(); }
    void close() { saveWorkbench(w.get(), docTree, history); }

    DocumentOpener *opener() const { return DocumentOpener::of(w.get()); }
    int tabCount() const { return w->tabStrip() ? w->tabStrip()->count() : 0; }

    // A document-tree node for `target` with kinds `fk1`/`fk2`, selected.
    TreeNode *addNode(const QString &target, ItemKind fk1, ItemKind fk2 = ItemKind::None, const QString &ep = {},
                      const QString &dd = {})
    {
        // The record is filled in after the insertion, which replaces whatever kinds the insertion
        // gave it. Selecting the node comes last, so a following pressOnTree acts on it.
        TreeNode *n = docTree->insertTarget(target, docTree->treeData().root(), true);
        TreeItemRecord &r = docTree->NodeData(n);
        r.setDefaultKind(fk1);
        r.setAlternativeKind(fk2);
        r.EP = ep;
        r.DD = dd;
        docTree->tree()->selectNode(n);
        return n;
    }
    void pressOnTree(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(docTree->tree(), key, mods);
        QCoreApplication::processEvents();
    }

    QString ini;
    std::unique_ptr<MainWindow> w;
    DocumentTreeWindow *docTree = nullptr;
    HistoryTreeWindow *history = nullptr;
};

class WorkbenchTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Dialog hooks, registries, relays and language paths as at start-up.
    static void resetShellState()
    {
        DialogService::resetTestHooks();
        ChildFactoryRegistry::reset();
        ToolRegistry::reset();
        DocumentOpenHooks::reset();
        ShellRelays::reset();
        SessionHooks::reset();
        clearLanguagePaths();
        WriteFailureLog::take(); // failures left by earlier tests
    }

    void SetUp() override
    {
        resetShellState();
        DialogService::setTestMode(true);
        setCommandLineArguments({});
        // The handler holds a pointer to this fixture, which is why TearDown has to take it out
        // again. Returning true reports the address as opened, and no browser starts.
        ProcessRunner::setOpenUrlHandler([this](const QUrl &u) {
            openedUrls << u.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // Windows still waiting for deletion go while the hooks and registries of this test are in
        // place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetShellState();
        ProcessRunner::setOpenUrlHandler(nullptr);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString iniPath() const { return dir.filePath(QStringLiteral("Work.ini")); }
    QString makeFile(const QString &name, const QByteArray &content = "text\n") const
    {
        const QString p = dir.filePath(name);
        // Creates the folders in between, so a name such as "a/main.jal" works in an empty
        // temporary folder.
        QDir().mkpath(QFileInfo(p).absolutePath());
        testsupport::writeAll(p, content);
        return p;
    }

    QStringList openedUrls;
};

} // namespace openwb
