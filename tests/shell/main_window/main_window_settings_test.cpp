// The main window's settings and the reopened document windows: main sources
// first, geometry, the keys of each section and their defaults.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "platform/ini_file.h"
#include "shell/main_window/menu_names.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Most tests here play two program runs: the first Workbench writes the ini file in close() and
// goes out of scope, then a second one is built on the same path. What passes between the runs is
// the file, plus the program's globals, so a test that needs a fresh start also clears the
// language paths.
class SessionTest : public WorkbenchTest
{
protected:
    // The recording window is registered after the base class has set up, so nothing the base does
    // to the factories can undo it.
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        registerDefaultRecording(ctCodeEditor);
    }
    // Builds a new IniFile at each call, so a check made after wb.close() does not rest on an
    // object that was created before the write.
    IniFile settings() const { return IniFile(iniPath()); }
};

TEST_F(SessionTest, RestartReopensMainSourcesFirstWithTheirGeometryAndKeepsTheHistory)
{
    // The main source is deliberately the second file opened. "Main first" and "tab order" then
    // give different results, and the checks below can tell them apart.
    const QString lib1 = makeFile(QStringLiteral("p/lib1.jal"));
    const QString main = makeFile(QStringLiteral("p/Main.jal"));
    const QString lib2 = makeFile(QStringLiteral("p/lib2.jal"));
    const QString gone = makeFile(QStringLiteral("p/gone.jal"));
    QList<QRect> bounds;
    {
        // The block ends the first run: its Workbench is destroyed before the settings are read
        // and before the second one is built on the same path.
        Workbench wb(iniPath());
        wb.restore();
        for (const QString &f : {lib1, main, lib2, gone})
            wb.opener()->openDocument(f, f == main ? ItemKind::JalMain : ItemKind::JalSource, 0, false);
        ASSERT_EQ(wb.tabCount(), 4);
        int n = 0;
        for (ChildWindow *c : wb.w->childForms()) {
            // The window is made normal first, so that the rectangle set next becomes its normal
            // bounds and not the geometry of a maximised or minimised window.
            c->showNormal();
            // Each window gets its own rectangle with four different numbers, for n = 2 (50, 35,
            // 302, 202), so mixed-up windows or a swapped width and height show as a failed
            // comparison.
            c->setGeometry(10 + 20 * n, 15 + 10 * n, 300 + n, 200 + n);
            ++n;
        }
        wb.close();
    }
    // The file goes after the session was written, so its entry stays in the settings and the next
    // start meets a name with no file behind it.
    QFile::remove(gone);

    IniFile ini = settings();
    const QString s = QStringLiteral("Opened Files");
    // Still four, because all the files existed when the session was saved; leaving out the
    // missing one is the reader's work.
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("number"), 0), 4);
    EXPECT_EQ(ini.readString(s, QStringLiteral("edfn1"), QString()), main);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("ak1"), 0), 3);
    // The bounds are kept by file name because the entries stand in another order than the tabs. A
    // missing key reads as -1, which matches none of the rectangles set above.
    QHash<QString, QRect> saved;
    for (int i = 1; i <= 4; ++i) {
        const QString f = ini.readString(s, QStringLiteral("edfn%1").arg(i), QString());
        saved[f] = QRect(ini.readInteger(s, QStringLiteral("edleft%1").arg(i), -1),
                         ini.readInteger(s, QStringLiteral("edtop%1").arg(i), -1),
                         ini.readInteger(s, QStringLiteral("edwidth%1").arg(i), -1),
                         ini.readInteger(s, QStringLiteral("edheight%1").arg(i), -1));
    }
    // The hash has one entry for each different name, so a document written twice or a name left
    // empty twice would make this smaller than four.
    EXPECT_EQ(saved.size(), 4);

    clearLanguagePaths(); // a new run starts without a main source
    std::vector<ChildWindow *> created;
    // This factory replaces the one from SetUp and notes the windows in the order they are
    // created, which the tab order cannot show. The lambda holds a reference to the vector, so the
    // vector is declared before the Workbench that uses it.
    ChildFactoryRegistry::setDefaultFactory([&created](QWidget *parent) -> ChildWindow * {
        created.push_back(new RecordingChild(ctCodeEditor, parent));
        return created.back();
    });
    Workbench wb(iniPath());
    wb.restore();
    // Four entries were stored and one file was removed, so three tabs remain. The next check adds
    // that the skipped file brings up no message.
    ASSERT_EQ(wb.tabCount(), 3) << "the missing file is skipped";
    EXPECT_TRUE(DialogService::messages().isEmpty());
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // created.
    ASSERT_FALSE(created.empty());
    ChildWindow *first = created.front();
    EXPECT_EQ(first->fileName, main) << "the main source is reopened first";
    EXPECT_EQ(wb.w->childAtTab(0)->fileName, lib1) << "the tabs keep their order";
    // The main source was created first but still lands on tab 1, between lib1 and lib2: creation
    // order and tab position are restored separately.
    EXPECT_EQ(wb.w->childAtTab(1), first);
    EXPECT_TRUE(first->isMainFile);
    EXPECT_EQ(first->kind, ItemKind::JalMain);
    for (int i = 0; i < 3; ++i) {
        ChildWindow *c = wb.w->childAtTab(i);
        // The bounds are looked up by name. A name that was not saved would give a null rectangle,
        // so it could not pass unnoticed.
        EXPECT_EQ(c->restoreBounds, saved.value(c->fileName)) << c->fileName.toStdString();
    }
    // The language paths were cleared before this run, so the value must come from reopening the
    // main source.
    EXPECT_EQ(jalMainPath, folderPart(main));

    // The history kept its day with the documents of the first run.
    TreeNode *day = wb.history->treeData().nodeAt(1);
    // The day node must exist before its caption is read. Its four children include the removed
    // file: the history keeps what was opened, whether or not the file is still there.
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->caption, QStringLiteral("Monday 14-12-2026"));
    EXPECT_EQ(day->childCount(), 4);
}

// The tabs come back in the order the user had, restart after restart, with
// the window that was active active again; main sources are still opened
// first.
TEST_F(SessionTest, TabsComeBackInTheirOrderWithTheActiveWindowActive)
{
    // The main source has index 1 here, so writing it first in the settings must not move it to
    // the first tab.
    const QStringList files{makeFile(QStringLiteral("p/a.jal")), makeFile(QStringLiteral("p/Main.jal")),
                            makeFile(QStringLiteral("p/b.jal")), makeFile(QStringLiteral("p/c.jal"))};
    // Lists the file names as the tab strip shows them, which makes the order comparable with the
    // list of files in one step.
    const auto tabs = [](const Workbench &wb) {
        QStringList out;
        for (ChildWindow *c : wb.w->childrenInTabOrder())
            out << c->fileName;
        return out;
    };
    {
        Workbench wb(iniPath());
        wb.restore();
        for (const QString &f : files)
            wb.opener()->openDocument(f, f.endsWith(QLatin1String("Main.jal")) ? ItemKind::JalMain : ItemKind::JalSource,
                                      0, false);
        ASSERT_EQ(tabs(wb), files);
        // The user goes back and forth between windows; the tabs stay put.
        wb.w->mdiArea()->setActiveSubWindow(wb.w->childAtTab(3));
        wb.w->mdiArea()->setActiveSubWindow(wb.w->childAtTab(0));
        // The windows were activated in the order 3, 0, 2. This differs from the tab order, so a
        // session written by last activation would come back wrongly sorted, and index 2 is left
        // as the active one.
        wb.w->mdiArea()->setActiveSubWindow(wb.w->childAtTab(2));
        ASSERT_EQ(wb.w->activeChild()->fileName, files[2]);
        wb.close();
    }
    // Entry 1 holds the file of tab 1, so the entry numbers do not give the tab order, and the
    // start has to restore the order by other means.
    EXPECT_EQ(settings().readString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), QString()), files[1])
        << "the main source is written first";
    // Two restarts without a change, then one after the last tab was made
    // the active one.
    const std::vector<std::pair<int, int>> runs{{2, 2}, {2, 2}, {2, 3}, {3, 3}};
    // Each pair holds the tab expected to be active at the start and the one activated before
    // closing, so the second number of a pair is the first of the next. The third run expects 2
    // and activates 3; the fourth expects 3.
    for (const auto &[expectedActive, nextActive] : runs) {
        // Joins both numbers for the failure text: the third run, 2 and 3, reads as 23.
        SCOPED_TRACE(expectedActive * 10 + nextActive);
        // The runs share one process, so the paths left by the previous run are cleared as a new
        // process would have them.
        clearLanguagePaths();
        Workbench wb(iniPath());
        wb.restore();
        EXPECT_EQ(tabs(wb), files);
        ASSERT_NE(wb.w->activeChild(), nullptr);
        EXPECT_EQ(wb.w->activeChild()->fileName, files[expectedActive]);
        EXPECT_EQ(wb.w->tabStrip()->currentIndex(), expectedActive);
        // In the runs where both numbers are equal this activates the window that is already
        // active, so those restarts check that nothing drifts without a change.
        wb.w->mdiArea()->setActiveSubWindow(wb.w->childAtTab(nextActive));
        wb.close();
    }
}

TEST_F(SessionTest, MaximisedMainWindowComesBackMaximisedOverItsNormalBounds)
{
    {
        Workbench wb(iniPath());
        wb.w->setGeometry(40, 50, 900, 600);
        // The pending events are handled before the geometry is read, so that the rectangle noted
        // next is the settled one.
        QCoreApplication::processEvents();
        // The bounds are read back instead of comparing with the numbers set above, as the
        // platform may adjust them.
        const QRect normal = wb.w->geometry();
        wb.w->showMaximized();
        QCoreApplication::processEvents();
        wb.close();
        // Read while the Workbench still exists: close() alone must have written the file, without
        // help from the destructor.
        IniFile ini = settings();
        EXPECT_TRUE(ini.readBool(QStringLiteral("general"), QStringLiteral("WSmaximized"), false));
        // The width and left edge stored are those from before maximising. With the maximised size
        // in the file there would be nothing to return to.
        EXPECT_EQ(ini.readInteger(QStringLiteral("general"), QStringLiteral("width"), 0), normal.width());
        EXPECT_EQ(ini.readInteger(QStringLiteral("general"), QStringLiteral("left"), 0), normal.x());
        EXPECT_EQ(ini.readString(QStringLiteral("general"), QStringLiteral("version"), QString()),
                  QStringLiteral("V2.6"));
    }
    Workbench wb(iniPath());
    // windowState() is a set of flags, so the bit is tested and not the whole value.
    EXPECT_TRUE(wb.w->windowState() & Qt::WindowMaximized);
}

TEST_F(SessionTest, StoredBoundsLargerThanTheScreenComeBackOntoIt)
{
    {
        IniFile ini(iniPath());
        // The stored window runs from x = -40 to 2099 and so leaves a 1280 pixel wide screen on
        // both sides, while its height, from 10 to 770, would fit into 800.
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("left"), -40);
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("top"), 10);
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("width"), 2139);
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("height"), 760);
        ASSERT_TRUE(ini.updateFile());
    }
    // The area has to be set before the Workbench is built, because restore() is not called here
    // and the bounds are already applied by construction.
    MainWindow::setScreenAreaForTests(QRect(0, 0, 1280, 800));
    {
        Workbench wb(iniPath());
        QCoreApplication::processEvents();
        // The frame is checked, not the client area, so that the title bar and borders must be on
        // the screen as well.
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(wb.w->frameGeometry()));
        // The stored height is 760. The limit of 700 leaves up to 60 pixels for the frame but
        // still fails if the height is cut without need.
        EXPECT_GE(wb.w->height(), 700); // what fits is kept
    }
    // The area is set through a static function and would outlast this test, so an empty rectangle
    // takes it back once the window is gone.
    MainWindow::setScreenAreaForTests(QRect());
}

TEST_F(SessionTest, MissingAndExtraEntriesAndTheReadOnlyKeys)
{
    const QString a = makeFile(QStringLiteral("a.txt"));
    {
        IniFile ini(iniPath());
        const QString s = QStringLiteral("Opened Files");
        // The count is far beyond the single entry, which has number 7. The start must neither
        // stop at the six missing entries before it nor work through two thousand million.
        ini.writeInteger(s, QStringLiteral("number"), 2000000000);
        ini.writeString(s, QStringLiteral("edfn7"), a);
        ini.writeInteger(s, QStringLiteral("ak7"), 2);
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("save_interval"), 30);
        ini.writeBool(QStringLiteral("Installation"), QStringLiteral("first_installation"), true);
        ini.writeString(QStringLiteral("Installation"), QStringLiteral("first_installation_sourcepath"),
                        QStringLiteral("c:\\old\\"));
        ini.writeString(QStringLiteral("Installation"), QStringLiteral("first_installation_destpath"),
                        QStringLiteral("/home/u/new/"));
        ini.writeInteger(QStringLiteral("updates"), QStringLiteral("rg_new_version"), 2);
        ini.writeString(QStringLiteral("alarm clock"), QStringLiteral("Edit_pretime"), QStringLiteral("12"));
        ini.writeInteger(QStringLiteral("alarm clock"), QStringLiteral("Panel_late"), 0x0000AA);
        ASSERT_TRUE(ini.updateFile());
    }
    Workbench wb(iniPath());
    // The installation values are there right after construction; restore() has not run yet.
    EXPECT_TRUE(firstInstallation);
    EXPECT_EQ(installSourcePath, QStringLiteral("c:\\old\\"));
    EXPECT_EQ(installDestPath, QStringLiteral("/home/u/new/"));
    // settings() reads the file anew, so this shows that the section is gone from the disk and the
    // next start will not take itself for a first installation.
    EXPECT_FALSE(settings().sectionExists(QStringLiteral("Installation"))) << "erased after reading";

    wb.restore();
    ASSERT_EQ(wb.tabCount(), 1);
    EXPECT_EQ(wb.w->childAtTab(0)->fileName, a);
    // The file holds seconds and the timer takes milliseconds: 30 becomes 30000.
    EXPECT_EQ(wb.w->saveModificationsTimer->interval(), 30000);
    GlobalSettingsDialog *gp = wb.w->globalPreferences();
    EXPECT_EQ(gp->preTimeSpin->value(), 12);
    EXPECT_EQ(gp->lateColorPanel->color(), BgrColor(0x0000AA));
    EXPECT_EQ(gp->newVersionGroup->checkedId(), 2);
    EXPECT_TRUE(gp->updateCheckDue) << "never checked, monthly check chosen";

    // The user chose "now": the stored choice stays.
    gp->newVersionGroup->button(3)->setChecked(true);
    // Button 3 is checked at this moment, so close() is what has to keep the stored 2 from being
    // replaced by 3.
    wb.close();
    IniFile ini = settings();
    EXPECT_EQ(ini.readInteger(QStringLiteral("updates"), QStringLiteral("rg_new_version"), -1), 2);
    EXPECT_EQ(ini.readInteger(QStringLiteral("general"), QStringLiteral("save_interval"), 0), 30)
        << "kept as the user wrote it";
    // The huge count has been replaced by the number of documents really open, which is one.
    EXPECT_EQ(ini.readInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 0), 1);
    EXPECT_EQ(ini.readString(QStringLiteral("alarm clock"), QStringLiteral("Edit_pretime"), QString()),
              QStringLiteral("12"));
    // This is a global of the process, so it is put back for the tests that run after this one.
    firstInstallation = false;
}

// The item selected when the program last ended is selected again and its
// tab shown, but no item hint comes up: nobody pointed at the tree, and a
// hint over the document area at start stays in the way.
TEST_F(SessionTest, TheKeptSelectionComesBackWithoutTheItemHint)
{
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        {
            IniFile ini(iniPath());
            // The index is written straight into the file, so the test does not depend on a first
            // run that selects an item.
            ini.writeInteger(QStringLiteral("general"), QStringLiteral("start_index"), index);
            ASSERT_TRUE(ini.updateFile());
        }
        Workbench wb(iniPath());
        // Without this check a missing node and an empty selection would both be null, and the
        // comparison below would pass.
        ASSERT_NE(wb.docTree->treeData().nodeAt(index), nullptr);
        wb.restore();
        EXPECT_EQ(wb.docTree->tree()->selectedNode(), wb.docTree->treeData().nodeAt(index));
        EXPECT_EQ(wb.docTree->hintText(), QString());
        const QWidgetList tops = QApplication::topLevelWidgets();
        // The empty hint text alone does not show that no hint window is up, so the visible
        // top-level widgets are searched too.
        EXPECT_FALSE(std::any_of(tops.begin(), tops.end(),
                                 [](QWidget *t) { return t->objectName() == "item_hint" && t->isVisible(); }));
    }
}

TEST_F(SessionTest, ADocumentThatStoppedTheLastStartIsReopenedOnlyWhenAsked)
{
    const QString a = makeFile(QStringLiteral("a.txt"));
    const QString b = makeFile(QStringLiteral("b.txt"));
    // The settings as a start that hung while reopening entry 1 left them.
    auto write = [&] {
        // Written again for each pass, because the run before has closed and saved its own session
        // over these entries.
        IniFile ini(iniPath());
        const QString s = QStringLiteral("Opened Files");
        ini.writeInteger(s, QStringLiteral("number"), 2);
        ini.writeString(s, QStringLiteral("edfn1"), a);
        ini.writeInteger(s, QStringLiteral("ak1"), 2);
        ini.writeString(s, QStringLiteral("edfn2"), b);
        ini.writeInteger(s, QStringLiteral("ak2"), 2);
        // The mark names entry 1, the file a.txt, so that is the one the question must be about.
        ini.writeInteger(s, QStringLiteral("opening"), 1);
        ASSERT_TRUE(ini.updateFile());
    };
    for (const bool again : {false, true}) {
        write();
        DialogService::clearMessages();
        // The question comes up inside restore(), so its answer has to be queued beforehand.
        DialogService::queueAnswer(again ? mrYes : mrNo);
        Workbench wb(iniPath());
        wb.restore();
        // One question for two documents: b.txt does not carry the mark and is opened without
        // asking.
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_TRUE(DialogService::shown()[0].text.contains(a));
        ASSERT_EQ(wb.tabCount(), again ? 2 : 1);
        // b.txt is on the last tab in both passes, index 1 after "yes" and index 0 after "no".
        EXPECT_EQ(wb.w->childAtTab(wb.tabCount() - 1)->fileName, b);
        // Once everything is open the mark is gone.
        EXPECT_FALSE(settings().valueExists(QStringLiteral("Opened Files"), QStringLiteral("opening")));
        wb.close();
    }
}

TEST_F(SessionTest, ASettingsFileThatCannotBeWrittenIsReported)
{
    // A folder where the settings file should be: it can be neither read nor
    // replaced, whoever runs the test.
    const QString ini = path(QStringLiteral("Blocked.ini"));
    ASSERT_TRUE(QDir().mkpath(ini));
    Workbench wb(ini);
    // Nothing was restored or changed; closing alone attempts the write and must report the
    // failure, and report it once.
    wb.close();
    ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
    const QString message = DialogService::messages().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("This file could not be written and keeps its earlier content:\n")
                                   + ini + QStringLiteral(": ")))
        << message.toStdString();
    // The failed write must leave the folder in place.
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

TEST_F(SessionTest, UpdateCheckIsDueAfterAWeekOrAMonth)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    // Choice 0 means no check is due, even after 100 days.
    EXPECT_FALSE(updateCheckIsDue(0, now.addDays(-100), now));
    // The limits are exclusive: with choice 1 a check is not yet due after exactly 7 days but is
    // after 8, and with choice 2 the step lies between 31 and 32.
    EXPECT_FALSE(updateCheckIsDue(1, now.addDays(-7), now));
    EXPECT_TRUE(updateCheckIsDue(1, now.addDays(-8), now));
    EXPECT_FALSE(updateCheckIsDue(2, now.addDays(-31), now));
    EXPECT_TRUE(updateCheckIsDue(2, now.addDays(-32), now));
}

} // namespace

// A document whose name holds a line break is left out of the session: its
// name would otherwise break its line in the settings file and could add keys
// or sections of its own (here a compiler path). The status line says so.
TEST_F(SessionTest, ADocumentWithALineBreakInItsNameIsLeftOutOfTheSession)
{
    // The cases cover both line-break characters alone and the pair, since a reader may end a line
    // at any of them. The third tries to add keys to the same section instead of opening a new
    // one.
    const struct {
        const char *what, *name;
    } cases[] = {
        {"LF", "x.jal\n[Compiler]\ncompiler_path1=evil.jal"},
        {"CR", "x.jal\r[Compiler]\rcompiler_path1=evil.jal"},
        {"CRLF", "x.jal\r\nnumber=9\r\nedfn9=evil.jal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without settings, so entries from the previous case cannot make the
        // checks pass or fail.
        QFile::remove(iniPath());
        const QString plain = makeFile(QStringLiteral("plain.jal"));
        const QString crafted = makeFile(QString::fromLatin1(c.name));
        // The rest has no meaning if the file system did not accept the name, so the test stops
        // here in that case.
        ASSERT_TRUE(QFileInfo::exists(crafted));
        {
            Workbench wb(iniPath());
            wb.restore();
            wb.opener()->openDocument(plain, ItemKind::JalSource, 0, false);
            wb.opener()->openDocument(crafted, ItemKind::JalSource, 0, false);
            // The document itself opens like any other; it is left out of the saved session, not
            // out of the program.
            ASSERT_EQ(wb.tabCount(), 2);
            QStatusBar *bar = wb.w->findChild<QStatusBar *>();
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->currentMessage().contains(QStringLiteral("line break"))) << bar->currentMessage().toStdString();
            // The message must name the document. The LF and CR names contain [Compiler] and the
            // CRLF name contains number=9, hence the two alternatives.
            EXPECT_TRUE(bar->currentMessage().contains(QStringLiteral("[Compiler]"))
                        || bar->currentMessage().contains(QStringLiteral("number=9")));
            EXPECT_FALSE(bar->currentMessage().contains(u'\n') || bar->currentMessage().contains(u'\r'));
            // Cleared so that the text found after close() must be a new message and not the one
            // from opening.
            bar->clearMessage();
            wb.close();
            EXPECT_FALSE(bar->currentMessage().isEmpty()) << "told again when the session is written";
        }
        IniFile ini = settings();
        const QString s = QStringLiteral("Opened Files");
        EXPECT_FALSE(ini.sectionExists(QStringLiteral("Compiler")));
        EXPECT_EQ(ini.readInteger(s, QStringLiteral("number"), 0), 1);
        EXPECT_EQ(ini.readString(s, QStringLiteral("edfn1"), QString()), plain);
        // With the count at 1, a leftover second entry would not be read, but it must not be in
        // the file either.
        EXPECT_FALSE(ini.valueExists(s, QStringLiteral("edfn2")));
        EXPECT_FALSE(ini.valueExists(s, QStringLiteral("edfn9")));
        // Searches the raw bytes, so a remnant is found under whatever key or section it was
        // written.
        EXPECT_FALSE(testsupport::readAll(iniPath()).contains("evil"));

        Workbench wb(iniPath());
        wb.restore();
        ASSERT_EQ(wb.tabCount(), 1);
        EXPECT_EQ(wb.w->childAtTab(0)->fileName, plain);
        wb.close();
    }
}

namespace {

// A session whose first document was saved minimised and whose General
// Viewer was open: the document comes back minimised, the viewer in its
// normal state (with its title bar) at its bounds.
TEST_F(SessionTest, AMinimisedDocumentAndTheViewerComeBackAsTheyWere)
{
    // The viewer's kind needs a factory of its own, as the default one creates code editor
    // windows.
    registerRecording(ItemKind::GeneralViewer, ctGeneralViewer);
    const QString a = makeFile(QStringLiteral("a.txt"), "a\n");
    const QString b = makeFile(QStringLiteral("b.txt"), "b\n");
    // The session is written as text, so the test fixes the format itself: edws1=1 stands for
    // minimised and edws2=0 for normal. The viewer has a section of its own and is not counted in
    // number.
    ASSERT_TRUE(testsupport::writeAll(iniPath(), QStringLiteral("[Opened Files]\nnumber=2\n"
                                                                 "edfn1=%1\nak1=2\nedws1=1\nedleft1=10\nedtop1=10\n"
                                                                 "edwidth1=300\nedheight1=200\n"
                                                                 "edfn2=%2\nak2=2\nedws2=0\nedleft2=40\nedtop2=40\n"
                                                                 "edwidth2=400\nedheight2=300\n"
                                                                 "[General Viewer]\nVisible=1\nleft=60\ntop=70\n"
                                                                 "width=500\nheight=350\n")
                                                      .arg(a, b)
                                                      .toUtf8()));
    Workbench wb(iniPath());
    wb.w->resize(1000, 700);
    wb.w->show();
    // The main window is on the screen before restore(), so the states of the document windows are
    // applied to a visible area.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wb.w.get()));
    wb.restore();
    QCoreApplication::processEvents();
    ChildWindow *first = findChildByFileName(a);
    ChildWindow *viewer = wb.w->singleInstance(ctGeneralViewer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(first->isMinimized());
    // The viewer must take over neither the minimised state of the first document nor a maximised
    // one, so both bits are tested together.
    EXPECT_FALSE(viewer->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    EXPECT_EQ(viewer->geometry(), QRect(60, 70, 500, 350));
}

// A document maximised and the General Viewer opened after it (the tabbed
// area passes the maximised state on to the viewer), the program closed with
// the viewer in front or with the document in front again: after the start
// the window that was in front is in front again, and the document shows
// maximised, at once or when its tab is chosen, with its normal bounds
// behind it; the viewer's bounds are kept.
TEST_F(SessionTest, AMaximisedDocumentComesBackMaximisedBesideTheViewer)
{
    ChildFactoryRegistry::registerFactory(ItemKind::GeneralViewer, [](QWidget *parent) -> ChildWindow * {
        auto *viewer = new RecordingChild(ctGeneralViewer, parent);
        viewer->kind = ItemKind::GeneralViewer; // as the viewer sets itself
        return viewer;
    });
    const QString a = makeFile(QStringLiteral("a.txt"), "a\n");
    const QString b = makeFile(QStringLiteral("b.txt"), "b\n");
    for (const bool documentInFront : {false, true}) {
        SCOPED_TRACE(documentInFront ? "document in front" : "viewer in front");
        // Both passes need a first run without a stored session; otherwise the second would begin
        // with the windows of the first.
        QFile::remove(iniPath());
        QRect normalBounds, viewerBounds;
        {
            Workbench wb(iniPath());
            wb.w->resize(1000, 700);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(wb.w.get()));
            wb.restore();
            wb.opener()->openDocument(a, ItemKind::AsciiEditor, 0, false);
            ChildWindow *doc = wb.opener()->openDocument(b, ItemKind::AsciiEditor, 0, false);
            ASSERT_NE(doc, nullptr);
            // Maximised before the viewer is opened, because the test is about the state passing
            // from this window to the viewer.
            doc->showMaximized();
            wb.w->menuItem(QLatin1String(MenuNames::generalViewerAction))->trigger();
            ChildWindow *viewer = wb.w->singleInstance(ctGeneralViewer);
            ASSERT_NE(viewer, nullptr);
            ASSERT_TRUE(viewer->isMaximized()) << "the area passes the maximised state on";
            // The viewer is maximised at this point, so its geometry would be that of the area;
            // the normal bounds are what the session has to keep.
            viewerBounds = viewer->normalBounds();
            // Opening the viewer left it in front, so only the pass with the document in front
            // needs a change.
            if (documentInFront)
                wb.w->mdiArea()->setActiveSubWindow(doc);
            QCoreApplication::processEvents();
            normalBounds = doc->normalBounds();
            wb.close();
        }
        Workbench wb(iniPath());
        wb.w->resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wb.w.get()));
        wb.restore();
        QCoreApplication::processEvents();
        ChildWindow *doc = findChildByFileName(b);
        ChildWindow *viewer = wb.w->singleInstance(ctGeneralViewer);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(wb.w->activeChild(), documentInFront ? doc : viewer);
        EXPECT_EQ(viewer->normalBounds(), viewerBounds);
        // With the viewer in front the document may become maximised only when its tab is chosen,
        // so it is activated before its state is read. In the other pass it is active already.
        wb.w->mdiArea()->setActiveSubWindow(doc);
        EXPECT_TRUE(doc->isMaximized());
        // Being maximised is not enough: the bounds to which the window would return must have
        // survived the restart too.
        EXPECT_EQ(doc->normalBounds(), normalBounds);
    }
}

} // namespace
