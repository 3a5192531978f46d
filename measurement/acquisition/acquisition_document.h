#pragma once
// The acquisition document (".adc"): an INI file with one section per signal
// ("Signal_0" .. "Signal_10"), the time axis ("X-axis") and the look of the
// signal image ("Display"). Signal 0 stands for "all signals". Plain data and
// its reading and writing; the window holds one and draws from it.
#include <QString>
#include <array>

#include "platform/bgr_color.h"

namespace zorvo {

class IniFile;

struct SignalSettings {
    QString name;              // "ECG [mV]": a name followed by its units in brackets
    BgrColor color = 0;          // trace, label and readout colour
    int displayMode = 0;       // bit 0: no name band or readout; bit 1: no trace
    bool acMode = false;       // AC coupling: the running mean is subtracted
    double acTime = 1.0;       // seconds; kept and saved
    double calX1 = 0, calY1 = 0, calX2 = 100000, calY2 = 100; // raw X maps to real Y
    double maxDisplay = 100, minDisplay = 0;                   // display limits, real units
    bool autoScale = false;
    int delay = 0;             // frames the trace is drawn behind the newest point

    bool hasTrace() const { return displayMode < 2; }
    bool hasBand() const { return displayMode == 0 || displayMode == 2; }
    bool operator==(const SignalSettings &) const = default;
};

struct DisplaySettings {
    BgrColor background = clInfoBk;
    BgrColor gridColor = 0x800080;
    int gridStyle = 2;         // 2 dotted, 0 solid
    bool gridHide = false;
    int yDivisions = 10;
    int xDivisions = 10;
    double secondsPerDivision = 1.0;
    bool operator==(const DisplaySettings &) const = default;
};

class AcquisitionDocument
{
public:
    static constexpr int MaxSignals = 10;
    static constexpr int CalcCount = 4;

    AcquisitionDocument(); // the window's start values

    std::array<SignalSettings, MaxSignals + 1> signal;
    DisplaySettings display;
    int sampleFrequency = 100;
    int adcType = 1;

    // Reads the sections; a missing key takes the default of the document
    // (a missing colour keeps the colour the signal has). Names are not
    // stored in the document.
    void read(const IniFile &ini);
    // Erases and writes every section in its key order ("Delay" is read,
    // never written; "Hor Divisions" and "Time per Division" appear twice as
    // the file always had them).
    void write(IniFile &ini) const;

    // Reads the file; false with `error` when it exists but cannot be read.
    bool load(const QString &fileName, QString *error = nullptr);

    static QString signalSection(int n) { return QStringLiteral("Signal_%1").arg(n); }
};

} // namespace zorvo
