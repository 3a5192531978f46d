// Lists in RTF: numbered and bulleted lists of other writers (the list
// table of LibreOffice and AbiWord, the older paragraph numbering of
// WordPad) open as the editor's lists, with their levels, bullets and
// numbers, and come back as lists after a save, unedited or edited; a list
// made with the editor's list buttons is written as an RTF list and reads
// back as the same list.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/format/rich_formatting.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_test_documents.h"

using namespace zorvo;

// Named, for the unity build: helpers of other test files share its unit.
namespace rtf_lists_test {

// Each paragraph as the user sees it: a list item as its depth, its marker
// and its text ("1 ◦|Whole"), other paragraphs as their text.
QStringList paragraphsOf(const RichItemList &items, const StyleSet &styles)
{
    QStringList out;
    for (const RichItem &item : items) {
        if (item.style == RichItemStyle::Table)
            continue;
        if (item.newParagraph)
            out << QString();
        if (out.isEmpty())
            out << QString();
        if (item.style == RichItemStyle::ListMarker)
            out.last() += QStringLiteral("%1 %2|").arg(styles.listDepth(item.listStyle, item.listLevel))
                              .arg(item.text.trimmed());
        else if (item.isText())
            out.last() += item.text;
    }
    return out;
}

QStringList paragraphsOf(const RichDocument &doc)
{
    return paragraphsOf(doc.items(), doc.styleSet());
}

struct Opened {
    QStringList paragraphs;
    QByteArray bytes;
};

Opened reopened(const QString &path)
{
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.readOnly);
    return {paragraphsOf(doc), testsupport::readAll(path)};
}

TEST(RtfLists, ListsOfOtherWritersAreShownAndKeptThroughSaves)
{
    struct Case {
        const char *fixture;
        QStringList paragraphs;
        // Written back as read: the list's own group (its look beyond what
        // the editor shows).
        QByteArray keptAsRead;
    };
    const Case cases[] = {
        {"rtf/lists/libreoffice_bullets_and_numbers.rtf",
         {"Shopping", "1 \u2022|Bread", "1 \u2022|Milk", "2 \u25E6|Whole", "2 \u25E6|Skimmed", "1 \u2022|Eggs", "Steps",
          "1 1.|Mix", "1 2.|Knead", "2 a.|Wait an hour", "1 3.|Bake", "Enjoy."},
         "{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace0"
         "\\levelindent0{\\leveltext \\'01\\u9702 ?;}{\\levelnumbers;}"},
        {"rtf/lists/abiword_numbered_and_bullets.rtf",
         {"Continued from page two:", "1 3.|Third step", "1 4.|Fourth step", "1 \u2022|A note", "The end."},
         "{\\listlevel\\levelnfc0\\levelstartat3\\levelspace0\\levelfollow0\\levelindent0{\\leveltext\\'02\\'00.;}"},
        {"rtf/lists/wordpad_old_numbering.rtf",
         {"Packing list", "0 \u2022|Tent", "0 \u2022|Stove", "1 \u2022|Matches", "0 \u2022|Map", "Then:",
          "0 1.|Pitch the tent", "0 2.|Light the stove", "Later:", "0 1.|Sleep", ""},
         {}},
        // A head with a word before its style sheet.
        {"rtf/lists/libreoffice_letter_with_head.rtf",
         {"Dear members of the board,", "Meeting\t14 January\t10:00", "We propose the following points:",
          "1 1.|The new controller board", "1 2.|The budget for next year", "1 3.|Any other business", "Kind regards,",
          "Jan"},
         "{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'02\\'00.;}"},
        // The text a level puts around its number; a number that also
        // shows those of the levels above shows its own.
        {"rtf/lists/libreoffice_number_text.rtf",
         {"Terms of delivery", "1 (1)|Prices", "2 a)|Excluding tax", "3 1|Within the union", "1 (2)|Payment",
          "1 \u00A7i -|Signed", "The end."},
         "{\\leveltext \\'03\\'00.\\'02;}{\\levelnumbers\\'01\\'03;}"},
        // The older numbering's text before and after the number, written
        // as a list of the list table.
        {"rtf/lists/wordpad_numbers_in_parentheses.rtf",
         {"Rules", "0 (1)|Be kind", "0 (2)|Be on time", "Sections:", "0 A)|Hardware", "0 B)|Software", ""},
         "{\\leveltext\\'03(\\'00);}{\\levelnumbers\\'02;}"},
        // An override that gives a level a look of its own.
        {"rtf/lists/word_override_level_look.rtf",
         {"Steps", "1 1.|Open the case", "1 2.|Fit the board", "Done."},
         "{\\lfolevel\\listoverrideformat{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow0"
         "\\levelstartat1\\levelold\\levelspace0\\levelindent0{\\leveltext\\'02\\'00);}{\\levelnumbers\\'01;}"},
        // Bullets written as text stay text, shown once.
        {"rtf/lists/pandoc_lists.rtf",
         {"\u2022\tone", "\u2022\ttwo", "\u2013\tsub a", "\u2022\tthree", "1.\tfirst", "2.\tsecond"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("document.rtf"));
        ASSERT_TRUE(testsupport::writeAll(path, testsupport::readAll(testsupport::fixture(QString::fromLatin1(c.fixture)))));

        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
        ASSERT_FALSE(opened.readOnly);
        EXPECT_EQ(paragraphsOf(doc), c.paragraphs);
        const bool hasLists = std::any_of(c.paragraphs.begin(), c.paragraphs.end(),
                                          [](const QString &p) { return p.contains(u'|'); });

        const QString unedited = dir.filePath(QStringLiteral("unedited.rtf"));
        ASSERT_TRUE(RichFileIo::save(doc, unedited, unedited, 1, richtest::backupOf).ok);
        {
            SCOPED_TRACE("unedited save");
            const Opened after = reopened(unedited);
            EXPECT_EQ(after.paragraphs, c.paragraphs);
            EXPECT_EQ(after.bytes.contains("{\\*\\listtable"), hasLists);
            // The lists stand after a style sheet the file has, where word
            // processors look for them.
            if (after.bytes.contains("{\\stylesheet") && hasLists)
                EXPECT_LT(after.bytes.indexOf("{\\stylesheet"), after.bytes.indexOf("{\\*\\listtable"));
            if (!c.keptAsRead.isEmpty())
                EXPECT_TRUE(after.bytes.contains(c.keptAsRead)) << after.bytes.toStdString();
        }

        // A word typed at the end, outside the lists.
        QTextCursor cursor(doc.textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" Edited"));
        QStringList expected = c.paragraphs;
        expected.last() += QStringLiteral(" Edited");
        const QString edited = dir.filePath(QStringLiteral("edited.rtf"));
        ASSERT_TRUE(RichFileIo::save(doc, edited, edited, 1, richtest::backupOf).ok);
        {
            SCOPED_TRACE("edited save");
            const Opened after = reopened(edited);
            EXPECT_EQ(after.paragraphs, expected);
            if (!c.keptAsRead.isEmpty())
                EXPECT_TRUE(after.bytes.contains(c.keptAsRead));
        }
    }
}

// The text of every block, for what the screen shows.
QStringList blocksOf(const RichDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

TEST(RtfLists, ListMadeWithTheListButtonsComesBackAsTheSameList)
{
    // "• List" over five paragraphs, the third and fourth indented; then a
    // numbered list, and a second one that starts again at 1.
    RichDocument doc;
    doc.setItems({richtest::para(QStringLiteral("Apples")), richtest::para(QStringLiteral("Pears")),
                  richtest::para(QStringLiteral("Conference")), richtest::para(QStringLiteral("Williams")),
                  richtest::para(QStringLiteral("Plums")), richtest::para(QStringLiteral("Between")),
                  richtest::para(QStringLiteral("First")), richtest::para(QStringLiteral("Second")),
                  richtest::para(QStringLiteral("Again")), richtest::para(QStringLiteral("Once more"))});
    QTextDocument *text = doc.textDocument();
    auto blockCursor = [&](int from, int to) {
        QTextCursor c(text->findBlockByNumber(from));
        c.setPosition(text->findBlockByNumber(to).position(), QTextCursor::KeepAnchor);
        return c;
    };
    QTextCursor bullets = blockCursor(0, 4);
    RichFormatting::applyList(doc, bullets, 0, 0, -1);
    for (int b : {2, 3}) {
        QTextCursor c(text->findBlockByNumber(b));
        ASSERT_TRUE(RichFormatting::indent(doc, c, true));
    }
    QTextCursor numbers = blockCursor(6, 7);
    RichFormatting::applyList(doc, numbers, 1, 0, 0);
    QTextCursor again = blockCursor(8, 9);
    RichFormatting::applyList(doc, again, 1, 0, 0);
    const QStringList made = {"0 \u2022|Apples", "0 \u2022|Pears", "1 \u2022|Conference", "1 \u2022|Williams",
                              "0 \u2022|Plums",  "Between",        "0 1.|First",        "0 2.|Second",
                              "0 1.|Again",      "0 2.|Once more"};
    ASSERT_EQ(paragraphsOf(doc), made);
    const QStringList screen = blocksOf(doc);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fruit.rtf"));
    ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
    const QByteArray bytes = testsupport::readAll(path);
    EXPECT_TRUE(bytes.contains("{\\*\\listtable")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("{\\*\\listoverridetable"));
    EXPECT_TRUE(bytes.contains("\\ls1\\ilvl1 {\\listtext"));
    EXPECT_TRUE(bytes.contains("\\listoverridestartat\\levelstartat1"));

    RichDocument back;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(back, sets, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(blocksOf(back), screen);
    EXPECT_EQ(paragraphsOf(back), paragraphsOf(doc));
    // The lists are the set's own again: the buttons know them.
    QStringList lists;
    for (const RichItem &item : back.items())
        if (item.style == RichItemStyle::ListMarker)
            lists << QString::number(item.listStyle);
    EXPECT_EQ(lists, QStringList({"0", "0", "0", "0", "0", "1", "1", "1", "1"}));

    // Enter at the end of "Williams" continues the list at its level.
    QTextCursor enter(back.textDocument()->findBlockByNumber(3));
    enter.movePosition(QTextCursor::EndOfBlock);
    ASSERT_TRUE(back.splitListItem(enter));
    const QTextBlock added = back.textDocument()->findBlockByNumber(4);
    const RichDocument::MarkerSpan marker = RichDocument::listMarker(added);
    ASSERT_TRUE(marker.isValid());
    EXPECT_EQ(marker.format.intProperty(RichDocument::ListStyleProperty), 0);
    EXPECT_EQ(marker.format.intProperty(RichDocument::ListLevelProperty), 1);
}

TEST(RtfLists, AChangedListIsWrittenWithTheTextAroundItsNumbers)
{
    // A list of the file whose levels changed is written anew: its numbers
    // keep the text around them, for readers of lists and of "\listtext".
    const QByteArray rtf = testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/lists/libreoffice_number_text.rtf")));
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
    ASSERT_TRUE(r.ok);
    StyleSet changed = r.styles;
    int list = -1;
    for (int i = 0; i < int(changed.listStyles.size()); ++i)
        if (!changed.listStyles[i].rtfGroup.isEmpty() && changed.listStyles[i].levels.size() == 3)
            list = i;
    ASSERT_GE(list, 0);
    changed.listStyles[list].levels[0].leftIndent += 24;
    changed.listStyles[list].levels[0].markerIndent += 24;
    RichDocument doc;
    doc.setStyleSet(changed);
    doc.setItems(r.items);
    const QStringList shown = paragraphsOf(doc);
    EXPECT_EQ(shown.mid(0, 3), QStringList({"Terms of delivery", "2 (1)|Prices", "2 a)|Excluding tax"}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changed.rtf"));
    ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
    const Opened after = reopened(path);
    EXPECT_EQ(after.paragraphs, shown);
    for (const char *written : {"{\\leveltext\\'03(\\'00);}{\\levelnumbers\\'02;}",
                                "{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}", "(2)\\tab"})
        EXPECT_TRUE(after.bytes.contains(written)) << written << "\n" << after.bytes.toStdString();
}

TEST(RtfLists, AnOverrideKeptAsReadNamesItsFontAndItsList)
{
    // The override's level look names Courier New: written back, its font word
    // names Courier New in the written font table, and its list and number are
    // those the list and the items are written with.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("steps.rtf"));
    ASSERT_TRUE(testsupport::writeAll(
        path, testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/lists/word_override_level_look.rtf")))));
    RichDocument doc;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(doc, sets, path).ok);
    ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
    const QByteArray bytes = testsupport::readAll(path);
    const qsizetype at = bytes.indexOf("{\\listoverride\\listid");
    ASSERT_GE(at, 0) << bytes.toStdString();
    const QByteArray override = bytes.mid(at, bytes.indexOf('\n', at) - at);
    const QRegularExpression font(QStringLiteral("\\\\f(\\d+)\\\\fbias0"));
    const QRegularExpressionMatch f = font.match(QString::fromLatin1(override));
    ASSERT_TRUE(f.hasMatch()) << override.toStdString();
    const QRegularExpression entry(QStringLiteral("\\{\\\\f%1\\\\[^;]*Courier New;").arg(f.captured(1)));
    EXPECT_TRUE(QString::fromLatin1(bytes).contains(entry)) << bytes.toStdString();
    const QRegularExpression ids(QStringLiteral("\\\\listid(\\d+).*\\\\ls(\\d+)\\}$"));
    const QRegularExpressionMatch m = ids.match(QString::fromLatin1(override));
    ASSERT_TRUE(m.hasMatch()) << override.toStdString();
    EXPECT_TRUE(bytes.contains("\\listid" + m.captured(1).toLatin1() + "}"));
    EXPECT_TRUE(bytes.contains("\\ls" + m.captured(2).toLatin1() + "\\ilvl0"));
}

TEST(RtfLists, PastedListsTakeTheStyleSetsOwnLists)
{
    // Pasted into a document whose style set stays: bullets become the set's
    // bullets and numbers its numbers, the number read shown.
    const QByteArray rtf = testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/lists/abiword_numbered_and_bullets.rtf")));
    const StyleSet styles;
    const RtfReader::Result r = RtfReader::read(rtf, styles, QString(), RtfReader::Styles::Closest);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.styles.listStyles.size(), styles.listStyles.size());
    EXPECT_EQ(paragraphsOf(r.items, styles),
              QStringList({"Continued from page two:", "0 3.|Third step", "0 4.|Fourth step", "0 \u2022|A note",
                           "The end."}));
    QStringList lists;
    for (const RichItem &item : r.items)
        if (item.style == RichItemStyle::ListMarker)
            lists << QString::number(item.listStyle);
    EXPECT_EQ(lists, QStringList({"1", "1", "0"}));
}

TEST(RtfLists, ListTextWithoutAKnownListStaysText)
{
    // A paragraph that names a list the file does not define keeps the
    // number its writer showed.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\ls7{\\listtext 4.\\tab}Fourth\\par}";
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
    EXPECT_EQ(paragraphsOf(r.items, r.styles), QStringList({"4.\tFourth"}));
}

TEST(RtfLists, EachListCountsOnItsOwn)
{
    // Two numbered lists, then an empty item of the first in a table cell:
    // the second list starts at 1 whether it has a list style of its own or
    // shares the set's numbers with the first, and the empty item keeps its
    // marker.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li360}\\listid7}"
        "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li360}\\listid8}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid8\\ls2}}"
        "\\pard\\ls1{\\listtext 1.\\tab}Alpha\\par{\\listtext 2.\\tab}Beta\\par"
        "\\pard\\ls2{\\listtext 1.\\tab}Gamma\\par"
        "\\trowd\\cellx2000\\pard\\intbl\\ls1{\\listtext 3.\\tab}\\cell\\row}";
    for (const RtfReader::Styles mode : {RtfReader::Styles::Add, RtfReader::Styles::Closest}) {
        SCOPED_TRACE(mode == RtfReader::Styles::Add ? "own list styles" : "the set's lists");
        const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), mode);
        RichDocument doc;
        doc.setStyleSet(r.styles);
        doc.setItems(r.items);
        const RichItemList items = doc.items();
        EXPECT_EQ(paragraphsOf(items, doc.styleSet()).mid(0, 3),
                  QStringList({"0 1.|Alpha", "0 2.|Beta", "0 1.|Gamma"}));
        ASSERT_EQ(items.size(), size_t(7));
        ASSERT_TRUE(items.back().table);
        const RichItemList &cell = items.back().table->cells.front().items;
        ASSERT_FALSE(cell.empty());
        EXPECT_EQ(cell.front().style, RichItemStyle::ListMarker);
        EXPECT_EQ(cell.front().text, QStringLiteral("3.\t"));
    }
}

TEST(RtfLists, MoreListsThanADocumentHoldsOpenReadOnly)
{
    // Each list is a list style of its own; beyond what a style set holds
    // a list would lose its look on saving, so the file is not written over.
    QByteArray table = "{\\*\\listtable", overrides = "{\\*\\listoverridetable", body;
    for (int i = 1; i <= StyleSet::MaxListStyles + 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        table += "{\\list{\\listlevel\\levelnfc0\\levelstartat" + n + "{\\leveltext\\'02\\'00.;}\\fi-360\\li"
                 + QByteArray::number(360 + i) + "}\\listid" + n + "}";
        overrides += "{\\listoverride\\listid" + n + "\\ls" + n + "}";
        body += "\\pard\\ls" + n + " Item\\par";
    }
    const QByteArray rtf = "{\\rtf1\\ansi" + table + "}" + overrides + "}" + body + "}";
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
    EXPECT_EQ(r.styles.listStyles.size(), size_t(StyleSet::MaxListStyles));
    ASSERT_EQ(r.notKept.size(), 1);
    EXPECT_TRUE(r.notKept.front().contains(QStringLiteral("lists"))) << r.notKept.front().toStdString();
    int markers = 0;
    for (const RichItem &item : r.items)
        markers += item.style == RichItemStyle::ListMarker;
    EXPECT_EQ(markers, StyleSet::MaxListStyles + 5);
}

// The markers of a document's list items, in order.
QStringList markersOf(const RichItemList &items)
{
    QStringList out;
    for (const RichItem &item : items)
        if (item.style == RichItemStyle::ListMarker)
            out << item.text;
    return out;
}

// RTF read into a document as the editor opens it, and what that document
// writes: without the file's head, and with it (as a save of an opened file).
struct ReadAndSaved {
    QStringList markers;
    QByteArray written, writtenWithHead;
};

ReadAndSaved readAndSaved(const QByteArray &rtf)
{
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
    RichDocument doc;
    doc.setStyleSet(r.styles);
    doc.setItems(r.items);
    return {markersOf(doc.items()), RtfWriter::write(doc.items(), doc.styleSet(), QString()),
            RtfWriter::write(doc.items(), doc.styleSet(), QString(), &r.groups)};
}

TEST(RtfLists, AListItemsMarkerIsTheSameAfterASave)
{
    // Bullets of fonts of symbols and list words that a damaged or unusual
    // file gives (the shapes the RTF fuzz target found): each marker reads
    // back as it was shown, saved with the file's head or without it.
    const QByteArray list = "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 One\\par}";
    const auto bulletList = [&](const QByteArray &head, const QByteArray &level) {
        return "{\\rtf1\\ansi" + head + "{\\*\\listtable{\\list{\\listlevel\\levelnfc23" + level + "}\\listid1}}"
               + list;
    };
    const struct {
        const char *what;
        QByteArray rtf;
        QString marker;
    } cases[] = {
        {"Symbol's private-range bullet where a second font table drops Symbol",
         bulletList("{\\fonttbl{\\f1 Symbol;}}{\\fonttbl{\\f0 Arial;}}{\\info{\\title t}}",
                    "{\\leveltext\\'01\\u-3913 ?;}\\f1"),
         QStringLiteral("\u2022\t")},
        {"a level's font word without its number, font 0 Symbol",
         bulletList("{\\fonttbl{\\f0 Symbol;}{\\f1 Arial;}}", "{\\leveltext\\'01\\u-3913 ?;}\\f"),
         QStringLiteral("\u2022\t")},
        {"Symbol's code where its name in the font table ends in a control character",
         bulletList("{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol\\'07;}}", "{\\leveltext\\'01\\u-3913 ?;}\\f1"),
         QStringLiteral("\u2022\t")},
        {"a control character as the older numbering's bullet",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'07}}One\\par}",
         QStringLiteral("\u2022\t")},
        {"a list id without its number",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01-;}\\f0}"
         "\\listid}}{\\*\\listoverridetable{\\listoverride\\listid\\ls1}}\\pard\\ls1 One\\par}",
         QStringLiteral("-\t")},
        {"Wingdings' code for a small square", bulletList("{\\fonttbl{\\f1\\fcharset2 Wingdings;}}", "{\\leveltext\\'01\\'a7;}\\f1"),
         QStringLiteral("\u25AA\t")},
        {"a middle dot in a font of text", bulletList("{\\fonttbl{\\f1 Arial;}}", "{\\leveltext\\'01\\'b7;}\\f1"),
         QStringLiteral("\u00B7\t")},
    };
    for (const auto &c : cases) {
        const ReadAndSaved first = readAndSaved(c.rtf);
        EXPECT_EQ(first.markers, QStringList{c.marker}) << c.what;
        EXPECT_EQ(readAndSaved(first.written).markers, first.markers) << c.what << "\n" << first.written.toStdString();
        EXPECT_EQ(readAndSaved(first.writtenWithHead).markers, first.markers)
            << c.what << "\n" << first.writtenWithHead.toStdString();
    }
}

TEST(RtfLists, ABulletOfAFontOfSymbolsIsWrittenInItsCode)
{
    // Symbol without "\fcharset2" and its bullet in the private range, as
    // the older numbering gives it (written as a list of the list table):
    // other readers show a font of symbols' codes, not Unicode's bullet, so
    // the list is written in Symbol's code and Symbol marked a font of
    // symbols. A bullet that Symbol has no code for goes in a font of text.
    const struct {
        const char *what;
        QByteArray bullet;
        QString marker;
        QByteArray levelText, font;
    } cases[] = {
        {"Symbol's bullet", "\\u-3913 ?", QStringLiteral("\u2022\t"), "{\\leveltext\\'01\\u-3913\\'b7;}",
         "\\fcharset2 Symbol;"},
        {"Symbol's arrow", "\\'ae", QStringLiteral("\u2192\t"), "{\\leveltext\\'01\\u-3922\\'ae;}", "\\fcharset2 Symbol;"},
        {"a dash Symbol has no code for", "\\u8211 ?", QStringLiteral("\u2013\t"), "{\\leveltext\\'01\\u8211 ?;}",
         "\\fcharset0 Arial;"},
    };
    for (const auto &c : cases) {
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\pard{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb "
                               + c.bullet + "}}One\\par}";
        const ReadAndSaved first = readAndSaved(rtf);
        EXPECT_EQ(first.markers, QStringList{c.marker}) << c.what;
        const QByteArray &out = first.written;
        EXPECT_TRUE(out.contains(c.levelText)) << c.what << "\n" << out.toStdString();
        // The level's font is the one named.
        const qsizetype level = out.indexOf(c.levelText);
        const qsizetype fontWord = out.indexOf("\\f", level + c.levelText.size());
        ASSERT_GE(fontWord, 0) << c.what;
        const QByteArray number = out.mid(fontWord + 2, out.indexOf("\\fi", fontWord) - fontWord - 2);
        EXPECT_TRUE(out.contains("{\\f" + number + c.font)) << c.what << "\n" << out.toStdString();
        EXPECT_EQ(readAndSaved(out).markers, first.markers) << c.what;
    }
}

} // namespace rtf_lists_test


namespace rtf_lists_test {

TEST(RtfLists, TheMessageCountsEveryListBeyondTheListStyles)
{
    // Each list of its own look; the style set holds two lists already. Of
    // a list table longer than the reader reads, the lists not read count
    // too.
    const auto listTable = [](int lists) {
        QByteArray table = "{\\*\\listtable";
        for (int i = 1; i <= lists; ++i)
            table += "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01-;}\\li" + QByteArray::number(360 + i)
                     + "}\\listid" + QByteArray::number(i) + "}";
        return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + table + "}\\pard Text\\par}";
    };
    const QString beyond = QStringLiteral(" beyond the 64 list styles a document holds");
    const struct {
        int lists;
        QString notKept; // empty: none
    } cases[] = {
        {StyleSet::MaxListStyles - 2, QString()},
        {StyleSet::MaxListStyles - 1, QStringLiteral("1 list") + beyond},
        {4096, QStringLiteral("4034 lists") + beyond},
        {4097, QStringLiteral("4035 lists") + beyond},
        {100000, QStringLiteral("99938 lists") + beyond},
    };
    for (const auto &c : cases) {
        const RtfReader::Result r = RtfReader::read(listTable(c.lists), StyleSet(), QString(), RtfReader::Styles::Add);
        EXPECT_EQ(r.notKept, c.notKept.isEmpty() ? QStringList() : QStringList{c.notKept}) << c.lists;
        EXPECT_EQ(r.styles.listStyles.size(), size_t(std::min(c.lists + 2, StyleSet::MaxListStyles))) << c.lists;
    }
}

} // namespace rtf_lists_test
