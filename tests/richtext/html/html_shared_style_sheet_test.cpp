// The style sheet "rvf.css" that every page of a folder links: a save of one
// page rewrites it, and must never change how another page of the folder
// looks in a browser.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_test_documents.h"

using namespace zorvo;

namespace {

using Declarations = QMap<QString, QString>; // property -> value

struct CssRule {
    QStringList selectors; // lower case, blanks trimmed
    Declarations declarations;
};

// The rules of a style sheet, in order: enough of CSS for what the editor
// writes and what a browser makes of it (comments skipped, at-rules and
// rules without a block ignored).
std::vector<CssRule> parseCss(const QString &css)
{
    QString text = css;
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    std::vector<CssRule> rules;
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
    for (auto it = rule.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        CssRule r;
        for (const QString &s : m.captured(1).split(QLatin1Char(',')))
            r.selectors << s.simplified().toLower();
        for (const QString &d : m.captured(2).split(QLatin1Char(';'))) {
            const qsizetype colon = d.indexOf(QLatin1Char(':'));
            if (colon > 0)
                r.declarations[d.left(colon).trimmed().toLower()] = d.mid(colon + 1).simplified();
        }
        rules.push_back(r);
    }
    return rules;
}

// What a browser takes for each element and editor class a page's body
// uses ("span.rvts13", "p.rvps5"): the declarations of the rules that name
// it, from "rvf.css" (linked first) and then the page's own style elements,
// a later one winning. Selectors name the class with its element or alone.
QMap<QString, Declarations> effectiveLook(const QString &pagePath)
{
    const QString page = QString::fromUtf8(testsupport::readAll(pagePath));
    const QString css = QString::fromUtf8(
        testsupport::readAll(QFileInfo(pagePath).absolutePath() + QStringLiteral("/rvf.css")));
    const qsizetype bodyAt = page.indexOf(QLatin1String("<body"));
    EXPECT_GE(bodyAt, 0);
    std::vector<CssRule> rules = parseCss(css);
    static const QRegularExpression styleElement(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    for (auto it = styleElement.globalMatch(page.left(bodyAt)); it.hasNext();)
        for (const CssRule &r : parseCss(it.next().captured(1)))
            rules.push_back(r);

    QMap<QString, Declarations> look;
    static const QRegularExpression used(QStringLiteral("<(span|a|p) class=\"?(rv(?:ts|ps)\\d+)"));
    for (auto it = used.globalMatch(page.mid(bodyAt)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString element = m.captured(1);
        const QString cls = QLatin1Char('.') + m.captured(2);
        Declarations &d = look[element + cls];
        for (const CssRule &r : rules)
            if (r.selectors.contains(element + cls) || r.selectors.contains(cls))
                for (auto p = r.declarations.cbegin(); p != r.declarations.cend(); ++p)
                    d[p.key()] = p.value();
    }
    return look;
}

std::string describeLook(const QMap<QString, Declarations> &look)
{
    QString s;
    for (auto c = look.cbegin(); c != look.cend(); ++c) {
        s += c.key() + QStringLiteral(" {");
        for (auto p = c.value().cbegin(); p != c.value().cend(); ++p)
            s += QLatin1Char(' ') + p.key() + QStringLiteral(": ") + p.value() + QLatin1Char(';');
        s += QStringLiteral(" }\n");
    }
    return s.toStdString();
}

// Opens a page as the editor does, types a word at its end and saves it.
void editAndSave(const QString &path)
{
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
    ASSERT_TRUE(opened.ok && !opened.readOnly) << opened.error.toStdString();
    RichItemList items = doc.items();
    ASSERT_FALSE(items.empty());
    items.push_back(richtest::para(QStringLiteral("typed")));
    doc.setItems(items);
    const RichFileIo::SaveResult saved = RichFileIo::save(doc, path, path, 1, richtest::backupOf);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
}

class SharedStyleSheet : public ::testing::Test
{
protected:
    void SetUp() override { installHtmlPageFiles(); }
    void TearDown() override { RichFileIo::setHtmlHandlers({}, {}); }

    QString copyIn(const QString &fixture)
    {
        const QString path = dir.filePath(QFileInfo(fixture).fileName());
        EXPECT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_folder/") + fixture), path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

// Two pages of one folder edited and saved one after the other: the first
// keeps its bytes and, with the style sheet the second save left, its look.
TEST_F(SharedStyleSheet, ASaveOfOnePageNeverChangesHowAnotherLooks)
{
    struct Case {
        const char *first;
        const char *second;
    };
    for (const Case &c : {Case{"page_a.html", "page_b.html"}, Case{"page_b.html", "page_a.html"},
                          Case{"page_a.html", "page_c.html"}, Case{"page_c.html", "page_b.html"}}) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        QTemporaryDir folder;
        dir.swap(folder);
        const QString first = copyIn(QLatin1String(c.first));
        const QString second = copyIn(QLatin1String(c.second));
        editAndSave(first);
        const QByteArray bytes = testsupport::readAll(first);
        const QMap<QString, Declarations> look = effectiveLook(first);
        ASSERT_FALSE(look.isEmpty());

        editAndSave(second);
        EXPECT_EQ(testsupport::readAll(first), bytes);
        EXPECT_EQ(describeLook(effectiveLook(first)), describeLook(look));
        // The folder's style set is still named for the style-set box.
        EXPECT_EQ(HtmlPageFile::styleSetOfStyleSheet(QString::fromUtf8(testsupport::readAll(dir.filePath("rvf.css")))), 1);
    }
}

// A page made from an RTF file keeps the look of its own text and paragraph
// styles (highlighted words, indented paragraphs) when another page of the
// folder is saved, and reads its text styles back from its own head.
TEST_F(SharedStyleSheet, APageOfAnRtfFileKeepsItsOwnStyles)
{
    RichDocument rtf;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(rtf, sets, testsupport::fixture("rtf/kept/libreoffice_letter_tabs.rtf")).ok);
    const QString letter = dir.filePath(QStringLiteral("letter.html"));
    ASSERT_TRUE(RichFileIo::save(rtf, letter, letter, 1, richtest::backupOf).ok);
    const QMap<QString, Declarations> look = effectiveLook(letter);
    const std::string shown = describeLook(look);
    EXPECT_NE(shown.find("background-color: #ffff00"), std::string::npos) << shown;

    editAndSave(copyIn(QStringLiteral("page_c.html")));
    EXPECT_EQ(describeLook(effectiveLook(letter)), shown);

    // Read back from the page's head alone, its highlighted words keep
    // their background.
    RichDocument page;
    ASSERT_TRUE(RichFileIo::open(page, sets, letter).ok);
    for (const auto &[word, colour] : {std::pair{"marked", BgrColor(0x00FFFF)}, std::pair{"backed", BgrColor(0x00FF00)}}) {
        SCOPED_TRACE(word);
        int style = -1;
        forEachRichItem(page.items(), [&](const RichItem &item, int) {
            if (item.isText() && item.text == QLatin1String(word))
                style = item.style;
            return style < 0;
        });
        ASSERT_GE(style, PageTextStyles::From);
        EXPECT_EQ(page.styleSet().textStyle(style).backColor, colour);
    }
}

// A page and "rvf.css" as the editor wrote them before the page's own
// styles stayed out of the folder's sheet (real output of that version):
// the page still opens with its styles and the folder's style set, and a
// save of another page leaves it looking as it did when it was saved.
TEST_F(SharedStyleSheet, APageSavedByAnEarlierVersionKeepsItsLook)
{
    const QString page = copyIn(QStringLiteral("earlier_version/page_a.html"));
    ASSERT_TRUE(QFile::copy(testsupport::fixture("html_folder/earlier_version/rvf.css"), dir.filePath("rvf.css")));
    const QByteArray bytes = testsupport::readAll(page);
    const QMap<QString, Declarations> look = effectiveLook(page);

    RichDocument doc;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(doc, sets, page).ok);
    EXPECT_EQ(doc.htmlPage().styleSetNumber, 2);
    ASSERT_EQ(int(doc.styleSet().textStyles.size()), PageTextStyles::From + 2);
    EXPECT_EQ(doc.styleSet().textStyles[PageTextStyles::From].font.size, 36);
    EXPECT_TRUE(doc.styleSet().textStyles[PageTextStyles::From + 1].font.bold);
    EXPECT_FALSE(doc.styleSet().textStyles[PageTextStyles::From + 1].font.italic);

    editAndSave(copyIn(QStringLiteral("page_b.html")));
    EXPECT_EQ(testsupport::readAll(page), bytes);
    EXPECT_EQ(describeLook(effectiveLook(page)), describeLook(look));
}
