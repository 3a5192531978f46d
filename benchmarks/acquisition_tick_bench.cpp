// One tick of the acquisition: 100 frames of 6 acquired and 4 calculated
// channels, without a script and with a block script that runs lfilter on
// four rows. For comparison the same statement is timed by python3's timeit
// on arrays of the same shape; the program prints both at the end.
#include "measurement/acquisition/python_block_script.h"
#include "measurement/acquisition/sampling_loop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zorvo;

namespace {

// Defines b and a, which mainCode uses by name, so this block has to run before the first main
// block.
const char *initCode = "import scipy.signal\r\nb, a = scipy.signal.butter(3, 0.05)\r\n";
const char *mainCode = "Zorvo.IOO[0:4] = scipy.signal.lfilter(b, a, Zorvo.IOI[0:4])\r\n";

// Stands in for the window without drawing. Adding to sum makes each call use a value it was
// given; addFrame reads the last one and so needs a count of at least 1.
struct NullDisplay : AcquisitionDisplay {
    qint64 sum = 0;
    void addFrame(int count, const qint32 *values) override { sum += values[count - 1]; }
    void updateTimebase(qint32 value, int) override { sum += value; }
    void drawReadouts(const double *, int) override {}
};

struct Bench {
    // The folder has to exist before files is initialised from its path, so dir stays the first
    // member. It is also destroyed last and then removes the folder with its contents.
    QTemporaryDir dir;
    HandshakeFiles files = HandshakeFiles::inFolder(dir.path());
    Bench()
    {
        QFile answer(files.answer);
        answer.open(QIODevice::WriteOnly);
        answer.write("1/6/2000\r\n");
        QFile data2(files.data2);
        data2.open(QIODevice::WriteOnly);
        QFile data1(files.data1);
        data1.open(QIODevice::WriteOnly);
        // 100,000 frames of 6 channels at 4 bytes make 2,400,000 bytes. They can start
        // uninitialised because the loop below writes each of them.
        QByteArray bytes(100000 * 6 * 4, Qt::Uninitialized);
        // Gives repeatable values from -10000 to 10000: i = 0 yields -10000, i = 1 yields -2081, i
        // = 2 yields 5838. The product passes 4.7e9 near the end, hence the 64-bit arithmetic.
        for (int i = 0; i < 100000 * 6; ++i)
            qToLittleEndian<qint32>(qint32((qint64(i) * 7919) % 20001 - 10000), bytes.data() + qsizetype(i) * 4);
        data1.write(bytes);
    }
    void setUp(SamplingLoop &loop, NullDisplay &display)
    {
        loop.setDisplay(&display);
        loop.channelsInFile = 6;
        loop.channelCount = 6;
        loop.channelMap = {0, 1, 2, 3, 4, 5, 6};
        loop.inputMap = {0, 1, 2, 3, 4};
        loop.sampleFrequency = 2000;
        loop.fileSwitchSize = 1 << 30;
        loop.acMode[2] = true;
    }
};

void runTicks(benchmark::State &state, SamplingLoop &loop)
{
    for (auto _ : state) {
        // A tick without frames means the pass has to start again: the files are closed and one
        // tick runs with the clock stopped, so that reopening is not charged to the measurement.
        // At 100 frames a tick, the data lasts about 1000 ticks.
        if (loop.tick() != SamplingLoop::TickResult::Frames) {
            state.PauseTiming();
            loop.closeFiles();
            loop.tick();
            state.ResumeTiming();
        }
    }
}

void bmTickWithoutScript(benchmark::State &state)
{
    Bench bench;
    SamplingLoop loop(bench.files);
    NullDisplay display;
    bench.setUp(loop, display);
    runTicks(state, loop);
}
BENCHMARK(bmTickWithoutScript)->Unit(benchmark::kMicrosecond);

void bmTickWithLfilterScript(benchmark::State &state)
{
    Bench bench;
    SamplingLoop loop(bench.files);
    NullDisplay display;
    bench.setUp(loop, display);
    PythonBlockScript script;
    // The script is prepared on the loop's own matrices before it gets its code. SkipWithError
    // does not leave the function, so the return is needed to keep the loop from running.
    if (!script.preInitialize(loop.matrices())) {
        state.SkipWithError("numpy or scipy missing");
        return;
    }
    script.setScript(initCode, mainCode);
    loop.setScript(&script);
    loop.tick(); // the initialisation block
    runTicks(state, loop);
    // Looked at after the timed loop, because ticks whose script has failed would give a
    // meaningless time.
    if (script.scriptError())
        state.SkipWithError("the block script failed");
}
BENCHMARK(bmTickWithLfilterScript)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The bare script in python3, on arrays of the same shape.
    QProcess python;
    // Started after the benchmarks have finished, so the two do not compete for the processor.
    // Python divides the total by its 2000 runs: 0.08 s in all prints as 40.0 microseconds.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import timeit, numpy, scipy.signal, types\n"
                                 "Zorvo = types.SimpleNamespace(IOI=numpy.random.rand(5, 100) * 1e4, IOO=numpy.zeros((5, 100)))\n"
                                 "b, a = scipy.signal.butter(3, 0.05)\n"
                                 "n = 2000\n"
                                 "t = timeit.timeit(%1, globals=globals(), number=n)\n"
                                 "print('%.1f' % (t / n * 1e6))\n")
                      .arg(QStringLiteral("'Zorvo.IOO[0:4] = scipy.signal.lfilter(b, a, Zorvo.IOI[0:4])'"))});
    // A python3 that cannot be started, takes longer than 60 seconds or ends with an error, for
    // instance because scipy is missing, leads to the message below instead of a figure.
    if (python.waitForFinished(60000) && python.exitCode() == 0)
        std::printf("python3 timeit of the bare block script: %s us per run\n",
                    python.readAllStandardOutput().trimmed().constData());
    else
        std::printf("python3 with scipy is not available for the comparison\n");
    return 0;
}
