// A page opened and saved without an edit keeps what a reader of the page
// sees: its words in order, its links, its anchors and its pictures, as
// Python's HTML parser reads the page before and after the save.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// For each page given, one line of JSON: the words (text outside head,
// script and style, with the blocks a browser shows apart kept apart), the
// href of every link (a link that goes on right where one to the same
// target ended, as a link split at a change of style is written, counts
// once), the anchors (the name of an "a", then any element's id) and the
// src of every picture, each in page order.
const char *pageContentScript = R"(
import sys, html.parser, json
BLOCKS = set('''p div br hr h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption thead tbody tfoot tr td th
pre blockquote center address article aside details dialog fieldset figcaption figure footer form header
hgroup legend main nav search section summary body html'''.split())
HIDDEN = {'head', 'title', 'script', 'style', 'noembed'}
UNSEEN = HIDDEN | {'meta', 'link', 'base'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.text, self.links, self.anchors, self.pictures = [], [], [], []
        self.shown = 0
        self.link_end = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in HIDDEN:
            self.hidden += 1
        if tag in BLOCKS:
            self.text.append(' ')
        if tag == 'a' and a.get('href'):
            if self.link_end != (a['href'], self.shown):
                self.links.append(a['href'])
            self.link_end = None
        if tag not in UNSEEN:
            names = [a['name']] if tag == 'a' and a.get('name') else []
            if a.get('id') and a['id'] not in names:
                names.append(a['id'])
            self.anchors += names
        if tag == 'img' and a.get('src'):
            self.pictures.append(a['src'])
    def handle_endtag(self, tag):
        if tag == 'a' and self.links:
            self.link_end = (self.links[-1], self.shown)
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if tag in BLOCKS:
            self.text.append(' ')
    def handle_data(self, data):
        if not self.hidden:
            self.text.append(data)
            self.shown += len(''.join(data.split()))
for name in sys.argv[1:]:
    raw = open(name, 'rb').read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        text = raw.decode('cp1252', errors='replace')
    page = Page()
    page.feed(text)
    page.close()
    print(json.dumps({'words': ''.join(page.text).split(), 'links': page.links,
                      'anchors': page.anchors, 'pictures': page.pictures}))
)";

struct PageContent {
    QStringList words;
    QStringList links;
    QStringList anchors;
    QStringList pictures;
};

std::vector<PageContent> pageContents(const QStringList &pages)
{
    std::vector<PageContent> out;
    for (const QJsonObject &o : pagefacts::runOverPages(pageContentScript, pages)) {
        out.push_back({pagefacts::strings(o[QStringLiteral("words")]), pagefacts::strings(o[QStringLiteral("links")]),
                       pagefacts::strings(o[QStringLiteral("anchors")]), pagefacts::strings(o[QStringLiteral("pictures")])});
    }
    return out;
}

// Where two lists first differ, with a few entries around it.
std::string firstDifference(const QStringList &before, const QStringList &after)
{
    qsizetype at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at])
        ++at;
    if (at == before.size() && at == after.size())
        return {};
    const qsizetype from = std::max<qsizetype>(at - 4, 0);
    return QStringLiteral("at %1 of %2/%3\n before: %4\n after:  %5")
        .arg(at)
        .arg(before.size())
        .arg(after.size())
        .arg(before.mid(from, 10).join(QLatin1Char(' ')), after.mid(from, 10).join(QLatin1Char(' ')))
        .toStdString();
}

// The folder of a page, copied: saving writes beside the page, and the
// pictures it shows are read from there.
QString copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
    return to;
}

TEST(HtmlUneditedSave, KeepsWordsLinksAnchorsAndPictures)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // Small pages of each shape that lost something, and real pages that
    // Debian packages of scripts/install-deps.sh ship with those shapes.
    const QString fixtures = testsupport::fixture(QStringLiteral("html_pages"));
    const QStringList pages = {
        fixtures + QStringLiteral("/links_in_spans.html"),
        fixtures + QStringLiteral("/anchors_by_id.html"),
        fixtures + QStringLiteral("/block_elements.html"),
        fixtures + QStringLiteral("/stray_less_than.html"),
        QStringLiteral("/usr/share/doc/python3/python-policy.html"),       // spans in links, ids, sections
        QStringLiteral("/usr/share/doc/zlib1g-dev/examples/zlib_how.html"), // "<" in text
        QStringLiteral("/usr/share/doc/bc/bc.html"),                       // definition lists, ids
        QStringLiteral("/usr/share/doc/ninja-build/manual.html"),          // definition lists
    };
    QStringList originals;
    QStringList saved;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (const QString &source : pages) {
        if (!QFileInfo::exists(source))
            continue; // a package not installed yet
        SCOPED_TRACE(source.toStdString());
        folders.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = folders.back()->path();
        const QString original = copyFolder(QFileInfo(source).absolutePath(), folder + QStringLiteral("/original"));
        const QString copy = copyFolder(QFileInfo(source).absolutePath(), folder + QStringLiteral("/saved"));
        const QString page = copy + QLatin1Char('/') + QFileInfo(source).fileName();
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        originals << original + QLatin1Char('/') + QFileInfo(source).fileName();
        saved << page;
    }
    const std::vector<PageContent> before = pageContents(originals);
    const std::vector<PageContent> after = pageContents(saved);
    ASSERT_EQ(before.size(), size_t(originals.size()));
    ASSERT_EQ(after.size(), size_t(saved.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(originals[int(i)].toStdString());
        EXPECT_FALSE(before[i].words.isEmpty());
        EXPECT_EQ(firstDifference(before[i].words, after[i].words), std::string()) << "words";
        EXPECT_EQ(firstDifference(before[i].links, after[i].links), std::string()) << "links";
        EXPECT_EQ(firstDifference(before[i].anchors, after[i].anchors), std::string()) << "anchors";
        EXPECT_EQ(firstDifference(before[i].pictures, after[i].pictures), std::string()) << "pictures";
    }
}

} // namespace
