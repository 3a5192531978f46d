// The block script in the embedded interpreter: one namespace per window,
// numpy arrays in and out, the init/main/error rules, and a real signal
// filtered by scipy against python3 running the same filter.
#include "measurement/acquisition/acquisition_client.h"
#include "measurement/acquisition/python_block_script.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace zorvo;

using namespace acqtest;

namespace {

// Checks what a block script's two texts do to the 5 x 100 matrices. A test fills IOI, hands the
// initialisation and main texts to setScript and calls runBlock: the first call runs the
// initialisation alone, later ones run main, whose Zorvo.IOO is copied back into the matrix. Both
// matrices start at column + 10 * row, so an untouched cell can be told from a written one.
// Printed text and tracebacks go to the sink, which the fixture gathers in a string. The later
// tests let a SamplingLoop call the script on real samples, and look up a library in the module
// folders.
class PythonScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink goes in before preInitialize, so that whatever Python reports while failing to
        // load a module ends up in the skip message.
        script.setTextSink([this](const QString &t) { output += t; });
        if (!script.preInitialize(matrices))
            GTEST_SKIP() << "numpy or scipy missing: " << output.toStdString();
    }
    PythonBlockScript script;
    ScriptMatrices matrices;
    QString output;
};

} // namespace

TEST_F(PythonScriptTest, InitThenMainOncePerBlockWithArraysBothWays)
{
    script.setScript("scale = 2.0\r\n", "Zorvo.IOO = Zorvo.IOI * scale\r\n");
    // Halves make the input differ from the starting matrix and need a real float array: column 7
    // holds 3.5.
    for (int j = 0; j < 100; ++j)
        matrices.ioi[0][j] = j * 0.5;
    script.runBlock(matrices); // the initialisation; IOO stays
    EXPECT_TRUE(script.scriptInitialized());
    EXPECT_EQ(matrices.ioo[0][7], 7);
    EXPECT_TRUE(output.contains("==== INIT ===="));
    script.runBlock(matrices);
    EXPECT_FALSE(script.scriptError()) << output.toStdString();
    EXPECT_EQ(matrices.ioo[0][7], 7.0);
    // Row 4 was not filled by the test, so its last cell still holds 99 + 10 * 4 = 139. Main
    // doubles that to 278, a value the starting IOO does not have.
    EXPECT_EQ(matrices.ioo[4][99], 2 * (99 + 40));
    EXPECT_TRUE(output.contains("==== MAIN ===="));
}

TEST_F(PythonScriptTest, TwoWindowsNeverSeeEachOthersVariables)
{
    PythonBlockScript other;
    ScriptMatrices otherMatrices;
    ASSERT_TRUE(other.preInitialize(otherMatrices));
    script.setScript("mine = 1\r\n", "Zorvo.IOO = Zorvo.IOI + 1\r\n");
    // The membership test counts as 0 or 1 in the sum, so every cell becomes 1 if the name leaks
    // over from the first window, and 0 if it does not.
    other.setScript("x = 5\r\n", "Zorvo.IOO = Zorvo.IOI * 0 + ('mine' in globals())\r\n");
    matrices.ioi[2][3] = 100;
    otherMatrices.ioi[2][3] = -7;
    // Two rounds, since the first only initialises. The windows take turns, so each main runs
    // after the other window's initialisation and would see what that left behind.
    for (int i = 0; i < 2; ++i) {
        script.runBlock(matrices);
        other.runBlock(otherMatrices);
    }
    EXPECT_FALSE(script.scriptError());
    EXPECT_FALSE(other.scriptError());
    EXPECT_EQ(matrices.ioo[2][3], 101);
    EXPECT_EQ(otherMatrices.ioo[2][3], 0); // "mine" is not there
    // Both windows have run by now, the other one last, and each still finds its own input under
    // the same name Zorvo.IOI.
    EXPECT_TRUE(script.engine().execText("assert Zorvo.IOI[2, 3] == 100"));
    EXPECT_TRUE(other.engine().execText("assert Zorvo.IOI[2, 3] == -7"));
}

TEST_F(PythonScriptTest, AFailingInitStopsEveryRunUntilANewScript)
{
    int beeps = 0;
    script.setErrorHandler([&] { ++beeps; });
    // Evaluating the bare name raises a NameError in the initialisation. Main would zero IOO, so a
    // run that should not happen would show in the matrix.
    script.setScript("undefined_name\r\n", "Zorvo.IOO = Zorvo.IOI * 0\r\n");
    script.runBlock(matrices);
    EXPECT_FALSE(script.scriptInitialized());
    EXPECT_TRUE(script.scriptError());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(output.contains("NameError"));
    script.runBlock(matrices);
    EXPECT_EQ(matrices.ioo[1][1], 11); // no run
    EXPECT_EQ(beeps, 1);

    script.setScript("pass\r\n", "Zorvo.IOO = Zorvo.IOI * 0\r\n");
    EXPECT_FALSE(script.scriptError());
    // setScript has cleared the error and asks for a new initialisation, so it again takes two
    // calls before main writes its zeros.
    script.runBlock(matrices);
    script.runBlock(matrices);
    EXPECT_EQ(matrices.ioo[1][1], 0);
}

TEST_F(PythonScriptTest, AnIooOfAnotherShapeOrTypeIsAScriptError)
{
    // In turn: too few rows, a nested list instead of an array, text, complex numbers, and no IOO
    // at all. Each passes the initialisation and fails only when the result is fetched after main.
    const char *mains[] = {
        "Zorvo.IOO = numpy.zeros((3, 100))\r\n",
        "Zorvo.IOO = [[0] * 100] * 5\r\n",
        "Zorvo.IOO = numpy.array([['a'] * 100] * 5)\r\n",
        "Zorvo.IOO = numpy.zeros((5, 100), dtype=complex)\r\n",
        "del Zorvo.IOO\r\n",
    };
    for (const char *main : mains) {
        SCOPED_TRACE(main);
        // Without this, the message of the case before would satisfy the check for this one.
        output.clear();
        script.setScript("import numpy\r\n", main);
        script.runBlock(matrices);
        script.runBlock(matrices);
        EXPECT_TRUE(script.scriptError());
        EXPECT_TRUE(output.contains("IOO must be a numpy array of 5 x 100 real numbers")) << output.toStdString();
        // The starting value 99 + 10 * 4 has to survive all five cases, so a refused result must
        // not be copied even in part.
        EXPECT_EQ(matrices.ioo[4][99], 139); // untouched
    }
    // Integer arrays are numbers too.
    script.setScript("import numpy\r\n", "Zorvo.IOO = numpy.ones((5, 100), dtype=numpy.int16)\r\n");
    // The error of the last refused case is gone with the new script; this call initialises and
    // the next one converts the int16 ones to the matrix's numbers.
    script.runBlock(matrices);
    script.runBlock(matrices);
    EXPECT_FALSE(script.scriptError());
    EXPECT_EQ(matrices.ioo[4][99], 1);
}

TEST_F(PythonScriptTest, OutputComesLineByLineAsPythonPrintsIt)
{
    // Python writes a print and a traceback in pieces ("NameError", ": ",
    // the message, "\n"); the sink gets whole lines.
    QStringList lines;
    // Replaces the fixture's sink, because joining the text into one string would hide where one
    // call ends and the next begins.
    script.setTextSink([&](const QString &t) { lines << t; });
    script.setScript("import sys\r\nprint('a', 'b', 3)\r\nprint('no end', end='')\r\n",
                     "sys.stdout.write('x' * 10000)\r\nZorvo.IOO = filt\r\n");
    script.runBlock(matrices);
    script.runBlock(matrices);
    ASSERT_TRUE(script.scriptError());
    for (const QString &line : lines) {
        EXPECT_TRUE(line.endsWith('\n')) << line.toStdString();
        EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
        EXPECT_FALSE(line.contains('\r')) << line.toStdString();  // the code's "\r\n" is one line end
        // The bound counts the text of a line; the one extra character is its newline.
        EXPECT_LE(line.size(), PythonBlockScript::MaxOutputLine + 1);
    }
    // Whole lines (Python may add a suggestion to the NameError).
    const char *expected[] = {
        "a b 3\n",
        "no end\n",  // the end of the step ends the line
        "Traceback (most recent call last):\n",
        "NameError: name 'filt' is not defined",
    };
    for (const char *e : expected) {
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(e); });
        EXPECT_TRUE(found) << e << " in\n" << lines.join("|").toStdString();
    }
    // The long write is cut into lines of the bound, the last part ending
    // with the step.
    QString xs;
    // Each piece got a newline of its own. With that taken off, the pieces must join to exactly
    // the 10000 characters written, none lost or doubled at a cut.
    for (const QString &line : lines)
        if (line.startsWith("xxxx"))
            xs += line.chopped(1);
    EXPECT_EQ(xs, QString(10000, 'x'));
}

// The ECG that ships with scipy, replayed through the debug source of the
// stand-in program: the block script filters row 0 with lfilter, and one
// block later the calculated channel shows what python3 computes on the
// same samples.
TEST(AcquisitionEcg, BlockScriptFilterMatchesPython)
{
    const QString ecg = QStringLiteral("/usr/lib/python3/dist-packages/scipy/misc/ecg.dat");
    if (!QFile::exists(ecg) || !QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3-scipy is not installed";
    QTemporaryDir dir;
    const int samples = 20000;
    const QString expectedFile = dir.path() + "/expected.txt";
    // Writes two files: the tab-separated samples with a running count as second column, and one
    // line of 100 rounded filter results per block. Each block is filtered by a separate lfilter
    // call, which starts from zero state, because the block script works that way too. arg()
    // replaces only %1; the %d of the Python code have no digit and stay.
    const QString code = QStringLiteral(
        "import numpy, scipy.signal, sys\n"
        "raw = numpy.load(sys.argv[1])['ecg'][:%1].astype(int)\n"
        "with open(sys.argv[2], 'w') as f:\n"
        "    f.write('ECG\\tCount\\n')\n"
        "    for i, v in enumerate(raw):\n"
        "        f.write('%d\\t%d\\n' % (v, i))\n"
        "b, a = scipy.signal.butter(3, 0.05)\n"
        "with open(sys.argv[3], 'w') as f:\n"
        "    for k in range(len(raw) // 100):\n"
        "        out = scipy.signal.lfilter(b, a, raw[k * 100:(k + 1) * 100].astype(float))\n"
        "        f.write(' '.join(str(int(numpy.rint(x))) for x in out) + '\\n')\n")
                             .arg(samples);
    QProcess python;
    python.start("/usr/bin/python3", {"-c", code, ecg, dir.path() + "/Debug.txt", expectedFile});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QList<QByteArray> expected = testsupport::readAll(expectedFile).trimmed().split('\n');
    // 20000 samples give 200 lines, so line k of the file belongs to block k.
    ASSERT_EQ(expected.size(), samples / 100);

    AcquisitionClient client(settingsIn(dir, {"--step"}));
    client.setKeepProgramOutput(true);
    client.adcType = AdcDebug;
    client.channelCount = 2;
    // Channels count from 1: entry 1 is the file channel shown as channel 1, and entry 0 is a
    // filler.
    client.channelMap = {0, 1, 2};
    client.sampleFrequency = 360;
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered) << client.errorString().toStdString();
    EXPECT_EQ(client.answer().names, (QStringList{"ECG", "Count"}));

    SamplingLoop loop(client.files());
    RecordingDisplay display;
    PythonBlockScript script;
    QString output;
    script.setTextSink([&](const QString &t) { output += t; });
    // The script is prepared on the loop's own matrices, since those are the ones the block step
    // fills and reads.
    ASSERT_TRUE(script.preInitialize(loop.matrices())) << output.toStdString();
    // The coefficients are computed once and stay in the script's namespace for every main. Main
    // replaces only row 0 of IOO, the row shown as the first calculated channel.
    script.setScript("import scipy.signal\r\nb, a = scipy.signal.butter(3, 0.05)\r\n",
                     "Zorvo.IOI = scipy.asarray(Zorvo.IOI, dtype=float)\r\n"
                     "Zorvo.IOO[0] = scipy.signal.lfilter(b, a, Zorvo.IOI[0])\r\n");
    loop.setDisplay(&display);
    loop.setScript(&script);
    loop.adcType = AdcDebug;
    loop.channelsInFile = 2;
    loop.channelCount = 2;
    loop.channelMap = {0, 1, 2};
    // Entry 1 belongs to row 0 of IOI, so the ECG, signal 1, is what the script filters.
    loop.inputMap = {0, 1};
    loop.sampleFrequency = 360;
    for (int written = 0; written < samples; written += 100) {
        ASSERT_TRUE(step(client.process(), 100));
        // The program hands out 100 frames per step, and the loop may need several ticks to see
        // them. The bound turns a stall into a failure instead of an endless wait.
        for (int ticks = 0; display.frames.size() < size_t(written + 100); ++ticks) {
            ASSERT_LT(ticks, 10);
            ASSERT_NE(loop.tick(), SamplingLoop::TickResult::Stopped) << loop.errorString().toStdString();
        }
    }
    client.kill();
    EXPECT_EQ(display.names, (QStringList{"ECG", "Count"}));
    EXPECT_FALSE(script.scriptError()) << output.toStdString();
    ASSERT_EQ(display.frames.size(), size_t(samples));
    // Block 0 runs the initialisation; block k >= 1 is filtered at its end
    // and shown during block k + 1.
    int compared = 0;
    // Runs k from 1 to 198: block 0 has no filtered result, and the result of block 199 would need
    // a block 200 to be shown in.
    for (int k = 1; k + 1 < samples / 100; ++k) {
        const QList<QByteArray> values = expected[k].split(' ');
        ASSERT_EQ(values.size(), 100);
        for (int j = 0; j < 100; ++j) {
            // The count column equals the frame's index, so a lost or repeated frame is caught
            // here before it can look like a filter difference.
            ASSERT_EQ(display.frames[size_t((k + 1) * 100 + j)][1], (k + 1) * 100 + j); // the counter
            ASSERT_EQ(display.frames[size_t((k + 1) * 100 + j)][2], values[j].toInt()) << "block " << k << " frame " << j;
            ++compared;
        }
    }
    // 198 blocks of 100 make 19800 comparisons; the check guards against a loop that compared next
    // to nothing.
    EXPECT_GT(compared, 19000);
}

TEST(AcquisitionPythonModules, AMissingCompanionLibraryIsNamedWithTheFoldersSearched)
{
    PythonBlockScript script;
    if (!script.engine().isAvailable())
        GTEST_SKIP() << "Python does not start";
    // The interpreter is shared by the whole test program: a companion
    // library another test imported, or a folder holding one that another
    // test put on the search path, would still be found.
    ASSERT_TRUE(script.engine().execText(QStringLiteral(
        "import os, sys\nsys.modules.pop('kestrix', None)\n"
        "sys.path[:] = [p for p in sys.path if not os.path.isfile(os.path.join(p or '.', 'kestrix.py'))]")));
    QString output;
    script.setTextSink([&](const QString &t) { output += t; });
    QTemporaryDir dir;
    const QString scriptFolder = dir.path() + "/scripts/", libPath = dir.path() + "/pylib/";
    ASSERT_TRUE(QDir().mkpath(scriptFolder) && QDir().mkpath(libPath));
    ScriptMatrices matrices;

    script.setScript("import kestrix\r\n", "Zorvo.IOO = Zorvo.IOI\r\n");
    // The folders must be known before the first runBlock, since the import happens in the
    // initialisation. They stay in force for the second script below.
    script.setModuleFolders(scriptFolder, QString(), libPath);
    script.runBlock(matrices);
    EXPECT_TRUE(script.scriptError());
    EXPECT_TRUE(output.contains("No module named 'kestrix'")) << output.toStdString();
    EXPECT_TRUE(output.contains("\"kestrix\" is the companion library of acquisition scripts; it does not come with "
                                "Zorvo and is installed apart."))
        << output.toStdString();
    // A folder that was passed empty is still listed, as not set, so the user sees which setting
    // is open.
    EXPECT_TRUE(output.contains("  the script's folder: " + scriptFolder + "\n  PythonMainPath: not set\n"
                                "  PythonLibPath: " + libPath + "\n"))
        << output.toStdString();

    // Found in pythonLibPath, the library runs.
    ASSERT_TRUE(testsupport::writeAll(libPath + "kestrix.py", "companion = 42\n"));
    output.clear();
    script.setScript("import kestrix\r\nassert kestrix.companion == 42\r\n", "Zorvo.IOO = Zorvo.IOI\r\n");
    // One call is enough here: the import and the assert are both in the initialisation.
    script.runBlock(matrices);
    EXPECT_FALSE(script.scriptError()) << output.toStdString();
    EXPECT_TRUE(script.scriptInitialized());
    EXPECT_FALSE(output.contains("companion library")) << output.toStdString();
}
