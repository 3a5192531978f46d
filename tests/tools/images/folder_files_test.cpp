// Where the folder windows delete: the files of a folder (never its
// subfolders), the removable flag of a block device or of its disk, and
// files moved to the desktop's trash.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/images/folder_files.h"

using namespace zorvo;

TEST(FolderFiles, FilesWithoutSubfolders)
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("a.jpg"), "a");
    testsupport::writeAll(dir.filePath(".hidden"), "h");
    QDir(dir.path()).mkdir("sub");
    testsupport::writeAll(dir.filePath("sub/b.jpg"), "b");
    const QStringList files = filesOfFolder(dir.path());
    EXPECT_EQ(files, QStringList({dir.filePath(".hidden"), dir.filePath("a.jpg")}));
}

TEST(FolderFiles, RemovableFlagOfDeviceOrDisk)
{
    // A stand-in for /sys/class/block: sdb is removable with partition
    // sdb1 (a link into the disk's folder), sda is not.
    QTemporaryDir sys;
    QDir root(sys.path());
    root.mkpath("devices/sdb/sdb1");
    root.mkpath("devices/sda/sda1");
    root.mkpath("class");
    testsupport::writeAll(sys.filePath("devices/sdb/removable"), "1\n");
    testsupport::writeAll(sys.filePath("devices/sda/removable"), "0\n");
    testsupport::writeAll(sys.filePath("devices/mmcblk0/removable"), "1\n");
    QFile::link(sys.filePath("devices/sdb"), sys.filePath("class/sdb"));
    QFile::link(sys.filePath("devices/sdb/sdb1"), sys.filePath("class/sdb1"));
    QFile::link(sys.filePath("devices/sda/sda1"), sys.filePath("class/sda1"));
    const QString block = sys.filePath("class");
    EXPECT_TRUE(isRemovableBlockDevice("sdb", block));
    EXPECT_TRUE(isRemovableBlockDevice("sdb1", block));
    EXPECT_FALSE(isRemovableBlockDevice("sda1", block));
    EXPECT_FALSE(isRemovableBlockDevice("nvme9n1", block));
    EXPECT_FALSE(isRemovableBlockDevice("../devices/mmcblk0", block));
    EXPECT_FALSE(isRemovableBlockDevice("", block));
}

TEST(FolderFiles, MovedToTheTrash)
{
    QTemporaryDir dir;
    QTemporaryDir data(QDir::tempPath() + "/trash-home-XXXXXX");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString file = dir.filePath("IMG 1.jpg");
    testsupport::writeAll(file, "picture");
    const TrashResult result = moveFilesToTrash({file});
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    ASSERT_EQ(result.trashed, QStringList({file}));
    EXPECT_TRUE(result.notTrashed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(data.filePath("Trash/files/IMG 1.jpg")));
}
