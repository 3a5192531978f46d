// What word processors put in an RTF file's head and the editor does not
// show (style sheet, headers and footers with their pictures and text boxes,
// document information, page and section settings) comes back from a save
// as it was read, unedited or after an edit elsewhere, and still names the
// fonts and colours it named; so do a picture frame's fill picture and the
// switches and result of an INCLUDEPICTURE field.
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;

namespace {

QString keptFixture(const char *name)
{
    return testsupport::fixture(QStringLiteral("rtf/kept/") + QLatin1String(name));
}

// The whole group of `rtf` that begins with `opening` (braces counted,
// escaped ones skipped); empty when there is none.
QByteArray groupStartingWith(const QByteArray &rtf, const QByteArray &opening)
{
    // Takes the first match, so an opening must be long enough to be the first of its kind:
    // "{\header\pard" finds the header whose content starts with "\pard".
    const qsizetype start = rtf.indexOf(opening);
    if (start < 0 || !opening.startsWith('{'))
        return {};
    return richtest::groupAt(rtf, start);
}

// Opens through RichFileIo and not the reader alone, so that the tests see whether the document
// came up read-only and with which message. The style sets are empty and live for this call.
RichFileIo::OpenResult openFile(RichDocument &doc, const QString &path)
{
    StyleSets sets;
    return RichFileIo::open(doc, sets, path);
}

// Saves over `path` and returns what is on disk afterwards. After a failed save that may be the
// earlier content, which is why the failure is recorded here and not left to the caller's
// comparisons.
QByteArray saveTo(RichDocument &doc, const QString &path)
{
    const RichFileIo::SaveResult saved = RichFileIo::save(doc, path, path, 1, richtest::backupOf);
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    return testsupport::readAll(path);
}

// Types behind the first occurrence of `word`. The ASSERT leaves this helper but not the test that
// called it, so callers look for the typed text in the saved file themselves.
void typeAfter(RichDocument &doc, const QString &word, const QString &typed)
{
    const qsizetype at = doc.textDocument()->toPlainText().indexOf(word);
    ASSERT_GE(at, 0) << word.toStdString();
    QTextCursor cursor(doc.textDocument());
    cursor.setPosition(int(at + word.size()));
    cursor.insertText(typed);
}

} // namespace

// One document is opened, saved, typed into and saved again over the same file, so the second save
// also shows that the first one left the kept groups intact. What must come back is cut from the
// fixture's own bytes and not spelled out here.
TEST(RtfKeptGroups, DocumentGroupsOfWordProcessorsComeBackFromAnUneditedAndAnEditedSave)
{
    // Each entry of `words` is looked for as one unbroken run of bytes: the order of the control
    // words is checked within an entry, not from one entry to the next.
    struct Case {
        const char *fixture;
        const char *typedAfter;
        // Groups of the file (by how they begin), written back byte for byte.
        std::vector<const char *> groups;
        // Document and section words, written back in this order.
        std::vector<const char *> words;
    } const cases[] = {
        {"kept/libreoffice_letter.rtf",
         "Dear members",
         {"{\\fonttbl", "{\\colortbl", "{\\stylesheet", "{\\*\\generator", "{\\info", "{\\*\\userprops", "{\\*\\pgdsctbl",
          "{\\*\\pgdscno0}", "{\\header\\pard", "{\\footer\\pard", "{\\*\\ftnsep"},
         {"\\deff3", "\\adeflang1025", "\\deftab709\\hyphauto1\\viewscale100",
          "\\formshade", "\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt567\\margb567\\sectd\\sbknone",
          "\\margbsxn1134\\headery567", "\\aftnnrlc", "\\pgndec"}},
        {"kept/doxygen_state_machine.rtf",
         "blinker:",
         {"{\\fonttbl", "{\\colortbl", "{\\stylesheet", "{\\comment begin body}", "{\\info", "{\\footer"},
         {"\\deflang1033\\deflangfe1033", "\\sectd\\pgnlcrm{\\footer"}},
        {"kept/pandoc_title_page.rtf", "emphasis", {"{\\fonttbl", "{\\colortbl"}, {"\\widowctrl\\hyphauto"}},
        {"abiword_formatting.rtf",
         "Centred line",
         {"{\\fonttbl", "{\\colortbl", "{\\stylesheet", "{\\*\\rdf}", "{\\info\\uc1}"},
         {"\\ftnbj\\fet2", "\\paperw12240\\paperh15840\\margl1440\\margr1440\\widowctrl",
          "\\sectd\\sbknone\\colsx0\\marglsxn1800\\margrsxn1800\\pgncont\\ltrsect"}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString fixture = testsupport::fixture(QStringLiteral("rtf/") + QLatin1String(c.fixture));
        const QByteArray original = testsupport::readAll(fixture);
        const QString path = dir.filePath(QStringLiteral("doc.rtf"));
        // The fixture is copied because the saves below write over the file they opened. Each case
        // replaces the copy of the one before.
        ASSERT_TRUE(testsupport::writeAll(path, original));

        RichDocument doc;
        const RichFileIo::OpenResult opened = openFile(doc, path);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
        // The rest of the test edits and saves the document, which has no meaning for one opened
        // read-only.
        ASSERT_FALSE(opened.readOnly);
        // Taken before the typing; the text expected at the end is built from it.
        const QString text = doc.toPlainText();

        const QByteArray unedited = saveTo(doc, path);
        typeAfter(doc, QLatin1String(c.typedAfter), QStringLiteral(" typed"));
        const QByteArray edited = saveTo(doc, path);
        ASSERT_TRUE(edited.contains(" typed"));
        for (const QByteArray &saved : {unedited, edited}) {
            for (const char *opening : c.groups) {
                const QByteArray group = groupStartingWith(original, opening);
                // An empty byte array is contained in any other, so an opening that no longer
                // matches the fixture would otherwise pass unnoticed.
                ASSERT_FALSE(group.isEmpty()) << opening;
                EXPECT_TRUE(saved.contains(group)) << "not written back: " << group.left(200).constData();
            }
            for (const char *word : c.words)
                EXPECT_TRUE(saved.contains(word)) << "not written back: " << word;
        }

        // Read again, the file has the same head and the same text.
        RichDocument again;
        // The file now holds the edited save, the last one written to this path.
        ASSERT_FALSE(openFile(again, path).readOnly);
        EXPECT_EQ(again.rtfGroups(), doc.rtfGroups());
        QString typedText = text;
        // Puts the typed text behind the first occurrence of the word, the same rule that
        // typeAfter() follows.
        typedText.insert(text.indexOf(QLatin1String(c.typedAfter)) + qstrlen(c.typedAfter), QStringLiteral(" typed"));
        EXPECT_EQ(again.toPlainText(), typedText);
    }
}

// Kept groups name fonts and colours by number, and these numbers are written back unchanged. New
// entries may therefore only be added at the end of the tables: one put in the middle or a table
// numbered afresh would give the header another font or colour.
TEST(RtfKeptGroups, KeptGroupsStillNameTheirFontsAndColoursWhenTheTextTakesNewOnes)
{
    const QString path = keptFixture("libreoffice_letter.rtf");
    const QByteArray original = testsupport::readAll(path);
    RtfReader::Result r = RtfReader::read(original, StyleSet(), path, RtfReader::Styles::Add);
    // If a group had been given up while reading, the comparisons below would fail for a reason
    // that has nothing to do with numbering.
    ASSERT_TRUE(r.notKept.isEmpty()) << r.error.toStdString();
    ASSERT_FALSE(r.groups.isEmpty());

    // The first words get a font and a colour that the file's tables lack.
    TextStyle fresh = r.styles.textStyle(r.items.front().style);
    // `fresh` is a copy of the first item's style, so the run differs from what was read in font
    // name and colour alone.
    fresh.font.name = QStringLiteral("Zorvo Test Sans");
    // The value holds blue, green and red from the high byte down: 0x12 = 18, 0x34 = 52 and 0x56 =
    // 86, written below as "\red86\green52\blue18".
    fresh.font.color = BgrColor(0x123456);
    r.styles.textStyles.push_back(fresh);
    // Points the item to the style just added, the last of the list. Other items keep their
    // indexes because nothing before it moved.
    r.items.front().style = int(r.styles.textStyles.size()) - 1;
    const QByteArray written = RtfWriter::write(r.items, r.styles, path, &r.groups);

    // Eight fonts (0 to 7) and seventeen colour entries (0 to 16) as read,
    // the new ones after them.
    const QByteArray fonts = groupStartingWith(original, "{\\fonttbl");
    const QByteArray colors = groupStartingWith(original, "{\\colortbl");
    // chopped(1) takes the table's closing brace off, so the old table must stand there unchanged,
    // directly followed by the new entry. The first of the two braces at the end closes the entry,
    // the second the table.
    EXPECT_TRUE(written.contains(fonts.chopped(1) + "{\\f8\\fcharset0 Zorvo Test Sans;}}")) << written.left(1500).constData();
    EXPECT_TRUE(written.contains(colors.chopped(1) + "\\red86\\green52\\blue18;}"));
    // The last 40 bytes before the words, where the control words of their run stand. Searching
    // the whole file would also find "\f8" in the font table.
    const QByteArray firstRun = written.left(written.indexOf("Dear members")).right(40);
    EXPECT_TRUE(firstRun.contains("\\f8") && firstRun.contains("\\cf17")) << firstRun.constData();

    const RtfReader::Result back = RtfReader::read(written, StyleSet(), path, RtfReader::Styles::Add);
    const FontInfo &font = back.styles.textStyle(back.items.front().style).font;
    EXPECT_EQ(font.name, QStringLiteral("Zorvo Test Sans"));
    EXPECT_EQ(font.color, BgrColor(0x123456));
    // The header's "\f5\cf6" is still DejaVu Sans Condensed in red.
    ASSERT_TRUE(written.contains("\\cf6\\f5\\fs24"));
    // Looks the font up by its number, as "\f5" does, and not by its place in the list.
    const auto f5 = std::find_if(back.groups.fonts.begin(), back.groups.fonts.end(),
                                 [](const RtfDocumentGroups::Font &f) { return f.number == 5; });
    ASSERT_NE(f5, back.groups.fonts.end());
    EXPECT_EQ(f5->name, QStringLiteral("DejaVu Sans Condensed"));
    // Colours, unlike fonts, are named by their place in the table, so "\cf6" is index 6. The size
    // is checked first because the index is not.
    ASSERT_GT(back.groups.colors.size(), size_t(6));
    EXPECT_EQ(back.groups.colors[6], BgrColor(0x0000FF));
}

TEST(RtfKeptGroups, KeptGroupsKeepTheirCharactersUnderTheFilesCodePageAndUnicodeCount)
{
    struct Case {
        const char *name;
        const char *rtf;
        const char *keptAsWritten; // how the head is written back
        const char *text;          // the body's text, read again
    } const cases[] = {
        // The head's "\'hh" are Cyrillic: the file stays Windows-1251 and
        // the body's other letters go as "\u".
        {"code page 1251", "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}"
                           "{\\info{\\title \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}}\\pard caf\\u233? \\'cf\\'f0\\'e8\\par}",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0", "café При\n"},
        // A head group read under "\uc0" says so when written under "\uc1".
        {"no stand-in characters", "{\\rtf1\\ansi\\uc0{\\fonttbl{\\f0 Arial;}}{\\info{\\title \\u1055\\u1088}}"
                                   "\\pard \\u1055\\u1088 text\\par}",
         "\\uc0 {\\info{\\title \\u1055\\u1088}}\\uc1 ", "Прtext\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = RtfReader::read(c.rtf, StyleSet(), QString(), RtfReader::Styles::Add);
        ASSERT_FALSE(r.groups.isEmpty());
        const QByteArray written = RtfWriter::write(r.items, r.styles, QString(), &r.groups);
        EXPECT_TRUE(written.contains(c.keptAsWritten)) << written.constData();
        const RtfReader::Result back = RtfReader::read(written, StyleSet(), QString(), RtfReader::Styles::Add);
        EXPECT_EQ(richItemsPlainText(back.items), QString::fromUtf8(c.text));
        EXPECT_EQ(back.groups.head, r.groups.head);
    }
}

// The same document object is used for two files in turn, because the groups are held by the
// document and would otherwise pass from the letter into the new file.
TEST(RtfKeptGroups, OnlyFilesFromRtfCarryKeptGroups)
{
    QTemporaryDir dir;
    RichDocument doc;
    ASSERT_TRUE(openFile(doc, keptFixture("libreoffice_letter.rtf")).ok);
    EXPECT_FALSE(doc.rtfGroups().isEmpty());
    // Another file opened into the same document leaves nothing of it.
    ASSERT_TRUE(openFile(doc, dir.filePath(QStringLiteral("new.rtf"))).ok);
    // "new.rtf" does not exist in the fresh directory, yet opening it succeeds and gives a
    // document without kept groups.
    EXPECT_TRUE(doc.rtfGroups().isEmpty());
    doc.setItems({richtest::para(QStringLiteral("Fresh"))});
    const QByteArray written = saveTo(doc, dir.filePath(QStringLiteral("new.rtf")));
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl"));
    EXPECT_FALSE(written.contains("stylesheet"));
    EXPECT_FALSE(written.contains("Jan Jansen"));
}

// Kept groups are written back ahead of the text, which is the right place for the first section's
// headers and footers. One that comes after "\sect" cannot go there without changing section, so
// such a file must not be saved over.
TEST(RtfKeptGroups, HeadersAndFootersAreKeptOrTheFileOpensReadOnlyNamingThem)
{
    struct Case {
        const char *name;
        const char *rtf;
        bool readOnly;
    } const cases[] = {
        {"the first section's", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\sectd{\\header \\pard Top\\par}"
                                "{\\footer \\pard Bottom\\par}\\pard One\\par}",
         false},
        // A later section's would need a place in the text.
        {"a later section's", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header \\pard Top\\par}\\pard One\\par"
                              "\\sect\\sectd{\\footerr \\pard Later\\par}\\pard Two\\par}",
         true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("sections.rtf"));
        ASSERT_TRUE(testsupport::writeAll(path, c.rtf));
        RichDocument doc;
        const RichFileIo::OpenResult opened = openFile(doc, path);
        EXPECT_EQ(opened.readOnly, c.readOnly);
        // Compares two truths: the message names a header or footer exactly when the file opens
        // read-only, so a header that was kept must not be reported either.
        EXPECT_EQ(opened.error.contains(QLatin1String("header or footer")), c.readOnly) << opened.error.toStdString();
        // The headers' and footers' words never turn into text.
        EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("Top")));
        EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("Later")));
        if (!c.readOnly) {
            const QByteArray saved = saveTo(doc, path);
            // Both groups must follow "\sectd" directly and in the order read, with nothing of the
            // writer's own in between.
            EXPECT_TRUE(saved.contains("\\sectd{\\header \\pard Top\\par}{\\footer \\pard Bottom\\par}"));
        }
    }
}

// The empty paragraph stands outside the row's group but before any "\pard" that would end the
// table's paragraph settings. Taken as part of the table it would show up as a second row, or be
// missing from the items after the table.
TEST(RtfKeptGroups, AnEmptyParagraphAfterATableInItsOwnGroupIsNotARowOfIt)
{
    // Turns the items into a short string: "//After" is an empty paragraph and then one with the
    // text "After". A run that goes on with the same paragraph adds its text without a slash, so
    // split runs do not change the result.
    const auto itemsAfter = [](const RichItemList &items) {
        QString seen;
        for (const RichItem &item : items)
            seen += item.table ? QStringLiteral("[table]") : (item.newParagraph ? QStringLiteral("/") : QString()) + item.text;
        return seen;
    };
    // The last case is the counterpart: there the braces surround words within a cell, and their
    // end must not be taken for the end of the table.
    struct Case {
        const char *name;
        QByteArray rtf;
        int rows;
        QString after; // the items after the table: "/" for a paragraph, "[table]" for a table
    } const cases[] = {
        {"AbiWord's file", testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/abiword_formatting.rtf"))), 1,
         QStringLiteral("//")},
        {"a table group, then a paragraph", "{\\rtf1\\ansi{\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row}"
                                            "{\\*\\abiendtable}\\par\\pard After\\par}",
         1, QStringLiteral("//After")},
        {"a cell's words in a group of their own", "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\pard\\intbl{A}\\cell{B}\\cell"
                                                   "\\row\\pard After\\par}",
         1, QStringLiteral("/After")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = RtfReader::read(c.rtf, StyleSet(), QString(), RtfReader::Styles::Add);
        const auto table = std::find_if(r.items.begin(), r.items.end(), [](const RichItem &i) { return bool(i.table); });
        // Needed before the table is read and before `table + 1`, which must not be formed from
        // end().
        ASSERT_NE(table, r.items.end());
        EXPECT_EQ(table->table->rows, c.rows);
        EXPECT_EQ(itemsAfter(RichItemList(table + 1, r.items.end())), c.after);

        // Written and read again, it stays so.
        const QByteArray written = RtfWriter::write(r.items, r.styles, QString(), &r.groups);
        const RtfReader::Result back = RtfReader::read(written, StyleSet(), QString(), RtfReader::Styles::Add);
        const auto again = std::find_if(back.items.begin(), back.items.end(), [](const RichItem &i) { return bool(i.table); });
        ASSERT_NE(again, back.items.end());
        EXPECT_EQ(again->table->rows, c.rows);
    }
}

// The frame has two pictures with different fates: its own becomes an item of the document, while
// the fill picture is kept as bytes of the shape and must not appear as a second item.
TEST(RtfKeptGroups, APictureFrameWithAFillPictureOpensEditableAndKeepsBothPictures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.rtf"));
    const QByteArray original = testsupport::readAll(keptFixture("libreoffice_picture_fill.rtf"));
    ASSERT_TRUE(testsupport::writeAll(path, original));
    RichDocument doc;
    const RichFileIo::OpenResult opened = openFile(doc, path);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_FALSE(opened.readOnly);

    // Collects the pictures among the top-level items, in order; it does not look into table
    // cells.
    auto pictureData = [](const RichDocument &d) {
        QByteArrayList data;
        for (const RichItem &item : d.items())
            if (item.picture)
                data << item.picture->data;
        return data;
    };
    const QByteArrayList before = pictureData(doc);
    ASSERT_EQ(before.size(), 1);
    // The first bytes of a PNG file, so the item holds the picture's binary data and not the
    // hexadecimal digits of the RTF.
    EXPECT_TRUE(before.front().startsWith("\x89PNG"));

    // The shape as read up to its own picture: its fill picture with it.
    const qsizetype shapeStart = original.indexOf("{\\shp{");
    // Ends where the frame's own picture begins. That picture is compared by its data after
    // reading again, so its spelling in the file is not fixed here.
    const QByteArray shape = original.mid(shapeStart, original.indexOf("{\\pict\\picscalex960") - shapeStart);
    // Makes sure that the stretch cut out really has the fill picture in it; a wrong cut would
    // make the checks below prove less than they say.
    ASSERT_TRUE(shape.contains("{\\sp{\\sn fillType}{\\sv 3}}{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip"));
    const QByteArray unedited = saveTo(doc, path);
    typeAfter(doc, QStringLiteral("After"), QStringLiteral(" typed"));
    const QByteArray edited = saveTo(doc, path);
    for (const QByteArray &saved : {unedited, edited}) {
        EXPECT_TRUE(saved.contains(shape)) << saved.constData();
        // One fill picture and one of the frame: neither was dropped, and the fill picture was not
        // written a second time as a picture of the text.
        EXPECT_EQ(saved.count("\\pngblip"), 2);
    }
    RichDocument again;
    ASSERT_FALSE(openFile(again, path).readOnly);
    EXPECT_EQ(pictureData(again), before);
}

// The field is written back byte for byte while its picture keeps its name. Once the name differs,
// the field as read would point to the old file, so the writer has to make a new one.
TEST(RtfKeptGroups, AnIncludedPictureKeepsItsFieldAsReadWhileItNamesTheSameFile)
{
    struct Case {
        const char *fixture;
        const char *fileName;
        // Two levels of escaping: the four backslashes here are two in the file, which RTF reads
        // as the single one of the switch "\*MERGEFORMAT".
        QByteArray switches; // as the field's group holds them
        QString typedAfter;  // a word of the text to type after
    };
    const Case cases[] = {
        {"doxygen_state_machine.rtf", "blinker_states.png", "\\\\*MERGEFORMAT}{\\fldrslt IMAGE}}", QStringLiteral("second")},
        // A blank between the instruction and the result (the title page's logo).
        {"doxygen_title_logo.rtf", "logo.png", "\\\\*MERGEFORMAT} {\\fldrslt IMAGE }}", QStringLiteral("Doxygen")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new directory for each case, and the picture file is not put into it. The document
        // must open editable and keep its field although the file it names is not there.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("manual.rtf"));
        const QByteArray original = testsupport::readAll(keptFixture(c.fixture));
        ASSERT_TRUE(testsupport::writeAll(path, original));
        const QByteArray field = groupStartingWith(original, "{\\field\\flddirty");
        // Checks the fixture itself, so that the comparisons below do cover the switches and,
        // where there is one, the blank before the result.
        ASSERT_TRUE(field.contains(c.switches));

        RichDocument doc;
        ASSERT_FALSE(openFile(doc, path).readOnly);
        // "IMAGE" is the field's result, a placeholder that belongs to the kept field and must not
        // turn into text beside the picture.
        EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("IMAGE")));
        EXPECT_TRUE(saveTo(doc, path).contains(field));
        typeAfter(doc, c.typedAfter, QStringLiteral(" typed"));
        const QByteArray edited = saveTo(doc, path);
        EXPECT_TRUE(edited.contains(field)) << edited.constData();
        EXPECT_TRUE(edited.contains(" typed"));

        // A picture that names another file is written as the editor writes it.
        RichItemList items = doc.items();
        for (RichItem &item : items)
            if (item.picture) {
                // Copying an item copies its pointer and not the picture, so the picture is cloned
                // before it gets another name.
                auto renamed = std::make_shared<RichPicture>(*item.picture);
                renamed->name = QStringLiteral("other.png");
                item.picture = renamed;
            }
        // The kept groups are passed as in a normal save. The old name must be gone from the whole
        // output, which shows that no part of the field as read was left behind.
        const QByteArray written = RtfWriter::write(items, doc.styleSet(), path, &doc.rtfGroups());
        EXPECT_FALSE(written.contains(c.fileName));
        EXPECT_TRUE(written.contains("INCLUDEPICTURE \"other.png\""));
    }
}

// Two bounds apply independently: one to each picture, one to the group's bytes besides its
// pictures. The cases stand at a bound and one byte over it, and a group that breaks either is
// left out of the kept head altogether.
TEST(RtfKeptGroups, AHeadGroupKeepsPicturesAsLargeAsTheTextsBesidesItsBoundedRest)
{
    // A header may hold a picture as large as one in the text (64 MB) and
    // besides its pictures 16 MB; one that holds more opens the file
    // read-only, the message naming what it holds. The pictures are
    // binary ("\bin"), so the test builds little it does not need.
    const qsizetype bound = RtfReader::MaxShapeBytes;
    // After "\binN" and a single blank come N raw bytes, which are no RTF. The count has to match
    // the data exactly, or the reader would look for the closing brace at the wrong place.
    const auto binaryPicture = [](qsizetype bytes) {
        return "{\\pict\\pngblip\\bin" + QByteArray::number(bytes) + ' ' + QByteArray(bytes, '\0') + '}';
    };
    // Two digits make one byte, so the 9 MB picture takes 18 MB of the file. It goes over 16 MB as
    // text and is still kept, because a picture's digits do not count towards the group's rest.
    const auto hexPicture = [](qsizetype bytes) {
        return "{\\pict\\pngblip " + QByteArray(bytes * 2, 'a') + '}';
    };
    // A group of `size` bytes besides the picture groups it holds.
    const auto group = [](const QByteArray &opening, qsizetype size, const QByteArray &pictures) {
        return opening + QByteArray(size - opening.size() - 1, 'x') + pictures + '}';
    };
    const QByteArray header = "{\\header ", userProperties = "{\\*\\userprops ";
    const QString larger = QStringLiteral(" of more than 16 MB besides pictures");
    const struct {
        const char *what;
        QByteArray head;
        QString notKept; // empty: the group is kept
        // A picture over its bound is counted here while `notKept` stays empty; a rest over its
        // bound is named in `notKept` while this stays 0.
        int lostPictures;
    } cases[] = {
        {"a header of a 17 MB picture", group(header, 64, binaryPicture(17 << 20)), QString(), 0},
        {"a header of a 9 MB picture in hexadecimal", group(header, 64, hexPicture(9 << 20)), QString(), 0},
        {"a header of a 64 MB picture", group(header, 64, binaryPicture(RtfReader::MaxPictureBytes)), QString(), 0},
        {"a header of a picture of 64 MB and a byte", group(header, 64, binaryPicture(RtfReader::MaxPictureBytes + 1)),
         QString(), 1},
        {"a header of 16 MB", group(header, bound, QByteArray()), QString(), 0},
        {"a header of 16 MB and a picture", group(header, bound, binaryPicture(1 << 20)), QString(), 0},
        {"a header of 16 MB and a byte", group(header, bound + 1, QByteArray()),
         QStringLiteral("1 header or footer") + larger, 0},
        {"a header of 16 MB and a byte beside a picture", group(header, bound + 1, binaryPicture(1 << 20)),
         QStringLiteral("1 header or footer") + larger, 0},
        {"user properties of 16 MB and a byte", group(userProperties, bound + 1, QByteArray()),
         QStringLiteral("1 document-level group") + larger, 0},
    };
    for (const auto &c : cases) {
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + c.head + "\\pard Text\\par}";
        const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
        EXPECT_EQ(r.lostPictures, c.lostPictures) << c.what;
        // Either kind of loss means that the group is not kept, and the checks below expect an
        // empty message in exactly the cases where it is.
        const bool kept = c.notKept.isEmpty() && c.lostPictures == 0;
        EXPECT_EQ(r.notKept, c.notKept.isEmpty() ? QStringList() : QStringList{c.notKept}) << c.what;
        // Compared as a truth value, and reported by `what` alone, since printing the head on a
        // failure would print many megabytes.
        EXPECT_EQ(r.groups.head.contains(c.head), kept) << c.what;
        if (!c.notKept.isEmpty())
            EXPECT_TRUE(r.error.contains(c.notKept)) << c.what << ": " << r.error.toStdString();
        if (c.lostPictures > 0)
            EXPECT_TRUE(r.error.contains(QLatin1String("could not be kept (larger than 64 MB)")))
                << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.error.isEmpty(), kept) << c.what << ": " << r.error.toStdString();
    }
}
