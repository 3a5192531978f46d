#pragma once
// What another program drags onto one of our windows, read into plain
// fields. A Linux desktop offers its data as MIME types:
//   files      "text/uri-list" with file URLs
//   links      "text/x-moz-url" (UTF-16: address, line feed, title),
//              "_NETSCAPE_URL" (UTF-8, the same form) or "text/uri-list"
//              with other addresses
//   text       "text/plain"
//   pictures   "image/..." ("image/bmp" may also carry a bare DIB)
// Windows that accept drops ask kindOf() while a drag moves over them and
// read() when it is dropped. Every size the drag data drives is bounded.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class QUrl;

namespace zorvo {

class DropReader
{
public:
    enum Kind { NoKind = 0, Picture = 1, Link = 2, Files = 3 };

    static constexpr int MaxFiles = 5000;       // file names taken from one drop
    static constexpr int MaxTitle = 260;        // characters of a link's title (a text is longer)
    static constexpr int MaxUrl = 32768;        // characters of an address or text
    static constexpr qsizetype MaxPictureBytes = 256 << 20;

    // What a drag offers, and whether it is acceptable at all (NoKind: no).
    // A picture wins over files, files over links and text.
    static Kind kindOf(const QMimeData *data);

    // Reads a drop. All fields are cleared first; false when nothing could
    // be read. A text without a title arrives as `title` with an empty `url`
    // (a plain text is no link).
    bool read(const QMimeData *data);
    void clear();

    // The addresses of a "text/uri-list": one a line (ending in "\r\n" or
    // "\n"), blank lines and lines starting with "#" skipped, at most `limit`.
    static QList<QUrl> uriList(const QMimeData *data, int limit);
    // The local files of a "text/uri-list" (file URLs that name a path),
    // at most MaxFiles.
    static QStringList localFiles(const QMimeData *data);
    // Whether a drag offers a picture in any form.
    static bool offersPicture(const QMimeData *data);

    Kind kind = NoKind;
    QString url;        // the dropped address
    QString title;      // the title that belongs to it
    QImage bitmap;      // a dropped picture
    QStringList files;  // full names of dropped files

private:
    void readLink(const QMimeData *data);
};

// A device-independent bitmap (header and pixels without a file header)
// turned into an image: a 14-byte "BM" header is put before it, whose pixel
// offset counts the DIB header and colour table (for the common 40-byte
// header: 40 + 4 x 2^bits for up to 8 bits per pixel, 52 with colour masks
// (compression 1 to 3), else 40; a shorter colour table or a longer header
// counts as it is). Null when the bytes are no bitmap.
QImage dibToBitmap(const QByteArray &dib);
// The bitmap file that dibToBitmap loads ("" when the DIB is too short).
QByteArray dibToBitmapFile(const QByteArray &dib);

} // namespace zorvo
