// The JAL compile driver against a stand-in compiler: a small script that
// writes warning and error lines the way the real compiler does, and ".asm"
// and ".hex" files beside the source.
#include "jal/compile/jal_compile_driver.h"
#include "platform/process_runner.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// parseCompilerMessage() changes the line in place, cutting blanks at the ends and the folder
// before the file name, and returns the file, the line number (-1 for none) and the severity: 0
// plain, 1 warning, 2 error.
TEST(CompilerMessages, ParseTable)
{
    QTemporaryDir dir;
    // Both folders end in "/" because file names are appended to them directly.
    const JalPaths paths{dir.path() + "/main/", dir.path() + "/lib/"};
    QDir().mkpath(paths.mainPath);
    // Only x.jal exists in the main folder. A bare name is looked for there first and otherwise
    // placed in the library folder, without having to exist there: x.jal gets the main path, y.jal
    // and main.jal the library path.
    testsupport::writeAll(paths.mainPath + "x.jal", "");
    // "oops" shows that a line number above 0 without the word "warning" counts as an error, while
    // number 0 or none gives severity 0. A name that already has a folder is kept as it is, and
    // the colon of a drive letter does not end the name.
    struct Case {
        QString in, out, file;
        int line, severity;
    } cases[] = {
        {"/proj/main.jal:12: error something", "main.jal:12: error something", "/proj/main.jal", 12, 2},
        {"x.jal:3: warning unused", "x.jal:3: warning unused", paths.mainPath + "x.jal", 3, 1},
        {"y.jal:3: warning unused", "y.jal:3: warning unused", paths.libPath + "y.jal", 3, 1},
        {"lib/y.jal:4: oops", "y.jal:4: oops", "lib/y.jal", 4, 2},
        {"C:\\proj\\main.jal:7: error x", "main.jal:7: error x", "C:\\proj\\main.jal", 7, 2},
        {"main.jal:0: note", "main.jal:0: note", paths.libPath + "main.jal", 0, 0},
        {"  0 errors, 2 warnings  ", "0 errors, 2 warnings", "", -1, 0},
        {"x.jal: no line", "x.jal: no line", paths.mainPath + "x.jal", -1, 0},
        {"[1]:{a:b}", "[1]:{a:b}", "", -1, 0},
    };
    for (const auto &c : cases) {
        QString line = c.in, file;
        // No row expects severity -1, so a call that left it unset would fail.
        int nr = 0, sev = -1;
        parseCompilerMessage(line, file, nr, sev, paths);
        EXPECT_EQ(line, c.out) << c.in.toStdString();
        EXPECT_EQ(file, c.file) << c.in.toStdString();
        EXPECT_EQ(nr, c.line) << c.in.toStdString();
        EXPECT_EQ(sev, c.severity) << c.in.toStdString();
    }
}

TEST(CompilerMessages, FilterRules)
{
    const JalPaths paths{"/nowhere/", "/nolib/"};
    bool errors = false;
    const auto log = filterCompilerLog({"jal 2.4", "a.jal:5: warning one", "a.jal:5: warning two",
                                        "a.jal:6: error bad", "a.jal:6: warning after error", "a.jal:6: error bad",
                                        "a.jal:6: error again", "a.jal:0: zero", "jal 2.4", "jal 2.4"},
                                       paths, errors);
    QStringList texts;
    for (const auto &l : log)
        texts << l.text + "|" + QString::number(l.severity);
    // The hidden warning in between makes the repeated error a new line.
    EXPECT_EQ(texts, (QStringList{"jal 2.4|0", "a.jal:5: warning one|1", "a.jal:6: error bad|2",
                                  "a.jal:6: error bad|2", "a.jal:6: error again|2", "jal 2.4|0"}));
    EXPECT_TRUE(errors);
}

// The source's name and the library folder (a project file may name it)
// never become switches of the compiler: a relative name that starts with
// "-" keeps its meaning with "./" in front.
TEST(CompilerArguments, NamesStartingWithADashAreNoSwitches)
{
    // The library folder loses its final "/" before it is put in, so "-lib/" becomes "./-lib",
    // also when it is glued to a switch as in "-s%L". Absolute names start with "/" and need
    // nothing in front.
    const struct
    {
        const char *source, *lib;
        QStringList args;
    } cases[] = {
        {"-x.jal", "-lib/", {"-s", "./-lib", "./-x.jal", "-s./-lib"}},
        {"--help", "--", {"-s", "./--", "./--help", "-s./--"}},
        {"/p/-x.jal", "/l/-lib", {"-s", "/l/-lib", "/p/-x.jal", "-s/l/-lib"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildCompilerArguments("-s %L %S -s%L", c.source, c.lib), c.args) << c.source;
}

TEST(CompilerArguments, PlaceholdersInAnyCase)
{
    // The switches are split before the names go in: "My Main.jal" stays one argument without
    // quotes, and the quoted "out dir" loses its quotes but not its blank.
    EXPECT_EQ(buildCompilerArguments("-s %l -o \"out dir\" %S", "/p/My Main.jal", "/lib/"),
              (QStringList{"-s", "/lib", "-o", "out dir", "/p/My Main.jal"}));
    // Without %S the source is not added to the arguments.
    EXPECT_EQ(buildCompilerArguments("-v", "/p/a.jal", "/lib/"), QStringList{"-v"});
    EXPECT_EQ(buildCompilerArguments("-s%L", "/p/a.jal", "/lib/"), QStringList{"-s/lib"});
}

// Each test gets a fresh object, so folders, request and progress lines are not shared between
// tests; within one test they persist from run to run.
struct CompileRun : ::testing::Test {
    QTemporaryDir dir;
    JalCompileRequest request;
    ProcessRunner runner;
    QStringList progress;

    void SetUp() override
    {
        QDir().mkpath(dir.path() + "/Proj");
        QDir().mkpath(dir.path() + "/Lib");
        request.paths = {dir.path() + "/Proj/", dir.path() + "/Lib/"};
        request.sourceFile = dir.path() + "/Proj/Blink.jal";
        request.logFile = dir.path() + "/temp.log";
        // The chip is in small letters here and comes back as "16F877A" in the result.
        testsupport::writeAll(request.sourceFile, "pragma target chip 16f877a\nvar byte x\n");
    }
    void writeCompiler(const QString &body)
    {
        request.set.compilerPath = dir.path() + "/jalc";
        testsupport::writeAll(request.set.compilerPath, ("#!/bin/sh\n" + body).toUtf8());
        // The script needs the execute right to be started. These rights replace the old ones,
        // write permission included, so call this once per test.
        QFile::setPermissions(request.set.compilerPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    JalCompileResult run()
    {
        // Progress texts are appended, so a test that runs more than once and counts them must
        // clear the list first.
        return runJalCompiler(request, runner, [this](const QString &s) { progress << s; });
    }
};

TEST_F(CompileRun, SuccessfulCompileKeepsArgumentsAndCase)
{
    // The script writes its arguments one per line into its working folder; finding args.txt in
    // Proj later shows that the compiler runs in the source's folder. "$3" is the source only
    // because the switches below are "-s %L %S"; change both together.
    writeCompiler("printf '%s\\n' \"$@\" > \"$PWD/args.txt\"\n"
                  "echo 'jal 2.4 compiling'\n"
                  "echo 'Blink.jal:2: warning unused variable'\n"
                  "src=\"$3\"; base=\"${src%.jal}\"; echo asm > \"$base.asm\"; echo hex > \"$base.hex\"\n");
    request.set.compilerSwitches = "-s %L %S";
    CodeTreeModel tree;
    // The request only holds a pointer, so the tree must live until the run is over.
    request.tree = &tree;
    const JalCompileResult r = run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.targetChip, "16F877A");
    EXPECT_GT(tree.topLevelCount(), 0);
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.path() + "/Proj/args.txt")).split('\n', Qt::SkipEmptyParts),
              (QStringList{"-s", dir.path() + "/Lib", request.sourceFile}));
    // The warning is logged with severity 1 and the compile still counts as successful.
    ASSERT_EQ(r.log.size(), 2);
    EXPECT_EQ(r.log[1].severity, 1);
    EXPECT_EQ(r.log[1].fileName, request.sourceFile);
    EXPECT_EQ(r.asmFile, dir.path() + "/Proj/Blink.asm");
    EXPECT_TRUE(QFile::exists(dir.path() + "/Proj/Blink.hex"));
    EXPECT_TRUE(progress.contains("JAL compiler found"));
}

// The README's stand-in compiler, run as a newcomer sets it up (switches
// "%S"): its error line is read as an error at the line the source asks
// for, and a source without one compiles with its ".hex" and ".asm".
TEST_F(CompileRun, TheReadmesStandInCompilerWorksAsTheReadmeSays)
{
    // Takes the script out of the README: it starts at the indented "#!/bin/sh" line and ends
    // before the first line indented by fewer than four blanks, so an empty line would end it too.
    // The four blanks are cut off.
    QString script;
    bool inScript = false;
    for (const QString &line : QString::fromUtf8(testsupport::readAll(ZORVO_SOURCE_DIR "/README.md")).split('\n')) {
        if (line == "    #!/bin/sh")
            inScript = true;
        else if (inScript && !line.startsWith("    "))
            break;
        if (inScript)
            script += line.mid(4) + '\n';
    }
    ASSERT_TRUE(script.startsWith("#!/bin/sh\n")) << "no stand-in compiler in the README";
    // Five lines, the "#!/bin/sh" one included; a change to the README's script that adds or
    // removes a line needs this number changed.
    EXPECT_EQ(script.count('\n'), 5);
    // writeCompiler() puts the "#!/bin/sh" line in front itself, so it is cut off here.
    writeCompiler(script.mid(QStringLiteral("#!/bin/sh\n").size()));
    request.set.compilerSwitches = "%S";

    testsupport::writeAll(request.sourceFile, "-- blink\nvar byte a = 1\nvar byte b = 2 -- error\n");
    JalCompileResult r = run();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.log.size(), 2);
    EXPECT_EQ(r.log[0].text, "stand-in JAL compiler, arguments: " + request.sourceFile);
    EXPECT_EQ(r.log[1].severity, 2);
    // The word "error" stands in the third line of the source, and that is the line reported.
    EXPECT_EQ(r.log[1].lineNr, 3);
    EXPECT_EQ(r.log[1].fileName, request.sourceFile);

    // A second run with the same request and runner: the log holds only the new run's line, not
    // the two from before.
    testsupport::writeAll(request.sourceFile, "-- blink\nvar byte a = 1\n");
    r = run();
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(QFile::exists(r.asmFile));
    EXPECT_TRUE(QFile::exists(dir.path() + "/Proj/Blink.hex"));
}

TEST_F(CompileRun, ErrorsInTheLogFailTheCompile)
{
    // The script ends with a successful echo, so its exit code is 0 and does not report the error;
    // the log line does.
    writeCompiler("echo 'Blink.jal:1: syntax error'\n");
    const JalCompileResult r = run();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_EQ(r.log[0].severity, 2);
    EXPECT_EQ(r.log[0].lineNr, 1);
}

// The message names the path that was looked for (or says that there is
// none) and the place where the user changes it: the set's path on the
// "Compiler" page of the language's settings, or the set that F9 or
// Shift+F9 uses when none is chosen.
TEST_F(CompileRun, MissingCompilerIsReportedAndNothingRuns)
{
    const QString missing = dir.path() + "/not-there";
    // A folder exists but can't be run, so it must be reported just like a path that is not there.
    const QString folder = dir.path() + "/Proj";
    // Set number 0 means that no set is chosen, and then the mode decides which key is named: 1
    // for F9, 2 for Shift-F9. With a set chosen the message names the set instead.
    const struct {
        QString path;
        int setNumber, mode;
        QStringList lines;
    } cases[] = {
        {missing, 2, 1, {"Cann't find JAL:", missing, "Change the path through:",
                         "Settings / JAL Settings / Compiler / set 2 / Compiler (including full path)"}},
        {folder, 4, 2, {"Cann't find JAL:", folder, "Change the path through:",
                        "Settings / JAL Settings / Compiler / set 4 / Compiler (including full path)"}},
        {"", 1, 1, {"Cann't find JAL:", "(no compiler is set in set 1)", "Change the path through:",
                    "Settings / JAL Settings / Compiler / set 1 / Compiler (including full path)"}},
        {"", 0, 1, {"Cann't find JAL:", "(no compiler set is chosen for F9)", "Choose a set through:",
                    "Settings / JAL Settings / Compiler / F9"}},
        {"", 0, 2, {"Cann't find JAL:", "(no compiler set is chosen for Shift-F9)", "Choose a set through:",
                    "Settings / JAL Settings / Compiler / Shift-F9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        progress.clear();
        request.set.compilerPath = c.path;
        request.setNumber = c.setNumber;
        request.mode = c.mode;
        const JalCompileResult r = run();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.compilerMissing);
        // The whole message arrives as one progress text with line breaks, not as one text per
        // line.
        ASSERT_EQ(progress.size(), 1);
        EXPECT_EQ(progress[0].split('\n'), c.lines);
        // The check comes before any output is collected, so not even an empty log file is left.
        EXPECT_FALSE(QFile::exists(request.logFile));
    }
}

TEST_F(CompileRun, HangingCompilerIsStoppedByTheTimeout)
{
    // The script would sleep for 30 seconds, far beyond the limit of 300 ms, so it can't end by
    // itself in time.
    writeCompiler("echo started\nsleep 30\n");
    request.timeoutMs = 300;
    const JalCompileResult r = run();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    // The note about the stop is the last log line, after whatever the compiler had written.
    EXPECT_EQ(r.log.last().text, "The compiler did not finish in time and was stopped.");
}

} // namespace
