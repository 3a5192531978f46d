/*
 * Sorts a drag's MIME data into picture, files or link and reads the chosen kind into the fields
 * of DropReader. kindOf() makes the choice for both the hovering drag and read(), so the two agree
 * on the kind, though read() can still fail when the data offered proves empty or undecodable. The
 * address list is walked by forEachUri() for all its users. Bare DIBs get a file header from
 * dibToBitmapFile() so that Qt's BMP reader can load them.
 */
#include "shell/drag_and_drop/drop_reader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "platform/picture_reader.h"
#include "shell/drag_and_drop/shell_link.h"

namespace zorvo {

namespace {

const QString UriList = QStringLiteral("text/uri-list");
const QString MozUrl = QStringLiteral("text/x-moz-url");
const QString NetscapeUrl = QStringLiteral("_NETSCAPE_URL");
const QString PlainText = QStringLiteral("text/plain");

// "address\ntitle" in the given text, each part bounded.
void splitUrlAndTitle(const QString &s, QString &url, QString &title)
{
    const qsizetype nl = s.indexOf(u'\n');
    url = (nl < 0 ? s : s.left(nl)).trimmed().left(DropReader::MaxUrl);
    // Takes just the second line; whatever follows a further line feed is dropped.
    title = nl < 0 ? QString() : s.mid(nl + 1).section(u'\n', 0, 0).trimmed().left(DropReader::MaxTitle);
}

QString withoutUrlExtension(const QString &title)
{
    return title.endsWith(QLatin1String(".url"), Qt::CaseInsensitive) ? title.left(title.size() - 4) : title;
}

// Calls `take` with each valid address of the drag's "text/uri-list" until it
// returns false. Lines end in "\r\n" or "\n"; blank lines and comments
// ("#...") are skipped. The loop is bounded by the bytes of the list.
template<typename Take>
void forEachUri(const QMimeData *data, Take take)
{
    if (!data->hasFormat(UriList))
        return;
    const QByteArray raw = data->data(UriList);
    qsizetype start = 0;
    while (start < raw.size()) {
        qsizetype end = raw.indexOf('\n', start);
        // The last line may lack its line feed.
        if (end < 0)
            end = raw.size();
        const QByteArray line = raw.mid(start, end - start).trimmed();
        // Moves past the line before any `continue`, so that skipped lines cannot stall the loop.
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl u = QUrl::fromEncoded(line);
        if (u.isValid() && !take(u))
            return;
    }
}

// "file:" alone names no file.
bool namesLocalFile(const QUrl &u)
{
    return u.isLocalFile() && !u.toLocalFile().isEmpty();
}

} // namespace

bool DropReader::offersPicture(const QMimeData *data)
{
    if (data->hasImage())
        return true;
    for (const QString &f : data->formats())
        if (f.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

QList<QUrl> DropReader::uriList(const QMimeData *data, int limit)
{
    QList<QUrl> out;
    // The walk adds an address before it compares the size, so a limit of 0 has to be caught here.
    if (limit > 0)
        forEachUri(data, [&](const QUrl &u) {
            out << u;
            return out.size() < limit;
        });
    return out;
}

QStringList DropReader::localFiles(const QMimeData *data)
{
    QStringList files;
    forEachUri(data, [&](const QUrl &u) {
        if (namesLocalFile(u))
            files << u.toLocalFile();
        return files.size() < MaxFiles;
    });
    return files;
}

DropReader::Kind DropReader::kindOf(const QMimeData *data)
{
    if (!data)
        return NoKind;
    if (offersPicture(data))
        return Picture;
    bool anyLocalFile = false;
    // Stops at the first local file. One is enough to make the drop Files, and localFiles() then
    // leaves the other addresses out.
    forEachUri(data, [&](const QUrl &u) {
        anyLocalFile = namesLocalFile(u);
        return !anyLocalFile;
    });
    if (anyLocalFile)
        return Files;
    if (data->hasFormat(MozUrl) || data->hasFormat(NetscapeUrl) || data->hasFormat(UriList)
        || data->hasFormat(PlainText) || data->hasText())
        return Link;
    return NoKind;
}

void DropReader::clear()
{
    kind = NoKind;
    url.clear();
    title.clear();
    bitmap = QImage();
    files.clear();
}

bool DropReader::read(const QMimeData *data)
{
    clear();
    // Also covers a null `data`: kindOf() returns NoKind, and the switch leaves before anything is
    // read from it.
    kind = kindOf(data);
    switch (kind) {
    case NoKind:
        return false;
    case Picture: {
        // Three attempts, each made only while `bitmap` is null: the BMP bytes, the image Qt
        // offers itself, then each "image/..." format in turn. "BM" at the start marks a complete
        // file; other bytes are taken as a bare DIB.
        if (data->hasFormat(QStringLiteral("image/bmp"))) {
            const QByteArray raw = data->data(QStringLiteral("image/bmp"));
            if (raw.size() <= MaxPictureBytes)
                bitmap = raw.startsWith("BM") ? QImage::fromData(raw, "BMP") : dibToBitmap(raw);
        }
        if (bitmap.isNull() && data->hasImage())
            bitmap = qvariant_cast<QImage>(data->imageData());
        if (bitmap.isNull()) {
            for (const QString &f : data->formats()) {
                if (!f.startsWith(QLatin1String("image/")))
                    continue;
                const QByteArray raw = data->data(f);
                if (raw.size() > MaxPictureBytes)
                    continue;
                QBuffer buffer;
                buffer.setData(raw);
                PictureReader reader(&buffer);
                // Tested before the pixels are read, since a small file can declare a huge
                // picture. The limit is 67108864 pixels, so 8192 by 8192 still passes. The 64-bit
                // product keeps large sides from overflowing.
                if (reader.size().isValid() && qint64(reader.size().width()) * reader.size().height() > (64 << 20))
                    continue; // a picture too large to hold
                bitmap = reader.read();
                if (!bitmap.isNull())
                    break;
            }
        }
        return !bitmap.isNull();
    }
    case Files:
        files = localFiles(data);
        return !files.isEmpty();
    case Link:
        readLink(data);
        return !url.isEmpty() || !title.isEmpty();
    }
    return false;
}

void DropReader::readLink(const QMimeData *data)
{
    // The address with the title that comes with it, from the richest form
    // offered.
    bool titled = false;
    if (data->hasFormat(MozUrl)) {
        // Cut before decoding, at 2 bytes per UTF-16 unit; the extra 2 leave room for separators.
        const QByteArray raw = data->data(MozUrl).left(2 * (MaxUrl + MaxTitle + 2));
        // size() / 2 counts whole units, so an odd last byte is ignored.
        splitUrlAndTitle(QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2), url,
                         title);
        titled = true;
    } else if (data->hasFormat(NetscapeUrl)) {
        // A UTF-8 character takes up to 4 bytes, hence the factor.
        splitUrlAndTitle(QString::fromUtf8(data->data(NetscapeUrl).left(4 * (MaxUrl + MaxTitle + 2))), url, title);
        titled = true;
    } else if (data->hasFormat(UriList)) {
        const QList<QUrl> urls = uriList(data, 1);
        if (!urls.isEmpty()) {
            url = urls.first().toString().left(MaxUrl);
            // An address list carries no titles: the address names itself.
            title = url.left(MaxTitle);
            titled = true;
        }
    }
    // Reached for plain text, and also when a richer form gave no address. Clearing `titled` makes
    // the text count as bare text below.
    if (url.isEmpty() && data->hasText()) {
        url = data->text().trimmed().left(MaxUrl);
        titled = false;
    }
    // Done before the tests for an empty title, so that a title of just ".url" is replaced by the
    // address.
    title = withoutUrlExtension(title);
    // Dropping "hello" sets `url` to "hello" above; here it moves to `title` and `url` ends empty.
    // The longer MaxUrl bound applies, as this is a whole text.
    if (!titled && title.isEmpty()) {
        // A bare text is no link: it comes as a title without an address.
        title = url.left(MaxUrl);
        url.clear();
    }
    if (titled && title.isEmpty())
        title = url.left(MaxTitle);
}

QByteArray dibToBitmapFile(const QByteArray &dib)
{
    // The bit count at offset 14 needs 16 bytes; the later fields are read only when the DIB
    // reaches them.
    if (dib.size() < 16)
        return {};
    // The quint8 casts stop bytes above 127 from being sign-extended.
    auto u16 = [&](int p) { return quint32(quint8(dib[p])) | (quint32(quint8(dib[p + 1])) << 8); };
    auto u32 = [&](int p) { return u16(p) | (u16(p + 2) << 16); };
    const quint32 bits = u16(14);
    const quint32 compression = dib.size() >= 20 ? u32(16) : 0;
    // The header tells its own size (newer headers are longer than 40
    // bytes) and how many colours its table holds (0: all 2^bits); taking
    // 40 bytes and a full table for granted would put the pixels at the
    // wrong place for such bitmaps.
    quint32 headerSize = u32(0);
    if (headerSize < 40 || headerSize > quint32(dib.size()))
        headerSize = 40;
    const quint32 coloursUsed = dib.size() >= 36 ? u32(32) : 0;
    // Counts the bytes before the pixels. With a 40-byte header and 8 bits per pixel, 0 colours
    // used means 40 + 4 x 256 = 1064, so the pixel offset written is 1078; with 16 colours used it
    // is 40 + 64 = 104 and 118.
    quint32 headerAndColours = headerSize;
    if (bits <= 8)
        headerAndColours += 4 * (coloursUsed > 0 && coloursUsed < (1u << bits) ? coloursUsed : (1u << bits));
    else if (compression >= 1 && compression <= 3 && headerSize == 40)
        headerAndColours += 12; // the three colour masks after the header
    else if (coloursUsed > 0 && coloursUsed <= 256)
        headerAndColours += 4 * coloursUsed;
    const quint32 fileSize = quint32(dib.size()) + 14;
    QByteArray out;
    out.reserve(int(fileSize));
    auto put16 = [&](quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // Low half first, as BMP files are little-endian.
    auto put32 = [&](quint32 v) { put16(v & 0xFFFF); put16(v >> 16); };
    out.append("BM", 2);
    put32(fileSize);
    // Two reserved words; with them the header comes to 2 + 4 + 2 + 2 + 4 = 14 bytes.
    put16(0);
    put16(0);
    put32(14 + headerAndColours);
    out.append(dib);
    return out;
}

QImage dibToBitmap(const QByteArray &dib)
{
    const QByteArray file = dibToBitmapFile(dib);
    if (file.isEmpty())
        return {};
    return QImage::fromData(file, "BMP");
}

} // namespace zorvo
