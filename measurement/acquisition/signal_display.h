#pragma once
// What the acquisition window draws: the sweeping signal image with its grid,
// the name bands with their readouts, and the overview strip of the whole
// acquisition with its recorded bar, together with the arithmetic behind them
// (time scale, signal scale, the ring of display points, the measuring
// cursors). Plain logic on QImages so that tests and benchmarks drive it
// without a window.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <vector>

#include "measurement/acquisition/acquisition_document.h"

class QPainter;

namespace zorvo {

struct TimeScale {
    int averagingFactor = 1;  // frames per display point
    int pixelsPerFrame = 1;   // pixels per display point
    int usableWidth = 1;      // a whole number of display points
    int gridColumnWidth = 20; // pixels per horizontal division
    int readoutPeriod = 100;  // frames per readout
};

// The time scale of an image `width` pixels wide. Values that would divide
// by zero (no frequency, no divisions, no time per division, no width) are
// taken as the smallest sensible ones; every width and step is at least 1.
TimeScale computeTimeScale(int sampleFrequency, int xDivisions, double secondsPerDivision, int width);

struct SignalScale {
    double calGain = 1, calOffset = 0;   // real = raw x calGain + calOffset
    double plotGain = 0, plotOffset = 0; // pixel y = raw x plotGain + plotOffset
};
// Separates equal limits and equal calibration points by 1 in `s`, then
// scales so that maxDisplay lies at y 0 and minDisplay at y `height`.
SignalScale computeSignalScale(SignalSettings &s, int height);

// The text of a limit label: the limit to 3 significant digits behind "~ "
// (AC coupling) and "! " (autoscale); the signal's name in front and its
// units behind when `fits` says the longer text fits the label.
QString limitLabelText(const SignalSettings &s, bool upper, const std::function<bool(const QString &)> &fits);

// "hh:mm:ss" of a number of seconds.
QString elapsedTimeText(double seconds);

class SignalDisplay
{
public:
    static constexpr int MaxSignals = AcquisitionDocument::MaxSignals;
    static constexpr int MinRingSize = 1000;

    explicit SignalDisplay(AcquisitionDocument &document);

    AcquisitionDocument &document() { return m_doc; }
    // Signals shown: acquired + calculated.
    void setSignalCount(int total) { m_total = qBound(0, total, MaxSignals); }
    int signalCount() const { return m_total; }
    void setStatusColors(BgrColor active, BgrColor passive) { m_active = active, m_passive = passive; }

    // ---- the signal image
    void setSignalImageSize(QSize size);
    const QImage &signalImage() const { return m_signal; }
    const TimeScale &timeScale() const { return m_scale; }
    const SignalScale &scale(int n) const { return m_scales[size_t(n)]; }
    void updateTimeScale();
    void computeSignalScale(int n);
    // Autoscale starts afresh: the next sweep start takes the range seen from now.
    void resetRunRange(int n);
    // A new image: grid, scales, cursors cleared, the ring replayed.
    void redrawSignalImage();
    // A display point of signals 1..count (values[0] is signal 1): into the
    // ring, and drawn unless frozen.
    void addFrame(int count, const qint32 *values);
    int plotX() const { return m_plotX; }
    int lastY(int n) const { return m_lastY[size_t(n)]; }

    // The ring of display points (raw units after AC coupling).
    int ringSize() const { return int(m_ring.size()); }
    int ringWriteIndex() const { return m_writeIndex; }
    qint32 ringValue(int position, int signal) const;
    // The point `back` points before the newest one.
    qint32 ringValueBack(int back, int signal) const;

    // ---- names and readouts
    void setNamesImageSize(QSize size);
    const QImage &namesImage() const { return m_names; }
    void drawSignalNames();
    // sums[0..count-1]: signals 1..count summed over the readout period.
    void drawValueReadouts(const double *sums, int count, double elapsedSeconds);
    double readoutValue(int n) const { return m_readouts[size_t(n)]; }

    // ---- the overview strip
    void setTimebaseImageSize(QSize size);
    const QImage &timebaseImage() const { return m_timebase; }
    // One frame's value of signal 1.
    void updateTimebase(qint32 value, int colorSignal, bool recording);
    void drawTimebase();
    void setScaleMinMax(bool minMax) { m_scaleMinMax = minMax; }
    bool scaleMinMax() const { return m_scaleMinMax; }
    int overviewCount() const { return m_count; }
    int samplesPerOverviewPixel() const { return m_samplesPerPixel; }
    bool overviewGrowing() const { return m_growing; }
    bool overviewRecorded(int column) const;
    qint32 overviewMax(int column) const { return m_max.value(column); }
    qint32 overviewMin(int column) const { return m_min.value(column); }
    int overviewY(double value) const;
    int overviewCursor() const { return m_overviewCursor; }
    void setOverviewCursor(int x);
    bool frozen = false;
    // Told the signal whose limits autoscale has just set at its sweep start,
    // so that what shows the limits can follow.
    std::function<void(int signal)> limitsRescaled;

    // ---- measuring cursors
    // Moves the cursor of the left or right button to x (erasing the old
    // one); the readouts then show the values under it.
    void drawMeasureCursor(bool right, int x, double elapsedSeconds);
    int cursorX(bool right) const { return right ? m_rightCursor : m_leftCursor; }
    bool lastCursorRight() const { return m_lastRight; }
    // "x // distance in frames".
    QString cursorText() const;
    // Arrow and page keys on the last used cursor; false when it may not move.
    bool moveCursorByKey(int key, double elapsedSeconds);
    // Display points between the newest one and x.
    int pointsBackAt(int x) const;

    // ---- replay of recorded frames (rows of the acquired channels)
    void showRecorded(const QVector<QVector<qint32>> &rows, int acquiredCount);

    // Pixel colour helpers.
    QColor color(BgrColor c) const;
    QColor signalColor(int n) const { return color(m_doc.signal[size_t(n)].color); }

private:
    void ensureRing(int points);
    void drawGridColumn(QPainter &p, int x);
    void plotFrame(QPainter &p, int count, const qint32 *values);
    void xorLine(QImage &image, int x, QColor c, int width);
    void ensureOverviewArrays(int columns);
    void compressOverview();

    AcquisitionDocument &m_doc;
    int m_total = 6;
    BgrColor m_active = 0x00FF00, m_passive = 0xC0C0C0;

    QImage m_signal;
    TimeScale m_scale;
    std::array<SignalScale, MaxSignals + 1> m_scales{};
    std::array<int, MaxSignals + 1> m_lastY{};
    std::array<qint32, MaxSignals + 1> m_runMin{}, m_runMax{};
    std::vector<std::array<qint32, MaxSignals + 1>> m_ring;
    int m_writeIndex = 0;
    int m_plotX = 0;
    int m_replayCount = -1; // while replaying a recording: the acquired channels only

    QImage m_names;
    int m_bandHeight = 0;
    int m_readoutFont = 8;
    std::array<double, MaxSignals + 1> m_readouts{};

    QImage m_timebase;
    QVector<qint32> m_max, m_min;
    QVector<bool> m_recorded;
    int m_count = 0;
    int m_countdown = 1;
    int m_samplesPerPixel = 1;
    bool m_growing = true;
    bool m_scaleMinMax = true;
    double m_overviewGain = 1, m_overviewOffset = 0;
    QPoint m_overviewPen;
    int m_overviewCursor = -1;
    double m_lastElapsed = 0;

    int m_leftCursor = -1, m_rightCursor = -1;
    bool m_lastRight = false;
};

} // namespace zorvo
