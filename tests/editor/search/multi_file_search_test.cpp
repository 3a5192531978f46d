// The multi-file search engine: matching in a line, the hits of a file's
// bytes, the folder walk, name resolution and hit rows, and the hits over
// the PIC include files compared with grep.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/search/multi_file_search.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// One line searched for one text. The same expected column has to come out of the line search and
// of the byte search over the line's UTF-8 form.
struct LineCase {
    const char *name;
    QString line;
    QString text;
    bool caseSensitive;
    bool wholeWords;
    int column; // 1-based; 0: no hit
};

class MatchInLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MatchInLine, GivesTheColumnOfTheOccurrenceThatCounts)
{
    const LineCase &c = GetParam();
    const TextMatcher m(c.text, c.caseSensitive, c.wholeWords);
    // findInLine counts from 0, so adding 1 gives the 1-based column. A miss has to come back as
    // exactly -1 to meet the 0 that stands for no hit.
    EXPECT_EQ(m.findInLine(c.line) + 1, c.column);
    // The byte search gives the same as the line search.
    const QList<LineHit> hits = m.searchBytes(c.line.toUtf8(), 10);
    // A line yields one hit at most, however often the text occurs in it: "led_on led" holds "led"
    // twice and still gives one. The size is asserted because hits[0] is read next.
    ASSERT_EQ(hits.size(), c.column ? 1 : 0);
    if (c.column)
        EXPECT_EQ(hits[0].column, c.column);
}

const QString kelvin = QString(QChar(0x212A));
// In lower case this capital becomes two UTF-16 units, an i and a combining dot. A search that
// lowered the whole line first would find the "x" after it in column 3 instead of 2.
const QString dottedI = QString(QChar(0x130));

// For whole words "_" and "(" after the text both rule an occurrence out: in "led_on led" and
// "led(1) led" the search passes the first "led" and stops at index 7, column 8. Ignoring case
// compares letter by letter, so "GROSS" doesn't match "groß", while "GROß" does at index 9, column
// 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchInLine,
    ::testing::Values(
        LineCase{"wholeWordSkipsAPrefix", "led_on led", "led", true, true, 8},
        LineCase{"plainTakesThePrefix", "led_on led", "led", true, false, 1},
        LineCase{"wholeWordAfterTab", "x\tled", "led", true, true, 3},
        LineCase{"wholeWordNotBeforeParen", "led(1) led", "led", true, true, 8},
        LineCase{"wholeWordNoneQualifies", "leds ledx", "led", true, true, 0},
        LineCase{"caseSensitiveMisses", "PORTB = 0", "portb", true, false, 0},
        LineCase{"caseIgnoredFinds", "x PORTB = 0", "portb", false, false, 3},
        LineCase{"kelvinSignFoldsToK", "1 " + kelvin + "elvin", "kelvin", false, false, 3},
        // A letter whose lower case is two characters keeps the column of the line as it is.
        LineCase{"columnAfterLongerLowerCase", dottedI + "x", "X", false, false, 2},
        LineCase{"nonAsciiText", QString::fromUtf8("-- Größe groß"), QString::fromUtf8("GROSS"), false, false, 0},
        LineCase{"nonAsciiTextIgnoringCase", QString::fromUtf8("-- Größe GROß"), QString::fromUtf8("groß"), false, false,
                 10},
        LineCase{"emptyTextFindsNothing", "abc", "", false, false, 0}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// A whole file as raw bytes, with the hits expected from it. Lines and columns are 1-based and
// count the decoded text, not the bytes.
struct BytesCase {
    const char *name;
    QByteArray bytes;
    QString text;
    bool caseSensitive;
    bool wholeWords;
    QList<QPair<int, int>> hits; // (line, column)
};

class FileBytes : public ::testing::TestWithParam<BytesCase> {};

// Searching the bytes and searching the decoded text must agree in every case, so a shortcut taken
// on raw bytes can't change a result. The limit of 100 lies far above the hits any case has.
TEST_P(FileBytes, HitsPerLineAsDecoded)
{
    const BytesCase &c = GetParam();
    const TextMatcher m(c.text, c.caseSensitive, c.wholeWords);
    QList<QPair<int, int>> got;
    for (const LineHit &h : m.searchBytes(c.bytes, 100))
        got << qMakePair(h.line, h.column);
    // The list comparison also checks the order of the hits, which runs down the file.
    EXPECT_EQ(got, c.hits);
    QList<QPair<int, int>> decoded;
    for (const LineHit &h : m.searchDecoded(c.bytes, 100))
        decoded << qMakePair(h.line, h.column);
    EXPECT_EQ(decoded, c.hits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileBytes,
    ::testing::Values(
        BytesCase{"oneRowPerLine", "a a a\nb\na", "a", true, false, {{1, 1}, {3, 1}}},
        BytesCase{"lastLineWithoutLineEnd", "x\ny\n  TRISB", "TRISB", true, false, {{3, 3}}},
        BytesCase{"crlf", "x\r\nTRISB\r\n\r\n TRISB", "trisb", false, true, {{2, 1}, {4, 2}}},
        BytesCase{"loneCr", "x\rTRISB\r\n\rq TRISB", "TRISB", true, false, {{2, 1}, {4, 3}}},
        BytesCase{"wholeWordAtCrlfEnd", "a led\r\nled_x", "led", true, true, {{1, 3}}},
        BytesCase{"utf8Bom", "\xEF\xBB\xBFled", "led", true, false, {{1, 1}}},
        BytesCase{"byteOrderMarkInside", "k\n\xEF\xBB\xBF\xEF\xBB\xBFK", "k", false, false, {{1, 1}, {2, 3}}},
        BytesCase{"utf8Columns", "\xC3\xA4\xF0\x9F\x98\x80 led", "LED", false, false, {{1, 5}}},
        BytesCase{"windows1252", "\xE4\xFC led \xC4", QString(QChar(0xC4)), true, false, {{1, 8}}},
        BytesCase{"windows1252IgnoringCase", "\xE4\xFC led \xC4", QString::fromUtf8("ä"), false, false, {{1, 1}}},
        BytesCase{"kelvinInFileIgnoringCase", "k\n\xE2\x84\xAA", "K", false, false, {{1, 1}, {2, 1}}},
        BytesCase{"notInTheCodePage", "\xE4 x", QString(QChar(0x3A9)), true, false, {}},
        BytesCase{"emptyFile", "", "a", false, false, {}}),
    [](const ::testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

TEST(MultiFileSearchRows, KeepTheTrimmedTextAndStopAtTheLimit)
{
    const TextMatcher m("x", true, false);
    // The limit of 2 is reached before the third line, which would match as well.
    const QList<LineHit> hits = m.searchBytes("\t  x = 1  \t\nx\nx\n", 2);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].text, "x = 1");
    // The column belongs to the line as it stands in the file, not to the trimmed text: a tab and
    // two blanks come before "x", which makes it column 4.
    EXPECT_EQ(hitRow("a.jal", hits[0]), "a.jal\t1/4\tx = 1");
}

TEST(MultiFileSearchRows, ParseAndCommentRule)
{
    // A row is the file, a tab, line/column, a tab and the text. Blanks around the text go, while
    // those inside it stay.
    const HitRowParts p = parseHitRow("sub/a.inc\t12/3\t  TRISB  EQU H'0086'  ");
    EXPECT_EQ(p.file, "sub/a.inc");
    EXPECT_EQ(p.line, 12);
    EXPECT_EQ(p.text, "TRISB  EQU H'0086'");
    // A line number that can't be read becomes 1, so the row still names a line that can be
    // opened.
    EXPECT_EQ(parseHitRow("a\tx/3\ty").line, 1);
    // The text of a row is cut at 200 characters.
    EXPECT_EQ(parseHitRow("a\t7/3\t" + QString(300, 'z')).text.size(), 200);

    // A row counts as a comment when its text, after leading blanks, starts with "--" or ";", and
    // also when it has no text. Such rows show only while comments are wanted.
    struct {
        const char *row;
        bool comments;
        bool shown;
    } cases[] = {
        {"a\t1/1\tx = 1", false, true},   {"a\t1/1\t-- x", false, false}, {"a\t1/1\t  ; x", false, false},
        {"a\t1/1\t", false, false},       {"a\t1/1\t-- x", true, true},   {"a\t1/1\t", true, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hitRowShown(c.row, c.comments), c.shown) << c.row;
}

// A small tree of files in a temporary folder, built anew for each test. Every file holds the
// single line "x" until a test overwrites it.
struct FolderFixture : ::testing::Test {
    QTemporaryDir dir;
    QString root;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The closing "/" lets the tests append names directly.
        root = dir.path() + "/";
        // The names are out of order and mixed in case so that sorting and case-blind masks show.
        // One dot folder and one dot file are there because the walk treats them differently.
        for (const char *f : {"b.JAL", "a.jal", "c.txt", "sub/d.jal", "sub/deeper/e.jal", ".hidden/f.jal", "sub/.g.jal"}) {
            QDir().mkpath(QFileInfo(root + f).path());
            ASSERT_TRUE(testsupport::writeAll(root + f, "x\n"));
        }
    }
};

TEST_F(FolderFixture, ListsMatchingNamesInAnyCaseWithoutSubfolders)
{
    // b.JAL was written first but is listed second: the result is sorted by name, and the mask
    // "*.jal" takes the upper-case ending too.
    EXPECT_EQ(collectFiles(root, "*.jal", false), QStringList({"a.jal", "b.JAL"}));
    EXPECT_EQ(collectFiles(root, "*.*", false), QStringList({"a.jal", "b.JAL", "c.txt"}));
    EXPECT_EQ(collectFiles(root, "?.txt", false), QStringList({"c.txt"}));
}

TEST_F(FolderFixture, WalksSubfoldersSkippingDotFoldersAndLoops)
{
    // Links back to the start and to itself: each folder is walked once.
    ASSERT_TRUE(QFile::link(root, root + "sub/deeper/loop"));
    // A second way into sub. If the walk followed it again, names such as sub/again/d.jal would
    // turn up in the list.
    ASSERT_TRUE(QFile::link(root + "sub", root + "sub/again"));
    const QStringList files = collectFiles(root, "*.jal", true);
    // The files of a folder come before those of its subfolders. The dot rule holds for folders
    // only: .hidden/f.jal is left out, but sub/.g.jal is listed.
    EXPECT_EQ(files, QStringList({"a.jal", "b.JAL", "sub/.g.jal", "sub/d.jal", "sub/deeper/e.jal"}));
}

TEST_F(FolderFixture, LimitsStopTheWalk)
{
    MultiSearchLimits limits;
    // The mask "*" reaches six files here, so a limit of 3 cuts the walk short and has to be
    // reported.
    limits.maxFiles = 3;
    bool truncated = false;
    EXPECT_EQ(collectFiles(root, "*", true, limits, &truncated).size(), 3);
    EXPECT_TRUE(truncated);
    // Back to the default limits, so that the file limit of 3 doesn't also cut the next walk.
    limits = {};
    // The start folder has depth 0 and sub depth 1. The walk stops above sub/deeper, which loses
    // e.jal and counts as truncated.
    limits.maxDepth = 1;
    EXPECT_EQ(collectFiles(root, "*.jal", true, limits, &truncated),
              QStringList({"a.jal", "b.JAL", "sub/.g.jal", "sub/d.jal"}));
    EXPECT_TRUE(truncated);
}

TEST_F(FolderFixture, ProjectNamesResolveInTheMainThenTheLibraryFolder)
{
    QDir().mkpath(root + "lib");
    // a.jal now exists in both folders, so the first check below shows that the main folder wins.
    ASSERT_TRUE(testsupport::writeAll(root + "lib/a.jal", "lib\n"));
    ASSERT_TRUE(testsupport::writeAll(root + "lib/only_lib.jal", "lib\n"));
    MultiSearchScope scope;
    scope.where = SearchWhere::Project;
    scope.ownerKind = ItemKind::JalMain;
    scope.mainPath = root;
    scope.libPath = root + "lib/";
    EXPECT_EQ(scope.resolve("a.jal"), root + "a.jal");
    EXPECT_EQ(scope.resolve("only_lib.jal"), root + "lib/only_lib.jal");
    // A name found in neither folder resolves to an empty string, not to a path that doesn't
    // exist.
    EXPECT_EQ(scope.resolve("missing.jal"), "");
    EXPECT_EQ(scope.displayName("a.jal"), "a.jal");

    // For a directory search the same scope goes by startFolder alone; the main and library paths
    // set above stay in it without effect.
    scope.where = SearchWhere::Directory;
    scope.startFolder = root;
    EXPECT_EQ(scope.resolve("sub/d.jal"), root + "sub/d.jal");
    EXPECT_EQ(scope.resolve("sub"), ""); // a folder is no file
    EXPECT_EQ(scope.displayName("sub/d.jal"), "sub/d.jal");
}

TEST_F(FolderFixture, MasksLieInTheFolderTheSearchStartsFrom)
{
    struct Case {
        QString mask, folder, pattern;
    };
    // A mask without wildcards is looked up on disk: "sub" is a folder and becomes "every file in
    // it", while "a.jal" is a file and stays the pattern. ".." is resolved, so "sub/deeper/../"
    // ends up as sub/, and an absolute mask ignores the base folder.
    for (const Case &c : QList<Case>{
             {"*.jal", root, "*.jal"},
             {"sub/*.jal", root + "sub/", "*.jal"},
             {"sub", root + "sub/", "*"}, // a folder: every file in it
             {"sub/", root + "sub/", "*"},
             {"a.jal", root, "a.jal"},
             {"", root, "*"},
             {"sub/deeper/../*.j?l", root + "sub/", "*.j?l"},
             {root + "sub/deeper/*.jal", root + "sub/deeper/", "*.jal"},
         }) {
        QString folder, pattern;
        // The folder comes back absolute and with its closing "/", ready for a file name to be
        // appended.
        splitFileMask(c.mask, root, folder, pattern);
        EXPECT_EQ(folder, c.folder) << c.mask.toStdString();
        EXPECT_EQ(pattern, c.pattern) << c.mask.toStdString();
    }
    // The base folder typed without its last "/" is the same folder.
    QString folder, pattern;
    splitFileMask("*.jal", root + "sub", folder, pattern);
    EXPECT_EQ(folder, root + "sub/");
}

TEST_F(FolderFixture, LibraryFolderWithoutItsLastSlashHoldsTheSameFiles)
{
    QDir().mkpath(root + "lib");
    ASSERT_TRUE(testsupport::writeAll(root + "lib/only_lib.jal", "lib\n"));
    MultiSearchScope scope;
    scope.where = SearchWhere::Project;
    scope.ownerKind = ItemKind::JalMain;
    // Neither path ends in "/". Gluing the name straight on would give "subd.jal" and
    // "libonly_lib.jal".
    scope.mainPath = root + "sub";
    scope.libPath = root + "lib";
    EXPECT_EQ(scope.resolve("d.jal"), root + "sub/d.jal");
    EXPECT_EQ(scope.resolve("only_lib.jal"), root + "lib/only_lib.jal");
    // No library folder is no folder: nothing is looked for where the program runs.
    scope.libPath.clear();
    // The program moves into lib, where only_lib.jal really exists. An empty library path joined
    // to the name would give a relative path and find it there.
    const QString working = QDir::currentPath();
    QDir::setCurrent(root + "lib");
    EXPECT_EQ(scope.resolve("only_lib.jal"), "");
    // The current folder belongs to the whole process, so it is put back. The check before it is
    // an EXPECT, which lets the test get here even when it fails.
    QDir::setCurrent(working);
}

TEST_F(FolderFixture, SearchSkipsMissingFilesAndKeepsTheListedOrder)
{
    // Two matching lines in one file show that its rows stay together and in line order.
    ASSERT_TRUE(testsupport::writeAll(root + "sub/d.jal", "-- x\nend x\n"));
    MultiSearchScope scope;
    scope.where = SearchWhere::Directory;
    scope.startFolder = root;
    const TextMatcher m("x", true, true);
    // The files are searched in the order given, not sorted, and gone.jal leaves no trace in
    // either list.
    const MultiSearchResult r = searchListedFiles(scope, {"sub/d.jal", "gone.jal", "a.jal", "c.txt"}, m);
    EXPECT_EQ(r.filesWithHits, QStringList({"sub/d.jal", "a.jal", "c.txt"}));
    EXPECT_EQ(r.rows, QStringList({"sub/d.jal\t1/4\t-- x", "sub/d.jal\t2/5\tend x", "a.jal\t1/1\tx", "c.txt\t1/1\tx"}));

    MultiSearchLimits limits;
    // The limit counts over all files together: sub/d.jal uses up both hits, so the one in a.jal
    // is dropped and the result is marked truncated.
    limits.maxHits = 2;
    const MultiSearchResult cut = searchListedFiles(scope, {"sub/d.jal", "a.jal"}, m, limits);
    EXPECT_EQ(cut.rows.size(), 2);
    EXPECT_TRUE(cut.truncated);
}

// A file in a code page is searched in the letters the editors show: its
// hit rows hold them, and the columns count them.
TEST_F(FolderFixture, AFileInACodePageIsSearchedInItsOwnLetters)
{
    ASSERT_TRUE(QFile::copy(testsupport::fixture("text/encodings/czech_note_cp1250.txt"), root + "note.txt"));
    MultiSearchScope scope;
    scope.where = SearchWhere::Directory;
    scope.startFolder = root;
    for (const bool caseSensitive : {true, false}) {
        const MultiSearchResult r = searchListedFiles(scope, {"note.txt"}, TextMatcher("kůň", caseSensitive, false));
        // Six letters, a blank, nine letters and a blank come before the match, which puts it in
        // column 18. Counted in UTF-8 bytes it would lie further right.
        EXPECT_EQ(r.rows, QStringList({"note.txt\t1/18\tPříliš žluťoučký kůň úpěl ďábelské ódy."}))
            << "case sensitive: " << caseSensitive;
    }
    const MultiSearchResult later = searchListedFiles(scope, {"note.txt"}, TextMatcher("zítra", true, false));
    EXPECT_EQ(later.rows, QStringList({"note.txt\t3/21\tDěkuji, nashledanou zítra..."}));
}

// ---------------------------------------------------------------------------
// Real files: the PIC include files that gputils ships, against grep.

const QString gputils = QStringLiteral("/usr/share/gputils");

using HitSet = QSet<QPair<QString, int>>;

// grep -n over the given files (absolute paths), as (path relative to `folder`, line).
HitSet grepHits(const QStringList &options, const QString &text, const QString &folder, const QStringList &files)
{
    HitSet hits;
    QProcess grep;
    // -F takes the text literally, as the engine does, -H prints the path even for a single file,
    // and "--" keeps a text that starts with "-" from being read as an option.
    grep.start(QStringLiteral("grep"), options + QStringList{"-n", "-H", "-F", "--", text} + files);
    grep.waitForFinished(120000);
    const QStringList lines = QString::fromUtf8(grep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // path:line:text (the paths hold no ':')
        const QStringList parts = line.split(':');
        if (parts.size() >= 2)
            hits.insert({QDir(folder).relativeFilePath(parts[0]), parts[1].toInt()});
    }
    return hits;
}

// Reads the hits back out of the finished rows, which tests the row format along the way. The
// column is dropped because grep -n gives none.
HitSet engineHits(const MultiSearchResult &r)
{
    HitSet hits;
    for (const QString &row : r.rows) {
        const HitRowParts p = parseHitRow(row);
        hits.insert({p.file, p.line});
    }
    return hits;
}

TEST(MultiFileSearchGputils, DirectorySearchFindsWhatGrepFinds)
{
    if (!QFileInfo::exists(gputils + "/header") || QStandardPaths::findExecutable("grep").isEmpty())
        GTEST_SKIP() << "gputils (scripts/install-deps.sh) or grep missing";
    exeDir = QDir::tempPath() + "/";
    QString folder, pattern;
    // The mask is absolute, so the base folder passed with it has no influence on the result.
    splitFileMask(gputils + "/header/*.inc", exeDir, folder, pattern);
    EXPECT_EQ(folder, gputils + "/header/");
    EXPECT_EQ(pattern, "*.inc");
    const QStringList listed = collectFiles(folder, pattern, false);
    QStringList expectedNames = QDir(folder).entryList({"*.inc"}, QDir::Files, QDir::Name);
    // Keeps the comparison from passing on an empty or nearly empty folder.
    ASSERT_GT(expectedNames.size(), 100);
    EXPECT_EQ(listed, expectedNames);
    QStringList paths;
    for (const QString &n : listed)
        paths << folder + n;

    MultiSearchScope scope;
    scope.where = SearchWhere::Directory;
    scope.startFolder = folder;
    for (const bool caseSensitive : {true, false}) {
        const MultiSearchResult r = searchListedFiles(scope, listed, TextMatcher("TRISB", caseSensitive, false));
        // grep gets the very files the engine listed, so a difference can only come from the
        // matching.
        const HitSet expected = grepHits(caseSensitive ? QStringList() : QStringList{"-i"}, "TRISB", folder, paths);
        ASSERT_GT(expected.size(), 500);
        EXPECT_EQ(engineHits(r), expected) << "case sensitive: " << caseSensitive;
        // A set hides repeats. Equal sizes show that no line was reported in two rows.
        EXPECT_EQ(r.rows.size(), expected.size());
    }
}

TEST(MultiFileSearchGputils, SubfolderWalkListsBothFolders)
{
    if (!QFileInfo::exists(gputils + "/lkr"))
        GTEST_SKIP() << "gputils (scripts/install-deps.sh) missing";
    // The total matches only if the walk takes each file of header and lkr once and finds none
    // elsewhere under the start folder.
    const QStringList listed = collectFiles(gputils + "/", "*", true);
    const int headers = int(QDir(gputils + "/header").entryList(QDir::Files).size());
    const int scripts = int(QDir(gputils + "/lkr").entryList(QDir::Files).size());
    EXPECT_EQ(listed.size(), headers + scripts);
    EXPECT_TRUE(listed.contains("header/p16f84a.inc"));
    EXPECT_TRUE(listed.contains("lkr/16f84a_g.lkr"));
}

} // namespace
