// The project file beside a main source: its name, the keys a main program
// writes at close and what is read back.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/project_file.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"

using namespace zorvo;

// Writes the project file of a main source and reads it back, both through the project functions
// and directly as an ini file, so the keys on disk are checked as well as the round trip. The
// library folder lies in a section named after the language, the state of the tree panel in
// "General". Each test has its own temporary folder.
TEST(ProjectFile, MainProgramKeysPerLanguage)
{
    QTemporaryDir dir;
    // Dots in the source's name become underscores before ".jpr" is added: "a.b.py" gives
    // "a_b_py.jpr".
    struct C { QString source; ItemKind kind; QString section; QString jpr; } cases[] = {
        {"/p/blink.jal", ItemKind::JalMain, "JAL", "/p/blink_jal.jpr"},
        {"/q/a.b.py", ItemKind::PythonMain, "Python", "/q/a_b_py.jpr"},
        {"/new/folder/run.m", ItemKind::MatLabMain, "MatLab", "/new/folder/run_m.jpr"},
    };
    for (const C &c : cases) {
        const QString src = dir.path() + c.source;
        // The folders of these cases do not exist yet, so writing has to create them.
        ASSERT_TRUE(writeMainProgramProject(src, c.kind, "/libs/" + c.section + "/", {true, 230}));
        const QString jpr = dir.path() + c.jpr;
        ASSERT_TRUE(QFile::exists(jpr)) << jpr.toStdString();
        IniFile ini(jpr);
        EXPECT_EQ(ini.readString(c.section, "libpath", ""), "/libs/" + c.section + "/");
        EXPECT_EQ(ini.readString("General", "Panel_treeview", ""), "1");
        EXPECT_EQ(readProjectTreeState(src).width, 230);
        EXPECT_TRUE(readProjectTreeState(src).visible);
        EXPECT_EQ(readProjectLibPath(src, c.kind, "def"), "/libs/" + c.section + "/");
    }
}

TEST(ProjectFile, MissingFileGivesDefaultsAndOtherSectionsSurvive)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/m.jal";
    EXPECT_FALSE(readProjectTreeState(src).visible);
    EXPECT_EQ(readProjectTreeState(src).width, 100);
    EXPECT_EQ(readProjectLibPath(src, ItemKind::JalMain, "/default/"), "/default/");
    // Reading the defaults must not create the file.
    EXPECT_FALSE(QFile::exists(dir.path() + "/m_jal.jpr"));

    IniFile ini(dir.path() + "/m_jal.jpr");
    ini.writeString("Bookmarks", "bm0", "1,12," + src);
    ini.updateFile();
    ASSERT_TRUE(writeMainProgramProject(src, ItemKind::JalMain, "/lib/", {false, 90}));
    IniFile back(dir.path() + "/m_jal.jpr");
    EXPECT_EQ(back.readString("Bookmarks", "bm0", ""), "1,12," + src);
    // The default is true, so false can only come from the written key.
    EXPECT_FALSE(back.readBool("General", "Panel_treeview", true));
}

// A main program closed with no library folder writes no empty "libpath";
// an empty one already in a file never replaces the default folder.
TEST(ProjectFile, EmptyLibraryFolderIsNeitherWrittenNorRead)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/e.jal";
    const QString jpr = dir.path() + "/e_jal.jpr";
    ASSERT_TRUE(writeMainProgramProject(src, ItemKind::JalMain, "", {false, 100}));
    IniFile written(jpr);
    // Asks for the key itself, because reading it would give an empty text for a missing key as
    // well as for an empty one.
    EXPECT_FALSE(written.valueExists("JAL", "libpath"));
    EXPECT_EQ(readProjectLibPath(src, ItemKind::JalMain, "/default/"), "/default/");

    IniFile old(jpr);
    old.writeString("JAL", "libpath", "");
    ASSERT_TRUE(old.updateFile());
    EXPECT_EQ(readProjectLibPath(src, ItemKind::JalMain, "/default/"), "/default/");
    // Writing without a library folder also removes an empty key that is already there.
    ASSERT_TRUE(writeMainProgramProject(src, ItemKind::JalMain, "", {false, 100}));
    EXPECT_FALSE(IniFile(jpr).valueExists("JAL", "libpath"));
}
