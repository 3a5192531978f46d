// Tables of pages from other programs keep their own markup through a save,
// as a browser's parser reads it: the table's start tag, each row's and each
// cell's attributes (classes, styles, widths), header cells as "th", empty
// cells empty and no paragraphs of the editor in the page's cells. Edits
// leave every other row and cell as it was: a word typed and Enter pressed
// in a cell, a row deleted, inserted or pasted, and the table's properties
// or a cell's colour changed (which give that table or cell alone the
// editor's markup). Each save is parsed into its rows and checked row by row.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <functional>

#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "richtext/tables/table_operations.h"
#include "tests/common/test_support.h"

using namespace zorvo;
namespace ops = TableOperations;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_tables {

// For each page, one line of JSON as Python's HTML parser reads its body:
//   tables: per table its start tag and its rows, each row as its start
//           tag and then one entry a cell: "tag attributes|text|elements
//           inside it" (attributes sorted, ids left out);
//   editor: the editor's classes anywhere in the page ("rvps0").
const char *tablesScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr'.split())
def tag(name, attrs):
    return ' '.join([name] + sorted('%s=%s' % (k, v or '') for k, v in attrs if k != 'id'))
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.stack, self.editor = [], [], []
        self.cell = None
    def handle_starttag(self, name, attrs):
        a = dict(attrs)
        if (a.get('class') or '').startswith(('rvts', 'rvps')):
            self.editor.append(a['class'])
        if name == 'table':
            t = {'tag': tag(name, attrs), 'rows': []}
            self.tables.append(t)
            self.stack.append((t, self.cell))
            self.cell = None
        elif name == 'tr' and self.stack:
            self.stack[-1][0]['rows'].append([tag(name, attrs)])
        elif name in ('td', 'th') and self.stack and self.stack[-1][0]['rows']:
            self.cell = {'tag': tag(name, attrs), 'text': '', 'inner': []}
            self.stack[-1][0]['rows'][-1].append(self.cell)
        elif self.cell is not None:
            self.cell['inner'].append(tag(name, attrs))
    def handle_endtag(self, name):
        if name == 'table' and self.stack:
            self.cell = self.stack.pop()[1]
        elif name in ('td', 'th'):
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell['text'] += data
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    tables = []
    for t in page.tables:
        rows = [[r[0]] + ['%s|%s|%s' % (c['tag'], ' '.join(c['text'].split()), ' '.join(c['inner'])) for c in r[1:]]
                for r in t['rows']]
        tables.append({'tag': t['tag'], 'rows': [' / '.join(r) for r in rows]})
    print(json.dumps({'tables': tables, 'editor': page.editor}))
)";

struct Table {
    QString tag;
    QStringList rows;
};

struct Tables {
    std::vector<Table> tables;
    QStringList editor;
};

Tables tablesOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(tablesScript, {page});
    Tables t;
    if (out.empty())
        return t;
    for (const QJsonValue &v : out[0][QStringLiteral("tables")].toArray()) {
        const QJsonObject o = v.toObject();
        t.tables.push_back({o[QStringLiteral("tag")].toString(), pagefacts::strings(o[QStringLiteral("rows")])});
    }
    t.editor = pagefacts::strings(out[0][QStringLiteral("editor")]);
    return t;
}

QTextTable *firstTable(const RichDocument &doc)
{
    for (QTextFrame *f : doc.textDocument()->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    return nullptr;
}

// The caret at the end of the text (at its start with `atStart`).
QTextCursor caretAt(const RichDocument &doc, const char *text, bool atStart = false)
{
    QTextCursor c = doc.textDocument()->find(QLatin1String(text), 0, QTextDocument::FindCaseSensitively);
    c.setPosition(atStart ? c.selectionStart() : c.selectionEnd());
    return c;
}

// The rows of the fixture as read and as an unedited save must write them.
const QString Table1 = QStringLiteral("table class=doxtable style=border-collapse: collapse");
const QString Header = QStringLiteral("tr class=header / th style=text-align: left;|option| / "
                                      "th style=text-align: right;|meaning|");
const QString Odd = QStringLiteral("tr class=odd / td|-d| / td style=text-align: right;|debug|");
const QString Even = QStringLiteral("tr class=even / td class=dcell|-q| / td class=hrule||");
const QString Lines = QStringLiteral("tr class=odd / td style=border: 1px solid #000000; padding: 0.1cm width=50%|-v|p / "
                                     "td|verbose|small class=optab");

struct Case {
    const char *name;
    std::function<bool(RichDocument &)> edit; // empty: the unedited save
    QString tableTag;
    QStringList rows;
    std::vector<Table> moreTables = {}; // the tables after the first
};

TEST(HtmlKeptTables, RowsAndCellsKeepTheirOwnTagsThroughEdits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const Case cases[] = {
        {"Unedited", {}, Table1, {Header, Odd, Even, Lines}},
        {"AWordTypedInACell",
         [](RichDocument &doc) {
             caretAt(doc, "debug").insertText(QStringLiteral("Typed"));
             return true;
         },
         Table1,
         {Header, QString(Odd).replace(QLatin1String("debug"), QLatin1String("debugTyped")), Even, Lines}},
        {"EnterAndAWordInACell",
         [](RichDocument &doc) {
             QTextCursor c = caretAt(doc, "-q");
             c.insertBlock();
             c.insertText(QStringLiteral("More"));
             return true;
         },
         Table1,
         {Header, Odd, QString(Even).replace(QLatin1String("|-q|"), QLatin1String("|-qMore|br")), Lines}},
        {"ARowDeleted",
         [](RichDocument &doc) {
             QTextCursor c = caretAt(doc, "debug");
             return ops::deleteRows(c);
         },
         Table1,
         {Header, Even, Lines}},
        {"ARowInserted",
         [](RichDocument &doc) {
             QTextCursor c = caretAt(doc, "-q");
             return ops::insertRows(c, true, 1);
         },
         // The new row is like the row it was inserted beside, empty.
         Table1,
         {Header, Odd, QStringLiteral("tr class=even / td class=dcell|| / td class=hrule||"), Even, Lines}},
        {"ARowPastedBelowTheTable",
         [](RichDocument &doc) {
             QTextTable *t = firstTable(doc);
             QTextCursor row = t->cellAt(2, 0).firstCursorPosition();
             row.setPosition(t->cellAt(2, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
             RichDocument part;
             part.setStyleSet(doc.styleSet());
             QTextCursor(part.textDocument()).insertFragment(row.selection());
             QTextCursor at = caretAt(doc, "After the table.");
             doc.pasteItems(at, part.items());
             return true;
         },
         Table1,
         {Header, Odd, Even, Lines},
         {{QStringLiteral("table class=doxtable style=border-collapse: collapse"), {Even}}}},
        {"TheTablesBordersChanged",
         [](RichDocument &doc) {
             QTextTable *t = firstTable(doc);
             const RichItem item = doc.tableItem(t);
             RichTable look = *item.table;
             look.borderWidth = 2;
             doc.setTableLook(t, look);
             return true;
         },
         QStringLiteral("border=2 cellpadding=1 cellspacing=2"),
         {Header, Odd, Even, Lines}},
        {"ACellsColourChanged",
         [](RichDocument &doc) {
             QTextTable *t = firstTable(doc);
             const RichItem item = doc.tableItem(t);
             RichTable look = *item.table;
             for (RichCell &cell : look.cells)
                 if (cell.row == 1 && cell.column == 1)
                     cell.color = clYellow;
             doc.setTableLook(t, look);
             return true;
         },
         // That cell in the editor's markup, and its row, which would
         // colour it otherwise.
         Table1,
         {Header, QStringLiteral("tr / td|-d| / td bgcolor=#ffff00|debug|"), Even, Lines}},
    };
    const QString fixture = testsupport::fixture(QStringLiteral("html_pages/table_rows_and_cells.html"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        ASSERT_TRUE(QFile::copy(fixture, page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        if (c.edit)
            ASSERT_TRUE(c.edit(doc));
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        const Tables saved = tablesOf(page);
        const std::string file = testsupport::readAll(page).toStdString();
        ASSERT_EQ(saved.tables.size(), 1 + c.moreTables.size()) << file;
        EXPECT_EQ(saved.tables[0].tag.toStdString(), (c.tableTag.startsWith(QLatin1String("table"))
                                                           ? c.tableTag
                                                           : QStringLiteral("table ") + c.tableTag)
                                                          .toStdString());
        EXPECT_EQ(pagefacts::firstDifference(c.rows, saved.tables[0].rows, QStringLiteral("\n  ")), std::string())
            << file;
        for (size_t i = 0; i < c.moreTables.size(); ++i)
            EXPECT_EQ(pagefacts::firstDifference(c.moreTables[i].rows, saved.tables[i + 1].rows), std::string())
                << file;
        EXPECT_EQ(saved.editor, QStringList()) << file;
    }
}

} // namespace html_kept_tables
