// The interactive trial: the vector's layout and colours, the ring, the plot
// areas (compression, line dragging) and the trial window's requests to the
// acquisition window, its settings in the project file, and a trial run by
// GNU Octave block by block.
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/acquisition/interactive_trial.h"
#include "measurement/acquisition/octave_block_script.h"
#include "measurement/acquisition/trial_window.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace zorvo;

using namespace acqtest;

namespace {

// Records the commands the trial window passes on.
class CommandSink : public QObject, public ChildCommandReceiver
{
public:
    std::vector<std::pair<int, int>> received;
    void childCommand(const ChildMessage &m) override { received.push_back({m.code, m.arg}); }
};

// A vector with one area: two curves, a vertical line at time 100, a
// horizontal line at amplitude 20 and a free line from (40, 10) to (200, 50).
InteractiveVector oneAreaVector()
{
    InteractiveVector v;
    const int b = TrialPlot::base(1);
    v.at(1) = 1;
    v.at(2) = 1;
    v.at(b + 2) = 16777215; // white
    v.at(b + 3) = 1;        // gain
    v.at(b + 4) = 40;       // baseline
    v.at(b + 5) = 2;
    v.at(b + 6) = 255;
    v.at(b + 7) = 65280;
    v.at(b + 10) = 1;
    v.at(b + 11) = 16711680;
    v.at(b + 12) = 100;
    v.at(b + 19) = 1;
    v.at(b + 20) = 0;
    v.at(b + 21) = 20;
    v.at(b + 28) = 1;
    v.at(b + 29) = 255;
    v.at(b + 30) = 40;
    v.at(b + 31) = 10;
    v.at(b + 32) = 200;
    v.at(b + 33) = 50;
    return v;
}

bool trialOctaveInstalled()
{
    return !QStandardPaths::findExecutable("octave-cli").isEmpty();
}

} // namespace

TEST(InteractiveTrial, ColoursCountsAndStrings)
{
    struct {
        double value;
        BgrColor color;
    } colours[] = {{255, clBlue}, {16711680, clRed}, {65280, clLime}, {0x123456, BgrColor(0x563412)},
                   {-5, clBlack},  {NAN, clBlack}};
    for (const auto &c : colours)
        EXPECT_EQ(interactiveColorToRGB(c.value), c.color) << c.value;

    // Counts are clipped to their maximum, negative and broken ones read as 0.
    InteractiveVector v;
    struct {
        double value;
        int max, count;
    } counts[] = {{3, 4, 3}, {9, 4, 4}, {-2, 4, 0}, {NAN, 20, 0}, {2.7, 20, 2}, {1e30, 2, 2}};
    for (const auto &c : counts) {
        v.at(6) = c.value;
        EXPECT_EQ(v.count(6, c.max), c.count) << c.value;
    }

    const QString strings = "TITLE = Flow trial\r\nsignals= Flow, Pressure\nLabels =a,b , c\nnothing here";
    EXPECT_EQ(findInteractiveString(strings, "title"), "Flow trial");
    EXPECT_EQ(findInteractiveString(strings, "Signals"), "Flow, Pressure");
    EXPECT_EQ(findInteractiveString(strings, "missing"), "");
    EXPECT_EQ(commaField(findInteractiveString(strings, "labels"), 1), "b");
    EXPECT_EQ(commaField("a,b", 5), "");
}

TEST(InteractiveTrial, RingCopiesTheLastSamplesWithATrueModuloAndAtMost1000)
{
    TrialRing ring;
    for (int i = 1; i <= 3; ++i)
        ring.append(i);
    std::vector<qint32> curve(TrialRing::CurvePoints, -1);
    // Write position 3, two samples: the copy starts at (3 - 2 - 1) = 0.
    EXPECT_EQ(ring.copyTrial(2, curve.data()), 2);
    EXPECT_EQ(curve[0], 1);
    EXPECT_EQ(curve[1], 2);
    EXPECT_EQ(curve[2], 0);
    EXPECT_EQ(curve[1000], 0);
    // Three samples start before the ring's beginning: index 4999.
    EXPECT_EQ(ring.copyTrial(3, curve.data()), 3);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[1], 1);
    // More than a curve holds is clipped; the ring wraps after 5000 entries.
    for (int i = 0; i < TrialRing::Size; ++i)
        ring.append(i);
    EXPECT_EQ(ring.writePosition(), 3);
    EXPECT_EQ(ring.copyTrial(4000, curve.data()), 1000);
    EXPECT_EQ(curve[999], TrialRing::Size - 2);
    EXPECT_EQ(ring.copyTrial(-7, curve.data()), 0);
}

TEST(InteractiveTrial, CompressionAveragesPointsAndZeroMeansOne)
{
    TrialPlot plot;
    plot.areas[0].width = 500;
    plot.areas[0].height = 200;
    InteractiveVector v = oneAreaVector();
    plot.build(v, nullptr, "InterActive");
    for (int i = 0; i < TrialArea::Points; ++i)
        plot.areas[0].curves[0][size_t(i)] = i;
    plot.setCompression(2);
    // 500 pixels use all 1000 points, each the mean of two.
    for (int x : {0, 1, 250, 499})
        EXPECT_DOUBLE_EQ(plot.curveValueAt(1, 1, x), 2 * x + 0.5) << x;
    EXPECT_EQ(plot.curveValueAt(1, 1, 500), 0);

    // A compression of 0 in the vector or in the project file is 1.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("p.jpr"));
    v.at(2) = 0;
    plot.build(v, nullptr, "InterActive");
    EXPECT_EQ(plot.compression, 1);
    ini.writeInteger("InterActive", "time_compression", 0);
    v.at(2) = 4;
    plot.build(v, &ini, "InterActive");
    EXPECT_EQ(plot.compression, 1);
}

TEST(InteractiveTrial, HugeAmplitudesStayAtThePixelLimitOnTheirSide)
{
    TrialPlot plot;
    plot.areas[0].height = 200;
    plot.areas[0].baseline = 40;
    plot.areas[0].gain = 1e10;
    // Far below the base line is far down the window, far above far up.
    for (double a : {-1e300, -1e12})
        EXPECT_EQ(plot.toY(1, a), 1000000) << a;
    for (double a : {1e300, 1e12})
        EXPECT_EQ(plot.toY(1, a), -1000000) << a;
    EXPECT_EQ(plot.toY(1, 0), 160);
}

TEST(InteractiveTrial, BuildPlacesLinesAndDraggingMovesThem)
{
    InteractiveTrial t;
    TrialPlot &plot = t.plot;
    plot.areas[0].width = 400;
    plot.areas[0].height = 200;
    t.vector = oneAreaVector();
    t.vector.at(TrialPlot::base(1) + 10) = 7; // vertical lines: clipped to 4
    plot.build(t.vector, nullptr, "InterActive");
    const TrialArea &a = plot.areas[0];
    EXPECT_EQ(plot.areaCount, 1);
    EXPECT_EQ(a.background, clWhite);
    EXPECT_EQ(a.curveColor[0], clBlue);
    EXPECT_EQ(a.verCount, 4);
    EXPECT_EQ(a.verX[0], 100);
    EXPECT_EQ(a.horY[0], 200 - 40 - 20);
    EXPECT_EQ(a.free[0].p1, QPoint(40, 150));
    EXPECT_EQ(a.free[0].p2, QPoint(200, 110));

    // Nothing near: no grab. A vertical line: moves inside the area only and
    // tells nobody.
    EXPECT_FALSE(plot.press(1, QPoint(300, 20)));
    ASSERT_TRUE(plot.press(1, QPoint(103, 20)));
    EXPECT_EQ(plot.grab().kind, TrialPlot::GrabKind::Vertical);
    plot.move(QPoint(900, 20));
    EXPECT_FALSE(t.release(QPoint(900, 20)));
    EXPECT_EQ(a.verX[0], 399);

    // The free line by its middle (120, 130): both ends move by the same
    // offset and the vector holds the new signal units.
    ASSERT_TRUE(plot.press(1, QPoint(122, 128)));
    EXPECT_EQ(plot.grab().kind, TrialPlot::GrabKind::FreeMiddle);
    plot.move(QPoint(150, 120));
    EXPECT_TRUE(t.release(QPoint(152, 118)));
    EXPECT_EQ(a.free[0].p1, QPoint(70, 140));
    EXPECT_EQ(a.free[0].p2, QPoint(230, 100));
    const int k = TrialPlot::base(1) + 30;
    EXPECT_EQ(t.vector[k], 70);
    EXPECT_EQ(t.vector[k + 1], 20);
    EXPECT_EQ(t.vector[k + 2], 230);
    EXPECT_EQ(t.vector[k + 3], 60);

    // One end: only that end moves.
    ASSERT_TRUE(plot.press(1, QPoint(231, 101)));
    EXPECT_EQ(plot.grab().kind, TrialPlot::GrabKind::FreeEnd);
    EXPECT_TRUE(t.release(QPoint(250, 60)));
    EXPECT_EQ(a.free[0].p1, QPoint(70, 140));
    EXPECT_EQ(a.free[0].p2, QPoint(250, 60));
    EXPECT_EQ(t.vector[k + 3], 100);
}

TEST(InteractiveTrial, DrawingShowsLinesInTheirColoursOverTheBackground)
{
    TrialPlot plot;
    plot.areas[0].width = 300;
    plot.areas[0].height = 200;
    plot.build(oneAreaVector(), nullptr, "InterActive");
    QImage image(300, 200, QImage::Format_RGB32);
    plot.draw(1, image);
    EXPECT_EQ(image.pixelColor(250, 5), QColor(Qt::white));
    // The vertical line is red on white, the horizontal one black.
    EXPECT_EQ(image.pixelColor(100, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(280, 140), QColor(Qt::black));
    // Both flat curves (all zeros) lie on the baseline, the second (green)
    // drawn over the first.
    EXPECT_EQ(image.pixelColor(260, 160), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(260, 159), QColor(Qt::white));
}

class TrialWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::setTestMode(true);
        DialogService::clearMessages();
        project = dir.filePath("trial_adc.jpr");
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    TrialWindow *open()
    {
        auto *w = new TrialWindow(project, &sink);
        w->show();
        w->trial().vector = oneAreaVector();
        w->trial().vector.at(97) = 3;
        w->trial().vector.at(98) = 1.5;
        w->trial().vector.at(100) = -2;
        w->buildFromStrings("title = Flow\nsignals = Upper, Lower\nlabels = Mean, Peak, Rate");
        QApplication::processEvents();
        return w;
    }

    QTemporaryDir dir;
    QString project;
    CommandSink sink;
};

TEST_F(TrialWindowTest, LabelsValuesAndRequests)
{
    TrialWindow *w = open();
    EXPECT_EQ(w->windowTitle(), "Flow");
    EXPECT_EQ(w->plotForm()->areaLabel[1]->text(), "Lower");
    ASSERT_NE(w->valueLabel(3), nullptr);
    EXPECT_EQ(w->valueLabel(2)->text(), "Peak");
    w->showValues();
    EXPECT_EQ(w->valueEdit(1)->text(), "1.5");
    EXPECT_EQ(w->valueEdit(3)->text(), "-2");

    TrialPlotForm *f = w->plotForm();
    // Recalculation with the lock closed only tells the user.
    f->recalculateButton->click();
    QApplication::processEvents();
    EXPECT_EQ(DialogService::messages(), QStringList{"Unlock first"});
    EXPECT_TRUE(sink.received.empty());

    // With the lock closed the lines stay where they are.
    QWidget *top = f->imageTop;
    const QPoint middle = QPoint(120, top->height() - 40 - 30);
    QTest::mousePress(top, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(top, Qt::LeftButton, {}, middle + QPoint(30, 0));
    QApplication::processEvents();
    EXPECT_TRUE(sink.received.empty());

    // Lock open: a vertical line dragged posts nothing, the free line dragged
    // by its middle posts one 304 with argument 1.
    f->lockButton->click();
    ASSERT_TRUE(f->lockOpen());
    QTest::mousePress(top, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(top, QPoint(60, 10));
    QTest::mouseRelease(top, Qt::LeftButton, {}, QPoint(60, 10));
    QApplication::processEvents();
    EXPECT_TRUE(sink.received.empty());
    EXPECT_EQ(w->trial().plot.areas[0].verX[0], 60);
    QTest::mousePress(top, Qt::LeftButton, {}, middle);
    QTest::mouseMove(top, middle + QPoint(30, 0));
    QTest::mouseRelease(top, Qt::LeftButton, {}, middle + QPoint(30, 0));
    QApplication::processEvents();
    EXPECT_EQ(sink.received, (std::vector<std::pair<int, int>>{{ccAcqRecalculate, 1}}));
    EXPECT_EQ(w->trial().vector[TrialPlot::base(1) + 30], 70);

    // Recalculate with the lock open closes it and posts 304 with 0; the arm
    // shape posts 305 with 1, then 0.
    sink.received.clear();
    f->recalculateButton->click();
    EXPECT_FALSE(f->lockOpen());
    f->armShape->click();
    f->armShape->click();
    QApplication::processEvents();
    EXPECT_EQ(sink.received,
              (std::vector<std::pair<int, int>>{{ccAcqRecalculate, 0}, {ccAcqArm, 1}, {ccAcqArm, 0}}));
    delete w;
}

TEST_F(TrialWindowTest, GainTimeButtonsAndTheColourMenu)
{
    TrialWindow *w = open();
    TrialPlotForm *f = w->plotForm();
    f->gainUp[0]->click();
    f->gainUp[0]->click();
    f->gainDown[0]->click();
    EXPECT_EQ(w->trial().plot.areas[0].gain, 2.0);
    f->timeExpand->click(); // not below 1
    EXPECT_EQ(w->trial().plot.compression, 1);
    f->timeCompress->click();
    f->timeCompress->click();
    f->timeExpand->click();
    EXPECT_EQ(w->trial().plot.compression, 2);

    QMenu *menu = f->buildColorMenu();
    QStringList items;
    QList<int> tags;
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) {
            items << a->text();
            tags << a->data().toInt();
        }
    EXPECT_EQ(items, (QStringList{"BackGround 1", "Signal 1", "Signal 2", "Ver-Line 1", "Hor-Line 1", "Random-Line 1"}));
    EXPECT_EQ(tags, (QList<int>{0, 10, 11, 20, 30, 40}));
    delete menu;

    // The colour dialog offers red as its automatic colour, captioned "default".
    f->chooseColor = [](BgrColor &c, BgrColor autoColor, const QString &caption) {
        EXPECT_EQ(autoColor, clRed);
        EXPECT_EQ(caption, "default");
        c = clYellow;
        return true;
    };
    f->colorMenuClicked(20);
    EXPECT_EQ(w->trial().plot.areas[0].verColor[0], clYellow);
    delete w;
}

TEST_F(TrialWindowTest, SettingsWrittenAtCloseComeBackAtTheNextCreation)
{
    TrialWindow *w = open();
    w->setGeometry(70, 80, 600, 450);
    w->plotForm()->splitter->setSizes({150, 250});
    QApplication::processEvents();
    w->plotForm()->chooseColor = [](BgrColor &c, BgrColor, const QString &) {
        c = clFuchsia;
        return true;
    };
    w->plotForm()->colorMenuClicked(0);
    w->plotForm()->colorMenuClicked(40);
    w->plotForm()->gainUp[0]->click();
    const QRect geometry = w->geometry();
    const int imageTop = w->plotForm()->splitter->sizes()[0];
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    IniFile ini(project);
    EXPECT_EQ(ini.readInteger("InterActive", "random_color_1_1", 0), clFuchsia);
    EXPECT_EQ(ini.readFloat("InterActive", "gain_1_", 0), 2.0);
    EXPECT_FALSE(ini.valueExists("InterActive", "bg_2_")); // one area shown

    TrialWindow *again = open();
    EXPECT_EQ(again->geometry().size(), geometry.size());
    EXPECT_EQ(again->plotForm()->splitter->sizes()[0], imageTop);
    EXPECT_EQ(again->trial().plot.areas[0].background, clFuchsia);
    EXPECT_EQ(again->trial().plot.areas[0].free[0].color, clFuchsia);
    EXPECT_EQ(again->trial().plot.areas[0].curveColor[0], clBlue); // not changed: the vector's
    EXPECT_EQ(again->trial().plot.areas[0].gain, 2.0);
    delete again;
}

TEST(TrialOctave, ArmedTrialFillsTheRingUntilTheScriptEndsIt)
{
    if (!trialOctaveInstalled())
        GTEST_SKIP() << "octave-cli is not installed";
    OctaveSession octave;
    OctaveBlockScript script(octave);
    ScriptMatrices m;
    ASSERT_TRUE(script.preInitialize(m)) << octave.errorString().toStdString();
    InteractiveTrial trial;
    int built = 0, ended = 0;
    script.trial = &trial;
    script.trialBuilt = [&] { ++built; };
    script.trialEnded = [&] { ++ended; };
    // The script builds the vector at its start; while a trial is armed it
    // passes the counter and ends the trial after 130 samples.
    script.setScript("InterActive(1) = 1; InterActive(97) = 1; done = 0;",
                     "IOO(1,:) = 1000 * (1:100) + 1000 * done;\n"
                     "if InterActive(120) > 0, n = min(100, 130 - done); done = done + n; InterActive(120) = n;"
                     " InterActive(98) = done; end",
                     QString());
    script.runBlock(m);
    ASSERT_FALSE(script.scriptError());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(trial.vector[1], 1);

    ASSERT_TRUE(script.switchInteractive(1));
    EXPECT_TRUE(script.interactiveActive);
    script.runBlock(m);
    EXPECT_EQ(trial.ring.writePosition(), 100);
    EXPECT_EQ(trial.ring.at(0), 1);
    EXPECT_EQ(ended, 0);
    script.runBlock(m);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(script.interactiveActive);
    EXPECT_EQ(trial.ring.writePosition(), 130);
    EXPECT_EQ(trial.ring.at(129), 130);
    EXPECT_EQ(trial.labelValue(1), 130);
    EXPECT_EQ(trial.vector[120], 30);

    // 304 with 1 hands the window's values to the script.
    trial.vector.at(98) = 42;
    ASSERT_TRUE(script.exchangeInteractive(1));
    ASSERT_TRUE(octave.execute("assert(InterActive(98) == 42)")) << octave.errorString().toStdString();
    // 305 with 0 disarms.
    ASSERT_TRUE(script.switchInteractive(0));
    ASSERT_TRUE(octave.execute("assert(InterActive(120) == 0)")) << octave.errorString().toStdString();
}

TEST(TrialOctave, AnInteractiveScriptOpensTheTrialWindowWhichBuildsAfterTheFirstBlock)
{
    if (!trialOctaveInstalled())
        GTEST_SKIP() << "octave-cli is not installed";
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    pythonSyntax = false;
    matLabMainPath = matLabLibPath = dir.path() + "/";
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("Zorvo_trial.m"),
                                      "y = x;\n%interactive_program\n%InterActive(1) = 2; InterActive(97) = 1;\n"
                                      "%end_interactive_program\n%interactive_strings\n%title = Pulse trial\n"
                                      "%labels = Beats\n%end_interactive_strings\n"));
    const QString script = dir.filePath("pulse.m");
    ASSERT_TRUE(testsupport::writeAll(script, "%{\n+== ADC ====\n   | 1 | Sine\n+====+\n%}\n"
                                              "%{\n+== MAIN ====\nSine | 1 |\n+====+\n%}\n"
                                              "%{\n+== trial ====\nSine | x |\n   | y | ==> out\n+====+\n%}\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    ASSERT_NE(w->octaveScript(), nullptr);
    w->openFile(dir.filePath("pulse.adc"));
    w->client().setKeepProgramOutput(true);
    w->scriptUpdate(script);
    ASSERT_NE(w->trialWindow(), nullptr) << w->markerMemo->toPlainText().toStdString();
    ASSERT_TRUE(w->sampling());
    ASSERT_TRUE(step(w->client().process(), 100));
    for (int i = 0; i < 100 && w->loop().samplesTaken() < 100; ++i)
        w->samplingTick();
    EXPECT_FALSE(w->octaveScript()->scriptError()) << w->scriptMemo->toPlainText().toStdString();
    EXPECT_EQ(w->trialWindow()->windowTitle(), "Pulse trial");
    EXPECT_EQ(w->trialWindow()->trial().plot.areaCount, 2);
    EXPECT_EQ(w->trialWindow()->valueLabel(1)->text(), "Beats");

    // The arm shape reaches the script through the acquisition window.
    w->trialWindow()->plotForm()->armShape->click();
    QApplication::processEvents();
    EXPECT_TRUE(w->octaveScript()->interactiveActive);

    // Closing the acquisition window closes the trial window, which keeps its
    // settings in the document's project file.
    QPointer<TrialWindow> trial = w->trialWindow();
    EXPECT_TRUE(w->closeQuery());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(trial.isNull());
    EXPECT_TRUE(IniFile(projectFileOf(dir.filePath("pulse.adc"))).valueExists("InterActive", "form_width"));
    delete w;
    matLabMainPath = matLabLibPath = QString();
    pythonSyntax = true;
    DialogService::resetTestHooks();
}
