// Opening and saving rich-text files by format.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "richtext/files/native_format.h"
#include "richtext/files/plain_text_format.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;
using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

// Checks how RichFileIo reads files into a RichDocument and writes them back, in the format that
// the file name or the chosen filter calls for. Tests put exact bytes into a temporary folder with
// writeAll, let open fill a document or save write one, then compare the result flags, the items
// and the bytes on disk. A file that cannot be taken in whole is expected to give ok false,
// readOnly true and a reason. The HTML handlers are shared by the whole program, so tests that
// need pages install them first, and the test that removes them puts them back.
TEST(RichFileIo, MissingFilesOpenEmptyAndRtfSetsSpacesPerTabToZero)
{
    QTemporaryDir dir;
    for (const char *name : {"none.rtf", "none.rvf", "none.txt"}) {
        RichDocument doc;
        // The paragraph is there so that an empty document after open proves that the old contents
        // were dropped.
        doc.setItems({para(QStringLiteral("old"))});
        StyleSets sets;
        const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(r.ok) << name;
        EXPECT_FALSE(r.readOnly);
        EXPECT_TRUE(doc.items().empty()) << name;
        // The sets are new in each pass, so the 0 from none.rtf cannot carry over into the next
        // one; none.rvf and none.txt expect 8.
        EXPECT_EQ(sets.set(2).spacesPerTab, QByteArray(name).endsWith("rtf") ? 0 : 8);
    }
}

TEST(RichFileIo, NativeFilesAreSavedNativeWithABakCopyAndOpenAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rvf"));
    // These bytes differ from what the save writes, so finding them in the backup below shows that
    // the file was copied before it was replaced.
    ASSERT_TRUE(writeAll(path, QByteArrayLiteral("ZRVF older content")));
    RichDocument doc;
    doc.setItems(everyKind());
    // Set by hand so that the cleared flag below is the work of save.
    doc.textDocument()->setModified(true);
    // Target and own file are the same path, so one file is written. The 2 comes back as property
    // 0, the text "2", when the file is opened again.
    const RichFileIo::SaveResult saved = RichFileIo::save(doc, path, path, 2, richtest::backupOf);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_FALSE(doc.textDocument()->isModified());
    EXPECT_TRUE(readAll(path).startsWith(NativeRichFormat::Magic)); // not HTML
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("doc.rvf.bak"))), QByteArrayLiteral("ZRVF older content"));

    RichDocument back;
    StyleSets sets;
    const RichFileIo::OpenResult opened = RichFileIo::open(back, sets, path);
    EXPECT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_FALSE(opened.readOnly);
    EXPECT_EQ(back.properties().value(0), QStringLiteral("2"));
    // Whole item lists are compared, so a kind of item that the round trip drops or reorders fails
    // here.
    EXPECT_EQ(back.items(), doc.items());
}

TEST(RichFileIo, AForeignRvfOpensReadOnlyAndStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.rvf"));
    // The name ends in .rvf but the contents start with "-8 1 3", so the refusal has to come from
    // the bytes and not from the name.
    const QByteArray foreign("-8 1 3\r\n0 1 an old document of another program\r\n");
    ASSERT_TRUE(writeAll(path, foreign));
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.readOnly);
    EXPECT_TRUE(r.error.contains(QLatin1String("not a rich-text file"))) << r.error.toStdString();
    // Opening must not write to the file, not even to convert it.
    EXPECT_EQ(readAll(path), foreign);

    // A damaged file of ours: what could be read, read-only.
    RichDocument good;
    good.setItems({para(QStringLiteral("first")), para(QStringLiteral("second"))});
    const QByteArray bytes = NativeRichFormat::write(good);
    // Cutting three bytes off the end damages the file but leaves its start whole, which is why
    // the first paragraph can still be read.
    ASSERT_TRUE(writeAll(path, bytes.left(bytes.size() - 3)));
    // This reuses the document and sets of the refused file: a failed open must leave them fit for
    // the next one.
    const RichFileIo::OpenResult damaged = RichFileIo::open(doc, sets, path);
    EXPECT_FALSE(damaged.ok);
    EXPECT_TRUE(damaged.readOnly);
    EXPECT_TRUE(damaged.error.contains(QLatin1String("damaged")));
    ASSERT_FALSE(doc.items().empty());
    EXPECT_EQ(doc.items()[0].text, QStringLiteral("first"));
}

// The table has to be refused on the mismatch between the cells it claims and the cells described,
// while the contents read before it stay.
TEST(RichFileIo, ASmallFileAskingForAHugeTableOpensReadOnlyWithoutTheTable)
{
    // A copy of a file with a 3 x 3 table whose column count reads 33333:
    // its seven cell records describe a few of the 99999 cells it names.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.rvf"));
    const QByteArray bytes = readAll(testsupport::fixture(QStringLiteral("rvf/table_of_3_by_33333_in_2468_bytes.rvf")));
    // An empty result would mean that the fixture was not read, and the checks below would then be
    // about an empty file.
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.readOnly);
    // The whole message is compared, so a change to its wording or to the reason in brackets has
    // to be made here too.
    EXPECT_EQ(r.error, QStringLiteral("The rich-text file is damaged (a table has more cells than the file "
                                      "describes); what could be read is shown read-only."));
    // childFrames lists direct children. A table in the body would be among them, since QTextTable
    // is a kind of QTextFrame.
    const QList<QTextFrame *> frames = doc.textDocument()->rootFrame()->childFrames();
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(),
                             [](QTextFrame *f) { return qobject_cast<QTextTable *>(f) != nullptr; }));
    EXPECT_FALSE(doc.items().empty()); // what comes before the table
    EXPECT_EQ(readAll(path), bytes);
}

// A save can fail because the path cannot be created or because the format has no writer. Both
// must start their message the same way and leave what is on disk alone.
TEST(RichFileIo, AFailedWriteSaysCouldNotWriteAndKeepsTheDocumentModified)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeAll(blocker, "x"));
    RichDocument doc;
    doc.setItems({para(QStringLiteral("text"))});
    doc.textDocument()->setModified(true);
    // Nothing can be created below a regular file, so this save fails whatever rights the tests
    // run with.
    const QString path = blocker + QStringLiteral("/sub.rtf"); // a folder that is a file
    const RichFileIo::SaveResult r = RichFileIo::save(doc, path, path, 1, richtest::backupOf);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QLatin1String("could not write"))) << r.error.toStdString();
    // The text is still unsaved, so the flag has to stay set or the window could close without
    // asking.
    EXPECT_TRUE(doc.textDocument()->isModified());
    EXPECT_EQ(readAll(blocker), QByteArray("x"));

    // HTML needs the HTML page code; without it the save fails the same way.
    // (Other tests of this program install it: take it away for this part.)
    RichFileIo::setHtmlHandlers({}, {});
    // The guard also runs when the ASSERT below leaves the test early, so later tests find the
    // handlers installed again.
    const auto reinstall = qScopeGuard([] { installHtmlPageFiles(); });
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    ASSERT_TRUE(writeAll(page, "<html>old</html>"));
    const RichFileIo::SaveResult html = RichFileIo::save(doc, page, page, 1, richtest::backupOf);
    EXPECT_FALSE(html.ok);
    EXPECT_TRUE(html.error.startsWith(QLatin1String("could not write")));
    // The old page must be whole after the failure, neither emptied nor half replaced.
    EXPECT_EQ(readAll(page), QByteArray("<html>old</html>"));
}

TEST(RichFileIo, SaveAsWritesTheNewNameAndTheWindowsOwnFile)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.rvf"));
    const QString other = dir.filePath(QStringLiteral("copy.rtf"));
    RichDocument doc;
    doc.setItems({para(QStringLiteral("both files"))});
    // The first path is the name chosen for the copy, the second the window's own file. Neither
    // exists yet, so this also covers a save with no previous version to keep.
    ASSERT_TRUE(RichFileIo::save(doc, other, own, 1, richtest::backupOf).ok);
    // One call writes two formats: each file follows its own ending, RTF for copy.rtf and native
    // for own.rvf.
    EXPECT_TRUE(readAll(other).startsWith("{\\rtf1"));
    EXPECT_TRUE(readAll(own).startsWith(NativeRichFormat::Magic));
}

TEST(RichFileIo, EveryFileWrittenKeepsItsPreviousVersionUnderTheNameTheCallerGives)
{
    installHtmlPageFiles();
    // Two naming rules for save: old appends ".old" to the path, none returns an empty name, which
    // asks for no backup.
    const auto old = [](const QString &path) { return path + QStringLiteral(".old"); };
    const auto none = [](const QString &) { return QString(); };
    struct Case {
        const char *name;  // the file saved
        const char *other; // the window's own file, when saved under another name
        RichFileIo::BackupName backupOf;
        bool kept; // a previous version is kept, under the name backupOf gives
    };
    // The first six rows expect a backup and the last four expect none. Rows with a second name
    // save two files, and both must follow the rule.
    const Case cases[] = {
        {"doc.rvf", nullptr, old, true},       {"doc.rtf", nullptr, old, true},
        {"notes.txt", nullptr, old, true},     {"page.htm", nullptr, old, true},
        {"copy.rtf", "own.rvf", old, true},    {"copy.txt", "own.rtf", old, true},
        {"doc.rvf", nullptr, none, false},     {"notes.txt", nullptr, none, false},
        {"copy.rtf", "own.rvf", none, false},  {"page.htm", nullptr, none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.other ? std::string(" and ") + c.other : std::string()));
        QTemporaryDir dir;
        // Without a second name the list has one entry, so first() and last() below give the same
        // path, as in a plain save.
        QStringList files = {dir.filePath(QString::fromLatin1(c.name))};
        if (c.other)
            files << dir.filePath(QString::fromLatin1(c.other));
        // The text holds the file's own path, so the backup of one file cannot pass for the backup
        // of the other.
        for (const QString &file : files)
            ASSERT_TRUE(writeAll(file, "previous version of " + file.toUtf8() + "\n"));
        RichDocument doc;
        doc.setItems({para(QStringLiteral("new version"))});
        doc.textDocument()->setModified(true);
        const RichFileIo::SaveResult r = RichFileIo::save(doc, files.first(), files.last(), 1, c.backupOf);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (const QString &file : files) {
            EXPECT_NE(readAll(file), "previous version of " + file.toUtf8() + "\n") << file.toStdString();
            // backupPathFor gives the name used when nobody chooses one; save must not fall back
            // on it when the caller gives another name or an empty one.
            EXPECT_FALSE(QFileInfo::exists(backupPathFor(file))) << "a backup under a name of its own";
            if (c.kept)
                EXPECT_EQ(readAll(old(file)), "previous version of " + file.toUtf8() + "\n");
            else
                EXPECT_FALSE(QFileInfo::exists(old(file)));
        }
    }
}

TEST(RichFileIo, TextKeepsItsEncodingAndLineEndsAndWrapsAt80)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    // The lone byte E9 is é in Windows-1252 but not valid UTF-8, so the encoding has to be told
    // from the bytes. The empty line, the tab and the CRLF ends must survive as well.
    const QByteArray original("caf\xe9 line\r\n\r\nsecond\tline\r\n");
    ASSERT_TRUE(writeAll(path, original));
    RichDocument doc;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(doc, sets, path).ok);
    const RichItemList items = doc.items();
    // Three paragraphs: the two lines and the empty one between them. The last CRLF ends the third
    // and does not start a fourth.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, QStringLiteral("caf\u00e9 line"));
    EXPECT_EQ(items[0].style, 12);
    EXPECT_EQ(items[0].paraStyle, 1);
    ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
    // Equal bytes mean that the encoding, the CRLF ends, the tab and the empty line were all
    // written as they had been read.
    EXPECT_EQ(readAll(path), original);

    QString longLine;
    // The words make 199 characters once trimmed, ten of 5 letters and twenty of 6 with 29 spaces,
    // so the text needs at least three lines of 80.
    for (int i = 0; i < 30; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    // The 120 letters have no space to break at, so that paragraph must stay one line and is left
    // out of the length check.
    const QString wrapped = PlainTextFormat::write({para(longLine.trimmed()), para(QString(120, 'x'))});
    for (const QString &line : wrapped.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('x')))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_TRUE(wrapped.contains(QString(120, 'x')));
    // simplified() turns line breaks into single spaces, so equal texts show that wrapping lost no
    // word and split none.
    EXPECT_EQ(wrapped.simplified(), (longLine.trimmed() + QLatin1Char(' ') + QString(120, 'x')).simplified());
}

TEST(RichFileIo, TextIsReadAndWrittenAsTheCodeEditorReadsAndWritesIt)
{
    // Through the one text reader and writer: every encoding and ending
    // comes back, and what cannot come back opens read-only with the code
    // editor's reason.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    // Each entry must come back byte for byte, among them a text without a final line end and one
    // that is nothing but a line end.
    const QByteArray sameBytes[] = {
        "no final line end",
        "one\n\nthree\n\n",
        readAll(fixture("text/utf16le_crlf.xml")),
        readAll(fixture("text/utf16be_crlf.xml")),
        readAll(fixture("text/two_boms.txt")),
        readAll(fixture("text/latin1_crlf.txt")),
        "\r\n",
        // Control bytes are text too.
        "\x01\x02x\x1b\x7f\x10\n",
    };
    for (const QByteArray &bytes : sameBytes) {
        ASSERT_TRUE(writeAll(path, bytes));
        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_FALSE(r.readOnly);
        ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
        // Both sides are printed as hex on failure, because control bytes and UTF-16 would be
        // unreadable as text.
        EXPECT_TRUE(readAll(path) == bytes) << bytes.toHex().toStdString() << " became " << readAll(path).toHex().toStdString();
    }

    // Entries that hold NUL bytes give their length, since QByteArray would otherwise stop at the
    // first NUL. The first one is a byte order mark, "ok", the lone surrogate D800 and a line
    // feed: 10 bytes.
    const struct {
        QByteArray bytes;
        const char *reason;
    } unreadable[] = {
        {QByteArray("\xFF\xFEo\0k\0\x00\xD8\n\0", 10), "it holds bytes that are not valid UTF-16 text"},
        // Paragraphs keep no line end of their own: lone CRs beside LFs
        // would all become the first one.
        {readAll(fixture("text/palette.qzt")), "its text would not be written back as it was read"},
        {"mixed\r\nline\nends\n", "its text would not be written back as it was read"},
        // A paragraph holds no NUL.
        {QByteArray("ab\0cd\n", 6), "its text would not be written back as it was read"},
    };
    for (const auto &u : unreadable) {
        ASSERT_TRUE(writeAll(path, u.bytes));
        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.readOnly);
        // The message starts with the path and the reason; whatever follows the reason is left
        // open.
        EXPECT_TRUE(r.error.startsWith(path + QStringLiteral(" is opened read-only: ") + QLatin1String(u.reason)))
            << r.error.toStdString();
    }
}

TEST(RichFileIo, TypedTextThatTheFilesEncodingCannotHoldIsNotWrittenAsQuestionMarks)
{
    // "∑" typed into a Windows-1252 file: the save writes nothing (the
    // window asks about UTF-8 first), never "?" in its place.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    const QByteArray bytes("caf\xE9\r\n");
    ASSERT_TRUE(writeAll(path, bytes));
    RichDocument doc;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(doc, sets, path).ok);
    // A new cursor stands at position 0, so the sign and the space go in front of the "c".
    QTextCursor(doc.textDocument()).insertText(QStringLiteral("\u2211 "));
    doc.textDocument()->setModified(true);
    const RichFileIo::SaveResult r = RichFileIo::save(doc, path, path, 1, richtest::backupOf);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("Windows-1252"))) << r.error.toStdString();
    EXPECT_TRUE(doc.textDocument()->isModified());
    // The save has to find the letter that does not fit before it touches the file.
    EXPECT_EQ(readAll(path), bytes);

    // Told to write UTF-8, it writes what was typed.
    TextFileFormat utf8 = doc.textFileFormat();
    // This changes a copy of the document's format and nothing but its encoding, so the CRLF ends
    // are kept.
    utf8.encoding = TextEncoding::Utf8;
    doc.setTextFileFormat(utf8);
    ASSERT_TRUE(RichFileIo::save(doc, path, path, 1, richtest::backupOf).ok);
    // The whole text changes encoding, not just the new letter: ∑ becomes E2 88 91 and é, one byte
    // E9 before, becomes C3 A9.
    EXPECT_EQ(readAll(path), QByteArray("\xE2\x88\x91 caf\xC3\xA9\r\n"));
}

TEST(RichFileIo, InsertFileReadsByTheChosenFilter)
{
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeAll(txt, "\x81\xe9t\xe9\n"));
    const QString rtf = dir.filePath(QStringLiteral("a.rtf"));
    ASSERT_TRUE(writeAll(rtf, "{\\rtf1 rich\\par}"));
    RichItemList items;
    QString error;
    // The same bytes are read twice: filter 5 turns 81 into ü and E9 into Θ, filter 3 reads them
    // as Windows-1252. The filter decides, not the file's ending.
    ASSERT_TRUE(RichFileIo::readForInsert(txt, 5, StyleSet(), items, &error));
    EXPECT_EQ(items[0].text, QStringLiteral("\u00fc\u0398t\u0398"));
    ASSERT_TRUE(RichFileIo::readForInsert(txt, 3, StyleSet(), items, &error));
    EXPECT_EQ(items[0].text, decodeWindows1252("\x81\xe9t\xe9"));
    ASSERT_TRUE(RichFileIo::readForInsert(rtf, 2, StyleSet(), items, &error));
    EXPECT_EQ(items[0].text, QStringLiteral("rich"));
    // Filter 1 is refused for the RTF contents that filter 2 has just read, so there is no falling
    // back on another format.
    EXPECT_FALSE(RichFileIo::readForInsert(rtf, 1, StyleSet(), items, &error));
    EXPECT_FALSE(error.isEmpty());
    // A missing file is a failure here, unlike in open, where it gives an empty document and ok.
    EXPECT_FALSE(RichFileIo::readForInsert(dir.filePath(QStringLiteral("missing.rvf")), 1, StyleSet(), items, &error));

    // A text file in a code page: the letters the editors show.
    const QString note = testsupport::fixture(QStringLiteral("text/encodings/czech_note_cp1250.txt"));
    // Letters such as ř and ů are not in Windows-1252, so filter 3 has to settle on another code
    // page here than for a.txt.
    ASSERT_TRUE(RichFileIo::readForInsert(note, 3, StyleSet(), items, &error));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."));
}

namespace {

// How deep tables nest in a frame of a Qt document.
int tableDepth(QTextFrame *frame)
{
    // A frame without children gives 0. A table adds 1 to the depth inside it, another kind of
    // frame passes the depth on: a table within a table gives 2.
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable *>(child) ? 1 : 0));
    return deepest;
}

// `levels` tables within one another, each with `columns` cells in its row.
QByteArray nestedTables(int levels, int columns = 1)
{
    // The first loop leaves its cells open, so each table starts inside the first cell of the one
    // before it. The second closes them from the inside out and adds the other cells to each row;
    // with one column it adds none.
    QByteArray page = "<html><body>";
    for (int i = 1; i <= levels; ++i)
        page += "<table border=1><tr><td>level " + QByteArray::number(i);
    for (int i = 0; i < levels; ++i)
        page += "</td>" + QByteArray("<td>c").repeated(columns - 1) + "</tr></table>";
    return page + "</body></html>";
}

} // namespace

TEST(RichFileIo, TablesDeeperThanTheEditorLaysOutAreFlattenedKeepingTheirText)
{
    // Qt's layout of 22 nested tables never ends; the editor's document
    // holds at most its bound of them, and the deeper ones' text.
    installHtmlPageFiles();
    QTemporaryDir dir;
    // The bound itself must flatten nothing; 22 levels must flatten 22 less the bound.
    for (const int levels : {RichDocument::MaxShownTableNesting, 22}) {
        const QString page = dir.filePath(QStringLiteral("nested%1.htm").arg(levels));
        ASSERT_TRUE(writeAll(page, nestedTables(levels)));
        RichDocument doc;
        StyleSets sets;
        ASSERT_TRUE(RichFileIo::open(doc, sets, page).ok);
        EXPECT_EQ(tableDepth(doc.textDocument()->rootFrame()), std::min(levels, RichDocument::MaxShownTableNesting));
        EXPECT_EQ(doc.flattenedTables(), std::max(0, levels - RichDocument::MaxShownTableNesting));
        const QString text = doc.textDocument()->toPlainText();
        // The text of every level is looked for, the flattened ones included, since flattening may
        // remove tables but no words.
        for (int i = 1; i <= levels; ++i)
            EXPECT_TRUE(text.contains(QStringLiteral("level %1").arg(i))) << i;
    }
    // Each level has Qt lay the levels inside it out once more: eight levels
    // of a thousand cells each would have it go through more cells than a
    // page's largest table holds, so fewer of them are shown as tables.
    struct Case {
        int columns;
        int shownLevels;
    };
    // With 10 columns the full depth stays; with 1000 the same depth is cut to 6 levels.
    for (const Case c : {Case{10, RichDocument::MaxShownTableNesting}, Case{1000, 6}}) {
        SCOPED_TRACE(c.columns);
        const QString page = dir.filePath(QStringLiteral("wide%1.htm").arg(c.columns));
        ASSERT_TRUE(writeAll(page, nestedTables(RichDocument::MaxShownTableNesting, c.columns)));
        RichDocument doc;
        StyleSets sets;
        ASSERT_TRUE(RichFileIo::open(doc, sets, page).ok);
        EXPECT_EQ(tableDepth(doc.textDocument()->rootFrame()), c.shownLevels);
        // This is the depth at which flattening starts, not a count of flattened tables. With 10
        // columns nothing is flattened and it equals the bound.
        EXPECT_EQ(doc.flattenedFrom(), c.shownLevels);
        EXPECT_TRUE(doc.textDocument()->toPlainText().contains(QStringLiteral("level 8")));
    }
}
