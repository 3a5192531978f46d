// RTF formatting: the look of every word of files written by word processors
// (fonts, sizes in half points, colours, bold, italic, underline, strike-out,
// paragraph alignment, indents, spacing and line spacing in twips as written,
// table cell widths and the rows' left edge) as opened, after an unedited save
// and after a save with a typed word; and the Mac character set.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;

namespace {

// The lengths of a paragraph as they are written (twips), its line spacing
// and the size of a text in half points.
QString exactLookOf(const TextStyle &t, const ParaStyle &p)
{
    // The pixel lengths in the rest of the look are rounded, so 720 and 725 twips both show as 48
    // there. The twips printed here tell them apart. A line spacing that is a multiple has " mult"
    // after it, as in "sl 276 mult"; an exact or least height stands bare, as in "sl -300" or "sl
    // 360".
    return QStringLiteral(" | twips li %1 fi %2 ri %3 sb %4 sa %5 sl %6%7 fs %8")
        .arg(keptTwips(p.leftIndent, p.leftIndentTwips))
        .arg(keptTwips(p.firstIndent, p.firstIndentTwips))
        .arg(keptTwips(p.rightIndent, p.rightIndentTwips))
        .arg(keptTwips(p.spaceBefore, p.spaceBeforeTwips))
        .arg(keptTwips(p.spaceAfter, p.spaceAfterTwips))
        .arg(p.lineSpacing)
        .arg(p.lineSpacingMultiple ? QStringLiteral(" mult") : QString())
        .arg(t.font.sizeInHalfPoints());
}

// "word: look" for every word in document order, table cells included.
QString lookOf(const StyleSet &styles, const RichItem &item, const QString &cell)
{
    // An item holds indexes into the style set and no formatting of its own, so `styles` must be
    // the set of the document the item came from.
    const TextStyle &t = styles.textStyle(item.style);
    const ParaStyle &p = styles.paraStyle(item.paraStyle);
    const FontInfo &f = t.font;
    // Four fixed places, a dash where the attribute is off: bold alone gives "b---". An expected
    // look thus also fails when an attribute appears that the file does not have.
    QString flags;
    flags += f.bold ? QLatin1Char('b') : QLatin1Char('-');
    flags += f.italic ? QLatin1Char('i') : QLatin1Char('-');
    flags += f.underline ? QLatin1Char('u') : QLatin1Char('-');
    flags += f.strikeOut ? QLatin1Char('s') : QLatin1Char('-');
    // Each arg() fills the lowest marker still left, so the calls must stay in the order of the
    // numbers. The point size is a whole number: 21 half points show as "10pt", and the "fs 21"
    // that exactLookOf() appends holds the exact size. `cell` is empty outside tables and
    // otherwise brings its own " | ".
    return QStringLiteral("%1 %2pt %3 %4 v%5 | align %6 left %7 first %8 right %9 before %10 after %11%12")
        .arg(f.name)
        .arg(f.size)
        .arg(bgrToQColor(f.color).name())
        .arg(flags)
        .arg(t.vAlign)
        .arg(p.align)
        .arg(p.leftIndent)
        .arg(p.firstIndent)
        .arg(p.rightIndent)
        .arg(p.spaceBefore)
        .arg(p.spaceAfter)
        .arg(cell)
        + exactLookOf(t, p);
}

// Walks the items in order and goes down into table cells by calling itself, so `out` ends up in
// reading order. For a table within a cell the inner cell's text replaces the outer one, and a
// word names the innermost cell it stands in.
void addWordLooks(const StyleSet &styles, const RichItemList &items, const QString &cell, QStringList &out)
{
    // Runs of Unicode letters and digits, so accented words stay whole while blanks and
    // punctuation separate words. A word whose letters are split over two items gives two entries.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    for (const RichItem &item : items) {
        // The cell width is given in pixels and in twips, as 2998 twips show as 200 pixels just as
        // 3000 do. The left edge of the rows belongs to the table and is repeated for each word in
        // it.
        if (item.table) {
            for (const RichCell &c : item.table->cells)
                addWordLooks(styles, c.items,
                             QStringLiteral(" | cell %1,%2 width %3 = %4 twips, rows from %5")
                                 .arg(c.row)
                                 .arg(c.column)
                                 .arg(c.bestWidth)
                                 .arg(keptTwips(c.bestWidth, c.widthTwips))
                                 .arg(item.table->leftTwips),
                             out);
            continue;
        }
        if (!item.isText())
            continue;
        // One item has one text style and one paragraph style, so its look is made once and shared
        // by the words found in it.
        const QString look = lookOf(styles, item, cell);
        for (auto it = word.globalMatch(item.text); it.hasNext();)
            out << it.next().captured() + QStringLiteral(": ") + look;
    }
}

QStringList wordLooks(const RichDocument &doc)
{
    QStringList out;
    addWordLooks(doc.styleSet(), doc.items(), QString(), out);
    return out;
}

using richtest::openRtf;
using richtest::savedRtf;

// The looks of the words of the file at `path` after it was saved (and read again).
QStringList looksAfterSave(RichDocument &doc, const QString &path, const QString &savedPath)
{
    // A second document reads the saved file, so the looks come from what was written and not from
    // what `doc` still holds. The checks are EXPECT because an ASSERT cannot be used in a function
    // that returns a value; after a failure the returned list simply will not match.
    EXPECT_TRUE(testsupport::writeAll(savedPath, savedRtf(doc, path)));
    RichDocument again;
    EXPECT_TRUE(openRtf(again, savedPath));
    return wordLooks(again);
}

// `word` is compared as a whole word and `look` as one unbroken stretch of the look. A word may
// therefore be listed twice, once for its pixel part and once for its twips, without spelling out
// what lies between.
struct ExpectedLook {
    const char *word; // its last occurrence
    const char *look; // a part of its look
};

// The first place in the text where the letters of `typedAfter` occur must be that whole word,
// since the test finds it once as a substring of the text and once as an entry of the word list.
struct FormattedFile {
    const char *name;
    const char *typedAfter; // a word after which a word is typed
    std::vector<ExpectedLook> looks;
};

} // namespace

// The word list taken right after opening is the baseline for both saves. The unedited save must
// give the same list again, and the edited one the same list with a single entry added, so a
// change to any other word fails too.
TEST(RtfFormatting, WordsKeepTheirLookWhenOpenedAndSavedUneditedAndEdited)
{
    // At 15 twips to the pixel, "li 720 fi -360 ri 360 sb 120 sa 200" appears as left 48, first
    // -24, right 24, before 8 and after 13 (200 / 15 = 13.3, rounded).
    const FormattedFile files[] = {
        {"wordpad_style.rtf",
         "Plain",
         {{"Report", "Calibri 14pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13"},
          {"Plain", "Calibri 11pt #000000 ---- v0"},
          {"italic", "Calibri 11pt #000000 -i-- v0"},
          {"red", "Calibri 11pt #ff0000 ---- v0"},
          {"underlined", "Calibri 11pt #000000 --u- v0"},
          {"struck", "Calibri 11pt #000000 ---s v0"},
          {"mono", "Courier New 11pt #000000 ---- v0"},
          {"Centred", "Calibri 11pt #000000 ---- v0 | align 1 left 0 first 0 right 0 before 0 after 13"},
          {"Indented", "| align 0 left 48 first -24 right 24 before 8 after 13"},
          {"Left", "Calibri 11pt #000000 ---- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,0 width 200"},
          {"Right", "---- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1 width 300"},
          {"cell", "Calibri 11pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1"},
          {"Report", "twips li 0 fi 0 ri 0 sb 0 sa 200 sl 276 mult fs 28"},
          {"Indented", "twips li 720 fi -360 ri 360 sb 120 sa 200 sl 276 mult fs 22"},
          {"Left", "cell 0,0 width 200 = 3000 twips, rows from -108 | twips li 0 fi 0 ri 0 sb 0 sa 200 sl 276 mult"}}},
        // Sizes in half points, lengths that are no whole pixels, every kind
        // of line spacing, cells of such widths.
        {"wordpad_spacing.rtf",
         "spaced",
         {{"Small", "Calibri 10pt #000000 ---- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | twips li 0 fi 0 "
                    "ri 0 sb 0 sa 200 sl 276 mult fs 21"},
          {"Exactly", "| twips li 0 fi 0 ri 0 sb 100 sa 100 sl -300 fs 21"},
          {"least", "Cambria 11pt #000000 ---- v0 | align 0 left 48 first -24 right 25 before 0 after 13 | twips li 725 "
                    "fi -365 ri 370 sb 0 sa 200 sl 360 fs 23"},
          {"spaced", "Calibri 10pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | twips li 0 fi 0 "
                     "ri 0 sb 0 sa 200 sl 480 mult fs 21"},
          {"blue", "Calibri 10pt #0000ff ---- v0"},
          {"One", "| cell 0,0 width 200 = 2998 twips, rows from -108 | twips li 0 fi 0 ri 0 sb 0 sa 200 sl 276 mult fs 21"},
          {"Two", "| cell 0,1 width 141 = 2110 twips, rows from -108"},
          {"Three", "| cell 0,2 width 160 = 2397 twips, rows from -108"}}},
        // The same document as LibreOffice and AbiWord write it.
        {"libreoffice_formatting.rtf",
         "red",
         {{"Report", "Calibri 14pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13"},
          {"italic", "Calibri 11pt #000000 -i-- v0"},
          {"red", "Calibri 11pt #ff0000 ---- v0"},
          {"underlined", "Calibri 11pt #000000 --u- v0"},
          {"struck", "Calibri 11pt #000000 ---s v0"},
          {"mono", "Courier New 11pt #000000 ---- v0"},
          {"Centred", "| align 1 left 0 first 0 right 0 before 0 after 13"},
          {"Indented", "| align 0 left 48 first -24 right 24 before 8 after 13"},
          {"Left", "Calibri 11pt #000000 ---- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,0 width 200"},
          {"cell", "Calibri 11pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1 width 300"}}},
        {"abiword_formatting.rtf",
         "Centred",
         {{"Report", "Calibri 14pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13"},
          {"italic", "Calibri 11pt #000000 -i-- v0"},
          {"red", "Calibri 11pt #ff0000 ---- v0"},
          {"underlined", "Calibri 11pt #000000 --u- v0"},
          {"struck", "Calibri 11pt #000000 ---s v0"},
          {"mono", "Courier New 11pt #000000 ---- v0"},
          {"Centred", "| align 1 left 0 first 0 right 0 before 0 after 13"},
          {"Indented", "| align 0 left 48 first -24 right 24 before 8 after 13"},
          {"Left", "Calibri 11pt #000000 ---- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,0 width 192"},
          {"Centred", "twips li 0 fi 0 ri 0 sb 0 sa 200 sl 276 mult"},
          {"cell", "Calibri 11pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1 width 298"}}},
    };
    QTemporaryDir dir;
    for (const FormattedFile &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = testsupport::fixture(QStringLiteral("rtf/") + QLatin1String(file.name));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        // Must be taken before the saves and the typing below, which are measured against it.
        const QStringList opened = wordLooks(doc);
        for (const ExpectedLook &e : file.looks) {
            // The ": " ends the word, so "Report" does not match an entry for a longer word that
            // begins with it. The search runs from the end of the list and finds the last
            // occurrence.
            const QString prefix = QLatin1String(e.word) + QStringLiteral(": ");
            const auto found = std::find_if(opened.rbegin(), opened.rend(),
                                            [&](const QString &w) { return w.startsWith(prefix); });
            // Stops here when the word is missing, since rend() must not be dereferenced below.
            ASSERT_NE(found, opened.rend()) << e.word;
            EXPECT_TRUE(found->contains(QLatin1String(e.look))) << found->toStdString() << "\n wanted: " << e.look;
        }

        // Unedited save.
        EXPECT_EQ(looksAfterSave(doc, path, dir.filePath(QStringLiteral("unedited.rtf"))), opened);

        // A word typed after a word takes that word's look; nothing else changes.
        const qsizetype at = doc.textDocument()->toPlainText().indexOf(QLatin1String(file.typedAfter));
        // indexOf() gives -1 for a missing word, which would put the cursor at a wrong place
        // below.
        ASSERT_GE(at, 0);
        QTextCursor cursor(doc.textDocument());
        // QTextDocument's plain text has one character for each cursor position, so an index into
        // it serves as a position. qstrlen() counts bytes, which equals characters as long as
        // these words are ASCII.
        cursor.setPosition(int(at + qstrlen(file.typedAfter)));
        // The leading blank makes "typed" a word of its own in the list. The cursor stands behind
        // the last letter of the word, and Qt gives inserted text the format of the character
        // before it.
        cursor.insertText(QStringLiteral(" typed"));
        QStringList edited = opened;
        // Searches from the front, unlike the look-up above, because the typing also went after
        // the first occurrence.
        const qsizetype before = std::find_if(opened.begin(), opened.end(),
                                              [&](const QString &w) {
                                                  return w.startsWith(QLatin1String(file.typedAfter) + QStringLiteral(": "));
                                              })
                                 - opened.begin();
        // Cutting the word off its entry leaves ": " and the look, so "Plain: Calibri 11pt ..."
        // becomes "typed: Calibri 11pt ...", placed right behind it.
        edited.insert(before + 1, QStringLiteral("typed") + opened[before].mid(qstrlen(file.typedAfter)));
        EXPECT_EQ(looksAfterSave(doc, path, dir.filePath(QStringLiteral("edited.rtf"))), edited);
    }
}

// Looks at the bytes written and not at a document read back, so a reader and a writer that
// misunderstand a length in the same way cannot hide it.
TEST(RtfFormatting, SizesLengthsLineSpacingAndRowEdgesAreWrittenAsRead)
{
    // "\cellx" gives the right edge of a cell, counted on from the row's left edge: -108 + 2998 =
    // 2890, + 2110 = 5000, + 2397 = 7397. These sums come out right only when the exact twips are
    // kept; 200 pixels taken as 3000 twips would give 2892 for the first.
    struct Case {
        const char *fixture;
        std::vector<const char *> words; // control words each save writes
    } const cases[] = {
        {"wordpad_spacing.rtf",
         {"\\fs21 ", "\\fs23 ", "\\sa200", "\\sb100\\sa100\\sl-300\\slmult0", "\\li725\\fi-365\\ri370\\sa200\\sl360\\slmult0",
          "\\sl480\\slmult1", "\\sa200\\sl276\\slmult1", "\\trleft-108", "\\cellx2890", "\\cellx5000",
          "\\cellx7397"}},
        {"wordpad_style.rtf", {"\\sa200\\sl276\\slmult1", "\\trleft-108", "\\cellx2892", "\\cellx7392"}},
        {"libreoffice_formatting.rtf", {"\\sa200\\sl276\\slmult1", "\\trleft-217", "\\cellx2783", "\\cellx7282"}},
        {"abiword_formatting.rtf", {"\\sb119", "\\sa200\\sl276\\slmult1", "\\cellx2877", "\\cellx7348"}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = testsupport::fixture(QStringLiteral("rtf/") + QLatin1String(c.fixture));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        const QByteArray unedited = savedRtf(doc, path);
        // Goes to the end of the block before the last one, a place that needs no known word in
        // the fixture. PreviousBlock lands at the start of that block, hence the EndOfBlock after
        // it.
        QTextCursor cursor(doc.textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral(" typed"));
        const QByteArray edited = savedRtf(doc, path);
        // Without this, an edit that never reached the file would let the checks of the edited
        // save pass on unedited bytes.
        ASSERT_TRUE(edited.contains("typed"));
        for (const char *word : c.words) {
            EXPECT_TRUE(unedited.contains(word)) << "unedited save lacks " << word;
            EXPECT_TRUE(edited.contains(word)) << "edited save lacks " << word;
        }
    }
}

TEST(RtfFormatting, MacCharacterSetIsReadAndWrittenBackAsTheSameText)
{
    // The fixture is a file of its own; the other case says "\ansi" but names the Mac code page by
    // number, so "\'8e" must become "é" by "\ansicpg10000" and not by the Windows code page.
    const struct {
        const char *name;
        QByteArray rtf;
    } cases[] = {
        {"fixture", testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/mac_roman.rtf")))},
        {"ansicpg10000", "{\\rtf1\\ansi\\ansicpg10000\\deff0{\\fonttbl{\\f0 Times;}}Caf\\'8e cr\\'8fme br\\'9el\\'8ee\\par}"},
    };
    const QString want = QString::fromUtf8("Café crème brûlée");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = RtfReader::read(c.rtf, StyleSet(), QStringLiteral("/tmp/mac.rtf"));
        ASSERT_TRUE(r.ok);
        RichDocument doc;
        doc.setItems(r.items);
        EXPECT_EQ(doc.toPlainText().trimmed(), want);
        // No kept groups are handed to the writer here. How it encodes the letters is left open;
        // the test asks that reading its output gives the same text.
        const QByteArray written = RtfWriter::write(doc.items(), doc.styleSet(), QStringLiteral("/tmp/mac.rtf"));
        RichDocument again;
        again.setItems(RtfReader::read(written, StyleSet(), QStringLiteral("/tmp/mac.rtf")).items);
        EXPECT_EQ(again.toPlainText().trimmed(), want);
    }
}
