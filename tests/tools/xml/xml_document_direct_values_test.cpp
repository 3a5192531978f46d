// Long attribute values copied straight from the text give the document the
// XML reader gives when it reads every value itself: the same elements,
// attributes (names, values, references, blanks, namespace declarations)
// and, for a broken tag, the same error at the same place. A big file read
// in pieces gives what its bytes give.
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tools/xml/xml_document.h"

using namespace zorvo;

namespace {

// Everything a read gives, as text: the outcome, then each element and
// each attribute.
QStringList described(const XmlDocument &doc, bool ok, const QString &error)
{
    QStringList lines;
    lines << (ok ? QStringLiteral("ok") : QStringLiteral("error: ") + error);
    lines << QStringLiteral("at %1:%2").arg(doc.errorLine()).arg(doc.errorColumn());
    for (int i = 0; i < doc.elementCount(); ++i) {
        const XmlDocument::Element &e = doc.element(i);
        lines << QStringLiteral("element %1 <%2> text [%3] raw [%4] parent %5 first %6 next %7 children %8")
                     .arg(i)
                     .arg(e.name, e.text, e.rawText)
                     .arg(e.parent)
                     .arg(e.firstChild)
                     .arg(e.nextSibling)
                     .arg(e.childCount);
        // The attributes of all elements share one numbering, and each element owns a consecutive
        // stretch of it. A first attribute of 2 with a count of 3 covers 2, 3 and 4; a count of
        // zero lists nothing.
        for (int a = e.firstAttribute; a < e.firstAttribute + e.attributeCount; ++a)
            lines << QStringLiteral("  %1=[%2]").arg(doc.attribute(a).name, doc.attribute(a).value);
    }
    return lines;
}

QStringList read(const QString &text, qsizetype directValueLength)
{
    // A new document for each read keeps anything left from an earlier parse out of the
    // comparison. The length has to be set before parsing to have an effect; 0 turns direct
    // copying off, which gives the result the others are measured against.
    XmlDocument doc;
    doc.setDirectValueLength(directValueLength);
    QString error;
    const bool ok = doc.parseText(text, &error);
    return described(doc, ok, error);
}

// Plain characters of every kind a value may hold, `length` of them.
QString plainRun(qsizetype length)
{
    // The pattern must stay free of quotes, less-than signs, ampersands, tabs and line ends, since
    // those would end the value, break the tag or be changed by the reader. It has no surrogate
    // pairs either, so the cut below cannot split a character. Its equals signs matter to the code
    // that takes values back out of the described lines.
    const QString pattern = QStringLiteral("abcXYZ019 +/=>.;:_-\u00e9\u4e2d\uffe0");
    QString run;
    // Whole patterns are added until the run is long enough, then the excess is cut off. The
    // pattern has 22 characters, so a length of 40 takes two of them and drops 4; a length of 1
    // leaves just the first letter.
    while (run.size() < length)
        run += pattern;
    run.truncate(length);
    return run;
}

struct Case {
    const char *what;
    // "@" stands for a run of plain characters.
    QString xml;
    // The values of the first element's attributes when the read succeeds
    // ("@" again the run), to show the reader's own result is the one
    // compared; empty when only the comparison counts.
    QStringList values = {};
};

// Expected values are those after the reader's own processing: references are resolved, and a
// carriage return with its line feed becomes one space, not two. In the namespace case five
// attributes are written but three values expected, because the two xmlns declarations are not
// listed as attributes. Cases without values may succeed or fail; both reads only have to agree.
const Case cases[] = {
    {"both quotes", QStringLiteral("<r a=\"@\" b='@'/>"), {"@", "@"}},
    {"predefined entity", QStringLiteral("<r a=\"@&amp;@&lt;&quot;\"/>"), {"@&@<\""}},
    {"character references", QStringLiteral("<r a=\"@&#65;&#x42;&#x1F600;@\"/>"), {"@AB\U0001F600@"}},
    {"tab and line ends become spaces", QStringLiteral("<r a=\"@\t@\n@\r\n@\r@\"/>"), {"@ @ @ @ @"}},
    {"the other quote inside", QStringLiteral("<r a='@\"@' b=\"@'@\"/>"), {"@\"@", "@'@"}},
    {"greater-than inside", QStringLiteral("<r a=\"@>@\"/>"), {"@>@"}},
    {"blanks around the equals sign", QStringLiteral("<r a = \"@\" \n b\t=\t'@' ></r>"), {"@", "@"}},
    {"empty and short values beside long ones", QStringLiteral("<r a=\"\" b=\"x\" c=\"@\"/>"), {"", "x", "@"}},
    {"namespace declarations and prefixes",
     QStringLiteral("<p:r xmlns=\"@\" xmlns:p=\"@\" p:a=\"@\" xml:lang=\"@\" xml:space=\"preserve\"/>"),
     {"@", "@", "preserve"}},
    {"nested tags and text", QStringLiteral("<r a=\"@\">x<s b=\"@\"><t c=\"@\"/></s>tail &amp; more</r>"), {"@"}},
    {"many values in one tag", QStringLiteral("<r a=\"@\" b=\"@\" c=\"1\" d=\"@\" e=\"@\"/>"),
     {"@", "@", "1", "@", "@"}},
    {"a tag inside a comment", QStringLiteral("<r><!-- <a b=\"@\"> --><x y=\"@\"/></r>")},
    {"a tag inside CDATA", QStringLiteral("<r><![CDATA[<a b=\"@\">]]><x y=\"@\"/></r>")},
    {"a tag inside a processing instruction", QStringLiteral("<?pi <a b=\"@\">?><r c=\"@\"/>")},
    {"document type with defaults and entities",
     QStringLiteral("<!DOCTYPE r [<!ATTLIST r d CDATA \"dflt\"><!ENTITY e \"<a b='@'/>\">]><r c=\"@\">&e;</r>")},
    {"text that looks like a tag", QStringLiteral("<r>&lt;a b=\"@\"&gt; a=\"@\"</r>")},
    {"single-quoted value holding a tag-like text", QStringLiteral("<r a='x=\"@\" y=\"@\"' b=\"@\"/>")},
    {"names with dots, dashes and colons", QStringLiteral("<r a.b-c:d=\"@\" _e=\"@\"/>"), {"@", "@"}},
    {"an end tag with a blank", QStringLiteral("<r a=\"@\"></r >"), {"@"}},
    {"a lone surrogate", QString(QStringLiteral("<r a=\"@")) + QChar(0xd800) + QStringLiteral("@\"/>")},
    {"a surrogate pair", QStringLiteral("<r a=\"@\U0001F600@\"/>")},
    {"noncharacters", QString(QStringLiteral("<r a=\"@")) + QChar(0xfffe) + QStringLiteral("@\" b=\"@")
                          + QChar(0xffff) + QStringLiteral("@\" c=\"@\ufdd0@\"/>")},
    {"control character", QStringLiteral("<r a=\"@\x01@\"/>")},
    {"NUL", QString(QStringLiteral("<r a=\"@")) + QChar(0) + QStringLiteral("@\"/>")},
    {"other line ends", QStringLiteral("<r a=\"@\u0085@\u2028@\"/>")},
    // Broken tags: the same error at the same place.
    {"less-than inside", QStringLiteral("<r a=\"@<@\"/>")},
    {"unterminated value", QStringLiteral("<r a=\"@/>")},
    {"text ends inside the tag", QStringLiteral("<r a=\"@\"")},
    {"duplicate attribute", QStringLiteral("<r a=\"@\" a=\"@\"/>")},
    {"no blank between attributes", QStringLiteral("<r a=\"@\"b=\"@\"/>")},
    {"unquoted value after a long one", QStringLiteral("<r a=\"@\" b=x/>")},
    {"blank between slash and greater-than", QStringLiteral("<r a=\"@\" / >")},
    {"blank before the element name", QStringLiteral("< r a=\"@\"/>")},
    {"name starting with a digit", QStringLiteral("<r 1a=\"@\"/>")},
    {"question mark ends the tag", QStringLiteral("<r a=\"@\"?>")},
    {"second root element", QStringLiteral("<r a=\"@\"/><s b=\"@\"/>")},
    {"unclosed element", QStringLiteral("<r a=\"@\">")},
    {"mismatched end tag later on the line", QStringLiteral("<r a=\"@\"><s b=\"@\"></r></s>")},
    {"unclosed comment after the root", QStringLiteral("<r a=\"@\"/><!-- ")},
    {"undeclared entity in a value", QStringLiteral("<r a=\"@&nope;@\"/>")},
    {"error on a later line", QStringLiteral("<r a=\"@\">\n<s b=\"@\" c=\"@\"\n d=\"@\" &/></r>")},
    {"attribute without a value", QStringLiteral("<r a=\"@\" b/>")},
    {"equals sign without a value", QStringLiteral("<r a=\"@\" b=/>")},
};

TEST(XmlDocumentDirectValues, SameDocumentAndErrorsAsTheReaderAlone)
{
    // Each case with short runs copied straight (every value qualifies)
    // and with long runs at the ordinary length.
    const struct {
        // The last pair puts the runs seven characters over the default length, while short values
        // such as x or 1 in the same tag stay below it, so both routes are used within one tag.
        qsizetype runLength;
        qsizetype directValueLength;
    } ways[] = {{1, 1}, {40, 1}, {XmlDocument::DefaultDirectValueLength + 7, XmlDocument::DefaultDirectValueLength}};
    for (const Case &c : cases) {
        for (const auto &way : ways) {
            const QString run = plainRun(way.runLength);
            // The replacement works in place, so it is done on a copy and the table keeps its
            // placeholders for the next run length.
            const QString xml = QString(c.xml).replace(u'@', run);
            const QStringList alone = read(xml, 0);
            EXPECT_EQ(read(xml, way.directValueLength), alone) << c.what << ", run " << way.runLength;
            // Agreement alone would also hold if both reads were wrong in the same way, so cases
            // with listed values are checked against the table too.
            if (c.values.isEmpty())
                continue;
            ASSERT_EQ(alone.value(0), "ok") << c.what << ": " << alone.value(0).toStdString();
            QStringList values;
            for (const QString &v : c.values)
                values << QString(v).replace(u'@', run);
            QStringList expected;
            for (const QString &line : alone.mid(3)) {
                if (!line.startsWith(QLatin1String("  ")))
                    break;
                // Only the first equals sign separates name from value, so everything after it is
                // kept, and then the brackets are taken off. A line a=[x=1] gives [x=1], then [x=1
                // and finally x=1.
                expected << line.section(u'=', 1).chopped(1).mid(1);
            }
            EXPECT_EQ(expected, values) << c.what << ", run " << way.runLength;
        }
    }
}

// A value as long as the run that fills a file of megabytes.
TEST(XmlDocumentDirectValues, MegabyteValueBesideOrdinaryAttributes)
{
    const QString run = plainRun(3 * 1024 * 1024);
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<data><item name=\"first\" value=\"") + run
                        + QStringLiteral("\"/><item name=\"second\">text</item></data>\n");
    // No direct length is set here, so the document works with its default, which a run of
    // 3,145,728 characters is meant to exceed by far.
    XmlDocument doc;
    QString error;
    ASSERT_TRUE(doc.parseText(xml, &error)) << error.toStdString();
    ASSERT_EQ(doc.elementCount(), 3);
    const XmlDocument::Element &first = doc.element(doc.element(0).firstChild);
    ASSERT_EQ(first.attributeCount, 2);
    EXPECT_EQ(doc.attribute(first.firstAttribute).value, "first");
    EXPECT_EQ(doc.attribute(first.firstAttribute + 1).name, "value");
    // Comparing inside a plain truth check keeps a failure from printing two strings of megabytes.
    EXPECT_TRUE(doc.attribute(first.firstAttribute + 1).value == run);
    // The first item has no children, so the element numbered right after it is the second item.
    EXPECT_EQ(doc.element(doc.element(0).firstChild + 1).text, "text");
}

// Big files in every encoding, with characters of several bytes across the
// pieces they are read in, and broken bytes far into the file.
TEST(XmlDocumentDirectValues, BigFileReadInPiecesGivesWhatItsBytesGive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A body whose "é" and "€" fall on every byte of a piece's edge in turn.
    QString body;
    // Each step adds 0 to 6 letters and then a character of three bytes in UTF-8 (even steps) or
    // two (odd steps): first the euro sign alone, then x and é, then xx and the euro sign. As 7 is
    // odd, each letter count meets both characters, and the pattern repeats after 14 steps.
    for (int i = 0; body.size() < 3 * XmlDocument::PieceReadBytes; ++i)
        body += QString(i % 7, u'x') + (i % 2 ? u'\u00e9' : u'\u20ac');
    const QString xml = QStringLiteral("<r a=\"") + body + QStringLiteral("\"><t>") + body + QStringLiteral("</t></r>");
    // Latin-1 has no euro sign, so the encoder puts a substitute there. That does no harm, since
    // both reads get the same encoded bytes.
    const auto encoded = [](const QString &text, QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder(text));
    };
    const QByteArray utf8 = encoded(xml, QStringConverter::Utf8, false);
    QByteArray brokenLate = utf8;
    // The closing tags take the last 8 bytes, so this position lies in the text of the inner
    // element. The byte 0xff occurs nowhere in valid UTF-8, whichever part of a character it
    // replaces.
    brokenLate[brokenLate.size() - 40] = char(0xff);
    QByteArray cutLate = utf8;
    // These are the first two of the euro sign's three bytes. The text after them starts with a
    // complete euro sign, whose first byte cannot finish the cut one. The place is past the whole
    // attribute value, about halfway through the file.
    cutLate.insert(cutLate.indexOf("<t>") + 3, "\xe2\x82");
    const struct {
        const char *what;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", utf8},
        {"UTF-8 with its mark", encoded(xml, QStringConverter::Utf8, true)},
        {"UTF-16 with its mark", encoded(xml, QStringConverter::Utf16LE, true)},
        {"UTF-16 big-endian with its mark", encoded(xml, QStringConverter::Utf16BE, true)},
        {"declared Latin-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + encoded(xml, QStringConverter::Latin1, false)},
        {"declared Windows-1252", "<?xml version='1.0' encoding='windows-1252'?>" + utf8},
        {"declared unknown", "<?xml version='1.0' encoding='x-no-such'?>" + utf8},
        {"invalid byte far in", brokenLate},
        {"cut character far in", cutLate},
    };
    for (const auto &file : files) {
        const QString path = dir.filePath(QStringLiteral("big.xml"));
        QFile out(path);
        // The same path serves every round, so the old contents must be dropped or a shorter file
        // would keep the tail of a longer one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(file.bytes), file.bytes.size());
        // Closing writes out what is still buffered; without it the load below could see an
        // incomplete file.
        out.close();
        // A file smaller than one piece would not test reading in pieces at all, so the size is
        // made a condition.
        ASSERT_GE(file.bytes.size(), XmlDocument::PieceReadBytes) << file.what;
        XmlDocument loaded;
        QString loadError;
        const bool loadOk = loaded.load(path, &loadError);
        XmlDocument parsed;
        QString parseError;
        const bool parseOk = parsed.parse(file.bytes, &parseError);
        // Some of these files may be rejected, and that passes as long as both ways give the same
        // error text, position and elements. The outcome itself is not fixed here.
        EXPECT_EQ(described(loaded, loadOk, loadError), described(parsed, parseOk, parseError)) << file.what;
    }
}

} // namespace
