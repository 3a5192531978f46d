/*
 * Checks that a save either replaces a file whole or leaves it and its backup as they were, with
 * the system's reason as the error. The first tests cover modes, backup names, links and write
 * order. Failures are then produced by injected faults, an immutable file and a full file system.
 * The last group is about temporaries left by a save that was cut short: which names count as
 * such, when opening or saving removes them, and that those of a running save stay. Most tests
 * list the folder afterwards, since a stray file there is a failure too.
 */
#include "platform/atomic_file.h"
#include "platform/text_codec.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

using namespace testsupport;

namespace {

// The mask keeps the permission bits and drops the file type. A file that cannot be examined gives
// 0, because the struct starts zeroed, and so fails any comparison with a real mode.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The umask belongs to the whole process, so it is put back at the end of the block, also when an
// ASSERT leaves the test early.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

TEST(AtomicFile, NewFilesHonourTheUmaskAndReplacedFilesKeepTheirMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.txt");
    {
        const ScopedUmask mask(022);
        ASSERT_TRUE(writeFileAtomically(path, "one"));
        // A new file gets 0666 without the umask's bits: 0666 & ~022 is 0644, and with 002 below
        // it is 0664.
        EXPECT_EQ(modeOf(path), mode_t(0644));
    }
    {
        const ScopedUmask mask(002);
        const QString other = dir.filePath("group.txt");
        ASSERT_TRUE(writeFileAtomically(other, "one"));
        EXPECT_EQ(modeOf(other), mode_t(0664));
    }
    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(readAll(path), "two");
    // The save writes a new file and puts it in place of the old one, so the mode has to be
    // carried over. 0640 is neither of the modes the umasks above would give.
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
}

TEST(AtomicFile, BackupGetsThePreviousContentOnlyWhenTheNewOneIsSafe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.jal");
    const QString bak = dir.filePath("doc.bak");
    ASSERT_TRUE(writeFileAtomically(path, "first", nullptr, bak));
    EXPECT_FALSE(QFile::exists(bak)) << "nothing to keep for a new file";
    ASSERT_TRUE(writeFileAtomically(path, "second", nullptr, bak));
    EXPECT_EQ(readAll(bak), "first");
    EXPECT_EQ(readAll(path), "second");
    // Only one generation is kept: "first" is gone once "second" becomes the backup.
    ASSERT_TRUE(writeFileAtomically(path, "third", nullptr, bak));
    EXPECT_EQ(readAll(bak), "second");
    EXPECT_EQ(readAll(path), "third");
}

// Every fault, with and without a backup: the file and its backup keep their
// bytes, nothing is left behind, and the error is the system's reason.
TEST(AtomicFile, EveryFileHasABackupNameOfItsOwn)
{
    // The extension is added to the whole name and does not replace the old one, so led.c and
    // led.h never share a backup. An extension gets its missing dot and loses spaces around it; an
    // empty one, or one with a path in it, falls back to .bak.
    const struct
    {
        const char *path;
        const char *extension;
        const char *backup;
    } cases[] = {
        {"/p/led.c", ".bak", "/p/led.c.bak"},
        {"/p/led.h", ".bak", "/p/led.h.bak"},
        {"/p/led.jal", ".bak", "/p/led.jal.bak"},
        {"/p/a.b.py", ".bak", "/p/a.b.py.bak"},
        {"/p.d/Makefile", ".bak", "/p.d/Makefile.bak"},
        {"/p/.profile", ".bak", "/p/.profile.bak"},
        {"/p/old.bak", ".bak", "/p/old.bak.bak"},
        {"/p/dump.bin", ".old", "/p/dump.bin.old"},
        {"/p/dump.bin", "old", "/p/dump.bin.old"},
        {"/p/dump.bin", " .sav ", "/p/dump.bin.sav"},
        {"/p/dump.bin", "", "/p/dump.bin.bak"},
        {"/p/dump.bin", "/../../etc/x", "/p/dump.bin.bak"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with \"" + c.extension + "\"");
        EXPECT_EQ(backupPathFor(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)), QString::fromUtf8(c.backup));
    }
    EXPECT_EQ(backupPathFor(QStringLiteral("/p/led.c")), QStringLiteral("/p/led.c.bak"));
}

TEST(AtomicFile, FailedWritesLeaveFileAndBackupAsTheyWere)
{
    // Each fault runs with and without a backup. The backup file exists in both cases, so a save
    // that was given no backup name must leave it alone as well.
    for (const NamedWriteFault &f : kWriteFaults) {
        for (const bool withBackup : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (withBackup ? " with backup" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath("doc.txt");
            const QString bak = dir.filePath("doc.bak");
            ASSERT_TRUE(writeAll(path, "old content"));
            ASSERT_TRUE(writeAll(bak, "older content"));
            // Set only after both files are written, and in force until the end of the loop body.
            const ScopedWriteFault fault(path, f.fault);
            QString error;
            // Big enough to pass the buffer, so both the buffered and the
            // direct path are tried.
            const QByteArray content = QByteArray(200000, 'x');
            EXPECT_FALSE(writeFileAtomically(path, content, &error, withBackup ? bak : QString()));
            EXPECT_EQ(error, QString::fromLatin1(f.reason));
            EXPECT_EQ(bytesOrMissing(path), "old content");
            EXPECT_EQ(bytesOrMissing(bak), "older content");
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty()) << leftoverTemporaries(dir.path()).join(',').toStdString();
        }
    }
}

TEST(AtomicFile, SmallWritesThatFailAreReportedAtCommitAndLaterWritesRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.txt");
    ASSERT_TRUE(writeAll(path, "keep"));
    const ScopedWriteFault fault(path, WriteFault::NoSpace);
    AtomicFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Buffered: the failure shows when the buffer is written out.
    EXPECT_EQ(file.write("abc"), 3);
    // write() accepted the three bytes into the buffer, so its result says nothing about the disk.
    // Only commit() tells whether the save worked, and callers have to check it.
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorString(), "No space left on device");
    EXPECT_EQ(readAll(path), "keep");
}

TEST(AtomicFile, AFailedBackupReplacesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.txt");
    const QString bak = dir.filePath("doc.bak");
    ASSERT_TRUE(writeAll(path, "old"));
    ASSERT_TRUE(writeAll(bak, "older"));
    // Here the fault sits on the backup and not on the file itself. The file must not be replaced
    // when its old content could not be kept.
    const ScopedWriteFault fault(bak, WriteFault::NoSpace);
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, "new", &error, bak));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    // The message names the backup, as the reason alone would seem to be about the file being
    // saved.
    EXPECT_TRUE(error.contains(bak)) << error.toStdString();
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(readAll(bak), "older");
    EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
}

TEST(AtomicFile, ManySmallWritesAndBigOnesKeepTheirOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stream.bin");
    AtomicFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray expected;
    {
        // QDataStream writes big endian by default, 4 bytes for each qint32, which is why the
        // expected bytes are built with qToBigEndian. That makes 50000 small writes, 200000 bytes
        // in all.
        QDataStream s(&file);
        for (int i = 0; i < 50000; ++i)
            s << qint32(i);
    }
    for (int i = 0; i < 50000; ++i) {
        const qint32 v = qToBigEndian(qint32(i));
        expected.append(reinterpret_cast<const char *>(&v), 4);
    }
    const QByteArray big(300000, 'b');
    // A write this large must not overtake small ones still in the buffer, or the bytes would end
    // up in the wrong order.
    EXPECT_EQ(file.write(big), big.size());
    expected += big;
    ASSERT_TRUE(file.commit()) << file.errorString().toStdString();
    EXPECT_EQ(readAll(path), expected);
}

TEST(AtomicFile, ALinkIsWrittenThroughAndStaysALink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(writeAll(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    // Renaming the new file over the link would have replaced the link by a plain file and left
    // the target with its old content.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "new");
}

TEST(AtomicFile, AFolderOrAMissingFolderIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(writeFileAtomically(dir.path(), "x", &error));
    EXPECT_EQ(error, "Is a directory");
    // Missing folders are not created; the save fails with the system's reason.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("no/such/file"), "x", &error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(AtomicFile, WriteBytesToFileReportsTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.txt");
    ASSERT_TRUE(writeAll(path, "old"));
    const ScopedWriteFault fault(path, WriteFault::ReadOnlyFileSystem);
    QString error;
    EXPECT_FALSE(writeTextFile(path, "new", TextEncoding::Utf8, &error));
    EXPECT_EQ(error, "Read-only file system");
    EXPECT_EQ(readAll(path), "old");
}

// The real thing where the machine allows it: an immutable file (root on a
// file system with attributes) and a small file system filled to its last
// block (root, with mount).
TEST(AtomicFile, AnImmutableFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.txt");
    ASSERT_TRUE(writeAll(path, "locked"));
    // Opened before the flag is set; the same descriptor serves to clear it again later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The flags are read first so that setting the immutable bit keeps the others. The && stops
    // the second call when the file system has no such attributes.
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                     && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "immutable files need root and a file system with attributes";
    }
    QString error;
    // The result is only stored here and checked after the flag is cleared: a file still immutable
    // could not be deleted with the temporary folder.
    const bool written = writeFileAtomically(path, "changed", &error);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Operation not permitted");
    EXPECT_EQ(readAll(path), "locked");
}

TEST(AtomicFile, AFullFileSystemLeavesFileAndBackupWhole)
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("small");
    QDir().mkpath(mountPoint);
    // The user is checked first, so mount is not even tried without root.
    if (::geteuid() != 0
        || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint}) != 0)
        GTEST_SKIP() << "needs root and mount for a small file system";
    const QString path = mountPoint + "/doc.txt";
    const QString bak = mountPoint + "/doc.bak";
    // EXPECT and not ASSERT from here on: leaving the test early would skip the umount at its end.
    EXPECT_TRUE(writeAll(path, "old content"));
    EXPECT_TRUE(writeAll(bak, "older content"));
    {
        QFile fill(mountPoint + "/fill");
        fill.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        // flush is part of the condition because QFile buffers: without it a write could count as
        // done before the file system has refused it. The fill file is left in place, so the space
        // stays taken during the save.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    QString error;
    // 5000 bytes are more than one of the 4096-byte blocks used for filling.
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(5000, 'n'), &error, bak));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(readAll(bak), "older content");
    EXPECT_TRUE(leftoverTemporaries(mountPoint).isEmpty());
    // Unmounted before the temporary folder is removed, since a mount point cannot be deleted.
    QProcess::execute("umount", {mountPoint});
}

namespace {

// Hidden is needed because many of the temporaries start with a dot. Sorting makes two listings
// comparable.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList without(QStringList names, const QStringList &gone)
{
    for (const QString &g : gone)
        names.removeAll(g);
    return names;
}

} // namespace

TEST(AbandonedTemporaries, OnlyThisFilesOwnNamesGoWhenItIsOpened)
{
    // What counts as abandoned is a strict pattern: a dot, the file's name, one digit and .tmp, or
    // the backup's name with a digit and .tmp, with or without the dot in front. Near misses such
    // as 00, -1, an empty number, another file's name or a further extension have to stay.
    const struct {
        const char *target;
        QStringList removed;
        QStringList kept;
    } cases[] = {
        {"big.c",
         {".big.c.0.tmp", ".big.c.7.tmp", "big.c.bak.3.tmp", ".big.c.bak.5.tmp"},
         {".big.c.tmp", ".big.cc.0.tmp", ".big.c.0.tmp.old", "big.c.0.tmp", ".big.c.00.tmp", ".big.c.-1.tmp",
          ".big.c..tmp", "big.c.bak.tmp", "big.c.bak2.1.tmp", ".big.c.bak", "other.txt",
          // a random part: only a save that found every small number taken
          // gives one, and no look finds it
          ".big.c.k3x9.tmp", "big.c.bak.zz12ab.tmp"}},
        // Characters that mean something in a pattern match only themselves.
        {"a+b (1).c",
         {".a+b (1).c.1.tmp", "a+b (1).c.bak.2.tmp"},
         {".aab (1).c.1.tmp", ".a+b (1)xc.1.tmp", ".a+b 1.c.1.tmp", "a+b (1)xc.bak.2.tmp"}},
        {"x[1]*?.c", {".x[1]*?.c.1.tmp"}, {".x1ab.c.1.tmp", ".x[1]ab.c.1.tmp"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        QTemporaryDir dir;
        const QString target = dir.filePath(QString::fromUtf8(c.target));
        ASSERT_TRUE(writeAll(target, "old"));
        for (const QString &name : c.removed + c.kept)
            ASSERT_TRUE(writeAll(dir.filePath(name), "left behind"));
        // A folder and a link of our names are no files of ours, and the file
        // the link leads to stays.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("outside.txt");
        ASSERT_TRUE(writeAll(outside, "not ours"));
        // The folder and the links below get names that fit the pattern exactly, so only their
        // kind can save them from removal.
        const QString dataPrefix = QStringLiteral(".") + QString::fromUtf8(c.target) + u'.';
        ASSERT_TRUE(QDir(dir.path()).mkdir(dataPrefix + QStringLiteral("4.tmp")));
        ASSERT_TRUE(QFile::link(outside, dir.filePath(dataPrefix + QStringLiteral("6.tmp"))));
        ASSERT_TRUE(QFile::link(outside, dir.filePath(QString::fromUtf8(c.target) + QStringLiteral(".bak.6.tmp"))));
        // Listed after everything has been created, so the folder and the links are part of the
        // comparison.
        const QStringList before = entriesOf(dir.path());

        removeAbandonedTemporaries(target, backupPathFor(target));

        // Compares the whole folder: the listed names are gone and nothing else was removed or
        // added.
        EXPECT_EQ(entriesOf(dir.path()), without(before, c.removed));
        EXPECT_EQ(readAll(target), QByteArray("old"));
        EXPECT_EQ(readAll(outside), QByteArray("not ours"));
        for (const QString &name : c.kept)
            if (QFileInfo(dir.filePath(name)).isFile())
                EXPECT_EQ(readAll(dir.filePath(name)), QByteArray("left behind")) << name.toStdString();
    }
}

TEST(AbandonedTemporaries, ASaveLeavesThemForTheNextOpenAndStillSaves)
{
    // Found when the file is opened, not by every save: a save in a folder of
    // many files does not read the folder. Names taken by leftovers are
    // passed over; with every name taken, the leftovers go.
    const struct {
        // Eight leftovers use up the numbers 0 to 7, for the temporary and for the second backup
        // name alike. With one or five there is still a free number, so the save has no need to
        // clear anything.
        const char *name;
        int leftovers; // ".led.c.0.tmp" and on, each with its second backup name
        bool kept;
    } cases[] = {{"one leftover", 1, true}, {"some leftovers", 5, true}, {"every name taken", 8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("led.c");
        const QString backup = backupPathFor(target);
        ASSERT_TRUE(writeAll(target, "old"));
        ASSERT_TRUE(writeAll(backup, "older"));
        QStringList leftovers;
        for (int i = 0; i < c.leftovers; ++i)
            leftovers << QStringLiteral(".led.c.%1.tmp").arg(i) << QStringLiteral("led.c.bak.%1.tmp").arg(i);
        for (const QString &name : leftovers)
            ASSERT_TRUE(writeAll(dir.filePath(name), "left behind"));

        QString error;
        ASSERT_TRUE(writeFileAtomically(target, "new", &error, backup)) << error.toStdString();
        EXPECT_EQ(readAll(target), QByteArray("new"));
        EXPECT_EQ(readAll(backup), QByteArray("old"));
        // A successful save leaves the leftovers alone unless no number was free, in which case it
        // removes them all.
        for (const QString &name : leftovers)
            EXPECT_EQ(QFileInfo(dir.filePath(name)).isFile(), c.kept) << name.toStdString();

        removeAbandonedTemporaries(target, backup);
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty()) << leftoverTemporaries(dir.path()).join(',').toStdString();
        // After the next open only the file and its backup remain, whichever way the save went.
        EXPECT_EQ(entriesOf(dir.path()), QStringList({"led.c", "led.c.bak"}));
    }
}

TEST(AbandonedTemporaries, AFailedSaveRemovesThemAndKeepsFileAndBackup)
{
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("led.c");
        const QString backup = backupPathFor(target);
        ASSERT_TRUE(writeAll(target, "old"));
        ASSERT_TRUE(writeAll(backup, "older"));
        for (const char *name : {".led.c.0.tmp", "led.c.bak.0.tmp", ".led.c.3.tmp", ".led.c.bak.1.tmp"})
            ASSERT_TRUE(writeAll(dir.filePath(name), QByteArray(100000, 'x')));
        // Comes after the leftovers are written, so that the fault meets only the save.
        const ScopedWriteFault fault(target, f.fault);

        QString error;
        EXPECT_FALSE(writeFileAtomically(target, QByteArray(200000, 'n'), &error, backup));
        EXPECT_EQ(error, QString::fromLatin1(f.reason));
        EXPECT_EQ(bytesOrMissing(target), "old");
        EXPECT_EQ(bytesOrMissing(backup), "older");
        // A failed save clears the leftovers too, unlike a successful one that found a free name.
        // The listing shows that its own temporary is gone as well.
        EXPECT_EQ(entriesOf(dir.path()), QStringList({"led.c", "led.c.bak"}));
    }
}

TEST(AbandonedTemporaries, ASaveThatRunsKeepsItsTemporaryAndItsBackupName)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("led.c");
    const QString backup = backupPathFor(target);
    ASSERT_TRUE(writeAll(target, "old"));
    const QStringList before = entriesOf(dir.path());

    AtomicFile running(target);
    // The backup name is set before open, and the save is then held half done so that its names
    // can be looked at from outside.
    running.setBackupFileName(backup);
    ASSERT_TRUE(running.open(QIODevice::WriteOnly));
    ASSERT_EQ(running.write("being written"), 13);
    // What is in the folder now and was not before is the running save's temporary.
    const QStringList temporaries = without(entriesOf(dir.path()), before);
    ASSERT_EQ(temporaries.size(), 1);
    // Takes the part before the last dot: for ".led.c.0.tmp" that is "0".
    const QString token = temporaries.first().section(u'.', -2, -2);
    // The second name the running save gives the file before it becomes the
    // backup carries the same random part.
    const QString backupName = QStringLiteral("led.c.bak.") + token + QStringLiteral(".tmp");
    ASSERT_TRUE(writeAll(dir.filePath(backupName), "old"));

    // Nothing is removed: the temporary is in use, and the second name is protected because it
    // carries the same part as a temporary in use.
    EXPECT_EQ(removeAbandonedTemporaries(target, backup), 0);
    QString error;
    // Another save of the same file has to find a different name, finish, and touch neither of the
    // running save's two names.
    ASSERT_TRUE(writeFileAtomically(target, "other save", &error, backup)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(temporaries.first())));
    EXPECT_TRUE(QFile::exists(dir.filePath(backupName)));

    running.cancelWriting();
    // Cancelling removed the temporary itself, so the one file counted here is the second name.
    EXPECT_EQ(removeAbandonedTemporaries(target, backup), 1); // the second name, now nobody's
    EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty()) << leftoverTemporaries(dir.path()).join(',').toStdString();
}

TEST(AbandonedTemporaries, AKilledSaveLeavesATemporaryThatTheNextOpenRemoves)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("big.c");
    const QByteArray old(200 * 1024, 'o');
    ASSERT_TRUE(writeAll(target, old));

    // ready carries the child's report to the parent. Nothing is ever written to proceed: the
    // child only waits on it, so it is surely still in the middle of its save when it is killed.
    int ready[2];
    int proceed[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A second copy of the program in the middle of a save: the data is
        // half written and the save waits until it is killed.
        ::close(ready[0]);
        ::close(proceed[1]);
        // Never committed. The child ends by a kill or by _exit, neither of which runs
        // destructors, so nothing tidies up after it as a cancelled save would.
        AtomicFile saving(target);
        char result = 'n';
        if (saving.open(QIODevice::WriteOnly) && saving.write(QByteArray(300 * 1024, 'n')) == 300 * 1024)
            result = 'y';
        (void)!::write(ready[1], &result, 1);
        // Blocks as long as the parent holds the other end open. Should the parent end early, the
        // read returns and the child exits instead of staying behind.
        char c;
        (void)!::read(proceed[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(proceed[0]);
    char result = 0;
    // The parent has closed its own copy of the writing end, so a child that dies early gives 0
    // here rather than a wait without end.
    ASSERT_EQ(::read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'y');
    ASSERT_EQ(leftoverTemporaries(dir.path()).size(), 1);

    // While that copy runs, its temporary is left alone.
    EXPECT_EQ(removeAbandonedTemporaries(target, backupPathFor(target)), 0);
    EXPECT_EQ(leftoverTemporaries(dir.path()).size(), 1);

    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone; before that its temporary could still count as in use.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(proceed[1]);
    // The child had written 300 KiB, but only to its temporary: the file keeps its old 200 KiB.
    EXPECT_EQ(readAll(target), old);
    ASSERT_EQ(leftoverTemporaries(dir.path()).size(), 1);

    // The same call that returned 0 while the child was running now removes the one file, because
    // nobody holds it any more.
    EXPECT_EQ(removeAbandonedTemporaries(target, backupPathFor(target)), 1);
    EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    EXPECT_EQ(readAll(target), old);
}
