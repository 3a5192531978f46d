// The hex editor's readings of typed text and its value panel.
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/hex/hex_text.h"
#include "tools/hex/hex_view_settings.h"

using namespace zorvo;

namespace {

TEST(HexText, HexReadingTakesPairsAndSkipsTheRest)
{
    // A skipped character does not break up a pair: "x4y1z" joins 4 and 1 into 0x41, the letter A.
    // With swapping, 12 becomes 0x21 and ab becomes 0xba.
    struct Case {
        const char *text;
        bool swap;
        QByteArray bytes;
    } cases[] = {
        {"41 42", false, QByteArray("AB")},
        {"4142", false, QByteArray("AB")},
        {"4a-4B", false, QByteArray("JK")},
        {"414", false, QByteArray("A")},          // a lone last digit is dropped
        {"x4y1z", false, QByteArray("A")},        // other characters skipped
        {"", false, QByteArray()},
        {"12 ab", true, QByteArray("\x21\xba")},  // nibbles swapped
        {"g h", false, QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexTextToBytes(QString::fromLatin1(c.text), c.swap), c.bytes) << c.text;
}

TEST(HexText, IsHexText)
{
    // Stricter than the reading above: a single foreign character refuses the whole text, so the x
    // in "0x41" is enough. Spaces are allowed, but at least one digit is required.
    struct Case {
        const char *text;
        bool hex;
    } cases[] = {
        {"41 42", true}, {"41 4x", false}, {"   ", false}, {"", false}, {"DEADbeef", true}, {"0x41", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isHexText(QString::fromLatin1(c.text)), c.hex) << c.text;
}

TEST(HexText, AmountsInEveryRadix)
{
    // The radix may be marked in front or behind: 0x, $ or H for hex, O for octal, % for binary.
    // So 1FH is 31, O17 is 15 and %101 is 5. A digit outside the radix refuses the whole text, as
    // does a number too large for 64 bits.
    struct Case {
        const char *text;
        bool ok;
        qint64 value;
    } cases[] = {
        {"100", true, 100},  {"0x100", true, 256}, {"$ff", true, 255}, {"1FH", true, 31},   {"1fh", true, 31},
        {"O17", true, 15},   {"17o", true, 15},    {"%101", true, 5},   {"101%", true, 5},   {"0x1G", false, 0},
        {"", false, 0},      {"12a", false, 0},    {"%102", false, 0},  {"O8", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        qint64 v = -1;
        EXPECT_EQ(amountToInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(HexText, GotoTargetsAreClamped)
{
    // An exclamation mark counts back from the last byte, so !1 in 100 bytes is 98. A sign moves
    // from the cursor and a plain number is absolute. Results are held between 0 and the last
    // byte: 2 - 5 gives 0, 90 + 256 gives 99, and an empty file gives 0.
    struct Case {
        const char *entry;
        qint64 cursor;
        qint64 size;
        bool ok;
        qint64 target;
    } cases[] = {
        {"!0", 5, 100, true, 99},     {"!1", 5, 100, true, 98},       {"-5", 2, 100, true, 0},
        {"+0x100", 90, 100, true, 99}, {"+0x10", 10, 100, true, 26},   {"0x20", 10, 100, true, 32},
        {"500", 10, 100, true, 99},    {"0x1G", 10, 100, false, 10},  {"!0", 0, 0, true, 0},
    };
    for (const Case &c : cases) {
        // The target starts at the cursor, and a refused entry must leave it there. An error text
        // is expected exactly when the entry is refused.
        qint64 target = c.cursor;
        QString error;
        EXPECT_EQ(gotoTarget(QString::fromLatin1(c.entry), c.cursor, c.size, target, &error), c.ok) << c.entry;
        EXPECT_EQ(target, c.target) << c.entry;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.entry;
    }
}

TEST(HexText, ValuePanelRows)
{
    // Rows come in threes for 8, 16 and 32 bits with an empty row between: unsigned, sign and
    // magnitude, two's complement. Thus ff reads 255, -127 and -1. The high byte comes first, so
    // 01 02 is 258. Incomplete groups are dropped and only the first four bytes count, which is
    // why the fifth byte, 05, appears nowhere. Lengths are given because a zero byte would
    // otherwise end the data.
    struct Case {
        QByteArray bytes;
        QStringList rows;
    } cases[] = {
        {QByteArray("\xff\xfe", 2),
         {"255  254  ", "-127  -126  ", "-1  -2  ", "", "65534  ", "-32766  ", "-2  ", "", "", "", ""}},
        {QByteArray("\x80\x00\x00\x00", 4),
         {"128  0  0  0  ", "0  0  0  0  ", "-128  0  0  0  ", "", "32768  0  ", "0  0  ", "-32768  0  ", "",
          "2147483648  ", "0  ", "-2147483648  "}},
        {QByteArray("\x01\x02\x03", 3),
         {"1  2  3  ", "1  2  3  ", "1  2  3  ", "", "258  ", "258  ", "258  ", "", "", "", ""}},
        {QByteArray("\xff\xff\xff\xff\x05", 5),
         {"255  255  255  255  ", "-127  -127  -127  -127  ", "-1  -1  -1  -1  ", "", "65535  65535  ",
          "-32767  -32767  ", "-1  -1  ", "", "4294967295  ", "-2147483647  ", "-1  "}},
        {QByteArray(), {"", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectedValueTexts(c.bytes), c.rows) << c.bytes.toHex().constData();
}

TEST(HexText, OffsetFormat)
{
    OffsetFormat f(QStringLiteral("-!10:0x|"));
    EXPECT_EQ(f.text(0x1f, 100, true), QStringLiteral("0x0000001f"));
    EXPECT_EQ(f.text(0x1f, 100, false), QStringLiteral("0x0000001F"));
    // The width follows the file's size but does not fall below eight digits. A size of
    // 0x1000000000 has 0xfffffffff as its last offset, so nine digits are used in the next check.
    EXPECT_EQ(f.text(0x7fffffff, 0x80000000LL, true), QStringLiteral("0x7fffffff"));
    EXPECT_EQ(f.text(5, 0x1000000000LL, true), QStringLiteral("0x000000005"));
    OffsetFormat d(QStringLiteral("10:|h"));
    EXPECT_EQ(d.text(42, 100, true), QStringLiteral("42h"));
    OffsetFormat bad;
    // After a failed parse the format is still usable and writes eight hex digits behind 0x.
    EXPECT_FALSE(bad.parse(QStringLiteral("nonsense")));
    EXPECT_EQ(bad.text(16, 10, true), QStringLiteral("0x00000010"));
}

TEST(HexViewSettings, PropertyListRoundTripsAndNamesTheOptions)
{
    HexViewSettings s;
    s.bytesPerRow = 12;
    // A space is a value that trimming would lose on the way back.
    s.maskChar = ' ';
    s.backupExtension = QStringLiteral(".old");
    s.colors.changedBackground = clYellow;
    s.print.flags = pfMonochrome | pfIncludeRuler;
    // The value holds an equals sign itself, so a line must be split only at its first one.
    s.print.pageHeader = QStringLiteral("a=b");
    s.font.height = 20;
    // Larger than a 32-bit integer can hold, so the value must stay 64 bits wide both ways.
    s.maxUndo = 5000000000LL;
    const QStringList list = s.propertyList();
    for (const char *name : {"ShowRuler", "BytesPerRow", "BytesPerColumn", "OffsetFormat", "ReadOnlyView",
                             "InsertMode", "MaxUndo", "Colors.Background", "PrintOptions.PageHeader",
                             "PrintFont.Name", "Font.Size", "NoSizeChange", "SwapNibbles", "DrawGridLines",
                             "OleDragDrop", "CreateBackup", "BackupExtension", "ClipboardAsHexText",
                             "FlushClipboardAtShutDown", "SupportsOtherClipFormats", "ZoomOnWheel", "MaskChar",
                             "HexLowerCase", "DrawGutter3D", "PrintOptions.Flags", "PrintOptions.MarginLeft"}) {
        bool found = false;
        for (const QString &line : list)
            found = found || line.startsWith(QString::fromLatin1(name) + "=");
        EXPECT_TRUE(found) << name;
    }
    HexViewSettings t;
    EXPECT_TRUE(t.applyPropertyList(list));
    // Comparing whole lists covers every option that is written out, not just those set above.
    EXPECT_EQ(t.propertyList(), list);
    EXPECT_EQ(t.maskChar, ' ');
    EXPECT_EQ(t.print.pageHeader, QStringLiteral("a=b"));

    // Bad values are refused one by one; the rest is applied.
    HexViewSettings u;
    // The call returns false as soon as something is refused, yet ShowRuler is still applied. The
    // refused options keep their earlier values, here 16 bytes per row and clBtnFace.
    EXPECT_FALSE(u.applyPropertyList({"BytesPerRow=40", "ShowRuler=False", "Colors.Grid=nocolour", "Unknown=1"}));
    EXPECT_EQ(u.bytesPerRow, 16);
    EXPECT_FALSE(u.showRuler);
    EXPECT_EQ(u.colors.grid, clBtnFace);
}

} // namespace
