// One tick of the sampling loop on data files the test writes itself, and
// the recording file it fills.
#include "measurement/acquisition/sampling_loop.h"
#include "measurement/acquisition/signal_recorder.h"
#include "platform/dialog_service.h"
#include "shell/data/signal_file_header.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zorvo;

using namespace acqtest;

namespace {

// Feeds SamplingLoop with data files the tests write and checks what reaches the display, the
// block script and the recorder. frames() numbers its values without gaps as little-endian 32-bit
// integers, so a value tells its place: with 5 channels, frame 3 starts at 15. A test appends such
// bytes to a data file and calls tick(), which reads the complete frames, passes them on and runs
// the script after every hundredth. The fixture must lay down the answer and both data files
// first, or tick() only waits. The recording tests add a SignalRecorder with a clock they move by
// hand.
QByteArray frames(int channels, int count, int firstValue = 0)
{
    QByteArray bytes;
    for (int f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c) {
            char le[4];
            qToLittleEndian<qint32>(firstValue + f * channels + c, le);
            bytes.append(le, 4);
        }
    return bytes;
}

// A short write counts as a failure. The file closes on return, which flushes it, so the next tick
// sees all the bytes.
bool append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size();
}

class SamplingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = HandshakeFiles::inFolder(dir.path());
        // The loop needs the answer file and the data files to be there before it reads anything;
        // the data files start empty and each test appends its own frames.
        ASSERT_TRUE(testsupport::writeAll(files.answer, "1/5/100\r\n"));
        ASSERT_TRUE(testsupport::writeAll(files.data1, {}));
        ASSERT_TRUE(testsupport::writeAll(files.data2, {}));
        loop.setDisplay(&display);
        loop.channelsInFile = 5;
        loop.channelCount = 2;
        loop.channelMap = {0, 1, 2};
    }

    QTemporaryDir dir;
    HandshakeFiles files;
    // Members are built in the order they are declared, so dir has to stay above loop, which takes
    // its path from it.
    SamplingLoop loop{HandshakeFiles::inFolder(dir.path())};
    RecordingDisplay display;
};

struct CountingScript : BlockScript {
    int runs = 0;
    std::vector<double> firstRow;
    void runBlock(ScriptMatrices &m) override
    {
        ++runs;
        // Copied, because the loop goes on filling the same matrix for the next block.
        firstRow.assign(m.ioi[0], m.ioi[0] + 100);
        // The run number is part of each value, so a displayed 1005 can only be column 5 of the
        // first run.
        for (int j = 0; j < 100; ++j)
            m.ioo[0][j] = 1000 * runs + j;
    }
};

// Stands for a script engine that fails with a C++ exception instead of reporting a script error.
struct ThrowingScript : BlockScript {
    void runBlock(ScriptMatrices &) override { throw std::runtime_error("script engine failed"); }
};

} // namespace

TEST_F(SamplingTest, WaitsForTheDataFilesAndTheAnswer)
{
    QFile::remove(files.data1);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Waiting);
    ASSERT_TRUE(testsupport::writeAll(files.data1, frames(5, 1)));
    QFile::remove(files.answer);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Waiting);
    ASSERT_TRUE(testsupport::writeAll(files.answer, "1/5/100\r\n"));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_TRUE(loop.filesOpen());
}

TEST_F(SamplingTest, APartFrameWaitsForTheNextTick)
{
    // 3 complete frames of 5 values and 7 bytes of the fourth.
    const QByteArray all = frames(5, 4);
    // 67 bytes are on disk, but the position must stop at 60, the end of the third frame. The 7
    // bytes are read again with the rest of their frame.
    ASSERT_TRUE(append(files.data1, all.left(3 * 20 + 7)));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(loop.framesDone(), 3);
    EXPECT_EQ(loop.filePosition(), 60);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::NoFrames);
    // Goes on at byte 67, so the fourth frame is whole only if the loop did not skip the part it
    // saw before; it then starts with 15 and 16.
    ASSERT_TRUE(append(files.data1, all.mid(67)));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    ASSERT_EQ(display.frames.size(), size_t(4));
    EXPECT_EQ(display.frames[3][0], 15);
    EXPECT_EQ(display.frames[3][1], 16);
}

TEST_F(SamplingTest, AtMostOneHundredFramesPerTickThroughTheChannelMap)
{
    // Channel 1 now takes the fifth value of each frame and channel 2 the second: the last frame
    // shows 1249 and 1246.
    loop.channelMap = {0, 5, 2};
    ASSERT_TRUE(append(files.data1, frames(5, 250)));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(loop.framesDone(), 100);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    // framesDone counts the frames of the last tick, not a total: 250 frames arrive as 100, 100
    // and 50.
    EXPECT_EQ(loop.framesDone(), 50);
    ASSERT_EQ(display.frames.size(), size_t(250));
    EXPECT_EQ(display.frames[249][0], 249 * 5 + 4);
    EXPECT_EQ(display.frames[249][1], 249 * 5 + 1);
    EXPECT_EQ(display.timebase.size(), size_t(250));
    EXPECT_EQ(display.readouts, 3); // at frames 1, 101 and 201
}

TEST_F(SamplingTest, SwitchesOnlyWhenTheFileIsDoneBeyondTheSwitchSize)
{
    loop.channelsInFile = 1;
    // The file has a single channel, so both displayed channels read it; a 2 here would point
    // outside the frame and stop sampling.
    loop.channelMap = {0, 1, 1};
    // 7501 frames of 4 bytes end at 30004; the last 4 bytes of a frame of
    // 8 would be missing there, here the file simply ends.
    ASSERT_TRUE(append(files.data1, frames(1, 7501)));
    ASSERT_TRUE(append(files.data2, frames(1, 3, 1000000)));
    // The tick that finds no more frames ends this loop, and it is also the one that moves on to
    // the second file, whose frames come with the next tick.
    while (loop.tick() == SamplingLoop::TickResult::Frames) {
    }
    EXPECT_EQ(display.frames.size(), size_t(7501));
    EXPECT_EQ(loop.currentDataFile(), 2);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(display.frames.back()[0], 1000002);
    EXPECT_EQ(display.frames[7501][0], 1000000);
}

TEST_F(SamplingTest, StaysOnAFileThatEndsAtTheSwitchSize)
{
    loop.channelsInFile = 1;
    loop.channelMap = {0, 1, 1};
    // 30000 bytes are not beyond the switch size, so the loop has to keep reading this file, and
    // the frame appended later must still be found.
    ASSERT_TRUE(append(files.data1, frames(1, 7500))); // exactly 30000 bytes
    while (loop.tick() == SamplingLoop::TickResult::Frames) {
    }
    EXPECT_EQ(loop.currentDataFile(), 1);
    ASSERT_TRUE(append(files.data1, frames(1, 1, 42)));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(display.frames.back()[0], 42);
}

TEST_F(SamplingTest, AcCouplingDecaysAConstantByNineTenthsPerFrame)
{
    loop.channelsInFile = 1;
    loop.channelCount = 1;
    loop.channelMap = {0, 1};
    // Indexed by channel number from 1, like the channel map.
    loop.acMode[1] = true;
    QByteArray bytes;
    for (int i = 0; i < 6; ++i) {
        char le[4];
        qToLittleEndian<qint32>(10000, le);
        bytes.append(le, 4);
    }
    ASSERT_TRUE(append(files.data1, bytes));
    loop.tick();
    // The first frame passes unchanged; with a constant input each later one is nine tenths of the
    // one before.
    const qint32 expected[] = {10000, 9000, 8100, 7290, 6561, 5905}; // 5904.9 rounds to 5905
    ASSERT_EQ(display.frames.size(), size_t(6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(display.frames[size_t(i)][0], expected[i]) << i;
}

TEST_F(SamplingTest, TheHundredthFrameRunsTheScriptOnceAndItsOutputFollowsABlockLater)
{
    CountingScript script;
    loop.setScript(&script);
    // With 5 values per frame, signal 2 of frame j is j * 5 + 1, which is what the script must
    // find in column j.
    loop.inputMap = {0, 2}; // row 0 of IOI takes signal 2
    ASSERT_TRUE(append(files.data1, frames(5, 99)));
    loop.tick();
    EXPECT_EQ(script.runs, 0);
    EXPECT_EQ(loop.tickIndex(), 99);
    // The first value continues the numbering at 495, so the block reads as one unbroken run
    // although it came in two pieces.
    ASSERT_TRUE(append(files.data1, frames(5, 1, 99 * 5)));
    loop.tick();
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(loop.tickIndex(), 0);
    ASSERT_TRUE(append(files.data1, frames(5, 100, 100 * 5)));
    ASSERT_EQ(script.firstRow.size(), size_t(100));
    for (int j = 0; j < 100; ++j)
        ASSERT_EQ(script.firstRow[size_t(j)], j * 5 + 1);
    EXPECT_EQ(loop.matrices().ioi[4][0], 100); // the sample frequency
    // Calculated channel 1 is signal 3: the initial IOO (j + 10 i) during
    // block 0, the script's output during block 1.
    loop.tick();
    // This tick runs the script a second time, at the end of block 1. Frame 105 was shown before
    // that and must hold 1005 from the first run, not 2005.
    ASSERT_EQ(display.frames.size(), size_t(200));
    EXPECT_EQ(display.frames[5][2], 5);
    EXPECT_EQ(display.frames[5][3], 15);
    EXPECT_EQ(display.frames[105][2], 1005);
}

TEST_F(SamplingTest, ErrorsOfTheBlockStepAreIgnoredAndAFailedTickLeavesNoBusyFlag)
{
    ThrowingScript script;
    loop.setScript(&script);
    ASSERT_TRUE(append(files.data1, frames(5, 100)));
    // The script throws after the hundredth frame, and the tick still reports its 100 frames as if
    // there were no script.
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
    EXPECT_EQ(loop.framesDone(), 100);

    ASSERT_TRUE(append(files.data1, frames(5, 2)));
    display.throwOnNextFrame = true;
    // An exception from the display is passed on to the caller, unlike one from the script. The
    // next tick must read again, which it could not if the loop still took itself to be inside a
    // tick.
    EXPECT_THROW(loop.tick(), std::runtime_error);
    ASSERT_TRUE(append(files.data1, frames(5, 1)));
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
}

TEST_F(SamplingTest, SetUpsThatReadOutsideAFrameStopSampling)
{
    ASSERT_TRUE(append(files.data1, frames(5, 3)));
    struct Case {
        int channelsInFile, count;
        std::array<int, 11> map;
    };
    // In turn: a channel beyond the 5 in the file, a file with no channels, a frame of 200
    // channels, a channel mapped to 0, and seven displayed channels. Map entries past the channel
    // count are zero and do no harm, as the fixture's own set-up shows.
    const Case cases[] = {{5, 2, {0, 1, 6}}, {0, 1, {0, 1}}, {200, 1, {0, 1}}, {5, 2, {0, 1, 0}}, {5, 7, {0, 1, 2, 3, 4, 5, 1, 1}}};
    for (const Case &c : cases) {
        loop.channelsInFile = c.channelsInFile;
        loop.channelCount = c.count;
        loop.channelMap = c.map;
        // The set-up is checked on every tick, so the loop can be changed and tried again after a
        // stop; the three waiting frames must not be shown in any case.
        EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Stopped);
        EXPECT_FALSE(loop.errorString().isEmpty());
    }
    EXPECT_TRUE(display.frames.empty());
}

TEST_F(SamplingTest, AveragingHandsOnePointPerGroup)
{
    loop.averagingFactor = 3;
    ASSERT_TRUE(append(files.data1, frames(5, 7)));
    loop.tick();
    // Seven frames make two groups of three, and the seventh waits for its group to fill. The time
    // base still advances once per frame.
    ASSERT_EQ(display.frames.size(), size_t(2));
    EXPECT_EQ(display.frames[0][0], 5); // (0 + 5 + 10) / 3
    EXPECT_EQ(display.timebase.size(), size_t(7));
}

// Recording.

class RecordingTest : public SamplingTest
{
protected:
    void SetUp() override
    {
        SamplingTest::SetUp();
        path = dir.path() + "/output_data.c1";
        // In test mode the overwrite question is answered from a queue instead of opening a
        // window.
        DialogService::setTestMode(true);
    }
    // The dialog hooks are static, so answers and recorded dialogs would otherwise carry over into
    // the next test.
    void TearDown() override { DialogService::resetTestHooks(); }
    QString path;
};

TEST_F(RecordingTest, HeaderFlushAfterFifteenHundredFramesAndReadBack)
{
    loop.sampleFrequency = 250;
    SignalRecorder recorder(path);
    recorder.setClock([] { return qint64(0); }); // no second passes: only a full buffer is written
    loop.setRecorder(&recorder);
    ASSERT_TRUE(recorder.setRecording(true, 0, 2, 250));
    const QByteArray header = testsupport::readAll(path);
    // The length is given because the header contains zero bytes, at which a plain string would
    // end.
    EXPECT_EQ(header, QByteArray("\x08JEB-poly\x08\x00\x02\x00\x00\x00\xfa\x00\x00\x00", 19));

    ASSERT_TRUE(append(files.data1, frames(5, 1498)));
    while (loop.tick() == SamplingLoop::TickResult::Frames) {
    }
    EXPECT_EQ(QFileInfo(path).size(), 19);
    ASSERT_TRUE(append(files.data1, frames(5, 1, 1498 * 5)));
    loop.tick();
    // The 1499th frame fills the buffer: 1499 frames of 2 channels and 4 bytes are 11992 bytes,
    // written in one go behind the 19 of the header.
    EXPECT_EQ(QFileInfo(path).size(), 19 + 11992);

    SignalFileHeader h;
    ASSERT_TRUE(readSignalFileHeader(path, h));
    EXPECT_EQ(h.version, 8);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.sampleFrequency, 250);
    EXPECT_EQ(h.samples, 1499);

    // Frames 10.. averaged by 2: channel 1 is value 0 of each frame.
    const auto rows = recorder.readBack(10, 2, 4 * 2 * 4, 2);
    ASSERT_EQ(rows.size(), 2);
    // The 32 bytes asked for are 4 frames, which averaged in pairs give 2 rows. Integer division
    // makes the first value 105 / 2 = 52; channel 2 of frames 12 and 13 gives (61 + 66) / 2 = 63.
    EXPECT_EQ(rows[0][0], (50 + 55) / 2);
    EXPECT_EQ(rows[1][1], (60 + 65) / 2 + 1);
    EXPECT_TRUE(recorder.readBack(5000, 2, 1000, 1).isEmpty());
}

TEST_F(RecordingTest, BufferedValuesAreWrittenWhenTheRecorderGoes)
{
    {
        SignalRecorder recorder(path);
        recorder.setClock([] { return qint64(0); });
        loop.setRecorder(&recorder);
        ASSERT_TRUE(recorder.setRecording(true, 0, 2, 100));
        ASSERT_TRUE(append(files.data1, frames(5, 300)));
        while (loop.tick() == SamplingLoop::TickResult::Frames) {
        }
        EXPECT_EQ(QFileInfo(path).size(), 19);
        // The loop keeps a plain pointer to the recorder, so it must let go before the recorder is
        // destroyed at the end of this block. Its destruction writes the 300 buffered frames of 8
        // bytes.
        loop.setRecorder(nullptr);
    }
    EXPECT_EQ(QFileInfo(path).size(), 19 + 2400);
}

// What the user stopped is on disk at once, and what is still recording is
// written at least every second: a crash loses at most about a second. Each
// write leaves whole frames behind the header.
TEST_F(RecordingTest, StoppingWritesEveryFrameAndRecordingWritesEverySecond)
{
    qint64 now = 5000;
    SignalRecorder recorder(path);
    // The clock reads the local variable by reference, so adding to it moves time for the recorder
    // without waiting.
    recorder.setClock([&now] { return now; });
    loop.setRecorder(&recorder);
    // Counts frames from the file itself, and fails if the bytes behind the header are not a
    // multiple of 8, the size of a frame of two channels.
    auto framesOnDisk = [&] {
        SignalFileHeader h;
        EXPECT_TRUE(readSignalFileHeader(path, h));
        EXPECT_EQ((QFileInfo(path).size() - 19) % 8, 0);
        return h.samples;
    };
    // The last tick finds no frames but still gives the recorder its chance to write, which is why
    // time can pass below without new data.
    auto tickAll = [&] {
        while (loop.tick() == SamplingLoop::TickResult::Frames) {
        }
    };
    ASSERT_TRUE(recorder.setRecording(true, 0, 2, 100));

    ASSERT_TRUE(append(files.data1, frames(5, 50)));
    tickAll();
    EXPECT_EQ(framesOnDisk(), 0);
    now += 999;
    tickAll();
    EXPECT_EQ(framesOnDisk(), 0);
    now += 1; // the first value waited a second
    tickAll();
    EXPECT_EQ(framesOnDisk(), 50);
    // The second comes from the first value buffered after that write.
    now += 600;
    // These frames are buffered 600 ms after the last write. Counted from that write, the second
    // would be over 400 ms later; they must stay in memory for a full 1000 ms of their own.
    ASSERT_TRUE(append(files.data1, frames(5, 30, 250)));
    tickAll();
    now += 999;
    tickAll();
    EXPECT_EQ(framesOnDisk(), 50);
    now += 1;
    tickAll();
    EXPECT_EQ(framesOnDisk(), 80);

    // Stop: the rest is there at once, in order.
    ASSERT_TRUE(append(files.data1, frames(5, 7, 400)));
    tickAll();
    EXPECT_EQ(framesOnDisk(), 80);
    EXPECT_TRUE(recorder.setRecording(false, 87, 2, 100));
    EXPECT_EQ(framesOnDisk(), 87);
    EXPECT_EQ(recorder.bufferedValues(), 0);
    const QByteArray bytes = testsupport::readAll(path);
    // Frame 86 is the last of the 50 + 30 + 7 recorded, the seventh of the batch that starts at
    // 400, so its first value is 430.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 19 + 86 * 8), 400 + 6 * 5);

    // Not recording: nothing is buffered, nothing written.
    ASSERT_TRUE(append(files.data1, frames(5, 20, 500)));
    now += 5000;
    tickAll();
    EXPECT_EQ(framesOnDisk(), 87);
    // A second stretch is appended and complete at its stop too.
    ASSERT_TRUE(recorder.setRecording(true, 107, 2, 100));
    // Only these three frames follow the 87 on disk; the 20 that came while recording was off
    // leave no gap in the file.
    ASSERT_TRUE(append(files.data1, frames(5, 3, 700)));
    tickAll();
    EXPECT_TRUE(recorder.setRecording(false, 110, 2, 100));
    EXPECT_EQ(framesOnDisk(), 90);

    // A write that fails stops sampling with its reason; the values wait.
    ASSERT_TRUE(recorder.setRecording(true, 120, 2, 100));
    ASSERT_TRUE(append(files.data1, frames(5, 4, 900)));
    {
        // The first tick only buffers, so the fault goes unnoticed until a second has passed and
        // the recorder tries to write.
        ScopedWriteFault injected(path, WriteFault::NoSpace);
        EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Frames);
        EXPECT_FALSE(loop.recordingFailed());
        now += 1000;
        EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::Stopped);
        EXPECT_TRUE(loop.recordingFailed());
        EXPECT_EQ(loop.errorString(),
                  "The recording file " + path + " could not be written: No space left on device");
    }
    EXPECT_EQ(framesOnDisk(), 90);
    // Four frames of two channels are still in memory, and the file kept its 90 whole frames. Once
    // the fault is lifted, the next tick writes them although it reads nothing new.
    EXPECT_EQ(recorder.bufferedValues(), 8);
    EXPECT_EQ(loop.tick(), SamplingLoop::TickResult::NoFrames);
    EXPECT_EQ(framesOnDisk(), 94);
}

TEST_F(RecordingTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    ASSERT_TRUE(testsupport::writeAll(path, "precious"));
    {
        // The answer has to be queued before setRecording, which asks the question while it runs.
        DialogService::queueAnswer(mrNo);
        SignalRecorder recorder(path);
        EXPECT_FALSE(recorder.setRecording(true, 10, 2, 100));
        EXPECT_FALSE(recorder.isRecording());
        // The one marker was there before any recording; a refused start must not add another, or
        // later offsets would count a stretch that does not exist.
        EXPECT_EQ(recorder.markers().size(), 1);
        ASSERT_FALSE(DialogService::shown().empty());
        EXPECT_EQ(DialogService::shown().back().text,
                  "Zorvo (module DataAcquisition) tries to rewrite an existing file\rOverwrite ?");
    }
    EXPECT_EQ(testsupport::readAll(path), "precious");
    DialogService::queueAnswer(mrYes);
    SignalRecorder recorder(path);
    EXPECT_TRUE(recorder.setRecording(true, 10, 2, 100));
    EXPECT_EQ(QFileInfo(path).size(), 19);
}

TEST(SignalRecorder, RecordedOffsetOfAMoment)
{
    // After the leading 0 the markers alternate between start and stop, so odd indexes begin a
    // recorded stretch and even ones end it.
    const QVector<qint64> markers{0, 100, 200, 400, 500};
    struct Case {
        qint64 sample, offset;
    };
    // Recorded: 100..200 and 400..500; the current position 600 ends nothing
    // more, since marker 5 would be a start.
    const Case cases[] = {{0, 0}, {50, 0}, {100, 0}, {150, 50}, {199, 99}, {200, 100},
                          {300, 100}, {400, 100}, {450, 150}, {500, 200}, {550, 200}, {600, -1}, {700, -1}};
    // Moments inside a stretch add to the stretches before it: 450 gives 100 + 50 = 150. Moments
    // in a gap take the end of the last stretch, so 300 gives 100, and from the current position
    // on the answer is -1.
    for (const Case &c : cases)
        EXPECT_EQ(SignalRecorder::recordedOffset(markers, 600, c.sample), c.offset) << c.sample;
    // An open stretch ends at the current position.
    const QVector<qint64> open{0, 100, 200, 400};
    // The first stretch counts 100 and the open one 450 - 400 = 50.
    EXPECT_EQ(SignalRecorder::recordedOffset(open, 600, 450), 150);
    // With only the leading marker nothing was ever recorded, so there is no offset to give.
    EXPECT_EQ(SignalRecorder::recordedOffset({0}, 600, 50), -1);
}
