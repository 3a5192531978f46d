/*
 * Turns dropped mime data into items of one document and passes them on through handOver. drop()
 * tries the forms in a fixed order, and a form that is empty, too large or unreadable gives way to
 * the next one. After each success afterDrop() decides by zone and form whether the buffer is
 * handed over or emptied. File lists take their own path through dropFiles(), which can hand over
 * several times in one drop, so the same document is filled and emptied again and again.
 */
#include "richtext/drop_window/drop_buffer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>

#include "richtext/files/native_format.h"
#include "richtext/files/plain_text_format.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/rtf/rtf_reader.h"
#include "shell/data/shared_services.h"
#include "shell/drag_and_drop/drop_reader.h"

namespace zorvo {

namespace {

// The rich-text editor's own clipboard format (see RichTextView).
const QString NativeMimeType = QStringLiteral("application/x-zorvo-richview");
// Tried in this order by drop(); the first one that yields items wins.
const QStringList RtfMimeTypes{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                               QStringLiteral("text/richtext")};
const QString UriList = QStringLiteral("text/uri-list");

QString lowerExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // "Notes.TXT" gives ".txt" and "a.tar.gz" gives ".gz"; a name without a suffix gives an empty
    // string, which matches none of the lists.
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

bool isTextExtension(const QString &ext)
{
    static const QStringList text{".txt", ".pas", ".cpp", ".hpp", ".h", ".ini", ".xml", ".html", ".htm", ".xhtml"};
    return text.contains(ext);
}

bool offersLocalFiles(const QMimeData *data)
{
    return !DropReader::localFiles(data).isEmpty();
}

// A link drag: an address with (or without) a title, in a form that is no
// list of local files.
bool offersLink(const QMimeData *data)
{
    if (data->hasFormat(QStringLiteral("text/x-moz-url")) || data->hasFormat(QStringLiteral("_NETSCAPE_URL")))
        return true;
    // One local file in the list is enough to make it a file drop, even with web addresses beside
    // it.
    return !offersLocalFiles(data) && !DropReader::uriList(data, 1).isEmpty();
}

std::shared_ptr<const RichPicture> pictureOf(const QImage &image)
{
    auto picture = std::make_shared<RichPicture>();
    // The buffer writes straight into the picture's own bytes, so nothing has to be copied
    // afterwards.
    QBuffer buffer(&picture->data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    picture->format = "png";
    return picture;
}

// A picture file read as it is; null when it is no picture (or too large).
std::shared_ptr<const RichPicture> pictureFile(const QString &path)
{
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        return nullptr;
    const QSize size = reader.size();
    // The size comes from the reader before the full decode below, so a huge picture is refused
    // early. 8192 x 8192 is exactly the limit and passes. The cast comes before the
    // multiplication, which could overflow an int. A format that gives no size beforehand is not
    // stopped here.
    if (size.isValid() && qint64(size.width()) * size.height() > DropBuffer::MaxPicturePixels)
        return nullptr;
    QFile f(path);
    if (f.size() > DropBuffer::MaxFileBytes || !f.open(QIODevice::ReadOnly))
        return nullptr;
    auto picture = std::make_shared<RichPicture>();
    picture->data = f.readAll();
    picture->format = format == "jpg" ? QByteArray("jpeg") : format;
    // A readable header does not prove the rest, so the bytes are decoded once before the picture
    // is accepted.
    if (picture->image().isNull())
        return nullptr;
    picture->name = QFileInfo(path).fileName();
    return picture;
}

RichItem pictureItem(std::shared_ptr<const RichPicture> picture)
{
    RichItem item;
    item.style = RichItemStyle::Picture;
    item.newParagraph = true;
    item.picture = std::move(picture);
    return item;
}

} // namespace

DropBuffer::DropBuffer() : m_doc(std::make_unique<RichDocument>()) {}

DropBuffer::~DropBuffer() = default;

void DropBuffer::setStyleSet(const StyleSet &styles)
{
    m_doc->setStyleSet(styles);
}

bool DropBuffer::contentFollows(const QString &path)
{
    static const QStringList pictures{".bmp", ".png", ".ico", ".wmf", ".emf", ".gif"};
    const QString ext = lowerExtension(path);
    return isTextExtension(ext) || pictures.contains(ext);
}

QString DropBuffer::linkFor(const QString &url, int zone) const
{
    // In zone 1 the address stays as given, because it becomes the target of a tree node and not a
    // link inside a page.
    if (zone != 2 && zone != 3)
        return url;
    QString link;
    makeRelativeLink(url, zone == 2 ? m_dropsFolder : m_weeklyPage, link);
    return link;
}

bool DropBuffer::accepts(const QMimeData *data)
{
    if (!data)
        return false;
    // Only the offer is judged here, not size or content, so drop() can still return false for a
    // drag accepted here.
    if (data->hasFormat(NativeMimeType) || data->hasText() || DropReader::offersPicture(data) || offersLink(data))
        return true;
    for (const QString &t : RtfMimeTypes)
        if (data->hasFormat(t))
            return true;
    return offersLocalFiles(data);
}

void DropBuffer::clear()
{
    m_doc->clear();
}

void DropBuffer::afterDrop(int zone, Format format)
{
    // A link is handed over in each zone. Other content dropped in zone 1 is cleared, yet drop()
    // still reports success for it.
    if (zone == 2 || zone == 3 || format == UrlFormat) {
        if (handOver)
            handOver(zone);
    } else {
        // Zone 1 files only what names something: paths and links.
        clear();
    }
}

bool DropBuffer::drop(const QMimeData *data, int zone)
{
    // What an earlier drop left behind goes first, so that a failed drop ends with an empty
    // buffer.
    clear();
    if (!data)
        return false;
    const StyleSet &styles = m_doc->styleSet();

    if (data->hasFormat(NativeMimeType)) {
        const QByteArray bytes = data->data(NativeMimeType);
        // An oversized or empty native form is no failure: the same drag may carry RTF or plain
        // text that can be used.
        if (bytes.size() <= MaxFileBytes) {
            NativeRichFormat::ReadResult r = NativeRichFormat::read(bytes, styles, RichFileIo::defaultPicture());
            if (!r.items.empty()) {
                m_doc->setItems(r.items);
                afterDrop(zone, RichFormat);
                return true;
            }
        }
    }
    for (const QString &t : RtfMimeTypes) {
        if (!data->hasFormat(t))
            continue;
        const QByteArray bytes = data->data(t);
        if (bytes.isEmpty() || bytes.size() > MaxFileBytes)
            continue;
        RtfReader::Result r = RtfReader::read(bytes, styles, QString());
        if (!r.items.empty()) {
            m_doc->setItems(r.items);
            afterDrop(zone, RtfFormat);
            return true;
        }
    }
    const bool files = offersLocalFiles(data);
    // A browser's link drag names its address and title, also for a local
    // page; a bare list of local files is a file drop.
    if (offersLink(data)) {
        // Only the link forms: a picture or file list beside them must not
        // turn the reader away from the address.
        QMimeData linkOnly;
        // The first link form offered is the one read (a list of local
        // files beside a titled link would make the reader take files).
        for (const QString &f : {QStringLiteral("text/x-moz-url"), QStringLiteral("_NETSCAPE_URL"), UriList})
            if (data->hasFormat(f)) {
                linkOnly.setData(f, data->data(f));
                // Stopping here leaves a single form in linkOnly, with titled forms preferred over
                // the bare list.
                break;
            }
        DropReader link;
        link.read(&linkOnly);
        if (!link.url.isEmpty()) {
            // A link without a title shows its address, so that there is something to click.
            QString title = link.title.isEmpty() ? link.url : link.title;
            // A line of its own: two blanks, then the title as a link.
            RichItemList items;
            // For the title "News" this makes a line "  News" with only the word linked, then an
            // empty line that keeps the next drop off this one.
            items.push_back(RichItem::textItem(QStringLiteral("  "), 0, true));
            RichItem l = RichItem::textItem(title, LinkStyle, false);
            l.tag = linkFor(link.url, zone);
            items.push_back(l);
            items.push_back(RichItem::textItem(QString(), 0, true));
            m_doc->setItems(items);
            afterDrop(zone, UrlFormat);
            return true;
        }
    }
    if (!files && data->hasText()) {
        // The text is cut to a fixed number of characters rather than refused, so a very long drag
        // still gives its beginning.
        const QString text = data->text().left(DropReader::MaxUrl * 32);
        if (!text.isEmpty()) {
            m_doc->setItems(PlainTextFormat::read(text));
            afterDrop(zone, UnicodeTextFormat);
            return true;
        }
    }
    if (DropReader::offersPicture(data)) {
        DropReader picture;
        // An offered picture may still fail to decode; then the drop goes on to the file list.
        if (picture.read(data) && picture.kind == DropReader::Picture && !picture.bitmap.isNull()) {
            m_doc->setItems({pictureItem(pictureOf(picture.bitmap))});
            afterDrop(zone, BitmapFormat);
            return true;
        }
    }
    if (files) {
        return dropFiles(DropReader::localFiles(data), zone);
    }
    return false;
}

// Fills the buffer with one line per file, then hands all lines over in a single call. Zone 1
// lists each path as plain text in PathStyle; the other zones write links and leave out files
// whose content follows.
void DropBuffer::listFiles(const QStringList &files, int zone)
{
    RichItemList items;
    for (const QString &path : files) {
        if (zone == 1) {
            items.push_back(RichItem::textItem(path, PathStyle, true, 0));
        } else {
            if (contentFollows(path))
                continue;
            RichItem link = RichItem::textItem(path, LinkStyle, true, 0);
            link.tag = linkFor(path, zone);
            items.push_back(link);
        }
        // An empty item closes each entry. The receiver has to skip these when it turns the items
        // into nodes.
        items.push_back(RichItem::textItem(QString(), PathStyle, true, 1));
    }
    // In zones 2 and 3 a drop of nothing but text files and listed pictures ends here without a
    // hand-over; their content comes later from dropFiles().
    if (items.empty())
        return;
    m_doc->setItems(items);
    if (handOver)
        handOver(zone);
    // Empties the buffer also when no handOver is set, so the list cannot mix with the contents
    // that follow.
    clear();
}

bool DropBuffer::insertFile(const QString &path)
{
    // Only plain files: a device or pipe has no end to read to.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxFileBytes)
        return false;
    // Content is looked at before the name, so a picture called "scan.txt" goes in as a picture
    // and not as text.
    if (auto picture = pictureFile(path)) {
        m_doc->setItems({pictureItem(picture)});
        return true;
    }
    const QString ext = lowerExtension(path);
    int filter = 0;
    if (ext == QLatin1String(".rtf"))
        filter = 2;
    else if (ext == QLatin1String(".rvf"))
        filter = 1;
    else if (isTextExtension(ext))
        filter = 3;
    // Filter 0 means the extension has no reader. The size is asked again because the file may
    // have grown since the first look.
    if (filter == 0 || QFileInfo(path).size() > MaxFileBytes)
        return false;
    RichItemList items;
    QString error;
    // A reader that reports failure but delivered some items still counts, so the readable part of
    // a damaged file is kept.
    if (!RichFileIo::readForInsert(path, filter, m_doc->styleSet(), items, &error) && items.empty())
        return false;
    m_doc->setItems(items);
    return true;
}

bool DropBuffer::dropFiles(const QStringList &files, int zone)
{
    // The list first: what has no content of its own arrives as a path or link.
    listFiles(files, zone);
    bool inserted = false;
    for (const QString &path : files) {
        // Each file starts from an empty buffer, so one hand-over carries the content of exactly
        // one file.
        clear();
        if (!insertFile(path))
            continue;
        inserted = true;
        afterDrop(zone, FilesFormat);
    }
    clear();
    // True for a list with at least one file, whether or not its content could be read.
    return inserted || !files.isEmpty();
}

} // namespace zorvo
