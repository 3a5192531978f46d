// Image plug-in libraries: what a real shared library built beside the tests
// gives for every pixel layout and result code, the filters it adds, the
// libraries that must not be used, and that nothing loads from the current
// directory.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/image_plugin_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/stream_errors.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

using namespace diagram;

namespace {

// A singleton loader scans folders for libraries and serves their extensions through the common
// bitmap registry, so most checks here simply load or save a .tst file and look at the pixels, the
// error text or the bytes written. The loader must have scanned the test folder before such a file
// is used. The last two tests watch for a marker file to learn whether a library was really
// loaded, and they change the current directory and an environment variable of the whole process
// while doing so.
const QString PluginFolder = QStringLiteral(ZORVO_TEST_PLUGINS "/folder");

// Returns the message instead of letting the exception out, so a caller can go on to inspect a
// bitmap that was filled before the throw.
QString pluginErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Opens the same library file that the loader uses. The system keeps one instance of it per
// process, so the counter read here is the one the loader's calls increase. The result -1 means
// that the function was not found, and it cannot satisfy the "one more than before" check.
int freeCount()
{
    QLibrary library(PluginFolder + "/test_good_plugin.so");
    auto count = reinterpret_cast<int (*)()>(library.resolve("TestPluginFreeCount"));
    return count ? count() : -1;
}

// Each test calls this for itself, so it can also run alone; scanning the folder again adds no
// second entry.
ImagePluginLoader &loadedPlugins()
{
    ImagePluginLoader &loader = ImagePluginLoader::instance();
    loader.loadPlugins(PluginFolder);
    return loader;
}

} // namespace

TEST(ImagePlugins, OnlyLibrariesWithTheirEntryPointsAreKept)
{
    ImagePluginLoader &loader = loadedPlugins();
    // The folder holds two libraries; the one without LibFreeImage is not kept.
    EXPECT_EQ(loader.pluginCount(), 1);
    // The exact match shows that the rejected library contributes nothing to the filter.
    EXPECT_EQ(loader.loadFilter(), "Test image (*.tst)|*.tst");
    EXPECT_FALSE(loader.canLoad("NOF"));
    // A second scan of the same folder lists nothing twice.
    loader.loadPlugins(PluginFolder);
    EXPECT_EQ(loader.pluginCount(), 1);
    // The registry offers the plug-in's extension after every built-in format.
    EXPECT_TRUE(BitmapLoaders::instance().loadFilter().contains("*.tst"));
    EXPECT_EQ(BitmapLoaders::instance().findLoader("tst"), &loader);
    EXPECT_EQ(BitmapLoaders::instance().loaders.last(), &loader);
}

TEST(ImagePlugins, PixelTypesAndResultCodes)
{
    // Without this scan no loader would answer for .tst in loadFromFile below.
    loadedPlugins();
    QTemporaryDir dir;
    // An empty error means success, and NoImage means that no picture is expected. The rows for
    // types 4 and 14 carry both an error and a format: the message is raised although a picture
    // was loaded, and that picture must remain usable.
    struct Case {
        QString file;
        LinearBitmap::PixelFormat format;
        QString error;
    };
    const Case cases[] = {
        {"type1.tst", LinearBitmap::Indexed8, ""},
        {"type21.tst", LinearBitmap::Grey16, ""},
        {"type3.tst", LinearBitmap::Bgr24, ""},
        {"type4.tst", LinearBitmap::Bgr24, "The image contains 4 color planes, only 3 were loaded"},
        {"type12.tst", LinearBitmap::Bgr24, ""},
        {"type13.tst", LinearBitmap::Bgr24, ""},
        {"type14.tst", LinearBitmap::Bgr24, "The image contains 4 color planes, only 3 were loaded"},
        {"type10.tst", LinearBitmap::NoImage, "Unsupported bitmap format"},
        {"type25.tst", LinearBitmap::NoImage, "Unsupported pixel format"},
        {"code2.tst", LinearBitmap::NoImage, "Unable to open file"},
        {"code3.tst", LinearBitmap::NoImage, "Error in bitmap data"},
        {"code4.tst", LinearBitmap::NoImage, "Unsupported pixel format"},
        {"code5.tst", LinearBitmap::NoImage, "Unable to close file"},
        {"code7.tst", LinearBitmap::NoImage, "Process failed: 7"},
    };
    for (const Case &c : cases) {
        const QString name = dir.filePath(c.file);
        // The file is created empty, so the picture cannot come from its content; the name alone
        // decides what the test library returns.
        QFile(name).open(QIODevice::WriteOnly);
        const int freedBefore = freeCount();
        // Declared outside the lambda so that the picture survives an exception thrown during the
        // load.
        LinearBitmap bitmap;
        const QString error = pluginErrorOf([&] { bitmap.loadFromFile(name); });
        EXPECT_EQ(error, c.error.isEmpty() ? QStringLiteral("<no error>") : c.error) << c.file.toStdString();
        // Every load is followed by LibFreeImage, a failed one too.
        EXPECT_EQ(freeCount(), freedBefore + 1) << c.file.toStdString();
        // Failed rows end here, after the error text and the free count have been checked.
        if (c.format == LinearBitmap::NoImage)
            continue;
        ASSERT_TRUE(bitmap.present) << c.file.toStdString();
        EXPECT_EQ(bitmap.pixelFormat, c.format) << c.file.toStdString();
        EXPECT_EQ(bitmap.width, 4);
        EXPECT_EQ(bitmap.height, 2);
    }

    // The content of each layout: palette from the plug-in, planes to blue,
    // green, red (red empty with two planes), 32 bits without the fourth byte.
    LinearBitmap b;
    b.loadFromFile(dir.filePath("type1.tst"));
    // The value is the pixel's number: row 1, column 3 of a picture four pixels wide is 1 * 4 + 3
    // = 7. Its palette entry starts at byte 21 and holds 248.
    EXPECT_EQ(b.scanLine(1)[3], 7);
    EXPECT_EQ(b.palette[7 * 3], 255 - 7);
    b.loadFromFile(dir.filePath("type12.tst"));
    EXPECT_EQ(b.scanLine(0)[0], 10);
    EXPECT_EQ(b.scanLine(0)[1], 20);
    EXPECT_EQ(b.scanLine(0)[2], 0);
    // Byte 3 * 3 + 1 is the green of pixel 3. The second plane starts at 20 and grows with the
    // pixel number, so pixel 7 has 27.
    EXPECT_EQ(b.scanLine(1)[3 * 3 + 1], 20 + 7);
    b.loadFromFile(dir.filePath("type13.tst"));
    EXPECT_EQ(b.scanLine(1)[3 * 3 + 2], 30 + 7);
    b.loadFromFile(dir.filePath("type3.tst"));
    // Here the value is the byte's offset in the source: one row of 12 bytes, three pixels of 3,
    // plus 2 makes 23.
    EXPECT_EQ(b.scanLine(1)[3 * 3 + 2], 23);
    // The call is wrapped because this layout reports its fourth plane by an exception, even
    // though the picture is there afterwards.
    pluginErrorOf([&] { b.loadFromFile(dir.filePath("type4.tst")); });
    // The second pixel starts with 4, not 3, which shows that the fourth source byte was dropped.
    // The same counting gives 16 + 3 * 4 + 2 = 30 in the next check.
    EXPECT_EQ(b.scanLine(0)[3], 4);
    EXPECT_EQ(b.scanLine(1)[3 * 3 + 2], 30);
}

TEST(ImagePlugins, SavesGiveThePluginTheBitmapsOwnPixels)
{
    loadedPlugins();
    QTemporaryDir dir;
    LinearBitmap b;
    b.create(3, 2, LinearBitmap::Bgr24);
    for (int i = 0; i < b.size; ++i)
        b.map[i] = uint8_t(100 + i);
    b.saveToFile(dir.filePath("out.tst"));
    QFile f(dir.filePath("out.tst"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    ASSERT_TRUE(data.startsWith("TST 3 2 9 3\n"));
    // The header line is 12 bytes long. Everything behind it is compared up to the end of the
    // file, so missing or surplus bytes fail as well.
    EXPECT_EQ(data.mid(12), QByteArray(reinterpret_cast<const char *>(b.map.get()), b.size));

    LinearBitmap grey;
    grey.create(2, 2, LinearBitmap::Grey16);
    EXPECT_EQ(pluginErrorOf([&] { grey.saveToFile(dir.filePath("grey.tst")); }), "Unsupported pixel format");
}

TEST(ImagePlugins, ASaveThatFailsLeavesTheOldPicture)
{
    loadedPlugins();
    QTemporaryDir dir;
    const QString name = dir.filePath("old.tst");
    const QByteArray old = "the user's earlier picture";
    ASSERT_TRUE(testsupport::writeAll(name, old));
    LinearBitmap b;
    b.create(3, 2, LinearBitmap::Bgr24);
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        // The object lives for one pass of the loop, so it is gone before the next fault is set up
        // and before the saves further down.
        ScopedWriteFault fault(name, f.fault);
        const QString error = pluginErrorOf([&] { b.saveToFile(name); });
        // The message has to name both the file and the cause.
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(f.reason))) << error.toStdString();
        EXPECT_EQ(testsupport::readAll(name), old);
        // A failed save may not leave a half-written helper file in the folder either.
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
    // The library refusing the picture leaves the file as well.
    LinearBitmap grey;
    grey.create(2, 2, LinearBitmap::Grey16);
    EXPECT_EQ(pluginErrorOf([&] { grey.saveToFile(name); }), "Unsupported pixel format");
    EXPECT_EQ(testsupport::readAll(name), old);

    // An ordinary save to the same path succeeds, so the failures above came from the faults and
    // the format, not from the path.
    b.saveToFile(name);
    EXPECT_TRUE(testsupport::readAll(name).startsWith("TST 3 2 9 3\n"));
}

TEST(ImagePlugins, NothingLoadsFromTheCurrentDirectoryOrAnEmptySetting)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("marker");
    // Set before any load, since the library needs the path at that moment to leave its mark.
    qputenv("ZORVO_PLUGIN_MARKER", QFile::encodeName(marker));
    // The marking library sits in the current directory only.
    ASSERT_TRUE(QFile::copy(ZORVO_TEST_PLUGINS "/marker/test_marker_plugin.so", dir.filePath("test_marker_plugin.so")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The settings file lies in the same folder as the library, which is now also the current
    // directory. An empty setting resolved against either place would therefore find the library
    // and create the marker.
    const QString ini = dir.filePath("zorvo.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Diagram Settings]\nPluginFolder=\n");
    }
    // Counted just before the attempt, so libraries loaded by earlier tests do not affect the
    // comparison.
    const int before = ImagePluginLoader::instance().pluginCount();
    loadImagePluginsFromSettings(ini);
    EXPECT_FALSE(ImagePluginLoader::instance().loadPlugins(QString()));
    QDir::setCurrent(previous);
    EXPECT_EQ(ImagePluginLoader::instance().pluginCount(), before);
    EXPECT_FALSE(QFile::exists(marker));

    // The same library in the configured folder is loaded: the marker shows
    // that the check above would have seen it.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(ZORVO_TEST_PLUGINS "/marker/test_marker_plugin.so", folder.filePath("m.so")));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Diagram Settings]\nPluginFolder=" + folder.path().toUtf8() + "\n");
    }
    loadImagePluginsFromSettings(ini);
    EXPECT_TRUE(QFile::exists(marker));
    // The environment belongs to the whole process and would otherwise carry over into later
    // tests.
    qunsetenv("ZORVO_PLUGIN_MARKER");
}

TEST(ImagePlugins, ARelativeFolderLiesBesideTheSettingsAndHiddenFilesAreSkipped)
{
    QTemporaryDir current, settingsDir;
    const QString marker = settingsDir.filePath("marker");
    qputenv("ZORVO_PLUGIN_MARKER", QFile::encodeName(marker));
    const QString plugin = ZORVO_TEST_PLUGINS "/marker/test_marker_plugin.so";
    // "plugins" of the current folder holds a plug-in; the settings folder's
    // "plugins" only a hidden one.
    ASSERT_TRUE(QDir(current.path()).mkpath("plugins"));
    ASSERT_TRUE(QFile::copy(plugin, current.filePath("plugins/planted.so")));
    ASSERT_TRUE(QDir(settingsDir.path()).mkpath("plugins"));
    ASSERT_TRUE(QFile::copy(plugin, settingsDir.filePath("plugins/.hidden.so")));
    const QString ini = settingsDir.filePath("zorvo.ini");
    // Opening for writing truncates the file, so each call leaves exactly one PluginFolder entry.
    auto setFolder = [&](const QByteArray &folder) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Diagram Settings]\nPluginFolder=" + folder + "\n");
    };
    setFolder("plugins");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(current.path());
    loadImagePluginsFromSettings(ini);
    QDir::setCurrent(previous);
    // A missing marker proves two things at once: "plugins" was not taken from the current
    // directory, and the hidden file beside the settings was passed over.
    EXPECT_FALSE(QFile::exists(marker));

    // A visible plug-in in a relative folder beside the settings is loaded.
    ASSERT_TRUE(QDir(settingsDir.path()).mkpath("more"));
    ASSERT_TRUE(QFile::copy(plugin, settingsDir.filePath("more/visible.so")));
    setFolder("more");
    // The current directory has been restored by now, and "more" was made only beside the
    // settings, so the marker shows which base the relative path used.
    loadImagePluginsFromSettings(ini);
    EXPECT_TRUE(QFile::exists(marker));
    qunsetenv("ZORVO_PLUGIN_MARKER");
}
