// CFS recordings: the fixtures are written by tests/fixtures/timeseries/
// make_recordings.py (numpy, the scipy ECG) independently of our reader; the
// reader must list and deliver the same values and interval, draw channels
// 1 and 2, close its file, and turn damaged files into one clear summary
// line.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <cmath>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

#include "measurement/timeseries/cfs_recording.h"
#include "measurement/timeseries/time_series_window.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

QString cfsFixture(const QString &name)
{
    return testsupport::fixture(QStringLiteral("timeseries/") + name);
}

// The writer's values: the interval, then every value of each channel.
struct Expected {
    double interval = 0;
    std::vector<std::vector<double>> channels;
};

Expected expected()
{
    Expected e;
    // The text file has a label and the interval on its first line, then one line of values for
    // each channel. section(' ', 1) drops the label. An empty file gives interval 0 and no
    // channels, which the test comparing the whole ECG catches by asserting three channels first.
    const QStringList lines = QString::fromLatin1(testsupport::readAll(cfsFixture("ecg_cfs_expected.txt")))
                                  .split('\n', Qt::SkipEmptyParts);
    e.interval = lines.value(0).section(' ', 1).toDouble();
    for (int i = 1; i < lines.size(); ++i) {
        std::vector<double> v;
        for (const QString &x : lines[i].split(' ', Qt::SkipEmptyParts))
            v.push_back(x.toDouble());
        e.channels.push_back(v);
    }
    return e;
}

// The reader is held by pointer, so a Loaded can be returned by value whether or not the reader
// itself can be copied. files receives the summary lines that the tests compare.
struct Loaded {
    std::unique_ptr<CfsRecording> rec = std::make_unique<CfsRecording>();
    QStringList files, markers;
};

Loaded load(const QString &path)
{
    Loaded l;
    // Success or failure is not returned here: callers look at rec->dataOpen, and a failure puts
    // its reason into files.
    l.rec->load(path, l.files, l.markers);
    return l;
}

class CfsTest : public ::testing::Test
{
protected:
    // The dialog hooks are static and outlive a test, so they are reset both before and after each
    // one.
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }
    // Made anew for each test and removed with it, so the altered copies of the fixtures never
    // touch the originals.
    QTemporaryDir dir;
};

} // namespace

TEST(CfsFlags, TextInBitOrder)
{
    // The low byte holds flags 0 to 7 and the high byte flags 8 to 15, each counted from its top
    // bit down. So 0x0080 is flag 0, 0x0001 is flag 7, 0x8000 is flag 8 and 0x0100 is flag 15.
    // Each number is followed by a comma, the last one too.
    const struct {
        quint16 flags;
        const char *text;
    } cases[] = {
        {0x0000, ""},
        {0x0081, "0,7,"},
        {0x8000, "8,"},
        {0x0100, "15,"},
        {0x0180, "0,15,"},
        {0xFFFF, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cfsFlagsText(c.flags), QString::fromLatin1(c.text)) << c.flags;
}

TEST_F(CfsTest, EcgSummaryAndValuesMatchTheWriter)
{
    const Expected e = expected();
    ASSERT_EQ(e.channels.size(), 3u);
    Loaded l = load(cfsFixture("ecg.cfs"));
    ASSERT_TRUE(l.rec->dataOpen) << l.files.join('\n').toStdString();
    const QStringList &f = l.files;
    const QStringList wanted = {
        "Spike CFS File (summary)",
        "==================================",
        "  Created on: 15/12/26 at 12:34:56",
        "  3 channels",
        "  2 file variables",
        "  1 data section variables",
        "  1 dataSections",
        " ",
        "  File variable: 0",
        "  Description: Temperature",
        "  Value:       37",
        "  vartype: integer-2",
        " ",
        "  File variable: 1",
        "  Description: Gain",
        "  Value:     2.50",
        "  vartype: real-4",
        "",
        "  channels = 1 .. 3",
    };
    ASSERT_GE(f.size(), wanted.size());
    EXPECT_EQ(f.mid(0, wanted.size()), wanted);
    EXPECT_TRUE(f.contains("  S1 = (S1)  ECG [uV]"));
    EXPECT_TRUE(f.contains("    Xunits=[s]    vartype=integer-2    datakind=equally_spaced    spacing=2    other=0"));
    EXPECT_TRUE(f.contains("  S3 = (S3)  ECG real [mV]"));
    EXPECT_TRUE(f.contains("    Xunits=[s]    vartype=real-4    datakind=equally_spaced    spacing=4    other=0"));
    EXPECT_TRUE(f.contains("  DataSection: 1"));
    EXPECT_TRUE(f.contains("  These flags are set: 0,7,"));
    EXPECT_TRUE(f.contains("  Channel: 2 ECG real"));
    // The fallback rate is mentioned only when the x units give no time. This fixture has seconds,
    // so the line must be absent.
    EXPECT_FALSE(f.join('\n').contains("100 Hz assumed"));

    // The first 30 values of each channel, by its own type.
    for (int c = 0; c < 3; ++c) {
        QString line;
        for (int i = 0; i < 30; ++i)
            line += c < 2 ? QStringLiteral("%1").arg(qint64(e.channels[c][i]), 8)
                          : QStringLiteral("%1").arg(e.channels[c][i], 8, 'f', 2);
        // The "Channel:" lines count from 0 where the S names count from 1, so S3 is found here as
        // channel 2. Its values stand on the very next line, each 8 characters wide.
        const int at = f.indexOf(QRegularExpression(QStringLiteral("^  Channel: %1 .*").arg(c)));
        ASSERT_GE(at, 0);
        EXPECT_EQ(f.value(at + 1), line) << c;
    }

    EXPECT_NEAR(l.rec->sampleFrequency, 1.0 / e.interval, 1e-6);
    EXPECT_EQ(l.rec->framesInFile(), 3000);
    // Three channels are listed and can be read, but only two are drawn.
    EXPECT_EQ(l.rec->channelCount, 2);
    for (int c = 1; c <= 3; ++c) {
        std::vector<double> got;
        // Asking for 72000 elements returns the 3000 that exist, and the vector must hold just
        // those for the comparison below to succeed.
        ASSERT_EQ(l.rec->readChannelData(c, 0, 72000, got), 3000) << c;
        EXPECT_EQ(got, e.channels[size_t(c - 1)]) << c;
    }
    EXPECT_EQ(l.rec->channels[1].name, "(S1)  ECG");
    EXPECT_EQ(l.rec->channels[3].units, "mV");

    // Drawn: the window at compression 1 holds the samples, the overview
    // spans them, and the statistics are the samples' own.
    l.rec->readOverview(1200);
    l.rec->readWindow(1200, 1, 0.0);
    for (int i = 0; i < 1200; ++i) {
        ASSERT_EQ(l.rec->windowPoints[1][i], qint32(e.channels[0][i])) << i;
        ASSERT_EQ(l.rec->windowPoints[2][i], qint32(e.channels[1][i])) << i;
    }
    // 3000 frames over 1200 columns are 2.5 frames a column, which takes a whole factor of 3 to
    // fit.
    EXPECT_EQ(l.rec->overviewFactor, 3);
    double sum = 0;
    for (double v : e.channels[0])
        sum += v;
    EXPECT_NEAR(l.rec->channelMean[1], sum / 3000, 1e-9);
    // Channel 2 is channel 1 with its sign turned, hence the negative mean.
    EXPECT_NEAR(l.rec->channelMean[2], -sum / 3000, 1e-9);
    // Past the end the window leaves the picture.
    l.rec->readWindow(1200, 1, 0.8);  // from element 2400
    // Point 599 is element 2400 + 599 = 2999, the last one. Index 1200 is checked as well because
    // a window of width 1200 has 1201 points.
    EXPECT_EQ(l.rec->windowPoints[1][599], qint32(e.channels[0][2999]));
    EXPECT_EQ(l.rec->windowPoints[1][600], RecordingReader::NoData);
    EXPECT_EQ(l.rec->windowPoints[1][1200], RecordingReader::NoData);

    ASSERT_EQ(l.rec->tree.children.size(), 2u);
    EXPECT_EQ(l.rec->tree.text, "ecg.cfs");
    EXPECT_EQ(l.rec->tree.children[0].text, "Channels");
    ASSERT_EQ(l.rec->tree.children[0].children.size(), 3u);
    EXPECT_EQ(l.rec->tree.children[0].children[2].text, "(S3)  ECG real [mV]");
    EXPECT_EQ(l.rec->tree.children[1].text, "Data Sections");
}

TEST_F(CfsTest, RealValuedChannelIsDrawnWithItsValues)
{
    // Channel 2 made the millivolt ECG (real-4): its description and its
    // entry in the section header copied from channel 3.
    QByteArray bytes = testsupport::readAll(cfsFixture("ecg.cfs"));
    // 24508 is where the section header starts in this fixture; the channel entries follow it
    // directly, in channel order.
    const int desc = CfsFile::GeneralHeaderSize, entry = 24508 + CfsFile::SectionHeaderSize;
    bytes.replace(desc + CfsFile::ChannelSize, CfsFile::ChannelSize,
                  bytes.mid(desc + 2 * CfsFile::ChannelSize, CfsFile::ChannelSize));
    // Both replacements have the length of what they replace, so no later offset moves. The entry
    // also says where the data lie, so channel 2 now reads channel 3's values.
    bytes.replace(entry + CfsFile::SectionChannelSize, CfsFile::SectionChannelSize,
                  bytes.mid(entry + 2 * CfsFile::SectionChannelSize, CfsFile::SectionChannelSize));
    const QString path = dir.path() + "/real.cfs";
    ASSERT_TRUE(testsupport::writeAll(path, bytes));
    const std::vector<double> mv = expected().channels[2];
    // Guards the purpose of the test: with a spread below 5, plain rounding would leave at most
    // six different points.
    ASSERT_LT(*std::max_element(mv.begin(), mv.end()) - *std::min_element(mv.begin(), mv.end()), 5.0);

    Loaded l = load(path);
    ASSERT_TRUE(l.rec->dataOpen);
    l.rec->readOverview(1200);
    l.rec->readWindow(1200, 1, 0.0);
    // Each point lies where the value lies against the channel's mean and
    // spread, as the view draws it: the real values, not a few integer steps.
    double mean = 0, squares = 0;
    for (double v : mv) {
        mean += v;
        squares += v * v;
    }
    mean /= double(mv.size());
    // The spread is taken over all n values, not n - 1, as the root of the mean square less the
    // squared mean.
    const double sd = std::sqrt(squares / double(mv.size()) - mean * mean);
    const auto &points = l.rec->windowPoints[2];
    std::set<qint32> distinct;
    for (size_t i = 0; i < 1200; ++i) {
        distinct.insert(points[i]);
        // Points, mean and SD of a real channel share one scale, so it cancels here and the result
        // can be compared with the unscaled millivolts.
        const double drawn = (points[i] - l.rec->channelMean[2]) / l.rec->channelSD[2];
        ASSERT_NEAR(drawn, (mv[i] - mean) / sd, 1e-4) << i;
    }
    EXPECT_GT(distinct.size(), 100u);
    // Integer channels keep their elements.
    EXPECT_EQ(l.rec->pointScale(1), 1.0);
    EXPECT_EQ(l.rec->windowPoints[1][5], qint32(expected().channels[0][5]));
}

TEST_F(CfsTest, OneChannelShownAsTwoAndSixteenListed)
{
    Loaded one = load(cfsFixture("one.cfs"));
    ASSERT_TRUE(one.rec->dataOpen);
    // A lone channel still gets a second one beside it, which stays blank: its points and overview
    // are NoData throughout.
    EXPECT_EQ(one.rec->channelCount, 2);
    EXPECT_DOUBLE_EQ(one.rec->sampleFrequency, 500.0);  // 2 ms
    EXPECT_TRUE(one.files.contains("  No flags are set"));
    one.rec->readOverview(100);
    one.rec->readWindow(100, 1, 0.0);
    // The recording has ten elements, so index 9 is the last with a value.
    EXPECT_EQ(one.rec->windowPoints[1][9], 27);
    EXPECT_EQ(one.rec->windowPoints[1][10], RecordingReader::NoData);
    for (int i : {0, 50, 100})
        EXPECT_EQ(one.rec->windowPoints[2][i], RecordingReader::NoData);
    for (int i : {0, 99}) {
        EXPECT_EQ(one.rec->overviewMin[2][i], RecordingReader::NoData);
        EXPECT_EQ(one.rec->overviewMean[2][i], RecordingReader::NoData);
    }
    EXPECT_EQ(one.rec->channelMean[2], 1.0);
    // Mean and SD of the blank channel are 1 rather than 0 or NoData, so dividing by the SD stays
    // defined.
    EXPECT_EQ(one.rec->channelSD[2], 1.0);

    Loaded sixteen = load(cfsFixture("sixteen.cfs"));
    ASSERT_TRUE(sixteen.rec->dataOpen);
    for (int c = 1; c <= 16; ++c)
        EXPECT_TRUE(sixteen.files.contains(QStringLiteral("  S%1 = (S%1)  C%1 [mV]").arg(c))) << c;
    EXPECT_EQ(sixteen.rec->tree.children[0].children.size(), 16u);
    EXPECT_EQ(sixteen.rec->channelCount, 2);
    // x units "V" say nothing about time.
    EXPECT_EQ(sixteen.rec->sampleFrequency, 100.0);
    EXPECT_TRUE(sixteen.files.contains("  sample frequency = 100"));
    EXPECT_TRUE(sixteen.files.join('\n').contains("100 Hz assumed"));
}

TEST_F(CfsTest, DamagedFilesGiveOneClearLine)
{
    const QByteArray good = testsupport::readAll(cfsFixture("ecg.cfs"));
    // The offsets used below hold only for a file of exactly this layout, so a regenerated fixture
    // of another size stops the test here.
    ASSERT_EQ(good.size(), 24616);
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    QByteArray manyChannels = good;
    // Byte 42 holds the channel count, and an impossible count is reported at the position of the
    // field itself.
    qToLittleEndian<qint16>(200, manyChannels.data() + 42);
    QByteArray tableOutside = good;
    // Byte 134 holds the position of the section table. The error names the position it points to,
    // 1 << 30 = 1073741824, not byte 134.
    qToLittleEndian<qint32>(1 << 30, tableOutside.data() + 134);
    // A file cut inside its headers is reported at the byte where it ends, such as 100 or 400. The
    // one cut at 24550 is reported at 24612 instead, because the section table there is needed
    // before the section header can be found.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *line;
    } cases[] = {
        {"empty", QByteArray(), "  ERROR: not a CFS file"},
        {"short magic", good.left(5), "  ERROR: not a CFS file"},
        {"wrong magic", wrongMagic, "  ERROR: not a CFS file"},
        {"cut in the general header", good.left(100), "  ERROR: file damaged at byte 100"},
        {"cut in the file header", good.left(400), "  ERROR: file damaged at byte 400"},
        {"cut before the section table", good.left(24612), "  ERROR: file damaged at byte 24612"},
        {"cut in the section header", good.left(24550), "  ERROR: file damaged at byte 24612"},
        {"too many channels", manyChannels, "  ERROR: file damaged at byte 42"},
        {"table outside the file", tableOutside, "  ERROR: file damaged at byte 1073741824"},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + "/damaged.cfs";
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        Loaded l = load(path);
        EXPECT_FALSE(l.rec->dataOpen) << c.name;
        // The first two summary lines are the heading, so the error is the third. value() gives an
        // empty string if it is absent, which fails the comparison without a crash.
        EXPECT_EQ(l.files.value(2), QString::fromLatin1(c.line)) << c.name;
        EXPECT_EQ(l.rec->framesInFile(), 0) << c.name;
        // Drawing calls must still work after a failed load; the points are then 0, not NoData.
        l.rec->readOverview(1200);
        l.rec->readWindow(1200, 1, 0.0);
        EXPECT_EQ(l.rec->windowPoints[1][0], 0) << c.name;
    }
}

TEST_F(CfsTest, PointCountBeyondTheFileIsCut)
{
    QByteArray bytes = testsupport::readAll(cfsFixture("ecg.cfs"));
    // Channel 3's points in the section header (at 24508 + 30 + 2 × 24 + 4).
    qToLittleEndian<qint32>(0x7FFFFFFF, bytes.data() + 24508 + 30 + 48 + 4);
    // Channel 1's points too: it would run over channels 2 and 3 up to the
    // end of the file.
    qToLittleEndian<qint32>(0x7FFFFFFF, bytes.data() + 24508 + 30 + 4);
    const QString path = dir.path() + "/long.cfs";
    ASSERT_TRUE(testsupport::writeAll(path, bytes));
    Loaded l = load(path);
    ASSERT_TRUE(l.rec->dataOpen);
    // Channel 1 starts at byte 508 with 2 bytes a value, so the end of the file leaves it (24616 -
    // 508) / 2 = 12054 points. The frame count follows this longest channel.
    EXPECT_EQ(l.rec->framesInFile(), (24616 - 508) / 2);
    std::vector<double> got;
    // Channel 3 starts 12000 bytes later, after two channels of 3000 two-byte values. That leaves
    // 12108 / 4 = 3027 points, of which 37 remain from 2990 on.
    EXPECT_EQ(l.rec->readChannelData(3, 2990, 72000, got), (24616 - 508 - 12000) / 4 - 2990);
    l.rec->readOverview(1200);
    // The window starts near frame 10848, well past the 3000 points of channel 2, and spans 1200 ×
    // 8 = 9600 frames where about 1200 are left. Nothing is compared: the call only has to return.
    l.rec->readWindow(1200, 8, 0.9);
}

TEST_F(CfsTest, WindowDrawsAndClosesTheFile)
{
    // Counts this process's descriptors that lead to the file, through /proc, so it works on Linux
    // only. The path is made canonical because the links there hold resolved absolute paths. A
    // link that can't be read sets ec instead of throwing and isn't counted.
    auto openFiles = [](const QString &path) {
        int n = 0;
        const std::filesystem::path target = std::filesystem::canonical(path.toStdString());
        for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec) == target)
                ++n;
        }
        return n;
    };
    const QString ecg = cfsFixture("ecg.cfs");
    auto w = std::make_unique<TimeSeriesWindow>();
    w->resize(860, 500);
    // The graph page is brought to the front and the window shown before opening, so the picture
    // is made for widgets that are already laid out.
    w->pages->setCurrentWidget(w->graphSplitter);
    w->show();
    QApplication::processEvents();
    w->openFile(ecg);
    ASSERT_TRUE(w->recording()->dataOpen);
    // The reader keeps the file open while its recording is shown, so one descriptor is expected
    // here, and none once another file is opened.
    EXPECT_EQ(openFiles(ecg), 1);
    EXPECT_EQ(w->frequencyLabel->text(), "Fsamp=360");
    EXPECT_FALSE(w->signalImage->picture.isNull());
    ASSERT_EQ(w->tree->topLevelItemCount(), 1);
    EXPECT_EQ(w->tree->topLevelItem(0)->child(0)->text(0), "Channels");
    EXPECT_EQ(w->tree->topLevelItem(0)->child(0)->childCount(), 3);
    EXPECT_EQ(w->timebaseMenu->actions().value(1)->text(), "(S2)  ECG inverted");

    // Another recording in the same window closes the first file.
    w->openFile(cfsFixture("one.cfs"));
    EXPECT_EQ(openFiles(ecg), 0);
    ASSERT_TRUE(w->recording()->dataOpen);

    // A damaged file: the summary says why, nothing is drawn.
    const QString bad = dir.path() + "/bad.cfs";
    // These 13 bytes begin with the full 8-byte CFS mark, so the file passes as CFS and is then
    // found cut at byte 13, instead of being refused as another format.
    ASSERT_TRUE(testsupport::writeAll(bad, "CEDFILE\"short"));
    w->openFile(bad);
    EXPECT_FALSE(w->recording()->dataOpen);
    EXPECT_TRUE(w->filesMemo->toPlainText().contains("ERROR: file damaged at byte 13"));
    EXPECT_EQ(w->pages->currentWidget(), w->filesMemo);
    EXPECT_TRUE(w->signalImage->picture.isNull());
    w->close();
}
