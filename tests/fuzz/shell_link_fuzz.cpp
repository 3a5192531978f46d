// Shortcut files: any bytes read as a shell link, as a desktop launcher and as
// an internet shortcut, and as dropped data (DIB picture, link forms) - none
// may crash or read past its input, and a link that reads gives texts no
// longer than a shell link can carry.
#include <QMimeData>

#include "shell/drag_and_drop/drop_reader.h"
#include "shell/drag_and_drop/shell_link.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    LinkInfo info;
    if (parseShellLink(bytes, info)) {
        if (info.path.size() > 260 || info.arguments.size() > 260 || info.workingDir.size() > 260)
            fuzzsupport::fail();
        idListName(info.idList);
    }
    // The same bytes behind a valid header, so the fuzzer reaches the body.
    if (size >= 2) {
        QByteArray link(76, '\0');
        link[0] = 0x4C;
        const char clsid[] = "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
        link.replace(4, 16, QByteArray(clsid, 16));
        link[20] = bytes[0];
        link[21] = bytes[1];
        parseShellLink(link + bytes.mid(2), info);
        idListName(bytes);
    }
    parseDesktopEntry(bytes, info);
    QString url;
    readUrlText(fuzzsupport::text(data, size), url);
    QStringList words;
    splitDesktopExec(fuzzsupport::text(data, size), words);

    if (size <= 4096)
        dibToBitmap(bytes);
    QMimeData mime;
    mime.setData(QStringLiteral("_NETSCAPE_URL"), bytes);
    mime.setData(QStringLiteral("text/x-moz-url"), bytes);
    mime.setData(QStringLiteral("text/uri-list"), bytes);
    DropReader drop;
    drop.read(&mime);
    if ((drop.title.size() > DropReader::MaxTitle && !drop.url.isEmpty()) || drop.title.size() > DropReader::MaxUrl
        || drop.url.size() > DropReader::MaxUrl
        || drop.files.size() > DropReader::MaxFiles)
        fuzzsupport::fail();
    return 0;
}
