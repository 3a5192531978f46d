// GNU Octave in place of the MatLab automation server: exact matrix exchange,
// errors as text, the time-out, and an acquisition script in MatLab syntax
// run block by block over frames of the stand-in acquisition program.
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/acquisition/octave_block_script.h"
#include "measurement/acquisition/octave_session.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition_test_support.h"

#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace acqtest;
using namespace testsupport;

namespace {

bool haveOctave()
{
    return !QStandardPaths::findExecutable("octave-cli").isEmpty();
}

} // namespace

TEST(OctaveSession, MatricesRoundTripExactlyAndErrorsComeBackAsText)
{
    if (!haveOctave())
        GTEST_SKIP() << "octave-cli is not installed";
    OctaveSession octave;
    ASSERT_TRUE(octave.start()) << octave.errorString().toStdString();
    double m[5][100];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 100; ++j)
            m[i][j] = j + 10 * i;
    m[1][2] = 1e-300;
    m[3][4] = -0.1;
    m[4][99] = 1.0 / 3.0;
    ASSERT_TRUE(octave.putFullMatrix("IOI", &m[0][0], 5, 100)) << octave.errorString().toStdString();
    // Octave sees the same layout (1-based) ...
    ASSERT_TRUE(octave.execute("assert(IOI(2, 5) == 14); assert(IOI(4, 5) == -0.1); IOO = IOI;"))
        << octave.errorString().toStdString();
    // ... and every value comes back bit for bit.
    double back[5][100] = {};
    ASSERT_TRUE(octave.getFullMatrix("IOO", &back[0][0], 5, 100)) << octave.errorString().toStdString();
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 100; ++j)
            EXPECT_EQ(back[i][j], m[i][j]) << i << "," << j;
    double row[200];
    EXPECT_FALSE(octave.getFullMatrix("IOO", row, 1, 200)); // another shape
    EXPECT_FALSE(octave.execute("error('boom')"));
    EXPECT_TRUE(octave.errorString().contains("boom")) << octave.errorString().toStdString();
    EXPECT_FALSE(octave.timedOut());
    EXPECT_TRUE(octave.execute("y = 1;"));
}

TEST(OctaveSession, ATimeOutEndsTheSessionAndTheNextCallStartsAFreshOne)
{
    if (!haveOctave())
        GTEST_SKIP() << "octave-cli is not installed";
    // Octave's start-up alone can take over a second on a busy machine: the short limit is
    // set only for the call that must time out.
    OctaveSession octave(QStringLiteral("octave-cli"), 30000);
    ASSERT_TRUE(octave.execute("kept = 1;")) << octave.errorString().toStdString();
    octave.setTimeout(1500);
    EXPECT_FALSE(octave.execute("pause(100)"));
    EXPECT_TRUE(octave.timedOut());
    EXPECT_FALSE(octave.isRunning());
    octave.setTimeout(10000);
    EXPECT_TRUE(octave.execute("assert(~exist('kept', 'var'))")) << octave.errorString().toStdString();
}

TEST(OctaveSession, MissingProgramIsReported)
{
    OctaveSession octave(QStringLiteral("/nonexistent/octave-cli"));
    EXPECT_FALSE(octave.start());
    EXPECT_TRUE(octave.errorString().contains("could not be started"));
}

TEST(OctaveBlockScript, CalculatedChannelIsTwiceTheCounterOneBlockLater)
{
    if (!haveOctave())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    PythonSyntax = false; // the "ML" switch
    const QString script = dir.filePath("count.m");
    ASSERT_TRUE(writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n   | 4 | Counter\n+====+\n%}\n"
                                 "%{\n+== MAIN ===\nCounter | 1 |\n   | 1 | dbl\n+====+\n%}\n"
                                 "dbl = 2*Counter;\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    ASSERT_NE(w->octaveScript(), nullptr) << w->scriptMemo->toPlainText().toStdString();
    w->OpenFile(dir.filePath("count.adc"));
    w->client().setKeepProgramOutput(true);
    w->display().setSignalImageSize(QSize(1000, 200)); // one frame per display point
    w->scriptUpdate(script);
    ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
    ASSERT_TRUE(step(w->client().process(), 400));
    for (int i = 0; i < 100 && w->loop().samplesTaken() < 400; ++i)
        w->samplingTick();
    ASSERT_EQ(w->loop().samplesTaken(), 400);
    EXPECT_TRUE(w->octaveScript()->scriptInitialized());
    EXPECT_FALSE(w->octaveScript()->scriptError()) << w->scriptMemo->toPlainText().toStdString();
    // Signal 3 (calculated channel 1) is twice the counter (signal 2) of one
    // block before.
    for (int back : {0, 5, 99})
        EXPECT_EQ(w->display().ringValueBack(back, 3), 2 * w->display().ringValueBack(back + 100, 2)) << back;

    // A failing script stops every run until the next update.
    ASSERT_TRUE(writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n   | 4 | Counter\n+====+\n%}\n"
                                 "no_such_function_here(1);\n"));
    w->scriptUpdate(script);
    const qint64 taken = w->loop().samplesTaken();
    ASSERT_TRUE(step(w->client().process(), 300));
    for (int i = 0; i < 100 && w->loop().samplesTaken() < taken + 300; ++i)
        w->samplingTick();
    EXPECT_TRUE(w->octaveScript()->scriptError());
    EXPECT_FALSE(w->octaveScript()->scriptInitialized());
    delete w;
    DialogService::resetTestHooks();
}
