#include "tools/images/folder_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace zorvo {

QStringList filesOfFolder(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        files << info.absoluteFilePath(); // a link goes itself, never its target
    return files;
}

namespace {

bool flagSet(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16).trimmed() == "1";
}

} // namespace

bool isRemovableBlockDevice(const QString &deviceName, const QString &sysBlock)
{
    if (deviceName.isEmpty() || deviceName.contains(QLatin1Char('/')) || deviceName.startsWith(QLatin1Char('.')))
        return false;
    const QString entry = sysBlock + QLatin1Char('/') + deviceName;
    if (QFileInfo::exists(entry + QStringLiteral("/removable")))
        return flagSet(entry + QStringLiteral("/removable"));
    // A partition has no flag of its own: its disk is the folder above it.
    const QString real = QFileInfo(entry).canonicalFilePath();
    if (real.isEmpty())
        return false;
    return flagSet(QFileInfo(real).absolutePath() + QStringLiteral("/removable"));
}

bool isOnRemovableDevice(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return false;
    const QString device = QString::fromLocal8Bit(storage.device());
    if (!device.startsWith(QStringLiteral("/dev/")))
        return false;
    // "/dev/disk/by-..." names and mapper links lead to the kernel's name.
    const QString real = QFileInfo(device).canonicalFilePath();
    return isRemovableBlockDevice(QFileInfo(real.isEmpty() ? device : real).fileName());
}

TrashResult moveFilesToTrash(const QStringList &files)
{
    TrashResult result;
    // Without the data folder the trash cannot be made there, and the
    // files would land in a "files" folder under the current one.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) {
        result.notTrashed = files;
        return result;
    }
    for (const QString &file : files) {
        QString inTrash;
        if (QFile::moveToTrash(file, &inTrash))
            result.trashed << file;
        else if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            result.notTrashed << file;
    }
    return result;
}

QStringList deleteFiles(const QStringList &files)
{
    QStringList failed;
    for (const QString &file : files)
        if (!QFile::remove(file))
            failed << file;
    return failed;
}

} // namespace zorvo
