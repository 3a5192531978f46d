// The node tree of the acquisition window and the signal workbench: its tree
// file, the templates file and the node operations both windows share.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "measurement/nodes/node_tree_model.h"
#include "shell/child/disk_file_guard.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Every node as "level caption image [data]", for whole-tree comparisons.
QStringList dump(const NodeTreeModel &m)
{
    QStringList out;
    m.tree().forEach([&](TreeNode *n) {
        QString line = QString(n->level() * 2, ' ') + n->caption + " " + QString::number(n->imageIndex) + "/"
                       + QString::number(n->selectedIndex) + (n->expanded ? " +" : " -");
        if (const NodeData *d = m.nodeData(n))
            line += QStringLiteral(" [fs%1 fc%2 ne%3 code=%4 dw%5 ep%6]")
                        .arg(d->fontStyle)
                        .arg(d->fontColor)
                        .arg(d->expanded)
                        .arg(d->code)
                        .arg(d->displayWanted)
                        .arg(d->editorPos);
        out << line;
    });
    return out;
}

void buildDefault(NodeTreeModel &m)
{
    m.addNode(nullptr, "Settings", clNone, 97);
}

} // namespace

TEST(NodeTree, TreeFileRoundTripsEveryNodeAndItsData)
{
    QTemporaryDir dir;
    const QString treeFile = nodeTreeFileName(dir.path() + "/run.adc");
    EXPECT_EQ(treeFile, dir.path() + "/run_tree.bin");
    const QString templates = dir.path() + "/t_adc_templates.txt";

    NodeTreeModel m;
    TreeNode *root = m.addNode(nullptr, "Signals", 0x123456, 17);
    TreeNode *a = m.addNode(root, "Filter \u00e9", clNone, 23);
    TreeNode *b = m.addNode(a, "Deep", 0xFF, 24);
    m.addNode(nullptr, "Second root", clRed, 25);
    NodeData &d = *m.nodeData(b);
    d.fontStyle = fsItalic | fsUnderline | fsStrikeOut;
    d.code = "y = lfilter(b, a, x)\r\nprint('\u00fc')";
    d.displayWanted = false;
    d.editorPos = 4711;
    root->expanded = true;
    a->expanded = true;
    // A node without data stays without.
    TreeNode *bare = m.insertNode(a, -1, "no data");
    bare->imageIndex = 28;
    bare->selectedIndex = 28;
    ASSERT_EQ(m.nodeData(bare), nullptr);

    // A tree saved without having been loaded is not written.
    EXPECT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_FALSE(QFileInfo::exists(treeFile));

    const QStringList before = dump(m);
    const QByteArray image = m.writeTreeImage();
    NodeTreeModel again;
    again.readTreeImage(image);
    // Expansion travels in the data and is applied by loadTree; the image
    // alone keeps it in the data.
    QStringList expected = before;
    for (QString &line : expected)
        line.replace(" + [", " - [").replace(" +", " -");
    EXPECT_EQ(dump(again), expected);
    EXPECT_EQ(again.writeTreeImage(), image);

    // Through the files: loadTree applies expansion; saveTree stores it.
    ASSERT_TRUE(testsupport::writeAll(treeFile, image));
    NodeTreeModel loaded;
    loaded.loadTree(treeFile, templates, buildDefault);
    loaded.tree().forEach([&](TreeNode *n) { n->expanded = n->caption.startsWith("Signals") || n->caption == "Filter \u00e9"; });
    ASSERT_TRUE(loaded.saveTree(treeFile, templates));
    NodeTreeModel third;
    auto result = third.loadTree(treeFile, templates, buildDefault);
    EXPECT_EQ(result.status, TreeLoadResult::Loaded);
    // Templates group removed at the save and added again at the load.
    ASSERT_NE(third.templatesGroup(), nullptr);
    third.deleteNode(third.templatesGroup());
    QStringList withExpansion = dump(third);
    EXPECT_EQ(withExpansion.size(), before.size());
    EXPECT_TRUE(withExpansion[0].startsWith("Signals 17/17 + [fs1 fc1193046 ne1")) << withExpansion[0].toStdString();
    EXPECT_TRUE(withExpansion[2].contains("ep4711")) << withExpansion[2].toStdString();
    EXPECT_TRUE(withExpansion[2].contains("dw0"));
    EXPECT_EQ(third.nodeData(third.tree().nodeAt(2))->code, d.code);
    EXPECT_EQ(withExpansion[3], "    no data 28/28 -");
    EXPECT_EQ(third.nodeData(third.tree().nodeAt(3)), nullptr);
}

TEST(NodeTree, MissingAndDamagedTreeFiles)
{
    QTemporaryDir dir;
    const QString treeFile = dir.path() + "/x_tree.bin";
    const QString templates = dir.path() + "/t.txt";
    NodeTreeModel m;
    auto r = m.loadTree(treeFile, templates, buildDefault);
    EXPECT_EQ(r.status, TreeLoadResult::Missing);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(dump(m), (QStringList{"Settings 97/97 - [fs0 fc536870911 ne0 code= dw1 ep0]",
                                    "  Templates 16/16 - [fs1 fc12639424 ne0 code= dw1 ep0]"}));

    // A damaged file is put aside and reported, and the default tree built.
    const QByteArray damaged("TPF0\x10tstreaming_tree2\x00garbage", 29);
    ASSERT_TRUE(testsupport::writeAll(treeFile, damaged));
    r = m.loadTree(treeFile, templates, buildDefault);
    EXPECT_EQ(r.status, TreeLoadResult::Damaged);
    EXPECT_TRUE(r.message.contains(treeFile)) << r.message.toStdString();
    EXPECT_EQ(m.tree().root()->caption, "Settings");
    const QStringList aside = QDir(dir.path()).entryList({"x_tree.bin.damaged*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testsupport::readAll(dir.path() + "/" + aside[0]), damaged);
    ASSERT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_EQ(testsupport::readAll(dir.path() + "/" + aside[0]), damaged);
}

TEST(NodeTree, TemplatesFileRules)
{
    QTemporaryDir dir;
    const QString treeFile = dir.path() + "/x_tree.bin";
    const QString templates = dir.path() + "/zorvo_adc_templates.txt";
    ASSERT_TRUE(testsupport::writeAll(templates, "ignored before the first template\r\n"
                                                 "==My preset 2\r\n"
                                                 "  gain 3  \r\n"
                                                 "\r\n"
                                                 "Color\r\n"
                                                 "==Preset\r\n"
                                                 "==Preset 7\r\n"
                                                 "==ab 0\r\n"));
    NodeTreeModel m;
    m.loadTree(treeFile, templates, buildDefault);
    TreeNode *group = m.templatesGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->parent(), m.tree().root());
    struct Expect { const char *caption; int image; } expect[] = {
        {"My preset", 213}, {"Preset", 214}, {"Preset 7", 214}, {"ab", 211}};
    ASSERT_EQ(group->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(group->child(i)->caption, expect[i].caption);
        EXPECT_EQ(group->child(i)->imageIndex, expect[i].image);
        EXPECT_EQ(m.nodeData(group->child(i))->fontColor, 0xFF0000);
        EXPECT_EQ(m.nodeData(group->child(i))->fontStyle, fsBold);
    }
    TreeNode *preset = group->child(0);
    ASSERT_EQ(preset->childCount(), 2);
    EXPECT_EQ(preset->child(0)->caption, "gain 3");
    EXPECT_EQ(preset->child(0)->imageIndex, 44);
    EXPECT_EQ(m.nodeData(preset->child(0))->fontColor, clNone);
    EXPECT_EQ(m.nodeData(preset->child(0))->fontStyle, 0);
    EXPECT_EQ(m.nodeData(preset->child(1))->fontColor, 0x0000FF);
    EXPECT_EQ(m.nodeData(preset->child(1))->fontStyle, fsBold);

    // Saving writes the group back (in the file's line ends) and removes it.
    ASSERT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_EQ(m.templatesGroup(), nullptr);
    const QByteArray saved = testsupport::readAll(templates);
    EXPECT_EQ(saved, "==My preset 2\r\ngain 3\r\nColor\r\n==Preset 3\r\n==Preset 7 3\r\n==ab 0\r\n");
    // The tree file holds no templates.
    NodeTreeModel plain;
    plain.readTreeImage(testsupport::readAll(treeFile));
    EXPECT_EQ(dump(plain).size(), 1);
    // Load then save again gives the same bytes.
    m.loadTree(treeFile, templates, buildDefault);
    ASSERT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_EQ(testsupport::readAll(templates), saved);

    // Without a "templates" child of the first root node the file is left alone.
    m.loadTree(treeFile, templates, buildDefault);
    m.templatesGroup()->caption = "Renamed";
    m.deleteNode(m.tree().root()->child(0));
    ASSERT_TRUE(testsupport::writeAll(templates, "==kept 1\n"));
    ASSERT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_EQ(testsupport::readAll(templates), "==kept 1\n");

    // A template with an image outside the four states keeps its caption.
    m.loadTree(treeFile, templates, buildDefault);
    m.templatesGroup()->child(0)->imageIndex = 44;
    ASSERT_TRUE(m.saveTree(treeFile, templates));
    EXPECT_EQ(testsupport::readAll(templates), "==kept 3\n");
}

// The templates file, shared by the windows, is written only when the
// templates changed here: what another window wrote meanwhile stays.
TEST(NodeTree, TemplatesFileIsWrittenOnlyWhenTheTemplatesChangedHere)
{
    struct Case {
        const char *name;
        bool edit;           // a template renamed here
        const char *outside; // written by another window after the load, or nullptr
        QByteArray expected; // nullptr: the file is left untouched
    };
    const Case cases[] = {
        {"unchanged", false, nullptr, QByteArray()},
        {"unchanged, changed in another window since", false, "==other 1\r\nColor\r\n", QByteArray()},
        {"renamed here", true, nullptr, "==Renamed 2\r\ngain 3\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString treeFile = dir.path() + "/x_tree.bin";
        const QString templates = dir.path() + "/zorvo_adc_templates.txt";
        ASSERT_TRUE(testsupport::writeAll(templates, "==My preset 2\r\ngain 3\r\n"));
        NodeTreeModel m;
        m.loadTree(treeFile, templates, buildDefault);
        if (c.edit)
            m.templatesGroup()->child(0)->caption = "Renamed";
        if (c.outside) {
            const QString other = templates + ".other";
            ASSERT_TRUE(testsupport::writeAll(other, c.outside));
            ASSERT_TRUE(QFile::remove(templates));
            ASSERT_TRUE(QFile::rename(other, templates));
        }
        const QByteArray before = testsupport::readAll(templates);
        const FileStamp stamp = FileStamp::of(templates);
        ASSERT_TRUE(m.saveTree(treeFile, templates));
        if (c.expected.isNull()) {
            EXPECT_EQ(testsupport::readAll(templates), before);
            EXPECT_TRUE(FileStamp::of(templates) == stamp);
        } else {
            EXPECT_EQ(testsupport::readAll(templates), c.expected);
        }
    }
}

TEST(NodeTree, CopyMoveAndDrop)
{
    NodeTreeModel m;
    TreeNode *root = m.addNode(nullptr, "root", clNone, 1);
    TreeNode *a = m.addNode(root, "a", 0xFF, 2);
    TreeNode *a1 = m.addNode(a, "a1", clNone, 3);
    TreeNode *b = m.addNode(root, "b", clNone, 4);
    m.nodeData(a)->code = "x = 1";
    m.nodeData(a)->editorPos = 7;
    m.nodeData(a)->displayWanted = false;
    TreeNode *bare = m.insertNode(a1, -1, "bare");

    // Copy as the last child: captions, images and data, not the editor position.
    TreeNode *copy = m.copyNode(a, b, NodeTreeModel::Placement::LastChild);
    ASSERT_EQ(copy->parent(), b);
    EXPECT_EQ(copy->caption, "a");
    EXPECT_EQ(copy->selectedIndex, 2);
    EXPECT_EQ(m.nodeData(copy)->code, "x = 1");
    EXPECT_FALSE(m.nodeData(copy)->displayWanted);
    EXPECT_EQ(m.nodeData(copy)->editorPos, 0);
    ASSERT_EQ(copy->childCount(), 1);
    ASSERT_EQ(copy->child(0)->childCount(), 1);
    EXPECT_NE(m.nodeData(copy->child(0)->child(0)), nullptr);  // a copy always has data
    EXPECT_EQ(m.nodeData(bare), nullptr);

    // assign keeps the target's editor position.
    NodeData target;
    target.editorPos = 99;
    target.assign(*m.nodeData(a));
    EXPECT_EQ(target.editorPos, 99);
    EXPECT_EQ(target.code, "x = 1");

    // Copying a node into itself copies the subtree as it was.
    TreeNode *self = m.copyNode(a, a, NodeTreeModel::Placement::LastChild);
    EXPECT_EQ(self->parent(), a);
    EXPECT_EQ(self->childCount(), 1);

    // Insert before.
    TreeNode *before = m.copyNode(b, a, NodeTreeModel::Placement::InsertBefore);
    EXPECT_EQ(before->row(), 0);
    EXPECT_EQ(a->row(), 1);

    // Drops: on a root node (or an icon) as last child, else before the target.
    const int nodes = m.tree().count();
    EXPECT_EQ(m.dropNode(b, root, false, false), b);
    EXPECT_EQ(b->row(), root->childCount() - 1);
    EXPECT_EQ(m.dropNode(b, a1, false, false), b);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(b->row(), 0);
    EXPECT_EQ(m.dropNode(a1, b, true, false), a1);
    EXPECT_EQ(a1->parent(), b);
    EXPECT_EQ(m.tree().count(), nodes);
    // Not into its own subtree.
    EXPECT_EQ(m.dropNode(a, a1, true, false), nullptr);
    // A copy drop adds nodes.
    TreeNode *dropped = m.dropNode(a1, root, false, true);
    EXPECT_EQ(dropped->parent(), root);
    EXPECT_EQ(m.tree().count(), nodes + 2);

    // Deleting frees the data of the whole subtree.
    const int left = m.tree().count() - a->subtreeSize();
    m.deleteNode(a);
    EXPECT_EQ(m.tree().count(), left);
}
