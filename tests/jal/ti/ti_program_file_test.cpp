// .8xp files: the text form of a file, the header and lengths of a written
// image, and both directions against libtifiles, which reads and writes real
// calculator files.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/common/test_support.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_text.h"
#include "jal/ti/ti_token_table.h"
#include "platform/atomic_file.h"

#ifdef ZORVO_HAVE_TIFILES
// The C headers use the C keyword restrict.
#define restrict __restrict
#include <tifiles.h>
#undef restrict
#endif

using namespace zorvo;

using namespace TiProgramFile;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The table is loaded from the resource file on first use and then shared. A load failure is
// therefore reported in whichever test asks first, while later tests just see wrong lookups.
const TiTokenTable &fileTokenTable()
{
    static const TiTokenTable t = [] {
        TiTokenTable tt;
        EXPECT_TRUE(tt.load(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/TI_Basic_codes.ini"));
        return tt;
    }();
    return t;
}

// Reads a 16-bit number stored low byte first: the bytes 34 12 give 0x1234. The casts to quint8
// matter, because a plain char may be signed and a byte such as DE would then turn negative and
// spoil the result. Both bytes must lie inside the image.
int word(const QByteArray &image, int offset)
{
    return quint8(image[offset]) | (quint8(image[offset + 1]) << 8);
}

// Builds a complete image with a fixed time, so the date text in the header can be compared.
// finishImage fills in the lengths, appends the checksum and drops one newline token (3F) from the
// end, so the image can be a byte shorter than the tokens suggest.
QByteArray imageOf(const QString &name, const QByteArray &tokens)
{
    QByteArray image = header(name, QDateTime(QDate(2026, 3, 4), QTime(9, 7)));
    image += tokens;
    EXPECT_TRUE(finishImage(image));
    return image;
}

// The text form starts with twelve lines of comments and blanks; what follows is the program. An
// empty program still leaves one empty line.
QStringList body(const QStringList &lines)
{
    return lines.mid(12);
}

} // namespace

TEST(TiTokenTableTest, LookupsFollowTheFirstRegistration)
{
    const TiTokenTable &t = fileTokenTable();
    EXPECT_EQ(t.findMultiChar("disp "), 0xDE);
    // Texts of several characters are found whatever their case. A two-byte token is coded as
    // table number * 256 + second byte, so randInt( in table 10 with byte 0A is 2570.
    EXPECT_EQ(t.findMultiChar("RANDINT("), 10 * 256 + 0x0A);
    EXPECT_EQ(t.findMultiChar("%%"), TiTokenTable::EscapeCode);
    EXPECT_EQ(t.findSingleChar(QChar(u'A')), 0x41);
    // Single characters do respect case: A is the one-byte token 41, while a lies in table 10.
    EXPECT_EQ(t.findSingleChar(QChar(u'a')), 10 * 256 + 0xB0);
    // "%%%%" is registered like any text: it names the first unknown byte.
    EXPECT_EQ(t.findMultiChar("%%%%"), 0x00);
    EXPECT_GE(t.maxTokenTextLen(), int(QString("LinReg(ax+b) ").size()));

    TiTokenTable empty;
    // A failed load must leave a table that can still be asked: codes give the unknown marker and
    // texts give -1.
    EXPECT_FALSE(empty.load(QDir::tempPath() + "/no-such-dir-ti/TI_Basic_codes.ini"));
    EXPECT_EQ(empty.text(0, 0xDE), "%%%%");
    EXPECT_EQ(empty.findMultiChar("Disp "), -1);
    EXPECT_EQ(empty.text(1, 200), "%%%%");
}

TEST(TiProgramFileTest, HeaderCases)
{
    struct Case {
        const char *source;
        QByteArray tokens;
        int tokenCount;
        QByteArray name;
    };
    // tokenCount is the number expected after one trailing 3F is dropped: DE 41 3F leaves 2, DE 41
    // 3F 3F leaves 3. Names are put in capitals, cut to eight characters and padded with zero
    // bytes. The explicit length 8 keeps that padding, since a QByteArray made from a bare literal
    // stops at the first zero.
    const Case cases[] = {
        {"/d/empty.8xpR", {}, 0, QByteArray("EMPTY\0\0\0", 8)},
        {"/d/one.8xpR", QByteArray("\xDE\x41\x3F", 3), 2, QByteArray("ONE\0\0\0\0\0", 8)},
        {"/d/two.8xpR", QByteArray("\xDE\x41\x3F\x3F", 4), 3, QByteArray("TWO\0\0\0\0\0", 8)},
        {"/d/abcdefghijkl.8xpR", QByteArray("\x41", 1), 1, QByteArray("ABCDEFGH")},
        {"/d/ab.8xpR", QByteArray("\x41", 1), 1, QByteArray("AB\0\0\0\0\0\0", 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const QByteArray image = imageOf(c.source, c.tokens);
        ASSERT_EQ(image.size(), 74 + c.tokenCount + 2);
        EXPECT_EQ(image.left(11), QByteArray("**TI83F*\x1a\x0a\x00", 11));
        EXPECT_EQ(image.mid(11, 28), QByteArray("Program file 03/04/26, 09:07"));
        EXPECT_EQ(image.mid(39, 14), QByteArray(14, '\0'));
        // The lengths are nested. The word at 53 covers everything from offset 55 up to the
        // checksum, 74 - 55 = 19 bytes plus the tokens; those at 57 and 70 cover the token count
        // word and the tokens; the one at 72 is the token count alone. For two tokens they are 21,
        // 4, 4 and 2.
        EXPECT_EQ(word(image, 53), 19 + c.tokenCount);
        EXPECT_EQ(word(image, 55), 13);
        EXPECT_EQ(word(image, 57), 2 + c.tokenCount);
        EXPECT_EQ(quint8(image[59]), 5);
        EXPECT_EQ(image.mid(60, 8), c.name);
        EXPECT_EQ(word(image, 68), 0);
        EXPECT_EQ(word(image, 70), 2 + c.tokenCount);
        EXPECT_EQ(word(image, 72), c.tokenCount);
        EXPECT_EQ(image.mid(74, c.tokenCount), c.tokens.left(c.tokenCount));
        int sum = 0;
        // The checksum runs over the same bytes that the length at 53 counts, and keeps the low 16
        // bits of the sum.
        for (int i = 55; i < 74 + c.tokenCount; ++i)
            sum += quint8(image[i]);
        EXPECT_EQ(word(image, 74 + c.tokenCount), sum & 0xFFFF);
    }
    EXPECT_EQ(programPath("/d/prog.8xpR"), "/d/prog.8xp");
    // The dot in the folder name must not be taken for the start of the file's suffix.
    EXPECT_EQ(programPath("/d/x.y/prog"), "/d/x.y/prog.8xp");
}

TEST(TiProgramFileTest, ImageOverTheLimitIsRefused)
{
    QByteArray image = header("/d/big.8xpR", QDateTime::currentDateTime());
    // With 74 bytes of header and 2 of checksum this fills the limit exactly. The filler is 41
    // rather than 3F, because a newline at the end would be dropped and leave the image one byte
    // short.
    image += QByteArray(MaxImageSize - 74 - 2, '\x41');
    QByteArray fits = image;
    EXPECT_TRUE(finishImage(fits));
    EXPECT_EQ(fits.size(), MaxImageSize);
    image += '\x41';
    const QByteArray before = image;
    // One token more must be refused before anything in the image is changed, so the caller still
    // has what it passed in.
    EXPECT_FALSE(finishImage(image));
    EXPECT_EQ(image, before);
}

TEST(TiProgramFileTest, MissingShortAndDamagedFilesReadAsTheDefaultHeader)
{
    const QStringList expectedHeader = {
        "; This file is translated from a TI-code file",
        "; You can delete these comment lines if you like",
        "; **TI83F* 1A 0A 00",
        "; Program file 01/01/06, 10:00",
        "; 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 <pp> <progname>  00 00 00 00 00 00",
        "; program name: PROG    ",
        "; file is NOT protected",
        "",
        "; unkown codes are inserted as \"%%HH%%\"",
        "; where \"HH\" is the hexadecimal value of the unknown code",
        "; if you find any, please contact the designer",
        "",
        "",
    };
    // No bytes at all, the signature alone and a missing file must all give the same text, with
    // the program name taken from the path.
    EXPECT_EQ(toText({}, "/d/prog.8xp", fileTokenTable()), expectedHeader);
    EXPECT_EQ(toText(QByteArray("**TI83F*\x1a\x0a\x00", 11), "/d/prog.8xp", fileTokenTable()), expectedHeader);

    QTemporaryDir dir;
    const QString missing = dir.filePath("prog.8xp");
    EXPECT_EQ(readAsText(missing, fileTokenTable()), expectedHeader);

    // A file cut inside its tokens is never read past its end; a prefix
    // byte with nothing after it adds nothing.
    QByteArray cut = imageOf("/d/cut.8xpR", QByteArray("\xDE\x41\xBB", 3));
    EXPECT_EQ(body(toText(cut, "/d/cut.8xp", fileTokenTable())), QStringList{"Disp A"});
    // 75 bytes are the header and one token, but the last two bytes always count as the checksum,
    // so no token is left to read.
    EXPECT_EQ(body(toText(cut.left(75), "/d/cut.8xp", fileTokenTable())), QStringList{""});
}

TEST(TiProgramFileTest, TokenTextsEscapesAndTheFinalBar)
{
    struct Case {
        QByteArray tokens;
        QStringList lines;
    };
    // Each row pairs raw tokens with their text. A byte without a text becomes %%HH%%, and a
    // prefix followed by an unknown second byte gives two such escapes, as 5C 0A does. A text that
    // ends in a blank, as DE alone does, gets a bar after it so that the blank stays visible.
    const Case cases[] = {
        {QByteArray("\xDE\x2A\x48\x49\x2A\x3F\xD9", 7), {"Disp \"HI\"", "Stop"}},
        // BB BB is one token of the BB table, not two prefixes.
        {QByteArray("\xBB\xBB\x41", 3), {"%%BB%%%%BB%%A"}},
        {QByteArray("\x5C\x0A\x5C\x00", 4), {"%%5C%%%%0A%%[A]"}},
        {QByteArray("\x00\x26", 2), {"%%00%%%%26%%"}},
        {QByteArray("\xDE", 1), {"Disp |"}},
        {QByteArray("\xBB\x0A\x31\x2B\x36\x11\x04\x58", 8), {"randInt(1,6)→X"}},
        {QByteArray("\xEF\x09\x3F\x3F", 4), {"getDate", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens.toHex().toStdString());
        QByteArray image = header("/d/t.8xpR", QDateTime::currentDateTime());
        image += c.tokens;
        // Framed by hand: the writer would drop a trailing newline.
        image += QByteArray(2, '\0');
        QStringList want = c.lines;
        // A newline token at the very end opens one more, empty line: EF 09 3F 3F reads as getDate
        // and two empty lines.
        if (c.tokens.endsWith('\x3F'))
            want.append("");
        EXPECT_EQ(body(toText(image, "/d/t.8xp", fileTokenTable())), want);
    }

    QByteArray prot = imageOf("/d/p.8xpR", QByteArray("\x41", 1));
    // Byte 59 is the type, 5 for a normal and 6 for a protected program. Changing it after
    // finishImage leaves the checksum one too low, and the text is expected all the same.
    prot[59] = 6;
    EXPECT_EQ(toText(prot, "/d/p.8xp", fileTokenTable()).at(6), "; file is protected");
}

TEST(TiProgramFileTest, LongFilesAreReadCut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.8xp");
    QByteArray image = header(path, QDateTime::currentDateTime());
    // The image is put together by hand because finishImage would refuse this size. Each 41 reads
    // as one letter, so the length of the single program line tells how many tokens were read.
    image += QByteArray(MaxImageSize + 100 - 74, '\x41');
    ASSERT_TRUE(writeAll(path, image));
    const QStringList lines = readAsText(path, fileTokenTable());
    // Bytes 74 .. 59996: the last two of the 59999 read count as checksum.
    EXPECT_EQ(lines.at(12).size(), MaxReadSize - 2 - 74);
    EXPECT_EQ(readAll(path).size(), image.size());
}

#ifdef ZORVO_HAVE_TIFILES

namespace {

// The initialiser of a static local runs once per process, on the first call; the comma expression
// turns the void library call into a value to store.
void ensureTiFiles()
{
    static const bool initialised = (tifiles_library_init(), true);
    (void)initialised;
}

// Has libtifiles write the file, so that the reader is checked against another implementation and
// not against this project's own writer. The entry's data is a length word, low byte first,
// followed by the tokens, and its size includes those two bytes. The content takes over the entry,
// so deleting the content frees both.
void writeWithPeer(const QString &path, const char *name, quint8 type, const QByteArray &tokens)
{
    ensureTiFiles();
    FileContent *content = tifiles_content_create_regular(CALC_TI84P);
    QByteArray data;
    data += char(tokens.size() & 0xFF);
    data += char(tokens.size() >> 8);
    data += tokens;
    VarEntry *ve = tifiles_ve_create_alloc_data(uint32_t(data.size()));
    qstrncpy(ve->name, name, sizeof ve->name);
    ve->type = type;
    ve->size = uint32_t(data.size());
    memcpy(ve->data, data.constData(), size_t(data.size()));
    tifiles_content_add_entry(content, ve);
    ASSERT_EQ(tifiles_file_write_regular(path.toLocal8Bit().constData(), content, nullptr), 0);
    tifiles_content_delete_regular(content);
}

} // namespace

TEST(TiProgramFilePeerTest, FilesWrittenByLibtifilesReadAsGoldenText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("round.8xp");
    // fromHex skips the blanks, which serve only to separate the tokens for the reader.
    const QByteArray tokens = QByteArray::fromHex(
        "DE2A48492A3F"            // Disp "HI"
        "5C00 5D00 5E10 6000 6100 6202 630A 7E07 AA00 BB0A EF09 3F" // one token of every prefix table
        "BBBB 5C0A 3F"            // BB BB and an unknown second byte of 5C
        "3110 D9");
    writeWithPeer(path, "ROUND", 0x06, tokens);
    const QStringList lines = readAsText(path, fileTokenTable());
    EXPECT_EQ(lines.at(5), "; program name: ROUND   ");
    EXPECT_EQ(lines.at(6), "; file is protected");
    const QStringList want = {
        "Disp \"HI\"",
        "[A]L₁Y₁Pic1GDB1[n]XminDotStr1randInt(getDate",
        "%%BB%%%%BB%%%%5C%%%%0A%%",
        "1(Stop",
    };
    EXPECT_EQ(lines.mid(12), want);
}

TEST(TiProgramFilePeerTest, ImagesAreReadByLibtifilesWithTheirChecksum)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prog.8xp");
    const QByteArray tokens = QByteArray::fromHex("DE2A48492A3F BB0A3F EF09 3F");
    ASSERT_TRUE(writeFileAtomically(path, imageOf(dir.filePath("prog.8xpR"), tokens)));

    ensureTiFiles();
    FileContent *content = tifiles_content_create_regular(CALC_TI84P);
    ASSERT_EQ(tifiles_file_read_regular(path.toLocal8Bit().constData(), content), 0);
    ASSERT_EQ(content->num_entries, 1u);
    const VarEntry *ve = content->entries[0];
    EXPECT_STREQ(ve->name, "PROG");
    EXPECT_EQ(ve->type, 0x05);
    const QByteArray kept = tokens.left(tokens.size() - 1); // the last newline is dropped
    QByteArray data;
    // The length fits into the low byte: twelve tokens bytes less the newline are 11, so the word
    // is 0B 00 and the entry holds 13 bytes.
    data += char(kept.size());
    data += char(0);
    data += kept;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ve->data), int(ve->size)), data);
    // libtifiles works out its own checksum while reading and keeps the stored one beside it;
    // equal values confirm the sum that finishImage wrote.
    EXPECT_EQ(content->checksum, content->stored_checksum);
    tifiles_content_delete_regular(content);
}

#endif

TEST(TiTextTest, ListingsAreRemovedAndWordsSplit)
{
    QStringList lines = {"Disp 1                                  ;: DE 31 ", ";:Disp 2   ;: DE 32 ", ";:", "", "; note",
                         "End"};
    // Everything from ;: on is cut together with the blanks before it, and a line that starts with
    // ;: disappears altogether. Empty lines and ordinary comments stay, so six lines become four.
    TiText::removeTokenListings(lines);
    EXPECT_EQ(lines, (QStringList{"Disp 1", "", "; note", "End"}));

    QString text = "  call  p(1)  ";
    QString word;
    // Both arguments are changed: the first word moves to word, and text keeps the trimmed rest.
    EXPECT_TRUE(TiText::splitFirstWord(text, word));
    EXPECT_EQ(word, "call");
    EXPECT_EQ(text, "p(1)");
    text = "   ";
    // With nothing but blanks the call fails and must also clear word, which still holds "call"
    // from before.
    EXPECT_FALSE(TiText::splitFirstWord(text, word));
    EXPECT_TRUE(word.isEmpty());
    EXPECT_TRUE(TiText::isCommentLine("  ; x"));
    // A blank line counts as a comment line, whereas a comment behind code does not make it one.
    EXPECT_TRUE(TiText::isCommentLine("   "));
    EXPECT_FALSE(TiText::isCommentLine("Disp 1 ;x"));
}
