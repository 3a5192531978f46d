// GNU Octave in place of the MatLab automation server: exact matrix exchange,
// errors as text, the time-out, and an acquisition script in MatLab syntax
// run block by block over frames of the stand-in acquisition program.
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/acquisition/octave_block_script.h"
#include "measurement/acquisition/octave_session.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace zorvo;

using namespace acqtest;
using namespace testsupport;

namespace {

bool octaveInstalled()
{
    return !QStandardPaths::findExecutable("octave-cli").isEmpty();
}

// A stand-in for octave-cli, for machines without Octave: it shows what disp
// and fprintf print, echoes an assignment that does not end in ";" as Octave
// does, answers every matrix asked back with zeros, and raises no errors.
QString writeOctaveStandIn(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("octave-stand-in");
    const char *script = R"(#!/bin/sh
bytes=0
catching=0
while IFS= read -r line; do
  # No error is raised here: what a catch block does never runs.
  case "$catching$line" in
    "1end") catching=0; continue ;;
    1*) continue ;;
  esac
  case "$line" in
    "catch "*) catching=1 ;;
    "disp('"*"');") t=${line#"disp('"}; printf '%s\n' "${t%"');"}" ;;
    "fprintf('\\n');") printf '\n' ;;
    "fprintf('"*"');") t=${line#"fprintf('"}; printf '%s' "${t%"');"}" ;;
    "if ~isequal(size("*) d=${line#*\[}; d=${d%%\]*}; set -- $d; bytes=$(($1 * $2 * 8)) ;;
    "zorvo_fid = fopen('"*"', 'w');") f=${line#"zorvo_fid = fopen('"}; head -c "$bytes" /dev/zero > "${f%"', 'w');"}" ;;
    exit) exit 0 ;;
    *";") ;;
    [A-Za-z]*=*) printf '%s\n' "$line" ;;
  esac
done
)";
    if (!writeAll(path, script))
        return {};
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// The stand-in, and Octave itself where it is installed.
QStringList octavePrograms(const QTemporaryDir &dir)
{
    QStringList programs{writeOctaveStandIn(dir)};
    if (octaveInstalled())
        programs << QStringLiteral("octave-cli");
    return programs;
}

} // namespace

TEST(OctaveSession, MatricesRoundTripExactlyAndErrorsComeBackAsText)
{
    if (!octaveInstalled())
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
    if (!octaveInstalled())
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
    if (!octaveInstalled())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    pythonSyntax = false; // the "ML" switch
    const QString script = dir.filePath("count.m");
    ASSERT_TRUE(writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n   | 4 | Counter\n+====+\n%}\n"
                                 "%{\n+== MAIN ===\nCounter | 1 |\n   | 1 | dbl\n+====+\n%}\n"
                                 "dbl = 2*Counter;\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    ASSERT_NE(w->octaveScript(), nullptr) << w->scriptMemo->toPlainText().toStdString();
    w->openFile(dir.filePath("count.adc"));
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

namespace {

// Folder names Octave could misread: a quote, its path separator, an option
// of addpath, a line break, a comment sign, letters beyond ASCII.
const QStringList kAwkwardFolderNames{"plain", "it's", "a:b", "-end", "-begin", "new\nline", "x%y;z", "\u00fc \u00f1"};

} // namespace

// The folders the scripts are looked for in reach Octave whatever their
// names, in their order, also after a fresh start of the process.
TEST(OctaveSession, SearchFoldersOfAnyNameAreOnThePathInTheirOrder)
{
    if (!octaveInstalled())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    QStringList folders;
    for (int i = 0; i < kAwkwardFolderNames.size(); ++i) {
        const QString folder = dir.path() + "/" + kAwkwardFolderNames[i] + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeAll(folder + QStringLiteral("Zorvo_probe%1.m").arg(i), QStringLiteral("disp('found %1');\n").arg(i).toUtf8()));
        // The same name in every folder: the first folder's wins.
        ASSERT_TRUE(writeAll(folder + "Zorvo_which.m", QStringLiteral("disp('which %1');\n").arg(i).toUtf8()));
        folders << folder;
    }
    OctaveSession octave(QStringLiteral("octave-cli"), 30000);
    QStringList lines;
    octave.setOutputSink([&](const QString &line) { lines << line; });
    ASSERT_TRUE(octave.start()) << octave.errorString().toStdString();
    EXPECT_TRUE(octave.setSearchFolders(folders)) << octave.errorString().toStdString();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "after a fresh start" : "set while running");
        for (int i = 0; i < folders.size(); ++i) {
            lines.clear();
            EXPECT_TRUE(octave.execute(QStringLiteral("Zorvo_probe%1").arg(i))) << kAwkwardFolderNames[i].toStdString()
                                                                            << ": " << octave.errorString().toStdString();
            EXPECT_EQ(lines, QStringList{QStringLiteral("found %1").arg(i)}) << kAwkwardFolderNames[i].toStdString();
        }
        lines.clear();
        EXPECT_TRUE(octave.execute("Zorvo_which"));
        EXPECT_EQ(lines, QStringList{"which 0"});
        octave.quit();
    }
    // Folders no longer given leave the path.
    EXPECT_TRUE(octave.setSearchFolders({folders[1]})) << octave.errorString().toStdString();
    EXPECT_TRUE(octave.execute("Zorvo_probe1"));
    EXPECT_FALSE(octave.execute("Zorvo_probe0"));
    EXPECT_TRUE(octave.start());
    EXPECT_TRUE(octave.setSearchFolders({folders[0], folders[2]})) << octave.errorString().toStdString();
    EXPECT_FALSE(octave.execute("Zorvo_probe1"));
    EXPECT_TRUE(octave.execute("Zorvo_probe2")) << octave.errorString().toStdString();
}

// A MatLab script whose block file lies beside it, with the main program's
// folder elsewhere: the block runs.
TEST(OctaveBlockScript, ABlockFileBesideTheScriptRuns)
{
    if (!octaveInstalled())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    pythonSyntax = false;
    matLabMainPath = dir.path() + "/main/";
    ASSERT_TRUE(QDir().mkpath(matLabMainPath));
    for (const QString &name : {QStringLiteral("scripts"), QStringLiteral("it's a:b")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.path() + "/" + name + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString script = folder + "triple.m";
        ASSERT_TRUE(writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n   | 4 | Counter\n+====+\n%}\n"
                                     "%{\n+== MAIN ===\nCounter | 1 |\n   | 1 | tripled\n+====+\n%}\n"
                                     "%{\n+== trial ====\nCounter | x |\n   | y | ==> tripled\n+====+\n%}\n"));
        ASSERT_TRUE(writeAll(folder + "Zorvo_trial.m", "y = 3 * x;\n"));
        AcquisitionSettings settings = settingsIn(dir, {"--step"});
        settings.octaveTimeoutMs = 30000;
        auto *w = new AcquisitionWindow(settings);
        ASSERT_NE(w->octaveScript(), nullptr) << w->scriptMemo->toPlainText().toStdString();
        w->openFile(dir.filePath("triple.adc"));
        w->client().setKeepProgramOutput(true);
        w->display().setSignalImageSize(QSize(1000, 200)); // one frame per display point
        w->scriptUpdate(script);
        ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
        ASSERT_TRUE(step(w->client().process(), 300));
        for (int i = 0; i < 100 && w->loop().samplesTaken() < 300; ++i)
            w->samplingTick();
        ASSERT_EQ(w->loop().samplesTaken(), 300);
        const QString page = w->scriptMemo->toPlainText();
        EXPECT_TRUE(w->octaveScript()->scriptInitialized()) << page.toStdString();
        EXPECT_FALSE(w->octaveScript()->scriptError()) << page.toStdString();
        EXPECT_FALSE(page.contains("undefined")) << page.toStdString();
        // Signal 3 (calculated channel 1) is three times the counter of one block before.
        for (int back : {0, 5, 99})
            EXPECT_EQ(w->display().ringValueBack(back, 3), 3 * w->display().ringValueBack(back + 100, 2)) << back;
        delete w;
    }
    matLabMainPath.clear();
    DialogService::resetTestHooks();
}

TEST(OctaveSession, WhatTheCodePrintsComesAsItsLines)
{
    QTemporaryDir dir;
    for (const QString &program : octavePrograms(dir)) {
        SCOPED_TRACE(program.toStdString());
        OctaveSession octave(program, 30000);
        QStringList lines;
        octave.setOutputSink([&](const QString &line) { lines << line; });
        ASSERT_TRUE(octave.start()) << octave.errorString().toStdString();
        struct Case {
            QString code;
            QStringList expected;
        } cases[] = {
            // Output without a line end neither delays nor swallows the end of the call.
            {"fprintf('no line end');", {"no line end"}},
            {"disp('  indented');", {"  indented"}},
            {"quiet = 1;", {}},
        };
        for (const Case &c : cases) {
            lines.clear();
            EXPECT_TRUE(octave.execute(c.code)) << c.code.toStdString() << ": " << octave.errorString().toStdString();
            EXPECT_EQ(lines, c.expected) << c.code.toStdString();
        }
        // A long line comes in pieces of the bound.
        lines.clear();
        EXPECT_TRUE(octave.execute("fprintf('" + QString(10000, 'y') + "');"));
        for (const QString &piece : lines)
            EXPECT_LE(piece.toUtf8().size(), OctaveSession::MaxOutputLine);
        EXPECT_EQ(lines.join(QString()), QString(10000, 'y'));
        EXPECT_FALSE(octave.timedOut());
    }
}

TEST(OctaveBlockScript, ScriptBugsShowWhatTheScriptPrintsAndNoEchoOfTheGeneratedCode)
{
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    pythonSyntax = false;
    const QString script = dir.filePath("echo.m");
    ASSERT_TRUE(writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n   | 4 | Counter\n+====+\n%}\n"
                                 "%{\n+== MAIN ===\nCounter | 1 |\n   | 1 | dbl\n+====+\n%}\n"
                                 "dbl = 2*Counter;\ndisp('block done');\n"));
    for (const QString &program : octavePrograms(dir)) {
        SCOPED_TRACE(program.toStdString());
        AcquisitionSettings settings = settingsIn(dir, {"--step"});
        settings.octaveProgram = program;
        settings.octaveTimeoutMs = 30000;
        auto *w = new AcquisitionWindow(settings);
        ASSERT_NE(w->octaveScript(), nullptr) << w->scriptMemo->toPlainText().toStdString();
        w->openFile(dir.filePath("echo.adc"));
        w->client().setKeepProgramOutput(true);
        w->display().setSignalImageSize(QSize(1000, 200));
        w->scriptUpdate(script);
        ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
        ASSERT_TRUE(step(w->client().process(), 300));
        for (int i = 0; i < 100 && w->loop().samplesTaken() < 300; ++i)
            w->samplingTick();
        ASSERT_EQ(w->loop().samplesTaken(), 300);
        const QString page = w->scriptMemo->toPlainText();
        EXPECT_FALSE(w->octaveScript()->scriptError()) << page.toStdString();
        EXPECT_GE(page.count("block done"), 3) << page.toStdString();
        for (const char *echo : {"Counter =", "IOO", "IOI", "dbl =", "IA_", "x = 5", "x=5"})
            EXPECT_FALSE(page.contains(echo)) << echo << " in\n" << page.toStdString();
        delete w;
    }
    DialogService::resetTestHooks();
}
