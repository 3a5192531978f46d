#pragma once
// Recordings of the acquisition system: a configuration file (".c" + n, an
// INI file), a data file (".d" + n) of 16- or 32-bit samples in which a
// channel may store a value only every r-th frame and holds it between, a
// marker file (".r" + n), a G-file (".g" + n) and a memo file (".m" + n).
// Each viewer window owns one reader with its own open data file; the reader
// fills the summary and marker lines and reads the overview of the whole
// recording and a window of it into point arrays the window draws.
#include <QFile>

#include "measurement/timeseries/recording_reader.h"
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace zorvo {

class VoqelRecording : public RecordingReader
{
public:
    static constexpr int MaxReduction = 1000;  // larger sample reductions are refused
    VoqelRecording();

    // The sibling of kind `letter` ('c', 'd', 'r', 'g', 'm'): the extension
    // becomes the letter followed by the extension's characters after its
    // first ("x.c12" gives "x.d12", "x.smr" gives "x.dmr").
    static QString siblingName(const QString &file, QChar letter);
    // Why a recording of the acquisition window is not read here, and
    // which window reads it.
    static QString acquisitionRecordingMessage(const QString &file);

    // The whole load: configuration, data header, markers and the listings.
    // `files` receives the summary, `markers` the marker list. Throws
    // std::runtime_error when the data file cannot be opened or is shorter
    // than its header.
    void load(const QString &file, QStringList &files, QStringList &markers) override;
    void readConfiguration(const QString &file, QStringList &lines);
    bool readPolygraphHeader(const QString &file, QStringList &lines);
    void readMarkers(const QString &file, QStringList &markers, QStringList &summary);

    // Counting (frames and values of the shown channels).
    qint64 countFrameSamples(qint64 frames) const;
    qint64 framesInBytes(qint64 bytes) const;
    qint64 sampleFilePosition(int channel, qint64 frame, int &counter) const;
    qint64 framesToEnd();
    qint64 framesInFile() const override;

    // The overview of the whole recording in `width` points (at most 1200);
    // read again only when the frames per point change.
    void readOverview(int width) override;
    // `width` points from the frame at `position` (0..1) of the recording,
    // `compression` frames per point; the points after the data up to index
    // `width` hold the last point's value.
    void readWindow(int width, int compression, double position) override;

    qint16 version = 0;
    qint16 sampleArraySize = 0;
    bool int32Samples = false;
    std::array<qint16, MaxChannels + 1> reductions{};
    std::array<qint16, MaxChannels + 1> reductionCounters{};
    std::array<qint32, MaxChannels + 1> lastValues{};
    qint32 markerRecordLength = 80;
    qint64 headerSize = 0;

private:
    // Reads up to `count` values from the data file's position.
    qint64 readValues(std::vector<qint32> &values, qint64 count);
    bool anyStoringChannel() const;
    QFile m_data;
};

} // namespace zorvo
