// The tree file of the tool windows: a plain tree with state indexes and no
// node data, and a tree with a component per node, read and write back byte
// for byte; the document tree's files go through the same reader unchanged;
// damaged files are refused and put aside.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/tree/tree_component_file.h"
#include "tests/common/kept_node_component.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

QString valueText(const std::vector<ComponentProperty> &properties, const QString &name)
{
    for (const ComponentProperty &p : properties)
        if (p.name == name)
            return p.value.isInteger() ? QString::number(p.value.integer)
                   : p.value.type == ValueType::True ? QStringLiteral("True")
                   : p.value.type == ValueType::False ? QStringLiteral("False")
                                                       : p.value.text;
    return QStringLiteral("<none>");
}

} // namespace

TEST(TreeComponentFile, PlainTreeWithStateIndexesRoundTrips)
{
    const QByteArray bytes = readAll(fixture("tree/tool_tree_states.bin"));
    ASSERT_FALSE(bytes.isEmpty());
    // Without a node component the reader accepts a plain tree only; the same call on a file with
    // components per node throws, as a later test checks.
    TreeComponentFile file(QStringLiteral("TTreeView"));
    TreeData tree;
    ASSERT_NO_THROW(file.read(bytes, tree));

    EXPECT_EQ(file.className(), "TTreeView");
    EXPECT_EQ(file.componentName(), "Tree");
    EXPECT_EQ(file.properties().size(), 10u);
    EXPECT_EQ(valueText(file.properties(), "Top"), "145");
    EXPECT_EQ(valueText(file.properties(), "PopupMenu"), "Popup_tree");

    struct Expected {
        const char *caption;
        int level, image, selected, state, overlay;
    };
    // The third row has four different numbers (1, 2, 0, 3), so two index fields swapped by the
    // reader would show. Its caption and the last one also test text outside ASCII.
    const Expected expected[] = {
        {"Preferences", 0, 0, 0, 0, -1},
        {"/home/u/pictures", 1, 1, 1, -1, -1},
        {"/home/u/Fotos café", 1, 1, 2, 0, 3},
        {"holiday", 2, 1, 1, -1, -1},
        {"/home/u/日本", 1, 1, 1, -1, -1},
    };
    // Ties the tree to the table's length before both are indexed with i.
    ASSERT_EQ(tree.count(), int(std::size(expected)));
    for (int i = 0; i < tree.count(); ++i) {
        const TreeNode *n = tree.nodeAt(i);
        const Expected &e = expected[i];
        EXPECT_EQ(n->caption, QString::fromUtf8(e.caption)) << i;
        EXPECT_EQ(n->level(), e.level) << i;
        EXPECT_EQ(n->imageIndex, e.image) << i;
        EXPECT_EQ(n->selectedIndex, e.selected) << i;
        EXPECT_EQ(n->stateIndex, e.state) << i;
        EXPECT_EQ(n->overlayIndex, e.overlay) << i;
        EXPECT_FALSE(n->hasData()) << i;
    }

    // The class name, component name and properties kept by read() are written out again with the
    // nodes, so the file object must be the one that did the reading.
    EXPECT_EQ(file.write(tree), bytes);
}

TEST(TreeComponentFile, TreeWithANodeComponentRoundTrips)
{
    const QByteArray bytes = readAll(fixture("tree/tool_tree_web.bin"));
    ASSERT_FALSE(bytes.isEmpty());
    // Holds the properties per node, outside the tree. The file object gets its address and uses
    // it in both read() and write(), so it has to live as long.
    KeptNodeComponent web("tWebNode_Data");
    TreeComponentFile file(QStringLiteral("tstreaming_webtree"), &web);
    TreeData tree;
    ASSERT_NO_THROW(file.read(bytes, tree));

    // Four of the six nodes are at the top level, so two lie deeper; node numbers still run in
    // pre-order across all of them.
    ASSERT_EQ(tree.count(), 6);
    EXPECT_EQ(tree.topLevelCount(), 4);
    EXPECT_EQ(file.componentName(), "");
    const TreeNode *example = tree.nodeAt(1);
    EXPECT_EQ(example->caption, "Example");
    EXPECT_EQ(valueText(web.propertiesOf(example), "URL"), "https://example.org/");
    EXPECT_EQ(valueText(web.propertiesOf(example), "Tag"), "3");
    EXPECT_EQ(valueText(web.propertiesOf(tree.nodeAt(3)), "NodExp"), "True");
    EXPECT_EQ(valueText(web.propertiesOf(tree.nodeAt(4)), "URL"), "file:///home/u/page.html");
    // The last node has no component, and gets none on writing.
    EXPECT_TRUE(web.propertiesOf(tree.nodeAt(5)).empty());
    // An empty component written for this node would add bytes and break the comparison below.
    EXPECT_FALSE(web.hasComponent(*tree.nodeAt(5)));

    EXPECT_EQ(file.write(tree), bytes);
}

// The document tree's files hold nothing the shared reader cannot carry
// through unchanged, whatever its node record.
TEST(TreeComponentFile, DocumentTreeFixturesReadAndWriteIdentically)
{
    const QByteArray golden = readAll(fixture("tree/golden_tree.bin"));
    // Keeps the record's properties by name without interpreting them, which is why the shared
    // reader can carry them through.
    KeptNodeComponent records("TND");
    TreeComponentFile file(QStringLiteral("tstreaming_tree"), &records);
    TreeData tree;
    ASSERT_NO_THROW(file.read(golden, tree));
    EXPECT_EQ(tree.count(), 3);
    EXPECT_EQ(valueText(records.propertiesOf(tree.nodeAt(0)), "TG"), "Main Node");
    EXPECT_EQ(file.write(tree), golden);

    // The older form (one zero after each record) reads the same tree and
    // writes the current form.
    KeptNodeComponent older("TND");
    TreeComponentFile olderFile(QStringLiteral("tstreaming_tree"), &older);
    TreeData olderTree;
    ASSERT_NO_THROW(olderFile.read(readAll(fixture("tree/golden_tree_single_zero.bin")), olderTree));
    // Compared with the current form and not with its own input, since the two files differ in
    // bytes but hold the same tree.
    EXPECT_EQ(olderFile.write(olderTree), golden);
}

TEST(TreeComponentFile, TreeBuiltInCodeSavesAndLoads)
{
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, "Preferences");
    root->stateIndex = 0;
    TreeNode *a = tree.addChild(root, "/data/a");
    a->imageIndex = a->selectedIndex = 4;
    TreeNode *b = tree.addChild(a, QString(300, QChar('x')));  // stored cut to 255
    KeptNodeComponent web("tWebNode_Data");
    // The URL has 14 + 300 = 314 characters, more than the 255 a caption may keep, and must come
    // back whole.
    web.setProperties(a, {{"NodExp", ComponentValue::fromBool(true)},
                          {"URL", ComponentValue::fromString(QString("https://x.org/") + QString(300, 'q'))}});
    TreeComponentFile file(QStringLiteral("tstreaming_webtree"), &web);
    file.setProperties({{"Indent", ComponentValue::fromInteger(19)}});

    QTemporaryDir dir;
    const QString name = dir.filePath("z_browser_tree.bin");
    QByteArray contents;
    // Hands back the bytes that were written; load() returns its own copy of what it read, and the
    // two must agree.
    ASSERT_TRUE(file.save(name, tree, nullptr, &contents));
    EXPECT_FALSE(contents.isEmpty());

    // A second store and a second file object make sure that everything checked below came from
    // disk.
    KeptNodeComponent back("tWebNode_Data");
    TreeComponentFile again(QStringLiteral("tstreaming_webtree"), &back);
    TreeData loaded;
    const TreeLoadResult r = again.load(name, loaded);
    ASSERT_EQ(r.status, TreeLoadResult::Loaded);
    EXPECT_EQ(r.contents, contents);
    ASSERT_EQ(loaded.count(), 3);
    EXPECT_EQ(loaded.nodeAt(0)->stateIndex, 0);
    EXPECT_EQ(loaded.nodeAt(1)->imageIndex, 4);
    EXPECT_EQ(loaded.nodeAt(2)->caption, QString(255, QChar('x')));
    // The lists are looked up by nodes of two different trees; equality means that the component
    // was attached to the right node again.
    EXPECT_EQ(back.propertiesOf(loaded.nodeAt(1)), web.propertiesOf(a));
    EXPECT_TRUE(back.propertiesOf(loaded.nodeAt(0)).empty());
    EXPECT_EQ(valueText(again.properties(), "Indent"), "19");
    Q_UNUSED(b);
    // The cut caption is stable: once stored with 255 characters, a further save changes nothing.
    EXPECT_EQ(again.write(loaded), readAll(name));
}

TEST(TreeComponentFile, StrayComponentsAreDroppedAndDamagedFilesRefused)
{
    const QByteArray web = readAll(fixture("tree/tool_tree_web.bin"));
    // A component that names no node, or a node that already has one, is
    // read and dropped.
    for (const char *name : {"ID99", "ID01", "ID1"}) {
        QByteArray stray = web;
        // Searches with the length byte in front, so that only a whole name of three characters
        // can match.
        const qsizetype at = stray.indexOf(QByteArray("\x03ID4", 4));
        ASSERT_GT(at, 0);
        // The length byte changes along with the name, 4 for "ID99" and "ID01" and 3 for "ID1", so
        // the rest of the stream still parses.
        stray.replace(at, 4, QByteArray(1, char(qstrlen(name))) + name);
        KeptNodeComponent c("tWebNode_Data");
        TreeComponentFile f(QStringLiteral("tstreaming_webtree"), &c);
        TreeData tree;
        ASSERT_NO_THROW(f.read(stray, tree)) << name;
        // Node 4 has lost its component because of the new name, and node 1 keeps its own URL: a
        // second component for the same node does not replace the first.
        EXPECT_TRUE(c.propertiesOf(tree.nodeAt(4)).empty()) << name;
        EXPECT_EQ(valueText(c.propertiesOf(tree.nodeAt(1)), "URL"), "https://example.org/") << name;
    }

    struct Case {
        const char *what;
        QByteArray bytes;
        bool withComponent;
    };
    QByteArray wrongClass = web;
    // The new name is as long as the old one, so the stream stays well formed and the class name
    // is the only thing wrong.
    wrongClass.replace(QByteArray("tWebNode_Data"), QByteArray("tWebNode_Date"));
    const QByteArray states = readAll(fixture("tree/tool_tree_states.bin"));
    // The cut node list ends four bytes into the first caption, "Pref"; the last case adds a
    // single zero byte to a complete file.
    const Case cases[] = {
        {"components where the tree has none", web, false},
        {"a component of another class", wrongClass, true},
        {"a cut file", web.left(web.size() - 3), true},
        {"a cut node list", states.left(states.indexOf("Preferences") + 4), false},
        {"bytes after the end", states + QByteArray("\x00", 1), false},
    };
    for (const Case &c : cases) {
        KeptNodeComponent component("tWebNode_Data");
        TreeComponentFile f(QStringLiteral("tstreaming_webtree"), c.withComponent ? &component : nullptr);
        TreeData tree;
        EXPECT_THROW(f.read(c.bytes, tree), TreeFileError) << c.what;
        // The tree must be empty after the throw, also in the cases where its nodes were read
        // before the components turned out bad.
        EXPECT_EQ(tree.count(), 0) << c.what;
    }

    // On disk: the damaged file is put aside whole, never overwritten.
    QTemporaryDir dir;
    const QString name = dir.filePath("z_icon_browser.bin");
    const QByteArray damaged = states.left(states.size() - 10);
    ASSERT_TRUE(writeAll(name, damaged));
    TreeComponentFile f(QStringLiteral("TTreeView"));
    TreeData tree;
    // Where read() throws, load() reports the outcome as a status and moves the file away.
    const TreeLoadResult r = f.load(name, tree);
    EXPECT_EQ(r.status, TreeLoadResult::Damaged);
    EXPECT_EQ(tree.count(), 0);
    // With the name free again, a later save under it cannot destroy the damaged bytes, which stay
    // complete under movedTo.
    EXPECT_FALSE(QFile::exists(name));
    ASSERT_FALSE(r.movedTo.isEmpty());
    EXPECT_EQ(readAll(r.movedTo), damaged);
    EXPECT_TRUE(damagedTreeFileMessage(name, r).contains(r.movedTo));
    // A file that does not exist has its own status, so a first run is not taken for damage.
    EXPECT_EQ(f.load(dir.filePath("none.bin"), tree).status, TreeLoadResult::Missing);
}
