#pragma once
// The drop window's buffer: what another program drops on the drop window
// becomes items of a rich-text document, and the buffer is handed over to the
// main window (handOver) for the zone it was dropped in. The receiver takes
// the items and empties the buffer before handOver returns.
//
// A drop is read from the first of these forms it offers:
//   rich text   the editor's own format, then RTF ("text/rtf", "application/rtf")
//   link        "text/x-moz-url", "_NETSCAPE_URL" or a "text/uri-list" of
//               addresses that are no local files: a line with the link
//   text        "text/plain" (not when the drag is a list of local files,
//               whose plain text is only the list again)
//   picture     "image/..."
//   files       "text/uri-list" with local files
// Rich text, text and pictures are handed over in zones 2 and 3 and dropped
// in zone 1; a link is always handed over. Files are first listed (zone 1:
// their paths; zones 2 and 3: links to the files whose content does not
// follow) and handed over together, then every file whose content can be
// read (a picture, ".rtf", ".rvf", text files) is handed over on its own.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "richtext/model/rich_document.h"

class QMimeData;
namespace zorvo {

class StyleSet;

class DropBuffer
{
public:
    // Bounds of one drop (outside input); the files of one drop are bounded
    // by DropReader::MaxFiles.
    static constexpr qint64 MaxFileBytes = 64LL * 1024 * 1024;
    static constexpr qint64 MaxPicturePixels = 64LL << 20;

    // The forms of a drop, in the order they are tried.
    enum Format { RichFormat = 0, RtfFormat = 1, TextFormat = 2, UnicodeTextFormat = 3, BitmapFormat = 4,
                  UrlFormat = 6, FilesFormat = 7 };

    // Text styles of the items the buffer makes.
    static constexpr int PathStyle = 1;
    static constexpr int LinkStyle = 4;

    DropBuffer();
    ~DropBuffer();

    RichDocument &document() { return *m_doc; }
    void setStyleSet(const StyleSet &styles);

    // Links in zone 2 are made relative to the drops folder, in zone 3 to
    // the weekly page.
    void setDropsFolder(const QString &folder) { m_dropsFolder = folder; }
    void setWeeklyPage(const QString &page) { m_weeklyPage = page; }
    QString dropsFolder() const { return m_dropsFolder; }
    QString weeklyPage() const { return m_weeklyPage; }

    // Called with the zone whenever the buffer is to be taken over.
    std::function<void(int zone)> handOver;

    // Whether a drag offers anything the buffer can take.
    static bool accepts(const QMimeData *data);

    // Takes one drop in `zone` (1..3). False when nothing of it could be
    // used (the buffer is then empty and nothing was handed over).
    bool drop(const QMimeData *data, int zone);

    // The link target of `url` as it goes into the buffer for `zone`.
    QString linkFor(const QString &url, int zone) const;

    // Files whose content comes through in zones 2 and 3, so that they get
    // no link of their own (lower-case extensions with the dot).
    static bool contentFollows(const QString &path);

private:
    bool dropFiles(const QStringList &files, int zone);
    void listFiles(const QStringList &files, int zone);
    bool insertFile(const QString &path);
    void afterDrop(int zone, Format format);
    void clear();

    std::unique_ptr<RichDocument> m_doc;
    QString m_dropsFolder;
    QString m_weeklyPage;
};

} // namespace zorvo
