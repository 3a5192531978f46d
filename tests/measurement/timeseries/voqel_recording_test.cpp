// Recordings of the acquisition system: sibling names, the configuration and
// data header summaries, reduced channels holding their values, and the
// overview and window reads against the same numbers computed from the
// frames directly.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>
#include <gtest/gtest.h>

#include "measurement/acquisition/signal_recorder.h"
#include "measurement/timeseries/time_series_window.h"
#include "measurement/timeseries/voqel_recording.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

template<typename T> void appendVoqelValue(QByteArray &b, T v)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(v, raw);
    b.append(raw, sizeof(T));
}

// A data file: header of `version` with the reductions of channels 1..n
// (26 for versions 4 and 5, 64 for 6, none for 7), then the values.
QByteArray voqelDataFile(qint16 version, qint16 channels, double frequency, const std::vector<qint16> &reductions,
                    const std::vector<qint32> &values)
{
    QByteArray b("\x08JEB-poly", 9);
    appendVoqelValue<qint16>(b, version);
    appendVoqelValue<qint16>(b, 100);
    appendVoqelValue<qint16>(b, channels);
    appendVoqelValue<double>(b, frequency);
    const int stored = (version == 4 || version == 5) ? 26 : version == 6 ? 64 : 0;
    for (int c = 0; c < stored; ++c)
        appendVoqelValue<qint16>(b, c < int(reductions.size()) ? reductions[size_t(c)] : 0);
    for (qint32 v : values) {
        if (version >= 7)
            appendVoqelValue<qint32>(b, v);
        else
            appendVoqelValue<qint16>(b, qint16(v));
    }
    return b;
}

// Channel 1 stores every frame (value f), channel 2 every third frame
// (value 1000 + f): the stream of `frames` frames.
std::vector<qint32> heldStream(int frames)
{
    std::vector<qint32> v;
    for (int f = 0; f < frames; ++f) {
        v.push_back(f);
        if (f % 3 == 0)
            v.push_back(1000 + f);
    }
    return v;
}

// The value each channel holds in frame f.
qint32 held(int channel, int f)
{
    return channel == 1 ? f : 1000 + 3 * (f / 3);
}

const char *voqelTwoChannelConfig = "[AD-converter]\nAD-channel first=1\nAD-channel last=2\n"
                      "Prefered Sample Frequency (Hz)=1\nSample Frequency (Hz)=250\n"
                      "[Signal-1]\nname=ECG\nmeasurement units=mV\nAC=0.3\n[Signal-2]\nlower cal-value=0\n";

} // namespace

TEST(VoqelRecording, SiblingNames)
{
    struct C { const char *in; char letter; const char *out; } cases[] = {
        {"/r/run.c12", 'd', "/r/run.d12"}, {"/r/x.smr", 'd', "/r/x.dmr"}, {"/r/a.b.c1", 'r', "/r/a.b.r1"},
        {"/r/plain", 'g', "/r/plain.g"}};
    for (const C &c : cases)
        EXPECT_EQ(VoqelRecording::siblingName(c.in, c.letter), c.out);
}

TEST(VoqelRecording, ConfigurationAndHeaderSummaries)
{
    QTemporaryDir dir;
    const QString c = dir.path() + "/run.c1";
    // Without "Prefered Sample Frequency (Hz)" the summary says 100 Hz.
    testsupport::writeAll(c, "[AD-converter]\nAD-channel first=1\nAD-channel last=2\nSample Frequency (Hz)=250\n"
                             "[Signal-1]\nname=ECG\nmeasurement units=mV\nAC=0.3\n[Signal-2]\nlower cal-value=0\n");
    // Version 4, both shown channels at reduction 2: read at half the rate.
    testsupport::writeAll(dir.path() + "/run.d1", voqelDataFile(4, 2, 500.0, {2, 2, 5}, {1, 2, 3, 4}));
    VoqelRecording rec;
    QStringList files, markers;
    rec.load(c, files, markers);
    const QStringList expected = {"",
                                  "Configuration File (summary)",
                                  "==================================",
                                  "  channels = 1 .. 2",
                                  "  sample frequency = 100",
                                  "  S1 = ECG [mV]",
                                  "      AC 0.3 Hz,    Cal Low: -5 mV=-5 V    Cal High: 5 mV=5 V",
                                  "  S2 = S2 [Volt]",
                                  "      DC,    Cal Low: 0 Volt=-5 V    Cal High: 5 Volt=5 V",
                                  "",
                                  "DataFile Header",
                                  "==================================",
                                  "  file version = 4",
                                  "  sample array size = 100",
                                  "  number of channels = 2",
                                  "  sample frequency = 500",
                                  "  Sample Reduction (Actual) = ",
                                  "    /1/1/0/0/0/0/0/0",
                                  "  header size = 75",
                                  "",
                                  "G-file",
                                  "==================================",
                                  "  Not Available"};
    EXPECT_EQ(files.mid(0, expected.size()), expected);
    EXPECT_EQ(rec.sampleFrequency, 250.0);
    EXPECT_EQ(files.last(), "  lower cal-value=0");  // the complete configuration
    EXPECT_EQ(markers, (QStringList{"marker\tsamp\ttime[s]\ttext", QString(46, '=')}));
    EXPECT_EQ(rec.framesInFile(), 1);  // 8 bytes of two unreduced channels, less one

    // With the preferred frequency set, the configured one is taken.
    testsupport::writeAll(c, voqelTwoChannelConfig);
    QStringList lines;
    rec.readConfiguration(c, lines);
    EXPECT_EQ(lines[1], "  sample frequency = 250");
}

TEST(VoqelRecording, Version6StartsAtTheFirstRecordedChannel)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/run.d1";
    testsupport::writeAll(d, voqelDataFile(6, 1, 100.0, {0, 0, 1}, {7, 8}));
    VoqelRecording rec;
    QStringList lines;
    ASSERT_TRUE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(rec.firstChannel, 3);
    EXPECT_EQ(rec.headerSize, 151);

    // No recorded channel at all: said so, and no samples.
    testsupport::writeAll(d, voqelDataFile(6, 1, 100.0, {}, {7, 8}));
    lines.clear();
    EXPECT_FALSE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(lines.last(), "ERROR: no channel recorded");
    EXPECT_FALSE(rec.dataOpen);

    // A reduction that would make a few bytes stand for billions of frames.
    testsupport::writeAll(d, voqelDataFile(6, 1, 100.0, {20000}, {7, 8}));
    lines.clear();
    EXPECT_FALSE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(lines.last(), "ERROR: sample reduction 20000 of channel 1 not supported");
}

TEST(VoqelRecording, Version8IsRefused)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/run.d1";
    testsupport::writeAll(d, voqelDataFile(8, 2, 100.0, {}, {1, 2, 3, 4}));
    VoqelRecording rec;
    QStringList lines;
    EXPECT_FALSE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(lines, (QStringList{"  file version = 8", "ERROR: Datafile Version 8 not supported"}));
    EXPECT_FALSE(rec.dataOpen);
    rec.readOverview(100);
    EXPECT_EQ(rec.overviewFactor, 0);
}

// A recording of the acquisition window, opened in the viewer under either
// of the names the recording system uses, is refused with its kind and the
// window that reads it, not with the data file its name would lead to.
TEST(VoqelRecording, AnAcquisitionWindowRecordingSaysWhichWindowReadsIt)
{
    QTemporaryDir dir;
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    const QString recorded = dir.path() + "/output_data.c1";
    {
        SignalRecorder recorder(recorded);
        ASSERT_TRUE(recorder.setRecording(true, 0, 2, 200));
        const qint32 frame[2] = {5, 6};
        ASSERT_TRUE(recorder.appendFrame(frame, 2));
        ASSERT_TRUE(recorder.setRecording(false, 1, 2, 200));
    }
    ASSERT_TRUE(QFile::copy(recorded, dir.path() + "/output_data.d1"));
    for (const char *name : {"output_data.c1", "output_data.d1"}) {
        SCOPED_TRACE(name);
        const QString file = dir.path() + "/" + name;
        DialogService::clearMessages();
        TimeSeriesWindow w;
        w.openFile(file);
        EXPECT_FALSE(w.recording()->dataOpen);
        ASSERT_EQ(DialogService::messages().size(), 1);
        const QString said = DialogService::messages().first();
        EXPECT_EQ(said, VoqelRecording::acquisitionRecordingMessage(file));
        for (const char *part : {"\"Data Acquisition\" window", "version 8", "Revara DodoVedez"})
            EXPECT_TRUE(said.contains(part)) << part;
        EXPECT_TRUE(w.filesMemo->toPlainText().contains("recording of the \"Data Acquisition\" window"));
    }
    DialogService::resetTestHooks();
}

TEST(VoqelRecording, HeldValuesInOverviewAndWindow)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/run.d1";
    const int frames = 31;  // the last frame stores both channels, so every frame is complete
    testsupport::writeAll(d, voqelDataFile(6, 2, 100.0, {1, 3}, heldStream(frames)));
    VoqelRecording rec;
    QStringList lines;
    ASSERT_TRUE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(rec.countFrameSamples(4), 4 + 2);
    int counter = 0;
    EXPECT_EQ(rec.sampleFilePosition(2, 4, counter), 5);  // channel 2's value of frame 3
    EXPECT_EQ(counter, 3);

    rec.readOverview(10);
    const int factor = int(rec.framesInFile() / 10 + 1);
    EXPECT_EQ(rec.overviewFactor, factor);
    for (int ch = 1; ch <= 2; ++ch) {
        double sum = 0, squares = 0;
        for (int f = 0; f < frames; ++f) {
            sum += held(ch, f);
            squares += double(held(ch, f)) * held(ch, f);
        }
        const double mean = sum / frames;
        EXPECT_NEAR(rec.channelMean[size_t(ch)], mean, 1e-9);
        EXPECT_NEAR(rec.channelSD[size_t(ch)], std::sqrt(squares / frames - mean * mean), 1e-9);
        for (int p = 0; (p + 1) * factor <= frames; ++p) {
            qint32 lo = INT_MAX, hi = INT_MIN;
            double s = 0;
            for (int f = p * factor; f < (p + 1) * factor; ++f) {
                lo = std::min(lo, held(ch, f));
                hi = std::max(hi, held(ch, f));
                s += held(ch, f);
            }
            EXPECT_EQ(rec.overviewMin[size_t(ch)][size_t(p)], lo) << ch << " " << p;
            EXPECT_EQ(rec.overviewMax[size_t(ch)][size_t(p)], hi) << ch << " " << p;
            EXPECT_EQ(rec.overviewMean[size_t(ch)][size_t(p)], qint32(std::nearbyint(s / factor))) << ch << " " << p;
        }
    }

    // A window starting inside a held run shows the held value at once.
    const double position = 4.0 / double(rec.framesInFile());
    rec.readWindow(8, 1, position);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(rec.windowPoints[1][size_t(p)], held(1, 4 + p)) << p;
        EXPECT_EQ(rec.windowPoints[2][size_t(p)], held(2, 4 + p)) << p;
    }
    // Compression 2 averages (halves to even); past the end the tail value.
    rec.readWindow(20, 2, position);
    EXPECT_EQ(rec.windowPoints[1][0], qint32(std::nearbyint((4 + 5) / 2.0)));
    EXPECT_EQ(rec.windowPoints[2][0], 1003);
    EXPECT_EQ(rec.windowPoints[2][1], qint32(std::nearbyint((1006 + 1006) / 2.0)));
    EXPECT_EQ(rec.windowPoints[1][20], rec.windowPoints[1][19]);
}

TEST(VoqelRecording, Int32SamplesAndMarkers)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/run.d1";
    testsupport::writeAll(d, voqelDataFile(7, 1, 360.0, {}, {100000, -100000, 300001, 5}));
    VoqelRecording rec;
    QStringList lines;
    ASSERT_TRUE(rec.readPolygraphHeader(d, lines));
    EXPECT_EQ(rec.headerSize, 23);
    rec.readWindow(2, 2, 0.0);
    EXPECT_EQ(rec.windowPoints[1][0], 0);
    EXPECT_EQ(rec.windowPoints[1][1], 150003);

    // "x", record length 40: records of 4 + 1 + 41 bytes from byte 5.
    QByteArray m("x");
    appendVoqelValue<qint32>(m, 40);
    for (auto [sample, type, text] : {std::tuple{720, 0, "start"}, std::tuple{1080, 3, "end"}}) {
        appendVoqelValue<qint32>(m, sample);
        m.append(char(type));
        QByteArray t(41, '\0');
        t[0] = char(strlen(text));
        t.replace(1, int(strlen(text)), text);
        m.append(t);
    }
    const QString r = dir.path() + "/run.r1";
    testsupport::writeAll(r, m);
    QStringList markers, summary;
    rec.readMarkers(r, markers, summary);
    EXPECT_EQ(markers.mid(2), (QStringList{"     0\t720\t2\tstart", "     3\t1080\t3\tend"}));
    EXPECT_EQ(rec.markerRecordLength, 40);

    // A record length past the file is refused with a summary line.
    QByteArray bad("x");
    appendVoqelValue<qint32>(bad, -7);
    testsupport::writeAll(r, bad);
    summary.clear();
    rec.readMarkers(r, markers, summary);
    EXPECT_EQ(markers.size(), 2);
    ASSERT_EQ(summary.size(), 1);
}
