// A good compile that shows its listing in a new tab ends with the compiled
// source in front as the active tab of the tabbed document area, never as a
// loose window lying over the listing's tab; a programmer that is waited for
// gives the main window back in the state it had (maximised stays maximised).
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/compile/compiler_sets.h"
#include "editor/document_converters.h"
#include "editor/run/compile_run.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Like the main window: a file asked for by its extension opens in a new
// tab of the document area, which becomes the active one.
class TabbedMain : public QWidget, public ChildCommandReceiver
{
public:
    QMdiArea area{this};
    QStringList opened;
    TabbedMain()
    {
        area.setViewMode(QMdiArea::TabbedView);
        area.resize(800, 600);
    }
    void childCommand(const ChildMessage &m) override
    {
        auto *child = qobject_cast<ChildWindow *>(m.sender.data());
        if (m.code != ccOpenByExtension || !child)
            return;
        opened << child->requestFile;
        QMdiSubWindow *sub = area.addSubWindow(new QPlainTextEdit(child->requestFile));
        sub->show();
        area.setActiveSubWindow(sub);
    }
};

TEST(QaCompileFront, GoodCompileLeavesTheSourceActiveAndTheMainWindowAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TabbedMain main;
    const CompilerSettings savedSettings = compilerSettings();
    const CompileRunOptions savedOptions = compileRunOptions();
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    ChildWindow::setMainWindow(&main);
    compileRunOptions().programmerDelayMs = 0;
    exeDir = dir.path() + "/";
    settingsDir = exeDir;
    DocumentConverters::reset();
    LanguageServices::reset();
    installJalEditorServices();
    jalScanState() = JalScanState{};
    jalMainPath = dir.path() + "/";
    jalLibPath = dir.path() + "/";
    const QString src = jalMainPath + "blink.jal";
    ASSERT_TRUE(testsupport::writeAll(src, "var byte counter\ncounter = 1\n"));
    const QString compiler = dir.path() + "/jalc";
    ASSERT_TRUE(testsupport::writeAll(compiler, "#!/bin/sh\nsrc=\"$1\"\necho ok\n: > \"${src%.jal}.asm\"\nexit 0\n"));
    QFile::setPermissions(compiler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    main.showMaximized();
    auto *w = new CodeEditorWindow;
    w->kind = ItemKind::JalMain;
    w->isMainFile = true;
    main.area.addSubWindow(w);
    w->openFile(src);
    w->show();
    main.area.setActiveSubWindow(w);
    CompilerSet set;
    set.compilerPath = compiler;
    set.compilerSwitches = "%S";
    set.showAsm = true;
    set.showLog = false;
    compilerSettings().sets[1] = set;
    compilerSettings().f9Set = 1;

    compileAndRun(w, 1);

    EXPECT_EQ(main.opened, QStringList{jalMainPath + "blink.asm"});
    EXPECT_EQ(main.area.currentSubWindow(), w);
    EXPECT_TRUE(w->isMaximized()); // a tab fills the area; a normal window would lie loose over it

    // Again with a programmer that is waited for: the main window is
    // minimised meanwhile and comes back maximised, as it was.
    compilerSettings().sets[1].runProgrammer = true;
    compilerSettings().sets[1].uploaderWait = true;
    compilerSettings().sets[1].uploaderPath = dir.path() + "/prog";
    ASSERT_TRUE(testsupport::writeAll(dir.path() + "/prog", "#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(dir.path() + "/prog", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(main.isMaximized());
    compileAndRun(w, 1);
    EXPECT_TRUE(main.isMaximized());
    EXPECT_FALSE(main.isMinimized());

    main.area.removeSubWindow(w);
    delete w;
    ChildWindow::setMainWindow(nullptr);
    compilerSettings() = savedSettings;
    compileRunOptions() = savedOptions;
    DocumentConverters::reset();
    LanguageServices::reset();
    DialogService::resetTestHooks();
    jalMainPath.clear();
    jalLibPath.clear();
    exeDir.clear();
    if (jalCompileProgressWindow())
        jalCompileProgressWindow()->hide();
}

} // namespace
