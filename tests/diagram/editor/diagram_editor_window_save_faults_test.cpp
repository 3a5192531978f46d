// Diagram files where writing fails (a full disk, a read-only file system, a
// refused permission, a write cut short, a failed sync) and over files that
// another program changed or deleted: the file and its ".bak" keep every
// byte, the user is told which file and why, the window stays modified and
// closing it asks before the changes are lost.
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/dialog_hooks.h"
#include "diagram/editor/save_with_backup.h"
#include "diagram/editor/page_dialogs.h"
#include "diagram/model/metafile_engine.h"
#include "diagram/model/metafile_picture.h"
#include "diagram/model/shape_objects.h"
#include "diagram/model/template_sheet.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/write_failure_log.h"
#include "shell/child/disk_file_guard.h"
#include "shell/child/document_file.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/diagram/diagram_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

using namespace zorvo;

using namespace diagram;
using namespace diagramtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Counts what the window tells the main window.
class FaultTestMainStandIn : public QObject, public ChildCommandReceiver
{
public:
    // Codes are kept in order of arrival. open() empties the list once the file is loaded, so what
    // a test finds here was sent after that.
    void childCommand(const ChildMessage &message) override { codes.append(message.code); }
    QList<int> codes;
};

// A one-page document whose first layer holds `boxes` rectangles.
DiagramDocument *documentWithBoxes(DiagramDocument &doc, int boxes)
{
    // The reset both drops earlier objects, which makes the later count exact, and has to leave a
    // page with a layer, because both are indexed on the next line without a check.
    doc.reset();
    DiagramLayer &layer = *(*doc[0])[0];
    for (int i = 0; i < boxes; ++i) {
        auto *box = createObject<RectangleObject>();
        // The first and third values move by 20160 per box and lie 10080 apart: 20160 and 30240
        // for the first box, 40320 and 50400 for the second. The boxes so stand in a row without
        // overlapping.
        box->bounds = {20160 * (i + 1), 20160, 20160 * (i + 1) + 10080, 40320};
        box->name = QStringLiteral("Box %1").arg(i + 1);
        layer.add(box);
    }
    // This is the caller's own document handed back for use in one expression. Nothing is
    // allocated here, and the pointer is good only as long as that document lives.
    return &doc;
}

// The local document stays alive until its bytes are made, so the pointer from documentWithBoxes
// may be dereferenced within the return. The number of boxes serves the tests as a mark that tells
// one version of a file from another.
QByteArray bytesWithBoxes(int boxes)
{
    DiagramDocument doc;
    return saveToBytes(*documentWithBoxes(doc, boxes));
}

// The objects of the first layer of the document in a file.
int boxesInFile(const QString &path)
{
    // A fresh document is loaded, independent of the window under test, so the count speaks for
    // what is on disk and not for what the window holds in memory.
    DiagramDocument doc;
    doc.loadFromFile(path);
    return (*doc[0])[0]->Count;
}

// Both texts must stand in the same message: a file name in one message and the reason in another
// do not count as telling the user. An empty second text drops that condition.
bool anyMessageContains(const QString &a, const QString &b = QString())
{
    for (const QString &m : DialogService::messages())
        if (m.contains(a) && (b.isEmpty() || m.contains(b)))
            return true;
    return false;
}

QString messagesText() { return DialogService::messages().join(QStringLiteral(" | ")); }

// Each test gets its own temporary folder, with the global settings path and program folder
// pointed into it, so windows opened here work on files made here. The window is owned by the
// unique_ptr but is also a child of the area, and a Qt parent deletes its children, so the window
// has to go first. TearDown sees to that, and so does the member order, with the window declared
// last.
class DiagramSaveFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The two globals are saved before they are changed, and TearDown puts them back, so tests
        // that run later in the same process see their own values.
        savedIni = settingsPath;
        savedExe = exeDir;
        settingsPath = dir.filePath(QStringLiteral("settings/zorvo.ini"));
        exeDir = dir.path() + QLatin1Char('/');
        // The folders are made before anything is written into them. The palette below goes to
        // Diagram_Libs, and the tests put their diagrams in docs and their settings in settings.
        QDir(dir.path()).mkpath(QStringLiteral("Diagram_Libs"));
        QDir(dir.path()).mkpath(QStringLiteral("settings"));
        QDir(dir.path()).mkpath(QStringLiteral("docs"));
        TemplateSheet sheet;
        sheet.buildDefaultPalette();
        sheet.saveToFile(dir.filePath(QStringLiteral("Diagram_Libs/basic.qzt")));
        // Test mode is switched on after the reset. The tests that reset the hooks again half way
        // keep this same order.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        DiagramEditorWindow::hooks() = {};
        name = dir.filePath(QStringLiteral("docs/sample.qzd"));
        bak = backupPathFor(name);
    }
    void TearDown() override
    {
        // Faults go first, so that nothing the window does while it is destroyed can meet one. The
        // window goes next, while the main window, the hooks and the redirected paths are still in
        // place. Only then are those taken away, since the registered receiver is a member of this
        // fixture and the real settings must not be in reach of a living window.
        WriteFaults::clear();
        window.reset();
        ChildWindow::setMainWindow(nullptr);
        DiagramEditorWindow::hooks() = {};
        DialogService::resetTestHooks();
        settingsPath = savedIni;
        exeDir = savedExe;
    }

    // May be called again within a test: the new window is constructed first and the earlier one
    // deleted right after. The fixture keeps ownership of the returned window, so a pointer from
    // an earlier call is dead once this is called again.
    DiagramEditorWindow *open(const QString &file)
    {
        window.reset(new DiagramEditorWindow);
        // Without this a successful close could delete the object that the unique_ptr still owns,
        // and the next open() or TearDown would delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        area.resize(1100, 800);
        if (!other) {
            // Another window to switch to, so that the diagram is deactivated
            // and activated as the user does it.
            other = area.addSubWindow(new QWidget);
            other->show();
        }
        area.addSubWindow(window.get());
        window->resize(1000, 700);
        area.show();
        window->show();
        // The window is on screen and active before the file is loaded, so a later deactivate() is
        // a real change of the active window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        area.setActiveSubWindow(window.get());
        window->openFile(file);
        QApplication::processEvents();
        // Pending events were run just before, so codes sent during loading are dropped here and
        // savesReported() starts from zero.
        main.codes.clear();
        return window.get();
    }

    // One more box, recorded as the user's change.
    void addBox()
    {
        auto *box = createObject<RectangleObject>();
        // These coordinates lie below the row made by documentWithBoxes, which ends at 40320, so
        // the added box covers none of the others.
        box->bounds = {20160, 80640, 40320, 100800};
        box->name = QStringLiteral("Added");
        window->currentLayer().add(box);
        // The box is already in the layer. This call is what reports it as a change, and the tests
        // rely on modifiedCount being non-zero afterwards.
        window->objectsChanged(QStringLiteral("add"), true);
    }

    void deactivate()
    {
        // Handing activation to the other subwindow is how the tests leave the diagram. Events are
        // run before returning, so a save or question that leaving brings about is over when the
        // caller looks at the files and messages.
        area.setActiveSubWindow(other);
        QApplication::processEvents();
    }
    void activate()
    {
        area.setActiveSubWindow(window.get());
        QApplication::processEvents();
    }

    int savesReported() const { return int(main.codes.count(ccSave)); }

    QTemporaryDir dir;
    QString savedIni, savedExe;
    QString name, bak;
    FaultTestMainStandIn main;
    QMdiArea area;
    QMdiSubWindow *other = nullptr;
    std::unique_ptr<DiagramEditorWindow> window;
};

} // namespace

// Every fault is tried on the file and on its backup, because a save touches both and a failure at
// either must leave both as they were. One round goes through Ctrl+S, leaving the window, a
// refused close and, with the fault gone, a close that saves.
TEST_F(DiagramSaveFaults, AFailedSaveKeepsFileAndBackupTellsWhyAndClosingAsks)
{
    const QByteArray original = bytesWithBoxes(1);
    const QByteArray oldBackup = "the backup of an earlier save";
    for (const NamedWriteFault &f : kWriteFaults) {
        for (const bool onBackup : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (onBackup ? " on the .bak" : " on the file"));
            // Both files are written anew in each round, since the round before ended with a
            // successful close that left two boxes in the file and the one-box version in the
            // backup.
            ASSERT_TRUE(writeAll(name, original));
            ASSERT_TRUE(writeAll(bak, oldBackup));
            open(name);
            addBox();
            DialogService::clearMessages();
            {
                // The fault lasts to the end of this block and so covers the save, the change of
                // window and the first close. The last close, after the block, runs without it.
                ScopedWriteFault fault(onBackup ? bak : name, f.fault);
                sendChildCommand(window.get(), ccSave, 0, &main); // Ctrl+S
                EXPECT_EQ(readAll(name), original);
                EXPECT_EQ(readAll(bak), oldBackup);
                EXPECT_TRUE(leftoverTemporaries(QFileInfo(name).absolutePath()).isEmpty());
                // The diagram's own name is expected even when the fault sits on the backup: the
                // user is told about the document, with the reason the fault gives.
                EXPECT_TRUE(anyMessageContains(name, QString::fromLatin1(f.reason))) << messagesText().toStdString();
                EXPECT_NE(window->modifiedCount, 0);
                // Events are run before counting, so that a report that was only queued would be
                // noticed too.
                QApplication::processEvents();
                EXPECT_EQ(savesReported(), 0); // never reported as saved

                // Leaving the window tries again and fails the same way,
                // without showing the same failure once more.
                DialogService::clearMessages();
                deactivate();
                activate();
                EXPECT_EQ(readAll(name), original);
                EXPECT_NE(window->modifiedCount, 0);
                EXPECT_FALSE(anyMessageContains(name, QString::fromLatin1(f.reason))) << messagesText().toStdString();

                // Closing asks; the default answer keeps the window and the changes.
                DialogService::clearMessages();
                EXPECT_FALSE(window->close());
                EXPECT_TRUE(anyMessageContains(QStringLiteral("Close it anyway"), QString::fromLatin1(f.reason)))
                    << messagesText().toStdString();
                EXPECT_EQ(readAll(name), original);
                EXPECT_EQ(readAll(bak), oldBackup);
                EXPECT_NE(window->modifiedCount, 0);
            }
            // With the disk writable again the close saves, and the old file
            // becomes the backup.
            EXPECT_TRUE(window->close());
            // The file opened with one box and addBox() made it two, so two boxes on disk prove
            // that the window's version was written. The backup now holds the one-box bytes in
            // place of the older text.
            EXPECT_EQ(boxesInFile(name), 2);
            EXPECT_EQ(readAll(bak), original);
        }
    }
}

// The counterpart of the default answer: the user says yes to losing the changes. The window
// closes, the diagram stays as it was, and no backup appears where there was none before.
TEST_F(DiagramSaveFaults, ClosingAnywayAfterAFailedSaveLeavesTheFiles)
{
    const QByteArray original = bytesWithBoxes(1);
    ASSERT_TRUE(writeAll(name, original));
    open(name);
    addBox();
    ScopedWriteFault fault(name, WriteFault::NoSpace);
    // The answer is queued before the close because the question comes up inside close(), which
    // returns only when it has been answered.
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(name), original);
    EXPECT_FALSE(QFile::exists(bak));
}

// Save As moves the window to the new name only when the write succeeds. Under each fault the
// window must keep its old name and leave no file at the target. The same command without a fault
// then writes the one box and moves the window.
TEST_F(DiagramSaveFaults, SaveAsThatFailsKeepsTheWindowOnItsFile)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
    open(name);
    const QString target = dir.filePath(QStringLiteral("docs/copy.qzd"));
    // The hook answers in place of the file dialog. It holds the target by reference, so it may be
    // called only while this test's body is running.
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return target;
    };
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        DialogService::clearMessages();
        ScopedWriteFault fault(target, f.fault);
        sendChildCommand(window.get(), ccSaveAs, 0, &main);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(anyMessageContains(target, QString::fromLatin1(f.reason))) << messagesText().toStdString();
        EXPECT_EQ(window->fileName, name);
        // No box was added here, so a non-zero count does not come from an edit: a failed Save As
        // is expected to leave the window counted as modified.
        EXPECT_NE(window->modifiedCount, 0);
    }
    sendChildCommand(window.get(), ccSaveAs, 0, &main);
    EXPECT_EQ(boxesInFile(target), 1);
    EXPECT_EQ(window->fileName, target);
    EXPECT_EQ(window->modifiedCount, 0);
}

// A layer saved as a library is written as the document is: a file marked
// read-only is refused and a failed write told, both in the words of every
// editor's save, and the old file keeps every byte.
TEST_F(DiagramSaveFaults, ALayerSavedAsLibraryIsRefusedAndToldAsEverySave)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(2)));
    open(name);
    const QString library = dir.filePath(QStringLiteral("Diagram_Libs/mine.qzt"));
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return library;
    };
    QAction *saveLayer = nullptr;
    // The action is looked up by its visible text, so a reworded menu entry ends the test at the
    // assertion below, before the pointer is used.
    for (QAction *a : window->pageMenu->actions())
        if (a->text() == QStringLiteral("Save Layer as Library"))
            saveLayer = a;
    ASSERT_TRUE(saveLayer);
    const QByteArray old = "an older library";
    // The whole list is compared, so a second dialog or any difference in wording fails as well as
    // a missing one. The expected text is built by DocumentFile, which ties this command to the
    // wording shared with other saves.
    const auto toldOnce = [&](const QString &reason) {
        QStringList told;
        for (const ShownDialog &shown : DialogService::shown())
            told << shown.text;
        EXPECT_EQ(told, QStringList{DocumentFile::saveFailureText(library, reason)});
    };
    {
        SCOPED_TRACE("marked read-only");
        ASSERT_TRUE(writeAll(library, old));
        // Here real file permissions are used instead of an injected fault, and the reason
        // expected is the system's text for EACCES.
        ASSERT_TRUE(QFile::setPermissions(library, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // toldOnce() expects exactly one dialog, so what earlier steps have shown must be cleared
        // before each attempt.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        saveLayer->trigger();
        EXPECT_EQ(readAll(library), old);
        toldOnce(systemErrorText(EACCES));
        // The file is made writable again, otherwise the loop below could not put the old bytes
        // back with writeAll.
        ASSERT_TRUE(QFile::setPermissions(library, QFile::ReadOwner | QFile::WriteOwner));
    }
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(writeAll(library, old));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        {
            ScopedWriteFault fault(library, f.fault);
            saveLayer->trigger();
        }
        EXPECT_EQ(readAll(library), old);
        toldOnce(QString::fromLatin1(f.reason));
    }
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    saveLayer->trigger();
    TemplateSheet sheet;
    sheet.loadFromFile(library);
    // The layer held two boxes, so the library loaded back holds two entries. A save that works
    // shows no dialog at all.
    EXPECT_EQ(sheet.Count, 2);
    EXPECT_TRUE(DialogService::shown().empty());
}

// Each format gets an older file at the target, which must outlive every failing export byte for
// byte, with no temporary file left beside it. A last export without a fault shows that the
// command does write there, so the failing rounds are not passing for want of an attempt.
TEST_F(DiagramSaveFaults, PageExportThatFailsKeepsTheOldPicture)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(2)));
    open(name);
    // The hook stands in for the resolution dialog: it sets 64 and returns true to go on with the
    // export.
    DiagramEditorWindow::hooks().exportDpi = [](QWidget *, double &value) {
        value = 64;
        return true;
    };
    installImageMetafileEngine();
    // The engine is global, so the guard takes it out again even when a failed assertion leaves
    // the test early.
    const auto uninstall = qScopeGuard([] { setMetafileEngine(nullptr); });
    for (const char *ext : {"emf", "png", "bmp"}) {
        const QString target = dir.filePath(QStringLiteral("docs/page.") + QLatin1String(ext));
        // The hook is set again for each extension because it refers to the target of the current
        // pass, which is gone when that pass ends.
        DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            return target;
        };
        const QByteArray old = "an older picture";
        ASSERT_TRUE(writeAll(target, old));
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(ext) + " " + f.name);
            DialogService::clearMessages();
            ScopedWriteFault fault(target, f.fault);
            sendChildCommand(window.get(), ccExport, 0, &main);
            EXPECT_EQ(readAll(target), old);
            EXPECT_TRUE(anyMessageContains(target, QString::fromLatin1(f.reason))) << messagesText().toStdString();
            EXPECT_TRUE(leftoverTemporaries(QFileInfo(target).absolutePath()).isEmpty());
        }
        SCOPED_TRACE(ext);
        sendChildCommand(window.get(), ccExport, 0, &main);
        EXPECT_NE(readAll(target), old);
    }
}

// Every file writer of the diagram code, each with every fault: the old
// file keeps its bytes and the error names the file and the system's reason.
TEST(DiagramWriterFaults, EveryWriterKeepsTheOldFileAndNamesFileAndReason)
{
    // These writers are called directly, without the fixture or a window, so a failure arrives as
    // an exception and not as a dialog. The checks read its message.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(Qt::red);
    struct Writer {
        const char *what;
        const char *fileName;
        std::function<void(const QString &)> write;
    };
    const Writer writers[] = {
        {"document with backup", "doc.qzd",
         [](const QString &path) {
             DiagramDocument doc;
             saveWithBackup(*documentWithBoxes(doc, 3), path, backupPathFor(path));
         }},
        {"document", "plain.qzd",
         [](const QString &path) {
             DiagramDocument doc;
             documentWithBoxes(doc, 3)->saveToFile(path);
         }},
        {"palette", "palette.qzt",
         [](const QString &path) {
             TemplateSheet sheet;
             sheet.buildDefaultPalette();
             sheet.saveToFile(path);
         }},
        {"bitmap", "picture.bmp",
         [&](const QString &path) {
             // The bitmap and png entries run the same code and differ only in the file name they
             // are given.
             LinearBitmap bitmap;
             bitmap.fromImage(picture);
             bitmap.saveToFile(path);
         }},
        {"png", "picture.png",
         [&](const QString &path) {
             LinearBitmap bitmap;
             bitmap.fromImage(picture);
             bitmap.saveToFile(path);
         }},
    };
    for (const Writer &w : writers) {
        const QString path = dir.filePath(QString::fromLatin1(w.fileName));
        const QString backup = backupPathFor(path);
        const QByteArray old = "the user's earlier file";
        const QByteArray oldBackup = "its earlier backup";
        ASSERT_TRUE(writeAll(path, old));
        // A backup is laid beside each file, although only the first writer is handed a backup
        // path. The others must leave it alone, which the check in the loop confirms.
        ASSERT_TRUE(writeAll(backup, oldBackup));
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(w.what) + " " + f.name);
            ScopedWriteFault fault(path, f.fault);
            // The message stays empty when the writer throws nothing, so a failure that passes
            // silently is caught by the check for the path.
            QString message;
            try {
                w.write(path);
            } catch (const Exception &e) {
                message = e.message();
            }
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromLatin1(f.reason))) << message.toStdString();
            EXPECT_EQ(readAll(path), old);
            EXPECT_EQ(readAll(backup), oldBackup);
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
        }
        SCOPED_TRACE(w.what);
        // The fault of the last round ended with the loop, so this write must go through and
        // replace the old bytes. It proves that each writer does reach this path.
        EXPECT_NO_THROW(w.write(path));
        EXPECT_NE(readAll(path), old);
    }
}

// ---- files changed or deleted by another program ----

TEST_F(DiagramSaveFaults, AChangedFileIsWrittenOverOnlyWithTheUsersWord)
{
    // The box counts tell the three versions apart: one box is the file as opened, two the window
    // after addBox(), and three what the other program wrote.
    const QByteArray theirs = bytesWithBoxes(3);
    enum class How { CtrlS, LeavingTheWindow };
    // Each row gives the user's way of saving, the answer, and what must follow. Overwrite leaves
    // two boxes in the file and in the window, with the three-box version kept as the backup.
    // Cancel leaves three in the file and two in a window still modified. Reload gives three in
    // both and drops the added box. Leaving the window must give the same results as Ctrl+S.
    const struct {
        How how;
        int answer;
        int boxesInFile;   // after the save
        int boxesShown;    // in the window after the save
        bool modified;     // the window after the save
        bool backupOfTheirs; // their version became the ".bak"
    } cases[] = {
        {How::CtrlS, DiskFileGuard::ReloadAnswer, 3, 3, false, false},
        {How::CtrlS, DiskFileGuard::OverwriteAnswer, 2, 2, false, true},
        {How::CtrlS, DiskFileGuard::CancelAnswer, 3, 2, true, false},
        {How::LeavingTheWindow, DiskFileGuard::ReloadAnswer, 3, 3, false, false},
        {How::LeavingTheWindow, DiskFileGuard::OverwriteAnswer, 2, 2, false, true},
        {How::LeavingTheWindow, DiskFileGuard::CancelAnswer, 3, 2, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.how == How::CtrlS ? "Ctrl+S" : "leaving") << " answer " << c.answer);
        // A round that overwrites leaves a backup behind, which would spoil the check for a
        // missing one in the next round.
        QFile::remove(bak);
        ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
        open(name);
        addBox();
        // This has to come after open(), so that the window has read the one-box version and the
        // file on disk is newer than what it knows.
        ASSERT_TRUE(writeAll(name, theirs)); // another program
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        if (c.how == How::CtrlS) {
            sendChildCommand(window.get(), ccSave, 0, &main);
        } else {
            deactivate();
            activate();
        }
        EXPECT_TRUE(DialogService::messages().contains(DiskFileGuard::changedQuestion(name))) << messagesText().toStdString();
        EXPECT_EQ(boxesInFile(name), c.boxesInFile);
        EXPECT_EQ(window->currentLayer().Count, c.boxesShown);
        EXPECT_EQ(window->modifiedCount != 0, c.modified);
        // Only overwriting makes a backup, and it holds the other program's bytes, so their work
        // can still be recovered.
        EXPECT_EQ(bytesOrMissing(bak), c.backupOfTheirs ? theirs : QByteArrayLiteral("<missing>"));
        if (c.modified) {
            // Not written: closing asks before the changes are lost.
            EXPECT_FALSE(window->close());
            // No answer is queued for this close, so the default applies: the window stays open
            // and the newer file is not touched.
            EXPECT_EQ(readAll(name), theirs);
        }
    }
}

// Without changes of its own the window has nothing to write. Save, ccCompile, leaving and closing
// are each given the chance to put the one-box version back over the three-box file, and none may
// do so or make a backup.
TEST_F(DiagramSaveFaults, AnUnmodifiedWindowNeverWritesOverANewerFile)
{
    const QByteArray theirs = bytesWithBoxes(3);
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
    open(name);
    ASSERT_TRUE(writeAll(name, theirs));
    sendChildCommand(window.get(), ccSave, 0, &main);
    sendChildCommand(window.get(), ccCompile, 0, &main);
    deactivate();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(name), theirs);
    EXPECT_FALSE(QFile::exists(bak));
}

// Yes loads the newer file and shows its three boxes, while No keeps the one box already on
// screen. Either way the window counts as unmodified, since the user drew nothing.
TEST_F(DiagramSaveFaults, ActivationOffersToReloadAChangedFile)
{
    const struct {
        int answer;
        int boxesShown;
    } cases[] = {{mrYes, 3}, {mrNo, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
        open(name);
        deactivate();
        // The file changes while the other window is active, so the difference is found on coming
        // back.
        ASSERT_TRUE(writeAll(name, bytesWithBoxes(3)));
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        activate();
        EXPECT_EQ(DialogService::messages().count(DiskFileGuard::changedOnActivationQuestion(name)), 1)
            << messagesText().toStdString();
        EXPECT_EQ(window->currentLayer().Count, c.boxesShown);
        EXPECT_EQ(window->modifiedCount, 0);
        // The same change is not asked about twice.
        deactivate();
        activate();
        // The messages were not cleared in between, so a count still at one means that the second
        // return asked nothing, even after No, when window and file still differ.
        EXPECT_EQ(DialogService::messages().count(DiskFileGuard::changedOnActivationQuestion(name)), 1);
    }
}

// The window is left and entered twice after the deletion, and the notice must appear once. Saving
// then needs no file to be there: it creates it again with the two old boxes and the added one.
TEST_F(DiagramSaveFaults, ADeletedFileIsReportedOnceAndTheNextSaveWritesItAgain)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(2)));
    open(name);
    deactivate();
    ASSERT_TRUE(QFile::remove(name));
    DialogService::clearMessages();
    activate();
    deactivate();
    activate();
    EXPECT_EQ(DialogService::messages().count(DiskFileGuard::deletedNotice(name)), 1) << messagesText().toStdString();
    EXPECT_EQ(window->currentLayer().Count, 2); // the drawing stays
    // The loss of the file alone does not mark the drawing as changed. Only the box added next
    // does.
    EXPECT_EQ(window->modifiedCount, 0);
    addBox();
    sendChildCommand(window.get(), ccSave, 0, &main);
    EXPECT_EQ(boxesInFile(name), 3);
    EXPECT_EQ(window->modifiedCount, 0);
}

// The side file "<name>_qzd.jpr" that cannot be written at close keeps what
// it held; its failure is told at that close with the document's (in the
// close question when the diagram's changes could not be written either),
// never once more among the files written at the program's end. A place the
// system refuses is not written at all, and nothing is said of it.
TEST_F(DiagramSaveFaults, TheViewStateThatCannotBeWrittenAtCloseIsKeptAndToldWithTheDocument)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
    const QString project = projectFileOf(name);
    // The width is a recognisable old value, so a side file that was rewritten would not compare
    // equal to it.
    const QByteArray old = "[Vector Editor]\nTreeView_width=123\n";
    for (const NamedWriteFault &f : kWriteFaults) {
        for (const bool documentFails : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (documentFails ? ", the diagram's changes not written either" : ""));
            ASSERT_TRUE(writeAll(project, old));
            ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
            open(name);
            // take() returns the noted failures and empties the log, so the check after the close
            // sees only what this close noted.
            WriteFailureLog::take();
            DialogService::clearMessages();
            {
                ScopedWriteFault fault(project, f.fault);
                // The second fault exists in only half of the rounds and must last until close()
                // has returned, hence a pointer declared outside the condition.
                std::unique_ptr<ScopedWriteFault> documentFault;
                if (documentFails) {
                    addBox();
                    documentFault = std::make_unique<ScopedWriteFault>(name, WriteFault::NoSpace);
                    DialogService::queueAnswer(mrYes); // close anyway
                }
                EXPECT_TRUE(window->close());
            }
            EXPECT_EQ(readAll(project), old);
            // One box is right in both cases: either nothing was changed, or the box was added and
            // its save failed.
            EXPECT_EQ(boxesInFile(name), 1);
            EXPECT_TRUE(WriteFailureLog::take().isEmpty()) << "nothing more at the program's end";
            const QStringList told = DialogService::messages();
            // For a place that refuses writes the side file is passed over in silence, so the one
            // message that may appear is the close question about the diagram, and it must not
            // name the side file.
            if (refusesWrites(f.fault)) {
                // Only the document's own question, if any.
                EXPECT_EQ(told.size(), documentFails ? 1 : 0) << messagesText().toStdString();
                if (documentFails)
                    EXPECT_FALSE(told.first().contains(project)) << told.first().toStdString();
                continue;
            }
            // Exactly one message in both cases: when the document fails too, its close question
            // carries the side file's failure as well, instead of a second dialog.
            ASSERT_EQ(told.size(), 1) << messagesText().toStdString();
            EXPECT_TRUE(told.first().contains("ERROR: cannot save " + project + "\r" + f.reason))
                << told.first().toStdString();
            if (documentFails) {
                EXPECT_TRUE(isCloseAnywayAbout(told.first(), name)) << told.first().toStdString();
                // The diagram's fault is always the full disk, whatever fault the side file has,
                // so this reason belongs to the document.
                EXPECT_TRUE(told.first().contains("No space left on device")) << told.first().toStdString();
            }
        }
    }
    open(name);
    EXPECT_TRUE(window->close());
    EXPECT_NE(readAll(project), old);
}

// No side file is written beside a diagram that may not be written, nor in
// a folder the system refuses: its close says nothing of one, then or at the
// program's end.
TEST_F(DiagramSaveFaults, TheSideFileIsWrittenOnlyWhereItCanBe)
{
    const QString project = projectFileOf(name);
    const QString folder = QFileInfo(name).absolutePath();
    // The folder's own permissions are remembered because they are put back at the end of each
    // pass. Without that the next pass could not write its files.
    const QFile::Permissions openFolder = QFileInfo(folder).permissions();
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const bool refusedFolder : {false, true}) {
        SCOPED_TRACE(refusedFolder ? "a refused folder" : "a read-only diagram");
        ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
        QFile::remove(project);
        // The execute bits stay set on the folder: without them the diagram inside could not be
        // opened at all, and the test is about a folder that can be read but not written.
        if (refusedFolder)
            ASSERT_TRUE(QFile::setPermissions(folder, readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        else
            ASSERT_TRUE(QFile::setPermissions(name, readOnly));
        open(name);
        WriteFailureLog::take();
        DialogService::clearMessages();
        // The window is left and entered once before the close, so a side file written or a
        // message shown at those moments would be noticed too.
        deactivate();
        activate();
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(QFile::exists(project));
        EXPECT_TRUE(WriteFailureLog::take().isEmpty());
        EXPECT_TRUE(DialogService::messages().isEmpty()) << messagesText().toStdString();
        QFile::setPermissions(folder, openFolder);
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(DiagramSaveFaults, SettingsThatCannotBeWrittenAfterPageSetupAreKeptAndTheUserIsTold)
{
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
    const QByteArray old = "[General]\nSomething=1\n\n[Vector Editor]\nGridX=2520\n";
    ASSERT_TRUE(writeAll(settingsPath, old));
    open(name);
    // The hook takes the place of running the dialog. It toggles the grid box, so that there is a
    // changed setting to store, and accepts. The cast to a reference throws if any other dialog
    // comes up.
    editorDialogHooks().run = [](QDialog &dialog) {
        dynamic_cast<PagePropertiesDialog &>(dialog).gridVisibleBox->toggle();
        return int(QDialog::Accepted);
    };
    // TearDown does not reset these hooks, so the test has to do it itself, also when an assertion
    // ends it early.
    const auto noHooks = qScopeGuard([] { editorDialogHooks() = {}; });
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        DialogService::clearMessages();
        ScopedWriteFault fault(settingsPath, f.fault);
        sendChildCommand(window.get(), ccPageSetup, 0, &main);
        EXPECT_EQ(readAll(settingsPath), old);
        EXPECT_TRUE(anyMessageContains(settingsPath, QString::fromLatin1(f.reason))) << messagesText().toStdString();
    }
    // The log is emptied of what the failing rounds may have noted before the attempt that is
    // meant to succeed.
    WriteFailureLog::take();
    sendChildCommand(window.get(), ccPageSetup, 0, &main);
    EXPECT_NE(readAll(settingsPath), old);
    // The foreign section at the head of the file must survive the rewrite: storing the editor's
    // settings may not drop what others keep there.
    EXPECT_TRUE(readAll(settingsPath).startsWith("[General]\nSomething=1\n"));
}

TEST_F(DiagramSaveFaults, ThePersonalPaletteThatCannotBeCopiedIsNotedForTheEnd)
{
    TemplateSheet sheet;
    sheet.buildDefaultPalette();
    const QString shipped = dir.filePath(QStringLiteral("Zorvo_default_diagram.qzt"));
    sheet.saveToFile(shipped);
    // The test needs the palette it has just written to be the one that is found. Where another
    // copy comes first in the search, the rounds below would prove nothing, so it is skipped.
    if (shippedFile(QStringLiteral("Zorvo_default_diagram.qzt")) != shipped)
        GTEST_SKIP() << "the user's own copy of the palette is found first";
    const QString personal = QFileInfo(settingsPath).absolutePath() + QStringLiteral("/Zorvo_default_diagram.qzt");
    ASSERT_TRUE(writeAll(name, bytesWithBoxes(1)));
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        WriteFailureLog::take();
        {
            // The fault surrounds open() because the personal copy is made while a window opens.
            // The failure goes to the log and the window still opens.
            ScopedWriteFault fault(personal, f.fault);
            open(name);
        }
        // No partial copy may stay behind. It also means that the next open() finds the personal
        // palette missing and tries the copy again.
        EXPECT_FALSE(QFile::exists(personal));
        const QList<WriteFailure> failures = WriteFailureLog::take();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.first().fileName, personal);
        EXPECT_TRUE(failures.first().reason.contains(QString::fromLatin1(f.reason))) << failures.first().reason.toStdString();
        EXPECT_TRUE(leftoverTemporaries(QFileInfo(personal).absolutePath()).isEmpty());
    }
    // With no fault left the copy is made at last, and it must match the shipped palette byte for
    // byte.
    open(name);
    EXPECT_EQ(readAll(personal), readAll(shipped));
}
