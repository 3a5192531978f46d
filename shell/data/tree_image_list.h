#pragma once
// The shared 16-by-16 images of every tree, of the association grid and of
// the documents. Image numbers are stored in tree files and in the settings
// file, so the list keeps a fixed length; each number maps to an icon of the
// system's Adwaita theme through the table resources/tree_icons.txt.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zorvo {

class TreeImageList
{
public:
    static constexpr int Count = 215;
    static constexpr int Size = 16;

    // Reads the table: lines "<index> <icon name>", "#" starts a comment.
    // Returns `count` names; indexes the table does not name stay empty.
    // Lines with an index outside 0..count-1 are ignored.
    static QStringList parseTable(const QByteArray &text, int count = Count);

    // The folder holding the theme's 16-by-16 icons, one sub-folder per context.
    static QString defaultThemeFolder();

    // Finds every named icon in `themeFolder` (its sub-folders are searched
    // for "<name>.png" and "<name>.symbolic.png"); each is read when first
    // asked for. An icon that is missing or unreadable becomes a plain grey
    // square.
    TreeImageList(const QStringList &iconNames, const QString &themeFolder);

    // The program's list, built from the shipped table on first use.
    static const TreeImageList &shared();

    int count() const { return int(m_names.size()); }
    // The image of `index`; a null pixmap / icon for a number outside the list.
    QPixmap pixmap(int index) const;
    QIcon icon(int index) const;
    QString iconName(int index) const;
    bool isPlaceholder(int index) const;

private:
    void load(int index) const;

    QStringList m_names;
    QStringList m_files;
    mutable QVector<QPixmap> m_pixmaps;
    mutable QVector<QIcon> m_icons;
    mutable QVector<bool> m_placeholder;
    mutable QVector<bool> m_loaded;
};

// The shared list's icon of `index` (null outside the list); for the icon
// providers of trees and windows.
QIcon treeIcon(int index);

} // namespace zorvo
