// The command lines of the acquisition window's settings tree.
#include "measurement/acquisition/tree_command.h"

#include <gtest/gtest.h>

using namespace zorvo;

// Runs tables of caption strings through the functions that turn a settings-tree line into a
// command. parseTreeCommand splits a caption into a code, an operator and up to two numbers;
// treeCommandUsable then judges that result, so the second test depends on the parser too. The ADC
// source and group-name lookups take the caption text directly.
TEST(TreeCommand, ParserTable)
{
    const struct {
        const char *caption;
        // After an operator the sign is not part of the number: "Upper -1000" gives TreeOpMinus
        // and 1000. After "=" it is, so "AC = -2000 .. 2000" keeps -2000.
        int code, op;
        bool has1, has2;
        double number1;
        qint64 rounded2;
    } cases[] = {
        {"Range = 0 .. 40000", TreeCmdRange, TreeOpSet, true, true, 0, 40000},
        {"Range = -100..100", TreeCmdRange, TreeOpSet, true, true, -100, 100},
        {"Upper *2", TreeCmdUpper, TreeOpTimes, true, false, 2, 0},
        {"Upper /0", TreeCmdUpper, TreeOpDivide, true, false, 0, 0},
        {"Upper +1000", TreeCmdUpper, TreeOpPlus, true, false, 1000, 0},
        {"Upper -1000", TreeCmdUpper, TreeOpMinus, true, false, 1000, 0},
        {"upper = 50000", TreeCmdUpper, TreeOpSet, true, false, 50000, 0},
        {"AC 5 sec", TreeCmdAC, TreeOpNumber, true, false, 5, 0},
        {"AC  5 sec", TreeCmdAC, TreeOpNumber, true, false, 5, 0},
        {"AC 0.5 sec", TreeCmdAC, TreeOpNumber, true, false, 0.5, 0},
        {"AC = -2000 .. 2000", TreeCmdAC, TreeOpSet, true, true, -2000, 2000},
        {"ADC = Timer", TreeCmdAdc, TreeOpSet, false, false, 0, 0},
        {"ADC = nonsense", TreeCmdAdc, TreeOpSet, false, false, 0, 0},
        {"Freeze", TreeCmdUnknown, TreeOpNone, false, false, 0, 0},
        {"Samp_Freq = 500 Hz", TreeCmdSampleFrequency, TreeOpSet, true, false, 500, 0},
        {"X_Sec_Div = 0.025 sec", TreeCmdSecondsPerDivision, TreeOpSet, true, false, 0.025, 0},
        {"Upper", TreeCmdUpper, TreeOpNone, false, false, 0, 0},
        {"Grid_Visible", TreeCmdGridHide, TreeOpNone, false, false, 0, 0},
        {"GRID_STYLE_DOT", TreeCmdGridStyle, TreeOpNone, false, false, 0, 0},
        {"hidden", TreeCmdNone, TreeOpNone, false, false, 0, 0},
        {"", TreeCmdUnknown, TreeOpNone, false, false, 0, 0},
    };
    for (const auto &c : cases) {
        const TreeCommand t = parseTreeCommand(QString::fromLatin1(c.caption));
        EXPECT_EQ(t.code, c.code) << c.caption;
        EXPECT_EQ(t.op, c.op) << c.caption;
        EXPECT_EQ(t.has1, c.has1) << c.caption;
        EXPECT_EQ(t.has2, c.has2) << c.caption;
        EXPECT_EQ(t.count(), int(c.has1) + int(c.has2)) << c.caption;
        // Rows without a number hold 0 as filler, so it is not compared; "Upper /0" has the flag
        // set and its 0 is checked.
        if (c.has1)
            EXPECT_DOUBLE_EQ(t.number1, c.number1) << c.caption;
        if (c.has2)
            EXPECT_EQ(t.rounded2, c.rounded2) << c.caption;
    }
}

// "Upper" alone and "Range = 5", with one limit of two, are refused, while "DC" passes bare. Zero
// is refused for the division counts, the sample frequency and the seconds per division, which may
// not be negative either.
TEST(TreeCommand, NumbersThatCannotBeUsedAreRefused)
{
    const struct {
        const char *caption;
        bool usable;
    } cases[] = {{"Upper", false},          {"Upper *2", true},         {"Range = 5", false},
                 {"Range = 0 .. 10", true}, {"Samp_Freq = 0 Hz", false}, {"Samp_Freq = 500 Hz", true},
                 {"Y_NDiv = 0", false},     {"X_NDiv = 0", false},       {"X_NDiv = 5", true},
                 {"X_Sec_Div = -1", false}, {"X_Sec_Div = 0", false},    {"X_Sec_Div = 0.1 sec", true},
                 {"Lower", false},          {"Freeze", false},           {"AC 5 sec", true},
                 {"DC", true}};
    for (const auto &c : cases)
        EXPECT_EQ(treeCommandUsable(parseTreeCommand(QString::fromLatin1(c.caption))), c.usable) << c.caption;
}

// Case is ignored, and an unrecognised name gives 0 just as "Timer" does, so 0 alone does not
// prove that the caption was understood.
TEST(TreeCommand, AdcSourceByName)
{
    EXPECT_EQ(adcSourceOfCaption("ADC = File"), 1);
    EXPECT_EQ(adcSourceOfCaption("adc = debug"), 2);
    EXPECT_EQ(adcSourceOfCaption("ADC = DAQmx"), 4);
    EXPECT_EQ(adcSourceOfCaption("ADC = Timer"), 0);
    EXPECT_EQ(adcSourceOfCaption("ADC = nonsense"), 0);
    EXPECT_TRUE(isTreeGroupName(" All Signals"));
    EXPECT_FALSE(isTreeGroupName("FinaPres"));
}
