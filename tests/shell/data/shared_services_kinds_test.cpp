// Item kinds, kindOfTarget against the association table, project file names
// and the command-line switch test.
#include <gtest/gtest.h>

#include "shell/data/shared_services.h"

using namespace zorvo;

namespace {

// Checks how names, numbers and file targets are mapped to item kinds, and how those kinds lead to
// windows, main kinds and project files. The target tests fill the global association table with a
// few known rows and put the old table back afterwards. Two further tests set global state of
// their own, the argument list and the enumerator of open windows, and empty it at the end. The
// table-driven tests take their rows from the Values lists.
struct KindCase {
    const char *target;
    ItemKind kind;
    ItemKind alternative;
};

class KindOfTargetTest : public ::testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override
    {
        // This is a copy, while t below is a reference: clearing t empties the table that
        // kindOfTarget reads.
        saved = fileAssocTable();
        FileAssocTable &t = fileAssocTable();
        t.clear();
        // {extension, icon, kind, alternative kind}; the first row is found like any other
        t.append({QStringLiteral("bat"), 5, ItemKind::BatchFile, ItemKind::WindowsAssociate});
        t.append({QStringLiteral("jal"), 3, ItemKind::JalMain, ItemKind::JalSource});
        t.append({QStringLiteral("html"), 1, ItemKind::HtmlRtfEditor, ItemKind::HtmlSource});
        t.append({QStringLiteral("txt"), 2, ItemKind::AsciiEditor, ItemKind::None}); // no alternative: the kind itself
        t.append({QStringLiteral("JAL"), 9, ItemKind::JalSource, ItemKind::JalSource}); // a later duplicate never wins
        t.append({QStringLiteral("py"), 4, ItemKind::PythonSource, ItemKind::None});
    }
    void TearDown() override { fileAssocTable() = saved; }
    FileAssocTable saved;
};

TEST_P(KindOfTargetTest, MapsTargetToKindAndAlternative)
{
    const KindCase &c = GetParam();
    // No row expects -1, so an alternative that was not written would fail the comparison.
    ItemKind alt = ItemKind(-1);
    EXPECT_EQ(kindOfTarget(QString::fromUtf8(c.target), &alt), c.kind) << c.target;
    EXPECT_EQ(alt, c.alternative) << c.target;
}

// The groups follow the order of the rules: a web address ending in .lnk or .jal is still a Url.
// The part after "#" is cut before the extension is looked up, and a dot in a folder name, as in
// dir.v2/Makefile, is no extension. Blink.JAL finds the first jal row regardless of case and so
// gives JalMain, not the JalSource of the later row.
INSTANTIATE_TEST_SUITE_P(
    Targets, KindOfTargetTest,
    ::testing::Values(
        // internet addresses come before every extension rule
        KindCase{"http://example.org/tools/link.lnk", ItemKind::Url, ItemKind::Url},
        KindCase{"HTTPS://Example.org/index.html", ItemKind::Url, ItemKind::Url},
        KindCase{"ftp://ftp.example.org/pub/a.jal", ItemKind::Url, ItemKind::Url},
        // shortcut files, in any case
        KindCase{"/home/u/Links/Site.URL", ItemKind::InternetShortcut, ItemKind::InternetShortcut},
        KindCase{"/home/u/Links/site.url", ItemKind::InternetShortcut, ItemKind::InternetShortcut},
        KindCase{"/home/u/Desktop/editor.lnk", ItemKind::ShellLink, ItemKind::ShellLink},
        KindCase{"c:\\docs\\editor.LNK", ItemKind::ShellLink, ItemKind::ShellLink},
        // the program's own side files
        KindCase{"/p/blink.stack", ItemKind::StackAnalyzer, ItemKind::StackAnalyzer},
        KindCase{"/p/blink.2k_border", ItemKind::PageBorderViewer, ItemKind::PageBorderViewer},
        // mail addresses
        KindCase{"someone@example.org", ItemKind::MailAddress, ItemKind::MailAddress},
        KindCase{"mailto:someone@example.org", ItemKind::MailAddress, ItemKind::MailAddress},
        // the association table, by extension
        KindCase{"/p/run.bat", ItemKind::BatchFile, ItemKind::WindowsAssociate},
        KindCase{"/p/blink.jal", ItemKind::JalMain, ItemKind::JalSource},
        KindCase{"/p/Blink.JAL", ItemKind::JalMain, ItemKind::JalSource},
        KindCase{"/site/page.html#part", ItemKind::HtmlRtfEditor, ItemKind::HtmlSource},
        KindCase{"/site/page.html", ItemKind::HtmlRtfEditor, ItemKind::HtmlSource},
        KindCase{"/p/readme.txt", ItemKind::AsciiEditor, ItemKind::AsciiEditor},
        KindCase{"/p/script.py", ItemKind::PythonSource, ItemKind::PythonSource},
        KindCase{"/p/unknown.xyz", ItemKind::None, ItemKind::None},
        KindCase{"/p/Makefile", ItemKind::None, ItemKind::None},
        KindCase{"/p/dir.v2/Makefile", ItemKind::None, ItemKind::None},
        KindCase{"", ItemKind::None, ItemKind::None}));

TEST(ItemKinds, NamesAndLookupByName)
{
    // The stored numbers 0, 3, 56 and 63.
    EXPECT_EQ(itemKindName(ItemKind(0)), QStringLiteral("None"));
    EXPECT_EQ(itemKindName(ItemKind(3)), QStringLiteral("(main) JAL CodeEditor + Compiler"));
    EXPECT_EQ(itemKindName(ItemKind(56)), QStringLiteral("Unknown"));
    EXPECT_EQ(itemKindName(ItemKind(63)), QStringLiteral("Revara DodoVedez"));
    // The way from number to name and back works only if the names are all different; two equal
    // names would lead to one number.
    for (int k = 0; k < ItemKindNameCount; ++k) {
        EXPECT_FALSE(itemKindName(ItemKind(k)).isEmpty()) << k;
        EXPECT_EQ(kindFromName(itemKindName(ItemKind(k))), ItemKind(k)) << k;
    }
    EXPECT_EQ(kindFromName(QStringLiteral("python codeeditor")), ItemKind::None); // case matters
    // None is also the answer for an unknown name, so a caller cannot tell it from the name
    // "None".
    EXPECT_EQ(kindFromName(QStringLiteral("no such kind")), ItemKind::None);
    // Url is a kind the program works with, but it has no name to choose by.
    EXPECT_TRUE(itemKindName(ItemKind::Url).isEmpty());
}

// Every number finds its own entry; a stored number without a name (a newer
// tree file, a damaged settings file) keeps its number and opens in the code
// editor.
TEST(ItemKinds, EveryNumberFindsItsEntryAndUnnamedOnesTheCodeEditor)
{
    for (int k = 0; k <= int(ItemKind::MailAddress); ++k) {
        const ItemKind kind = ItemKind(k);
        // The numbers between the last name and Url have no entry of their own, so they are left
        // out of this check.
        if (k < ItemKindNameCount || k >= int(ItemKind::Url))
            EXPECT_EQ(itemKindInfo(kind).kind, kind) << k;
        EXPECT_EQ(hasKindName(kind), k < ItemKindNameCount) << k;
    }
    EXPECT_EQ(windowOfKind(ItemKind::SignalWorkbench), KindWindow::SignalWorkbench);
    EXPECT_EQ(windowOfKind(ItemKind::Url), KindWindow::WebBrowser);
    EXPECT_EQ(windowOfKind(ItemKind::MailAddress), KindWindow::MailProgram);
    // These numbers lie below the range, right after the named 63, in the gaps and far above. None
    // of them may be used as an index into a table unchecked.
    for (int number : {-1, 64, 89, 94, 1000}) {
        const ItemKind kind = ItemKind(number);
        EXPECT_EQ(int(kind), number);
        EXPECT_TRUE(itemKindName(kind).isEmpty()) << number;
        EXPECT_EQ(windowOfKind(kind), KindWindow::CodeEditor) << number;
        EXPECT_FALSE(opensSingleWindow(kind)) << number;
        EXPECT_EQ(projectLanguageOf(kind), ProjectLanguage::None) << number;
        // Without a project language there is no main kind to change to, so the number comes back
        // as it was.
        EXPECT_EQ(mainKindOf(kind), kind) << number;
    }
}

TEST(ItemKinds, MainKindOfProjectLanguages)
{
    // A source kind leads to the main kind of its language. A main kind stays itself, so applying
    // the function twice does no harm, and a kind outside the project languages is unchanged.
    EXPECT_EQ(mainKindOf(ItemKind::JalSource), ItemKind::JalMain);
    EXPECT_EQ(mainKindOf(ItemKind::PythonSource), ItemKind::PythonMain);
    EXPECT_EQ(mainKindOf(ItemKind::MatLabSource), ItemKind::MatLabMain);
    EXPECT_EQ(mainKindOf(ItemKind::JalMain), ItemKind::JalMain);
    EXPECT_EQ(mainKindOf(ItemKind::AsciiEditor), ItemKind::AsciiEditor);
}

TEST(ItemKinds, UrlTests)
{
    EXPECT_TRUE(isMailtoLink(QStringLiteral("MailTo:a@b.c")));
    EXPECT_FALSE(isMailtoLink(QStringLiteral("a@b.c")));
    EXPECT_TRUE(isUrl(QStringLiteral("file:///home/u/a.html")));
    // A file: address is a URL but not an internet one, so the two tests must not be swapped.
    EXPECT_FALSE(isInternetUrl(QStringLiteral("file:///home/u/a.html")));
    // The scheme counts only at the very start of the text.
    EXPECT_FALSE(isUrl(QStringLiteral("/home/u/http://x")));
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
    EXPECT_EQ(projectFileOf(QString::fromUtf8(GetParam().source)), QString::fromUtf8(GetParam().project));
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
    // The last dot belongs to a folder, so the file has no suffix.
    EXPECT_EQ(dottedSuffix(QStringLiteral("/a.b/c")), QString());
    EXPECT_EQ(dottedSuffix(QStringLiteral("/a/c.tar.gz")), QStringLiteral(".gz"));
    // The new ending replaces the suffix with its dot and need not start with a dot itself. Where
    // there is no suffix, as in the next line, it is added at the end.
    EXPECT_EQ(replaceSuffix(QStringLiteral("/a/s.ini"), QStringLiteral("_lock.ini")), QStringLiteral("/a/s_lock.ini"));
    EXPECT_EQ(replaceSuffix(QStringLiteral("/a.d/zorvo"), QStringLiteral(".ini")), QStringLiteral("/a.d/zorvo.ini"));
    // The folder keeps its closing separator, so a file name can be put directly behind it.
    EXPECT_EQ(folderPart(QStringLiteral("c:\\p\\x.jal")), QStringLiteral("c:\\p\\"));
}

TEST(CommandLine, SwitchesMatchAnyArgumentIgnoringCase)
{
    // Switches are found without a leading dash, and a lone dash in the list must do no harm.
    setCommandLineArguments({QStringLiteral("ml"), QStringLiteral("-"), QStringLiteral("ZaRaRa")});
    EXPECT_TRUE(hasCommandLineSwitch(QStringLiteral("ML")));
    EXPECT_TRUE(hasCommandLineSwitch(QStringLiteral("zarara")));
    // The whole argument has to match; a beginning such as "M", or a path that contains "ML", is
    // not enough.
    EXPECT_FALSE(hasCommandLineSwitch(QStringLiteral("M")));
    setCommandLineArguments({QStringLiteral("/tmp/ML.ini")});
    EXPECT_FALSE(hasCommandLineSwitch(QStringLiteral("ML")));
    // The list is global, so it is emptied again for the tests that follow.
    setCommandLineArguments({});
    EXPECT_FALSE(hasCommandLineSwitch(QStringLiteral("zarara")));
}

TEST(OpenChildren, FoundThroughTheRegisteredEnumerator)
{
    // The addresses are made up. They serve only to be compared and must not be followed.
    auto *a = reinterpret_cast<ChildWindow *>(0x1000);
    auto *b = reinterpret_cast<ChildWindow *>(0x2000);
    auto *c = reinterpret_cast<ChildWindow *>(0x3000);
    // The function refers to local variables of this test, so it has to be taken out again before
    // the test ends.
    setOpenChildEnumerator([&] {
        return std::vector<OpenChildInfo>{
            {a, QStringLiteral("/w/lib/Blink.jal"), ItemKind::JalSource, false},
            {b, QStringLiteral("/w/main/prog.jal"), ItemKind::JalMain, true},
            {c, QStringLiteral("/w/py/acq.py"), ItemKind::PythonMain, true},
        };
    });
    EXPECT_EQ(findChildByFileName(QStringLiteral("/w/lib/Blink.jal")), a);
    // The path is tidied before the comparison: "/w/lib/../lib" is the same folder as "/w/lib".
    EXPECT_EQ(findChildByFileName(QStringLiteral("/w/lib/../lib/Blink.jal")), a);
    // Linux names are case-sensitive: another case is another file.
    EXPECT_EQ(findChildByFileName(QStringLiteral("/w/lib/blink.jal")), nullptr);
    EXPECT_EQ(findChildByFileName(QString()), nullptr);
    // The search goes by the main kind of the language, so JalSource finds the main file b and not
    // a, although a is a JalSource and comes first.
    EXPECT_EQ(findMainFileEditor(ItemKind::JalSource), b);
    EXPECT_EQ(findMainFileEditor(ItemKind::JalMain), b);
    EXPECT_EQ(findMainFileEditor(ItemKind::PythonSource), c);
    EXPECT_EQ(findMainFileEditor(ItemKind::MatLabSource), nullptr);
    // An empty function means that no windows are open; the search must test for it before
    // calling.
    setOpenChildEnumerator({});
    EXPECT_EQ(findMainFileEditor(ItemKind::JalSource), nullptr);
}

} // namespace
