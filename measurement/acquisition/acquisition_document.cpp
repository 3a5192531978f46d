/*
 * Holds the settings of an acquisition window and moves them between memory and an INI file. The
 * constructor sets the start values, read() overwrites everything but the signal names, and
 * write() puts the values back under the same section and key names. load() ties a file name to
 * read() and leaves the document untouched when an existing file cannot be read. The keys are
 * plain strings repeated in read() and write(), so a change to one must be made in the other as
 * well.
 */
#include "measurement/acquisition/acquisition_document.h"

#include "platform/ini_file.h"

#include <QFileInfo>

namespace zorvo {

namespace {

// Shared by read() and write() so that both address the same sections.
const QString XAxis = QStringLiteral("X-axis");
const QString AcquisitionDisplaySection = QStringLiteral("Display");

} // namespace

// Sets what a document shows before any file is read. The names come from here alone, since read()
// does not touch them, while the colours serve as defaults for the first read().
AcquisitionDocument::AcquisitionDocument()
{
    static const char *const names[MaxSignals + 1] = {"All Signals", "FinaPres [mmHg]", "ECG [mV]",
                                                      "Valsalva [mmHg]", "Part [mmHg]", "Cuff", "Calc_1",
                                                      "Calc_2", "Calc_3", "Calc_4", ""};
    static const BgrColor colors[MaxSignals + 1] = {0,        0xFF0000, 0x00FF00, 0xF0CAA6, 0x0000FF, 0x008000,
                                                  0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0};
    // Index 0 is the entry for all signals and 1 to 10 are the single ones, so both tables need
    // MaxSignals + 1 entries in the same order.
    for (int n = 0; n <= MaxSignals; ++n) {
        signal[size_t(n)].name = QString::fromLatin1(names[n]);
        signal[size_t(n)].color = colors[n];
    }
    // These two delays last only until the first read(), which sets a signal without a "Delay" key
    // to 0.
    signal[6].delay = 100;
    signal[7].delay = 100;
}

// Works on a document in any state: apart from the colours and names, each value comes from the
// file or from a fixed default, so nothing of a document read earlier remains.
void AcquisitionDocument::read(const IniFile &ini)
{
    for (int n = 0; n <= MaxSignals; ++n) {
        SignalSettings &s = signal[size_t(n)];
        const QString sec = signalSection(n);
        // The present colour is the default, so a file without this key keeps the constructor's
        // colour, or that of an earlier read().
        s.color = ini.readInteger(sec, QStringLiteral("color"), s.color);
        s.acMode = ini.readBool(sec, QStringLiteral("AC_DC"), false);
        s.acTime = ini.readFloat(sec, QStringLiteral("AC_DC_time"), 1.0);
        s.calX1 = ini.readFloat(sec, QStringLiteral("kal_x1"), 0);
        s.calY1 = ini.readFloat(sec, QStringLiteral("kal_y1"), 0);
        // Without calibration keys the two points are raw 0 for 0 and raw 100000 for 100, the same
        // as the start values of SignalSettings.
        s.calX2 = ini.readFloat(sec, QStringLiteral("kal_x2"), 100000);
        s.calY2 = ini.readFloat(sec, QStringLiteral("kal_y2"), 100);
        s.maxDisplay = ini.readFloat(sec, QStringLiteral("Max_Display"), 100);
        s.minDisplay = ini.readFloat(sec, QStringLiteral("Min_Display"), 0);
        // Only the two defined bits are kept, so the mode is 0 to 3 whatever the file holds: a
        // stored 6 becomes 2 and -1 becomes 3.
        s.displayMode = ini.readInteger(sec, QStringLiteral("Visible"), 0) & 3;
        s.autoScale = ini.readBool(sec, QStringLiteral("AutoScale"), false);
        s.delay = ini.readInteger(sec, QStringLiteral("Delay"), 0);
    }
    sampleFrequency = ini.readInteger(XAxis, QStringLiteral("Sample Frequency"), 100);
    adcType = ini.readInteger(XAxis, QStringLiteral("ADC Type"), 1);
    display.background = ini.readInteger(AcquisitionDisplaySection, QStringLiteral("BackGround Color"), clInfoBk);
    display.gridColor = ini.readInteger(AcquisitionDisplaySection, QStringLiteral("Grid Color"), 8421504);
    display.gridStyle = ini.readInteger(AcquisitionDisplaySection, QStringLiteral("Grid Style"), 2);
    display.gridHide = ini.readBool(AcquisitionDisplaySection, QStringLiteral("Grid Hide"), false);
    // The key is spelled "Ver Devisions" here and in write(). Correcting it would make the value
    // in existing files go unread and fall back to 10.
    display.yDivisions = ini.readInteger(AcquisitionDisplaySection, QStringLiteral("Ver Devisions"), 10);
    display.xDivisions = ini.readInteger(AcquisitionDisplaySection, QStringLiteral("Hor Divisions"), 10);
    display.secondsPerDivision = ini.readFloat(AcquisitionDisplaySection, QStringLiteral("Time per Division"), 1.0);
}

// Each signal section is emptied before its keys are written, which drops keys this code does not
// know, and "Delay" with them. Only the IniFile object is changed here; saving it to disk is left
// to the caller.
void AcquisitionDocument::write(IniFile &ini) const
{
    for (int n = 0; n <= MaxSignals; ++n) {
        const SignalSettings &s = signal[size_t(n)];
        const QString sec = signalSection(n);
        // Emptied in place rather than erased, so that the sections keep
        // their places in the file and an unchanged document reads the same;
        // in one pass, however many keys a file brought.
        ini.deleteKeys(sec, [](const QString &) { return true; });
        ini.writeInteger(sec, QStringLiteral("color"), s.color);
        ini.writeBool(sec, QStringLiteral("AC_DC"), s.acMode);
        ini.writeFloat(sec, QStringLiteral("AC_DC_time"), s.acTime);
        ini.writeFloat(sec, QStringLiteral("kal_x1"), s.calX1);
        ini.writeFloat(sec, QStringLiteral("kal_y1"), s.calY1);
        ini.writeFloat(sec, QStringLiteral("kal_x2"), s.calX2);
        ini.writeFloat(sec, QStringLiteral("kal_y2"), s.calY2);
        ini.writeFloat(sec, QStringLiteral("Max_Display"), s.maxDisplay);
        ini.writeFloat(sec, QStringLiteral("Min_Display"), s.minDisplay);
        ini.writeInteger(sec, QStringLiteral("Visible"), s.displayMode);
        ini.writeBool(sec, QStringLiteral("AutoScale"), s.autoScale);
    }
    // Unlike the signal sections, these two are not emptied first, so other keys in them are not
    // removed here.
    ini.writeInteger(XAxis, QStringLiteral("Sample Frequency"), sampleFrequency);
    ini.writeInteger(XAxis, QStringLiteral("ADC Type"), adcType);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("BackGround Color"), display.background);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("Grid Color"), display.gridColor);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("Grid Style"), display.gridStyle);
    ini.writeBool(AcquisitionDisplaySection, QStringLiteral("Grid Hide"), display.gridHide);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("Ver Devisions"), display.yDivisions);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("Hor Divisions"), display.xDivisions);
    ini.writeFloat(AcquisitionDisplaySection, QStringLiteral("Time per Division"), display.secondsPerDivision);
    ini.writeInteger(AcquisitionDisplaySection, QStringLiteral("Hor Divisions"), display.xDivisions);
    ini.writeFloat(AcquisitionDisplaySection, QStringLiteral("Time per Division"), display.secondsPerDivision);
}

bool AcquisitionDocument::load(const QString &fileName, QString *error)
{
    IniFile ini(fileName);
    // A file that does not exist is not an error: the reload is skipped, read() still runs and the
    // result is true. Only an existing file that fails to load returns false, before read() has
    // changed anything.
    if (QFileInfo::exists(fileName) && !ini.reload()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    read(ini);
    return true;
}

} // namespace zorvo
