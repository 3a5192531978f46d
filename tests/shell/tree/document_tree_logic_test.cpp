// Tree structure and the window's screen-free rules: absolute indexes, the
// 5001-node clipboard limit, captions of dropped files, filling a node from
// its target.
#include <gtest/gtest.h>

#include "shell/tree/document_tree_logic.h"
#include "shell/data/file_assoc_table.h"
#include "shell/tree/tree_model_adapter.h"

using namespace zorvo;

using namespace doctree;

// A node comes before its children, and a whole branch before the next sibling: r is 0, a 1, a1 2,
// b 3, top2 4 and c 5. Top-level nodes continue the same count.
TEST(TreeData, AbsoluteIndexesAreDepthFirstPreOrder)
{
    TreeData t;
    TreeNode *r = t.addChild(nullptr, "r");
    TreeNode *a = t.addChild(r, "a");
    TreeNode *a1 = t.addChild(a, "a1");
    TreeNode *b = t.addChild(r, "b");
    TreeNode *top2 = t.addChild(nullptr, "top2");
    TreeNode *c = t.addChild(top2, "c");
    const std::vector<TreeNode *> order{r, a, a1, b, top2, c};
    ASSERT_EQ(t.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.nodeAt(i), order[size_t(i)]) << i;
        EXPECT_EQ(t.absoluteIndex(order[size_t(i)]), i);
    }
    EXPECT_EQ(t.nodeAt(6), nullptr);
    // An index outside the tree, negative or past the end, gives a null pointer.
    EXPECT_EQ(t.nodeAt(-1), nullptr);
    EXPECT_EQ(t.nodeDataByIndex(7), nullptr);
    // A record is made on first need.
    EXPECT_FALSE(b->hasData());
    // Index 3 is b. Asking for its data creates the record, and a new record starts with RO1 set.
    EXPECT_TRUE(t.nodeDataByIndex(3)->RO1);
    EXPECT_TRUE(b->hasData());
    // Removing a takes its child a1 along, so six nodes become four and b moves up from index 3 to
    // 1.
    t.remove(a);
    EXPECT_EQ(t.count(), 4);
    EXPECT_EQ(t.nodeAt(1), b);
}

TEST(TreeLogic, CopyBuffersAtMost5001Nodes)
{
    TreeData t;
    TreeNode *r = t.addChild(nullptr, "r");
    for (int i = 0; i < 6000; ++i)
        t.addChild(r, QString::number(i));
    NodeBuffer buffer;
    // The root is left out, so the candidates are the children "0" to "5999" in tree order. The
    // first 5001 of them end at "5000".
    collectNodes(t, [&](const TreeNode *n) { return n != r; }, PasteMode::Copy, buffer);
    ASSERT_EQ(buffer.nodes.size(), MaxBufferedNodes);
    EXPECT_EQ(buffer.nodes.first()->caption, "0");
    EXPECT_EQ(buffer.nodes.last()->caption, "5000");
}

TEST(TreeLogic, StaleBufferPastesNothing)
{
    TreeItemModel model;
    TreeNode *r = model.insertNode(nullptr, -1, "r");
    TreeNode *a = model.insertNode(r, -1, "a");
    TreeNode *b = model.insertNode(r, -1, "b");
    NodeBuffer buffer;
    collectNodes(model.tree(), [&](const TreeNode *n) { return n == a; }, PasteMode::Copy, buffer);
    // Removing the node after it was collected makes the buffer stale. The paste must add nothing
    // and empty the buffer, which leaves just r and b.
    model.removeNode(a);
    const PasteResult res = pasteNodes(model, buffer, b, true);
    EXPECT_EQ(res.pasted, 0);
    EXPECT_TRUE(buffer.nodes.isEmpty());
    EXPECT_EQ(model.tree().count(), 2);
}

TEST(TreeLogic, DroppedFileCaptions)
{
    // Stands in for reading a page's title. The spaces around it show that titles are trimmed.
    // `untitled.htm` does not match the ending, gets an empty title and falls back to its file
    // name.
    auto title = [](const QString &f) { return f.endsWith("titled.html") ? QString("  The Title ") : QString(); };
    const std::pair<QString, QString> cases[] = {
        {"/d/notes.txt", "notes"},
        {"/d/backup.tar.gz", "backup"},                  // one more extension goes
        {"/d/Shortcut to editor.lnk", "editor"},         // "shortcut to " goes
        {"/d/titled.html", "The Title"},
        {"/d/untitled.htm", "untitled"},
        {"/d/my.page.html", "my.page"},                  // pages keep their inner points
        {"/d/README", "README"},
    };
    for (const auto &[path, caption] : cases)
        EXPECT_EQ(droppedFileCaption(path, title), caption) << path.toStdString();
}

TEST(TreeLogic, AssignNodeTargetUsesTheAssociationTable)
{
    // The association table is shared by the whole program, so it is copied here and restored at
    // the end.
    FileAssocTable saved = fileAssocTable();
    fileAssocTable().clear();
    fileAssocTable().append({"txt", 10, ItemKind::AsciiEditor, ItemKind::XmlEditor});
    struct Case {
        QString target;
        QString caption;
        int image, fk1, fk2, ei1; // fk1, fk2: the numbers the record stores
    };
    // `notes_txt.7z` finds the txt row through the `_txt` before its archive extension, while
    // `plain.7z` finds none, yet EI1 is 1 for both. Without a matching row the caption is the full
    // file name; a web address keeps the caption already given.
    const Case cases[] = {
        {"/d/notes.txt", "notes", 10, 2, 29, 0},
        {"/d/notes_txt.7z", "notes_txt", 10, 2, 29, 1},
        {"/d/plain.7z", "plain.7z", 15, 0, 0, 1},
        {"/d/data.xyz", "data.xyz", 15, 0, 0, 0},
        {"https://example.org/page.htm", "given", 13, 14, 14, 0},
    };
    for (const Case &c : cases) {
        TreeNode node("given");
        TreeItemRecord r;
        assignNodeTarget(c.target, node, r);
        EXPECT_EQ(node.caption, c.caption) << c.target.toStdString();
        EXPECT_EQ(node.imageIndex, c.image) << c.target.toStdString();
        EXPECT_EQ(node.selectedIndex, c.image);
        EXPECT_EQ(r.FK1, c.fk1) << c.target.toStdString();
        EXPECT_EQ(r.FK2, c.fk2);
        EXPECT_EQ(r.EI1, c.ei1);
        EXPECT_EQ(r.TG, c.target);
    }
    fileAssocTable() = saved;
}
