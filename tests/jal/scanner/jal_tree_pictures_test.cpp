// The pictures of the JAL code tree: every declaration kind and every place
// an include was found draws its own picture, and nodes of one kind share it,
// also where two kinds share a kind code (a word constant and a procedure,
// a byte 'put and a volatile byte).
#include "jal/scanner/jal_scanner.h"
#include "jal/scanner/jal_tree_pictures.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Converts to one fixed pixel format, because a pixmap's own format can differ between platforms
// and the test compares images byte by byte.
QImage pictureImage(const QIcon &icon, int size)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Writes a small program with its includes to a temporary folder and scans it before each test.
// The nodes live in the tree member, so they stay usable after the scanner in SetUp is gone; the
// folder is removed with the fixture.
struct TreePictures : ::testing::Test {
    QTemporaryDir dir;
    CodeTreeModel tree;
    JalScanState state;
    QString chip;

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on an empty tree.
        ASSERT_TRUE(dir.isValid());
        // Two separate folders are needed because the place where an include is found decides
        // between the main file and the library file picture.
        QDir(dir.path()).mkpath("main");
        QDir(dir.path()).mkpath("lib");
        // Holds one declaration for each kind in the test's table, apart from those the two
        // included files add. p_local and p_limit sit inside a procedure so that they land under
        // Private, one level deeper than public declarations. No file is written for nowhere,
        // which gives the missing file picture. A new kind needs a line here and an entry in the
        // table.
        testsupport::writeAll(dir.path() + "/main/prog.jal",
                              "include inmain\n"
                              "include inlib\n"
                              "include nowhere\n"
                              "var bit v_bit\n"
                              "var volatile bit vv_bit\n"
                              "var byte v_byte\n"
                              "var volatile byte vv_byte at 6\n"
                              "var sbyte v_sbyte\n"
                              "var volatile sbyte vv_sbyte\n"
                              "var word v_word\n"
                              "var volatile word vv_word\n"
                              "var sword v_sword\n"
                              "var volatile sword vv_sword\n"
                              "var dword v_dword\n"
                              "var volatile dword vv_dword\n"
                              "var sdword v_sdword\n"
                              "var volatile sdword vv_sdword\n"
                              "var long v_other\n"
                              "var volatile long vv_other\n"
                              "const bit c_bit = 1\n"
                              "const byte c_byte = 2\n"
                              "const string c_string = \"s\"\n"
                              "const sbyte c_sbyte = -1\n"
                              "const word c_word = 3\n"
                              "const sword c_sword = -3\n"
                              "const dword c_dword = 4\n"
                              "const sdword c_sdword = -4\n"
                              "const c_none = 5\n"
                              "procedure p_proc is\n"
                              "   var byte p_local\n"
                              "   const word p_limit = 3\n"
                              "end procedure\n"
                              "function p_func return byte is\n"
                              "end function\n"
                              "procedure x_bit'put (bit in v) is\n"
                              "end procedure\n"
                              "function x_bit'get return bit is\n"
                              "end function\n"
                              "procedure x_byte'put (byte in v) is\n"
                              "end procedure\n"
                              "function x_byte'get return byte is\n"
                              "end function\n"
                              "user_def m_macro\n");
        // Both includes must exist before the scan starts. Each is written to one folder only, so
        // inmain can resolve only to main and inlib only to lib.
        testsupport::writeAll(dir.path() + "/main/inmain.jal", "procedure m_helper is\nend procedure\n");
        testsupport::writeAll(dir.path() + "/lib/inlib.jal", "var volatile byte l_port at 5\n");
        // The folder paths end in a slash because file names are appended to them directly.
        JalScanner scanner(tree, {dir.path() + "/main/", dir.path() + "/lib/"}, nullptr, state);
        scanner.buildJalCodeTree(dir.path() + "/main/prog.jal", true, chip);
    }
};

TEST_F(TreePictures, EachKindHasItsOwnPicture)
{
    // The kind each node must show, by the start of its caption and its
    // depth (a file name is both an include node and a file node).
    const QMap<QString, QString> kindOf = {
        {"0 prog.jal", "main file"},     {"1 inmain", "main file"},
        {"1 inlib", "library file"},      {"1 nowhere", "missing file"},
        {"0 inmain.jal", "main file"},    {"0 inlib.jal", "library file"},
        {"2 bit v_bit", "bit"},           {"2 volatile bit vv_bit", "volatile bit"},
        {"2 byte v_byte", "byte"},        {"2 volatile byte vv_byte", "volatile byte"},
        {"2 volatile byte l_port", "volatile byte"},
        {"2 sbyte v_sbyte", "sbyte"},     {"2 volatile sbyte", "volatile sbyte"},
        {"2 word v_word", "word"},        {"2 volatile word", "volatile word"},
        {"2 sword v_sword", "sword"},     {"2 volatile sword", "volatile sword"},
        {"2 dword v_dword", "dword"},     {"2 volatile dword", "volatile dword"},
        {"2 sdword v_sdword", "sdword"},  {"2 volatile sdword", "volatile sdword"},
        {"2 long v_other", "other"},      {"2 volatile long", "volatile other"},
        {"2 bit c_bit", "const bit"},     {"2 byte c_byte", "const byte"},
        {"2 string c_string", "const string"},
        {"2 sbyte c_sbyte", "const sbyte"}, {"2 word c_word", "const word"},
        {"2 sword c_sword", "const sword"}, {"2 dword c_dword", "const dword"},
        {"2 sdword c_sdword", "const sdword"}, {"2 c_none", "const"},
        {"2 p_proc", "procedure"},        {"2 p_func", "procedure"},
        {"2 m_helper", "procedure"},      {"2 m_macro", "macro"},
        {"2 put***x_bit", "put"},         {"2 get***x_bit", "get"},
        {"2 put***x_byte", "put byte"},   {"2 get***x_byte", "get byte"},
        // private declarations look like public ones
        {"3 byte p_local", "byte"},       {"3 word p_limit", "const word"},
    };

    // The two maps check opposite directions: this one that nodes of a kind look alike, the next
    // that no two kinds look the same. It keeps the first image met for a kind as the reference
    // for later nodes.
    QMap<QString, QImage> pictureOfKind;
    QMap<QString, QString> kindOfPicture; // image bytes -> kind
    // Needed because the loop below visits only nodes that exist; a declaration the scanner
    // dropped would otherwise pass unnoticed.
    QStringList seen;
    for (CodeTreeNode *node : tree.allNodes()) {
        // The icon is asked for with the whole node, since imageIndex alone is ambiguous: the
        // scanner test shows 17 for a procedure and for a word constant.
        const QIcon icon = jalNodeIcon(*node);
        QString kind;
        // A key is one depth digit, a blank and the start of a caption: "3 byte p_local" matches a
        // node at level 3 whose caption begins with "byte p_local". The loop does not stop at a
        // match, so with overlapping keys the last in key order would win; keep new prefixes
        // distinct.
        for (auto it = kindOf.begin(); it != kindOf.end(); ++it) {
            const int depth = it.key().left(1).toInt();
            if (node->level() == depth && node->caption.startsWith(it.key().mid(2)))
                kind = it.value();
        }
        const std::string where = QString("%1 [%2] at level %3").arg(node->caption).arg(node->imageIndex)
                                      .arg(node->level()).toStdString();
        // Nodes outside the table must be plain headings. A declaration with a picture but no
        // table entry fails here too, as its icon is not null.
        if (kind.isEmpty()) {
            // Category captions ("Procedures", "Private", ...) draw nothing.
            EXPECT_TRUE(icon.isNull()) << where;
            EXPECT_EQ(node->imageIndex, -1) << where;
            continue;
        }
        seen << kind;
        // Stops the test early, since a null icon gives an empty image and the comparisons below
        // would mean nothing.
        ASSERT_FALSE(icon.isNull()) << where;
        const QImage image = pictureImage(icon, 16);
        // QIcon may return a pixmap smaller than requested, so the size is checked before images
        // are compared.
        ASSERT_EQ(image.size(), QSize(16, 16)) << where;
        EXPECT_FALSE(pictureImage(icon, 32).isNull()) << where;
        // Later nodes of a known kind are only compared with the reference, for example v_byte and
        // the private p_local, and then skip the uniqueness check, which would find their own
        // kind.
        if (pictureOfKind.contains(kind)) {
            EXPECT_EQ(pictureOfKind[kind], image) << where << " differs from other " << kind.toStdString();
            continue;
        }
        // Base64 turns the raw pixels into text that can serve as a map key. At 16 by 16 with 4
        // bytes a pixel that is 1024 bytes without row padding, so equal keys mean equal pictures.
        const QString bytes = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()).toBase64());
        // Reached only for the first node of a kind, so a hit means that another kind already uses
        // this picture; the message names that kind.
        EXPECT_FALSE(kindOfPicture.contains(bytes))
            << where << " looks like " << kindOfPicture.value(bytes).toStdString();
        kindOfPicture[bytes] = kind;
        pictureOfKind[kind] = image;
    }
    // Every kind of the table was in the tree.
    for (const QString &kind : kindOf)
        EXPECT_TRUE(seen.contains(kind)) << kind.toStdString();
}

} // namespace
