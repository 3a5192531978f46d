// Rows of RTF tables: what a row holds that the editor does not model
// ("\trhdr", "\trkeep", its height, its edges) stays with that row when rows
// are deleted, inserted, merged or split through the table menu's
// operations, and a row of fewer (wider) cells than another keeps its own
// cells and edges on screen and in the file. Each save is parsed into its
// rows and every row is checked on its own.
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

#include "richtext/model/rich_document.h"
#include "richtext/tables/table_operations.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;
using richtest::openRtf;
using richtest::savedRtf;
namespace ops = TableOperations;

// Named: the test programs compile several test files as one.
namespace tablerows {

QString tableFixture(const char *name)
{
    return testsupport::fixture(QStringLiteral("rtf/tables/") + QLatin1String(name));
}

// A row as a file writes it: the control words of its definition (cell
// words left out), the right edge of each cell and each cell's text.
struct WrittenRow {
    QList<QByteArray> words;
    QList<int> edges;
    QStringList texts;
};

struct WrittenRtf {
    QByteArray beforeFirstRow; // the body from the end of the head to the first row
    std::vector<WrittenRow> rows;
};

WrittenRtf parseRows(const QByteArray &rtf)
{
    WrittenRtf out;
    const char *d = rtf.constData();
    const qsizetype n = rtf.size();
    WrittenRow *row = nullptr;
    bool inDefinition = false;
    QString text;
    int depth = 0;
    qsizetype bodyStart = -1; // after the last group of the head at depth 1
    bool seenRow = false;
    for (qsizetype i = 0; i < n;) {
        const char c = d[i];
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            --depth;
            ++i;
            if (depth == 1 && !seenRow)
                bodyStart = i;
            continue;
        }
        if (c == '\\' && i + 1 < n && std::isalpha(uchar(d[i + 1]))) {
            const qsizetype start = ++i;
            while (i < n && std::isalpha(uchar(d[i])))
                ++i;
            const QByteArray name(d + start, i - start);
            const qsizetype digits = i;
            if (i < n && d[i] == '-')
                ++i;
            while (i < n && std::isdigit(uchar(d[i])))
                ++i;
            const QByteArray number(d + digits, i - digits);
            if (i < n && d[i] == ' ')
                ++i;
            if (name == "trowd") {
                if (!seenRow)
                    out.beforeFirstRow = rtf.mid(bodyStart < 0 ? 0 : bodyStart, start - 1 - bodyStart);
                seenRow = true;
                out.rows.emplace_back();
                row = &out.rows.back();
                inDefinition = true;
                text.clear();
            } else if (!row) {
                continue;
            } else if (name == "cellx") {
                row->edges << number.toInt();
            } else if (name == "pard" && inDefinition) {
                inDefinition = false;
            } else if (inDefinition && !name.startsWith("cl") && !name.startsWith("brdr")) {
                row->words << name + number;
            } else if (name == "par") {
                text += QLatin1Char(' ');
            } else if (name == "cell") {
                row->texts << text.simplified();
                text.clear();
            } else if (name == "row") {
                row = nullptr;
            }
            continue;
        }
        if (row && !inDefinition && c != '\n' && c != '\r')
            text += QLatin1Char(c);
        ++i;
    }
    return out;
}

std::string describe(const std::vector<WrittenRow> &rows)
{
    std::string s;
    for (const WrittenRow &r : rows) {
        s += "[" + r.texts.join(QLatin1Char(',')).toStdString() + "] edges";
        for (int e : r.edges)
            s += " " + std::to_string(e);
        s += " words";
        for (const QByteArray &w : r.words)
            s += " " + w.toStdString();
        s += "\n";
    }
    return s;
}

QTextTable *firstTable(const RichDocument &doc)
{
    for (QTextFrame *f : doc.textDocument()->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    return nullptr;
}

// The caret at the start of the text, in its table cell.
QTextCursor caretAt(const RichDocument &doc, const char *text)
{
    QTextCursor c = doc.textDocument()->find(QLatin1String(text), 0,
                                             QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    c.setPosition(c.selectionStart());
    return c;
}

// A selection from the cell holding one text to the cell holding another.
QTextCursor cellsFrom(const RichDocument &doc, const char *first, const char *last)
{
    QTextTable *t = firstTable(doc);
    const QTextTableCell a = t->cellAt(caretAt(doc, first));
    const QTextTableCell b = t->cellAt(caretAt(doc, last));
    QTextCursor c = a.firstCursorPosition();
    c.setPosition(b.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c;
}

struct ExpectedRow {
    const char *texts;                    // the row's cell texts joined by ","
    std::vector<const char *> words;      // words the row's definition holds
    std::vector<const char *> notWords;   // and those it must not hold
    std::vector<int> edges;               // its cells' right edges (empty: not checked)
};

struct RowCase {
    const char *name;
    std::function<bool(RichDocument &)> edit; // empty: the unedited save
    std::vector<ExpectedRow> rows;
};

// Opens the fixture, makes the case's edit and checks each row of the save.
void checkRows(const char *fixture, const RowCase &c)
{
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fixture));
    ASSERT_TRUE(QFile::copy(tableFixture(fixture), path));
    RichDocument doc;
    ASSERT_TRUE(openRtf(doc, path));
    if (c.edit)
        ASSERT_TRUE(c.edit(doc));
    const QByteArray saved = savedRtf(doc, path);
    const WrittenRtf written = parseRows(saved);
    ASSERT_EQ(written.rows.size(), c.rows.size()) << describe(written.rows) << saved.constData();
    for (size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1) + "\n" + describe(written.rows));
        const WrittenRow &row = written.rows[r];
        const ExpectedRow &want = c.rows[r];
        EXPECT_EQ(row.texts.join(QLatin1Char(',')), QLatin1String(want.texts));
        for (const char *word : want.words)
            EXPECT_TRUE(row.words.contains(QByteArray(word))) << "lacks " << word;
        for (const char *word : want.notWords)
            EXPECT_FALSE(row.words.contains(QByteArray(word))) << "holds " << word;
        if (!want.edges.empty())
            EXPECT_EQ(std::vector<int>(row.edges.begin(), row.edges.end()), want.edges);
    }
    // The file starts with its table: nothing stands before it in the save.
    if (QByteArray(fixture) == "header_and_kept_rows.rtf")
        EXPECT_FALSE(written.beforeFirstRow.contains("\\par")) << written.beforeFirstRow.constData();
}

// A hand-made table in the shape Word gives its rows: a heading row
// ("\trhdr"), a row kept on one page ("\trkeep"), each of its own height.
const ExpectedRow Head = {"Head A,Head B", {"trhdr", "trrh400"}, {"trkeep"}, {3000, 6000}};
const ExpectedRow Kept = {"Kept A,Kept B", {"trkeep", "trrh300"}, {"trhdr"}, {3000, 6000}};
const ExpectedRow Plain = {"Plain A,Plain B", {"trrh200"}, {"trhdr", "trkeep"}, {3000, 6000}};

const RowCase HeaderAndKeptCases[] = {
    {"UneditedHeaderAndKeptRows",
     {},
     {Head, Kept, Plain}},
    {"DeleteTheHeaderRow",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Head A");
         return ops::deleteRows(c);
     },
     {{"Kept A,Kept B", {"trkeep", "trrh300"}, {"trhdr", "trrh400"}, {3000, 6000}},
      Plain}},
    {"DeleteTheKeptRow",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Kept B");
         return ops::deleteRows(c);
     },
     {Head,
      {"Plain A,Plain B", {"trrh200"}, {"trhdr", "trkeep", "trrh300"}, {3000, 6000}}}},
    {"InsertARowBelowTheHeader",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Head A");
         return ops::insertRows(c, false, 1);
     },
     // The new row is like the row it was inserted beside, but not a
     // heading row: the table's heading rows are the first one.
     {Head,
      {",", {"trrh400"}, {"trhdr", "trkeep"}, {3000, 6000}},
      Kept,
      Plain}},
    {"InsertARowAboveTheHeader",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Head B");
         return ops::insertRows(c, true, 1);
     },
     {{",", {"trhdr", "trrh400"}, {"trkeep"}, {3000, 6000}},
      Head,
      Kept,
      Plain}},
    {"InsertARowBelowTheKeptRow",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Kept A");
         return ops::insertRows(c, false, 1);
     },
     {Head,
      Kept,
      {",", {"trkeep", "trrh300"}, {"trhdr"}, {3000, 6000}},
      Plain}},
    {"MergeTheKeptRowsCells",
     [](RichDocument &doc) {
         QTextCursor c = cellsFrom(doc, "Kept A", "Kept B");
         return ops::mergeCells(c);
     },
     {Head,
      {"Kept A Kept B,", {"trkeep", "trrh300"}, {"trhdr"}, {3000, 6000}},
      Plain}},
    {"MergeTheHeaderRowWithTheKeptRow",
     [](RichDocument &doc) {
         QTextCursor c = cellsFrom(doc, "Head A", "Kept B");
         return ops::mergeCells(c);
     },
     // Two whole rows become one: the upper one, still the heading row.
     {{"Head A Head B Kept A Kept B,", {"trhdr", "trrh400"}, {"trkeep"}, {3000, 6000}},
      Plain}},
    {"SplitAKeptRowCellIntoTwoRows",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Kept A");
         return ops::splitCells(c, false, 2);
     },
     {Head,
      Kept,
      {",", {"trkeep", "trrh300"}, {"trhdr"}, {3000, 6000}},
      Plain}},
};

const std::vector<int> IText1 = {5582, 8373};
const std::vector<int> IText2 = {2791, 5582, 8373};

// iText 2.1.7's RtfWriter2: a table whose first row has a cell two columns
// wide, written as a row of two wider cells.
const RowCase FewerCellsCases[] = {
    {"UneditedFewerCellsInTheFirstRow",
     {},
     {{"Wide,Right", {"trqc", "trgaph10"}, {}, IText1}, {"A,B,C", {"trqc", "trgaph10"}, {}, IText2}}},
    {"DeleteTheRowOfMoreCells",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "B");
         return ops::deleteRows(c);
     },
     {{"Wide,Right", {"trqc"}, {}, IText1}}},
    {"DeleteTheRowOfFewerCells",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Wide");
         return ops::deleteRows(c);
     },
     {{"A,B,C", {"trqc"}, {}, IText2}}},
    {"InsertARowBetweenRowsOfDifferentCells",
     [](RichDocument &doc) {
         QTextCursor c = caretAt(doc, "Right");
         return ops::insertRows(c, false, 1);
     },
     // A new row has a cell for each of the table's columns.
     {{"Wide,Right", {"trqc"}, {}, IText1}, {",,", {"trqc"}, {}, IText2}, {"A,B,C", {"trqc"}, {}, IText2}}},
    {"MergeTwoCellsOfTheRowOfMoreCells",
     [](RichDocument &doc) {
         QTextCursor c = cellsFrom(doc, "A", "B");
         return ops::mergeCells(c);
     },
     // Each row keeps its own edges; the merged cell spans two of them.
     {{"Wide,Right", {"trqc"}, {}, IText1}, {"A B,,C", {"trqc"}, {}, IText2}}},
    {"TabFromTheLastCellBelowAMergedCell",
     [](RichDocument &doc) {
         QTextCursor c = cellsFrom(doc, "A", "B");
         if (!ops::mergeCells(c))
             return false;
         c = caretAt(doc, "C");
         return ops::moveToNextCell(c, true, true);
     },
     // The new row is like the one above it, in the table's columns.
     {{"Wide,Right", {"trqc"}, {}, IText1},
      {"A B,,C", {"trqc"}, {}, IText2},
      {",,", {"trqc"}, {}, IText2}}},
};

TEST(RtfTableRows, RowsKeepTheirOwnWordsThroughRowEdits)
{
    for (const RowCase &c : HeaderAndKeptCases)
        checkRows("header_and_kept_rows.rtf", c);
}

TEST(RtfTableRows, ARowOfFewerCellsKeepsItsCellsAndEdgesThroughRowEdits)
{
    for (const RowCase &c : FewerCellsCases)
        checkRows("itext_colspan_first_row.rtf", c);
}

// Many rows, each with a cell edge of its own: more columns together than
// a row may have cells.
QByteArray manyEdges()
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 1100; ++i)
        rtf += "\\trowd\\cellx" + QByteArray::number(1000 + i) + "\\pard\\intbl x\\cell\\row\n";
    return rtf + "}";
}

TEST(RtfTableRows, EachRowIsShownInItsOwnColumns)
{
    struct Cell {
        const char *text;
        int row, column, rowSpan, columnSpan;
    };
    const struct {
        const char *name;
        QByteArray rtf; // or the fixture
        const char *fixture;
        int rows, columns, headingRows;
        std::vector<Cell> cells;
        std::vector<int> columnPixels; // the widths the columns are shown in (empty: not checked)
    } cases[] = {
        {"a first row of two wider cells",
         {},
         "itext_colspan_first_row.rtf",
         2,
         3,
         0,
         {{"Wide", 0, 0, 1, 2}, {"Right", 0, 2, 1, 1}, {"A", 1, 0, 1, 1}, {"B", 1, 1, 1, 1}, {"C", 1, 2, 1, 1}},
         {186, 186, 186}},
        {"a heading row",
         {},
         "header_and_kept_rows.rtf",
         3,
         2,
         1,
         {{"Head A", 0, 0, 1, 1}, {"Kept B", 1, 1, 1, 1}},
         {207, 200}},
        {"a cell merged down over two rows of other edges",
         "{\\rtf1\\ansi\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl Tall\\cell Top\\cell\\row"
         "\\trowd\\clvmrg\\cellx2000\\cellx3000\\cellx4000\\pard\\intbl\\cell Left\\cell Right\\cell\\row}",
         nullptr,
         2,
         3,
         0,
         {{"Tall", 0, 0, 2, 1}, {"Top", 0, 1, 1, 2}, {"Left", 1, 1, 1, 1}, {"Right", 1, 2, 1, 1}},
         {133, 67, 67}},
        {"a row that begins further right",
         "{\\rtf1\\ansi\\trowd\\cellx3000\\pard\\intbl First\\cell\\row"
         "\\trowd\\trleft1500\\cellx3000\\pard\\intbl Second\\cell\\row}",
         nullptr,
         2,
         2,
         0,
         {{"First", 0, 0, 1, 2}, {"Second", 1, 1, 1, 1}},
         {100, 100}},
        // Outside input: cells placed one a column where their edges cannot place them.
        {"more columns together than a row may have", manyEdges(), nullptr, 1100, 1, 0, {{"x", 0, 0, 1, 1}}, {}},
        {"edges that go back", "{\\rtf1\\ansi\\trowd\\cellx3000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row}",
         nullptr, 1, 2, 0, {{"a", 0, 0, 1, 1}, {"b", 0, 1, 1, 1}}, {}},
        {"more cells than edges", "{\\rtf1\\ansi\\trowd\\cellx3000\\pard\\intbl a\\cell b\\cell\\row}", nullptr, 1, 2,
         0, {{"a", 0, 0, 1, 1}, {"b", 0, 1, 1, 1}}, {}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("table.rtf"));
        QFile::remove(path);
        if (c.fixture)
            ASSERT_TRUE(QFile::copy(tableFixture(c.fixture), path));
        else
            ASSERT_TRUE(testsupport::writeAll(path, c.rtf));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        QTextTable *t = firstTable(doc);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rows(), c.rows);
        EXPECT_EQ(t->columns(), c.columns);
        EXPECT_EQ(t->format().headerRowCount(), c.headingRows);
        for (const Cell &want : c.cells) {
            SCOPED_TRACE(want.text);
            const QTextTableCell cell = t->cellAt(caretAt(doc, want.text));
            ASSERT_TRUE(cell.isValid());
            EXPECT_EQ(QList<int>({cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan()}),
                      QList<int>({want.row, want.column, want.rowSpan, want.columnSpan}));
        }
        if (!c.columnPixels.empty()) {
            QList<int> shown;
            for (const QTextLength &l : t->format().columnWidthConstraints())
                shown << (l.type() == QTextLength::FixedLength ? int(l.rawValue()) : -1);
            EXPECT_EQ(shown, QList<int>(c.columnPixels.begin(), c.columnPixels.end()));
        }
    }
}

} // namespace tablerows
