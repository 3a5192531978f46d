#pragma once
// What every recording reader of the time-series viewer gives the window:
// the channel table, the sample frequency, the overview of the whole
// recording and a window of it as point arrays, and the channel tree. The
// viewer picks the reader by the file's extension; each viewer window owns
// its own reader, and with it its own open file.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace zorvo {

struct VoqelChannel {
    QString name;       // up to 20 characters
    QString adLabel;    // "AD" + n
    QString units;
    QString lowerAdv, upperAdv, lowerCal, upperCal;
    QString ac;         // "0" for DC coupling, else the AC frequency in Hz
    qint32 alarmMode = 0, lowerAlarm = 0, upperAlarm = 4095;
    qint32 v = 0, g = 0, a = 0;
    QString s;
    qint32 r = 0;
};

// A node of the channel tree a reader builds; an empty root text leaves the
// tree to the window.
struct RecordingTreeNode {
    QString text;
    std::vector<RecordingTreeNode> children;
};

class RecordingReader
{
public:
    static constexpr int MaxChannels = 64;  // channel numbers 1..64
    static constexpr int MaxRows = 40;      // channel numbers with point arrays
    static constexpr int MaxPoints = 1200;  // points read per channel
    static constexpr int BlockValues = 72000;
    // A window point beyond the end of the data: far below any sample, so
    // the trace leaves the picture where the data ends.
    static constexpr qint32 NoData = -2147483647;
    using Points = std::array<qint32, MaxPoints + 1>;

    RecordingReader();
    virtual ~RecordingReader();
    RecordingReader(const RecordingReader &) = delete;
    RecordingReader &operator=(const RecordingReader &) = delete;

    // The whole load: `files` receives the summary, `markers` the marker
    // list. Throws std::runtime_error when the recording cannot be read at
    // all; a reader that reports the fault in the summary leaves dataOpen
    // false instead.
    virtual void load(const QString &file, QStringList &files, QStringList &markers) = 0;
    // The overview of the whole recording in `width` points (at most 1200);
    // read again only when the frames per point change.
    virtual void readOverview(int width) = 0;
    // `width` points from the frame at `position` (0..1) of the recording,
    // `compression` frames per point.
    virtual void readWindow(int width, int compression, double position) = 0;
    virtual qint64 framesInFile() const = 0;

    // Progress texts while loading (action, phase); may be empty.
    std::function<void(const QString &, const QString &)> progress;
    void reportProgress(const QString &action, const QString &phase = QString()) const;

    // The state the window draws from.
    qint32 firstChannel = 1;
    qint16 channelCount = 0;
    std::array<VoqelChannel, MaxChannels + 1> channels;
    double sampleFrequency = 100;
    bool dataOpen = false;
    qint32 overviewFactor = 0;
    std::vector<Points> windowPoints, overviewMin, overviewMax, overviewMean;  // rows 0..40
    std::array<double, MaxRows + 1> channelMean{}, channelSD{};
    RecordingTreeNode tree;
    // Lines of the "SMS import errors" list after a load; empty for none.
    QStringList importErrors;

    int lastShownChannel() const { return firstChannel + channelCount - 1; }
};

// Round to the nearest 32-bit point value, clamped to ±2147483647.
qint32 clampedPoint(double v);

} // namespace zorvo
