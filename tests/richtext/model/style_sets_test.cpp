// The three style sets in the settings file.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "richtext/model/style_sets.h"

using namespace zorvo;

inline void PrintTo(const TextStyle &t, std::ostream *os)
{
    *os << t.name.toStdString() << " " << t.font.name.toStdString() << " " << t.font.size << " c" << t.font.color
        << " b" << t.font.bold << t.font.italic << t.font.underline << t.font.strikeOut << " cs" << t.font.charset
        << " bk" << t.backColor << " o" << t.overline << " v" << t.vAlign << " u" << t.unicode << " j" << t.jump;
}

// Pins the order as well as the names of the default styles, because the keys in the settings file
// carry a style's index (Text0Font, Text11Unicode, Para0SpaceAfter). A style moved to another
// place would make existing files set the wrong one.
TEST(StyleSets, DefaultsHaveTheFixedNamesAndRoles)
{
    StyleSets sets;
    const StyleSet &s = sets.set(1);
    // ASSERT rather than EXPECT, since the loop below indexes up to 12 and a shorter vector would
    // be read past its end.
    ASSERT_EQ(s.textStyles.size(), 13u);
    const char *names[] = {"Normal",   "Heading",     "Subheading", "Courier",        "Jump Arial",
                           "Colored Jump Times", "Symbols", "Subscript", "Superscript", "Vector",
                           "Window Caption", "Unicode", "Fixed Font"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(s.textStyles[i].name, QString::fromLatin1(names[i]));
    // Index 6 is "Symbols" in the table above, and index 4, checked next, is "Jump Arial".
    EXPECT_EQ(s.textStyles[6].font.charset, SymbolCharset);
    EXPECT_TRUE(s.textStyles[4].jump);
    ASSERT_EQ(s.paraStyles.size(), 5u);
    EXPECT_EQ(s.paraStyles[1].name, QStringLiteral("Left Indent"));
    EXPECT_EQ(s.paraStyles[1].leftIndent, 50);
    EXPECT_EQ(s.paraStyles[4].name, QStringLiteral("Justify"));
    EXPECT_EQ(s.paraStyles[4].firstIndent, 30);
    ASSERT_EQ(s.listStyles.size(), 2u);
    EXPECT_EQ(s.listStyles[0].name, QStringLiteral("Bullets"));
    EXPECT_EQ(s.listStyles[1].name, QStringLiteral("Numbered"));
    EXPECT_EQ(s.backgroundColor, clNone);
    EXPECT_EQ(sets.tabColor, BgrColor(0xFF0000));
}

TEST(StyleSets, AFileWithoutNumberedSectionsKeepsTheDefaultsWithEightSpacesPerTab)
{
    // The braces in QString{} matter: with round ones this line would declare a function named ini
    // instead of creating an object.
    IniFile ini(QString{});
    ini.setText(QStringLiteral("[RVE settings]\ntab color=$00FF00\n"));
    StyleSets sets;
    // Puts in a value that load() does not give, so the 8 found afterwards has to be load()'s own
    // work although the text has no such key.
    sets.setSpacesPerTab(0);
    sets.load(ini);
    StyleSets defaults;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sets.set(n).spacesPerTab, 8);
        EXPECT_EQ(sets.set(n).textStyles, defaults.set(n).textStyles);
    }
    EXPECT_EQ(sets.tabColor, BgrColor(0x00FF00));
}

// Set 1 takes its text styles from the unnumbered section, set 2 from its own [RVStyle2], and set
// 3, which has no section here, stays at Arial. Several keys in the text are there to be overruled
// by the fixed rules of load().
TEST(StyleSets, OldSectionThenNumberedSectionsInTheProgramsOrder)
{
    IniFile ini(QString{});
    ini.setText(QStringLiteral("[RVStyles]\n"
                               "Text0Font=Verdana\nText0Size=11\nText11Unicode=1\nDefUnicodeStyle=11\n"
                               "Color=$00FFFFFF\n"
                               "[RVStyle2]\n"
                               "Text0Font=Tahoma\nText0Style=BI\nColor=$0000FFFF\nSpacesPerTab=2\n"
                               "ListStyles=1\nList0Name=Only bullets\nList0Levels=1\n"));
    StyleSets sets;
    sets.load(ini);
    const StyleSet &s1 = sets.set(1);
    EXPECT_EQ(s1.textStyles[0].font.name, QStringLiteral("Verdana"));
    // The text asks for Text11Unicode=1 and DefUnicodeStyle=11, but load() leaves neither in
    // force: the flag ends false and the default index ends at -1.
    EXPECT_FALSE(s1.textStyles[11].unicode);
    EXPECT_EQ(s1.defaultUnicodeStyle, -1);
    // Only numbered sections give the background colour.
    EXPECT_EQ(s1.backgroundColor, clNone);
    // List style 1's markers follow text style 0.
    for (const ListLevel &level : s1.listStyles[1].levels)
        EXPECT_EQ(level.markerFont.name, QStringLiteral("Verdana"));
    // List style 0 does not follow the normal font: its first level keeps the symbol charset
    // although text style 0 is now Verdana.
    EXPECT_EQ(s1.listStyles[0].levels[0].markerFont.charset, SymbolCharset);

    const StyleSet &s2 = sets.set(2);
    EXPECT_EQ(s2.textStyles[0].font.name, QStringLiteral("Tahoma"));
    EXPECT_TRUE(s2.textStyles[0].font.bold);
    EXPECT_TRUE(s2.textStyles[0].font.italic);
    EXPECT_EQ(s2.backgroundColor, BgrColor(0x0000FFFF));
    // [RVStyle2] says SpacesPerTab=2, yet the result is 8, the same figure that a file without the
    // key gives.
    EXPECT_EQ(s2.spacesPerTab, 8);
    // Sets 2 and 3 take set 1's list styles, with their own normal font on the numbers.
    ASSERT_EQ(s2.listStyles.size(), s1.listStyles.size());
    // The one list that [RVStyle2] declares, "Only bullets", therefore gives way to the two lists
    // of set 1.
    EXPECT_EQ(s2.listStyles[0], s1.listStyles[0]);
    EXPECT_EQ(s2.listStyles[1].levels[0].markerFont.name, QStringLiteral("Tahoma"));
    EXPECT_EQ(sets.set(3).textStyles[0].font.name, QStringLiteral("Arial"));
}

TEST(StyleSets, SaveAndLoadRoundTripEveryProperty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("z.ini"));
    StyleSets sets;
    StyleSet &s = sets.set(3);
    TextStyle t = s.textStyles[5];
    t.name = QStringLiteral("Renamed");
    t.font = FontInfo{QStringLiteral("DejaVu Sans"), 14, clMaroon, true, true, true, true, 0};
    t.font.halfPoints = 29; // 14.5 points
    t.backColor = clAqua;
    t.overline = true;
    t.vAlign = 2;
    t.unicode = false;
    t.jump = false;
    s.textStyles[5] = t;
    // The same style now stands at index 5 and at the new index 13, so the trip covers a changed
    // default as well as a count above the default 13.
    s.textStyles.push_back(t);
    ParaStyle p{QStringLiteral("Wide"), ParaStyle::AlignRight, 11, 12, -13, 14, 15};
    s.paraStyles.push_back(p);
    // As an RTF file gives them: lengths in twips beside the pixels, line spacing.
    ParaStyle exact{QStringLiteral("Exact"), ParaStyle::AlignLeft, 48, 25, -24, 7, 13, 725, 370, -365, 100, 200, 276, true};
    // Each twips value belongs to a pixel value at 15 twips to the pixel: 725 / 15 = 48.3 goes
    // with 48, 370 with 25, -365 with -24, 100 with 7 and 200 with 13. A pair that did not agree
    // would not be written back as it stands.
    s.paraStyles.push_back(exact);
    ParaStyle lines = p;
    // The sign must survive the file, because blockFormat() turns a negative spacing into a fixed
    // line height.
    lines.lineSpacing = -300;
    s.paraStyles.push_back(lines);
    s.listStyles[0].levels[1].bulletText = QStringLiteral("-");
    s.listStyles[0].levels[1].leftIndent = 77;
    s.listStyles[1].levels[0].numberBefore = QStringLiteral("(");
    s.listStyles[1].levels[0].numberAfter = QStringLiteral(")");
    s.backgroundColor = clTeal;
    sets.set(1).backgroundColor = clNone;
    sets.tabColor = clGreen;
    {
        IniFile ini(path);
        sets.save(ini);
        // Puts the text on disk before the block ends; the reader below opens the same path and
        // depends on it.
        ASSERT_TRUE(ini.updateFile());
    }
    IniFile ini(path);
    StyleSets back;
    back.load(ini);
    // Loading applies its fixed rules; apply them to the expectation as well.
    StyleSets expected = sets;
    {
        IniFile again(QString{});
        again.setText(ini.toText());
        // Both sides of the comparison have now been through load(), so the checks after it
        // compare single items with the values set above.
        expected.load(again);
    }
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.set(3).textStyles.back(), t);
    EXPECT_EQ(back.set(3).paraStyles.back(), lines);
    // Three paragraph styles were appended in the order p, exact, lines, so counted from the end
    // they come back as lines, exact, p.
    EXPECT_EQ(back.set(3).paraStyles[back.set(3).paraStyles.size() - 2], exact);
    EXPECT_EQ(back.set(3).paraStyles[back.set(3).paraStyles.size() - 3], p);
    EXPECT_EQ(back.set(3).backgroundColor, clTeal);
    EXPECT_EQ(back.tabColor, clGreen);
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("RVStyle1")));
    EXPECT_EQ(ini.readString(QStringLiteral("RVStyle3"), QStringLiteral("Text5Name"), QString()),
              QStringLiteral("Renamed"));
}

TEST(StyleSets, ExactLengthsAndHalfPointsAreOptionalKeys)
{
    // A settings file written before these keys reads as before: nothing kept.
    IniFile old(QString{});
    old.setText(QStringLiteral("[RVStyle1]\nTextStyles=1\nText0Font=Calibri\nText0Size=11\n"
                               "ParaStyles=1\nPara0SpaceAfter=13\n"));
    StyleSets sets;
    sets.load(old);
    StyleSet &s = sets.set(1);
    EXPECT_EQ(s.textStyles[0].font.halfPoints, 0);
    // With no half points kept, the size in points decides: 11 * 2 = 22.
    EXPECT_EQ(s.textStyles[0].font.sizeInHalfPoints(), 22);
    EXPECT_EQ(s.paraStyles[0].spaceAfter, 13);
    EXPECT_EQ(s.paraStyles[0].spaceAfterTwips, 0);
    EXPECT_EQ(s.paraStyles[0].lineSpacing, 0);
    EXPECT_EQ(s.listStyles[1].levels[0].numberBefore, QString());
    EXPECT_EQ(s.listStyles[1].levels[0].numberAfter, QStringLiteral("."));

    // Set, they are written; unset again, the keys go.
    s.listStyles[1].levels[0].numberBefore = QStringLiteral("(");
    s.listStyles[1].levels[0].numberAfter = QStringLiteral(")");
    s.textStyles[0].font.halfPoints = 23;
    s.paraStyles[0].spaceAfterTwips = 200;
    s.paraStyles[0].lineSpacing = 276;
    s.paraStyles[0].lineSpacingMultiple = true;
    IniFile ini(QString{});
    sets.save(ini);
    EXPECT_EQ(ini.readInteger(QStringLiteral("RVStyle1"), QStringLiteral("Text0HalfPoints"), 0), 23);
    EXPECT_EQ(ini.readInteger(QStringLiteral("RVStyle1"), QStringLiteral("Para0SpaceAfterTwips"), 0), 200);
    EXPECT_EQ(ini.readInteger(QStringLiteral("RVStyle1"), QStringLiteral("Para0LineSpacing"), 0), 276);
    EXPECT_TRUE(ini.readBool(QStringLiteral("RVStyle1"), QStringLiteral("Para0LineSpacingMultiple"), false));
    EXPECT_EQ(ini.readString(QStringLiteral("RVStyle1"), QStringLiteral("List1L0NumberBefore"), QString()),
              QStringLiteral("("));
    EXPECT_EQ(ini.readString(QStringLiteral("RVStyle1"), QStringLiteral("List1L0NumberAfter"), QString()),
              QStringLiteral(")"));
    s.textStyles[0].font.halfPoints = 0;
    s.paraStyles[0] = ParaStyle();
    s.listStyles[1].levels[0] = ListLevel();
    // Saves into the same ini on purpose. The six keys from the first save are still in it, so
    // save() has to delete a key whose value is back at its default, not merely skip writing it.
    sets.save(ini);
    for (const char *key : {"Text0HalfPoints", "Para0SpaceAfterTwips", "Para0LineSpacing", "Para0LineSpacingMultiple",
                            "List1L0NumberBefore", "List1L0NumberAfter"})
        EXPECT_FALSE(ini.valueExists(QStringLiteral("RVStyle1"), QLatin1String(key))) << key;
}

// keptTwips() returns the kept twips while they still round to the pixel value, and otherwise
// pixels * 15. So 200 twips (13.3 pixels) hold for 13, but for 14 the answer is 14 * 15 = 210; 7
// twips round to 0 pixels and are kept.
TEST(StyleSets, ExactLengthsAreWrittenOnlyWhileThePixelsAreUnchanged)
{
    struct Case {
        int pixels, twips, written;
    } const cases[] = {
        {13, 200, 200},  // as read
        {14, 200, 210},  // changed since: the pixels rule
        {0, 7, 7},       // less than a pixel
        {48, 0, 720},    // nothing kept
        {-24, -365, -365},
        {-25, -365, -375},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keptTwips(c.pixels, c.twips), c.written) << c.pixels << " " << c.twips;
    StyleSet set;
    set.textStyles[0].font.size = 10;
    // 21 half points are 10.5 points and agree with the whole size 10, so they count. Once the
    // size becomes 12 they no longer fit, and charFormat() goes by the size alone.
    set.textStyles[0].font.halfPoints = 21;
    EXPECT_DOUBLE_EQ(set.charFormat(0).fontPointSize(), 10.5);
    set.textStyles[0].font.size = 12; // changed since
    EXPECT_DOUBLE_EQ(set.charFormat(0).fontPointSize(), 12.0);
}

// A multiple is counted in 240ths of a line: 276 / 240 gives 115 percent. Otherwise the value is
// in twips, 15 to the pixel: 360 becomes a minimum of 24 pixels, -300 a fixed height of 20, and 0
// leaves single spacing.
TEST(StyleSets, LineSpacingIsShownAsTheLayoutAllows)
{
    struct Case {
        int spacing;
        bool multiple;
        int type;
        qreal height;
    } const cases[] = {
        {276, true, QTextBlockFormat::ProportionalHeight, 115.0},
        {480, true, QTextBlockFormat::ProportionalHeight, 200.0},
        {360, false, QTextBlockFormat::MinimumHeight, 24.0},
        {-300, false, QTextBlockFormat::FixedHeight, 20.0},
        {0, false, QTextBlockFormat::SingleHeight, 0.0},
    };
    for (const Case &c : cases) {
        StyleSet set;
        set.paraStyles[0].lineSpacing = c.spacing;
        set.paraStyles[0].lineSpacingMultiple = c.multiple;
        const QTextBlockFormat f = set.blockFormat(0);
        EXPECT_EQ(f.lineHeightType(), c.type) << c.spacing;
        EXPECT_DOUBLE_EQ(f.lineHeight(), c.height) << c.spacing;
    }
}

// The counts come from a text file that users can edit, so load() has to limit them before it
// builds the vectors. Too large a count ends at the maximum, and the negative one still leaves one
// paragraph style, so index 0 stays valid.
TEST(StyleSets, HugeCountsInTheFileAreBounded)
{
    IniFile ini(QString{});
    ini.setText(QStringLiteral("[RVStyle1]\nTextStyles=99999999\nParaStyles=-5\nListStyles=1000000\n"
                               "List0Levels=100000\nText0Size=999999\n"));
    StyleSets sets;
    sets.load(ini);
    EXPECT_EQ(int(sets.set(1).textStyles.size()), StyleSet::MaxTextStyles);
    EXPECT_EQ(sets.set(1).paraStyles.size(), 1u);
    EXPECT_EQ(int(sets.set(1).listStyles.size()), StyleSet::MaxListStyles);
    EXPECT_LE(sets.set(1).textStyles[0].font.size, 1638);
}
