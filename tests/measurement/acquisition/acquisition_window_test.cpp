// The data-acquisition window with the stand-in acquisition program: a real
// Python script over frames written on request, the sine channel on the
// image, the recorded bar of the overview and the replay of a recorded moment
// (checked against numpy reading the recording), and the ways of closing.
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/acquisition/acquisition_document.h"
#include "measurement/acquisition/python_block_script.h"
#include "measurement/acquisition/signal_recorder.h"
#include "measurement/nodes/node_tree_model.h"
#include "platform/atomic_file.h"
#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/child/disk_file_guard.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/measurement/acquisition/acquisition_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

using namespace zorvo;

using namespace acqtest;
using namespace testsupport;

namespace {

class AcquisitionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::setTestMode(true);
        DialogService::clearMessages();
        pythonSyntax = true;
    }
    void TearDown() override
    {
        DialogService::resetTestHooks();
        pythonSyntax = false;
    }
    // Deletes a window that closed (it deletes itself later).
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir dir;
};

bool ticksUntil(AcquisitionWindow &w, qint64 samples)
{
    for (int i = 0; i < 1000 && w.loop().samplesTaken() < samples; ++i)
        w.samplingTick();
    return w.loop().samplesTaken() == samples;
}

} // namespace

TEST_F(AcquisitionWindowTest, StaleHandshakeFilesAreGoneAfterCreation)
{
    const QStringList names{"jebadc_start.txt", "jebadc_answer.txt", "jebadc1.dat", "jebadc2.dat", "jebadc_kill.txt"};
    for (const QString &n : names)
        ASSERT_TRUE(writeAll(dir.filePath(n), "stale"));
    pythonSyntax = false; // no interpreter needed here
    auto *w = new AcquisitionWindow(settingsIn(dir));
    for (const QString &n : names)
        EXPECT_FALSE(QFile::exists(dir.filePath(n))) << n.toStdString();
    // Creation leaves the tree hidden, sampling stopped and recording off.
    EXPECT_FALSE(w->treeVisible());
    EXPECT_FALSE(w->sampling());
    EXPECT_FALSE(w->recording());
    EXPECT_EQ(w->recorder().markers().size(), 1);
    delete w;
}

TEST_F(AcquisitionWindowTest, RealScriptSineOverviewAndRecordedReplay)
{
    // The script doubles the sine channel into calculated channel 1.
    ASSERT_TRUE(QFile::copy(fixture("acquisition/python/kestrix.py"), dir.filePath("kestrix.py")));
    const QString script = dir.filePath("run.py");
    ASSERT_TRUE(writeAll(script, "\"\"\"\n+== ADC ====\n   | 1 | Sine [mV]\n   | 2 | Square [mV]\n+====+\n\"\"\"\n"
                                 "\"\"\"\n+== MAIN ===\nSine | 1 |\n   | 1 | doubled\n+====+\n\"\"\"\n"
                                 "doubled = Sine * 2\n"));
    // Signal 1 from -10 to 10 (raw -10000 .. 10000): zero on the centre row;
    // every other signal without a trace.
    QByteArray adc = "[Signal_1]\nMax_Display=10\nMin_Display=-10\n";
    for (int n = 2; n <= 10; ++n)
        adc += QStringLiteral("[Signal_%1]\nVisible=2\n").arg(n).toLatin1();
    const QString document = dir.filePath("run.adc");
    ASSERT_TRUE(writeAll(document, adc));

    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    if (!w->script()) {
        delete w;
        GTEST_SKIP() << "Python with numpy and scipy is needed";
    }
    w->show();
    w->openFile(document);
    w->client().setKeepProgramOutput(true);
    // One frame per pixel: 100 Hz, 10 divisions of 1 s on 1000 pixels.
    w->display().setSignalImageSize(QSize(1000, 200));
    w->display().setTimebaseImageSize(QSize(800, 60));
    w->requestFile = script;
    sendChildCommand(w, ccAcquisitionLink, 0, nullptr);
    ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
    EXPECT_EQ(w->channelCount(), 2);
    EXPECT_TRUE(w->markerMemo->toPlainText().contains("Signal Name 3 = doubled"));
    EXPECT_EQ(w->display().timeScale().pixelsPerFrame, 1);
    EXPECT_EQ(w->display().timeScale().averagingFactor, 1);

    // 5 s of frames; recording from frame 100 to frame 300.
    QProcess *program = w->client().process();
    ASSERT_TRUE(step(program, 100));
    ASSERT_TRUE(ticksUntil(*w, 100));
    w->clickPanel(6);
    ASSERT_TRUE(w->recording());
    ASSERT_TRUE(step(program, 200));
    ASSERT_TRUE(ticksUntil(*w, 300));
    w->clickPanel(6);
    ASSERT_FALSE(w->recording());
    ASSERT_TRUE(step(program, 200));
    ASSERT_TRUE(ticksUntil(*w, 500));

    EXPECT_TRUE(w->script()->scriptInitialized());
    EXPECT_FALSE(w->script()->scriptError()) << w->scriptMemo->toPlainText().toStdString();
    // The calculated channel is the doubled sine of one block earlier.
    for (int back : {0, 1, 17, 99})
        EXPECT_EQ(w->display().ringValueBack(back, 3), 2 * w->display().ringValueBack(back + 100, 1)) << back;

    // Frame f is at x f + 1; the sine (period 100 frames) crosses zero at
    // frames 50 k, so its trace meets the centre row only there.
    const QImage &img = w->display().signalImage();
    const int centre = 100;
    const QColor blue(0, 0, 255);
    std::vector<int> crossings;
    for (int x = 1; x < 500; ++x)
        if (img.pixelColor(x, centre) == blue)
            crossings.push_back(x);
    ASSERT_FALSE(crossings.empty());
    for (int x : crossings) {
        const int k = int(std::lround((x - 1) / 50.0));
        EXPECT_LE(std::abs(x - (1 + 50 * k)), 1) << "x " << x;
    }
    for (int k = 1; k <= 9; ++k) {
        bool found = false;
        for (int x : crossings)
            found = found || std::abs(x - (1 + 50 * k)) <= 1;
        EXPECT_TRUE(found) << "crossing " << k;
    }

    // The recorded bar marks frames 100 .. 299.
    for (int c = 0; c < 500; ++c)
        EXPECT_EQ(w->display().overviewRecorded(c), c >= 100 && c < 300) << c;

    // A click at frame 200 freezes and shows the recorded frames from there.
    w->overviewPressed(200, true);
    EXPECT_TRUE(w->display().frozen);
    const QString recording = dir.filePath("output_data.c1");
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                         "import sys, numpy\n"
                         "d = numpy.fromfile(sys.argv[1], dtype='<i4', offset=19).reshape(-1, 2)\n"
                         "print(len(d)); print(' '.join(str(v) for v in d[100:200].ravel()))\n",
                         recording});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QList<QByteArray> out = py.readAllStandardOutput().split('\n');
    if (py.exitCode() != 0)
        GTEST_SKIP() << "numpy is needed: " << py.readAllStandardError().toStdString();
    EXPECT_EQ(out.value(0).trimmed(), "200");
    const QList<QByteArray> values = out.value(1).trimmed().split(' ');
    ASSERT_EQ(values.size(), 200);
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(w->display().ringValue(k, 1), values[2 * k].toInt()) << k;
        EXPECT_EQ(w->display().ringValue(k, 2), values[2 * k + 1].toInt()) << k;
    }
    // While frozen new frames enter the ring but are not drawn.
    const QImage frozenImage = w->display().signalImage().copy();
    ASSERT_TRUE(step(program, 50));
    ASSERT_TRUE(ticksUntil(*w, 550));
    EXPECT_EQ(w->display().signalImage(), frozenImage);
    w->overviewPressed(10, false);
    EXPECT_FALSE(w->display().frozen);

    // Closing stops, saves and tells the program once to end.
    QPointer<AcquisitionWindow> alive(w);
    w->close();
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(readAll(dir.filePath("jebadc_kill.txt")).trimmed(), "kill");
    EXPECT_TRUE(QFile::exists(dir.filePath("run_tree.bin")));
    EXPECT_TRUE(readAll(document).contains("Ver Devisions"));
}

// "Stop Recording" leaves the whole recording on disk at once; a write that
// fails is told once, and what it could not write is written later.
TEST_F(AcquisitionWindowTest, StoppingTheRecordingWritesItAtOnceAndAFailureIsToldOnce)
{
    pythonSyntax = false;
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    w->recorder().setClock([] { return qint64(0); }); // no second passes: only the stop writes
    w->openFile(dir.filePath("rec.adc"));
    w->client().setKeepProgramOutput(true);
    DialogService::clearMessages();
    w->clickPanel(4); // Start
    ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
    QProcess *program = w->client().process();
    ASSERT_TRUE(step(program, 10));
    ASSERT_TRUE(ticksUntil(*w, 10));
    w->clickPanel(6);
    ASSERT_TRUE(w->recording());
    ASSERT_TRUE(step(program, 123));
    ASSERT_TRUE(ticksUntil(*w, 133));
    w->clickPanel(6);
    ASSERT_FALSE(w->recording());
    const QString recording = dir.filePath("output_data.c1");
    EXPECT_EQ(QFileInfo(recording).size(), 19 + 123 * 8);

    w->clickPanel(6);
    ASSERT_TRUE(w->recording());
    ASSERT_TRUE(step(program, 20));
    ASSERT_TRUE(ticksUntil(*w, 153));
    {
        ScopedWriteFault injected(recording, WriteFault::NoSpace);
        w->clickPanel(6); // Stop: the write fails
        ASSERT_FALSE(w->recording());
        w->clickPanel(6);
        w->clickPanel(6); // and fails again
        ASSERT_FALSE(w->recording());
    }
    const QString told = "The recording file " + recording + " could not be written: No space left on device";
    EXPECT_EQ(DialogService::messages(), QStringList{told});
    EXPECT_TRUE(w->markerMemo->toPlainText().contains(told));
    EXPECT_EQ(QFileInfo(recording).size(), 19 + 123 * 8);
    EXPECT_TRUE(w->sampling());
    // The disk takes it again: nothing recorded is lost.
    w->clickPanel(6);
    w->clickPanel(6);
    EXPECT_EQ(QFileInfo(recording).size(), 19 + 143 * 8);
    EXPECT_EQ(DialogService::messages(), QStringList{told});
    delete w;
}

TEST_F(AcquisitionWindowTest, ClosingWhileWaitingForAnAnswerEndsTheWaitFirst)
{
    pythonSyntax = false;
    AcquisitionSettings s = settingsIn(dir, {"--no-answer"});
    s.answerTimeoutMs = 600000;
    auto *w = new AcquisitionWindow(s);
    w->openFile(dir.filePath("wait.adc"));
    QPointer<AcquisitionWindow> alive(w);
    // The close arrives while the start waits.
    QTimer::singleShot(0, w, [w] { w->close(); });
    w->clickPanel(4);
    // The start has returned; the window closes after it.
    for (int i = 0; i < 100 && alive; ++i) {
        QCoreApplication::processEvents();
        flushDeletes();
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(DialogService::messages().filter("did not answer").isEmpty());
}

TEST_F(AcquisitionWindowTest, ADocumentThatCannotBeSavedIsToldAndClosingAsks)
{
    pythonSyntax = false;
    const QString document = dir.filePath("kept.adc");
    ASSERT_TRUE(writeAll(document, "[Kept]\nkey=value\n"));
    const QByteArray before = readAll(document);
    auto *w = new AcquisitionWindow(settingsIn(dir));
    w->openFile(document);
    QPointer<AcquisitionWindow> alive(w);
    for (const NamedWriteFault &fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        ScopedWriteFault injected(document, fault.fault);
        DialogService::clearMessages();
        w->saveFile(w->fileName);
        EXPECT_EQ(DialogService::messages(),
                  QStringList{"The acquisition document " + document
                              + " could not be saved: " + QString::fromLatin1(fault.reason)});
        EXPECT_EQ(readAll(document), before);
    }
    {
        ScopedWriteFault injected(document, WriteFault::NoSpace);
        DialogService::clearMessages();
        DialogService::queueAnswer(mrNo);
        w->close();
        flushDeletes();
        ASSERT_TRUE(alive);
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_TRUE(DialogService::shown()[0].text.startsWith("The acquisition document " + document
                                                              + " could not be saved: No space left on device"));
        DialogService::queueAnswer(mrYes);
        w->close();
        flushDeletes();
        EXPECT_FALSE(alive);
    }
    EXPECT_EQ(readAll(document), before);
}

namespace {

// Another program's write: a new file put in place, as editors save.
void replaceOutside(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(writeAll(path + ".outside", bytes));
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".outside").constData(), QFile::encodeName(path).constData()), 0);
}

void leaveWindow(AcquisitionWindow &w)
{
    emit w.windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
}

void enterWindow(AcquisitionWindow &w)
{
    emit w.windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
    QCoreApplication::processEvents(); // the activation settles
}

} // namespace

// The document is written whenever the window is left. What it must not
// write over (another program's change, a read-only file) stays, a failure is
// told once, and a write keeps the previous version under its backup name.
TEST_F(AcquisitionWindowTest, LeavingTheWindowWritesOnlyWhatItMayAndTellsOnce)
{
    pythonSyntax = false;
    struct Case {
        const char *name;
        bool edit;                                            // a setting changed in the window
        std::function<void(const QString &document)> outside; // after the window read the file
        std::optional<WriteFault> fault;                      // while the window is left twice
        std::vector<int> answers;
        bool comeBackFirst;                                   // the window is activated before it is left
        // What the file holds afterwards, given what it held before and
        // what the other program wrote.
        std::function<QByteArray(const QByteArray &before, const QByteArray &outside)> expected;
        std::function<QStringList(const QString &document)> told;
        int sampleFrequencyAfter;
        bool byTimer = false; // saved by the save timer rather than by leaving the window
    };
    // A whole document, as another copy of the program would write it.
    AcquisitionDocument other;
    other.sampleFrequency = 250;
    ASSERT_TRUE(saveDocument(other, dir.filePath("other.adc")));
    const QByteArray otherProgram = readAll(dir.filePath("other.adc"));
    const Case cases[] = {
        {"changed by another program, edited here, kept at the user's word",
         true, [&](const QString &d) { replaceOutside(d, otherProgram); }, std::nullopt,
         {DiskFileGuard::CancelAnswer}, false,
         [](const QByteArray &, const QByteArray &outside) { return outside; },
         [](const QString &d) { return QStringList{DiskFileGuard::changedQuestion(d)}; }, 100},
        {"changed by another program, unedited, read again on coming back",
         false, [&](const QString &d) { replaceOutside(d, otherProgram); }, std::nullopt,
         {mrYes}, true,
         [](const QByteArray &, const QByteArray &outside) { return outside; },
         [](const QString &d) { return QStringList{DiskFileGuard::changedOnActivationQuestion(d)}; }, 250},
        {"read-only file",
         true, [](const QString &d) { ASSERT_TRUE(QFile::setPermissions(d, QFile::ReadOwner | QFile::ReadGroup)); },
         std::nullopt, {}, false,
         [](const QByteArray &before, const QByteArray &) { return before; },
         [](const QString &d) {
             return QStringList{"The acquisition document " + d + " could not be saved: Permission denied"};
         }, 100},
        {"disk full",
         true, nullptr, WriteFault::NoSpace, {}, false,
         [](const QByteArray &before, const QByteArray &) { return before; },
         [](const QString &d) {
             return QStringList{"The acquisition document " + d + " could not be saved: No space left on device"};
         }, 100},
        {"disk full, saved by the timer",
         true, nullptr, WriteFault::NoSpace, {}, false,
         [](const QByteArray &before, const QByteArray &) { return before; },
         [](const QString &d) {
             return QStringList{"The acquisition document " + d + " could not be saved: No space left on device"};
         }, 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString document = folder.filePath("run.adc");
        ASSERT_TRUE(saveDocument(AcquisitionDocument(), document));
        const QString backup = backupPathFor(document);
        ASSERT_TRUE(writeAll(backup, "the version before"));
        const QByteArray before = readAll(document);
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        auto w = std::make_unique<AcquisitionWindow>(settingsIn(dir));
        w->openFile(document);
        if (c.edit)
            w->document().display.yDivisions = 7;
        if (c.outside)
            c.outside(document);
        const QByteArray outside = readAll(document);
        for (int answer : c.answers)
            DialogService::queueAnswer(answer);
        {
            std::optional<ScopedWriteFault> injected;
            if (c.fault)
                injected.emplace(document, *c.fault);
            const auto saveByItself = [&] {
                if (c.byTimer)
                    sendChildCommand(w.get(), ccSave, SaveByTimer, nullptr);
                else
                    leaveWindow(*w);
            };
            if (c.comeBackFirst)
                enterWindow(*w);
            saveByItself();
            enterWindow(*w);
            saveByItself();
        }
        EXPECT_EQ(readAll(document), c.expected(before, outside));
        EXPECT_EQ(readAll(backup), "the version before");
        QStringList told;
        for (const ShownDialog &shown : DialogService::shown())
            told << shown.text;
        EXPECT_EQ(told, c.told(document));
        EXPECT_EQ(w->document().sampleFrequency, c.sampleFrequencyAfter);
        if (c.fault) {
            // Still modified: written once the disk takes it, the previous
            // version kept under the backup name.
            leaveWindow(*w);
            EXPECT_TRUE(readAll(document).contains("Ver Devisions=7"));
            EXPECT_EQ(readAll(backup), before);
        }
        QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// The tree file beside the document is written at close only when the tree
// changed, never over another program's change without the user's word, and
// a write that fails leaves the file as it was and says which and why.
TEST_F(AcquisitionWindowTest, ClosingWritesTheTreeFileOnlyWhenItChangedAndMay)
{
    pythonSyntax = false;
    enum class After { Untouched, Written };
    struct Case {
        const char *name;
        bool edit;                        // a node added in the window
        bool outside;                     // another program replaced the file after it was read
        std::optional<WriteFault> fault;  // at the close
        std::vector<int> answers;
        After after;
        std::function<QStringList(const QString &treeFile)> told;
    };
    const auto nothing = [](const QString &) { return QStringList(); };
    const auto asked = [](const QString &t) { return QStringList{DiskFileGuard::changedQuestion(t)}; };
    const Case cases[] = {
        {"unchanged", false, false, std::nullopt, {}, After::Untouched, nothing},
        {"unchanged, changed by another program", false, true, std::nullopt, {}, After::Untouched, nothing},
        {"edited", true, false, std::nullopt, {}, After::Written, nothing},
        {"edited, changed by another program, kept at the user's word", true, true, std::nullopt,
         {DiskFileGuard::CancelAnswer}, After::Untouched, asked},
        {"edited, changed by another program, the user keeps the file on disk", true, true, std::nullopt,
         {DiskFileGuard::ReloadAnswer}, After::Untouched, asked},
        {"edited, changed by another program, overwritten at the user's word", true, true, std::nullopt,
         {DiskFileGuard::OverwriteAnswer}, After::Written, asked},
        {"edited, disk full", true, false, WriteFault::NoSpace, {}, After::Untouched,
         [](const QString &t) {
             return QStringList{"ERROR: cannot save " + t + "\rNo space left on device"};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString document = folder.filePath("run.adc");
        const QString treeFile = nodeTreeFileName(document);
        ASSERT_TRUE(saveDocument(AcquisitionDocument(), document));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        {
            // The first close writes the default tree.
            auto *first = new AcquisitionWindow(settingsIn(dir));
            first->openFile(document);
            first->close();
            flushDeletes();
        }
        ASSERT_TRUE(QFile::exists(treeFile));
        DialogService::clearMessages();
        auto *w = new AcquisitionWindow(settingsIn(dir));
        w->openFile(document);
        if (c.edit)
            w->treeModel().addNode(w->treeModel().tree().root(), "added here", clNone, 44);
        if (c.outside)
            replaceOutside(treeFile, "another program's tree");
        const QByteArray before = readAll(treeFile);
        const FileStamp stampBefore = FileStamp::of(treeFile);
        for (int answer : c.answers)
            DialogService::queueAnswer(answer);
        {
            std::optional<ScopedWriteFault> injected;
            if (c.fault)
                injected.emplace(treeFile, *c.fault);
            QPointer<AcquisitionWindow> alive(w);
            w->close();
            flushDeletes();
            EXPECT_TRUE(alive.isNull());
        }
        QStringList told;
        for (const ShownDialog &shown : DialogService::shown())
            told << shown.text;
        EXPECT_EQ(told, c.told(treeFile));
        if (c.after == After::Untouched) {
            EXPECT_EQ(readAll(treeFile), before);
            EXPECT_TRUE(FileStamp::of(treeFile) == stampBefore);
        } else {
            NodeTreeModel written;
            ASSERT_NO_THROW(written.readTreeImage(readAll(treeFile)));
            ASSERT_NE(written.tree().root(), nullptr);
            TreeNode *root = written.tree().root();
            const TreeNode *last = root->childCount() > 0 ? root->child(root->childCount() - 1) : nullptr;
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->caption, "added here");
        }
    }
}

// The window writes the file as it always did: its line ends, its encoding
// and the entries it does not know stay as they were.
TEST_F(AcquisitionWindowTest, LeavingTheWindowWritesTheDocumentAsTheDocumentItselfWould)
{
    pythonSyntax = false;
    const QByteArray original = "; r\xe9glage\r\n[Kept]\r\nkey=value\r\n[X-axis]\r\nSample Frequency=100\r\n";
    const QString document = dir.filePath("kept.adc");
    const QString copy = dir.filePath("copy.adc");
    ASSERT_TRUE(writeAll(document, original));
    ASSERT_TRUE(writeAll(copy, original));
    auto w = std::make_unique<AcquisitionWindow>(settingsIn(dir));
    w->openFile(document);
    w->document().display.yDivisions = 7;
    leaveWindow(*w);
    ASSERT_TRUE(saveDocument(w->document(), copy));
    EXPECT_EQ(readAll(document), readAll(copy));
    EXPECT_EQ(readAll(backupPathFor(document)), original);
}

TEST_F(AcquisitionWindowTest, AdcRowsOutOfFrameOrderStillStart)
{
    // The counter (frame position 4) is declared above the sine (position 1):
    // the frame asked for must hold position 4.
    const QString script = dir.filePath("order.py");
    ASSERT_TRUE(writeAll(script, "\"\"\"\n+== ADC ====\n   | 4 | Counter\n   | 1 | Sine [mV]\n+====+\n\"\"\"\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    w->openFile(dir.filePath("order.adc"));
    w->client().setKeepProgramOutput(true);
    w->display().setSignalImageSize(QSize(1000, 200));  // one frame per display point
    w->requestFile = script;
    sendChildCommand(w, ccAcquisitionLink, 0, nullptr);
    ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
    EXPECT_TRUE(w->markerMemo->toPlainText().contains(QStringLiteral("1/4/100/30000/\"%1/ipc_4.d1\"").arg(dir.path())))
        << w->markerMemo->toPlainText().toStdString();
    EXPECT_EQ(w->channelCount(), 2);
    EXPECT_EQ(w->client().answer().channelsInFile(), 4);

    // Signal 1 reads the counter, signal 2 the sine.
    ASSERT_TRUE(step(w->client().process(), 60));
    ASSERT_TRUE(ticksUntil(*w, 60));
    for (int back : {0, 1, 20})
        EXPECT_EQ(w->display().ringValueBack(back, 1) - w->display().ringValueBack(back + 1, 1), 1) << back;
    EXPECT_NE(w->display().ringValueBack(0, 2) - w->display().ringValueBack(1, 2), 1);
    delete w;
}

TEST_F(AcquisitionWindowTest, ScriptBugsShowWholeLinesAndKeepTheNewestOnes)
{
    // The initialisation prints more lines than the page keeps; the main
    // code fails with a NameError.
    ASSERT_TRUE(QFile::copy(fixture("acquisition/python/kestrix.py"), dir.filePath("kestrix.py")));
    const QString script = dir.filePath("bugs.py");
    ASSERT_TRUE(writeAll(script, "\"\"\"\n+== ADC ====\n   | 1 | Sine\n+====+\n\"\"\"\n"
                                 "Zorvo.IOO[0,] = filt\n"
                                 "#initialization\n#for i in range(6000):\n#    print('line', i)\n#end_initialization\n"));
    auto *w = new AcquisitionWindow(settingsIn(dir, {"--step"}));
    if (!w->script()) {
        delete w;
        GTEST_SKIP() << "Python with numpy and scipy is needed";
    }
    w->openFile(dir.filePath("bugs.adc"));
    w->client().setKeepProgramOutput(true);
    w->display().setSignalImageSize(QSize(1000, 200));
    w->requestFile = script;
    sendChildCommand(w, ccAcquisitionLink, 0, nullptr);
    ASSERT_TRUE(w->sampling()) << w->markerMemo->toPlainText().toStdString();
    ASSERT_TRUE(step(w->client().process(), 200));
    ASSERT_TRUE(ticksUntil(*w, 200));
    ASSERT_TRUE(w->script()->scriptError());

    const QStringList page = w->scriptMemo->toPlainText().split('\n');
    EXPECT_LE(page.size(), AcquisitionWindow::MaxScriptLines);
    EXPECT_FALSE(page.contains("line 0"));
    EXPECT_TRUE(page.contains("line 5999"));
    EXPECT_TRUE(page.contains("Traceback (most recent call last):"));
    EXPECT_TRUE(std::any_of(page.begin(), page.end(),
                            [](const QString &l) { return l.startsWith("NameError: name 'filt' is not defined"); }))
        << page.mid(page.size() - 12).join('\n').toStdString();
    EXPECT_FALSE(page.contains("NameError"));  // never a line of its own
    delete w;
}
