/*
 * Checks the conversions between BgrColor values, their names, their text forms and QColor. A
 * plain colour keeps red in its lowest byte and blue in its third, clNone and clDefault stand
 * apart as special values, and system colours carry 0xFF in the top byte with an index below it,
 * which is looked up in a QPalette. colorToString() prefers a name and falls back to "$" with
 * eight hex digits, and stringToColor() reads names as well as numbers.
 */
#include "platform/bgr_color.h"

#include <gtest/gtest.h>

using namespace zorvo;

TEST(TColor, NamedColoursHaveTheirValuesBothWays)
{
    const struct { const char *name; quint32 value; } cases[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
        {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
        {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
        {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
        {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
        {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
        {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
        {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
        {"clBtnText", 0xFF000012}, {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
        {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
        {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A}, {"clGradientActiveCaption", 0xFF00001B},
        {"clGradientInactiveCaption", 0xFF00001C}, {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
    };
    // A row lost or doubled in an edit stops the build instead of quietly changing what is
    // covered.
    static_assert(sizeof(cases) / sizeof(cases[0]) == 52);
    for (const auto &c : cases) {
        BgrColor color = 0;
        ASSERT_TRUE(identToColor(QString::fromLatin1(c.name), color)) << c.name;
        EXPECT_EQ(static_cast<quint32>(color), c.value) << c.name;
        // The 8-bit form the stream reader uses, in any case.
        BgrColor fromBytes = 0;
        const QByteArray upper = QByteArray(c.name).toUpper();
        ASSERT_TRUE(identToColor(QLatin1String(upper), fromBytes)) << c.name;
        EXPECT_EQ(fromBytes, color) << c.name;
        QString ident;
        ASSERT_TRUE(colorToIdent(color, ident)) << c.name;
        // Lookup ignores case, but the way back gives the table's own spelling.
        EXPECT_EQ(ident, c.name);
        EXPECT_EQ(colorToString(color), c.name);
    }
    BgrColor color = 0;
    EXPECT_TRUE(identToColor("CLBTNFACE", color));
    EXPECT_EQ(color, clBtnFace);
    EXPECT_FALSE(identToColor("clRedd", color));
    // A name has to match in full: one letter too many, a mere beginning, empty text and a
    // trailing byte above 127 are all refused.
    for (const char *notAName : {"clRedd", "clRe", "", "clBtnFace\xE9"})
        EXPECT_FALSE(identToColor(QLatin1String(notAName), color)) << notAName;
    QString ident;
    EXPECT_FALSE(colorToIdent(0x010203, ident));
    EXPECT_FALSE(colorToIdent(bgrColorFromRaw(0xFF000019u), ident)); // index 25 has no name
}

TEST(TColor, PlainColoursConvertByteOrder)
{
    EXPECT_EQ(bgrToQColor(clRed), QColor(255, 0, 0));
    // The value holds blue 0x12, green 0x34 and red 0x56, the reverse of QColor's argument order.
    EXPECT_EQ(bgrToQColor(0x00123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(qcolorToBgr(QColor(0x56, 0x34, 0x12)), 0x00123456);
    EXPECT_EQ(qcolorToBgr(QColor(Qt::blue)), clBlue);
    EXPECT_EQ(qcolorToBgr(QColor(10, 20, 30, 128)), 0x001E140A); // alpha is not stored
    // An invalid colour and a fully transparent one both become clNone, whereas the
    // half-transparent one above only loses its alpha. On the way back clNone has alpha 0 and
    // clDefault is invalid.
    EXPECT_EQ(qcolorToBgr(QColor()), clNone);
    EXPECT_EQ(qcolorToBgr(QColor(Qt::transparent)), clNone);
    EXPECT_EQ(bgrToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(bgrToQColor(clDefault).isValid());
}

TEST(TColor, SystemColoursComeFromThePalette)
{
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(4, 5, 6));
    pal.setColor(QPalette::Active, QPalette::Text, QColor(7, 8, 9));
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 11, 12));
    pal.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(13, 14, 15));
    // clGrayText and clWindowText share the Text role and differ only in the colour group, so both
    // groups need their own value here.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(16, 17, 18));
    const struct { BgrColor color; QColor expected; } cases[] = {
        {clBtnFace, QColor(1, 2, 3)}, {clWindow, QColor(4, 5, 6)}, {clWindowText, QColor(7, 8, 9)},
        {clHighlight, QColor(10, 11, 12)}, {clInfoBk, QColor(13, 14, 15)}, {clGrayText, QColor(16, 17, 18)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bgrToQColor(c.color, &pal), c.expected) << colorToString(c.color).toStdString();
    // Index 25 has no name but must still give a valid colour. 30 is the last index, and 31 is
    // refused.
    for (int i = 0; i <= 30; ++i)
        EXPECT_TRUE(bgrToQColor(clSystemColor | i).isValid()) << i;
    EXPECT_FALSE(bgrToQColor(clSystemColor | 31).isValid());
}

TEST(TColor, StringsAreIdentifiersOrNumbers)
{
    EXPECT_EQ(colorToString(0x00123456), "$00123456");
    EXPECT_EQ(colorToString(bgrColorFromRaw(0xFF000019u)), "$FF000019");
    // Decimal numbers are read as signed 32-bit values, so -16777201 gives 0xFF00000F while
    // 4294967295 is out of range. Hex numbers may use all 32 bits, but the nine digits of
    // "$1FFFFFFFF" are too many.
    const struct { const char *text; bool ok; quint32 value; } cases[] = {
        {"clRed", true, 0xFF}, {"$00123456", true, 0x123456}, {"0x1FFFFFFF", true, 0x1FFFFFFF},
        {"255", true, 255}, {"-16777201", true, 0xFF00000F}, {"$FF00000F", true, 0xFF00000F},
        {"clNothing", false, 0}, {"", false, 0}, {"$1FFFFFFFF", false, 0}, {"4294967295", false, 0},
    };
    for (const auto &c : cases) {
        BgrColor color = 0;
        EXPECT_EQ(stringToColor(c.text, color), c.ok) << c.text;
        // The value in a failing row is only a filler, so nothing is expected of the colour after
        // a failure.
        if (c.ok) {
            EXPECT_EQ(static_cast<quint32>(color), c.value) << c.text;
        }
    }
}
