/*
 * Turns stored image numbers into 16-by-16 pixmaps and icons taken from a theme folder. The table
 * gives each number a name, the constructor resolves names to file paths, and load() reads a file
 * the first time its number is asked for. The lists run parallel, one entry per number. The const
 * accessors fill the mutable caches without a lock and QPixmap needs the GUI application, so use a
 * list from the GUI thread.
 */
#include "shell/data/tree_image_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>

// The table lives in the shell library's resources, which a static library
// only links in when asked for. Q_INIT_RESOURCE must stand outside any
// namespace.
static void initTreeIconResource()
{
    Q_INIT_RESOURCE(tree_icons);
}

namespace zorvo {

// Cuts each line at "#" and takes its first two fields: "12 folder-open # note" sets names[12] to
// "folder-open". When an index occurs twice, the later line wins.
QStringList TreeImageList::parseTable(const QByteArray &text, int count)
{
    QStringList names;
    if (count <= 0)
        return names;
    count = qMin(count, 100000);
    // Filled up front, so that the result has `count` entries and can be assigned by index in
    // whatever order the lines come.
    for (int i = 0; i < count; ++i)
        names << QString();
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        // simplified() turns tabs, runs of blanks and a trailing "\r" into single spaces or
        // nothing, so the split yields no empty fields between words.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const int index = fields[0].toInt(&ok);
        if (!ok || index < 0 || index >= count)
            continue;
        names[index] = QString::fromUtf8(fields[1]);
    }
    return names;
}

QString TreeImageList::defaultThemeFolder()
{
    return QStringLiteral("/usr/share/icons/Adwaita/16x16");
}

static QPixmap greySquare()
{
    QPixmap p(TreeImageList::Size, TreeImageList::Size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.fillRect(QRect(2, 2, 12, 12), QColor(0x90, 0x90, 0x90));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // A one-pixel pen draws one pixel beyond the given width, so 11 puts the outline on the edge
    // of the 12-pixel square.
    painter.drawRect(QRect(2, 2, 11, 11));
    return p;
}

TreeImageList::TreeImageList(const QStringList &iconNames, const QString &themeFolder) : m_names(iconNames)
{
    // Every file of the theme's context folders, by icon name.
    QHash<QString, QString> files;
    const QDir theme(themeFolder);
    for (const QString &context : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(theme.filePath(context));
        for (const QString &file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            // Takes off ".png", then ".symbolic": "go-up.symbolic.png" is filed under "go-up".
            QString name = file.chopped(4);
            if (name.endsWith(QLatin1String(".symbolic")))
                name.chop(9);
            // The first file found keeps the name. Folders and files come sorted, so the choice is
            // the same on each run.
            if (!files.contains(name))
                files.insert(name, dir.filePath(file));
        }
    }
    // An unnamed number or an icon not found gets an empty path, which load() turns into the grey
    // square.
    for (const QString &name : iconNames)
        m_files << (name.isEmpty() ? QString() : files.value(name));
    m_pixmaps.resize(iconNames.size());
    m_icons.resize(iconNames.size());
    m_placeholder.fill(false, iconNames.size());
    m_loaded.fill(false, iconNames.size());
}

// Does not check `index`; callers must have tested the range.
void TreeImageList::load(int index) const
{
    if (m_loaded[index])
        return;
    // Set before reading, so a file that fails is not tried again.
    m_loaded[index] = true;
    QPixmap p;
    if (!m_files[index].isEmpty())
        p.load(m_files[index]);
    if (!p.isNull() && p.size() != QSize(Size, Size))
        p = p.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (p.isNull()) {
        static const QPixmap placeholder = greySquare();
        p = placeholder;
        m_placeholder[index] = true;
    }
    m_pixmaps[index] = p;
    m_icons[index] = QIcon(p);
}

const TreeImageList &TreeImageList::shared()
{
    // Built once, on the first call. The resource must be registered before the ":/" path can be
    // opened; if opening fails, the empty text still gives a full-length list of unnamed entries.
    static const TreeImageList list = [] {
        ::initTreeIconResource();
        QFile table(QStringLiteral(":/shell/tree_icons.txt"));
        QByteArray text;
        if (table.open(QIODevice::ReadOnly))
            text = table.read(1 << 20);
        return TreeImageList(parseTable(text), defaultThemeFolder());
    }();
    return list;
}

QPixmap TreeImageList::pixmap(int index) const
{
    if (index < 0 || index >= count())
        return QPixmap();
    load(index);
    return m_pixmaps[index];
}

QIcon TreeImageList::icon(int index) const
{
    if (index < 0 || index >= count())
        return QIcon();
    load(index);
    return m_icons[index];
}

QString TreeImageList::iconName(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names[index] : QString();
}

bool TreeImageList::isPlaceholder(int index) const
{
    if (index < 0 || index >= count())
        return false;
    // Only an attempt to read the file tells whether the square is needed.
    load(index);
    return m_placeholder[index];
}

QIcon treeIcon(int index)
{
    return TreeImageList::shared().icon(index);
}

} // namespace zorvo
