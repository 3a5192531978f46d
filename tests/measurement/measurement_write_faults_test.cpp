// The measurement side's own files on a full disk, a read-only file system,
// a refused permission, a write cut short or a failed sync: each writer keeps
// the file that was there, leaves no temporary file behind and says which
// file failed and why. A recording appended while it runs reports the first
// write that fails.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

#include "measurement/acquisition/acquisition_client.h"
#include "measurement/acquisition/acquisition_settings.h"
#include "measurement/acquisition/signal_recorder.h"
#include "measurement/nodes/node_tree_model.h"
#include "platform/dialog_service.h"
#include "platform/write_failure_log.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

using namespace zorvo;

namespace {

struct MeasurementWriter {
    const char *name;
    // Puts the file the writer replaces in place (or leaves it missing) and
    // gives its path.
    std::function<QString(const QString &folder)> prepare;
    // Runs the writer; false with the error it reports.
    std::function<bool(const QString &folder, QString *error)> write;
};

void measurementSettingsTree(NodeTreeModel &m)
{
    m.addNode(nullptr, "Settings", clNone, 97);
}

const MeasurementWriter kMeasurementWriters[] = {
    {"recording header",
     [](const QString &folder) {
         const QString path = folder + "/recording.dat";
         testsupport::writeAll(path, "an earlier recording");
         return path;
     },
     [](const QString &folder, QString *error) {
         DialogService::queueAnswer(mrYes); // "Overwrite ?"
         SignalRecorder recorder(folder + "/recording.dat");
         const bool ok = recorder.setRecording(true, 0, 2, 100);
         *error = recorder.errorString();
         return ok;
     }},
    {"acquisition kill file",
     [](const QString &folder) {
         QDir().mkpath(folder + "/adc");
         return HandshakeFiles::inFolder(folder + "/adc/").kill;
     },
     [](const QString &folder, QString *error) {
         AcquisitionSettings settings;
         settings.dataFolder = folder + "/adc/";
         AcquisitionClient client(settings);
         const bool ok = client.kill();
         *error = client.errorString();
         return ok;
     }},
    {"node templates",
     [](const QString &folder) {
         const QString path = folder + "/adc_templates.txt";
         testsupport::writeAll(path, "==Preset\r\ngain 3\r\n");
         return path;
     },
     [](const QString &folder, QString *error) {
         NodeTreeModel m;
         m.loadTree(folder + "/x_tree.bin", folder + "/adc_templates.txt", measurementSettingsTree);
         return m.saveTree(folder + "/x_tree.bin", folder + "/adc_templates.txt", error);
     }},
};

class MeasurementWriteFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override
    {
        WriteFaults::clear();
        DialogService::resetTestHooks();
    }
};

} // namespace

TEST_F(MeasurementWriteFaults, EveryWriterKeepsTheOldFileAndSaysWhichAndWhy)
{
    for (const MeasurementWriter &writer : kMeasurementWriters) {
        for (const NamedWriteFault &fault : kWriteFaults) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fault.name);
            QTemporaryDir dir;
            const QString path = writer.prepare(dir.path());
            const QByteArray before = bytesOrMissing(path);
            QString error;
            {
                ScopedWriteFault injected(path, fault.fault);
                EXPECT_FALSE(writer.write(dir.path(), &error));
            }
            EXPECT_EQ(bytesOrMissing(path), before);
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromLatin1(fault.reason))) << error.toStdString();
            EXPECT_TRUE(leftoverTemporaries(QFileInfo(path).absolutePath()).isEmpty());
            // The same write goes through once the fault is gone.
            error.clear();
            EXPECT_TRUE(writer.write(dir.path(), &error)) << error.toStdString();
            EXPECT_NE(bytesOrMissing(path), before);
        }
    }
}

TEST_F(MeasurementWriteFaults, ARecordingThatCannotGrowReportsItsFirstFailedWrite)
{
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        GTEST_SKIP() << "needs /dev/full";
    QTemporaryDir dir;
    const QString path = dir.filePath("recording.dat");
    WriteFailureLog::take();
    {
        SignalRecorder recorder(path);
        ASSERT_TRUE(recorder.setRecording(true, 0, 2, 100));
        // The disk fills while the recording runs: the file's name now leads
        // to a device where every write fails for want of space.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
        const qint32 frame[2] = {1, 2};
        ASSERT_TRUE(recorder.appendFrame(frame, 2));
        EXPECT_FALSE(recorder.flush());
        EXPECT_EQ(recorder.errorString(),
                  QStringLiteral("The recording file %1 could not be written: No space left on device").arg(path));
        EXPECT_EQ(recorder.bufferedValues(), 2);
    }
    // The values left when the recorder went could not be written either:
    // noted for the main window to tell.
    const QList<WriteFailure> noted = WriteFailureLog::take();
    ASSERT_EQ(noted.size(), 1);
    EXPECT_EQ(noted[0].fileName, path);
    EXPECT_EQ(noted[0].reason, "No space left on device");
}

// Each write of a running recording is checked: one that fails leaves the
// file at its last whole frame, keeps the values for the next write, and its
// reason is to be told once; once the disk takes them again nothing is lost.
TEST_F(MeasurementWriteFaults, ARecordingWriteThatFailsKeepsWholeFramesAndIsToldOnce)
{
    for (const NamedWriteFault &fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("recording.dat");
        SignalRecorder recorder(path);
        ASSERT_TRUE(recorder.setRecording(true, 0, 2, 100));
        const qint32 first[2] = {1, 2}, second[2] = {3, 4};
        ASSERT_TRUE(recorder.appendFrame(first, 2));
        ASSERT_TRUE(recorder.flush());
        const QByteArray before = bytesOrMissing(path);
        ASSERT_EQ(before.size(), 19 + 8);
        ASSERT_TRUE(recorder.appendFrame(second, 2));
        {
            ScopedWriteFault injected(path, fault.fault);
            EXPECT_FALSE(recorder.flush());
            EXPECT_EQ(bytesOrMissing(path), before);
            EXPECT_EQ(recorder.bufferedValues(), 2);
            const QString told = recorder.failureToTell();
            EXPECT_TRUE(told.contains(path)) << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromLatin1(fault.reason))) << told.toStdString();
            // The same failure again (the next second's write, the stop) is not told again.
            EXPECT_FALSE(recorder.setRecording(false, 10, 2, 100));
            EXPECT_FALSE(recorder.isRecording());
            EXPECT_EQ(recorder.failureToTell(), QString());
            EXPECT_EQ(bytesOrMissing(path), before);
        }
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
        EXPECT_TRUE(recorder.flush());
        const QByteArray after = bytesOrMissing(path);
        ASSERT_EQ(after.size(), 19 + 16);
        EXPECT_EQ(qFromLittleEndian<qint32>(after.constData() + 19 + 8), 3);
        EXPECT_EQ(qFromLittleEndian<qint32>(after.constData() + 19 + 12), 4);
    }
}

TEST_F(MeasurementWriteFaults, TheStandInProgramSaysOnceWhyItsDataCannotBeWritten)
{
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        GTEST_SKIP() << "needs /dev/full";
    QTemporaryDir dir;
    const AcquisitionSettings settings = acqtest::settingsIn(dir);
    AcquisitionClient names(settings); // the file names and the start line
    names.adcType = AdcTimer;
    names.channelCount = 2;
    names.sampleFrequency = 100;
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), names.files().data1));

    QProcess program;
    program.start(settings.program, {settings.dataFolder, QStringLiteral("--step")});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(testsupport::writeAll(names.files().start, names.startLine() + "\r\n"));
    ASSERT_TRUE(acqtest::step(&program, 100));
    ASSERT_TRUE(acqtest::step(&program, 100));
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    const QString line = QStringLiteral("cannot write %1: No space left on device").arg(names.files().data1);
    EXPECT_EQ(said.count(line), 1) << said.toStdString();
}
