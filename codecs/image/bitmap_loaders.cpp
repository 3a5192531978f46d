/*
 * Supplies the shared half of every image format, plus the registry that picks a format by
 * extension. A loader's file and stream operations default to each other: a file load opens a
 * stream, a stream load goes through a temporary file, and saves mirror this, so a format
 * implements whichever side suits it. The registry keeps loaders in one ordered list, and searches
 * stop at the first match. Its dialog filters are made by splitting the loaders' filter texts into
 * description and pattern pairs, sorting them and joining them again.
 */
#include "codecs/image/bitmap_loaders.h"

#include "codecs/image/bmp_loader.h"
#include "codecs/image/ico_loader.h"
#include "codecs/image/image_plugin_loader.h"
#include "codecs/image/jpeg_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/pcx_loader.h"
#include "codecs/image/png_loader.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/file_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "codecs/streams/stream_errors.h"
#include "platform/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>

#include <algorithm>

namespace zorvo {

namespace diagram {

namespace {

// The most a stream-to-file fallback copies.
constexpr int32_t MaxTemporaryCopy = 100 * 1024 * 1024;

bool filterListsExtension(const QString &filter, const QString &ext)
{
    if (ext.isEmpty())
        return false;
    return filter.toUpper().contains(QStringLiteral("*.") + ext.toUpper());
}

// A temporary file with an unpredictable name in the temporary folder,
// removed when the object goes.
std::unique_ptr<QTemporaryFile> openTemporaryFile(const QString &ext)
{
    // Qt replaces the XXXXXX with random characters and keeps what follows, so "png" gives a name
    // ending in ".png".
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/zorvo-image-XXXXXX.")
                                                 + (ext.isEmpty() ? QStringLiteral("tmp") : ext));
    if (!file->open())
        throw EInOutError(QStringLiteral("Cannot create a temporary file - %1").arg(file->errorString()));
    return file;
}

// Switches strict off for one scope and back on at its end, also when an exception leaves the
// scope. A stream that was not strict is left alone.
class StrictOff
{
public:
    explicit StrictOff(BaseStream &stream) : stream(stream), wasStrict(stream.strict)
    {
        if (wasStrict)
            stream.setStrict(false);
    }
    ~StrictOff()
    {
        if (wasStrict)
            stream.setStrict(true);
    }

private:
    BaseStream &stream;
    bool wasStrict;
};

// The stream chain of one open file, freed on every path.
struct FileStreamHolder
{
    explicit FileStreamHolder(FileStream *s) : stream(s) {}
    ~FileStreamHolder()
    {
        // A destructor that throws while another exception unwinds the stack would end the
        // program, so errors from freeing are dropped here.
        try {
            freeAll(stream);
        } catch (...) {
        }
    }
    FileStream *stream;
};

} // namespace

// Asks the virtual loadFilter(), so a loader that only supplies a filter text already answers
// correctly here.
bool BitmapLoader::canLoad(const QString &ext) const
{
    return filterListsExtension(loadFilter(), ext);
}

// saveFilter() falls back to loadFilter(), so a format that can only be read must override
// saveFilter() or canSave(), or it will be offered for saving.
bool BitmapLoader::canSave(const QString &ext) const
{
    return filterListsExtension(saveFilter(), ext);
}

// A loader that overrides neither this nor loadFromStream() would recurse without end, with a new
// temporary file each round.
void BitmapLoader::loadFromFile(const QString &fileName, const QString &ext, LinearBitmap &bitmap)
{
    FileStreamHolder file(new FileStream(fileName, FileStream::foRead | FileStream::foShareRead));
    loadFromStream(*file.stream, ext, bitmap);
}

void BitmapLoader::saveToFile(const QString &fileName, const QString &ext, const LinearBitmap &bitmap)
{
    // Savers go back to fill in sizes, so the picture is made in memory (it
    // is no larger than the bitmap) and then written in one checked step.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        DeviceFilterStream stream(&buffer);
        // If the saver throws, the target file has not been touched yet, because only the byte
        // array was written so far.
        saveToStream(stream, ext, bitmap);
    }
    QString error;
    if (!writeFileAtomically(fileName, bytes, &error))
        throw EInOutError(QStringLiteral("Error writing file \"%1\" - %2").arg(fileName, error));
}

void BitmapLoader::loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap)
{
    std::unique_ptr<QTemporaryFile> temporary = openTemporaryFile(ext);
    {
        StrictOff relaxed(stream);
        DeviceFilterStream copy(temporary.get());
        stream.copyTo(&copy, MaxTemporaryCopy);
    }
    // Flushing before the close brings out write errors such as a full disk, which would otherwise
    // show up later as a damaged picture.
    if (!temporary->flush())
        throw EInOutError(QStringLiteral("Error writing a temporary file - %1").arg(temporary->errorString()));
    // Closing leaves the file on disk under its name; it is removed when temporary is destroyed,
    // after the load has finished.
    temporary->close();
    loadFromFile(temporary->fileName(), ext, bitmap);
}

void BitmapLoader::saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap)
{
    std::unique_ptr<QTemporaryFile> temporary = openTemporaryFile(ext);
    // Only the reserved name is needed from here on. The saver writes to that name, and the result
    // is opened afresh below, since saveToFile() may have put a new file in its place.
    temporary->close();
    saveToFile(temporary->fileName(), ext, bitmap);
    // Declared after temporary and therefore destroyed first: the stream is closed before the file
    // is removed, which matters on systems that refuse to delete open files.
    FileStreamHolder file(new FileStream(temporary->fileName(), FileStream::foRead));
    stream.copyFrom(*file.stream);
}

BitmapLoaders &BitmapLoaders::instance()
{
    // Built in, in search order: a built-in loader wins over a later
    // (plug-in) loader for the same extension.
    static WmfLoader wmf;
    static IcoLoader ico;
    static PcxLoader pcx;
    static JpegLoader jpeg;
    static BmpLoader bmp;
    static PngLoader png;
    // Initialised once, even when several threads arrive together, and after the loaders above, so
    // those outlive the pointers held here. Later calls of add() take no lock.
    static BitmapLoaders registry = [] {
        BitmapLoaders r;
        r.add(&wmf);
        r.add(&ico);
        r.add(&pcx);
        r.add(&jpeg);
        r.add(&bmp);
        r.add(&png);
        r.add(&ImagePluginLoader::instance());
        return r;
    }();
    return registry;
}

// Appends without looking for duplicates, so a loader added later is asked last. The pointer must
// not be null and must stay valid as long as the registry is used.
void BitmapLoaders::add(BitmapLoader *loader)
{
    loaders.append(loader);
}

// Never returns null: an extension that no loader takes ends in the exception.
BitmapLoader *BitmapLoaders::findLoader(const QString &ext) const
{
    const QString upper = ext.toUpper();
    for (BitmapLoader *loader : loaders) {
        if (loader->canLoad(upper))
            return loader;
    }
    throw EUnsupportedFileFormat(QStringLiteral("Unsupported file format: ") + upper);
}

BitmapLoader *BitmapLoaders::findSaver(const QString &ext) const
{
    const QString upper = ext.toUpper();
    for (BitmapLoader *loader : loaders) {
        if (loader->canSave(upper))
            return loader;
    }
    throw EUnsupportedFileFormat(QStringLiteral("Unsupported file format: ") + upper);
}

// Each pair runs to the second bar after its start. For "A|*.a|B|*.b" the first bar is at 1 and
// the next at 5, giving "A|*.a"; the search resumes at 6, finds no closing bar, and takes the
// rest, "B|*.b". An empty filter adds nothing, and one trailing bar after a pair is ignored.
void splitFilterString(const QString &filter, QStringList &list)
{
    qsizetype pos = 0;
    while (pos < filter.size()) {
        const qsizetype bar = filter.indexOf(u'|', pos);
        if (bar < 0)
            assertionFailure("Invalid filter string", "LinearBitmap");
        qsizetype next = filter.indexOf(u'|', bar + 1);
        if (next < 0)
            next = filter.size();
        list.append(filter.mid(pos, next - pos));
        pos = next + 1;
    }
}

namespace {

QString joinSortedPairs(const QStringList &filters)
{
    QStringList pairs;
    for (const QString &filter : filters)
        splitFilterString(filter, pairs);
    // The stable sort keeps pairs whose descriptions and patterns are equal, apart from case, in
    // registration order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString joined;
    for (const QString &pair : pairs) {
        if (!joined.isEmpty() && !joined.endsWith(u'|'))
            joined += u'|';
        joined += pair;
    }
    return joined;
}

// Scans descriptions as well as patterns, so "Windows icon (*.ico)|*.ico" meets "ico" twice and
// keeps it once. A name ends at the first character that is not a letter, digit or underscore;
// "*.*" therefore yields an empty name, which is dropped.
QStringList patternExtensions(const QString &filter)
{
    QStringList extensions;
    qsizetype pos = 0;
    while ((pos = filter.indexOf(QStringLiteral("*."), pos)) >= 0) {
        qsizetype end = pos + 2;
        while (end < filter.size() && (filter.at(end).isLetterOrNumber() || filter.at(end) == u'_'))
            ++end;
        const QString ext = filter.mid(pos + 2, end - pos - 2).toLower();
        if (!ext.isEmpty() && !extensions.contains(ext))
            extensions.append(ext);
        pos = end;
    }
    return extensions;
}

} // namespace

QString BitmapLoaders::loadFilter() const
{
    QStringList filters;
    for (const BitmapLoader *loader : loaders)
        filters.append(loader->loadFilter());
    QString joined = joinSortedPairs(filters);
    if (!joined.endsWith(u'|'))
        joined += u'|';
    QStringList patterns;
    for (const QString &ext : patternExtensions(joined))
        patterns.append(QStringLiteral("*.") + ext);
    // The pattern list serves as its own description. With just the BMP loader the result would be
    // "*.bmp|*.bmp|Windows bitmap (*.bmp)|*.bmp|".
    const QString all = patterns.join(u';');
    return all + u'|' + all + u'|' + joined;
}

QString BitmapLoaders::saveFilter() const
{
    QStringList filters;
    for (const BitmapLoader *loader : loaders)
        filters.append(loader->saveFilter());
    return joinSortedPairs(filters);
}

// Works on the unsorted filters, so the extensions come in registration order, unlike the patterns
// in loadFilter().
QStringList BitmapLoaders::loadExtensions() const
{
    QStringList filters;
    for (const BitmapLoader *loader : loaders)
        filters.append(loader->loadFilter());
    return patternExtensions(filters.join(u'|'));
}

// The first call also builds the registry, so the built-in loaders are ahead of the new one
// however early this runs.
void registerBitmapLoader(BitmapLoader *loader)
{
    BitmapLoaders::instance().add(loader);
}

} // namespace diagram

} // namespace zorvo
