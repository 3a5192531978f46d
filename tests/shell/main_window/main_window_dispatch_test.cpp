// The main window's handling of requests: tree actions, opening and find
// requests, outside programs, and the relays between editors, bookmark and
// mark lists and diagrams.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Code editor documents open here as RecordingChild windows, which note the codes and arguments
// sent to them. That is what makes the static_casts in the tests valid; a test that needs another
// window type registers it itself before it opens such a document.
class DispatchTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        registerDefaultRecording(ctCodeEditor);
    }
};

// Polls until the file has content that stays the same for 200 ms, then returns its lines without
// the empty ones. On timeout the list is empty, so the caller's comparison fails instead of
// hanging. The time is checked only between attempts, so the call can last slightly longer than
// ms.
QStringList waitForDispatchLines(const QString &file, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QFile f(file);
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            // the program writes the file line by line; wait until it ended
            QThread::msleep(200);
            // The first readAll left the position at the end; without going back the second read
            // would return nothing and never match.
            f.seek(0);
            // An empty file is not accepted even when it is stable, since the program may have
            // created it and not yet written a line.
            if (f.readAll() == all && !all.isEmpty())
                return QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        QThread::msleep(20);
    }
    return {};
}

// The script started here writes the arguments it received to argv.txt in its working folder, so
// the test sees the argument list as the program got it.
TEST_F(DispatchTest, ProgramItemStartsWithExactlyItsArgumentsAndNoShell)
{
    // The program name and the working folder both contain a space, so a start that joined them
    // into one unquoted command line would fail.
    const QString program = path(QStringLiteral("bin/record args"));
    QDir().mkpath(path(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("open/record_args.sh")), program));
    // The execute permission is set explicitly, so the test does not depend on the mode the
    // fixture file has.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString work = path(QStringLiteral("work dir"));
    QDir().mkpath(work);

    Workbench wb(iniPath());
    // Only double quotes group or vanish: say"it" becomes sayit, and three quotes in a row stand
    // for one literal quote. The rest is plain text, so $(touch pwned) is merely cut at its space
    // into two arguments.
    const QString params = QStringLiteral(
        R"(-o "two words" say"it" """quoted""" $(touch pwned) ; *.txt 'single' a\b)");
    wb.addNode(program, ItemKind::Executable, ItemKind::Executable, params, work);
    wb.pressOnTree(Qt::Key_Return); // Enter does nothing for a program
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/argv.txt")));
    wb.pressOnTree(Qt::Key_Return, Qt::ControlModifier);

    const QStringList argv = waitForDispatchLines(work + QStringLiteral("/argv.txt"));
    const QStringList expected = {QStringLiteral("-o"),      QStringLiteral("two words"), QStringLiteral("sayit"),
                                  QStringLiteral("\"quoted\""), QStringLiteral("$(touch"),   QStringLiteral("pwned)"),
                                  QStringLiteral(";"),       QStringLiteral("*.txt"),     QStringLiteral("'single'"),
                                  QStringLiteral("a\\b")};
    EXPECT_EQ(argv, expected);
    // A shell would have run the touch command and left this file in the working folder.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/pwned")));
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
}

TEST_F(DispatchTest, AddressesMailAndAssociatedFilesGoToTheDesktop)
{
    const QString doc = makeFile(QStringLiteral("picture.png"));
    Workbench wb(iniPath());
    wb.addNode(QStringLiteral("https://example.org/x?a=1"), ItemKind::WindowsAssociate);
    wb.pressOnTree(Qt::Key_Return);
    wb.addNode(QStringLiteral("someone@example.org"), ItemKind::WindowsAssociate);
    wb.pressOnTree(Qt::Key_Return);
    wb.addNode(doc, ItemKind::WindowsAssociate);
    wb.pressOnTree(Qt::Key_Return);
    // The three forms are told apart by the location: a web address goes out as it is, a mail
    // address gets the mailto: prefix, and a path becomes a file URL.
    EXPECT_EQ(openedUrls, (QStringList{QStringLiteral("https://example.org/x?a=1"),
                                       QStringLiteral("mailto:someone@example.org"),
                                       QUrl::fromLocalFile(doc).toString()}));
    EXPECT_EQ(wb.tabCount(), 0);

    // This file is never created. The single message checked below also shows that the three
    // openings before it were silent.
    wb.addNode(path(QStringLiteral("gone.bin")), ItemKind::WindowsAssociate);
    wb.pressOnTree(Qt::Key_Return);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), QStringLiteral("Can't open:\n") + path(QStringLiteral("gone.bin")));
}

// An item whose location became a web address keeps the kind of the file it
// named; the address still opens in a browser, never as an empty document.
TEST_F(DispatchTest, AWebAddressOpensInTheBrowserWhateverEditorTheItemNamed)
{
    const QString url = QStringLiteral("https://example.org/page.html");
    // These kinds would otherwise lead to a window of their own, so the address has to be
    // recognised before the kind is looked at.
    const ItemKind editorKinds[] = {ItemKind::AsciiEditor, ItemKind::JalSource, ItemKind::HtmlRtfEditor,
                                    ItemKind::MozillaBrowser};
    {
        // No browser window in this build: the desktop's browser shows it.
        Workbench wb(iniPath());
        for (ItemKind kind : editorKinds) {
            wb.addNode(url, kind);
            wb.pressOnTree(Qt::Key_Return);
        }
        // One entry per kind is expected, four times the same address, so repeated openings are
        // not merged.
        EXPECT_EQ(openedUrls, QStringList(std::size(editorKinds), url));
        EXPECT_EQ(wb.tabCount(), 0);
        EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
    }
    openedUrls.clear();
    // From here on a browser window type is available, and the same items must go to it and no
    // longer to the desktop.
    registerRecording(ItemKind::WebBrowser, ctWebBrowser);
    Workbench wb(iniPath());
    for (ItemKind kind : editorKinds) {
        // The number of the kind is added as a fragment so that the four addresses differ. Each
        // one then has to reach the browser as a new opening.
        wb.addNode(url + QStringLiteral("#") + QString::number(int(kind)), kind);
        wb.pressOnTree(Qt::Key_Return);
    }
    auto *browser = static_cast<RecordingChild *>(wb.w->singleInstance(ctWebBrowser));
    ASSERT_NE(browser, nullptr);
    // Four openings in one tab: the browser window is a single instance that is used again.
    EXPECT_EQ(browser->opens, int(std::size(editorKinds)));
    EXPECT_EQ(wb.tabCount(), 1);
    EXPECT_EQ(wb.w->tabCaption(browser), QStringLiteral("browser"));
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(DispatchTest, TreeCommandsOnOpenAndClosedFiles)
{
    const QString a = makeFile(QStringLiteral("a.jal"));
    const QString b = makeFile(QStringLiteral("b.jal"));
    Workbench wb(iniPath());
    // The two kinds differ, so the window shows which of them was used; the text 17 is the start
    // line.
    TreeNode *na = wb.addNode(a, ItemKind::JalSource, ItemKind::AsciiEditor, QStringLiteral("17"));
    // Tree commands name their node by its absolute index, and the tree they come from is passed
    // as the sender.
    const int ia = wb.docTree->treeData().absoluteIndex(na);

    // A click on an item whose file is not open does nothing.
    sendChildCommand(wb.w.get(), ccTreeShowTab, ia, wb.docTree);
    EXPECT_EQ(wb.tabCount(), 0);
    // The index is remembered even though the command opened nothing.
    EXPECT_EQ(wb.w->lastTreeNodeIndex, ia);

    // Enter opens with the first kind at the start line of EP.
    sendChildCommand(wb.w.get(), ccTreeOpen, ia, wb.docTree);
    ASSERT_EQ(wb.tabCount(), 1);
    auto *wa = static_cast<RecordingChild *>(wb.w->childAtTab(0));
    EXPECT_EQ(wa->kind, ItemKind::JalSource);
    EXPECT_EQ(wa->argOf(ccGotoLineSearch), 17);

    // Again: only the tab switches, the start line is not applied again.
    wb.w->openDocument(b, ItemKind::JalSource, 0, false);
    EXPECT_EQ(wb.w->tabIndexByFileName(b), 1);
    // File names are compared with regard to case, so B.jal is not taken for the open b.jal.
    EXPECT_EQ(wb.w->tabIndexByFileName(path(QStringLiteral("B.jal"))), -1);
    // What the window received when it opened is forgotten, so a start line found below could only
    // come from the next command.
    wa->received.clear();
    // The alternative kind is AsciiEditor, yet the window opened as JalSource is used again: an
    // open file wins over the kind asked for.
    sendChildCommand(wb.w.get(), ccTreeOpenAlternative, ia, wb.docTree);
    EXPECT_EQ(wb.tabCount(), 2);
    EXPECT_EQ(wb.w->activeChild(), wa);
    EXPECT_FALSE(wa->got(ccGotoLineSearch));

    // A node without a record.
    TreeNode *bare = wb.docTree->tree()->treeModel()->insertNode(wb.docTree->treeData().root(), -1,
                                                                 QStringLiteral("loose"));
    // The node has a caption but no data to open, so the command ends in a message made of three
    // asterisks and the caption.
    sendChildCommand(wb.w.get(), ccTreeOpen, wb.docTree->treeData().absoluteIndex(bare), wb.docTree);
    EXPECT_EQ(DialogService::messages(), QStringList{QStringLiteral("*** loose")});

    // Generating documentation passes the code on to the new window.
    const QString c = makeFile(QStringLiteral("c.jal"));
    TreeNode *nc = wb.addNode(c, ItemKind::JalSource);
    const int ic = wb.docTree->treeData().absoluteIndex(nc);
    sendChildCommand(wb.w.get(), ccGenerateJalDoc, ic, wb.docTree);
    auto *wc = static_cast<RecordingChild *>(findChildByFileName(c));
    ASSERT_NE(wc, nullptr);
    // The argument passed on is the index of the node, not a line number.
    EXPECT_EQ(wc->argOf(ccGenerateJalDoc), ic);
}

// An item's "ReadOnly" boxes: the one of the application it opens with sets
// the new window's read-only mode; a new item's default application opens it
// read-only; a window already open keeps the mode it has.
TEST_F(DispatchTest, TheItemsReadOnlyBoxSetsTheModeOfTheWindowItOpens)
{
    registerRecording(ItemKind::HtmlRtfEditor, ctRichText);
    Workbench wb(iniPath());
    // RO1 goes with ccTreeOpen and RO2 with ccTreeOpenAlternative. The two boxes differ in each
    // row, so reading the wrong one gives the wrong mode: c.html has RO1 off and RO2 on, and its
    // alternative opening must be read-only.
    const struct {
        const char *name;
        bool ro1, ro2;
        int code;
        bool readOnly;
    } cases[] = {
        {"a.html", true, false, ccTreeOpen, true},
        {"b.html", false, true, ccTreeOpen, false},
        {"c.html", false, true, ccTreeOpenAlternative, true},
        {"d.html", true, false, ccTreeOpenAlternative, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own file, because a window that is already open would keep its mode and
        // hide the effect of the boxes.
        const QString file = makeFile(QString::fromLatin1(c.name), "<p>x</p>");
        TreeNode *n = wb.addNode(file, ItemKind::HtmlRtfEditor, ItemKind::HtmlRtfEditor);
        // The reference leads to the record in the tree itself, so the boxes set here are the ones
        // the command reads.
        TreeItemRecord &r = wb.docTree->NodeData(n);
        r.RO1 = c.ro1;
        r.RO2 = c.ro2;
        sendChildCommand(wb.w.get(), c.code, wb.docTree->treeData().absoluteIndex(n), wb.docTree);
        auto *w = static_cast<RecordingChild *>(findChildByFileName(file));
        ASSERT_NE(w, nullptr);
        // The mode has to be right while the document is being opened as well as afterwards, so
        // both values are checked.
        EXPECT_EQ(w->readOnlyAtOpen, c.readOnly);
        EXPECT_EQ(w->ReadOnly, c.readOnly);
    }

    const QString fresh = makeFile(QStringLiteral("new.html"), "<p>new</p>");
    TreeNode *n = wb.addNode(fresh, ItemKind::HtmlRtfEditor);
    // Adding the item set the box; the test does not touch it.
    EXPECT_TRUE(wb.docTree->NodeData(n).RO1);
    const int i = wb.docTree->treeData().absoluteIndex(n);
    sendChildCommand(wb.w.get(), ccTreeOpen, i, wb.docTree);
    auto *w = static_cast<RecordingChild *>(findChildByFileName(fresh));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ReadOnly);
    // Switched to editing in the window, it stays so when the item is opened again.
    w->ReadOnly = false;
    sendChildCommand(wb.w.get(), ccTreeOpen, i, wb.docTree);
    EXPECT_EQ(findChildByFileName(fresh), w);
    EXPECT_FALSE(w->ReadOnly);
    // The second command only brought the window to the front: the document was opened once.
    EXPECT_EQ(w->opens, 1);
}

TEST_F(DispatchTest, HistoryCommandsTakeTheirNodeFromTheHistoryTree)
{
    const QString a = makeFile(QStringLiteral("a.txt"));
    Workbench wb(iniPath());
    wb.history->addOpenedItem(a, ItemKind::AsciiEditor);
    // The entry just added is expected at absolute index 2 of the history tree.
    TreeNode *item = wb.history->treeData().nodeAt(2);
    ASSERT_NE(item, nullptr);
    wb.history->tree()->selectNode(item);
    // The key goes to the history tree while the document tree has no such item, so the index must
    // be looked up in the tree that sent the command.
    QTest::keyClick(wb.history->tree(), Qt::Key_Return);
    ASSERT_EQ(wb.tabCount(), 1);
    EXPECT_EQ(wb.w->childAtTab(0)->fileName, a);
}

TEST_F(DispatchTest, HexEditorIsReadOnlyBesideAnotherWindowAndReused)
{
    registerRecording(ItemKind::HexEditor, ctHexEditor);
    const QString file = makeFile(QStringLiteral("data.jal"));
    Workbench wb(iniPath());
    TreeNode *n = wb.addNode(file, ItemKind::JalSource);
    const int i = wb.docTree->treeData().absoluteIndex(n);
    // The file is first shown in a code editor. Unlike the other tree commands, the hex command
    // must then add a second window for the same file and not switch to the first.
    wb.opener()->openDocument(file, ItemKind::JalSource, 0, false);
    sendChildCommand(wb.w.get(), ccTreeHexEdit, i, wb.docTree);
    ASSERT_EQ(wb.tabCount(), 2);
    ChildWindow *hex = wb.w->childAtTab(1);
    EXPECT_EQ(hex->childType, ctHexEditor);
    EXPECT_TRUE(hex->ReadOnly);
    // With the other window in front, the second command has something to switch, and the
    // unchanged tab count shows that the hex window was used again.
    wb.w->bringChildToFront(wb.w->childAtTab(0));
    sendChildCommand(wb.w.get(), ccTreeHexEdit, i, wb.docTree);
    EXPECT_EQ(wb.tabCount(), 2);
    EXPECT_EQ(wb.w->activeChild(), hex);
}

TEST_F(DispatchTest, ChildRequestsOpenFindAndAddToTree)
{
    const QString a = makeFile(QStringLiteral("a.jal"));
    const QString b = makeFile(QStringLiteral("b.jal"));
    Workbench wb(iniPath());
    auto *wa = static_cast<RecordingChild *>(wb.opener()->openDocument(a, ItemKind::JalSource, 0, false));
    ASSERT_NE(wa, nullptr);

    // A window that is not one of the main window's children is not heard.
    RecordingChild stranger(ctCodeEditor);
    stranger.requestFile = b;
    stranger.kind = ItemKind::JalSource;
    sendChildCommand(wb.w.get(), ccOpenWithOwnKind, 3, &stranger);
    EXPECT_EQ(wb.tabCount(), 1);

    // A request is made in two parts: the sender keeps the file name in requestFile, and the
    // command carries the line as its number.
    wa->requestFile = b;
    sendChildCommand(wb.w.get(), ccOpenWithOwnKind, 9, wa);
    ASSERT_EQ(wb.tabCount(), 2);
    auto *wbw = static_cast<RecordingChild *>(findChildByFileName(b));
    EXPECT_EQ(wbw->kind, ItemKind::JalSource);
    EXPECT_EQ(wbw->argOf(ccGotoLineSearch), 9);

    // Find in the window that shows the file: the text travels with it.
    wbw->received.clear();
    wa->requestText = QStringLiteral("needle");
    sendChildCommand(wb.w.get(), ccFindTextMatchCase, 0, wa);
    EXPECT_TRUE(wbw->got(ccFindTextMatchCase));
    // The text was set on the sender only, so the main window must have copied it to the receiver.
    EXPECT_EQ(wbw->requestText, QStringLiteral("needle"));
    wa->requestFile = path(QStringLiteral("not-open.jal"));
    // A find request for a file that is not open opens no window for it.
    sendChildCommand(wb.w.get(), ccFindText, 0, wa);
    EXPECT_EQ(wb.tabCount(), 2);

    // Open and reload: the code editor shows its expanded view at the line.
    std::vector<std::pair<ChildWindow *, bool>> expanded;
    // The hook notes the window and the switch, so the comparison below also catches a second call
    // or one for the wrong window.
    DocumentOpenHooks::setExpandedView = [&](ChildWindow *c, bool on) { expanded.push_back({c, on}); };
    wbw->received.clear();
    wa->requestFile = b;
    sendChildCommand(wb.w.get(), ccOpenAndReload, 33, wa);
    EXPECT_EQ(expanded, (std::vector<std::pair<ChildWindow *, bool>>{{wbw, true}}));
    EXPECT_EQ(wbw->argOf(ccReloadGotoLine), 33);

    // Open by extension of an open document reloads it.
    wbw->received.clear();
    wa->requestFile = b;
    sendChildCommand(wb.w.get(), ccOpenByExtension, 0, wa);
    EXPECT_TRUE(wbw->got(ccReloadKeepLine));

    // Add to tree: a new node before the selected one, filled from the file.
    TreeNode *sel = wb.addNode(a, ItemKind::JalSource);
    const int before = wb.docTree->treeData().absoluteIndex(sel);
    // The file is not created; the node is made from the name alone.
    wa->requestFile = path(QStringLiteral("exported.html"));
    sendChildCommand(wb.w.get(), ccAddToTree, 0, wa);
    // The new node takes the index the selected one had and pushes that one down by one place.
    TreeNode *added = wb.docTree->treeData().nodeAt(before);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->data()->TG, path(QStringLiteral("exported.html")));
    EXPECT_EQ(wb.docTree->treeData().nodeAt(before + 1), sel);
}

TEST_F(DispatchTest, OpenRequestsChooseTheirKindAndLine)
{
    registerRecording(ItemKind::HtmlRtfEditor, ctRichText);
    const QString m = makeFile(QStringLiteral("s/filter.m"));
    const QString py = makeFile(QStringLiteral("s/filter.py"));
    const QString html = makeFile(QStringLiteral("s/page.html"));
    const QString doc = makeFile(QStringLiteral("s/doc.html"));
    Workbench wb(iniPath());
    auto *sender = static_cast<RecordingChild *>(wb.opener()->openDocument(makeFile(QStringLiteral("x.jal")), ItemKind::JalSource, 0, false));

    // The same command is sent for both scripts, so the extension alone decides: .m gives
    // MatLabMain and .py gives PythonMain.
    sender->requestFile = m;
    sendChildCommand(wb.w.get(), ccOpenScript, 0, sender);
    sender->requestFile = py;
    sendChildCommand(wb.w.get(), ccOpenScript, 0, sender);
    EXPECT_EQ(findChildByFileName(m)->kind, ItemKind::MatLabMain);
    EXPECT_EQ(findChildByFileName(py)->kind, ItemKind::PythonMain);

    sender->requestFile = html;
    sendChildCommand(wb.w.get(), ccOpenRichTextAtLine, 12, sender);
    auto *rich = static_cast<RecordingChild *>(findChildByFileName(html));
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->childType, ctRichText);
    // Rich text gets its line through ccGotoLine, whereas a code editor is sent ccGotoLineSearch.
    EXPECT_EQ(rich->argOf(ccGotoLine), 12);

    sender->requestFile = doc;
    sendChildCommand(wb.w.get(), ccOpenHtmlDoc, 0, sender);
    auto *generated = static_cast<RecordingChild *>(findChildByFileName(doc));
    ASSERT_NE(generated, nullptr);
    EXPECT_TRUE(generated->got(ccGenerateJalDoc));

    // Links: mail through the mail hook (at most 200 characters of address),
    // others in the desktop's browser while there is no General Viewer.
    QString mailed;
    ShellRelays::mailTo = [&](const QString &to) { mailed = to; };
    // The prefix is in capitals to show that its case does not matter. It is removed first, then
    // the 250 characters of the address are cut to 200.
    sender->requestFile = QStringLiteral("MAILTO:") + QString(250, QLatin1Char('a'));
    sendChildCommand(wb.w.get(), ccOpenLink, 0, sender);
    EXPECT_EQ(mailed, QString(200, QLatin1Char('a')));
    sender->requestFile = QStringLiteral("https://example.org/");
    sendChildCommand(wb.w.get(), ccOpenLink, 0, sender);
    EXPECT_EQ(openedUrls, QStringList{QStringLiteral("https://example.org/")});
}

TEST_F(DispatchTest, DiagramLinksAndMarksAreRelayed)
{
    registerRecording(ItemKind::VectorEditor, ctVectorEditor);
    const QString source = makeFile(QStringLiteral("p/blink.jal"));
    const QString lib = makeFile(QStringLiteral("p/lib.jal"));
    // The diagram is tied to its source by name: blink.jal belongs to blink_jal.qzd in the same
    // folder.
    const QString diagram = makeFile(QStringLiteral("p/blink_jal.qzd"));
    std::vector<std::pair<ChildWindow *, int>> selected, activated, removed;
    // With this hook any window counts as having a mark list, so the windows recorded below show
    // which one the main window chose.
    ShellRelays::hasMarkList = [](ChildWindow *) { return true; };
    ShellRelays::selectMark = [&](ChildWindow *m, int mark) { selected.push_back({m, mark}); };
    ShellRelays::removeMark = [&](ChildWindow *m, ChildWindow *, int mark) { removed.push_back({m, mark}); };
    ShellRelays::activateMark = [&](ChildWindow *m, int mark) { activated.push_back({m, mark}); };
    Workbench wb(iniPath());
    // Only this file is opened as a main file. Requests sent from lib.jal must therefore reach its
    // mark list and its diagram.
    ChildWindow *main = wb.opener()->openDocument(source, ItemKind::JalMain, 0, false);
    ChildWindow *other = wb.opener()->openDocument(lib, ItemKind::JalSource, 0, false);
    auto *dia = static_cast<RecordingChild *>(wb.opener()->openDocument(diagram, ItemKind::VectorEditor, 0, false));
    ASSERT_TRUE(main && other && dia);

    // The mark list gets the number unchanged, while the diagram counts 49 lower: 52 becomes 3
    // here and 55 becomes 6 in the removal below.
    sendChildCommand(wb.w.get(), ccSelectLink, 52, other);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], std::make_pair(main, 52));
    EXPECT_EQ(dia->argOf(ccSelectLink), 3);

    sendChildCommand(wb.w.get(), ccRemoveLink, 55, other);
    EXPECT_EQ(removed.at(0), std::make_pair(main, 55));
    EXPECT_EQ(dia->argOf(ccRemoveLink), 6);

    // The way back adds the 49 again, so link 3 of the diagram activates mark 52 of the main file.
    sendChildCommand(wb.w.get(), ccLinkSelected, 3, dia);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0], std::make_pair(main, 52));
}

TEST_F(DispatchTest, BookmarkOfAnotherFileMovesToTheSender)
{
    const QString a = makeFile(QStringLiteral("a.py"));
    const QString b = makeFile(QStringLiteral("b.py"));
    std::vector<std::pair<QString, int>> cleared, recorded;
    // The hook plays a bookmark list in which number 3 of the Python sources lies in a.py and the
    // other numbers are free.
    ShellRelays::bookmarkFile = [&](ItemKind kind, int n) {
        return kind == ItemKind::PythonSource && n == 3 ? a : QString();
    };
    ShellRelays::clearBookmark = [&](ChildWindow *w, int n) { cleared.push_back({w->fileName, n}); };
    ShellRelays::recordBookmark = [&](ChildWindow *w, int n, int line) {
        recorded.push_back({w->fileName, n * 1000 + line});
    };
    Workbench wb(iniPath());
    ChildWindow *wbw = wb.opener()->openDocument(b, ItemKind::PythonSource, 0, false);
    // The bookmark number is part of the command code and the line is its argument.
    sendChildCommand(wb.w.get(), ccSetBookmark0 + 3, 40, wbw);
    ASSERT_NE(findChildByFileName(a), nullptr) << "the file that held the bookmark is opened";
    // The old place is cleared in a.py, which had to be opened for it, and the new one is recorded
    // for the sender.
    EXPECT_EQ(cleared, (std::vector<std::pair<QString, int>>{{a, 3}}));
    EXPECT_EQ(recorded, (std::vector<std::pair<QString, int>>{{b, 3040}}));
    // Opening a.py must not leave it in front; the user goes on in the window where the bookmark
    // was set.
    EXPECT_EQ(wb.w->activeChild(), wbw);

    // A kind without a bookmark list records nothing.
    ChildWindow *text = wb.opener()->openDocument(makeFile(QStringLiteral("t.txt")), ItemKind::AsciiEditor, 0, false);
    sendChildCommand(wb.w.get(), ccSetBookmark0 + 1, 5, text);
    // The count is still the one from the Python file.
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(DispatchTest, AcquisitionLinkOpensTheAcquisitionWindowFirst)
{
    // The arguments are replaced by a program name alone, so that those of the test run play no
    // part; they are emptied again at the end.
    setCommandLineArguments({QStringLiteral("zarara")});
    registerRecording(ItemKind::DataAcquisition, ctAcquisition);
    const QString script = makeFile(QStringLiteral("m/measure.py"));
    // The settings file has the script's base name and lies beside it, which is how the
    // acquisition window comes to open it.
    makeFile(QStringLiteral("m/measure.adc"));
    Workbench wb(iniPath());
    ChildWindow *editor = wb.opener()->openDocument(script, ItemKind::PythonMain, 0, false);
    sendChildCommand(wb.w.get(), ccAcquisitionLink, 0, editor);
    // The editor's request had to create this window, since the test never opens one itself.
    auto *acq = static_cast<RecordingChild *>(wb.opener()->acquisitionForm.data());
    ASSERT_NE(acq, nullptr);
    EXPECT_EQ(acq->fileName, path(QStringLiteral("m/measure.adc")));
    // The window shows the .adc file but is also told which script asked, and then gets the link
    // command itself.
    EXPECT_EQ(acq->requestFile, script);
    EXPECT_TRUE(acq->got(ccAcquisitionLink));
    setCommandLineArguments({});
}

} // namespace
