#pragma once
// What the time-series viewer shows, without its widgets: the reader chosen
// by extension, compression, gain and position, the keys that move the
// window, the channel bands of the signal graph, the time base's scale and
// markers, and the texts of the measuring cursor.
#include <QString>
#include <QStringList>
#include <vector>

namespace zorvo {

class VoqelRecording;

enum class RecordingReaderKind { Cfs = 0, Voqel = 1, Sms = 2 };

// The channel tree of an acquisition-system recording: one node per shown
// channel with its three detail lines.
struct ChannelTreeNode {
    QString text;
    QStringList details;
};

class TimeSeriesView
{
public:
    static constexpr int MaxPoints = 1200;  // points read per channel
    static constexpr int MaxRows = 40;      // channel numbers that can be drawn

    static RecordingReaderKind readerKindFor(const QString &fileExt);

    // Start of the window as a fraction 0..1 of the recording; kept across
    // openings of the same window.
    double position = 0;
    int timebaseX = 0;    // x of the last press in the time base
    int compression = 1;  // frames averaged into one window point
    double gain = 1.0;
    int cursorX = -1;     // measuring cursor line, -1 for none

    // Doubles the compression unless one window of `points` points already
    // covers all `frames` (or doubling would overflow).
    void increaseCompression(qint64 frames, int points);
    void decreaseCompression();

    // Width of the point arrays read for a graph `width` pixels wide.
    static int pointsFor(int width);
    // The point drawn at pixel x of a graph `width` pixels wide: wider graphs
    // stretch their points.
    static int pointAt(int x, int width);

    // Page Up/Down/Home on a time base `timebaseWidth` wide: the new press x,
    // or -1 for any other key.
    int keyTarget(int key, bool ctrl, int timebaseWidth, int overviewFactor) const;
    static int pageStep(int timebaseWidth, int compression, int overviewFactor, bool ctrl);
    // A click on the time base: the window starts at the last press x.
    void clickTimebase(int timebaseWidth);

    // One band per shown channel, top to bottom: switched-on channels get four
    // units of height, the others one; 6 standard deviations reach the band's
    // edge at gain 1.
    struct Band {
        double centre = 0;
        double halfUnit = 0;  // h: half the height of one unit
        double scale = 0;     // gain × units
    };
    static std::vector<Band> bands(const std::vector<bool> &switchedOn, int height, double gain);
    static int traceY(const Band &band, qint32 value, double mean, double sd);

    // The overview polylines of the time base `height` high.
    static int timebaseY(int height, qint32 value, double mean, double sd);
    // The window bar: from x to x + length.
    static int barX(int width, double position);
    static int barLength(int width, int compression, int overviewFactor);

    // Marker lines of the "Markers" page (from the third line): x in the time
    // base (never on or left of the previous marker) and whether the type is
    // 0 (drawn red) or another (blue).
    struct MarkerLine {
        int x = 0;
        bool typeZero = false;
    };
    static std::vector<MarkerLine> markerLines(const QStringList &lines, int overviewFactor);

    static QString timebaseTimeText(int overviewFactor, int x, double sampleFrequency);
    QString cursorTimeText(int overviewFactor, double sampleFrequency) const;

    // "Fsamp=" + the rounded frequency.
    static QString frequencyText(double sampleFrequency);
};

// The "Meet Kanalen" nodes of an acquisition-system recording.
std::vector<ChannelTreeNode> voqelChannelNodes(const VoqelRecording &recording);

} // namespace zorvo
