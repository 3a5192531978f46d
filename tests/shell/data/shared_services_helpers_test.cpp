// Helper routines of the data module: rounding, field cutters, colours, logs,
// HTML titles, JAL library identities, relative links, signal-file headers,
// pictures and process ending.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "shell/data/shared_services.h"
#include "shell/data/signal_file_header.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::writeAll;

namespace {

// Checks the free helper functions of the data module with inputs whose results can be worked out
// by hand. The field cutters shorten the line they are given, so successive calls on one string
// walk through its fields. Tests that need files write them into a temporary folder that goes away
// with the test. The log and program-folder tests replace a global path for their duration and put
// it back, and signalHeader builds the raw bytes for the header tests.
struct RoundCase {
    int digits;
    double value;
    double expected;
};

TEST(RoundToSignificantDigits, Table)
{
    // Digits count from the first one that is not zero: 3 digits of 0.0123456 keep four decimals
    // and give 0.0123. Digits before the point are kept even beyond the number asked for, so 12345
    // with 2 digits stays as it is.
    const RoundCase cases[] = {
        {3, 0.0123456, 0.0123},
        {2, 12345, 12345},
        {2, 2.5e-11, 2.5e-11},  // below the threshold: unchanged
        {3, -0.0123456, -0.0123},
        {4, 3.14159265, 3.142},
        {1, 2.5, 2},            // halves to the even neighbour
        {1, 3.5, 4},
        {2, 0.125, 0.12},
        {3, 1234.5, 1234},      // more digits before the point than asked: whole number
        {3, 1235.5, 1236},
        {25, 1.2345678901234567e20, 1.2345678901234567e20}, // no 64-bit overflow
        {3, 1e300, 1e300},
    };
    for (const RoundCase &c : cases)
        EXPECT_DOUBLE_EQ(roundToSignificantDigits(c.digits, c.value), c.expected) << c.digits << " " << c.value;
    EXPECT_TRUE(std::isinf(roundToSignificantDigits(3, INFINITY)));
    // NaN is not equal to itself, so it could not be a row of the table.
    EXPECT_TRUE(std::isnan(roundToSignificantDigits(3, NAN)));
}

TEST(FieldCutters, IntFields)
{
    QString line = QStringLiteral("12 , rest");
    // The field ends at the first separator; the separator goes too, and the rest loses its outer
    // blanks.
    EXPECT_EQ(takeIntField(QLatin1Char(','), line), 12);
    EXPECT_EQ(line, QStringLiteral("rest"));

    line = QStringLiteral("abc");
    // This is the smallest 32-bit integer, written as a difference because 2147483648 does not fit
    // an int. Without a separator the whole line is the field, and it is used up although it is
    // not a number.
    EXPECT_EQ(takeIntField(QLatin1Char(','), line), -2147483647 - 1);
    EXPECT_EQ(line, QString());

    // A bad first field is removed as well, so the next call reaches -7. "$" marks a hexadecimal
    // number: $1F is 16 + 15 = 31.
    line = QStringLiteral("x;  -7 ;$1F");
    EXPECT_EQ(takeIntField(QLatin1Char(';'), line), -2147483647 - 1);
    EXPECT_EQ(takeIntField(QLatin1Char(';'), line), -7);
    EXPECT_EQ(takeIntField(QLatin1Char(';'), line), 31);
    EXPECT_TRUE(line.isEmpty());
}

TEST(FieldCutters, FloatFields)
{
    // A comma counts as a decimal point, so "2,25" gives 2.25 when the separator is a semicolon.
    QString line = QStringLiteral("  1.5 ; 2,25 ; x ; 4");
    EXPECT_DOUBLE_EQ(takeFloatField(QLatin1Char(';'), line), 1.5);
    EXPECT_DOUBLE_EQ(takeFloatField(QLatin1Char(';'), line), 2.25);
    // a field that does not convert leaves the line as it was
    EXPECT_DOUBLE_EQ(takeFloatField(QLatin1Char(';'), line), -2147483648.0);
    EXPECT_EQ(line, QStringLiteral("x ; 4"));
    // The variant with a default also keeps the field it could not convert. A loop that runs until
    // the line is empty would not get past such a field.
    EXPECT_DOUBLE_EQ(takeFloatFieldDef(QLatin1Char(';'), line, 9.0), 9.0);
    EXPECT_EQ(line, QStringLiteral("x ; 4"));

    line = QStringLiteral("   ");
    // A line of blanks gives the failure value too, but here the line is emptied.
    EXPECT_DOUBLE_EQ(takeFloatField(QLatin1Char(';'), line), -2147483648.0);
    EXPECT_TRUE(line.isEmpty());

    line = QStringLiteral("7.5");
    EXPECT_DOUBLE_EQ(takeFloatFieldDef(QLatin1Char(','), line, 0), 7.5);
    EXPECT_TRUE(line.isEmpty());
}

TEST(FieldCutters, StringFields)
{
    QString line = QStringLiteral(" name = value = more ");
    QString field;
    // Only the first "=" cuts; the second one stays in the rest.
    takeStrField(QLatin1Char('='), line, field);
    EXPECT_EQ(field, QStringLiteral("name"));
    EXPECT_EQ(line, QStringLiteral("value = more"));

    line = QStringLiteral("a -> b -> c");
    takeStrFieldDelim(QStringLiteral("->"), line, field);
    EXPECT_EQ(field, QStringLiteral("a"));
    EXPECT_EQ(line, QStringLiteral("b -> c"));
    // When the delimiter does not occur, the field takes the whole rest and the line ends up
    // empty.
    takeStrFieldDelim(QStringLiteral("=>"), line, field);
    EXPECT_EQ(field, QStringLiteral("b -> c"));
    EXPECT_TRUE(line.isEmpty());
}

TEST(ContrastTextColor, LightAndDark)
{
    EXPECT_EQ(contrastTextColor(clYellow), clBlack); // 2*255 + 5*255 = 1785
    // Blue at full strength is not enough for black text, while green alone is, with 5 * 255 =
    // 1275.
    EXPECT_EQ(contrastTextColor(clBlue), clWhite);
    EXPECT_EQ(contrastTextColor(clWhite), clBlack);
    EXPECT_EQ(contrastTextColor(clBlack), clWhite);
    EXPECT_EQ(contrastTextColor(clNavy), clWhite);
    EXPECT_EQ(contrastTextColor(clLime), clBlack); // 5 * 255 alone is enough
}

TEST(WriteDebugLog, AppendsDatedLines)
{
    QTemporaryDir dir;
    const QString saved = debugLogFile;
    debugLogFile = dir.filePath(QStringLiteral("zorvo_debug_log.txt"));
    writeDebugLog(QStringLiteral("first"));
    writeDebugLog(QStringLiteral("second event"));
    // The path is put back before the checks, so a failed ASSERT cannot leave the log pointing
    // into a deleted folder.
    debugLogFile = saved;

    const QStringList lines = QString::fromUtf8(testsupport::readAll(dir.filePath(QStringLiteral("zorvo_debug_log.txt"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The time stamp changes with each run, so the test looks only at the two blanks and text
    // after it and at the leading digit.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  second event")));
    EXPECT_TRUE(lines[0].at(0).isDigit());
}

TEST(GetHtmlTitle, TitleBetweenTagsInAnyCase)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("p.html"));
    writeAll(page, "<html><head><Title>Blink A LED</tItLe></head></html>");
    EXPECT_EQ(getHtmlTitle(page), QStringLiteral("Blink A LED"));
    // A closing tag before the opening one does not count as the end of the title.
    writeAll(page, "<html></TITLE><title>x</html>");
    EXPECT_EQ(getHtmlTitle(page), QString());
    writeAll(page, "<html><title>never closed</html>");
    EXPECT_EQ(getHtmlTitle(page), QString());
    EXPECT_EQ(getHtmlTitle(dir.filePath(QStringLiteral("missing.html"))), QString());
    // a real page nobody here wrote
    const QString real = QStringLiteral("/usr/share/doc/python3/python-policy.html/index.html");
    // The page exists only on some systems; elsewhere this check is passed over.
    if (QFile::exists(real))
        EXPECT_FALSE(getHtmlTitle(real).isEmpty());
}

TEST(GetJalLibraryIdentity, IdentityBlockAboveTheProcedure)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.jal"));
    // Number and version come from the constants above the procedure, and the comment after the
    // semicolon is not part of the value.
    writeAll(lib, "-- a library\n"
                  "const byte LIB_ID = 7 ; identity\n"
                  "const byte LIB_VERSION = 12\n"
                  "\n"
                  "procedure ask_library_identity(byte out i, byte out v) is\n"
                  "end procedure\n");
    int id = -1;
    QString text;
    getJalLibraryIdentity(lib, id, text);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(text, QStringLiteral("  ID=7    v12"));

    // Nothing stands above the procedure here, so there is no block to read. The outputs are still
    // set: 1000 replaces the 7 from the call before.
    writeAll(lib, "procedure ask_library_identity is\nend procedure\n"); // only on the first line
    getJalLibraryIdentity(lib, id, text);
    EXPECT_EQ(id, 1000);
    EXPECT_EQ(text, QStringLiteral("- - - -"));

    getJalLibraryIdentity(dir.filePath(QStringLiteral("none.jal")), id, text);
    EXPECT_EQ(id, 1000);
    EXPECT_EQ(text, QStringLiteral("- - - -"));
}

TEST(MakeRelativeLink, Cases)
{
    QString link;
    makeRelativeLink(QStringLiteral("http://example.org/a b.html"), QStringLiteral("/site/index.html"), link);
    EXPECT_EQ(link, QStringLiteral("http://example.org/a b.html"));
    makeRelativeLink(QStringLiteral("/site/pics/a.png"), QStringLiteral("/site/index.html"), link);
    EXPECT_EQ(link, QStringLiteral("pics/a.png"));
    makeRelativeLink(QStringLiteral("file:///site/other/b.html"), QStringLiteral("/site/pages/index.html"), link);
    EXPECT_EQ(link, QStringLiteral("../other/b.html"));
    makeRelativeLink(QStringLiteral("c:\\web\\pics\\a.png"), QStringLiteral("c:\\web\\index.html"), link);
    EXPECT_EQ(link, QStringLiteral("pics/a.png"));
    // No relative path leads from one drive to another, so the result is a full file address with
    // forward slashes.
    makeRelativeLink(QStringLiteral("d:\\other\\a.png"), QStringLiteral("c:\\web\\index.html"), link);
    EXPECT_EQ(link, QStringLiteral("file:///d:/other/a.png"));
}

TEST(ExeRelativePaths, AgainstTheProgramFolder)
{
    const QString saved = exeDir;
    // The folder ends with a slash, and names are put directly behind it.
    exeDir = QStringLiteral("/opt/Zorvo/");
    EXPECT_EQ(expandExeRelativePath(QStringLiteral("Templates/a.txt")), QStringLiteral("/opt/Zorvo/Templates/a.txt"));
    EXPECT_EQ(expandExeRelativePath(QStringLiteral("/etc/x")), QStringLiteral("/etc/x"));
    EXPECT_EQ(expandExeRelativePath(QStringLiteral("c:\\x")), QStringLiteral("c:\\x"));
    // A name of two characters comes back without the folder in front.
    EXPECT_EQ(expandExeRelativePath(QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(exeRelativePath(QStringLiteral("/opt/Zorvo/Templates/A.txt")), QStringLiteral("Templates/A.txt"));
    // The checks above are all EXPECT, so this line is reached even after a failure.
    exeDir = saved;
}

// Builds the 19 bytes of a header: a length byte, 8 characters of id, then version (2 bytes),
// channels (4) and frequency (4). A shorter id is filled up with zero bytes and a longer one is
// cut at 8.
QByteArray signalHeader(const QByteArray &id, qint16 version, qint32 channels, qint32 frequency)
{
    QByteArray h(19, '\0');
    h[0] = char(8);
    for (int i = 0; i < 8 && i < id.size(); ++i)
        h[1 + i] = id[i];
    // The numbers start at odd offsets 9, 11 and 15. qToLittleEndian may write to unaligned places
    // and gives the same bytes on every machine.
    qToLittleEndian<qint16>(version, h.data() + 9);
    qToLittleEndian<qint32>(channels, h.data() + 11);
    qToLittleEndian<qint32>(frequency, h.data() + 15);
    return h;
}

TEST(ReadSignalFileHeader, HeaderAndSampleCount)
{
    QTemporaryDir dir;
    const QString f8 = dir.filePath(QStringLiteral("v8.sig"));
    // Three channels of 4 bytes make a frame of 12 bytes. 125 bytes of data hold 10 whole frames
    // and 5 bytes over.
    writeAll(f8, signalHeader("JEB-poly", 8, 3, 1000) + QByteArray(3 * 4 * 10 + 5, 'x'));
    int channels = 0, version = 0, frequency = 0;
    qint64 samples = 0, headerSize = 0;
    QStringList lines;
    ASSERT_TRUE(readSignalFileHeader(f8, channels, samples, &lines, version, headerSize, frequency));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(version, 8);
    EXPECT_EQ(frequency, 1000);
    EXPECT_EQ(headerSize, 19);
    EXPECT_EQ(samples, 10); // 4-byte samples, the partial frame does not count
    EXPECT_EQ(lines, QStringList({QStringLiteral("File-ID = JEB-poly"), QStringLiteral("File-version = 8"),
                                  QStringLiteral("Number of Channels = 3"),
                                  QStringLiteral("Sample Frequency = 1000 [Hz]"),
                                  QStringLiteral("Header Size = 19"), QStringLiteral("Number of Samples = 10")}));

    const QString f2 = dir.filePath(QStringLiteral("v2.sig"));
    // A frame is 2 * 8 = 16 bytes here, so 112 bytes give 7 samples; with 4-byte samples it would
    // be 14.
    writeAll(f2, signalHeader("JEB-poly", 2, 2, 50) + QByteArray(2 * 8 * 7, 'x'));
    SignalFileHeader h;
    ASSERT_TRUE(readSignalFileHeader(f2, h));
    EXPECT_EQ(h.samples, 7); // 8-byte samples in every other version

    // no channels: no division by zero
    const QString f0 = dir.filePath(QStringLiteral("v0.sig"));
    writeAll(f0, signalHeader("JEB-poly", 8, 0, 50) + QByteArray(40, 'x'));
    // A header without channels is still a readable header, so the call succeeds.
    ASSERT_TRUE(readSignalFileHeader(f0, h));
    EXPECT_EQ(h.samples, 0);
}

TEST(ReadSignalFileHeader, MissingOrShortFileLeavesOutputs)
{
    QTemporaryDir dir;
    // Each output starts with a different number, so an output that was written to, or mixed up
    // with another, would show.
    int channels = 5, version = 6, frequency = 7;
    qint64 samples = 8, headerSize = 9;
    EXPECT_FALSE(readSignalFileHeader(dir.filePath(QStringLiteral("none.sig")), channels, samples, nullptr,
                                      version, headerSize, frequency));
    const QString shortFile = dir.filePath(QStringLiteral("short.sig"));
    // Twelve bytes hold the id and the version in full but break off inside the channel count. The
    // version must stay 6 all the same, so nothing may be handed out before the whole header is
    // read.
    writeAll(shortFile, signalHeader("JEB-poly", 8, 2, 100).left(12));
    EXPECT_FALSE(readSignalFileHeader(shortFile, channels, samples, nullptr, version, headerSize, frequency));
    EXPECT_EQ(channels, 5);
    EXPECT_EQ(samples, 8);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(headerSize, 9);
    EXPECT_EQ(frequency, 7);
}

TEST(Pictures, IconToPngThroughAFreeTemporaryBitmap)
{
    QTemporaryDir dir;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QString ico = dir.filePath(QStringLiteral("a.ico"));
    ASSERT_TRUE(icon.save(ico, "ICO"));
    // a user's bitmap with the temporary name must survive
    writeAll(dir.filePath(QStringLiteral("a.bmp")), "mine");
    const QString png = dir.filePath(QStringLiteral("a.png"));
    // The conversion goes through a bitmap file beside the icon. With a.bmp taken it needs another
    // name, and that file must be gone afterwards.
    ASSERT_TRUE(iconToPng(ico, png));
    const QImage out(png);
    EXPECT_EQ(out.size(), QSize(16, 16));
    EXPECT_EQ(out.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(testsupport::readAll(dir.filePath(QStringLiteral("a.bmp"))), QByteArray("mine"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a_x.bmp"))));

    // not a picture: reported, nothing written
    writeAll(dir.filePath(QStringLiteral("b.wmf")), "not a metafile");
    EXPECT_FALSE(metafileToPng(dir.filePath(QStringLiteral("b.wmf")), dir.filePath(QStringLiteral("b.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.png"))));
}

TEST(KillProcessesByExeName, EndsOnlyTheNamedProgram)
{
    QTemporaryDir dir;
    // The copy of sleep gets a name of its own, so no other process is hit. With 16 characters it
    // is one longer than the short process name Linux keeps, so comparing that short name alone
    // would not find it.
    const QString probe = dir.filePath(QStringLiteral("zorvo_Kill_Probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), probe));
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner);
    QProcess p;
    p.start(probe, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(killProcessesByExeName(QStringLiteral("/x/zorvo_no_such_program")));
    // Folder and letter case of the given name do not count, and backslashes separate folders too.
    EXPECT_TRUE(killProcessesByExeName(QStringLiteral("c:\\tools\\ZORVO_KILL_PROBE")));
    // The program would sleep for 30 seconds, so finishing within 5 means that it was ended.
    EXPECT_TRUE(p.waitForFinished(5000));
}

} // namespace
