// The image manager and the file browser: thumbnail size steps, commands run
// through a stub program (one run for all files, one per file in separate
// mode, arguments passed without a shell, in the shown folder), the real
// mogrify rotating pictures, deleting to the trash, settings and favourite
// folders, the explore action, and the freedesktop thumbnail cache.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QCryptographicHash>
#include <QFileSystemModel>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/opening/tool_registry.h"
#include "tests/common/test_support.h"
#include "tools/common/path_favourites_view.h"
#include "tools/images/folder_browser_window.h"
#include "tools/images/image_commands_dialog.h"
#include "tools/images/thumbnails.h"

using namespace zorvo;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // The old value is saved in the initialiser list, before the body overwrites the variable.
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    // qgetenv gives an empty array both for an unset and for an empty variable, so m_had decides
    // between writing the old value back and removing the variable again.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not a copy of the text, so the name must outlive this object. The
    // string literals passed in SetUp do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// The file's suffix chooses the image format. The default 64 x 48 is wider than high. A failed
// ASSERT leaves only this helper, so the calling test goes on after it.
void makePicture(const QString &file, int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(file));
}

} // namespace

TEST(FolderBrowserSizes, StepsAndHeight)
{
    // Pairs of current size and expected next smaller size. They fit a division by 1.2 with the
    // fraction dropped and a floor of 50: 100 / 1.2 = 83.3 gives 83, 130 / 1.2 = 108.3 gives 108,
    // and 55 / 1.2 = 45.8 is raised to 50.
    const int table[][2] = {{55, 50}, {100, 83}, {60, 50}, {50, 50}, {130, 108}};
    for (const auto &t : table)
        EXPECT_EQ(FolderBrowserWindow::smallerThumbSize(t[0]), t[1]) << t[0];
    EXPECT_EQ(FolderBrowserWindow::largerThumbSize(100), 120);
    EXPECT_EQ(FolderBrowserWindow::largerThumbSize(50), 60);
    // 125 * 1.2 = 150 exactly; 105 * 1.2 = 126.
    EXPECT_EQ(FolderBrowserWindow::largerThumbSize(105), 126);
}

// Each test gets its own temporary home with a settings file, a picture folder, a cache and a data
// directory, so nothing is shared between tests except static hooks, which TearDown clears.
class FolderBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::setTestMode(true);
        ini = home.filePath("zorvo.ini");
        folder = home.filePath("card");
        QDir().mkpath(folder);
        // The environment must be redirected before a window or thumbnail is made. Thumbnails then
        // land below home/cache and trashed files below home/data, where the tests look for them,
        // and the user's own directories stay untouched.
        cache = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", home.filePath("cache"));
        data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", home.filePath("data"));
        IniFile settings(ini);
        settings.writeString("Image Manager", "path", folder);
        settings.writeString("File Browser", "path", folder);
        // The settings have to be on disk before open() runs, because the windows are given only
        // the file's path and take their starting folder from it.
        settings.updateFile();
    }
    // These hooks are static and would carry over into the next test. Google Test calls TearDown
    // even when an ASSERT ended the test early, so clearing them here covers that case too.
    void TearDown() override
    {
        FolderBrowserWindow::runCommandsDialog = nullptr;
        FolderBrowserWindow::removableTest = nullptr;
        DialogService::resetTestHooks();
    }
    template <class W> std::unique_ptr<W> open()
    {
        auto w = std::make_unique<W>(ini);
        // The unique_ptr owns the window. With delete-on-close left on, close() would delete it as
        // well and the pointer would free it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Waits (on the model's own signal, no sleeping) until `paths` are listed.
    void waitListed(FolderBrowserWindow &w, const QStringList &paths)
    {
        for (const QString &p : paths) {
            auto listed = [&] {
                // Two conditions: the model knows the path, and the folder the view shows has
                // rows. The second goes through the view's own model, whose rows are what can be
                // selected.
                const QModelIndex i = w.listModel->index(p);
                return i.isValid() && w.thumbsView->model()->rowCount(w.thumbsView->rootIndex()) > 0;
            };
            if (!listed()) {
                // The spy is made after the check without losing a signal, because no events are
                // processed between the two lines.
                QSignalSpy loaded(w.listModel, &QFileSystemModel::directoryLoaded);
                loaded.wait(10000);
            }
            // The result of the wait above is ignored; this check decides. When it fails it leaves
            // only this helper, not the test.
            ASSERT_TRUE(w.listModel->index(p).isValid()) << p.toStdString();
        }
    }
    // A program that writes a line "run", its folder and its arguments to
    // `log` each time it runs.
    QString stubProgram(const QString &log)
    {
        // The braces send the output of one run through a single append, so several runs add up in
        // the log. "$@" in quotes keeps an argument with spaces whole, and printf prints arguments
        // such as "-l" as they are. The log path stands in single quotes and must not contain one.
        const QString script = home.filePath("stub.sh");
        testsupport::writeAll(script, QString("#!/bin/sh\n{ echo run; pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                              "done; } >> '%1'\n")
                                          .arg(log)
                                          .toUtf8());
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    // Declared first and so destroyed last: the two ScopedEnv members put the environment back
    // before the directory they point into is removed.
    QTemporaryDir home;
    QString ini, folder;
    std::unique_ptr<ScopedEnv> cache, data;
};

TEST_F(FolderBrowserTest, CommandsRunOnceOrPerFileWithoutAShell)
{
    const QString a = folder + "/IMG 0001.jpg";
    // A legal file name that a shell would split at the semicolon and whose $(...) part it would
    // run, leaving a file "pwned" behind.
    const QString b = folder + "/b;$(touch pwned).jpg";
    makePicture(a);
    makePicture(b);
    const QString log = home.filePath("runs.log");
    auto w = open<ImageManagerWindow>();
    waitListed(*w, {a, b});

    // Nothing selected: nothing runs.
    w->commands = {stubProgram(log), "-l %F", "-copy all -rotate 90 %F %F", "", false};
    w->applyImageCommand(ImageCommand::RotateRight);
    EXPECT_FALSE(QFileInfo::exists(log));

    w->selectPaths({a, b});
    // The files in the order the view shows them.
    const QStringList order = w->selectedPaths();
    ASSERT_EQ(order.size(), 2);
    ASSERT_TRUE(order.contains(a) && order.contains(b));
    QString x = order[0], y = order[1];
    w->applyImageCommand(ImageCommand::RotateRight);
    // The canonical path is expected so that a symbolic link somewhere in the temporary path does
    // not upset the comparison with what pwd prints.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // Each %F stands for the whole selection, so "%F %F" with two files becomes x, y, x, y, and
    // "run" appears once. The log is read right after the call, which relies on applyImageCommand
    // returning only when the program has finished.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(log)).split('\n', Qt::SkipEmptyParts),
              QStringList({"run", realFolder, "-copy", "all", "-rotate", "90", x, y, x, y}));
    // Looks in both likely places, the folder the command ran in and its parent.
    EXPECT_FALSE(QFileInfo::exists(folder + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("pwned")));

    // Separate mode: one run per file, the notice shown meanwhile.
    QFile::remove(log);
    w->commands.separate = true;
    w->selectPaths({a, b});
    // The order is read again instead of assuming that it survived the command.
    const QStringList now = w->selectedPaths();
    ASSERT_EQ(now.size(), 2);
    x = now[0];
    y = now[1];
    w->applyImageCommand(ImageCommand::RotateLeft);
    // Two runs of four lines each: "run", the folder, "-l" and a single file.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(log)).split('\n', Qt::SkipEmptyParts),
              QStringList({"run", realFolder, "-l", x, "run", realFolder, "-l", y}));
    EXPECT_FALSE(w->waitText->isVisible());

    // A missing template or program is named and nothing runs.
    QFile::remove(log);
    // Emptied first, because the next check compares the complete list of messages.
    DialogService::clearMessages();
    w->applyImageCommand(ImageCommand::Flip);
    EXPECT_EQ(DialogService::messages(), QStringList({"Command Flip not definied"}));
    // The template for RotateLeft is still set, so the message can only come from the empty
    // program name.
    w->commands.program.clear();
    w->applyImageCommand(ImageCommand::RotateLeft);
    EXPECT_EQ(DialogService::messages().last(), "Image Program not definied");
    EXPECT_FALSE(QFileInfo::exists(log));
}

TEST_F(FolderBrowserTest, MogrifyRotatesBothPicturesAndTheViewFollows)
{
    // The test needs all three tools: convert makes the pictures, mogrify turns them and identify
    // measures the result.
    if (QStandardPaths::findExecutable("mogrify").isEmpty() || QStandardPaths::findExecutable("convert").isEmpty()
        || QStandardPaths::findExecutable("identify").isEmpty())
        GTEST_SKIP() << "needs imagemagick (scripts/install-deps.sh)";
    const QStringList files = {folder + "/card one.jpg", folder + "/two.jpg"};
    for (const QString &f : files) {
        QProcess::execute("convert", {"-size", "64x48", "xc:orange", f});
        ASSERT_TRUE(QFileInfo::exists(f));
    }
    auto w = open<ImageManagerWindow>();
    waitListed(*w, files);
    w->commands = ImageCommandSettings::imageMagickExample();
    w->selectPaths(files);
    // Created before the key press, so that a signal sent while the command is still being handled
    // is counted too.
    QSignalSpy arrived(w->thumbnails(), &ThumbnailProxyModel::allArrived);
    QTest::keyClick(w->thumbsView, Qt::Key_R);
    for (const QString &f : files) {
        QProcess identify;
        identify.start("identify", {"-format", "%w %h", f});
        identify.waitForFinished(60000);
        // The files themselves are measured, apart from any thumbnail: 64 x 48 turned by a quarter
        // is 48 wide and 64 high.
        EXPECT_EQ(identify.readAllStandardOutput(), "48 64") << f.toStdString();
    }
    // The refreshed view shows the turned pictures.
    if (w->thumbnails()->pendingCount() > 0)
        ASSERT_TRUE(arrived.wait(20000));
    for (const QString &f : files) {
        const QImage thumb = w->thumbnails()->thumbnail(f);
        ASSERT_FALSE(thumb.isNull()) << f.toStdString();
        // A thumbnail left from before the turn would still be wider than high. The null check
        // comes first to give a clearer failure than comparing 0 with 0.
        EXPECT_LT(thumb.width(), thumb.height()) << f.toStdString();
    }
}

TEST_F(FolderBrowserTest, KeysSizesAndTheCommandsDialog)
{
    auto w = open<ImageManagerWindow>();
    // The settings file holds no thumbnail size here, so this is the default, and the following
    // steps count from it.
    ASSERT_EQ(w->thumbSize(), 100);
    QTest::keyClick(w->thumbsView, Qt::Key_Plus);
    EXPECT_EQ(w->thumbSize(), 120);
    // The icon box is 4:3, so a size of 120 gives a height of 120 * 3 / 4 = 90.
    EXPECT_EQ(w->thumbsView->iconSize(), QSize(120, 90));
    QTest::keyClick(w->thumbsView, Qt::Key_Minus);
    EXPECT_EQ(w->thumbSize(), 100);
    w->smallerButton->click();
    EXPECT_EQ(w->thumbSize(), 83);

    // The dialog's example fills the Debian jpegtran; OK takes it.
    FolderBrowserWindow::runCommandsDialog = [](ImageCommandsDialog *d) {
        // The hook takes the place of running the dialog: it works the controls itself, and its
        // return value stands for OK (true) or for closing without it (false).
        EXPECT_EQ(d->windowTitle(), "Image Manager Commands");
        // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be
        // false just because the dialog is not on screen.
        EXPECT_FALSE(d->separateBox->isHidden());
        d->jpegtranButton->click();
        return true;
    };
    w->settingsButton->click();
    EXPECT_EQ(w->commands.program, "jpegtran");
    EXPECT_TRUE(w->commands.separate);
    // Closed without OK: nothing changes.
    FolderBrowserWindow::runCommandsDialog = [](ImageCommandsDialog *d) {
        // Fills the dialog with a different program, so a value leaking into the window would show
        // in the next check.
        d->imageMagickButton->click();
        return false;
    };
    w->settingsButton->click();
    EXPECT_EQ(w->commands.program, "jpegtran");

    // The file browser: no keys of its own, no separate mode.
    auto f = open<FileBrowserWindow>();
    // The caption names the folder with its closing "/".
    EXPECT_EQ(f->windowTitle(), "File Manager -->   " + QFileInfo(folder).absoluteFilePath() + "/");
    EXPECT_EQ(w->windowTitle(), "Image Manager -->   " + QFileInfo(folder).absoluteFilePath() + "/");
    QTest::keyClick(f->thumbsView, Qt::Key_Plus);
    EXPECT_EQ(f->thumbSize(), 100);
    EXPECT_NE(qobject_cast<QTreeView *>(f->thumbsView), nullptr);
    FolderBrowserWindow::runCommandsDialog = [](ImageCommandsDialog *d) {
        EXPECT_TRUE(d->separateBox->isHidden());
        d->jpegtranButton->click();
        return true;
    };
    f->settingsButton->click();
    EXPECT_EQ(f->commands.program, "jpegtran");
    // The same example switched separate mode on in the image manager above; here it must stay
    // off.
    EXPECT_FALSE(f->commands.separate);
}

TEST_F(FolderBrowserTest, DeletingAsksAndUsesTheTrash)
{
    const QString a = folder + "/a.jpg", b = folder + "/b.jpg";
    makePicture(a);
    makePicture(b);
    QDir(folder).mkdir("keep");
    testsupport::writeAll(folder + "/keep/inside.txt", "x");
    auto w = open<ImageManagerWindow>();
    waitListed(*w, {a, b});
    // Not a removable medium: "Del All + Close" is not offered.
    EXPECT_FALSE(w->deleteAllButton->isEnabled());

    w->selectPaths({a});
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    DialogService::queueAnswer(mrNo);
    w->deleteSelectedButton->click();
    EXPECT_TRUE(QFileInfo::exists(a));
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_TRUE(DialogService::shown().back().text.contains(folder));

    DialogService::queueAnswer(mrYes);
    w->deleteSelectedButton->click();
    EXPECT_FALSE(QFileInfo::exists(a));
    // The freedesktop trash keeps the file under its own name in Trash/files below XDG_DATA_HOME,
    // which SetUp redirected.
    EXPECT_TRUE(QFileInfo::exists(home.filePath("data/Trash/files/a.jpg")));
    EXPECT_TRUE(QFileInfo::exists(b));
    w.reset();

    // On a removable medium: every file goes, the subfolder stays, the
    // window closes.
    FolderBrowserWindow::removableTest = [](const QString &) { return true; };
    w = open<ImageManagerWindow>();
    ASSERT_TRUE(w->deleteAllButton->isEnabled());
    DialogService::queueAnswer(mrYes);
    w->deleteAllButton->click();
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(folder + "/keep/inside.txt"));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(FolderBrowserTest, TheListFollowsFoldersChosenWithTheKeyboard)
{
    QDir().mkpath(folder + "/inner");
    testsupport::writeAll(folder + "/inner/note.txt", "x");
    auto w = open<FileBrowserWindow>();
    ASSERT_EQ(w->folder(), QFileInfo(folder).absoluteFilePath());
    const QModelIndex card = w->explorerModel->index(folder);
    ASSERT_EQ(w->explorer->currentIndex(), card);
    // The tree lists the folder's own folders once it has read them.
    if (w->explorerModel->rowCount(card) == 0) {
        QSignalSpy loaded(w->explorerModel, &QFileSystemModel::directoryLoaded);
        w->explorerModel->fetchMore(card);
        // The signal may also report other directories, so the row count is tested again after
        // each one. The loop ends when the folder has rows or when 10 seconds pass without a
        // signal.
        while (w->explorerModel->rowCount(card) == 0 && loaded.wait(10000)) {
        }
    }
    // With "inner" as the only row, the Down key below can land nowhere else.
    ASSERT_EQ(w->explorerModel->rowCount(card), 1);
    w->explorer->setFocus();
    QTest::keyClick(w->explorer, Qt::Key_Right); // opens the folder
    QTest::keyClick(w->explorer, Qt::Key_Down);  // to its first folder
    ASSERT_EQ(w->explorerModel->filePath(w->explorer->currentIndex()), folder + "/inner");
    EXPECT_EQ(w->folder(), QFileInfo(folder + "/inner").absoluteFilePath());
    waitListed(*w, {folder + "/inner/note.txt"});
    EXPECT_EQ(w->listModel->filePath(w->thumbsView->rootIndex()), w->folder());
    QTest::keyClick(w->explorer, Qt::Key_Up);
    EXPECT_EQ(w->folder(), QFileInfo(folder).absoluteFilePath());
    w->close();
}

TEST_F(FolderBrowserTest, SettingsAndFavouriteFoldersAreKept)
{
    const QString other = home.filePath("other");
    QDir().mkpath(other);
    {
        auto w = open<ImageManagerWindow>();
        w->setGeometry(40, 50, 900, 600);
        w->setThumbSize(120);
        w->commands = ImageCommandSettings::imageMagickExample();
        w->showFolder(other);
        w->tree->addCurrentPath();
        auto *model = static_cast<TreeItemModel *>(w->tree->model());
        // Node 0 plus the favourite just added, which is the node 1 clicked further down.
        ASSERT_EQ(model->tree().count(), 2);
        w->close();
    }
    IniFile settings(ini);
    EXPECT_EQ(settings.readInteger("Image Manager", "thumbsize", 0), 120);
    EXPECT_EQ(settings.readString("Image Manager", "image_program", {}), "mogrify");
    EXPECT_EQ(settings.readString("Image Manager", "path", {}), QFileInfo(other).absoluteFilePath());
    EXPECT_EQ(settings.readInteger("Image Manager", "width", 0), 900);
    EXPECT_TRUE(QFileInfo::exists(home.filePath("zorvo_image_manager.bin")));

    auto w = open<ImageManagerWindow>();
    EXPECT_EQ(w->folder(), QFileInfo(other).absoluteFilePath());
    auto *model = static_cast<TreeItemModel *>(w->tree->model());
    ASSERT_EQ(model->tree().count(), 2);
    // A click on the favourite shows its folder.
    w->showFolder(folder);
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget. The window was moved to another folder first, so the click has something to
    // change.
    const QRect r = w->tree->visualRect(model->indexOf(model->tree().nodeAt(1)));
    QTest::mouseClick(w->tree->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(w->folder(), QFileInfo(other).absoluteFilePath());
    w->setThumbSize(60);
    // Closing while maximized must leave the stored values alone: the size 60 set just before is
    // not written, and the width stays 900.
    w->showMaximized();
    w->close();
    IniFile after(ini);
    EXPECT_EQ(after.readInteger("Image Manager", "thumbsize", 0), 120);
    EXPECT_EQ(after.readInteger("Image Manager", "width", 0), 900);
}

// Closed and opened again, either window comes back exactly where it was
// (the corner read back is the one written, frame included).
TEST_F(FolderBrowserTest, ReopenedWindowComesBackWhereItWas)
{
    // The opener is passed in as a generic argument because the two windows have different types.
    auto rounds = [&](const char *section, auto openOne) {
        SCOPED_TRACE(section);
        {
            IniFile settings(ini);
            settings.writeInteger(section, "left", 100);
            settings.writeInteger(section, "top", 80);
            settings.writeInteger(section, "width", 900);
            settings.writeInteger(section, "height", 600);
            ASSERT_TRUE(settings.updateFile());
        }
        // Several rounds, because an error the size of the window frame would be added again at
        // each reopening and move the window further.
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            auto w = openOne();
            // pos() includes the window frame while size() leaves it out.
            EXPECT_EQ(w->pos(), QPoint(100, 80));
            EXPECT_EQ(w->size(), QSize(900, 600));
            w->close();
            w.reset();
            IniFile settings(ini);
            EXPECT_EQ(settings.readInteger(section, "left", 0), 100);
            EXPECT_EQ(settings.readInteger(section, "top", 0), 80);
            EXPECT_EQ(settings.readInteger(section, "width", 0), 900);
            EXPECT_EQ(settings.readInteger(section, "height", 0), 600);
        }
    };
    rounds("Image Manager", [&] { return open<ImageManagerWindow>(); });
    rounds("File Browser", [&] { return open<FileBrowserWindow>(); });
}

TEST_F(FolderBrowserTest, ExploreShowsTheFolderOfTheItem)
{
    ToolRegistry::reset();
    installFolderBrowsers(nullptr, ini);
    const QString other = home.filePath("projects");
    QDir().mkpath(other);
    testsupport::writeAll(other + "/main.jal", "x");
    for (int round = 0; round < 2; ++round) {
        // First without a window, then with the one made the first time.
        EXPECT_EQ(ToolRegistry::existingWindow(ToolId::FileBrowser) != nullptr, round == 1);
        QWidget *browser = ToolRegistry::show(ToolId::FileBrowser);
        ASSERT_NE(browser, nullptr);
        // The folder is handed over with a closing "/", yet folder() must report it without one.
        ShellRelays::fileBrowserFolder(browser, QFileInfo(other + "/main.jal").absolutePath() + "/");
        auto *w = qobject_cast<FolderBrowserWindow *>(browser);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->folder(), QFileInfo(other).absoluteFilePath());
        // Moves away again, so that the second round has to change the folder and cannot pass on
        // what the first left behind.
        w->showFolder(folder);
    }
    delete ToolRegistry::existingWindow(ToolId::FileBrowser);
    ToolRegistry::reset();
    // This relay is static as well and is not among the hooks that TearDown clears.
    ShellRelays::fileBrowserFolder = nullptr;
}

TEST_F(FolderBrowserTest, ThumbnailsGoToTheSharedCache)
{
    const QString picture = folder + "/big picture.jpg";
    makePicture(picture, 800, 600);
    const QImage thumb = ThumbnailCache::thumbnail(picture, 100);
    ASSERT_FALSE(thumb.isNull());
    // A request for 100 is served from the 128 pixel size: 800 x 600 scaled by 0.16 is 128 x 96.
    EXPECT_EQ(thumb.size(), QSize(128, 96));
    const QString cached = ThumbnailCache::cacheFileFor(picture, 100);
    EXPECT_TRUE(cached.startsWith(home.filePath("cache/thumbnails/normal/")));
    const QString uri = "file://" + QFileInfo(folder).absoluteFilePath() + "/big%20picture.jpg";
    EXPECT_EQ(ThumbnailCache::uriOf(picture), uri);
    // The cache file is named after the MD5 of the URI in its escaped form, so a space written as
    // anything but %20 would give another name.
    EXPECT_TRUE(cached.endsWith(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex() + ".png"));
    QImageReader reader(cached);
    const QImage stored = reader.read();
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.text("Thumb::URI"), uri);
    // The picture's modification time is stored in whole seconds as text beside the URI.
    EXPECT_EQ(stored.text("Thumb::MTime"), QString::number(QFileInfo(picture).lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(QFileInfo(cached).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Large thumbnails for a large box; a changed picture gets a new one.
    EXPECT_EQ(ThumbnailCache::thumbnail(picture, 200).size(), QSize(256, 192));
    makePicture(picture, 300, 600);
    // The path and so the cache name are unchanged; the old entry would still give 128 x 96. The
    // new 300 x 600 picture fits the box as 64 x 128.
    EXPECT_EQ(ThumbnailCache::thumbnail(picture, 100).size(), QSize(64, 128));
    // Not a picture: no thumbnail.
    testsupport::writeAll(folder + "/notes.jpg", "not a jpeg");
    EXPECT_TRUE(ThumbnailCache::thumbnail(folder + "/notes.jpg", 100).isNull());
}
