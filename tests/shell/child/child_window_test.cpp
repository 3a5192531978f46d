// The document-window base and the template child: the command protocol as a
// child sees it, the caption and file fields, the entry in "Opened Files",
// the encrypted-document time-out and the status panels.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/child/child_window.h"
#include "shell/child/template_child_window.h"
#include "shell/data/item_kinds.h"
#include "shell/settings/global_settings_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zorvo;

namespace {

// Keeps dialogs from waiting for a user and collects their texts in DialogService::messages(). The
// reset at both ends stops the messages of one test from being counted in the next.
struct DialogLog {
    DialogLog()
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    ~DialogLog() { DialogService::resetTestHooks(); }
};

// Records what reaches "the main window" from children.
class ChildWindowRecorder : public QObject, public ChildCommandReceiver
{
public:
    // Kept in order of arrival: tests use front() for the report made at creation and back() for
    // the latest message.
    std::vector<ChildMessage> got;
    void childCommand(const ChildMessage &m) override { got.push_back(m); }
    bool has(int code) const
    {
        for (const auto &m : got)
            if (m.code == code)
                return true;
        return false;
    }
};

// The main window is one pointer shared by all children. Declare this before any child on the
// stack, so that it is destroyed after them and a closing child still finds the recorder. The
// destructor sets the pointer to null, so later tests do not reach a dead object.
struct MainFormScope {
    ChildWindowRecorder recorder;
    MainFormScope() { ChildWindow::setMainWindow(&recorder); }
    ~MainFormScope() { ChildWindow::setMainWindow(nullptr); }
};

} // namespace

TEST(ChildCommand, NumbersAndBaseSet)
{
    EXPECT_EQ(WM_CHILDCOMMAND, 1134);
    EXPECT_EQ(WM_SETALPHA, 1137);
    EXPECT_EQ(baseCommandSet(), makeCommandSet({1, 4, 5, 6, 7, 91}));
    // The code sits in the low 16 bits and the argument above them, so code 264 with argument 5 is
    // 327944.
    EXPECT_EQ(commandWord(264, 5), 65536 * 5 + 264);
    // Arguments are full ints: no wrap at 16 bits.
    EXPECT_EQ(commandWord(13, 70000), qint64(70000) * 65536 + 13);
}

TEST(ChildCommand, OnlyTreeAudioDropAndMainPageCodesComeFromAnyone)
{
    for (int code = 0; code < 1100; ++code) {
        // Runs through the gaps as well as the listed codes: 273 and 274, for example, lie between
        // accepted codes and must be refused when the second argument is false. With true, each
        // code in the loop passes.
        const bool anyone = code == 81 || code == 82 || (code >= 263 && code <= 272) || code == 275 || code == 301;
        EXPECT_EQ(acceptsAnySender(code), anyone) << code;
        EXPECT_TRUE(acceptRequest(code, true)) << code;
        EXPECT_EQ(acceptRequest(code, false), anyone) << code;
    }
}

TEST(ChildForm, DefaultsAndCreationReport)
{
    // Must come before the window is made, because the constructor already sends its creation
    // report.
    MainFormScope main;
    auto *c = new ChildWindow;
    EXPECT_EQ(c->Commands, baseCommandSet());
    EXPECT_TRUE(c->firstActivation);
    EXPECT_EQ(c->childType, 1013);
    EXPECT_EQ(c->kind, ItemKind::TestModule);
    EXPECT_EQ(c->languageCaption, "Unknown");
    EXPECT_EQ(c->settingsCaption, "Unknown Settings ...");
    EXPECT_EQ(c->panelColors[10], clBtnFace);
    EXPECT_FALSE(c->panelStates[0]);
    // An ASSERT, since front() on an empty vector in the next line would be undefined.
    ASSERT_TRUE(main.recorder.has(ccChildCreated));
    EXPECT_EQ(main.recorder.got.front().sender.data(), c);
    CommandSet set;
    c->getCommands(set);
    EXPECT_EQ(set, baseCommandSet());
    delete c;
}

// The test creates none of these files, so the fields must come from the text of the path alone.
// The dot in the folder a.b must not be taken for an extension when the path is split, and
// Makefile has none at all. The caption keeps the spelling of the path; only fileExt is lowered
// for comparisons.
TEST(ChildForm, OpenFileKeepsThePathAndLowersOnlyTheExtension)
{
    struct Case {
        QString path, ext, caption;
    } cases[] = {
        {"/home/u/Proj/Blink.JAL", "jal", "Blink.JAL  (/home/u/Proj/Blink.JAL)"},
        {"/home/u/Makefile", "", "Makefile  (/home/u/Makefile)"},
        {"/tmp/a.b/Notes.Txt", "txt", "Notes.Txt  (/tmp/a.b/Notes.Txt)"},
    };
    for (const Case &k : cases) {
        ChildWindow c;
        c.openFile(k.path);
        EXPECT_EQ(c.fileName, k.path);
        EXPECT_EQ(c.fileExt, k.ext);
        EXPECT_EQ(c.windowTitle(), k.caption);
    }
}

TEST(ChildForm, UnknownCommandShowsTheWholeCommandWord)
{
    DialogLog log;
    ChildWindow c;
    // The message shows code and argument as one number: 1 * 65536 + 26 = 65562. With argument 0,
    // as in the next call, it is the plain code.
    sendChildCommand(&c, 26, 1, nullptr);
    sendChildCommand(&c, 1003, 0, nullptr);
    ASSERT_EQ(DialogService::messages().size(), 2);
    EXPECT_EQ(DialogService::messages()[0], "Unknown Message from parent = 65562");
    EXPECT_EQ(DialogService::messages()[1], "Unknown Message from parent = 1003");
}

TEST(ChildForm, BaseSavePostsSaveToTheMainWindow)
{
    MainFormScope main;
    ChildWindow c;
    // Drops the creation report, so that what follows comes from the command alone.
    main.recorder.got.clear();
    sendChildCommand(&c, ccSave, 0, nullptr);
    EXPECT_FALSE(main.recorder.has(ccSave)); // posted, not sent
    // A posted message waits in the event queue until this call delivers it, so the check before
    // it must find nothing and the one after it must find the save.
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.recorder.has(ccSave));
    EXPECT_EQ(main.recorder.got.back().sender.data(), &c);
}

TEST(ChildForm, MissingHelpPageIsReported)
{
    DialogLog log;
    ChildWindow c;
    c.helpFile = "help/does_not_exist_here.html";
    sendChildCommand(&c, ccHelp, 0, nullptr);
    ASSERT_EQ(DialogService::messages().size(), 1);
    // The exact path depends on where the tests run, so only the fixed start and the end of the
    // message are checked.
    EXPECT_TRUE(DialogService::messages()[0].startsWith("Helpfile not found:\r"));
    EXPECT_TRUE(DialogService::messages()[0].endsWith("/help/does_not_exist_here.html"));
}

// The first tick only sets closeArmed, and a second one closes the window if nothing has cleared
// the flag since. Here the first tick arms, the activity disarms, the second tick arms again and
// the third closes.
TEST(ChildForm, EncryptedDocumentClosesOnTheSecondIdleTick)
{
    MainFormScope main;
    // A QPointer turns null when its window is deleted, which is how the test sees that closing
    // also destroyed it.
    QPointer<ChildWindow> enc = new ChildWindow;
    enc->encrypted = true;
    enc->show();
    QPointer<ChildWindow> plain = new ChildWindow;
    plain->show();

    sendChildCommand(enc, ccEncryptedTimeout, 0, nullptr);
    EXPECT_TRUE(enc->closeArmed);
    EXPECT_TRUE(enc->isVisible());
    enc->closeArmed = false; // activity (a key press in the editor)
    sendChildCommand(enc, ccEncryptedTimeout, 0, nullptr);
    EXPECT_TRUE(enc->isVisible());
    main.recorder.got.clear();
    sendChildCommand(enc, ccEncryptedTimeout, 0, nullptr);
    EXPECT_TRUE(main.recorder.has(ccChildClosing));
    // Closing leaves the deletion as a deferred event, which is not handled until it is asked for
    // here. Without this line the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(enc.isNull());

    // A plain document is armed in the same way but stays open however many ticks follow, because
    // encrypted is false.
    for (int i = 0; i < 3; ++i)
        sendChildCommand(plain, ccEncryptedTimeout, 0, nullptr);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(plain->closeArmed);
    // A QPointer does not own its object, and this window has no parent that would delete it.
    delete plain.data();
}

TEST(ChildForm, WindowStateEntryRoundTrips)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    {
        // The inner block destroys the first window, so what is read back below can only come from
        // the file.
        ChildWindow c;
        c.openFile("/data/Plan.txt");
        c.kind = ItemKind::AsciiEditor;
        c.setGeometry(10, 20, 300, 200);
        c.show();
        c.writeWindowState(ini, "Opened Files", 3);
    }
    // Each key is a fixed name followed by the entry number, here 3, so many windows share one
    // section. The default of -1 makes a missing key fail the numeric checks, also where the
    // expected value is 0.
    EXPECT_EQ(ini.readString("Opened Files", "edfn3", ""), "/data/Plan.txt");
    EXPECT_EQ(ini.readInteger("Opened Files", "ak3", -1), 2);
    EXPECT_EQ(ini.readInteger("Opened Files", "edws3", -1), 0);
    EXPECT_EQ(ini.readInteger("Opened Files", "edleft3", -1), 10);
    EXPECT_EQ(ini.readInteger("Opened Files", "edwidth3", -1), 300);

    ChildWindow back;
    bool maximized = false;
    // The maximised state is handed back through the reference, so it is for the caller to apply
    // it; the bounds are set on the window itself.
    back.readWindowState(ini, "Opened Files", 3, maximized);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(back.restoreBounds, QRect(10, 20, 300, 200));
    EXPECT_EQ(back.geometry(), QRect(10, 20, 300, 200));

    // "edws" 2, or any other unknown value, reads as normal plus maximised.
    for (int ws : {2, 7}) {
        // Overwrites the state in the entry saved above and leaves its bounds as they were.
        ini.writeInteger("Opened Files", "edws3", ws);
        ChildWindow m;
        bool max = false;
        m.readWindowState(ini, "Opened Files", 3, max);
        EXPECT_TRUE(max) << ws;
        EXPECT_FALSE(m.isMinimized());
    }
}

// A minimised window must not save the place of its icon or it would come back there. The state is
// written as 1, next to the bounds it had before it was minimised.
TEST(ChildForm, MinimisedChildWritesItsNormalBounds)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    ChildWindow c;
    c.setGeometry(30, 40, 250, 150);
    c.show();
    // Lets the normal geometry take effect before the window is minimised; it is the one expected
    // in the file.
    QCoreApplication::processEvents();
    c.showMinimized();
    QCoreApplication::processEvents();
    c.writeWindowState(ini, "Opened Files", 1);
    EXPECT_EQ(ini.readInteger("Opened Files", "edws1", -1), 1);
    EXPECT_EQ(ini.readInteger("Opened Files", "edleft1", -1), 30);
    EXPECT_EQ(ini.readInteger("Opened Files", "edtop1", -1), 40);
    EXPECT_EQ(ini.readInteger("Opened Files", "edwidth1", -1), 250);
    EXPECT_EQ(ini.readInteger("Opened Files", "edheight1", -1), 150);
}

TEST(TemplateChild, CreationAndStatusPanels)
{
    TemplateChildWindow t;
    EXPECT_EQ(t.childType, 1013);
    EXPECT_EQ(t.kind, ItemKind::TestModule);
    EXPECT_EQ(t.helpFile, "help/MDI_template.html");
    EXPECT_EQ(t.languageCaption, "Template MDI-child");
    EXPECT_EQ(t.settingsCaption, "Template MDI-child Settings ...");
    // Every panel was toggled once at creation.
    for (int n = 0; n < 7; ++n)
        EXPECT_TRUE(t.panelStates[size_t(n)]) << n;
    // The first panel shows its state by colour and text: 65280 and "Start" when on, 255 and
    // "Stop" when off. The fifth keeps its colour although it was toggled too.
    EXPECT_EQ(t.panelColors[0], 65280);
    EXPECT_EQ(t.editorStatusBar->panels[0].text, "Start");
    EXPECT_EQ(t.panelColors[4], clBtnFace);

    // Which panel a press hits: widths 100, 70, 50, 60, 50, 60, 50.
    const std::pair<int, int> hits[] = {{0, 0}, {99, 0}, {100, 1}, {169, 1}, {170, 2}, {389, 5}, {390, 6}, {2000, 6}};
    // The widths put the borders at 100, 170, 220, 280, 330 and 390, and a border belongs to the
    // panel on its right: 99 is still panel 0, 100 is panel 1. Anything past the end counts as the
    // last panel.
    for (auto [x, panel] : hits)
        EXPECT_EQ(t.editorStatusBar->panelAt(x), panel) << x;

    // Wide enough for the clicks at x = 5 and x = 120 to land inside the status bar, on panels 0
    // and 1.
    t.resize(500, 300);
    t.show();
    QTest::mouseClick(t.editorStatusBar, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(t.activePanel, 0);
    EXPECT_FALSE(t.panelStates[0]);
    EXPECT_EQ(t.panelColors[0], 255);
    EXPECT_EQ(t.editorStatusBar->panels[0].text, "Stop");
    QTest::mouseClick(t.editorStatusBar, Qt::LeftButton, {}, QPoint(120, 5));
    EXPECT_EQ(t.activePanel, 1);
    EXPECT_FALSE(t.panelStates[1]);
}

TEST(TemplateChild, EditCommandsAndSave)
{
    DialogLog log;
    MainFormScope main;
    TemplateChildWindow t;
    t.openFile("/tmp/x/Test.Module");
    t.templateText->setPlainText("abc");
    t.templateText->selectAll();
    // Cut and paste go through the clipboard, so the paste can restore the text only if the cut
    // stored it. The undo then takes back just the paste, and the redo repeats it.
    sendChildCommand(&t, ccCut, 0, nullptr);
    EXPECT_EQ(t.templateText->toPlainText(), "");
    sendChildCommand(&t, ccPaste, 0, nullptr);
    EXPECT_EQ(t.templateText->toPlainText(), "abc");
    sendChildCommand(&t, ccUndo, 0, nullptr);
    EXPECT_EQ(t.templateText->toPlainText(), "");
    sendChildCommand(&t, ccRedo, 0, nullptr);
    EXPECT_EQ(t.templateText->toPlainText(), "abc");

    sendChildCommand(&t, ccSave, 0, nullptr);
    // The template's save adds a line to its own text, with the name that openFile stored; the
    // test looks only at the end, as "abc" is still in front.
    EXPECT_TRUE(t.templateText->toPlainText().endsWith("Saved: /tmp/x/Test.Module"));
    // Codes the template does not know go to the base class.
    sendChildCommand(&t, ccFind, 0, nullptr);
    // One message in all, so none of the edit commands or the save fell through to the base class.
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages()[0], "Unknown Message from parent = 40");
}

// The page is looked up beside the documentation page. If that folder is already called help, a
// leading "help" in the file name is dropped, otherwise the path would read /opt/z/help/help/.
// Backslashes become slashes, and other subfolders such as doc are kept.
TEST(ChildForm, HelpPagesLieInTheHelpFolderOnce)
{
    const struct {
        const char *documentationPage;
        const char *helpFile;
        const char *page;
    } cases[] = {
        {"/opt/z/help/zorvo_frame.html", "help/MDI_template.html", "/opt/z/help/MDI_template.html"},
        {"/opt/z/help/zorvo_frame.html", "help\\zorvo_ti84_editor.html", "/opt/z/help/zorvo_ti84_editor.html"},
        {"/opt/z/help/zorvo_frame.html", "zorvo_frame.html", "/opt/z/help/zorvo_frame.html"},
        {"/opt/z/help/zorvo_frame.html", "doc\\index.html", "/opt/z/help/doc/index.html"},
        // A documentation page elsewhere keeps the help file's own folder.
        {"/home/u/manual/start.html", "help/MDI_template.html", "/home/u/manual/help/MDI_template.html"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChildWindow::helpPagePath(QString::fromUtf8(c.documentationPage), QString::fromUtf8(c.helpFile)),
                  QString::fromUtf8(c.page))
            << c.helpFile;
}

// The help pages the build makes from the README and the reference: every
// page a window asks for is there, and every section it leads to is an
// anchor of the page it names.
TEST(ChildForm, EveryHelpPageAWindowAsksForIsBuiltAndLeadsToItsSection)
{
    // The pages are read from the build folder, so the build must have made them before this test
    // runs.
    const QString documentationPage = QStringLiteral(ZORVO_BINARY_DIR "/") + GlobalPrefsValues().progDoc;
    QStringList helpFiles = {
        GlobalPrefsValues().progDoc, // Help > Zorvo
        "zorvo_frame.html",          // code and diagram editors
        "help/MDI_template.html",    // acquisition window, signal workbench
        "zorvo_calculator.html",     // the calculator
        ChildWindow().helpFile,      // a window that names none of its own
    };
    // Tries all 256 values instead of a list of kinds, so a newly added kind is covered without a
    // change here. An empty result means the kind has no page, and a page shared by several kinds
    // is checked once.
    for (int kind = 0; kind < 256; ++kind)
        if (const QString page = kindHelpPage(ItemKind(kind)); !page.isEmpty() && !helpFiles.contains(page))
            helpFiles << page;
    for (const QString &helpFile : std::as_const(helpFiles)) {
        SCOPED_TRACE(helpFile.toStdString());
        const QString path = ChildWindow::helpPagePath(documentationPage, helpFile);
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(page.readAll());
        // Captures the file and the anchor. Excluding the colon skips links with a scheme, such as
        // web addresses; links within the same page and links without an anchor do not match
        // either.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)#([^\"]+)\""));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Resolved from the folder of the page itself, as a browser does, so
            // "../reference.html" in doc/index.html finds the right file.
            QFile target(QFileInfo(path).absoluteDir().filePath(m.captured(1)));
            ASSERT_TRUE(target.open(QIODevice::ReadOnly)) << m.captured(0).toStdString();
            EXPECT_TRUE(target.readAll().contains(QStringLiteral("id=\"%1\"").arg(m.captured(2)).toUtf8()))
                << m.captured(0).toStdString();
        }
    }
    // The pages of single sections lead there; the start page lists them all.
    const QString folder = QFileInfo(documentationPage).absolutePath();
    const struct {
        const char *file;
        const char *section;
    } sections[] = {
        {"zorvo_hex_editor.html", "reference.html#hex-editor"},
        {"zorvo_ti84_editor.html", "reference.html#ti-basic"},
        {"doc/index.html", "../reference.html#bzc"},
        {"zorvo_calculator.html", "reference.html#calculator"},
        {"MDI_template.html", "reference.html#acquisition"},
        {"zorvo_frame.html", "reference.html#code-editor"},
        {"zorvo_frame.html", "reference.html#diagram-editor"},
    };
    // The loop above proves that the links which exist lead somewhere; this one proves that the
    // required links exist at all. The text must match exactly, including the "../" of the page
    // one folder down.
    for (const auto &s : sections) {
        QFile page(folder + "/" + s.file);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << s.file;
        EXPECT_TRUE(page.readAll().contains(QByteArray("href=\"") + s.section + "\"")) << s.file << " " << s.section;
    }
}
