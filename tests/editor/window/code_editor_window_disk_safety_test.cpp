// The code editor never loses the user's text nor another program's: a save
// that fails (full disk, read-only file system, refused permission, a write
// cut short, a failed sync, a locked or immutable file) leaves the file and
// its ".bak" byte for byte as they were, says why, keeps the text modified
// and makes closing ask; a file changed or deleted on disk while it is open
// is never written over unasked.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>

#include <memory>
#include <optional>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "editor/document_converters.h"
#include "editor/window/text_marks.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "shell/child/disk_file_guard.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

struct EditorDiskSafety : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    QList<QPointer<CodeEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        jalMainPath.clear();
        jalLibPath.clear();
        DocumentConverters::reset();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};
    }
    void TearDown() override
    {
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        CodeEditorWindow::hooks().askSaveAsName = nullptr;
        WriteFaults::clear();
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    CodeEditorWindow *open(const QString &file, ItemKind kind = ItemKind::None)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = kind;
        w->openFile(file);
        return w;
    }
    void type(CodeEditorWindow *w, const QString &text)
    {
        w->textEdit->setCursorPosition(0, 0);
        w->textEdit->insert(text);
    }
    // Two editors on "a.txt" and "b.txt" in an MDI area, as the main window
    // holds them, so that a test can leave a window and come back to it.
    std::unique_ptr<QMdiArea> area;
    std::pair<CodeEditorWindow *, CodeEditorWindow *> openTwoInArea()
    {
        area = std::make_unique<QMdiArea>();
        area->resize(800, 600);
        area->show();
        CodeEditorWindow *a = open(path("a.txt"));
        CodeEditorWindow *b = open(path("b.txt"));
        area->addSubWindow(a);
        area->addSubWindow(b);
        a->show();
        b->show();
        return {a, b};
    }
    void activate(CodeEditorWindow *w)
    {
        area->setActiveSubWindow(w);
        QCoreApplication::processEvents();
    }
    // The menu's Save (Ctrl+S).
    void pressSave(CodeEditorWindow *w) { sendChildCommand(w, ccSave, 0, nullptr); }
    QString lastQuestion() const
    {
        for (auto it = DialogService::shown().rbegin(); it != DialogService::shown().rend(); ++it)
            if (it->kind == ShownDialog::Question)
                return it->text;
        return {};
    }
};

bool isUnsavedCloseQuestion(const QString &text)
{
    return text.startsWith("ERROR: cannot save ") && text.endsWith("Close it anyway and lose the changes ?");
}

} // namespace

// ------------------------------------------------------------ failed writes

TEST_F(EditorDiskSafety, EveryWriteFaultKeepsTheFileAndItsBakAndTheTextModified)
{
    // A plain text goes out straight from the editor's buffer, a Python
    // script through its lines: both ways of writing, and a fault on the file
    // itself or only on its ".bak".
    for (const QString name : {"doc.txt", "doc.py"}) {
        for (const NamedWriteFault &f : kWriteFaults) {
            for (const bool onBackup : {false, true}) {
                SCOPED_TRACE(name.toStdString() + " " + f.name + (onBackup ? " on the .bak" : " on the file"));
                const QString file = path(name);
                const QString bak = path(name + ".bak");
                ASSERT_TRUE(writeAll(file, "old = 1\n"));
                ASSERT_TRUE(writeAll(bak, "older = 0\n"));
                CodeEditorWindow *w = open(file);
                type(w, "new = 2\n");
                DialogService::clearMessages();
                {
                    ScopedWriteFault fault(onBackup ? bak : file, f.fault);
                    pressSave(w);
                    EXPECT_EQ(readAll(file), "old = 1\n");
                    EXPECT_EQ(readAll(bak), "older = 0\n");
                    EXPECT_EQ(leftoverTemporaries(dir.path()), QStringList());
                    ASSERT_EQ(DialogService::messages().size(), 1);
                    const QString message = DialogService::messages().front();
                    EXPECT_TRUE(message.startsWith("ERROR: cannot save " + file)) << message.toStdString();
                    EXPECT_TRUE(message.contains(f.reason)) << message.toStdString();
                    EXPECT_FALSE(message.contains("Unknown error"));
                    EXPECT_TRUE(w->isModified());
                    EXPECT_FALSE(w->lastSaveOk());
                    // Closing asks; the escape answer keeps the window and its text.
                    EXPECT_FALSE(w->closeQuery());
                    EXPECT_TRUE(isUnsavedCloseQuestion(lastQuestion())) << lastQuestion().toStdString();
                    EXPECT_TRUE(w->isModified());
                    EXPECT_EQ(readAll(file), "old = 1\n");
                }
                // With room again the next save writes the text, the old file becomes the ".bak".
                EXPECT_TRUE(w->closeQuery());
                EXPECT_EQ(readAll(file), "new = 2\nold = 1\n");
                EXPECT_EQ(readAll(bak), "old = 1\n");
                delete w;
            }
        }
    }
}

TEST_F(EditorDiskSafety, ClosingAWindowWhoseTextCannotBeSavedAsksOnceWhetherToLoseIt)
{
    const struct {
        const char *name;
        int answer;
        bool closes;
    } cases[] = {
        {"no keeps the window and the text", mrNo, false},
        {"yes closes without the text", mrYes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(path("k.txt"), "keep\n"));
        CodeEditorWindow *w = open(path("k.txt"));
        type(w, "edit\n");
        ScopedWriteFault fault(path("k.txt"), WriteFault::NoSpace);
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        EXPECT_EQ(w->closeQuery(), c.closes);
        ASSERT_EQ(DialogService::shown().size(), 1u) << DialogService::messages().join(" | ").toStdString();
        const QString question = DialogService::shown().front().text;
        EXPECT_TRUE(isUnsavedCloseQuestion(question)) << question.toStdString();
        EXPECT_TRUE(question.contains(path("k.txt")) && question.contains("No space left on device"));
        EXPECT_EQ(readAll(path("k.txt")), "keep\n");
        EXPECT_TRUE(w->isModified());
        delete w;
    }
}

TEST_F(EditorDiskSafety, ALockedFileSaysWhyKeepsTheTextAndClosingAsks)
{
    // Made unwritable after it was opened (typed into while it still was).
    const struct {
        const char *name;
        std::function<void(const QString &)> lock, unlock;
    } cases[] = {
        {"write refused", [](const QString &p) { WriteFaults::inject(p, WriteFault::PermissionDenied); },
         [](const QString &p) { WriteFaults::clear(p); }},
        {"marked read-only",
         [](const QString &p) { QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); },
         [](const QString &p) { QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("locked.txt");
        ASSERT_TRUE(writeAll(file, "locked\n"));
        CodeEditorWindow *w = open(file);
        type(w, "typed ");
        c.lock(file);
        DialogService::clearMessages();
        pressSave(w);
        EXPECT_EQ(DialogService::messages(), QStringList{"ERROR: cannot save " + file + "\rPermission denied"});
        EXPECT_TRUE(w->isModified());
        EXPECT_EQ(readAll(file), "locked\n");
        EXPECT_FALSE(QFile::exists(path("locked.txt.bak")));
        EXPECT_FALSE(w->closeQuery());
        EXPECT_TRUE(isUnsavedCloseQuestion(lastQuestion()));
        c.unlock(file);
        delete w;
    }
}

TEST_F(EditorDiskSafety, AnImmutableFileSaysOperationNotPermitted)
{
    const QString file = path("fixed.txt");
    ASSERT_TRUE(writeAll(file, "fixed\n"));
    CodeEditorWindow *w = open(file);
    type(w, "typed ");
    auto setImmutable = [&file](bool on) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "the immutable flag cannot be set here (file system or privileges)";
    DialogService::clearMessages();
    pressSave(w);
    const QStringList shown = DialogService::messages();
    const bool unlocked = setImmutable(false);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(shown, QStringList{"ERROR: cannot save " + file + "\rOperation not permitted"});
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(readAll(file), "fixed\n");
}

TEST_F(EditorDiskSafety, AnEditThatCannotBeSavedIsNeverReadOver)
{
    // Commands that show the file again in the window save the edit first;
    // when that fails the edit stays, in the view it was typed in.
    const struct {
        const char *name;
        std::function<void(CodeEditorWindow *)> command;
    } cases[] = {
        {"the other view", [](CodeEditorWindow *w) { w->toggleExpandedView(); }},
        {"reload in the expanded view at a line",
         [this](CodeEditorWindow *w) {
             w->setProperty("ExpandedView", true); // as the main window does
             sendChildCommand(w, ccReloadGotoLine, 2, &main);
         }},
        {"reload keeping the line", [this](CodeEditorWindow *w) { sendChildCommand(w, ccReloadKeepLine, 0, &main); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("view.jal");
        ASSERT_TRUE(writeAll(file, "var byte a\na = 1\n"));
        CodeEditorWindow *w = open(file, ItemKind::JalSource);
        ASSERT_FALSE(w->ExpandedView);
        type(w, "b = 2\n");
        {
            ScopedWriteFault fault(file, WriteFault::NoSpace);
            c.command(w);
        }
        EXPECT_EQ(w->editorLines(), (QStringList{"b = 2", "var byte a", "a = 1"}));
        EXPECT_TRUE(w->isModified());
        EXPECT_FALSE(w->ExpandedView);
        EXPECT_EQ(readAll(file), "var byte a\na = 1\n");
        EXPECT_TRUE(DialogService::messages().join('\n').contains("No space left on device"));
        delete w;
    }
}

// ------------------------------------------------------ changed on disk

TEST_F(EditorDiskSafety, AStepSaveOfAnUnmodifiedTextReadsTheNewerFileInstead)
{
    // A JAL file is saved unchanged too before a compile, F5 or a log-line
    // jump: over a newer file that would throw the other program's change away.
    const QString file = path("step.jal");
    ASSERT_TRUE(writeAll(file, "var byte a\na = 1\nb = 2\n"));
    CodeEditorWindow *w = open(file, ItemKind::JalSource);
    w->marks().setBookmark(1, 2, 1);
    w->textEdit->setCursorPosition(2, 0);
    ASSERT_TRUE(writeAll(file, "var byte a\na = 10\nb = 20\nc = 30\n")); // another program
    DialogService::clearMessages();
    w->saveFile(w->fileName);
    EXPECT_EQ(readAll(file), "var byte a\na = 10\nb = 20\nc = 30\n");
    EXPECT_EQ(w->editorLines(), (QStringList{"var byte a", "a = 10", "b = 20", "c = 30"}));
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::reloadedNotice(file)});
    EXPECT_TRUE(w->lastSaveOk());
    EXPECT_FALSE(w->isModified());
    int line = 0, column = 0;
    w->textEdit->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 2);
    ASSERT_TRUE(w->marks().bookmark(1, &line, &column));
    EXPECT_EQ(line, 2);
    // Read once: the next step save writes without a word.
    DialogService::clearMessages();
    w->saveFile(w->fileName);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(EditorDiskSafety, SavingAnEditOverANewerFileAsksFirst)
{
    const struct {
        const char *name;
        int answer;
        QByteArray file;   // afterwards
        QByteArray bak;
        QStringList shown; // the window's lines afterwards
        bool modified, saveOk;
    } cases[] = {
        {"cancel writes nothing", DiskFileGuard::CancelAnswer, "theirs, longer\n", "<missing>",
         {"mine", "ours"}, true, false},
        {"overwrite writes the window's text", DiskFileGuard::OverwriteAnswer, "mine\nours\n", "theirs, longer\n",
         {"mine", "ours"}, false, true},
        {"reload shows the file", DiskFileGuard::ReloadAnswer, "theirs, longer\n", "<missing>",
         {"theirs, longer"}, false, true},
        {"no answer is cancel", -1, "theirs, longer\n", "<missing>", {"mine", "ours"}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("ask.txt");
        QFile::remove(path("ask.txt.bak"));
        ASSERT_TRUE(writeAll(file, "ours\n"));
        CodeEditorWindow *w = open(file);
        type(w, "mine\n");
        ASSERT_TRUE(writeAll(file, "theirs, longer\n"));
        DialogService::clearMessages();
        if (c.answer >= 0)
            DialogService::queueAnswer(c.answer);
        pressSave(w);
        EXPECT_EQ(lastQuestion(), DiskFileGuard::changedQuestion(file));
        EXPECT_EQ(bytesOrMissing(file), c.file);
        EXPECT_EQ(bytesOrMissing(path("ask.txt.bak")), c.bak);
        EXPECT_EQ(w->editorLines(), c.shown);
        EXPECT_EQ(w->isModified(), c.modified);
        EXPECT_EQ(w->lastSaveOk(), c.saveOk);
        // A cancelled save keeps the window open at close as well.
        if (c.modified) {
            DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
            EXPECT_FALSE(w->closeQuery());
            EXPECT_EQ(bytesOrMissing(file), c.file);
        }
        delete w;
    }
}

TEST_F(EditorDiskSafety, ActivationOffersToReadAChangedFileAgainOnce)
{
    const QString file = path("act.txt");
    ASSERT_TRUE(writeAll(file, "one\n"));
    CodeEditorWindow *w = open(file);

    ASSERT_TRUE(writeAll(file, "two, changed\n"));
    DialogService::queueAnswer(mrYes);
    w->checkFileOnDisk();
    EXPECT_EQ(lastQuestion(), DiskFileGuard::changedOnActivationQuestion(file));
    EXPECT_EQ(w->editorLines(), QStringList{"two, changed"});
    EXPECT_FALSE(w->isModified());

    // Declined: the text stays, and the same change is not asked about again.
    ASSERT_TRUE(writeAll(file, "three, changed again\n"));
    DialogService::clearMessages();
    DialogService::queueAnswer(mrNo);
    w->checkFileOnDisk();
    EXPECT_EQ(DialogService::shown().size(), 1u);
    w->checkFileOnDisk();
    EXPECT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(w->editorLines(), QStringList{"two, changed"});

    // A modified window is not asked on activation: its next save asks.
    ASSERT_TRUE(writeAll(file, "four, changed once more\n"));
    type(w, "edit ");
    DialogService::clearMessages();
    w->checkFileOnDisk();
    EXPECT_TRUE(DialogService::shown().empty());
    EXPECT_EQ(readAll(file), "four, changed once more\n");
}

TEST_F(EditorDiskSafety, ActivatingTheWindowChecksItsFile)
{
    ASSERT_TRUE(writeAll(path("a.txt"), "a\n"));
    ASSERT_TRUE(writeAll(path("b.txt"), "b\n"));
    const auto [a, b] = openTwoInArea();
    activate(a);
    activate(b);
    ASSERT_TRUE(writeAll(path("a.txt"), "a, changed\n"));
    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    activate(a);
    EXPECT_EQ(lastQuestion(), DiskFileGuard::changedOnActivationQuestion(path("a.txt")));
    EXPECT_EQ(a->editorLines(), QStringList{"a, changed"});
}

TEST_F(EditorDiskSafety, ADeletedFileIsReportedOnceAndTheNextSaveWritesItAgain)
{
    const QString file = path("gone.txt");
    ASSERT_TRUE(writeAll(file, "still here\n"));
    CodeEditorWindow *w = open(file);
    ASSERT_TRUE(QFile::remove(file));
    DialogService::clearMessages();
    w->checkFileOnDisk();
    w->checkFileOnDisk();
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::deletedNotice(file)});
    EXPECT_EQ(w->editorLines(), QStringList{"still here"});
    type(w, "and ");
    DialogService::clearMessages();
    pressSave(w);
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_EQ(readAll(file), "and still here\n");
    EXPECT_FALSE(w->isModified());
}

TEST_F(EditorDiskSafety, SaveAsWatchesTheNewFile)
{
    ASSERT_TRUE(writeAll(path("first.txt"), "first\n"));
    CodeEditorWindow *w = open(path("first.txt"));
    type(w, "x");
    ASSERT_TRUE(w->saveAs(path("second.txt")));
    ASSERT_TRUE(writeAll(path("second.txt"), "second, by another program\n"));
    type(w, "y");
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    pressSave(w);
    EXPECT_EQ(lastQuestion(), DiskFileGuard::changedQuestion(path("second.txt")));
    EXPECT_EQ(readAll(path("second.txt")), "second, by another program\n");
}

// Leaving a window whose edit cannot be saved tries again, but does not show
// the same failure every time the user switches windows; Ctrl+S always says
// why, and a new reason is shown.
TEST_F(EditorDiskSafety, LeavingTheWindowDoesNotRepeatTheSameSaveFailure)
{
    ASSERT_TRUE(writeAll(path("a.txt"), "a\n"));
    ASSERT_TRUE(writeAll(path("b.txt"), "b\n"));
    const auto [a, b] = openTwoInArea();
    activate(a);
    type(a, "edit ");
    const auto failuresShown = [] {
        int n = 0;
        for (const QString &m : DialogService::messages())
            n += m.startsWith("ERROR: cannot save ");
        return n;
    };
    std::optional<ScopedWriteFault> fault(std::in_place, path("a.txt"), WriteFault::NoSpace);
    DialogService::clearMessages();
    pressSave(a);
    EXPECT_EQ(failuresShown(), 1);
    for (int i = 0; i < 3; ++i) {
        activate(b);
        activate(a);
    }
    EXPECT_EQ(failuresShown(), 1) << DialogService::messages().join('\n').toStdString();
    EXPECT_TRUE(a->isModified());
    pressSave(a);
    EXPECT_EQ(failuresShown(), 2);
    fault.emplace(path("a.txt"), WriteFault::ReadOnlyFileSystem);
    activate(b);
    EXPECT_EQ(failuresShown(), 3) << "a new reason is shown";
    fault.reset();
    activate(a);
    activate(b);
    EXPECT_EQ(readAll(path("a.txt")), "edit a\n");
    EXPECT_FALSE(a->isModified());
}

// An edit over a file another program changed: leaving the window asks once,
// not at every change of window; Ctrl+S asks again.
TEST_F(EditorDiskSafety, LeavingAnEditOverANewerFileAsksOncePerChange)
{
    ASSERT_TRUE(writeAll(path("a.txt"), "a\n"));
    ASSERT_TRUE(writeAll(path("b.txt"), "b\n"));
    const auto [a, b] = openTwoInArea();
    activate(a);
    type(a, "edit ");
    ASSERT_TRUE(writeAll(path("a.txt"), "a, changed elsewhere\n"));
    DialogService::clearMessages();
    const auto questions = [this] {
        int n = 0;
        for (const ShownDialog &d : DialogService::shown())
            n += d.text == DiskFileGuard::changedQuestion(path("a.txt"));
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        activate(b);
        activate(a);
    }
    EXPECT_EQ(questions(), 1) << DialogService::messages().join('\n').toStdString();
    EXPECT_EQ(readAll(path("a.txt")), "a, changed elsewhere\n");
    EXPECT_TRUE(a->isModified());
    pressSave(a);
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(readAll(path("a.txt")), "a, changed elsewhere\n");
}

// Another program changes the file while the window with an unsaved edit
// is in the back: coming back does not ask (the answer could drop the
// edit), leaving again is the first save and asks, once; after Reload the
// window shows the file and nothing asks again.
TEST_F(EditorDiskSafety, AnEditOverAFileChangedInTheBackIsAskedAboutOnceWhenTheWindowIsLeft)
{
    ASSERT_TRUE(writeAll(path("a.txt"), "a\n"));
    ASSERT_TRUE(writeAll(path("b.txt"), "b\n"));
    const auto [a, b] = openTwoInArea();
    activate(b);
    type(a, "edit ");
    ASSERT_TRUE(writeAll(path("a.txt"), "a, changed elsewhere\n"));
    DialogService::clearMessages();
    const auto questions = [this] {
        int n = 0;
        for (const ShownDialog &d : DialogService::shown())
            n += d.text == DiskFileGuard::changedQuestion(path("a.txt"));
        return n;
    };
    activate(a);
    EXPECT_EQ(questions(), 0) << "coming back asks nothing";
    DialogService::queueAnswer(DiskFileGuard::ReloadAnswer);
    activate(b);
    EXPECT_EQ(questions(), 1) << DialogService::messages().join('\n').toStdString();
    EXPECT_EQ(a->editorLines(), QStringList{"a, changed elsewhere"});
    EXPECT_FALSE(a->isModified());
    for (int i = 0; i < 2; ++i) {
        activate(a);
        activate(b);
    }
    EXPECT_EQ(questions(), 1) << "the same change is not asked about again";
    EXPECT_EQ(readAll(path("a.txt")), "a, changed elsewhere\n");
}
