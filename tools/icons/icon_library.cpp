/*
 * Holds icon libraries in memory and moves them to and from files. A library owns a list of named
 * icons, and each icon owns a bounded list of images kept as directory fields plus raw data.
 * Loading reads into a scratch list and replaces the current icons only once something was read;
 * saving builds the whole file in memory before writing it. Edits to the icon list raise its
 * modified flag, which a finished load or save lowers again.
 */
#include "tools/icons/icon_library.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/atomic_file.h"
#include "tools/icons/icon_library_files.h"

namespace zorvo {

namespace {

// The caller must make sure that four bytes exist from `at` on; nothing is checked here.
quint32 le32(const QByteArray &d, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// PNG stores its numbers high byte first, unlike the rest of the icon format.
quint32 be32(const QByteArray &d, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

void putIconWord16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void putIconWord32(QByteArray &out, quint32 v)
{
    putIconWord16(out, quint16(v & 0xFFFF));
    putIconWord16(out, quint16(v >> 16));
}

// A directory entry has one byte per side, where 0 stands for 256: 48 gives 48, while 256 and 512
// both give 0.
quint8 sizeByte(qint64 pixels)
{
    return pixels >= 256 || pixels <= 0 ? 0 : quint8(pixels);
}

} // namespace

// ---------------------------------------------------------------------------

void IconImage::fixSize()
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    if (data.startsWith(png)) {
        // Width and height sit at 16 and 20 in a PNG, so 24 bytes are needed; shorter data keeps
        // the old size.
        if (data.size() >= 24) {
            width = sizeByte(be32(data, 16));
            height = sizeByte(be32(data, 20));
        }
        return;
    }
    if (data.size() < 12)
        return;
    const qint64 w = qint32(le32(data, 4));
    // A bitmap in an icon states the height of picture and mask together: a 32 x 32 icon says 64,
    // halved to 32 here.
    const qint64 h = qint32(le32(data, 8)) / 2;
    width = height = sizeByte(std::min(w, h));
}

// Gives the 12 bytes that icon files and icon groups have in common; what follows them (offset or
// id) is up to the caller.
QByteArray IconImage::directoryBytes() const
{
    QByteArray out;
    out.append(char(width)).append(char(height)).append(char(colorCount)).append(char(reserved));
    putIconWord16(out, planes);
    putIconWord16(out, bitCount);
    putIconWord32(out, dataSize());
    return out;
}

IconImage IconImage::fromDirectory(const QByteArray &entry, const QByteArray &data)
{
    IconImage image;
    // A short entry leaves the fields at their defaults, but the data is still taken over. The
    // size stored after these 8 bytes is not read.
    if (entry.size() >= 8) {
        const auto *p = reinterpret_cast<const uchar *>(entry.constData());
        image.width = p[0];
        image.height = p[1];
        image.colorCount = p[2];
        image.reserved = p[3];
        image.planes = quint16(p[4] | p[5] << 8);
        image.bitCount = quint16(p[6] | p[7] << 8);
    }
    image.data = data;
    return image;
}

QImage IconImage::toImage() const
{
    // A one-image icon file in memory, for Qt's icon reader.
    QByteArray ico;
    putIconWord16(ico, 0);
    putIconWord16(ico, 1);
    putIconWord16(ico, 1);
    ico += directoryBytes();
    // The data starts right after the header (6 bytes), the entry (12) and this offset itself (4):
    // 22.
    putIconWord32(ico, 22);
    ico += data;
    return QImage::fromData(ico, "ICO");
}

// ---------------------------------------------------------------------------

void IconImageList::setCapacity(int capacity)
{
    // Cannot fall below the images already held, so lowering the capacity drops none.
    m_capacity = std::clamp(capacity, count(), int(MaxCount));
    m_items.reserve(size_t(m_capacity));
}

// Gives the count after the call; a full list ignores the image and gives its unchanged count.
int IconImageList::add(const IconImage &image)
{
    if (count() >= MaxCount)
        return count();
    // The capacity follows the count; the storage itself grows in steps,
    // so that adding image after image stays linear.
    if (count() + 1 > m_capacity)
        m_capacity = count() + 1;
    m_items.push_back(image);
    return count();
}

void IconImageList::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_items.erase(m_items.begin() + index);
}

const IconImage *IconImageList::get(int index) const
{
    return index >= 0 && index < count() ? &m_items[size_t(index)] : nullptr;
}

// Don't keep the pointer across an add or remove, which may move the images.
IconImage *IconImageList::get(int index)
{
    return index >= 0 && index < count() ? &m_items[size_t(index)] : nullptr;
}

void IconImageList::clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_capacity = 0;
}

// ---------------------------------------------------------------------------

void AdvancedIcon::assign(const AdvancedIcon &source)
{
    // Without this, clearing the images below would empty the source too.
    if (&source == this)
        return;
    // Only the images are copied; the name is left to the caller, as in loadFromFile.
    images.clear();
    images.setCapacity(source.images.count());
    for (int i = 0; i < source.images.count(); ++i)
        images.add(*source.images.get(i));
}

bool AdvancedIcon::readGroupHeader(const QByteArray &data, qsizetype offset, int &count)
{
    if (offset < 0 || offset + 6 > data.size())
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + offset);
    const int reservedWord = p[0] | p[1] << 8;
    const int type = p[2] | p[3] << 8;
    if (reservedWord != 0 || type != 1)
        return false;
    // The count as the file claims it, up to 65535; the capacity is clamped, `count` is not. Bytes
    // 0 0 1 0 3 0 give 3.
    count = p[4] | p[5] << 8;
    images.setCapacity(count);
    return true;
}

// ---------------------------------------------------------------------------

void IconList::addIcon(const QString &name, std::unique_ptr<AdvancedIcon> icon)
{
    insertIcon(count(), name, std::move(icon));
}

void IconList::insertIcon(int index, const QString &name, std::unique_ptr<AdvancedIcon> icon)
{
    if (!icon)
        return;
    index = std::clamp(index, 0, count());
    // The number comes from the list's length, not from `index`: an unnamed icon put at the front
    // of four becomes "Icon 5".
    const QString shown = name.isEmpty() ? QStringLiteral("Icon ") + QString::number(count() + 1) : name;
    m_items.insert(m_items.begin() + index, Item{shown, std::move(icon)});
    modified = true;
}

void IconList::deleteIcon(int index)
{
    if (index < 0 || index >= count())
        return;
    m_items.erase(m_items.begin() + index);
    modified = true;
}

void IconList::moveIcon(int from, int to)
{
    if (from < 0 || from >= count() || from == to)
        return;
    Item item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // `to` is the place in the list without the moved icon, hence the clamp after the erase.
    // Moving 0 to 2 in A B C D gives B C A D.
    to = std::clamp(to, 0, count());
    m_items.insert(m_items.begin() + to, std::move(item));
    modified = true;
}

void IconList::clear()
{
    // Leaves `modified` as it is, unlike deleteIcon.
    m_items.clear();
}

int IconList::imageCount() const
{
    int n = 0;
    for (const Item &i : m_items)
        n += i.icon->images.count();
    return n;
}

// ---------------------------------------------------------------------------

bool IconLibrary::loadFromFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxIconFileBytes)
        return false;
    const QByteArray data = f.read(MaxIconFileBytes);
    bool is32 = false;
    if (!isIconResourceData(data, &is32))
        return false;
    IconList read;
    const bool ok = is32 ? readPeIcons(data, read) : readNeIcons(data, QFileInfo(file).completeBaseName(), read);
    // Nothing read: the library stays as it was, under its old name, so
    // that a later save cannot write the old icons over this file.
    if (!ok || read.count() == 0)
        return false;
    icons.clear();
    for (int i = 0; i < read.count(); ++i) {
        auto icon = std::make_unique<AdvancedIcon>();
        icon->assign(read.icon(i));
        icon->name = read.icon(i).name;
        icons.addIcon(read.name(i), std::move(icon));
    }
    // Must follow the loop, since addIcon sets the flag for each icon.
    icons.modified = false;
    fileName = file;
    // An index into the former icons means nothing for the new ones.
    selectedIndex = -1;
    return is32;
}

bool IconLibrary::saveToFile(const QString &file, QString *error)
{
    QByteArray bytes;
    QString why;
    // If building fails, the write is skipped and the file on disk stays untouched.
    if (!buildIclFile(icons, bytes, &why) || !writeFileAtomically(file, bytes, &why)) {
        if (error)
            *error = file + QStringLiteral(": ") + why;
        return false;
    }
    // Reached on success only, so after a failed save the library keeps its old name and still
    // counts as modified.
    fileName = file;
    icons.modified = false;
    return true;
}

} // namespace zorvo
