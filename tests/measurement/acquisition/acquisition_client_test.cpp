// The file handshake for real: the client against the stand-in acquisition
// program in a temporary data folder.
#include "measurement/acquisition/acquisition_client.h"
#include "measurement/acquisition/acquisition_settings.h"
#include "platform/ini_file.h"
#include "measurement/acquisition/sampling_loop.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace zorvo;

using namespace acqtest;

TEST(AcquisitionClient, StaleHandshakeFilesGoAtCreation)
{
    QTemporaryDir dir;
    const HandshakeFiles files = HandshakeFiles::inFolder(dir.path());
    for (const QString &f : files.all())
        ASSERT_TRUE(testsupport::writeAll(f, "old"));
    AcquisitionClient client(settingsIn(dir));
    for (const QString &f : files.all())
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

TEST(AcquisitionClient, StartLineCarriesTheChannelsOfTheSource)
{
    QTemporaryDir dir;
    AcquisitionClient client(settingsIn(dir));
    const QString debug = dir.path() + "/Debug.txt";
    const QString poly = dir.path() + "/ipc_4.d1";
    struct Case {
        int type, count;
        std::array<int, 11> map;
        QByteArray expected;
    };
    const Case cases[] = {
        {2, 3, {0, 1, 2, 3}, "2/3/100/30000/\"" + debug.toLocal8Bit() + "\""},
        {1, 2, {0, 1, 4}, "1/4/100/30000/\"" + poly.toLocal8Bit() + "\""},
        {0, 1, {0, 7}, "0/7/100/30000/\"" + poly.toLocal8Bit() + "\""},
        // Rows out of frame order: the frame must reach the highest position.
        {1, 2, {0, 3, 1}, "1/3/100/30000/\"" + poly.toLocal8Bit() + "\""},
        {0, 3, {0, 2, 5, 1}, "0/5/100/30000/\"" + poly.toLocal8Bit() + "\""},
    };
    for (const Case &c : cases) {
        client.adcType = c.type;
        client.channelCount = c.count;
        client.channelMap = c.map;
        EXPECT_EQ(client.startLine(), c.expected);
        StartRequest r;
        ASSERT_TRUE(parseStartLine(client.startLine(), r));
        EXPECT_EQ(r.adcType, c.type);
    }
}

TEST(AcquisitionClient, FilesFollowTheDataFolderOfTheSettingsFile)
{
    // Two set-ups of one account, each with its own data folder: the start
    // line and the recording are in that folder, not in the default one;
    // a file named in the settings keeps its own place.
    QTemporaryDir dir;
    const QString ini = dir.filePath("work.ini");
    const QString data = dir.filePath("Set Up A") + "/";
    ASSERT_TRUE(testsupport::writeAll(ini, "[DataAcquisition]\ndata folder=" + data.toUtf8() + "\n"));
    AcquisitionSettings s = AcquisitionSettings::load(IniFile(ini));
    EXPECT_EQ(s.dataFolder, data);
    EXPECT_EQ(s.recordingFile, data + "output_data.c1");
    EXPECT_EQ(s.debugFile, data + "Debug.txt");
    AcquisitionClient client(s);
    client.adcType = 1;
    client.channelCount = 2;
    client.channelMap = {0, 1, 4};
    EXPECT_EQ(client.startLine(), "1/4/100/30000/\"" + (data + "ipc_4.d1").toLocal8Bit() + "\"");

    const QString own = dir.filePath("kept.c1");
    ASSERT_TRUE(testsupport::writeAll(ini, "[DataAcquisition]\ndata folder=" + dir.filePath("B").toUtf8()
                                               + "\nrecording file=" + own.toUtf8() + "\n"));
    s = AcquisitionSettings::load(IniFile(ini));
    EXPECT_EQ(s.dataFolder, dir.filePath("B") + "/");
    EXPECT_EQ(s.polygraphFile, dir.filePath("B") + "/ipc_4.d1");
    EXPECT_EQ(s.recordingFile, own);
}

TEST(AcquisitionClient, StartsTheProgramAndReadsItsAnswerThenStopsAndKillsIt)
{
    QTemporaryDir dir;
    AcquisitionClient client(settingsIn(dir));
    client.adcType = AdcFile;
    client.channelCount = 2;
    client.channelMap = {0, 1, 4};
    client.sampleFrequency = 2000;
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered) << client.errorString().toStdString();
    EXPECT_EQ(client.answer().first, 1);
    EXPECT_EQ(client.answer().last, 4);
    EXPECT_EQ(client.answer().channelsInFile(), 4);
    EXPECT_EQ(client.answer().sampleFrequency, 2000);
    EXPECT_TRUE(QFile::exists(client.files().data1));

    EXPECT_TRUE(client.stop());
    EXPECT_FALSE(QFile::exists(client.files().answer));
    EXPECT_FALSE(QFile::exists(client.files().start));

    // A second start reuses the running program.
    QProcess *program = client.process();
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered);
    EXPECT_EQ(client.process(), program);

    ASSERT_TRUE(client.kill());
    EXPECT_TRUE(program->waitForFinished(10000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
}

// Two copies of the program (each with its own settings file) that name the
// same data folder: the acquisition that has the folder keeps its files and
// its program; the other one deletes and writes nothing there, is told why it
// cannot start, and can start once the first one has gone.
TEST(AcquisitionClient, ASecondClientOfOneDataFolderLeavesTheFirstOneAlone)
{
    QTemporaryDir dir;
    auto first = std::make_unique<AcquisitionClient>(settingsIn(dir));
    first->adcType = AdcFile;
    first->channelCount = 2;
    first->channelMap = {0, 1, 2};
    ASSERT_EQ(first->start(), AcquisitionClient::StartResult::Answered) << first->errorString().toStdString();
    const HandshakeFiles files = first->files();
    ASSERT_TRUE(QFile::exists(files.start));
    ASSERT_TRUE(QFile::exists(files.answer));
    ASSERT_TRUE(QFile::exists(files.data1));

    AcquisitionClient second(settingsIn(dir));
    EXPECT_TRUE(QFile::exists(files.start));
    EXPECT_TRUE(QFile::exists(files.answer));
    EXPECT_TRUE(QFile::exists(files.data1));
    second.adcType = AdcFile;
    second.channelCount = 2;
    second.channelMap = {0, 1, 2};
    EXPECT_EQ(second.start(), AcquisitionClient::StartResult::Failed);
    EXPECT_FALSE(second.programStarted());
    EXPECT_TRUE(second.errorString().contains(dir.path())) << second.errorString().toStdString();
    EXPECT_TRUE(second.errorString().contains("in use by another acquisition")) << second.errorString().toStdString();
    // Its stop and its close leave the first acquisition running.
    second.stop(100);
    EXPECT_TRUE(QFile::exists(files.start));
    EXPECT_TRUE(second.kill());
    EXPECT_FALSE(QFile::exists(files.kill));
    EXPECT_TRUE(QFile::exists(files.answer));
    EXPECT_EQ(first->process()->state(), QProcess::Running);

    // The first one stops and goes: the folder is free for the second.
    EXPECT_TRUE(first->stop());
    ASSERT_TRUE(first->kill());
    ASSERT_TRUE(first->process()->waitForFinished(10000));
    first.reset();
    ASSERT_EQ(second.start(), AcquisitionClient::StartResult::Answered) << second.errorString().toStdString();
    EXPECT_TRUE(second.holdsDataFolder());
    second.kill();
}

#if defined(Q_OS_LINUX)
namespace {

// The environment variable that makes this test program the other copy of
// Zorvo in the test below, and the data folder that copy acquires in.
constexpr char OtherCopyFolder[] = "ZORVO_TEST_ACQUIRING_COPY_FOLDER";

// An AcquisitionClient with a running acquisition in another process, as
// another copy of the program holds it: this test program started again
// with only the test below that plays that copy.
struct AcquiringCopy {
    QProcess process;
    qint64 programId = 0; // of the acquisition program that copy started

    explicit AcquiringCopy(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(OtherCopyFolder), folder);
        process.setProcessEnvironment(env);
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--gtest_filter=AcquisitionClient.PlaysTheCopyThatAcquires")});
        process.start();
        // It says the program's process id once the program has answered.
        while (process.waitForReadyRead(30000) || process.canReadLine()) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("acquisition program "))
                    programId = line.mid(20).toLongLong();
            }
            if (programId > 0)
                return;
        }
    }
    ~AcquiringCopy()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

// The copy that acquires (started by the test below; skipped in a run of its
// own): it starts an acquisition in the folder it is given, says the process
// id of its acquisition program, and acquires until it is killed or its
// input ends.
TEST(AcquisitionClient, PlaysTheCopyThatAcquires)
{
    const QString folder = qEnvironmentVariable(OtherCopyFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "the copy that acquires, started by TheProgramOfAKilledCopyEndsAndItsFolderIsTakenOver";
    AcquisitionSettings settings;
    settings.dataFolder = folder + QStringLiteral("/");
    settings.program = QStringLiteral(ZORVO_ACQSIM);
    settings.answerTimeoutMs = 10000;
    settings.deriveFileNames();
    AcquisitionClient client(settings);
    client.adcType = AdcFile;
    client.channelCount = 2;
    client.channelMap = {0, 1, 2};
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered) << client.errorString().toStdString();
    std::printf("acquisition program %lld\n", client.process()->processId());
    std::fflush(stdout);
    char c = 0;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
}

// A copy of the program that acquires is killed (kill -9): the acquisition
// program it started ends with it, so nothing writes on into the folder;
// the next copy takes the folder over and its acquisition's data are its own.
TEST(AcquisitionClient, TheProgramOfAKilledCopyEndsAndItsFolderIsTakenOver)
{
    QTemporaryDir dir;
    AcquiringCopy copy(dir.path());
    ASSERT_GT(copy.programId, 0) << copy.process.readAll().toStdString();
    const int programFd = int(::syscall(SYS_pidfd_open, pid_t(copy.programId), 0));
    if (programFd < 0)
        GTEST_SKIP() << "no process file descriptors on this system";
    const HandshakeFiles files = HandshakeFiles::inFolder(dir.path());
    ASSERT_TRUE(QFile::exists(files.answer));
    ASSERT_TRUE(QFile::exists(AcquisitionClient::lockFileName(dir.path())));

    copy.process.kill();
    ASSERT_TRUE(copy.process.waitForFinished(10000));
    pollfd ended{programFd, POLLIN, 0};
    const bool programEnded = ::poll(&ended, 1, 10000) == 1;
    EXPECT_TRUE(programEnded) << "the acquisition program of the killed copy still runs";
    if (!programEnded)
        ::kill(pid_t(copy.programId), SIGKILL);
    ::close(programFd);

    AcquisitionClient next(settingsIn(dir));
    EXPECT_TRUE(next.holdsDataFolder());
    next.adcType = AdcFile;
    next.channelCount = 2;
    next.channelMap = {0, 1, 2};
    ASSERT_EQ(next.start(), AcquisitionClient::StartResult::Answered) << next.errorString().toStdString();
    EXPECT_TRUE(next.kill());
    EXPECT_TRUE(next.process()->waitForFinished(10000));
}
#endif

TEST(AcquisitionClient, DebugSourceAnswerNamesTheSignals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeAll(dir.path() + "/Debug.txt", "ECG\tPressure\tCount\n1\t2\t3\n4\t5\t6\n"));
    AcquisitionClient client(settingsIn(dir));
    client.adcType = AdcDebug;
    client.channelCount = 3;
    client.channelMap = {0, 1, 2, 3};
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered) << client.errorString().toStdString();
    EXPECT_EQ(client.answer().channelsInFile(), 3);
    EXPECT_EQ(client.answer().names, (QStringList{"ECG", "Pressure", "Count"}));
    client.kill();
}

TEST(AcquisitionClient, BadAnswersAreRefusedAndSamplingStaysStopped)
{
    struct Case {
        const char *answer;
        AcquisitionClient::StartResult result;
        const char *inMessage;
    };
    const Case cases[] = {
        {"5/3/100", AcquisitionClient::StartResult::Refused, "\"5/3/100\""},
        {"1/200/100", AcquisitionClient::StartResult::Refused, "\"1/200/100\""},
        {"1/2/0", AcquisitionClient::StartResult::Refused, "\"1/2/0\""},
        // Not numbers: first 1, last 1, 100 Hz, which one channel fits.
        {"x/y/z", AcquisitionClient::StartResult::Answered, ""},
        // A frame of 2 values cannot hold channel 2 at position 3.
        {"1/2/100", AcquisitionClient::StartResult::Refused, "position 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        QTemporaryDir dir;
        AcquisitionClient client(settingsIn(dir, {"--answer", c.answer}));
        client.channelCount = QByteArray(c.answer) == "x/y/z" ? 1 : 2;
        client.channelMap = {0, 1, 3};
        const auto result = client.start();
        EXPECT_EQ(result, c.result) << client.errorString().toStdString();
        if (result == AcquisitionClient::StartResult::Answered) {
            EXPECT_EQ(client.answer().channelsInFile(), 1);
            EXPECT_EQ(client.answer().sampleFrequency, 100);
        } else {
            EXPECT_TRUE(client.errorString().contains(c.inMessage)) << client.errorString().toStdString();
            EXPECT_FALSE(QFile::exists(client.files().start));
        }
        client.kill();
    }
}

TEST(AcquisitionClient, NoAnswerEndsTheWaitWithAMessage)
{
    QTemporaryDir dir;
    AcquisitionSettings s = settingsIn(dir, {"--no-answer"});
    s.answerTimeoutMs = 300;
    AcquisitionClient client(s);
    EXPECT_EQ(client.start(), AcquisitionClient::StartResult::NoAnswer);
    EXPECT_EQ(client.errorString(), "The acquisition program did not answer");
    EXPECT_FALSE(QFile::exists(client.files().start));
    client.kill();
}

TEST(AcquisitionClient, ClosingDuringTheWaitEndsItFirst)
{
    QTemporaryDir dir;
    AcquisitionClient client(settingsIn(dir, {"--no-answer"}));
    // The window's close arrives while the client waits.
    QTimer::singleShot(0, [&] { client.cancelWait(); });
    EXPECT_EQ(client.start(), AcquisitionClient::StartResult::Cancelled);
    EXPECT_FALSE(client.waiting());
    client.kill();
}

TEST(AcquisitionClient, HardwareSourcesGetNoAnswer)
{
    QTemporaryDir dir;
    AcquisitionSettings s = settingsIn(dir);
    s.answerTimeoutMs = 300;
    AcquisitionClient client(s);
    client.adcType = AdcVantrel;
    EXPECT_EQ(client.start(), AcquisitionClient::StartResult::NoAnswer);
    client.kill();
}

TEST(AcquisitionClient, MissingProgramIsReported)
{
    QTemporaryDir dir;
    AcquisitionSettings s = settingsIn(dir);
    s.program = dir.path() + "/no-such-program";
    AcquisitionClient client(s);
    EXPECT_EQ(client.start(), AcquisitionClient::StartResult::Failed);
    EXPECT_TRUE(client.errorString().contains("could not be started")) << client.errorString().toStdString();
}

// The program gets its data folder as an absolute path, so a relative
// folder named like an option reaches it as the folder it is.
TEST(AcquisitionClient, ARelativeDataFolderNamedLikeAnOptionGoesAsAnAbsolutePath)
{
    QTemporaryDir dir;
    const QString recorder = dir.path() + "/record-arguments.sh";
    ASSERT_TRUE(testsupport::writeAll(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\npwd >> \"$0.args\"\n"));
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const QString folder : {QStringLiteral("-h/"), QStringLiteral("--version/")}) {
        SCOPED_TRACE(folder.toStdString());
        AcquisitionSettings s = settingsIn(dir, {"--keep"});
        s.dataFolder = folder;
        s.program = recorder;
        AcquisitionClient client(s);
        EXPECT_EQ(client.start(), AcquisitionClient::StartResult::NoAnswer);
        const QString absolute = dir.path() + "/" + folder;
        EXPECT_EQ(QString::fromLocal8Bit(testsupport::readAll(recorder + ".args")),
                  absolute + "\n--keep\n" + QDir(absolute).canonicalPath() + "\n");
    }
    QDir::setCurrent(previous);
}

TEST(AcquisitionClient, TooManyAcquiredChannelsAreRefused)
{
    QTemporaryDir dir;
    AcquisitionClient client(settingsIn(dir));
    client.channelCount = 7;
    client.channelMap = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(client.start(), AcquisitionClient::StartResult::Refused);
    EXPECT_FALSE(client.programStarted());
}

// 30 s of 4 channels at 2000 Hz, the program stepped 100 frames at a time:
// the counter channel comes through without a frame lost or doubled, across
// many switches between the two data files.
TEST(AcquisitionClient, ThirtySecondsAtTwoKilohertzThroughFileSwitches)
{
    QTemporaryDir dir;
    AcquisitionClient client(settingsIn(dir, {"--step"}));
    client.setKeepProgramOutput(true);
    client.adcType = AdcFile;
    client.channelCount = 4;
    client.channelMap = {0, 1, 2, 3, 4};
    client.sampleFrequency = 2000;
    ASSERT_EQ(client.start(), AcquisitionClient::StartResult::Answered) << client.errorString().toStdString();

    SamplingLoop loop(client.files());
    RecordingDisplay display;
    loop.setDisplay(&display);
    loop.channelsInFile = client.answer().channelsInFile();
    loop.channelCount = 4;
    loop.channelMap = {0, 1, 2, 3, 4};
    loop.sampleFrequency = client.answer().sampleFrequency;

    const int total = 30 * 2000;
    bool sawSecondFile = false;
    for (int written = 0; written < total; written += 100) {
        ASSERT_TRUE(step(client.process(), 100));
        for (int ticks = 0; display.frames.size() < size_t(written + 100); ++ticks) {
            ASSERT_LT(ticks, 10) << "frames stuck after " << display.frames.size();
            ASSERT_NE(loop.tick(), SamplingLoop::TickResult::Stopped) << loop.errorString().toStdString();
            sawSecondFile |= loop.currentDataFile() == 2;
        }
    }
    ASSERT_EQ(display.frames.size(), size_t(total));
    EXPECT_TRUE(sawSecondFile);
    for (int f = 0; f < total; ++f)
        ASSERT_EQ(display.frames[size_t(f)][3], f);
    // The sine of channel 1 and the square wave of channel 2.
    EXPECT_EQ(display.frames[500][0], 10000); // t = 0.25 s
    EXPECT_EQ(display.frames[499][1], 5000);
    EXPECT_EQ(display.frames[500][1], -5000);
    EXPECT_EQ(display.frames[0].size(), size_t(8)); // 4 acquired + 4 calculated

    // stop() is true only when the answer went within its 3 s.
    EXPECT_TRUE(client.stop());
    client.kill();
    EXPECT_TRUE(client.process()->waitForFinished(10000));
}
