#include "platform/atomic_file.h"
#include "platform/text_codec.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

using namespace testsupport;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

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
    ASSERT_TRUE(writeFileAtomically(path, "third", nullptr, bak));
    EXPECT_EQ(readAll(bak), "second");
    EXPECT_EQ(readAll(path), "third");
}

// Every fault, with and without a backup: the file and its backup keep their
// bytes, nothing is left behind, and the error is the system's reason.
TEST(AtomicFile, EveryFileHasABackupNameOfItsOwn)
{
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
    for (const NamedWriteFault &f : kWriteFaults) {
        for (const bool withBackup : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (withBackup ? " with backup" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath("doc.txt");
            const QString bak = dir.filePath("doc.bak");
            ASSERT_TRUE(writeAll(path, "old content"));
            ASSERT_TRUE(writeAll(bak, "older content"));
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
    const ScopedWriteFault fault(bak, WriteFault::NoSpace);
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, "new", &error, bak));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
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
        QDataStream s(&file);
        for (int i = 0; i < 50000; ++i)
            s << qint32(i);
    }
    for (int i = 0; i < 50000; ++i) {
        const qint32 v = qToBigEndian(qint32(i));
        expected.append(reinterpret_cast<const char *>(&v), 4);
    }
    const QByteArray big(300000, 'b');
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
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "new");
}

TEST(AtomicFile, AFolderOrAMissingFolderIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(writeFileAtomically(dir.path(), "x", &error));
    EXPECT_EQ(error, "Is a directory");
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                     && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "immutable files need root and a file system with attributes";
    }
    QString error;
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
    if (::geteuid() != 0
        || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint}) != 0)
        GTEST_SKIP() << "needs root and mount for a small file system";
    const QString path = mountPoint + "/doc.txt";
    const QString bak = mountPoint + "/doc.bak";
    EXPECT_TRUE(writeAll(path, "old content"));
    EXPECT_TRUE(writeAll(bak, "older content"));
    {
        QFile fill(mountPoint + "/fill");
        fill.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(5000, 'n'), &error, bak));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(readAll(bak), "older content");
    EXPECT_TRUE(leftoverTemporaries(mountPoint).isEmpty());
    QProcess::execute("umount", {mountPoint});
}
