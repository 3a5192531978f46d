// The time-series viewer: reader choice, compression bounds, the page keys,
// channel bands and markers, and whole windows on small recordings (each
// window drawing its own, refused and missing files reported).
#include <QTimer>
#include <QApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QTest>
#include <QMouseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QFrame>
#include <QTabWidget>
#include <climits>
#include <gtest/gtest.h>

#include "measurement/timeseries/sms_import_errors_dialog.h"
#include "measurement/timeseries/time_series_view.h"
#include "measurement/timeseries/time_series_window.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

template<typename T> void appendViewValue(QByteArray &b, T v)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(v, raw);
    b.append(raw, sizeof(T));
}

// A version 7 (32-bit) or 8 data file of interleaved frames.
QByteArray viewDataFile(qint16 version, qint16 channels, double frequency, const std::vector<qint32> &values)
{
    QByteArray b("\x08JEB-poly", 9);
    appendViewValue<qint16>(b, version);
    appendViewValue<qint16>(b, 100);
    appendViewValue<qint16>(b, channels);
    appendViewValue<double>(b, frequency);
    for (qint32 v : values)
        appendViewValue<qint32>(b, v);
    return b;
}

const char *viewTwoChannelConfig = "[AD-converter]\nAD-channel first=1\nAD-channel last=2\n"
                      "Prefered Sample Frequency (Hz)=1\nSample Frequency (Hz)=250\n"
                      "[Signal-1]\nname=ECG\nmeasurement units=mV\nAC=0.3\n[Signal-2]\nname=Resp\n";

// Writes run.smr with its run.dmr: two channels, channel 1 = base + f,
// channel 2 = -f.
QString recording(const QString &dir, const QString &name, int frames, qint32 base)
{
    std::vector<qint32> v;
    for (int f = 0; f < frames; ++f) {
        v.push_back(base + f);
        v.push_back(-f);
    }
    const QString c = dir + "/" + name + ".smr";
    testsupport::writeAll(c, viewTwoChannelConfig);
    testsupport::writeAll(dir + "/" + name + ".dmr", viewDataFile(7, 2, 250.0, v));
    return c;
}

class TimeSeriesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    std::unique_ptr<TimeSeriesWindow> window(int width = 600)
    {
        auto w = std::make_unique<TimeSeriesWindow>();
        w->resize(width + 260, 500);
        w->pages->setCurrentWidget(w->graphSplitter);
        w->show();
        QApplication::processEvents();
        return w;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(TimeSeriesView, ReaderByExtension)
{
    struct C { const char *ext; RecordingReaderKind kind; } cases[] = {
        {"cfs", RecordingReaderKind::Cfs}, {"sms", RecordingReaderKind::Sms}, {"smr", RecordingReaderKind::Voqel},
        {"c12", RecordingReaderKind::Voqel}, {"", RecordingReaderKind::Voqel}};
    for (const C &c : cases)
        EXPECT_EQ(TimeSeriesView::readerKindFor(c.ext), c.kind) << c.ext;
}

TEST(TimeSeriesView, CompressionBounds)
{
    TimeSeriesView v;
    v.decreaseCompression();
    EXPECT_EQ(v.compression, 1);
    // 10000 frames in a 600-point window: up to 32, the first to cover them all.
    for (int i = 0; i < 40; ++i)
        v.increaseCompression(10000, 600);
    EXPECT_EQ(v.compression, 32);
    v.decreaseCompression();
    EXPECT_EQ(v.compression, 16);
    // Never past the integer range, whatever the recording's length.
    for (int i = 0; i < 80; ++i)
        v.increaseCompression(LLONG_MAX, 1200);
    EXPECT_GT(v.compression, 0);
    EXPECT_LE(v.compression, INT_MAX);
}

TEST(TimeSeriesView, PageKeys)
{
    // Time base 600 wide, overview factor 10, compression 2: step 120 (60 with Ctrl).
    struct C { int key; bool ctrl; int from; int expected; } cases[] = {
        {Qt::Key_PageDown, false, 100, 220}, {Qt::Key_PageDown, true, 100, 160},
        {Qt::Key_PageDown, false, 550, 600}, {Qt::Key_PageDown, false, 600, 600},
        {Qt::Key_PageUp, false, 100, 0},     {Qt::Key_PageUp, true, 100, 40},
        {Qt::Key_Home, false, 300, 0},       {Qt::Key_A, false, 300, -1}};
    for (const C &c : cases) {
        TimeSeriesView v;
        v.compression = 2;
        v.timebaseX = c.from;
        EXPECT_EQ(v.keyTarget(c.key, c.ctrl, 600, 10), c.expected) << c.key << " from " << c.from;
    }
    // The step is at least 2, also before the first overview.
    EXPECT_EQ(TimeSeriesView::pageStep(600, 1, 100000, false), 2);
    EXPECT_EQ(TimeSeriesView::pageStep(600, 1, 0, false), 2);
}

TEST(TimeSeriesView, BandsAndScale)
{
    // All channels off: equal narrow bands filling the height.
    auto off = TimeSeriesView::bands({false, false, false}, 300, 1.0);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_DOUBLE_EQ(off[0].centre, 50);
    EXPECT_DOUBLE_EQ(off[1].centre, 150);
    EXPECT_DOUBLE_EQ(off[2].centre, 250);
    // A switched-on channel takes four units of the five.
    auto mixed = TimeSeriesView::bands({true, false}, 500, 1.0);
    EXPECT_DOUBLE_EQ(mixed[0].centre, 200);
    EXPECT_DOUBLE_EQ(mixed[1].centre, 450);
    // Six standard deviations reach the edge of the band at gain 1.
    EXPECT_EQ(TimeSeriesView::traceY(mixed[0], 60, 0.0, 10.0), 0);
    EXPECT_EQ(TimeSeriesView::traceY(mixed[0], -60, 0.0, 10.0), 400);
    EXPECT_EQ(TimeSeriesView::traceY(mixed[1], 60, 0.0, 10.0), 400);
    EXPECT_EQ(TimeSeriesView::timebaseY(90, 60, 0.0, 10.0), 0);
    EXPECT_EQ(TimeSeriesView::timebaseY(90, -60, 0.0, 10.0), 90);
    EXPECT_TRUE(TimeSeriesView::bands({}, 300, 1.0).empty());
}

TEST(TimeSeriesView, WideGraphsStretchTheirPoints)
{
    EXPECT_EQ(TimeSeriesView::pointsFor(800), 800);
    EXPECT_EQ(TimeSeriesView::pointsFor(2400), 1200);
    EXPECT_EQ(TimeSeriesView::pointAt(799, 800), 799);
    EXPECT_EQ(TimeSeriesView::pointAt(2399, 2400), 1199);
}

TEST(TimeSeriesView, MarkersNeverOverlap)
{
    const QStringList lines = {"marker\tsamp\ttime[s]\ttext", "====",
                               "     0\t100\t1\ta", "     3\t105\t1\tb", "     1\t90\t1\tc",
                               "  x\t500\t5\td", "     2\tnone\t\te", "     0\t1000\t10\tf"};
    const auto m = TimeSeriesView::markerLines(lines, 10);
    ASSERT_EQ(m.size(), 5u);
    const int xs[] = {10, 11, 12, 50, 100};
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(m[i].x, xs[i]) << i;
    EXPECT_TRUE(m[0].typeZero);
    EXPECT_FALSE(m[1].typeZero);
    EXPECT_FALSE(m[3].typeZero);  // a type that is no number is drawn as "other"
    EXPECT_TRUE(TimeSeriesView::markerLines(lines, 0).empty());
}

TEST(TimeSeriesView, TimeTexts)
{
    EXPECT_EQ(TimeSeriesView::timebaseTimeText(10, 50, 250.0), "time(s)=2");
    TimeSeriesView v;
    v.timebaseX = 50;
    v.compression = 4;
    v.cursorX = 125;
    EXPECT_EQ(v.cursorTimeText(10, 250.0), "time(s)=4");
    EXPECT_EQ(TimeSeriesView::frequencyText(249.6), "Fsamp=250");
}

TEST_F(TimeSeriesWindowTest, TwoWindowsKeepTheirOwnRecordings)
{
    const QString a = recording(dir.path(), "a", 3000, 0);
    const QString b = recording(dir.path(), "b", 500, 100000);
    auto wa = window();
    wa->openFile(a);
    auto wb = window();
    wb->openFile(b);
    ASSERT_TRUE(wa->recording()->dataOpen);
    ASSERT_TRUE(wb->recording()->dataOpen);
    wa->reloadSamples();
    EXPECT_EQ(wa->recording()->windowPoints[1][0], 0);
    EXPECT_EQ(wb->recording()->windowPoints[1][0], 100000);
    EXPECT_EQ(wa->recording()->framesInFile(), 2999);  // the reader counts one frame less
    EXPECT_FALSE(wa->signalImage->picture.isNull());
    EXPECT_FALSE(wa->timebaseImage->picture.isNull());
    EXPECT_EQ(wa->frequencyLabel->text(), "Fsamp=250");
    // Channel items before the separator, then "Mean", "Min", "Max".
    const QList<QAction *> tb = wa->timebaseMenu->actions();
    ASSERT_EQ(tb.size(), 6);
    EXPECT_EQ(tb[0]->text(), "ECG");
    EXPECT_EQ(tb[1]->text(), "Resp");
    EXPECT_TRUE(tb[2]->isSeparator());
    EXPECT_EQ(tb[3]->text(), "Mean");
    EXPECT_EQ(wa->signalsMenu->actions().size(), 4);
    EXPECT_EQ(wa->tree->topLevelItemCount(), 1);
    EXPECT_EQ(wa->tree->topLevelItem(0)->child(0)->child(0)->text(0), "ECG [mV]");
}

TEST_F(TimeSeriesWindowTest, NavigationAndCompression)
{
    auto w = window();
    w->openFile(recording(dir.path(), "a", 3000, 0));
    const int width = w->timebaseImage->width();
    w->view.timebaseX = width;
    EXPECT_TRUE(w->navigationKey(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_EQ(w->view.timebaseX, width);
    EXPECT_DOUBLE_EQ(w->view.position, 1.0);
    // A window starting at the end holds the tail value.
    EXPECT_EQ(w->recording()->windowPoints[1][0], 2999);
    EXPECT_TRUE(w->navigationKey(Qt::Key_Home, Qt::NoModifier));
    EXPECT_DOUBLE_EQ(w->view.position, 0.0);
    w->decreaseCompression();
    EXPECT_EQ(w->view.compression, 1);
    w->increaseCompression();
    EXPECT_EQ(w->view.compression, 2);
    EXPECT_EQ(w->compressionEdit->text(), "2");
    // (0 + 1) / 2 rounds to the even 0; (2 + 3) / 2 = 2.5 to 2.
    EXPECT_EQ(w->recording()->windowPoints[1][1], 2);
    for (int i = 0; i < 30; ++i)
        w->increaseCompression();
    const int points = TimeSeriesView::pointsFor(w->signalImage->width());
    EXPECT_GE(qint64(w->view.compression) * points, w->recording()->framesInFile());
    EXPECT_LT(qint64(w->view.compression / 2) * points, w->recording()->framesInFile());
    w->setAllSignals(false);
    for (int i = 2; i < w->signalsMenu->actions().size(); ++i)
        EXPECT_FALSE(w->signalsMenu->actions()[i]->isChecked());
}

TEST_F(TimeSeriesWindowTest, Version8IsRefusedWithEmptyGraphs)
{
    const QString c = dir.path() + "/own.smr";
    testsupport::writeAll(c, viewTwoChannelConfig);
    testsupport::writeAll(dir.path() + "/own.dmr", viewDataFile(8, 2, 250.0, {1, 2, 3, 4}));
    auto w = window();
    w->openFile(c);
    EXPECT_TRUE(w->filesMemo->toPlainText().contains("ERROR: Datafile Version 8 not supported"));
    EXPECT_FALSE(w->recording()->dataOpen);
    EXPECT_TRUE(w->signalImage->picture.isNull());
    EXPECT_TRUE(w->timebaseImage->picture.isNull());
}

TEST_F(TimeSeriesWindowTest, ARecordingOpensOnItsGraphs)
{
    // A window as the main window makes it: no page chosen by the test.
    auto w = std::make_unique<TimeSeriesWindow>();
    w->resize(860, 500);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->pages->currentWidget(), w->graphSplitter);
    w->openFile(recording(dir.path(), "a", 100, 0));
    QApplication::processEvents();
    ASSERT_TRUE(w->recording()->dataOpen);
    EXPECT_EQ(w->pages->tabText(w->pages->currentIndex()), "Graphs");
    EXPECT_TRUE(w->signalImage->isVisible());
    EXPECT_FALSE(w->signalImage->picture.isNull());
}

TEST_F(TimeSeriesWindowTest, OpeningLeavesTheShownPageAlone)
{
    // Each page of the tab strip stays hidden while another one is shown.
    for (const bool details : {true, false}) {
        auto w = window();
        if (details)
            w->pages->setCurrentIndex(0);
        w->openFile(recording(dir.path(), "a", 100, 0));
        QApplication::processEvents();
        ASSERT_TRUE(w->recording()->dataOpen);
        for (int i = 0; i < w->pages->count(); ++i)
            EXPECT_EQ(w->pages->widget(i)->isVisible(), i == w->pages->currentIndex())
                << w->pages->tabText(i).toStdString() << " with " << (details ? "Details" : "Graphs") << " shown";
        EXPECT_FALSE(w->filesMemo->toPlainText().isEmpty());
    }
}

TEST_F(TimeSeriesWindowTest, FailedOpenKeepsTheWindowUsable)
{
    const QString c = dir.path() + "/lost.smr";
    testsupport::writeAll(c, viewTwoChannelConfig);  // no lost.dmr
    auto w = window();
    w->openFile(c);
    EXPECT_TRUE(w->progressPanel->isHidden());
    EXPECT_FALSE(w->filesMemo->isHidden());
    EXPECT_EQ(w->pages->currentWidget(), w->filesMemo);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages()[0].contains("lost.dmr"));
    EXPECT_TRUE(w->filesMemo->toPlainText().contains("lost.dmr"));
    // The same window then opens a good recording.
    w->openFile(recording(dir.path(), "a", 100, 0));
    EXPECT_TRUE(w->recording()->dataOpen);
}

TEST_F(TimeSeriesWindowTest, UnreadableFormatsSaySo)
{
    // A file that only carries the extension: the conversion reports it in the import errors
    // window and the viewer stays usable without samples.
    const QString s = dir.path() + "/x.sms";
    testsupport::writeAll(s, "whatever");
    QStringList shownErrors;
    SmsImportErrorsDialog::dialogRunner() = [&shownErrors](QDialog *d) {
        shownErrors << d->findChild<QPlainTextEdit *>()->toPlainText();
        return 0;
    };
    auto w = window();
    w->openFile(s);
    SmsImportErrorsDialog::dialogRunner() = nullptr;
    EXPECT_EQ(w->readerKind(), RecordingReaderKind::Sms);
    EXPECT_FALSE(w->recording()->dataOpen);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors[0], "the SMS header is damaged");
    EXPECT_TRUE(w->filesMemo->toPlainText().contains("ERROR: the SMS header is damaged"));
}

namespace {

// Rows of column x where two renderings of a widget differ.
int changedRowsAt(const QImage &before, const QImage &after, int x)
{
    int changed = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        if (before.pixel(x, y) != after.pixel(x, y))
            ++changed;
    return changed;
}

} // namespace

TEST_F(TimeSeriesWindowTest, AClickInTheGraphDrawsTheMeasuringCursorLine)
{
    auto w = window();
    w->openFile(recording(dir.path(), "a", 3000, 0));
    ASSERT_TRUE(w->recording()->dataOpen);
    QApplication::processEvents();
    // Reading the samples resized nothing, so no second read is pending
    // (it would wipe the cursor).
    EXPECT_FALSE(w->resizeTimer->isActive());
    RecordingImage *graph = w->signalImage;
    const QImage blank = graph->grab().toImage();
    const int h = blank.height();
    ASSERT_GT(h, 100);

    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(150, h / 2));
    QApplication::processEvents();
    const QImage first = graph->grab().toImage();
    EXPECT_TRUE(w->xLabel->text().startsWith("time(s)=")) << w->xLabel->text().toStdString();
    // A full-height line at the click, nothing beside it.
    EXPECT_EQ(changedRowsAt(blank, first, 150), h);
    for (int x : {148, 152, 0, 400})
        EXPECT_EQ(changedRowsAt(blank, first, x), 0) << x;

    // The next click moves the line: the old one goes.
    QTest::mouseClick(graph, Qt::RightButton, Qt::NoModifier, QPoint(300, 10));
    QApplication::processEvents();
    const QImage second = graph->grab().toImage();
    EXPECT_EQ(changedRowsAt(blank, second, 150), 0);
    EXPECT_EQ(changedRowsAt(blank, second, 300), h);
    EXPECT_EQ(w->view.cursorX, 300);

    // Dragging with the left button carries it along.
    QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 20), graph->mapToGlobal(QPointF(350, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(350, 20));
    QApplication::processEvents();
    const QImage dragged = graph->grab().toImage();
    EXPECT_EQ(changedRowsAt(blank, dragged, 300), 0);
    EXPECT_EQ(changedRowsAt(blank, dragged, 350), h);
}
