// The import of trees of the older document-tree program: reading the file
// (written by tests/fixtures/tree/make_old_tree.py, not by our code), the
// translation of every record, the copy under the document tree's root, and
// files that are no old tree.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "platform/component_stream.h"
#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "shell/settings/file_associations.h"
#include "shell/tree/document_tree_view.h"
#include "shell/tree/old_tree_file.h"
#include "shell/tree/old_tree_import_window.h"
#include "shell/tree/tree_file.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// An old tree that is one chain of `depth` nodes, without records.
QByteArray chainTree(int depth)
{
    // Builds the node list by hand, then wraps it in a component stream as the "Items.Data"
    // property. Each node is followed directly by its only child, so the depth grows by one per
    // loop pass.
    QByteArray items;
    auto le32 = [&items](qint32 v) { items.append(reinterpret_cast<const char *>(&v), 4); };
    // Number of top-level nodes; the chain hangs from a single one.
    le32(1);
    for (int i = 0; i < depth; ++i) {
        // Size of the node entry that follows: five 4-byte fields (20), the child count (4) and
        // the caption's length byte (1) make 25, plus one byte for the caption "n".
        le32(25 + 1);
        for (qint32 v : {0, 0, -1, -1, 0})
            le32(v);
        // Child count: 1 for each node but the last, whose 0 ends the chain. A depth of 3 gives 1,
        // 1, 0.
        le32(i + 1 < depth ? 1 : 0);
        // The caption is stored as a length byte followed by its characters.
        items.append('\x01');
        items.append('n');
    }
    QByteArray out;
    ComponentWriter w(&out);
    w.writeSignature();
    w.writeComponentHeader("tstreaming_tree", QString());
    w.writePropertyName("Items.Data");
    w.writeBinary(items);
    // Two ends are needed: the first closes the property list, the second the list of child
    // components, which is empty because this tree has no records.
    w.writeListEnd();
    w.writeListEnd();
    return out;
}

QString oldTreeFile()
{
    return fixture("tree/old_tree.bin");
}

// The captions of a tree in pre-order, indented by level.
QStringList outline(const TreeData &tree)
{
    // With two spaces per level, comparing one list checks captions, order and depth together: "
    // Setup" is a node on level 2.
    QStringList out;
    tree.forEach([&](TreeNode *n) { out << QString(n->level() * 2, ' ') + n->caption; });
    return out;
}

// The document tree belongs to the fixture while importFile() makes a new window each time, so
// repeated imports in one test pile up in the same tree.
class OldTreeImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable directory.
        ASSERT_TRUE(dir.isValid());
        // The document tree as after loading: the root and one document.
        TreeData &t = docTree.tree();
        // The root and one document are the 2 that the node counts in later tests start from, and
        // they push the first imported node to index 2.
        TreeNode *root = t.addChild(nullptr, "Brasswick");
        t.NodeData(root).TG = "Main Node";
        t.NodeData(root).FK1 = 11;
        TreeNode *doc = t.addChild(root, "My First Text Document");
        t.NodeData(doc).TG = "/opt/zorvo/zorvo.txt";
        t.NodeData(doc).FK1 = 2;
        // The nodes were added straight to the data, past the model, so a reset makes whatever
        // reads through the model fetch the tree anew.
        docTree.treeModel()->beginReset();
        docTree.treeModel()->endReset();
    }
    void TearDown() override
    {
        // The chooser is static and outlives the test, while the lambdas set by a test may refer
        // to its local variables; it must be cleared before the next test.
        OldTreeImportWindow::setFileChooser({});
        DialogService::resetTestHooks();
    }

    // Opens `file` in a new import window aimed at docTree and answers the
    // question with `answer`; the number of subtrees copied.
    int importFile(const QString &file, int answer = mrYes)
    {
        // The target tree and the rows are set before the import needs them. The answer is queued
        // before importTree() because the question is raised inside that call. The result counts
        // the old first node's children, not all nodes copied.
        OldTreeImportWindow w;
        w.setDocumentTree(&docTree);
        w.setAssociationRows(rows, storedRows);
        EXPECT_TRUE(w.openFile(file));
        DialogService::queueAnswer(answer);
        return w.importTree();
    }

    QTemporaryDir dir;
    TreeFileRoot docTree;
    // Two rows from the settings file, then a built-in one.
    std::vector<AssocGridRow> rows{{33, "pdf,chm", ItemKind::WindowsAssociate, ItemKind::None},
                                   {44, "eml", ItemKind::MailAddress, ItemKind::None},
                                   {55, "swb", ItemKind::ExternalBrowser, ItemKind::None}};
    // How many leading rows count as stored. It must match the layout of `rows`: with 2, the row
    // at index 2 (icon 55) is the fallback for a kind that has no stored row.
    int storedRows = 2;
};

TEST(OldTreeFile, ReadsTheNodesAndTheRecordsOfTheOldLayout)
{
    TreeData tree;
    std::vector<OldTreeItemRecord> records;
    // The records come back beside the tree rather than in its nodes: records[i] belongs to the
    // node at pre-order index i, so 8 is "Program" and 9 is "Résumé".
    const OldTreeLoadResult result = loadOldTreeFile(oldTreeFile(), tree, records);
    ASSERT_EQ(result.status, OldTreeLoadResult::Loaded) << result.error.toStdString();
    EXPECT_EQ(outline(tree), (QStringList{"Old root", "  Manual", "  Home page", "  Mail Jan", "  Folder",
                                          "    Setup", "    Deeper", "      Script", "  Program",
                                          QString::fromUtf8("  Résumé")}));
    // Must hold before the fixed indexes below are used.
    ASSERT_EQ(records.size(), 10u);
    // Starts from a default record and sets just the fields the fixture gives for this node;
    // comparing whole records then also shows that the remaining fields kept their defaults.
    OldTreeItemRecord program;
    program.fontStyle = fsBold;
    program.fontColor = clRed;
    program.fileKind = 5;
    program.onlyRead = false;
    program.target = "C:\\tools\\prog.exe";
    program.exeParameters = "-x -y";
    program.defaultDir = "C:\\tools";
    program.windowStyle = 2;
    EXPECT_EQ(records[8], program);
    // The colour passes through the reader as the plain stored number.
    EXPECT_EQ(records[9].fontColor, 0x123456);
    EXPECT_TRUE(records[0].nodeExpanded);
    // The property this reader does not know is skipped, the rest still read.
    EXPECT_EQ(records[7].target, "tool.au3");
    EXPECT_EQ(records[7].windowStyle, 0);
}

// Two rules are checked in order: a known old kind decides by itself, and only an unknown one
// falls back to the target's extension, compared without regard to case. Old kind 11 is known but
// maps to 0, so "y.zip" stays 0 with it, while "d.zip" under kind 0 becomes 7.
TEST(OldTreeFile, ItemKindsByOldKindAndByExtension)
{
    struct Case {
        int fileKind;
        const char *target;
        // Expected first and second kind. In this table only old kind 4 produces a second one, 42.
        int kind, kind2;
    } cases[] = {
        {1, "", 1, 0},           {3, "", 1, 0},          {2, "", 2, 0},          {4, "", 1, 42},
        {5, "", 5, 0},           {6, "", 93, 0},         {7, "", 7, 0},          {8, "", 7, 0},
        {9, "", 14, 0},          {10, "", 21, 0},        {11, "", 0, 0},         {12, "", 6, 0},
        {13, "", 8, 0},          {14, "", 0, 0},         {15, "", 0, 0},         {16, "", 0, 0},
        // The kind names no file type: the old target's extension does.
        {0, "C:\\docs\\X.PDF", 7, 0}, {0, "a.iss", 7, 0}, {0, "b.Chm", 7, 0}, {0, "c.xls", 7, 0},
        {0, "d.zip", 7, 0},      {17, "e.AU3", 6, 0},    {99, "f.hex", 2, 0},    {0, "g.ini", 2, 0},
        {0, "h.url", 14, 0},     {0, "i.txt", 0, 0},     {0, "", 0, 0},          {17, "no_extension", 0, 0},
        // The kind wins over the extension.
        {2, "x.pdf", 2, 0},      {11, "y.zip", 0, 0},
        // A point in a folder name is no extension.
        {0, "C:\\v1.zip\\readme", 0, 0},
    };
    // The kinds are the stored numbers the import writes into the tree.
    for (const Case &c : cases) {
        // The extension is looked for in the last path part alone: "C:\v1.zip\readme" ends in
        // "readme", which has none, so the result is 0 and not the 7 of a zip file.
        const ImportedItemKinds k = importedItemKinds(c.fileKind, QString::fromLatin1(c.target));
        EXPECT_EQ(int(k.kind), c.kind) << c.fileKind << " " << c.target;
        EXPECT_EQ(int(k.kind2), c.kind2) << c.fileKind << " " << c.target;
    }
}

TEST(OldTreeFile, ImageFromTheFirstStoredRowOfTheKindElseTheRowAfterThem)
{
    using K = ItemKind;
    // With 3 stored rows, icons 33, 34 and 44 are searched, and the row at index 3 (icon 55)
    // serves as the fallback.
    const std::vector<AssocGridRow> rows{{33, "pdf", K::WindowsAssociate, K::None},
                                         {34, "chm", K::WindowsAssociate, K::None},
                                         {44, "eml", K::MailAddress, K::None},
                                         {55, "swb", K::ExternalBrowser, K::None},
                                         {66, "exe", K::Executable, K::None}};
    // Two stored rows have this kind; the first one wins, so 33 and not 34.
    EXPECT_EQ(importedItemIcon(rows, 3, K::WindowsAssociate), 33);
    EXPECT_EQ(importedItemIcon(rows, 3, K::MailAddress), 44);
    // Kind 5 has a row, but only among the built-in ones.
    EXPECT_EQ(importedItemIcon(rows, 3, K::Executable), 55);
    EXPECT_EQ(importedItemIcon(rows, 0, K::WindowsAssociate), 33); // no stored rows: row 1
    // All five rows are stored and none has this kind. The fallback would be index 5, past the
    // end, so the icon is 0.
    EXPECT_EQ(importedItemIcon(rows, 5, K::HtmlRtfEditor), 0);     // no row after them
    // An empty table gives 0 as well, without reading a row.
    EXPECT_EQ(importedItemIcon({}, 0, K::HtmlRtfEditor), 0);
}

TEST_F(OldTreeImportTest, ImportCopiesTheOldContentTranslatedUnderTheRoot)
{
    // Six subtrees, one per child of the old first node; with the nodes below "Folder" they hold
    // nine nodes.
    EXPECT_EQ(importFile(oldTreeFile()), 6);
    // The question is the first dialog shown and the confirmation the last message, so the user is
    // asked before being told that the import is done.
    EXPECT_EQ(DialogService::shown().front().text, "Importing Brasswick Treeview\nAre you sure ?");
    EXPECT_EQ(DialogService::shown().front().buttons, DlgButtons(mbYesNoCancel));
    EXPECT_EQ(DialogService::messages().last(), "Brasswick Tree Imported");

    // The old first node itself is not copied, only its children.
    const TreeData &t = docTree.tree();
    // The imported children land behind the document that was already there. Their levels stay as
    // they were, since the document root takes the place of the old first node.
    EXPECT_EQ(outline(t), (QStringList{"Brasswick", "  My First Text Document", "  Manual", "  Home page",
                                       "  Mail Jan", "  Folder", "    Setup", "    Deeper", "      Script",
                                       "  Program", QString::fromUtf8("  Résumé")}));

    // The image follows from the fixture's rows: kind 7 finds icon 33 and kind 93 finds icon 44
    // among the two stored rows; the other kinds get the fallback 55.
    struct Expected {
        const char *caption;
        int fk1, fk2;
        bool ro1;
        int image;
    } expected[] = {
        {"Manual", 7, 0, true, 33},   {"Home page", 1, 42, true, 55}, {"Mail Jan", 93, 0, true, 44},
        {"Folder", 8, 0, true, 55},   {"Setup", 7, 0, false, 33},     {"Deeper", 0, 0, true, 55},
        {"Script", 6, 0, true, 55},   {"Program", 5, 0, false, 55},   {"Résumé", 0, 0, true, 55},
    };
    for (int i = 0; i < 9; ++i) {
        const Expected &e = expected[i];
        // Skips the root and the existing document: expected[0] is node 2 and expected[8] is node
        // 10.
        TreeNode *n = t.nodeAt(i + 2);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->caption, QString::fromUtf8(e.caption));
        // The record is dereferenced next, so a node without one has to end the test here.
        ASSERT_TRUE(n->hasData()) << e.caption;
        const TreeItemRecord &d = *n->data();
        EXPECT_EQ(d.FK1, e.fk1) << e.caption;
        EXPECT_EQ(d.FK2, e.fk2) << e.caption;
        EXPECT_EQ(d.RO1, e.ro1) << e.caption;
        // Set on each imported node, even on "Setup" and "Program", whose RO1 is false.
        EXPECT_TRUE(d.RO2) << e.caption;
        EXPECT_FALSE(d.NE) << e.caption;
        EXPECT_EQ(d.EI1, 0);
        EXPECT_EQ(d.EI2, 0);
        EXPECT_EQ(n->imageIndex, e.image) << e.caption;
        EXPECT_EQ(n->selectedIndex, e.image) << e.caption;
        EXPECT_EQ(n->stateIndex, -1);
        EXPECT_EQ(n->overlayIndex, -1);
    }
    // Node 9 is "Program", expected[7]. In the same way node 4 is "Mail Jan" and node 10 is
    // "Résumé".
    const TreeItemRecord &program = *t.nodeAt(9)->data();
    EXPECT_EQ(program.TG, "C:\\tools\\prog.exe");
    EXPECT_EQ(program.EP, "-x -y");
    EXPECT_EQ(program.DD, "C:\\tools");
    EXPECT_EQ(program.WS, 2);
    EXPECT_EQ(program.FS, fsBold);
    EXPECT_EQ(program.FC, clRed);
    EXPECT_EQ(t.nodeAt(4)->data()->EP, "Hello");
    EXPECT_EQ(t.nodeAt(10)->data()->FC, 0x123456);
}

TEST_F(OldTreeImportTest, ImportingTwiceAddsTheContentTwiceAndTheTreeFileKeepsIt)
{
    importFile(oldTreeFile());
    importFile(oldTreeFile());
    const TreeData &t = docTree.tree();
    // The existing document plus six children per import make 13. The second import starts at
    // child 1 + 6 = 7, behind the first; nothing is merged or replaced.
    ASSERT_EQ(t.root()->childCount(), 1 + 6 + 6);
    EXPECT_EQ(t.root()->child(1)->caption, "Manual");
    EXPECT_EQ(t.root()->child(7)->caption, "Manual");
    // Two nodes from SetUp and nine per import: 20.
    EXPECT_EQ(t.count(), 2 + 9 + 9);

    // The document tree saved afterwards reads back with the same nodes.
    const QString file = dir.filePath("settings_tree.bin");
    ASSERT_TRUE(saveTreeFile(file, t, TreeControlState::documentTree()));
    TreeData back;
    TreeControlState state;
    readTreeStream(readAll(file), back, state);
    EXPECT_EQ(outline(back), outline(t));
    const QVector<TreeNode *> a = t.nodes(), b = back.nodes();
    // The loop indexes both lists by the size of the first, so the sizes must agree before it
    // starts.
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        // Both sides can be dereferenced because each node has a record by now: SetUp gave one to
        // its two nodes, and the import gives one to each node it copies.
        EXPECT_EQ(*b[i]->data(), *a[i]->data()) << a[i]->caption.toStdString();
        EXPECT_EQ(b[i]->imageIndex, a[i]->imageIndex);
    }
}

TEST_F(OldTreeImportTest, AnswersOtherThanYesImportNothing)
{
    // The serialized tree serves as a snapshot: a change in nodes, captions, order or records
    // would alter the bytes. Both answers are held against the same snapshot.
    const QByteArray before = writeTreeStream(docTree.tree(), TreeControlState::documentTree());
    for (int answer : {mrNo, mrCancel}) {
        EXPECT_EQ(importFile(oldTreeFile(), answer), 0);
        EXPECT_EQ(writeTreeStream(docTree.tree(), TreeControlState::documentTree()), before);
    }
    EXPECT_FALSE(DialogService::messages().contains("Brasswick Tree Imported"));
}

TEST_F(OldTreeImportTest, FilesThatAreNoOldTreeAreRefusedAndChangeNothing)
{
    // The damaged variants are cut from or added to this valid file, so each differs from a
    // readable one in a single way.
    const QByteArray good = readAll(oldTreeFile());
    ASSERT_FALSE(good.isEmpty());
    // Each case has its own way to fail: cut in the records or in the node list, another tree
    // format, another tree's class name, no signature, bytes left over, and one level too many.
    // The reason is just a fragment, so the rest of the wording is free to change.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;  // part of the message
    } cases[] = {
        {"cut_in_records.bin", good.left(good.size() - 40), "truncated"},
        {"cut_in_node_list.bin", good.left(400), "truncated"},
        {"current_format.bin", readAll(fixture("tree/golden_tree.bin")), "current format"},
        {"history.bin", writeTreeStream(TreeData(), TreeControlState::historyTree()), "tstreaming_tree_hist"},
        {"text.bin", QByteArray("just some text\n"), "signature"},
        {"empty.bin", QByteArray(), "signature"},
        {"extra.bin", good + QByteArray("\x01\x02", 2), "after the last record"},
        {"too_deep.bin", chainTree(MaxOldTreeDepth + 1), "nested more than"},
    };
    const QByteArray before = writeTreeStream(docTree.tree(), TreeControlState::documentTree());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeAll(file, c.bytes));
        // Messages pile up across the loop; clearing them makes the count of 1 below belong to
        // this case alone.
        DialogService::clearMessages();
        OldTreeImportWindow w;
        w.setDocumentTree(&docTree);
        EXPECT_FALSE(w.openFile(file));
        ASSERT_EQ(DialogService::messages().size(), 1);
        const QString message = DialogService::messages().front();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        // No half-read tree may stay behind, even where the whole node list was read before the
        // fault in the records was met.
        EXPECT_EQ(w.oldTree().count(), 0);
        // The refused file and the document tree stay as they were.
        EXPECT_EQ(readAll(file), c.bytes);
        EXPECT_EQ(writeTreeStream(docTree.tree(), TreeControlState::documentTree()), before);
    }
}

TEST_F(OldTreeImportTest, TheDeepestTreeAllowedIsImported)
{
    // The limit is inclusive: this depth loads, while one level more is refused as "nested more
    // than". The chain also shows that nodes without records can be imported.
    const QString file = dir.filePath("deep.bin");
    ASSERT_TRUE(writeAll(file, chainTree(MaxOldTreeDepth)));
    // The first node has a single child, so one subtree is copied, though it is MaxOldTreeDepth -
    // 1 nodes deep.
    EXPECT_EQ(importFile(file), 1);
    EXPECT_EQ(docTree.tree().count(), 2 + MaxOldTreeDepth - 1);
}

TEST_F(OldTreeImportTest, AMissingFileShowsAnEmptyTreeAndImportsNothing)
{
    const QByteArray before = writeTreeStream(docTree.tree(), TreeControlState::documentTree());
    // importFile() expects openFile() to succeed, so a missing file counts as an empty tree and
    // not as an error. Even with Yes queued there is nothing to copy.
    EXPECT_EQ(importFile(dir.filePath("gone.bin")), 0);
    EXPECT_EQ(writeTreeStream(docTree.tree(), TreeControlState::documentTree()), before);
}

TEST_F(OldTreeImportTest, TheWindowShowsTheWholeOldTreeAndItsNote)
{
    OldTreeImportWindow w;
    EXPECT_EQ(w.windowTitle(), "Import old Brasswick tree");
    // Neighbouring literals without a comma join into one line, so the text has seven fewer breaks
    // than it seems here; the trailing spaces are part of it and must match.
    EXPECT_EQ(w.noteLabel->text().split('\n'),
              (QStringList{"If the current tree contains valuable content, it's advised to make a copy of the "
                           "current treeview, ",
                           "before importing another tree.", "", "The imported tree is translated as well as possible. ",
                           "Icons can not be converted. Instead each imported treenode gets the icon by searching "
                           "the first",
                           "application in the associated list."}));
    ASSERT_TRUE(w.openFile(oldTreeFile()));
    w.show();
    // The first node is expanded with its whole subtree.
    QTreeView *v = w.oldTreeView;
    // The path down by row: the old first node, its fourth child "Folder", then that node's second
    // child "Deeper". The captions are checked before the expansion so that a wrong row shows up
    // as such.
    const QModelIndex root = v->model()->index(0, 0);
    const QModelIndex folder = v->model()->index(3, 0, root);
    const QModelIndex deeper = v->model()->index(1, 0, folder);
    EXPECT_EQ(folder.data().toString(), "Folder");
    EXPECT_EQ(deeper.data().toString(), "Deeper");
    EXPECT_TRUE(v->isExpanded(root));
    EXPECT_TRUE(v->isExpanded(folder));
    EXPECT_TRUE(v->isExpanded(deeper));
    EXPECT_EQ(v->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(v->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(OldTreeImportTest, RunAsksForTheFileAndImportsFromTheModalWindow)
{
    // An empty name from the chooser stands for a cancelled file dialog.
    OldTreeImportWindow::setFileChooser([&](QWidget *) { return QString(); });
    OldTreeImportWindow::run(&docTree);
    EXPECT_EQ(docTree.tree().count(), 2);  // Cancel ends the import

    // A file that is no old tree: the message, and no window.
    const QString bad = dir.filePath("bad.bin");
    ASSERT_TRUE(writeAll(bad, "TPF0"));
    OldTreeImportWindow::setFileChooser([&](QWidget *) { return bad; });
    OldTreeImportWindow::run(&docTree);
    // Counts over both runs so far, so it also shows that the cancelled one reported nothing.
    EXPECT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(docTree.tree().count(), 2);

    // The old tree: the modal window's "Import" copies it.
    OldTreeImportWindow::setFileChooser([](QWidget *) { return oldTreeFile(); });
    // run() does not return while the modal window is open, so the answer and the click must both
    // be arranged before it is called.
    DialogService::queueAnswer(mrYes);
    bool clicked = false;
    // The timer fires in the event loop that the modal window runs inside run(), when that window
    // is already the active one. An ASSERT in the lambda leaves only the lambda, so `clicked`
    // tells the test whether the button was reached.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<OldTreeImportWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        clicked = true;
        w->importButton->click();
    });
    // Nothing else here closes the window, so this call can return only once the click has ended
    // it.
    OldTreeImportWindow::run(&docTree);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(docTree.tree().count(), 2 + 9);
}

} // namespace
