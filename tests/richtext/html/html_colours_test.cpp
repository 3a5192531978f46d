// Colours of pages read as a browser reads them: CSS values in style sheets
// and style attributes, HTML's legacy colour values in the old attributes;
// and a page saved unedited shows the same colours in a browser.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/html/html_colors.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_colours {

// $00BBGGRR of a colour written as 0xRRGGBB.
constexpr BgrColor rgb(quint32 c)
{
    return BgrColor(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

BgrColor pageColourOf(const QString &html)
{
    return HtmlImporter().read(html, StyleSet()).styles.backgroundColor;
}

// The colour of the text "x" in `html`.
BgrColor textColourOf(const QString &html)
{
    const HtmlImporter::Result r = HtmlImporter().read(html, StyleSet());
    for (const RichItem &item : r.items)
        if (item.text == QLatin1String("x"))
            return r.styles.textStyles[size_t(item.style)].font.color;
    return clDefault;
}

TEST(HtmlColours, CssValuesAsABrowserReadsThem)
{
    // The page colour a body style gives; a value that is no colour leaves
    // the window's own (clWindow), as a browser drops the declaration.
    // Checked against Chromium 156 drawing each value over white.
    const struct {
        const char *value;
        BgrColor colour;
    } cases[] = {
        {"#fff", clWhite}, // txt2tags' page colour, once read as #000fff
        {"#FfF", clWhite},
        {"#f00", clRed},
        {"#ffff00", clYellow},
        {"#ff0000ff", clRed},
        {"#f00f", clRed},
        {"#ff000080", rgb(0xff7f7f)}, // half red over white
        {"#0000", clWindow},          // fully transparent: what is behind
        {"#ff", clWindow},            // 2, 5 and 7 digits are no colour
        {"#fffff", clWindow},
        {"#fffffff", clWindow},
        {"rgb(255, 255, 255)", clWhite},
        {"rgb(255,0,0)", clRed},
        {"RGB( 0 , 128 , 0 )", clGreen},
        {"rgb(100%, 50%, 0%)", rgb(0xff8000)},
        {"rgb(255 0 0)", clRed},
        {"rgb(255 0 0 / 50%)", rgb(0xff7f7f)},
        {"rgb(255 0 0 / 0.5)", rgb(0xff7f7f)},
        {"rgb(100% 0% 0% / 1)", clRed},
        {"rgb(none 255 none)", clLime},
        {"rgba(0, 0, 255, 1)", clBlue},
        {"rgba(0, 0, 255)", clBlue},
        {"rgba(0, 0, 0, 0)", clWindow},
        {"rgb(300, -5, 127.6)", rgb(0xff0080)}, // clamped, rounded
        {"rgb(1e2, 0, 0)", rgb(0x640000)},
        {"rgb(255, 0%, 0)", clWindow},  // numbers and percentages not mixed with commas
        {"rgb(255 0% 0)", clRed},       // but mixed without
        {"rgb(255, 0, 0 / 1)", clWindow}, // commas and "/" not together
        {"rgb(255 0, 0)", clWindow},
        {"rgb(255, 0, 0,)", clWindow},
        {"rgb(255 0)", clWindow},
        {"hsl(0, 100%, 50%)", clRed},
        {"hsl(120, 100%, 25%)", clGreen},
        {"hsl(240deg 100% 50%)", clBlue},
        {"hsl(0.5turn 100% 50%)", clAqua},
        {"hsl(200grad, 100%, 50%)", clAqua},
        {"hsl(3.14159rad 100% 50%)", clAqua},
        {"hsla(60, 100%, 50%, 1)", clYellow},
        {"hsl(-120 100 50)", clBlue}, // numbers for percentages without commas
        {"hsl(0, 0%, 100%)", clWhite},
        {"hsl(0, 100, 50)", clWindow}, // but not with them
        {"hsl(0%, 100%, 50%)", clWindow},
        {"hwb(0 0% 0%)", clRed},
        {"hwb(0 50% 50%)", rgb(0x808080)},
        {"white", clWhite},
        {"WHITE", clWhite},
        {"lightblue", rgb(0xadd8e6)},
        {"brown", rgb(0xa52a2a)},
        {"rebeccapurple", rgb(0x663399)},
        {"lightgoldenrodyellow", rgb(0xfafad2)},
        {"reddish", clWindow},
        {"transparent", clWindow},
        {"inherit", clWindow},
        {"initial", clWindow},
        {"currentColor", clWindowText}, // the body's text colour
        {"/* white */ #ff0000", clRed},
        // Colour spaces beyond sRGB are no colour here (a browser shows this
        // one; an unedited save keeps it as written).
        {"lab(50% 40 59)", clWindow},
        {"", clWindow},
    };
    for (const auto &c : cases) {
        const QString value = QLatin1String(c.value);
        EXPECT_EQ(pageColourOf(QStringLiteral("<body style=\"background-color: %1\">x").arg(value)), c.colour)
            << c.value;
        EXPECT_EQ(pageColourOf(QStringLiteral("<style>body{background-color:%1}</style>x").arg(value)), c.colour)
            << c.value;
    }
    // A long value is no colour.
    EXPECT_EQ(pageColourOf(QStringLiteral("<body style=\"background-color: rgb(255%1, 0, 0)\">")
                               .arg(QString(MaxColorText, QLatin1Char(' ')))),
              clWindow);
}

TEST(HtmlColours, LegacyAttributeValuesAsABrowserReadsThem)
{
    // HTML's rules for a legacy colour value, in a font colour (checked
    // against Chromium 156 drawing each value as a cell's "bgcolor").
    const struct {
        const char *value;
        BgrColor colour;
    } cases[] = {
        {"#f00", clRed},             // GNU source-highlight's style colour, once dark green
        {"#FF0000", clRed},
        {"ff0000", clRed},           // no "#" needed
        {"lightblue", rgb(0xadd8e6)}, // source-highlight's log colours, once black
        {"brown", rgb(0xa52a2a)},
        {"  Red ", clRed},
        {"rgb(0,128,0)", clNavy},           // legacy digits, not CSS: 00b0 0012 8000
        {"rgb(255, 255, 255)", rgb(0x005000)},
        {"reddish", rgb(0x0ed000)},
        {"#12345", rgb(0x123450)},
        {"#1234567", rgb(0x124570)},
        {"f", rgb(0x0f0000)},
        {"#ff00", clRed}, // four digits are no "#rgba" here
        {"#0123456789abcdef0123456789", rgb(0x12ab34)}, // in thirds of 9, each cut to its last 8, then its first 2
        {"chucknorris", rgb(0xc00000)},
        {"transparent", StyleSet().textStyles[0].font.color}, // no colour: the text keeps its own
        {"", StyleSet().textStyles[0].font.color},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textColourOf(QStringLiteral("<font color=\"%1\">x</font>").arg(QLatin1String(c.value))), c.colour)
            << c.value;
    // Characters beyond the Basic Multilingual Plane count as "00"; only the
    // first 128 characters count.
    EXPECT_EQ(textColourOf(QStringLiteral("<font color=\"#%1ff\">x</font>").arg(QString::fromUcs4(U"\U0001F600"))),
              clLime);
    EXPECT_EQ(textColourOf(QStringLiteral("<font color=\"%1ffffff\">x</font>").arg(QString(128, QLatin1Char('0')))),
              clBlack);

    // Cells, rows, tables and the page take the same values.
    const HtmlImporter::Result r = HtmlImporter().read(
        QStringLiteral("<body bgcolor=\"#ffc\"><table bgcolor=\"#ff0\"><tr><td>a<td bgcolor=\"#f0f\">b"
                       "<tr bgcolor=lightblue><td>c<td bgcolor=\"\">d</table>"),
        StyleSet());
    EXPECT_EQ(r.styles.backgroundColor, rgb(0xffffcc));
    ASSERT_FALSE(r.items.empty());
    ASSERT_TRUE(r.items[0].table);
    const RichTable &t = *r.items[0].table;
    EXPECT_EQ(t.color, clYellow);
    EXPECT_EQ(t.cellAt(0, 0)->color, clNone);
    EXPECT_EQ(t.cellAt(0, 1)->color, clFuchsia);
    EXPECT_EQ(t.cellAt(1, 0)->color, rgb(0xadd8e6));
    EXPECT_EQ(t.cellAt(1, 1)->color, rgb(0xadd8e6)); // an empty value gives none: the row's shows
}

TEST(HtmlColours, ThePageColourCascadesAsInABrowser)
{
    const struct {
        const char *html;
        BgrColor colour;
    } cases[] = {
        // A style sheet rules over "bgcolor", the body's style over both.
        {"<style>body{background:white}</style><body bgcolor=yellow>", clWhite},
        {"<style>body{background:white}</style><body bgcolor=yellow style=\"background:red\">", clRed},
        {"<style>body{background:white !important}</style><body style=\"background:red\">", clWhite},
        {"<style>body{background:white !important}</style><body style=\"background:red ! important\">", clRed},
        {"<body bgcolor=yellow style=\"background-color: transparent\">", clWindow},
        // A later valid declaration wins; an invalid one is dropped.
        {"<style>body{background-color:#ff0; background-color: nonsense}</style>", clYellow},
        {"<style>body{background-color:#ff0} html{background-color:#f00}</style>", clRed},
        // The shorthand's colour, in its last layer; none is transparent.
        {"<style>body{background:#fff url(a.png) no-repeat}</style>", clWhite},
        {"<style>body{background:url(a.png), rgb(0 0 255) center / cover}</style>", clBlue},
        {"<style>body{background-color:red; background:url(a.png)}</style>", clWindow},
        {"<style>body{background:var(--page)}</style>", clWindow},
        {"<body bgcolor=yellow style=\"background-color: currentColor\" text=lime>", clLime},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageColourOf(QLatin1String(c.html)), c.colour) << c.html;
}

const char *pageColoursScript()
{
    static const QByteArray path = QByteArray(ZORVO_SOURCE_DIR) + "/tests/scripts/page_colours.py";
    return path.constData();
}

// What tests/scripts/page_colours.py reads in each page: the page colour
// and the colour of each word and of what is behind it.
std::vector<QJsonObject> colourFacts(const QStringList &pages)
{
    QFile script(QString::fromUtf8(pageColoursScript()));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = script.readAll();
    return pagefacts::runOverPages(text.constData(), pages);
}

QStringList wordColours(const QJsonObject &facts)
{
    QStringList out;
    for (const QJsonValue &w : facts[QStringLiteral("words")].toArray()) {
        const QJsonArray a = w.toArray();
        out << a[0].toString() + QLatin1Char(' ') + a[1].toString() + QStringLiteral(" on ") + a[2].toString();
    }
    return out;
}

TEST(HtmlColours, AnUneditedSaveShowsTheSameColours)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // Pages cut from real output, each made here with Debian's package:
    //   txt2tags 3.4, "txt2tags -t html": "body{background-color:#fff}" in its
    //   style element, once read and saved as blue;
    //   GNU source-highlight 3.1.9, "-f html --doc" and "-f htmltable" with a
    //   style file of quoted colours ("#ffc", "#f00", "lightblue", "brown",
    //   "rgb(0,128,0)", "#ff0"), which it writes into bgcolor and font colour
    //   attributes.
    const struct {
        const char *name;
        const char *canvas;
        const char *body; // the body element as written, kept by the save
    } pages[] = {
        {"txt2tags_page.html", "#ffffff", "<body>"},
        {"source_highlight_page.html", "#ffffcc", "<body bgcolor=\"#ffc\">"},
        {"source_highlight_table.html", "#ffffff", "<body>"},
    };
    QTemporaryDir folder;
    QStringList originals;
    QStringList saved;
    for (const auto &p : pages) {
        SCOPED_TRACE(p.name);
        const QString original = testsupport::fixture(QStringLiteral("html_colours/") + QLatin1String(p.name));
        const QString copy = folder.filePath(QLatin1String(p.name));
        ASSERT_TRUE(QFile::copy(original, copy));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, copy, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, copy, 1, &error)) << error.toStdString();
        EXPECT_TRUE(QString::fromUtf8(testsupport::readAll(copy)).contains(QLatin1String(p.body)));
        originals << original;
        saved << copy;
    }
    const std::vector<QJsonObject> before = colourFacts(originals);
    const std::vector<QJsonObject> after = colourFacts(saved);
    ASSERT_EQ(before.size(), std::size(pages));
    ASSERT_EQ(after.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(pages[i].name);
        EXPECT_EQ(before[i][QStringLiteral("canvas")].toString(), QLatin1String(pages[i].canvas));
        EXPECT_EQ(after[i][QStringLiteral("canvas")].toString(), QLatin1String(pages[i].canvas));
        const QStringList words = wordColours(before[i]);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_EQ(pagefacts::firstDifference(words, wordColours(after[i])), std::string());
    }
}

} // namespace html_colours
