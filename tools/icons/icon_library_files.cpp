/*
 * Turns icon lists into 16-bit NE icon libraries and back, reads the icons of 32-bit PE files, and
 * tells the two formats apart. Both readers go through the bounds-checked Reader, collect the icon
 * groups and the numbered images, then join them through the image number that ends each group
 * entry. An ImageBudget limits what one file can make them copy. The writer lays out the tables
 * first with empty entries, then appends groups and images and fills in where each landed,
 * starting again with a coarser alignment if a position does not fit in 16 bits.
 */
#include "tools/icons/icon_library_files.h"

#include <QFile>
#include <map>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

// Bounds-checked little-endian reads: every read says whether it fitted.
class Reader
{
public:
    // Only a reference is kept, so the byte array must outlive the Reader; binding it to a
    // temporary would leave it dangling.
    explicit Reader(const QByteArray &data) : m_data(data) {}
    qsizetype size() const { return m_data.size(); }
    // Positions are 64-bit so that sums of 32-bit fields taken from a file cannot wrap around and
    // pass the test. Exactly reaching the end is allowed: 4 bytes at 60 fit in a 64-byte array, at
    // 61 they do not.
    bool has(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= m_data.size(); }
    bool u8(qint64 at, quint32 &v) const
    {
        if (!has(at, 1))
            return false;
        v = uchar(m_data[at]);
        return true;
    }
    bool u16(qint64 at, quint32 &v) const
    {
        // A failed read leaves `v` as it was, so callers that ignore the answer keep the value
        // they initialised it with.
        if (!has(at, 2))
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + at);
        v = quint32(p[0]) | quint32(p[1]) << 8;
        return true;
    }
    bool u32(qint64 at, quint32 &v) const
    {
        if (!has(at, 4))
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + at);
        v = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        return true;
    }
    // Gives an empty array when the range does not fit, never a shortened one; callers can detect
    // failure by comparing sizes.
    QByteArray bytes(qint64 at, qint64 length) const { return has(at, length) ? m_data.mid(at, length) : QByteArray(); }

private:
    const QByteArray &m_data;
};

// Its answer is always false, so a caller can store the reason and leave in one return statement.
// `error` may be nullptr.
bool failIconLibrary(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

void putLibraryWord16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

// Overwrites two bytes that must already be in `out`; used for fields whose value is known only
// after later parts are laid out. Bits above the low 16 are dropped, so the caller checks the
// range.
void set16(QByteArray &out, qsizetype at, quint32 v)
{
    out[at] = char(v & 0xFF);
    out[at + 1] = char((v >> 8) & 0xFF);
}

void putLibraryWord32(QByteArray &out, quint32 v)
{
    putLibraryWord16(out, v & 0xFFFF);
    putLibraryWord16(out, v >> 16);
}

// What one file may make: groups can point at the same data again and
// again, so the images and their bytes are counted against the file's size.
class ImageBudget
{
public:
    // Four times the file's size plus 1 MiB: a file of 100,000 bytes may yield 400,000 + 1,048,576
    // = 1,448,576 bytes. The fixed part lets small files share data between icons freely.
    explicit ImageBudget(qint64 fileSize) : m_bytesLeft(fileSize * 4 + (qint64(1) << 20)) {}
    bool take(qint64 bytes)
    {
        // The image is counted even when it is refused, which does no harm because both readers
        // give up at the first refusal. The 65,536th image is refused whatever its size.
        if (++m_images > 0xFFFF || bytes > m_bytesLeft)
            return false;
        m_bytesLeft -= bytes;
        return true;
    }
    // For group data, which uses up bytes but does not count as an image.
    bool takeBytes(qint64 bytes)
    {
        if (bytes > m_bytesLeft)
            return false;
        m_bytesLeft -= bytes;
        return true;
    }

private:
    qint64 m_images = 0;
    qint64 m_bytesLeft;
};

// One entry of a 16-bit resource table.
struct NeEntry {
    quint32 offset = 0;
    quint32 length = 0;
    quint32 id = 0;
};

} // namespace

// `is32` is written only once a signature could be read; on an earlier false it keeps the caller's
// value. With any other signature it is set to false and the answer is false too.
bool isIconResourceData(const QByteArray &data, bool *is32)
{
    const Reader r(data);
    quint32 offset = 0;
    if (!data.startsWith("MZ") || !r.u16(60, offset) || !r.has(offset, 2))
        return false;
    const QByteArray sig = data.mid(offset, 2);
    if (is32)
        *is32 = sig == "PE";
    return sig == "PE" || sig == "NE";
}

// The same test as isIconResourceData without loading the whole file: 64 bytes for the header
// offset, then two bytes at that offset. 62 bytes are enough because the offset's two bytes are at
// 60 and 61.
bool isIconResourceFile(const QString &file, bool *is32)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64);
    if (head.size() < 62 || !head.startsWith("MZ"))
        return false;
    const quint32 offset = quint32(uchar(head[60])) | quint32(uchar(head[61])) << 8;
    if (!f.seek(offset))
        return false;
    const QByteArray sig = f.read(2);
    if (is32)
        *is32 = sig == "PE";
    return sig == "PE" || sig == "NE";
}

// ---------------------------------------------------------------------------
// 16-bit files

bool readNeIcons(const QByteArray &data, const QString &baseName, IconList &icons, QString *error)
{
    // Everything is collected in a local list and copied to `icons` only at the end, so a failure
    // at any point leaves the caller's list unchanged. The steps depend on `pos`: walking the type
    // table to its end is what finds the names.
    const Reader r(data);
    if (!data.startsWith("MZ"))
        return failIconLibrary(error, QStringLiteral("Not a valid ICL File"));
    quint32 ne = 0;
    if (!r.u16(60, ne) || ne < 60)
        return failIconLibrary(error, QStringLiteral("Invalid Windows 16 Offset"));
    if (!r.has(ne, 2) || data.mid(ne, 2) != "NE")
        return failIconLibrary(error, QStringLiteral("Invalid Windows 16 Header"));
    // Both offsets count from the NE header, not from the start of the file. The names offset is
    // only tested for being present, since the names are read from where the type table ends.
    quint32 resourceOffset = 0, namesOffset = 0;
    if (!r.u16(ne + 36, resourceOffset) || resourceOffset == 0)
        return failIconLibrary(error, QStringLiteral("No Resources in file"));
    if (!r.u16(ne + 38, namesOffset) || namesOffset == 0)
        return failIconLibrary(error, QStringLiteral("Names Table not found"));

    // The resource table: alignment shift, then type blocks up to a zero type.
    qint64 pos = qint64(ne) + resourceOffset;
    quint32 shift = 0;
    // The limit keeps later shifts well inside 64 bits: 0xFFFF << 24 is below 2^40.
    if (!r.u16(pos, shift) || shift > 24)
        return failIconLibrary(error, QStringLiteral("ResourceTable has an Error"));
    pos += 2;
    std::vector<NeEntry> groups;
    std::map<quint32, NeEntry> images; // by number, bit 15 set
    for (;;) {
        quint32 type = 0, count = 0;
        if (!r.u16(pos, type))
            break; // no closing zero: the table ends with the data
        pos += 2;
        if (type == 0)
            break;
        // After the type come a count word and four bytes that are skipped, then 12-byte entries.
        // Checking the whole block here is what allows the entry reads below to ignore their
        // answers. Since each block moves `pos` on by at least 8 bytes, the loop must end.
        if (!r.u16(pos, count) || !r.has(pos + 6, qint64(count) * 12))
            return failIconLibrary(error, QStringLiteral("ResourceTable has an Error"));
        pos += 6;
        // Bit 15 marks a type given by number rather than by name; 3 is an icon image and 14 an
        // icon group.
        const bool isIcon = (type & 0x8000) && (type & 0xFF) == 3;
        const bool isGroup = (type & 0x8000) && (type & 0xFF) == 14;
        for (quint32 i = 0; i < count; ++i, pos += 12) {
            if (!isIcon && !isGroup)
                continue;
            NeEntry e;
            r.u16(pos, e.offset);
            r.u16(pos + 2, e.length);
            r.u16(pos + 6, e.id);
            if (isGroup)
                groups.push_back(e);
            else
                images.emplace(e.id, e);
        }
    }
    if (groups.empty() || images.empty())
        return failIconLibrary(error, QStringLiteral("ResourceTable has an Error"));

    // The names, right after the type table.
    QStringList names;
    // Each name is a length byte followed by that many bytes, and a zero length ends the table. A
    // name running past the end of the data stops the reading without failing; the name count then
    // decides whether the names are used.
    for (quint32 length = 0; r.u8(pos, length) && length != 0;) {
        const QByteArray raw = r.bytes(pos + 1, length);
        if (raw.size() != qsizetype(length))
            break;
        pos += 1 + length;
        // The leading "ICL" is the library's own name, as buildIclFile writes it, and not that of
        // an icon. Counting it would make the number of names differ from the number of groups.
        if (names.isEmpty() && raw == "ICL")
            continue;
        names << decodeWindows1252(raw);
    }

    IconList read;
    ImageBudget budget(data.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        auto icon = std::make_unique<AdvancedIcon>();
        // The number is one-based and padded to three digits: with base name "tools" the first
        // icon is "tools 001", and the thousandth "tools 1000".
        icon->name = baseName + QStringLiteral(" %1").arg(qulonglong(g + 1), 3, 10, QLatin1Char('0'));
        // With a shift of 4, an offset of 32 and a length of 3 mean 48 bytes starting at byte 512.
        const qint64 groupAt = qint64(groups[g].offset) << shift;
        const qint64 groupLength = qint64(groups[g].length) << shift;
        if (!r.has(groupAt, groupLength))
            return failIconLibrary(error, QStringLiteral("Icon group outside the file"));
        if (!budget.takeBytes(groupLength))
            return failIconLibrary(error, QStringLiteral("Too many icon groups"));
        const QByteArray group = r.bytes(groupAt, groupLength);
        int count = 0;
        if (icon->readGroupHeader(group, 0, count)) {
            const Reader gr(group);
            for (int i = 0; i < count; ++i) {
                // A group is a 6-byte header and 14-byte entries, the last two bytes of each being
                // the image number. The third entry starts at 6 + 2 * 14 = 34 and has its number
                // at 46. Once that number could be read, the 12 bytes before it are known to fit
                // as well.
                const qint64 at = 6 + qint64(i) * 14;
                quint32 number = 0;
                if (!gr.u16(at + 12, number))
                    return failIconLibrary(error, QStringLiteral("Icon group is cut short"));
                // Group entries may hold the plain number while the table's ids have bit 15 set,
                // so image 1 is looked up as 0x8001.
                const auto found = images.find(number | 0x8000);
                if (found == images.end())
                    return failIconLibrary(error, QStringLiteral("Icon Resource Not Found"));
                const qint64 imageAt = qint64(found->second.offset) << shift;
                const qint64 imageLength = qint64(found->second.length) << shift;
                quint32 dataSize = 0;
                gr.u32(at + 8, dataSize);
                // The block holds the data and its padding.
                if (!r.has(imageAt, imageLength) || dataSize > imageLength)
                    return failIconLibrary(error, QStringLiteral("Icon data outside the file"));
                if (!budget.take(dataSize))
                    return failIconLibrary(error, QStringLiteral("Too many icon images"));
                icon->images.add(IconImage::fromDirectory(gr.bytes(at, 12), r.bytes(imageAt, dataSize)));
            }
        }
        // A group without images could not be written back.
        if (icon->images.count() == 0)
            return failIconLibrary(error, QStringLiteral("Icon group without images"));
        // The name is copied first because the call moves the icon away; reading icon->name in the
        // same argument list could happen after the move.
        const QString ownName = icon->name;
        read.addIcon(ownName, std::move(icon));
    }
    // Names are matched to groups by position alone, so they are used only when there is exactly
    // one for each group. Otherwise every icon gets its numbered name.
    const bool useNames = names.size() == qsizetype(groups.size());
    for (int i = 0; i < read.count(); ++i) {
        auto icon = std::make_unique<AdvancedIcon>();
        icon->assign(read.icon(i));
        // assign is for the images; the icon's own name is carried over separately and stays the
        // numbered one even when the list shows a name from the table.
        icon->name = read.icon(i).name;
        icons.addIcon(useNames ? names[i] : read.name(i), std::move(icon));
    }
    return true;
}

// ---------------------------------------------------------------------------
// 32-bit files

namespace {

// Where one part of the program lies in memory and where its stored bytes are in the file. Needed
// because resource data is addressed by memory position.
struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

// Walks the resource tree of a PE file, which has three levels: type, name, language. open() must
// succeed first, as it sets the base and sections the other methods work from. The byte array is
// held by reference and must outlive the object.
class PeResources
{
public:
    explicit PeResources(const QByteArray &data) : m_bytes(data), m_r(data) {}

    bool open(QString *error)
    {
        quint32 pe = 0;
        // The 24 bytes are the signature and the file header, so the two fields read next from
        // offsets 6 and 20 are known to fit.
        if (!m_r.u32(60, pe) || !m_r.has(pe, 24) || m_bytes.mid(pe, 4) != QByteArray("PE\0\0", 4))
            return failIconLibrary(error, QStringLiteral("Not a 32-bit program file"));
        quint32 sections = 0, optionalSize = 0, magic = 0;
        m_r.u16(pe + 6, sections);
        m_r.u16(pe + 20, optionalSize);
        const qint64 optional = qint64(pe) + 24;
        if (!m_r.u16(optional, magic))
            return failIconLibrary(error, QStringLiteral("Not a 32-bit program file"));
        qint64 countAt = 0;
        // 0x10b is the 32-bit optional header and 0x20b the 64-bit one, whose wider fields put the
        // directory count 16 bytes further on.
        if (magic == 0x10b)
            countAt = optional + 92;
        else if (magic == 0x20b)
            countAt = optional + 108;
        else
            return failIconLibrary(error, QStringLiteral("Unknown optional header"));
        quint32 directories = 0;
        // The resource directory is the third, at index 2, hence at least three directories of 8
        // bytes each; its address is at 2 * 8 = 16 past the first. All 24 bytes must lie within
        // the optional header, or section headers would be taken for directories.
        if (!m_r.u32(countAt, directories) || directories < 3 || countAt + 4 + 24 > optional + optionalSize)
            return failIconLibrary(error, QStringLiteral("No resources"));
        if (!m_r.u32(countAt + 4 + 16, m_resourceRva) || !m_r.u32(countAt + 4 + 20, m_resourceSize)
            || m_resourceRva == 0)
            return failIconLibrary(error, QStringLiteral("No resources"));
        const qint64 table = optional + optionalSize;
        // Programs have at most 96 sections.
        if (sections > 96 || !m_r.has(table, qint64(sections) * 40))
            return failIconLibrary(error, QStringLiteral("Section table outside the file"));
        for (quint32 i = 0; i < sections; ++i) {
            Section s;
            const qint64 at = table + qint64(i) * 40;
            m_r.u32(at + 8, s.virtualSize);
            m_r.u32(at + 12, s.virtualAddress);
            m_r.u32(at + 16, s.rawSize);
            m_r.u32(at + 20, s.rawOffset);
            m_sections.push_back(s);
        }
        // The section list must be complete before this, as fileOffset searches it. 16 bytes is
        // the fixed header of the root directory.
        m_base = fileOffset(m_resourceRva, 16);
        if (m_base < 0)
            return failIconLibrary(error, QStringLiteral("Resources outside the file"));
        return true;
    }

    // The file offset of `length` bytes at an address, -1 when they are not
    // all in one section's stored data.
    qint64 fileOffset(quint32 rva, qint64 length) const
    {
        // The first section containing the address decides. With virtual address 0x1000, raw size
        // 0x200 and raw offset 0x400, 0x20 bytes at 0x1010 are found at 0x410. A length of 0x1F8
        // there would end at 0x208, past the stored 0x200 bytes, and gives -1.
        for (const Section &s : m_sections) {
            const qint64 size = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || qint64(rva) >= qint64(s.virtualAddress) + size)
                continue;
            const qint64 inSection = qint64(rva) - s.virtualAddress;
            if (inSection + length > s.rawSize)
                return -1;
            const qint64 at = qint64(s.rawOffset) + inSection;
            return m_r.has(at, length) ? at : -1;
        }
        return -1;
    }

    // One 8-byte directory entry. Whether `name` is empty decides how it is identified, so a named
    // entry must never have an empty one.
    struct Entry {
        quint32 id = 0;      // when not named
        QString name;        // empty for a numbered entry
        quint32 target = 0;  // offset from the resource base, bit 31 = directory
    };

    // The entries of the directory at `offset` from the resource base.
    bool entries(quint32 offset, std::vector<Entry> &out) const
    {
        // Appends to `out`. On false some entries may already have been added, so callers drop the
        // result. After the 16-byte header come the named entries and then the numbered ones, each
        // 8 bytes long.
        const qint64 at = m_base + offset;
        quint32 named = 0, numbered = 0;
        if (!m_r.u16(at + 12, named) || !m_r.u16(at + 14, numbered))
            return false;
        const qint64 count = qint64(named) + numbered;
        if (!m_r.has(at + 16, count * 8))
            return false;
        for (qint64 i = 0; i < count; ++i) {
            Entry e;
            quint32 nameField = 0;
            m_r.u32(at + 16 + i * 8, nameField);
            m_r.u32(at + 16 + i * 8 + 4, e.target);
            // Bit 31 says that the other bits are the offset of a name from the resource base: a
            // length in 16-bit units, then the characters, hence twice the length in bytes.
            if (nameField & 0x80000000u) {
                const qint64 nameAt = m_base + (nameField & 0x7FFFFFFFu);
                quint32 length = 0;
                if (!m_r.u16(nameAt, length) || !m_r.has(nameAt + 2, qint64(length) * 2))
                    return false;
                const QByteArray raw = m_r.bytes(nameAt + 2, qint64(length) * 2);
                e.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), length);
                // A blank stands in for an empty name, which would otherwise make the entry look
                // like number 0.
                if (e.name.isEmpty())
                    e.name = QStringLiteral(" ");
            } else {
                e.id = nameField & 0xFFFF;
            }
            out.push_back(e);
        }
        return true;
    }

    // The data of a name-level entry: its first language's leaf.
    QByteArray leafData(const Entry &nameEntry) const
    {
        // Every failure gives empty data and no message. The name entry must lead to a directory
        // and its first language to a leaf; since the depth is fixed, directories that point at
        // each other cannot cause an endless walk.
        if (!(nameEntry.target & 0x80000000u))
            return {};
        std::vector<Entry> languages;
        if (!entries(nameEntry.target & 0x7FFFFFFFu, languages) || languages.empty()
            || (languages.front().target & 0x80000000u))
            return {};
        const qint64 leaf = m_base + languages.front().target;
        quint32 rva = 0, size = 0;
        if (!m_r.u32(leaf, rva) || !m_r.u32(leaf + 4, size))
            return {};
        // Directory and leaf positions count from the resource base, but the address inside a leaf
        // is a memory address of the program and has to go through the section table.
        const qint64 at = fileOffset(rva, size);
        return at < 0 ? QByteArray() : m_r.bytes(at, size);
    }

    // The name-level entries of one resource type.
    bool typeEntries(quint32 type, std::vector<Entry> &out) const
    {
        std::vector<Entry> types;
        if (!entries(0, types))
            return false;
        // Types given by name are passed over, as their id stays 0 and means nothing.
        for (const Entry &t : types)
            if (t.name.isEmpty() && t.id == type && (t.target & 0x80000000u))
                return entries(t.target & 0x7FFFFFFFu, out);
        return true; // no such resources
    }

private:
    const QByteArray &m_bytes;
    Reader m_r;
    std::vector<Section> m_sections;
    quint32 m_resourceRva = 0;
    quint32 m_resourceSize = 0;
    qint64 m_base = -1;
};

} // namespace

// More lenient than readNeIcons: entries naming absent images are skipped, a group cut short keeps
// the images read so far, and a file without icon resources is a success that adds nothing. Icons
// go straight into `icons`, so a false answer can leave some already added.
bool readPeIcons(const QByteArray &data, IconList &icons, QString *error)
{
    if (!data.startsWith("MZ"))
        return failIconLibrary(error, QStringLiteral("Not a 32-bit program file"));
    PeResources pe(data);
    if (!pe.open(error))
        return false;
    std::vector<PeResources::Entry> groups, images;
    if (!pe.typeEntries(14, groups) || !pe.typeEntries(3, images))
        return failIconLibrary(error, QStringLiteral("Damaged resource directory"));
    ImageBudget budget(data.size());
    // The pointers refer to elements of `images`, which must not be changed while the map is in
    // use. For repeated ids the first entry counts.
    std::map<quint32, const PeResources::Entry *> imageById;
    for (const PeResources::Entry &e : images)
        if (e.name.isEmpty())
            imageById.emplace(e.id, &e);
    for (const PeResources::Entry &g : groups) {
        auto icon = std::make_unique<AdvancedIcon>();
        const QString name = g.name.isEmpty() ? QString::number(g.id) : g.name;
        const QByteArray group = pe.leafData(g);
        if (!budget.takeBytes(group.size()))
            return failIconLibrary(error, QStringLiteral("Too many icon groups"));
        int count = 0;
        if (icon->readGroupHeader(group, 0, count)) {
            const Reader gr(group);
            for (int i = 0; i < count; ++i) {
                const qint64 at = 6 + qint64(i) * 14;
                quint32 number = 0;
                if (!gr.u16(at + 12, number))
                    break;
                const auto found = imageById.find(number);
                if (found == imageById.end())
                    continue;
                const QByteArray imageData = pe.leafData(*found->second);
                if (!budget.take(imageData.size()))
                    return failIconLibrary(error, QStringLiteral("Too many icon images"));
                IconImage image = IconImage::fromDirectory(gr.bytes(at, 12), imageData);
                // The size in the group entry can differ from that of the image itself, so it is
                // taken again from the data.
                image.fixSize();
                icon->images.add(image);
            }
        }
        if (icon->images.count() == 0)
            continue; // nothing to show, and it could not be written back
        icon->name = name;
        icons.addIcon(name, std::move(icon));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool buildIclFile(const IconList &icons, QByteArray &out, QString *error)
{
    // `out` is assigned only when the whole file is laid out, so a failure leaves it alone.
    const int n = icons.count();
    if (n == 0)
        return failIconLibrary(error, QStringLiteral("Unable to write Iconlibrary with no icons"));
    // Ids are 15-bit numbers with bit 15 set: 32767 becomes 0xFFFF, and one more would no longer
    // have an id of its own. The same bound holds for the images below.
    if (n > 32767)
        return failIconLibrary(error, QStringLiteral("Iconlibraries with more than 32767 are not possible"));
    for (int i = 0; i < n; ++i)
        if (icons.icon(i).images.count() == 0)
            return failIconLibrary(error, QStringLiteral("The icon %1 has no images").arg(icons.name(i)));
    const qint64 total = icons.imageCount();
    if (total > 32767)
        return failIconLibrary(error, QStringLiteral("Iconlibraries with more than 32767 images are not possible"));

    QByteArray head(128, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    // The NE header's position, read back from offset 60. The resource table offset of 64 at ne +
    // 36 counts from that header, so the table starts at byte 192.
    head[60] = char(128);
    head[126] = 'I';
    head[127] = 'M';
    QByteArray ne(64, '\0');
    ne[0] = 'N';
    ne[1] = 'E';
    set16(ne, 34, 64);
    set16(ne, 36, 64);
    set16(ne, 54, 2);
    ne[63] = 3;
    head += ne;

    // The resource table with its entries still empty.
    const qsizetype shiftAt = head.size();
    // Placeholder for the alignment shift, which is not known until the layout succeeds; `shiftAt`
    // remembers the place.
    putLibraryWord16(head, 0);
    putLibraryWord16(head, 0x800E);
    putLibraryWord16(head, quint32(n));
    putLibraryWord32(head, 0);
    const qsizetype groupEntries = head.size();
    // Each entry is offset, length, flags, id and four spare bytes: 12 in all, the step used when
    // the offsets and lengths are filled in later.
    for (int i = 1; i <= n; ++i) {
        putLibraryWord16(head, 0);
        putLibraryWord16(head, 0);
        putLibraryWord16(head, 0x1C30);
        putLibraryWord16(head, quint32(i) | 0x8000);
        putLibraryWord32(head, 0);
    }
    putLibraryWord16(head, 0x8003);
    putLibraryWord16(head, quint32(total));
    putLibraryWord32(head, 0);
    const qsizetype imageEntries = head.size();
    for (qint64 k = 1; k <= total; ++k) {
        putLibraryWord16(head, 0);
        putLibraryWord16(head, 0);
        putLibraryWord16(head, 0x1C30);
        putLibraryWord16(head, quint32(k) | 0x8000);
        putLibraryWord32(head, 0);
    }
    putLibraryWord16(head, 0);
    // The names begin here, counted from the NE header. For one icon with one image the head is
    // now 236 bytes long, which gives 236 - 128 = 108.
    set16(head, 128 + 38, quint32(head.size() - 128));
    head.append(char(3)).append("ICL");
    for (int i = 0; i < n; ++i) {
        // Cut to 255 bytes because the length is a single byte. A zero length would end the table
        // early, which is one reason why lists replace empty names.
        QByteArray name = encodeWindows1252(icons.name(i)).left(255);
        head.append(char(name.size())).append(name);
    }
    head.append('\0');

    // The smallest shift whose 16-bit offsets and lengths reach the end;
    // padding can push the end out, so the layout is checked and the shift
    // raised until everything fits.
    qint64 estimate = head.size();
    for (int i = 0; i < n; ++i) {
        estimate += 6;
        const IconImageList &images = icons.icon(i).images;
        for (int k = 0; k < images.count(); ++k)
            estimate += 14 + qint64(images.get(k)->dataSize());
    }
    int shift = 0;
    // For an estimate of 300,000 bytes, shift 2 reaches only 262,140 while shift 3 reaches
    // 524,280, so 3 is tried first.
    while (shift < 30 && (qint64(0xFFFF) << shift) < estimate)
        ++shift;
    for (; shift < 31; ++shift) {
        const qint64 unit = qint64(1) << shift;
        // Each attempt starts from a fresh copy of the head, so nothing of a failed layout
        // remains.
        QByteArray file = head;
        set16(file, shiftAt, quint32(shift));
        bool fits = true;
        const auto pad = [&file, unit] {
            while (file.size() % unit != 0)
                file.append('\0');
        };
        const auto complete = [&](qsizetype entryAt, qint64 start) {
            // `start` is a multiple of the unit and complete() is called after pad(), so neither
            // shift loses a remainder. With shift 4, a group of two images takes 6 + 28 = 34
            // bytes, is padded to 48 and gets length 3.
            const qint64 offset = start >> shift;
            const qint64 length = (qint64(file.size()) - start) >> shift;
            if (offset > 0xFFFF || length > 0xFFFF)
                fits = false;
            set16(file, entryAt, quint32(offset));
            set16(file, entryAt + 2, quint32(length));
        };
        // Aligns the first group; every later block starts aligned because the one before it was
        // padded.
        pad();
        int number = 0;
        for (int i = 0; i < n && fits; ++i) {
            const qint64 start = file.size();
            const IconImageList &images = icons.icon(i).images;
            putLibraryWord16(file, 0);
            putLibraryWord16(file, 1);
            putLibraryWord16(file, quint32(images.count()));
            for (int k = 0; k < images.count(); ++k) {
                file += images.get(k)->directoryBytes();
                // Images are numbered from 1 through all groups without starting again. The loop
                // below stores their data in the same order, so image k belongs to the table entry
                // with id k | 0x8000.
                putLibraryWord16(file, quint32(++number));
            }
            pad();
            complete(groupEntries + qsizetype(i) * 12, start);
        }
        // From here on `number` is the zero-based index of the image's table entry.
        number = 0;
        for (int i = 0; i < n && fits; ++i) {
            const IconImageList &images = icons.icon(i).images;
            for (int k = 0; k < images.count() && fits; ++k) {
                const qint64 start = file.size();
                file += images.get(k)->data;
                pad();
                complete(imageEntries + qsizetype(number++) * 12, start);
            }
        }
        if (!fits)
            continue;
        putLibraryWord16(file, 0);
        out = file;
        return true;
    }
    return failIconLibrary(error, QStringLiteral("The icons are too large for an icon library"));
}

} // namespace zorvo
