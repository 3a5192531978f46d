/*
 * Checks an ini store all the way from parsing to writing back: text becomes sections and keys in
 * file order, is looked up without regard to case, changed in memory and put on disk by
 * updateFile. Fixture cases get a temporary folder with a copy of a settings file, while the
 * IniFileText cases use setText or the static number functions. Written files are compared as
 * bytes or loaded into a second IniFile, so that what the first holds in memory cannot hide a
 * loss. Failed writes also go to WriteFailureLog, which is shared between IniFile objects and
 * emptied by take.
 */
#include "platform/ini_file.h"
#include "platform/write_failure_log.h"
#include "tests/common/write_fault.h"
#include "platform/ini_range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Gives every test its own copy to change, so the fixture file stays as it is; the folder goes
// away with the QTemporaryDir. A failed ASSERT in SetUp makes GoogleTest skip the test body.
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        copy = dir.filePath("settings.ini");
        ASSERT_TRUE(QFile::copy(fixture("platform/settings.ini"), copy));
    }
    QTemporaryDir dir;
    QString copy;
};

} // namespace

TEST_F(IniFileTest, ReadsValuesRawAndNamesIgnoringCase)
{
    IniFile ini(copy);
    // The default "?" differs from the values expected for existing keys, so a failed lookup
    // cannot pass for a hit.
    EXPECT_EQ(ini.readString("General", "Name", "?"), "Zorvo Workbench");
    EXPECT_EQ(ini.readString("general", "NAME", "?"), "Zorvo Workbench");
    EXPECT_EQ(ini.readString("General", "Path", "?"), "c:\\program files\\zorvo\\");
    EXPECT_EQ(ini.readString("General", "List", "?"), "a,b, c");
    // Values come back as stored: quotes and backslashes stay, commas do not split them, and only
    // the first "=" separates the key.
    EXPECT_EQ(ini.readString("General", "Quoted", "?"), "\"with quotes\"");
    EXPECT_EQ(ini.readString("General", "Equals", "?"), "a=b=c");
    // An empty value is still a value: it hides the default, and valueExists says yes.
    EXPECT_EQ(ini.readString("General", "Empty", "?"), "");
    EXPECT_EQ(ini.readString("General", "Umlaut", "?"), QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC 5"));
    EXPECT_EQ(ini.readString("upper case", "mixedkey", "?"), "x");
    EXPECT_EQ(ini.readString("General", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "Name", "dflt"), "dflt");
    EXPECT_TRUE(ini.valueExists("GENERAL", "empty"));
    EXPECT_FALSE(ini.valueExists("General", "Missing"));
    EXPECT_TRUE(ini.sectionExists("window"));
    EXPECT_FALSE(ini.sectionExists("Win"));
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrderWithTheirSpelling)
{
    IniFile ini(copy);
    // Lookups ignore case, but the lists give the names as the file spells them, which the write
    // tests below rely on.
    EXPECT_EQ(ini.readSections(), QStringList({"General", "Window", "UPPER Case"}));
    EXPECT_EQ(ini.readSection("upper case"), QStringList({"MixedKey", "Other"}));
    EXPECT_EQ(ini.readSectionValues("window"), QStringList({"Left=10", "Top=20"}));
    EXPECT_TRUE(ini.readSection("Nowhere").isEmpty());
}

TEST_F(IniFileTest, ReadsIntegersBooleansAndFloats)
{
    IniFile ini(copy);
    // Text that is no number, an empty value and a number beyond 32 bits all give the default 7.
    // TooBig is 99999999999, which readInt64 does read further down.
    const struct { const char *key; int expected; } ints[] = {
        {"Hex", 255}, {"HexC", 31}, {"Neg", -42}, {"HexNeg", -16}, {"AllBits", -1},
        {"TooBig", 7}, {"Name", 7}, {"Empty", 7}, {"FloatDot", 7}, {"Missing", 7},
    };
    for (const auto &c : ints)
        EXPECT_EQ(ini.readInteger("General", c.key, 7), c.expected) << c.key;

    // Held to a range: values and defaults outside it give the nearer bound.
    const struct { const char *key; int def, min, max, expected; } ranged[] = {
        {"Hex", 7, 0, 1000, 255}, {"Hex", 7, 0, 100, 100}, {"Neg", 7, 0, 100, 0},
        {"Missing", 7, 0, 100, 7}, {"Missing", 1, 10, 60000, 10}, {"Name", 500, 0, 100, 100},
    };
    for (const auto &c : ranged)
        EXPECT_EQ(readIntegerInRange(ini, "General", c.key, c.def, c.min, c.max), c.expected) << c.key;
    // Without an upper bound only the lower one holds: -42 becomes 1.
    EXPECT_EQ(readIntegerInRange(ini, "General", "Neg", 7, 1), 1);

    // Booleans are read as integers, and whatever is not 0 is true: Hex, which is 255, counts as
    // true.
    const struct { const char *key; bool def; bool expected; } bools[] = {
        {"BoolOne", false, true}, {"BoolZero", true, false}, {"BoolTwo", false, true},
        {"BoolTrue", false, false}, {"BoolTrue", true, true}, // "True" is no integer: the default
        {"Missing", true, true}, {"Hex", false, true},
    };
    for (const auto &c : bools)
        EXPECT_EQ(ini.readBool("General", c.key, c.def), c.expected) << c.key;

    EXPECT_DOUBLE_EQ(ini.readFloat("General", "FloatDot", 0), 3.25);
    EXPECT_DOUBLE_EQ(ini.readFloat("General", "FloatComma", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("General", "FloatExp", 0), -1500.0);
    EXPECT_DOUBLE_EQ(ini.readFloat("General", "Name", 9.5), 9.5);
    EXPECT_EQ(ini.readInt64("General", "TooBig", 0), Q_INT64_C(99999999999));
}

TEST_F(IniFileTest, UnchangedFileIsWrittenBackByteForByte)
{
    const QByteArray before = readAll(copy);
    IniFile ini(copy);
    // Saving without a change succeeds and must not normalise anything, neither line ends nor
    // spacing nor encoding.
    ASSERT_TRUE(ini.updateFile()) << ini.errorString().toStdString();
    EXPECT_EQ(readAll(copy), before);
}

TEST_F(IniFileTest, WritesKeepOrderSpellingEncodingAndLineEnds)
{
    {
        IniFile ini(copy);
        // An existing key is changed where it stands and keeps its spelling, so the file still
        // says [Window] and Left.
        ini.writeInteger("WINDOW", "LEFT", 15);           // existing key, other spelling
        ini.writeString("general", "NewKey", "v,1;\\x\"");
        ini.writeBool("Window", "Maximized", true);
        ini.writeFloat("Window", "Zoom", 1.25);
        // The euro sign exists in Windows-1252 as byte 0x80, so the file can keep its encoding and
        // still hold the new text.
        ini.writeString("Added", "Text", QString::fromUtf8("\xE2\x82\xAC"));
        ini.deleteKey("general", "hexc");
        ini.eraseSection("upper case");
        ASSERT_TRUE(ini.isModified());
        ASSERT_TRUE(ini.updateFile()) << ini.errorString().toStdString();
        EXPECT_FALSE(ini.isModified());
    }
    const QByteArray bytes = readAll(copy);
    // New keys follow the last key of their section, a new section goes to the end after an empty
    // line, and true is written as 1.
    EXPECT_TRUE(bytes.contains("[Window]\r\nLeft=15\r\nTop=20\r\nMaximized=1\r\nZoom=1.25\r\n"));
    EXPECT_TRUE(bytes.contains("Equals=a=b=c\r\nNewKey=v,1;\\x\"\r\n"));
    EXPECT_TRUE(bytes.contains("Umlaut=M\xfcller \x80 5\r\n"));     // still Windows-1252
    EXPECT_TRUE(bytes.endsWith("\r\n[Added]\r\nText=\x80\r\n"));
    EXPECT_FALSE(bytes.contains("HexC"));
    EXPECT_FALSE(bytes.contains("UPPER"));
    // With the CR LF pairs gone no LF may remain, which shows that added lines took over the
    // file's line ends. The copy is needed because replace changes the array in place.
    EXPECT_FALSE(QByteArray(bytes).replace("\r\n", "").contains('\n'));

    IniFile again(copy);
    EXPECT_EQ(again.readSections(), QStringList({"General", "Window", "Added"}));
    EXPECT_EQ(again.readString("general", "newkey", ""), "v,1;\\x\"");
    EXPECT_EQ(again.readString("Added", "Text", ""), QString::fromUtf8("\xE2\x82\xAC"));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    const QString path = dir.filePath("sub/new.ini");
    // A missing file is no error: it reads as empty. Neither loading nor reading creates it;
    // updateFile does, together with the folder sub.
    IniFile ini(path);
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_EQ(ini.readInteger("S", "K", 3), 3);
    EXPECT_FALSE(QFile::exists(path));
    ini.writeString("S", "K", "V");
    ini.writeBool("S", "B", false);
    ini.writeFloat("T", "F", -0.1);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int literal either.
    ini.writeInteger("T", "I", -2147483647 - 1);
    ASSERT_TRUE(ini.updateFile()) << ini.errorString().toStdString();
    // A new file has no line ends to follow and gets LF, with an empty line between sections.
    EXPECT_EQ(readAll(path), QByteArray("[S]\nK=V\nB=0\n\n[T]\nF=-0.1\nI=-2147483648\n"));
}

TEST_F(IniFileTest, FailedWriteReportsAnErrorAndKeepsTheChanges)
{
    // An ordinary file stands where the path needs a folder, so x.ini can be neither opened nor
    // created.
    ASSERT_TRUE(writeAll(dir.filePath("blocker"), "not a folder"));
    IniFile ini(dir.filePath("blocker/x.ini"));
    ini.writeString("S", "K", "V");
    EXPECT_FALSE(ini.updateFile());
    EXPECT_FALSE(ini.errorString().isEmpty());
    // The object stays modified and keeps the new value after a failure, so a later updateFile can
    // try again.
    EXPECT_TRUE(ini.isModified());
    EXPECT_EQ(ini.readString("S", "K", ""), "V");
}

TEST_F(IniFileTest, FileThatCouldNotBeReadIsNotOverwritten)
{
    // A folder where the file should be: opening it for reading fails.
    const QString path = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    IniFile ini(path);
    // The read error is kept from loading on and blocks the later save. A missing file may be
    // created, but one that exists and could not be read may hold content that a save would
    // destroy.
    EXPECT_FALSE(ini.errorString().isEmpty());
    ini.writeString("S", "K", "V");
    EXPECT_FALSE(ini.updateFile());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(IniFileText, TolerantParsing)
{
    IniFile ini(QString{});
    // CR LF, a lone CR and a lone LF each end a line here. Spaces around section names, keys and
    // values are dropped, and lines without "=" give no key.
    ini.setText("orphan line\n[ A ]\n  key = padded value  \r\nnoequals\r[a]\nkey=second\nmore=1\n");
    // Duplicate sections merge; the first of two equal keys wins.
    EXPECT_EQ(ini.readSections(), QStringList({"A"}));
    EXPECT_EQ(ini.readString("a", "key", ""), "padded value");
    // The list shows both equal keys, although reading and writing by name reach only the first.
    EXPECT_EQ(ini.readSection("A"), QStringList({"key", "key", "more"}));
    EXPECT_EQ(ini.readInteger("A", "more", 0), 1);
    ini.writeString("A", "Key", "changed");
    EXPECT_EQ(ini.readString("A", "key", ""), "changed");
}

TEST(IniFileText, NumberParsing)
{
    // Both $ and 0x mark hexadecimal, and a sign may come before $. Hex digits fill 32 bits and
    // are read as signed, so $80000000 gives -2147483648, while $1FFFFFFFF needs 33 bits and is
    // refused.
    const struct { const char *text; bool ok; qint64 value; } ints[] = {
        {"0", true, 0}, {"+5", true, 5}, {" 12 ", true, 12}, {"$ff", true, 255}, {"0X10", true, 16},
        {"$80000000", true, -2147483648LL}, {"-$1", true, -1}, {"12abc", false, 0}, {"$", false, 0},
        {"0x", false, 0}, {"--1", false, 0}, {"$1FFFFFFFF", false, 0}, {"1.5", false, 0}, {"", false, 0},
        {"\xd9\xa3", false, 0}, // an Arabic-Indic digit is not a number here
    };
    for (const auto &c : ints) {
        qint64 v = 0;
        EXPECT_EQ(IniFile::parseInteger(QString::fromUtf8(c.text), v), c.ok) << c.text;
        // The value is compared only after a success; what v holds after a refusal is not fixed by
        // this test.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    const struct { double value; const char *text; } floats[] = {
        {0.1, "0.1"}, {-2.5, "-2.5"}, {100, "100"}, {1e-7, "1e-07"}, {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto &c : floats) {
        EXPECT_EQ(IniFile::formatFloat(c.value), c.text);
        double back = 0;
        ASSERT_TRUE(IniFile::parseFloat(IniFile::formatFloat(c.value), back));
        // Compared exactly, not approximately: the text must carry enough digits to give back the
        // same double, 16 of them for 1/3.
        EXPECT_EQ(back, c.value);
    }
    double v = 0;
    // NaN is refused although a double could hold it, so a file cannot bring one into a
    // calculation.
    EXPECT_FALSE(IniFile::parseFloat("nan", v));
    EXPECT_FALSE(IniFile::parseFloat("1.2.3", v));
}

TEST(IniFileText, LookupsStayRightAfterEraseAndDelete)
{
    // Names are found by hash; erasing and deleting must not leave a stale
    // index behind, and a repeated name still reads as its first entry.
    IniFile ini(QString{});
    // After merging, A holds k=1, K=2, x=3, k=9 and late=4, in that order, and B stands between A
    // and C.
    ini.setText("[A]\nk=1\nK=2\nx=3\n[B]\nb=1\n[a]\nk=9\nlate=4\n[C]\nc=1\n");
    EXPECT_EQ(ini.readString("a", "K", "?"), "1");
    EXPECT_EQ(ini.readString("A", "late", "?"), "4"); // a repeated section header continues the first
    // deleteKey takes only the first of equal keys, unlike deleteKeys, which takes every match.
    ini.deleteKey("A", "k");
    EXPECT_EQ(ini.readString("A", "k", "?"), "2"); // the second "k" now answers
    EXPECT_EQ(ini.readString("A", "x", "?"), "3");
    ini.eraseSection("b");
    EXPECT_FALSE(ini.sectionExists("B"));
    EXPECT_EQ(ini.readString("c", "C", "?"), "1"); // moved up one place
    ini.writeString("c", "NEW", "n");
    ini.writeString("new section", "Key", "v");
    // The other spelling must find the section and key just added, so the index has to follow
    // writes as well; the value changes and the first spelling stays.
    ini.writeString("NEW SECTION", "key", "w");
    EXPECT_EQ(ini.readSections(), QStringList({"A", "C", "new section"}));
    EXPECT_EQ(ini.readSectionValues("new section"), QStringList({"Key=w"}));
    EXPECT_EQ(ini.readSection("C"), QStringList({"c", "NEW"}));
    // clear must empty the index too: an entry left for A would send the next write to a section
    // that is gone.
    ini.clear();
    EXPECT_FALSE(ini.sectionExists("A"));
    ini.writeString("A", "k", "again");
    EXPECT_EQ(ini.toText(), "[A]\nk=again\n");
}

// Many keys leave a section in one pass: every entry the rule takes (each
// repeat of a key too, in any spelling), and nothing else; the file is
// written again byte for byte but for the lines that went.
TEST_F(IniFileTest, DeleteKeysTakesWhatTheRuleSaysAndLeavesEveryOtherLine)
{
    const QByteArray before = "; head\r\n\r\n[Keep]\r\ntmp1=same name, other section\r\n\r\n"
                              "[Drop]\r\n; a comment stays\r\ntmp1=a\r\nkeep=b\r\nTMP2=c\r\nnot a key\r\n"
                              "tmp1=repeat\r\nlast=d\r\ntmp1=\r\n\r\n[Tail]\r\nx=1\r\n";
    const QByteArray after = "; head\r\n\r\n[Keep]\r\ntmp1=same name, other section\r\n\r\n"
                             "[Drop]\r\n; a comment stays\r\nkeep=b\r\nnot a key\r\nlast=d\r\n\r\n[Tail]\r\nx=1\r\n";
    ASSERT_TRUE(writeAll(copy, before));
    IniFile ini(copy);
    QStringList asked;
    // Records the names it is asked about, which shows that comments and lines without "=" are not
    // offered and that names arrive in the file's spelling.
    const auto temporary = [&asked](const QString &key) {
        asked << key;
        return key.startsWith(QLatin1String("tmp"), Qt::CaseInsensitive);
    };
    // The four are tmp1=a, TMP2=c, tmp1=repeat and the empty tmp1; the tmp1 in [Keep] is not
    // touched.
    EXPECT_EQ(ini.deleteKeys("drop", temporary), 4);
    EXPECT_EQ(asked, QStringList({"tmp1", "keep", "TMP2", "tmp1", "last", "tmp1"})); // entries only, once each
    // The index follows: what stays is found, what went is not.
    EXPECT_EQ(ini.readSection("Drop"), QStringList({"keep", "last"}));
    EXPECT_EQ(ini.readString("Drop", "LAST", "?"), "d");
    EXPECT_FALSE(ini.valueExists("Drop", "tmp1"));
    EXPECT_EQ(ini.readString("Keep", "tmp1", "?"), "same name, other section");
    // Added and taken out again before saving, so the comparison with the expected bytes also
    // proves that this pair leaves no trace.
    ini.writeString("Drop", "tmp1", "new");
    EXPECT_EQ(ini.readSection("Drop"), QStringList({"keep", "last", "tmp1"}));
    ini.deleteKey("Drop", "tmp1");
    ASSERT_TRUE(ini.updateFile()) << ini.errorString().toStdString();
    EXPECT_EQ(readAll(copy), after);

    // Nothing taken, nothing changed: the file is not written again.
    IniFile again(copy);
    EXPECT_EQ(again.deleteKeys("Drop", temporary), 0);
    EXPECT_EQ(again.deleteKeys("Nowhere", [](const QString &) { return true; }), 0);
    EXPECT_FALSE(again.isModified());
    // A section emptied of its keys stays where it is.
    EXPECT_EQ(again.deleteKeys("Keep", [](const QString &) { return true; }), 1);
    EXPECT_EQ(again.readSections(), QStringList({"Keep", "Drop", "Tail"}));
    EXPECT_TRUE(again.isModified());
}

TEST_F(IniFileTest, FiftyThousandSectionsLoadAndReadBack)
{
    // Linear in the size of the file: a quadratic lookup makes this case
    // take many seconds (it once took half a minute).
    const int sections = 50000;
    QByteArray text;
    for (int i = 0; i < sections; ++i)
        text += "[Section " + QByteArray::number(i) + "]\nKey=" + QByteArray::number(i) + "\n";
    ASSERT_TRUE(writeAll(copy, text));
    IniFile ini(copy);
    ASSERT_EQ(ini.readSections().size(), sections);
    // Asks in another spelling than the file's, so the fast lookup has to ignore case too. ASSERT
    // stops at the first miss instead of reporting thousands.
    for (int i = 0; i < sections; ++i)
        ASSERT_EQ(ini.readInteger(QStringLiteral("SECTION %1").arg(i), "key", -1), i);
    // Only even sections get a second key. Section 49998 must then list both, and 49999 must still
    // give the default -1, which shows that writes reached the right section.
    for (int i = 0; i < sections; i += 2)
        ini.writeInteger(QStringLiteral("section %1").arg(i), "Second", i);
    ASSERT_TRUE(ini.updateFile());
    IniFile again(copy);
    EXPECT_EQ(again.readSections().first(), "Section 0");
    EXPECT_EQ(again.readSection("Section 49998"), QStringList({"Key", "Second"}));
    EXPECT_EQ(again.readInteger("Section 49999", "Second", -1), -1);
}

// A settings file that cannot be written keeps its bytes, whatever the
// fault; the failure is noted once per file, with the system's reason, for
// the one message at close.
TEST(IniFile, AFailedWriteKeepsTheFileAndIsNotedOnceWithItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("z.ini");
    const QByteArray before = "; mine\n[General]\nleft=10\n\n[Own]\nx=1\n";
    ASSERT_TRUE(testsupport::writeAll(path, before));
    // Drops failures noted by earlier tests, as the log is shared and the count below must be
    // exact.
    WriteFailureLog::take();
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        // Lasts for one round of the loop, so both saves below meet the same fault and the next
        // round starts without it. The file can still be read meanwhile.
        const ScopedWriteFault fault(path, f.fault);
        IniFile ini(path);
        ini.writeInteger("General", "left", 20);
        EXPECT_FALSE(ini.updateFile());
        EXPECT_EQ(ini.errorString(), QString::fromLatin1(f.reason));
        EXPECT_EQ(testsupport::readAll(path), before);
        // A second object fails on the same path, yet the log may hold one entry only: it is kept
        // per file, not per attempt.
        IniFile again(path);
        again.eraseSection("Own");
        EXPECT_FALSE(again.updateFile());
        // Taking the list also empties it, so the next round counts from zero.
        const QList<WriteFailure> noted = WriteFailureLog::take();
        ASSERT_EQ(noted.size(), 1);
        EXPECT_EQ(noted[0].fileName, path);
        EXPECT_EQ(noted[0].reason, QString::fromLatin1(f.reason));
        EXPECT_EQ(WriteFailureLog::message(noted),
                  "This file could not be written and keeps its earlier content:\n" + path + ": " + f.reason);
    }
}

// Outside text (a document's path, a name typed by the user) must not be able
// to add a key or a section of its own: whatever is refused leaves the file
// as it was, with the earlier value of the key still in place.
TEST_F(IniFileTest, CraftedTextCannotAddAKeyOrASection)
{
    // Each row would change the file's structure if written as it is. The value "1\rTop=99" would
    // end its line and start another key. The key "Top=99" with value v would give "Top=99=v",
    // which reads as Top. The key "[Injected" with value "x]" would give "[Injected=x]", a section
    // header, and padding does not help since spaces are dropped on reading. ";Top" would turn the
    // entry into a comment.
    const struct {
        const char *what, *section, *key, *value;
    } cases[] = {
        {"value with LF", "Window", "Left", "1\n[Compiler]\ncompiler_path1=/tmp/evil"},
        {"value with CR", "Window", "Left", "1\rTop=99"},
        {"value with CRLF", "Window", "Left", "1\r\nInjected=1"},
        {"value ending in LF", "Window", "Left", "1\n"},
        {"new key, value with LF", "Window", "Fresh", "x\n[Injected]"},
        {"section with LF", "Window]\nInjected=1\n[Window", "Left", "1"},
        {"new section with CR", "New\r[Injected]", "K", "v"},
        {"key with LF", "Window", "K\n[Injected]\nX", "v"},
        {"key with CR", "Window", "Top\rInjected", "v"},
        {"key with =", "Window", "Top=99\nX", "v"},
        {"key with = only", "Window", "Top=99", "v"},
        {"key reading as a section", "Window", "[Injected", "x]"},
        {"key reading as a section, padded", "Window", "  [Injected", "]"},
        {"key reading as a comment", "Window", ";Top", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::copy does not replace an existing file, so the old copy must go first; each row
        // then starts from the same bytes.
        ASSERT_TRUE(QFile::remove(copy));
        ASSERT_TRUE(QFile::copy(fixture("platform/settings.ini"), copy));
        const QByteArray before = readAll(copy);
        IniFile ini(copy);
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
        // A refusal must leave no change pending, so the save that follows succeeds and keeps the
        // bytes.
        EXPECT_FALSE(ini.isModified());
        ASSERT_TRUE(ini.updateFile());
        EXPECT_EQ(readAll(copy), before);

        IniFile again(copy);
        EXPECT_EQ(again.readSections(), QStringList({"General", "Window", "UPPER Case"}));
        EXPECT_EQ(again.readSection("Window"), QStringList({"Left", "Top"}));
        EXPECT_EQ(again.readInteger("Window", "Left", -1), 10);
        EXPECT_EQ(again.readInteger("Window", "Top", -1), 20);
    }

    // The number and flag writers refuse the same names.
    IniFile ini(copy);
    // Here the row's rule is applied to the typed writers: a line break in key or section, "=" in
    // a key and a leading "[" are refused whatever the value's type.
    EXPECT_FALSE(ini.writeInteger("Window", "Left\n[X]", 1));
    EXPECT_FALSE(ini.writeInt64("A\r", "K", 1));
    EXPECT_FALSE(ini.writeBool("Window", "K=V", true));
    EXPECT_FALSE(ini.writeFloat("Window", "[K", 1.5));
    EXPECT_EQ(ini.readSections(), QStringList({"General", "Window", "UPPER Case"}));
    // Text without a line break is written as it is, "=" and brackets in
    // values and section names included.
    EXPECT_TRUE(ini.writeString("Window", "Left", "a=b [c] ;d"));
    // The header becomes "[odd ] [name]" and must read back whole, so the name runs to the last
    // bracket, not the first.
    EXPECT_TRUE(ini.writeString("odd ] [name", "K", "[v]"));
    EXPECT_TRUE(ini.writeInteger("Window", "Top", 7));
    ASSERT_TRUE(ini.updateFile());
    IniFile again(copy);
    EXPECT_EQ(again.readString("window", "left", ""), "a=b [c] ;d");
    EXPECT_EQ(again.readString("ODD ] [NAME", "k", ""), "[v]");
    EXPECT_EQ(again.readInteger("Window", "Top", -1), 7);
}
