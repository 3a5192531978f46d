// Tables of pages from other programs keep their own markup through a save,
// as a browser's parser reads it: the table's start tag, its caption's, each
// row group's ("thead", "tbody", "tfoot"), each row's and each cell's
// attributes (classes, styles, widths, ids), header cells as "th", empty
// cells empty and no paragraphs of the editor in the page's cells. Edits
// leave every other row and cell as it was: a word typed and Enter pressed
// in a cell, a row deleted, inserted or pasted (each row in its group), and
// the table's properties or a cell's colour changed (which give that table
// or cell alone the editor's markup). Each save is parsed into its rows and
// checked row by row.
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
//   tables: per table its start tag, its caption's and its rows, each row
//           as its group's start tag and " > " (when it stands in one), its
//           start tag and then one entry a cell: "tag attributes|text|
//           elements inside it" (attributes sorted);
//   editor: the editor's classes anywhere in the page ("rvps0");
//   breaks: the line breaks outside the tables' cells.
const char *tablesScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr'.split())
def tag(name, attrs):
    return ' '.join([name] + sorted('%s=%s' % (k, v or '') for k, v in attrs))
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.stack, self.editor = [], [], []
        self.cell = None
        self.breaks = 0
    def handle_starttag(self, name, attrs):
        a = dict(attrs)
        if (a.get('class') or '').startswith(('rvts', 'rvps')):
            self.editor.append(a['class'])
        if name == 'table':
            t = {'tag': tag(name, attrs), 'caption': '', 'group': '', 'rows': []}
            self.tables.append(t)
            self.stack.append((t, self.cell))
            self.cell = None
        elif name in ('thead', 'tbody', 'tfoot') and self.stack:
            self.stack[-1][0]['group'] = tag(name, attrs) + ' > '
        elif name == 'caption' and self.stack:
            self.stack[-1][0]['caption'] = tag(name, attrs)
        elif name == 'tr' and self.stack:
            self.stack[-1][0]['rows'].append([self.stack[-1][0]['group'] + tag(name, attrs)])
        elif name in ('td', 'th') and self.stack and self.stack[-1][0]['rows']:
            self.cell = {'tag': tag(name, attrs), 'text': '', 'inner': []}
            self.stack[-1][0]['rows'][-1].append(self.cell)
        elif self.cell is not None:
            self.cell['inner'].append(tag(name, attrs))
        elif name == 'br':
            self.breaks += 1
    def handle_endtag(self, name):
        if name == 'table' and self.stack:
            self.cell = self.stack.pop()[1]
        elif name in ('thead', 'tbody', 'tfoot') and self.stack:
            self.stack[-1][0]['group'] = ''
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
        tables.append({'tag': t['tag'], 'caption': t['caption'], 'rows': [' / '.join(r) for r in rows]})
    print(json.dumps({'tables': tables, 'editor': page.editor, 'breaks': page.breaks}))
)";

struct Table {
    QString tag;
    QStringList rows;
    QString caption = {};
};

struct Tables {
    std::vector<Table> tables;
    QStringList editor;
    int breaks = 0;
};

Tables tablesOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(tablesScript, {page});
    Tables t;
    if (out.empty())
        return t;
    for (const QJsonValue &v : out[0][QStringLiteral("tables")].toArray()) {
        const QJsonObject o = v.toObject();
        t.tables.push_back({o[QStringLiteral("tag")].toString(), pagefacts::strings(o[QStringLiteral("rows")]),
                            o[QStringLiteral("caption")].toString()});
    }
    t.editor = pagefacts::strings(out[0][QStringLiteral("editor")]);
    t.breaks = out[0][QStringLiteral("breaks")].toInt();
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
const QString Header = QStringLiteral("thead > tr class=header / th style=text-align: left;|option| / "
                                      "th style=text-align: right;|meaning|");
const QString Odd = QStringLiteral("tr class=odd / td|-d| / td style=text-align: right;|debug|");
const QString Even = QStringLiteral("tr class=even / td class=dcell|-q| / td class=hrule||");
const QString Lines = QStringLiteral("tr class=odd / td style=border: 1px solid #000000; padding: 0.1cm width=50%|-v|p / "
                                     "td|verbose|small class=optab");

// The second page: tables as Doxygen, Asciidoctor, DocBook and Docutils
// write them, with ids, a caption and row groups.
const char *const GroupsPage = "html_pages/table_row_groups.html";
const QString Project = QStringLiteral("table border=0 cellpadding=0 cellspacing=0");
const QString ProjectRow = QStringLiteral("tr id=projectrow / td id=projectalign|My Project|div id=projectname");
const QString OptionCell = QStringLiteral("td class=tableblock halign-left valign-top");
const Table Options = {
    QStringLiteral("table class=tableblock frame-all grid-all stretch id=opts"),
    {QStringLiteral("thead > tr / th class=tableblock halign-left valign-top|Option| / "
                    "th class=tableblock halign-left valign-top|Meaning|"),
     QStringLiteral("tr / %1|-d|p class=tableblock / %1|debug|p class=tableblock").arg(OptionCell),
     QStringLiteral("tfoot > tr / %1|Total|p class=tableblock / %1|one|p class=tableblock").arg(OptionCell)},
    QStringLiteral("caption class=title")};
const QString Footnote = QStringLiteral("tbody class=footnotes > tr / td colspan=2|[a] The conversion names follow a "
                                        "standard naming scheme.|div class=footnote id=ftn.id-1 p a class=para "
                                        "href=#id-1 sup class=para");
const Table Conversions = {
    QStringLiteral("table border=1 class=table summary=All Built-in Character Set Conversions"),
    {QStringLiteral("thead > tr / th|Conversion Name| / th|Source Encoding|"),
     QStringLiteral("tr / td|big5_to_euc_tw|code class=literal / td|BIG5|code class=literal"),
     QStringLiteral("tr / td|big5_to_mic|code class=literal / td|MULE|code class=literal"), Footnote}};
const Table Values = {QStringLiteral("table border=1 class=docutils"),
                      {QStringLiteral("thead valign=bottom > tr / th class=head|Value| / th class=head|Behaviour|"),
                       QStringLiteral("tbody valign=top > tr / td|0| / td|Use the current word (default).|"),
                       QStringLiteral("tbody valign=top > tr / td|1| / td|Try the X selection first, then current "
                                      "word.|")}};

// The third page: boxes as libxslt's site draws them, a black table whose
// cell spacing shows as the edges of the box inside it.
const char *const BoxesPage = "html_pages/libxslt_site_boxes.html";
const QString TitleBox = QStringLiteral("table align=center bgcolor=#000000 border=0 cellpadding=2 cellspacing=0 "
                                        "width=90%");
// Its colour in the editor's own form.
const Table Title = {QStringLiteral("table border=0 cellpadding=3 cellspacing=1 style=background-color: #fffacd; "
                                    "width=100%"),
                     {QStringLiteral("tr / td align=center|The XSLT C library for GNOME How to help|h1 h2")}};
const Table MenuBox = {QStringLiteral("table bgcolor=#000000 border=0 cellpadding=1 cellspacing=0 width=100%"),
                       {QStringLiteral("tr / td||")}};
const Table Menu = {QStringLiteral("table border=0 cellpadding=3 cellspacing=1 width=100%"),
                    {QStringLiteral("tr / td align=center bgcolor=#eecfa1 colspan=1|Main Menu|center b"),
                     QStringLiteral("tr / td bgcolor=#fffacd|HomeIntroduction|ul li a href=index.html li a "
                                    "href=intro.html")}};

// The fourth page: a server template's loop between the rows (App Engine's
// cron page), text that browsers show in front of the table.
const char *const LoopPage = "html_pages/jinja_table_loop.html";
const QString CronTable = QStringLiteral("table class=ae-table id=ae-cron-jobs");
const QStringList CronRows = {QStringLiteral("thead > tr / th|Cron Job| / th|Schedule|"),
                              QStringLiteral("tr / td|{{ job.url }}| / td|{{ job.schedule }}|strong")};

// A table as expected with other rows.
Table withRows(const Table &table, const QStringList &rows)
{
    Table t = table;
    t.rows = rows;
    return t;
}

struct Case {
    const char *name;
    std::function<bool(RichDocument &)> edit; // empty: the unedited save
    QString tableTag;
    QStringList rows;
    std::vector<Table> moreTables = {}; // the tables after the first
    const char *page = "html_pages/table_rows_and_cells.html";
    QStringList editorClasses = {}; // those of the editor's markup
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
             part.takeSelection(row);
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
        // Row groups, captions and the ids of tables, rows and cells.
        {"GroupsUnedited", {}, Project, {ProjectRow}, {Options, Conversions, Values}, GroupsPage},
        {"GroupsAWordTypedInACell",
         [](RichDocument &doc) {
             caretAt(doc, "(default).").insertText(QStringLiteral("Typed"));
             caretAt(doc, "My Project").insertText(QStringLiteral("Typed"));
             return true;
         },
         Project,
         {QString(ProjectRow).replace(QLatin1String("Project|"), QLatin1String("ProjectTyped|"))},
         {Options, Conversions,
          withRows(Values, {Values.rows[0], QString(Values.rows[1]).replace(QLatin1String("."), QLatin1String(".Typed")),
                            Values.rows[2]})},
         GroupsPage},
        {"GroupsEnterAndAWordInACell",
         [](RichDocument &doc) {
             QTextCursor c = caretAt(doc, "naming scheme.");
             c.insertBlock();
             c.insertText(QStringLiteral("More"));
             return true;
         },
         Project,
         {ProjectRow},
         {Options,
          // The blank the page wrote at the line's end stays there, in
          // front of the new line's break (a browser shows none).
          withRows(Conversions, {Conversions.rows[0], Conversions.rows[1], Conversions.rows[2],
                                 QString(Footnote).replace(QLatin1String("scheme.|div class=footnote id=ftn.id-1 p"),
                                                           QLatin1String("scheme. More|div class=footnote id=ftn.id-1 p"))
                                     + QStringLiteral(" br")}),
          Values},
         GroupsPage},
        {"GroupsRowsDeletedAtTheirEdges",
         [](RichDocument &doc) {
             QTextCursor first = caretAt(doc, "Use the current");
             QTextCursor last = caretAt(doc, "big5_to_mic");
             return ops::deleteRows(first) && ops::deleteRows(last);
         },
         Project,
         {ProjectRow},
         {Options, withRows(Conversions, {Conversions.rows[0], Conversions.rows[1], Footnote}),
          withRows(Values, {Values.rows[0], Values.rows[2]})},
         GroupsPage},
        {"GroupsRowsInsertedInTheirGroups",
         [](RichDocument &doc) {
             QTextCursor total = caretAt(doc, "Total");
             QTextCursor note = caretAt(doc, "naming scheme.");
             return ops::insertRows(total, true, 1) && ops::insertRows(note, false, 1);
         },
         // Each new row is like the row it was inserted beside, empty.
         Project,
         {ProjectRow},
         {withRows(Options, {Options.rows[0], Options.rows[1],
                             QStringLiteral("tfoot > tr / %1||p class=tableblock br / %1||p class=tableblock br")
                                 .arg(OptionCell),
                             Options.rows[2]}),
          withRows(Conversions, {Conversions.rows[0], Conversions.rows[1], Conversions.rows[2], Footnote,
                                 QStringLiteral("tbody class=footnotes > tr / td||div class=footnote p br / "
                                                "td||div class=footnote p br")}),
          Values},
         GroupsPage},
        {"GroupsRowPastedBelowTheTables",
         [](RichDocument &doc) {
             // The last body row and the footnote row.
             QTextTable *t = caretAt(doc, "naming scheme.").currentTable();
             QTextCursor row = t->cellAt(2, 0).firstCursorPosition();
             row.setPosition(t->cellAt(3, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
             RichDocument part;
             part.setStyleSet(doc.styleSet());
             part.takeSelection(row);
             QTextCursor at = caretAt(doc, "After the tables.");
             doc.pasteItems(at, part.items());
             return true;
         },
         Project,
         {ProjectRow},
         {Options, Conversions, Values, withRows(Conversions, {Conversions.rows[2], Footnote})},
         GroupsPage},
        {"GroupsTableWithAlignedGroupsChanged",
         [](RichDocument &doc) {
             QTextTable *t = caretAt(doc, "Use the current").currentTable();
             RichTable look = *doc.tableItem(t).table;
             look.borderWidth = 2;
             doc.setTableLook(t, look);
             return true;
         },
         // The editor's markup: its heading row in its own "thead", each
         // cell saying the alignment its group gave it (and the centred
         // paragraphs of the header cells theirs).
         Project,
         {ProjectRow},
         {Options, Conversions,
          {QStringLiteral("table border=2 cellpadding=1 cellspacing=2"),
           {QStringLiteral("thead > tr / th class=head valign=bottom|Value|p class=rvps2 / "
                           "th class=head valign=bottom|Behaviour|p class=rvps2"),
            QStringLiteral("tr / td valign=top|0| / td valign=top|Use the current word (default).|"),
            QStringLiteral("tr / td valign=top|1| / td valign=top|Try the X selection first, then current word.|")}}},
         GroupsPage,
         {QStringLiteral("rvps2"), QStringLiteral("rvps2")}},
        {"GroupsHeadingRowTurnedOff",
         [](RichDocument &doc) {
             // The row of a kept "thead" is a heading row no more: it is
             // not written in that group, which would make it one again.
             QTextTable *t = caretAt(doc, "Use the current").currentTable();
             QTextTableFormat format = t->format();
             format.setHeaderRowCount(0);
             t->setFormat(format);
             return true;
         },
         // The editor's markup for that table, with no "thead".
         Project,
         {ProjectRow},
         {Options, Conversions,
          {QStringLiteral("table border=1 class=docutils"),
           {QStringLiteral("tr / th class=head valign=bottom|Value|p class=rvps2 / "
                           "th class=head valign=bottom|Behaviour|p class=rvps2"),
            QStringLiteral("tr / td valign=top|0| / td valign=top|Use the current word (default).|"),
            QStringLiteral("tr / td valign=top|1| / td valign=top|Try the X selection first, then current word.|")}}},
         GroupsPage,
         {QStringLiteral("rvps2"), QStringLiteral("rvps2")}},
        // A black table keeps its colour (which the editor's own markup
        // writes as none).
        {"BoxesUnedited", {}, TitleBox, {QStringLiteral("tr / td||")}, {Title, MenuBox, Menu}, BoxesPage},
        {"BoxesAWordTypedAndEnterInTheBoxes",
         [](RichDocument &doc) {
             caretAt(doc, "How to help").insertText(QStringLiteral("Typed"));
             QTextCursor c = caretAt(doc, "Main Menu");
             c.insertBlock();
             c.insertText(QStringLiteral("More"));
             return true;
         },
         TitleBox,
         {QStringLiteral("tr / td||")},
         {withRows(Title, {QString(Title.rows[0]).replace(QLatin1String("help|"), QLatin1String("helpTyped|"))}),
          MenuBox,
          withRows(Menu, {QString(Menu.rows[0]).replace(QLatin1String("Menu|center b"),
                                                        QLatin1String("MenuMore|center b br b")),
                          Menu.rows[1]})},
         BoxesPage},
        // The loop's text stays on the line in front of the table, which
        // keeps its id.
        {"LoopBetweenRowsUnedited", {}, CronTable, CronRows, {}, LoopPage},
        {"LoopBetweenRowsAWordTypedInFront",
         [](RichDocument &doc) {
             caretAt(doc, "{% if cronjobs %}").insertText(QStringLiteral(" Typed"));
             return true;
         },
         CronTable, CronRows, {}, LoopPage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        ASSERT_TRUE(QFile::copy(testsupport::fixture(QLatin1String(c.page)), page));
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
        EXPECT_EQ(saved.tables[0].caption.toStdString(), "");
        for (size_t i = 0; i < c.moreTables.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const Table &want = c.moreTables[i];
            const Table &got = saved.tables[i + 1];
            EXPECT_EQ(got.tag.toStdString(), want.tag.toStdString());
            EXPECT_EQ(got.caption.toStdString(), want.caption.toStdString());
            EXPECT_EQ(pagefacts::firstDifference(want.rows, got.rows, QStringLiteral("\n  ")), std::string()) << file;
        }
        EXPECT_EQ(saved.editor, c.editorClasses) << file;
        // An unedited save adds no line in front of a table (for the ids
        // the reader holds there) nor anywhere else.
        if (!c.edit)
            EXPECT_EQ(saved.breaks, tablesOf(testsupport::fixture(QLatin1String(c.page))).breaks) << file;
    }
}

} // namespace html_kept_tables
