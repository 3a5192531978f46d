// SMS recordings: conversion into SMT frames (checked against the frames
// numpy interleaves from the same data in tests/fixtures/timeseries/
// make_recordings.py), the questions of trial cutting and trigger marking,
// gaps and refused blocks in "SMS import errors", and the SMT file that
// only appears when a conversion is complete.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

#include "measurement/timeseries/sms_converter.h"
#include "measurement/timeseries/sms_import_errors_dialog.h"
#include "measurement/timeseries/sms_recording.h"
#include "measurement/timeseries/time_series_window.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

namespace {

template<typename T> void appendSmsValue(QByteArray &b, T v)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(v, raw);
    b.append(raw, sizeof(T));
}

// An SMS file written block by block.
struct Sms {
    QByteArray bytes;
    explicit Sms(const std::vector<std::pair<QByteArray, qint16>> &records)
    {
        bytes = "SMS";
        appendSmsValue<qint16>(bytes, qint16(records.size()));
        for (const auto &[name, level] : records) {
            QByteArray r = name.left(11);
            r.append(QByteArray(11 - r.size(), '\0'));
            bytes += r;
            appendSmsValue<qint16>(bytes, level);
        }
    }
    Sms &header(int channel, int kind, int count, double start)
    {
        appendSmsValue<qint16>(bytes, qint16(channel));
        appendSmsValue<qint16>(bytes, qint16(kind));
        appendSmsValue<qint16>(bytes, qint16(count));
        quint64 bits;
        std::memcpy(&bits, &start, 8);
        appendSmsValue<quint64>(bytes, bits);
        return *this;
    }
    Sms &wave(int channel, double start, const std::vector<qint16> &samples)
    {
        header(channel, 1, int(samples.size()), start);
        for (qint16 s : samples)
            appendSmsValue<qint16>(bytes, s);
        return *this;
    }
    Sms &events(int channel, int kind, double start, const std::vector<qint32> &times)
    {
        header(channel, kind, int(times.size()), start);
        for (qint32 t : times)
            appendSmsValue<qint32>(bytes, t);
        return *this;
    }
};

std::vector<qint16> ramp(int n, int from = 0)
{
    std::vector<qint16> v;
    for (int i = 0; i < n; ++i)
        v.push_back(qint16(from + i));
    return v;
}

std::vector<std::pair<QByteArray, qint16>> names(int n)
{
    std::vector<std::pair<QByteArray, qint16>> r;
    for (int i = 1; i <= n; ++i)
        r.push_back({"K" + QByteArray::number(i), 0});
    return r;
}

// The frames of an SMT file as rows of m values.
std::vector<std::vector<qint16>> smtFrames(const QString &path, int *channels = nullptr)
{
    const QByteArray b = testsupport::readAll(path);
    std::vector<std::vector<qint16>> frames;
    if (b.size() < 5 || !b.startsWith("SMT"))
        return frames;
    const int m = qFromLittleEndian<qint16>(b.constData() + 3);
    if (channels)
        *channels = m;
    for (qint64 at = 5 + 11 * m; at + 2 * m <= b.size(); at += 2 * m) {
        std::vector<qint16> f;
        for (int k = 0; k < m; ++k)
            f.push_back(qFromLittleEndian<qint16>(b.constData() + at + 2 * k));
        frames.push_back(f);
    }
    return frames;
}

std::vector<QString> questions()
{
    std::vector<QString> q;
    for (const ShownDialog &d : DialogService::shown())
        if (d.kind != ShownDialog::Message)
            q.push_back(d.text);
    return q;
}

class SmsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        SmsImportErrorsDialog::dialogRunner() = [this](QDialog *d) {
            shownErrors << static_cast<SmsImportErrorsDialog *>(d)->errorList->toPlainText();
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override
    {
        DialogService::resetTestHooks();
        SmsImportErrorsDialog::dialogRunner() = nullptr;
    }
    QString write(const QString &name, const Sms &sms)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(testsupport::writeAll(path, sms.bytes));
        return path;
    }
    QString smt(const QString &sms) { return SmsRecording::smtNameFor(sms); }
    QTemporaryDir dir;
    QStringList shownErrors;
};

} // namespace

TEST_F(SmsTest, EcgFramesEqualNumpysInterleaving)
{
    const QString sms = dir.path() + "/ecg.sms";
    ASSERT_TRUE(QFile::copy(testsupport::fixture("timeseries/ecg.sms"), sms));
    SmsRecording rec;
    QStringList files, markers;
    rec.load(sms, files, markers);
    ASSERT_TRUE(rec.dataOpen);
    EXPECT_TRUE(rec.converted);
    EXPECT_TRUE(rec.importErrors.isEmpty()) << rec.importErrors.join('\n').toStdString();
    const QByteArray out = testsupport::readAll(smt(sms));
    const QByteArray expected = testsupport::readAll(testsupport::fixture("timeseries/ecg_sms_expected.raw"));
    ASSERT_EQ(out.size(), 5 + 33 + expected.size());
    EXPECT_EQ(out.left(5), QByteArray("SMT\x03\x00", 5));
    EXPECT_EQ(out.mid(5, 11), QByteArray("ECG\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(out.mid(16, 11), QByteArray("Level\0\0\0\0\0\0", 11));
    EXPECT_TRUE(out.mid(38) == expected);
    EXPECT_TRUE(questions().empty());

    EXPECT_EQ(files, QStringList({"", "Configuration File (summary)", "==================================", "",
                                  "DataFile Header", "=================================="}));
    EXPECT_EQ(rec.sampleFrequency, 1000.0);
    EXPECT_EQ(rec.channelCount, 3);
    EXPECT_EQ(rec.smtFrameCount(), 5000);
    EXPECT_EQ(rec.channels[2].name, "Level");
    EXPECT_EQ(rec.channels[3].adLabel, "AD3");
    ASSERT_EQ(rec.tree.children.size(), 1u);
    EXPECT_EQ(rec.tree.children[0].text, "Meet Kanalen");
    ASSERT_EQ(rec.tree.children[0].children.size(), 3u);
    EXPECT_EQ(rec.tree.children[0].children[2].text, "Marker");

    rec.readOverview(1000);
    EXPECT_EQ(rec.overviewFactor, 6);
    EXPECT_EQ(rec.overviewMax[3][500 / 6], 10000);
    rec.readWindow(100, 2, 0.0);
    const qint16 *e = reinterpret_cast<const qint16 *>(expected.constData());
    EXPECT_EQ(rec.windowPoints[1][10], qint32(std::nearbyint((e[3 * 20] + e[3 * 21]) / 2.0)));
    EXPECT_EQ(rec.windowPoints[2][49], 1000);  // 98, 99 before the drop at 100
    EXPECT_EQ(rec.windowPoints[2][50], 0);

    // The second opening reads the SMT file and asks nothing.
    DialogService::clearMessages();
    SmsRecording again;
    files.clear();
    again.load(sms, files, markers);
    EXPECT_TRUE(again.dataOpen);
    EXPECT_FALSE(again.converted);
    EXPECT_TRUE(DialogService::shown().empty());
}

TEST_F(SmsTest, ConversionCases)
{
    struct Case {
        const char *name;
        Sms sms;
        QStringList wantErrors;
        std::vector<std::vector<qint16>> wantFrameValues;  // {frame, channel 1, channel 2, ...}
        qint64 wantFrames;
    };
    std::vector<qint32> noEvents;
    Sms late({{"A", 0}});
    late.wave(1, 0.0, ramp(10)).wave(1, 0.015, ramp(5, 10));
    Sms level({{"W", 0}, {"L", 1}});
    level.wave(1, 0.0, ramp(6)).events(2, 3, 0.0, {3});
    Sms levelLateBlock({{"W", 0}, {"L", 1}});
    levelLateBlock.wave(1, 0.0, ramp(6)).events(2, 3, 0.004, {5});
    Sms gapsInNames({{"A", 0}, {"B", 0}, {"", 0}, {"D", 0}});
    // Channel 2 has no blocks but a record: channel 4 takes record 3.
    gapsInNames.wave(1, 0.0, ramp(2)).wave(4, 0.0, ramp(2, 100));
    Sms ch41({{"A", 0}});
    ch41.wave(41, 0.0, ramp(3)).wave(1, 0.0, ramp(3));
    Sms pastEnd({{"A", 0}});
    pastEnd.wave(1, 0.0, ramp(3)).header(1, 1, 500, 0.003);
    Sms negative({{"A", 0}});
    negative.wave(1, 0.0, ramp(3)).header(1, 1, -2, 0.003);
    Sms tooLong({{"A", 0}, {"B", 0}});
    tooLong.wave(1, 0.0, ramp(3)).wave(2, 0.0, ramp(10002));
    Sms tooManyEvents({{"A", 0}, {"B", 0}});
    tooManyEvents.wave(1, 0.0, ramp(3)).events(2, 8, 0.0, std::vector<qint32>(5001, 1));
    Sms lateStart({{"A", 0}, {"B", 0}});
    lateStart.wave(1, 0.0, ramp(3)).wave(2, 4000.0, ramp(3));
    Sms markers({{"W", 0}, {"M", 0}});
    markers.wave(1, 0.001, ramp(5, 1)).events(2, 8, 0.0, {0, 2, 2});

    std::vector<Case> cases = {
        {"block 5 ms late", late, {"gap in chan=1  ,block=2"}, {{0, 0}, {1, 1}, {14, 14}}, 15},
        {"level starting high", level, {}, {{0, 0, 1000}, {1, 1, 1000}, {2, 2, 1000}, {3, 3, 0}, {4, 4, 0}}, 6},
        {"level before its block starts", levelLateBlock, {}, {{0, 0, 1000}, {1, 1, 1000}, {4, 4, 1000}, {5, 5, 0}}, 6},
        {"records matched past a channel without blocks", gapsInNames, {}, {{0, 0, 100}, {1, 1, 101}}, 2},
        {"channel 41", ch41, {"channel 41 (block 1) is outside 1..40: skipped"}, {{0, 0}, {2, 2}}, 3},
        {"block past the end", pastEnd, {"block 2 of channel 1 runs past the end of the file: ignored"},
         {{0, 0}}, 3},
        {"negative count", negative,
         {"block 2 at byte 38 has a negative count: the rest of the file is ignored"}, {{0, 0}}, 3},
        {"waveform block above 10001", tooLong,
         {"channel 2: block 2 holds 10002 values, more than 10001: channel skipped"}, {{0, 0}}, 3},
        {"event block above 5000", tooManyEvents,
         {"channel 2: block 2 holds 5001 values, more than 5000: channel skipped"}, {{0, 0}}, 3},
        {"waveform starting after an hour", lateStart, {"channel 2 starts at 4000000 ms: channel skipped"},
         {{0, 0}}, 3},
        // Markers: one per millisecond at most; the waveform starts at 1 ms.
        {"markers", markers, {}, {{0, 0, 10000}, {1, 1, 0}, {2, 2, 10000}, {3, 3, 10000}, {4, 4, 0}}, 6},
    };
    for (Case &c : cases) {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        const QString sms = write("case.sms", c.sms);
        QFile::remove(smt(sms));
        SmsConverter conv;
        ASSERT_EQ(conv.convert(sms, smt(sms)), SmsConverter::Converted) << c.name << conv.failure.toStdString();
        EXPECT_EQ(conv.errors, c.wantErrors) << c.name;
        EXPECT_EQ(conv.gapsFound(), c.wantErrors.join("").startsWith("gap")) << c.name;
        const auto frames = smtFrames(smt(sms));
        EXPECT_EQ(qint64(frames.size()), c.wantFrames) << c.name;
        for (const auto &want : c.wantFrameValues) {
            const qint64 at = want[0];
            ASSERT_LT(at, qint64(frames.size())) << c.name;
            const std::vector<qint16> got(frames[size_t(at)].begin(), frames[size_t(at)].end());
            EXPECT_EQ(std::vector<qint16>(want.begin() + 1, want.end()),
                      std::vector<qint16>(got.begin(), got.begin() + qint64(want.size()) - 1))
                << c.name << " frame " << at;
        }
    }
    // The late block: its samples follow the first block's without a hole.
    const QString sms = write("late.sms", late);
    SmsConverter conv;
    conv.convert(sms, smt(sms));
    const auto frames = smtFrames(smt(sms));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(frames[size_t(i)][0], i);
}

TEST_F(SmsTest, TriggerChannelQuestions)
{
    // Channel index 29 (channel 30) carries a 3 ms pulse above 1000.
    auto recording = [](int channels) {
        Sms s(names(channels));
        for (int c = 1; c <= channels; ++c) {
            std::vector<qint16> v = ramp(40, c * 100);
            if (c == 30)
                for (int i = 0; i < 40; ++i)
                    v[size_t(i)] = i >= 10 && i < 13 ? 2000 : 0;
            s.wave(c, 0.0, v);
        }
        return s;
    };
    // 29 channels: no question, continuous.
    {
        const QString sms = write("c29.sms", recording(29));
        SmsConverter conv;
        ASSERT_EQ(conv.convert(sms, smt(sms)), SmsConverter::Converted);
        EXPECT_TRUE(questions().empty());
        EXPECT_EQ(smtFrames(smt(sms)).size(), 40u);
    }
    // 30 channels, no triggering, marking wanted: the ".ini" gets the three
    // clock values of the pulse.
    {
        DialogService::clearMessages();
        const QString sms = write("c30.sms", recording(30));
        DialogService::queueAnswer(mrNo);
        DialogService::queueAnswer(mrYes);
        SmsConverter conv;
        ASSERT_EQ(conv.convert(sms, smt(sms)), SmsConverter::Converted);
        EXPECT_EQ(questions(), std::vector<QString>({"Triggering in kanaal 29 ?", "Handmatige Trigger Correctie gewenst ?"}));
        EXPECT_EQ(testsupport::readAll(dir.path() + "/c30.ini"), QByteArray("10\n11\n12\n"));
        EXPECT_EQ(smtFrames(smt(sms)).size(), 40u);

        // The next conversion finds the trigger file and, told to use it,
        // cuts trials at its times: 2 frames before (with the trigger
        // frame), 12 after, the last ten of them marked on channels 1..28.
        DialogService::clearMessages();
        DialogService::queueAnswer(mrYes);
        DialogService::queueInput("2");
        DialogService::queueInput("12");
        SmsConverter trials;
        ASSERT_EQ(trials.convert(sms, smt(sms)), SmsConverter::Converted);
        EXPECT_EQ(questions(), std::vector<QString>({"Handmatige Trigger Correctie gevonden\nDeze toepassen ?",
                                                     "Samples before trigger = ", "Samples after trigger = "}));
        const auto frames = smtFrames(smt(sms));
        // Trigger at 10: frames 9..10 and 11..22; the trigger at 11 and 12
        // fell inside the after-part, so the next trial needs a later time.
        ASSERT_EQ(frames.size(), 14u);
        EXPECT_EQ(frames[0][0], 100 + 9);
        EXPECT_EQ(frames[1][0], 100 + 10);
        EXPECT_EQ(frames[2][0], 100 + 11);
        EXPECT_EQ(frames[3][0], 100 + 12);
        for (size_t i = 4; i < 14; ++i) {
            EXPECT_EQ(frames[i][0], -10000) << i;
            EXPECT_EQ(frames[i][27], -10000) << i;
            EXPECT_EQ(frames[i][28], 2900 + 11 + int(i) - 2) << i;  // channel 29 keeps its samples
        }
    }
    // 30 channels, triggering on channel index 29: one trial at the pulse's
    // first frame with the default parts cut to the data.
    {
        DialogService::clearMessages();
        const QString sms = write("t30.sms", recording(30));
        DialogService::queueAnswer(mrYes);
        DialogService::queueInput("3");
        DialogService::queueInput("not a number");  // 1100, cut at the end of the data
        SmsConverter conv;
        ASSERT_EQ(conv.convert(sms, smt(sms)), SmsConverter::Converted);
        EXPECT_EQ(questions(), std::vector<QString>({"Triggering in kanaal 29 ?", "Samples before trigger = ",
                                                     "Samples after trigger = "}));
        const auto frames = smtFrames(smt(sms));
        ASSERT_EQ(frames.size(), 3u + 29u);  // 3 before, the 29 frames left after the trigger
        EXPECT_EQ(frames[2][29], 2000);
        EXPECT_EQ(frames[2][0], 100 + 10);
        EXPECT_EQ(frames[31][0], -10000);
        EXPECT_EQ(frames[21][0], 100 + 29);
    }
}

TEST_F(SmsTest, NoWaveformAndIncompleteSmt)
{
    Sms events({{"L", 1}});
    events.events(1, 3, 0.0, {5});
    const QString sms = write("events.sms", events);
    SmsRecording rec;
    QStringList files, markers;
    rec.load(sms, files, markers);
    EXPECT_FALSE(rec.dataOpen);
    EXPECT_EQ(DialogService::messages(),
              QStringList({"Deze opname bevat geen analoge kanalen, programma wordt afgebroken"}));
    EXPECT_FALSE(QFileInfo::exists(smt(sms)));

    // An SMT file cut inside a frame (a conversion that died) is not
    // trusted: the user is asked and the recording converted again.
    Sms wave({{"A", 0}, {"B", 0}});
    wave.wave(1, 0.0, ramp(50)).wave(2, 0.0, ramp(50));
    const QString w = write("wave.sms", wave);
    QFile::remove(smt(w));
    QByteArray cut("SMT\x02\x00", 5);
    cut += QByteArray(22, 'x') + QByteArray(7, '\0');
    ASSERT_TRUE(testsupport::writeAll(smt(w), cut));
    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    SmsRecording again;
    again.load(w, files, markers);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_TRUE(questions()[0].startsWith("The SMT file of this recording is incomplete"));
    EXPECT_TRUE(again.converted);
    EXPECT_EQ(again.smtFrameCount(), 50);
}

TEST_F(SmsTest, NoSmtUntilTheConversionIsComplete)
{
    // More frames than one ring (72000 for one channel) so the ring is
    // written before the conversion ends.
    Sms big({{"A", 0}});
    for (int b = 0; b < 8; ++b)
        big.wave(1, b * 10.0, ramp(10000));
    const QString sms = write("big.sms", big);
    bool sawWrite = false, smtDuring = true;
    SmsConverter conv;
    conv.progress = [&](const QString &, const QString &phase) {
        if (phase == "Writing Block 1") {
            sawWrite = true;
            smtDuring = QFileInfo::exists(smt(sms));
        }
    };
    ASSERT_EQ(conv.convert(sms, smt(sms)), SmsConverter::Converted);
    EXPECT_TRUE(sawWrite);
    EXPECT_FALSE(smtDuring);
    EXPECT_EQ(smtFrames(smt(sms)).size(), 80000u);
}

TEST_F(SmsTest, WindowShowsImportErrorsTreeAndMarkers)
{
    Sms late({{"Wave", 0}, {"", 0}});
    late.wave(1, 0.0, ramp(400)).wave(1, 0.405, ramp(400, 400)).wave(2, 0.0, ramp(800));
    const QString sms = write("gaps.sms", late);
    ASSERT_TRUE(testsupport::writeAll(dir.path() + "/gaps.smsM", "Markers\n\n0\t100\n1\t500\n"));
    auto w = std::make_unique<TimeSeriesWindow>();
    w->resize(860, 500);
    w->pages->setCurrentWidget(w->graphSplitter);
    w->show();
    QApplication::processEvents();
    w->openFile(sms);
    ASSERT_TRUE(w->recording()->dataOpen);
    EXPECT_EQ(shownErrors, QStringList({"gap in chan=1  ,block=2"}));
    EXPECT_EQ(w->frequencyLabel->text(), "Fsamp=1000");
    QTreeWidgetItem *measured = w->tree->topLevelItem(0)->child(0);
    EXPECT_EQ(measured->text(0), "Meet Kanalen");
    ASSERT_EQ(measured->childCount(), 2);
    EXPECT_EQ(measured->child(0)->text(0), "Wave");
    EXPECT_EQ(measured->child(1)->text(0), "Chan 2");
    EXPECT_TRUE(w->markerMemo->toPlainText().contains("1\t500"));
    EXPECT_FALSE(w->signalImage->picture.isNull());

    // Opened again: no conversion, no errors window.
    shownErrors.clear();
    w->openFile(sms);
    EXPECT_TRUE(shownErrors.isEmpty());
    w->close();

    SmsImportErrorsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "SMS import errors");
    EXPECT_EQ(dialog.closeButton->text(), "Close");
}

TEST_F(SmsTest, BlocksThatPromiseFewFramesCannotGrowTheSmtFile)
{
    // A waveform channel with an event block among its samples whose time
    // lies 24 days ahead: read as it stands, the channel never ends and the
    // conversion writes frames until the clock runs out (4 GiB for one
    // channel). It stops at the frames the blocks hold, with an error.
    Sms damaged({{"A", 0}});
    damaged.wave(1, 0.0, ramp(4)).events(1, 3, 0.004, {2000000000}).wave(1, 0.005, ramp(4));
    const QString sms = write("damaged.sms", damaged);
    ASSERT_LT(damaged.bytes.size(), 200);
    SmsConverter conv;
    // Old code ran on for hours: stop it from the progress report once the
    // bound is clearly passed.
    const qint64 bound = 72000;
    conv.progress = [&](const QString &, const QString &) {
        if (conv.framesWritten() > bound)
            throw std::runtime_error("the conversion wrote past its bound");
    };
    SmsConverter::Outcome outcome = SmsConverter::Converted;
    ASSERT_NO_THROW(outcome = conv.convert(sms, smt(sms)));
    EXPECT_EQ(outcome, SmsConverter::Failed);
    EXPECT_LE(conv.framesWritten(), 9);
    EXPECT_FALSE(conv.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(smt(sms)));

    // Opened as a recording: the errors go to the import errors, no data.
    SmsRecording rec;
    QStringList files, markers;
    rec.load(sms, files, markers);
    EXPECT_FALSE(rec.dataOpen);
    EXPECT_FALSE(rec.importErrors.isEmpty());
    EXPECT_TRUE(files.join('\n').contains("ERROR: the recording runs past"));
}

TEST_F(SmsTest, FirstSamplesFarAheadOfWhatTheRecordingHolds)
{
    // The frames before the first waveform channel's first block are
    // written as frames of nothing: the recording's own samples bound them
    // (a second at least). Past that the file is damaged and nothing is
    // written.
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 wantFrames;  // -1: refused
    };
    // A fuzzed 80-byte recording: channel 1 opens with an event block whose
    // time lies 24 days ahead, then holds 4 samples; channel 40 holds 4.
    const QByteArray fuzzed = QByteArray::fromBase64(
        "U01TAQAAAEEAAAABAAAAAAAAKAABAAQAAAAAAAAAAAAAAAEAAgADAAEAAwABAAAAAAAAAABQAJQwdwEAAQAEAHsUrkfhenQ/AAAB"
        "AAIAAwA=");
    Sms eventAhead({{"A", 0}, {"B", 0}});
    eventAhead.events(1, 3, 100.0, {1}).wave(1, 100.0, ramp(4)).wave(2, 0.0, ramp(10));
    Sms halfSecond({{"A", 0}});
    halfSecond.wave(1, 0.5, ramp(10));
    Sms coveredByLongerChannel({{"A", 0}, {"B", 0}});
    coveredByLongerChannel.wave(1, 5.0, ramp(3)).wave(2, 0.0, ramp(6000));
    Sms pastLongerChannel({{"A", 0}, {"B", 0}});
    pastLongerChannel.wave(1, 5.0, ramp(3)).wave(2, 0.0, ramp(3000));
    const std::vector<Case> cases = {
        {"fuzzed", fuzzed, -1},
        {"event block 100 s ahead", eventAhead.bytes, -1},
        {"half a second", halfSecond.bytes, 510},
        {"5 s within a longer channel", coveredByLongerChannel.bytes, 5003},
        {"5 s past a 3 s channel", pastLongerChannel.bytes, -1},
    };
    for (const Case &c : cases) {
        const QString sms = dir.path() + "/ahead.sms";
        ASSERT_TRUE(testsupport::writeAll(sms, c.bytes));
        QFile::remove(smt(sms));
        SmsConverter conv;
        // Old code wrote for minutes: stop it once it is clearly past.
        conv.progress = [&](const QString &, const QString &) {
            if (conv.framesWritten() > 72000)
                throw std::runtime_error("the conversion wrote past its bound");
        };
        SmsConverter::Outcome outcome = SmsConverter::Converted;
        ASSERT_NO_THROW(outcome = conv.convert(sms, smt(sms))) << c.name;
        if (c.wantFrames < 0) {
            EXPECT_EQ(outcome, SmsConverter::Failed) << c.name;
            EXPECT_EQ(conv.framesWritten(), 0) << c.name;
            EXPECT_TRUE(conv.failure.contains("the recording accounts for")) << c.name << conv.failure.toStdString();
            EXPECT_TRUE(conv.errors.contains(conv.failure)) << c.name;
            EXPECT_FALSE(QFileInfo::exists(smt(sms))) << c.name;
        } else {
            EXPECT_EQ(outcome, SmsConverter::Converted) << c.name << conv.failure.toStdString();
            EXPECT_EQ(qint64(smtFrames(smt(sms)).size()), c.wantFrames) << c.name;
        }
    }

    // Opened as a recording: the reason goes to the import errors, no data.
    const QString sms = dir.path() + "/fuzzed.sms";
    ASSERT_TRUE(testsupport::writeAll(sms, fuzzed));
    SmsRecording rec;
    QStringList files, markers;
    rec.load(sms, files, markers);
    EXPECT_FALSE(rec.dataOpen);
    ASSERT_FALSE(rec.importErrors.isEmpty());
    EXPECT_TRUE(rec.importErrors.last().startsWith("channel 1 starts at 2147483647 ms"));
    EXPECT_TRUE(files.join('\n').contains("ERROR: channel 1 starts at 2147483647 ms"));
    EXPECT_FALSE(QFileInfo::exists(smt(sms)));
}

TEST_F(SmsTest, WhatCannotBeWrittenKeepsTheOldFileAndSaysWhy)
{
    // A 30-channel recording whose channel 30 carries a pulse, so that the
    // marks of a wanted trigger correction are written beside it.
    Sms s(names(30));
    for (int c = 1; c <= 30; ++c) {
        std::vector<qint16> v = ramp(20, c * 100);
        if (c == 30)
            for (int i = 0; i < 20; ++i)
                v[size_t(i)] = i == 5 ? 2000 : 0;
        s.wave(c, 0.0, v);
    }
    const QString sms = write("f30.sms", s);
    const QString marks = dir.path() + "/f30.ini";
    struct Target {
        const char *name;
        QString path;
        bool converted;  // the marks are extra: the SMT file is still made
    };
    for (const Target &target : {Target{"SMT file", smt(sms), false}, Target{"trigger marks", marks, true}}) {
        for (const NamedWriteFault &fault : kWriteFaults) {
            SCOPED_TRACE(std::string(target.name) + ", " + fault.name);
            QFile::remove(marks);
            ASSERT_TRUE(testsupport::writeAll(smt(sms), "an earlier conversion"));
            const QByteArray before = bytesOrMissing(target.path);
            DialogService::resetTestHooks(); // answers a refused start left unasked go
            DialogService::setTestMode(true);
            DialogService::queueAnswer(mrNo);  // no triggering
            DialogService::queueAnswer(mrYes); // marks wanted
            SmsConverter conv;
            SmsConverter::Outcome outcome;
            {
                ScopedWriteFault injected(target.path, fault.fault);
                outcome = conv.convert(sms, smt(sms));
            }
            EXPECT_EQ(outcome, target.converted ? SmsConverter::Converted : SmsConverter::Failed);
            EXPECT_EQ(bytesOrMissing(target.path), before);
            const QString said = target.converted ? conv.errors.join('\n') : conv.failure;
            EXPECT_TRUE(said.contains(QString::fromLatin1(fault.reason))) << said.toStdString();
            if (target.converted)
                EXPECT_TRUE(said.contains(marks)) << said.toStdString();
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
        }
    }
}
