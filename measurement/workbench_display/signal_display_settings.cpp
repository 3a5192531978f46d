/*
 * Keeps the settings of a signal display (window geometry, colours, grid, cursors, time selections
 * and per-channel slots) in an INI file, and turns raw samples into calibrated values and pixel
 * rows. A slot's two calibration points give a line, value = gain * raw + offset; its lower and
 * upper limits are in calibrated units. applyAutoscale() replaces these limits from data, so it
 * has to run before computeScale(), which derives the pixel factors from them. The pixel factors
 * are not stored, and must be computed again after a change of height, limits or calibration.
 */
#include "measurement/workbench_display/signal_display_settings.h"

#include "platform/ini_file.h"
#include "platform/ini_range.h"

#include <QStringList>
#include <limits>

namespace zorvo {

namespace {
const QString SignalDisplaySection = QStringLiteral("display");
const QString DisplaySignalsSection = QStringLiteral("signals");

// The index is zero-based and appended without padding: stem "signal_min_" and 3 give
// "signal_min_3".
QString key(const char *stem, int i)
{
    return QLatin1String(stem) + QString::number(i);
}

bool readNumber(const QString &text, double &value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}
} // namespace

// `slot` must not be negative, as it indexes the tables directly.
BgrColor defaultSlotColor(int slot)
{
    static const BgrColor first[] = {clBlue, clRed, clLime, clSkyBlue, clGreen};
    static const BgrColor repeat[] = {clBlue, clRed, clPurple, clBlack, clBlack};
    if (slot < 5)
        return first[slot];
    // From slot 5 on the second table repeats every five slots: slot 7 gives (7 - 5) % 5 = 2,
    // purple, and slot 10 starts again with blue.
    return repeat[(slot - 5) % 5];
}

// Equal x values count as a distance of 1, which avoids a division by zero; calibrationOffset()
// makes the same substitution, so both describe one line.
double SignalSlot::calibrationGain() const
{
    const double dx = x2 == x1 ? 1 : x2 - x1;
    return (y2 - y1) / dx;
}

// The calibrated value at raw 0. With the points (100, 0) and (300, 50) the gain is 0.25 and the
// offset (0 * 300 - 50 * 100) / 200 = -25, so raw 300 gives 75 - 25 = 50.
double SignalSlot::calibrationOffset() const
{
    const double ex2 = x2 == x1 ? x1 + 1 : x2;
    return (y1 * ex2 - y2 * x1) / (ex2 - x1);
}

// Not only a calculation: equal limits or equal calibration x values are changed in the slot
// itself, because the divisions below need a distance.
void SignalSlot::computeScale(int height)
{
    if (upper == lower)
        upper = lower + 1;
    if (x2 == x1)
        x2 = x1 + 1;
    const double g = calibrationGain(), o = calibrationOffset();
    // The gain is negative because pixel rows grow downwards: `upper` lands on row 0 and `lower`
    // on row `height`. With height 200, limits 0 to 100 and an identity calibration, the factors
    // are -2 and 200, so raw 25 is drawn at row 150.
    pixelGain = -double(height) / (upper - lower) * g;
    pixelOffset = double(height) / (upper - lower) * (upper - o);
}

// Works once per request. Without samples the request stays pending, so a later call with data can
// still serve it. `stride` is the distance between two samples of this channel in `raw`.
void SignalSlot::applyAutoscale(const double *raw, int count, int stride)
{
    if (!autoscalePending || count < 1)
        return;
    double lo = raw[0], hi = raw[0];
    for (int p = 1; p < count; ++p) {
        lo = qMin(lo, raw[qsizetype(p) * stride]);
        hi = qMax(hi, raw[qsizetype(p) * stride]);
    }
    const double g = calibrationGain(), o = calibrationOffset();
    // The calibration is linear, so converting the two raw extremes is enough. A negative gain
    // swaps them, hence the second qMin and qMax. A constant signal gives equal limits, which
    // computeScale() widens.
    lower = qMin(g * lo + o, g * hi + o);
    upper = qMax(g * lo + o, g * hi + o);
    autoscalePending = false;
}

SignalDisplaySettings::SignalDisplaySettings()
{
    for (int i = 0; i < SlotCount; ++i)
        signalSlots[size_t(i)].color = defaultSlotColor(i);
}

// Order is x1, y1, x2, y2. Numbers that are missing or unreadable keep the defaults 0, 0, 1, 1.
void SignalDisplaySettings::parseCalibration(const QString &text, SignalSlot &slot)
{
    double v[4] = {0, 0, 1, 1};
    const QStringList parts = text.split(QLatin1Char(','));
    // Eight parts mean four numbers written with a decimal comma: "0,5,1,0,2,5,3,0" is read as
    // 0.5, 1.0, 2.5 and 3.0.
    if (parts.size() == 8) {
        for (int i = 0; i < 4; ++i)
            readNumber(parts[2 * i] + QLatin1Char('.') + parts[2 * i + 1], v[i]);
    } else {
        for (int i = 0; i < 4 && i < parts.size(); ++i)
            readNumber(parts[i], v[i]);
    }
    slot.x1 = v[0];
    slot.y1 = v[1];
    // The points are kept apart in both directions, so the gain is finite and not zero: "5,2,5,2"
    // becomes (5, 2) and (6, 3).
    slot.x2 = v[2] == v[0] ? v[0] + 1 : v[2];
    slot.y2 = v[3] == v[1] ? v[1] + 1 : v[3];
}

QString SignalDisplaySettings::formatCalibration(const SignalSlot &slot)
{
    return QStringList{IniFile::formatFloat(slot.x1), IniFile::formatFloat(slot.y1), IniFile::formatFloat(slot.x2),
                       IniFile::formatFloat(slot.y2)}
        .join(QLatin1Char(','));
}

// Geometry, colours, grid, cursors, visibility and limits are taken only on the first load; a
// later load keeps their current values and refreshes the overview channel, names, calibrations
// and time selections.
void SignalDisplaySettings::load(const IniFile &ini, int channels, bool firstLoad, const QRect &screen)
{
    if (firstLoad) {
        QRect r(ini.readInteger(SignalDisplaySection, QStringLiteral("left"), bounds.left()),
                ini.readInteger(SignalDisplaySection, QStringLiteral("top"), bounds.top()),
                ini.readInteger(SignalDisplaySection, QStringLiteral("width"), bounds.width()),
                ini.readInteger(SignalDisplaySection, QStringLiteral("height"), bounds.height()));
        // At least 30 pixels stay on the screen.
        if (r.left() + r.width() < screen.left() + 30)
            r.moveLeft(screen.left() + 30 - r.width());
        // QRect::right() is left + width - 1, so the + 1 gives the edge just past the screen. The
        // moves keep the size.
        if (r.left() > screen.right() + 1 - 30)
            r.moveLeft(screen.right() + 1 - 30);
        if (r.top() + r.height() < screen.top() + 30)
            r.moveTop(screen.top() + 30 - r.height());
        if (r.top() > screen.bottom() + 1 - 30)
            r.moveTop(screen.bottom() + 1 - 30);
        bounds = r;
        alpha = readIntegerInRange(ini, SignalDisplaySection, QStringLiteral("alpha_blend"), 255, 0, 255);
        background = ini.readInteger(SignalDisplaySection, QStringLiteral("background_color"), clInfoBk);
        gridColor = ini.readInteger(SignalDisplaySection, QStringLiteral("grid_color"), clSilver);
        gridStyle = ini.readInteger(SignalDisplaySection, QStringLiteral("grid_style"), 2);
        gridVertical = ini.readInteger(SignalDisplaySection, QStringLiteral("grid_N_ver"), 10);
        gridHorizontal = ini.readInteger(SignalDisplaySection, QStringLiteral("grid_N_hor"), 10);
        cursorX1 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_cursor_x1"), -1);
        cursorX2 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_cursor_x2"), -1);
        cursorY1 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_cursor_y1"), -1);
        cursorY2 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_cursor_y2"), -1);
        overviewCursor1 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_tot_cursor_x1"), -1);
        overviewCursor2 = ini.readInteger(SignalDisplaySection, QStringLiteral("prev_tot_cursor_x2"), -1);
        for (int i = 0; i < qMin(channels, SlotCount); ++i) {
            SignalSlot &s = signalSlots[size_t(i)];
            s.color = ini.readInteger(DisplaySignalsSection, key("signal_color_", i), defaultSlotColor(i));
            s.visible = ini.readBool(DisplaySignalsSection, key("signal_visible_", i), true);
            // A missing limit is inherited from the slot before, which works because the slots are
            // read in ascending order; slot 0 falls back to 0 and 200.
            const double prevMin = i == 0 ? 0 : signalSlots[size_t(i - 1)].lower;
            const double prevMax = i == 0 ? 200 : signalSlots[size_t(i - 1)].upper;
            s.lower = ini.readFloat(DisplaySignalsSection, key("signal_min_", i), prevMin);
            s.upper = ini.readFloat(DisplaySignalsSection, key("signal_max_", i), prevMax);
        }
    }
    const int total = ini.readInteger(SignalDisplaySection, QStringLiteral("chan_total"), 0);
    overviewChannel = total >= 0 && total < channels ? total : 0;

    QString lastName;
    int n = 0;
    for (int i = 0; i < SlotCount; ++i) {
        SignalSlot &s = signalSlots[size_t(i)];
        const QString name = ini.readString(DisplaySignalsSection, key("signal_name_", i), i == 0 ? QStringLiteral("Signal") : QString());
        // An unnamed slot takes the last given name with a running number: "EMG", "", "" become
        // EMG, EMG[1], EMG[2]. The next given name restarts the count. save() does not write
        // names, so the generated ones stay out of the file.
        if (!name.isEmpty() || lastName.isEmpty()) {
            s.name = name.isEmpty() ? QStringLiteral("Signal") : name;
            lastName = s.name;
            n = 0;
        } else {
            s.name = lastName + QLatin1Char('[') + QString::number(++n) + QLatin1Char(']');
        }
        parseCalibration(ini.readString(DisplaySignalsSection, key("signal_calibration_", i), QStringLiteral("0,0,1,1")), s);
    }

    timeSelections.clear();
    const int count = readIntegerInRange(ini, SignalDisplaySection, QStringLiteral("Ntime_selection"), 0, 0, 100000);
    const QStringList items = ini.readString(SignalDisplaySection, QStringLiteral("time_selection"), QString()).split(QLatin1Char(','));
    // The stored count decides the length, not the list: the empty item after the last comma is
    // not read, and a missing or unreadable entry becomes the smallest 32-bit value.
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const qint64 v = i < items.size() ? items[i].trimmed().toLongLong(&ok) : 0;
        timeSelections.append(ok ? v : std::numeric_limits<qint32>::min());
    }
}

void SignalDisplaySettings::save(IniFile &ini, int channels) const
{
    ini.writeInteger(SignalDisplaySection, QStringLiteral("left"), bounds.left());
    ini.writeInteger(SignalDisplaySection, QStringLiteral("top"), bounds.top());
    ini.writeInteger(SignalDisplaySection, QStringLiteral("width"), bounds.width());
    ini.writeInteger(SignalDisplaySection, QStringLiteral("height"), bounds.height());
    ini.writeInteger(SignalDisplaySection, QStringLiteral("alpha_blend"), alpha);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("chan_total"), overviewChannel);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("background_color"), background);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("grid_N_ver"), gridVertical);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("grid_N_hor"), gridHorizontal);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("grid_style"), gridStyle);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("grid_color"), gridColor);
    // Slots beyond the channel count are not written, so their entries in `ini` stay untouched.
    for (int i = 0; i < qMin(channels, SlotCount); ++i) {
        const SignalSlot &s = signalSlots[size_t(i)];
        ini.writeInteger(DisplaySignalsSection, key("signal_color_", i), s.color);
        ini.writeBool(DisplaySignalsSection, key("signal_visible_", i), s.visible);
        ini.writeString(DisplaySignalsSection, key("signal_calibration_", i), formatCalibration(s));
        ini.writeFloat(DisplaySignalsSection, key("signal_min_", i), s.lower);
        ini.writeFloat(DisplaySignalsSection, key("signal_max_", i), s.upper);
    }
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_cursor_x1"), cursorX1);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_cursor_x2"), cursorX2);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_cursor_y1"), cursorY1);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_cursor_y2"), cursorY2);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_tot_cursor_x1"), overviewCursor1);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("prev_tot_cursor_x2"), overviewCursor2);
    ini.writeInteger(SignalDisplaySection, QStringLiteral("Ntime_selection"), int(timeSelections.size()));
    QString list;
    for (qint64 v : timeSelections)
        list += QString::number(v) + QLatin1Char(',');
    ini.writeString(SignalDisplaySection, QStringLiteral("time_selection"), list);
}

// Expects an ascending list and keeps it so; an equal frame goes behind those already there.
void SignalDisplaySettings::insertSelection(qint64 frame)
{
    qsizetype at = 0;
    while (at < timeSelections.size() && timeSelections[at] <= frame)
        ++at;
    timeSelections.insert(at, frame);
}

// Removes at most one entry, the first in list order that is at most 4 frames away; false means
// the list is unchanged.
bool SignalDisplaySettings::removeSelectionNear(qint64 frame)
{
    for (qsizetype i = 0; i < timeSelections.size(); ++i) {
        if (qAbs(timeSelections[i] - frame) < 5) {
            timeSelections.remove(i);
            return true;
        }
    }
    return false;
}

} // namespace zorvo
