#pragma once
// Conversion of an SMS recording (each channel a chain of blocks: waveform
// blocks of 16-bit samples, one per millisecond, and event blocks of event
// times in milliseconds) into an SMT file: "SMT", the channel count, the
// 11-byte channel records and then one frame of 16-bit values per
// millisecond, every channel interleaved. Event channels become traces:
// markers 10000 at their times, levels toggling between 0 and 1000.
//
// Recordings of more than 29 channels can be cut into trials around
// triggers on channel index 29 or at times from a ".ini" trigger file, and
// trigger times can be marked into that file; the user is asked.
//
// The SMT file is written under a temporary name and takes its real name
// only when the conversion is complete, so a conversion that stops half way
// never leaves an ".smt" that a later opening would trust.
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;

namespace zorvo {

class SmsConverter
{
public:
    static constexpr int MaxChannelNumber = 40;
    static constexpr int MaxWaveformBlock = 10001;  // samples
    static constexpr int MaxEventBlock = 5000;      // event times
    static constexpr int RecordSize = 11;
    static constexpr int BlockHeaderSize = 14;
    static constexpr int RingValues = 72000;
    static constexpr int TriggerChannel = 29;       // channel index (from 0)
    static constexpr int MarkedChannels = 28;       // indexes 0..27 get the trial-end mark
    static constexpr qint16 TrialEndMark = -10000;

    enum Outcome { Converted, NoWaveform, Failed };

    // Converts `smsPath` into `smtPath`. `errors` receives the gap lines and
    // the lines of refused channels and blocks; the result is Converted
    // even with gaps (see gapsFound()).
    Outcome convert(const QString &smsPath, const QString &smtPath);
    bool gapsFound() const { return m_gaps; }
    QStringList errors;
    QString failure;  // why a conversion failed

    std::function<void(const QString &action, const QString &phase)> progress;

    // A first waveform block may start at most this many milliseconds after
    // time 0: the frames before it hold no data of the file.
    qint64 maxLeadingMs = 3600000;
    // The first waveform channel may always start this late, whatever the
    // length of the recording.
    static constexpr qint64 MinLeadingMs = 1000;

    // Frames the conversion wrote.
    qint64 framesWritten() const { return m_framesWritten; }

private:
    struct Channel {
        int number = 0;
        QByteArray record;  // 11 bytes
        std::vector<qint64> blocks;  // positions of this channel's blocks
        size_t nextBlock = 0;
        bool finished = false;
        qint32 remaining = 0;
        qint32 blockStart = 0;
        qint32 kind = 0;
        qint32 index = 0;
        std::vector<qint16> samples;
        std::vector<qint32> events;
        qint16 level = 0;
    };

    qint16 readValue(Channel &k);
    bool loadNextBlock(Channel &k);
    void readFrame(qint64 ringPos);
    bool readWithinRecording(qint64 recordingFrames);
    void writeFrames(qint64 n, qint64 end);
    void report(const QString &action, const QString &phase);

    QFile m_sms;
    QIODevice *m_out = nullptr;
    qint64 m_smsSize = 0;
    std::vector<Channel> m_channels;
    int m_firstWaveform = -1;
    qint32 m_clock = 0;
    std::vector<qint16> m_ring;
    qint64 m_ringFrames = 0;
    qint64 m_framesWritten = 0;
    bool m_gaps = false;
    bool m_writeError = false;
    bool m_overrun = false;       // the blocks promised fewer frames than they gave
    qint64 m_frameLimit = 0;      // frames the SMT file may hold
};

// The 11-byte channel record as a name: the text up to the first zero byte.
QString smsRecordName(const QByteArray &record);

} // namespace zorvo
