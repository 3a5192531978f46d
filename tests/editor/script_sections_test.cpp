// Commented script sections of Python and MatLab scripts, the block-script
// lookup and the script call tree.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/code_tree/code_tree_model.h"
#include "editor/script_sections.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

TEST(ScriptSections, CommentAndUncommentEachSection)
{
    struct C { QChar c; QStringList editor; QStringList disk; } cases[] = {
        {'#',
         {"import x", "  Initialization", "a = 1  # note", "", "end_initialization", "b = '#'",
          "interactive_strings", "s", "END_INTERACTIVE_STRINGS", "c = 2"},
         {"import x", "#  Initialization", "#a = 1  # note", "#", "#end_initialization", "b = '#'",
          "#interactive_strings", "#s", "#END_INTERACTIVE_STRINGS", "c = 2"}},
        {'%',
         {"interactive_program", "plot(x) % y", "end_interactive_program", "y = 1 % z"},
         {"%interactive_program", "%plot(x) % y", "%end_interactive_program", "y = 1 % z"}},
        // Any end closes any section.
        {'#', {"initialization", "x", "end_interactive_program", "y"}, {"#initialization", "#x", "#end_interactive_program", "y"}},
    };
    for (const C &c : cases) {
        QStringList lines = c.editor;
        CommentScriptSections(lines, false, c.c);
        EXPECT_EQ(lines, c.disk);
        UncommentScriptSections(lines, c.c);
        EXPECT_EQ(lines, c.editor);
    }
}

TEST(ScriptSections, UncommentNeverTouchesTextThatMerelyHoldsTheCharacter)
{
    // A section left open (or edited outside the program) holds a line
    // without the leading character: it is kept as it is.
    QStringList lines = {"#initialization", "x = '#'", "  # indented", "#end_initialization"};
    UncommentScriptSections(lines, '#');
    EXPECT_EQ(lines, (QStringList{"initialization", "x = '#'", "   indented", "end_initialization"}));
}

TEST(ScriptSections, SyntaxFollowsTheProgramSwitch)
{
    const bool saved = PythonSyntax;
    PythonSyntax = false;
    QStringList lines = {"initialization", "a", "end_initialization"};
    CommentScriptSections(lines, true);
    EXPECT_EQ(lines.first(), "%initialization");
    UncommentScriptSections(lines);
    EXPECT_EQ(lines.first(), "initialization");
    PythonSyntax = true;
    CommentScriptSections(lines, false);
    EXPECT_EQ(lines.first(), "#initialization");
    PythonSyntax = saved;
}

TEST(ScriptSections, FindScriptFileLooksInMainThenLibrary)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("main");
    QDir(dir.path()).mkdir("lib");
    const QString mainPath = dir.path() + "/main/", libPath = dir.path() + "/lib/";
    testsupport::writeAll(libPath + "Zorvo_filter.m", "");
    testsupport::writeAll(mainPath + "Zorvo_filter.py", "");
    testsupport::writeAll(libPath + "kestrix.py", "");
    const bool saved = PythonSyntax;
    MatLabMainPath = mainPath;
    MatLabLibPath = libPath;
    PythonMainPath = mainPath;
    PythonLibPath = libPath;

    PythonSyntax = false;
    QString name = "filter";
    EXPECT_EQ(FindScriptFile(name), libPath + "Zorvo_filter.m");
    EXPECT_EQ(name, libPath + "Zorvo_filter.m");
    name = "missing";
    EXPECT_EQ(FindScriptFile(name), "");
    EXPECT_EQ(name, "");

    PythonSyntax = true;
    name = "filter";
    EXPECT_EQ(FindScriptFile(name), mainPath + "Zorvo_filter.py");
    name = "other";
    EXPECT_EQ(FindScriptFile(name), libPath + "kestrix.py");
    name = "kept";
    FindPythonScriptFile(name);
    EXPECT_EQ(name, "kept");

    PythonSyntax = saved;
    MatLabMainPath.clear();
    MatLabLibPath.clear();
    PythonMainPath.clear();
    PythonLibPath.clear();
}

TEST(ScriptSections, CallLinesAndTheCallTree)
{
    QTemporaryDir dir;
    const QString lib = dir.path() + "/";
    testsupport::writeAll(lib + "main.m", "% top\nx = smooth(y, 3) % smooth(z)\n+== lowpass ====\nfunction q = r(s)\n"
                                          "a + missing(1)\nself(1)\n");
    testsupport::writeAll(lib + "smooth.m", "b = inner(a(1))\n");
    testsupport::writeAll(lib + "inner.m", "c = 1\n");
    testsupport::writeAll(lib + "Zorvo_lowpass.m", "smooth(1)\n");
    testsupport::writeAll(lib + "self.m", "self(2)\n");

    QString callee;
    EXPECT_TRUE(ParseScriptCallLine("x = smooth(y, 3) % smooth(z)", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "smooth.m");
    EXPECT_TRUE(ParseScriptCallLine("+== lowpass ====", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "Zorvo_lowpass.m");
    EXPECT_FALSE(ParseScriptCallLine("+== lowpass ====", callee, '#', lib, ".m", true));
    EXPECT_FALSE(ParseScriptCallLine("+== MAIN ==", callee, '%', lib, ".m", false));
    EXPECT_FALSE(ParseScriptCallLine("function q = smooth(s)", callee, '%', lib, ".m", false));
    EXPECT_FALSE(ParseScriptCallLine("a + smooth(1)", callee, '%', lib, ".m", false));
    EXPECT_TRUE(ParseScriptCallLine("q = f (inner(2))", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "inner.m");

    CodeTreeModel tree;
    CodeTreeNode *root = tree.addTopLevel("main.m");
    BuildScriptCallTree("main.m", root, lib, ".m", '%', false);
    EXPECT_EQ(tree.dump(false), (QStringList{"main.m", "  main", "    smooth", "      inner", "    Zorvo_lowpass",
                                             "      smooth", "        inner", "    self", "      self"}));
    // A file that does not exist adds nothing.
    BuildScriptCallTree("nothing.m", root, lib, ".m", '%', false);
    EXPECT_EQ(root->childCount(), 1);
}
