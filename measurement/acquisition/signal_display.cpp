/*
 * Draws incoming frames as sweeping traces, with a names image for readouts and an overview strip
 * that is compressed as the run grows. addFrame() stores a frame in the ring and plotFrame() draws
 * it; redrawSignalImage() rebuilds the scales and replays the newest points from the ring through
 * the same plotFrame(). Plotting, cursors and readouts use the scales as last computed, so a
 * change of size or settings needs a redraw first. Signals count from 1, while the value arrays
 * passed in start at 0.
 */
#include "measurement/acquisition/signal_display.h"

#include "platform/delphi_math.h"
#include "shell/data/shared_services.h"

#include <QPainter>
#include <cmath>
#include <limits>
#include <utility>

namespace zorvo {

namespace {

constexpr qint32 MinInt = std::numeric_limits<qint32>::min();
constexpr qint32 MaxInt = std::numeric_limits<qint32>::max();

// The remainder in 0..b-1 also for a negative a, where % alone would be negative: positiveMod(-3,
// 10) is 7. A b of 0 or less gives 0.
int positiveMod(qint64 a, qint64 b)
{
    if (b <= 0)
        return 0;
    const qint64 r = a % b;
    return int(r < 0 ? r + b : r);
}

// A pixel row far enough outside the image to draw steep lines right, near
// enough that the painter never meets absurd numbers.
int clampY(double y, int height)
{
    // For a height of 300 the rows are held to -3000..3300. NaN and infinity give row 0, as
    // converting them to int is undefined.
    const double limit = 10.0 * qMax(1, height);
    if (!std::isfinite(y))
        return 0;
    return int(delphi::Round(qBound(-limit, y, limit + height)));
}

// The traces are written straight into the image's pixels: a painter call
// per point (with its pen set up each time) costs several times the drawing
// itself. The shapes are those a one-pixel pen draws for the same lines.
class TracePixels
{
public:
    // The image must have 32 bits per pixel, since the stride is counted in QRgb. The pointer
    // holds only until the image is replaced or its pixels are detached.
    explicit TracePixels(QImage &image)
        : m_bits(reinterpret_cast<QRgb *>(image.bits())), m_stride(image.bytesPerLine() / 4),
          m_width(image.width()), m_height(image.height())
    {
    }
    // Rows y0..y1 (either order) of column x.
    void column(int x, int y0, int y1, QRgb c)
    {
        if (x < 0 || x >= m_width)
            return;
        if (y0 > y1)
            std::swap(y0, y1);
        y0 = qMax(y0, 0);
        y1 = qMin(y1, m_height - 1);
        QRgb *p = m_bits + qsizetype(y0) * m_stride + x;
        for (int y = y0; y <= y1; ++y, p += m_stride)
            *p = c;
    }
    // Columns x0..x1 of row y.
    void row(int x0, int x1, int y, QRgb c)
    {
        if (y < 0 || y >= m_height)
            return;
        x0 = qMax(x0, 0);
        x1 = qMin(x1, m_width - 1);
        QRgb *p = m_bits + qsizetype(y) * m_stride;
        for (int x = x0; x <= x1; ++x)
            p[x] = c;
    }
    // The line from (x, y0) to (x + 1, y1): column x runs to the row before
    // y1, the next column has only y1.
    void step(int x, int y0, int y1, QRgb c)
    {
        if (y0 == y1) {
            row(x, x + 1, y0, c);
            return;
        }
        // From row 10 to 13, column x gets rows 10 to 12 and the next column row 13; from 13 to 10
        // it gets 13 down to 11. No row is drawn in both columns.
        column(x, y0, y1 > y0 ? y1 - 1 : y1 + 1, c);
        column(x + 1, y1, y1, c);
    }

private:
    QRgb *m_bits;
    qsizetype m_stride;
    int m_width, m_height;
};

// "U [mV]" gives the name "U" and the units "mV". Without a closing bracket the units run to the
// end of the text; without an opening one they are empty. `units` may be null.
QString splitName(const QString &full, QString *units)
{
    const int open = full.indexOf(QLatin1Char('['));
    if (open < 0) {
        if (units)
            units->clear();
        return full.trimmed();
    }
    const int close = full.indexOf(QLatin1Char(']'), open);
    if (units)
        *units = full.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    return full.left(open).trimmed();
}

} // namespace

// With 1000 frames per second, 10 divisions of 1 s and 500 pixels, a is 20: 20 frames are averaged
// per point, points are 1 pixel apart and grid columns 50 wide. With 10 frames per second a is
// 0.2: no averaging, points 5 pixels apart, and again 50 pixel columns. Results are at least 1,
// because other methods divide by them.
TimeScale computeTimeScale(int sampleFrequency, int xDivisions, double secondsPerDivision, int width)
{
    const int freq = qMax(1, sampleFrequency);
    const int divisions = qMax(1, xDivisions);
    const double seconds = std::isfinite(secondsPerDivision) && secondsPerDivision > 0 ? secondsPerDivision : 1.0;
    const int w = qMax(1, width);
    TimeScale t;
    const double a = double(freq) * divisions * seconds / w; // frames per pixel
    t.averagingFactor = int(qBound<qint64>(1, delphi::Round(a), qint64(MaxInt)));
    t.pixelsPerFrame = int(qBound<qint64>(1, delphi::Round(1.0 / a), qint64(w)));
    // Cut to a whole number of points, so that a sweep ends exactly on one: 500 pixels at 3 per
    // point give 498.
    t.usableWidth = qMax(t.pixelsPerFrame, (w / t.pixelsPerFrame) * t.pixelsPerFrame);
    t.gridColumnWidth = int(qBound<qint64>(
        1, delphi::Round(double(freq) * seconds * t.pixelsPerFrame / t.averagingFactor), qint64(w)));
    t.readoutPeriod = freq;
    return t;
}

// Equal limits or equal calibration points would divide by zero, so the second value is moved 1
// above the first. This changes the caller's settings, not a copy.
SignalScale computeSignalScale(SignalSettings &s, int height)
{
    if (s.maxDisplay == s.minDisplay)
        s.maxDisplay = s.minDisplay + 1;
    if (s.calX2 == s.calX1)
        s.calX2 = s.calX1 + 1;
    SignalScale r;
    // The calibration is the straight line through (calX1, calY1) and (calX2, calY2): the points
    // (0, 0) and (100, 5) give gain 0.05 and offset 0.
    const double dx = s.calX2 - s.calX1;
    r.calGain = (s.calY2 - s.calY1) / dx;
    r.calOffset = (s.calY1 * s.calX2 - s.calY2 * s.calX1) / dx;
    const double range = s.maxDisplay - s.minDisplay;
    // Joins calibration and display range into one step from raw value to row, with maxDisplay at
    // row 0 and minDisplay at row `height`. For that calibration, limits 0 to 5 and height 300,
    // the gain is -3 and the offset 300, so raw 100 lands on row 0 and raw 0 on row 300.
    r.plotGain = -height / range * r.calGain;
    r.plotOffset = height / range * (s.maxDisplay - r.calOffset);
    return r;
}

QString limitLabelText(const SignalSettings &s, bool upper, const std::function<bool(const QString &)> &fits)
{
    QString text = QString::number(roundToSignificantDigits(3, upper ? s.maxDisplay : s.minDisplay), 'g', 15);
    if (s.acMode)
        text = QStringLiteral("~ ") + text;
    if (s.autoScale)
        text = QStringLiteral("! ") + text;
    // The name is added only if it fits, and the units only after the name did. "U [mV]" with
    // limit 5 becomes "U 5 mV", else "U 5", else just "5".
    QString units;
    const QString name = splitName(s.name, &units);
    const QString named = name + QLatin1Char(' ') + text;
    if (!name.isEmpty() && fits(named)) {
        text = named;
        if (!units.isEmpty() && fits(text + QLatin1Char(' ') + units))
            text += QLatin1Char(' ') + units;
    }
    return text;
}

QString elapsedTimeText(double seconds)
{
    // Time below zero shows as zero, and the hours start again after a day: 90061 s gives
    // 01:01:01.
    const qint64 s = qMax<qint64>(0, qint64(std::floor(seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg((s / 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------

SignalDisplay::SignalDisplay(AcquisitionDocument &document)
    : m_doc(document)
{
    // Sized before a frame can be stored or replayed, since both take remainders by the ring's
    // size.
    m_ring.assign(MinRingSize, {});
    setSignalImageSize(QSize(500, 300));
    setNamesImageSize(QSize(100, 300));
    setTimebaseImageSize(QSize(500, 60));
    m_runMin.fill(MaxInt);
    m_runMax.fill(MinInt);
}

QColor SignalDisplay::color(BgrColor c) const
{
    return bgrToQColor(c);
}

// A new size drops the picture but leaves the scales at the old size until redrawSignalImage()
// runs.
void SignalDisplay::setSignalImageSize(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    if (m_signal.size() != size) {
        m_signal = QImage(size, QImage::Format_RGB32);
        m_signal.fill(color(m_doc.display.background));
    }
}

void SignalDisplay::ensureRing(int points)
{
    const int wanted = qMax(MinRingSize, points + 1);
    const int old = int(m_ring.size());
    if (wanted <= old)
        return;
    // The points keep their order: oldest first, the write index after them.
    std::vector<std::array<qint32, MaxSignals + 1>> ring(size_t(wanted), std::array<qint32, MaxSignals + 1>{});
    // The write index points at the oldest slot. With 4 slots and index 2, slots 2, 3, 0, 1 move
    // to 0..3 and the index becomes 4. The added slots are zeros and read as points older than
    // these.
    for (int k = 0; k < old; ++k)
        ring[size_t(k)] = m_ring[size_t((m_writeIndex + k) % old)];
    m_ring.swap(ring);
    m_writeIndex = old % wanted;
}

qint32 SignalDisplay::ringValue(int position, int signal) const
{
    if (signal < 1 || signal > MaxSignals || m_ring.empty())
        return 0;
    return m_ring[size_t(positiveMod(position, qint64(m_ring.size())))][size_t(signal)];
}

qint32 SignalDisplay::ringValueBack(int back, int signal) const
{
    // The write index is the next free slot, so `back` 0 is the newest frame; the wrap in
    // ringValue() takes care of positions below 0.
    return ringValue(m_writeIndex - 1 - back, signal);
}

void SignalDisplay::updateTimeScale()
{
    const DisplaySettings &d = m_doc.display;
    m_scale = computeTimeScale(m_doc.sampleFrequency, d.xDivisions, d.secondsPerDivision, m_signal.width());
    // Comes after the scale, which says how many points make one screen; the ring must hold them
    // all for a replay.
    ensureRing(m_signal.width() / m_scale.pixelsPerFrame);
}

void SignalDisplay::computeSignalScale(int n)
{
    if (n < 1 || n > MaxSignals)
        return;
    m_scales[size_t(n)] = zorvo::computeSignalScale(m_doc.signal[size_t(n)], m_signal.height());
}

void SignalDisplay::resetRunRange(int n)
{
    if (n < 1 || n > MaxSignals)
        return;
    // A minimum above the maximum marks an empty range: the first sample replaces both, and a
    // range still empty causes no rescale.
    m_runMin[size_t(n)] = MaxInt;
    m_runMax[size_t(n)] = MinInt;
}

void SignalDisplay::drawGridColumn(QPainter &p, int x)
{
    const int h = m_signal.height();
    const QColor bg = color(m_doc.display.background);
    // One pixel wider than the column spacing, so the right border of one cell lies on the left
    // border of the next.
    const int w = m_scale.gridColumnWidth + 1;
    if (m_doc.display.gridHide) {
        p.fillRect(QRect(x, 0, w, h - 1), bg);
        return;
    }
    const int divisions = qBound(1, m_doc.display.yDivisions, qMax(1, h));
    QPen pen(color(m_doc.display.gridColor), 1, m_doc.display.gridStyle == 0 ? Qt::SolidLine : Qt::DotLine);
    p.setPen(pen);
    p.setBrush(bg);
    for (int k = 0; k < divisions; ++k) {
        // Neighbouring cells share a border row. For height 300 and 8 divisions the first covers
        // rows 0 to 37 and the second starts at 37. The fill wipes the old trace under the cell.
        const int top = int(qint64(k) * h / divisions);
        const int bottom = qMin(int(qint64(k + 1) * h / divisions) + 1, h);
        p.fillRect(QRect(x, top, w, bottom - top), bg);
        p.drawRect(QRect(x, top, w - 1, bottom - top - 1));
    }
}

void SignalDisplay::redrawSignalImage()
{
    m_signal.fill(color(m_doc.display.background));
    updateTimeScale();
    {
        // Kept in its own block: this painter must end before the replay opens another on the same
        // image.
        QPainter p(&m_signal);
        if (m_doc.display.gridHide) {
            p.fillRect(m_signal.rect(), color(m_doc.display.background));
        } else {
            // The columns fall where the sweep reaches them. The replay below
            // sweeps the whole usable width and wipes every column of it
            // again, so only the columns past its last wipe are drawn here.
            const int gcw = m_scale.gridColumnWidth;
            // For a usable width of 500 and columns of 60 this is 480.
            const int lastWiped = m_scale.usableWidth / gcw * gcw;
            const double step = gcw;
            double next = 0;
            for (int x = 0; x < m_signal.width(); ++x) {
                if (x == 0 || x >= next) {
                    if (x > lastWiped)
                        drawGridColumn(p, x);
                    while (next <= x)
                        next += step;
                }
            }
        }
    }
    m_plotX = 0;
    for (int n = 1; n <= MaxSignals; ++n)
        computeSignalScale(n);
    // The fill above removed the cursor lines. Were their positions kept, the next XOR meant to
    // erase a line would draw one.
    m_leftCursor = m_rightCursor = -1;

    // The newest points, oldest first.
    const int n = qMin(m_signal.width() / m_scale.pixelsPerFrame, ringSize());
    QPainter p(&m_signal);
    // showRecorded() sets m_replayCount for its own redraw; otherwise it is negative and m_total
    // applies.
    const int count = m_replayCount >= 0 ? m_replayCount : m_total;
    for (int k = 0; k < n; ++k) {
        // The start may lie before slot 0 and wraps: index 2 with 5 points starts 3 slots before
        // the ring's end. The + 1 skips slot 0, so that values[0] is signal 1.
        const auto &point = m_ring[size_t(positiveMod(qint64(m_writeIndex) - n + k, ringSize()))];
        plotFrame(p, count, point.data() + 1);
    }
}

void SignalDisplay::addFrame(int count, const qint32 *values)
{
    count = qBound(0, count, MaxSignals);
    auto &slot = m_ring[size_t(m_writeIndex)];
    for (int i = 1; i <= count; ++i)
        slot[size_t(i)] = values[i - 1];
    m_writeIndex = (m_writeIndex + 1) % ringSize();
    // The frame is already in the ring, so a redraw after the freeze still shows it.
    if (frozen)
        return;
    QPainter p(&m_signal);
    plotFrame(p, count, values);
}

// Moves the sweep on by one point: clears the grid columns being entered, then joins each visible
// signal's last point to the new one. m_plotX is the last position without delay and is advanced
// only at the end, because every signal needs both the old and the new one.
void SignalDisplay::plotFrame(QPainter &p, int count, const qint32 *values)
{
    const int ppf = m_scale.pixelsPerFrame;
    const int uw = m_scale.usableWidth;
    const int gcw = m_scale.gridColumnWidth;
    // The painter on the image has made its pixels our own: writing them
    // directly changes no other copy of the image.
    TracePixels pixels(m_signal);
    // Wipe ahead of the trace.
    for (int x = m_plotX + 1; x <= m_plotX + ppf; ++x)
        if (x % gcw == 0)
            drawGridColumn(p, x);
    int c = m_plotX + ppf;
    // The sweep has reached the right edge: with a usable width of 500 and 5 pixels per point, 495
    // goes to 0, and the first grid column is cleared for it.
    if (c >= uw) {
        drawGridColumn(p, 0);
        c = 0;
    }
    const int h = m_signal.height();
    for (int i = 1; i <= qMin(count, MaxSignals); ++i) {
        SignalSettings &s = m_doc.signal[size_t(i)];
        if (!s.hasTrace())
            continue;
        const double value = values[i - 1];
        // The delay is counted in frames and becomes a shift to the left in pixels: 40 frames at
        // 20 per point and 1 pixel per point are 2 pixels, so position 1 is drawn at 499 of 500.
        const qint64 d = qint64(qMax(0, s.delay)) * ppf / m_scale.averagingFactor;
        const int g = positiveMod(c - d, uw);
        const int prev = positiveMod(m_plotX - d, uw);
        const QRgb rgb = color(s.color).rgb();
        // A new sweep of this signal (a delay that is no whole number of
        // points wraps past 0 without meeting it).
        const bool newSweep = g == 0 || g < prev;
        if (newSweep) {
            // The range of the sweep just ended sets the limits of the next one. It is kept in raw
            // values and calibrated here; the new limits go into the document's settings, and a
            // flat signal gets its range of 1 from computeSignalScale().
            if (s.autoScale && m_runMin[size_t(i)] <= m_runMax[size_t(i)]) {
                const SignalScale &sc = m_scales[size_t(i)];
                s.minDisplay = m_runMin[size_t(i)] * sc.calGain + sc.calOffset;
                s.maxDisplay = m_runMax[size_t(i)] * sc.calGain + sc.calOffset;
                computeSignalScale(i);
                if (limitsRescaled)
                    limitsRescaled(i);
            }
            m_runMin[size_t(i)] = MaxInt;
            m_runMax[size_t(i)] = MinInt;
        }
        if (s.autoScale) {
            m_runMin[size_t(i)] = qMin(m_runMin[size_t(i)], qint32(value));
            m_runMax[size_t(i)] = qMax(m_runMax[size_t(i)], qint32(value));
        }
        // Used after the rescale, so the first point of a sweep already follows the new limits.
        const SignalScale &sc = m_scales[size_t(i)];
        const int y = clampY(value * sc.plotGain + sc.plotOffset, h);
        // A single dot: a line from the previous point would cross the whole image from right to
        // left.
        if (newSweep) {
            pixels.column(g, y, y, rgb);
        } else if (ppf == 1) {
            // Not a new sweep: g is prev + 1.
            pixels.step(prev, m_lastY[size_t(i)], y, rgb);
        } else {
            // Points further apart are joined as a stair. From column 10, row 100 to column 15,
            // row 80, column 10 is filled from 80 to 100, then row 80 from 10 to 15.
            pixels.column(prev, m_lastY[size_t(i)], y, rgb);
            pixels.row(prev, g, y, rgb);
        }
        m_lastY[size_t(i)] = y;
    }
    m_plotX = c;
}

// ---------------------------------------------------------------------------

void SignalDisplay::setNamesImageSize(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    if (m_names.size() != size) {
        m_names = QImage(size, QImage::Format_RGB32);
        m_names.fill(color(m_doc.display.background));
    }
}

void SignalDisplay::drawSignalNames()
{
    m_names.fill(color(m_doc.display.background));
    int bands = 0;
    for (int n = 1; n <= m_total; ++n)
        bands += m_doc.signal[size_t(n)].hasBand();
    if (bands == 0)
        return;
    // With 5 bands on 300 pixels a band is 60 high: the first name has a 10 pixel font at row 12,
    // and its readout a 20 pixel font at row 30. drawValueReadouts() relies on the height and font
    // size stored here.
    m_bandHeight = qMax(1, int(delphi::Round(double(m_names.height()) / bands)));
    QPainter p(&m_names);
    QFont f = p.font();
    f.setPixelSize(qMax(1, int(delphi::Round(m_bandHeight / 6.0))));
    p.setFont(f);
    int k = 0;
    for (int n = 1; n <= m_total; ++n) {
        const SignalSettings &s = m_doc.signal[size_t(n)];
        if (!s.hasBand())
            continue;
        ++k;
        p.setPen(color(s.color));
        const int top = int(delphi::Round((k - 0.8) * m_bandHeight));
        p.drawText(QRect(3, top, m_names.width(), m_bandHeight), Qt::AlignLeft | Qt::AlignTop, s.name);
    }
    m_readoutFont = qMax(1, int(delphi::Round(m_bandHeight / 3.0)));
}

void SignalDisplay::drawValueReadouts(const double *sums, int count, double elapsedSeconds)
{
    m_lastElapsed = elapsedSeconds;
    const int period = qMax(1, m_scale.readoutPeriod);
    for (int n = 1; n <= qMin(count, m_total); ++n) {
        const SignalScale &sc = m_scales[size_t(n)];
        // The sum covers one readout period, so dividing gives the mean raw value, which is then
        // calibrated. With `count` 0 `sums` is not read and may be null.
        m_readouts[size_t(n)] = roundToSignificantDigits(3, sc.calGain * (sums[n - 1] / period) + sc.calOffset);
    }
    if (m_bandHeight > 0) {
        QPainter p(&m_names);
        QFont f = p.font();
        f.setPixelSize(m_readoutFont);
        p.setFont(f);
        // Bands are counted as in drawSignalNames(), which puts each value below its own name.
        int k = 0;
        for (int n = 1; n <= qMin(count, m_total); ++n) {
            const SignalSettings &s = m_doc.signal[size_t(n)];
            if (!s.hasBand())
                continue;
            ++k;
            const double v = m_readouts[size_t(n)];
            const int top = int(delphi::Round((k - 0.5) * m_bandHeight));
            const QRect r(3, top, m_names.width(), 2 * m_readoutFont);
            p.fillRect(r, color(m_doc.display.background));
            p.setPen(color(s.color));
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QString::number(v, 'g', 15));
        }
    }
    if (!m_timebase.isNull()) {
        QPainter p(&m_timebase);
        const QRect r(m_timebase.width() - 50, m_timebase.height() - 15, 50, 12);
        p.fillRect(r, color(m_doc.display.background));
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, elapsedTimeText(elapsedSeconds));
    }
}

// ---------------------------------------------------------------------------

void SignalDisplay::setTimebaseImageSize(QSize size)
{
    size = size.expandedTo(QSize(2, 2));
    if (m_timebase.size() == size)
        return;
    // The pixels of the new image are undefined until drawTimebase() fills them.
    m_timebase = QImage(size, QImage::Format_RGB32);
    ensureOverviewArrays(qMax(m_count, size.width()) + 2);
    drawTimebase();
}

void SignalDisplay::ensureOverviewArrays(int columns)
{
    if (m_max.size() >= columns)
        return;
    const int old = int(m_max.size());
    m_max.resize(columns);
    m_min.resize(columns);
    m_recorded.resize(columns);
    // New columns start with an empty range, minimum above maximum, so the first sample sets both.
    for (int i = old; i < columns; ++i) {
        m_max[i] = MinInt;
        m_min[i] = MaxInt;
        m_recorded[i] = false;
    }
}

bool SignalDisplay::overviewRecorded(int column) const
{
    return column >= 0 && column < m_recorded.size() && m_recorded[column];
}

int SignalDisplay::overviewY(double value) const
{
    return clampY(value * m_overviewGain + m_overviewOffset, m_timebase.height());
}

// Samples are gathered in the open column m_count, which is drawn and closed only once
// m_samplesPerPixel of them have arrived. The redraws come before the painter block, as they paint
// on the same image.
void SignalDisplay::updateTimebase(qint32 value, int colorSignal, bool recording)
{
    ensureOverviewArrays(m_count + 2);
    m_max[m_count] = qMax(m_max[m_count], value);
    m_min[m_count] = qMin(m_min[m_count], value);
    if (--m_countdown > 0)
        return;
    const int w = m_timebase.width();
    if (m_count >= w) {
        m_growing = false;
        // This can lower m_count and move m_overviewPen, so both are read again below.
        drawTimebase(); // compresses
    } else if (m_growing && w / 10 > 0 && m_count % (w / 10) == 0) {
        drawTimebase(); // rescales
    }
    {
        QPainter p(&m_timebase);
        p.setPen(QPen(signalColor(qBound(0, colorSignal, MaxSignals)), 1));
        const QPoint lo(m_count, overviewY(m_min[m_count]));
        const QPoint hi(m_count, overviewY(m_max[m_count]));
        p.drawLine(m_overviewPen, lo);
        p.drawLine(lo, hi);
        m_overviewPen = hi;
        m_recorded[m_count] = recording;
        // The bar under this column, 3 pixels high around y = height - 2.
        p.fillRect(QRect(m_count, m_timebase.height() - 3, 1, 3), color(recording ? m_active : m_passive));
    }
    ++m_count;
    ensureOverviewArrays(m_count + 2);
    m_max[m_count] = MinInt;
    m_min[m_count] = MaxInt;
    // Read after a possible compression, which doubles the number of samples a column takes.
    m_countdown = m_samplesPerPixel;
}

void SignalDisplay::compressOverview()
{
    const int w = m_timebase.width();
    // Pairs of columns are merged until they fit: 1000 columns on 300 pixels go to 500, then 250,
    // with four times the samples in each. The test for more than one column ends the loop on very
    // narrow images.
    while (m_count >= w && m_count > 1) {
        m_samplesPerPixel *= 2;
        // The cursor moves along with its column and so stays at the same moment of the run.
        if (m_overviewCursor > 0)
            m_overviewCursor /= 2;
        const int half = m_count / 2;
        for (int i = 0; i < half; ++i) {
            // Merging in place works because column i is written only after 2i and 2i + 1 were
            // read, and later pairs lie further right.
            m_max[i] = qMax(m_max[2 * i], m_max[2 * i + 1]);
            m_min[i] = qMin(m_min[2 * i], m_min[2 * i + 1]);
            m_recorded[i] = m_recorded[2 * i] || m_recorded[2 * i + 1];
        }
        for (int i = half; i < m_max.size(); ++i) {
            m_max[i] = MinInt;
            m_min[i] = MaxInt;
            m_recorded[i] = false;
        }
        m_count = half;
    }
    // The last merged column is opened again: 500 columns merge to 250 and m_count ends at 249,
    // the column updateTimebase() then draws and closes.
    m_count = qMax(0, m_count - 1);
}

void SignalDisplay::drawTimebase()
{
    m_timebase.fill(color(m_doc.display.background));
    const int w = m_timebase.width();
    const int h = m_timebase.height();
    const int n = qMin(m_count, int(m_max.size()));
    if (m_scaleMinMax) {
        double lo = 0, hi = 1;
        if (n > 0) {
            lo = MaxInt;
            hi = MinInt;
            for (int i = 0; i < n; ++i) {
                lo = qMin(lo, double(m_min[i]));
                hi = qMax(hi, double(m_max[i]));
            }
        }
        if (hi <= lo)
            hi = lo + 1;
        m_overviewGain = -0.8 * h / (hi - lo);
        // Puts the highest value a tenth of the height below the top and the lowest a tenth above
        // the bottom: rows 6 and 54 of 60.
        m_overviewOffset = h * (0.8 * hi / (hi - lo) + 0.1);
    } else {
        double mean = 0, variance = 0;
        for (int i = 0; i < n; ++i)
            mean += m_max[i];
        if (n > 0)
            mean /= n;
        for (int i = 0; i < n; ++i)
            variance += (m_max[i] - mean) * (m_max[i] - mean);
        if (n > 1)
            variance /= n - 1;
        // Here the mean of the column maxima sits at mid-height and the full height spans 8
        // standard deviations, so a lone spike does not flatten the rest. Without any spread the
        // height spans 1.
        const double d = variance > 0 ? 8 * std::sqrt(variance) : 1;
        m_overviewGain = -h / d;
        m_overviewOffset = (mean / d + 0.5) * h;
    }
    // Has to come before the drawing, which runs over the m_count it leaves.
    if (m_count >= w)
        compressOverview();

    QPainter p(&m_timebase);
    p.setPen(QPen(signalColor(1), 1));
    QPoint pen(0, overviewY(m_count > 0 ? m_min[0] : 0));
    for (int i = 0; i < m_count; ++i) {
        const QPoint lo(i, overviewY(m_min[i]));
        const QPoint hi(i, overviewY(m_max[i]));
        p.drawLine(pen, lo);
        p.drawLine(lo, hi);
        pen = hi;
    }
    // The recorded bar.
    int start = 0;
    for (int i = 1; i <= m_count; ++i) {
        // Draws a bar for each run of columns with equal flags; i == m_count closes the last run.
        // Three recorded columns followed by two others give bars over 0 to 2 and 3 to 4.
        if (i == m_count || m_recorded[i] != m_recorded[start]) {
            p.fillRect(QRect(start, h - 3, i - start, 3), color(m_recorded[start] ? m_active : m_passive));
            start = i;
        }
    }
    p.setPen(QPen(Qt::black, 1));
    for (int i = 1; i <= 9; ++i)
        p.drawLine(i * w / 10, h - 1, i * w / 10, h - 6);
    // The readout and the cursor line open their own painters on this image, so this one must end
    // first.
    p.end();
    // updateTimebase() carries the line on from here.
    m_overviewPen = pen;
    // The fill wiped the elapsed time; a count of 0 repaints it and leaves the readouts as they
    // are.
    drawValueReadouts(nullptr, 0, m_lastElapsed);
    if (m_overviewCursor > 0)
        xorLine(m_timebase, m_overviewCursor, QColor(255, 0, 255), 1);
}

void SignalDisplay::xorLine(QImage &image, int x, QColor c, int width)
{
    const QColor bg = color(m_doc.display.background);
    // On a background pixel this mask gives exactly c, and a second call with the same arguments
    // restores what was there. That is how the cursors are erased without a redraw.
    const QColor x_or(c.red() ^ bg.red(), c.green() ^ bg.green(), c.blue() ^ bg.blue());
    QPainter p(&image);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(x - width / 2, 0, width, image.height()), x_or);
}

void SignalDisplay::setOverviewCursor(int x)
{
    // The old line is erased at its old position before the new one is stored. Positions of 0 or
    // less mean no cursor.
    if (m_overviewCursor > 0)
        xorLine(m_timebase, m_overviewCursor, QColor(255, 0, 255), 1);
    m_overviewCursor = x;
    if (m_overviewCursor > 0)
        xorLine(m_timebase, m_overviewCursor, QColor(255, 0, 255), 1);
}

// ---------------------------------------------------------------------------

int SignalDisplay::pointsBackAt(int x) const
{
    const int w = m_scale.usableWidth;
    // Counts from the newest point to the left, around the edge. With m_plotX 100, width 500 and 5
    // pixels per point, x = 90 is 2 points back, while x = 110 is still from the sweep before, 98
    // points back.
    return positiveMod(qint64(m_plotX) + w - x, w) / m_scale.pixelsPerFrame;
}

void SignalDisplay::drawMeasureCursor(bool right, int x, double elapsedSeconds)
{
    int &cursor = right ? m_rightCursor : m_leftCursor;
    if (cursor > 0)
        xorLine(m_signal, cursor, QColor(255, 0, 255), 3);
    cursor = x;
    if (cursor > 0)
        xorLine(m_signal, cursor, QColor(255, 0, 255), 3);
    m_lastRight = right;
    const int back = pointsBackAt(x);
    double sums[MaxSignals];
    for (int n = 1; n <= MaxSignals; ++n)
        sums[n - 1] = double(ringValueBack(back, n)) * m_scale.readoutPeriod;
    drawValueReadouts(sums, m_total, elapsedSeconds);
}

QString SignalDisplay::cursorText() const
{
    // Pixels turned back into frames: cursors at 100 and 150, with 20 frames averaged and 1 pixel
    // per point, give "100 // 1000". The count is negative when the right cursor lies left of the
    // other.
    const qint64 frames = qint64(m_rightCursor - m_leftCursor) * m_scale.averagingFactor / m_scale.pixelsPerFrame;
    return QStringLiteral("%1 // %2").arg(m_leftCursor).arg(frames);
}

bool SignalDisplay::moveCursorByKey(int key, double elapsedSeconds)
{
    const int ppf = m_scale.pixelsPerFrame;
    int delta = 0;
    switch (key) {
    case Qt::Key_Left: delta = -ppf; break;
    case Qt::Key_Right: delta = ppf; break;
    case Qt::Key_PageUp: delta = -5 * ppf; break;
    case Qt::Key_PageDown: delta = 5 * ppf; break;
    default: return false;
    }
    const int x = cursorX(m_lastRight);
    if (x < 0)
        return false;
    const int step = std::abs(delta);
    // A step that would reach 0 or the image's width is refused, since a cursor at 0 counts as
    // hidden. With 5 pixels per point, Left does nothing at x = 5.
    if ((delta < 0 && x <= step) || (delta > 0 && x >= m_signal.width() - step))
        return false;
    drawMeasureCursor(m_lastRight, x + delta, elapsedSeconds);
    return true;
}

void SignalDisplay::showRecorded(const QVector<QVector<qint32>> &rows, int acquiredCount)
{
    acquiredCount = qBound(0, acquiredCount, MaxSignals);
    m_leftCursor = m_rightCursor = -1;
    updateTimeScale();
    const int width = m_signal.width();
    ensureRing(width);
    // Cleared first, so that a recording shorter than the screen ends in zeros and not in old
    // points.
    for (int pos = 0; pos < qMin(width, ringSize()); ++pos)
        for (int c = 1; c <= acquiredCount; ++c)
            m_ring[size_t(pos)][size_t(c)] = 0;
    m_plotX = 0;
    for (int k = 0; k < rows.size() && k < ringSize(); ++k)
        for (int c = 1; c <= acquiredCount && c <= rows[k].size(); ++c)
            m_ring[size_t(k)][size_t(c)] = rows[k][c - 1];
    // Placed one screen of points after slot 0, so the redraw's newest points are the rows just
    // stored: at width 500 and 5 pixels per point the index is 100 and the replay covers slots 0
    // to 99. The ring is longer than the width, so this does not wrap.
    m_writeIndex = (width / m_scale.pixelsPerFrame) % ringSize();
    m_replayCount = acquiredCount;
    redrawSignalImage();
    m_replayCount = -1;
}

} // namespace zorvo
