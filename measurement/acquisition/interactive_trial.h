#pragma once
// One interactive trial of a MatLab acquisition script: the 200-value vector
// the script and the trial window exchange ("InterActive"), the ring of the
// trial's samples, and the model of the two plot areas built from the vector
// (curves, marker lines, labelled values), with the mapping between signal
// units and pixels, the line dragging and the drawing. Plain logic; the
// trial window holds widgets around it.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>

#include "platform/bgr_color.h"

namespace zorvo {

class IniFile;

// Value k of the vector (k = 1..200) is element k - 1 of the script's
// "InterActive" row.
struct InteractiveVector {
    static constexpr int Size = 200;
    std::array<double, Size + 1> v{}; // index 0 unused

    double operator[](int k) const { return k >= 1 && k <= Size ? v[size_t(k)] : 0.0; }
    double &at(int k) { return v[size_t(k)]; }
    // A count at `k`, clipped to 0..max (NaN and negative read as 0).
    int count(int k, int max) const;
    void fromRow(const double *row);
    void toRow(double *row) const;
};

// The vector's colour (65536 red + 256 green + blue) as $00BBGGRR.
BgrColor interactiveColorToRGB(double k);

// The value of "name = value" in the interactive strings; names compare
// without regard to case; empty when missing.
QString findInteractiveString(const QString &strings, const QString &name);
// Comma field `index` (0-based) of `text`, trimmed; empty when missing.
QString commaField(const QString &text, int index);

// The trial's samples: 5000 entries whose write position wraps.
class TrialRing
{
public:
    static constexpr int Size = 5000;
    static constexpr int CurvePoints = 1001;

    void append(qint32 value);
    int writePosition() const { return m_pos; }
    qint32 at(int index) const { return m_ring[size_t(index)]; }
    // The last `samples` values (at most 1000) into points 0.., the rest of
    // the curve zero. Returns the count copied.
    int copyTrial(int samples, qint32 *curve) const;

private:
    std::array<qint32, Size> m_ring{};
    int m_pos = 0;
};

struct TrialFreeLine {
    BgrColor color = clBlack;
    double t1 = 0, a1 = 0, t2 = 0, a2 = 0; // signal units
    QPoint p1, p2;                         // pixels
};

struct TrialArea {
    static constexpr int MaxItems = 4;
    static constexpr int Points = TrialRing::CurvePoints;

    BgrColor background = clInfoBk;
    double gain = 1.0;
    int baseline = 40;
    int width = 0, height = 0;
    int curveCount = 0;
    std::array<std::array<qint32, Points>, MaxItems> curves{};
    std::array<BgrColor, MaxItems> curveColor{};
    int verCount = 0;
    std::array<int, MaxItems> verX{};
    std::array<BgrColor, MaxItems> verColor{};
    int horCount = 0;
    std::array<int, MaxItems> horY{};
    std::array<BgrColor, MaxItems> horColor{};
    int freeCount = 0;
    std::array<TrialFreeLine, MaxItems> free{};
};

// The colour groups of the colour menu (tag = 100 (area-1) + 10 group + (item-1)).
enum class TrialColorGroup { Background = 0, Curve = 1, Vertical = 2, Horizontal = 3, Free = 4 };

class TrialPlot
{
public:
    static constexpr int MaxAreas = 2;
    static constexpr int MaxCompression = 1000;
    static constexpr int GrabRadius = 5; // a grab is closer than this in x and y

    std::array<TrialArea, MaxAreas> areas;
    int areaCount = 2;
    int compression = 1;
    double timeOffset = 0;

    static int base(int area) { return 48 * (area - 1) + 1; }
    static QString suffix(int area) { return QStringLiteral("_%1_").arg(area); }

    // Steps 1 and 2 of building from the vector: counts, colours, lines and
    // their pixels (areas must have their size); INI keys of section
    // "InterActive" win over the vector's colours, gains and compression.
    void build(const InteractiveVector &v, const IniFile *ini, const QString &section);
    // Writes compression, background, gain and the shown elements' colours.
    void write(IniFile &ini, const QString &section) const;
    void setCompression(int c);

    int toX(double t) const;
    double toTime(int x) const;
    int toY(int area, double a) const;
    double toAmplitude(int area, int y) const;

    // The colour a menu tag stands for; null for a tag out of range.
    BgrColor *colorOfTag(int tag);

    // ---- drawing: fills `image` (the area's size) as the area shows.
    void draw(int area, QImage &image) const;
    // The mean the curve shows at pixel x (0 past the points).
    double curveValueAt(int area, int curve, int x) const;

    // ---- editing lines
    enum class GrabKind { None, FreeStart, FreeEnd, FreeMiddle, Vertical, Horizontal };
    struct Grab {
        GrabKind kind = GrabKind::None;
        int area = 0, index = 0;
    };
    Grab hitTest(int area, QPoint p) const;
    // Starts a drag; false when nothing is near.
    bool press(int area, QPoint p);
    void move(QPoint p);
    // Ends the drag; true when a free line changed (the script must hear of
    // it); `released` receives what was dragged.
    bool release(QPoint p, Grab *released = nullptr);
    const Grab &grab() const { return m_grab; }
    bool dragging() const { return m_grab.kind != GrabKind::None; }

private:
    void placeGrab(QPoint p);
    void freeToUnits(int area, TrialFreeLine &line) const;

    Grab m_grab;
    QPoint m_offset1, m_offset2; // a whole free line: its ends relative to the mouse
};

// The trial window's data: the vector, the ring and the plot model.
struct InteractiveTrial {
    static constexpr int MaxLabels = 20;
    InteractiveVector vector;
    TrialRing ring;
    TrialPlot plot;
    int samplesShown = 0;

    int labelCount() const { return vector.count(97, MaxLabels); }
    // The labelled value n (1..20).
    double labelValue(int n) const { return vector[97 + n]; }
    // The end of a trial: samples and time offset from the vector, the ring's
    // last samples into curve 2 of both areas.
    void refreshCurves();
    // Ends a drag of the plot; a free line moved goes into the vector (true).
    bool release(QPoint p);
};

} // namespace zorvo
