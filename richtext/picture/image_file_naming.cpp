/*
 * Picks a name for a new picture beside a page by probing the page's folder for the first number
 * not in use. Nothing is created or reserved, so a second call before the file exists returns the
 * same name.
 */
#include "richtext/picture/image_file_naming.h"

#include <QDir>
#include <QFileInfo>

namespace zorvo {

namespace {
// A folder holding this many pictures of one page has run out of numbers.
constexpr int MaxImageNumber = 1000000;
} // namespace

QString imageExtensionFor(const QByteArray &format)
{
    const QByteArray f = format.toLower();
    if (f == "gif")
        return QStringLiteral(".gif");
    if (f == "jpeg" || f == "jpg")
        return QStringLiteral(".jpg");
    return QStringLiteral(".png");
}

QString newImageFileName(const QString &pageFile, const QByteArray &format)
{
    const QFileInfo page(pageFile);
    const QDir folder = page.absoluteDir();
    // Drops just the last extension: "a.b.html" gives "a.b_img".
    const QString base = page.completeBaseName() + QStringLiteral("_img");
    const QString extension = imageExtensionFor(format);
    for (int n = 1; n <= MaxImageNumber; ++n) {
        const QString name = base + QString::number(n) + extension;
        if (!QFileInfo::exists(folder.filePath(name)))
            return name;
    }
    return {};
}

} // namespace zorvo
