// CFS files checked against a second, independent CFS implementation:
// stfio (Debian python3-stfio). stfio writes a recording of the scipy ECG,
// our reader must list and draw it with the values and interval stfio reads
// back; and stfio reading our hand-made fixtures must agree with our reader
// on the channels, every sample and the interval.
//
// stfio's own conventions, which the comparison undoes: its writer stores
// every channel as real-4 elements interleaved in one block, whatever the
// values; its reader gives values in physical units (element × y scale +
// y offset) converted to the base unit of the prefix family (µV to mV, nA
// to pA), and the interval always in milliseconds.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "measurement/timeseries/cfs_recording.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
// Exit codes of the scripts below for a missing module.
constexpr int kNoStfio = 77;
constexpr int kNoScipy = 78;

const char *kReadScript = R"(
import sys
try:
    import numpy as np
    import stfio
except ImportError:
    sys.exit(77)
rec = stfio.read(sys.argv[1], 'cfs')
print('dt', repr(float(rec.dt)), rec.xunits)
for ch in rec:
    values = np.asarray(ch[0], dtype=float)
    print('channel', len(values), ch.yunits or '-', ch.name)
    print(' '.join(repr(float(v)) for v in values))
)";

// The recording the test asks stfio to write: two channels of the ECG as
// 16-bit integers (microvolts, and inverted) and the ECG as reals in
// millivolts, 360 samples per second.
const char *kWriteScript = R"(
import sys, warnings
try:
    import numpy as np
    import stfio
except ImportError:
    sys.exit(77)
try:
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        from scipy.misc import electrocardiogram
except ImportError:
    sys.exit(78)
ecg = electrocardiogram()[:3000]
micro = np.round(ecg * 1000).astype(np.int16)
channels = []
for name, units, values in (('ECG', 'uV', micro), ('ECG inverted', 'uV', -micro),
                            ('ECG real', 'mV', ecg.astype(np.float32))):
    ch = stfio.Channel([stfio.Section(values.astype(float))])
    ch.name = name
    ch.yunits = units
    channels.append(ch)
rec = stfio.Recording(channels)
rec.dt = 1000.0 / 360
rec.xunits = 'ms'
sys.exit(0 if rec.write(sys.argv[1], 'cfs') else 1)
)";

struct StfioChannel {
    QString name, units;
    std::vector<double> values;
};

struct StfioRecording {
    double intervalMs = 0;
    QString xUnits;
    std::vector<StfioChannel> channels;
};

// Runs one of the scripts; the exit code, or -1 when python3 did not run.
int runStfioPython(const char *script, const QStringList &args, QByteArray *out = nullptr, QString *why = nullptr)
{
    QProcess python;
    python.start(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = python.readAllStandardOutput();
    if (why)
        *why = QString::fromLocal8Bit(python.readAllStandardError());
    return python.exitCode();
}

// Why the test cannot run here, or an empty text when python3 and stfio are
// present.
QString missingOracle(int code)
{
    if (!QFile::exists(kPython) || code == -1)
        return QStringLiteral("python3 is not installed");
    if (code == kNoStfio)
        return QStringLiteral("python3-stfio (with numpy) is not installed");
    if (code == kNoScipy)
        return QStringLiteral("python3-scipy is not installed");
    return QString();
}

bool stfioRead(const QString &path, StfioRecording &rec, QString &failure)
{
    QByteArray out;
    QString why;
    const int code = runStfioPython(kReadScript, {path}, &out, &why);
    if (code != 0) {
        failure = missingOracle(code);
        if (failure.isEmpty())
            failure = QStringLiteral("stfio could not read %1: %2").arg(path, why);
        return false;
    }
    const QStringList lines = QString::fromUtf8(out).split('\n');
    int i = 0;
    const QStringList head = lines.value(i++).split(' ');
    if (head.value(0) != "dt") {
        failure = QStringLiteral("unexpected stfio output: ") + QString::fromUtf8(out.left(200));
        return false;
    }
    rec.intervalMs = head.value(1).toDouble();
    rec.xUnits = head.value(2);
    while (lines.value(i).startsWith("channel ")) {
        const QStringList f = lines.value(i++).split(' ');
        StfioChannel ch;
        const int count = f.value(1).toInt();
        ch.units = f.value(2);
        ch.name = f.mid(3).join(' ');
        for (const QString &v : lines.value(i++).split(' ', Qt::SkipEmptyParts))
            ch.values.push_back(v.toDouble());
        if (int(ch.values.size()) != count) {
            failure = QStringLiteral("stfio gave %1 of %2 values").arg(ch.values.size()).arg(count);
            return false;
        }
        rec.channels.push_back(ch);
    }
    return true;
}

// The factor that turns a value in our y units into stfio's: 1 for the
// same units, a power of ten between prefixes of one base unit.
double unitFactor(const QString &ours, const QString &theirs)
{
    if (ours == theirs)
        return 1;
    auto split = [](const QString &u, double &scale) {
        static const struct {
            QChar prefix;
            double scale;
        } prefixes[] = {{'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {QChar(0xB5), 1e-6}, {'m', 1e-3}, {'k', 1e3}};
        scale = 1;
        if (u.size() > 1)
            for (const auto &p : prefixes)
                if (u[0] == p.prefix) {
                    scale = p.scale;
                    return u.mid(1);
                }
        return u;
    };
    double a = 1, b = 1;
    const QString baseA = split(ours, a), baseB = split(theirs, b);
    return baseA == baseB ? a / b : std::nan("");
}

bool isInteger(int type)
{
    return type <= CfsFile::Int4;
}

class CfsStfioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // Compares our reading of `path` with stfio's: channel count, names,
    // units, every element of data section 1 by its type, and the interval
    // when the x units are a time; then that channels 1 and 2 are drawn
    // with those elements.
    void compare(const QString &path, bool timed, const char *what)
    {
        SCOPED_TRACE(what);
        StfioRecording theirs;
        QString failure;
        ASSERT_TRUE(stfioRead(path, theirs, failure)) << failure.toStdString();

        CfsRecording rec;
        QStringList files, markers;
        rec.load(path, files, markers);
        ASSERT_TRUE(rec.dataOpen) << files.join('\n').toStdString();
        ASSERT_EQ(rec.fileChannelCount, int(theirs.channels.size()));
        if (timed) {
            ASSERT_EQ(theirs.xUnits, "ms");
            EXPECT_NEAR(1000.0 / rec.sampleFrequency, theirs.intervalMs, theirs.intervalMs * 1e-12);
        } else {
            EXPECT_EQ(rec.sampleFrequency, 100.0);
        }

        std::vector<std::vector<double>> elements(theirs.channels.size());
        for (size_t c = 0; c < theirs.channels.size(); ++c) {
            SCOPED_TRACE(c);
            const StfioChannel &ch = theirs.channels[c];
            CfsFile::ChannelDesc desc;
            CfsFile::SectionChannel section;
            ASSERT_TRUE(rec.file().fileChannel(int(c), desc));
            ASSERT_TRUE(rec.file().sectionChannel(int(c), 1, section));
            EXPECT_EQ(desc.name, ch.name);
            const double factor = unitFactor(desc.unitsY, ch.units);
            ASSERT_FALSE(std::isnan(factor)) << desc.unitsY.toStdString() << " against " << ch.units.toStdString();
            const bool exact = factor == 1 && section.scaleY == 1 && section.offsetY == 0;

            std::vector<double> &ours = elements[c];
            ASSERT_EQ(rec.readChannelData(int(c) + 1, 0, 1 << 20, ours), qint64(ch.values.size()));
            for (size_t i = 0; i < ours.size(); ++i) {
                if (isInteger(desc.type))
                    ASSERT_EQ(ours[i], std::trunc(ours[i])) << i;
                const double physical = (ours[i] * section.scaleY + section.offsetY) * factor;
                if (exact)
                    ASSERT_EQ(physical, ch.values[i]) << i;
                else
                    ASSERT_NEAR(physical, ch.values[i], 1e-6 * std::max(1.0, std::abs(ch.values[i]))) << i;
            }
        }

        // Drawn: the window at one element per point and the overview's
        // first point hold the same elements (real ones with the channel's
        // point scale).
        rec.readOverview(RecordingReader::MaxPoints);
        rec.readWindow(RecordingReader::MaxPoints, 1, 0.0);
        for (int c = 1; c <= std::min<int>(2, int(elements.size())); ++c) {
            const std::vector<double> &e = elements[size_t(c - 1)];
            const double scale = rec.pointScale(c);
            for (int i = 0; i < RecordingReader::MaxPoints; ++i)
                ASSERT_EQ(rec.windowPoints[size_t(c)][size_t(i)],
                          size_t(i) < e.size() ? clampedPoint(e[size_t(i)] * scale) : RecordingReader::NoData)
                    << c << " " << i;
            const qint64 factor = rec.overviewFactor;
            if (qint64(e.size()) >= factor) {
                const auto [lo, hi] = std::minmax_element(e.begin(), e.begin() + factor);
                EXPECT_EQ(rec.overviewMin[size_t(c)][0], clampedPoint(*lo * scale)) << c;
                EXPECT_EQ(rec.overviewMax[size_t(c)][0], clampedPoint(*hi * scale)) << c;
            }
        }
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CfsStfioTest, RecordingWrittenByStfio)
{
    const QString path = dir.path() + "/stfio.cfs";
    QString why;
    const int code = runStfioPython(kWriteScript, {path}, nullptr, &why);
    if (const QString missing = missingOracle(code); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_EQ(code, 0) << why.toStdString();

    compare(path, true, "written by stfio");

    // What stfio wrote, as our reader lists it: its three channels, the
    // ECG in microvolts as whole numbers, 360 samples per second.
    CfsRecording rec;
    QStringList files, markers;
    rec.load(path, files, markers);
    EXPECT_TRUE(files.contains("  3 channels"));
    EXPECT_TRUE(files.contains("  S1 = (S1)  ECG [uV]"));
    EXPECT_TRUE(files.contains("  S3 = (S3)  ECG real [mV]"));
    EXPECT_NEAR(rec.sampleFrequency, 360.0, 1e-4);
    EXPECT_EQ(rec.framesInFile(), 3000);
    std::vector<double> ecg, inverted;
    rec.readChannelData(1, 0, 3000, ecg);
    rec.readChannelData(2, 0, 3000, inverted);
    ASSERT_EQ(ecg.size(), 3000u);
    ASSERT_EQ(inverted.size(), 3000u);
    for (size_t i = 0; i < ecg.size(); ++i) {
        ASSERT_EQ(ecg[i], std::trunc(ecg[i])) << i;
        ASSERT_EQ(inverted[i], -ecg[i]) << i;
    }
}

TEST_F(CfsStfioTest, StfioReadsOurFixturesAlike)
{
    // Channel 1 of the ECG fixture with a y scale and offset: stfio applies
    // them, so it checks that we read them from the right place.
    QByteArray scaled = testsupport::readAll(testsupport::fixture("timeseries/ecg.cfs"));
    ASSERT_EQ(scaled.size(), 24616);
    const int firstChannel = 24508 + CfsFile::SectionHeaderSize;
    const float scale = 0.5f, offset = 3.0f;
    quint32 bits;
    std::memcpy(&bits, &scale, 4);
    qToLittleEndian<quint32>(bits, scaled.data() + firstChannel + 8);
    std::memcpy(&bits, &offset, 4);
    qToLittleEndian<quint32>(bits, scaled.data() + firstChannel + 12);
    const QString scaledPath = dir.path() + "/scaled.cfs";
    ASSERT_TRUE(testsupport::writeAll(scaledPath, scaled));

    // Each needs python3 and stfio; the first tells.
    StfioRecording probe;
    QString failure;
    if (!stfioRead(testsupport::fixture("timeseries/one.cfs"), probe, failure)) {
        if (failure.contains("not installed"))
            GTEST_SKIP() << failure.toStdString();
        FAIL() << failure.toStdString();
    }

    const struct {
        QString path;
        bool timed;
        const char *what;
    } cases[] = {
        {testsupport::fixture("timeseries/ecg.cfs"), true, "ecg.cfs: int16 and real-4, x units s"},
        {testsupport::fixture("timeseries/one.cfs"), true, "one.cfs: one channel, x units ms"},
        {testsupport::fixture("timeseries/sixteen.cfs"), false, "sixteen.cfs: 16 channels, x units V"},
        {scaledPath, true, "ecg.cfs with a y scale and offset"},
    };
    for (const auto &c : cases)
        compare(c.path, c.timed, c.what);
}
