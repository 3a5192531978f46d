// The acquisition document: defaults of a file without sections, the key
// order and spelling of a save as the window makes it, saves that change
// nothing, and a failed save that leaves the old document whole.
#include "measurement/acquisition/acquisition_document.h"
#include "platform/ini_file.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zorvo;
using acqtest::saveDocument;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so callers need
// another check that real content was read.
QByteArray readDocumentFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AcquisitionDocument, FileWithoutSectionsReadsAsTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.adc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and holds an entry, but in a section the document does not use, so each
    // value checked below has to come from the defaults.
    f.write("[Other]\nx=1\n");
    f.close();

    AcquisitionDocument doc;
    // Set before the load, because a missing colour key keeps the value the object already holds
    // instead of resetting it.
    doc.signal[3].color = 0x123456; // the colour the window already has stays
    ASSERT_TRUE(doc.load(path));
    for (int n = 0; n <= 10; ++n) {
        const SignalSettings &s = doc.signal[size_t(n)];
        EXPECT_EQ(s.minDisplay, 0) << n;
        EXPECT_EQ(s.maxDisplay, 100) << n;
        EXPECT_EQ(s.calX1, 0) << n;
        EXPECT_EQ(s.calY1, 0) << n;
        EXPECT_EQ(s.calX2, 100000) << n;
        EXPECT_EQ(s.calY2, 100) << n;
        EXPECT_FALSE(s.acMode) << n;
        EXPECT_EQ(s.acTime, 1.0) << n;
        EXPECT_EQ(s.displayMode, 0) << n;
        EXPECT_FALSE(s.autoScale) << n;
    }
    EXPECT_EQ(doc.signal[3].color, 0x123456);
    EXPECT_EQ(doc.sampleFrequency, 100);
    EXPECT_EQ(doc.adcType, 1);
    EXPECT_EQ(doc.display.gridColor, 8421504);
    EXPECT_EQ(doc.display.background, clInfoBk);
    EXPECT_EQ(doc.display.gridStyle, 2);
    EXPECT_EQ(doc.display.yDivisions, 10);
    EXPECT_EQ(doc.display.xDivisions, 10);
    EXPECT_EQ(doc.display.secondsPerDivision, 1.0);
}

TEST(AcquisitionDocument, SaveWritesEveryKeyInOrderAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.adc");
    AcquisitionDocument doc;
    // These values differ from the defaults (100, false, 10 divisions, 100 Hz), so reading them
    // back proves they went through the file. 12.5 is exact in binary, which allows the plain
    // equality check below.
    doc.signal[2].maxDisplay = 12.5;
    doc.signal[2].acMode = true;
    doc.signal[2].delay = 7;
    doc.display.yDivisions = 4;
    doc.sampleFrequency = 500;
    bool written = false;
    ASSERT_TRUE(saveDocument(doc, path, &written));
    EXPECT_TRUE(written);

    IniFile ini(path);
    // QStringList equality compares order as well as content, so a moved, renamed or extra key
    // fails for that signal.
    const QStringList signalKeys{"color", "AC_DC", "AC_DC_time", "kal_x1", "kal_y1", "kal_x2",
                                 "kal_y2", "Max_Display", "Min_Display", "Visible", "AutoScale"};
    for (int n = 0; n <= 10; ++n)
        EXPECT_EQ(ini.readSection(QStringLiteral("Signal_%1").arg(n)), signalKeys) << n;
    EXPECT_EQ(ini.readSection("X-axis"), (QStringList{"Sample Frequency", "ADC Type"}));
    EXPECT_EQ(ini.readSection("Display"), (QStringList{"BackGround Color", "Grid Color", "Grid Style", "Grid Hide",
                                                       "Ver Devisions", "Hor Divisions", "Time per Division"}));
    EXPECT_EQ(ini.readInteger("Display", "Ver Devisions", 0), 4);
    EXPECT_FALSE(readDocumentFile(path).contains("Delay")); // read, never written

    AcquisitionDocument back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.signal[2].maxDisplay, 12.5);
    EXPECT_TRUE(back.signal[2].acMode);
    EXPECT_EQ(back.sampleFrequency, 500);
    // Compares the whole display block at once: the changed yDivisions of 4 and the fields left at
    // their defaults. The delay of 7 is not compared, since it never reaches the file.
    EXPECT_EQ(back.display, doc.display);
}

TEST(AcquisitionDocument, UnchangedSaveWritesNothingAndDelayIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.adc");
    AcquisitionDocument doc;
    ASSERT_TRUE(saveDocument(doc, path));
    // A hand-written "Delay" is read; a save of unchanged settings leaves the
    // file as it is, "Delay" and all.
    IniFile ini(path);
    ini.writeInteger("Signal_4", "Delay", 42);
    // The key must be on disk before the bytes are captured and the second document loads.
    ASSERT_TRUE(ini.updateFile());
    const QByteArray before = readDocumentFile(path);

    AcquisitionDocument doc2;
    ASSERT_TRUE(doc2.load(path));
    EXPECT_EQ(doc2.signal[4].delay, 42);
    bool written = true;
    ASSERT_TRUE(saveDocument(doc2, path, &written));
    // Signal_4 carries a key the writer does not write: that is a change.
    EXPECT_TRUE(written);
    // The previous save already dropped the extra key, so the content now matches what the writer
    // produces. The helper counts this as success, with `written` false.
    ASSERT_TRUE(saveDocument(doc2, path, &written));
    EXPECT_FALSE(written);
    EXPECT_FALSE(readDocumentFile(path).contains("Delay"));
    EXPECT_NE(readDocumentFile(path), before);
}

TEST(AcquisitionDocument, FailedSaveLeavesTheDocumentWhole)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/run.adc";
    AcquisitionDocument doc;
    ASSERT_TRUE(saveDocument(doc, path));
    const QByteArray before = readDocumentFile(path);
    // The folder is locked, not the file: without write permission no new file can be created or
    // renamed in it. The execute bit stays, so the path can still be reached.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Without a change the save would have nothing to write and would count as success even here.
    doc.signal[1].maxDisplay = 5;
    QString error;
    EXPECT_FALSE(saveDocument(doc, path, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    // Write permission returns before the temporary directory is removed, since deleting the file
    // inside needs it. The checks above are EXPECT, so this line runs even when they fail.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readDocumentFile(path), before);
    // Rules out two failed reads comparing equal as empty arrays: the captured bytes reach the
    // last signal section.
    EXPECT_TRUE(before.contains("[Signal_10]"));
}
