// Macro families whose behaviour spans several calls: string tables, debug
// breaks and EEPROM tuning (with the project file they describe), I2C device
// lists, state chains, and the round trip of a corpus using every macro name.
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "tests/common/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Expands short programs with expandMacros and checks the generated lines, and for break and
// tuning blocks also the section written to main_jal.jpr. The macros draw on state outside the
// fixture: the variables in jalScanState(), the main program provider and the dialog answers. A
// test sets what it needs before calling expand, and TearDown clears it all so that nothing
// reaches the next test. Most checks pass the result through generated(), which leaves the new
// code and the untouched program lines.
struct MacroFamilies : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { DialogService::setAutoAnswer(mrOk); }
    void TearDown() override
    {
        DialogService::resetTestHooks();
        setMacroMainProgramProvider({});
        // The map outlives the fixture, so names left here would be known as variables in later
        // tests.
        jalScanState().jalVariables.clear();
    }
    QStringList expand(QStringList lines)
    {
        // The path serves as a name and a folder; no test here creates main.jal itself.
        expandMacros(lines, dir.path() + "/main.jal", false);
        return lines;
    }
    // Lines of the expansion that are not kept macro lines.
    static QStringList generated(const QStringList &expanded)
    {
        QStringList out;
        for (const QString &l : expanded)
            if (!l.startsWith(";;;;;"))
                out << l;
        return out;
    }
};

TEST_F(MacroFamilies, StringTableWithIndex)
{
    const QStringList out = generated(expand({"<macro>", "stringtable names", "string \"ab\"", "string \"c\"",
                                              "stringtable_end", "</macro>"}));
    // "ab" takes bytes 0 and 1, "c" byte 2 and the closing "\0" byte 3, which makes 4. The index
    // holds the start of each string and then the position of that closing byte: 0, 2, 3.
    EXPECT_EQ(out, (QStringList{"const byte names[4] = ", "    \"ab\"", "    \"c\"", " \"\\0\"",
                                "const byte names_index[3] = {0,2,3}"}));
}

TEST_F(MacroFamilies, StringTableOfValuesAndEmptyTable)
{
    QStringList block = {"<macro>", "stringtable v"};
    for (int i = 1; i <= 6; ++i)
        block << QStringLiteral("string_val %1").arg(i);
    block << "stringtable_end" << "stringtable e" << "stringtable_end" << "</macro>";
    // Values are wrapped after five to a line and get no closing byte, so six values make v[6].
    // The empty table still holds one byte, the "\0". Neither table gets an index.
    EXPECT_EQ(generated(expand(block)),
              (QStringList{"const byte v[6] = ", "{1,2,3,4,5", "       ,6}", "const byte e[1] = ", "  \"\\0\""}));
}

TEST_F(MacroFamilies, StringTablesDoNotLeakBetweenRuns)
{
    // The table is left open on purpose: there is no stringtable_end.
    expand({"<macro>", "stringtable left_over", "string \"x\"", "</macro>"});
    // A new expansion has no table under construction.
    const QStringList out = generated(expand({"<mac> stringtable_end"}));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith("  pragma error  ;MACRO FAILED: stringtable_end"));
}

TEST_F(MacroFamilies, UniqueNamesCountPerRun)
{
    const QStringList out = generated(expand({"<mac> write_string a, \"x\"", "<mac> write_string b, \"y\""}));
    EXPECT_EQ(out[0], "const byte unique_name_1 [] = \"x\"");
    // Each write_string yields five generated lines here, so the second call's constant stands at
    // index 5.
    EXPECT_EQ(out[5], "const byte unique_name_2 [] = \"y\"");
    EXPECT_EQ(generated(expand({"<mac> write_string a, \"x\""}))[0], "const byte unique_name_1 [] = \"x\"");
}

TEST_F(MacroFamilies, StateChain)
{
    const QStringList out = generated(expand({"<mac> state_first s", "<mac> state_next s", "<mac> state_next S",
                                              "<mac> state_first s"}));
    // "S" continues the chain of "s", so names match without regard to case. Starting the same
    // chain a second time gives an error line instead of a new "if".
    EXPECT_EQ(out, (QStringList{" if s == 0 then", " elsif s == 1 then", " elsif s == 2 then",
                                "Pragma error in MACRO_STATE_FIRST: \"s\""}));
}

TEST_F(MacroFamilies, BreakBlockWritesProcedureAndDebugSection)
{
    JalVariableMap &vars = jalScanState().jalVariables;
    // The arr value is 518: 518 / 128 gives its 4 elements, and the remainder 6 is the code x has
    // as a single byte. Code 4 is written as a bit. Code 72 gets a name in the project file but no
    // type and no write line.
    vars = {{"x", 6}, {"arr", 4 * 128 + 6}, {"flag", 4}, {"big", 72}};
    const QString main = dir.path() + "/main.jal";
    setMacroMainProgramProvider([main] { return main; });
    const QStringList src = {"var byte x", "<mac> break_begin", "x = arr[1] + flag", "if big then end if",
                             "<mac> break_end", "x = 2"};
    const QStringList expanded = expand(src);
    // Variables are listed once each and in order of name, not of use: arr, flag, x, although x
    // comes first in the block.
    const QStringList expected = {
        "var byte x",
        ";;;;;<;mac> break_begin",
        "include break_debug",
        "Procedure Break (byte in nr) is",
        "  break_debug_block_output = false",
        "  break_write(0xF5)",
        "  break_write(0xFA)",
        "  break_write(nr)",
        "  break_write(arr[0])",
        "  break_write(arr[1])",
        "  break_write(arr[2])",
        "  break_write(arr[3])",
        "  break_write_bit(flag)",
        "  break_write(x)",
        "end procedure",
        ";;;;;<;/mac>",
        "x = arr[1] + flag",
        "if big then end if",
        ";;;;;<;mac> break_end",
        ";;;;;<;/mac>",
        "x = 2",
    };
    EXPECT_EQ(expanded, expected);
    QStringList back = expanded;
    compressMacros(back);
    EXPECT_EQ(back, src);

    IniFile ini(dir.path() + "/main_jal.jpr");
    // Four elements of arr, then big, flag and x make 7 entries.
    EXPECT_EQ(ini.readInteger("Debug", "N", -1), 7);
    EXPECT_EQ(ini.readString("Debug", "name0", ""), "arr[0]");
    EXPECT_EQ(ini.readInteger("Debug", "type0", -1), 0);
    EXPECT_EQ(ini.readString("Debug", "name4", ""), "big");
    // big keeps its number 4 although it has no type, so the types of flag and x stay at 5 and 6.
    EXPECT_FALSE(ini.valueExists("Debug", "type4"));
    EXPECT_EQ(ini.readInteger("Debug", "type5", -1), 6); // flag: a bit
    EXPECT_EQ(ini.readString("Debug", "name6", ""), "x");
}

TEST_F(MacroFamilies, BreakOutputSwitch)
{
    jalScanState().jalVariables = {{"x", 6}};
    // Of these arguments only "0" and an empty one leave the output off; the word "false" is among
    // those that switch it on.
    struct Case { QString arg; bool on; } cases[] = {{"false", true}, {"0", false}, {"true", true}, {"3", true}, {"", false}};
    for (const auto &c : cases) {
        const QStringList out = expand({"<mac> break_begin " + c.arg, "x = 1", "<mac> break_end"});
        EXPECT_EQ(out.contains("break_debug_block_output = true"), c.on) << c.arg.toStdString();
    }
}

TEST_F(MacroFamilies, TuningBlockKeepsRepeatsAndSkipsBitsInEeprom)
{
    jalScanState().jalVariables = {{"gain", 6}, {"limit", 64}, {"on", 4}};
    const QString main = dir.path() + "/main.jal";
    setMacroMainProgramProvider([main] { return main; });
    const QStringList out = generated(expand({"<mac> tuning_begin 5, 40", "gain = gain + on", "limit = 3",
                                              "<mac> tuning_end"}));
    EXPECT_TRUE(out.contains("const tuning_command_base = 40"));
    EXPECT_TRUE(out.contains("const tuning_large_step = 5"));
    // The three entries are gain, gain again and limit. Their lengths 1, 1 and 2 place them at
    // bytes 0, 1 and 2, and add up to the 4 of tuning_Nbytes.
    EXPECT_TRUE(out.contains("const byte _tuning_indices[] = {0,1,2}"));
    EXPECT_TRUE(out.contains("const byte _tuning_lengths[] = {1,1,2}"));
    EXPECT_TRUE(out.contains("const tuning_Nbytes = 4"));
    EXPECT_TRUE(out.contains("  data_eeprom_read(1,gain)"));
    EXPECT_TRUE(out.contains("  data_eeprom_write_word(2,limit)"));
    EXPECT_FALSE(out.join('\n').contains("(on)"));

    IniFile ini(dir.path() + "/main_jal.jpr");
    EXPECT_EQ(ini.readInteger("Tuning", "command_base", -1), 40);
    // This 4 counts names, not bytes: gain, gain, on, limit. The bit has no place in EEPROM but
    // keeps its slot 2, without a type, so limit is number 3.
    EXPECT_EQ(ini.readInteger("Tuning", "N", -1), 4);
    EXPECT_EQ(ini.readString("Tuning", "name2", ""), "on");
    EXPECT_FALSE(ini.valueExists("Tuning", "type2"));
    EXPECT_EQ(ini.readInteger("Tuning", "type3", -1), 1);
}

TEST_F(MacroFamilies, NoMainProgramNoSection)
{
    jalScanState().jalVariables = {{"x", 6}};
    // No provider is set here, so the break block has no main program whose project file it could
    // write.
    expand({"<mac> break_begin", "x = 1", "<mac> break_end"});
    EXPECT_FALSE(QFile::exists(dir.path() + "/main_jal.jpr"));
}

TEST_F(MacroFamilies, I2cDevicesCollectedUntilEnd)
{
    const QStringList out = generated(expand({"<mac> def_i2c early, $A0", "<mac> def_i2c_begin",
                                              "<mac> def_i2c eeprom, $A0, 2, 400", "<mac> def_i2c rtc, 0xD0",
                                              "<mac> def_i2c lonely", "<mac> def_i2c_end"}));
    ASSERT_GT(out.size(), 5);
    // "early" stands before def_i2c_begin and takes no number, so eeprom is 1 and rtc is 2.
    EXPECT_EQ(out[0], "const byte eeprom= 1  -- Each individual i2c chip needs is own name and");
    EXPECT_EQ(out[1], "const byte rtc= 2  -- Each individual i2c chip needs is own name and");
    EXPECT_TRUE(out.contains("      _I2C_slave_address = 0xA0    -- device control byte"));
    // The 400 of the eeprom call is written as 4, in units of 100 kHz.
    EXPECT_TRUE(out.contains("      _I2C_bus_speed = 4              -- device bus speed: 1=>100KHz, 4=>400KHz"));
    EXPECT_TRUE(out.contains("pragma error -- missing arguments:"));
    EXPECT_EQ(out.mid(out.size() - 5), (QStringList{"  end if", "end procedure", "", "include i2c_lib_qn", ""}));
    EXPECT_FALSE(out.join('\n').contains("early"));
}

TEST_F(MacroFamilies, CorpusOfEveryMacroRoundTrips)
{
    jalScanState().jalVariables = {{"x", 6}};
    testsupport::writeAll(dir.path() + "/m.qzm", "-- generated\n");
    const QStringList src = QString::fromUtf8(testsupport::readAll(testsupport::fixture("macros/corpus.jal")))
                                .split('\n');
    const QStringList once = expand(src);
    // Expanding text that is already expanded must change nothing.
    EXPECT_EQ(expand(once), once);
    QStringList back = once;
    compressMacros(back);
    EXPECT_EQ(back, src);
    // Every macro name of the corpus is known: no unknown-macro lines.
    EXPECT_FALSE(once.contains("  pragma error  ;UNKNOWN MACRO"));
}

} // namespace
