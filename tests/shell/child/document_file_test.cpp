// The owner of an open document's file, driven directly: opening, saving
// with the backup, reloading after another program's change, the write
// refusal and the read-only reason, the close question, each with faults
// injected where a disk would have them.
#include "shell/child/document_file.h"
#include "shell/child/child_window.h"

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/write_faults.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/common/test_support.h"

using namespace zorvo;
using namespace testsupport;

namespace {

// A modified document's text, as a text editor hands it to a save.
DocumentFile::Content textContent(const QByteArray &text)
{
    DocumentFile::Content content;
    content.text = [text = std::make_shared<QByteArray>(text)] { return QByteArrayView(*text); };
    return content;
}

void documentChangedElsewhere(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(writeAll(path, bytes));
    struct utimbuf times {};
    times.actime = times.modtime = ::time(nullptr) + 5;
    ::utime(QFile::encodeName(path).constData(), &times);
}

class DocumentFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override
    {
        WriteFaults::clear();
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    DocumentFile::Outcome save(DocumentFile &file, const QByteArray &utf8,
                               DocumentFile::Occasion occasion = DocumentFile::Occasion::Save)
    {
        DocumentFile::Content content;
        content.text = [&] { return QByteArrayView(utf8); };
        return file.save(file.path(), occasion, content);
    }
    int messagesStartingWith(const QString &start) const
    {
        int n = 0;
        for (const QString &m : DialogService::messages())
            n += m.startsWith(start);
        return n;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DocumentFileTest, AnUneditedSaveGivesBackTheBytesReadAndAnEditKeepsTheOldFileAsBackup)
{
    const QByteArray cases[] = {
        "one\r\ntwo\r\n",
        "mixed\nends\r\nno final end",
        QByteArray("\xEF\xBB\xBFwith mark\n"),
        QByteArray("caf\xE9 in Windows-1252\n"),
        QByteArray("\xFF\xFEu\0t\0f\0-\0\x31\0\x36\0\n\0", 16),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const QString file = path("doc.txt");
        QFile::remove(file);
        QFile::remove(file + ".bak");
        ASSERT_TRUE(writeAll(file, bytes));
        DocumentFile doc;
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        EXPECT_TRUE(doc.readOnlyReason().isEmpty());
        EXPECT_EQ(save(doc, text), DocumentFile::Outcome::Saved);
        EXPECT_EQ(readAll(file), bytes);
        EXPECT_FALSE(QFile::exists(file + ".bak")) << "a file that holds these bytes is not touched";

        EXPECT_EQ(save(doc, "x" + text), DocumentFile::Outcome::Saved);
        EXPECT_EQ(readAll(file + ".bak"), bytes);
        QByteArray again;
        DocumentFile reread;
        ASSERT_TRUE(reread.openText(file, again));
        EXPECT_EQ(again, "x" + text);
        EXPECT_EQ(reread.format().encoding, doc.format().encoding);
    }
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// The one rule for bytes that are not text: whatever comes back the same
// through the editor opens editable (a NUL, control bytes); only what
// cannot opens read-only, with the reason.
TEST_F(DocumentFileTest, BytesThatComeBackTheSameOpenEditable)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool readOnly;
    } cases[] = {
        {"one NUL", QByteArray("ab\0cd\n", 6), false},
        {"a few control bytes", QByteArray("\x01\x02x\x1b\x7f\n"), false},
        {"NULs only", QByteArray(8, '\0'), false},
        {"broken UTF-16", QByteArray("\xFF\xFE" "a\0\x00\xD8", 6), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("bytes.txt");
        ASSERT_TRUE(writeAll(file, c.bytes));
        DocumentFile doc;
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        EXPECT_EQ(doc.readOnlyReason().isEmpty(), !c.readOnly) << doc.readOnlyReason().toStdString();
        if (!c.readOnly) {
            EXPECT_EQ(save(doc, text), DocumentFile::Outcome::Saved);
            EXPECT_EQ(readAll(file), c.bytes);
        }
    }
}

TEST_F(DocumentFileTest, TheReadOnlyReasonSaysWhyTheFileCannotBeWritten)
{
    const QString file = path("locked.jal");
    ASSERT_TRUE(writeAll(file, "x\n"));
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString reason;
    } cases[] = {
        {"read-only file system", [&] { WriteFaults::inject(file, WriteFault::ReadOnlyFileSystem); },
         systemErrorText(EROFS)},
        {"refused permission", [&] { WriteFaults::inject(file, WriteFault::PermissionDenied); },
         systemErrorText(EACCES)},
        {"marked read-only", [&] { QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup); },
         systemErrorText(EACCES)},
        {"the editor cannot give the bytes back", [&] {}, QStringLiteral("cannot be shown as it is")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFaults::clear();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        c.arrange();
        DocumentFile doc;
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        if (c.reason == QStringLiteral("cannot be shown as it is"))
            doc.setUnwritable(c.reason);
        EXPECT_EQ(doc.readOnlyReason(), c.reason);
        DialogService::clearMessages();
        doc.tellReadOnly();
        EXPECT_EQ(DialogService::messages(), QStringList{file + " is opened read-only: " + c.reason});
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// The write check answers as the system would answer the user: a user who
// is not root may write a file through its group's write bit whoever owns
// it, and not one whose mode gives him no write bit; root, whom the system
// lets write anything, is refused a file without its owner's write bit.
TEST_F(DocumentFileTest, TheWriteCheckIsWhatTheSystemAllowsTheUserAndTheModeForRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner and to become another user";
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const uid_t owner = 40001, user = 40002;
    const gid_t group = 40003, otherGroup = 40004;
    const struct {
        const char *name;
        mode_t mode;
        gid_t fileGroup;
        bool writableByUser;
        bool writableByRoot;
    } cases[] = {
        {"0464, the user in the file's group", 0464, group, true, false},
        {"0644, the user in the file's group", 0644, group, false, true},
        {"0464, the user not in the file's group", 0464, otherGroup, false, false},
        {"0446, anyone", 0446, otherGroup, true, false},
        {"0444", 0444, group, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("shared.txt");
        ASSERT_TRUE(writeAll(file, "x\n"));
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chown(name.constData(), owner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        EXPECT_EQ(DocumentFile::writeRefusalOf(file).isEmpty(), c.writableByRoot);
        // The user's answer comes from a child process that runs as him.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {group};
            if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                ::_exit(2);
            ::_exit(DocumentFile::writeRefusalOf(file).isEmpty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not become the user";
        EXPECT_EQ(WEXITSTATUS(status) == 0, c.writableByUser);
        ::chown(name.constData(), 0, 0);
        ::chmod(name.constData(), 0644);
    }
}

// A failed write leaves the file and its backup as they were, says why with
// the file's name, and a save the program makes by itself does not show
// the same failure again.
TEST_F(DocumentFileTest, AFailedWriteKeepsFileAndBackupAndIsToldOnce)
{
    const WriteFault faults[] = {WriteFault::NoSpace, WriteFault::ReadOnlyFileSystem, WriteFault::PermissionDenied,
                                 WriteFault::ShortWrite, WriteFault::SyncFailure};
    for (WriteFault fault : faults) {
        SCOPED_TRACE(int(fault));
        const QString file = path("f.c");
        ASSERT_TRUE(writeAll(file, "version 2\n"));
        ASSERT_TRUE(writeAll(file + ".bak", "version 1\n"));
        DocumentFile doc;
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        WriteFaults::inject(file, fault);
        DialogService::clearMessages();
        EXPECT_EQ(save(doc, "version 3"), DocumentFile::Outcome::Failed);
        EXPECT_EQ(save(doc, "version 3", DocumentFile::Occasion::Timer), DocumentFile::Outcome::Failed);
        EXPECT_EQ(messagesStartingWith("ERROR: cannot save " + file + "\r"), 1);
        EXPECT_EQ(save(doc, "version 3"), DocumentFile::Outcome::Failed);
        EXPECT_EQ(messagesStartingWith("ERROR: cannot save " + file + "\r"), 2) << "an asked save always says why";
        EXPECT_EQ(readAll(file), "version 2\n");
        EXPECT_EQ(readAll(file + ".bak"), "version 1\n");
        WriteFaults::clear();
        EXPECT_EQ(save(doc, "version 3"), DocumentFile::Outcome::Saved);
        EXPECT_EQ(readAll(file), "version 3\n");
        EXPECT_EQ(readAll(file + ".bak"), "version 2\n");
    }
}

TEST_F(DocumentFileTest, EachFileOfADocumentIsToldOfOnceAndAFailureWithoutAReasonIsStillTold)
{
    // A document that writes two files of its own (a tree and its
    // templates): both fail, the timer saves them in turn.
    const QString tree = path("nodes.tree"), templates = path("nodes.templates");
    DocumentFile doc;
    doc.openNothing(path("w.wbk"));
    std::map<QString, bool> fails = {{tree, true}, {templates, true}};
    const auto saveBoth = [&](DocumentFile::Occasion occasion) {
        for (const QString &name : {tree, templates}) {
            DocumentFile::Content content;
            content.write = [&](const QString &n, const QString &, QString *error) {
                if (!fails[n])
                    return writeAll(n, "written");
                // A writer that gives no reason for the tree.
                *error = n == templates ? QStringLiteral("No space left on device") : QString();
                return false;
            };
            doc.save(name, occasion, content);
        }
    };
    DialogService::clearMessages();
    for (int i = 0; i < 4; ++i)
        saveBoth(DocumentFile::Occasion::Timer);
    EXPECT_EQ(messagesStartingWith("ERROR: cannot save " + tree + "\r"), 1) << DialogService::messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messagesStartingWith("ERROR: cannot save " + templates + "\r"), 1) << DialogService::messages().join(QLatin1Char('|')).toStdString();
    // The tree is written again; the templates' failure still stands and is not told again.
    fails[tree] = false;
    saveBoth(DocumentFile::Occasion::Timer);
    EXPECT_EQ(messagesStartingWith("ERROR: cannot save " + templates + "\r"), 1) << DialogService::messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(tree), "written");
}

TEST_F(DocumentFileTest, TheBackupNameFollowsTheDocumentsExtension)
{
    const QString file = path("image.bin");
    ASSERT_TRUE(writeAll(file, QByteArray("\x00\x01", 2)));
    const struct {
        QString extension;
        QString backup;
    } cases[] = {
        {QString(), file + ".bak"},
        {".bak", file + ".bak"},
        {".~hx", file + ".~hx"},
        {"old", file + ".old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        DocumentFile doc;
        doc.setBackupExtension(c.extension);
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        EXPECT_EQ(doc.backupPath(), c.backup);
        const QByteArray before = readAll(file);
        // A document kept as bytes writes them itself, as the hex editor does.
        DocumentFile::Content content;
        content.write = [&before](const QString &name, const QString &backup, QString *error) {
            return writeFileAtomically(name, before + "\x02", error, backup);
        };
        EXPECT_EQ(doc.save(file, DocumentFile::Occasion::Save, content), DocumentFile::Outcome::Saved);
        EXPECT_EQ(readAll(c.backup), before);
    }
}

// What a killed save of this file left beside it goes when the file opens,
// under the document's own backup name.
TEST_F(DocumentFileTest, OpeningRemovesTheFilesAbandonedTemporariesUnderItsBackupName)
{
    const QString file = path("dump.bin");
    ASSERT_TRUE(writeAll(file, "data"));
    const QStringList abandoned = {".dump.bin.3.tmp", "dump.bin.~hx.5.tmp"};
    const QStringList kept = {"dump.bin.bak.5.tmp", "dump.bin.~hx"};
    for (const QString &name : abandoned + kept)
        ASSERT_TRUE(writeAll(path(name), "left behind"));
    DocumentFile doc;
    doc.setBackupExtension(".~hx");
    QByteArray text;
    ASSERT_TRUE(doc.openText(file, text));
    for (const QString &name : abandoned)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}

TEST_F(DocumentFileTest, AFileThatCannotBeReadIsToldAndNeverWatched)
{
    const QString folder = path("a folder.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    DocumentFile doc;
    QByteArray text = "stale";
    EXPECT_FALSE(doc.openText(folder, text));
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().startsWith("Cannot read " + folder + ": "));
    // Not watched: its going is no deletion of the document's file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(doc.deletedOnDisk());

    // A missing file opens empty, as a new one.
    DialogService::clearMessages();
    EXPECT_TRUE(doc.openText(path("new.txt"), text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// Another program's change: a save asks Reload, Overwrite or Cancel; an
// unmodified document is read again instead; activation offers the reload.
TEST_F(DocumentFileTest, AChangeOnDiskIsAskedAboutBeforeItIsWrittenOver)
{
    const struct {
        int answer;
        DocumentFile::Outcome outcome;
    } cases[] = {
        {DiskFileGuard::ReloadAnswer, DocumentFile::Outcome::Reloaded},
        {DiskFileGuard::OverwriteAnswer, DocumentFile::Outcome::Saved},
        {DiskFileGuard::CancelAnswer, DocumentFile::Outcome::Cancelled},
    };
    for (const auto &c : cases) {
        const QString file = path("watched.py");
        ASSERT_TRUE(writeAll(file, "read here\n"));
        DocumentFile doc;
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        documentChangedElsewhere(file, "changed elsewhere\n");
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        EXPECT_EQ(doc.save(file, DocumentFile::Occasion::Save, textContent("written here\n")), c.outcome);
        EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedQuestion(file)});
        EXPECT_EQ(readAll(file), c.outcome == DocumentFile::Outcome::Saved ? "written here\n" : "changed elsewhere\n");
    }

    const QString file = path("watched.py");
    DocumentFile doc;
    QByteArray text;
    ASSERT_TRUE(doc.openText(file, text));
    // Another file is not this document's: nothing to check.
    EXPECT_EQ(doc.save(path("copy.py"), DocumentFile::Occasion::Save, textContent("a copy\n")),
              DocumentFile::Outcome::Saved);
    EXPECT_EQ(readAll(path("copy.py")), "a copy\n");
    documentChangedElsewhere(file, "changed again\n");
    DialogService::clearMessages();
    EXPECT_EQ(doc.save(file, DocumentFile::Occasion::Step, {.modified = false}), DocumentFile::Outcome::Reloaded);
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::reloadedNotice(file)});

    ASSERT_TRUE(doc.openText(file, text));
    documentChangedElsewhere(file, "and again\n");
    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(doc.reloadOnActivation(false));
    EXPECT_FALSE(doc.reloadOnActivation(false)) << "asked once";
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedOnActivationQuestion(file)});
}

// A modified document whose file another program changed: activation does
// not ask (the text would be lost), the first save that would write over
// the change asks, even one the program makes by itself (leaving the
// window), and only once for that change.
TEST_F(DocumentFileTest, AnEditOverAChangedFileIsAskedAboutOnceAtTheFirstSave)
{
    const QString file = path("edited.txt");
    ASSERT_TRUE(writeAll(file, "read here\n"));
    DocumentFile doc;
    QByteArray text;
    ASSERT_TRUE(doc.openText(file, text));
    documentChangedElsewhere(file, "changed elsewhere\n");
    EXPECT_FALSE(doc.reloadOnActivation(true));
    EXPECT_TRUE(DialogService::messages().isEmpty());

    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    EXPECT_EQ(doc.save(file, DocumentFile::Occasion::Timer, textContent("edited\n")), DocumentFile::Outcome::Cancelled);
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedQuestion(file)});
    EXPECT_FALSE(doc.reloadOnActivation(true));
    EXPECT_EQ(doc.save(file, DocumentFile::Occasion::Timer, textContent("edited\n")), DocumentFile::Outcome::Cancelled);
    EXPECT_EQ(DialogService::messages().size(), 1) << "the same change is not asked about again";
    EXPECT_EQ(readAll(file), "changed elsewhere\n");
}

// The close of a modified document: the window's question (Yes saves, No
// closes without a save, Cancel keeps the window) or a save without one;
// whenever the save does not write (it failed, was refused, or a question
// about the file was answered Cancel) the user is asked once, with the
// failure or else that the changes are not saved, whether to close anyway.
TEST_F(DocumentFileTest, TheCloseSavesOrAsksOnceAndASaveThatDoesNotWriteAsksWhetherToLoseTheChanges)
{
    // A file the save may write: its failure is the writer's.
    const QString name = path("x.txt");
    const QString failureText = DocumentFile::saveFailureText(name, "No space left on device");
    const QString closeAnyway = "\rClose it anyway and lose the changes ?";
    const QString notSaved = DocumentFile::notSavedText(name) + closeAnyway;
    enum Told { Given, ThroughTheFile, Nothing };
    const struct {
        const char *name;
        bool modified;
        DocumentFile::CloseQuestion question;
        std::vector<int> answers;
        DocumentFile::Outcome saved; // what the save gives
        Told told;                   // how the save gives its failure
        bool closes;
        int saves;
        QStringList asked;
    } cases[] = {
        {"unmodified", false, {"Save?"}, {}, DocumentFile::Outcome::Saved, Nothing, true, 0, {}},
        {"Yes", true, {"Save?"}, {mrYes}, DocumentFile::Outcome::Saved, Nothing, true, 1, {"Save?"}},
        {"No", true, {"Save?"}, {mrNo}, DocumentFile::Outcome::Saved, Nothing, true, 0, {"Save?"}},
        {"Cancel", true, {"Save?"}, {mrCancel}, DocumentFile::Outcome::Saved, Nothing, false, 0, {"Save?"}},
        {"no Cancel offered", true, {"Save?", false}, {mrNo}, DocumentFile::Outcome::Saved, Nothing, true, 0, {"Save?"}},
        {"saved without asking", true, {}, {}, DocumentFile::Outcome::Saved, Nothing, true, 1, {}},
        {"nothing to write", true, {}, {}, DocumentFile::Outcome::NothingToWrite, Nothing, true, 1, {}},
        {"read again from the disk", true, {}, {}, DocumentFile::Outcome::Reloaded, Nothing, true, 1, {}},
        {"a question about the file cancelled, kept", true, {}, {mrNo}, DocumentFile::Outcome::Cancelled, Nothing,
         false, 1, {notSaved}},
        {"a question about the file cancelled, closed", true, {}, {mrYes}, DocumentFile::Outcome::Cancelled, Nothing,
         true, 1, {notSaved}},
        {"failed with nothing told, kept", true, {}, {mrNo}, DocumentFile::Outcome::Failed, Nothing, false, 1,
         {notSaved}},
        {"failed, kept", true, {}, {mrNo}, DocumentFile::Outcome::Failed, Given, false, 1, {failureText + closeAnyway}},
        {"failed, closed", true, {}, {mrYes}, DocumentFile::Outcome::Failed, Given, true, 1,
         {failureText + closeAnyway}},
        {"failed as told through the file", true, {"Save?"}, {mrYes, mrNo}, DocumentFile::Outcome::Failed,
         ThroughTheFile, false, 1, {"Save?", failureText + closeAnyway}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentFile doc;
        doc.openNothing(name);
        DialogService::clearMessages();
        for (int a : c.answers)
            DialogService::queueAnswer(a);
        int saves = 0;
        const bool closes = doc.mayClose(c.modified, c.question, [&](QString &failure) {
            ++saves;
            if (c.told == ThroughTheFile) {
                DocumentFile::Content content;
                content.write = [](const QString &, const QString &, QString *error) {
                    *error = "No space left on device";
                    return false;
                };
                doc.save(name, DocumentFile::Occasion::Step, content);
            } else if (c.told == Given)
                failure = failureText;
            return c.saved;
        });
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(saves, c.saves);
        QStringList asked;
        for (const ShownDialog &d : DialogService::shown())
            asked << d.text;
        EXPECT_EQ(asked, c.asked);
    }
}

// The check a window posts at its activation runs once the activation is
// over, only the last one asked for, and only while the window is still
// the current one of its area.
TEST_F(DocumentFileTest, TheActivationCheckWaitsForTheSwitchAndIsDroppedWhenTheWindowIsLeft)
{
    struct Case {
        const char *name;
        std::function<void(QMdiArea &area, QMdiSubWindow *other)> meanwhile;
        QStringList ran;
    };
    const Case cases[] = {
        {"nothing meanwhile", nullptr, {"second"}},
        {"the other window activated", [](QMdiArea &area, QMdiSubWindow *other) { area.setActiveSubWindow(other); },
         {}},
        {"the window closed",
         [](QMdiArea &area, QMdiSubWindow *) { area.activeSubWindow()->close(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMdiArea area;
        area.setViewMode(QMdiArea::TabbedView);
        auto *window = new QMdiSubWindow;
        auto *other = new QMdiSubWindow;
        area.addSubWindow(other);
        area.addSubWindow(window);
        area.show();
        area.setActiveSubWindow(window);
        QCoreApplication::processEvents();

        DocumentFile doc(window);
        QStringList ran;
        doc.checkAfterActivation([&] { ran << "first"; });
        doc.checkAfterActivation([&] { ran << "second"; });
        EXPECT_TRUE(ran.isEmpty()) << "not in the middle of the activation";
        if (c.meanwhile)
            c.meanwhile(area, other);
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, c.ran);
    }

    // A document gone before the check comes: nothing runs.
    QStringList ran;
    {
        DocumentFile doc;
        doc.checkAfterActivation([&] { ran << "gone"; });
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
}

// A file marked read-only (by its mode, which holds for every user, root
// too) or one the file system refuses is never written, by any of the
// owner's saves: the user is told the file and the reason once, and an
// unmodified document has nothing to write and tells nothing.
TEST_F(DocumentFileTest, AFileThatMayNotBeWrittenIsRefusedByEverySave)
{
    const QString file = path("locked.txt");
    const QString other = path("other.txt");
    const struct {
        const char *name;
        std::function<void(const QString &)> lock;
        QString reason;
    } locks[] = {
        {"marked read-only", [](const QString &f) { QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup); },
         systemErrorText(EACCES)},
        {"read-only file system", [](const QString &f) { WriteFaults::inject(f, WriteFault::ReadOnlyFileSystem); },
         systemErrorText(EROFS)},
    };
    const struct {
        const char *name;
        std::function<DocumentFile::Outcome(DocumentFile &, const QString &, bool modified)> save;
        bool knowsModified = true;
    } saves[] = {
        {"content as text", [](DocumentFile &doc, const QString &name, bool modified) {
             DocumentFile::Content content;
             content.modified = modified;
             content.text = [] { return QByteArrayView("typed\n"); };
             return doc.save(name, DocumentFile::Occasion::Save, content);
         }},
        {"content the window writes", [](DocumentFile &doc, const QString &name, bool modified) {
             DocumentFile::Content content;
             content.modified = modified;
             content.write = [](const QString &n, const QString &backup, QString *error) {
                 return writeFileAtomically(n, "typed\n", error, backup);
             };
             return doc.save(name, DocumentFile::Occasion::Save, content);
         }},
    };
    for (const auto &lock : locks) {
        for (const auto &save : saves) {
            for (const QString &target : {file, other}) {
                SCOPED_TRACE(std::string(lock.name) + ", " + save.name + (target == file ? ", own file" : ", Save As"));
                for (const QString &f : {file, other}) {
                    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
                    ASSERT_TRUE(writeAll(f, "as it was\n"));
                    QFile::remove(f + ".bak");
                }
                DocumentFile doc;
                QByteArray text;
                ASSERT_TRUE(doc.openText(file, text));
                lock.lock(target);
                DialogService::clearMessages();
                EXPECT_EQ(save.save(doc, target, true), DocumentFile::Outcome::Failed);
                EXPECT_EQ(DialogService::messages(),
                          QStringList{"ERROR: cannot save " + target + "\r" + lock.reason});
                EXPECT_EQ(readAll(target), "as it was\n");
                EXPECT_FALSE(QFile::exists(target + ".bak"));
                if (save.knowsModified) {
                    EXPECT_EQ(save.save(doc, target, false), DocumentFile::Outcome::NothingToWrite);
                    EXPECT_EQ(DialogService::messages().size(), 1) << "nothing to write, nothing to tell";
                }
                WriteFaults::clear();
                QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
                EXPECT_EQ(save.save(doc, target, true), DocumentFile::Outcome::Saved);
                EXPECT_EQ(readAll(target), "typed\n");
                EXPECT_EQ(readAll(target + ".bak"), "as it was\n");
            }
        }
    }
}

// Every save of the owner keeps the previous version under the owner's
// backup name, the one its extension gives.
TEST_F(DocumentFileTest, EverySaveKeepsThePreviousVersionUnderTheOwnersBackupName)
{
    const QString file = path("dump.txt");
    const struct {
        const char *name;
        std::function<DocumentFile::Outcome(DocumentFile &, const QByteArray &)> save;
    } saves[] = {
        {"content as text", [&](DocumentFile &doc, const QByteArray &t) {
             DocumentFile::Content content;
             content.text = [&] { return QByteArrayView(t); };
             return doc.save(file, DocumentFile::Occasion::Save, content);
         }},
        {"content the window writes", [&](DocumentFile &doc, const QByteArray &t) {
             DocumentFile::Content content;
             content.write = [&](const QString &n, const QString &backup, QString *error) {
                 return writeFileAtomically(n, t, error, backup);
             };
             return doc.save(file, DocumentFile::Occasion::Save, content);
         }},
    };
    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        QFile::remove(file + ".bak");
        ASSERT_TRUE(writeAll(file, "before\n"));
        DocumentFile doc;
        doc.setBackupExtension(".~hx");
        QByteArray text;
        ASSERT_TRUE(doc.openText(file, text));
        EXPECT_EQ(save.save(doc, "after\n"), DocumentFile::Outcome::Saved);
        EXPECT_EQ(readAll(file), "after\n");
        EXPECT_EQ(readAll(file + ".~hx"), "before\n");
        EXPECT_FALSE(QFile::exists(file + ".bak"));
    }
}

namespace {

class WindowWithDocument : public ChildWindow
{
public:
    DocumentFile *documentFile() override { return &file; }
    DocumentFile file{this};
    DocumentFile besideIt{this}; // a file that goes with the document
};

} // namespace

// Nothing but the open path and the document's owner sets a window's path.
static_assert(!std::is_assignable_v<decltype((std::declval<ChildWindow &>().fileName)), const QString &>);

// The path of a window's document is held once, by its owner: the window's
// fileName follows it, and Save As moves it, with the window's caption, in
// one call. A file beside the document keeps its own path.
TEST_F(DocumentFileTest, TheDocumentsPathIsTheWindowsAndSaveAsMovesItInOneCall)
{
    const QString file = path("first.txt");
    const QString moved = path("second.jal");
    ASSERT_TRUE(writeAll(file, "text\n"));
    WindowWithDocument window;
    window.ChildWindow::openFile(file);
    QByteArray text;
    ASSERT_TRUE(window.file.openText(file, text));
    window.besideIt.openedAsBytes(path("first_tree.bin"));
    EXPECT_EQ(window.file.path(), file);
    EXPECT_EQ(window.besideIt.path(), path("first_tree.bin"));
    EXPECT_EQ(window.fileName, file);

    window.file.moveTo(moved);
    EXPECT_EQ(window.fileName, moved);
    EXPECT_EQ(window.file.path(), moved);
    EXPECT_EQ(window.fileExt, "jal");
    EXPECT_EQ(window.windowTitle(), "second.jal  (" + moved + ")");
    EXPECT_EQ(window.file.backupPath(), moved + ".bak");
    EXPECT_EQ(window.besideIt.path(), path("first_tree.bin"));
    // The moved document is the one written and watched.
    DocumentFile::Content content;
    content.text = [] { return QByteArrayView("moved\n"); };
    EXPECT_EQ(window.file.save(moved, DocumentFile::Occasion::Save, content), DocumentFile::Outcome::Saved);
    EXPECT_EQ(readAll(file), "text\n");
    DialogService::clearMessages();
    EXPECT_FALSE(window.file.reloadOnActivation(false));
    documentChangedElsewhere(moved, "changed elsewhere\n");
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(window.file.reloadOnActivation(false));
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedOnActivationQuestion(moved)});
}
