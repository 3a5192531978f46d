/*
 * Turns the number vector of a script into plots of the latest trial and lets the user drag lines
 * in them. TrialPlot::build lays out areas, colours and lines from the vector, with ini values
 * taking precedence, and places the lines with the timeOffset in force, which refreshCurves sets.
 * refreshCurves also copies the newest samples from the ring into the areas, and draw paints them.
 * A drag runs through press, move and release in pixels; on release a free line is converted back
 * to time and amplitude, and InteractiveTrial::release writes it into the vector.
 */
#include "measurement/acquisition/interactive_trial.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "platform/delphi_math.h"
#include "platform/ini_file.h"

namespace zorvo {

namespace {

// Pixels and amplitudes from the script can be anything; keep them where
// integer arithmetic on them stays defined.
constexpr qint64 PixelLimit = 1000000;

int clampPixel(qint64 v)
{
    return int(std::clamp<qint64>(v, -PixelLimit, PixelLimit));
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// A colour that does not convert becomes black. Full opacity is forced because draw combines these
// values bit by bit.
QColor rgbOf(BgrColor c)
{
    QColor q = bgrToQColor(c);
    if (!q.isValid())
        q = Qt::black;
    q.setAlpha(255);
    return q;
}

} // namespace

// ---------------------------------------------------------------------------

int InteractiveVector::count(int k, int max) const
{
    // Reads a slot as a count from 0 to max: 3.7 gives 3, while negative numbers and NaN give 0.
    // The limit is applied while the number is still a double, so a huge one cannot overflow the
    // int.
    const double x = (*this)[k];
    if (!std::isfinite(x) || x <= 0)
        return 0;
    return int(std::min<double>(std::trunc(x), max));
}

// The vector is numbered from 1, the row from 0: row[0] goes to slot 1. The row must hold Size
// numbers.
void InteractiveVector::fromRow(const double *row)
{
    for (int k = 1; k <= Size; ++k)
        v[size_t(k)] = row[k - 1];
}

void InteractiveVector::toRow(double *row) const
{
    for (int k = 1; k <= Size; ++k)
        row[k - 1] = v[size_t(k)];
}

BgrColor interactiveColorToRGB(double k)
{
    // Limited to 24 bits before the conversion, as converting an out-of-range double to an integer
    // is undefined. NaN and infinities give black.
    const quint32 c = std::isfinite(k) ? quint32(qint64(std::clamp(k, 0.0, 16777215.0))) : 0u;
    // Swaps the outer bytes, since the script puts red in the high byte and BgrColor in the low
    // one: 0xFF8000 becomes 0x0080FF.
    return BgrColor(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

// Looks up "name=value" without regard to case. The first matching line wins, and only its first
// '=' separates, so the value may contain more of them. No match gives a null string.
QString findInteractiveString(const QString &strings, const QString &name)
{
    const QStringList lines = strings.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// The index counts from 0; a field that is not there gives an empty text instead of an error.
QString commaField(const QString &text, int index)
{
    const QStringList fields = text.split(QLatin1Char(','));
    return index >= 0 && index < fields.size() ? fields[index].trimmed() : QString();
}

// ---------------------------------------------------------------------------

void TrialRing::append(qint32 value)
{
    // m_pos is the place of the next write, so once the ring is full each new value replaces the
    // oldest.
    m_ring[size_t(m_pos)] = value;
    m_pos = (m_pos + 1) % Size;
}

int TrialRing::copyTrial(int samples, qint32 *curve) const
{
    // At most CurvePoints - 1 samples are taken, so the curve ends in at least one zero.
    const int n = std::clamp(samples, 0, CurvePoints - 1);
    // The copy starts one before the last n samples, as the script expects;
    // the position wraps for a trial that began before the ring's start.
    int from = ((m_pos - n - 1) % Size + Size) % Size;
    for (int i = 0; i < n; ++i) {
        curve[i] = m_ring[size_t(from)];
        from = (from + 1) % Size;
    }
    // Clears what a longer earlier trial may have left behind the new samples.
    std::fill(curve + n, curve + CurvePoints, 0);
    return n;
}

// ---------------------------------------------------------------------------

void TrialPlot::setCompression(int c)
{
    // At least 1, because toX and curveValueAt divide by it.
    compression = std::clamp(c, 1, MaxCompression);
}

int TrialPlot::toX(double t) const
{
    // With an offset of 100 and a compression of 5, time 50 lands on pixel 150 / 5 = 30, and
    // toTime(30) gives 50 back. Times between pixels are rounded, so time 52 also returns as 50.
    return clampPixel(delphi::Round((timeOffset + finiteOr(t, 0)) / compression));
}

double TrialPlot::toTime(int x) const
{
    return double(x) * compression - timeOffset;
}

int TrialPlot::toY(int area, double a) const
{
    // Areas are numbered from 1.
    const TrialArea &r = areas[size_t(area - 1)];
    // In floating point: a large gain or amplitude must not overflow on the
    // way to the pixel limit.
    return clampPixel(delphi::Round(double(r.height) - r.baseline - r.gain * finiteOr(a, 0)));
}

double TrialPlot::toAmplitude(int area, int y) const
{
    const TrialArea &r = areas[size_t(area - 1)];
    // The inverse of toY: with height 200, baseline 50 and gain 2, amplitude 10 is at y = 130, and
    // (200 - 50 - 130) / 2 is 10 again. It needs a gain other than 0, which build ensures.
    return (double(r.height) - r.baseline - y) / r.gain;
}

// Fills all MaxAreas areas, also those beyond areaCount. Without an ini file the vector alone
// decides. Each area's height must be set beforehand, because toY uses it to place the lines.
void TrialPlot::build(const InteractiveVector &v, const IniFile *ini, const QString &section)
{
    auto colorKey = [&](const QString &key, double vectorColor) {
        const BgrColor def = interactiveColorToRGB(vectorColor);
        return ini ? BgrColor(ini->readInteger(section, key, def)) : def;
    };
    areaCount = v.count(1, MaxAreas);
    const int defaultCompression = v.count(2, MaxCompression);
    // The compression comes first because toX below divides by it; in the same way gain and
    // baseline are set before the first toY.
    setCompression(ini ? ini->readInteger(section, QStringLiteral("time_compression"), defaultCompression)
                       : defaultCompression);
    for (int r = 1; r <= MaxAreas; ++r) {
        TrialArea &a = areas[size_t(r - 1)];
        const int b = base(r);
        const QString s = suffix(r);
        a.background = colorKey(QStringLiteral("bg") + s, v[b + 2]);
        // An unusable gain in the vector becomes 1, and an unusable one in the ini file falls back
        // to the vector's.
        double gain = finiteOr(v[b + 3], 1.0);
        if (ini)
            gain = finiteOr(ini->readFloat(section, QStringLiteral("gain") + s, gain), gain);
        // A zero gain would turn every amplitude into a division by zero.
        a.gain = gain == 0 ? 1.0 : std::clamp(gain, -1e9, 1e9);
        a.baseline = clampPixel(delphi::Round(finiteOr(v[b + 4], 0)));
        a.curveCount = v.count(b + 5, TrialArea::MaxItems);
        for (int q = 1; q <= TrialArea::MaxItems; ++q)
            a.curveColor[size_t(q - 1)] = colorKey(QStringLiteral("signal_color") + s + QString::number(q), v[b + 5 + q]);
        a.verCount = v.count(b + 10, TrialArea::MaxItems);
        for (int q = 1; q <= TrialArea::MaxItems; ++q) {
            a.verColor[size_t(q - 1)] = colorKey(QStringLiteral("ver_color") + s + QString::number(q), v[b + 9 + 2 * q]);
            a.verX[size_t(q - 1)] = toX(v[b + 10 + 2 * q]);
        }
        a.horCount = v.count(b + 19, TrialArea::MaxItems);
        for (int q = 1; q <= TrialArea::MaxItems; ++q) {
            a.horColor[size_t(q - 1)] = colorKey(QStringLiteral("hor_color") + s + QString::number(q), v[b + 18 + 2 * q]);
            a.horY[size_t(q - 1)] = toY(r, v[b + 19 + 2 * q]);
        }
        a.freeCount = v.count(b + 28, TrialArea::MaxItems);
        for (int q = 1; q <= TrialArea::MaxItems; ++q) {
            TrialFreeLine &f = a.free[size_t(q - 1)];
            f.color = colorKey(QStringLiteral("random_color") + s + QString::number(q), v[b + 24 + 5 * q]);
            f.t1 = finiteOr(v[b + 25 + 5 * q], 0);
            f.a1 = finiteOr(v[b + 26 + 5 * q], 0);
            f.t2 = finiteOr(v[b + 27 + 5 * q], 0);
            f.a2 = finiteOr(v[b + 28 + 5 * q], 0);
            // The ends are kept in units and in pixels. A drag changes the pixels alone, and
            // freeToUnits brings the units up to date afterwards.
            f.p1 = QPoint(toX(f.t1), toY(r, f.a1));
            f.p2 = QPoint(toX(f.t2), toY(r, f.a2));
        }
    }
}

// Stores compression, gains and colours under the keys that build reads, so both must be changed
// together. Line positions are not written, nor are items beyond the current counts.
void TrialPlot::write(IniFile &ini, const QString &section) const
{
    ini.writeInteger(section, QStringLiteral("time_compression"), compression);
    for (int r = 1; r <= areaCount; ++r) {
        const TrialArea &a = areas[size_t(r - 1)];
        const QString s = suffix(r);
        ini.writeInteger(section, QStringLiteral("bg") + s, a.background);
        ini.writeFloat(section, QStringLiteral("gain") + s, a.gain);
        for (int q = 1; q <= a.curveCount; ++q)
            ini.writeInteger(section, QStringLiteral("signal_color") + s + QString::number(q), a.curveColor[size_t(q - 1)]);
        for (int q = 1; q <= a.verCount; ++q)
            ini.writeInteger(section, QStringLiteral("ver_color") + s + QString::number(q), a.verColor[size_t(q - 1)]);
        for (int q = 1; q <= a.horCount; ++q)
            ini.writeInteger(section, QStringLiteral("hor_color") + s + QString::number(q), a.horColor[size_t(q - 1)]);
        for (int q = 1; q <= a.freeCount; ++q)
            ini.writeInteger(section, QStringLiteral("random_color") + s + QString::number(q), a.free[size_t(q - 1)].color);
    }
}

// Gives a pointer into the plot, so that the caller can change the colour in place, or null when
// the tag names no colour.
BgrColor *TrialPlot::colorOfTag(int tag)
{
    if (tag < 0)
        return nullptr;
    // The hundreds hold the area, the tens the group and the units the item, with area and item
    // counted from 0: tag 213 is area 3, group 1, item 4.
    const int r = tag / 100 + 1, group = (tag % 100) / 10, q = tag % 10 + 1;
    if (r > MaxAreas || q > TrialArea::MaxItems)
        return nullptr;
    TrialArea &a = areas[size_t(r - 1)];
    switch (TrialColorGroup(group)) {
    case TrialColorGroup::Background:
        return q == 1 ? &a.background : nullptr;
    case TrialColorGroup::Curve:
        return &a.curveColor[size_t(q - 1)];
    case TrialColorGroup::Vertical:
        return &a.verColor[size_t(q - 1)];
    case TrialColorGroup::Horizontal:
        return &a.horColor[size_t(q - 1)];
    case TrialColorGroup::Free:
        return &a.free[size_t(q - 1)].color;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

double TrialPlot::curveValueAt(int area, int curve, int x) const
{
    const auto &points = areas[size_t(area - 1)].curves[size_t(curve - 1)];
    // Each pixel column averages as many samples as the compression: column 3 at compression 4
    // covers samples 12 to 15.
    const qint64 first = qint64(x) * compression;
    if (x < 0 || first >= TrialArea::Points - 1)
        return 0;
    double sum = 0;
    for (qint64 i = first; i < first + compression; ++i)
        if (i < TrialArea::Points)
            sum += points[size_t(i)];
    // Divides by the full compression even when the last column runs past the end, so absent
    // samples count as 0.
    return sum / compression;
}

void TrialPlot::draw(int area, QImage &image) const
{
    const TrialArea &a = areas[size_t(area - 1)];
    const QColor bg = rgbOf(a.background);
    image.fill(bg);
    QPainter p(&image);
    for (int j = 1; j <= a.curveCount; ++j) {
        p.setPen(rgbOf(a.curveColor[size_t(j - 1)]));
        QPoint last;
        for (int x = 0; x < image.width(); ++x) {
            const QPoint pt(x, toY(area, curveValueAt(area, j, x)));
            // The first column has no predecessor to connect to.
            if (x > 0)
                p.drawLine(last, pt);
            last = pt;
        }
    }
    // Lines are drawn inverted against the background so that a drag can
    // erase them by drawing them again.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto xorPen = [&](BgrColor c) {
        const QColor q = rgbOf(c);
        // Drawing this pen on the background gives the wanted colour, as (c ^ bg) ^ bg = c: red
        // 0xFF0000 on white needs the pen 0x00FFFF. Both alpha bytes cancel out, so the last term
        // restores full opacity. Where a line crosses a curve the colour differs.
        p.setPen(QColor::fromRgb(q.rgb() ^ bg.rgb() ^ 0xFF000000u));
        p.setBrush(Qt::NoBrush);
    };
    for (int q = 0; q < a.freeCount; ++q) {
        const TrialFreeLine &f = a.free[size_t(q)];
        xorPen(f.color);
        p.drawLine(f.p1, f.p2);
        const QPoint mid = (f.p1 + f.p2) / 2;
        for (const QPoint &c : {f.p1, mid, f.p2})
            p.drawRect(c.x() - 5, c.y() - 5, 10, 10); // 11 x 11 pixels
    }
    for (int q = 0; q < a.verCount; ++q) {
        xorPen(a.verColor[size_t(q)]);
        p.drawLine(a.verX[size_t(q)], 0, a.verX[size_t(q)], image.height());
    }
    for (int q = 0; q < a.horCount; ++q) {
        xorPen(a.horColor[size_t(q)]);
        p.drawLine(0, a.horY[size_t(q)], image.width(), a.horY[size_t(q)]);
    }
}

// ---------------------------------------------------------------------------

TrialPlot::Grab TrialPlot::hitTest(int area, QPoint p) const
{
    Grab g;
    if (area < 1 || area > MaxAreas)
        return g;
    g.area = area;
    const TrialArea &a = areas[size_t(area - 1)];
    auto near = [&](QPoint c) { return std::abs(c.x() - p.x()) < GrabRadius && std::abs(c.y() - p.y()) < GrabRadius; };
    // Free line handles are tested first, so they can still be grabbed where a vertical or
    // horizontal line runs through them. On a short line with overlapping handles the start wins
    // over the end and the end over the middle.
    for (int q = 0; q < a.freeCount; ++q) {
        const TrialFreeLine &f = a.free[size_t(q)];
        g.index = q;
        if (near(f.p1)) {
            g.kind = GrabKind::FreeStart;
            return g;
        }
        if (near(f.p2)) {
            g.kind = GrabKind::FreeEnd;
            return g;
        }
        if (near((f.p1 + f.p2) / 2)) {
            g.kind = GrabKind::FreeMiddle;
            return g;
        }
    }
    for (int q = 0; q < a.verCount; ++q)
        if (std::abs(a.verX[size_t(q)] - p.x()) < GrabRadius) {
            g.kind = GrabKind::Vertical;
            g.index = q;
            return g;
        }
    for (int q = 0; q < a.horCount; ++q)
        if (std::abs(a.horY[size_t(q)] - p.y()) < GrabRadius) {
            g.kind = GrabKind::Horizontal;
            g.index = q;
            return g;
        }
    // A fresh Grab is returned because g already carries the area and perhaps the index of a line
    // that was not hit.
    return Grab();
}

bool TrialPlot::press(int area, QPoint p)
{
    m_grab = hitTest(area, p);
    if (m_grab.kind == GrabKind::FreeMiddle) {
        const TrialFreeLine &f = areas[size_t(area - 1)].free[size_t(m_grab.index)];
        // Remembers both ends relative to the mouse, so that a line grabbed a little beside its
        // middle keeps its shape and does not jump on the first move.
        m_offset1 = f.p1 - p;
        m_offset2 = f.p2 - p;
    }
    return dragging();
}

void TrialPlot::placeGrab(QPoint p)
{
    if (!dragging())
        return;
    TrialArea &a = areas[size_t(m_grab.area - 1)];
    const size_t i = size_t(m_grab.index);
    switch (m_grab.kind) {
    case GrabKind::Vertical:
        // The inner max keeps the upper bound from falling below 0 for an area without width, as
        // std::clamp is undefined when its bounds are reversed. The ends of free lines are not
        // limited and may leave the area.
        a.verX[i] = std::clamp(p.x(), 0, std::max(0, a.width - 1));
        break;
    case GrabKind::Horizontal:
        a.horY[i] = std::clamp(p.y(), 0, std::max(0, a.height - 1));
        break;
    case GrabKind::FreeStart:
        a.free[i].p1 = p;
        break;
    case GrabKind::FreeEnd:
        a.free[i].p2 = p;
        break;
    case GrabKind::FreeMiddle:
        a.free[i].p1 = p + m_offset1;
        a.free[i].p2 = p + m_offset2;
        break;
    case GrabKind::None:
        break;
    }
}

void TrialPlot::move(QPoint p)
{
    placeGrab(p);
}

void TrialPlot::freeToUnits(int area, TrialFreeLine &f) const
{
    f.t1 = toTime(f.p1.x());
    f.a1 = toAmplitude(area, f.p1.y());
    f.t2 = toTime(f.p2.x());
    f.a2 = toAmplitude(area, f.p2.y());
}

// Ends the drag at p and reports what was held. True means that a free line got new units;
// vertical and horizontal lines only have their pixel position changed and give false, although
// released is filled for them too.
bool TrialPlot::release(QPoint p, Grab *released)
{
    if (!dragging())
        return false;
    placeGrab(p);
    // Taking the grab and clearing it in one step ends the drag on both return paths.
    const Grab g = std::exchange(m_grab, Grab());
    if (released)
        *released = g;
    if (g.kind == GrabKind::Vertical || g.kind == GrabKind::Horizontal)
        return false;
    freeToUnits(g.area, areas[size_t(g.area - 1)].free[size_t(g.index)]);
    return true;
}

// ---------------------------------------------------------------------------

void InteractiveTrial::refreshCurves()
{
    // Slot 121 holds the number of samples and slot 118 the time offset; an offset that is not
    // finite counts as 0.
    samplesShown = vector.count(121, TrialRing::CurvePoints - 1);
    plot.timeOffset = std::isfinite(vector[118]) ? std::clamp(vector[118], -1e9, 1e9) : 0.0;
    // Each area gets the same trial, placed in its second curve because curves counts from 0.
    for (TrialArea &a : plot.areas)
        ring.copyTrial(samplesShown, a.curves[1].data());
}

bool InteractiveTrial::release(QPoint p)
{
    TrialPlot::Grab g;
    if (!plot.release(p, &g))
        return false;
    // The script reads the moved line from the vector.
    const TrialFreeLine &f = plot.areas[size_t(g.area - 1)].free[size_t(g.index)];
    // Finds slot t1 of the moved line as build does, with the index raised by 1 because lines
    // count from 1 there: index 0 gives base + 30, and the four values fill base + 30 to base +
    // 33.
    const int k = TrialPlot::base(g.area) + 25 + 5 * (g.index + 1);
    vector.at(k) = f.t1;
    vector.at(k + 1) = f.a1;
    vector.at(k + 2) = f.t2;
    vector.at(k + 3) = f.a2;
    return true;
}

} // namespace zorvo
