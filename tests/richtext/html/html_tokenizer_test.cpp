#include <gtest/gtest.h>

#include "richtext/html/html_page_text.h"
#include "richtext/html/html_tokenizer.h"

using namespace zorvo;

namespace {

// The tokens of a text as one line each: "T:text", "<name a=v b>" or "C:comment".
QString tokens(const QString &html, bool collapse = true)
{
    HtmlTokenizer t(html);
    t.collapseBlanks = collapse;
    t.afterBlank = true;
    QStringList out;
    int guard = 0;
    while (!t.atEnd() && ++guard < 1000) {
        t.next();
        if (t.kind == HtmlTokenizer::Text) {
            out << QStringLiteral("T:") + t.text;
        } else if (t.kind == HtmlTokenizer::Comment) {
            out << QStringLiteral("C:") + t.text;
        } else {
            QString tag = QStringLiteral("<") + t.text;
            for (const HtmlAttribute &a : t.attributes)
                tag += QLatin1Char(' ') + a.name + (a.hasValue ? QLatin1Char('=') + a.value : QString());
            out << tag + QLatin1Char('>');
        }
    }
    return out.join(QLatin1Char('|'));
}

TEST(HtmlTokenizer, TokensOfTheEdgeCases)
{
    struct Case {
        const char *html;
        const char *expected;
    } cases[] = {
        {"a &amp; b", "T:a & b"},
        {"&AMP;&AMp;", "T:&&AMp;"},                       // names are case-sensitive; others stay as written
        {"x &amp y &ampy &#65 z<b>", "T:x & y &y A z|<b>"}, // without ";" only a known name counts, as browsers read it
        {"x &amp<b>", "T:x &|<b>"},
        {"a & b;c &;", "T:a & b;c &;"},
        {"&#8364;&#x20AC;&#X20ac;", "T:\u20AC\u20AC\u20AC"}, // euro, decimal and hexadecimal
        {"&#0;|&#70000;|&#1114112;|&#xD800;|&#12a;|&#;", "T:?|\U00011170|?|?|?|?"},
        {"&#150;&#x80;&#129;", "T:\u2013\u20AC\u0081"},          // the Windows code page's characters
        {"a&nbsp;b&nbsp;&nbsp;c&#160;d", "T:a\u00A0b\u00A0\u00A0c\u00A0d"}, // non-breaking blanks between words
        {"&nbsp;&nbsp;x &nbsp;y&#160;", "T:  x  y\u00A0"}, // at a line's start or after a blank: plain ones
        {"x<b>&nbsp;y", "T:x|<b>|T:\u00A0y"},                 // after a word before the tag
        {"&mdash;&rsquo;&hellip;&euro;&eacute;", "T:\u2014\u2019\u2026\u20AC\u00E9"},
        {"<b>bold </b>   <i>x</i>", "<b>|T:bold |</b>|T:|<i>|T:x|</i>"}, // blank run after a blank vanishes
        {"<br/>", "<br>"},
        {"<br />", "<br />"},                             // a blank before "/" gives an attribute "/"
        {"<p class='a b'>", "<p class=a b>"},             // single quotes delimit a value too
        {"<a href=\"x y\" name=z>", "<a href=x y name=z>"},
        {"<img alt=\"&amp;\" ismap>", "<img alt=&amp; ismap>"}, // values are not decoded
        {"<td  width = 5>", "<td width=5>"},
        {"</P>", "</P>"},
        {"<!-- c --><p>", "C:<!-- c -->|<p>"},
        {"a<", "T:a<"},                                   // a "<" that starts no tag is text
        {"zpipe < in > out<b>", "T:zpipe < in > out|<b>"},
        {"1 <2 a<=b x<<3 y<-z</b>", "T:1 <2 a<=b x<<3 y<-z|</b>"},
        {"<!DOCTYPE html><?xml?><B>", "<!DOCTYPE html>|<?xml?>|<B>"},
        {"<a href=\"open", "<a href=open>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tokens(QString::fromUtf8(c.html)), QString::fromUtf8(c.expected)) << c.html;
    HtmlTokenizer quoted(QStringLiteral("<p class='a b'>"));
    quoted.next();
    ASSERT_EQ(quoted.attributes.size(), 1u);
    EXPECT_EQ(quoted.attribute(QStringLiteral("CLASS")), QStringLiteral("a b"));
    // NUL ends the text.
    EXPECT_EQ(tokens(QStringLiteral("x") + QChar(0) + QStringLiteral("<b>y")), QStringLiteral("T:x"));
}

TEST(HtmlTokenizer, UnterminatedCommentGivesBackTheLastTwoCharacters)
{
    HtmlTokenizer t(QStringLiteral("<p><!-- never closed"));
    t.next();
    EXPECT_EQ(t.text, QStringLiteral("p"));
    t.next();
    EXPECT_EQ(t.kind, HtmlTokenizer::Comment);
    EXPECT_EQ(t.text, QStringLiteral("p")); // keeps the previous token's text
    t.next();
    EXPECT_EQ(t.kind, HtmlTokenizer::Text);
    EXPECT_EQ(t.text, QStringLiteral("ed"));
    EXPECT_TRUE(t.atEnd());
}

TEST(HtmlTokenizer, TextRunsSplitAtLineFeedsAndCountLines)
{
    HtmlTokenizer t(QStringLiteral("one\ntwo\n\nthree"));
    QStringList runs;
    while (!t.atEnd()) {
        t.next();
        runs << t.text;
    }
    EXPECT_EQ(runs, QStringList({"one ", "two ", "", "three"}));
    EXPECT_EQ(t.line, 4);

    // Preformatted: white space kept, CR LF read as CR.
    EXPECT_EQ(tokens(QStringLiteral("a  b\r\nc"), false), QStringLiteral("T:a  b\r|T:c"));
}

TEST(HtmlTokenizer, ValueConverters)
{
    EXPECT_EQ(listTypeFromAttr(QStringLiteral("Circle"), 0), HtmlMarker::Circle);
    EXPECT_EQ(listTypeFromAttr(QStringLiteral("A"), 0), HtmlMarker::UpperAlpha);
    EXPECT_EQ(listTypeFromAttr(QStringLiteral("i"), 0), HtmlMarker::LowerRoman);
    EXPECT_EQ(listTypeFromAttr(QStringLiteral("x"), 7), 7);

    EXPECT_EQ(alignFromAttr({{"ALIGN", "Center", true}}, 0), HtmlAlign::Center);
    EXPECT_EQ(alignFromAttr({{"align", "justify", true}}, 1), 1);
    EXPECT_EQ(alignFromAttr({}, 2), 2);

    EXPECT_EQ(pointsFromHtmlSize(0), 8);
    EXPECT_EQ(pointsFromHtmlSize(5), 18);
    EXPECT_EQ(pointsFromHtmlSize(9), 36);
    EXPECT_EQ(htmlSizeFromPoints(12), 3);
    EXPECT_EQ(htmlSizeFromPoints(13), 4);
    EXPECT_EQ(htmlSizeFromPoints(30), 7);
}

TEST(HtmlPageText, DeclaredCharsetWinsElseUtf8ElseWindows1252)
{
    struct Case {
        QByteArray bytes;
        const char *encoding;
        QString text;
    } cases[] = {
        {"<meta charset=\"iso-8859-1\"><p>\xC3\xA9", "windows-1252", QStringLiteral("\u00C3\u00A9")},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><p>\xE9", "utf-8",
         QString::fromUtf8("\xEF\xBF\xBD")},
        {"<p>\xC3\xA9", "utf-8", QStringLiteral("\u00E9")},
        {"<p>\xE9\x80", "windows-1252", QStringLiteral("\u00E9\u20AC")},
        {"<body><p>charset=koi8-r<meta charset=koi8-r>\xE9", "windows-1252", QStringLiteral("\u00E9")},
    };
    for (const Case &c : cases) {
        QString used;
        const QString text = decodeHtmlPage(c.bytes, &used);
        EXPECT_EQ(used, QLatin1String(c.encoding)) << c.bytes.constData();
        EXPECT_TRUE(text.endsWith(c.text)) << c.bytes.constData();
    }
    QString used;
    const QString koi = decodeHtmlPage("<meta charset=\"KOI8-R\"><p>\xC1", &used);
    if (used == QLatin1String("koi8-r")) // where the platform's converter knows it
        EXPECT_TRUE(koi.endsWith(QStringLiteral("\u0430")));
}

} // namespace
