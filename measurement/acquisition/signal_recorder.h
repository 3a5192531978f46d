#pragma once
// Records the raw frames of the acquired channels into a signal file: the
// 19-byte header (version 8), then int32 frames back to back for every
// stretch in which recording was on. Values wait in a buffer of 3000 and are
// appended in one write, whole frames only: when the buffer is full, when
// the first value waiting has waited a second (a crash loses at most about
// that much) and when recording is switched off (a stopped recording is
// complete on disk). Markers note the sample number at every switch, so
// that a moment of the acquisition can be found again in the file.
#include <QString>
#include <QVector>
#include <array>
#include <functional>

namespace zorvo {

class SignalRecorder
{
public:
    static constexpr int BufferSize = 3000;
    static constexpr int MaxMarkers = 1001;
    static constexpr qint64 FlushIntervalMs = 1000;

    explicit SignalRecorder(const QString &fileName);
    // Values still buffered are written; when that fails, the file and the
    // reason are noted for the main window to tell.
    ~SignalRecorder();
    SignalRecorder(const SignalRecorder &) = delete;
    SignalRecorder &operator=(const SignalRecorder &) = delete;

    QString fileName() const { return m_fileName; }
    bool fileCreated() const { return m_created; }
    bool isRecording() const { return m_recording; }
    QString errorString() const { return m_error; }
    // The failure of the last write when the user was not told it yet (it
    // counts as told from now on), else empty: a write that keeps failing
    // for the same reason is told once, until one succeeds.
    QString failureToTell();

    // The clock the time values wait is read from, in milliseconds; tests
    // give their own.
    void setClock(std::function<qint64()> msNow) { m_clock = std::move(msNow); }

    // Creates the file with its header. An existing file is only replaced
    // when the user agrees ("... tries to rewrite an existing file" /
    // "Overwrite ?"); false leaves it alone (errorString() empty when the user
    // said No).
    bool startRecording(int channelCount, int sampleFrequency);

    // Switches recording on or off (creating the file at the first switch-on
    // when needed) and notes a marker at `sampleNumber`. False when the file
    // could not be made: recording stays off. Switching off writes what is
    // buffered; false when that fails (recording is off all the same, and
    // the values wait for the next write).
    bool setRecording(bool on, qint64 sampleNumber, int channelCount, int sampleFrequency);

    // One frame of raw values, while recording. Flushes when the buffer
    // cannot take another frame. False on a write error.
    bool appendFrame(const qint32 *values, int count);
    bool needsFlush(int channelCount) const { return m_count >= BufferSize - channelCount; }
    int bufferedValues() const { return m_count; }
    // Flushes once the first value buffered has waited FlushIntervalMs.
    bool flushIfDue();

    // Appends the buffered values and syncs them to the disk; fileSize
    // receives the file's new size. Every write is checked: on failure the
    // file ends at its last whole frame, the values stay buffered and
    // errorString() names the file and the system's reason.
    bool flush(qint64 *fileSize = nullptr);

    // Markers: marker 0 is the creation; odd markers start a stretch, even
    // ones end it.
    const QVector<qint64> &markers() const { return m_markers; }
    void addMarker(qint64 sampleNumber);

    // The number of recorded frames before `sample` given the markers and the
    // current position as the provisional end of an open stretch; -1 when
    // fewer than 2 markers exist or the sample lies beyond every marker. A
    // moment in an unrecorded stretch maps to the first frame recorded after it.
    static qint64 recordedOffset(const QVector<qint64> &markers, qint64 currentPosition, qint64 sample);

    // Reads back frames from `frameOffset` (after flushing): at most maxBytes,
    // averaged per group of averagingFactor frames (integer division), one
    // row of channelCount values per complete group. Empty when the file is
    // shorter than the position.
    QVector<QVector<qint32>> readBack(qint64 frameOffset, int channelCount, qint64 maxBytes, int averagingFactor);

private:
    QString m_fileName;
    bool m_created = false;
    bool m_recording = false;
    int m_count = 0;
    std::array<qint32, BufferSize> m_buffer{};
    qint64 m_firstBufferedMs = 0; // when the first value now buffered came
    QVector<qint64> m_markers;
    QString m_error;
    QString m_writeReason; // the system's reason of the last failed write
    QString m_failureTold; // the write failure the user was told, until a write succeeds
    std::function<qint64()> m_clock;
};

} // namespace zorvo
