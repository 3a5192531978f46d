// A programmer that is waited for: the real main window steps aside while it
// runs and is back, shown and in its old state, when it ends. Its own
// minimise never opens the drop tool.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/compile/compiler_sets.h"
#include "editor/run/compile_run.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

TEST(ProgrammerWait, MainWindowComesBackShownWithoutTheDropTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    settingsDir = dir.path() + "/";
    const CompileRunOptions savedOptions = compileRunOptions();
    compileRunOptions().programmerDelayMs = 0;

    const QString program = dir.filePath("prog");
    ASSERT_TRUE(testsupport::writeAll(program, "#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString source = dir.filePath("blink.jal");
    ASSERT_TRUE(testsupport::writeAll(source, "var byte x\n"));

    const struct { const char *name; bool maximised; } cases[] = {{"normal", false}, {"maximised", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto main = std::make_unique<MainWindow>(dir.filePath("zorvo.ini"));
        int dropToolShown = 0;
        main->setMinimizeHandler([&dropToolShown] { ++dropToolShown; });
        if (c.maximised)
            main->showMaximized();
        else
            main->show();
        QCoreApplication::processEvents();

        auto *editor = new CodeEditorWindow;
        editor->kind = ItemKind::JalSource;
        editor->openFile(source);
        CompilerSet set;
        set.runProgrammer = true;
        set.uploaderWait = true;
        set.uploaderPath = program;
        startProgrammer(editor, set);
        for (int i = 0; i < 5; ++i) // the queued work of the state changes
            QTest::qWait(10);

        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(main->isMinimized());
        EXPECT_EQ(main->isMaximized(), c.maximised);
        EXPECT_EQ(dropToolShown, 0);

        // The user's own minimise still hides the window into the drop tool.
        main->showMinimized();
        for (int i = 0; i < 5; ++i)
            QTest::qWait(10);
        EXPECT_EQ(dropToolShown, 1);
        EXPECT_FALSE(main->isVisible());
        delete editor;
    }
    compileRunOptions() = savedOptions;
    DialogService::resetTestHooks();
}

} // namespace
