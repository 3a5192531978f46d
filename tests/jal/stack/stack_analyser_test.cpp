// The stack analyser on small programs: the call tree it keeps, the depth
// table it writes, and its bounds on programs no compiler would take.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "jal/stack/stack_analyser.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

QString stackFixture(const QString &name)
{
    return testsupport::fixture(QStringLiteral("stack/") + name + QStringLiteral("/main.jal"));
}

struct StackCase {
    const char *name;
    QStringList callTree; // captions, two blanks per level
    QStringList rows;     // the statistics after the header
};

class StackCases : public ::testing::TestWithParam<StackCase>
{
};

TEST_P(StackCases, CallTreeAndStatistics)
{
    const StackCase &c = GetParam();
    StackAnalyser a;
    ASSERT_TRUE(a.analyse(stackFixture(QString::fromLatin1(c.name)), QString())) << a.error().toStdString();
    EXPECT_EQ(a.procedures.dump(false), c.callTree);
    EXPECT_EQ(a.statistics, (QStringList{StackAnalyser::StatisticsHeader} + c.rows).join('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StackCases,
    ::testing::Values(
        // main calls a, a calls b, b calls c; a missing include leaves nothing
        StackCase{"chain",
                  {"main.jal", "  a", "    b", "      c"},
                  {"    |    |  1 |    |    |    |    |    |     c",
                   "    |  1 |    |    |    |    |    |    |     b",
                   "  1 |    |    |    |    |    |    |    |     a"}},
        // nobody calls "unused" nor the library's two procedures
        StackCase{"unreachable", {"main.jal", "  a"}, {"  1 |    |    |    |    |    |    |    |     a"}},
        // "pragma interrupt": isr is a top-level call, seven columns
        StackCase{"interrupt",
                  {"main.jal", "  isr", "    work"},
                  {"    |  1 |    |    |    |    |    |     work", "  1 |    |    |    |    |    |    |     isr"}},
        StackCase{"no_interrupt",
                  {"main.jal", "  isr", "    work"},
                  {"    |  1 |    |    |    |    |    |    |     work",
                   "  1 |    |    |    |    |    |    |    |     isr"}},
        // p1 at depth 9 and p2 at depth 8 both count in column 8
        StackCase{"deep",
                  {"main.jal", "  p9", "    p8", "      p7", "        p6", "          p5", "            p4",
                   "              p3", "                p2", "                  p1"},
                  {"    |    |    |    |    |    |    |  1 |     p1", "    |    |    |    |    |    |    |  1 |     p2",
                   "    |    |    |    |    |    |  1 |    |     p3", "    |    |    |    |    |  1 |    |    |     p4",
                   "    |    |    |    |  1 |    |    |    |     p5", "    |    |    |  1 |    |    |    |    |     p6",
                   "    |    |  1 |    |    |    |    |    |     p7", "    |  1 |    |    |    |    |    |    |     p8",
                   "  1 |    |    |    |    |    |    |    |     p9"}},
        // b called three times from a, a twice from the top: each shown once
        StackCase{"twice",
                  {"main.jal", "  a", "    b"},
                  {"    |  1 |    |    |    |    |    |    |     b", "  1 |    |    |    |    |    |    |    |     a"}},
        // lib_one includes the main program, lib_two includes lib_one again
        StackCase{"include_main",
                  {"main.jal", "  lib_call", "    lib_two_call"},
                  {"    |  1 |    |    |    |    |    |    |     lib_two_call",
                   "  1 |    |    |    |    |    |    |    |     lib_call"}},
        // recursion (which JAL does not allow) ends with a result
        StackCase{"self_recursive", {"main.jal", "  r", "    r"}, {"  1 |  1 |    |    |    |    |    |    |     r"}},
        StackCase{"mutual",
                  {"main.jal", "  a", "    b", "      a"},
                  {"  1 |    |  1 |    |    |    |    |    |     a", "    |  1 |    |    |    |    |    |    |     b"}}),
    [](const ::testing::TestParamInfo<StackCase> &info) { return std::string(info.param.name); });

TEST(StackAnalyser, DeclarationTreesOfEachFile)
{
    StackAnalyser a;
    ASSERT_TRUE(a.analyse(stackFixture("chain"), QString()));
    EXPECT_EQ(a.constants.dump(), (QStringList{"main.jal", "  limit = 10 [2]"}));
    EXPECT_EQ(a.variables.dump(), (QStringList{"main.jal", "  counter 0 [0]"}));
    EXPECT_EQ(a.all.dump(), (QStringList{"main.jal", "  Procedures Public", "    c [8]", "    b [8]", "    a [8]",
                                         "  Procedures Private", "  Variables Public", "    counter [0]",
                                         "  Constants Public", "    limit = 10 [2]", "  Macro Definitions"}));
    EXPECT_TRUE(a.procedures.topLevel(0)->expanded);
    EXPECT_FALSE(a.interruptPresent());

    ASSERT_TRUE(a.analyse(stackFixture("interrupt"), QString()));
    EXPECT_TRUE(a.interruptPresent());
    EXPECT_EQ(a.depthColumns(), 7);
    EXPECT_EQ(a.variables.dump(), (QStringList{"main.jal", "  flag 0 [11]"})) << "volatile bit";

    // Each included file is read once, whatever includes it.
    ASSERT_TRUE(a.analyse(stackFixture("include_main"), QString()));
    EXPECT_EQ(a.visitedIncludes(), (QStringList{"main", "lib_one", "lib_two"}));
    EXPECT_EQ(a.all.topLevelCount(), 3);
    // Call images are depths after the analysis.
    EXPECT_EQ(a.procedures.dump(), (QStringList{"main.jal", "  lib_call [1]", "    lib_two_call [2]"}));
}

TEST(StackAnalyser, IncludesComeFromTheLibraryFolderWithTheirCaseAndStayOnTopLevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir("lib");
    testsupport::writeAll(dir.filePath("main.jal"), "include Delay_Lib\nwait_a_bit\n");
    // A library's own include with its top-level code, moved to the top.
    testsupport::writeAll(dir.filePath("lib/Delay_Lib.jal"), "include inner\nprocedure wait_a_bit is\n  tick\nend procedure\n");
    testsupport::writeAll(dir.filePath("lib/inner.jal"), "procedure tick is\nend procedure\nprocedure setup is\nend procedure\nsetup\n");
    StackAnalyser a;
    ASSERT_TRUE(a.analyse(dir.filePath("main.jal"), dir.filePath("lib")));
    EXPECT_EQ(a.procedures.dump(false), (QStringList{"main.jal", "  wait_a_bit", "    tick", "inner", "  setup"}));
    EXPECT_EQ(a.calledList(), (QStringList{"tick", "wait_a_bit"}));
    EXPECT_EQ(a.depthCount("tick", 2), 1);
}

TEST(StackAnalyser, StatisticsRowOrderAndWideCounts)
{
    // Column 3 first (highest count, first on a tie), then 2, then 1; rows
    // without counts come last, from the last to the first.
    std::vector<std::array<int, 11>> counts(5, std::array<int, 11>{});
    counts[0][1] = 12;  // alpha
    counts[1][3] = 2;   // beta
    counts[2][3] = 2;   // gamma
    counts[2][1] = 1;
    counts[3][2] = 100; // delta
    const QStringList rows =
        StackAnalyser::statisticsRows({"alpha", "beta", "gamma", "delta", "zero"}, counts, 3);
    EXPECT_EQ(rows, (QStringList{" " "   |    |  2 |     beta", " " " 1 |    |  2 |     gamma",
                                 " " "   | 100 |    |     delta", " " "12 |    |    |     alpha",
                                 " " "   |    |    |     zero"}));
    // Two rows without counts keep the reversed order.
    EXPECT_EQ(StackAnalyser::statisticsRows({"x", "y"}, {}, 1), (QStringList{"    |     y", "    |     x"}));
}

QString chainProgram(int procedures)
{
    QString text = QStringLiteral("procedure p0 is\nend procedure\n");
    for (int i = 1; i < procedures; ++i)
        text += QStringLiteral("procedure p%1 is\n  p%2\nend procedure\n").arg(i).arg(i - 1);
    return text + QStringLiteral("p%1\n").arg(procedures - 1);
}

TEST(StackAnalyser, ElevenHundredReachableProcedures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::writeAll(dir.filePath("main.jal"), chainProgram(1100).toUtf8());
    StackAnalyser a;
    ASSERT_TRUE(a.analyse(dir.filePath("main.jal"), QString())) << a.error().toStdString();
    EXPECT_EQ(a.calledList().size(), 1100);
    EXPECT_EQ(a.depthCount("p1099", 1), 1);
    EXPECT_EQ(a.depthCount("p0", 8), 1) << "depth 1100 counts in the last column";
    EXPECT_EQ(a.statistics.count('\n'), 1100);
}

TEST(StackAnalyser, ACallTreeThatGrowsPastItsBoundStopsWithAMessage)
{
    // Every procedure calls the two before it: the tree doubles per level.
    QString text = QStringLiteral("procedure f0 is\nend procedure\nprocedure f1 is\n  f0\nend procedure\n");
    for (int i = 2; i < 40; ++i)
        text += QStringLiteral("procedure f%1 is\n  f%2\n  f%3\nend procedure\n").arg(i).arg(i - 1).arg(i - 2);
    text += QStringLiteral("f39\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::writeAll(dir.filePath("main.jal"), text.toUtf8());
    StackAnalyser a;
    EXPECT_FALSE(a.analyse(dir.filePath("main.jal"), QString()));
    EXPECT_EQ(a.error(), QStringLiteral("call tree too large"));
    EXPECT_EQ(a.statistics, QStringLiteral("call tree too large"));
    int nodes = 0;
    for (CodeTreeNode *n : a.procedures.allNodes())
        nodes += n ? 1 : 0;
    EXPECT_LE(nodes, StackAnalyser::MaxCallTreeNodes);

    // The same analyser then works on a sound program.
    EXPECT_TRUE(a.analyse(stackFixture("chain"), QString()));
    EXPECT_TRUE(a.error().isEmpty());
}

TEST(StackAnalyser, ReverseListsEveryCallerChainAndDeleteTakesATopLevelNode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::writeAll(dir.filePath("main.jal"),
                          "procedure c is\nend procedure\n"
                          "procedure b is\n  c\nend procedure\n"
                          "procedure a is\n  b\nend procedure\n"
                          "procedure d is\n  c\nend procedure\n"
                          "a\nd\n");
    StackAnalyser a;
    ASSERT_TRUE(a.analyse(dir.filePath("main.jal"), QString()));
    ASSERT_TRUE(a.Reverse("c"));
    ASSERT_TRUE(a.Reverse("b"));
    EXPECT_EQ(a.reverse.dump(), (QStringList{"c [105]", "  b [101]", "    a [106]", "  d [101]", "b [105]",
                                             "  a [101]"}));
    EXPECT_FALSE(a.deleteReverse(2));
    EXPECT_TRUE(a.deleteReverse(0));
    EXPECT_EQ(a.reverse.dump(), (QStringList{"b [105]", "  a [101]"}));
    const int images[] = {105, 101, 106, 109, 107, 105, 104, 103, 103};
    for (int level = 0; level < 9; ++level)
        EXPECT_EQ(StackAnalyser::reverseImage(level), images[level]) << level;
}

TEST(StackAnalyser, MissingFilesAndDeepNestingAreSafe)
{
    StackAnalyser a;
    EXPECT_TRUE(a.analyse(QStringLiteral("/nonexistent/x.jal"), QString()));
    EXPECT_EQ(a.procedures.dump(false), QStringList{"x.jal"});
    EXPECT_EQ(a.statistics, StackAnalyser::StatisticsHeader);

    // Procedures nested far deeper than any program stops at the bound.
    QString text;
    for (int i = 0; i < StackAnalyser::MaxTreeDepth + 10; ++i)
        text += QStringLiteral("procedure n%1 is\n").arg(i);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::writeAll(dir.filePath("main.jal"), text.toUtf8());
    EXPECT_FALSE(a.analyse(dir.filePath("main.jal"), QString()));
    EXPECT_EQ(a.error(), StackAnalyser::TooLargeMessage);
}

} // namespace
