// The acquisition window's settings tree: the default tree, command lines
// executed on one signal or on all acquired channels, the fixes for
// commands without a usable number, deleting, renaming by units, the debug
// script, and the calibration dialog.
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/acquisition/calibration_dialog.h"
#include "measurement/acquisition/settings_tree_view.h"
#include "measurement/nodes/node_tree_model.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace zorvo;

using namespace acqtest;
using namespace testsupport;

namespace {

// A null parent ends the loop at once and gives null, so lookups can be nested without a check
// between them. The caption must match exactly, the search covers direct children, and the first
// match wins.
TreeNode *childNamed(TreeNode *parent, const QString &caption)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->caption == caption)
            return parent->child(i);
    return nullptr;
}

// Gives each test its own temporary folder, window and default tree, so captions and settings
// changed by one test don't reach the next.
class AcquisitionTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown; window is then still null,
        // and deleting null does nothing.
        ASSERT_TRUE(dir.isValid());
        DialogService::setTestMode(true);
        DialogService::clearMessages();
        pythonSyntax = false; // no interpreter needed
        window = new AcquisitionWindow(settingsIn(dir));
        window->openFile(dir.filePath("trial.adc"));
        // The tree belongs to the window, so root and the nodes found below it are borrowed
        // pointers that end with the window.
        root = window->treeModel().tree().root();
        ASSERT_NE(root, nullptr);
    }
    // The window goes first, while the dialog hooks are still in test mode and the folder still
    // exists; dir is removed later with the fixture.
    void TearDown() override
    {
        delete window;
        DialogService::resetTestHooks();
    }
    // Null means that either the group or the entry is missing. Commands such as Grid_Hide rename
    // their own node when run, so a test that runs one twice must keep the pointer instead of
    // looking it up again.
    TreeNode *node(const QString &group, const QString &caption) { return childNamed(childNamed(root, group), caption); }

    QTemporaryDir dir;
    AcquisitionWindow *window = nullptr;
    TreeNode *root = nullptr;
};

} // namespace

TEST_F(AcquisitionTreeTest, NewDocumentGetsTheDefaultTree)
{
    EXPECT_EQ(root->caption, "trial.m");
    // The numbers count direct children: "hidden" is one of the 16 under FinaPres, and its own two
    // children are checked separately.
    const struct {
        const char *group;
        int children;
    } groups[] = {{"FinaPres [mmHg]", 16}, {"ECG [mV]", 16}, {"Valsalva [mmHg]", 16}, {"Part [mmHg]", 16},
                  {"Cuff", 16},            {"Display", 12},  {"All Signals", 14},     {"System", 12}};
    for (const auto &g : groups) {
        TreeNode *n = childNamed(root, QString::fromLatin1(g.group));
        ASSERT_NE(n, nullptr) << g.group;
        EXPECT_EQ(n->childCount(), g.children) << g.group;
    }
    EXPECT_NE(childNamed(root, "Templates"), nullptr);
    EXPECT_EQ(node("FinaPres [mmHg]", "hidden")->childCount(), 2);
    // The loop has already shown that All Signals exists, so null here can mean only that the
    // entry is absent.
    EXPECT_EQ(node("All Signals", "Calibration"), nullptr);
}

TEST_F(AcquisitionTreeTest, UpperTimesTwoOnOneSignalOrOnEveryAcquiredChannel)
{
    AcquisitionDocument &doc = window->document();
    // Signals are indexed from 1, so two channels are signal[1] and signal[2]; the later signals
    // serve as the untouched control group.
    ASSERT_EQ(window->channelCount(), 2);
    EXPECT_TRUE(window->executeTreeCommand(node("FinaPres [mmHg]", "Upper *2")));
    EXPECT_EQ(doc.signal[1].maxDisplay, 200);
    EXPECT_EQ(doc.signal[2].maxDisplay, 100);
    // Signal 1 was doubled once before, so it goes 100, 200, 400, while signal 2 goes 100, 200.
    EXPECT_TRUE(window->executeTreeCommand(node("All Signals", "Upper *2")));
    EXPECT_EQ(doc.signal[1].maxDisplay, 400);
    EXPECT_EQ(doc.signal[2].maxDisplay, 200);
    for (int n = 3; n <= 6; ++n)
        EXPECT_EQ(doc.signal[size_t(n)].maxDisplay, 100) << n;
    // Range, DC with limits, AC with a time, division by 0 ignored.
    EXPECT_TRUE(window->executeTreeCommand(node("ECG [mV]", "Range = 80 .. 12000")));
    EXPECT_EQ(doc.signal[2].minDisplay, 80);
    EXPECT_EQ(doc.signal[2].maxDisplay, 12000);
    EXPECT_TRUE(window->executeTreeCommand(node("ECG [mV]", "AC 5 sec")));
    EXPECT_TRUE(doc.signal[2].acMode);
    EXPECT_EQ(doc.signal[2].acTime, 5);
    // Switching to AC keeps the upper limit set by the Range command before it.
    EXPECT_EQ(doc.signal[2].maxDisplay, 12000);
    EXPECT_TRUE(window->executeTreeCommand(node("ECG [mV]", "DC = 8000 .. 12000")));
    EXPECT_FALSE(doc.signal[2].acMode);
    EXPECT_EQ(doc.signal[2].minDisplay, 8000);
    TreeNode *n = node("ECG [mV]", "Upper /2");
    // The caption is the command text, so overwriting it changes what the next run does. Dividing
    // by 0 still counts as a good command, hence true, but the limit stays at 12000.
    n->caption = "Upper /0";
    EXPECT_TRUE(window->executeTreeCommand(n));
    EXPECT_EQ(doc.signal[2].maxDisplay, 12000);
}

TEST_F(AcquisitionTreeTest, UnknownWordsAndMissingNumbersAreStruckOutUntilAGoodRun)
{
    TreeNode *freeze = node("System", "Freeze");
    EXPECT_FALSE(window->executeTreeCommand(freeze));
    EXPECT_TRUE(DialogService::messages().contains("1"));
    // The strike-out is one bit of the font style held in the model's node data, so the test masks
    // it and ignores other style bits.
    EXPECT_TRUE(window->treeModel().nodeData(freeze)->fontStyle & fsStrikeOut);
    // An edit that makes it a good command runs it and clears the strike-out.
    window->treeNodeEdited(freeze, "Grid_Hide");
    EXPECT_FALSE(window->treeModel().nodeData(freeze)->fontStyle & fsStrikeOut);
    // The edit stored "Grid_Hide", and running it then renamed the node to the opposite action,
    // which is why the typed text is no longer there.
    EXPECT_EQ(freeze->caption, "Grid_Visible");
    EXPECT_TRUE(window->document().display.gridHide);

    // Commands without a usable number change nothing.
    const struct {
        const char *caption;
    } bad[] = {{"Upper"}, {"Lower"}, {"Range = 5"}, {"Y_NDiv = 0"}, {"X_NDiv = 0"}, {"X_Sec_Div = -1"}};
    // One node is reused for all the bad captions. Its place under FinaPres makes signal 1 the
    // target of the signal commands.
    TreeNode *n = node("FinaPres [mmHg]", "Upper = 50000");
    // This must be a copy, not a reference, or the comparisons after the loop would compare the
    // document with itself.
    const AcquisitionDocument before = window->document();
    for (const auto &b : bad) {
        n->caption = QString::fromLatin1(b.caption);
        EXPECT_FALSE(window->executeTreeCommand(n)) << b.caption;
        EXPECT_TRUE(window->treeModel().nodeData(n)->fontStyle & fsStrikeOut) << b.caption;
    }
    EXPECT_EQ(window->document().signal[1], before.signal[1]);
    EXPECT_EQ(window->document().display, before.display);
}

TEST_F(AcquisitionTreeTest, GridCommandsNameTheirNextAction)
{
    // The caption names what the next run will do, not the present state: while the grid is hidden
    // it reads Grid_Visible.
    TreeNode *hide = node("Display", "Grid_Hide");
    window->executeTreeCommand(hide);
    EXPECT_EQ(hide->caption, "Grid_Visible");
    window->executeTreeCommand(hide);
    EXPECT_EQ(hide->caption, "Grid_Hide");
    EXPECT_FALSE(window->document().display.gridHide);
    TreeNode *style = node("Display", "Grid_Style_Solid");
    window->executeTreeCommand(style);
    EXPECT_EQ(style->caption, "Grid_Style_Dot");
    // The solid style that was just run is stored as 0, while the caption already offers the
    // dotted one.
    EXPECT_EQ(window->document().display.gridStyle, 0);
}

TEST_F(AcquisitionTreeTest, SignalNodeCyclesDisplayModeAndUnitsRenameTheSignal)
{
    TreeNode *ecg = childNamed(root, "ECG [mV]");
    window->executeTreeCommand(ecg);
    EXPECT_EQ(window->document().signal[2].displayMode, 1);
    EXPECT_EQ(ecg->imageIndex, 212);
    window->treeNodeEdited(ecg, "ECG [uV]"); // a first-level node is not run by its edit
    EXPECT_EQ(window->document().signal[2].name, "ECG [mV]");
    // Running the node is what carries the edited units into the signal's name. The part before
    // the units is stored in lower case.
    window->executeTreeCommand(ecg);
    EXPECT_EQ(window->document().signal[2].name, "ecg [uV]");
}

// However a caption edit ends (Return, the keypad's Enter, Tab, the focus
// going elsewhere), the edited node runs once; an edited signal node is not
// run, so its display mode stays.
TEST_F(AcquisitionTreeTest, FinishingACaptionEditRunsTheNodeOnce)
{
    window->show();
    window->activateWindow();
    // Keyboard focus needs an active window; without it the focus changes that end an edit would
    // not arrive reliably.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    SettingsTreeView *view = window->treeView;
    // Opens the caption editor on a node and returns it, or null if no visible one appeared. Focus
    // goes to the tree first so that every round starts from the same state.
    auto startEdit = [&](TreeNode *n) -> QLineEdit * {
        view->setFocus();
        view->selectNode(n);
        view->editSelected();
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : view->findChildren<QLineEdit *>(QStringLiteral("captionEditor")))
            if (!e->isHidden()) // an ended edit's editor is hidden until deleted
                editor = e;
        return editor;
    };
    // Builds the action that ends an edit. Key and modifiers are captured by value because the
    // action outlives this call.
    auto endByKey = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        return [key, mods](QLineEdit *e) { QTest::keyClick(e, key, mods); };
    };
    const struct {
        const char *how;
        std::function<void(QLineEdit *)> end;
    } ends[] = {{"Return", endByKey(Qt::Key_Return)},
                {"keypad Enter", endByKey(Qt::Key_Enter, Qt::KeypadModifier)},
                {"Tab", endByKey(Qt::Key_Tab)},
                {"focus elsewhere", [&](QLineEdit *) { view->setFocus(); }}};
    // A reference to the live setting, so each later read sees the result of the latest command.
    double &upper = window->document().signal[1].maxDisplay;
    // The step differs in each round: 100, 110, 120, 130. A command run twice, or one left from
    // the round before, would give the wrong difference.
    int step = 100;
    for (const auto &e : ends) {
        SCOPED_TRACE(e.how);
        TreeNode *n = node("FinaPres [mmHg]", "Upper +1000");
        ASSERT_NE(n, nullptr);
        QLineEdit *editor = startEdit(n);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Upper +%1").arg(step));
        // Read after typing and before the edit ends, so the difference measures just what ending
        // the edit does.
        const double before = upper;
        e.end(editor);
        // Lets queued events finish first, so a second run that was merely delayed would also be
        // counted.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->editing());
        EXPECT_EQ(upper, before + step);
        // Restores the caption without running it; the next round looks the node up by this text.
        n->caption = QStringLiteral("Upper +1000");
        step += 10;
    }

    TreeNode *ecg = childNamed(root, "ECG [mV]");
    for (const auto &e : ends) {
        SCOPED_TRACE(e.how);
        QLineEdit *editor = startEdit(ecg);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("ECG [uV]"));
        e.end(editor);
        QCoreApplication::processEvents();
        EXPECT_EQ(ecg->caption, "ECG [uV]");
        // A single run would have moved the mode from 0 to 1, so 0 proves that the node was not
        // run.
        EXPECT_EQ(window->document().signal[2].displayMode, 0);
        EXPECT_EQ(window->document().signal[2].name, "ECG [mV]");
        ecg->caption = QStringLiteral("ECG [mV]");
    }
}

TEST_F(AcquisitionTreeTest, DeletingANodeWithChildrenAsksThreeLines)
{
    TreeNode *fina = childNamed(root, "FinaPres [mmHg]");
    // The answer must be queued before the call, because the question is asked and answered inside
    // it.
    DialogService::queueAnswer(mrNo);
    window->deleteTreeNode(fina);
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().text,
              "Delete node: FinaPres [mmHg]\rand ALL IT'S CHILDREN !!\rAre you sure ?");
    EXPECT_NE(childNamed(root, "FinaPres [mmHg]"), nullptr);
    DialogService::queueAnswer(mrYes);
    window->deleteTreeNode(node("ECG [mV]", "Upper *2"));
    // A leaf gets the short question, without the line about children. The last entry of shown()
    // is the latest dialog.
    EXPECT_EQ(DialogService::shown().back().text, "Delete node: Upper *2\rAre you sure ?");
    EXPECT_EQ(node("ECG [mV]", "Upper *2"), nullptr);
}

TEST_F(AcquisitionTreeTest, InsertPasteAndLanguageSwitch)
{
    TreeNode *ecg = childNamed(root, "ECG [mV]");
    // Kept to show that neither the insert nor the paste lands under ECG, although one of its
    // children is selected.
    const int before = ecg->childCount();
    window->treeView->selectNode(ecg->child(0));
    // Inserting before the selected node (the root is the last pressed node
    // in a fresh view: then the new node is the root's last child).
    window->insertTreeNode("Upper = 100", false);
    EXPECT_EQ(root->child(root->childCount() - 1)->caption, "Upper = 100");
    window->treeView->selectNode(ecg->child(0));
    window->copyTreeNode(false);
    window->pasteTreeNode();
    // Copy takes the selected node, Color, but paste goes by the last pressed node, which is still
    // the root.
    EXPECT_EQ(root->child(root->childCount() - 1)->caption, "Color");
    EXPECT_EQ(ecg->childCount(), before);
    window->changePythonMatLab();
    EXPECT_EQ(root->caption, "trial.py");
    window->changePythonMatLab();
    EXPECT_EQ(root->caption, "trial.m");
}

TEST_F(AcquisitionTreeTest, SampleFrequencyStopsSetsAndStartsAgain)
{
    TreeNode *n = node("System", "Samp_Freq = 500 Hz");
    EXPECT_TRUE(window->executeTreeCommand(n));
    EXPECT_TRUE(window->sampling()) << window->markerMemo->toPlainText().toStdString();
    // The new rate must arrive in three places: the document, the acquisition program's answer and
    // the display's time scale.
    EXPECT_EQ(window->document().sampleFrequency, 500);
    EXPECT_EQ(window->client().answer().sampleFrequency, 500);
    EXPECT_EQ(window->display().timeScale().readoutPeriod, 500);
    EXPECT_TRUE(window->markerMemo->toPlainText().contains("1/2/500/30000/"));
    EXPECT_TRUE(window->executeTreeCommand(node("System", "Stop_Sampling")));
    EXPECT_FALSE(window->sampling());
}

TEST_F(AcquisitionTreeTest, AutoscaledLimitsShowInTheLimitLabelsAtEachSweep)
{
    AcquisitionDocument &doc = window->document();
    SignalSettings &s = doc.signal[1];
    window->show();
    // A click on the upper label sets 20; then autoscale is switched on.
    QLabel *top = window->limitLabel(1, true);
    QLabel *bottom = window->limitLabel(1, false);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    // Queued before the click, because the click opens the input dialog that consumes it.
    DialogService::queueInput(QStringLiteral("20"));
    QTest::mouseClick(top, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(s.maxDisplay, 20);
    EXPECT_TRUE(window->executeTreeCommand(node("FinaPres [mmHg]", "AutoScale_On")));
    ASSERT_TRUE(s.autoScale);

    // Two whole sweeps and the start of a third of a sine of +-10 in the
    // signal's own units.
    SignalDisplay &display = window->display();
    // Frames in one sweep: the usable width divided by the pixels each frame takes.
    const int sweep = display.timeScale().usableWidth / display.timeScale().pixelsPerFrame;
    const SignalScale &scale = display.scale(1);
    // The <= adds one frame beyond two sweeps; that frame starts the third sweep and so brings the
    // limits of the second into the labels.
    for (int k = 0; k <= 2 * sweep; ++k) {
        // One period is 50 frames, so the peak falls between frames 12 and 13, where the sine
        // reaches about 9.98. The tolerance of 0.5 below covers this.
        const double real = 10 * std::sin(2 * M_PI * k / 50.0);
        // Inverts real = raw * calGain + calOffset and rounds to a whole raw count, since frames
        // carry raw integers.
        const qint32 raw = qint32(std::lround((real - scale.calOffset) / scale.calGain));
        display.addFrame(1, &raw);
    }
    EXPECT_NEAR(s.maxDisplay, 10, 0.5);
    EXPECT_NEAR(s.minDisplay, -10, 0.5);
    // The limits are copied here, so the table must be filled after the frames have been added.
    const struct {
        QLabel *label;
        double limit;
    } labels[] = {{top, s.maxDisplay}, {bottom, s.minDisplay}};
    for (const auto &l : labels) {
        // The label shows the limit rounded to three significant digits after an exclamation mark:
        // 9.98027 would appear as "! 9.98".
        const QString shown = QStringLiteral("! ") + QString::number(roundToSignificantDigits(3, l.limit), 'g', 15);
        EXPECT_TRUE(l.label->text().contains(shown)) << l.label->text().toStdString() << " lacks " << shown.toStdString();
    }
}

TEST(AcquisitionScriptDebug, SectionsParseAsPython)
{
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    // This flag is global and this test has no fixture, so it is set before the window is built
    // and put back at the end.
    pythonSyntax = true;
    ASSERT_TRUE(QFile::copy(fixture("acquisition/python/kestrix.py"), dir.filePath("kestrix.py")));
    const QString script = dir.filePath("run.py");
    ASSERT_TRUE(writeAll(script, "\"\"\"\n+== ADC ====\n   | 1 | Sine [mV]\n   | 2 | Square [mV]\n+====+\n\"\"\"\n"
                                 "\"\"\"\n+== MAIN ===\nSine | 1 |\n   | 1 | doubled\n+====+\n\"\"\"\n"
                                 "if True:\n    doubled = Sine * 2\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir));
    w->openFile(dir.filePath("run.adc"));
    w->scriptUpdate(script);
    TreeNode *debug = childNamed(childNamed(w->treeModel().tree().root(), "System"), "Script_Debug");
    ASSERT_TRUE(w->executeTreeCommand(debug));
    // The debug command writes its output beside the script, turning run.py into run_debug.py, and
    // leaves the path in requestFile.
    EXPECT_EQ(w->requestFile, dir.filePath("run_debug.py"));
    QProcess py;
    // Splits the file at lines starting with "## ", drops each section's title line and parses the
    // rest. The code is parsed, not executed, so a syntax error or a missing first title gives a
    // non-zero exit code.
    py.start("/usr/bin/python3", {"-c",
                                  "import ast, sys\n"
                                  "text = open(sys.argv[1]).read()\n"
                                  "parts = text.split('\\n## ')\n"
                                  "assert text.startswith('## Main_Program')\n"
                                  "for p in parts:\n"
                                  "    ast.parse(p.split('\\n', 1)[1] if '\\n' in p else '')\n"
                                  "print(len(parts))\n",
                                  w->requestFile});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // The checker prints the number of sections it parsed.
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "4");
    // The line must keep its indentation, because it is the body of an if.
    EXPECT_TRUE(readAll(w->requestFile).contains("\n    doubled = Sine * 2"));
    delete w;
    pythonSyntax = false;
    DialogService::resetTestHooks();
}

TEST(CalibrationDialog, ShownValueRounding)
{
    // Three significant digits, but whole digits are kept: 1234.5 gives 1234, not 1230. Ties go to
    // the even number, so 1235.5 gives 1236.
    const struct {
        double in, out;
    } cases[] = {{12.345, 12.3}, {0.012345, 0.0123}, {1234.5, 1234}, {1235.5, 1236}, {-12.345, -12.3}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(calibrationShownValue(c.in), c.out) << c.in;
}

TEST(CalibrationDialog, FollowsTheRawValueSeparatesPointsAndStoresAllOrNone)
{
    DialogService::setTestMode(true);
    SignalSettings s;
    // The points (0, 0) and (1000, 10) give a gain of 10 / 1000 = 0.01, so raw 700 shows as 7.
    s.calX1 = 0;
    s.calY1 = 0;
    s.calX2 = 1000;
    s.calY2 = 10;
    double raw = 500;
    // The callback reads raw by reference, so assigning raw changes what the dialog sees at its
    // next tick.
    CalibrationDialog d(s, [&] { return raw; });
    d.filterSlider->setValue(1); // follows at once
    raw = 700;
    d.tick();
    EXPECT_EQ(d.shownText(), "7");
    d.filterSlider->setValue(10);
    raw = 0;
    d.tick();
    EXPECT_EQ(d.shownText(), "6.3"); // 700 x 0.9 = 630 raw
    // Equal raw values are separated by 1.
    d.x2Edit->setText("0");
    // setText does not emit textEdited, so the signal is sent by hand to make the dialog treat the
    // text as typed.
    emit d.x2Edit->textEdited("0");
    d.tick();
    // Both raw values are now 0; with the difference taken as 1, the gain is (10 - 0) / 1 = 10.
    EXPECT_DOUBLE_EQ(d.gain(), 10);
    // A click on the left marker takes the raw value.
    raw = 321;
    d.takeRawValue(true);
    // The marker takes the current raw value, not the filtered one, which still lags behind with
    // the slider at 10.
    EXPECT_EQ(d.x1Edit->text(), "321");
    // One bad edit: nothing is stored, and the message names it.
    d.y2Edit->setText("abc");
    QString error;
    EXPECT_FALSE(d.accept(&error));
    EXPECT_TRUE(error.contains("Y2")) << error.toStdString();
    // The edit for X1 already holds a valid 321, yet the setting is still 0: one bad field holds
    // back the good ones too.
    EXPECT_EQ(s.calX1, 0);
    EXPECT_EQ(s.calX2, 1000);
    d.y2Edit->setText("20");
    EXPECT_TRUE(d.accept(&error));
    EXPECT_EQ(s.calX1, 321);
    EXPECT_EQ(s.calX2, 0);
    EXPECT_EQ(s.calY2, 20);
    DialogService::resetTestHooks();
}
