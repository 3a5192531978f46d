// Commented script sections of Python and MatLab scripts, the block-script
// lookup and the script call tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/code_tree/code_tree_model.h"
#include "editor/document_converters.h"
#include "editor/script_sections.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// Pins down how script sections move between the editor form, where their lines stand plain, and
// the disk form, where the comment character leads them. The tests convert in-memory line lists
// both ways, directly and through the load and save converters, then look scripts up by name,
// follow their calls into a tree and read one section as text. Lookup and default comment
// character depend on the global pythonSyntax and the path globals, so a test that sets them puts
// them back. Script files are made in temporary folders; two tests work on installed Octave and
// Python libraries.
TEST(ScriptSections, CommentAndUncommentEachSection)
{
    // The editor column holds the edge cases: an opening name with indentation and a capital, an
    // end name in capitals, and an empty line, which becomes a lone "#" on disk. A line with its
    // own trailing comment still gets the leading character, so "a = 1  # note" becomes "#a = 1  #
    // note", while "b = '#'" outside a section stays untouched.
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
        commentScriptSections(lines, false, c.c);
        EXPECT_EQ(lines, c.disk);
        // Works on the list just commented, so the pair proves a round trip: one leading character
        // goes and any later one in the line survives.
        uncommentScriptSections(lines, c.c);
        EXPECT_EQ(lines, c.editor);
    }
}

// The editor's load conversion tells whether a file was in the commented
// form the program stores its scripts in; only such a file is commented
// again when it is saved. A line that merely begins with a section name
// ("initialization_done = False", a docstring line "initialization.") is
// no section of an ordinary script.
TEST(ScriptSections, OnlyAScriptReadWithCommentedSectionsIsStoredCommented)
{
    // Whether the last load met the stored form is kept in the class between calls, so the test
    // starts from a reset.
    DocumentConverters::reset();
    const QStringList threadingLocal =
        QString::fromUtf8(readAll("/usr/lib/python3.11/_threading_local.py")).split('\n');
    // The last table row proves something only while this docstring line is in the library file,
    // so its absence stops the test here.
    ASSERT_TRUE(threadingLocal.contains("initialization.  Note that if you define an __init__ method, it will be"));
    // What decides is the exact marker behind the comment character. "#initialization" with its
    // end line counts as stored, while "# initialization of the table" has a space and more words
    // and stays a plain comment. In the MatLab row "%  plot(x)" loses one character and keeps its
    // two spaces.
    struct C { ItemKind kind; QStringList file; bool stored; QStringList editor; } cases[] = {
        {ItemKind::PythonSource, {"import x", "#initialization", "#a = 1", "#end_initialization", "b = 2"}, true,
         {"import x", "initialization", "a = 1", "end_initialization", "b = 2"}},
        {ItemKind::PythonSource, {"initialization_done = False", "print(1)"}, false,
         {"initialization_done = False", "print(1)"}},
        {ItemKind::PythonMain, {"\"\"\"", "initialization.  Note that", "\"\"\"", "x = 1"}, false,
         {"\"\"\"", "initialization.  Note that", "\"\"\"", "x = 1"}},
        {ItemKind::PythonSource, {"# initialization of the table", "t = []"}, false,
         {"# initialization of the table", "t = []"}},
        {ItemKind::MatLabSource, {"%interactive_program", "%  plot(x)", "%end_interactive_program"}, true,
         {"interactive_program", "  plot(x)", "end_interactive_program"}},
        {ItemKind::MatLabMain, {"interactive_program_name = 'x';", "disp(1)"}, false,
         {"interactive_program_name = 'x';", "disp(1)"}},
        {ItemKind::PythonSource, threadingLocal, false, threadingLocal},
    };
    for (const C &c : cases) {
        const std::string name = c.file.first().toStdString();
        // Both converters change the list in place, so c.file stays as the reference for the save
        // below.
        QStringList lines = c.file;
        DocumentConverters::convertOnLoad(c.kind, lines, "s");
        EXPECT_EQ(DocumentConverters::lastLoadWasStoredForm(c.kind), c.stored) << name;
        EXPECT_EQ(lines, c.editor) << name;
        if (c.stored) {
            // Runs straight after a load of the same kind, whose stored form the converter
            // remembers; the section must get its comment characters back.
            DocumentConverters::convertOnSave(c.kind, lines, "s");
            EXPECT_EQ(lines, c.file) << name;
        }
    }
}

TEST(ScriptSections, UncommentNeverTouchesTextThatMerelyHoldsTheCharacter)
{
    // A section left open (or edited outside the program) holds a line
    // without the leading character: it is kept as it is.
    QStringList lines = {"#initialization", "x = '#'", "  # indented", "#end_initialization"};
    // The character is removed where it is the first non-blank one: "  # indented" keeps two
    // spaces before it and one after, which gives three. In "x = '#'" another character comes
    // first, so the line stays.
    uncommentScriptSections(lines, '#');
    EXPECT_EQ(lines, (QStringList{"initialization", "x = '#'", "   indented", "end_initialization"}));
}

TEST(ScriptSections, SyntaxFollowsTheProgramSwitch)
{
    // The switch is shared by the whole test program; the value is put back at the end so that
    // later tests do not inherit it.
    const bool saved = pythonSyntax;
    pythonSyntax = false;
    QStringList lines = {"initialization", "a", "end_initialization"};
    // Without a character argument the functions take it from pythonSyntax, here false, hence '%'.
    commentScriptSections(lines, true);
    EXPECT_EQ(lines.first(), "%initialization");
    uncommentScriptSections(lines);
    EXPECT_EQ(lines.first(), "initialization");
    pythonSyntax = true;
    // The uncommenting above brought the list back to its editor form, so the same lines can now
    // be commented with '#'.
    commentScriptSections(lines, false);
    EXPECT_EQ(lines.first(), "#initialization");
    pythonSyntax = saved;
}

TEST(ScriptSections, FindScriptFileLooksInMainThenLibrary)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("main");
    QDir(dir.path()).mkdir("lib");
    // The trailing slash matters: the folder and the file name are joined as plain strings.
    const QString mainPath = dir.path() + "/main/", libPath = dir.path() + "/lib/";
    // The same script name exists as .m in the library and as .py in the main folder, so a lookup
    // that ignored the syntax would return the wrong file.
    testsupport::writeAll(libPath + "Zorvo_filter.m", "");
    testsupport::writeAll(mainPath + "Zorvo_filter.py", "");
    testsupport::writeAll(libPath + "kestrix.py", "");
    const bool saved = pythonSyntax;
    matLabMainPath = mainPath;
    matLabLibPath = libPath;
    pythonMainPath = mainPath;
    pythonLibPath = libPath;

    pythonSyntax = false;
    QString name = "filter";
    // The main folder has no Zorvo_filter.m, so the search goes on to the library. The argument is
    // both input and output: "filter" goes in, the full path comes out.
    EXPECT_EQ(findScriptFile(name), libPath + "Zorvo_filter.m");
    EXPECT_EQ(name, libPath + "Zorvo_filter.m");
    name = "missing";
    EXPECT_EQ(findScriptFile(name), "");
    // A failed MatLab lookup also empties the name passed in, so a caller that still needs it must
    // keep a copy.
    EXPECT_EQ(name, "");

    pythonSyntax = true;
    name = "filter";
    EXPECT_EQ(findScriptFile(name), mainPath + "Zorvo_filter.py");
    name = "other";
    // Python has a fallback: with no script for "other" in either folder, the result is kestrix.py
    // from the library.
    EXPECT_EQ(findScriptFile(name), libPath + "kestrix.py");
    name = "kept";
    // Called directly, the Python lookup leaves the name alone when it finds no script for it,
    // even though kestrix.py is there.
    findPythonScriptFile(name);
    EXPECT_EQ(name, "kept");

    pythonSyntax = saved;
    matLabMainPath.clear();
    matLabLibPath.clear();
    pythonMainPath.clear();
    pythonLibPath.clear();
}

TEST(ScriptSections, CallLinesAndTheCallTree)
{
    QTemporaryDir dir;
    const QString lib = dir.path() + "/";
    // The main script mixes lines that must add a node (the smooth call, the "+==" line, self)
    // with lines that must not: a comment, a function header and a name after an operator.
    testsupport::writeAll(lib + "main.m", "% top\nx = smooth(y, 3) % smooth(z)\n+== lowpass ====\nfunction q = r(s)\n"
                                          "a + missing(1)\nself(1)\n");
    testsupport::writeAll(lib + "smooth.m", "b = inner(a(1))\n");
    testsupport::writeAll(lib + "inner.m", "c = 1\n");
    testsupport::writeAll(lib + "Zorvo_lowpass.m", "smooth(1)\n");
    testsupport::writeAll(lib + "self.m", "self(2)\n");

    QString callee;
    // The callee comes back as a full path, and the text after '%' does not count as code.
    EXPECT_TRUE(parseScriptCallLine("x = smooth(y, 3) % smooth(z)", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "smooth.m");
    // The "+==" form names a script without parentheses; lowpass is found under its prefixed file
    // name Zorvo_lowpass.m.
    EXPECT_TRUE(parseScriptCallLine("+== lowpass ====", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "Zorvo_lowpass.m");
    // Same line, folder and extension, so the refusal comes from the Python syntax alone.
    EXPECT_FALSE(parseScriptCallLine("+== lowpass ====", callee, '#', lib, ".m", true));
    EXPECT_FALSE(parseScriptCallLine("+== MAIN ==", callee, '%', lib, ".m", false));
    // A header defines a function and does not call it, so smooth is refused here although
    // smooth.m exists.
    EXPECT_FALSE(parseScriptCallLine("function q = smooth(s)", callee, '%', lib, ".m", false));
    EXPECT_FALSE(parseScriptCallLine("a + smooth(1)", callee, '%', lib, ".m", false));
    // No file exists for f, so the parser goes on to the nested call and finds inner.m.
    EXPECT_TRUE(parseScriptCallLine("q = f (inner(2))", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "inner.m");

    CodeTreeModel tree;
    CodeTreeNode *root = tree.addTopLevel("main.m");
    buildScriptCallTree("main.m", root, lib, ".m", '%', false);
    // The smooth branch is expanded in both places where it is called. Recursion is what stops the
    // descent: self appears once below itself and is not opened again.
    EXPECT_EQ(tree.dump(false), (QStringList{"main.m", "  main", "    smooth", "      inner", "    Zorvo_lowpass",
                                             "      smooth", "        inner", "    self", "      self"}));
    // A file that does not exist adds nothing.
    buildScriptCallTree("nothing.m", root, lib, ".m", '%', false);
    EXPECT_EQ(root->childCount(), 1);
}

TEST(ScriptSections, SplitSignalName)
{
    // The split is at the first '[', so "a [b [c]" gives the units "b [c". Surplus closing
    // brackets and outer blanks are dropped, also when there is no opening bracket, as in "x ]".
    struct C { const char *in, *units, *name; } cases[] = {
        {"ECG [mV]", "mV", "ECG"}, {"  FinaPres[mmHg]] ", "mmHg", "FinaPres"}, {"rate", "", "rate"},
        {"a [b [c]", "b [c", "a"}, {"", "", ""}, {"x ]", "", "x"}};
    for (const C &c : cases) {
        // Both start with a stale value to show that they are overwritten even when the result is
        // empty.
        QString units = "old", name = "old";
        splitSignalName(c.in, units, name);
        EXPECT_EQ(units, c.units) << c.in;
        EXPECT_EQ(name, c.name) << c.in;
    }
}

TEST(ScriptSections, ReadScriptSection)
{
    const QStringList matlab = {"x = 1;", "%initialization", "%a = 1; % set a", "  % cut to nothing", "%",
                                "%  b = 2;", "%end_initialization", "%c = 3;"};
    QString dest = "kept\r\n";
    EXPECT_TRUE(readScriptSection(matlab, dest, "initialization", false));
    // The text is appended behind what dest held, with CRLF line ends. Trailing comments and
    // MatLab indentation are cut, lines left empty are dropped, and "c = 3;" stands after the end
    // marker and is not read.
    EXPECT_EQ(dest, "kept\r\na = 1;\r\nb = 2;\r\n");
    EXPECT_FALSE(readScriptSection(matlab, dest, "interactive_program", false));

    // Python keeps the indentation the code needs, less what all lines share.
    const QStringList python = {"#interactive_program", "#  if a:", "#      b = 1  # one", "#  c = 2",
                                "#end_interactive_program"};
    dest.clear();
    EXPECT_TRUE(readScriptSection(python, dest, "interactive_program", true));
    // The shared indentation is two spaces, so the body line with six keeps four and the block
    // structure survives.
    EXPECT_EQ(dest, "if a:\r\n    b = 1\r\nc = 2\r\n");

    QTemporaryDir dir;
    testsupport::writeAll(dir.path() + "/s.m", "%interactive_strings\n%Trial\n%end_interactive_strings\n");
    dest.clear();
    EXPECT_TRUE(readScriptSection(dir.path() + "/s.m", dest, "interactive_strings", false));
    EXPECT_EQ(dest, "Trial\r\n");
    EXPECT_FALSE(readScriptSection(dir.path() + "/none.m", dest, "interactive_strings", false));
}

// Real MatLab files nobody here wrote: a few Octave library functions copied
// into one folder. The call tree lists the calls of copied functions only and
// stops where a function calls itself.
TEST(ScriptSections, CallTreeOverOctaveLibraryFunctions)
{
    const QString octave = "/usr/share/octave/7.3.0/m/";
    const QStringList files = {"statistics/std.m", "statistics/var.m", "statistics/center.m", "statistics/mean.m",
                               "general/celldisp.m"};
    QTemporaryDir dir;
    const QString lib = dir.path() + "/";
    // The functions come from several Octave folders, but the call lookup takes a single one, so
    // they are copied side by side.
    for (const QString &f : files) {
        if (!QFile::copy(octave + f, lib + QFileInfo(f).fileName()))
            GTEST_SKIP() << "the octave package is not installed";
    }
    QString callee;
    // There is no sqrt.m in the folder, so the parser passes over the outer call and reports the
    // nested var.
    EXPECT_TRUE(parseScriptCallLine("  retval = sqrt (var (varargin{:}));", callee, '%', lib, ".m", false));
    EXPECT_EQ(callee, lib + "var.m");

    CodeTreeModel tree;
    CodeTreeNode *root = tree.addTopLevel("root");
    buildScriptCallTree("std.m", root, lib, ".m", '%', false);
    buildScriptCallTree("celldisp.m", root, lib, ".m", '%', false);
    const QStringList lines = tree.dump(false);
    // Every node names a copied function.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(QFileInfo::exists(lib + lines[i].trimmed() + ".m")) << lines[i].toStdString();
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"root", "  std", "    var", "      center"}));
    // celldisp calls itself: listed once more, not followed.
    EXPECT_EQ(lines.mid(lines.indexOf("  celldisp")), (QStringList{"  celldisp", "    celldisp"}));
}

// Real Python files with a section put in: commenting for the disk and
// uncommenting for the editor give every line back byte for byte.
TEST(ScriptSections, CommentThenUncommentRestoresRealPythonFiles)
{
    QDir dir("/usr/lib/python3.11");
    const QStringList names = dir.entryList({"*.py"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "no Python library";
    int files = 0;
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        // The comparison below uses the decoded lines and not the raw bytes, since fromUtf8
        // replaces invalid sequences and would make such files differ.
        QStringList lines = QString::fromUtf8(bytes).split('\n');
        // A section in the middle of the file, its body indented as code is.
        const int at = int(lines.size() / 2);
        lines.insert(at, "initialization");
        lines.insert(at + 1, "    x = 1  # set x");
        lines.insert(at + 2, "end_initialization");
        const QStringList original = lines;
        commentScriptSections(lines, false, '#');
        uncommentScriptSections(lines, '#');
        // The real comment lines outside the section take part as well: if uncommenting stripped
        // their '#', this would fail.
        EXPECT_EQ(lines.join('\n').toUtf8(), original.join('\n').toUtf8()) << name.toStdString();
        ++files;
    }
    // Unreadable files are skipped in the loop, so the count keeps the test from passing with
    // hardly anything compared.
    EXPECT_GT(files, 100);
}
