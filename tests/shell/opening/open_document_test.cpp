// Opening documents by item kind: reuse of an open window, the folder check,
// the window class of each kind, single-instance windows, encrypted items,
// main sources and their project files, and the history record.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include "platform/ini_file.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/encryption/password_dialog.h"
#include "shell/main_window/menu_names.h"
#include "shell/data/file_assoc_table.h"
#include "shell/shortcuts/shortcut_launch.h"
#include "shell/settings/file_associations.h"
#include "shell/tree/history_tree_logic.h"
#include "shell/child/template_child_window.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

class OpenDocumentTest : public WorkbenchTest
{
};

// Counts the entries under the node at index 1, which these tests take as today's. A result of 0
// means the day is there but empty, while -1 means there is no day node at all.
int historyItemsToday(Workbench &wb)
{
    TreeNode *day = wb.history->treeData().nodeAt(1);
    return day ? day->childCount() : -1;
}

// Follows one file through the whole path: Enter on the tree node, the tab, the history entry, and
// Enter again while another window is in front.
TEST_F(OpenDocumentTest, EnterOnATextItemOpensATabOnceAndRecordsItToday)
{
    const QString file = makeFile(QStringLiteral("Notes/Plan.TXT"));
    Workbench wb(iniPath());
    wb.addNode(file, ItemKind::AsciiEditor);

    wb.pressOnTree(Qt::Key_Return);
    ASSERT_EQ(wb.tabCount(), 1);
    ChildWindow *child = wb.w->childAtTab(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->fileName, file) << "the path keeps its case";
    EXPECT_EQ(child->kind, ItemKind::AsciiEditor);
    EXPECT_EQ(wb.w->tabCaption(child), QStringLiteral("Plan.TXT"));

    TreeNode *day = wb.history->treeData().nodeAt(1);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->caption, QStringLiteral("Monday 14-12-2026"));
    // One opening gives one entry, and its target is the full path, not the caption shown on the
    // tab.
    ASSERT_EQ(day->childCount(), 1);
    EXPECT_EQ(day->child(0)->data()->TG, file);
    // The record stores the kind as a number; 2 is what an AsciiEditor item leaves there.
    EXPECT_EQ(day->child(0)->data()->FK1, 2);

    // Another window in front, then Enter again: the same window comes back.
    const QString other = makeFile(QStringLiteral("other.txt"));
    // Opened straight through the opener, without a tree node, and still recorded. This is the
    // second of the two history entries counted below.
    wb.opener()->openDocument(other, ItemKind::AsciiEditor, 0, false);
    ASSERT_EQ(wb.tabCount(), 2);
    ASSERT_NE(wb.w->activeChild(), child);
    // The node is selected again explicitly, so the key press does not depend on what the second
    // opening did to the selection.
    wb.docTree->tree()->selectNode(wb.docTree->treeData().nodeAt(2));
    wb.pressOnTree(Qt::Key_Return);
    EXPECT_EQ(wb.tabCount(), 2) << "no second tab for an open file";
    EXPECT_EQ(wb.w->activeChild(), child);
    // Plan.TXT and other.txt make 2; a third entry would mean that bringing a window to the front
    // was recorded as an opening.
    EXPECT_EQ(historyItemsToday(wb), 2) << "a reopened window is not recorded again";
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
}

// It is the folder that decides, not the file. "NoSuchFolder/a.txt" is refused with a message,
// whereas "new.txt" in the existing temporary folder gets a window although no such file is there.
TEST_F(OpenDocumentTest, MissingFolderGivesTheExactMessageAndOpensNothing)
{
    Workbench wb(iniPath());
    const QString missing = path(QStringLiteral("NoSuchFolder/a.txt"));
    wb.addNode(missing, ItemKind::AsciiEditor);
    wb.pressOnTree(Qt::Key_Return);
    EXPECT_EQ(wb.tabCount(), 0);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), QStringLiteral("Filepath doesn't exist:\n") + missing);
    // 0 rather than -1: today's node exists, but the refused opening added nothing to it.
    EXPECT_EQ(historyItemsToday(wb), 0);

    // A missing file in an existing folder is passed on to the window.
    DialogService::clearMessages();
    EXPECT_NE(wb.opener()->openDocument(path(QStringLiteral("new.txt")), ItemKind::AsciiEditor, 0, false), nullptr);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(OpenDocumentTest, OpeningAFileRemovesWhatItsKilledSavesLeft)
{
    // Saves do not look for these; opening the file does, once.
    const QString file = makeFile(QStringLiteral("Notes/plan.txt"));
    // These cover the two name forms: the document's own temporaries start with a dot, those of
    // its backup do not. The number in the name varies (0 and 5), so the clean-up may not rely on
    // one fixed number.
    const QStringList leftovers = {QStringLiteral("Notes/.plan.txt.0.tmp"), QStringLiteral("Notes/plan.txt.bak.0.tmp"),
                                   QStringLiteral("Notes/.plan.txt.5.tmp")};
    // One is a temporary of another document in the same folder, the other is the finished backup
    // of this one. Both have to survive, so a pattern that matches too much fails here.
    const QStringList kept = {QStringLiteral("Notes/.other.txt.0.tmp"), QStringLiteral("Notes/plan.txt.bak")};
    for (const QString &name : leftovers + kept)
        makeFile(name);
    // The leftovers are on disk before the workbench exists, so the opening below is what has to
    // find them.
    Workbench wb(iniPath());
    ASSERT_NE(wb.opener()->openDocument(file, ItemKind::AsciiEditor, 0, false), nullptr);
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}

// An open window is looked up by its full path. If file names alone were compared, the second
// Enter would bring a/main.jal to the front, leaving one tab and one history entry instead of two
// of each.
TEST_F(OpenDocumentTest, SameNameInAnotherFolderIsAnotherDocument)
{
    const QString a = makeFile(QStringLiteral("a/main.jal"));
    const QString b = makeFile(QStringLiteral("b/main.jal"));
    Workbench wb(iniPath());
    wb.addNode(a, ItemKind::JalSource);
    wb.pressOnTree(Qt::Key_Return);
    wb.addNode(b, ItemKind::JalSource);
    wb.pressOnTree(Qt::Key_Return);
    ASSERT_EQ(wb.tabCount(), 2);
    EXPECT_EQ(wb.w->childAtTab(1)->fileName, b);
    EXPECT_EQ(historyItemsToday(wb), 2);
}

TEST_F(OpenDocumentTest, KindsReachTheirFactorySlotsOrSayTheyAreMissing)
{
    const QString file = makeFile(QStringLiteral("x.dat"));
    // One row for each way an opening can end. With a factory the window opens; without one a
    // message names the missing window; the two acquisition kinds are refused although their
    // factory is registered, because the command line is empty here.
    struct Case {
        ItemKind kind;
        int childType;
        bool registered;
        const char *message; // expected text when nothing opens, "" when a window opens
    };
    const Case cases[] = {
        {ItemKind::VectorEditor, ctVectorEditor, true, ""},
        {ItemKind::TimeSeries, ctTimeSeries, true, ""},
        {ItemKind::HtmlRtfEditor, ctRichText, true, ""},
        {ItemKind::Graphics, ctGraphicViewer, false, "window for \"Graphics\" is not available"},
        {ItemKind::VectorEditor, ctVectorEditor, false, "window for \"Vector Editor\" is not available"},
        {ItemKind::DataAcquisition, ctAcquisition, true, "Sorry the DataAcquisition module is not yet released."},
        {ItemKind::SignalWorkbench, ctAcquisition, true, "Sorry the Revara DodoVedez module is not yet released."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        // VectorEditor occurs twice, first with a factory and then without. If the registry were
        // not emptied for each row, the later row would still find the factory of the earlier one
        // and open a window.
        ChildFactoryRegistry::reset();
        if (c.registered)
            registerRecording(c.kind, c.childType);
        DialogService::clearMessages();
        // A new workbench for each row, so the tab counts start from zero and no window of an
        // earlier row can be reused.
        Workbench wb(iniPath());
        ChildWindow *w = wb.opener()->openDocument(file, c.kind, 0, false);
        // An empty message marks the rows that expect a window; the other rows expect exactly one
        // message and no tab.
        if (QString::fromLatin1(c.message).isEmpty()) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->childType, c.childType);
            EXPECT_EQ(w->kind, c.kind);
            EXPECT_EQ(w->fileName, file);
            EXPECT_EQ(wb.tabCount(), 1);
        } else {
            EXPECT_EQ(w, nullptr);
            EXPECT_EQ(wb.tabCount(), 0);
            ASSERT_EQ(DialogService::messages().size(), 1);
            // Compares a part of the text only, so the wording around it may change without
            // breaking the test.
            EXPECT_TRUE(DialogService::messages().first().contains(QLatin1String(c.message)))
                << DialogService::messages().first().toStdString();
        }
    }
}

// A page window that, while it loads, writes its script file beside the page
// and asks the main window to open it by its extension, as the rich-text
// editor does with a page that holds scripts.
class PageWithScripts : public RecordingChild
{
public:
    using RecordingChild::RecordingChild;
    void openFile(const QString &fileName) override
    {
        // The base call comes first and finishes the recording for the page. The script name is
        // then built from the page's: "site/page.htm" gives "site/page.script".
        RecordingChild::openFile(fileName);
        const QString script = QFileInfo(fileName).path() + QStringLiteral("/") + QFileInfo(fileName).completeBaseName()
                               + QStringLiteral(".script");
        testsupport::writeAll(script, "// ===== script 1\n<script>var x = 1;</script>\n");
        // The message itself carries just a code, so the file to open has to be in requestFile
        // before it is sent. The request goes out from inside openFile, while the opening of the
        // page is still under way.
        requestFile = script;
        sendToMain(ccOpenByExtension);
    }
};

TEST_F(OpenDocumentTest, AWindowStillLoadingItsDocumentMayOpenAnotherByExtension)
{
    // The association table of a fresh settings file: its built-in rows.
    const auto savedTable = fileAssocTable().rows();
    // The settings file has not been written yet, so the read gives the built-in associations. The
    // table is global, which is why its rows were copied first.
    FileAssociations::fillTable(FileAssociations::read(IniFile(iniPath())), fileAssocTable());
    ChildFactoryRegistry::registerFactory(
        ItemKind::HtmlRtfEditor,
        [](QWidget *parent) -> ChildWindow * { return new PageWithScripts(ctRichText, parent); });
    // The script's kind has no factory of its own here, so its window comes from this default one
    // and shows it by its childType.
    registerDefaultRecording(ctCodeEditor);
    const QString page = makeFile(QStringLiteral("site/page.htm"), "<html><body><script>var x = 1;</script></body></html>");
    Workbench wb(iniPath());

    ChildWindow *pageWindow = wb.opener()->openDocument(page, ItemKind::HtmlRtfEditor, 0, false);
    ASSERT_NE(pageWindow, nullptr);
    ASSERT_EQ(wb.tabCount(), 2) << "the page and its script file";
    // The two windows are told apart by comparison, so the test does not depend on which of them
    // got its tab first.
    ChildWindow *scriptWindow = wb.w->childAtTab(0) == pageWindow ? wb.w->childAtTab(1) : wb.w->childAtTab(0);
    EXPECT_EQ(scriptWindow->fileName, path(QStringLiteral("site/page.script")));
    EXPECT_EQ(scriptWindow->childType, ctCodeEditor);
    EXPECT_EQ(scriptWindow->kind, ItemKind::Php) << "the built-in association of \".script\"";
    // The script window opened in the middle of the page's opening and may have been in front for
    // a while. The document that was asked for has to be the active one at the end.
    EXPECT_EQ(wb.w->activeChild(), pageWindow) << "the page ends in front";
    // The rows are put back here because the fixture's reset does not touch this table.
    fileAssocTable().rows() = savedTable;
}

// The same kind that is refused with an empty command line opens once the word is among the
// arguments. The opener keeps a pointer to the window, and that pointer has to be cleared when the
// window closes.
TEST_F(OpenDocumentTest, AcquisitionOpensWithTheCommandLineWordAndIsKept)
{
    setCommandLineArguments({QStringLiteral("x.ini"), QStringLiteral("ZARARA")});
    registerRecording(ItemKind::DataAcquisition, ctAcquisition);
    const QString adc = makeFile(QStringLiteral("run.adc"));
    Workbench wb(iniPath());
    ChildWindow *w = wb.opener()->openDocument(adc, ItemKind::DataAcquisition, 0, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wb.opener()->acquisitionForm, w);
    w->close();
    // Runs the events that closing has queued, after which the opener's pointer must be null.
    QCoreApplication::processEvents();
    EXPECT_EQ(wb.opener()->acquisitionForm, nullptr);
    setCommandLineArguments({});
}

// No factory is registered, neither for PythonSource nor as the default. The opener then falls
// back on its own TemplateChildWindow, and the window still carries the kind that was asked for.
TEST_F(OpenDocumentTest, TextKindsWithoutTheCodeEditorOpenInTheTemplateChild)
{
    const QString file = makeFile(QStringLiteral("prog.py"));
    Workbench wb(iniPath());
    ChildWindow *w = wb.opener()->openDocument(file, ItemKind::PythonSource, 0, false);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<TemplateChildWindow *>(w), nullptr);
    EXPECT_EQ(w->kind, ItemKind::PythonSource);
}

// An empty "libpath" in a project file (older versions wrote one at close)
// leaves the default library folder in place.
TEST_F(OpenDocumentTest, EmptyLibraryFolderInTheProjectFileKeepsTheDefault)
{
    registerDefaultRecording(ctCodeEditor);
    const QString source = makeFile(QStringLiteral("e/blink.jal"));
    // The project file stands beside the source, its name formed from the source's: blink.jal goes
    // with blink_jal.jpr.
    makeFile(QStringLiteral("e/blink_jal.jpr"), "[JAL]\nlibpath=\n");
    // The default folder is a global that the fixture's reset leaves alone, so the test saves it
    // and puts it back itself.
    const QString savedDefault = jalDefaultLibPath;
    jalDefaultLibPath = QStringLiteral("/usr/share/jallib/");
    Workbench wb(iniPath());
    ChildWindow *main = wb.opener()->openDocument(source, ItemKind::JalMain, 0, false);
    ASSERT_NE(main, nullptr);
    // The key is present but empty. Taking it literally would have left jalLibPath empty instead
    // of at the default folder.
    EXPECT_EQ(jalLibPath, QStringLiteral("/usr/share/jallib/"));
    jalDefaultLibPath = savedDefault;
}

// Only one source can be the main one at a time. The second is opened as JalSource and is not
// marked as main, and the settings that came with the first stay in force.
TEST_F(OpenDocumentTest, SecondMainSourceOpensAsOrdinarySourceWithoutItsProjectFile)
{
    registerDefaultRecording(ctCodeEditor);
    const QString first = makeFile(QStringLiteral("p/blink.jal"));
    makeFile(QStringLiteral("p/blink_jal.jpr"),
             "[General]\nPanel_treeview=1\nPanel_treeviewwidth=222\n[JAL]\nlibpath=/opt/jallib/\n");
    const QString second = makeFile(QStringLiteral("q/other.jal"));
    // A different library folder on purpose: if this project file were read, jalLibPath would
    // change to /elsewhere/ and the check below would notice.
    makeFile(QStringLiteral("q/other_jal.jpr"), "[JAL]\nlibpath=/elsewhere/\n");
    Workbench wb(iniPath());

    // The cast relies on the default factory registered above, which makes every such window a
    // RecordingChild.
    auto *main = static_cast<RecordingChild *>(wb.opener()->openDocument(first, ItemKind::JalMain, 0, false));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isMainFile);
    EXPECT_EQ(main->kind, ItemKind::JalMain);
    // The main path is the folder of the source with a slash at its end, not the source file
    // itself.
    EXPECT_EQ(jalMainPath, QFileInfo(first).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(jalLibPath, QStringLiteral("/opt/jallib/"));
    // The panel width 222 from the project file reaches the window as the argument of a message.
    EXPECT_EQ(main->argOf(ccTreePanelWidth), 222);

    ChildWindow *lib = wb.opener()->openDocument(second, ItemKind::JalMain, 0, false);
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(lib->isMainFile);
    EXPECT_EQ(lib->kind, ItemKind::JalSource);
    EXPECT_EQ(jalLibPath, QStringLiteral("/opt/jallib/")) << "its project file is not read";
    TreeNode *day = wb.history->treeData().nodeAt(1);
    ASSERT_EQ(day->childCount(), 2);
    // The newest entry comes first, so child 0 is the second file. Its 4 stands for JalSource, the
    // kind it was really opened with, and not for the JalMain that was asked for.
    EXPECT_EQ(day->child(0)->data()->FK1, 4) << "the history records the demoted kind";
}

// The third argument is a line and the fourth asks for a reload. A first opening sends the line as
// ccGotoLineSearch; a reload of the open file returns the same window and sends it the new line in
// a single message.
TEST_F(OpenDocumentTest, ReloadOfAnOpenDocumentOnlySendsReloadKeepLine)
{
    registerDefaultRecording(ctCodeEditor);
    const QString file = makeFile(QStringLiteral("a.jal"));
    Workbench wb(iniPath());
    auto *w = static_cast<RecordingChild *>(wb.opener()->openDocument(file, ItemKind::JalSource, 12, false));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->argOf(ccGotoLineSearch), 12);
    // Drops the messages of the first opening, so the count below covers the reload alone.
    w->received.clear();
    EXPECT_EQ(wb.opener()->openDocument(file, ItemKind::JalSource, 7, true), w);
    ASSERT_EQ(w->received.size(), 1u);
    // The code is cast to int so that the pair has the same type as the recorded entries.
    EXPECT_EQ(w->received[0], std::make_pair(int(ccReloadKeepLine), 7));
    EXPECT_EQ(wb.tabCount(), 1);
}

// Goes through the three outcomes of an archive: no decryptor set, a decryptor that hands back an
// extracted file, and one that returns an empty name.
TEST_F(OpenDocumentTest, EncryptedItemsGoThroughTheDecryptor)
{
    const QString archive = makeFile(QStringLiteral("plan_txt.7z"), "7z");
    Workbench wb(iniPath());

    // Nothing to decrypt with yet: a clear message, nothing opens.
    EXPECT_EQ(wb.opener()->openDocument(archive, ItemKind::AsciiEditor, 0, false), nullptr);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains(archive));

    const QString extracted = makeFile(QStringLiteral("tmp/plan.txt"));
    QString askedFor;
    // The hook answers in two ways: the return value is the extracted file, and the password goes
    // back through the reference. The window has to keep that password, since packing the document
    // again needs it.
    DocumentOpenHooks::decrypt = [&](const QString &file, QString &password, QWidget *) {
        askedFor = file;
        password = QStringLiteral("secret");
        return extracted;
    };
    ChildWindow *w = wb.opener()->openDocument(archive, ItemKind::AsciiEditor, 0, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(askedFor, archive);
    EXPECT_TRUE(w->encrypted);
    EXPECT_EQ(w->Password, QStringLiteral("secret"));
    // The window works on the extracted file, so its tab says plan.txt. The history entry must
    // point to the archive instead, because the extracted copy does not last.
    EXPECT_EQ(w->fileName, extracted);
    EXPECT_EQ(wb.w->tabCaption(w), QStringLiteral("plan.txt"));
    EXPECT_EQ(wb.history->treeData().nodeAt(1)->child(0)->data()->TG, archive)
        << "the history keeps the encrypted item, not the extracted copy";

    // A cancelled decryption opens nothing and says nothing here.
    DocumentOpenHooks::decrypt = [](const QString &, QString &, QWidget *) { return QString(); };
    DialogService::clearMessages();
    // A new archive, because plan_txt.7z is already open and could be answered by its existing
    // window without asking the decryptor.
    const QString other = makeFile(QStringLiteral("b_txt.7z"), "7z");
    EXPECT_EQ(wb.opener()->openDocument(other, ItemKind::AsciiEditor, 0, false), nullptr);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// A document window that packs its encrypted document again when it closes,
// as the code editor does.
class EncryptingChild : public RecordingChild
{
public:
    // The dialog belongs to the test and has to outlive the window, which uses it while closing.
    EncryptingChild(PasswordDialog *dialog, QWidget *parent)
        : RecordingChild(ctCodeEditor, parent)
        , m_dialog(dialog)
    {
    }
    bool closeQuery() override
    {
        // encryptFile returns the archive's name, or an empty string when packing failed. The flag
        // is cleared after a success, so a second query while closing does not pack again; after a
        // failure it stays set. The window may close in both cases.
        if (encrypted && !m_dialog->encryptFile(fileName, Password).isEmpty())
            encrypted = false;
        return true;
    }

private:
    PasswordDialog *m_dialog;
};

// An encrypted item opened while other documents are open: the password and
// the real 7-Zip unpack it, it opens in a tab of its own and stays open (the
// windows the opening passes on the way do not count as the user leaving
// it), and its archive is packed again only when its window closes.
TEST_F(OpenDocumentTest, AnEncryptedItemOpensBesideOtherDocumentsAndIsPackedOnlyWhenItCloses)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    // The test needs the real program, so it is skipped where 7zz is not installed rather than
    // reported as failed.
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    PasswordDialog dialog;
    dialog.setProgram(sevenZip);
    dialog.waitDialog()->setShowDelay(0);
    const QString plain = makeFile(QStringLiteral("secret/plan.txt"), "the plan\n");
    // The archive is made by the same dialog that unpacks it later, so name and format match:
    // plan.txt becomes plan_txt.7z in the same folder, and the plain file is gone afterwards.
    const QString archive = dialog.encryptFile(plain, QStringLiteral("s3cret"));
    ASSERT_EQ(archive, path(QStringLiteral("secret/plan_txt.7z"))) << DialogService::messages().join(" | ").toStdString();
    ASSERT_FALSE(QFile::exists(plain));
    // Kept for a byte comparison later, which shows whether the archive was written again while
    // its window was open.
    const QByteArray packed = testsupport::readAll(archive);

    ChildFactoryRegistry::setDefaultFactory(
        [&dialog](QWidget *parent) -> ChildWindow * { return new EncryptingChild(&dialog, parent); });
    // Plays the part of the real decryptor with the test's own dialog. An empty return tells the
    // opener that nothing was decrypted.
    DocumentOpenHooks::decrypt = [&dialog](const QString &file, QString &password, QWidget *) {
        // The user types the password and presses Enter.
        QTimer::singleShot(0, &dialog, [&dialog] {
            // These keys are queued before decryptFile is called, because that call waits for the
            // user. The timer fires once the waiting dialog runs its event loop; keys sent after
            // the call would come too late.
            QTest::keyClicks(dialog.passwordEdit, QStringLiteral("s3cret"));
            QTest::keyClick(dialog.passwordEdit, Qt::Key_Return);
        });
        QString extracted;
        if (!dialog.decryptFile(file, extracted))
            return QString();
        password = dialog.password();
        return extracted;
    };

    Workbench wb(iniPath());
    // QPointer turns null when its window is deleted, so the test can ask whether a window is
    // still alive without touching freed memory.
    QList<QPointer<ChildWindow>> others;
    for (int i = 0; i < 5; ++i)
        others << wb.opener()->openDocument(makeFile(QStringLiteral("doc%1.txt").arg(i)), ItemKind::AsciiEditor, 0,
                                            false);
    // Activates the middle one of the five windows, so the archive is opened while the active tab
    // is not the last.
    wb.w->mdiArea()->setActiveSubWindow(others[2]);

    QPointer<ChildWindow> secret = wb.opener()->openDocument(archive, ItemKind::AsciiEditor, 0, false);
    // A window that was told to close during the opening may still look alive right after it.
    // Running the events, then the pending deletions, then the events those caused brings such a
    // closing to light before the check.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_FALSE(secret.isNull()) << "the encrypted document's window was closed at once";
    EXPECT_TRUE(secret->encrypted);
    EXPECT_EQ(secret->fileName, plain);
    EXPECT_EQ(wb.w->activeChild(), secret.data());
    EXPECT_EQ(wb.tabCount(), 6);
    EXPECT_EQ(wb.w->tabCaption(secret), QStringLiteral("plan.txt"));
    // Five documents hold the tabs 0 to 4, so the sixth tab has index 5 and must be the current
    // one.
    EXPECT_EQ(wb.w->tabStrip()->currentIndex(), 5);
    for (const auto &o : others)
        EXPECT_FALSE(o.isNull());
    EXPECT_TRUE(QFile::exists(plain)) << "packed again while its window is open";
    // The same bytes as before the opening, so nothing has packed the document in the meantime.
    EXPECT_EQ(testsupport::readAll(archive), packed);
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();

    // Going to another window gives the encrypted document up: it is packed
    // again and its plain copy is gone.
    wb.w->mdiArea()->setActiveSubWindow(others[0]);
    // Leaving the window closes it through the event queue, and the window itself goes with the
    // deferred deletions. Both have to run before the pointer can be null.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secret.isNull());
    EXPECT_FALSE(QFile::exists(plain));
    EXPECT_TRUE(QFile::exists(archive));
    // The encrypted document's tab is gone and the five ordinary ones remain.
    EXPECT_EQ(wb.tabCount(), 5);
}

// A second address is loaded into the browser that is already open, and closing a single-instance
// window releases its place and its menu mark.
TEST_F(OpenDocumentTest, SingleInstanceWindowsAreReusedAndReleased)
{
    registerRecording(ItemKind::WebBrowser, ctWebBrowser);
    registerRecording(ItemKind::GeneralViewer, ctGeneralViewer);
    Workbench wb(iniPath());
    auto *b1 = static_cast<RecordingChild *>(
        wb.opener()->openDocument(QStringLiteral("http://a.example/"), ItemKind::Url, 0, false));
    // Asked for as Url although a factory exists for WebBrowser alone; the window is found all the
    // same and ends up with the kind WebBrowser.
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(wb.w->tabCaption(b1), QStringLiteral("browser"));
    ChildWindow *b2 = wb.opener()->openDocument(QStringLiteral("https://b.example/x"), ItemKind::WebBrowser, 0, false);
    EXPECT_EQ(b2, b1);
    // One window was told to open a file twice, which shows that the second address reached it and
    // was not dropped along with the second tab.
    EXPECT_EQ(b1->opens, 2);
    EXPECT_EQ(b1->kind, ItemKind::WebBrowser);
    EXPECT_EQ(wb.tabCount(), 1) << "the browser gets its tab the first time only";

    ItemKind kind = ItemKind::GeneralViewer;
    ChildWindow *viewer = wb.opener()->createChildForKind(QString(), kind, false, true);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(wb.w->tabCaption(viewer), QStringLiteral("Viewer"));
    // The menu mark follows the window: set while the viewer exists, cleared once it has closed.
    EXPECT_TRUE(wb.w->menuItem(QLatin1String(MenuNames::generalViewerAction))->isChecked());
    EXPECT_EQ(wb.w->singleInstance(ctGeneralViewer), viewer);
    viewer->close();
    // The release happens while closing is worked through, so the events must run before the place
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(wb.w->singleInstance(ctGeneralViewer), nullptr);
    EXPECT_FALSE(wb.w->menuItem(QLatin1String(MenuNames::generalViewerAction))->isChecked());
}

// The analyser works on the main source that is open, not on the name it is given. Without a main
// source it gives no window and no message.
TEST_F(OpenDocumentTest, StackAnalyserNeedsTheOpenJalMainSource)
{
    registerRecording(ItemKind::StackAnalyzer, ctStackAnalyzer);
    const QString source = makeFile(QStringLiteral("m.jal"));
    QString analysed;
    // Notes the file that the analysis is started with. It stays empty if the hook is not called.
    DocumentOpenHooks::analyseStack = [&](ChildWindow *, const QString &file) { analysed = file; };
    Workbench wb(iniPath());
    ItemKind kind = ItemKind::StackAnalyzer;
    EXPECT_EQ(wb.opener()->createChildForKind(path(QStringLiteral("x.stack")), kind, false, true), nullptr);
    EXPECT_TRUE(DialogService::messages().isEmpty());
    // Opening the file as JalMain is what makes the next call succeed; everything else about that
    // call is the same as before.
    wb.opener()->openDocument(source, ItemKind::JalMain, 0, false);
    ChildWindow *stack = wb.opener()->createChildForKind(path(QStringLiteral("x.stack")), kind, false, true);
    ASSERT_NE(stack, nullptr);
    // The source m.jal, not the x.stack passed in the call.
    EXPECT_EQ(analysed, source);
    EXPECT_EQ(wb.w->tabCaption(stack), QStringLiteral("Stack"));
}

TEST_F(OpenDocumentTest, FileMenuOpensWithTheAlternativeKindAndSendsIncFilesToTheTranslator)
{
    // The extension is in capitals, so the check for include files has to ignore case.
    const QString inc = makeFile(QStringLiteral("p16f877.INC"));
    const QString text = makeFile(QStringLiteral("readme.txt"));
    QString translated;
    DocumentOpenHooks::translateIncFile = [&](const QString &file, QWidget *) { translated = file; };
    QString chosen = inc;
    QString offeredFilter;
    // Takes the place of the file dialog. It holds chosen by reference, so the test picks the next
    // answer by assigning to it, and it keeps the filter it was offered.
    DocumentOpenHooks::chooseOpenFile = [&](QWidget *, const QString &, const QString &filter) {
        offeredFilter = filter;
        return chosen;
    };
    Workbench wb(iniPath());
    ASSERT_TRUE(wb.w->menuItem(QLatin1String(MenuNames::openAction))->isEnabled());
    wb.w->menuItem(QLatin1String(MenuNames::openAction))->trigger();
    EXPECT_EQ(translated, inc);
    // The include file went to the translator and got no window.
    EXPECT_EQ(wb.tabCount(), 0);

    chosen = text;
    wb.w->menuItem(QLatin1String(MenuNames::openAction))->trigger();
    ASSERT_EQ(wb.tabCount(), 1);
    ItemKind alternative = ItemKind::None;
    // The expected kind is asked for from the same association lookup instead of being written
    // out, so the test stays right if the table gives .txt another alternative.
    kindOfTarget(text, &alternative);
    EXPECT_EQ(wb.w->childAtTab(0)->kind, alternative);

    // The next dialog offers the active window's extension first.
    chosen.clear();
    // An empty name stands for a cancelled dialog; the filter is noted before that answer is
    // given. With readme.txt active it starts with *.txt.
    wb.w->menuItem(QLatin1String(MenuNames::openAction))->trigger();
    EXPECT_EQ(offeredFilter, QStringLiteral("(*.txt) (*.txt);;All Files (*)"));
}

// An extension is added to a name without one just when no such file exists. With led.c active,
// "Makefile" opens as it is because it is on disk, while "newboard" becomes "newboard.c".
TEST_F(OpenDocumentTest, FileMenuOpensAnExistingNameWithoutExtensionAsItIs)
{
    QString chosen;
    DocumentOpenHooks::chooseOpenFile = [&](QWidget *, const QString &, const QString &) { return chosen; };
    const QStringList existing = {"Makefile", "README", "LICENSE", "Dockerfile"};
    for (const QString &name : existing)
        makeFile("src/" + name, name.toUtf8() + " text\n");
    const struct
    {
        const char *context; // the active window's file ("" none: the dialog offers "All Files" only)
        const char *added;   // the extension a new name gets
    } contexts[] = {{"led.c", ".c"}, {"led.jal", ".jal"}, {"notes.txt", ".txt"}, {"", ""}};
    for (const auto &c : contexts) {
        SCOPED_TRACE(std::string("active: ") + (*c.context ? c.context : "none"));
        // A fresh workbench for each row; the last row needs one with no window open at the start.
        Workbench wb(iniPath());
        const QString context = *c.context ? makeFile(QStringLiteral("src/") + c.context) : QString();
        // Opens the context file first on each call, because the name opened before it has become
        // the active window and would otherwise decide the extension. Returns the file of the
        // window in front afterwards, or an empty string if there is none.
        const auto openFromMenu = [&](const QString &name) -> QString {
            if (!context.isEmpty())
                wb.opener()->openDocument(context, ItemKind::None, 0, false);
            chosen = path("src/" + name);
            wb.w->menuItem(QLatin1String(MenuNames::openAction))->trigger();
            ChildWindow *active = wb.w->activeChild();
            return active ? active->fileName : QString();
        };
        for (const QString &name : existing) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(openFromMenu(name), path("src/" + name));
        }
        // A new name typed without an extension gets the one offered.
        EXPECT_EQ(openFromMenu("newboard"), path("src/newboard") + QLatin1String(c.added));
    }
}

} // namespace

// Names that start with "-", given relative to the current folder: a program
// starts by its absolute name with the item's parameters, a document and a
// shortcut's target reach the desktop as file addresses, a mail address as a
// "mailto:" link; none can be taken for an option.
TEST_F(OpenDocumentTest, TargetsNamedLikeOptionsAreNeverOptions)
{
    // The program writes its name and parameters here, which is how the test learns what it was
    // started with.
    const QString record = path(QStringLiteral("ran.txt"));
    // Writes $0 on the first line and each parameter in brackets on a line of its own, so "-e
    // --help" must arrive as [-e] and [--help]. The text goes to a .tmp file that is then renamed;
    // the waiting test therefore finds either no record or a complete one.
    const QString program = makeFile(QStringLiteral("-run"), "#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; }"
                                                             " > '" + record.toUtf8() + ".tmp'\nmv '" + record.toUtf8()
                                                             + ".tmp' '" + record.toUtf8() + "'\n");
    // Without the execute permission the file could not be started as a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    makeFile(QStringLiteral("-x.txt"));
    const QString home = QDir::currentPath();
    // The cases use bare names such as "-run", which are found through the current folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct BackHomeAfterOpening
    {
        // Its destructor restores the folder on every way out, including an ASSERT that returns
        // early. The current folder belongs to the whole process, so later tests would otherwise
        // run in a deleted one.
        QString folder;
        ~BackHomeAfterOpening() { QDir::setCurrent(folder); }
    } backHome{home};
    // Read back instead of using dir.path(), because the system may report the folder under
    // another spelling, for example when a part of the path is a symbolic link.
    const QString folder = QDir::currentPath();
    const QString folderUrl = QUrl::fromLocalFile(folder).toString();

    // Each row expects either an address for the desktop or a started program, and leaves the
    // other one empty.
    const struct
    {
        const char *what;
        std::function<bool()> open;
        QString url;     // handed to the desktop ("" none)
        QString started; // what the program recorded ("" it did not run)
    } cases[] = {
        {"document", [] { return shellOpenTarget("-x.txt", {}, {}, nullptr); }, folderUrl + "/-x.txt", {}},
        {"mail address", [] { return shellOpenTarget("-x@example.org", {}, {}, nullptr); },
         "mailto:-x@example.org", {}},
        {"program", [] { return shellOpenTarget("-run", "-e --help", {}, nullptr); }, {},
         folder + "/-run\n[-e]\n[--help]\n"},
        {"shortcut to a document", [] { return startShortcutTarget("-x.txt", {}, {}); }, folderUrl + "/-x.txt", {}},
        {"shortcut to a program", [] { return startShortcutTarget("-run", {}, {}); }, {}, folder + "/-run\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        openedUrls.clear();
        // Removes the record of the previous program, so a file found later comes from this case.
        QFile::remove(record);
        EXPECT_TRUE(c.open());
        // Compares the whole list, so a program that was also handed to the desktop fails here, as
        // does a document handed over twice.
        EXPECT_EQ(openedUrls, c.url.isEmpty() ? QStringList() : QStringList{c.url});
        if (!c.started.isEmpty()) {
            // The program runs as a process of its own and may finish after open() has returned,
            // so the test waits up to 20 seconds for its record.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 20000));
            EXPECT_EQ(QString::fromUtf8(testsupport::readAll(record)), c.started);
        }
    }
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
}

// What a killed save of the file left beside it goes when the file opens:
// under the backup name the document keeps (a hex editor's own extension),
// never under a guessed ".bak" that may name another document's backup.
TEST_F(OpenDocumentTest, OpeningRemovesAbandonedTemporariesUnderTheDocumentsOwnBackupName)
{
    // Differs from RecordingChild in its backup name alone: dump.bin has the backup dump.bin.~hx.
    // The opener has to ask the window for that name to find the right leftovers.
    class OwnBackupChild : public RecordingChild
    {
    public:
        using RecordingChild::RecordingChild;
        QString backupFileName() const override { return fileName + QStringLiteral(".~hx"); }
    };
    ChildFactoryRegistry::registerFactory(ItemKind::HexEditor, [](QWidget *parent) -> ChildWindow * {
        return new OwnBackupChild(ctTemplate, parent);
    });
    const QString file = makeFile(QStringLiteral("dump.bin"));
    // The first is a temporary of the document itself, the second one of its backup under the
    // window's own name.
    const QStringList abandoned = {QStringLiteral(".dump.bin.3.tmp"), QStringLiteral("dump.bin.~hx.5.tmp")};
    // dump.bin.bak.5.tmp would be a leftover for a document with .bak backups, but not for this
    // one, so it stays. dump.bin.~hx is the backup itself and must not be taken for a temporary.
    const QStringList kept = {QStringLiteral("dump.bin.bak.5.tmp"), QStringLiteral("dump.bin.~hx")};
    for (const QString &name : abandoned + kept)
        makeFile(name, "left behind");
    Workbench wb(iniPath());
    ASSERT_NE(wb.opener()->openDocument(file, ItemKind::HexEditor, 0, false), nullptr);
    for (const QString &name : abandoned)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}
