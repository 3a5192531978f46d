// RTF from word processors: what the editor does not model of paragraphs,
// text, rows and cells (style references, tab stops, borders, shading,
// highlighting, kinds of underline, cell borders, row gaps and each row's
// edges) comes back from an unedited save and from a save after an edit
// elsewhere; what it can show is shown; link text keeps its own look; table
// lines made in the editor come back from an RTF file as they were made.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/format/rich_formatting.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "richtext/tables/table_properties.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"
#include "tests/richtext/rtf_paragraphs.h"

using namespace zorvo;

namespace {

QString keptPropertyFixture(const char *name)
{
    return testsupport::fixture(QStringLiteral("rtf/kept/") + QLatin1String(name));
}

using richtest::openRtf;
using richtest::savedRtf;

// The RTF with every colour number replaced by the colour it names
// ("\brdrcf#ff0000"; 0 stays 0), so that files with different colour tables
// compare.
QByteArray withColours(const QByteArray &rtf)
{
    QString text = QString::fromLatin1(rtf);
    QStringList table;
    static const QRegularExpression tableGroup(QStringLiteral("\\{\\\\colortbl([^}]*)\\}"));
    const QRegularExpressionMatch t = tableGroup.match(text);
    if (t.hasMatch()) {
        static const QRegularExpression part(QStringLiteral("\\\\(red|green|blue)(\\d+)"));
        for (const QString &entry : t.captured(1).split(QLatin1Char(';'))) {
            int rgb[3] = {0, 0, 0};
            for (auto it = part.globalMatch(entry); it.hasNext();) {
                const auto m = it.next();
                rgb[m.captured(1) == QLatin1String("red") ? 0 : m.captured(1) == QLatin1String("green") ? 1 : 2]
                    = m.captured(2).toInt();
            }
            table << QStringLiteral("#%1%2%3")
                         .arg(rgb[0], 2, 16, QLatin1Char('0'))
                         .arg(rgb[1], 2, 16, QLatin1Char('0'))
                         .arg(rgb[2], 2, 16, QLatin1Char('0'));
        }
        text.remove(t.capturedStart(), t.capturedLength());
    }
    static const QRegularExpression colourWord(
        QStringLiteral("\\\\(highlight|chcbpat|chcfpat|cbpat|cfpat|brdrcf|clcbpat|clcfpat|trcbpat|trcfpat|cb)(\\d+)"));
    QString out;
    qsizetype last = 0;
    for (auto it = colourWord.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const int index = m.captured(2).toInt();
        out += QLatin1Char('\\') + m.captured(1)
               + (index > 0 && index < table.size() ? table[index] : m.captured(2));
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out.toLatin1();
}

void typeAfter(RichDocument &doc, const char *word)
{
    const qsizetype at = doc.textDocument()->toPlainText().indexOf(QLatin1String(word));
    ASSERT_GE(at, 0) << word;
    QTextCursor cursor(doc.textDocument());
    cursor.setPosition(int(at + qstrlen(word)));
    cursor.insertText(QStringLiteral(" typed"));
}

// The cursor's format at the first character of a word.
QTextCharFormat formatOf(const RichDocument &doc, const QString &word)
{
    QTextCursor found = doc.textDocument()->find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor at(doc.textDocument());
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QTextBlockFormat blockOf(const RichDocument &doc, const QString &word)
{
    const QTextCursor found = doc.textDocument()->find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    return found.block().blockFormat();
}

QTextTable *firstTable(const RichDocument &doc)
{
    for (QTextFrame *f : doc.textDocument()->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    return nullptr;
}

struct KeptCase {
    const char *fixture;
    const char *typedAfter;               // the edit elsewhere: a word typed after this one
    std::vector<const char *> words;      // each save holds these (colours as "#rrggbb")
    std::vector<const char *> notWritten; // and none of these
};

} // namespace

TEST(RtfKeptProperties, UneditedAndEditedSavesKeepWhatTheEditorDoesNotModel)
{
    const KeptCase cases[] = {
        {"libreoffice_letter_tabs.rtf",
         "Yours",
         {// style references of paragraphs and text
          "\\s16", "\\s17", "\\cs15",
          // tab stops with their kinds and leaders
          "\\tldot\\tqr\\tx9638", "\\tqdec\\tx2268\\tqc\\tx5103",
          // paragraph borders and shading
          "\\brdrt\\brdrs\\brdrw10\\brdrcf#ff0000\\brsp54", "\\brdrb\\brdrdb\\brdrw30\\brdrcf#ff0000\\brsp54",
          "\\cbpat#dde8cb",
          // highlighting and background of text
          "\\highlight#ffff00", "\\chcbpat#00ff00",
          // kinds of underline
          "\\uldb", "\\ulwave", "\\uld ",
          // cell borders: double, thick and coloured, a cell's own sides
          "\\clbrdrt\\brdrdb\\brdrw30\\brdrcf#000000\\clbrdrl\\brdrdb\\brdrw30\\brdrcf#000000\\clbrdrb\\brdrdb"
          "\\brdrw30\\brdrcf#000000\\cellx3157",
          "\\clbrdrt\\brdrs\\brdrw60\\brdrcf#ff0000\\clbrdrl\\brdrs\\brdrw60\\brdrcf#ff0000\\clbrdrb\\brdrs\\brdrw60"
          "\\brdrcf#ff0000\\cellx6368",
          // a row's own words, and a second row with its own edge and widths
          "\\trpaddl55", "\\trleft-55", "\\trleft1079", "\\cellx2500\\cellx5000\\cellx9583",
          // a row of fewer cells
          "\\cellx4000\\cellx9583\n"},
         {"\\trgaph60", "\\clbrdrr\\brdrdb", "\\cellx3157\\cellx6368\\cellx9583\n\\pard\\plain\\intbl"}},
        {"abiword_table_and_bookmark.rtf",
         "After",
         {"\\s1", "\\s2", "\\trgaph108", "\\trbrdrt\\brdrs\\brdrw10",
          "\\clbrdrt\\brdrs\\brdrw10\\brdrcf#ff0000\\clbrdrl\\brdrs\\brdrw10\\brdrcf#ff0000",
          "\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone", "HYPERLINK \\\\l \"first\""},
         {"\\trgaph60", "HYPERLINK \"#first\""}},
        {"doxygen_member_links.rtf",
         "documentation",
         {"\\s41", "\\cs37", "HYPERLINK \\\\l \"AAAAAAAAAB\"", "HYPERLINK \\\\l \"AAAAAAAAAC\""},
         {"HYPERLINK \"#AAAAAAAAAB\""}},
    };
    QTemporaryDir dir;
    for (const KeptCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = dir.filePath(QLatin1String(c.fixture));
        ASSERT_TRUE(QFile::copy(keptPropertyFixture(c.fixture), path));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        const QByteArray unedited = withColours(savedRtf(doc, path));
        // Saved and opened again, the file keeps them too.
        const QString again = dir.filePath(QStringLiteral("again.rtf"));
        ASSERT_TRUE(testsupport::writeAll(again, savedRtf(doc, path)));
        RichDocument reopened;
        ASSERT_TRUE(openRtf(reopened, again));
        const QByteArray second = withColours(savedRtf(reopened, again));
        typeAfter(doc, c.typedAfter);
        const QByteArray edited = withColours(savedRtf(doc, path));
        ASSERT_TRUE(edited.contains("typed"));
        for (const auto &[name, saved] : {std::pair{"unedited", &unedited}, std::pair{"saved twice", &second},
                                          std::pair{"edited elsewhere", &edited}}) {
            for (const char *word : c.words)
                EXPECT_TRUE(saved->contains(word)) << name << " save lacks " << word << "\n" << saved->toStdString();
            for (const char *word : c.notWritten)
                EXPECT_FALSE(saved->contains(word)) << name << " save holds " << word;
        }
    }
}

TEST(RtfKeptProperties, TabStopsShadingHighlightingUnderlinesAndCellBordersAreShown)
{
    RichDocument doc;
    ASSERT_TRUE(openRtf(doc, keptPropertyFixture("libreoffice_letter_tabs.rtf")));

    const QList<QTextOption::Tab> tabbed = blockOf(doc, QStringLiteral("Tabbed")).tabPositions();
    ASSERT_EQ(tabbed.size(), 1);
    EXPECT_NEAR(tabbed[0].position, 9638 / 15.0, 0.01);
    EXPECT_EQ(tabbed[0].type, QTextOption::RightTab);
    const QList<QTextOption::Tab> decimal = blockOf(doc, QStringLiteral("Decimal")).tabPositions();
    ASSERT_EQ(decimal.size(), 2);
    EXPECT_EQ(decimal[0].type, QTextOption::DelimiterTab);
    EXPECT_EQ(decimal[1].type, QTextOption::CenterTab);
    EXPECT_EQ(blockOf(doc, QStringLiteral("Shaded")).background().color(), QColor(0xdd, 0xe8, 0xcb));
    EXPECT_FALSE(blockOf(doc, QStringLiteral("Boxed")).hasProperty(QTextFormat::BackgroundBrush));

    const struct {
        const char *word;
        QColor background; // invalid: none
        QTextCharFormat::UnderlineStyle underline;
    } runs[] = {
        {"marked", QColor(Qt::yellow), QTextCharFormat::NoUnderline},
        {"backed", QColor(Qt::green), QTextCharFormat::NoUnderline},
        {"doubled", QColor(), QTextCharFormat::SingleUnderline},
        {"waved", QColor(), QTextCharFormat::WaveUnderline},
        {"dotted", QColor(), QTextCharFormat::DotLine},
        {"Some", QColor(), QTextCharFormat::NoUnderline},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.word);
        const QTextCharFormat f = formatOf(doc, QLatin1String(run.word));
        EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : QColor(), run.background);
        EXPECT_EQ(f.underlineStyle(), run.underline);
    }

    // The cells show the sides their borders name, in their widths,
    // colours and kinds; the second row's cells have none.
    QTextTable *table = firstTable(doc);
    ASSERT_NE(table, nullptr);
    const auto sides = [&](const QTextTableCell &cell) {
        const QTextTableCellFormat f = cell.format().toTableCellFormat();
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(f.leftBorder())
            .arg(f.topBorder())
            .arg(f.rightBorder())
            .arg(f.bottomBorder())
            .arg(f.leftBorderBrush().color().name())
            .arg(f.leftBorderStyle() == QTextFrameFormat::BorderStyle_Double ? "double" : "");
    };
    const auto cellOf = [&](const char *text) {
        const QTextCursor found = doc.textDocument()->find(QLatin1String(text), table->firstPosition(),
                                                           QTextDocument::FindCaseSensitively);
        return table->cellAt(found.selectionStart());
    };
    EXPECT_EQ(sides(cellOf("Double")), QStringLiteral("3 3 0 3 #000000 double"));
    EXPECT_EQ(sides(cellOf("Thick")), QStringLiteral("4 4 0 4 #ff0000 "));
    EXPECT_EQ(sides(cellOf("Single")), QStringLiteral("1 1 1 1 #000000 "));
    EXPECT_EQ(sides(cellOf("None")).left(8), QStringLiteral("0 0 0 0 "));
    // Nor the cell added before the second row, which begins further right.
    const QTextTableCell added = table->cellAt(1, 0);
    EXPECT_EQ(added.row(), 1);
    EXPECT_LT(added.column(), cellOf("None").column());
    EXPECT_EQ(sides(added).left(8), QStringLiteral("0 0 0 0 "));
}

TEST(RtfKeptProperties, LinkTextKeepsItsOwnLookOnScreenAndInTheFile)
{
    const struct {
        const char *fixture;
        const char *word;
        const char *family;
        bool bold;
        const char *target;
    } links[] = {
        {"doxygen_member_links.rtf", "set_value", "Times New Roman", true, "#AAAAAAAAAB"},
        {"doxygen_member_links.rtf", "get_value", "Courier New", false, "#AAAAAAAAAC"},
        {"pandoc_code_links.rtf", "set_value", "Courier", false, "http://example.org/api#set_value"},
        {"pandoc_code_links.rtf", "manual", "Helvetica", true, "http://example.org/manual"},
    };
    QTemporaryDir dir;
    for (const auto &link : links) {
        SCOPED_TRACE(std::string(link.fixture) + " " + link.word);
        const QString path = dir.filePath(QLatin1String(link.fixture));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(keptPropertyFixture(link.fixture), path));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        const auto check = [&](const RichDocument &d, const char *when) {
            SCOPED_TRACE(when);
            const QTextCharFormat f = formatOf(d, QLatin1String(link.word));
            EXPECT_EQ(f.anchorHref(), QLatin1String(link.target));
            EXPECT_EQ(f.fontFamilies().toStringList().value(0), QLatin1String(link.family));
            EXPECT_EQ(f.fontWeight() == QFont::Bold, link.bold);
            EXPECT_TRUE(f.fontUnderline());
        };
        check(doc, "opened");
        const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
        ASSERT_TRUE(testsupport::writeAll(saved, savedRtf(doc, path)));
        RichDocument again;
        ASSERT_TRUE(openRtf(again, saved));
        check(again, "saved and opened again");
    }
}

TEST(RtfKeptProperties, TableLinesMadeInTheEditorComeBackFromAnRtfFile)
{
    const struct {
        int widthIndex; // of the table dialog: 0, 1, 2 or 4 pixels
        BgrColor color;
        bool onlyTop;
    } looks[] = {{2, clRed, false}, {3, clBlue, false}, {1, clRed, true}, {0, clRed, false}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.widthIndex);
        TableProperties made;
        made.columns = 3;
        made.rows = 2;
        made.borderWidthIndex = look.widthIndex;
        made.borderColor = look.color;
        made.onlyTopBorder = look.onlyTop;
        RichItem item;
        item.style = RichItemStyle::Table;
        item.table = std::make_shared<RichTable>(made.newTable());
        RichDocument doc;
        doc.setItems({item, RichItem::textItem(QStringLiteral("after"), 0, true)});
        const RichItem shown = doc.item(0);
        ASSERT_TRUE(shown.table);
        const QByteArray rtf = RtfWriter::write(doc.items(), doc.styleSet(), QStringLiteral("/tmp/t.rtf"));
        const RtfReader::Result r = RtfReader::read(rtf, doc.styleSet(), QStringLiteral("/tmp/t.rtf"),
                                                    RtfReader::Styles::Add);
        RichDocument again;
        again.setStyleSet(r.styles);
        again.setItems(r.items);
        const RichItem back = again.item(0);
        ASSERT_TRUE(back.table);
        const RichTable &t = *back.table;
        const RichTable &m = *shown.table;
        const int width = TableProperties::borderWidthFor(look.widthIndex);
        EXPECT_EQ(t.cellBorderWidth, width);
        for (const RichCell &cell : m.cells) {
            const RichCell *c = t.cellAt(cell.row, cell.column);
            ASSERT_NE(c, nullptr);
            if (width == 0)
                continue;
            EXPECT_EQ(c->visibleBorders, cell.visibleBorders) << cell.row << "," << cell.column;
            EXPECT_EQ(c->borderColor != clNone ? c->borderColor : t.borderColor, look.color);
        }
        // On screen too: each cell's lines in their colour and width.
        const auto lines = [](const RichDocument &d, int row, int column) {
            QTextTable *table = firstTable(d);
            if (!table)
                return QString();
            const QTextTableCellFormat f = table->cellAt(row, column).format().toTableCellFormat();
            const bool any = f.leftBorder() + f.topBorder() + f.rightBorder() + f.bottomBorder() > 0;
            return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(f.leftBorder())
                .arg(f.topBorder())
                .arg(f.rightBorder())
                .arg(f.bottomBorder())
                .arg(any ? f.topBorderBrush().color().name() : QString());
        };
        for (int row = 0; row < made.rows; ++row)
            for (int column = 0; column < made.columns; ++column)
                EXPECT_EQ(lines(again, row, column), lines(doc, row, column)) << row << "," << column;
    }
}

TEST(RtfKeptProperties, FormattingChangedInTheEditorIsWrittenInsteadOfWhatWasKept)
{
    RichDocument doc;
    const QString path = keptPropertyFixture("libreoffice_letter_tabs.rtf");
    ASSERT_TRUE(openRtf(doc, path));
    StyleSet styles = doc.styleSet();
    const auto styleOf = [&](const char *word) {
        return formatOf(doc, QLatin1String(word)).intProperty(RichDocument::TextStyleProperty);
    };
    // The doubled word is given the first text style; the text style of the
    // highlighted one gets a background, which its text shows instead.
    QTextCursor doubled = doc.textDocument()->find(QStringLiteral("doubled"));
    ASSERT_TRUE(RichFormatting::applyTextStyle(doc, doubled, TextStyleRole::Normal));
    styles.textStyles[styleOf("marked")].backColor = clRed;
    doc.setStyleSet(styles);
    // The tabbed paragraph is given the first paragraph style.
    QTextCursor cursor = doc.textDocument()->find(QStringLiteral("Tabbed"));
    QTextBlockFormat plain = doc.styleSet().blockFormat(0);
    plain.setProperty(RichDocument::ParaStyleProperty, 0);
    cursor.setBlockFormat(plain);

    const QByteArray saved = withColours(savedRtf(doc, path));
    EXPECT_FALSE(saved.contains("\\uldb")) << saved.toStdString();
    // The new background as shading, highlighting and background colour;
    // the yellow highlighting read is gone.
    EXPECT_FALSE(saved.contains("\\highlight#ffff00")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\\chcbpat#ff0000\\highlight#ff0000\\cb#ff0000 marked")) << saved.toStdString();
    // (The style sheet of the file's head still names its own tab stops.)
    const QByteArray body = saved.mid(saved.indexOf("\\pard"));
    EXPECT_FALSE(body.contains("\\tqr\\tx9638")) << saved.toStdString();
    // The rest stays as read.
    EXPECT_TRUE(saved.contains("\\ulwave")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\\tqdec\\tx2268")) << saved.toStdString();
}

TEST(RtfKeptProperties, MoreKindsThanTheStylesHoldOpenEditableAndComeBackWhereTheyWere)
{
    // Each paragraph has a tab stop of its own, each text its own size with
    // highlighting: more than a style set's paragraph and text styles. The
    // words stay with their paragraphs and texts, not with styles.
    const struct {
        const char *name;
        int count;
        const char *paragraph; // %1: the paragraph's number
        const char *word;      // on paragraph i (%1 as above), or on its text
        bool onText;
    } cases[] = {
        {"tab stops", StyleSet::MaxParaStyles + 1, "\\pard\\tx%1 a%1\\tab b\\par\n", "\\tx%1", false},
        {"highlighting", StyleSet::MaxTextStyles + 1, "\\pard{\\highlight1\\fs%1 a%1}\\par\n", "\\highlight1", true},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;}\n";
        for (int i = 0; i < c.count; ++i)
            rtf += QString::fromLatin1(c.paragraph).arg(100 + 2 * i).toLatin1();
        rtf += "}";
        const QString path = dir.filePath(QStringLiteral("many.rtf"));
        ASSERT_TRUE(testsupport::writeAll(path, rtf));
        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
        EXPECT_FALSE(r.readOnly) << r.error.toStdString();
        const std::vector<richtest::RtfParagraph> saved = richtest::rtfParagraphs(savedRtf(doc, path));
        for (int i = 0; i < c.count; ++i) {
            const QString text = QStringLiteral("a%1").arg(100 + 2 * i);
            const QByteArray word = QString::fromLatin1(c.word).arg(100 + 2 * i).toLatin1();
            const richtest::RtfParagraph *p = richtest::rtfParagraphWith(saved, text);
            ASSERT_NE(p, nullptr) << text.toStdString();
            const richtest::RtfRun *run = richtest::rtfRunWith(saved, text);
            ASSERT_NE(run, nullptr);
            EXPECT_TRUE(c.onText ? run->words.contains(word) : p->has(word)) << text.toStdString();
        }
    }
}
