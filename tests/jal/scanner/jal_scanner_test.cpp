/*
 * Scans small JAL programs and compares the resulting code tree, symbol maps and line lists with
 * exact expected values. The fixture owns the tree and the state, and each build() runs a fresh
 * scanner over them, so a second build in one test shows what a scan replaces and what it keeps.
 * Expected captions and line numbers follow the JAL fixture files, so an edit there must be
 * matched here. The closing table test checks the text helpers and the include lookup without a
 * scanner.
 */
#include "jal/scanner/jal_scanner.h"
#include "tests/common/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

struct ScanFixture : ::testing::Test {
    CodeTreeModel tree;
    JalScanState state;
    WordSet constants;
    JalPaths paths{testsupport::fixture("jalscan/main/"), testsupport::fixture("jalscan/lib/")};
    QString chip;

    void build(const QString &file, bool isMain)
    {
        JalScanner scanner(tree, paths, &constants, state);
        scanner.buildJalCodeTree(paths.mainPath + file, isMain, chip);
    }
};

TEST_F(ScanFixture, MainProgramTreeAndIncludes)
{
    // Files that include each other are scanned once: helper's own includes
    // get nodes but are not scanned again.
    build("blink.jal", true);
    // The dump indents two blanks per level and puts the image code in brackets; headings such as
    // Procedures show none. The include tree comes first, then one block per scanned file, so
    // missing_lib has a node but no block.
    const QStringList expected = {
        "blink.jal [13]",
        "  16f877a_bert [14]",
        "  helper [13]",
        "    blink [13]",
        "    helper [13]",
        "  missing_lib [15]",
        "  blink [13]",
        "16f877a_bert.jal",
        "  Procedures",
        "    delay_1ms [17]",
        "  Variables",
        "    volatile byte porta at 5 [7]",
        "blink.jal",
        "  Procedures",
        "    toggle [17]",
        "    isr [17]",
        "  Variables",
        "    volatile byte counter at 0x20 [7]",
        "    byte a,  [6]",
        "    byte buf[16]  [6]",
        "    word total = 0 [64]",
        "    put***x [7]",
        "  Constants",
        "    byte led_pin = 5 [10]",
        "    on_time = 100 [12]",
        "  Macro Definitions",
        "    my_macro [16]",
        "  Private",
        "    Procedures",
        "      _hidden [17]",
        "    Variables",
        "      bit state  (toggle) [4]",
        "    Constants",
        "      word limit = 3 (toggle) [17]",
        "helper.jal",
        "  Procedures",
        "    helper_init [17]",
        "  Variables",
        "    sword offset  [66]",
    };
    EXPECT_EQ(tree.dump(), expected);
    EXPECT_EQ(chip, "16F877A");
}

TEST_F(ScanFixture, SharedListsOfMainProgram)
{
    build("blink.jal", true);
    // The value packs the array length above the kind code: 16 * 128 + 6 = 2054, where a plain
    // byte is just 6. The key is the bare name, while jalSymbols keeps the brackets.
    EXPECT_EQ(state.jalVariables.at("buf"), 16 * 128 + 6);
    EXPECT_EQ(state.jalVariables.at("a,"), 6);
    EXPECT_EQ(state.jalVariables.count("b"), 0u);
    EXPECT_EQ(state.jalVariables.at("counter"), 7);
    EXPECT_EQ(state.jalVariables.at("offset"), 66);
    EXPECT_EQ(state.jalVariables.at("porta"), 7);
    EXPECT_EQ(state.interruptSubLines, QStringList{"<mac> interrupt_sub isr_serial"});
    EXPECT_EQ(state.interruptPrioLines, QStringList{"<mac> interrupt_prio isr_serial 3"});
    EXPECT_FALSE(state.breakBeginFound);

    // Fatal on failure, because at() on the next line would throw for a missing key.
    ASSERT_TRUE(state.jalSymbols.count("TOGGLE")); // case-insensitive keys
    const auto &toggle = *state.jalSymbols.at("toggle");
    EXPECT_EQ(toggle.linenr, 18);
    EXPECT_EQ(toggle.commentL1, 15);
    EXPECT_EQ(toggle.commentL2, 17);
    EXPECT_EQ(toggle.path_type, pt_main);
    EXPECT_EQ(toggle.filename, "blink.jal");
    EXPECT_EQ(state.jalSymbols.at("delay_1ms")->path_type, pt_library);
    EXPECT_EQ(state.jalSymbols.at("buf[16]")->naam, "buf[16]");
    EXPECT_TRUE(state.jalSymbols.count("++" + paths.mainPath + "blink.jal"));
    // A procedure without its own header keeps the pair of the last one above.
    EXPECT_EQ(state.jalSymbols.at("isr")->commentL2, 17);

    EXPECT_TRUE(constants.count("led_pin"));
    EXPECT_TRUE(constants.count("hs"));
}

TEST_F(ScanFixture, IncludeFileAloneKeepsMainSymbols)
{
    build("blink.jal", true);
    // Taken before the second scan: with isMain false the symbol map must keep its size, while
    // jalVariables is rebuilt and ends with the one variable of helper.jal.
    const size_t symbols = state.jalSymbols.size();
    tree.clear();
    build("helper.jal", false);
    EXPECT_EQ(state.jalSymbols.size(), symbols);
    EXPECT_EQ(tree.dump(), (QStringList{"helper.jal [14]", "  Procedures", "    helper_init [17]",
                                        "  Variables", "    sword offset  [66]"}));
    EXPECT_EQ(state.jalVariables.size(), 1u);
}

TEST_F(ScanFixture, RegenerationHookRunsForBreakBlocks)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/brk.jal";
    testsupport::writeAll(file, "break_begin\nbreak_end\n");
    QString seen;
    setJalRegenerateHook([&](const QString &f) { seen = f; });
    JalScanner scanner(tree, {dir.path(), ""}, nullptr, state);
    scanner.buildJalCodeTree(file, true, chip);
    // The hook outlives the scanner and holds a reference to the local seen, so it must be emptied
    // before the test returns.
    setJalRegenerateHook({});
    EXPECT_TRUE(state.breakBeginFound);
    EXPECT_EQ(seen, file);
}

TEST(JalStringHelpers, Table)
{
    struct Case { QString in, stripped, single; } cases[] = {
        {"  a  b ; c -- d", "a  b", " a b ; c -- d"},
        {"x -- comment", "x", "x -- comment"},
        {"  plain  ", "plain", " plain "},
    };
    // Both helpers edit their argument in place, so each gets its own copy. stripComment cuts at
    // the first ; or -- and trims the ends but leaves inner blanks; removeDoubleBlanks shrinks
    // each run to one blank, also at the ends, and keeps the comment.
    for (const auto &c : cases) {
        QString s = c.in;
        stripComment(s);
        EXPECT_EQ(s, c.stripped) << c.in.toStdString();
        QString d = c.in;
        removeDoubleBlanks(d);
        EXPECT_EQ(d, c.single) << c.in.toStdString();
    }
    const JalPaths paths{testsupport::fixture("jalscan/main/"), testsupport::fixture("jalscan/lib/")};
    // The trailing comment is dropped and .jal appended; a name found in neither folder gives an
    // empty string.
    EXPECT_EQ(resolveIncludeLine("include helper -- x", paths), paths.mainPath + "helper.jal");
    EXPECT_EQ(resolveIncludeLine("include 16f877a_bert ; y", paths), paths.libPath + "16f877a_bert.jal");
    EXPECT_EQ(resolveIncludeLine("include nothere", paths), "");
}

} // namespace
