// The XML editor's element tree view: every node with children expanded, and
// the caption column exactly as wide as the widest caption needs, wherever in
// the tree it is and whatever its characters.
#include <QCoreApplication>
#include <QHeaderView>
#include <gtest/gtest.h>

#include <memory>

#include "tools/xml/xml_document.h"
#include "tools/xml/xml_element_model.h"
#include "tools/xml/xml_element_view.h"

using namespace zorvo;

namespace {

std::shared_ptr<XmlDocument> parsedXmlText(const QString &xml)
{
    auto doc = std::make_shared<XmlDocument>();
    QString error;
    EXPECT_TRUE(doc->parse(xml.toUtf8(), &error)) << error.toStdString();
    return doc;
}

// A tree of ordinary captions with `special` as the text of one element two
// levels down; `names` distinct element names (beyond the image list's
// length the rows have no icon).
QString treeWith(const QString &special, int names = 10)
{
    QString xml = QStringLiteral("<catalogue>");
    for (int i = 0; i < 300; ++i)
        xml += QStringLiteral("<e%1 n='v=%2'>text %2</e%1>").arg(i % names).arg(i);
    xml += QStringLiteral("<group><item>") + special.toHtmlEscaped() + QStringLiteral("</item><x/></group>");
    return xml + QStringLiteral("</catalogue>");
}

// The view with the plain tree view's own measure of the column beside it.
class MeasuredView : public XmlElementView
{
public:
    int plainWidth() const { return QTreeView::sizeHintForColumn(0); }
};

// Set up and shown as the XML editor shows its element tree.
void showAsTheEditorDoes(XmlElementView &view, XmlElementModel &model)
{
    view.setModel(&model);
    view.setHeaderHidden(true);
    view.header()->setStretchLastSection(false);
    view.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view.resize(300, 200);
    view.expandEveryParent();
    view.show();
}

TEST(XmlElementView, ColumnIsAsWideAsTheViewMeasuresTheWidestCaption)
{
    // Below a thousand rows a plain tree view measures every row: the
    // column must come out the same, whichever caption is the widest.
    struct Case {
        const char *what;
        QString special;
        int names;
    };
    const Case cases[] = {
        {"ordinary text", QString(70, u'w'), 10},
        {"narrow letters", QString(150, u'i'), 10},
        {"tabs", QStringLiteral("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn"), 10},
        {"lines", QStringLiteral("short\n") + QString(60, u'm') + QStringLiteral("\nshort"), 10},
        {"marks", QString::fromUtf8("e\xcc\x81\xcc\x81\xcc\x81") + QString(40, u'a'), 10},
        {"Chinese", QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97").repeated(12), 10},
        {"Arabic", QString::fromUtf8("\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a").repeated(15), 10},
        {"beyond the basic plane", QString::fromUtf8("\xf0\x9f\x98\x80 ").repeated(20), 10},
        {"rows without icons", QString(70, u'w'), 260},
        {"nothing special", QStringLiteral("x"), 10},
    };
    for (const Case &c : cases) {
        const auto doc = parsedXmlText(treeWith(c.special, c.names));
        for (const bool attributes : {false, true}) {
            XmlElementModel model;
            model.build(doc, attributes, false);
            MeasuredView view;
            showAsTheEditorDoes(view, model);
            EXPECT_EQ(view.sizeHintForColumn(0), view.plainWidth()) << c.what;
            EXPECT_EQ(view.header()->sectionSize(0), view.plainWidth()) << c.what;
        }
    }
}

TEST(XmlElementView, ColumnHoldsACaptionFarDownAndEveryParentIsExpanded)
{
    // More rows than a plain tree view measures, the longest caption last.
    QString xml = QStringLiteral("<catalogue>");
    for (int i = 0; i < 1500; ++i)
        xml += QStringLiteral("<entry>%1</entry>").arg(i);
    xml += QStringLiteral("<group><entry>") + QString(90, u'x') + QStringLiteral("</entry></group></catalogue>");
    XmlElementModel model;
    model.build(parsedXmlText(xml), true, false);
    XmlElementView view;
    showAsTheEditorDoes(view, model);
    view.scrollToTop();
    QCoreApplication::processEvents();

    const QModelIndex top = model.index(0, 0);
    const QModelIndex group = model.index(1500, 0, top);
    const QModelIndex last = model.index(0, 0, group);
    ASSERT_EQ(last.data().toString(), QStringLiteral("entry = ") + QString(90, u'x'));
    const int captionEnd = 3 * view.indentation() + view.fontMetrics().horizontalAdvance(last.data().toString());
    EXPECT_GE(view.header()->sectionSize(0), captionEnd);

    // What the user sees: every node with children open.
    for (int node = 0; node < model.nodeCount(); ++node) {
        const QModelIndex index = model.indexOfNode(node);
        ASSERT_EQ(model.nodeOf(index), node);
        if (model.rowCount(index) > 0)
            EXPECT_TRUE(view.isExpanded(index)) << node;
    }
    // A rebuild measures again.
    model.build(parsedXmlText(QStringLiteral("<a><b>short</b></a>")), false, false);
    view.expandEveryParent();
    EXPECT_LT(view.sizeHintForColumn(0), captionEnd / 2);
    EXPECT_TRUE(view.isExpanded(model.index(0, 0)));
}

} // namespace
