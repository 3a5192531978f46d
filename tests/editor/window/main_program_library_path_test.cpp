// The library folder a JAL main program starts from when its project file
// names none: the last one used, kept in the settings file.
#include <QDir>
#include <QFileInfo>

#include "editor/compile/compiler_sets.h"
#include "editor/highlight/highlighter_registry.h"
#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/standard_highlighters.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "tests/editor/editor_workbench_test.h"

namespace {

// Opens a JAL main program through a workbench and reads which library folder ends up in the
// global jalLibPath. The fixture first points the global settings path at the test's own ini file,
// empties the default folder, marks the settings as unread and stores a last used folder, so each
// test behaves like a first run. TearDown puts the saved globals back.
class MainProgramLibraryPath : public EditorWorkbenchTest
{
protected:
    void SetUp() override
    {
        EditorWorkbenchTest::SetUp();
        savedDefault = jalDefaultLibPath;
        savedSettings = settingsPath;
        settingsPath = iniPath();
        jalDefaultLibPath.clear();
        // A fresh run: the JAL settings have not been read yet.
        forgetCompilerSettingsRead(compilerSettings());
        // The highlighter keeps its own mark of having been loaded, apart from the compiler
        // settings, so it is cleared too.
        HighlighterRegistry &registry = highlighterRegistry();
        if (HighlighterSettings *jal = registry.getHLData(registry.findEntry("jal", ItemKind::None)))
            jal->Loaded = false;
        // The file must be on disk before a test body opens its program.
        IniFile ini(iniPath());
        ini.writeString("JAL compiler", "last_lib_path", "/home/u/jallib/");
        ASSERT_TRUE(ini.updateFile());
    }
    void TearDown() override
    {
        // What was read from this test's file must not pass as already read in a later test.
        forgetCompilerSettingsRead(compilerSettings());
        jalDefaultLibPath = savedDefault;
        settingsPath = savedSettings;
        EditorWorkbenchTest::TearDown();
    }
    QString savedDefault, savedSettings;
};

} // namespace

TEST_F(MainProgramLibraryPath, TheFirstMainProgramOfARunStartsFromTheLastFolder)
{
    const QString main = makeFile("p/blink.jal", "-- blink\n");
    openwb::Workbench wb(iniPath());
    ASSERT_NE(wb.opener()->openDocument(main, ItemKind::JalMain, 0, false), nullptr);
    EXPECT_EQ(jalLibPath, "/home/u/jallib/");
}

TEST_F(MainProgramLibraryPath, AProjectsOwnFolderWins)
{
    const QString main = makeFile("p/blink.jal", "-- blink\n");
    {
        // The folder of the project file may not exist yet, and the project must be saved before
        // the program is opened.
        QDir().mkpath(QFileInfo(projectFileOf(main)).absolutePath());
        IniFile project(projectFileOf(main));
        project.writeString("JAL", "libpath", "/home/u/project-lib/");
        ASSERT_TRUE(project.updateFile());
    }
    openwb::Workbench wb(iniPath());
    ASSERT_NE(wb.opener()->openDocument(main, ItemKind::JalMain, 0, false), nullptr);
    // The settings file still names the other folder, so this value can only come from the
    // project.
    EXPECT_EQ(jalLibPath, "/home/u/project-lib/");
}
