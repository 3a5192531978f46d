/*
 * Tests the BZC preprocessor at three levels. The golden tests and the line-mapping test hand
 * lines straight to process() and look at the output, its source positions and the messages held
 * in memory. The tests around run() put real files in temporary folders and compare the bytes of
 * the ".bcz" file written beside the source. The last two go through preprocessBzcSource(), which
 * hands its messages to a callback.
 */
#include "jal/bzc_preprocessor.h"
#include "platform/text_codec.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

QStringList fixtureLines(const QString &name)
{
    QString text;
    readTextFile(testsupport::fixture("bzc/" + name), text);
    return splitLines(text);
}

// The output lines, then "==== messages" and one "<source line>: <text>" per message.
QString describe(const BzcPreprocessor &pre)
{
    QStringList lines = pre.output();
    lines << "==== messages";
    for (const BzcMessage &m : pre.messages())
        lines << QString::number(m.pos.line) + ": " + m.text;
    // The text ends in a line end, so each ".expected" fixture must end in one too.
    return lines.join('\n') + '\n';
}

class BzcGolden : public ::testing::TestWithParam<const char *> {};

// One name stands for a pair of fixtures, "<name>.bzc" and "<name>.expected"; a new case needs
// both files and its name in the list below.
TEST_P(BzcGolden, MatchesExpectedOutput)
{
    const QString name = GetParam();
    BzcPreprocessor pre(QDir::tempPath());
    // Starts at -1 so that the check for 0 proves process() sets the offset itself.
    int offset = -1;
    pre.process(testsupport::fixture("bzc/" + name + ".bzc"), fixtureLines(name + ".bzc"), offset);
    EXPECT_EQ(offset, 0);
    // Output and sources are parallel lists: entry i of one describes line i of the other. The
    // lookup by index in the next test depends on this.
    ASSERT_EQ(pre.outputSources().size(), size_t(pre.output().size()));
    const QString actual = describe(pre);
    const QString expected = QString::fromUtf8(testsupport::readAll(testsupport::fixture("bzc/" + name + ".expected")));
    // Written before the comparison, so a failing case also leaves its actual text in the
    // temporary folder, ready to be compared with the fixture or to replace it.
    if (!qEnvironmentVariableIsEmpty("ZORVO_DUMP_GOLDEN"))
        testsupport::writeAll(QDir::temp().filePath(name + ".expected"), actual.toUtf8());
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Dialect, BzcGolden,
                         ::testing::Values("blocks", "case", "arrays", "statements", "errors", "first_bracket"));

// Output lines point back at the statements they came from.
TEST(BzcPreprocessor, OutputLinesMapToSourceLines)
{
    BzcPreprocessor pre(QDir::tempPath());
    int offset = 0;
    const QString src = testsupport::fixture("bzc/arrays.bzc");
    pre.process(src, fixtureLines("arrays.bzc"), offset);
    const QStringList &out = pre.output();
    // Finds the first output line equal to the whole text, leading blank included. A text that is
    // not in the output gives -1, which fails the comparison instead of indexing outside the list.
    const auto lineOf = [&](const QString &text) {
        const qsizetype i = out.indexOf(text);
        return i < 0 ? -1 : pre.outputSources()[size_t(i)].line;
    };
    EXPECT_EQ(lineOf("MEM buf 10"), 2);
    EXPECT_EQ(lineOf(" PUT (buf+i) ( 5)"), 6);
    EXPECT_EQ(lineOf(" g = GET (grid+1+3*2)"), 9);
    EXPECT_EQ(pre.outputSources().front().file, src);
}

TEST(BzcPreprocessor, IncludeFilesAndTheBcfFile)
{
    // "dir" is the source's own folder and "program" the one given to the constructor; include
    // files are found beside the source or in "BZC" under the program folder.
    QTemporaryDir dir, program;
    ASSERT_TRUE(QDir(program.path()).mkpath("BZC"));
    testsupport::writeAll(dir.filePath("local.inc"), "a = 1\nb = 2\nc = 3\n");
    testsupport::writeAll(program.filePath("BZC/shared.inc"), "s = 9\ninclude local.inc\n");
    const QString src = dir.filePath("prog.bzc");
    const QByteArray source = "#jal_processor\r\ninclude local.inc\r\ninclude shared.inc\r\ninclude missing.inc\r\nx = 1\r\n";
    testsupport::writeAll(src, source);

    BzcPreprocessor pre(program.path());
    int offset = 0;
    ASSERT_TRUE(pre.run(src, offset));
    // Each file found counts its lines minus 2: local.inc has 3 and gives 1, shared.inc has 2 and
    // gives 0, so the offset is 1.
    EXPECT_EQ(offset, (3 - 2) + (2 - 2)); // the missing file adds nothing
    // Include lines inside an included file are not expanded.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("prog.bcz"))),
              "\r\n a = 1\r\n b = 2\r\n c = 3\r\n s = 9\r\n include local.inc\r\n x = 1\r\n");
    EXPECT_EQ(BzcPreprocessor::outputPath(src), dir.filePath("prog.bcz"));
    EXPECT_EQ(testsupport::readAll(src), source); // the source is left alone
    const auto &srcs = pre.outputSources();
    ASSERT_EQ(srcs.size(), size_t(7));
    EXPECT_EQ(srcs[1].file, dir.filePath("local.inc"));
    EXPECT_EQ(srcs[2].line, 2);
    EXPECT_EQ(srcs[4].file, program.filePath("BZC/shared.inc"));
    EXPECT_EQ(srcs[6].file, src);
    EXPECT_EQ(srcs[6].line, 5);
}

TEST(BzcPreprocessor, OutputKeepsTheSourcesCodePageOrIsNotWritten)
{
    // A Windows-1252 source with CRLF and no final line end: its output is
    // Windows-1252 too. A UTF-8 include file holding a character the code
    // page lacks stops the run; the old output is left as it was.
    const QByteArray source = "#jal_processor\r\ninclude words.inc\r\nprint \"caf\xE9\", x";
    // Byte E9 is an e with acute accent in Windows-1252, and 93 and 94 are curly quotes. UTF-8
    // writes the accented e as C3 A9, which must come out as the single byte E9. CE A3 is a
    // capital sigma, for which Windows-1252 has no byte.
    const struct {
        const char *what;
        QByteArray include;
        QByteArray output; // a piece of the output; empty: nothing written
    } cases[] = {
        {"a Windows-1252 include", "print \"\x93q\x94\"\r\n", "\x93q\x94"},
        {"a UTF-8 include", "print \"\xC3\xA9t\xC3\xA9\"\n", "\xE9t\xE9"},
        {"a UTF-8 include with a sum sign", "print \"\xCE\xA3\"\n", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString src = dir.filePath("prog.bzc");
        testsupport::writeAll(src, source);
        testsupport::writeAll(dir.filePath("words.inc"), c.include);
        // An output from before lets the failing case tell "left alone" from "written", and makes
        // the other cases overwrite a file.
        testsupport::writeAll(dir.filePath("prog.bcz"), "old output\n");
        BzcPreprocessor pre(dir.path());
        int offset = 0;
        const bool ran = pre.run(src, offset);
        const QByteArray output = testsupport::readAll(dir.filePath("prog.bcz"));
        if (c.output.isEmpty()) {
            EXPECT_FALSE(ran);
            EXPECT_TRUE(pre.errorString().contains("Windows-1252")) << pre.errorString().toStdString();
            EXPECT_EQ(output, "old output\n");
            continue;
        }
        ASSERT_TRUE(ran) << pre.errorString().toStdString();
        EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
        EXPECT_TRUE(output.contains("\"caf\xE9\"")) << output.toStdString();
        // The source ends without a line end, yet the last output line gets one, in the source's
        // CRLF style.
        EXPECT_TRUE(output.endsWith("\r\n"));
    }
}

TEST(BzcPreprocessor, SourceWithoutWordsGivesEmptyFile)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("empty.bzc");
    // Nothing but the directive, a comment and blank lines: the run succeeds, but not even empty
    // lines are written, and the old contents must go.
    testsupport::writeAll(src, "#jal_processor\n// only a comment\n\n   \n");
    testsupport::writeAll(dir.filePath("empty.bcz"), "old contents\n");
    int offset = 0;
    BzcPreprocessor pre(dir.path());
    ASSERT_TRUE(pre.run(src, offset));
    EXPECT_TRUE(testsupport::readAll(dir.filePath("empty.bcz")).isEmpty());
}

TEST(BzcPreprocessor, UnreadableSourceWritesNothing)
{
    QTemporaryDir dir;
    int offset = 0;
    std::vector<BzcMessage> log;
    // A source that can't be read is reported through the callback as one message, besides the
    // false result.
    EXPECT_FALSE(preprocessBzcSource(dir.filePath("nope.bzc"), offset, [&](const BzcMessage &m) { log.push_back(m); }));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nope.bcz")));
    ASSERT_EQ(log.size(), size_t(1));
    EXPECT_TRUE(log[0].text.startsWith("Zorvo ERROR: "));
}

TEST(BzcPreprocessor, MessagesReachTheLog)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("e.bzc");
    testsupport::writeAll(src, "x = 1\ny = ]\n");
    int offset = 0;
    std::vector<BzcMessage> log;
    // A message about the source text does not fail the call: it still returns true, so callers
    // have to look at the log to learn of the stray bracket.
    ASSERT_TRUE(preprocessBzcSource(src, offset, [&](const BzcMessage &m) { log.push_back(m); }));
    ASSERT_EQ(log.size(), size_t(1));
    EXPECT_EQ(log[0].text, "Zorvo ERROR: found array closing bracket \"]\", but no opening bracket");
    EXPECT_EQ(log[0].pos.line, 2);
    EXPECT_EQ(log[0].pos.file, src);
}

} // namespace
