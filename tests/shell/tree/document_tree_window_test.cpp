// The document tree window, offscreen: key rules, clicks and hints, the node
// clipboard, deleting, the tree-content file, and loading and saving the tree
// file through the window.
#include <gtest/gtest.h>

#include "shell/child/child_factory.h"

#include <QDir>
#include <functional>
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/tree_preloads.h"
#include "shell/data/file_assoc_table.h"
#include "shell/data/item_kinds.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Drives a real DocumentTreeWindow with synthesized keys, clicks, drops and menu actions and
// checks what comes out: the commands sent to a recording receiver, the shape of the tree, the
// hint and path texts, and the bytes of the saved file. Each test starts with an empty association
// table, dialogs in test mode, settings in a temporary folder and a window that is shown but has
// no tree yet. Many then build a six-node tree whose absolute indexes appear in the expected
// commands. Recorded commands pile up until a test clears them, so clearing has to come right
// before the action under test.
class TreeWindowRecorder : public QObject, public ChildCommandReceiver
{
public:
    std::vector<ChildMessage> got;
    void childCommand(const ChildMessage &m) override { got.push_back(m); }
    // Reduces each message to its code and argument so that a whole sequence can be compared with
    // one ==. Order and repeats are kept, so an extra or swapped command fails the comparison; the
    // sender is left out and has to be checked through got.
    std::vector<std::pair<int, int>> codes() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto &m : got)
            out.emplace_back(m.code, m.arg);
        return out;
    }
};

// Gives each test its own window, folder and recorder, since googletest makes a new fixture object
// per test. The association table is the one thing shared with the rest of the program, so it is
// saved and put back around each test.
class TreeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // Captions below assume an empty association table; other tests of
        // this program may have filled the shared one.
        savedAssoc = fileAssocTable();
        fileAssocTable().clear();
        ASSERT_TRUE(dir.isValid());
        // The tree file's name follows from this one: settings.ini gives settings_tree.bin in the
        // same folder, which is the name the tests on damaged files search for. It has to be set
        // before loadTree() or saveTree() is called.
        w.setSettingsFileName(dir.filePath("settings.ini"));
        w.setProgramFilePath(dir.filePath("zorvo"));
        w.setCommandReceiver(&rec);
        // The tree's bounds are stored in the tree file, so a known size matters to the tests that
        // compare file bytes or expect no rewrite.
        w.resize(300, 500);
        w.show();
    }
    void TearDown() override
    {
        DialogService::resetTestHooks();
        // Runs after a failed ASSERT in the test body too, so tests that follow in the same
        // process get the table back as it was.
        fileAssocTable() = savedAssoc;
    }

    // root "Brasswick" > A (a1 > a11, a2), B; all with records.
    void buildSmallTree()
    {
        w.loadTree();  // missing file: the default tree
        TreeItemModel *m = w.tree()->treeModel();
        TreeData &t = m->tree();
        TreeNode *root = t.root();
        // Takes away child 0 until none is left, whatever loadTree() brought in. The method
        // therefore also works when a tree file already exists, as in the loop over all kinds of
        // edit; only the root stays.
        while (root->childCount())
            m->removeNode(root->child(0));
        // Position -1 puts the new node last under its parent, and ensureData() gives it a record
        // of its own. After the five calls the absolute indexes are 0 root, 1 A, 2 a1, 3 a11, 4 a2
        // and 5 B. The italic style and navy colour are what the tree-content test later expects
        // as True in the third flag and as (0,0,128).
        auto add = [&](TreeNode *parent, const QString &caption, int fk1) {
            TreeNode *n = m->insertNode(parent, -1, caption);
            n->imageIndex = n->selectedIndex = fk1;
            TreeItemRecord &r = n->ensureData();
            r.TG = dir.filePath(caption + ".txt");
            r.FK1 = fk1;
            r.FS = fsItalic;
            r.FC = clNavy;
            return n;
        };
        A = add(root, "A", 2);
        a1 = add(A, "a1", 3);
        a11 = add(a1, "a11", 4);
        a2 = add(A, "a2", 27);
        B = add(root, "B", 29);
        // Drops whatever was sent while the tree was loaded and built, so a test sees only the
        // commands it causes itself.
        rec.got.clear();
    }

    // Writes the tree as one line per node, indented by two spaces for each level, in the order of
    // nodes(). A line's position is thus the node's absolute index, which is why tests can look at
    // mid(5) to see B and what follows it.
    QStringList outline() const
    {
        QStringList out;
        for (TreeNode *n : w.treeData().nodes())
            out << QString(n->level() * 2, ' ') + n->caption;
        return out;
    }

    // Members are destroyed in reverse order, so the window goes first, while the recorder it
    // sends commands to and the folder of its files still exist. Keep w after dir and rec.
    FileAssocTable savedAssoc;
    QTemporaryDir dir;
    TreeWindowRecorder rec;
    DocumentTreeWindow w;
    TreeNode *A = nullptr, *a1 = nullptr, *a11 = nullptr, *a2 = nullptr, *B = nullptr;
};

} // namespace

TEST_F(TreeWindowTest, EnterKeysSendTheCommandsOfTheKindTable)
{
    buildSmallTree();
    struct Case {
        int fk1, fk2;
        Qt::KeyboardModifiers mods;
        int code;  // 0: nothing is sent
    };
    // Shift+Enter goes by FK2. With FK1 = 2 throughout, FK2 = 4 sends ccTreeOpenAlternative and 7
    // sends ccTreeShellOpen, while 0 and 6 send nothing; it does not fall back to FK1, although
    // plain Enter would open that item.
    const Case cases[] = {
        {2, 0, Qt::NoModifier, ccTreeOpen},
        {0, 0, Qt::NoModifier, 0},
        {5, 0, Qt::NoModifier, 0},                  // an executable starts only with Ctrl+Enter
        {5, 0, Qt::ControlModifier, ccTreeShellOpen},
        {7, 0, Qt::NoModifier, ccTreeShellOpen},
        {2, 3, Qt::ControlModifier, 0},
        {2, 6, Qt::ControlModifier | Qt::ShiftModifier, ccTreeShellOpen},  // Ctrl wins over Shift
        {2, 4, Qt::ShiftModifier, ccTreeOpenAlternative},
        {2, 6, Qt::ShiftModifier, 0},
        {2, 0, Qt::ShiftModifier, 0},
        {2, 7, Qt::ShiftModifier, ccTreeShellOpen},
    };
    for (const Case &c : cases) {
        TreeItemRecord &r = w.NodeData(a11);
        r.FK1 = c.fk1;
        r.FK2 = c.fk2;
        w.tree()->selectNode(a11);
        // Cleared after the selection, so that the size check counts only what the key press sent.
        // The check for exactly one message is an ASSERT because got[0] is read right after it.
        rec.got.clear();
        QTest::keyClick(w.tree(), Qt::Key_Return, c.mods);
        if (c.code == 0) {
            EXPECT_TRUE(rec.got.empty()) << c.fk1 << "/" << c.fk2;
        } else {
            ASSERT_EQ(rec.got.size(), 1u) << c.fk1 << "/" << c.fk2;
            EXPECT_EQ(rec.got[0].code, c.code);
            EXPECT_EQ(rec.got[0].arg, 3);  // absolute index of a11
            EXPECT_EQ(rec.got[0].sender, &w);
        }
    }

    // Enter on the root shows the Main Node (no index); Space asks for the viewer.
    w.tree()->selectNode(w.treeData().root());
    rec.got.clear();
    // Key_Enter is the keypad's key and Key_Return, used above, the main one; the tree has to
    // react to both.
    QTest::keyClick(w.tree(), Qt::Key_Enter);
    QTest::keyClick(w.tree(), Qt::Key_Space);
    EXPECT_EQ(rec.codes(), (std::vector<std::pair<int, int>>{{ccShowMainNode, 0}, {ccTreeView, 0}}));
}

TEST_F(TreeWindowTest, ClickShowsTheHintAndClearsUnknownKinds)
{
    buildSmallTree();
    bool viewer = false;
    // The probe reads the local variable by reference, so setting viewer to true later changes its
    // answer without installing it again. With a viewer open, a click sends ccTreeView after
    // ccTreeShowTab.
    w.setGeneralViewerProbe([&] { return viewer; });
    TreeItemRecord &r = w.NodeData(a2);
    r.FK1 = 27;
    r.RO1 = true;
    // 90 stands for no known kind. The click resets it to 0 in the record itself, which r refers
    // to, and the hint then has no line for a second application.
    r.FK2 = 90;
    w.selectByIndex(4);
    EXPECT_EQ(r.FK2, 0);
    EXPECT_EQ(w.hintText(), "a2\nTarget = " + r.TG + "\nApplication 1 = Python CodeEditor (ReadOnly)");
    EXPECT_EQ(rec.codes(), (std::vector<std::pair<int, int>>{{ccTreeShowTab, 4}}));

    viewer = true;
    rec.got.clear();
    r.FK1 = 5;
    r.EP = "-x";
    r.DD = "/tmp";
    // Parameters, folder and window style each add a line to the hint only when they are set: the
    // exact text expected above, with all three unset, ends at the application. A WS of 1 reads
    // "maximized".
    r.WS = 1;
    w.selectByIndex(4);
    EXPECT_EQ(rec.codes(), (std::vector<std::pair<int, int>>{{ccTreeShowTab, 4}, {ccTreeView, 4}}));
    EXPECT_TRUE(w.hintText().endsWith("\nExePars = -x\nDefDir = /tmp\nWinStyle = maximized"));
    EXPECT_EQ(w.fullPathLabel()->toolTip(), r.TG);

    w.selectByIndex(0);
    EXPECT_EQ(w.hintText(), "MainNode, show Program shortcuts");
    rec.got.clear();
    w.selectByIndex(99);  // ignored
    EXPECT_TRUE(rec.got.empty());
}

TEST_F(TreeWindowTest, CopiedSubtreePastesWithItsShapeAndRecords)
{
    buildSmallTree();
    w.tree()->selectNode(A);
    w.copySelection();
    w.setTargetNode(B, true);
    w.pasteAtTarget();
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a1", "      a11", "    a2", "  B", "    A", "      a1",
                                      "        a11", "      a2"}));
    // B stands at index 5, so the originals at 1 to 4 have their copies at 6 to 9. The records
    // must be equal in content yet separate objects; with a shared record, editing the copy would
    // change the original as well.
    const QVector<TreeNode *> nodes = w.treeData().nodes();
    for (int i = 0; i < 4; ++i) {
        const TreeNode *orig = nodes[1 + i];
        const TreeNode *copy = nodes[6 + i];
        EXPECT_EQ(*copy->data(), *orig->data()) << orig->caption.toStdString();
        EXPECT_NE(copy->data(), orig->data());
        EXPECT_EQ(copy->imageIndex, orig->imageIndex);
    }
    EXPECT_TRUE(w.buffer().nodes.isEmpty());

    // Pasting again does nothing: the buffer was emptied.
    w.pasteAtTarget();
    EXPECT_EQ(w.treeData().count(), 10);

    // Without the child flag, a node that is not top-level gets the paste
    // before it.
    w.tree()->selectNode(a2);
    w.copySelection();
    w.setTargetNode(a1, false);
    w.pasteAtTarget();
    EXPECT_EQ(outline().mid(0, 6), (QStringList{"Brasswick", "  A", "    a2", "    a1", "      a11", "    a2"}));
}

TEST_F(TreeWindowTest, CutAndPasteMovesButNeverIntoItsOwnSubtree)
{
    buildSmallTree();
    const QStringList before = outline();
    w.tree()->selectNode(A);
    w.cutSelection();
    // a11 lies below A, so moving A under it would cut the whole branch off from the root. The
    // paste has to be refused with a message, and the outline shows that a refused move leaves
    // each node where it was.
    w.setTargetNode(a11, true);
    w.pasteAtTarget();
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(DialogService::messages().join('\n').contains("own subtree"));

    // Before a node inside its own subtree: refused as well.
    w.tree()->selectNode(A);
    w.cutSelection();
    w.setTargetNode(a2, false);
    w.pasteAtTarget();
    EXPECT_EQ(outline(), before);

    // A real move takes the records along.
    const TreeItemRecord recordOfA1 = w.NodeData(a1);
    w.tree()->selectNode(a1);
    w.cutSelection();
    w.setTargetNode(B, true);
    w.pasteAtTarget();
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a2", "  B", "    a1", "      a11"}));
    EXPECT_EQ(w.NodeData(a1), recordOfA1);

    // A node selected together with its descendant moves once, with it.
    w.tree()->selectionModel()->clearSelection();
    w.tree()->selectionModel()->select(w.tree()->treeModel()->indexOf(B), QItemSelectionModel::Select);
    w.tree()->selectionModel()->select(w.tree()->treeModel()->indexOf(a11), QItemSelectionModel::Select);
    w.cutSelection();
    // The buffer lists both nodes, and the overlap is settled when pasting. If a11 were moved on
    // its own as well, it would end up beside B under a2 instead of staying below a1.
    EXPECT_EQ(w.buffer().nodes.size(), 2);
    w.setTargetNode(a2, true);
    w.pasteAtTarget();
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a2", "      B", "        a1", "          a11"}));
}

TEST_F(TreeWindowTest, DeleteAsksAndRemovesSubtreesOnce)
{
    buildSmallTree();
    w.tree()->selectionModel()->clearSelection();
    w.tree()->selectionModel()->select(w.tree()->treeModel()->indexOf(a1), QItemSelectionModel::Select);
    w.tree()->selectionModel()->select(w.tree()->treeModel()->indexOf(a11), QItemSelectionModel::Select);
    // Making a1 the current item can replace the selection with that one row, so a11 is added once
    // more in the next line. The test needs both a node and its descendant selected.
    w.tree()->setCurrentIndex(w.tree()->treeModel()->indexOf(a1));
    w.tree()->selectionModel()->select(w.tree()->treeModel()->indexOf(a11), QItemSelectionModel::Select);

    DialogService::queueAnswer(mrNo);
    w.deleteSelected();
    EXPECT_EQ(w.treeData().count(), 6);
    // The selection outlives the No, so this call acts on the same two nodes. a11 goes with the
    // subtree of a1; removing it once more as a selected node of its own would touch a node that
    // is already gone. Of six nodes, four remain.
    DialogService::queueAnswer(mrYes);
    w.deleteSelected();
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a2", "  B"}));
    EXPECT_EQ(DialogService::shown().back().text,
              "Delete all selected items from the list,\rand ALL IT'S CHILDREN !!\rAre you sure ?");

    // The question of the file variant lists the files; No keeps everything.
    ASSERT_TRUE(writeAll(w.NodeData(B).TG, "keep me"));
    w.tree()->selectNode(B);
    DialogService::queueAnswer(mrNo);
    w.deleteSelectedWithFiles();
    EXPECT_TRUE(DialogService::shown().back().text.contains(w.NodeData(B).TG));
    EXPECT_TRUE(QFile::exists(w.NodeData(B).TG));
    EXPECT_EQ(w.treeData().count(), 4);

    // "Drops" cannot be deleted.
    B->caption = "Drops";
    // B is still selected from the step above, and changing its caption was enough to protect it:
    // the rule goes by the caption, not by the node. The messages are cleared so that the
    // comparison sees the refusal alone.
    DialogService::clearMessages();
    w.deleteSelected();
    EXPECT_EQ(DialogService::messages(), QStringList{"Drops node can not be deleted"});
    EXPECT_EQ(w.treeData().count(), 4);
}

TEST_F(TreeWindowTest, TreeContentFileHasTheExactLines)
{
    // Tries the text format on a bare tree first, without a window. The three flags after the file
    // name are expanded, bold and italic, so a leaf with only fsBold gives False,True,False; its
    // unset text colour comes out as (0,0,0).
    TreeData t;
    TreeNode *leaf = t.addChild(nullptr, "a");
    leaf->ensureData().TG = "C:\\a.jal";
    leaf->data()->FS = fsBold;
    EXPECT_EQ(doctree::treeContentText(*leaf),
              "[ [\"a\",{\"Filename\":r\"C:\\a.jal\"},False,True,False,(0,0,0),(-1,-1,-1)],[\r\n]],\r\n");

    buildSmallTree();
    w.NodeData(A).NE = true;
    // Colours are stored with red in the lowest byte. 0x332211 is therefore red 0x11, green 0x22
    // and blue 0x33, which the file has to show as (17,34,51).
    w.NodeData(a1).FC = 0x332211;
    w.NodeData(a1).FS = fsBold | fsItalic;
    w.tree()->selectNode(A);
    w.setTargetNode(A, false);
    w.printTreeFromHere();
    const QString file = dir.filePath("Tree_Content.txt");
    const QString T = dir.path() + "/";
    // A node's closing "]]," comes after the lines of its children. That is why two closings
    // follow a11, its own and that of a1, before a2 begins, and why the last one belongs to A.
    // Lines end with CRLF.
    const QString expected =
        "[ [\"A\",{\"Filename\":r\"" + T + "A.txt\"},True,False,True,(0,0,128),(-1,-1,-1)],[\r\n"
        "[ [\"a1\",{\"Filename\":r\"" + T + "a1.txt\"},False,True,True,(17,34,51),(-1,-1,-1)],[\r\n"
        "[ [\"a11\",{\"Filename\":r\"" + T + "a11.txt\"},False,False,True,(0,0,128),(-1,-1,-1)],[\r\n"
        "]],\r\n"
        "]],\r\n"
        "[ [\"a2\",{\"Filename\":r\"" + T + "a2.txt\"},False,False,True,(0,0,128),(-1,-1,-1)],[\r\n"
        "]],\r\n"
        "]],\r\n";
    EXPECT_EQ(QString::fromUtf8(readAll(file)), expected);
    // An item for the new file stands before the target node, once (its
    // caption from the association table, which knows no "txt" here).
    EXPECT_EQ(outline().mid(0, 3), (QStringList{"Brasswick", "  Tree_Content.txt", "  A"}));
    w.printTreeFromHere();
    EXPECT_EQ(outline().mid(0, 3), (QStringList{"Brasswick", "  Tree_Content.txt", "  A"}));
}

TEST_F(TreeWindowTest, NextAudioItemWrapsAround)
{
    buildSmallTree();
    ASSERT_TRUE(writeAll(dir.filePath("one.mp3"), "x"));
    ASSERT_TRUE(writeAll(dir.filePath("two.MP3"), "x"));
    w.NodeData(a1).TG = dir.filePath("one.mp3");
    w.NodeData(a11).TG = dir.filePath("missing.mp3");
    w.NodeData(a2).TG = dir.filePath("two.MP3");
    // The search starts after a1 at index 2. a11 at 3 is skipped because its file does not exist,
    // and a2 at 4 is found although its extension is in capitals. From 4 it passes B, which is no
    // audio file, wraps round and comes back to 2.
    int index = 2;
    QString target;
    ASSERT_TRUE(w.nextPlayableItem(index, target));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(target, dir.filePath("two.MP3"));
    ASSERT_TRUE(w.nextPlayableItem(index, target));
    EXPECT_EQ(index, 2);
    QFile::remove(dir.filePath("two.MP3"));
    ASSERT_TRUE(w.nextPlayableItem(index, target));  // finds the starting node itself
    EXPECT_EQ(index, 2);
    // With no playable file left, the search has to stop after one round instead of circling on.
    // It reports false and empties the target, so a caller cannot go on with the last file.
    QFile::remove(dir.filePath("one.mp3"));
    EXPECT_FALSE(w.nextPlayableItem(index, target));
    EXPECT_TRUE(target.isEmpty());
}

TEST_F(TreeWindowTest, MissingFileGivesTheDefaultTree)
{
    w.loadTree();
    EXPECT_TRUE(w.isLoaded());
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  My First Text Document"}));
    EXPECT_EQ(w.nodeDataByIndex(0)->TG, "Main Node");
    EXPECT_EQ(w.nodeDataByIndex(0)->FK1, 11);
    // The user's first document lives in the per-user data folder, never
    // beside the program.
    EXPECT_EQ(w.nodeDataByIndex(1)->TG, userDataDir() + "zorvo.txt");
    EXPECT_EQ(w.nodeDataByIndex(1)->FK1, 2);
    EXPECT_EQ(w.tree()->selectedNode(), w.treeData().nodeAt(1));
}

TEST_F(TreeWindowTest, NothingIsSavedBeforeTheTreeWasLoaded)
{
    // Before loadTree() the window holds no tree worth keeping. Writing it out would put an empty
    // tree in the place of the one the user has stored, so the call must not even create the file.
    w.saveTree();
    EXPECT_FALSE(QFile::exists(w.treeFileName()));
}

TEST_F(TreeWindowTest, GoldenFileSavesBackWithOnlyBoundsAndExpansionRefreshed)
{
    const QByteArray golden = readAll(fixture("tree/golden_tree.bin"));
    ASSERT_TRUE(writeAll(w.treeFileName(), golden));
    w.loadTree();
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.treeData().count(), 3);
    w.saveTree();
    const QByteArray saved = readAll(w.treeFileName());

    // Expected: the golden file with the bounds and expanded states that the
    // window had when it saved.
    TreeData savedTree, expectTree;
    TreeControlState savedState, expectState;
    readTreeStream(saved, savedTree, savedState);
    readTreeStream(golden, expectTree, expectState);
    // The golden file is parsed, given the saved bounds and expanded states, and written out
    // again. The byte comparison then fails on any other value that the window lost or altered
    // between loading and saving.
    expectState.left = savedState.left;
    expectState.top = savedState.top;
    expectState.width = savedState.width;
    expectState.height = savedState.height;
    ASSERT_EQ(savedTree.count(), expectTree.count());
    for (int i = 0; i < expectTree.count(); ++i)
        expectTree.nodeAt(i)->data()->NE = savedTree.nodeAt(i)->data()->NE;
    EXPECT_EQ(saved, writeTreeStream(expectTree, expectState));
    EXPECT_TRUE(savedTree.nodeAt(0)->data()->NE);  // the root is shown expanded
}

TEST_F(TreeWindowTest, TruncatedFileIsReportedAndKept)
{
    const QByteArray golden = readAll(fixture("tree/golden_tree.bin"));
    const QByteArray cut = golden.left(700);
    ASSERT_TRUE(writeAll(w.treeFileName(), cut));
    w.loadTree();
    ASSERT_EQ(DialogService::messages().size(), 1);
    const QString msg = DialogService::messages().first();
    EXPECT_TRUE(msg.startsWith("The tree file could not be read:")) << msg.toStdString();

    QDir d(dir.path());
    // The copy is looked up by pattern because the test does not know the end of its name. It must
    // hold the same bytes as the damaged file, and the message must name it so that the user can
    // find it.
    const QStringList aside = d.entryList({"settings_tree.bin.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(d.filePath(aside.first())), cut);
    EXPECT_TRUE(msg.contains(aside.first()));

    // The new tree is saved under the old name; the damaged copy stays.
    w.saveTree();
    EXPECT_TRUE(QFile::exists(w.treeFileName()));
    EXPECT_EQ(readAll(d.filePath(aside.first())), cut);
}

// The program reads its tree files in the background while it starts; the
// window then takes that result. It must be what reading on the spot gives,
// and a damaged file must still be put aside and reported.
TEST_F(TreeWindowTest, ATreeReadInTheBackgroundLoadsAsIfReadOnTheSpot)
{
    const QByteArray golden = readAll(fixture("tree/golden_tree.bin"));
    const QByteArray cut = golden.left(700);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // Both rounds share one folder. Removing the tree file and any copy put aside makes sure
        // that the single damaged copy counted below comes from this round.
        for (const QString &f : QDir(dir.path()).entryList({"settings_tree.bin*"}))
            QFile::remove(dir.filePath(f));
        ASSERT_TRUE(writeAll(w.treeFileName(), damaged ? cut : golden));

        // loadTree() follows at once, so it has to give the right result even when the background
        // reading has not finished yet.
        TreePreloads::start(w.treeFileName());
        w.loadTree();
        ASSERT_TRUE(w.isLoaded());
        // Written out as a stream, the tree and the control state become one byte string with all
        // that the file stores. That lets the two ways of loading be compared in a single step.
        const QByteArray preloaded = writeTreeStream(w.treeData(), w.tree()->controlState());
        const QStringList preloadMessages = DialogService::messages();
        const QStringList aside = QDir(dir.path()).entryList({"settings_tree.bin.damaged-*"});

        if (!damaged) {
            EXPECT_TRUE(preloadMessages.isEmpty());
            EXPECT_EQ(w.treeData().count(), 3);
            // The first load used up the background result, so this one has to read the file
            // itself. The stream must match the earlier one byte for byte.
            w.loadTree();  // read on the spot this time
            EXPECT_EQ(writeTreeStream(w.treeData(), w.tree()->controlState()), preloaded);
            EXPECT_TRUE(TreePreloads::take(w.treeFileName()) == nullptr);  // taken once
        } else {
            ASSERT_EQ(preloadMessages.size(), 1);
            EXPECT_TRUE(preloadMessages.first().startsWith("The tree file could not be read:"));
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readAll(dir.filePath(aside.first())), cut);
            EXPECT_TRUE(preloadMessages.first().contains(aside.first()));
            EXPECT_EQ(outline(), (QStringList{"Brasswick", "  My First Text Document"}));
        }
    }
}

TEST_F(TreeWindowTest, LoadingAppliesThePathChangesFile)
{
    TreeData t;
    TreeNode *root = t.addChild(nullptr, "Other");
    root->ensureData().TG = "Main Node";
    t.addChild(root, "doc")->ensureData().TG = "C:\\Work\\doc.jal";
    ASSERT_TRUE(saveTreeFile(w.treeFileName(), t, TreeControlState::documentTree()));
    ASSERT_TRUE(writeAll(dir.filePath("zorvo.path_changes"), "[path_old]\np1=c:\\work\\\n[path_new]\np1=/home/me/work/\n"));
    w.loadTree();
    EXPECT_EQ(w.treeData().nodeAt(0)->caption, "Brasswick");  // the root caption comes back
    EXPECT_EQ(w.nodeDataByIndex(1)->TG, "/home/me/work/doc.jal");
}

TEST_F(TreeWindowTest, CreateAndInsertNewAddsTheChosenFile)
{
    buildSmallTree();
    QString askedFolder, askedExt;
    // Takes the place of the save dialog and notes what it was asked with. Folder and extension
    // come from the target node: a1 points to a1.txt in the temporary folder, which gives that
    // folder with a final slash and "txt" without a dot.
    w.setSaveFileChooser([&](const QString &, const QString &folder, const QString &ext, const QString &) {
        askedFolder = folder;
        askedExt = ext;
        return dir.filePath("fresh.txt");
    });
    w.setTargetNode(a1, false);
    w.createAndInsertNew();
    EXPECT_EQ(askedFolder, dir.path() + "/");
    EXPECT_EQ(askedExt, "txt");
    EXPECT_FALSE(QFile::exists(dir.filePath("fresh.txt")));  // no file is written
    EXPECT_EQ(outline().mid(0, 4), (QStringList{"Brasswick", "  A", "    fresh.txt", "    a1"}));
    EXPECT_EQ(w.tree()->selectedNode()->data()->TG, dir.filePath("fresh.txt"));
}

TEST_F(TreeWindowTest, DroppedFilesAndLinksBecomeNodes)
{
    buildSmallTree();
    const QString page = dir.filePath("page.html");
    const QString plainPage = dir.filePath("plain.htm");
    const QString shortcut = dir.filePath("Shortcut to notes.lnk");
    const QString archive = dir.filePath("backup.tar.gz");
    const QString link = dir.filePath("site.url");
    const QString tool = dir.filePath("tool.exe");
    ASSERT_TRUE(writeAll(page, "<html><head><title>  My Page </title></head></html>"));
    ASSERT_TRUE(writeAll(plainPage, "<html>no title</html>"));
    ASSERT_TRUE(writeAll(link, "[InternetShortcut]\nURL=https://example.org/x\n"));
    // Each caption is derived in its own way. The page takes its trimmed title, and plain.htm
    // without a title takes its file name. "Shortcut to " is dropped from the link's name, and
    // backup.tar.gz loses both extensions. The shortcut, the archive and the tool do not exist on
    // disk, so a drop must not depend on that.
    w.dropFiles({page, plainPage, shortcut, archive, link, tool}, B, false);
    // B is not top-level and the drop was not on its icon: before B, in order.
    EXPECT_EQ(outline().mid(5, 7),
              (QStringList{"  My Page", "  plain", "  notes", "  backup", "  site", "  tool", "  B"}));
    // The six new nodes fill indexes 5 to 10 in the order of the dropped list. The link at 9 takes
    // the address inside the .url file as its target, not the file, and the program at 10 gets its
    // own folder as working folder.
    const QVector<TreeNode *> n = w.treeData().nodes();
    EXPECT_EQ(n[5]->data()->TG, page);
    EXPECT_EQ(n[9]->data()->TG, "https://example.org/x");
    EXPECT_EQ(n[9]->data()->defaultKind(), ItemKind::Url);
    EXPECT_EQ(n[10]->data()->DD, dir.path() + "/");

    // Links: on the root they become its last children.
    w.dropLink("https://example.org/", "Example", nullptr, false);
    w.dropLink("mailto:me@example.org", "write me@example.org", nullptr, false);
    w.dropLink("", "nothing", nullptr, false);
    // A link with an empty address adds nothing, so the four calls give three nodes. This one
    // becomes a plain path with %20 decoded, /home/u/a b.txt, and its file name replaces the given
    // caption "local".
    w.dropLink("file:///home/u/a%20b.txt", "local", nullptr, false);
    const QStringList o = outline();
    // Filling from the target keeps a given caption only for internet
    // addresses; the mail address gets its own text as caption.
    EXPECT_EQ(o.mid(o.size() - 3), (QStringList{"  Example", "  write me@example.org", "  a b.txt"}));
    TreeNode *ex = w.treeData().nodeAt(w.treeData().count() - 3);
    EXPECT_EQ(ex->data()->TG, "https://example.org/");
    EXPECT_EQ(ex->imageIndex, 13);
    EXPECT_EQ(ex->data()->FK1, 14);
    EXPECT_EQ(w.treeData().nodeAt(w.treeData().count() - 2)->data()->TG, "write me@example.org");
    EXPECT_EQ(w.treeData().nodeAt(w.treeData().count() - 1)->data()->TG, "/home/u/a b.txt");
}

TEST_F(TreeWindowTest, PasteInNewDocPutsTheClipboardBeforeTheOldLines)
{
    buildSmallTree();
    const QString file = dir.filePath("notes.txt");
    ASSERT_TRUE(writeAll(file, "old 1\r\nold 2\r\n"));
    QGuiApplication::clipboard()->setText("new 1\nnew 2");
    if (QGuiApplication::clipboard()->text() != "new 1\nnew 2")
        GTEST_SKIP() << "no clipboard on this platform";
    w.setSaveFileChooser([&](const QString &, const QString &, const QString &, const QString &) { return file; });
    w.setTargetNode(B, true);
    DialogService::queueAnswer(mrNo);
    w.pasteInNewDoc();
    EXPECT_EQ(readAll(file), "old 1\r\nold 2\r\n");
    EXPECT_TRUE(DialogService::shown().back().text.startsWith("File already exists !!"));
    DialogService::queueAnswer(mrYes);
    w.pasteInNewDoc();
    // The single \n of the clipboard comes out as \r\n, as in the rest of the file, and "new 2"
    // gets a line end of its own so that it does not run into "old 1".
    EXPECT_EQ(readAll(file), "new 1\r\nnew 2\r\nold 1\r\nold 2\r\n");
    // One child after two calls: the call answered with No added no item and left the file alone.
    EXPECT_EQ(B->childCount(), 1);
    EXPECT_EQ(B->child(0)->data()->TG, file);
}

TEST_F(TreeWindowTest, PasteInNewDocKeepsTheOldFilesBytesOrWritesNothing)
{
    // The clipboard goes before a file kept in Windows-1252 or UTF-16 with
    // CRLF and no final line end: the old bytes follow unchanged, in the
    // file's encoding. A character the file's encoding cannot hold, or a file
    // that could not be written back the same, leaves the file as it was.
    buildSmallTree();
    QGuiApplication::clipboard()->setText("new");
    if (QGuiApplication::clipboard()->text() != "new")
        GTEST_SKIP() << "no clipboard on this platform";
    const QString sigma = QString(QChar(0x03A3));
    const QByteArray utf16Cut = readAll(testsupport::fixture("text/encodings/page_utf16le_cut.html"));
    const struct {
        const char *fixture;
        QString clipboard;
        QByteArray before; // put before the old bytes; null: nothing written
    } cases[] = {
        {"notes_cp1252.txt", "new \u00e9", "new \xE9\r\n"},
        {"notes_utf16le.txt", "new " + sigma, QByteArray("\xFF\xFEn\0e\0w\0 \0\xA3\x03\r\0\n\0", 16)},
        {"notes_cp1252.txt", "new " + sigma, {}},
        {"page_utf16le_cut.html", "new", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray old = readAll(testsupport::fixture(QStringLiteral("text/encodings/") + c.fixture));
        ASSERT_FALSE(old.isEmpty());
        const QString file = dir.filePath(c.fixture);
        ASSERT_TRUE(writeAll(file, old));
        QGuiApplication::clipboard()->setText(c.clipboard);
        w.setSaveFileChooser([&](const QString &, const QString &, const QString &, const QString &) { return file; });
        w.setTargetNode(B, true);
        DialogService::queueAnswer(mrYes);
        w.pasteInNewDoc();
        if (c.before.isNull()) {
            EXPECT_EQ(readAll(file), old);
            EXPECT_TRUE(DialogService::shown().back().text.startsWith("The file could not be written:\n" + file))
                << DialogService::shown().back().text.toStdString();
            continue;
        }
        // The byte order mark may stand only at the very start. The expected new text already
        // begins with it, so the old file's two mark bytes are left out before the rest is
        // appended unchanged.
        const bool utf16 = old.startsWith("\xFF\xFE");
        EXPECT_EQ(readAll(file), c.before + (utf16 ? old.mid(2) : old));
    }
}

TEST_F(TreeWindowTest, NodeMenuItemsAndTheirCommands)
{
    buildSmallTree();
    QStringList items;
    for (QAction *a : w.popupMenu()->actions())
        items << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Create && Insert New", "Open in Extern Program", "Open in HEX editor",
                                  "Edit Parameters", "Start MP3 PlayList here", "Search in List ...", "-",
                                  "Open Explorer here ...", "Fast WebSite", "Generate WebSite", "Print Tree from here",
                                  "AutoScan", "Generate HTML doc (JAL only)", "-", "Copy", "Paste", "Paste in New Doc",
                                  "Cut", "Delete", "Delete (File inclusive)"}));
    // Finds an action by its exact text, so a double ampersand, which a menu shows as one, counts
    // as two characters here. An unknown text gives null.
    auto action = [&](const QString &text) {
        for (QAction *a : w.popupMenu()->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };

    // Items handed to other windows are off while nothing listens for them.
    w.tree()->selectNode(a1);
    // The items are switched on and off when the menu is about to show. Emitting the signal runs
    // that step without opening the menu, which would wait for a user. It has to be repeated after
    // a change of selection, probe or factory before a state is checked.
    emit w.popupMenu()->aboutToShow();
    for (const char *text : {"Edit Parameters", "Search in List ...", "Fast WebSite", "Generate WebSite"})
        EXPECT_FALSE(action(text)->isEnabled()) << text;
    TreeNode *edited = nullptr;
    // Having a listener is what makes "Edit Parameters" available. It was off before this
    // connection, and from here on it is expected to be on for a1 and a2, though not for the root.
    QObject::connect(&w, &DocumentTreeWindow::editParametersRequested, [&](TreeNode *n) { edited = n; });

    // Enabling follows the selected node.
    w.NodeData(a1).TG = dir.filePath("song.MP3");
    w.NodeData(a2).TG = dir.filePath("blink.jal");
    struct Case {
        TreeNode *node;
        bool edit, play, doc;
    };
    // Without a music player or a window for HTML documents, their items stay off.
    for (TreeNode *n : {a1, a2}) {
        w.tree()->selectNode(n);
        emit w.popupMenu()->aboutToShow();
        EXPECT_FALSE(action("Start MP3 PlayList here")->isEnabled());
        EXPECT_FALSE(action("Generate HTML doc (JAL only)")->isEnabled());
    }
    w.setMusicPlayerProbe([] { return true; });
    // The factory only returns null, so no window can come from it. Being registered is enough to
    // switch on the item for JAL documentation, which a2 gets for its .jal target and a1 with its
    // .MP3 does not.
    ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [](QWidget *) -> ChildWindow * { return nullptr; });
    for (const Case &c : {Case{w.treeData().root(), false, false, false}, Case{a1, true, true, false},
                          Case{a2, true, false, true}}) {
        w.tree()->selectNode(c.node);
        emit w.popupMenu()->aboutToShow();
        EXPECT_EQ(action("Edit Parameters")->isEnabled(), c.edit) << c.node->caption.toStdString();
        EXPECT_EQ(action("Start MP3 PlayList here")->isEnabled(), c.play);
        EXPECT_EQ(action("Generate HTML doc (JAL only)")->isEnabled(), c.doc);
        EXPECT_FALSE(action("AutoScan")->isEnabled());
    }

    // No hex editor window yet: its item is off until one can be made.
    w.tree()->selectNode(a1);
    emit w.popupMenu()->aboutToShow();
    EXPECT_FALSE(action("Open in HEX editor")->isEnabled());
    ChildFactoryRegistry::registerFactory(ItemKind::HexEditor, [](QWidget *) -> ChildWindow * { return nullptr; });
    emit w.popupMenu()->aboutToShow();
    EXPECT_TRUE(action("Open in HEX editor")->isEnabled());
    rec.got.clear();
    action("Open in HEX editor")->trigger();
    // The factories belong to the whole program and would stay for later tests. The reset removes
    // the one for HTML documents too, which is why it is registered again before the documentation
    // item is tried.
    ChildFactoryRegistry::reset();
    action("Open Explorer here ...")->trigger();
    action("Start MP3 PlayList here")->trigger();
    EXPECT_EQ(rec.codes(),
              (std::vector<std::pair<int, int>>{{ccTreeHexEdit, 2}, {ccTreeExplore, 2}, {ccPlayTreeItem, 2}}));

    action("Edit Parameters")->trigger();
    EXPECT_EQ(edited, a1);

    // The HTML documentation item goes before the source; 269 names the
    // index the source had, which is now the new item's.
    w.tree()->selectNode(a2);
    ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [](QWidget *) -> ChildWindow * { return nullptr; });
    emit w.popupMenu()->aboutToShow();
    rec.got.clear();
    action("Generate HTML doc (JAL only)")->trigger();
    ChildFactoryRegistry::reset();
    EXPECT_EQ(rec.codes(), (std::vector<std::pair<int, int>>{{ccTreeGenerateDoc, 4}}));
    TreeNode *doc = w.treeData().nodeAt(4);
    EXPECT_EQ(doc->caption, "blink");
    EXPECT_EQ(doc->imageIndex, 14);
    EXPECT_EQ(doc->data()->TG, dir.filePath("blink.html"));
    EXPECT_EQ(doc->data()->FK1, 1);
    EXPECT_EQ(w.treeData().nodeAt(5), a2);
}

TEST_F(TreeWindowTest, LargeFlatTreeLoadsAndSavesThroughTheWindow)
{
    TreeData t;
    TreeNode *root = t.addChild(nullptr, "Brasswick");
    for (int i = 0; i < 5000; ++i) {
        // Even numbers go under the root and odd ones under the root's last child, so n1 lies in
        // n0 and n3 in n2. That makes 2500 pairs, 5001 nodes with the root, and n4999 is the last
        // one at index 5000.
        TreeNode *n = t.addChild(i % 2 ? root->child(root->childCount() - 1) : root, QString("n%1").arg(i));
        n->ensureData().TG = QString("/d/%1.txt").arg(i);
        n->data()->NE = true;
    }
    ASSERT_TRUE(saveTreeFile(w.treeFileName(), t, TreeControlState::documentTree()));
    w.loadTree();
    ASSERT_EQ(w.treeData().count(), 5001);
    w.tree()->selectionModel()->clearSelection();
    // Rows 0 to 2499 are all children of the root and are selected as one range. Their own
    // children are not part of it, so the buffer has to hold 2500 nodes and not 5000.
    w.tree()->selectionModel()->select(QItemSelection(w.tree()->treeModel()->index(0, 0, w.tree()->treeModel()->index(0, 0)),
                                                      w.tree()->treeModel()->index(2499, 0, w.tree()->treeModel()->index(0, 0))),
                                       QItemSelectionModel::Select);
    w.copySelection();
    EXPECT_EQ(w.buffer().nodes.size(), 2500);
    w.saveTree();
    TreeData back;
    TreeControlState s;
    ASSERT_EQ(loadTreeFile(w.treeFileName(), back, s).status, TreeLoadResult::Loaded);
    EXPECT_EQ(back.count(), 5001);
    EXPECT_EQ(back.nodeAt(5000)->data()->TG, "/d/4999.txt");
}

TEST_F(TreeWindowTest, ClosingWithAnUnchangedTreeLeavesTheFileAlone)
{
    // 50,000 items under one parent, written once by the window itself.
    TreeData t;
    TreeNode *root = t.addChild(nullptr, "Brasswick");
    for (int i = 0; i < 50000; ++i)
        t.addChild(root, QString("n%1").arg(i))->ensureData().TG = QString("/d/%1.txt").arg(i);
    ASSERT_TRUE(saveTreeFile(w.treeFileName(), t, TreeControlState::documentTree()));
    w.loadTree();
    ASSERT_EQ(w.treeData().count(), 50001);
    // The file was made with default control values. Saving once through the window stores the
    // window's own bounds, so that the later load and close have nothing left to change.
    w.saveTree();
    const QByteArray written = readAll(w.treeFileName());

    // An old modification time shows whether the file was touched, without
    // waiting for the clock.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    // setFileTime() needs an open file. ReadWrite keeps the contents, whereas opening with
    // WriteOnly alone would empty the file.
    auto setOld = [&] {
        QFile f(w.treeFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    auto modified = [&] { return QFileInfo(w.treeFileName()).lastModified(); };
    setOld();

    // Loading again after the date was set makes this date the one the window knows. Otherwise
    // closing could take the new date for a change made by another program and write the file.
    w.loadTree();
    w.close();  // saves on close
    EXPECT_EQ(modified(), old);
    EXPECT_EQ(readAll(w.treeFileName()), written);

    // Any change is written, and so is a file removed meanwhile.
    TreeItemModel *m = w.tree()->treeModel();
    m->removeNode(w.treeData().root()->child(123));
    w.saveTree();
    EXPECT_NE(modified(), old);
    EXPECT_EQ(w.treeData().count(), 50000);
    TreeData back;
    TreeControlState s;
    ASSERT_EQ(loadTreeFile(w.treeFileName(), back, s).status, TreeLoadResult::Loaded);
    EXPECT_EQ(back.count(), 50000);
    // Removing child 123 moves those behind it up by one, so n124 now stands at that position.
    // This shows that the right node is missing, not just that the count fits.
    EXPECT_EQ(back.root()->child(123)->caption, "n124");

    // The tree has not changed since the last save. The file must be written all the same, because
    // skipping the save would leave the user with no tree file.
    ASSERT_TRUE(QFile::remove(w.treeFileName()));
    w.saveTree();
    EXPECT_TRUE(QFile::exists(w.treeFileName()));
}

// Closing writes the tree file exactly when something it stores changed:
// every kind of edit reaches the file, looking at the tree leaves it alone.
TEST_F(TreeWindowTest, EveryEditIsSavedAtCloseAndAnUnchangedTreeIsNotRewritten)
{
    // Looks nodes up by caption because loadTree() builds the tree anew, and the pointers set by
    // buildSmallTree() no longer belong to it. When nothing matches, the failure is recorded and
    // the root returned, so the edit still has a node to work on.
    auto find = [this](const QString &caption) -> TreeNode * {
        for (TreeNode *n : w.treeData().nodes())
            if (n->caption == caption)
                return n;
        ADD_FAILURE() << "no node " << caption.toStdString();
        return w.treeData().root();
    };
    auto model = [this] { return w.tree()->treeModel(); };
    auto index = [&](const QString &caption) { return model()->indexOf(find(caption)); };
    ASSERT_TRUE(writeAll(dir.filePath("dropped.txt"), "x"));
    struct Case {
        const char *name;
        std::function<void()> edit;
        bool written;
    };
    // The edits are stored here and run later, each on a freshly loaded tree. An edit marked as
    // written has to set a value that differs from the one buildSmallTree() gave, such as fsBold
    // for fsItalic or clRed for clNavy; setting the same value again would change nothing and fail
    // the case.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"selecting and clicking", [&] { w.selectByIndex(5); }, false},
        {"expanding a node and collapsing it again",
         [&] {
             w.tree()->expand(index("A"));
             w.tree()->collapse(index("A"));
         },
         false},
        {"new item", [&] { w.insertTarget(dir.filePath("new.txt"), find("B"), false); }, true},
        {"delete", [&] { model()->removeNode(find("a2")); }, true},
        {"move", [&] { model()->moveNode(find("B"), find("A"), 0); }, true},
        {"cut and paste",
         [&] {
             w.tree()->selectNode(find("a2"));
             w.cutSelection();
             w.setTargetNode(find("B"), true);
             w.pasteAtTarget();
         },
         true},
        {"copy and paste",
         [&] {
             w.tree()->selectNode(find("a11"));
             w.copySelection();
             w.setTargetNode(find("B"), true);
             w.pasteAtTarget();
         },
         true},
        {"files dropped", [&] { w.dropFiles({dir.filePath("dropped.txt")}, find("B"), true); }, true},
        {"rename", [&] { find("B")->caption = "Bee"; }, true},
        {"image", [&] { find("B")->imageIndex = find("B")->selectedIndex = 40; }, true},
        {"target", [&] { w.NodeData(find("a1")).TG = "/elsewhere/a1.txt"; }, true},
        {"item kinds", [&] { w.NodeData(find("a1")).FK2 = 5; }, true},
        {"read-only", [&] { w.NodeData(find("a1")).RO1 = false; }, true},
        {"parameters", [&] { w.NodeData(find("a1")).EP = "--fast"; }, true},
        {"folder", [&] { w.NodeData(find("a1")).DD = "/tmp"; }, true},
        {"window style", [&] { w.NodeData(find("a1")).WS = 2; }, true},
        {"encrypted flag", [&] { w.NodeData(find("a1")).EI1 = 1; }, true},
        {"caption style", [&] { w.NodeData(find("a1")).FS = fsBold; }, true},
        {"caption colour", [&] { w.NodeData(find("a1")).FC = clRed; }, true},
        {"expanded", [&] { w.tree()->expand(index("A")); }, true},
        {"list colour", [&] { w.tree()->setListColor(clAqua); }, true},
        {"list font", [&] { w.tree()->setListFont(QFont("Monospace", 13), clBlue); }, true},
        {"window resized",
         [&] {
             // Resizing the window reaches the tree only through the layout, so events are
             // processed and the layout is activated before the width is compared. The ASSERT
             // makes sure that the stored bounds really changed; otherwise this case would prove
             // nothing.
             const int width = w.tree()->width();
             w.resize(w.width() + 40, w.height());
             QCoreApplication::processEvents();
             w.layout()->activate();
             ASSERT_NE(w.tree()->width(), width);
         },
         true},
        {"file removed meanwhile", [&] { QFile::remove(w.treeFileName()); }, true},
        {"file written by someone else meanwhile",
         [&] {
             // Only the date moves, from 2001 to now, and the contents stay the same. The window
             // cannot tell what the other program did, so it has to write its own tree again.
             QFile f(w.treeFileName());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
         },
         true},
    };
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The small tree as the window writes it, read back as at start-up.
        w.resize(300, 500);
        QCoreApplication::processEvents();
        buildSmallTree();
        w.saveTree();
        {
            QFile f(w.treeFileName());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = readAll(w.treeFileName());
        w.loadTree();
        // A must start collapsed. Expanding it then counts as a change to be stored, while
        // expanding and collapsing it brings back exactly what the file already holds.
        ASSERT_FALSE(w.tree()->isExpanded(index("A")));

        c.edit();
        w.close();  // saves on close
        const QFileInfo saved(w.treeFileName());
        ASSERT_TRUE(saved.exists());
        EXPECT_EQ(saved.lastModified() != old, c.written);
        // Whether written or not, the file holds the tree as it is now.
        const QByteArray now = readAll(w.treeFileName());
        EXPECT_EQ(now, writeTreeStream(w.treeData(), w.tree()->controlState()));
        if (!c.written)
            EXPECT_EQ(now, before);
        // Closing hid the window, so it is shown again for the next round, where its size has to
        // be set and taken over by the layout as before.
        w.show();
    }
}

TEST_F(TreeWindowTest, DragInsideTheTreeMovesAndOutsideDropsAddFiles)
{
    buildSmallTree();
    // A drop needs the rectangle of the node it lands on, and only rows whose parents are expanded
    // have one on screen.
    w.tree()->expandAll();
    w.tree()->selectNode(a2);
    // Emitting the signal stands in for a real drag, which would run an event loop of its own
    // until the mouse button is released.
    emit w.tree()->dragStarted();  // a drag collects the selection to move it
    EXPECT_EQ(w.buffer().mode, doctree::PasteMode::Move);

    auto dropAt = [&](TreeNode *node, QMimeData *mime, bool onIcon) {
        // The spot within the row decides how the drop is meant: two pixels from the left edge hit
        // the icon and ask for a child, two pixels from the right edge hit the text and ask for a
        // place beside the node. The helper takes over the mime data and deletes it at the end.
        const QRect r = w.tree()->nodeRect(node);
        const QPoint p = onIcon ? QPoint(r.left() + 2, r.center().y()) : QPoint(r.right() - 2, r.center().y());
        // The way a drag arrives: entering, moving, dropping.
        QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree()->viewport(), &enter);
        QDragMoveEvent move(p, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree()->viewport(), &move);
        QDropEvent ev(p, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree()->viewport(), &ev);
        delete mime;
    };
    auto *own = new QMimeData;
    // The type alone marks the drag as the tree's own. Its content "x" plays no part, since the
    // nodes to move were collected in the buffer when the drag started.
    own->setData(TreeFileRoot::NodeMimeType, "x");
    dropAt(a11, own, true);  // on the icon: as a child
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a1", "      a11", "        a2", "  B"}));

    const QString file = dir.filePath("dropped.jal");
    ASSERT_TRUE(writeAll(file, "x"));
    auto *outside = new QMimeData;
    outside->setUrls({QUrl::fromLocalFile(file)});
    dropAt(B, outside, false);  // beside the text of a node that is not top-level: before it
    EXPECT_EQ(outline().mid(5), (QStringList{"  dropped", "  B"}));
    EXPECT_EQ(w.treeData().nodeAt(5)->data()->TG, file);
}

TEST_F(TreeWindowTest, MenuShortcutsWorkFromTheTree)
{
    buildSmallTree();
    // Menu shortcuts are handled only in the active window, so the test needs a platform that can
    // activate one.
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        GTEST_SKIP() << "the window cannot be activated here";
    w.tree()->setFocus();
    w.tree()->selectNode(a2);
    QTest::keyClick(w.tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().nodes, QVector<TreeNode *>{a2});
    w.setTargetNode(B, true);
    QTest::keyClick(w.tree(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(outline().mid(5), (QStringList{"  B", "    a2"}));
    // The answer has to be queued before the key is pressed, because the question is asked while
    // the key is being handled. Deleting B takes the copy of a2 pasted under it along, which
    // brings back the outline from before the paste without B.
    DialogService::queueAnswer(mrYes);
    w.tree()->selectNode(B);
    QTest::keyClick(w.tree(), Qt::Key_Delete);
    EXPECT_EQ(outline(), (QStringList{"Brasswick", "  A", "    a1", "      a11", "    a2"}));
}

// The root's menu greys "Edit Parameters"; once another item is selected
// its key edits that item without the menu being opened again.
TEST_F(TreeWindowTest, EditParametersKeyFollowsTheSelectionAfterTheRootsMenu)
{
    buildSmallTree();
    TreeNode *edited = nullptr;
    QObject::connect(&w, &DocumentTreeWindow::editParametersRequested, [&](TreeNode *n) { edited = n; });
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        GTEST_SKIP() << "the window cannot be activated here";
    w.tree()->setFocus();
    w.tree()->selectNode(w.treeData().root());
    // Leaves "Edit Parameters" greyed for the root. In Qt the shortcut of a disabled action does
    // not fire, so selecting another item has to switch it on again by itself.
    emit w.popupMenu()->aboutToShow();
    for (TreeNode *n : {a1, a2, B}) {
        SCOPED_TRACE(n->caption.toStdString());
        // Reset in each round, so that a key press that does nothing cannot pass with the node of
        // the round before.
        edited = nullptr;
        w.tree()->selectNode(n);
        QTest::keyClick(w.tree(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(edited, n);
    }
    // The root itself stays out of reach of the key.
    edited = nullptr;
    w.tree()->selectNode(w.treeData().root());
    QTest::keyClick(w.tree(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(edited, nullptr);
}

TEST_F(TreeWindowTest, FullPathLabelKeepsTheFileName)
{
    buildSmallTree();
    const QString longPath = "/home/user/projects/electronics/pic/firmware/version2/sources/main_program.jal";
    w.NodeData(a1).TG = longPath;
    // Measured in the label's own font, so the room is about 40 letters whatever font the platform
    // has. The path has 78 characters and cannot fit: its beginning gives way to "..." while the
    // file name stays whole, and the tooltip keeps the full path.
    w.fullPathLabel()->setFixedWidth(QFontMetrics(w.fullPathLabel()->font()).horizontalAdvance("x") * 40);
    w.tree()->selectNode(a1);
    const QString shown = w.fullPathLabel()->text();
    EXPECT_EQ(w.fullPathLabel()->toolTip(), longPath);
    EXPECT_TRUE(shown.startsWith("...")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/main_program.jal")) << shown.toStdString();

    // Media-player items are cut from their first "/" and lose characters at the end.
    w.NodeData(a2).FK1 = 9;
    w.NodeData(a2).TG = "mms:" + longPath;
    w.tree()->selectNode(a2);
    EXPECT_TRUE(w.fullPathLabel()->text().startsWith("/home/user/"));
    EXPECT_LT(w.fullPathLabel()->text().size(), longPath.size());
}

// The status line follows a target changed by "Edit Parameters", and the
// item hint never outlives the opening of the item or the hiding of the tree.
TEST_F(TreeWindowTest, StatusLineAndHintFollowEditsOpeningAndHiding)
{
    buildSmallTree();
    const QString moved = dir.filePath("elsewhere/a2.txt");
    // Changes the target while the signal is being handled, as an editing dialog would. The label
    // therefore has to be refreshed after the signal returns; refreshed before it, the label would
    // still show the old path.
    QObject::connect(&w, &DocumentTreeWindow::editParametersRequested, &w,
                     [&](TreeNode *n) { w.NodeData(n).TG = moved; });
    w.tree()->selectNode(a2);
    ASSERT_NE(w.fullPathLabel()->toolTip(), moved);
    QAction *edit = nullptr;
    for (QAction *a : w.popupMenu()->actions())
        if (a->text() == "Edit Parameters")
            edit = a;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    EXPECT_EQ(w.fullPathLabel()->toolTip(), moved);
    EXPECT_TRUE(w.fullPathLabel()->text().endsWith("a2.txt"));

    // A click shows the hint; the double click that opens the item hides it.
    const QRect row = w.tree()->nodeRect(a2);
    QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_FALSE(w.hintText().isEmpty());
    // The single click before it has sent its own command for the tab. Clearing here leaves just
    // the double click, which must send ccTreeOpen for index 4 and nothing else.
    rec.got.clear();
    QTest::mouseDClick(w.tree()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(rec.codes(), (std::vector<std::pair<int, int>>{{ccTreeOpen, 4}}));
    EXPECT_TRUE(w.hintText().isEmpty());

    // Hiding the window (as the main window does into the drop window) takes
    // the hint with it.
    w.selectByIndex(4);
    ASSERT_FALSE(w.hintText().isEmpty());
    w.hide();
    EXPECT_TRUE(w.hintText().isEmpty());
}

// The item hint is a window of its own above every other: it must not stay
// over a dialog, another program or the document, nor for minutes.
TEST_F(TreeWindowTest, HintGoesWhenSomethingElseComesUpThePointerLeavesOrItsTimeIsUp)
{
    buildSmallTree();
    QDialog dialog;
    const struct {
        const char *what;
        std::function<void()> happen;
    } cases[] = {
        {"a dialog comes up", [&] { dialog.show(); }},
        {"another program takes the keyboard",
         [] {
             // Sent straight to the application object, because no other program can take the
             // keyboard during the test. The leave event below goes to the viewport in the same
             // way, without a pointer being moved.
             QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
             QCoreApplication::sendEvent(qApp, &inactive);
         }},
        {"the pointer leaves the tree",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(w.tree()->viewport(), &leave);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialog.hide();
        w.selectByIndex(4);  // as at start-up: the pointer need not be near the tree
        ASSERT_FALSE(w.hintText().isEmpty());
        c.happen();
        EXPECT_TRUE(w.hintText().isEmpty());
    }
    dialog.hide();

    // Left alone, it goes after the time a hint is usually shown.
    w.selectByIndex(4);
    auto *timer = w.findChild<QTimer *>("itemHintTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // Checks a range from 2 to 30 seconds, so the exact time can be changed without touching the
    // test. Starting the timer again with 0 makes it fire in the next pass of the event loop, so
    // the test runs the real expiry without waiting for it.
    EXPECT_GE(timer->interval(), 2000);
    EXPECT_LE(timer->interval(), 30000);
    timer->start(0);
    QTRY_VERIFY(w.hintText().isEmpty());
    // A new hint starts its time again; hiding it stops the clock.
    w.selectByIndex(1);
    EXPECT_TRUE(timer->isActive());
    w.hide();
    EXPECT_FALSE(timer->isActive());
}

// Double click or Enter on an item that nothing is set to open says so,
// instead of doing nothing without a word.
TEST_F(TreeWindowTest, AnItemThatNothingOpensSaysWhy)
{
    buildSmallTree();
    w.NodeData(a2).TG = dir.filePath("run.log");
    w.NodeData(a2).FK1 = 0;
    w.NodeData(a2).FK2 = 0;
    w.tree()->selectNode(a2);
    const QRect row = w.tree()->nodeRect(a2);
    const std::function<void()> gestures[] = {
        [&] {
            QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, row.center());
            QTest::mouseDClick(w.tree()->viewport(), Qt::LeftButton, {}, row.center());
        },
        [&] { QTest::keyClick(w.tree(), Qt::Key_Return); },
    };
    for (const auto &gesture : gestures) {
        DialogService::clearMessages();
        rec.got.clear();
        gesture();
        // The click that comes before the double click sends a command of its own, so the list
        // need not be empty; it just must not contain ccTreeOpen. The whole gesture may give one
        // message only, naming the item's target and the menu entry that helps.
        for (const auto &m : rec.got)
            EXPECT_NE(m.code, ccTreeOpen);
        ASSERT_EQ(DialogService::messages().size(), 1u);
        const QString said = DialogService::messages().first();
        EXPECT_TRUE(said.contains(dir.filePath("run.log"))) << said.toStdString();
        EXPECT_TRUE(said.contains("Edit Parameters")) << said.toStdString();
    }
    // An item that opens says nothing.
    w.NodeData(a2).FK1 = 2;
    DialogService::clearMessages();
    QTest::keyClick(w.tree(), Qt::Key_Return);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(TreeWindowTest, DroppedShellLinksTakeTheirTargets)
{
    buildSmallTree();
    // Replaces the reading of link files, so neither dropped file has to exist. The first link has
    // a target, and its path, folder, arguments and window style go into the record. The second
    // has only a display name, so the link file itself stays the target and the name becomes the
    // caption.
    w.setShellLinkReader([](const QString &path, DocumentTreeWindow::ShellLinkInfo &info) {
        if (path.endsWith("Shortcut to tool.lnk")) {
            info.targetPath = "/opt/tool/run";
            info.workingDir = "/opt/tool/";
            info.arguments = "--fast";
            info.windowStyle = 2;
        } else {
            info.displayName = "Control Panel";
            info.windowStyle = 1;
        }
        return true;
    });
    w.dropFiles({dir.filePath("Shortcut to tool.lnk"), dir.filePath("panel.lnk")}, nullptr, false);
    // With no target node the new items become the root's last children, so the two links are the
    // last two nodes, in the order they were dropped.
    const int n = w.treeData().count();
    TreeNode *tool = w.treeData().nodeAt(n - 2);
    TreeNode *panel = w.treeData().nodeAt(n - 1);
    EXPECT_EQ(tool->caption, "tool");
    EXPECT_EQ(tool->data()->TG, "/opt/tool/run");
    EXPECT_EQ(tool->data()->DD, "/opt/tool/");
    EXPECT_EQ(tool->data()->EP, "--fast");
    EXPECT_EQ(tool->data()->WS, 2);
    EXPECT_EQ(panel->caption, "Control Panel");
    EXPECT_EQ(panel->data()->TG, dir.filePath("panel.lnk"));
    EXPECT_EQ(panel->data()->WS, 1);
}

TEST_F(TreeWindowTest, DesktopDropsOnTheTree)
{
    buildSmallTree();
    w.tree()->expandAll();
    // Worked out once for all drops: the root is the first row and new nodes are added below it,
    // so the point stays valid. It lies at the right end of the row, on the text and not on the
    // icon.
    const QPoint onRoot = [&] {
        const QRect r = w.tree()->nodeRect(w.treeData().root());
        return QPoint(r.right() - 2, r.center().y());
    }();
    auto drop = [&](QMimeData *mime) {
        QDragEnterEvent enter(onRoot, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree()->viewport(), &enter);
        QDropEvent ev(onRoot, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.tree()->viewport(), &ev);
        delete mime;
    };
    auto lastCaptions = [&](int n) { return outline().mid(outline().size() - n); };

    // Two files from a file manager: two nodes, last children of the root.
    const QString one = dir.filePath("one.jal"), two = dir.filePath("two.txt");
    ASSERT_TRUE(writeAll(one, "x") && writeAll(two, "y"));
    auto *files = new QMimeData;
    // A file manager sends its files as encoded addresses, one per line, each line ended by CRLF.
    // Setting the raw format tests the reading of that list, where setUrls() would have built it.
    files->setData("text/uri-list", (QUrl::fromLocalFile(one).toEncoded() + "\r\n" + QUrl::fromLocalFile(two).toEncoded() + "\r\n"));
    const int before = w.treeData().count();
    drop(files);
    EXPECT_EQ(w.treeData().count(), before + 2);
    EXPECT_EQ(lastCaptions(2), (QStringList{"  one", "  two"}));
    EXPECT_EQ(w.treeData().nodeAt(w.treeData().count() - 1)->data()->TG, two);

    // A browser's link: the node is named by the page title.
    auto *link = new QMimeData;
    const QString moz = "https://example.org/page\nThe Page";
    // Browsers put the address and the title into this format as UTF-16, parted by a line break.
    // The size counts 16-bit units, hence the factor 2 for bytes. The plain text beside it holds
    // only the address, so the caption shows that this format was the one used.
    link->setData("text/x-moz-url", QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
    link->setText("https://example.org/page");
    drop(link);
    EXPECT_EQ(lastCaptions(1), QStringList{"  The Page"});
    EXPECT_EQ(w.treeData().nodeAt(w.treeData().count() - 1)->data()->TG, "https://example.org/page");

    // Plain text from an editor: nothing.
    auto *text = new QMimeData;
    text->setText("just some words");
    const int count = w.treeData().count();
    drop(text);
    EXPECT_EQ(w.treeData().count(), count);

    // A launcher: the program, its arguments and folder come from it.
    const QString launcher = dir.filePath("tool.desktop");
    // The first word of Exec becomes the target and the rest the parameters, with the quotes
    // around "two words" kept. %F is a placeholder for files and is left out. Path gives the
    // working folder just as written, without a final slash.
    ASSERT_TRUE(writeAll(launcher, "[Desktop Entry]\nType=Application\nName=Tool\n"
                                   "Exec=/opt/tool/run --fast \"two words\" %F\nPath=/opt/tool\n"));
    auto *desktop = new QMimeData;
    desktop->setUrls({QUrl::fromLocalFile(launcher)});
    drop(desktop);
    const TreeItemRecord *r = w.treeData().nodeAt(w.treeData().count() - 1)->data();
    EXPECT_EQ(r->TG, "/opt/tool/run");
    EXPECT_EQ(r->EP, "--fast \"two words\"");
    EXPECT_EQ(r->DD, "/opt/tool");
    EXPECT_EQ(r->WS, 0);
}

TEST_F(TreeWindowTest, DroppedWindowsShortcutTakesItsTarget)
{
    buildSmallTree();
    const QString copy = dir.filePath("Shortcut to tool.lnk");
    // No link reader is installed here, so the window has to read the Windows file format itself
    // on any platform. The copy gets the "Shortcut to " name to show that this prefix is dropped
    // from the caption, and the Windows paths inside are taken over as they stand.
    ASSERT_TRUE(QFile::copy(fixture("shortcuts/tool.lnk"), copy));
    w.dropFiles({copy}, nullptr, false);
    TreeNode *n = w.treeData().nodeAt(w.treeData().count() - 1);
    EXPECT_EQ(n->caption, "tool");
    EXPECT_EQ(n->data()->TG, "C:\\Tools\\tool.exe");
    EXPECT_EQ(n->data()->DD, "C:\\Tools");
    EXPECT_EQ(n->data()->EP, "--fast -x \"a b\"");
    EXPECT_EQ(n->data()->WS, 2);  // the link starts its program minimized
}
