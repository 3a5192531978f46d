// The web-site generator on a small tree: the exact lines of the contents
// list, the page names, the templates' placeholders, and the pages checked by
// xmllint and linkchecker.
#include "platform/dialog_service.h"
#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "richtext/website/site_generator.h"
#include "shell/data/shared_services.h"
#include "shell/tree/tree_model.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Reads from the source tree through the compile-time ZORVO_SOURCE_DIR, so the tests use the same
// templates and images whatever folder they are started in.
QString resource(const char *name)
{
    return QStringLiteral(ZORVO_SOURCE_DIR) + QStringLiteral("/resources/") + QLatin1String(name);
}

// The title goes in twice, as the page's title and as its paragraph. It is inserted unescaped and
// saved as UTF-8, so a caller passing "&" or "<" would have to escape it first. Missing parent
// folders are made.
void writePage(const QString &path, const QString &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    testsupport::writeAll(path, QStringLiteral("<html><head><title>%1</title></head><body><p>%1</p></body></html>\n")
                                    .arg(title)
                                    .toUtf8());
}

// Runs a program; its exit code, -1 when it could not run.
int runSiteTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    // Error output is merged in, so a failed check prints what the program complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False both when the program cannot be started and when it is still running after 120
    // seconds; output is then left untouched.
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAll();
    // After a crash the exit code means nothing, so that also gives -1. Callers can take any
    // negative value as "no verdict".
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Each test gets its own temporary site folder with templates, images and six small pages, and an
// empty tree to fill with add(). The tests pass a start node through collectSiteNodes() to the
// generator and compare what it returns with the files it leaves in the folder.
class SiteGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // linkchecker run by root reads as "nobody": the site must be readable to all.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // The dialog hooks are static and outlive a test, so they are reset here as well as in
        // TearDown. EnsureSiteFileCopiesThroughTheSettingsFolder compares the whole message list
        // and needs it to start empty.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // Below a folder whose name holds "frame": no item may get lost for it.
        site = dir.path() + QStringLiteral("/frameworks/Site/");
        // The path ends in "/", so tests append file names directly; the folder must exist before
        // the copies below.
        QDir().mkpath(site);
        for (const char *name : {SiteFile::Plus, SiteFile::minus, SiteFile::dot, SiteFile::logo, SiteFile::styleSheet,
                                 SiteFile::frameTemplate, SiteFile::listStartTemplate, SiteFile::listStylesTemplate})
            QFile::copy(resource(name), site + QLatin1String(name));
        writePage(site + "home.html", "Home page");
        // The pages cover the cases of the list: a folder's own page, pages inside a folder, and a
        // name with a space, which must come out as "b%20c.html".
        writePage(site + "pages/overview.html", "Overview");
        writePage(site + "pages/a.html", "A");
        writePage(site + "pages/b c.html", "B");
        writePage(site + "Second/Intro.html", "Intro");
        writePage(site + "Second/c.html", "C");
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // Index -1 puts the node after its siblings, so the order of the calls is the order of the
    // lines in the generated list. TG holds the page or address the item links to.
    TreeNode *add(TreeNode *parent, const QString &caption, const QString &target)
    {
        TreeNode *n = tree.insertNode(parent, -1, caption);
        tree.NodeData(n).TG = target;
        return n;
    }

    // Home, two folders (one with an escaped caption), a frame page and an address.
    TreeNode *buildBranch()
    {
        TreeNode *home = add(nullptr, "Home", site + "home.html");
        TreeNode *pages = add(home, "Pages & more", site + "pages/overview.html");
        add(pages, "A", site + "pages/a.html");
        add(pages, "B", site + "pages/b c.html");
        TreeNode *second = add(home, "Second", site + "Second/Intro.html");
        add(second, "C", site + "Second/c.html");
        // No such page is written in SetUp; the item is there to show that a frame page inside the
        // branch stays out of the list.
        add(home, "Frame", site + "site_frame.html");
        add(home, "Web", "http://example.com/?a=1&b=2");
        add(nullptr, "Outside", site + "outside.html"); // not part of the branch
        return home;
    }

    QTemporaryDir dir;
    // Full path of the site folder, with its final "/".
    QString site;
    TreeData tree;
};

TEST_F(SiteGeneratorTest, WritesFrameAndIndexPagesWithTheListLines)
{
    TreeNode *home = buildBranch();
    QString error;
    // The page names come from the start page: "home.html" gives "home_frame.html" and
    // "home_index.html". The path of the frame page is returned.
    const QString frame = SiteGenerator::generate(collectSiteNodes(home), &error);
    ASSERT_EQ(frame, site + "home_frame.html") << error.toStdString();

    QString index;
    ASSERT_TRUE(readTextFile(site + "home_index.html", index));
    const QStringList lines = splitLines(index);
    const QString first = R"x(<div><img src="dot.gif"><a href="home.html" target="a">Home</a></div>)x";
    // Must hold before the next step: indexOf would otherwise give -1 and the comparison would
    // start at the wrong place. Lines above the first item come from the templates and are not
    // compared here.
    ASSERT_TRUE(lines.contains(first));
    const QStringList generated = lines.mid(lines.indexOf(first));
    // A folder gives two lines: a toggle with its caption and an id counted from ID0, then an item
    // linking to its own page under the same caption. Captions and addresses are escaped ("&"
    // becomes "&amp;"), and local links are relative to the site folder.
    const QStringList expected{
        R"x(<div><img src="dot.gif"><a href="home.html" target="a">Home</a></div>)x",
        "<div></div>",
        "",
        "<!---- New Tree --------->",
        R"x(<a onclick="Toggle(this)" class="topic" id="ID0"><img src="minus.gif">Pages &amp; more</a><div class="level">)x",
        R"x(<div><img src="dot.gif"><a href="pages/overview.html" target="a">Pages &amp; more</a></div>)x",
        R"x(<div><img src="dot.gif"><a href="pages/a.html" target="a">A</a></div>)x",
        R"x(<div><img src="dot.gif"><a href="pages/b%20c.html" target="a">B</a></div>)x",
        "</div>",
        "<div></div>",
        "",
        "<!---- New Tree --------->",
        R"x(<a onclick="Toggle(this)" class="topic" id="ID1"><img src="minus.gif">Second</a><div class="level">)x",
        R"x(<div><img src="dot.gif"><a href="Second/Intro.html" target="a">Second</a></div>)x",
        R"x(<div><img src="dot.gif"><a href="Second/c.html" target="a">C</a></div>)x",
        "</div>",
        R"x(<div><img src="dot.gif"><a href="http://example.com/?a=1&amp;b=2" target="a">Web</a></div>)x",
        "</div>",
        "<div></div>",
        "",
        "</td></tr><tr></tr>",
        "</tbody></table>",
        "</body></html>",
    };
    EXPECT_EQ(generated, expected);
    // Only the second folder is collapsed; the first stays open.
    EXPECT_TRUE(index.contains(QStringLiteral("collapse(\"ID1\")\r\n")));
    EXPECT_FALSE(index.contains(QStringLiteral("collapse(\"ID0\")")));
    // The placeholder itself must be gone once the collapse calls are in.
    EXPECT_FALSE(index.contains(QStringLiteral("%collapse_id")));
    // The index page of this site is named after "home", so "site_frame" could only come from the
    // Frame item.
    EXPECT_FALSE(index.contains(QStringLiteral("site_frame")));
    EXPECT_FALSE(index.contains(QStringLiteral("Outside")));

    QString framePage;
    ASSERT_TRUE(readTextFile(frame, framePage));
    // The start page is an ordinary page here, and its own title "Home page" is not used. Compare
    // the next test, where a frame page as the start takes the title from the main page.
    EXPECT_TRUE(framePage.contains(QStringLiteral("<title>Page automatically generated by Brasswick</title>")));
    EXPECT_TRUE(framePage.contains(QStringLiteral("src=\"home_index.html\"")));
    EXPECT_TRUE(framePage.contains(QStringLiteral("src=\"home.html\"")));
    EXPECT_FALSE(framePage.contains(QLatin1Char('%') + QStringLiteral("mainpage")));

    // Both pages are well-formed HTML, and no local link of the site is broken.
    QByteArray out;
    // A missing xmllint gives -1 and fails the test, whereas a missing linkchecker only skips the
    // last checks.
    EXPECT_EQ(runSiteTool("xmllint", {"--html", "--noout", site + "home_index.html"}, &out), 0) << out.constData();
    EXPECT_EQ(runSiteTool("xmllint", {"--html", "--noout", frame}, &out), 0) << out.constData();
    // Starting at the frame page makes linkchecker follow the index page and, through it, the
    // listed pages. The csv output is what the check for ";False;" below relies on.
    const int rc = runSiteTool("linkchecker", {"--no-status", "--no-warnings", "-o", "csv", frame}, &out);
    if (rc < 0)
        GTEST_SKIP() << "linkchecker is not installed (scripts/install-deps.sh)";
    EXPECT_EQ(rc, 0) << out.constData();
    EXPECT_TRUE(out.contains("0 errors found") || !out.contains(";False;")) << out.constData();
}

// When the start node is itself a frame page, it only names the site. buildList() is checked first
// for the values it works out, then generate() for the page written from the same branch.
TEST_F(SiteGeneratorTest, FrameStartNodeTakesTheNextNodeAsMainPage)
{
    writePage(site + "welcome.html", "Welcome Home");
    TreeNode *start = add(nullptr, "Site", site + "site_frame.html");
    add(start, "Welcome", site + "welcome.html");
    add(start, "A", site + "pages/a.html");
    const SiteGenerator::Pages pages =
        SiteGenerator::buildList(collectSiteNodes(start), site, {}, [](const QString &p) { return getHtmlTitle(p); });
    EXPECT_EQ(pages.framePage, "site_frame.html");
    // The ending "_frame" is exchanged, not extended: "site_frame.html" gives "site_index.html",
    // not "site_frame_index.html".
    EXPECT_EQ(pages.indexPage, "site_index.html");
    // The main page is a full path, while the frame and index pages are bare names; in the written
    // frame page it becomes the relative "welcome.html".
    EXPECT_EQ(pages.mainPage, site + "welcome.html");
    EXPECT_EQ(pages.title, "Welcome Home");
    // The start node has children but does not count as a folder, so it takes no id and no toggle
    // line.
    EXPECT_EQ(pages.folders, 0);
    EXPECT_FALSE(pages.list.join('\n').contains("site_frame"));

    ASSERT_EQ(SiteGenerator::generate(collectSiteNodes(start)), site + "site_frame.html");
    QString framePage;
    ASSERT_TRUE(readTextFile(site + "site_frame.html", framePage));
    EXPECT_TRUE(framePage.contains("<title>Welcome Home</title>"));
    EXPECT_TRUE(framePage.contains("src=\"site_index.html\""));
    EXPECT_TRUE(framePage.contains("src=\"welcome.html\""));
}

TEST_F(SiteGeneratorTest, TemplatePlaceholdersAndBranchEnds)
{
    // Only the first of each frame placeholder, in any case, is replaced.
    EXPECT_EQ(SiteGenerator::fillFrameTemplate("%TITLE %title %IndexPage %mainpage %mainpage", "T", "i.html", "m.html"),
              "T %title i.html m.html %mainpage");
    // The first folder stays open, so n folders give n - 1 calls, beginning with ID1: three
    // folders give ID1 and ID2, while none or one gives an empty text.
    EXPECT_EQ(SiteGenerator::collapseText(0), "");
    EXPECT_EQ(SiteGenerator::collapseText(1), "");
    EXPECT_EQ(SiteGenerator::collapseText(3), "collapse(\"ID1\")\r\ncollapse(\"ID2\")\r\n");

    // A branch without folders empties "%collapse_id"; a branch that ends
    // inside a folder closes it.
    TreeNode *home = add(nullptr, "Home", site + "home.html");
    TreeNode *folder = add(home, "F", site + "pages/overview.html");
    add(folder, "A", site + "pages/a.html");
    const SiteGenerator::Pages pages =
        SiteGenerator::buildList(collectSiteNodes(home), site, {"[%Collapse_ID]"}, nullptr);
    // The branch has one folder, F, which is ID0 and stays open. The collapse text is therefore
    // empty and "[%Collapse_ID]" becomes "[]", whatever the case of the placeholder.
    EXPECT_EQ(pages.list.first(), "[]");
    // Counts whole lines that equal "</div>"; item lines, which merely end with it, do not count.
    EXPECT_EQ(pages.list.count("</div>"), 2);
    EXPECT_EQ(pages.list.filter(QRegularExpression("<div class=\"level\">$")).size(), 1);
}

TEST_F(SiteGeneratorTest, OnlyALocalPageWithAFullPathMakesASite)
{
    EXPECT_EQ(SiteGenerator::siteFolderOf(site + "home.html"), site);
    // An empty target, plain text, a name without a folder and a web address: none gives a site
    // folder.
    for (const char *target : {"", "Main Node", "home.html", "http://example.com/home.html"})
        EXPECT_EQ(SiteGenerator::siteFolderOf(target), "") << target;
    TreeNode *root = add(nullptr, "Main", "Main Node");
    // The child is a proper page of the site, but the start node's target decides, so generation
    // still fails with an error text.
    add(root, "A", site + "pages/a.html");
    QString error;
    EXPECT_EQ(SiteGenerator::generate(collectSiteNodes(root), &error), "");
    EXPECT_FALSE(error.isEmpty());
    // A relative path is looked up in the current folder, where a page named after the bare target
    // would have landed.
    EXPECT_FALSE(QFileInfo::exists("Main Node_index.html"));
}

TEST_F(SiteGeneratorTest, MissingFrameTemplateLeavesAnExistingFramePageAlone)
{
    QFile::remove(site + SiteFile::frameTemplate);
    testsupport::writeAll(site + "home_frame.html", "my own frame page\n");
    TreeNode *home = add(nullptr, "Home", site + "home.html");
    // The result is still the frame page's path, and the index page is written as usual; only the
    // frame page is left untouched.
    EXPECT_EQ(SiteGenerator::generate(collectSiteNodes(home)), site + "home_frame.html");
    EXPECT_EQ(testsupport::readAll(site + "home_frame.html"), "my own frame page\n");
    EXPECT_TRUE(QFileInfo::exists(site + "home_index.html"));
}

TEST_F(SiteGeneratorTest, PagesKeepTheTemplatesBytesAndNeverTakeAQuestionMark)
{
    // Templates kept from the old Windows program (Windows-1252) or written
    // in UTF-16: the pages keep the template's encoding, line ends and
    // missing final line end byte for byte; a title or caption the encoding
    // cannot hold is refused, leaving the page there as it was.
    const QByteArray frame1252 = testsupport::readAll(testsupport::fixture("text/encodings/frame_cp1252.txt"));
    const QByteArray list16 = testsupport::readAll(testsupport::fixture("text/encodings/list_start_utf16le.txt"));
    // An empty fixture would make frameWritten empty, and an empty frame marks a refused case in
    // the table below.
    ASSERT_FALSE(frame1252.isEmpty());
    ASSERT_FALSE(list16.isEmpty());
    // The expected page is built on raw bytes, which works because the inserted texts are ASCII.
    // QByteArray::replace is case-sensitive and takes every occurrence, so the fixture must hold
    // each placeholder just once, in lower case.
    QByteArray frameWritten = frame1252;
    frameWritten.replace("%title", "Home page")
        .replace("%indexpage", "site_index.html")
        .replace("%mainpage", "home.html");
    // Greek capital sigma: Windows-1252 has no such character, UTF-16 does.
    const QString sigma = QString(QChar(0x03A3));
    const struct {
        const char *what;
        QString title;   // of the main page
        QString caption; // of a second item
        QByteArray frame; // the frame page written; empty when refused
    } cases[] = {
        {"plain texts", "Home page", "Menu", frameWritten},
        {"a caption Windows-1252 lacks goes into the UTF-16 list", "Home page", sigma + " sums", frameWritten},
        {"a title Windows-1252 lacks", sigma + " sums", "Menu", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Templates and frame page are put back for each case, since an earlier round has already
        // replaced the frame page.
        testsupport::writeAll(site + SiteFile::frameTemplate, frame1252);
        testsupport::writeAll(site + SiteFile::listStartTemplate, list16);
        testsupport::writeAll(site + "site_frame.html", "my own frame page\n");
        writePage(site + "home.html", c.title);
        // A frame page as the start: the next item is the main page and
        // gives the title.
        TreeData branch;
        TreeNode *start = branch.insertNode(nullptr, -1, "Site");
        branch.NodeData(start).TG = site + "site_frame.html";
        TreeNode *home = branch.insertNode(start, -1, "Home");
        branch.NodeData(home).TG = site + "home.html";
        TreeNode *second = branch.insertNode(start, -1, c.caption);
        branch.NodeData(second).TG = site + "pages/a.html";
        QString error;
        const QString written = SiteGenerator::generate(collectSiteNodes(start), &error);
        if (c.frame.isEmpty()) {
            EXPECT_EQ(written, "");
            EXPECT_TRUE(error.contains("Windows-1252")) << error.toStdString();
            EXPECT_EQ(testsupport::readAll(site + "site_frame.html"), "my own frame page\n");
            // The index page is not looked at after a refusal: an earlier round has left one in
            // the folder.
            continue;
        }
        ASSERT_EQ(written, site + "site_frame.html") << error.toStdString();
        EXPECT_EQ(testsupport::readAll(written), c.frame);
        // The index page: the UTF-16 template's mark and first line, its line
        // end between the lines and after the last.
        auto utf16le = [](const QString &text) {
            // Low byte first: "<" (U+003C) becomes 3C 00. The mark FF FE is not added here but by
            // the check that needs it.
            QByteArray bytes;
            for (const QChar ch : text)
                bytes += char(ch.unicode() & 0xFF), bytes += char(ch.unicode() >> 8);
            return bytes;
        };
        const QByteArray index = testsupport::readAll(site + "site_index.html");
        EXPECT_TRUE(index.startsWith("\xFF\xFE" + utf16le(QStringLiteral("<html><body class=\"caf\u00e9\">\r\n"))));
        EXPECT_TRUE(index.endsWith(utf16le("</tbody></table>\r\n</body></html>\r\n")));
        QString indexText;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentString(site + "site_index.html", indexText, format));
        EXPECT_EQ(format.encoding, TextEncoding::Utf16LeBom);
        // In the second case this shows that the sigma reached the list intact, although the frame
        // template's encoding could not have held it.
        EXPECT_TRUE(indexText.contains(">" + c.caption + "</a>")) << indexText.toStdString();
    }
}

TEST_F(SiteGeneratorTest, EnsureSiteFileCopiesThroughTheSettingsFolder)
{
    // settingsDir and exeDir are globals shared with other tests. They are restored at the end, so
    // the checks between use EXPECT: a failing ASSERT would return early and leave them pointing
    // at deleted folders.
    const QString oldSettings = settingsDir;
    const QString oldExe = exeDir;
    QTemporaryDir settings, program, empty;
    settingsDir = settings.path() + "/";
    exeDir = program.path() + "/";
    // The image lies only in the program folder at first. The call below must leave one copy in
    // the settings folder and one in the target.
    QFile::copy(resource(SiteFile::dot), exeDir + SiteFile::dot);
    const QString target = empty.path() + "/";

    EXPECT_TRUE(ensureSiteFile(target, SiteFile::dot, false));
    EXPECT_TRUE(QFileInfo::exists(settingsDir + SiteFile::dot));
    EXPECT_TRUE(QFileInfo::exists(target + SiteFile::dot));
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // The last argument selects the message: with true, a second line says that the action will be
    // aborted. Both calls return false, and the messages are compared exactly, in order and
    // spelling.
    EXPECT_FALSE(ensureSiteFile(target, "nothing.gif", false));
    EXPECT_FALSE(ensureSiteFile(target, "nothing.txt", true));
    EXPECT_EQ(DialogService::messages(),
              QStringList({"Cann't find file: nothing.gif", "Cann't find file: nothing.txt\nAction will be aborted"}));
    settingsDir = oldSettings;
    exeDir = oldExe;
}

} // namespace
