// The open-picture dialog's preview: only the newest selection is shown,
// closing while a load runs neither waits for it nor hears from it, large
// pictures are scaled with their full size named, and what cannot be read
// says so.
#include "codecs/image/linear_bitmap.h"
#include "diagram/widgets/open_picture_dialog.h"
#include "diagram/widgets/preview_loader.h"
#include "platform/dialog_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

using namespace zorvo;

using namespace diagram;

namespace {

// Returns the full path, and the file lasts as long as dir does. Tests choose distinct sizes so
// that the preview's "w x h" text tells which picture was shown.
QString writePng(const QTemporaryDir &dir, const QString &name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// A loader that reports each start and then waits for the test's go.
struct GatedLoad {
    // Released once per load that has begun, so acquiring it proves that a load is running.
    QSemaphore entered;
    // One permit lets one load go on to read its file.
    QSemaphore gate;
    // Guards loaded, which is filled on the loading thread.
    std::mutex lock;
    QStringList loaded;
    std::function<void(const QString &, LinearBitmap &)> function()
    {
        // The returned function holds a pointer to this object, so the GatedLoad has to outlive
        // any load that uses it.
        return [this](const QString &name, LinearBitmap &bitmap) {
            {
                std::lock_guard<std::mutex> guard(lock);
                loaded.append(QFileInfo(name).fileName());
            }
            // Signalled after the name is recorded and before blocking, so a test that has
            // acquired entered finds the name in loaded while the load is still held.
            entered.release();
            gate.acquire();
            bitmap.loadFromFile(name);
        };
    }
};

} // namespace

TEST(OpenPictureDialog, QuickSelectionShowsOnlyTheLastPicture)
{
    QTemporaryDir dir;
    const QString a = writePng(dir, "a.png", 10, 10), b = writePng(dir, "b.png", 20, 10),
                  c = writePng(dir, "c.png", 30, 10);
    GatedLoad gated;
    OpenPictureDialog dialog;
    dialog.loadFunction = gated.function();
    int shown = 0;
    dialog.onPreviewLoaded = [&](const LinearBitmap &, QString &) { ++shown; };

    dialog.selectionChanged(a);
    gated.entered.acquire(); // a is loading
    dialog.selectionChanged(b);
    // a still holds the loader, so c replaces the waiting b, which is not loaded at all.
    dialog.selectionChanged(c);
    EXPECT_EQ(dialog.previewText(), "Loading...");
    // Two permits cover a and c; had b been loaded as well, the third load would stay blocked at
    // the gate.
    gated.gate.release(2); // a ends (dropped), then c
    dialog.loader()->waitForHandOver();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog.previewText(), "30 x 10");
    EXPECT_EQ(dialog.previewPicture().size(), QSize(30, 10));
    EXPECT_EQ(dialog.previewFileName(), c);
    EXPECT_EQ(gated.loaded, QStringList({"a.png", "c.png"}));
}

TEST(OpenPictureDialog, ClosingDuringALoadReturnsAndCallsNoHandler)
{
    QTemporaryDir dir;
    const QString a = writePng(dir, "a.png", 10, 10);
    GatedLoad gated;
    int shown = 0;
    {
        OpenPictureDialog dialog;
        dialog.loadFunction = gated.function();
        dialog.onPreviewLoaded = [&](const LinearBitmap &, QString &) { ++shown; };
        dialog.selectionChanged(a);
        gated.entered.acquire();
        // The load is blocked: a close that waited for it would never return.
        dialog.stopPreview();
        EXPECT_EQ(dialog.loader(), nullptr);
    }
    gated.gate.release();
    // Joining comes first, so that whatever the finished load posts is already queued when the
    // events are sent. It also keeps gated and dir alive until the thread has ended. Deferred
    // deletions need their own call, because the plain one does not carry them out here.
    PreviewLoader::joinClosedLoaders();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, 0);
}

TEST(OpenPictureDialog, LargePictureIsScaledAndEnlargedOnClick)
{
    QTemporaryDir dir;
    const QString big = writePng(dir, "big.png", 2000, 1000);
    OpenPictureDialog dialog;
    dialog.previewBox()->resize(157, 145);
    dialog.selectionChanged(big);
    dialog.loader()->waitForHandOver();
    EXPECT_EQ(dialog.previewText(), "2000 x 1000");
    // The width is the limit: 157 / 2000 scales the height of 1000 to 78.5, rounded to 79, which
    // fits in 145.
    EXPECT_EQ(dialog.previewPicture().size(), QSize(157, 79));
    // The full-size bitmap is kept for the enlarged view when the preview had to be scaled; a
    // picture that fits leaves it null, as the end of this test shows.
    ASSERT_NE(dialog.previewBitmap(), nullptr);
    EXPECT_EQ(dialog.previewBitmap()->width, 2000);
    EXPECT_EQ(dialog.previewBox()->cursor().shape(), Qt::PointingHandCursor);

    bool viewed = false;
    dialog.viewHook = [&](QDialog &view) {
        viewed = true;
        EXPECT_EQ(view.windowTitle(), big);
        // The full picture's proportions, whatever the screen allowed.
        EXPECT_NEAR(double(view.width()) / view.height(), 2.0, 0.02);
    };
    dialog.showEnlargedView();
    EXPECT_TRUE(viewed);

    // A small picture is shown as it is.
    const QString small = writePng(dir, "small.png", 40, 30);
    dialog.selectionChanged(small);
    dialog.loader()->waitForHandOver();
    EXPECT_EQ(dialog.previewPicture().size(), QSize(40, 30));
    EXPECT_EQ(dialog.previewBitmap(), nullptr);
}

TEST(OpenPictureDialog, UnreadableFilesFoldersAndIcons)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QTemporaryDir dir;
    OpenPictureDialog dialog;
    const QString unknown = dir.filePath("notes.qqq");
    QFile(unknown).open(QIODevice::WriteOnly);
    dialog.selectionChanged(unknown);
    dialog.loader()->waitForHandOver();
    EXPECT_EQ(dialog.previewText(), "Preview not available");
    EXPECT_TRUE(dialog.previewPicture().isNull());

    const QString damaged = dir.filePath("damaged.png");
    {
        QFile f(damaged);
        f.open(QIODevice::WriteOnly);
        // The signature is that of a real PNG and the rest is not, so a file that looks like a
        // known format still has to end in the same message.
        f.write("\x89PNG\r\n\x1a\n garbage");
    }
    dialog.selectionChanged(damaged);
    dialog.loader()->waitForHandOver();
    EXPECT_EQ(dialog.previewText(), "Preview not available");

    // A folder clears the preview and loads nothing.
    dialog.selectionChanged(dir.path());
    EXPECT_EQ(dialog.previewText(), "");

    // An icon file shows its first image; no dialog asks which one.
    const QString icon = "/usr/share/doc/fp-compiler/3.2.2/wince/SysInfo/sysinfo.ico";
    // Runs only where this file is installed; elsewhere the icon check is passed over.
    if (QFile::exists(icon)) {
        dialog.selectionChanged(icon);
        dialog.loader()->waitForHandOver();
        EXPECT_EQ(dialog.previewText(), "32 x 32");
        EXPECT_TRUE(DialogService::shown().empty());
    }
    DialogService::resetTestHooks();
}

TEST(OpenPictureDialog, ExecuteReturnsTheChosenFile)
{
    QTemporaryDir dir;
    const QString a = writePng(dir, "a.png", 10, 10);
    setFileDialogHook([&](QFileDialog &dialog) {
        EXPECT_NE(qobject_cast<OpenPictureDialog *>(&dialog), nullptr);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        dialog.selectFile(a);
        return true;
    });
    // Starts with a folder and no file name; the chosen path replaces it.
    QString name = dir.path() + "/";
    EXPECT_TRUE(executeOpenPictureDialog(name, "Known image formats (*.png)|*.png", ofFileMustExist));
    EXPECT_EQ(name, a);
    setFileDialogHook({});
}
