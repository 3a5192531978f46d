#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace zorvo;

namespace {

QStringList expand(QStringList lines, bool interrupts = false)
{
    expandMacros(lines, "/tmp/x.jal", interrupts);
    return lines;
}

QStringList compress(QStringList lines)
{
    compressMacros(lines);
    return lines;
}

struct MacroCore : ::testing::Test {
    void SetUp() override { DialogService::setAutoAnswer(mrOk); }
    void TearDown() override { DialogService::resetTestHooks(); }
};

TEST_F(MacroCore, SplitArgs)
{
    struct Case { QString text, name; QStringList args; } cases[] = {
        {"Byte2_Add  a, b = c", "byte2_add", {"a", "b", "c"}},
        {"write_string lcd \"Hello, world\" x", "write_string", {"lcd", "Hello, world", "x"}},
        {"name", "name", {}},
        {"  tmr0 ,= 5", "tmr0", {"5"}},
        {"s \"unterminated text", "s", {"unterminated text"}},
        {"m A,,B", "m", {"A", "B"}},
    };
    for (const auto &c : cases) {
        QString name;
        QStringList args;
        splitMacroArgs(c.text, name, args);
        EXPECT_EQ(name, c.name) << c.text.toStdString();
        EXPECT_EQ(args, c.args) << c.text.toStdString();
    }
}

TEST_F(MacroCore, StrToNumbers)
{
    bool ok = false;
    EXPECT_EQ(macroStrToInt("$FF", ok), 255);
    EXPECT_TRUE(ok);
    EXPECT_EQ(macroStrToInt("0x10", ok), 16);
    EXPECT_EQ(macroStrToInt("-12", ok), -12);
    macroStrToInt("twelve", ok);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(macroStrToFloat("2.5", ok), 2.5);
    EXPECT_DOUBLE_EQ(macroStrToFloat("nope", ok), 1.0);
    EXPECT_FALSE(ok);
}

TEST_F(MacroCore, UnknownMacroAndMarkers)
{
    const QStringList src = {"var byte a", "  <mac> nosuch 1, 2 ; call it", "a = 1 -- done"};
    const QStringList expanded = expand(src);
    EXPECT_EQ(expanded, (QStringList{"var byte a", ";;;;;  <;mac> nosuch 1, 2 ; call it",
                                     "  pragma error  ;UNKNOWN MACRO", ";;;;;<;/mac>", "a = 1 -- done"}));
    EXPECT_EQ(compress(expanded), src);
    // An expanded text is left alone by a second expansion.
    EXPECT_EQ(expand(expanded), expanded);
}

TEST_F(MacroCore, TagsInCommentsAreNotCalls)
{
    const QStringList src = {"a = 1 ; <mac> nosuch", "b = 2 -- <mac> nosuch", "c = 3 --<mac> x"};
    const QStringList expanded = expand(src);
    EXPECT_EQ(expanded.mid(0, 2), src.mid(0, 2));
    // "--" without a blank does not start a comment for the expansion.
    EXPECT_EQ(expanded[2], ";;;;;c = 3 --<;mac> x");
    EXPECT_EQ(compress(expanded), src);
}

TEST_F(MacroCore, UserCommentHoldingMarkerTextSurvivesCompression)
{
    const QStringList src = {"x = 1 ; the marker <;/mac> and <;mac> stay", ";;;;;<;/mac> is a user comment?",
                             "y = 2 ; <;macro>"};
    // Only the exact end-of-call line is taken as a marker; the rest stays.
    EXPECT_EQ(compress({src[0], src[2]}), (QStringList{src[0], src[2]}));
}

// An expanded file read and written back unedited: a line of the user's own
// that merely begins with the five semicolons of the macro lines' prefix (a
// ruler of ";", a heading) is shown and stored as it is; only the lines the
// expansion wrote lose the prefix in the editor and get it back on saving.
TEST_F(MacroCore, LinesOfSemicolonsOutsideMacrosRoundTrip)
{
    const QString ruler = QString(77, ';');
    struct Case { QStringList file; QStringList editor; } cases[] = {
        {{ruler}, {ruler}},
        {{"var byte a", ruler, "a = 1"}, {"var byte a", ruler, "a = 1"}},
        {{";;;;;"}, {";;;;;"}},
        {{";;;;; heading"}, {";;;;; heading"}},
        {{";;;;;;;;;;"}, {";;;;;;;;;;"}},
        {{";;;;;a = 1"}, {";;;;;a = 1"}},
        {{";;;;;<;/mac> trailing text"}, {";;;;;<;/mac> trailing text"}},
        // Beside a call and a block, whose own lines are the macro form's.
        {{ruler, ";;;;;<;mac> nosuch", "  pragma error  ;UNKNOWN MACRO", ";;;;;<;/mac>", ruler},
         {ruler, "<mac> nosuch", ruler}},
        {{ruler, ";;;;;<;macro>", ";;;;;" + ruler, ";;;;;<;/macro>", ruler}, {ruler, "<macro>", ruler, "</macro>", ruler}},
    };
    auto load = [](QStringList lines) {
        compressMacrosKeepingEdits(lines, "/tmp/x.jal", [](const std::vector<ChangedMacroBlock> &) { return false; });
        return lines;
    };
    for (const Case &c : cases) {
        const std::string name = c.file.join(" | ").toStdString();
        EXPECT_EQ(compress(c.file), c.editor) << name;
        EXPECT_EQ(load(c.file), c.editor) << name;
        EXPECT_EQ(expand(load(c.file)), c.file) << name;
    }
    // The exact end-of-call line is the marker wherever it stands: a stray
    // one goes.
    EXPECT_EQ(load({ruler, ";;;;;<;/mac>", ruler}), (QStringList{ruler, ruler}));
}

TEST_F(MacroCore, UserMacrosInBlocks)
{
    const QStringList src = {
        "<macro>",
        "user_def blink",
        "  pin_%1% = %2%   ; toggle",
        "  out(%si%) %n%",
        "</macro>",
        "<macro>",
        "blink a5 on xyz",
        "user_def Other",
        "</macro>",
        "<mac> Other 1",
    };
    const QStringList expanded = expand(src);
    const QStringList expected = {
        ";;;;;<;macro>",
        ";;;;;user_def blink",
        ";;;;;  pin_%1% = %2%   ; toggle",
        ";;;;;  out(%si%) %n%",
        ";;;;;<;/macro>",
        ";;;;;<;macro>",
        ";;;;;blink a5 on xyz",
        "  pin_a5 = on   ; toggle",
        "  out(x) ",
        "  out(y) ",
        "  out(z) ",
        ";;;;;user_def Other",
        ";;;;;<;/macro>",
        ";;;;;<;mac> Other 1",
        "  pragma error  ;UNKNOWN MACRO",
        ";;;;;<;/mac>",
    };
    EXPECT_EQ(expanded, expected);
    EXPECT_EQ(compress(expanded), src);
}

TEST_F(MacroCore, GeneratedLinesEditedByTheUserAreKeptOrRegeneratedAsAnswered)
{
    MacroRegistry::instance().add("test_two_lines", [](MacroCall &c) {
        c.add("  a = " + c.arg(1));
        c.add("  b = " + c.arg(1));
    });
    const QStringList src = {"var byte a", "  <mac> test_two_lines 1 ; set", "<macro>", "test_two_lines 2",
                             "</macro>", "x = 0"};
    const QStringList expanded = expand(src);
    auto compressKeeping = [](QStringList lines, int answer, int *asked = nullptr) {
        compressMacrosKeepingEdits(lines, "/tmp/x.jal", [&](const std::vector<ChangedMacroBlock> &blocks) {
            if (asked)
                *asked = int(blocks.size());
            return answer == mrYes;
        });
        return lines;
    };

    // Nothing edited: the macro form, and no question.
    int asked = 0;
    EXPECT_EQ(compressKeeping(expanded, mrYes, &asked), src);
    EXPECT_EQ(asked, 0);

    // A generated line of the one-line call edited, and one inside the block.
    QStringList edited = expanded;
    const int callLine = int(edited.indexOf("  b = 1"));
    const int blockLine = int(edited.indexOf("  a = 2"));
    ASSERT_GE(callLine, 0);
    ASSERT_GE(blockLine, 0);
    edited[callLine] = "  b = 1 + 1 -- mine";
    edited[blockLine] = "  a = 22";
    EXPECT_EQ(compressKeeping(edited, mrYes, &asked),
              (QStringList{"var byte a", "--   <mac> test_two_lines 1 ; set", "  a = 1", "  b = 1 + 1 -- mine",
                           "-- <macro>", "-- test_two_lines 2", "  a = 22", "  b = 2", "-- </macro>", "x = 0"}));
    EXPECT_EQ(asked, 2);
    // The lines kept are plain JAL: a new expansion leaves them as they are.
    EXPECT_EQ(expand(compressKeeping(edited, mrYes)), compressKeeping(edited, mrYes));
    // Answered no: generated again, as before.
    EXPECT_EQ(compressKeeping(edited, mrNo), src);

    // Without an answer function the user is asked, with the macro lines named.
    DialogService::queueAnswer(mrYes);
    QStringList viaDialog = edited;
    compressMacrosKeepingEdits(viaDialog, "/tmp/x.jal");
    EXPECT_TRUE(viaDialog.contains("  b = 1 + 1 -- mine"));
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_TRUE(DialogService::shown().back().text.contains("line 2: <mac> test_two_lines 1 ; set"));

    // A call whose end line was deleted counts as changed too.
    QStringList noEnd = expanded;
    noEnd.removeAt(noEnd.indexOf(";;;;;<;/mac>"));
    EXPECT_EQ(compressKeeping(noEnd, mrYes).mid(0, 4),
              (QStringList{"var byte a", "--   <mac> test_two_lines 1 ; set", "  a = 1", "  b = 1"}));
}

TEST_F(MacroCore, TooManyUserMacros)
{
    QStringList src;
    for (int i = 0; i <= 20; ++i)
        src << QStringLiteral("<mac> user_def m%1").arg(i) << "<macro>" << "</macro>";
    const QStringList expanded = expand(src);
    EXPECT_TRUE(expanded.contains("Pragma error in too many User Macros (max=20)"));
    EXPECT_EQ(compress(expanded), src);
}

TEST_F(MacroCore, UnbalancedBlocksWarnAndKeepLines)
{
    const QStringList src = {"<macro>", "x"};
    EXPECT_EQ(expand(src), src);
    ASSERT_FALSE(DialogService::messages().isEmpty());
    EXPECT_EQ(DialogService::messages().last(), QString::fromUtf8(ExpandUnbalancedText));
    const QStringList broken = {";;;;;<;macro>", "x"};
    EXPECT_EQ(compress(broken), broken);
    EXPECT_EQ(DialogService::messages().last(), QString::fromUtf8(CompressUnbalancedText));
}

TEST_F(MacroCore, FailingGeneratorLeavesAnErrorLine)
{
    MacroRegistry::instance().add("test_needs_two", [](MacroCall &c) { c.add(c.arg(1) + c.arg(2)); });
    const QStringList expanded = expand({"<mac> test_needs_two only_one"});
    ASSERT_EQ(expanded.size(), 3);
    EXPECT_TRUE(expanded[1].startsWith("  pragma error  ;MACRO FAILED: test_needs_two only_one"));
    EXPECT_EQ(compress(expanded), QStringList{"<mac> test_needs_two only_one"});
}

TEST_F(MacroCore, InterruptDispatcherOrdersByPriority)
{
    JalScanState &s = jalScanState();
    s.interruptSubLines = {"<mac> interrupt_sub isr_a INTCON_T0IF 2",
                           "<mac> interrupt_sub isr_b PIR1_RCIF 3",
                           "<mac> interrupt_sub isr_c intcon_t0if 5"};
    s.interruptPrioLines = {"<mac> interrupt_prio isr_b 1"};
    QStringList out;
    generateInterruptDispatcher(out);
    s.interruptSubLines.clear();
    s.interruptPrioLines.clear();
    EXPECT_EQ(out, (QStringList{"procedure xzxzxzxz is", "pragma interrupt",
                                "  if intcon_t0if then ", "     isr_c   ;priority=5",
                                "     isr_a   ;priority=2", "  end if",
                                "  if pir1_rcif then ", "     isr_b   ;priority=1", "  end if",
                                "end procedure"}));
}

} // namespace

// A compiler's message names a line of the expanded file; the editor shows
// the macro form. Every line maps to the line of the macro form that shows
// it: its own, or for generated code the macro line that generated it.
TEST_F(MacroCore, ExpandedLinesMapToTheMacroLineThatShowsThem)
{
    const QStringList src = {"var byte a",          "<mac> byte2_declare c ; two bytes", "a = 1",
                             "<macro>",             "byte2_declare d",                   "",
                             "byte2_declare e",     "</macro>",                          "<mac> nosuch",
                             ";;;;; a ruler of my own", "b = 2"};
    const QStringList expanded = expand(src);
    ASSERT_EQ(compress(expanded), src);
    // Expanded line by line, with the source line that shows each:
    const struct {
        const char *expandedLine;
        int shownAt;
    } lines[] = {
        {"var byte a", 0},
        {";;;;;<;mac> byte2_declare c ; two bytes", 1},
        {"    var byte c1,c2", 1},
        {";;;;;<;/mac>", 1},
        {"a = 1", 2},
        {";;;;;<;macro>", 3},
        {";;;;;byte2_declare d", 4},
        {"    var byte d1,d2", 4},
        {";;;;;", 5},
        {";;;;;byte2_declare e", 6},
        {"    var byte e1,e2", 6},
        {";;;;;<;/macro>", 7},
        {";;;;;<;mac> nosuch", 8},
        {"  pragma error  ;UNKNOWN MACRO", 8},
        {";;;;;<;/mac>", 8},
        {";;;;; a ruler of my own", 9},
        {"b = 2", 10},
    };
    ASSERT_EQ(expanded.size(), qsizetype(std::size(lines)));
    for (int i = 0; i < expanded.size(); ++i) {
        ASSERT_EQ(expanded[i], lines[i].expandedLine);
        EXPECT_EQ(compressedLineOf(expanded, i), lines[i].shownAt) << i << ": " << lines[i].expandedLine;
    }
    // Lines past either end stay within the text.
    EXPECT_EQ(compressedLineOf(expanded, -3), 0);
    EXPECT_EQ(compressedLineOf(expanded, int(expanded.size()) + 5), int(src.size()) - 1);
    EXPECT_EQ(compressedLineOf({}, 4), 0);

    // Unbalanced blocks are not compressed: every line is its own.
    const QStringList unbalanced = {"a", ";;;;;<;macro>", "    var byte d1,d2", "b"};
    for (int i = 0; i < unbalanced.size(); ++i)
        EXPECT_EQ(compressedLineOf(unbalanced, i), i);
}
