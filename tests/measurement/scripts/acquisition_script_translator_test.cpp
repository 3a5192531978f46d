// Acquisition scripts turned into the code the acquisition window runs: the
// fixture scripts in both languages give known texts, the generated Python
// compiles and runs in the embedded interpreter, the generated MatLab runs in
// Octave, and the single rules hold line by line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "measurement/scripts/acquisition_script_translator.h"
#include "shell/data/python_engine.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

using Syntax = AcquisitionScriptTranslator::Syntax;

QString lines(const QStringList &l)
{
    return l.isEmpty() ? QString() : l.join("\r\n") + "\r\n";
}

// Points the program's library folders at one folder for a test.
class LibraryFolders
{
public:
    explicit LibraryFolders(const QString &folder)
    {
        matLabMainPath = matLabLibPath = pythonMainPath = pythonLibPath = folder;
    }
    ~LibraryFolders() { matLabMainPath = matLabLibPath = pythonMainPath = pythonLibPath = QString(); }
};

QString fixtureFolder(const char *language)
{
    return testsupport::fixture(QStringLiteral("acquisition/") + language + "/");
}

// Compiles (and with `run` also runs) a text in the embedded interpreter.
bool pythonAccepts(PythonEngine &engine, const QString &code, const char *what, QString *error)
{
    engine.setMainVariable("_source", code);
    const bool ok = engine.execText(QStringLiteral("compile(_source, '%1', 'exec')").arg(what));
    if (!ok)
        *error = engine.errorString();
    return ok;
}

} // namespace

TEST(AcquisitionScriptTranslator, PythonFixtureGivesKnownCodeThatRuns)
{
    const QString folder = fixtureFolder("python");
    LibraryFolders folders(folder);
    AcquisitionScript s;
    QString error;
    ASSERT_TRUE(AcquisitionScriptTranslator(Syntax::Python).translate(folder + "ecg_monitor.py", s, &error))
        << error.toStdString();

    const QString f = AcquisitionScriptTranslator::pythonStringLiteral(folder);
    EXPECT_EQ(s.initCode,
              lines({"import sys", "if not(" + f + " in sys.path):sys.path.append(" + f + ")", "import importlib",
                     "import numpy", "import kestrix", "importlib.reload(kestrix)", "from kestrix import *",
                     "Zorvo.IOI = numpy.asarray(Zorvo.IOI, dtype=float)", "IA_max_Nimage = 2",
                     "IA_max_Nsignal = 4", "IA_max_Nlabels = 20", "IA_acquire = 118", "IA_labels = 97",
                     "counter = 0", "if counter == 0:", "    counter = 1",
                     "lowpass_1=lowpass(len(Zorvo.IOI[0,]),fsamp)", "lowpass_1.order=4",
                     "lowpass_1.cutoff_min=0.5", "lowpass_1.cutoff_max=40", "lowpass_1.level_min=3",
                     "lowpass_1.gain_max=10", "lowpass_1.smooth=1", "lowpass_1.width=20"}));
    EXPECT_EQ(s.mainCode,
              lines({"Zorvo.IOI = numpy.asarray(Zorvo.IOI, dtype=float)", "trials = counter",
                     "FinaPres = numpy.asarray(Zorvo.IOI[0,], dtype=float)",
                     "ECG = numpy.asarray(Zorvo.IOI[1,], dtype=float)", "x = ECG", "lowpass_1.execute(x)",
                     "filtered = lowpass_1.y()", "rate = lowpass_1.gain()", "scale = 2", "for k in range(2):",
                     "    scale = scale * 1", "Zorvo.IOO[0,] = filtered", "Zorvo.IOO[1,] = rate"}));
    EXPECT_EQ(s.interStrings, "");  // Python reads no block sections
    EXPECT_FALSE(s.interactive);
    EXPECT_EQ(s.channelCount, 2);
    EXPECT_EQ(s.channelMap[1], 3);
    EXPECT_EQ(s.channelMap[2], 1);
    EXPECT_EQ(s.signalNames[1], "ECG [mV]");
    EXPECT_EQ(s.signalNames[2], "FinaPres [mmHg]");
    EXPECT_EQ(s.signalNames[3], "filtered [mV]");
    EXPECT_EQ(s.signalNames[4], "rate");
    EXPECT_EQ(s.inputMap[1], 2);
    EXPECT_EQ(s.inputMap[2], 1);
    EXPECT_EQ(s.inputMap[3], 0);  // "finapres" names no signal (names match in their case)
    ASSERT_EQ(s.report.size(), 1);
    EXPECT_TRUE(s.report[0].contains("finapres")) << s.report[0].toStdString();

    // Both texts compile, and run against the stand-in library: the main
    // code reads input row 0 for FinaPres (signal 2, linked as row 1).
    PythonEngine engine;
    if (!engine.isAvailable())
        GTEST_SKIP() << engine.errorString().toStdString();
    QString why;
    EXPECT_TRUE(pythonAccepts(engine, s.initCode, "init", &why)) << why.toStdString();
    EXPECT_TRUE(pythonAccepts(engine, s.mainCode, "main", &why)) << why.toStdString();
    ASSERT_TRUE(engine.execText("import Zorvo, numpy\nZorvo.IOI = [[float(r * 10 + c) for c in range(3)] for r in range(5)]\n"
                                "Zorvo.IOO = numpy.zeros((5, 3))"));
    ASSERT_TRUE(engine.execText(s.initCode)) << engine.errorString().toStdString();
    ASSERT_TRUE(engine.execText(s.mainCode)) << engine.errorString().toStdString();
    EXPECT_EQ(engine.mainVariable("FinaPres").toList(), (QVariantList{0.0, 1.0, 2.0}));
    EXPECT_EQ(engine.mainVariable("filtered").toList(), (QVariantList{5.0, 5.5, 6.0}));
}

TEST(AcquisitionScriptTranslator, MatLabFixtureGivesKnownCodeThatRunsInOctave)
{
    const QString folder = fixtureFolder("matlab");
    LibraryFolders folders(folder);
    AcquisitionScript s;
    ASSERT_TRUE(AcquisitionScriptTranslator(Syntax::MatLab).translate(folder + "ecg_monitor.m", s));

    // Every statement the translation writes ends in ";": Octave echoes
    // nothing of it.
    EXPECT_EQ(s.initCode, lines({"addpath('" + folder + "');", "IA_max_Nimage = 2;", "IA_max_Nsignal = 4;",
                                 "IA_max_Nlabels = 20;", "IA_acquire = 118;", "IA_labels = 97;", "counter = 0;",
                                 "lowpass_state = 0;", "lowpass_order=4;", "lowpass_cutoff_min=0.5;",
                                 "lowpass_cutoff_max=40;", "lowpass_smooth=0;"}));
    EXPECT_EQ(s.mainCode, lines({"trials = counter;", "FinaPres = IOI(1,:);", "ECG = IOI(2,:);",
                                 "lowpass_state = lowpass_state + 1;", "x = ECG;", "Zorvo_lowpass",
                                 "filtered = y;", "rate = gain;", "scale = 2;", "IOO(1,:) = filtered;",
                                 "IOO(2,:) = rate;"}));
    EXPECT_EQ(s.interStrings, lines({"Low-pass trial"}));
    EXPECT_TRUE(s.interactive);
    EXPECT_EQ(s.inputMap[1], 2);
    EXPECT_TRUE(s.report.isEmpty()) << s.report.join("\n").toStdString();

    const QString octave = QStandardPaths::findExecutable("octave-cli");
    if (octave.isEmpty())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    const QString run = dir.path() + "/run_block.m";
    QString program = "IOI = reshape(1:15, 5, 3); IOO = zeros(5, 3);\n" + s.initCode + s.mainCode
                      + "printf('%g ', IOO(1,:)); printf('| %d\\n', lowpass_state);\n";
    ASSERT_TRUE(testsupport::writeAll(run, program.replace("\r\n", "\n").toUtf8()));
    QProcess p;
    p.start(octave, {"--no-gui", "--quiet", "--norc", run});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("parse error")) << err.toStdString();
    // filtered = 0.5 * ECG = 0.5 * IOI(2,:); the interactive part ran once;
    // only the printf prints.
    EXPECT_EQ(out.trimmed(), "1 3.5 6 | 1") << out.toStdString();
}

TEST(AcquisitionScriptTranslator, AScriptOpenedOnItsOwnFindsTheBlockScriptsBesideIt)
{
    // No main program open, or one in another folder: the library script of
    // a block is still found in the script's own folder.
    QTemporaryDir elsewhere;
    const struct Case {
        const char *language;
        Syntax syntax;
        const char *script;
        const char *blockCode;
    } cases[] = {
        {"python", Syntax::Python, "ecg_monitor.py", "lowpass_1=lowpass(len(Zorvo.IOI[0,]),fsamp)"},
        {"matlab", Syntax::MatLab, "ecg_monitor.m", "Zorvo_lowpass"},
    };
    for (const QString &mainFolder : {QString(), elsewhere.path() + "/"}) {
        LibraryFolders folders(mainFolder);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.language) + " with main folder \"" + mainFolder.toStdString() + "\"");
            const QString folder = fixtureFolder(c.language);
            AcquisitionScript s;
            ASSERT_TRUE(AcquisitionScriptTranslator(c.syntax).translate(folder + c.script, s));
            EXPECT_EQ(s.report.filter("no library script").join("\n"), QString());
            EXPECT_TRUE((s.initCode + s.mainCode).contains(c.blockCode));
        }
    }
}

TEST(AcquisitionScriptTranslator, SingleRules)
{
    QTemporaryDir dir;
    const QString lib = dir.path() + "/";
    testsupport::writeAll(lib + "Zorvo_hp_filter.m", "y = x;\n");
    testsupport::writeAll(lib + "Zorvo_hp_filter.py", "");
    LibraryFolders folders(lib);

    struct Case {
        const char *what;
        Syntax syntax;
        QStringList script;
        QString expectInit;   // what the rules add to the fixed start (empty: nothing checked)
        QString expectMain;   // the main code after its fixed start
        int reports;
    } cases[] = {
        {"lower-case header ending in + opens ADC", Syntax::MatLab,
         {"+== adc ==+", " | 3 | ECG [mV]", "+=====+"}, "", "", 0},
        {"a MAIN input reads the link's row", Syntax::MatLab,
         {"+== ADC ==", "| 4 | BP", "| 1 | FinaPres [mmHg]", "+==+", "+== MAIN ==", "FinaPres | 1 |", "+==+"}, "",
         "FinaPres = IOI(1,:);\r\n", 0},
        {"python input row n - 1, not the signal's index", Syntax::Python,
         {"+== ADC ==", "| 4 | BP", "| 1 | FinaPres [mmHg]", "+==+", "+== MAIN ==", "FinaPres | 1 |", "+==+"}, "",
         "FinaPres = numpy.asarray(Zorvo.IOI[0,], dtype=float)\r\n", 0},
        {"output without number is reported", Syntax::Python, {"+== MAIN ==", "| | out", "| 5 | other", "+==+"}, "",
         "", 2},
        {"seventh ADC line reported", Syntax::MatLab,
         {"+== ADC ==", "|1|a", "|2|b", "|3|c", "|4|d", "|5|e", "|6|f", "|7|g", "+==+"}, "", "", 1},
        {"channel outside 1..10", Syntax::MatLab, {"+== ADC ==", "|11|a", "|x|b", "+==+"}, "", "", 2},
        {"python parameter on", Syntax::Python, {"+== hp_filter ==", "| mode = on |", "| -3<f<8 |", "+==+"},
         "hp_filter_1=hp_filter(len(Zorvo.IOI[0,]),fsamp)\r\nhp_filter_1.mode=1\r\nhp_filter_1.f_min=-3\r\n"
         "hp_filter_1.f_max=8\r\n",
         "", 0},
        {"matlab prefix before the first _", Syntax::MatLab, {"+== hp_filter ==", "| k = OFF |", "+==+"},
         "hp_k=0;\r\n", "Zorvo_hp_filter\r\n", 0},
        {"missing block left out and reported", Syntax::MatLab,
         {"+== nothing ==", "a | b | c", "| k = 1 |", "+==+", "z = 1;"}, "", "z = 1;\r\n", 1},
        {"closing MAIN after a block runs no block again", Syntax::MatLab,
         {"+== hp_filter ==", "u | x |", "+==+", "+== MAIN ==", "+==+"}, "", "x = u;\r\nZorvo_hp_filter\r\n", 0},
        {"arrow alone names the output after its field", Syntax::Python,
         {"+== hp_filter ==", "u | x |", "| y | ==>", "+==+"}, "",
         "x = u\r\nhp_filter_1.execute(x)\r\ny = hp_filter_1.y()\r\n", 0},
        {"python block without inputs runs nothing", Syntax::Python, {"+== hp_filter ==", "| y | z", "+==+"}, "",
         "", 0},
        {"parameter before any block", Syntax::Python, {"+== MAIN ==", "| k = 1 |", "+==+"}, "", "", 1},
        {"procedure lines are left out", Syntax::MatLab, {"Procedure x", "a = 1;", "END_PROCEDURE", "b = 2;"}, "",
         "b = 2;\r\n", 0},
        {"comment cut from code lines", Syntax::MatLab, {"  c = 3; % three  "}, "", "c = 3;\r\n", 0},
        {"unclosed section is reported", Syntax::MatLab, {"+== ADC ==", "|1|a"}, "", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AcquisitionScript s;
        AcquisitionScriptTranslator t(c.syntax);
        t.translateLines(c.script, lib, s);
        // The fixed start of both texts, from a script of nothing.
        AcquisitionScript empty;
        t.translateLines({}, lib, empty);
        ASSERT_TRUE(s.initCode.startsWith(empty.initCode));
        ASSERT_TRUE(s.mainCode.startsWith(empty.mainCode));
        if (!c.expectInit.isEmpty())
            EXPECT_EQ(s.initCode.mid(empty.initCode.size()), c.expectInit);
        EXPECT_EQ(s.mainCode.mid(empty.mainCode.size()), c.expectMain);
        EXPECT_EQ(s.report.size(), c.reports) << s.report.join("\n").toStdString();
    }

    // The edge cases on the channel layout.
    AcquisitionScript s;
    AcquisitionScriptTranslator(Syntax::MatLab).translateLines({"+== ADC ==", "  | 3 | ECG [mV]", "+==+"}, lib, s);
    EXPECT_EQ(s.channelCount, 1);
    EXPECT_EQ(s.channelMap[1], 3);
    EXPECT_EQ(s.signalNames[1], "ECG [mV]");
    AcquisitionScriptTranslator(Syntax::MatLab)
        .translateLines({"+== ADC ==", "|1|a", "|2|b", "|3|c", "|4|d", "|5|e", "|6|f", "|7|g", "+==+"}, lib, s);
    EXPECT_EQ(s.channelCount, 6);
    EXPECT_EQ(s.signalNames[7], "");
}

TEST(AcquisitionScriptTranslator, FolderLiteralsSurviveAnyFolderName)
{
    PythonEngine engine;
    const QString folders[] = {"/home/a\"b/", "C:\\data\\x\\", "/tmp/it's here/", "/t/line\nbreak/\t", "/Ünïcode/😀/"};
    for (const QString &folder : folders) {
        AcquisitionScript s;
        AcquisitionScriptTranslator(Syntax::Python).translateLines({"x = 1"}, folder, s);
        if (engine.isAvailable()) {
            QString why;
            EXPECT_TRUE(pythonAccepts(engine, s.initCode, "init", &why)) << why.toStdString();
            // The literal means the folder itself.
            ASSERT_TRUE(engine.execText("_folder = " + AcquisitionScriptTranslator::pythonStringLiteral(folder)));
            EXPECT_EQ(engine.mainVariable("_folder").toString(), folder);
        }
    }
    EXPECT_EQ(AcquisitionScriptTranslator::matlabStringLiteral("/tmp/it's/"), "'/tmp/it''s/'");
}

TEST(AcquisitionScriptTranslator, MissingScriptIsAnError)
{
    AcquisitionScript s;
    QString error;
    EXPECT_FALSE(AcquisitionScriptTranslator(Syntax::Python).translate("/nonexistent/x.py", s, &error));
    EXPECT_TRUE(error.contains("/nonexistent/x.py"));
}
