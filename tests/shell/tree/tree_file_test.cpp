// Tree files: the golden file round-trips byte for byte, big trees survive a
// save and load, damaged files are refused and kept, targets are rewritten by
// the path-changes file.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <QFile>
#include <QTemporaryDir>

#include "platform/bgr_color.h"
#include "shell/tree/path_changes.h"
#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_node_list.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Each call reads the fixture anew and returns its own copy, so a test can patch the bytes without
// changing what later calls get.
QByteArray golden()
{
    return readAll(fixture("tree/golden_tree.bin"));
}

// A tree of n nodes with varied depth, captions and records.
void buildTree(TreeData &tree, int n)
{
    // path is the branch of the node added last: path[k] is the node at level k, and the last
    // entry is the node itself. A node of depth d therefore takes path[d - 1] as its parent.
    std::vector<TreeNode *> path;
    for (int i = 0; i < n; ++i) {
        // Depth wanders up and down so that the shape is not trivial.
        int depth = i == 0 ? 0 : 1 + (i * 7 % 13) % 6;
        // Drops the branches that ended. For i > 0 the depth is at least 1, so node 0 stays in
        // path and is the only top-level node.
        while (int(path.size()) > depth)
            path.pop_back();
        // A node can lie only one level below the one before it. For i = 1 the formula gives 1 + 7
        // % 6 = 2, but path holds only node 0, so the depth becomes 1 and path[0] is the parent.
        // Without this limit path would be indexed past its end.
        if (depth > int(path.size()))
            depth = int(path.size());
        TreeNode *parent = depth == 0 ? nullptr : path[size_t(depth - 1)];
        // With 5000 nodes a caption has at most 10 + 36 = 46 characters, well below the 255 bytes
        // at which captions are cut.
        TreeNode *node = tree.addChild(parent, QString("node %1 ").arg(i) + QString(i % 37, QChar('x')));
        node->imageIndex = i % 215;
        node->selectedIndex = (i + 1) % 215;
        // The fields run through cycles of different lengths, and EI2 differs for each node, so a
        // record that lands on the wrong node does not compare equal.
        TreeItemRecord &r = node->ensureData();
        r.NE = i % 3 == 0;
        r.FS = quint8(i % 16);
        r.FC = i % 5 == 0 ? clRed : i * 4099;
        // One target in eleven is empty. The others grow by up to 399 letters, so a large tree has
        // targets on both sides of 255 characters.
        r.TG = i % 11 == 0 ? QString() : QString("/home/u/doc%1.txt").arg(i) + QString(i % 400, QChar('p'));
        r.FK1 = i % 64;
        r.RO1 = i % 2;
        r.FK2 = i * 1000;
        r.RO2 = i % 4 == 1;
        r.EP = i % 7 == 0 ? QString::number(i) : QString();
        r.DD = i % 9 == 0 ? "/tmp/é" : QString();
        r.WS = i % 3;
        r.EI1 = i % 2;
        r.EI2 = -i;
        path.resize(size_t(depth));
        path.push_back(node);
    }
}

// Holds the values of one node without pointers, so that nodes of two separate trees can be
// compared with ==.
struct Shape {
    QString caption;
    int level;
    int children;
    TreeItemRecord record;
    qint32 image, selected;
    bool operator==(const Shape &) const = default;
};

std::vector<Shape> shapeOf(const TreeData &tree)
{
    // A node without a record is entered with a default one, so these two cases compare equal. The
    // state image, overlay and data field are left out; comparing the written bytes covers them.
    std::vector<Shape> out;
    for (TreeNode *n : tree.nodes())
        out.push_back({n->caption, n->level(), n->childCount(), n->hasData() ? *n->data() : TreeItemRecord(), n->imageIndex,
                       n->selectedIndex});
    return out;
}

} // namespace

TEST(TreeFile, GoldenFileReadsAndWritesBackUnchanged)
{
    TreeData tree;
    TreeControlState state;
    ASSERT_NO_THROW(readTreeStream(golden(), tree, state));

    // The checks below use the nodes by index, so a wrong count has to end the test here. The
    // three nodes form one chain: node 1 is the child of node 0, and node 2 the child of node 1.
    ASSERT_EQ(tree.count(), 3);
    TreeNode *root = tree.nodeAt(0);
    EXPECT_EQ(root->caption, "Brasswick");
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->data()->FS, fsBold);
    EXPECT_EQ(root->data()->FC, clRed);
    EXPECT_EQ(root->data()->TG, "Main Node");
    EXPECT_EQ(root->data()->FK1, 11);

    TreeNode *longNode = tree.nodeAt(1);
    EXPECT_EQ(longNode->parent(), root);
    // A length above 255 does not fit into one length byte, so this node covers the longer stored
    // form of a string.
    EXPECT_GT(longNode->data()->TG.size(), 255);
    EXPECT_TRUE(longNode->data()->TG.endsWith("notes.txt"));
    EXPECT_EQ(longNode->data()->EP, "12");
    EXPECT_EQ(longNode->dataField, 0x5A5A);

    TreeNode *tool = tree.nodeAt(2);
    EXPECT_EQ(tool->parent(), longNode);
    const TreeItemRecord &t = *tool->data();
    EXPECT_EQ(t.FK1, 5);
    EXPECT_EQ(t.FK2, 7);
    EXPECT_FALSE(t.RO1);
    EXPECT_TRUE(t.RO2);
    EXPECT_EQ(t.FS, fsItalic | fsUnderline);
    EXPECT_EQ(t.FC, 0x123456);
    EXPECT_EQ(t.EP, "-v --long-option");
    EXPECT_EQ(t.DD, "/tmp");
    EXPECT_EQ(t.WS, 2);
    EXPECT_EQ(t.EI1, 1);

    EXPECT_EQ(state.className, "tstreaming_tree");
    EXPECT_EQ(state.width, 185);
    EXPECT_EQ(state.height, 449);
    EXPECT_EQ(state.color, clInfoBk);
    EXPECT_EQ(state.fontColor, clWindowText);
    EXPECT_EQ(state.fontHeight, -11);
    EXPECT_EQ(state.fontName, "MS Sans Serif");

    // The byte comparison also covers what the checks above do not name, in the nodes and in the
    // control state.
    const QByteArray again = writeTreeStream(tree, state);
    EXPECT_EQ(again, golden());
    // Written only on a mismatch. It stays in the system's temporary directory, where it can be
    // compared with the fixture.
    QFile dump(QDir::temp().filePath("tree_golden_again.bin"));
    if (again != golden() && dump.open(QIODevice::WriteOnly))
        dump.write(again);
}

TEST(TreeFile, ChildrenEndedByOneZeroByteReadTheSame)
{
    TreeData a, b;
    TreeControlState sa, sb;
    readTreeStream(golden(), a, sa);
    readTreeStream(readAll(fixture("tree/golden_tree_single_zero.bin")), b, sb);
    // sa and sb are not compared directly. sb is checked by the write below, which has to produce
    // the golden file's bytes.
    EXPECT_EQ(shapeOf(a), shapeOf(b));
    // Written back in the class library's own form: two zeros per child.
    EXPECT_EQ(writeTreeStream(b, sb), golden());
}

TEST(TreeFile, FiveThousandNodesSurviveSaveAndLoad)
{
    QTemporaryDir dir;
    TreeData tree;
    buildTree(tree, 5000);
    const TreeControlState state = TreeControlState::documentTree();
    const QString file = dir.filePath("s_tree.bin");
    ASSERT_TRUE(saveTreeFile(file, tree, state));

    TreeData back;
    TreeControlState backState;
    TreeLoadResult r = loadTreeFile(file, back, backState);
    ASSERT_EQ(r.status, TreeLoadResult::Loaded) << r.error.toStdString();
    auto expected = shapeOf(tree);
    // Captions are stored cut to 255 bytes; none here is that long.
    EXPECT_EQ(shapeOf(back), expected);

    // The second save also checks backState and the node fields that shapeOf leaves out: a stored
    // value that changed during the load would show as a difference between the two files.
    const QString second = dir.filePath("again_tree.bin");
    ASSERT_TRUE(saveTreeFile(second, back, backState));
    EXPECT_EQ(readAll(second), readAll(file));
}

TEST(TreeFile, FiftyThousandSiblingsRoundTripByteForByte)
{
    // One parent with 50,000 children: the shape that made reading and
    // showing a tree slow. Every field varies, so any slip shows in the bytes.
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, "Brasswick");
    root->ensureData().NE = true;
    // Item i becomes child i of the root but node i + 1 of the tree, because the root is node 0.
    // The checks below rely on this shift.
    for (int i = 0; i < 50000; ++i) {
        TreeNode *n = tree.addChild(root, QString("item %1 ").arg(i) + QString(i % 23, QChar(0xE9)));
        n->imageIndex = i % 215;
        n->selectedIndex = (i + 3) % 215;
        TreeItemRecord &r = n->ensureData();
        r.TG = i % 5 == 0 ? QString() : QString("/home/u/f%1.txt").arg(i);
        r.FK1 = i % 64;
        r.FS = quint8(i % 16);
        r.EI2 = -i;
    }
    const QByteArray bytes = writeTreeStream(tree, TreeControlState::documentTree());

    TreeData back;
    TreeControlState state;
    readTreeStream(bytes, back, state);
    ASSERT_EQ(back.count(), 50001);
    ASSERT_EQ(back.root()->childCount(), 50000);
    // 49999 % 23 is 20, so the last caption ends in twenty é characters.
    EXPECT_EQ(back.root()->child(49999)->caption, "item 49999 " + QString(49999 % 23, QChar(0xE9)));
    EXPECT_EQ(back.root()->child(31337)->row(), 31337);
    // Node 40001 is item 40000, whose number is divisible by 5, so it has no target. Node 40002 is
    // item 40001 and has one.
    EXPECT_TRUE(back.nodeAt(40001)->data()->TG.isEmpty());
    EXPECT_EQ(back.nodeAt(40002)->data()->TG, "/home/u/f40001.txt");
    EXPECT_EQ(writeTreeStream(back, state), bytes);
}

TEST(TreeFile, StringsKeepTheirCharactersAndCaptionsAreCut)
{
    // Only the caption has an expected value of its own, since the target has to come back
    // unchanged at any of these lengths.
    struct Case {
        QString caption;
        QString target;
        QString expectedCaption;
    };
    const QString long300 = QString(300, QChar('c'));
    // In the last case the two characters are the bytes C3 A9 in Windows-1252, which are also the
    // UTF-8 form of é. Targets with UTF-8 bytes in an 8-bit string are read as UTF-8, as the next
    // test shows, so the writer cannot store this target as those two plain bytes.
    const Case cases[] = {
        {"café", "/home/ü/naïve.txt", "café"},                       // Windows-1252 characters
        {"Ωμέγα 日本", "/data/日本/файл.txt", "Ωμέγα 日本"},             // beyond Windows-1252
        {long300, QString(400, QChar('t')), long300.left(255)},       // caption cut, long target whole
        {"Ã©", "Ã©", "Ã©"},                                           // 8-bit text that looks like UTF-8
    };
    for (const Case &c : cases) {
        TreeData tree;
        TreeNode *n = tree.addChild(nullptr, c.caption);
        n->ensureData().TG = c.target;
        TreeData back;
        TreeControlState s = TreeControlState::documentTree();
        // The stream is complete before the read begins, so s can first be the state to write and
        // then the state to fill.
        readTreeStream(writeTreeStream(tree, s), back, s);
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.nodeAt(0)->caption, c.expectedCaption) << c.caption.toStdString();
        EXPECT_EQ(back.nodeAt(0)->data()->TG, c.target);
    }
}

TEST(TreeFile, WindowsBytesAndUtf8BytesBothRead)
{
    // An old file holds Windows-1252 bytes; one written elsewhere may hold
    // UTF-8 in the same 8-bit strings. Both read as the same text.
    QByteArray bytes = golden();
    const QByteArray ascii = "Main Node";
    // at is the position of the first letter; the byte before it is the string's length.
    const int at = bytes.indexOf(ascii);
    ASSERT_GT(at, 0);
    QByteArray cp = bytes, utf = bytes;
    // In Windows-1252 ö is the single byte F6, so the text keeps its 9 bytes and its length byte
    // 09. In UTF-8 it is C3 B6, so the length byte becomes 0A and the replacement has 11 bytes.
    // The literals are split before "de" because d and e are hex digits and would be taken into
    // the escape.
    cp.replace(at - 1, ascii.size() + 1, QByteArray("\x09Main N\xF6" "de", 10));
    utf.replace(at - 1, ascii.size() + 1, QByteArray("\x0AMain N\xC3\xB6" "de", 11));
    for (const QByteArray &b : {cp, utf}) {
        TreeData tree;
        TreeControlState s;
        readTreeStream(b, tree, s);
        EXPECT_EQ(tree.nodeAt(0)->data()->TG, QString::fromUtf8("Main Nöde"));
    }
}

TEST(TreeFile, RecordWithoutStringsHasOnlyOrdinalProperties)
{
    TreeData tree;
    tree.addChild(nullptr, "x")->ensureData();
    const QByteArray b = writeTreeStream(tree, TreeControlState::documentTree());
    // The first record is found by the two short strings TND and ID0, each behind its length byte.
    const int child = b.indexOf("\x03TND\x03ID0");
    ASSERT_GT(child, 0);
    // Starting at the first record keeps whatever is written before it from satisfying or spoiling
    // the checks below.
    const QByteArray rec = b.mid(child);
    // Some literals are split after the escape because the name starts with a hex digit: "\x02FS"
    // would be read as the escape \x02F followed by S.
    for (const char *p : {"\x02NE", "\x02" "FS", "\x02" "FC", "\x03" "FK1", "\x03RO1", "\x03" "FK2", "\x03RO2", "\x02WS",
                          "\x03" "EI1", "\x03" "EI2"})
        EXPECT_TRUE(rec.contains(p)) << p;
    // An empty string is left out of the record together with its property name, not written with
    // length zero.
    for (const char *p : {"\x02TG", "\x02" "EP", "\x02" "DD"})
        EXPECT_FALSE(rec.contains(p)) << p;
    // A new record's colour 0 is the identifier clBlack.
    EXPECT_TRUE(rec.contains(QByteArray("\x02" "FC\x07\x07" "clBlack")));
}

TEST(TreeFile, RecordsBindByNameAndStrayNamesAreDropped)
{
    TreeData tree;
    TreeControlState s;
    readTreeStream(golden(), tree, s);
    QByteArray b = golden();
    // Rename the record of node 1 to a name without a node, and node 2's to
    // a duplicate of node 0's.
    b.replace(QByteArray("\x03ID1"), QByteArray("\x03ID7"));
    // The new names are as long as the old ones, so no length byte needs adjusting.
    b.replace(QByteArray("\x03ID2"), QByteArray("\x03ID0"));
    TreeData t2;
    readTreeStream(b, t2, s);
    ASSERT_EQ(t2.count(), 3);
    EXPECT_EQ(t2.nodeAt(0)->data()->TG, "Main Node");  // the first ID0 wins
    EXPECT_FALSE(t2.nodeAt(1)->hasData());
    EXPECT_FALSE(t2.nodeAt(2)->hasData());
    // The stray records do not disturb the next save.
    const QByteArray again = writeTreeStream(t2, s);
    // The writer names each record after its node's index and writes one even for a node without
    // data. ID1 and ID2 are therefore back, although nodes 1 and 2 lost their records in the read.
    EXPECT_TRUE(again.contains("\x03ID1"));
    EXPECT_TRUE(again.contains("\x03ID2"));
    EXPECT_FALSE(again.contains("\x03ID7"));
}

TEST(TreeFile, BigTreesBindRecordsAndReportFaultsAsSmallOnesDo)
{
    // A big node list is read beside the records: the records still go to
    // the nodes they name, strays are dropped, and of two faults the node
    // list's is the one reported, as when the two are read in turn.
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, "Brasswick");
    // Document i is node i + 1, so node 2000 has to hold "/d/1999.txt" below.
    for (int i = 0; i < 4000; ++i)
        tree.addChild(root, QString("document %1").arg(i))->ensureData().TG = QString("/d/%1.txt").arg(i);
    // Guards the test itself: with a node list below this size, the reading of list and records
    // side by side would not be exercised.
    ASSERT_GE(writeTreeNodeList(tree).size(), TreeComponentFile::kNodeListBytesReadAlongside);
    const QByteArray bytes = writeTreeStream(tree, TreeControlState::documentTree());

    QByteArray strays = bytes;
    strays.replace(QByteArray("\x06ID2001"), QByteArray("\x06ID9999"));  // names no node
    strays.replace(QByteArray("\x06ID3001"), QByteArray("\x06ID3000"));  // a second record for node 3000
    TreeData back;
    TreeControlState s;
    readTreeStream(strays, back, s);
    ASSERT_EQ(back.count(), 4001);
    EXPECT_EQ(back.nodeAt(2000)->data()->TG, "/d/1999.txt");
    EXPECT_FALSE(back.nodeAt(2001)->hasData());
    EXPECT_EQ(back.nodeAt(3000)->data()->TG, "/d/2999.txt");  // the first record for it
    EXPECT_FALSE(back.nodeAt(3001)->hasData());
    EXPECT_EQ(back.nodeAt(4000)->data()->TG, "/d/3999.txt");
    EXPECT_EQ(back.nodeAt(4000)->caption, "document 3999");

    // The offset skips the ten letters of the name and five more bytes. Four bytes are overwritten
    // in place, so the file keeps its length and the damage stays inside the node list.
    QByteArray badList = bytes;
    badList.replace(bytes.indexOf("Items.Data") + 15, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    const struct {
        const char *what;
        QByteArray bytes;
        const char *error;
    } cases[] = {
        {"a cut record", bytes.left(bytes.size() - 30), ""},
        {"a damaged node list", badList, "node list damaged"},
        {"a damaged node list and a cut record", badList.left(badList.size() - 30), "node list damaged"},
    };
    for (const auto &c : cases) {
        TreeData t;
        // Only TreeFileError counts as a refusal. An exception of another type leaves this block
        // and fails the test.
        try {
            readTreeStream(c.bytes, t, s);
            ADD_FAILURE() << c.what << " was read";
        } catch (const TreeFileError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.error))) << c.what << ": " << e.what();
        }
        // A failed read must not leave nodes behind, even when one of the two parts could be read.
        EXPECT_EQ(t.count(), 0) << c.what;
    }
}

TEST(TreeFile, DamagedFilesAreRefusedAndKeptAside)
{
    const QByteArray g = golden();
    // Every cut of the file is an error, never a shorter tree.
    // (Without only its last byte the file is the older one-zero form.)
    for (int cut = 0; cut < g.size() - 1; cut += 7) {
        TreeData tree;
        TreeControlState s;
        EXPECT_THROW(readTreeStream(g.left(cut), tree, s), TreeFileError) << "cut at " << cut;
        EXPECT_EQ(tree.count(), 0);
    }
    // Both damaged copies keep their full length, so the content alone has to give them away.
    QByteArray wrongSig = g;
    wrongSig[0] = 'X';
    QByteArray badCount = g;
    badCount.replace(g.indexOf("Items.Data") + 15, 4, QByteArray("\x10\x00\x00\x00", 4));
    for (const QByteArray &bad : {wrongSig, badCount}) {
        TreeData tree;
        TreeControlState s;
        EXPECT_THROW(readTreeStream(bad, tree, s), TreeFileError);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath("x_tree.bin");
    ASSERT_TRUE(writeAll(file, g.left(g.size() - 40)));
    TreeData tree;
    TreeControlState s;
    // Unlike readTreeStream, loadTreeFile reports damage through the status and error text of its
    // result and does not throw here.
    TreeLoadResult r = loadTreeFile(file, tree, s);
    EXPECT_EQ(r.status, TreeLoadResult::Damaged);
    EXPECT_FALSE(r.error.isEmpty());
    // The damaged file has to give up its name, or a later save under that name would overwrite
    // bytes that may still be recovered.
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_FALSE(r.movedTo.isEmpty());
    EXPECT_EQ(readAll(r.movedTo), g.left(g.size() - 40));
    EXPECT_TRUE(damagedTreeFileMessage(file, r).contains(r.movedTo));
}

namespace {

// The golden file with its popup menu reference replaced by `ident`.
QByteArray goldenWithPopupMenu(const QByteArray &ident)
{
    QByteArray g = golden();
    const QByteArray name = QByteArrayLiteral("\x09PopupMenu\x07");
    const qsizetype at = g.indexOf(name);
    if (at < 0)
        return {};
    // value is the position of the identifier's length byte, right after the property name and the
    // byte 07.
    const qsizetype value = at + name.size();
    // char may be signed, so without the cast a length of 255 could be read as -1.
    const int oldLength = quint8(g[value]);
    // The length byte and the old identifier are replaced together. The length has only one byte,
    // so ident must not be longer than 255 bytes.
    g.replace(value, 1 + oldLength, char(ident.size()) + ident);
    return g;
}

} // namespace

TEST(TreeFile, PopupMenuReferenceThatReadsWritesBack)
{
    // 255 bytes is the most that one length byte can announce. The byte E9 is é in Windows-1252
    // but takes two bytes in UTF-8, so a length check on UTF-8 text would count 510 bytes and
    // refuse an identifier that had just been read.
    const QByteArray nonAscii(255, '\xE9');
    QByteArray dotNearEnd(255, '\xC4');
    dotNearEnd[250] = '.';
    const struct {
        const char *what;
        QByteArray ident;
    } cases[] = {
        {"255 non-ASCII bytes, no point", nonAscii},
        {"255 bytes with a point near the end", dotNearEnd},
        {"255 ASCII bytes", QByteArray(255, 'm')},
        {"bytes the code page leaves undefined", QByteArray("\x81\x8D\x8F\x90\x9D.PopupMenu1")},
        {"an empty identifier", QByteArray()},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray input = goldenWithPopupMenu(c.ident);
        ASSERT_FALSE(input.isEmpty());
        TreeData tree;
        TreeControlState state = TreeControlState::documentTree();
        ASSERT_NO_THROW(readTreeStream(input, tree, state));
        QByteArray written;
        ASSERT_NO_THROW(written = writeTreeStream(tree, state));
        // The identifier has to come out with the same bytes it was read from, including those
        // without a character in the code page.
        EXPECT_TRUE(written.contains(QByteArrayLiteral("\x09PopupMenu\x07") + char(c.ident.size()) + c.ident));
        // The name is the same for each case, so from the second case on the save replaces an
        // existing file.
        const QString file = dir.filePath("t_tree.bin");
        QString error;
        EXPECT_TRUE(saveTreeFile(file, tree, state, &error)) << error.toStdString();
        EXPECT_EQ(readAll(file), written);
    }
}

TEST(TreeFile, StateTheStreamCannotHoldFailsTheSaveAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t_tree.bin");
    ASSERT_TRUE(writeAll(file, golden()));
    TreeData tree;
    TreeControlState state = TreeControlState::documentTree();
    readTreeStream(golden(), tree, state);
    // 300 characters exceed the 255 that the identifier's length byte can express, so the state
    // cannot be written.
    state.popupMenu = QString(300, QChar('p'));
    QString error;
    // Starts as true so that the check below passes only if saveTreeFile really returned false.
    bool saved = true;
    ASSERT_NO_THROW(saved = saveTreeFile(file, tree, state, &error));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    // The old file has to survive byte for byte, so a save must not empty it before the new
    // content is known to be writable.
    EXPECT_EQ(readAll(file), golden());
    // Hidden files are counted too, so a temporary file left by the failed save would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(TreeFile, MissingFileIsAnEmptyTree)
{
    QTemporaryDir dir;
    TreeData tree;
    TreeControlState s;
    // A missing file has a status of its own, so a caller can tell it from a damaged one.
    EXPECT_EQ(loadTreeFile(dir.filePath("none_tree.bin"), tree, s).status, TreeLoadResult::Missing);
    EXPECT_EQ(tree.count(), 0);
}

// The snapshot that a save consults instead of building the file image: it
// must see every change of what the file stores, and only those.
TEST(TreeFile, SnapshotSeesEveryChangeOfWhatTheFileStores)
{
    struct Case {
        const char *name;
        std::function<void(TreeData &)> edit;
        bool changed;
    };
    auto node = [](TreeData &t, int i) { return t.nodeAt(i); };
    const std::vector<Case> cases = {
        {"nothing", [](TreeData &) {}, false},
        {"top-level node added", [&](TreeData &t) { t.addChild(nullptr, "bare"); }, true},
        {"caption", [&](TreeData &t) { node(t, 5)->caption += "!"; }, true},
        {"image", [&](TreeData &t) { node(t, 5)->imageIndex += 1; }, true},
        {"selected image", [&](TreeData &t) { node(t, 5)->selectedIndex += 1; }, true},
        {"state image", [&](TreeData &t) { node(t, 5)->stateIndex = 3; }, true},
        {"overlay", [&](TreeData &t) { node(t, 5)->overlayIndex = 3; }, true},
        {"data field", [&](TreeData &t) { node(t, 5)->dataField = 77; }, true},
        {"NE", [&](TreeData &t) { node(t, 7)->data()->NE ^= true; }, true},
        {"FS", [&](TreeData &t) { node(t, 7)->data()->FS ^= fsStrikeOut; }, true},
        {"FC", [&](TreeData &t) { node(t, 7)->data()->FC += 1; }, true},
        {"TG", [&](TreeData &t) { node(t, 7)->data()->TG += "x"; }, true},
        {"FK1", [&](TreeData &t) { node(t, 7)->data()->FK1 += 1; }, true},
        {"RO1", [&](TreeData &t) { node(t, 7)->data()->RO1 ^= true; }, true},
        {"FK2", [&](TreeData &t) { node(t, 7)->data()->FK2 += 1; }, true},
        {"RO2", [&](TreeData &t) { node(t, 7)->data()->RO2 ^= true; }, true},
        {"EP", [&](TreeData &t) { node(t, 7)->data()->EP = "-v"; }, true},
        {"DD", [&](TreeData &t) { node(t, 7)->data()->DD = "/srv"; }, true},
        {"WS", [&](TreeData &t) { node(t, 7)->data()->WS += 1; }, true},
        {"EI1", [&](TreeData &t) { node(t, 7)->data()->EI1 ^= 1; }, true},
        {"EI2", [&](TreeData &t) { node(t, 7)->data()->EI2 += 1; }, true},
        {"removed node", [&](TreeData &t) { t.remove(node(t, 9)); }, true},
        {"last node removed", [&](TreeData &t) { t.remove(node(t, t.count() - 1)); }, true},
        {"added node", [&](TreeData &t) { t.addChild(node(t, 3), "new")->ensureData(); }, true},
        // The same captions in the same order, under another parent.
        {"child becomes sibling",
         [&](TreeData &t) {
             // A leaf that ends its parent's subtree keeps its place in the
             // node order when it follows the parent as a sibling.
             for (TreeNode *n : t.nodes()) {
                 TreeNode *parent = n->parent();
                 // In the tree of 60 nodes the first match is node 10, the second and last child
                 // of node 8. It moves to row 2 under node 6, directly behind node 8.
                 if (parent && n->childCount() == 0 && n->row() == parent->childCount() - 1) {
                     const QStringList order = [&] {
                         QStringList c;
                         for (TreeNode *m : t.nodes())
                             c << m->caption;
                         return c;
                     }();
                     auto taken = t.take(n);
                     t.insertSubtree(parent->parent(), parent->row() + 1, std::move(taken));
                     QStringList after;
                     for (TreeNode *m : t.nodes())
                         after << m->caption;
                     EXPECT_EQ(after, order);
                     // The walk has to end here, because the tree it goes through has just been
                     // changed.
                     return;
                 }
             }
             ADD_FAILURE() << "no such leaf";
         },
         true},
        {"record of the same values replaced", [&](TreeData &t) {
             TreeNode *n = node(t, 7);
             // The new record is another object with equal values, so the snapshot must compare
             // values and not addresses.
             n->setData(std::make_unique<TreeItemRecord>(*n->data()));
         }, false},
    };
    // Each case gets a freshly built tree, so edits do not add up. The flag is checked twice,
    // against the snapshot's answer and against the bytes of a new write, so the two can never
    // disagree unnoticed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeData tree;
        buildTree(tree, 60);
        const QByteArray before = writeTreeStream(tree, TreeControlState::documentTree());
        const TreeFileSnapshot snapshot(tree);
        ASSERT_TRUE(snapshot.isValid());
        // Without a match before the edit, a mismatch after it would prove nothing.
        ASSERT_TRUE(snapshot.matches(tree));
        c.edit(tree);
        EXPECT_EQ(snapshot.matches(tree), !c.changed);
        // A snapshot that matches means the file would get the same bytes.
        EXPECT_EQ(writeTreeStream(tree, TreeControlState::documentTree()) == before, !c.changed);
    }
    // A record made on first need is written as the empty record the node
    // had in the file.
    TreeData bare;
    TreeNode *leaf = bare.addChild(bare.addChild(nullptr, "root"), "leaf");
    // Taken while neither node has a record, so the record created next is compared with a missing
    // one.
    const TreeFileSnapshot bareSnapshot(bare);
    leaf->ensureData();
    EXPECT_TRUE(bareSnapshot.matches(bare));
    // A new record has RO1 set: clearing it is a real change, and the snapshot has to report it.
    leaf->data()->RO1 = false;
    EXPECT_FALSE(bareSnapshot.matches(bare));

    // A snapshot made without a tree is not valid and does not match even an empty tree. A match
    // would claim that the file already holds these bytes, which nothing supports here.
    EXPECT_FALSE(TreeFileSnapshot().isValid());
    TreeData empty;
    EXPECT_FALSE(TreeFileSnapshot().matches(empty));
}

TEST(TreeFile, RecordPropertyNamesMatchInAnyCase)
{
    TreeData tree;
    buildTree(tree, 40);
    QByteArray bytes = writeTreeStream(tree, TreeControlState::documentTree());
    // Property names are short strings: a length byte, then the name.
    for (const auto &[from, to] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"\x02" "NE", "\x02" "ne"}, {"\x02" "TG", "\x02" "tG"}, {"\x03" "FK1", "\x03" "fk1"}, {"\x03" "RO2", "\x03" "Ro2"},
             {"\x02" "WS", "\x02" "ws"}, {"\x03" "EI2", "\x03" "ei2"}}) {
        // Makes sure that the replacement below changes something; otherwise the test could pass
        // without trying the other spelling.
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
    }
    TreeData back;
    TreeControlState state;
    readTreeStream(bytes, back, state);
    // A property that was not recognised would leave its field at the default, and the shapes
    // would differ.
    EXPECT_EQ(shapeOf(back), shapeOf(tree));
}

TEST(TreeFile, FileNamesFollowTheSettingsFile)
{
    // The extension gives way to "_tree.bin", with "_history" before it when the second argument
    // is true.
    EXPECT_EQ(treeFileName("/home/u/zorvo.ini", false), "/home/u/zorvo_tree.bin");
    EXPECT_EQ(treeFileName("/home/u/zorvo.ini", true), "/home/u/zorvo_history_tree.bin");
    EXPECT_EQ(pathChangesFileName("/opt/zorvo/zorvo"), "/opt/zorvo/zorvo.path_changes");
}

TEST(PathChanges, OldBeginningsBecomeNewOnes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("zorvo.path_changes");
    // The old values end in a backslash, which has to be read as a plain character and not as the
    // start of an escape.
    ASSERT_TRUE(writeAll(file, "[path_old]\np1=c:\\old\\\np2=d:\\gone\\\np3=/upper/\n"
                               "[path_new]\np1=/home/u/new/\n"));
    const QVector<PathChange> changes = readPathChanges(file);
    ASSERT_EQ(changes.size(), 1);  // p2 has no new value: the walk stops

    TreeData tree;
    // The first target matches in spite of its capitals. The last one contains the old path, but
    // not at its beginning, so it must stay.
    const QStringList targets = {"C:\\OLD\\a.jal", "c:\\old\\b.txt", "d:\\gone\\c.txt", "x:\\c:\\old\\d"};
    for (const QString &t : targets)
        tree.addChild(nullptr, "n")->ensureData().TG = t;
    // The result counts the changed targets. In the first, the 7 characters of "c:\old\" give way
    // to "/home/u/new/" and "a.jal" remains.
    EXPECT_EQ(applyPathChanges(tree, changes), 2);
    EXPECT_EQ(tree.nodeAt(0)->data()->TG, "/home/u/new/a.jal");
    EXPECT_EQ(tree.nodeAt(1)->data()->TG, "/home/u/new/b.txt");
    EXPECT_EQ(tree.nodeAt(2)->data()->TG, "d:\\gone\\c.txt");
    EXPECT_EQ(tree.nodeAt(3)->data()->TG, "x:\\c:\\old\\d");

    // Only a lower-case old value matches.
    ASSERT_TRUE(writeAll(file, "[path_old]\np1=C:\\Old\\\n[path_new]\np1=/n/\n"));
    // The target is compared in lower case, but the old value is taken as it stands in the file,
    // so "C:\Old\" cannot match even this target.
    tree.nodeAt(0)->data()->TG = "c:\\old\\a.jal";
    EXPECT_EQ(applyPathChanges(tree, readPathChanges(file)), 0);
}

TEST(PathChanges, InstallationMoveReplacesTheFirstOccurrence)
{
    TreeData tree;
    tree.addChild(nullptr, "a")->ensureData().TG = "/media/CD/x/media/cd/y";
    tree.addChild(nullptr, "b")->ensureData().TG = "/elsewhere";
    // Upper and lower case do not matter here, so "/media/CD" at the start is the first
    // occurrence. The second one stays, and the result counts targets, not replacements.
    EXPECT_EQ(applyInstallationMove(tree, "/media/cd", "/opt/z"), 1);
    EXPECT_EQ(tree.nodeAt(0)->data()->TG, "/opt/z/x/media/cd/y");
    EXPECT_EQ(applyInstallationMove(tree, "", "/opt/z"), 0);
}
