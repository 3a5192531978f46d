// Hostile input for the JAL-side readers: each case ends with a clear error
// and an output of bounded size, never with an overflow, a hang or a crash
// (this program also runs under the address and undefined-behaviour
// sanitizers, where the overflows show up as failures).
#include "jal/bzc_preprocessor.h"
#include "jal/inc_translator.h"
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// ---------------------------------------------------------------------------
// Include-file translator.

struct TranslatorCase {
    const char *name;
    QStringList inc;
    QStringList lkr;
    const char *message;       // expected start of the first message
    const char *absentPrefix;  // no output line may start with this ("" = no check)
};

const QStringList kIncRegisters = {"; ----- Register Files -----", "INDF EQU H'0000'", "STATUS EQU H'0003'",
                                   "PORTA EQU H'0005'"};
const QString kLkrHead = QStringLiteral("// linker script");

TEST(HostileInput, IncTranslatorRejectsAddressesBeyondTheDevice)
{
    const std::vector<TranslatorCase> cases = {
        {"MAXRAM far beyond any 14-bit part", kIncRegisters + QStringList{"__MAXRAM H'7FFFFFFF'"},
         {kLkrHead, "CODEPAGE NAME=page0 START=0x0 END=0x7FF"},
         "__MAXRAM H'7FFFFFFF' is beyond the data memory of a 14-bit PIC", "procedure bank_1 "},
        {"register address beyond the data memory", kIncRegisters + QStringList{"HUGE EQU H'7FFFFFFF'"},
         {kLkrHead, "CODEPAGE NAME=page0 START=0x0 END=0x7FF"},
         "Register HUGE at H'7FFFFFFF' is beyond the data memory", "procedure bank_1 "},
        {"config range from INT_MIN to INT_MAX", kIncRegisters,
         {kLkrHead, "CODEPAGE NAME=.config START=-2147483648 END=2147483647 PROTECTED"},
         "Address range out of bounds, line ignored:", "const word _fuse"},
        {"config range from 0x2007 to INT_MAX", kIncRegisters,
         {kLkrHead, "CODEPAGE NAME=.config START=0x2007 END=2147483647 PROTECTED"},
         "Address range out of bounds, line ignored:", "const word _fuse"},
        {"config range of more words than a device has", kIncRegisters,
         {kLkrHead, "CODEPAGE NAME=.config START=0x2000 END=0x3FFF PROTECTED"},
         "Address range out of bounds, line ignored:", "const word _fuse"},
        {"shared bank ending at 0x7FFFFFFF", kIncRegisters,
         {kLkrHead, "SHAREBANK NAME=gpr0 START=0x70 END=0x7FFFFFFF"},
         "Address range out of bounds, line ignored:", "var volatile byte  _shared_location_"},
        {"EEPROM range past the code space", kIncRegisters,
         {kLkrHead, "CODEPAGE NAME=eedata START=0x2100 END=0x7FFFFFFF PROTECTED"},
         "Address range out of bounds, line ignored:", "pragma eeprom"},
        {"data bank starting below 0", kIncRegisters, {kLkrHead, "DATABANK NAME=gpr0 START=-1 END=0x7F"},
         "Address range out of bounds, line ignored:", "pragma data 0x"},
        {"page end past the code space", kIncRegisters,
         {kLkrHead, "CODEPAGE NAME=page0 START=0x0 END=0X7FFFFFFF"},
         "Address range out of bounds, line ignored:", "pragma code 2"},
    };
    for (const TranslatorCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList messages;
        IncTranslator tr([&](const QString &m) { messages << m; });
        IncTranslationInput in;
        in.incPath = "/tmp/p16f877.inc";
        in.incLines = c.inc;
        in.lkrLines = c.lkr;
        const QStringList out = tr.translate(in);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.first().startsWith(QLatin1String(c.message))) << messages.first().toStdString();
        EXPECT_TRUE(tr.completed());
        EXPECT_LT(out.size(), 1000); // the fixed parts of the file, nothing that grew with the bad number
        for (const QString &line : out)
            EXPECT_FALSE(line.startsWith(QLatin1String(c.absentPrefix))) << line.toStdString();
        EXPECT_EQ(out.last(), "pragma target chip 16F877");
    }
}

TEST(HostileInput, LinkerScriptNumbersReadWithoutPatterns)
{
    // Blanks around "=", a longer word ending in START, a missing value.
    IncTranslator tr([](const QString &) {});
    IncTranslationInput in;
    in.incPath = "/tmp/p16f84a.inc";
    in.incLines = kIncRegisters;
    in.lkrLines = {kLkrHead,
                   "CODEPAGE NAME=page0 RESTART=0x5 START = 0x0 END= 0x3FF",
                   "CODEPAGE NAME=eedata START=0x2100 END=0x213F PROTECTED",
                   "CODEPAGE NAME=.config START=0x2007 END=0x2008 PROTECTED",
                   "DATABANK NAME=gpr0 START=0x0C END=",
                   "DATABANK NAME=sfr0 START=0x0 END=0xB PROTECTED"};
    const QStringList out = tr.translate(in);
    EXPECT_TRUE(out.contains("pragma code 1024"));
    EXPECT_TRUE(out.contains("pragma eeprom  0x2100, 64"));
    EXPECT_TRUE(out.contains("const word _fuse_base[_fuses_ct] = { 0x2007,0x2008 }"));
    EXPECT_TRUE(out.contains("pragma data 0x000C-0x0000")); // "END=" with no value reads as 0
}

// ---------------------------------------------------------------------------
// BZC pre-processor: array sizes.

TEST(HostileInput, BzcArraySizesAreChecked)
{
    struct Case {
        const char *source;
        const char *message; // "" when the line is accepted
        const char *memLine; // expected MEM line, or "" for none
    };
    const Case cases[] = {
        {"byte_array g[100000,100000]", "Zorvo ERROR: array too large (more than 65535 bytes)", ""},
        {"word_array w[2000000000]", "Zorvo ERROR: array too large (more than 65535 bytes)", ""},
        {"word_array w[32768]", "Zorvo ERROR: array too large (more than 65535 bytes)", ""},
        {"byte_array g[2147483647,2147483647]", "Zorvo ERROR: array too large (more than 65535 bytes)", ""},
        {"byte_array n[-5]", "Zorvo ERROR: wrong array dimension", ""},
        {"byte_array n[-65536,-65536]", "Zorvo ERROR: wrong array dimension", ""},
        {"word_array w[32767]", "", "MEM w 65534"},
        {"byte_array g[255,257]", "", "MEM g 65535"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        BzcPreprocessor pre(QDir::tempPath());
        int offset = 0;
        const QStringList out = pre.process("/tmp/a.bzc", {"#jal_processor", c.source}, offset);
        if (*c.message) {
            ASSERT_EQ(pre.messages().size(), size_t(1));
            EXPECT_EQ(pre.messages()[0].text, c.message);
        } else {
            EXPECT_TRUE(pre.messages().empty());
        }
        bool sawMem = false;
        for (const QString &l : out) {
            if (l.trimmed().startsWith("MEM")) {
                sawMem = true;
                EXPECT_EQ(l.trimmed(), c.memLine);
            }
        }
        EXPECT_EQ(sawMem, *c.memLine != 0);
    }
}

TEST(HostileInput, BzcLongBlankRunBeforeColon)
{
    // One pass over the text, whatever the run length.
    BzcPreprocessor pre(QDir::tempPath());
    int offset = 0;
    const QStringList out = pre.process("/tmp/a.bzc", {"#jal_processor", "a" + QString(200000, ' ') + ": b"}, offset);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_FALSE(out.join('\n').contains(" :"));
}

// ---------------------------------------------------------------------------
// Macro expander: numbers far outside what a timer or a stepper can use.

TEST(HostileInput, TimerAndStepperMacrosWithHugeNumbers)
{
    DialogService::setAutoAnswer(mrOk);
    struct Case {
        const char *call;
        QStringList mustContain;
    };
    const std::vector<Case> cases = {
        {"<mac> tmr0 1e300, 1e300", {"  pragma error  ;timer period too long for TMR0"}},
        {"<mac> tmr0 inf, 1000", {"  pragma error  ;timer period too long for TMR0"}},
        {"<mac> tmr0 1e-300, 1e-300", {"  pragma error  ;timer period too short for TMR0"}},
        {"<mac> stepper_acceleration acc = 1e300, 1e-300",
         {"pragma error -- resolution must be [1 .. 10 ] * 100 usec",
          "pragma error -- top speed too low for an acceleration table"}},
        {"<mac> stepper_acceleration acc = -1e300, 250",
         {"pragma error -- resolution must be [1 .. 10 ] * 100 usec"}},
        {"<mac> stepper_acceleration acc, nan, 250", {"const byte _acc[] = {"}},
        {"<mac> stepper_acceleration acc, 1, 250, nan", {"const byte _accN[] = {"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        QStringList lines = {c.call};
        expandMacros(lines, "/tmp/main.jal", false);
        EXPECT_LT(lines.size(), 200);
        const QString all = lines.join('\n');
        for (const QString &want : c.mustContain)
            EXPECT_TRUE(all.contains(want)) << all.toStdString();
    }
    DialogService::resetTestHooks();
}

TEST(HostileInput, MacroIntegersAtTheEdges)
{
    struct Case {
        const char *text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"-$-80000000", false, 0}, // its negation would not fit an int
        {"-$7FFFFFFF", true, -0x7FFFFFFF},
        {"-$-7FFFFFFF", true, 0x7FFFFFFF},
        {"$80000000", false, 0},
        {"0x7fffffff", true, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.ok;
        const int v = macroStrToInt(c.text, ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
            EXPECT_EQ(v, c.value);
    }
}

// ---------------------------------------------------------------------------
// JAL declaration scanner: include chains, loops, array sizes.

struct ScannerCase : ::testing::Test {
    QTemporaryDir dir;
    CodeTreeModel tree;
    JalScanState state;
    QString chip;
    void write(const QString &name, const QByteArray &text)
    {
        ASSERT_TRUE(testsupport::writeAll(dir.filePath(name), text));
    }
    void scan(const QString &mainName)
    {
        JalScanner scanner(tree, {dir.path(), ""}, nullptr, state);
        scanner.buildJalCodeTree(dir.filePath(mainName), true, chip);
    }
    int fileNodes(const QString &name) const
    {
        int n = 0;
        for (int i = 0; i < tree.topLevelCount(); ++i)
            n += tree.topLevel(i)->caption == name;
        return n;
    }
};

TEST_F(ScannerCase, LongIncludeChainEndsWithoutRecursion)
{
    // 10,000 files, each including the next: the call stack is not used per
    // include, and the chain is followed only as deep as a tree can show.
    const int chain = 10000;
    write("main.jal", "include inc1\n");
    for (int i = 1; i < chain; ++i)
        write(QStringLiteral("inc%1.jal").arg(i), QStringLiteral("var byte v%1\ninclude inc%2\n").arg(i).arg(i + 1).toUtf8());
    scan("main.jal");

    const int depth = JalScanner::MaxIncludeDepth;
    EXPECT_EQ(fileNodes(QStringLiteral("inc%1.jal").arg(depth)), 1);
    EXPECT_EQ(fileNodes(QStringLiteral("inc%1.jal").arg(depth + 1)), 0);
    EXPECT_EQ(tree.topLevelCount(), 1 + 1 + depth); // include tree, main, inc1..inc100
    // The include that was not followed says so in the tree.
    const CodeTreeNode *node = tree.topLevel(0);
    for (int level = 0; level <= depth; ++level) {
        ASSERT_EQ(node->childCount(), 1) << level;
        node = node->child(0);
    }
    EXPECT_EQ(node->caption, QStringLiteral("inc%1 (included too deeply, not scanned)").arg(depth + 1));
    EXPECT_EQ(node->imageIndex, 15);
    EXPECT_EQ(state.jalVariables.count(QStringLiteral("v%1").arg(depth)), 1u);
    EXPECT_EQ(state.jalVariables.count(QStringLiteral("v%1").arg(depth + 1)), 0u);
}

TEST_F(ScannerCase, EachFileIsScannedOnce)
{
    // Loops by name and by another spelling of the same path.
    write("main.jal", "include a\ninclude ./a\ninclude b\n");
    write("a.jal", "include b\ninclude main\nvar byte in_a\n");
    write("b.jal", "include a\ninclude ./b\nvar byte in_b\n");
    scan("main.jal");
    EXPECT_EQ(fileNodes("a.jal"), 1);
    EXPECT_EQ(fileNodes("b.jal"), 1);
    EXPECT_EQ(fileNodes("main.jal"), 2); // the include tree's root and the file itself
    // Depth-first order is kept: b is scanned from a, before main's own "include b".
    const QStringList dump = tree.dump(false);
    EXPECT_EQ(dump.mid(0, 4), (QStringList{"main.jal", "  a", "    b", "      a"}));
}

TEST_F(ScannerCase, ArraySizesNoDeviceHolds)
{
    write("main.jal", "var byte huge[2000000000]\nvar word neg[-3]\nvar byte fine[16]\n");
    scan("main.jal");
    EXPECT_EQ(state.jalVariables.at("huge"), 6);     // size unknown: the kind code alone
    EXPECT_EQ(state.jalVariables.at("neg"), 64);
    EXPECT_EQ(state.jalVariables.at("fine"), 16 * 128 + 6);
}

} // namespace
