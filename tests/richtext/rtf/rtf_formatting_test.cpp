// RTF formatting: the look of every word of files written by word processors
// (fonts, sizes, colours, bold, italic, underline, strike-out, paragraph
// alignment, indents and spacing, table cell widths) as opened, after an
// unedited save and after a save with a typed word; and the Mac character set.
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

using namespace zorvo;

namespace {

// "word: look" for every word in document order, table cells included.
QString lookOf(const StyleSet &styles, const RichItem &item, const QString &cell)
{
    const TextStyle &t = styles.textStyle(item.style);
    const ParaStyle &p = styles.paraStyle(item.paraStyle);
    const FontInfo &f = t.font;
    QString flags;
    flags += f.bold ? QLatin1Char('b') : QLatin1Char('-');
    flags += f.italic ? QLatin1Char('i') : QLatin1Char('-');
    flags += f.underline ? QLatin1Char('u') : QLatin1Char('-');
    flags += f.strikeOut ? QLatin1Char('s') : QLatin1Char('-');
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
        .arg(cell);
}

void addWordLooks(const StyleSet &styles, const RichItemList &items, const QString &cell, QStringList &out)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    for (const RichItem &item : items) {
        if (item.table) {
            for (const RichCell &c : item.table->cells)
                addWordLooks(styles, c.items, QStringLiteral(" | cell %1,%2 width %3").arg(c.row).arg(c.column).arg(c.bestWidth),
                             out);
            continue;
        }
        if (!item.isText())
            continue;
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

bool openRtf(RichDocument &doc, const QString &path)
{
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    return r.ok;
}

QByteArray savedRtf(RichDocument &doc, const QString &path)
{
    QByteArray bytes;
    EXPECT_TRUE(RichFileIo::encode(doc, RichFileIo::Format::Rtf, path, bytes));
    return bytes;
}

// The looks of the words of the file at `path` after it was saved (and read again).
QStringList looksAfterSave(RichDocument &doc, const QString &path, const QString &savedPath)
{
    EXPECT_TRUE(testsupport::writeAll(savedPath, savedRtf(doc, path)));
    RichDocument again;
    EXPECT_TRUE(openRtf(again, savedPath));
    return wordLooks(again);
}

struct ExpectedLook {
    const char *word; // its last occurrence
    const char *look; // a part of its look
};

struct FormattedFile {
    const char *name;
    const char *typedAfter; // a word after which a word is typed
    std::vector<ExpectedLook> looks;
};

} // namespace

TEST(RtfFormatting, WordsKeepTheirLookWhenOpenedAndSavedUneditedAndEdited)
{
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
          {"cell", "Calibri 11pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1"}}},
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
          {"cell", "Calibri 11pt #000000 b--- v0 | align 0 left 0 first 0 right 0 before 0 after 13 | cell 0,1 width 298"}}},
    };
    QTemporaryDir dir;
    for (const FormattedFile &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = testsupport::fixture(QStringLiteral("rtf/") + QLatin1String(file.name));
        RichDocument doc;
        ASSERT_TRUE(openRtf(doc, path));
        const QStringList opened = wordLooks(doc);
        for (const ExpectedLook &e : file.looks) {
            const QString prefix = QLatin1String(e.word) + QStringLiteral(": ");
            const auto found = std::find_if(opened.rbegin(), opened.rend(),
                                            [&](const QString &w) { return w.startsWith(prefix); });
            ASSERT_NE(found, opened.rend()) << e.word;
            EXPECT_TRUE(found->contains(QLatin1String(e.look))) << found->toStdString() << "\n wanted: " << e.look;
        }

        // Unedited save.
        EXPECT_EQ(looksAfterSave(doc, path, dir.filePath(QStringLiteral("unedited.rtf"))), opened);

        // A word typed after a word takes that word's look; nothing else changes.
        const qsizetype at = doc.textDocument()->toPlainText().indexOf(QLatin1String(file.typedAfter));
        ASSERT_GE(at, 0);
        QTextCursor cursor(doc.textDocument());
        cursor.setPosition(int(at + qstrlen(file.typedAfter)));
        cursor.insertText(QStringLiteral(" typed"));
        QStringList edited = opened;
        const qsizetype before = std::find_if(opened.begin(), opened.end(),
                                              [&](const QString &w) {
                                                  return w.startsWith(QLatin1String(file.typedAfter) + QStringLiteral(": "));
                                              })
                                 - opened.begin();
        edited.insert(before + 1, QStringLiteral("typed") + opened[before].mid(qstrlen(file.typedAfter)));
        EXPECT_EQ(looksAfterSave(doc, path, dir.filePath(QStringLiteral("edited.rtf"))), edited);
    }
}

TEST(RtfFormatting, MacCharacterSetIsReadAndWrittenBackAsTheSameText)
{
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
        const QByteArray written = RtfWriter::write(doc.items(), doc.styleSet(), QStringLiteral("/tmp/mac.rtf"));
        RichDocument again;
        again.setItems(RtfReader::read(written, StyleSet(), QStringLiteral("/tmp/mac.rtf")).items);
        EXPECT_EQ(again.toPlainText().trimmed(), want);
    }
}
