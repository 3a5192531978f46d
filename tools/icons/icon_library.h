#pragma once
// Icon libraries in memory: named icons, each a list of images of several
// sizes and colour depths, as the icon browser edits them. They are read
// from 16-bit Windows resource files (".ICL" icon libraries, NE format) and
// from 32-bit programs and libraries (PE format), and always written as
// ".ICL" files (icon_library_files.h).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "platform/bgr_color.h"

// One image of an icon: the fields of its icon directory entry and its data
// as an icon resource stores it (bitmap header, colours, colour and mask
// bits, or a PNG file).
namespace zorvo {

struct IconImage {
    quint8 width = 0;  // pixels, 0 meaning 256
    quint8 height = 0; // pixels, 0 meaning 256
    quint8 colorCount = 0;
    quint8 reserved = 0;
    quint16 planes = 0;
    quint16 bitCount = 0;
    QByteArray data; // its size is the entry's data size

    quint32 dataSize() const { return quint32(data.size()); }
    // Width and height from the data: a bitmap's header gives
    // min(width, height / 2) for both (its height counts the mask rows);
    // a PNG's header gives its width and height. Data too short for its
    // header leaves them as they are.
    void fixSize();
    // The 12 bytes of a directory entry without the image number:
    // width, height, colours, reserved, planes, bit count, data size.
    QByteArray directoryBytes() const;
    // An image from such 12 bytes and its data, taken as they are.
    static IconImage fromDirectory(const QByteArray &entry, const QByteArray &data);
    // The image drawn by Qt's icon reader (a null image for damaged data).
    QImage toImage() const;
    // Width and height in pixels (0 read as 256).
    int pixelWidth() const { return width == 0 ? 256 : width; }
    int pixelHeight() const { return height == 0 ? 256 : height; }

    bool operator==(const IconImage &o) const = default;
};

// The images of one icon. Count and capacity are 16-bit: an icon holds at
// most 65535 images.
class IconImageList
{
public:
    static constexpr int MaxCount = 0xFFFF;

    int count() const { return int(m_items.size()); }
    int capacity() const { return m_capacity; }
    // Never below the count.
    void setCapacity(int capacity);
    // Grows the capacity to exactly the new count when needed; answers the
    // new count (the old one when the list is full).
    int add(const IconImage &image);
    // An index at or beyond the count is ignored.
    void remove(int index);
    // nullptr for an index at or beyond the count.
    const IconImage *get(int index) const;
    IconImage *get(int index);
    void clear();

    bool sameImages(const IconImageList &other) const { return m_items == other.m_items; }

private:
    std::vector<IconImage> m_items;
    int m_capacity = 0;
};

class AdvancedIcon
{
public:
    IconImageList images;
    QString name; // the icon's own name in a 16-bit file ("<file> 001")

    // Copies every image of the source.
    void assign(const AdvancedIcon &source);
    // The 6 bytes of a group header at `offset`: true (and `count`) when its
    // reserved word is 0 and its type is 1; the capacity is then set to count.
    bool readGroupHeader(const QByteArray &data, qsizetype offset, int &count);
};

// Names and icons; the list owns its icons.
class IconList
{
public:
    int count() const { return int(m_items.size()); }
    QString name(int index) const { return m_items[size_t(index)].name; }
    AdvancedIcon &icon(int index) { return *m_items[size_t(index)].icon; }
    const AdvancedIcon &icon(int index) const { return *m_items[size_t(index)].icon; }
    bool modified = false;

    // A nullptr icon is ignored; an empty name becomes "Icon " followed by
    // the new count. Both set `modified`.
    void addIcon(const QString &name, std::unique_ptr<AdvancedIcon> icon);
    void insertIcon(int index, const QString &name, std::unique_ptr<AdvancedIcon> icon);
    // Sets `modified`; an index outside the list is ignored.
    void deleteIcon(int index);
    // Moves one icon to another place (sets `modified`).
    void moveIcon(int from, int to);
    void clear();
    // The images of all icons together.
    int imageCount() const;

private:
    struct Item {
        QString name;
        std::unique_ptr<AdvancedIcon> icon;
    };
    std::vector<Item> m_items;
};

class IconLibrary
{
public:
    QString fileName;
    IconList icons;
    BgrColor backgroundColor = 0xFFFFFF;
    // Kept for the icon browser, which alone uses them.
    int cellSize = 0;
    int selectedIndex = -1;
    BgrColor selectionColor = 0;
    int columns = 0;

    // Reads an icon library (".ICL") or the icons of a program or library.
    // When icons were read they replace the library's, `fileName` becomes
    // the file and nothing is selected; otherwise the library keeps its
    // icons and file name. Answers true only when the file is a 32-bit
    // program or library whose icons were read.
    bool loadFromFile(const QString &file);
    // Writes the library as an ".ICL" file. False with the reason (and
    // nothing written) for an empty library, too many icons or images, or
    // a file that cannot be written.
    bool saveToFile(const QString &file, QString *error = nullptr);
};

} // namespace zorvo
