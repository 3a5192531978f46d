// Item kinds, KindOfTarget against the association table, project file names
// and the command-line switch test.
#include <gtest/gtest.h>

#include "shell/data/shared_services.h"

namespace {

struct KindCase {
    const char *target;
    TItemKind kind;
    TItemKind alternative;
};

class KindOfTargetTest : public ::testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override
    {
        saved = fileAssocTable();
        FileAssocTable &t = fileAssocTable();
        t.clear();
        t.append({QStringLiteral("bat"), 5, 6, 7});      // first row: found like any other
        t.append({QStringLiteral("jal"), 3, ikJalMain, ikJalSource});
        t.append({QStringLiteral("html"), 1, 1, 42});
        t.append({QStringLiteral("txt"), 2, 2, 0});      // no alternative: the kind itself
        t.append({QStringLiteral("JAL"), 9, 4, 4});      // a later duplicate never wins
        t.append({QStringLiteral("py"), 4, ikPythonSource, 0});
    }
    void TearDown() override { fileAssocTable() = saved; }
    FileAssocTable saved;
};

TEST_P(KindOfTargetTest, MapsTargetToKindAndAlternative)
{
    const KindCase &c = GetParam();
    TItemKind alt = -1;
    EXPECT_EQ(KindOfTarget(QString::fromUtf8(c.target), &alt), c.kind) << c.target;
    EXPECT_EQ(alt, c.alternative) << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, KindOfTargetTest,
    ::testing::Values(
        // internet addresses come before every extension rule
        KindCase{"http://example.org/tools/link.lnk", ikUrl, ikUrl},
        KindCase{"HTTPS://Example.org/index.html", ikUrl, ikUrl},
        KindCase{"ftp://ftp.example.org/pub/a.jal", ikUrl, ikUrl},
        // shortcut files, in any case
        KindCase{"/home/u/Links/Site.URL", ikInternetShortcut, ikInternetShortcut},
        KindCase{"/home/u/Links/site.url", ikInternetShortcut, ikInternetShortcut},
        KindCase{"/home/u/Desktop/editor.lnk", ikShellLink, ikShellLink},
        KindCase{"c:\\docs\\editor.LNK", ikShellLink, ikShellLink},
        // the program's own side files
        KindCase{"/p/blink.stack", 23, 23},
        KindCase{"/p/blink.2k_border", 44, 44},
        // mail addresses
        KindCase{"someone@example.org", ikMailAddress, ikMailAddress},
        KindCase{"mailto:someone@example.org", ikMailAddress, ikMailAddress},
        // the association table, by extension
        KindCase{"/p/run.bat", 6, 7},
        KindCase{"/p/blink.jal", ikJalMain, ikJalSource},
        KindCase{"/p/Blink.JAL", ikJalMain, ikJalSource},
        KindCase{"/site/page.html#part", 1, 42},
        KindCase{"/site/page.html", 1, 42},
        KindCase{"/p/readme.txt", 2, 2},
        KindCase{"/p/script.py", ikPythonSource, ikPythonSource},
        KindCase{"/p/unknown.xyz", 0, 0},
        KindCase{"/p/Makefile", 0, 0},
        KindCase{"/p/dir.v2/Makefile", 0, 0},
        KindCase{"", 0, 0}));

TEST(ItemKinds, NamesAndLookupByName)
{
    EXPECT_EQ(ItemKindNames[0], QStringLiteral("None"));
    EXPECT_EQ(ItemKindNames[3], QStringLiteral("(main) JAL CodeEditor + Compiler"));
    EXPECT_EQ(ItemKindNames[56], QStringLiteral("Unknown"));
    EXPECT_EQ(ItemKindNames[63], QStringLiteral("Revara DodoVedez"));
    for (int k = 0; k < ItemKindNameCount; ++k) {
        EXPECT_FALSE(ItemKindNames[size_t(k)].isEmpty()) << k;
        EXPECT_EQ(KindFromName(ItemKindNames[size_t(k)]), k) << k;
    }
    EXPECT_EQ(KindFromName(QStringLiteral("python codeeditor")), 0); // case matters
    EXPECT_EQ(KindFromName(QStringLiteral("no such kind")), 0);
    EXPECT_TRUE(ItemKindName(ikUrl).isEmpty());
}

TEST(ItemKinds, MainKindOfProjectLanguages)
{
    EXPECT_EQ(MainKindOf(ikJalSource), ikJalMain);
    EXPECT_EQ(MainKindOf(ikPythonSource), ikPythonMain);
    EXPECT_EQ(MainKindOf(ikMatLabSource), ikMatLabMain);
    EXPECT_EQ(MainKindOf(ikJalMain), ikJalMain);
    EXPECT_EQ(MainKindOf(2), 2);
}

TEST(ItemKinds, UrlTests)
{
    EXPECT_TRUE(IsMailtoLink(QStringLiteral("MailTo:a@b.c")));
    EXPECT_FALSE(IsMailtoLink(QStringLiteral("a@b.c")));
    EXPECT_TRUE(IsUrl(QStringLiteral("file:///home/u/a.html")));
    EXPECT_FALSE(IsInternetUrl(QStringLiteral("file:///home/u/a.html")));
    EXPECT_FALSE(IsUrl(QStringLiteral("/home/u/http://x")));
}

struct ProjectCase {
    const char *source;
    const char *project;
};

class ProjectFileNameTest : public ::testing::TestWithParam<ProjectCase>
{
};

TEST_P(ProjectFileNameTest, DotsBecomeUnderscores)
{
    EXPECT_EQ(ProjectFileName(QString::fromUtf8(GetParam().source)), QString::fromUtf8(GetParam().project));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ProjectFileNameTest,
    ::testing::Values(ProjectCase{"c:\\p\\blink.jal", "c:\\p\\blink_jal.jpr"},
                      ProjectCase{"d:\\x\\my.prog.jal", "d:\\x\\my_prog_jal.jpr"},
                      ProjectCase{"/home/u/Blink.JAL", "/home/u/Blink_JAL.jpr"},
                      ProjectCase{"/home/u.v2/prog", "/home/u.v2/prog.jpr"},
                      ProjectCase{"/home/u/acq/kestrix.py", "/home/u/acq/kestrix_py.jpr"},
                      ProjectCase{"blink.jal", "blink_jal.jpr"}));

TEST(FileNamePieces, DelphiSemantics)
{
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/a.b/c")), QString());
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/a/c.tar.gz")), QStringLiteral(".gz"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/s.ini"), QStringLiteral("_lock.ini")), QStringLiteral("/a/s_lock.ini"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.d/zorvo"), QStringLiteral(".ini")), QStringLiteral("/a.d/zorvo.ini"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("c:\\p\\x.jal")), QStringLiteral("c:\\p\\"));
}

TEST(CommandLine, SwitchesMatchAnyArgumentIgnoringCase)
{
    SetCommandLineArguments({QStringLiteral("ml"), QStringLiteral("-"), QStringLiteral("ZaRaRa")});
    EXPECT_TRUE(HasCommandLineSwitch(QStringLiteral("ML")));
    EXPECT_TRUE(HasCommandLineSwitch(QStringLiteral("zarara")));
    EXPECT_FALSE(HasCommandLineSwitch(QStringLiteral("M")));
    SetCommandLineArguments({QStringLiteral("/tmp/ML.ini")});
    EXPECT_FALSE(HasCommandLineSwitch(QStringLiteral("ML")));
    SetCommandLineArguments({});
    EXPECT_FALSE(HasCommandLineSwitch(QStringLiteral("zarara")));
}

TEST(OpenChildren, FoundThroughTheRegisteredEnumerator)
{
    auto *a = reinterpret_cast<ChildWindow *>(0x1000);
    auto *b = reinterpret_cast<ChildWindow *>(0x2000);
    auto *c = reinterpret_cast<ChildWindow *>(0x3000);
    SetOpenChildEnumerator([&] {
        return std::vector<OpenChildInfo>{
            {a, QStringLiteral("/w/lib/Blink.jal"), ikJalSource, false},
            {b, QStringLiteral("/w/main/prog.jal"), ikJalMain, true},
            {c, QStringLiteral("/w/py/acq.py"), ikPythonMain, true},
        };
    });
    EXPECT_EQ(FindChildByFileName(QStringLiteral("/w/lib/Blink.jal")), a);
    EXPECT_EQ(FindChildByFileName(QStringLiteral("/w/lib/../lib/Blink.jal")), a);
    // Linux names are case-sensitive: another case is another file.
    EXPECT_EQ(FindChildByFileName(QStringLiteral("/w/lib/blink.jal")), nullptr);
    EXPECT_EQ(FindChildByFileName(QString()), nullptr);
    EXPECT_EQ(FindMainFileEditor(ikJalSource), b);
    EXPECT_EQ(FindMainFileEditor(ikJalMain), b);
    EXPECT_EQ(FindMainFileEditor(ikPythonSource), c);
    EXPECT_EQ(FindMainFileEditor(ikMatLabSource), nullptr);
    SetOpenChildEnumerator({});
    EXPECT_EQ(FindMainFileEditor(ikJalSource), nullptr);
}

} // namespace
