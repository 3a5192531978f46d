#pragma once
// One tick of the acquisition: takes the frames the acquisition program wrote
// into its two alternating data files (at most 100 per tick), picks the
// acquired channels out of each frame, AC-couples them, records them, swaps
// values with the block script (one run per 100 frames) and hands every frame
// to the display. Plain logic; the window calls tick() from its 50 ms timer.
#include "measurement/acquisition/acquisition_protocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace zorvo {

class SignalRecorder;

// What the loop draws on; the acquisition window fills it, tests record it.
class AcquisitionDisplay
{
public:
    virtual ~AcquisitionDisplay() = default;
    // One display point: values[0 .. count-1] are signals 1..count.
    virtual void addFrame(int count, const qint32 *values) = 0;
    // Once per frame with the value of signal 1.
    virtual void updateTimebase(qint32 value, int colorSignal) = 0;
    // The readouts: sums[0 .. count-1] over the readout period of signals 1..count.
    virtual void drawReadouts(const double *sums, int count) = 0;
    virtual bool isFrozen() const { return false; }
    // The debug source's signal names (signals 1..n), read at the first tick.
    virtual void signalNamesAnswered(const QStringList &names) { Q_UNUSED(names); }
};

// The matrices a block script works on: IOI goes in, IOO comes out; 5 rows
// of 100 columns.
struct ScriptMatrices {
    static constexpr int Rows = 5;
    static constexpr int Columns = 100;
    double ioi[Rows][Columns];
    double ioo[Rows][Columns];
    // Element (i, j) starts as j + 10 i in both.
    ScriptMatrices();
};

// Runs once per complete block of 100 frames.
class BlockScript
{
public:
    virtual ~BlockScript() = default;
    virtual void runBlock(ScriptMatrices &matrices) = 0;
};

class SamplingLoop
{
public:
    static constexpr int MaxSignals = 10;
    static constexpr int CalcCount = 4;
    static constexpr int FramesPerTick = 100;
    static constexpr int ReopenReportMs = 5000;

    explicit SamplingLoop(const HandshakeFiles &files);
    ~SamplingLoop();

    // Set-up (signals numbered 1..10; index 0 unused).
    int adcType = AdcFile;
    int channelsInFile = 5;
    int channelCount = 2;
    std::array<int, 11> channelMap{0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<int, 11> inputMap{}; // 1..CalcCount: which signal feeds row c-1 of IOI
    int sampleFrequency = 100;
    int fileSwitchSize = 30000;
    int averagingFactor = 1;
    int readoutPeriod = 100;
    std::array<bool, 11> acMode{};
    std::array<double, 11> acMean{};
    std::array<double, 11> acCoefficient{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    std::array<double, 11> calGain{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, 11> calOffset{};

    void setDisplay(AcquisitionDisplay *display) { m_display = display; }
    void setRecorder(SignalRecorder *recorder) { m_recorder = recorder; }
    void setScript(BlockScript *script) { m_script = script; }

    enum class TickResult {
        Busy,       // a tick is already running
        Waiting,    // no data files yet (or not readable yet): try again
        NoFrames,   // nothing complete to read
        Frames,     // framesDone() frames handled
        Stopped,    // a read error or a bad set-up: sampling must stop (errorString)
    };
    // After the frames, what the recorder holds is written once it has
    // waited a second.
    TickResult tick();
    int framesDone() const { return m_framesDone; }
    // Why sampling stopped, or a report that the data files stayed closed
    // for more than 5 s (tick() goes on trying then).
    QString errorString() const { return m_error; }
    // Whether sampling stopped because the recording could not be written.
    bool recordingFailed() const { return m_recordingFailed; }
    QString takeReport() { return std::exchange(m_report, QString()); }

    // Closes the data files: the next tick opens them again (a new start).
    void closeFiles();
    bool filesOpen() const { return m_filesOpen; }
    int currentDataFile() const { return m_currentFile; }
    qint64 filePosition() const;

    // State.
    int tickIndex() const { return m_tickIndex; }
    const std::array<qint32, 11> &currentValues() const { return m_currentValues; }
    ScriptMatrices &matrices() { return *m_matrices; }
    double elapsedSeconds() const { return m_elapsed; }
    qint64 samplesTaken() const { return m_samples; }
    qint64 lastBlockMs() const { return m_lastBlockMs; }

    // Bad set-ups that would read outside a frame.
    bool checkSetup(QString *error) const;

private:
    TickResult readFrames();
    bool openFiles();
    bool switchFile();
    // False when the recording could not be written.
    bool handleFrame(const qint32 *frame);
    void blockStep();
    qint32 acCouple(int signal, double raw);

    HandshakeFiles m_files;
    AcquisitionDisplay *m_display = nullptr;
    SignalRecorder *m_recorder = nullptr;
    BlockScript *m_script = nullptr;

    bool m_busy = false;
    bool m_filesOpen = false;
    int m_currentFile = 1;
    QFile m_data[2];
    QElapsedTimer m_failingSince;
    bool m_failureReported = false;

    std::unique_ptr<ScriptMatrices> m_matrices;
    std::array<qint32, 11> m_currentValues{};
    std::array<qint32, 5> m_calcValues{};
    int m_tickIndex = 0;
    std::array<qint64, 11> m_averageSums{};
    int m_averageCount = 0;
    std::array<double, 11> m_readoutSums{};
    int m_readoutCountdown = 0;
    double m_elapsed = 0;
    qint64 m_samples = 0;
    qint64 m_lastBlockMs = 0;
    int m_framesDone = 0;
    QString m_error;
    QString m_report;
    bool m_recordingFailed = false;
};

} // namespace zorvo
