#pragma once
// What the workbench display window shows of one signal file and keeps in the
// information file beside it: the display's colours and grid, 30 signal slots
// (name, colour, visibility, limits, calibration), the cursors and the time
// selections. Plain data with the rules for reading and writing it.
#include "platform/bgr_color.h"

#include <QRect>
#include <QString>
#include <QVector>
#include <array>

namespace zorvo {

class IniFile;

struct SignalSlot {
    QString name;
    BgrColor color = 0;
    bool visible = true;
    double lower = 0;
    double upper = 200;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1; // calibration points: raw x gives value y
    bool autoscalePending = false;

    // value = gain * raw + offset through the two calibration points.
    double calibrationGain() const;
    double calibrationOffset() const;

    // Pixel row of a raw value on a plot `height` pixels high: the upper
    // limit at the top row, the lower limit at the bottom (equal limits
    // are moved one apart first).
    void computeScale(int height);
    double pixelGain = 0;
    double pixelOffset = 0;

    // A pending autoscale takes the smallest and largest raw value of the
    // plotted points as the new limits (calibrated) and is cleared.
    void applyAutoscale(const double *raw, int count, int stride);
};

class SignalDisplaySettings
{
public:
    static constexpr int SlotCount = 30;

    SignalDisplaySettings();

    // Reads the information file. On the first load of a window everything
    // is taken (bounds kept 30 pixels on a screen of `screen`); later loads
    // take only the overview channel, the names, the calibrations and the
    // time selections. `channels` is the file's channel count.
    void load(const IniFile &ini, int channels, bool firstLoad, const QRect &screen = QRect(0, 0, 1920, 1080));
    // Writes every key the window keeps, per channel for slots 0..channels-1.
    void save(IniFile &ini, int channels) const;

    // "x1,y1,x2,y2": missing or unreadable parts take 0, 0, 1, 1; x2 = x1 and
    // y2 = y1 are moved one up. Numbers use "."; a text of eight parts is read
    // as four numbers written with a decimal comma ("0,5,0,1,5,1,1,1").
    static void parseCalibration(const QString &text, SignalSlot &slot);
    static QString formatCalibration(const SignalSlot &slot);

    // Time selections: ascending frame numbers taken in pairs.
    void insertSelection(qint64 frame);
    bool removeSelectionNear(qint64 frame); // the first one less than 5 frames away

    QRect bounds{0, 0, 487, 406};
    int alpha = 255;
    int overviewChannel = 0;
    BgrColor background = clInfoBk;
    BgrColor gridColor = clSilver;
    int gridStyle = 2; // 0 solid, 2 dotted, 5 none
    int gridVertical = 10;
    int gridHorizontal = 10;
    int cursorX1 = -1, cursorX2 = -1, cursorY1 = -1, cursorY2 = -1;
    int overviewCursor1 = -1, overviewCursor2 = -1;
    std::array<SignalSlot, SlotCount> signalSlots;
    QVector<qint64> timeSelections;
};

// The slot colours before the information file says otherwise.
BgrColor defaultSlotColor(int slot);

} // namespace zorvo
