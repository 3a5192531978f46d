/*
 * Turns two binary files into signal values, one tick at a time. tick() reads a batch of whole
 * frames and sends each through handleFrame(), which takes the acquired channels, records them,
 * exchanges values with the matrices, then forms the calculated channels and feeds the display.
 * m_tickIndex is the matrix column of the current frame; the script runs when it wraps to 0, so
 * calculated values come from the block before. Files that do not open are tried again on a later
 * tick, while a bad set-up, a read error or a failed recording stops the sampling.
 */
#include "measurement/acquisition/sampling_loop.h"

#include "measurement/acquisition/signal_recorder.h"
#include "platform/delphi_math.h"

#include <QFileInfo>
#include <QtEndian>
#include <limits>
#include <vector>

namespace zorvo {

namespace {
// Saturates instead of wrapping: 3000000000 becomes 2147483647.
qint32 clamp32(qint64 v)
{
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), v, qint64(std::numeric_limits<qint32>::max())));
}

// Clears a flag however the scope is left.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};
} // namespace

ScriptMatrices::ScriptMatrices()
{
    // Neither matrix starts at zero: until a script replaces IOO, calculated channel 3 reads
    // ioo[2][7] = 27 at column 7.
    for (int i = 0; i < Rows; ++i)
        for (int j = 0; j < Columns; ++j)
            ioi[i][j] = ioo[i][j] = j + 10 * i;
}

SamplingLoop::SamplingLoop(const HandshakeFiles &files)
    : m_files(files), m_matrices(std::make_unique<ScriptMatrices>())
{
}

SamplingLoop::~SamplingLoop() = default;

// Resets only the file side; the column index, the sums and the elapsed time go on from where they
// were.
void SamplingLoop::closeFiles()
{
    m_data[0].close();
    m_data[1].close();
    m_filesOpen = false;
    m_failingSince.invalidate();
    m_failureReported = false;
}

qint64 SamplingLoop::filePosition() const
{
    return m_filesOpen ? m_data[m_currentFile - 1].pos() : 0;
}

// Guards the unchecked array indexing in readFrames() and handleFrame(). It is repeated on each
// tick that reads, because the set-up members are public and can change in between. `error` may be
// null.
bool SamplingLoop::checkSetup(QString *error) const
{
    auto bad = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (channelsInFile < 1 || channelsInFile > MaxChannelsInFile)
        return bad(QStringLiteral("A frame of %1 values cannot be read").arg(channelsInFile));
    // With 10 signals and 4 calculated ones, at most 6 channels fit. This must come before the
    // loop below, which indexes channelMap up to channelCount.
    if (channelCount < 0 || channelCount + CalcCount > MaxSignals)
        return bad(QStringLiteral("%1 acquired channels do not fit beside %2 calculated ones")
                       .arg(channelCount)
                       .arg(CalcCount));
    for (int c = 1; c <= channelCount; ++c)
        if (channelMap[size_t(c)] < 1 || channelMap[size_t(c)] > channelsInFile)
            return bad(QStringLiteral("Acquired channel %1 is at position %2 of a frame of %3 values")
                           .arg(c)
                           .arg(channelMap[size_t(c)])
                           .arg(channelsInFile));
    // 0 is allowed: that input has no signal and its IOI row is left alone.
    for (int c = 1; c <= CalcCount; ++c)
        if (inputMap[size_t(c)] < 0 || inputMap[size_t(c)] > MaxSignals)
            return bad(QStringLiteral("Script input %1 names signal %2").arg(c).arg(inputMap[size_t(c)]));
    if (sampleFrequency < 1)
        return bad(QStringLiteral("The sample frequency %1 Hz is out of range").arg(sampleFrequency));
    return true;
}

bool SamplingLoop::openFiles()
{
    // A missing first file is plain waiting and does not start the failure clock.
    if (!QFile::exists(m_files.data1))
        return false;
    // The answer must be readable before the data is taken; the debug
    // source names its signals in it.
    QFile answer(m_files.answer);
    if (!answer.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = answer.read(MaxHandshakeFileSize);
    answer.close();
    AcquisitionAnswer a;
    if (adcType == AdcDebug && parseAcquisitionAnswer(text, true, a) && m_display)
        m_display->signalNamesAnswered(a.names);

    m_data[0].setFileName(m_files.data1);
    m_data[1].setFileName(m_files.data2);
    if (!m_data[0].open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !m_data[1].open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_data[0].close();
        m_data[1].close();
        // The clock starts at the first failure and runs on over later ticks; m_failureReported
        // keeps the message to one per series of failures.
        if (!m_failingSince.isValid())
            m_failingSince.start();
        if (!m_failureReported && m_failingSince.elapsed() >= ReopenReportMs) {
            m_failureReported = true;
            m_report = QStringLiteral("The data files %1 and %2 could not be opened for 5 seconds")
                           .arg(m_files.data1, m_files.data2);
        }
        return false;
    }
    m_failingSince.invalidate();
    m_failureReported = false;
    m_currentFile = 1;
    m_filesOpen = true;
    return true;
}

bool SamplingLoop::switchFile()
{
    const int next = m_currentFile == 1 ? 2 : 1;
    QFile &f = m_data[next - 1];
    // Opening the file anew puts its position back to 0.
    f.close();
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // Stay on the current file; the next tick tries again.
        if (!m_failingSince.isValid())
            m_failingSince.start();
        if (!m_failureReported && m_failingSince.elapsed() >= ReopenReportMs) {
            m_failureReported = true;
            m_report = QStringLiteral("The data file %1 could not be opened for 5 seconds").arg(f.fileName());
        }
        return false;
    }
    m_failingSince.invalidate();
    m_failureReported = false;
    m_currentFile = next;
    return true;
}

SamplingLoop::TickResult SamplingLoop::tick()
{
    if (m_busy)
        return TickResult::Busy;
    // A display or script call that leads back into tick() gets Busy instead of reading on in the
    // middle of a frame.
    FlagGuard busy(m_busy);
    m_framesDone = 0;
    m_recordingFailed = false;
    const TickResult result = readFrames();
    // Also done when no frame came, so held data gets written while the source pauses.
    if ((result == TickResult::Frames || result == TickResult::NoFrames) && m_recorder && m_recorder->isRecording()
        && !m_recorder->flushIfDue()) {
        m_error = m_recorder->errorString();
        m_recordingFailed = true;
        return TickResult::Stopped;
    }
    return result;
}

SamplingLoop::TickResult SamplingLoop::readFrames()
{
    if (!checkSetup(&m_error))
        return TickResult::Stopped;
    if (!m_filesOpen && !openFiles())
        return TickResult::Waiting;

    QFile &file = m_data[m_currentFile - 1];
    const qint64 frameBytes = qint64(channelsInFile) * 4;
    const qint64 available = file.size() - file.pos();
    if (available < frameBytes) {
        // The switch waits until no whole frame is left. With 5 values a frame has 20 bytes, so at
        // a fileSwitchSize of 30000 the position 30000 is not yet enough, but 30020 is. The other
        // file is first read on the next tick.
        if (file.pos() > fileSwitchSize)
            switchFile();
        return TickResult::NoFrames;
    }
    const qint64 frames = qMin<qint64>(available / frameBytes, FramesPerTick);
    const qint64 start = file.pos();
    std::vector<char> bytes(size_t(frames * frameBytes));
    const qint64 got = file.read(bytes.data(), qint64(bytes.size()));
    if (got < 0) {
        m_error = QStringLiteral("The data file %1 could not be read: %2").arg(file.fileName(), file.errorString());
        return TickResult::Stopped;
    }
    // A read may give less than asked: 50 bytes at 20 per frame are 2 complete frames, and the
    // seek goes to start + 40.
    const qint64 complete = got / frameBytes;
    // A part of a frame stays in the file for the next tick.
    if (got != complete * frameBytes && !file.seek(start + complete * frameBytes)) {
        m_error = QStringLiteral("The data file %1 could not be read: %2").arg(file.fileName(), file.errorString());
        return TickResult::Stopped;
    }

    std::vector<qint32> frame(static_cast<size_t>(channelsInFile));
    for (qint64 f = 0; f < complete; ++f) {
        const char *p = bytes.data() + f * frameBytes;
        for (int i = 0; i < channelsInFile; ++i)
            frame[size_t(i)] = qFromLittleEndian<qint32>(p + i * 4);
        ++m_framesDone;
        // False comes only from the recorder, so m_recorder is set in this branch.
        if (!handleFrame(frame.data())) {
            m_error = m_recorder->errorString();
            m_recordingFailed = true;
            return TickResult::Stopped;
        }
    }
    return m_framesDone ? TickResult::Frames : TickResult::NoFrames;
}

qint32 SamplingLoop::acCouple(int signal, double raw)
{
    const size_t s = size_t(signal);
    if (!acMode[s])
        return clamp32(qint64(raw));
    // The mean from before this sample is subtracted and only then updated. From mean 0 with
    // coefficient 0.1, two samples of 100 give 100 and 90, while the mean moves to 10 and then 19.
    const qint32 value = clamp32(delphi::Round(raw - acMean[s]));
    acMean[s] = raw * acCoefficient[s] + (1 - acCoefficient[s]) * acMean[s];
    return value;
}

bool SamplingLoop::handleFrame(const qint32 *frame)
{
    // 1. The acquired channels.
    qint32 raw[MaxSignals + 1];
    for (int c = 1; c <= channelCount; ++c) {
        raw[c] = frame[channelMap[size_t(c)] - 1];
        m_currentValues[size_t(c)] = acCouple(c, raw[c]);
    }
    // 2. Recording of the raw values.
    bool recorded = true;
    if (m_recorder && m_recorder->isRecording()) {
        // A failure is only remembered here; the frame still passes the remaining steps before
        // false is returned.
        recorded = m_recorder->appendFrame(raw + 1, channelCount);
        if (recorded && m_recorder->needsFlush(channelCount))
            recorded = m_recorder->flush();
    }
    // 3. Exchange with the script matrices.
    ScriptMatrices &m = *m_matrices;
    for (int c = 1; c <= CalcCount; ++c) {
        // IOO is read before blockStep() can run the script, so this column answers the input of
        // 100 frames ago.
        m_calcValues[size_t(c)] = clamp32(delphi::Round(m.ioo[c - 1][m_tickIndex]));
        const int v = inputMap[size_t(c)];
        // A calculated signal is set only in step 5, so IOI gets its value from the previous
        // frame.
        if (v > 0)
            m.ioi[c - 1][m_tickIndex] = m_currentValues[size_t(v)];
    }
    // 4. The block step; its errors must not stop the frame.
    try {
        blockStep();
    } catch (...) {
    }
    // 5. The calculated channels.
    for (int k = channelCount + 1; k <= channelCount + CalcCount; ++k)
        m_currentValues[size_t(k)] = acCouple(k, m_calcValues[size_t(k - channelCount)]);
    // 6. Display, averaged.
    const int total = channelCount + CalcCount;
    if (m_display) {
        if (averagingFactor <= 1) {
            m_display->addFrame(total, m_currentValues.data() + 1);
            m_display->updateTimebase(m_currentValues[1], 1);
        } else {
            for (int i = 1; i <= total; ++i)
                m_averageSums[size_t(i)] += m_currentValues[size_t(i)];
            m_display->updateTimebase(m_currentValues[1], 1);
            m_averageCount = (m_averageCount + 1) % averagingFactor;
            if (m_averageCount == 0) {
                qint32 averaged[MaxSignals];
                for (int i = 1; i <= total; ++i) {
                    // Integer division drops the fraction: with a factor of 4, the values 10, 11,
                    // 12 and 14 sum to 47 and give 11.
                    averaged[i - 1] = clamp32(m_averageSums[size_t(i)] / averagingFactor);
                    m_averageSums[size_t(i)] = 0;
                }
                m_display->addFrame(total, averaged);
            }
        }
    }
    // 7. Time and readouts.
    m_elapsed += 1.0 / sampleFrequency;
    ++m_samples;
    for (int i = 1; i <= total; ++i)
        m_readoutSums[size_t(i)] += m_currentValues[size_t(i)];
    // The countdown starts at 0, so the first frame already draws readouts when the display is not
    // frozen; after a draw it takes readoutPeriod frames.
    if (--m_readoutCountdown <= 0 && m_display && !m_display->isFrozen()) {
        m_display->drawReadouts(m_readoutSums.data() + 1, total);
        m_readoutSums.fill(0);
        m_readoutCountdown = readoutPeriod;
    }
    return recorded;
}

void SamplingLoop::blockStep()
{
    // The index moves on before the test: frames 1 to 99 return below, and frame 100 wraps it to 0
    // with columns 0 to 99 passed.
    m_tickIndex = (m_tickIndex + 1) % ScriptMatrices::Columns;
    if (m_tickIndex != 0)
        return;
    QElapsedTimer clock;
    clock.start();
    ScriptMatrices &m = *m_matrices;
    // Row 4 is free for parameters because the script inputs use rows 0 to 3.
    m.ioi[4][0] = sampleFrequency;
    for (int c = 1; c <= CalcCount; ++c) {
        const int v = inputMap[size_t(c)];
        if (v > 0 && 2 * v + 1 < ScriptMatrices::Columns) {
            // Signal 1 uses columns 2 and 3, signal 10 columns 20 and 21. If two inputs name the
            // same signal, the later one's values stay.
            m.ioi[4][2 * v] = calGain[size_t(c)];
            m.ioi[4][2 * v + 1] = calOffset[size_t(c)];
        }
    }
    if (m_script)
        m_script->runBlock(m);
    // Skipped when the script throws, so the previous duration stays. The index has already
    // wrapped by then, and the next block starts at column 0 as usual.
    m_lastBlockMs = clock.elapsed();
}

} // namespace zorvo
