// Shortcut files and dropped data: shell links against a fixture that lnkinfo
// reads too, desktop launchers (the ones Debian installs and hand-made ones
// with shell syntax), internet-shortcut files, DIB pictures and the reading
// of what a desktop drags (files, links, text, pictures).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "shell/drag_and_drop/drop_reader.h"
#include "shell/drag_and_drop/shell_link.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::writeAll;

namespace {

// Feeds shell links, desktop launchers, internet shortcuts, DIB pictures and drag data to their
// readers, both well formed and damaged. Tests that alter a link load the fixture's bytes through
// readBytes, which gives an empty array if the file can't be opened, and change a copy in memory.
// The drag tests build QMimeData by hand and pass it to DropReader, whose kind tells which of its
// result fields to look at. Outside programs and installed launchers serve as a second opinion,
// and their absence skips those checks instead of failing them.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Key : value" lines of lnkinfo's report.
QMap<QString, QString> lnkinfoFields(const QString &file)
{
    QMap<QString, QString> out;
    QProcess p;
    // The path goes in as a list element, so no shell splits it at spaces.
    p.start(QStringLiteral("lnkinfo"), {file});
    // A program that doesn't start or takes over 20 seconds gives an empty map, and each lookup in
    // it then yields an empty string.
    if (!p.waitForFinished(20000))
        return out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Only the first colon separates, so "Local path : C:\Tools\tool.exe" keeps the colon of
        // the drive in its value. Lines without a key are passed over, and the first of several
        // equal keys wins.
        if (colon > 0 && !out.contains(line.left(colon).trimmed()))
            out.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return out;
}

} // namespace

TEST(ShellLinkTest, FixtureGivesEveryFieldAndLnkinfoAgrees)
{
    const QString file = fixture("shortcuts/tool.lnk");
    LinkInfo info;
    ASSERT_TRUE(readLinkInfo(file, info));
    EXPECT_EQ(info.path, "C:\\Tools\\tool.exe");
    EXPECT_EQ(info.description, "Test tool");
    EXPECT_EQ(info.workingDir, "C:\\Tools");
    EXPECT_EQ(info.arguments, "--fast -x \"a b\"");
    EXPECT_EQ(info.iconFile, "C:\\Tools\\tool.ico");
    EXPECT_EQ(info.iconIndex, 2);
    EXPECT_EQ(info.hotKey, 0x0654);
    EXPECT_EQ(info.showState, 1);  // started minimized, without activation
    EXPECT_EQ(idListName(info.idList), "C:\\Tools\\tool.exe");
    EXPECT_EQ(info.displayName, "C:\\Tools\\tool.exe");

    // Placed after the checks of our own reader, so those count even on a machine without the
    // tool.
    if (QStandardPaths::findExecutable("lnkinfo").isEmpty())
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    const QMap<QString, QString> l = lnkinfoFields(file);
    EXPECT_EQ(l.value("Local path"), info.path);
    EXPECT_EQ(l.value("Description"), info.description);
    EXPECT_EQ(l.value("Working directory"), info.workingDir);
    EXPECT_EQ(l.value("Command line arguments"), info.arguments);
    EXPECT_EQ(l.value("Icon location"), info.iconFile);
    // A missing field would turn into 0 here, which can't pass for the fixture's index of 2.
    EXPECT_EQ(l.value("Icon index").toInt(), info.iconIndex);
}

TEST(ShellLinkTest, DamagedLinksGiveFalseAndNeverReadPastTheEnd)
{
    const QByteArray good = readBytes(fixture("shortcuts/tool.lnk"));
    // An unreadable fixture gives an empty array, and the loops over its size would then run zero
    // times and prove nothing.
    ASSERT_GT(good.size(), 200);
    LinkInfo info;
    // Cut inside the strings, inside the link info, inside the ID list, in the header.
    for (int size : {int(good.size()) - 10, 0xE0, 0xA0, 60, 0})
        EXPECT_FALSE(parseShellLink(good.left(size), info)) << size;
    // Every shorter copy and every single damaged byte: read safely (the
    // sanitizer build catches a read past the buffer).
    for (int size = 0; size < good.size(); ++size)
        parseShellLink(good.left(size), info);
    for (int i = 0; i < good.size(); ++i) {
        // A fresh copy each time, so exactly one byte is damaged and earlier damage doesn't add
        // up.
        QByteArray bad = good;
        bad[i] = char(0xFF);
        // The result is ignored because some damaged bytes still leave a readable link; the point
        // is that the call returns without reading outside the array.
        parseShellLink(bad, info);
        // The ID list has a reader of its own, so it must cope with whatever list the damaged link
        // left in info.
        idListName(info.idList);
    }
    // Wrong magic.
    QByteArray wrong = good;
    // Byte 4 follows the four-byte header size and begins the class identifier that marks a shell
    // link.
    wrong[4] = 0;
    EXPECT_FALSE(parseShellLink(wrong, info));
}

TEST(ShellLinkTest, ShowCommandsMapToTheShowState)
{
    const QByteArray good = readBytes(fixture("shortcuts/tool.lnk"));
    const struct {
        quint8 show;
        int state;
    } cases[] = {{1, 0}, {2, 1}, {7, 1}, {3, 2}, {0, 0}};
    for (const auto &c : cases) {
        QByteArray d = good;
        // Offset 60 holds the low byte of the header's little-endian show command. Commands 2 and
        // 7 both mean minimized and give state 1, 3 gives 2 for maximized, and 0 falls back to the
        // normal state 0.
        d[60] = char(c.show);
        LinkInfo info;
        ASSERT_TRUE(parseShellLink(d, info));
        EXPECT_EQ(info.showState, c.state) << int(c.show);
    }
}

TEST(ShellLinkTest, DebianLaunchersReadAndOneMatchesItsFile)
{
    // A desktop entry that is no application or link (a background service
    // with no Exec, as desktop environments install) is valid but names no
    // program: it is not read as a shortcut.
    const bool validator = !QStandardPaths::findExecutable("desktop-file-validate").isEmpty();
    const QString service = fixture("shortcuts/background-service.desktop");
    if (validator)
        EXPECT_EQ(QProcess::execute("desktop-file-validate", {service}), 0);
    LinkInfo info;
    EXPECT_FALSE(readLinkInfo(service, info));
    // info is fresh here, so this shows that a refused entry leaves no program behind; the
    // launchers below reuse the object.
    EXPECT_TRUE(info.path.isEmpty());

    // Only launchers of packages that the test set-up installs: what else a
    // machine has in /usr/share/applications is none of this test's business.
    const struct {
        const char *file; // in /usr/share/applications
        const char *program;
    } launchers[] = {
        {"display-im6.q16.desktop", "/usr/bin/display-im6.q16"}, // imagemagick
        {"lftp.desktop", "lftp"},                                // lftp
        {"org.octave.Octave.desktop", "/usr/bin/octave"},       // octave
    };
    int read = 0;
    for (const auto &l : launchers) {
        const QString path = QStringLiteral("/usr/share/applications/") + l.file;
        if (!QFile::exists(path))
            continue;
        if (validator)
            EXPECT_EQ(QProcess::execute("desktop-file-validate", {path}), 0) << l.file;
        EXPECT_TRUE(readLinkInfo(path, info)) << l.file;
        // Compared by its ending, so "lftp" fits both a bare name and a full path to the program.
        EXPECT_TRUE(info.path.endsWith(QLatin1String(l.program))) << l.file << " " << info.path.toStdString();
        ++read;
    }
    // Without a single launcher the loop has checked nothing, and a skip reports that more
    // honestly than a pass.
    if (read == 0)
        GTEST_SKIP() << "none of the launchers of the test packages is installed";

    // ImageMagick's: "Exec=/usr/bin/display-im6.q16 -nostdin %F".
    const QString known = QStringLiteral("/usr/share/applications/display-im6.q16.desktop");
    if (!QFile::exists(known))
        GTEST_SKIP() << "imagemagick's launcher is not installed";
    ASSERT_TRUE(readLinkInfo(known, info));
    EXPECT_EQ(info.path, "/usr/bin/display-im6.q16");
    // The %F stands for dropped files; there are none, so the field code disappears and only the
    // real option is left.
    EXPECT_EQ(info.arguments, "-nostdin");
    EXPECT_EQ(info.displayName, "ImageMagick (color depth=q16)");
}

TEST(ShellLinkTest, LauncherExecIsSplitIntoWordsWithoutAShell)
{
    // A field code is removed from its word, not the word with it: "--name=%c" leaves "--name=". A
    // doubled percent sign gives one, so "100%%" becomes "100%". Inside quotes a backslash frees a
    // quote, dollar, backtick or backslash. Outside them a semicolon or "$(echo" is plain text,
    // split at spaces only.
    const struct {
        const char *exec;
        QStringList words;
    } cases[] = {
        {"prog %U", {"prog"}},
        {"prog --name=%c %f", {"prog", "--name="}},
        {"\"/opt/my app/run\" -x", {"/opt/my app/run", "-x"}},
        {"prog ; rm -rf $(echo x) `id`", {"prog", ";", "rm", "-rf", "$(echo", "x)", "`id`"}},
        {"prog \"a \\\"b\\\" \\$c \\`d\\` \\\\\"", {"prog", "a \"b\" $c `d` \\"}},
        {"prog 100%%", {"prog", "100%"}},
    };
    for (const auto &c : cases) {
        QStringList words;
        EXPECT_TRUE(splitDesktopExec(c.exec, words)) << c.exec;
        EXPECT_EQ(words, c.words) << c.exec;
        // The words survive the trip through one command-line text.
        EXPECT_EQ(QProcess::splitCommand(joinCommandLine(words)), words) << c.exec;
    }
    QStringList words;
    // A quote that never closes makes the whole line invalid, so the words before it don't count
    // as a command.
    EXPECT_FALSE(splitDesktopExec("prog \"unclosed", words));
}

TEST(ShellLinkTest, LauncherFields)
{
    LinkInfo info;
    // Two traps sit in this entry: the translated Name[de] must not replace Name, and the Exec of
    // the action group must not replace the main one.
    ASSERT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\n"
                                  "Exec=/opt/tool/run -a \"two words\" %f\nPath=/opt/tool\nComment=Runs it\n"
                                  "Icon=utilities-terminal\n[Desktop Action x]\nExec=other\n",
                                  info));
    EXPECT_EQ(info.path, "/opt/tool/run");
    // The arguments are kept as one text, so a word with a space is quoted again, while %f is
    // gone.
    EXPECT_EQ(info.arguments, "-a \"two words\"");
    EXPECT_EQ(info.workingDir, "/opt/tool");
    EXPECT_EQ(info.displayName, "Tool");
    EXPECT_EQ(info.description, "Runs it");
    EXPECT_EQ(info.iconFile, "utilities-terminal");

    // A link has no program; its address takes the place of the path.
    ASSERT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n", info));
    EXPECT_EQ(info.path, "https://example.org/");
    EXPECT_EQ(info.displayName, "Site");

    // Shell syntax stays words for the program; no shell ever sees them.
    ASSERT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Application\nExec=/bin/echo a;b $(id) `id`\n", info));
    // Split before comparing, so the check is about the words and not about how the joined text
    // quotes them.
    EXPECT_EQ(QProcess::splitCommand(info.arguments), (QStringList{"a;b", "$(id)", "`id`"}));

    // Four reasons to refuse an entry: no Exec, a type that is neither application nor link, the
    // wrong group, and an unclosed quote.
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=No program\n", info));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Directory\nName=Folder\n", info));
    EXPECT_FALSE(parseDesktopEntry("[Other]\nType=Application\nExec=x\n", info));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nExec=\"open\n", info));
}

TEST(ShellLinkTest, UrlFiles)
{
    // Group and key are matched without regard to case, and a URL counts only inside
    // [InternetShortcut], neither before it nor in a later group. Line ends may be CR LF, and the
    // value starts after the first "=", so "x?a=b" stays whole.
    const struct {
        const char *text;
        bool ok;
        const char *url;
    } cases[] = {
        {"[InternetShortcut]\nURL=https://a.example/\n", true, "https://a.example/"},
        {"[Other]\nx=1\n[InternetShortcut]\nIconIndex=0\nURL=https://b.example/\n", true, "https://b.example/"},
        {"[internetshortcut]\nurl=https://c.example/\n", true, "https://c.example/"},
        {"[InternetShortcut]\nIconIndex=0\n[Other]\nURL=https://d.example/\n", false, ""},
        {"URL=https://e.example/\n[InternetShortcut]", false, ""},
        {"[InternetShortcut]\r\nURL=https://f.example/x?a=b\r\n", true, "https://f.example/x?a=b"},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so each case starts empty and a refused text must leave it so.
        QString url;
        EXPECT_EQ(readUrlText(c.text, url), c.ok) << c.text;
        EXPECT_EQ(url, QString(c.url)) << c.text;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("site.url");
    ASSERT_TRUE(writeAll(file, "[InternetShortcut]\nURL=https://g.example/\n"));
    QString url;
    EXPECT_TRUE(readUrlFile(file, url));
    EXPECT_EQ(url, "https://g.example/");
    EXPECT_FALSE(readUrlFile(dir.filePath("missing.url"), url));
}

TEST(DropReaderTest, DibPixelOffsets)
{
    // A bare BITMAPINFOHEADER: size, width, height, planes, bits, compression.
    auto dib = [](quint16 bits, quint32 compression) {
        // All zero at first, so the header fields not written below stay 0.
        QByteArray d(40, '\0');
        auto put = [&](int pos, quint32 v, int n) {
            // Writes the lowest byte first, as bitmap headers are little-endian: 24 in two bytes
            // becomes 0x18, 0x00.
            for (int i = 0; i < n; ++i)
                d[pos + i] = char((v >> (8 * i)) & 0xFF);
        };
        put(0, 40, 4);
        // One pixel by one; no pixel data follows, because only the computed offset is checked.
        put(4, 1, 4);
        put(8, 1, 4);
        put(12, 1, 2);
        put(14, bits, 2);
        put(16, compression, 4);
        return d;
    };
    // The offset is 14 bytes of file header plus 40 of info header plus what stands before the
    // pixels. A palette takes 4 bytes a colour: 2 colours give 54 + 8 = 62, 16 give 118 and 256
    // give 1078. Compression 3 puts three 4-byte colour masks there instead, so 54 + 12 = 66.
    const struct {
        quint16 bits;
        quint32 compression;
        quint32 offset;
    } cases[] = {{1, 0, 62}, {4, 0, 118}, {8, 0, 1078}, {24, 0, 54}, {32, 3, 66}, {16, 3, 66}, {32, 0, 54}};
    for (const auto &c : cases) {
        const QByteArray d = dib(c.bits, c.compression);
        const QByteArray file = dibToBitmapFile(d);
        ASSERT_EQ(file.size(), d.size() + 14);
        EXPECT_TRUE(file.startsWith("BM"));
        // Bytes 10 to 13 of a bitmap file hold the pixel offset. Each goes through quint8 first,
        // since a signed char of 0x80 or more would spread its sign over the higher bytes.
        const quint32 offset = quint8(file[10]) | quint8(file[11]) << 8 | quint8(file[12]) << 16 | quint8(file[13]) << 24;
        EXPECT_EQ(offset, c.offset) << c.bits << " " << c.compression;
        const quint32 size = quint8(file[2]) | quint8(file[3]) << 8 | quint8(file[4]) << 16 | quint8(file[5]) << 24;
        EXPECT_EQ(size, quint32(d.size() + 14));
    }
    // Ten bytes can't hold the 40-byte header, so the result is a null image.
    EXPECT_TRUE(dibToBitmap(QByteArray(10, '\0')).isNull());
}

TEST(DropReaderTest, DibBecomesThePicture)
{
    // A bitmap file without its 14-byte file header is what a DIB is.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8}) {
        QImage picture(5, 3, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The marked pixels lie off centre, so a picture turned upside down or mirrored would
        // fail. Red and blue differ in both, which would expose swapped channels.
        picture.setPixel(1, 1, qRgb(200, 10, 30));
        picture.setPixel(4, 2, qRgb(0, 0, 255));
        // Converted only after drawing, because setPixel on an indexed image takes a palette index
        // and not a colour. At 8 bits a row of 5 pixels is padded to 8 bytes, so row padding is
        // tested too.
        picture = picture.convertToFormat(format);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "BMP"));
        const QImage back = dibToBitmap(buffer.data().mid(14));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), picture.size());
        // Compared with the converted picture, not with the colours drawn, since the conversion to
        // a palette may change them.
        EXPECT_EQ(back.pixel(1, 1), picture.pixel(1, 1));
        EXPECT_EQ(back.pixel(4, 2), picture.pixel(4, 2));
        EXPECT_EQ(back.pixel(0, 0), picture.pixel(0, 0));

        QMimeData mime;
        // The same bytes once more, now by way of a drag, to show that the reader recognises the
        // format and uses the same decoding.
        mime.setData("image/bmp", buffer.data().mid(14));
        DropReader drop;
        ASSERT_TRUE(drop.read(&mime));
        EXPECT_EQ(drop.kind, DropReader::Picture);
        EXPECT_EQ(drop.bitmap.pixel(1, 1), picture.pixel(1, 1));
    }
}

TEST(DropReaderTest, WhatADesktopDrags)
{
    // One reader serves all the blocks, so each read must also clear what the last one left: the
    // plain text further down expects an empty url after a link has filled it.
    DropReader drop;
    {
        QMimeData m;
        m.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b c.jal")});
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.kind, DropReader::Files);
        EXPECT_EQ(drop.files, (QStringList{"/tmp/a.txt", "/tmp/b c.jal"}));
    }
    {
        // One ".url" file stays a file.
        QMimeData m;
        m.setUrls({QUrl::fromLocalFile("/tmp/site.url")});
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.kind, DropReader::Files);
    }
    {
        // A browser's link: the address and the page title.
        QMimeData m;
        const QString moz = "https://example.org/page\nExample Page";
        // This format is UTF-16 with the address on the first line and the title on the second.
        // The size is doubled because it counts bytes, and size() counts 16-bit units.
        m.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
        // The address is offered in three formats at once, as browsers do, but the title is only
        // in the first, so the reader must prefer that one.
        m.setUrls({QUrl("https://example.org/page")});
        m.setText("https://example.org/page");
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.kind, DropReader::Link);
        EXPECT_EQ(drop.url, "https://example.org/page");
        EXPECT_EQ(drop.title, "Example Page");
    }
    {
        // A title ending in ".url" loses it.
        QMimeData m;
        m.setData("_NETSCAPE_URL", "https://example.org/\nExample.url");
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.url, "https://example.org/");
        EXPECT_EQ(drop.title, "Example");
    }
    {
        // Plain text is no link.
        QMimeData m;
        m.setText("some words from an editor");
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.kind, DropReader::Link);
        EXPECT_EQ(drop.url, "");
        EXPECT_EQ(drop.title, "some words from an editor");
    }
    {
        QMimeData m;
        m.setData("application/x-unknown", "x");
        // kindOf needs no reader object; read must agree with it and refuse the data.
        EXPECT_EQ(DropReader::kindOf(&m), DropReader::NoKind);
        EXPECT_FALSE(drop.read(&m));
    }
    {
        // A huge title is cut.
        QMimeData m;
        m.setData("_NETSCAPE_URL", "https://example.org/\n" + QByteArray(100000, 'x'));
        ASSERT_TRUE(drop.read(&m));
        EXPECT_EQ(drop.title.size(), DropReader::MaxTitle);
    }
}

TEST(DropReaderTest, UriListsAsFileManagersAndBrowsersWriteThem)
{
    // firstAddress is the first entry of the list whatever its scheme, while files holds only the
    // local paths, so the two may name different entries.
    struct Case {
        const char *what;
        QByteArray list;
        QStringList files;
        QString firstAddress;
    };
    const Case cases[] = {
        {"CR LF lines with percent escapes", "file:///tmp/a.txt\r\nfile:///tmp/b%20c.jal\r\n",
         {"/tmp/a.txt", "/tmp/b c.jal"}, "file:///tmp/a.txt"},
        {"comments and blank lines are skipped", "# copied from a file manager\r\n\r\nfile:///tmp/a.txt\n",
         {"/tmp/a.txt"}, "file:///tmp/a.txt"},
        {"a last line without a line end", "file:///tmp/a.txt\nfile:///tmp/b.txt", {"/tmp/a.txt", "/tmp/b.txt"},
         "file:///tmp/a.txt"},
        {"addresses of other kinds are no files", "https://example.org/x\r\nfile:///tmp/a.txt\r\n",
         {"/tmp/a.txt"}, "https://example.org/x"},
        {"\"file:\" alone names no file", "file:\r\n", {}, "file:"},
        {"only comments", "# nothing\r\n#file:///tmp/a.txt\r\n", {}, ""},
    };
    for (const Case &c : cases) {
        QMimeData m;
        // Set as raw bytes and not through setUrls, so that comments, blank lines and missing line
        // ends reach the code under test.
        m.setData("text/uri-list", c.list);
        EXPECT_EQ(DropReader::localFiles(&m), c.files) << c.what;
        const QList<QUrl> first = DropReader::uriList(&m, 1);
        EXPECT_EQ(first.isEmpty() ? QString() : first.first().toString(), c.firstAddress) << c.what;
        DropReader drop;
        // kind is looked at only when read succeeds, so a list without files may either be refused
        // or be taken as another kind.
        EXPECT_EQ(drop.read(&m) && drop.kind == DropReader::Files, !c.files.isEmpty()) << c.what;
    }
    {
        // A list longer than a drop may be gives its first files only.
        QByteArray list;
        // Ten entries more than the limit, numbered from 0, so the last one kept is MaxFiles - 1;
        // another number there would mean that the wrong end was cut.
        for (int i = 0; i < DropReader::MaxFiles + 10; ++i)
            list += "file:///tmp/f" + QByteArray::number(i) + "\r\n";
        QMimeData m;
        m.setData("text/uri-list", list);
        const QStringList files = DropReader::localFiles(&m);
        ASSERT_EQ(files.size(), DropReader::MaxFiles);
        EXPECT_EQ(files.last(), QString("/tmp/f%1").arg(DropReader::MaxFiles - 1));
    }
}
