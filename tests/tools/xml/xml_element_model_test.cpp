// The XML reader and the element tree built from it: texts as stored and
// unescaped, attribute nodes, name numbers in the order they are met, errors
// with their place, and real files from Debian checked against xmllint.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>

#include "tests/common/test_support.h"
#include "tools/xml/xml_document.h"
#include "tools/xml/xml_element_model.h"

using namespace zorvo;

namespace {

// Checks the XML reader on its own and the element model built on top of it. Bytes go through
// XmlDocument::parse() into a shared document, XmlElementModel::build() turns that into nodes, and
// the tests read these back as captions, numbers and selections. One document can be built from
// repeatedly with other options, each build replacing the nodes of the last. For large installed
// files the expected counts come from xmllint. A failed parse here is reported without ending the
// test, and the document is returned all the same.
std::shared_ptr<XmlDocument> parsed(const QByteArray &xml)
{
    auto doc = std::make_shared<XmlDocument>();
    QString error;
    EXPECT_TRUE(doc->parse(xml, &error)) << error.toStdString();
    return doc;
}

// The captions of the model, depth first, each indented by its level.
QStringList outline(const XmlElementModel &m, const QModelIndex &parent = {}, int level = 0)
{
    QStringList lines;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        // A line reads like "    name = first [2]": two blanks for each level, the caption, and in
        // brackets the number of the element's name.
        lines << QString(level * 2, u' ') + m.data(i).toString() + QStringLiteral(" [")
                     + QString::number(m.data(i, XmlElementModel::ImageIndexRole).toInt()) + QStringLiteral("]");
        lines << outline(m, i, level + 1);
    }
    return lines;
}

TEST(XmlElementModel, TextsAsStoredAndUnescapedAttributesAndNumbers)
{
    const auto doc = parsed(testsupport::readAll(testsupport::fixture("xml/escaping.xml")));
    XmlElementModel m;

    // The first flag adds attribute nodes, the second unescapes the texts.
    m.build(doc, false, false);
    // Names below the root are numbered from 0 as they are met, so "title" gets 0 and both "name"
    // elements share 2. The root has no number of its own and also reports 0.
    EXPECT_EQ(outline(m), (QStringList{
                              "catalog [0]",
                              "  title = a &amp; b [0]",
                              "  entry = Text here [1]",
                              "    name = first [2]",
                              "    name = second &#38; third [2]",
                              "  empty [3]",
                          }));
    EXPECT_EQ(m.names(), (QStringList{"title", "entry", "name", "empty"}));
    EXPECT_EQ(m.sortedNames(), (QStringList{"empty", "entry", "name", "title"}));

    m.build(doc, true, true);
    EXPECT_EQ(outline(m), (QStringList{
                              "catalog [0]",
                              "  title = a & b [0]",
                              "  entry = Text here [1]",
                              "    id = e1 [0]",
                              "    note = x = y [0]",
                              "    name = first [2]",
                              "    name = second & third [2]",
                              "  empty [3]",
                          }));
    // Number 0 is shared by the top node, the attribute nodes and "title".
    int selected = 0;
    // A selection holds ranges of neighbouring rows under one parent, so the heights are added up
    // and not the ranges counted. The four rows are "catalog", "title", "id" and "note".
    for (const QItemSelectionRange &r : m.selectionOfImage(0))
        selected += r.height();
    EXPECT_EQ(selected, 4);
    const QItemSelection names = m.selectionOfImage(2);
    ASSERT_EQ(names.size(), 1); // two siblings in a row: one range
    EXPECT_EQ(names.first().height(), 2);
}

TEST(XmlElementModel, CaptionPiecesMakeUpTheCaption)
{
    // What the view measures without building captions must be the caption.
    const auto doc = parsed("<r><k a='' b='=' c='x==y' d='=z=' e='plain'/><t>a &amp; b</t><v>x = y<w>t</w></v></r>");
    for (const bool unescaped : {false, true}) {
        XmlElementModel m;
        m.build(doc, true, unescaped);
        // Four elements below the root, the five attributes of "k" and the root itself.
        ASSERT_EQ(m.nodeCount(), 10);
        for (int node = 0; node < m.nodeCount(); ++node) {
            QString joined;
            m.forEachCaptionPiece(node, [&joined](QStringView piece) { joined += piece; });
            EXPECT_EQ(joined, m.caption(node)) << node;
            // Leaves say so, and only leaves.
            const QModelIndex index = m.indexOfNode(node);
            EXPECT_EQ(m.flags(index).testFlag(Qt::ItemNeverHasChildren), m.rowCount(index) == 0) << node;
            // indexOfNode() and nodeOf() must undo each other for each node, whatever its depth.
            EXPECT_EQ(m.nodeOf(index), node);
        }
    }
}

TEST(XmlDocument, OwnTextRawFormsNamespacesAndPrefixes)
{
    // Mixed content: the text around the children is the element's own,
    // blanks between children are not; a comment is no text; CDATA and
    // references keep their stored form.
    // A default attribute value of the DTD is not written in the file and
    // gets no node.
    const auto doc = parsed("<!DOCTYPE x:r [<!ATTLIST c d CDATA 'dflt'>]>"
                            "<x:r xmlns:x='urn:x' xmlns='urn:d' x:a='1 &lt; 2' xml:lang='nl'>"
                            "head &lt;<!-- c -->&#x41;<x:c/>\n  <c><![CDATA[a<b]]></c>\n</x:r>");
    const XmlDocument::Element &root = doc->element(doc->root());
    EXPECT_EQ(root.name, "x:r");
    // The two runs of text around the comment are joined, and the blanks between the child
    // elements are dropped. The raw form is cut the same way but keeps "&lt;" and "&#x41;" as
    // written.
    EXPECT_EQ(root.text, "head <A");
    EXPECT_EQ(root.rawText, "head &lt;&#x41;");
    ASSERT_EQ(root.attributeCount, 2); // namespace declarations are no attributes
    // An element's attributes lie next to each other in the document's list, so the second is
    // found at firstAttribute + 1.
    EXPECT_EQ(doc->attribute(root.firstAttribute).name, "x:a");
    EXPECT_EQ(doc->attribute(root.firstAttribute).value, "1 < 2");
    EXPECT_EQ(doc->attribute(root.firstAttribute + 1).name, "xml:lang");
    ASSERT_EQ(root.childCount, 2);
    // Children are linked: the first is reached through firstChild, each further one through
    // nextSibling of the one before.
    const XmlDocument::Element &cdata = doc->element(doc->element(root.firstChild).nextSibling);
    EXPECT_EQ(cdata.text, "a<b");
    EXPECT_EQ(cdata.rawText, "<![CDATA[a<b]]>");
    // The DTD gives "c" a default for "d", which must not be counted here.
    EXPECT_EQ(cdata.attributeCount, 0);

    // Other encodings: a declared Latin-1 file and a UTF-16 file with its mark.
    const auto latin = parsed("<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xe9</r>");
    EXPECT_EQ(latin->element(0).text, QString::fromUtf8("caf\xc3\xa9"));
    // The length is given explicitly for the two bytes of the mark. FF FE announces the low byte
    // first, so each ASCII character below is followed by a zero byte.
    QByteArray utf16("\xff\xfe", 2);
    for (char c : QByteArray("<r>ok</r>"))
        utf16.append(c).append('\0');
    EXPECT_EQ(parsed(utf16)->element(0).text, "ok");
}

TEST(XmlDocument, BlanksBetweenChildrenAndAroundCommentsAndReferences)
{
    struct Case {
        QByteArray xml;
        QString text;
        QString raw;
    };
    // Blanks at either end of an element's joined text go, those inside it stay: in the second
    // case "x" and "y" keep both line breaks between them. A blank written as CDATA or as "&#32;"
    // is dropped like a plain one, and "\r\n" becomes "\n" in the text but not in the raw form.
    const Case cases[] = {
        {"<a>\n  <b/>\n  <c/>\n</a>", "", ""},
        {"<a>x<b/>\n  <!-- c -->\n  y</a>", "x\n  \n  y", "x\n  \n  y"},
        {"<a>\n <!-- c --> &amp;<b/></a>", "&", "&amp;"},
        {"<a>\t<![CDATA[ ]]><b/>z</a>", "z", "z"},
        {"<a> <b/> &#32;<c/>\r\n w\r\n</a>", "w", "w"},
        {"<a>\r\n<b/>q\r\nr</a>", "q\nr", "q\r\nr"},
    };
    for (const Case &c : cases) {
        const auto doc = parsed(c.xml);
        EXPECT_EQ(doc->element(0).text, c.text) << c.xml.constData();
        EXPECT_EQ(doc->element(0).rawText, c.raw) << c.xml.constData();
        // Elements are numbered in document order with the root at 0, so "b", the first child in
        // each case, must be 1.
        EXPECT_EQ(doc->element(1).name, "b") << c.xml.constData();
    }
}

TEST(XmlDocument, ErrorsSayWhereAndKeepTheDocument)
{
    struct Case {
        const char *what;
        QByteArray xml;
        const char *place;
    };
    // The place is matched as a part of the message. Where it ends in "column " the exact column
    // is left open, and the first two cases pin it to 0.
    const Case cases[] = {
        {"no root element", testsupport::readAll(testsupport::fixture("xml/no_root.xml")), "line 3, column 0: "},
        {"truncated file", testsupport::readAll(testsupport::fixture("xml/truncated.xml")), "line 4, column 0: "},
        {"mismatched tag", "<a>\n<b></a>", "line 2, column "},
        {"bad UTF-8", "<a>\xff\xfe</a>", "line 1, column "},
        {"unknown encoding", "<?xml version='1.0' encoding='x-no-such'?><a/>", "line 1, column "},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", ""},
        {"entity expansion", "<!DOCTYPE a [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
                             "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                             "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><a>&c;</a>",
         "line 1, column "},
    };
    for (const Case &c : cases) {
        XmlDocument doc;
        // Each round starts with a document of two elements, so that a failed parse can be shown
        // to leave it as it was.
        ASSERT_TRUE(doc.parse("<kept><a/></kept>"));
        QString error;
        const bool ok = doc.parse(c.xml, &error);
        // The one case in which parsing succeeds. The new document then replaces the kept one, so
        // the checks after this block don't apply to it.
        if (QByteArray(c.what) == "external entity") {
            // Nothing is fetched.
            ASSERT_TRUE(ok) << error.toStdString();
            EXPECT_FALSE(doc.element(0).text.contains("root")) << doc.element(0).text.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.place))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(doc.element(0).name, "kept") << c.what;
        EXPECT_EQ(doc.elementCount(), 2) << c.what;
    }
}

TEST(XmlDocument, NestingBeyondTheBoundIsRefused)
{
    QByteArray deep;
    // Runs up to and including MaxDepth, which opens one level more than the bound allows.
    for (int i = 0; i <= XmlDocument::MaxDepth; ++i)
        deep += "<a>";
    XmlDocument doc;
    QString error;
    EXPECT_FALSE(doc.parse(deep, &error));
    // The tags are not closed, so the parse would fail in any case; only the message shows that
    // the depth was the reason.
    EXPECT_TRUE(error.contains(QLatin1String("nested deeper"))) << error.toStdString();
}

// ---------------------------------------------------------------------------
// Real files, counted by xmllint.

QString xpathCount(const QString &file, const QString &expr)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expr, file});
    // An empty result becomes 0 through toInt(), so a failed run shows up as a wrong count in the
    // caller.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The parameter is the path of an installed file. Each path runs as a test of its own, so a
// missing file skips only its own test.
class XmlRealFiles : public ::testing::TestWithParam<const char *>
{
};

TEST_P(XmlRealFiles, ElementTreeHasAsManyNodesAsXmllintCounts)
{
    const QString file = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(file) || QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "needs " << GetParam() << " and xmllint (scripts/install-deps.sh)";
    auto doc = std::make_shared<XmlDocument>();
    QString error;
    ASSERT_TRUE(doc->load(file, &error)) << error.toStdString();
    const int elements = xpathCount(file, QStringLiteral("count(//*)")).toInt();
    // Leaves out the root's attributes, for which the model makes no nodes.
    const int attributes = xpathCount(file, QStringLiteral("count(/*//*/@*)")).toInt();
    // Guards the comparison below: a failed xmllint run gives 0 and stops here.
    ASSERT_GT(elements, 1000);
    XmlElementModel m;
    m.build(doc, false, false);
    EXPECT_EQ(m.nodeCount(), elements);
    m.build(doc, true, false);
    EXPECT_EQ(m.nodeCount(), elements + attributes);
}

INSTANTIATE_TEST_SUITE_P(Debian, XmlRealFiles,
                         ::testing::Values("/usr/share/vulkan/registry/vk.xml",
                                           "/usr/share/mime/packages/freedesktop.org.xml"));

TEST(XmlElementModel, VulkanRegistryNamesInTheOrderMet)
{
    const QString file = QStringLiteral("/usr/share/vulkan/registry/vk.xml");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "needs libvulkan-dev";
    auto doc = std::make_shared<XmlDocument>();
    ASSERT_TRUE(doc->load(file));
    XmlElementModel m;
    m.build(doc, true, false);
    EXPECT_EQ(m.names().size(), 31);
    EXPECT_EQ(m.nameNumber("comment"), 0);
    EXPECT_EQ(m.nameNumber("platforms"), 1);
    EXPECT_EQ(m.nameNumber("platform"), 2);
    const QStringList sorted = m.sortedNames();
    // Compares without regard to case, the order that sortedNames() promises; names that differ
    // only in case may stand either way round.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
    // A rebuild numbers from 0 again.
    m.build(doc, false, true);
    EXPECT_EQ(m.nameNumber("comment"), 0);
    EXPECT_EQ(m.names().size(), 31);
}

} // namespace

TEST(XmlElementModel, LongValuesAreCutInTheirCaptions)
{
    // A value of megabytes would be laid out whole at every paint of the tree.
    const qsizetype max = XmlElementModel::MaxCaptionLength;
    const QString ellipsis(QChar(0x2026));
    // One character outside the basic plane, which takes two QChars in a QString.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The limit covers the name and " = " as well, so with a one-letter name max - 4 characters of
    // the value fit, and the ellipsis comes on top. An equals sign in an attribute value is shown
    // as " = ", so it uses up three. In the last case a single QChar is left when the smile comes;
    // half of it can't be shown, so it is dropped whole and the caption is one shorter.
    struct Case {
        const char *name;
        QString value;   // an attribute "a", or with `element` the text of "t"
        bool element;
        QString caption; // of the last node
    } cases[] = {
        {"long attribute", QString(200000, u'v'), false, "a = " + QString(max - 4, u'v') + ellipsis},
        {"long text", QString(200000, u't'), true, "t = " + QString(max - 4, u't') + ellipsis},
        {"long attribute with equals signs", QString(100000, u'=') , false,
         "a = " + QString(" = ").repeated(max).left(max - 4) + ellipsis},
        {"value that just fits", QString(max - 4, u'f'), false, "a = " + QString(max - 4, u'f')},
        {"cut before a character of two halves", QString(max - 5, u'x') + smile.repeated(10), false,
         "a = " + QString(max - 5, u'x') + ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = c.element ? "<r><t>" + c.value.toUtf8() + "</t></r>"
                                         : "<r><k a='" + c.value.toUtf8() + "'/></r>";
        XmlElementModel m;
        m.build(parsed(xml), true, false);
        // The node under test comes last in both documents: the attribute "a" after "r" and "k",
        // or the element "t" after "r".
        const int last = m.nodeCount() - 1;
        EXPECT_EQ(m.caption(last), c.caption);
        EXPECT_EQ(m.data(m.indexOfNode(last)).toString(), c.caption);
        QString joined;
        // The pieces must be cut at the same point as the caption, or the view would measure
        // another width than it paints.
        m.forEachCaptionPiece(last, [&joined](QStringView piece) { joined += piece; });
        EXPECT_EQ(joined, c.caption);
    }
}
