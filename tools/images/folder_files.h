#pragma once
// The files of a folder as the image manager and the file browser delete
// them: to the desktop's trash, and whether the folder lies on a removable
// medium (a camera card), where "Del All + Close" is offered.
#include <QString>
#include <QStringList>

// The plain files of `folder` (hidden ones too), never its subfolders.
namespace zorvo {

QStringList filesOfFolder(const QString &folder);

// Whether the block device `deviceName` ("sdb1", "mmcblk0p1") is removable:
// its own "removable" flag under `sysBlock`, else its parent disk's.
bool isRemovableBlockDevice(const QString &deviceName, const QString &sysBlock = QStringLiteral("/sys/class/block"));
// Whether `folder` lies on a removable block device.
bool isOnRemovableDevice(const QString &folder);

struct TrashResult {
    QStringList trashed;
    QStringList notTrashed; // the trash could not take them (none on that medium)
};
TrashResult moveFilesToTrash(const QStringList &files);
// Deletes for good; answers the files that could not be deleted.
QStringList deleteFiles(const QStringList &files);

} // namespace zorvo
