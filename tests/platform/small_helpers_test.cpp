// Byte searches, file-name, string and geometry helpers.
#include "platform/small_helpers.h"

#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace zorvo;

TEST(DiagramUtilities, ByteSearchesStayInsideTheRange)
{
    const uint8_t data[] = {1, 2, 3, 2, 4, 0x0D, 0x0A};
    // The arguments are the byte, the exclusive end, the start and the data. Starting at 2 passes
    // over the match at index 1 and finds the one at 3.
    EXPECT_EQ(findByte(2, 7, 0, data), 1);
    EXPECT_EQ(findByte(2, 7, 2, data), 3);
    EXPECT_EQ(findByte(4, 4, 0, data), -1); // the end is exclusive
    EXPECT_EQ(findByte(1, 3, 3, data), -1); // empty range
    // The low byte of the pair comes first in memory: 0x0A0D matches 0x0D at index 5 followed by
    // 0x0A at 6.
    EXPECT_EQ(findBytePair(0x0A0D, 7, 0, data), 5);
    EXPECT_EQ(findBytePair(0x0A0D, 6, 0, data), -1); // the high byte would lie past the end
    EXPECT_EQ(findBytePair(0x0302, 7, 0, data), 1);
    EXPECT_EQ(findBytePair(0x0203, 7, 0, data), 2);
    EXPECT_EQ(swapBytes32(0x12345678u), 0x78563412u);
}

TEST(DiagramUtilities, FileNameTable)
{
    struct Case
    {
        const char *name, *extension, *withoutExtension;
    };
    // Only the last dot after the last separator counts, so the dots in "/home/a.b/readme" belong
    // to a folder. That dot is dropped even when nothing follows it, and a leading dot counts too,
    // which makes ".hidden" all extension.
    for (const Case &c : {
             Case{"picture.png", "png", "picture"},
             Case{"/home/a.b/readme", "", "/home/a.b/readme"},
             Case{"c:\\x.y\\file", "", "c:\\x.y\\file"},
             Case{"archive.tar.gz", "gz", "archive.tar"},
             Case{"c:name", "", "c:name"},
             Case{"dir/.hidden", "hidden", "dir/"},
             Case{"trailing.", "", "trailing"},
             Case{"", "", ""},
         }) {
        EXPECT_EQ(extractExtension(c.name), QString(c.extension)) << c.name;
        EXPECT_EQ(removeExtension(c.name), QString(c.withoutExtension)) << c.name;
    }
    // An empty path stays empty, since a separator added to it would name the root folder.
    EXPECT_EQ(addTrailingSeparator(""), "");
    EXPECT_EQ(addTrailingSeparator("/tmp/"), "/tmp/");
    EXPECT_EQ(addTrailingSeparator("c:\\x\\"), "c:\\x\\");
    EXPECT_EQ(addTrailingSeparator("/tmp"), "/tmp/");
    // A folder typed with or without its last "/" holds the same files.
    EXPECT_EQ(pathInFolder("/lib", "x.jal"), "/lib/x.jal");
    EXPECT_EQ(pathInFolder("/lib/", "x.jal"), "/lib/x.jal");
    EXPECT_EQ(pathInFolder("c:\\lib\\", "x.jal"), "c:\\lib\\x.jal");
    EXPECT_EQ(pathInFolder("", "x.jal"), "");
}

TEST(DiagramUtilities, StringTable)
{
    // Only spaces are trimmed: the tab stops the search and protects the space before it.
    EXPECT_EQ(trimTrailingSpaces("  a b \t  "), "  a b \t");
    EXPECT_EQ(trimLeadingSpaces("  \ta "), "\ta ");
    EXPECT_EQ(trimTrailingSpaces("   "), "");
    QString s = "a.b.c";
    replaceChar(s, u'.', u'/');
    EXPECT_EQ(s, "a/b/c");
    EXPECT_TRUE(stringEndsWith(".png", "x.png"));
    EXPECT_FALSE(stringEndsWith(".png", "x.PNG"));
    EXPECT_TRUE(stringEndsWith("", "x"));
    EXPECT_EQ(removeEllipsis("Open..."), "Open");
    EXPECT_EQ(removeEllipsis("Open"), "Open");
    EXPECT_EQ(removeEllipsis("..."), "");
}

TEST(DiagramUtilities, GeometryTable)
{
    // The offset from the centre (1, 1) turns from (1, 0) to (0, 1), giving (1, 2). The sine and
    // cosine of M_PI / 2 are rounded, hence the tolerance.
    const QPointF r = rotateFloatPoint({2, 1}, {1, 1}, M_PI / 2);
    EXPECT_NEAR(r.x(), 1, 1e-12);
    EXPECT_NEAR(r.y(), 2, 1e-12);

    QRect flipped;
    flipped.setCoords(10, 20, 3, 4);
    const QRect n = normalizeRect(flipped);
    EXPECT_EQ(n.left(), 3);
    EXPECT_EQ(n.top(), 4);
    EXPECT_EQ(n.right(), 10);
    EXPECT_EQ(n.bottom(), 20);

    EXPECT_EQ(alignTo4(0), 0);
    EXPECT_EQ(alignTo4(5), 8);
    EXPECT_EQ(alignTo8(8), 8);
    EXPECT_EQ(alignTo8(9), 16);

    struct Case
    {
        int value, step, floor, round;
    };
    for (const Case &c : {
             Case{-7, 5, -5, -5},
             Case{7, 5, 5, 5},
             Case{7, 2, 6, 8},
             Case{5, 2, 4, 4},  // halves go to the even multiple
             Case{-5, 2, -4, -4},
             Case{9, 0, 9, 9},  // no grid
             Case{INT_MIN, -1, INT_MIN, INT_MIN},
             Case{INT_MAX, 1 << 30, INT_MAX - ((1 << 30) - 1), INT_MAX},
         }) {
        // The floor goes toward zero: -7 by 5 gives -5, not -10. For rounding, 7 / 2 = 3.5 goes to
        // 4 and gives 8, while 5 / 2 = 2.5 goes to 2 and gives 4. INT_MAX by 2^30 would round to
        // 2^31, which no int holds, so INT_MAX is expected.
        EXPECT_EQ(floorToMultiple(c.value, c.step), c.floor) << c.value << " " << c.step;
        EXPECT_EQ(roundToMultiple(c.value, c.step), c.round) << c.value << " " << c.step;
    }
    // The same rules hold for doubles: 7.5 / 5 = 1.5 goes to 2, and 2.5 / 5 = 0.5 goes to 0.
    EXPECT_DOUBLE_EQ(roundToMultiple(7.5, 5.0), 10.0);
    EXPECT_DOUBLE_EQ(roundToMultiple(2.5, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(floorToMultiple(-7.5, 5.0), -5.0);
    EXPECT_DOUBLE_EQ(roundToMultiple(3.3, 0.0), 3.3);
}

TEST(DiagramUtilities, FindFilesFlatAndRecursive)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir root(tmp.path());
    ASSERT_TRUE(root.mkpath("sub/deeper"));
    // A folder whose name fits the pattern must not be listed as a file.
    ASSERT_TRUE(root.mkpath("folder.png"));
    for (const char *name : {"a.png", "b.txt", ".hidden.png", "sub/c.png", "sub/deeper/d.txt"})
        ASSERT_TRUE(testsupport::writeAll(root.filePath(name), "x"));
    // A link back up must not make the walk endless.
    ASSERT_TRUE(QFile::link(root.path(), root.filePath("sub/loop")));

    QStringList flat;
    findFiles(root.filePath("*.png"), flat, false);
    EXPECT_EQ(flat, QStringList({root.filePath(".hidden.png"), root.filePath("a.png")}));

    // Results are added behind what the list already holds. A folder's own files come before those
    // of its subfolders.
    QStringList all{"kept"};
    findFiles(root.path(), all, true);
    EXPECT_EQ(all, QStringList({"kept", root.filePath(".hidden.png"), root.filePath("a.png"), root.filePath("b.txt"),
                                root.filePath("sub/c.png"), root.filePath("sub/deeper/d.txt")}));
}

TEST(DiagramUtilities, DroppedFileNames)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.png"), QUrl("https://example.org/two.png")});
    // Only a local file gives a name. A web address, an index past the end and null data all give
    // an empty string.
    EXPECT_EQ(droppedFileName(&data, 0), "/tmp/one.png");
    EXPECT_EQ(droppedFileName(&data, 1), "");
    EXPECT_EQ(droppedFileName(&data, 2), "");
    EXPECT_EQ(droppedFileName(nullptr, 0), "");
}
