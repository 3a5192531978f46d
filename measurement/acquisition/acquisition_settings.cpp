/*
 * Works out where the acquisition program, its files and Octave are found, and how long to wait
 * for them. defaults() builds a full set from the platform's folders, and load() lays the settings
 * file over it. The file names depend on the data folder, so deriveFileNames() has to run after
 * the folder is final and before single names are read.
 */
#include "measurement/acquisition/acquisition_settings.h"

#include "platform/ini_file.h"
#include "platform/ini_range.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace zorvo {

AcquisitionSettings AcquisitionSettings::defaults()
{
    AcquisitionSettings s;
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Qt returns an empty path when it cannot determine the location.
    if (base.isEmpty())
        base = QDir::homePath();
    s.dataFolder = base + QStringLiteral("/data_to_test/");
    const QString appDir = QCoreApplication::applicationDirPath();
    s.program = (appDir.isEmpty() ? QString() : appDir + QLatin1Char('/')) + QStringLiteral("zorvo-acqsim");
    s.deriveFileNames();
    return s;
}

void AcquisitionSettings::deriveFileNames()
{
    debugFile = dataFolder + QStringLiteral("Debug.txt");
    polygraphFile = dataFolder + QStringLiteral("ipc_4.d1");
    recordingFile = dataFolder + QStringLiteral("output_data.c1");
}

AcquisitionSettings AcquisitionSettings::load(const IniFile &ini)
{
    AcquisitionSettings s = defaults();
    const QString section = sectionName();
    s.dataFolder = ini.readString(section, QStringLiteral("data folder"), s.dataFolder);
    if (!s.dataFolder.endsWith(QLatin1Char('/')))
        s.dataFolder += QLatin1Char('/');
    // The files in the data folder follow it unless they are set themselves.
    s.deriveFileNames();
    s.program = ini.readString(section, QStringLiteral("acquisition program"), s.program);
    s.debugFile = ini.readString(section, QStringLiteral("debug file"), s.debugFile);
    s.polygraphFile = ini.readString(section, QStringLiteral("polygraph file"), s.polygraphFile);
    s.recordingFile = ini.readString(section, QStringLiteral("recording file"), s.recordingFile);
    // The file holds seconds, so 10 becomes 10000 ms. With the upper limit of 3600 the product is
    // 3600000, well inside an int.
    s.answerTimeoutMs = readIntegerInRange(ini, section, QStringLiteral("answer timeout"), 10, 1, 3600) * 1000;
    s.octaveProgram = ini.readString(section, QStringLiteral("octave program"), s.octaveProgram);
    s.octaveTimeoutMs = readIntegerInRange(ini, section, QStringLiteral("octave timeout"), 10, 1, 3600) * 1000;
    return s;
}

} // namespace zorvo
