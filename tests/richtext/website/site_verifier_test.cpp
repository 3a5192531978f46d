// The site verifier on a small site with capitals, ".htm" pages and links,
// an absolute "file:///" link, an empty file, a name collision and two broken
// links: "Report Only" changes nothing, the options rename and rewrite, and
// the broken links found are linkchecker's.
#include "richtext/website/html_link_scanner.h"
#include "richtext/website/site_verifier.h"
#include "tests/common/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// Relative path -> SHA-1 of every file below `root`.
QMap<QString, QByteArray> hashes(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        result.insert(path.mid(root.size()),
                      QCryptographicHash::hash(testsupport::readAll(path), QCryptographicHash::Sha1));
    }
    return result;
}

// linkchecker's broken local links (the link text before any "#"), or
// nullopt when linkchecker is missing.
std::optional<QSet<QString>> linkcheckerBroken(const QString &page)
{
    QProcess p;
    p.start("linkchecker", {"--no-status", "--no-warnings", "-o", "csv", page});
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return std::nullopt;
    QSet<QString> broken;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(';');
        // urlname;parentname;base;result;warningstring;infostring;valid;url;...
        if (f.size() > 7 && f.at(6) == "False" && f.at(7).startsWith("file:"))
            broken.insert(QString::fromUtf8(f.at(0)).section('#', 0, 0));
    }
    return broken;
}

QSet<QString> notLines(const QStringList &broken)
{
    QSet<QString> result;
    for (const QString &line : broken)
        if (line.startsWith("NOT: "))
            result.insert(line.mid(5));
    return result;
}

class SiteVerifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // linkchecker run by root reads as "nobody": the site must be readable to all.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        site = dir.path() + "/site/";
        copyTree(testsupport::fixture("website/verify"), site);
        QFile::remove(site + "empty.html");
        testsupport::writeAll(site + "empty.html", {});
        QByteArray index = testsupport::readAll(site + "index.html");
        index.replace("@SITE@", site.mid(1).toUtf8());
        testsupport::writeAll(site + "index.html", index);
    }

    void verify(VerifyOptions options)
    {
        SiteVerifier verifier(options);
        verifier.report = [this](const QString &l) { report << l; };
        verifier.broken = [this](const QString &l) { broken << l; };
        ASSERT_TRUE(verifier.verifyFolder(site)) << verifier.errorString().toStdString();
    }

    static VerifyOptions allOptions(bool reportOnly)
    {
        VerifyOptions o;
        o.scope = 2;
        o.lowercase = o.htmToHtml = o.absoluteToRelative = o.reportBrokenLocal = o.deleteEmptyFiles = true;
        o.reportOnly = reportOnly;
        return o;
    }

    QTemporaryDir dir;
    QString site;
    QStringList report;
    QStringList broken;
};

TEST_F(SiteVerifierTest, ReportOnlyChangesNothingAndReportsEverything)
{
    const auto before = hashes(site);
    verify(allOptions(true));
    EXPECT_EQ(hashes(site), before);

    const QString abs = site.mid(1);
    for (const QString &line : QStringList{
             "== renaming DIR == " + site + "Docs",
             QString("Renaming file : About.html ----  NOT renamed: about.html exists  ----"),
             "Zero Size : " + site + "empty.html",
             "== " + site + "index.html",
             QString("HTM link: Docs/Guide.htm#Start"),
             QString("HTM link: file:///") + abs + "Docs/Chapter2.HTM",
             QString("UpperCase-href: About.html"),
             QString("UpperCase-href: Docs/Guide.html#Start"),
             QString("UpperCase-src: pics/Nothing.gif"),
             QString("UpperCase-name: Top"),
             "ABS link: " + site + "Docs/Chapter2.html",
             "== " + site + "Docs/guide.html",
             QString("Renaming file : Guide.htm"),
             QString("HTM link: Chapter2.HTM#Top"),
             QString("Renaming file : Chapter2.HTM"),
         })
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\nin:\n" << report.join('\n').toStdString();
    EXPECT_FALSE(report.join('\n').contains("MODIFIED"));
    EXPECT_FALSE(report.join('\n').contains("deleted"));
    // The prose is never taken for a link, external addresses never touched.
    EXPECT_FALSE(report.join('\n').contains("Page.HTM"));

    // What is reported broken is what stands on disk.
    EXPECT_EQ(notLines(broken), QSet<QString>({"missing.html", "pics/Nothing.gif"}));
    EXPECT_TRUE(broken.contains("== " + site + "index.html"));
    EXPECT_TRUE(broken.contains("ABS: file:///" + abs + "Docs/Chapter2.HTM"));
    const auto checker = linkcheckerBroken(site + "index.html");
    if (!checker)
        GTEST_SKIP() << "linkchecker is not installed (scripts/install-deps.sh)";
    EXPECT_EQ(notLines(broken), *checker);
}

TEST_F(SiteVerifierTest, OptionsRenameRewriteAndDelete)
{
    verify(allOptions(false));

    // Renamed to lower case and ".html"; the collision is skipped.
    for (const char *exists : {"docs/guide.html", "docs/chapter2.html", "About.html", "about.html", "index.html"})
        EXPECT_TRUE(QFileInfo::exists(site + exists)) << exists;
    for (const char *gone : {"Docs", "docs/Guide.htm", "docs/Chapter2.HTM", "empty.html"})
        EXPECT_FALSE(QFileInfo::exists(site + gone)) << gone;
    EXPECT_EQ(testsupport::readAll(site + "About.html").contains("capitals"), true);
    EXPECT_EQ(testsupport::readAll(site + "about.html").contains("lower case"), true);
    EXPECT_TRUE(report.contains("Renaming file : About.html ----  NOT renamed: about.html exists  ----"));
    EXPECT_TRUE(report.contains("Zero Size : " + site + "empty.html ... deleted"));
    EXPECT_TRUE(report.contains("MODIFIED: " + site + "index.html"));

    const QString index = QString::fromUtf8(testsupport::readAll(site + "index.html"));
    for (const char *text : {"<p>Name: the HREF and SRC words of this text are prose and stay as they are.</p>",
                             "<a href=\"about.html\">", "<a href=\"docs/guide.html#start\">",
                             "<a href=\"docs/chapter2.html\">", "<img src=\"pics/logo.gif\"",
                             "<img src=\"pics/nothing.gif\"", "<a href=\"http://Example.com/Page.HTM\">",
                             "<a name=\"top\">"})
        EXPECT_TRUE(index.contains(QLatin1String(text))) << text << "\n" << index.toStdString();
    const QString guide = QString::fromUtf8(testsupport::readAll(site + "docs/guide.html"));
    EXPECT_TRUE(guide.contains("<a href=\"chapter2.html#top\">")) << guide.toStdString();

    // The rewritten site's broken links are still the two, as linkchecker sees them.
    EXPECT_EQ(notLines(broken), QSet<QString>({"missing.html", "pics/nothing.gif"}));
    const auto checker = linkcheckerBroken(site + "index.html");
    if (!checker)
        GTEST_SKIP() << "linkchecker is not installed (scripts/install-deps.sh)";
    EXPECT_EQ(notLines(broken), *checker);

    // A second run finds nothing more to change.
    report.clear();
    verify(allOptions(false));
    EXPECT_FALSE(report.join('\n').contains("MODIFIED")) << report.join('\n').toStdString();
}

TEST_F(SiteVerifierTest, ScopeAndFolderLinks)
{
    // Without subfolders only the top folder's files are looked at.
    VerifyOptions o = allOptions(true);
    o.scope = 1;
    verify(o);
    EXPECT_FALSE(report.contains("Renaming file : Guide.htm"));
    EXPECT_TRUE(report.contains("Renaming file : About.html ----  NOT renamed: about.html exists  ----"));
    // A link to a folder above never makes the walk go round.
    report.clear();
    ASSERT_TRUE(QFile::link(site, site + "Docs/loop"));
    o.scope = 2;
    verify(o);
    EXPECT_FALSE(report.join('\n').contains("loop/"));
}

TEST(SiteVerifierPages, ARewriteChangesOnlyTheLinksAndNeverABrokenPage)
{
    // Pages in Windows-1252 and UTF-16, CRLF, no final line end: lowering a
    // link changes those bytes only. A page whose UTF-16 is cut inside a
    // character cannot be written back the same: it is not written, and
    // the run stops on it with the reason.
    const struct {
        const char *fixture;
        bool written;
    } cases[] = {
        {"page_cp1252.html", true},
        {"page_utf16le.html", true},
        {"page_utf16le_cut.html", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        QTemporaryDir dir;
        const QString page = dir.filePath("page.html");
        const QByteArray original =
            testsupport::readAll(testsupport::fixture(QStringLiteral("text/encodings/") + c.fixture));
        ASSERT_FALSE(original.isEmpty());
        ASSERT_TRUE(testsupport::writeAll(page, original));
        VerifyOptions options;
        options.scope = 1;
        options.lowercase = true;
        options.reportOnly = false;
        SiteVerifier verifier(options);
        QStringList report;
        verifier.report = [&report](const QString &l) { report << l; };
        EXPECT_EQ(verifier.verifyFolder(dir.path() + "/"), c.written) << verifier.errorString().toStdString();
        if (!c.written) {
            EXPECT_EQ(testsupport::readAll(page), original);
            EXPECT_TRUE(verifier.errorString().contains(page)) << verifier.errorString().toStdString();
            continue;
        }
        EXPECT_TRUE(report.contains("MODIFIED: " + page)) << report.join('\n').toStdString();
        QByteArray expected = original;
        const bool utf16 = original.startsWith("\xFF\xFE");
        auto units = [utf16](const char *ascii) {
            QByteArray b;
            for (const char *p = ascii; *p; ++p) {
                b += *p;
                if (utf16)
                    b += '\0';
            }
            return b;
        };
        expected.replace(units("HREF=\"Menu.html\""), units("href=\"menu.html\""));
        EXPECT_NE(expected, original);
        EXPECT_EQ(testsupport::readAll(page), expected);
    }
}

TEST(HtmlLinkScannerTest, FindsAttributesOfTagsOnly)
{
    const QString page = "<!-- <a href=\"c.html\"> --><p>a href=\"prose.html\"</p>"
                         "<A HREF='one.html' target=_blank><img src=two.gif alt=\"x > y\">"
                         "<script>var s = '<a href=\"js.html\">';</script><a name=\"n\"/>";
    QStringList found;
    for (const ScannedAttribute &a : HtmlLinkScanner::attributes(page))
        found << a.tag + ":" + a.name + "=" + a.value(page);
    EXPECT_EQ(found, QStringList({"a:href=one.html", "a:target=_blank", "img:src=two.gif", "img:alt=x > y", "a:name=n"}));
}

TEST(HtmlLinkScannerTest, RewritersKeepQuotesAndProse)
{
    struct Case {
        const char *page;
        const char *htm;   // after the htm-to-html rewrite
        const char *lower; // after the lower-case rewrite of the original
    };
    const Case cases[] = {
        {"<a HREF=\"A.htm\">Name</a>", "<a href=\"A.html\">Name</a>", "<a href=\"a.htm\">Name</a>"},
        {"<a href='X.HTM#Top'>HREF</a>", "<a href='X.html#Top'>HREF</a>", "<a href='x.htm#top'>HREF</a>"},
        {"<a href=Y.htm>t</a>", "<a href=Y.html>t</a>", "<a href=y.htm>t</a>"},
        {"<a href=\"http://E.com/A.htm\">", "<a href=\"http://E.com/A.htm\">", "<a href=\"http://E.com/A.htm\">"},
        {"<p>Target NAME SRC</p>", "<p>Target NAME SRC</p>", "<p>Target NAME SRC</p>"},
    };
    for (const Case &c : cases) {
        SiteVerifier v({});
        QString htm = QString::fromUtf8(c.page);
        v.rewriteHtmToHtml(htm);
        EXPECT_EQ(htm, QString::fromUtf8(c.htm)) << c.page;
        QString lower = QString::fromUtf8(c.page);
        v.rewriteLowerCase(lower);
        EXPECT_EQ(lower, QString::fromUtf8(c.lower)) << c.page;
    }
}

TEST(HtmlLinkScannerTest, AbsoluteLinksAreReportedByThePathTheyName)
{
    struct Case {
        const char *page;
        const char *line;    // the report line
        const char *written; // the page afterwards
    };
    const Case cases[] = {
        {"<a href=\"file:///site/docs/a.html#Top\">", "ABS link: /site/docs/a.html#Top", "<a href=\"docs/a.html#Top\">"},
        {"<img src='FILE:///tmp/p.gif'>", "ABS link: /tmp/p.gif", "<img src='../tmp/p.gif'>"},
        {"<a href=\"file:///c:/web/a.html\">", "ABS link: c:/web/a.html", "<a href=\"file:///c:/web/a.html\">"},
    };
    for (const Case &c : cases) {
        SiteVerifier v({});
        QStringList lines;
        v.report = [&lines](const QString &l) { lines << l; };
        v.setCurrentFile("/site/index.html");
        QString page = QString::fromUtf8(c.page);
        v.rewriteAbsoluteToRelative(page, "/site/");
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << c.page << "\n" << lines.join('\n').toStdString();
        EXPECT_EQ(page, QString::fromUtf8(c.written)) << c.page;
    }
}

} // namespace
