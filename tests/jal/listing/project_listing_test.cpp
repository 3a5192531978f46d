// The printed listing of a JAL main program, compared with golden texts.
#include "jal/listing/project_listing.h"
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Builds a small JAL project in a temporary folder, scans it, and compares the lines from
// ProjectListing::build with golden texts or with the program's own lines. SetUp fills the tree
// before each test body; a test then takes a request from request(), changes its options and calls
// build. A test that removes or rewrites helper.jal does so after the scan, so the tree still
// describes the project as it was first copied.
struct ListingFixture : ::testing::Test {
    QTemporaryDir dir;
    QString mainPath, libPath;
    CodeTreeModel tree;
    // Given to each copied file and also put in place of {DATE} by golden(), so the expected text
    // does not depend on when the test runs.
    const QDateTime stamp{QDate(2023, 4, 5), QTime(6, 7, 8)};

    void SetUp() override
    {
        // Both folders end in "/" because file names are appended to them directly, and golden()
        // puts them into the text in this form.
        mainPath = dir.filePath(QStringLiteral("main")) + QLatin1Char('/');
        libPath = dir.filePath(QStringLiteral("Lib Folder")) + QLatin1Char('/');
        // The folders must exist before the copies, since QFile::copy does not create them.
        QDir().mkpath(mainPath);
        QDir().mkpath(libPath);
        copy(QStringLiteral("jalscan/main/blink.jal"), mainPath + QStringLiteral("blink.jal"));
        copy(QStringLiteral("jalscan/main/helper.jal"), mainPath + QStringLiteral("helper.jal"));
        copy(QStringLiteral("jalscan/lib/16f877a_bert.jal"), libPath + QStringLiteral("16f877a_bert.jal"));
        JalScanState state;
        JalScanner scanner(tree, JalPaths{mainPath, libPath}, nullptr, state);
        QString chip;
        scanner.buildJalCodeTree(mainPath + QStringLiteral("blink.jal"), true, chip);
    }

    // An ASSERT leaves only the function it stands in and needs a void return type. After a failed
    // copy SetUp still goes on to the scan, but GoogleTest then skips the test body.
    void copy(const QString &fixture, const QString &to)
    {
        ASSERT_TRUE(QFile::copy(testsupport::fixture(fixture), to));
        QFile f(to);
        // setFileTime needs an open file, and ReadWrite keeps the contents where WriteOnly alone
        // would truncate them.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    ProjectListingRequest request() const
    {
        ProjectListingRequest r;
        // The request only points to the fixture's tree, so it must not outlive the fixture.
        r.tree = &tree;
        r.mainPath = mainPath;
        r.libPath = libPath;
        r.programLines = QString::fromUtf8(testsupport::readAll(mainPath + QStringLiteral("blink.jal")))
                             .split(QLatin1Char('\n'));
        // A final newline leaves an empty last piece: "a\nb\n" splits into "a", "b" and "", and
        // two lines remain.
        if (r.programLines.last().isEmpty())
            r.programLines.removeLast();
        return r;
    }

    QStringList golden(const QString &name) const
    {
        QString text = QString::fromUtf8(testsupport::readAll(testsupport::fixture(QStringLiteral("listing/") + name)));
        text.replace(QStringLiteral("{MAIN}"), mainPath);
        text.replace(QStringLiteral("{LIB}"), libPath);
        text.replace(QStringLiteral("{DATE}"), dateTimeToStr(stamp));
        QStringList lines = text.split(QLatin1Char('\n'));
        // Dropped without a check, so a golden file has to end with a newline or its last real
        // line is lost.
        lines.removeLast();
        return lines;
    }
};

TEST_F(ListingFixture, OverviewMarksLibraryAndMissingFilesWithoutStatisticsForAnEmptyLog)
{
    ASSERT_TRUE(QFile::remove(mainPath + QStringLiteral("helper.jal")));
    ProjectListingRequest r = request();
    EXPECT_EQ(ProjectListing::build(r), golden(QStringLiteral("blink_overview.txt")));

    // Four log lines must still give the same text as no log at all;
    // StatisticsAndInsertedLocalFiles passes five.
    r.logLines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    EXPECT_EQ(ProjectListing::build(r), golden(QStringLiteral("blink_overview.txt")));
}

// Folders typed without their last "/" (as the library folder often is in
// the preferences) find the same files: only the two folder lines differ.
TEST_F(ListingFixture, FoldersWithoutTheirLastSlashFindTheSameFiles)
{
    ProjectListingRequest r = request();
    r.localFiles = true;
    const QStringList withSlash = ProjectListing::build(r);
    r.mainPath.chop(1);
    r.libPath.chop(1);
    QStringList without = ProjectListing::build(r);
    ASSERT_EQ(without.size(), withSlash.size());
    for (qsizetype i = 0; i < without.size(); ++i)
        if (without[i].startsWith(QStringLiteral("-- Program Directory")) || without[i].startsWith(QStringLiteral("--    Library Directory")))
            without[i] += QLatin1Char('/');
    EXPECT_EQ(without, withSlash);
    // Equality alone would also hold if both listings had missed the same files.
    EXPECT_TRUE(without.filter(QStringLiteral("FILE NOT FOUND")).isEmpty());
}

TEST_F(ListingFixture, StatisticsAndInsertedLocalFiles)
{
    ProjectListingRequest r = request();
    r.localFiles = true;
    r.logLines = {QStringLiteral("log 1"), QStringLiteral("log 2"), QStringLiteral("log 3"), QStringLiteral("log 4"),
                  QStringLiteral("log 5")};
    EXPECT_EQ(ProjectListing::build(r), golden(QStringLiteral("blink_full.txt")));
}

// A local file in a code page is printed in the letters the editors show.
TEST_F(ListingFixture, ALocalFileInACodePageIsPrintedInItsOwnLetters)
{
    const QByteArray note = testsupport::readAll(testsupport::fixture(QStringLiteral("text/encodings/czech_note_cp1250.txt")));
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(testsupport::writeAll(mainPath + QStringLiteral("helper.jal"), "-- " + note));
    ProjectListingRequest r = request();
    r.localFiles = true;
    const QStringList out = ProjectListing::build(r);
    // The list is searched for a whole equal line, so one wrongly decoded letter fails the test.
    EXPECT_TRUE(out.contains(QStringLiteral("-- Příliš žluťoučký kůň úpěl ďábelské ódy."))) << out.join('\n').toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Děkuji, nashledanou zítra...")));
}

TEST_F(ListingFixture, UnreadableLocalFileIsReportedAndTheRestKept)
{
    ProjectListingRequest r = request();
    r.localFiles = true;
    QFile::setPermissions(mainPath + QStringLiteral("helper.jal"), QFileDevice::WriteOwner);
    // A user such as root can read the file whatever its permissions are, and then the case cannot
    // be set up.
    if (QFile(mainPath + QStringLiteral("helper.jal")).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    const QStringList out = ProjectListing::build(r);
    EXPECT_TRUE(out.contains(QStringLiteral("-- ") + mainPath + QStringLiteral("helper.jal  FILE NOT FOUND")));
    EXPECT_TRUE(out.contains(QStringLiteral("--  START OF MAIN PROGRAM")));
    // The listing must end with the complete program, which shows that the unreadable file did not
    // cut it short.
    EXPECT_EQ(out.mid(out.size() - r.programLines.size()), r.programLines);
}

TEST_F(ListingFixture, WithoutOverviewOnlyTheProgramAndOnRequestTheInterruptProcedure)
{
    ProjectListingRequest r = request();
    r.projectOverview = false;
    EXPECT_EQ(ProjectListing::build(r), r.programLines);

    r.interruptExpansion = true;
    QStringList dispatcher;
    // The expected procedure comes from the same generator and the same shared scan state, so this
    // test fixes its place and heading, not its contents.
    generateInterruptDispatcher(dispatcher);
    const QStringList out = ProjectListing::build(r);
    const QStringList expected = r.programLines + QStringList{ProjectListing::Separator,
                                                              QStringLiteral("-- Macro Interrupt Expansion"),
                                                              ProjectListing::Separator} + dispatcher;
    EXPECT_EQ(out, expected);
}

} // namespace
