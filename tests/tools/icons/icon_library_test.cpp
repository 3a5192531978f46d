// Icon libraries: the ".ICL" writer's layout, reading back what it wrote,
// damaged and cut files, and real files checked by icoutils (wrestool,
// icotool) and a DLL linked by the MinGW binutils.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/icons/icon_library.h"
#include "tools/icons/icon_library_files.h"

using namespace zorvo;

namespace {

// Reads a little-endian word: the bytes 0E 80 give 0x800E. The uchar casts stop bytes of 0x80 and
// above from being sign-extended into the upper bits. Both `at` and `at + 1` must lie inside `d`.
quint32 u16(const QByteArray &d, qsizetype at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8;
}

// Low word first, so 01 00 02 00 gives 0x20001; four bytes must be there from `at` on.
quint32 u32(const QByteArray &d, qsizetype at)
{
    return u16(d, at) | u16(d, at + 2) << 16;
}

// The data is filler, not a real bitmap, so these images suit tests of layout and byte-for-byte
// copying, not of drawing. `size` goes into one byte, so 256 would be stored as 0, and `dataSize`
// need not fit the size or bit count.
IconImage bitmapImage(int size, int dataSize, char fill = 'x')
{
    IconImage image;
    image.width = image.height = quint8(size);
    image.planes = 1;
    image.bitCount = 32;
    image.data = QByteArray(dataSize, fill);
    return image;
}

// An empty list gives an icon that exists but holds no images, which is not the same as a null
// icon; the tests use both.
std::unique_ptr<AdvancedIcon> iconWithImages(std::initializer_list<IconImage> images)
{
    auto icon = std::make_unique<AdvancedIcon>();
    for (const IconImage &i : images)
        icon->images.add(i);
    return icon;
}

// The images of an ".ico" file, as an icon resource stores them.
std::vector<IconImage> imagesOfIcoFile(const QByteArray &ico)
{
    std::vector<IconImage> out;
    const int count = int(u16(ico, 4));
    for (int i = 0; i < count; ++i) {
        // An ".ico" has a 6-byte header and then 16 bytes for each image, so image 1 is described
        // at offset 22. The first 12 of the 16 bytes are laid out as in an icon resource, with the
        // data size at 8; only the file offset at 12 is peculiar to the ".ico", so it is left out
        // of what goes to fromDirectory.
        const qsizetype at = 6 + qsizetype(i) * 16;
        const quint32 size = u32(ico, at + 8);
        const quint32 offset = u32(ico, at + 12);
        out.push_back(IconImage::fromDirectory(ico.mid(at, 12), ico.mid(offset, size)));
    }
    return out;
}

// The ASSERTs here leave only this helper: the calling test is marked as failed but runs on after
// the call.
void expectSameIcons(const IconList &a, const IconList &b)
{
    ASSERT_EQ(a.count(), b.count());
    for (int i = 0; i < a.count(); ++i) {
        EXPECT_EQ(a.name(i), b.name(i));
        // Must stay fatal: get() gives a null pointer past the last image, and the loop below
        // dereferences both sides.
        ASSERT_EQ(a.icon(i).images.count(), b.icon(i).images.count()) << i;
        for (int k = 0; k < a.icon(i).images.count(); ++k)
            EXPECT_TRUE(*a.icon(i).images.get(k) == *b.icon(i).images.get(k)) << i << "/" << k;
    }
}

TEST(IconLists, CapacityNamesAndModified)
{
    IconImageList list;
    EXPECT_EQ(list.add(bitmapImage(16, 4)), 1);
    EXPECT_EQ(list.capacity(), 1);
    list.setCapacity(0);
    EXPECT_EQ(list.capacity(), 1); // never below the count
    // An index past the end is ignored rather than being an error.
    list.remove(5);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.get(1), nullptr);

    IconList icons;
    icons.addIcon("a", iconWithImages({}));
    icons.addIcon("b", iconWithImages({}));
    icons.modified = false;
    // A null icon adds nothing and does not count as a change. The name "Icon 3" below confirms
    // it: an empty name is replaced by the icon's place counted from 1, and only "a" and "b" come
    // before it.
    icons.addIcon("", nullptr);
    EXPECT_FALSE(icons.modified);
    icons.addIcon("", iconWithImages({}));
    EXPECT_EQ(icons.name(2), "Icon 3");
    EXPECT_TRUE(icons.modified);

    // Sizes from the data: a bitmap header counts the mask rows; a PNG's IHDR.
    IconImage bmp = bitmapImage(0, 40);
    // Bytes 4 to 11 of a bitmap header are width and height: 0x30 is 48 and 0x60 is 96, which
    // halves to 48 once the mask rows are taken off. The explicit length 8 is needed because the
    // literal contains zero bytes.
    bmp.data.replace(4, 8, QByteArray("\x30\0\0\0\x60\0\0\0", 8));
    bmp.fixSize();
    EXPECT_EQ(bmp.width, 48);
    EXPECT_EQ(bmp.height, 48);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(256, 256, QImage::Format_ARGB32).save(&buffer, "PNG");
    }
    IconImage big = IconImage::fromDirectory({}, png);
    // A wrong width on purpose, so that the check below passes only if fixSize() really takes the
    // size from the PNG data. 256 does not fit the one-byte field and is stored as 0.
    big.width = 7;
    big.fixSize();
    EXPECT_EQ(big.width, 0); // 256
    EXPECT_EQ(big.toImage().size(), QSize(256, 256));
}

// Checks the file at fixed offsets, which hold only for one icon with one image. The NE header
// starts at 128 and its table offsets count from there, so the 64 at 164 puts the resource table
// at 192. That table is a shift word, then for each type 8 bytes followed by 12 bytes for each
// entry: groups at 194 with their entry at 202, images at 214 with their entry at 222.
TEST(IclWriter, OneIconWithOneImageIsLaidOutAsTheTableSays)
{
    IconList icons;
    icons.addIcon("Star", iconWithImages({bitmapImage(32, 744)}));
    QByteArray f;
    QString error;
    ASSERT_TRUE(buildIclFile(icons, f, &error)) << error.toStdString();
    EXPECT_EQ(f.left(2), "MZ");
    EXPECT_EQ(u16(f, 60), 128u);
    EXPECT_EQ(f.mid(126, 4), "IMNE");
    EXPECT_EQ(u16(f, 162), 64u);
    EXPECT_EQ(u16(f, 164), 64u);
    EXPECT_EQ(u16(f, 182), 2u);
    EXPECT_EQ(uchar(f[191]), 3);
    EXPECT_EQ(u16(f, 192), 0u); // shift
    EXPECT_EQ(u16(f, 194), 0x800Eu);
    EXPECT_EQ(u16(f, 196), 1u);
    EXPECT_EQ(u16(f, 202 + 12), 0x8003u);
    const qsizetype names = 128 + qsizetype(u16(f, 166));
    // One group entry (12), the head of the image type (8), one image entry (12) and the closing
    // zero word (2) after 202 make 236.
    EXPECT_EQ(names, 202 + 12 + 8 + 12 + 2);
    // Each name follows its length byte, and a zero length ends the table: 4 + 5 + 1 = 10 bytes. A
    // test name starting with a digit or a letter from A to F would be swallowed by the \x04
    // escape, so the literal would then have to be split.
    EXPECT_EQ(f.mid(names, 10), QByteArray("\x03ICL\x04Star\0", 10));
    const qsizetype afterNames = names + 10;
    // The group entry: right behind the names, 20 bytes, flags, number.
    EXPECT_EQ(u16(f, 202), quint32(afterNames));
    // 6 bytes of group header and 14 for its one image. As the shift is 0, offsets and lengths in
    // the table are plain bytes here.
    EXPECT_EQ(u16(f, 204), 20u);
    EXPECT_EQ(u16(f, 206), 0x1C30u);
    EXPECT_EQ(u16(f, 208), 0x8001u);
    EXPECT_EQ(f.mid(afterNames, 6), QByteArray("\0\0\1\0\1\0", 6));
    // The 14-byte image record starts at 6 and ends with the number, hence 6 + 12 = 18. The table
    // entry holds the same number with bit 15 set, 0x8001.
    EXPECT_EQ(u16(f, afterNames + 18), 1u); // image number without bit 15
    // The image entry and the data, then the closing zero word.
    EXPECT_EQ(u16(f, 222), quint32(afterNames + 20));
    EXPECT_EQ(u16(f, 224), 744u);
    EXPECT_EQ(u16(f, 228), 0x8001u);
    EXPECT_EQ(f.size(), afterNames + 20 + 744 + 2);

    IconList back;
    ASSERT_TRUE(readNeIcons(f, "lib", back, &error)) << error.toStdString();
    expectSameIcons(icons, back);
}

TEST(IclWriter, BigLibrariesShiftLimitsAndLongNames)
{
    // Past 0xFFFF bytes: a shift of at least 1 and every block at an even offset.
    IconList big;
    // Over 90,000 bytes in all, more than a 16-bit offset reaches unshifted. The odd data sizes
    // make padding necessary, yet must come back exact to the byte, and a different letter for
    // each big image would show up blocks that were swapped.
    for (int i = 0; i < 3; ++i)
        big.addIcon(QStringLiteral("Big %1").arg(i), iconWithImages({bitmapImage(48, 30001 + i, char('a' + i)), bitmapImage(16, 3)}));
    QByteArray f;
    ASSERT_TRUE(buildIclFile(big, f));
    const quint32 shift = u16(f, 192);
    EXPECT_GE(shift, 1u);
    for (int e = 0; e < 3 + 6; ++e) {
        // Entries 0 to 2 are the groups; 3 to 8 are the images, which start after the 8-byte head
        // of the second type. So e = 3 is at 202 + 36 + 8 = 246.
        const qsizetype entry = e < 3 ? 202 + e * 12 : 202 + 3 * 12 + 8 + (e - 3) * 12;
        EXPECT_EQ((qint64(u16(f, entry)) << shift) % 2, 0) << e;
    }
    IconList back;
    ASSERT_TRUE(readNeIcons(f, "big", back));
    expectSameIcons(big, back);

    // 40 000 images in all are refused, and nothing is made.
    IconList many;
    auto icon = std::make_unique<AdvancedIcon>();
    // One byte each, so it is the count that is refused and not the size: image numbers use bit 15
    // as a mark, which leaves at most 32767.
    for (int i = 0; i < 40000; ++i)
        icon->images.add(bitmapImage(16, 1));
    many.addIcon("many", std::move(icon));
    // Filled beforehand so that a failing build that clears or half fills its output is noticed.
    QByteArray untouched("kept");
    QString error;
    EXPECT_FALSE(buildIclFile(many, untouched, &error));
    EXPECT_EQ(untouched, "kept");
    EXPECT_FALSE(error.isEmpty());
    IconList none;
    EXPECT_FALSE(buildIclFile(none, untouched, &error));
    EXPECT_EQ(error, "Unable to write Iconlibrary with no icons");

    // A 300-character name comes back cut to 255; a character Windows-1252
    // lacks becomes "?".
    IconList named;
    // The length of a name is a single byte in the file, hence the cut at 255.
    named.addIcon(QString(300, u'n'), iconWithImages({bitmapImage(16, 8)}));
    named.addIcon(QString::fromUtf8("caf\xc3\xa9 \xe2\x86\x92"), iconWithImages({bitmapImage(16, 8)}));
    ASSERT_TRUE(buildIclFile(named, f));
    // The assignment inside the call empties `back` first, so the icons of the big library cannot
    // be counted again.
    ASSERT_TRUE(readNeIcons(f, "n", back = IconList()));
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.name(0), QString(255, u'n'));
    EXPECT_EQ(back.name(1), QString::fromUtf8("caf\xc3\xa9 ?"));
}

TEST(NeReader, FewerNamesThanGroupsAndCutFiles)
{
    IconList icons;
    icons.addIcon("one", iconWithImages({bitmapImage(16, 40), bitmapImage(32, 80)}));
    icons.addIcon("two", iconWithImages({bitmapImage(24, 60)}));
    QByteArray f;
    ASSERT_TRUE(buildIclFile(icons, f));

    // The names table cut after the first name.
    QByteArray fewer = f;
    const qsizetype names = 128 + qsizetype(u16(f, 166));
    // After "\x03ICL" and "\x03one", 4 bytes each, comes the length byte of "two"; zero there ends
    // the table early. "one" is still readable, but with fewer names than groups every icon gets
    // the library name and a three-digit number.
    fewer[names + 4 + 4] = '\0';
    IconList back;
    ASSERT_TRUE(readNeIcons(fewer, "mylib", back));
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.name(0), "mylib 001");
    EXPECT_EQ(back.name(1), "mylib 002");

    // Cut at every 64th byte: a plain false, never a read outside the data.
    for (qsizetype cut = 0; cut < f.size(); cut += 64) {
        IconList part;
        QString error;
        EXPECT_FALSE(readNeIcons(f.left(cut), "cut", part, &error)) << cut;
        EXPECT_FALSE(error.isEmpty()) << cut;
        EXPECT_FALSE(readPeIcons(f.left(cut), part)) << cut;
    }
    // Other files are no icon libraries.
    EXPECT_FALSE(readNeIcons("PK\3\4", "x", back));
    EXPECT_FALSE(isIconResourceData("MZ"));
}

TEST(NeReader, GroupsWithoutImagesAreRefusedAndNeverWritten)
{
    IconList icons;
    icons.addIcon("one", iconWithImages({bitmapImage(16, 40)}));
    icons.addIcon("two", iconWithImages({bitmapImage(24, 60)}));
    QByteArray f;
    ASSERT_TRUE(buildIclFile(icons, f));
    // Every group's image count set to 0: the file would read as two icons
    // without images, and such a library writes a file no reader takes.
    const qsizetype table = 128 + qsizetype(u16(f, 128 + 36));
    const int shift = int(u16(f, table));
    ASSERT_EQ(u16(f, table + 2), 0x800Eu);
    QByteArray empty = f;
    for (quint32 g = 0; g < u16(f, table + 4); ++g) {
        const qsizetype at = qsizetype(u16(f, table + 10 + 12 * g)) << shift;
        // Bytes 4 and 5 of a group are its image count, low byte first.
        empty[at + 4] = '\0';
        empty[at + 5] = '\0';
    }
    IconList back;
    QString error;
    EXPECT_FALSE(readNeIcons(empty, "empty", back, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(back.count(), 0);

    // An icon without images is not written.
    IconList withEmpty;
    withEmpty.addIcon("full", iconWithImages({bitmapImage(16, 40)}));
    withEmpty.addIcon("hollow", iconWithImages({}));
    QByteArray out;
    error.clear();
    EXPECT_FALSE(buildIclFile(withEmpty, out, &error));
    // The message has to name the icon at fault, so the user can find it among many.
    EXPECT_TRUE(error.contains("hollow")) << error.toStdString();
}

TEST(IconLibrary, LoadsKeepsAndSaves)
{
    QTemporaryDir dir;
    IconLibrary lib;
    lib.icons.addIcon("kept", iconWithImages({bitmapImage(16, 8)}));
    // Not an icon file: the library keeps its icons and its file name.
    const QString text = dir.filePath("notes.txt");
    testsupport::writeAll(text, "MZ but nothing else");
    EXPECT_FALSE(lib.loadFromFile(text));
    EXPECT_EQ(lib.icons.name(0), "kept");
    EXPECT_TRUE(lib.fileName.isEmpty());

    const QString icl = dir.filePath("mine.icl");
    QString error;
    ASSERT_TRUE(lib.saveToFile(icl, &error)) << error.toStdString();
    EXPECT_FALSE(lib.icons.modified);
    IconLibrary other;
    // Starts as true so that the check for false proves the call wrote it.
    bool is32 = true;
    EXPECT_TRUE(isIconResourceFile(icl, &is32));
    EXPECT_FALSE(is32);
    // False is also what a failed load returns, so here the file name and the icons below are what
    // show that the file was read.
    EXPECT_FALSE(other.loadFromFile(icl)); // true only for 32-bit files
    EXPECT_EQ(other.fileName, icl);
    EXPECT_EQ(other.selectedIndex, -1);
    expectSameIcons(lib.icons, other.icons);
}

// ---------------------------------------------------------------------------
// Independent oracles: MinGW's windres and ld make a DLL, icoutils read it
// and our ICL files.

bool haveTools(std::initializer_list<const char *> tools)
{
    for (const char *t : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty())
            return false;
    return true;
}

// Returns standard output only. Exit code and error output are not looked at, so callers have to
// judge success by the text or by the files a tool leaves behind.
QString runIconTool(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The icon lies in a subdirectory named after the installed version, so all are searched; the
// first that has it wins, and an empty string makes the fixture skip.
QString octaveLogo()
{
    for (const QString &v : QDir("/usr/share/octave").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists("/usr/share/octave/" + v + "/imagelib/octave-logo.ico"))
            return "/usr/share/octave/" + v + "/imagelib/octave-logo.ico";
    return {};
}

// Builds a DLL with two icon groups, one numbered and one named, in a fresh directory for each
// test. The steps in SetUp depend on each other: PNG, then ".ico", then the resource script,
// object file and DLL. A skip or a fatal failure there keeps the test body from running.
class IconOracles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveTools({"wrestool", "icotool", "x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-ld"})
            || octaveLogo().isEmpty())
            GTEST_SKIP() << "needs icoutils, binutils-mingw-w64-x86-64 and octave-common (scripts/install-deps.sh)";
        QFile::copy(octaveLogo(), dir.filePath("logo.ico"));
        QImage drawn(20, 20, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before the diagonal is drawn.
        drawn.fill(Qt::transparent);
        for (int i = 0; i < 20; ++i)
            drawn.setPixelColor(i, i, Qt::darkGreen);
        drawn.save(dir.filePath("drawn.png"));
        runIconTool("icotool", {"-c", "-o", dir.filePath("drawn.ico"), dir.filePath("drawn.png")});
        testsupport::writeAll(dir.filePath("res.rc"), "1 ICON \"logo.ico\"\nAPPICON ICON \"drawn.ico\"\n");
        // `cat` stands in for the C preprocessor, so no compiler is needed. The script names its
        // icons without a path, which is why the tool runs inside `dir`.
        runIconTool("x86_64-w64-mingw32-windres", {"--preprocessor=cat", "-i", "res.rc", "-o", "res.o"}, dir.path());
        runIconTool("x86_64-w64-mingw32-ld", {"--dll", "-e", "0", "-o", "res.dll", "res.o"}, dir.path());
        // The one check on the whole chain: a failure in any earlier step shows up here as an
        // absent DLL.
        ASSERT_TRUE(QFileInfo::exists(dir.filePath("res.dll")));
    }
    // The group names wrestool lists, in its order.
    QStringList wrestoolGroups(const QString &file)
    {
        QStringList groups;
        for (const QString &line : runIconTool("wrestool", {"-l", file}).split('\n')) {
            // Type 14 is a group of icons, type 3 a single image; only groups are wanted.
            if (!line.startsWith("--type=14"))
                continue;
            // The second field of the line is the name. Text names come in quotes and numbers do
            // not, so '1' and 1 would otherwise differ: 'APPICON' with 9 characters is cut to the
            // 7 inside.
            QString name = line.section(' ', 1, 1).mid(QStringLiteral("--name=").size());
            if (name.startsWith('\''))
                name = name.mid(1, name.size() - 2);
            groups << name;
        }
        return groups;
    }
    QByteArray extractGroup(const QString &file, const QString &name)
    {
        // The file stays in `dir`, and the next test runs icotool on it by this name. The same
        // group name taken from another file uses the same path, so the returned bytes have to be
        // used or stored before that.
        const QString out = dir.filePath("group_" + name + ".ico");
        runIconTool("wrestool", {"-x", "-t14", "-n", name, "-o", out, file});
        return testsupport::readAll(out);
    }
    QTemporaryDir dir;
};

TEST_F(IconOracles, PeReaderListsWhatWrestoolAndIcotoolSee)
{
    const QString dll = dir.filePath("res.dll");
    IconLibrary lib;
    EXPECT_TRUE(lib.loadFromFile(dll)); // a 32-bit file
    const QStringList groups = wrestoolGroups(dll);
    // The script lists 1 first, but a PE resource directory keeps named entries ahead of numbered
    // ones, and the reader must follow that order.
    ASSERT_EQ(groups, (QStringList{"APPICON", "1"}));
    ASSERT_EQ(lib.icons.count(), groups.size());
    for (int g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(lib.icons.name(g), groups[g]);
        const QByteArray ico = extractGroup(dll, groups[g]);
        const std::vector<IconImage> expected = imagesOfIcoFile(ico);
        const IconImageList &images = lib.icons.icon(g).images;
        ASSERT_EQ(images.count(), int(expected.size())) << groups[g].toStdString();
        const QStringList listed = runIconTool("icotool", {"-l", dir.filePath("group_" + groups[g] + ".ico")})
                                       .split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(listed.size(), images.count());
        for (int k = 0; k < images.count(); ++k) {
            const IconImage &im = *images.get(k);
            // pixelWidth() and pixelHeight() rather than the raw fields, in which 256 is stored as
            // 0.
            EXPECT_TRUE(listed[k].contains(QStringLiteral("--width=%1 --height=%2 --bit-depth=%3")
                                               .arg(im.pixelWidth())
                                               .arg(im.pixelHeight())
                                               .arg(im.bitCount)))
                << listed[k].toStdString();
            EXPECT_EQ(im.dataSize(), expected[size_t(k)].dataSize());
            // Compared inside EXPECT_TRUE so that a mismatch does not print the whole image data.
            EXPECT_TRUE(im.data == expected[size_t(k)].data);
            EXPECT_FALSE(im.toImage().isNull());
        }
    }
}

TEST_F(IconOracles, OurIclIsReadByIcoutilsImageForImage)
{
    IconLibrary lib;
    ASSERT_TRUE(lib.loadFromFile(dir.filePath("res.dll")));
    lib.icons.modified = true;
    const QString icl = dir.filePath("mine.icl");
    ASSERT_TRUE(lib.saveToFile(icl));

    const QStringList groups = wrestoolGroups(icl);
    EXPECT_EQ(groups.size(), 2);
    EXPECT_TRUE(runIconTool("wrestool", {"-l", icl}).contains("--type=3"));
    for (int g = 0; g < groups.size(); ++g) {
        // The images icotool takes out of our file's group and out of the
        // DLL's same group are the same files.
        const QString ours = dir.filePath(QStringLiteral("ours%1").arg(g));
        const QString theirs = dir.filePath(QStringLiteral("theirs%1").arg(g));
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        testsupport::writeAll(dir.filePath("o.ico"), extractGroup(icl, groups[g]));
        // Groups are paired by position: in the ICL they are numbered, while the DLL is asked by
        // the name the reader found.
        testsupport::writeAll(dir.filePath("t.ico"), extractGroup(dir.filePath("res.dll"), lib.icons.name(g)));
        runIconTool("icotool", {"-x", "-o", ours, dir.filePath("o.ico")});
        runIconTool("icotool", {"-x", "-o", theirs, dir.filePath("t.ico")});
        const QStringList files = QDir(theirs).entryList(QDir::Files, QDir::Name);
        // Without extracted files the loop below would compare nothing and pass.
        ASSERT_FALSE(files.isEmpty());
        EXPECT_EQ(QDir(ours).entryList(QDir::Files, QDir::Name).size(), files.size());
        for (const QString &name : files) {
            // Matched by place in the sorted list, since icotool starts the names with "o" for one
            // side and "t" for the other.
            const QString o = QDir(ours).entryList(QDir::Files, QDir::Name).value(files.indexOf(name));
            EXPECT_TRUE(testsupport::readAll(ours + "/" + o) == testsupport::readAll(theirs + "/" + name))
                << name.toStdString();
        }
    }

    // Read back: names, order, fields and data.
    IconLibrary back;
    // The result is not checked because it is false for a 16-bit file even when loading works; the
    // comparison decides.
    back.loadFromFile(icl);
    expectSameIcons(lib.icons, back.icons);
}

} // namespace
