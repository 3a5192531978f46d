#pragma once
// SMS recordings in the time-series viewer. The viewer never reads an SMS
// file itself: the first opening converts it into an SMT file beside it
// (same name, ".smt"), interleaved 16-bit frames at 1000 Hz, and the viewer
// reads that. A later opening uses the SMT file, unless it is incomplete or
// older than the SMS file, in which case the user is asked whether to
// convert again.
#include <QFile>

#include "measurement/timeseries/recording_reader.h"

namespace zorvo {

class SmsRecording : public RecordingReader
{
public:
    static constexpr int MaxSmtChannels = 40;

    void load(const QString &file, QStringList &files, QStringList &markers) override;
    void readOverview(int width) override;
    void readWindow(int width, int compression, double position) override;
    qint64 framesInFile() const override { return smtFrameCount(); }

    // Frames of the open SMT file: (size - header) div (2 × channels).
    qint64 smtFrameCount() const;
    // True when `smt` holds "SMT", a channel count and whole frames, and is
    // not older than `sms`.
    static bool smtUsable(const QString &smt, const QString &sms);
    static QString smtNameFor(const QString &file);

    qint64 headerSize = 0;
    QString smtPath;
    // Set when this load converted the recording.
    bool converted = false;

private:
    qint64 readValues(std::vector<qint16> &values, qint64 count);
    QFile m_data;
};

} // namespace zorvo
