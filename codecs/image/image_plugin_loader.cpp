/*
 * Finds image plug-in libraries in a folder, resolves their entry points and uses them to load and
 * save pictures. loadPlugins keeps the usable libraries in a list; loadFromFile and saveToFile
 * walk that list and hand the job to the first plug-in whose filter names the extension. Pixels
 * travel in an ImageContainer: after a load they are copied into a LinearBitmap before the plug-in
 * frees its memory, while for a save the container only points at the bitmap's memory. Until
 * loadPlugins has run, directly or through the settings, the list is empty and both calls raise an
 * exception.
 */
#include "codecs/image/image_plugin_loader.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/stream_errors.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstring>

namespace zorvo {

namespace diagram {

namespace {

// The decorated name first, then the plain C name.
QFunctionPointer entry(QLibrary &library, const char *decorated, const char *plain)
{
    if (QFunctionPointer f = library.resolve(decorated))
        return f;
    return library.resolve(plain);
}

// A plug-in without the function, or whose function returns null, gets an empty filter. It may
// still be kept, but no extension matches it, so loading and saving pass it over.
QString filterOf(QLibrary &library, const char *decorated, const char *plain)
{
    auto get = reinterpret_cast<LibGetFilterFunction>(entry(library, decorated, plain));
    if (!get)
        return {};
    const char *text = get();
    // A filter is a short line of text; a runaway string is cut off.
    return text ? QString::fromLatin1(text, qsizetype(strnlen(text, 4096))) : QString();
}

// Joins the filters of the plug-ins that have the function in question, adding a separator only
// where the text does not already end in one: "A|*.a" and "B|*.b" become "A|*.a|B|*.b".
QString joinFilters(const std::vector<ImagePluginInfo> &plugins, bool save)
{
    QString joined;
    for (const ImagePluginInfo &p : plugins) {
        const QString &filter = save ? p.saveFilter : p.loadFilter;
        if ((save ? bool(p.saveImage) : bool(p.loadImage)) && !filter.isEmpty()) {
            if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('|')))
                joined += QLatin1Char('|');
            joined += filter;
        }
    }
    return joined;
}

// Frees what a plug-in allocated, whatever happens to the load.
struct FreeAfterLoad {
    LibFreeImageFunction freeImage;
    ImageContainer *container;
    ~FreeAfterLoad() { freeImage(container); }
};

} // namespace

// Destroying a QLibrary does not unload the library, so it has to be asked for here.
ImagePluginLoader::~ImagePluginLoader()
{
    for (ImagePluginInfo &p : plugins)
        if (p.module)
            p.module->unload();
}

ImagePluginLoader &ImagePluginLoader::instance()
{
    static ImagePluginLoader loader;
    return loader;
}

bool ImagePluginLoader::loadPlugins(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString absolute = QDir(folder).absolutePath();
    // A folder seen before is not scanned again, and the answer then covers plug-ins of every
    // folder scanned so far. A first scan answers only for what it kept itself.
    if (scannedFolders.contains(absolute))
        return !plugins.empty();
    // Noted before the scan, so a folder that yields nothing is not searched again either.
    scannedFolders.append(absolute);
    bool kept = false;
    // Hidden files are not plug-ins the user put there.
    const QFileInfoList files = QDir(absolute).entryInfoList({QStringLiteral("*.so")}, QDir::Files | QDir::System,
                                                             QDir::Name);
    // The files come sorted by name, and that order decides which plug-in is asked first when two
    // name the same extension.
    for (const QFileInfo &file : files) {
        if (file.fileName().startsWith(QLatin1Char('.')))
            continue;
        ImagePluginInfo info;
        info.module = std::make_unique<QLibrary>(file.absoluteFilePath());
        if (!info.module->load())
            continue;
        info.loadImage = reinterpret_cast<LibLoadImageFunction>(
            entry(*info.module, ZORVO_LIB_LOAD_IMAGE, "LibLoadImage"));
        info.saveImage = reinterpret_cast<LibSaveImageFunction>(
            entry(*info.module, ZORVO_LIB_SAVE_IMAGE, "LibSaveImage"));
        info.freeImage = reinterpret_cast<LibFreeImageFunction>(
            entry(*info.module, ZORVO_LIB_FREE_IMAGE, "LibFreeImage"));
        // The free function is required even of a plug-in that only saves. The filters are fetched
        // after this test, so a rejected library is never asked for them.
        if (!(info.loadImage || info.saveImage) || !info.freeImage) {
            info.module->unload();
            continue;
        }
        info.loadFilter = filterOf(*info.module, ZORVO_LIB_GET_LOAD_FILTER, "LibGetLoadFilter");
        info.saveFilter = filterOf(*info.module, ZORVO_LIB_GET_SAVE_FILTER, "LibGetSaveFilter");
        plugins.push_back(std::move(info));
        kept = true;
    }
    return kept;
}

QString ImagePluginLoader::loadFilter() const
{
    return joinFilters(plugins, false);
}

QString ImagePluginLoader::saveFilter() const
{
    return joinFilters(plugins, true);
}

// The first plug-in that matches decides: if it fails, its error is raised and no later one is
// tried. The filter is put in capitals but ext is not, so ext must arrive in upper case to match.
void ImagePluginLoader::loadFromFile(const QString &fileName, const QString &ext, LinearBitmap &bitmap)
{
    const QString key = QStringLiteral("*.") + ext;
    for (const ImagePluginInfo &p : plugins) {
        if (!p.loadImage || !p.loadFilter.toUpper().contains(key))
            continue;
        // The plug-in interface takes char pointers that are not const, so it is given buffers of
        // our own.
        QByteArray name = QFile::encodeName(fileName);
        QByteArray extension = ext.left(259).toLocal8Bit();
        // Zeroed first, so that a plug-in failing early leaves null pointers in the container
        // instead of stray ones.
        ImageContainer container{};
        const int result = p.loadImage(name.data(), extension.data(), &container);
        // Must stand before the result is checked: the exceptions raised below then still run the
        // plug-in's free function. The container is declared earlier and so outlives this object.
        FreeAfterLoad release{p.freeImage, &container};
        checkPluginResult(result);
        imageContainerToBitmap(bitmap, container);
        // The bitmap already holds the picture at this point, so the exception reports dropped
        // planes and not a failed load. A PixelType of 0x15 means 5 planes, of which 3 were taken.
        const int planes = container.PixelType & 0x0F;
        if (planes > 3)
            throw ELinearBitmap(QStringLiteral("The image contains %1 color planes, only 3 were loaded").arg(planes));
        return;
    }
    throw ELinearBitmap(QStringLiteral("Unsupported file format"));
}

// Chooses the plug-in as loadFromFile does, by the save filter and with ext in upper case. A
// bitmap that is neither Indexed8 nor Bgr24 is refused by bitmapToImageContainer before the
// library is called.
void ImagePluginLoader::saveToFile(const QString &fileName, const QString &ext, const LinearBitmap &bitmap)
{
    const QString key = QStringLiteral("*.") + ext;
    for (const ImagePluginInfo &p : plugins) {
        if (!p.saveImage || !p.saveFilter.toUpper().contains(key))
            continue;
        // The library writes a file of its own; the user's file is then
        // replaced with those bytes in one checked step, so that a library
        // failing half way (or a full disk) leaves the old picture.
        QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/zorvo-plugin-XXXXXX.")
                                 + (ext.isEmpty() ? QStringLiteral("tmp") : ext.left(16)));
        if (!temporary.open())
            throw EInOutError(QStringLiteral("Cannot create a temporary file - %1").arg(temporary.errorString()));
        // Opening created the file and fixed its name; closing does not remove it, so the library
        // gets the path of an existing file. It is deleted when temporary goes out of scope.
        temporary.close();
        ImageContainer container{};
        bitmapToImageContainer(bitmap, container);
        QByteArray name = QFile::encodeName(temporary.fileName());
        QByteArray extension = ext.left(259).toLocal8Bit();
        // The plug-in's free function is not called after a save, because the pixels in the
        // container belong to bitmap.
        checkPluginResult(p.saveImage(name.data(), extension.data(), &container));
        if (!temporary.open())
            throw EInOutError(QStringLiteral("Error reading \"%1\" - %2").arg(temporary.fileName(), temporary.errorString()));
        const QByteArray bytes = temporary.readAll();
        QString error;
        if (!writeFileAtomically(fileName, bytes, &error))
            throw EInOutError(QStringLiteral("Error writing file \"%1\" - %2").arg(fileName, error));
        return;
    }
    throw ELinearBitmap(QStringLiteral("Unsupported file format"));
}

// Code 1 has no text of its own and ends as "Process failed: 1".
void checkPluginResult(int code)
{
    switch (code) {
    case 0: return;
    case 2: throw Exception(QStringLiteral("Unable to open file"));
    case 3: throw Exception(QStringLiteral("Error in bitmap data"));
    case 4: throw Exception(QStringLiteral("Unsupported pixel format"));
    case 5: throw Exception(QStringLiteral("Unable to close file"));
    default: throw Exception(QStringLiteral("Process failed: %1").arg(code));
    }
}

// The low four bits of the code are split from the rest: 0x13 is kind 1 with 3 planes, 0x31 is a
// palette image, and 0x23 fits no branch and is refused. BytesPerLine is not consulted, which is
// why a plug-in must deliver unpadded rows.
void imageContainerToBitmap(LinearBitmap &bitmap, const ImageContainer &c)
{
    const int code = c.PixelType;
    const int low = code & 0x0F;
    const int kind = code >> 4;
    if (low == 0)
        throw ELinearBitmap(QStringLiteral("Unsupported bitmap format"));
    if (!c.Pixels)
        throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
    // 0x21 also ends in 1 but means 16-bit grey, so it has to be kept out of the palette case.
    if (low == 1 && code != 0x21) {
        bitmap.create(c.Width, c.Height, LinearBitmap::Indexed8);
        std::memcpy(bitmap.map.get(), c.Pixels, size_t(bitmap.size));
        std::memcpy(bitmap.palette.get(), c.Palette ? c.Palette : greyPalette(), PaletteBytes);
    } else if (code == 0x21) {
        bitmap.create(c.Width, c.Height, LinearBitmap::Grey16);
        std::memcpy(bitmap.map.get(), c.Pixels, size_t(bitmap.size));
    } else if (code == 3) {
        bitmap.create(c.Width, c.Height, LinearBitmap::Bgr24);
        std::memcpy(bitmap.map.get(), c.Pixels, size_t(bitmap.size));
    } else if (code == 4) {
        // Copied with four bytes per pixel first and only then reduced, so a 32-bit picture
        // arrives as Bgr24.
        bitmap.create(c.Width, c.Height, LinearBitmap::Bgr32);
        std::memcpy(bitmap.map.get(), c.Pixels, size_t(bitmap.size));
        bitmap.setPixelFormat(LinearBitmap::Bgr24);
    } else if (kind == 1 && low >= 2) {
        // Planes of width x height bytes each; the size check of a 24-bit
        // picture bounds one plane too.
        checkedBitmapSize(c.Width, c.Height, 3);
        bitmap.create(c.Width, c.Height, LinearBitmap::Bgr24);
        // The real plane count is passed on, as it may be 2 or more than 3.
        interleavePlanes(bitmap, static_cast<const uint8_t *>(c.Pixels), low);
    } else {
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    }
}

// The container owns nothing and is valid only while bitmap lives and keeps its buffers. It is
// cleared first, so after an exception it holds null pointers.
void bitmapToImageContainer(const LinearBitmap &bitmap, ImageContainer &c)
{
    c = ImageContainer{};
    if (!bitmap.present
        || (bitmap.pixelFormat != LinearBitmap::Indexed8 && bitmap.pixelFormat != LinearBitmap::Bgr24))
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    c.Width = bitmap.width;
    c.Height = bitmap.height;
    c.BytesPerLine = bitmap.bytesPerLine;
    c.PixelType = bitmap.pixelFormat == LinearBitmap::Indexed8 ? 1 : 3;
    c.Pixels = bitmap.map.get();
    c.Palette = bitmap.palette.get();
}

void loadImagePluginsFromSettings(const QString &iniFileName)
{
    if (iniFileName.isEmpty())
        return;
    const IniFile ini(iniFileName);
    // Trimming makes a value of blanks count as empty, which loads nothing. An absolute folder is
    // used as it stands; "plugins" in /etc/demo/app.ini becomes /etc/demo/plugins.
    const QString folder =
        ini.readString(QStringLiteral("Diagram Settings"), QStringLiteral("PluginFolder"), QString()).trimmed();
    if (folder.isEmpty())
        return;
    // A relative folder lies beside the settings file, never in whatever the
    // current folder happens to be.
    ImagePluginLoader::instance().loadPlugins(QFileInfo(iniFileName).absoluteDir().absoluteFilePath(folder));
}

} // namespace diagram

} // namespace zorvo
