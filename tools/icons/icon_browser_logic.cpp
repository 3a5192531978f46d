/*
 * Works out where icons, images and frames lie, paints them into QImages, and carries out picks,
 * drops, deletes and saves on the libraries. Painting and hit-testing meet in the IconLibrary
 * itself: drawLibrary stores cellSize and columns there, and the frame and the cell under a press
 * are computed from those same values. A library therefore has to be drawn before positions in it
 * mean anything. Drawing also clears selectedIndex, because a fresh picture carries no frame, so a
 * caller that wants to keep the selection must remember it and select again.
 */
#include "tools/icons/icon_browser_logic.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace zorvo {

namespace IconGrid {

int columns(int clientWidth, int cellSize)
{
    return std::max(1, clientWidth / pitch(cellSize));
}

// The quotient is rounded down and one row added, so a part-filled last row has room: 7 icons in 5
// columns give 7 / 5 + 1 = 2 rows. A full grid gets an empty row below it, 10 icons giving 3.
int rows(int iconCount, int columns)
{
    return iconCount / std::max(1, columns) + 1;
}

int pictureHeight(int rows, int cellSize, int clientHeight)
{
    return std::max(pitch(cellSize) * rows, clientHeight);
}

// The 2 is the frame's offset in frameRect, so a press on the frame belongs to its cell. With
// 32-pixel cells the pitch is 42; in 5 columns the point (90, 50) gives 88 / 42 = 2 across and 48
// / 42 = 1 down, so cell 2 + 1 * 5 = 7. The result may lie past the last icon: showIcon refuses
// such an index and drop limits it.
int cellAt(const QPoint &p, int cellSize, int columns)
{
    return (p.x() - 2) / pitch(cellSize) + (p.y() - 2) / pitch(cellSize) * columns;
}

QPoint cellOrigin(int index, int cellSize, int columns)
{
    columns = std::max(1, columns);
    return {(index % columns) * pitch(cellSize) + 5, (index / columns) * pitch(cellSize) + 5};
}

// Lies just outside an image of the cell's size drawn at cellOrigin. Cell 7 in 5 columns of 32 has
// its image at (89, 47) to (120, 78) and its frame at (86, 44) to (123, 81), which leaves two
// clear pixels between them.
QRect frameRect(int index, int cellSize, int columns)
{
    columns = std::max(1, columns);
    const int x1 = pitch(cellSize) * (index % columns) + 2;
    const int y1 = pitch(cellSize) * (index / columns) + 2;
    return QRect(QPoint(x1, y1), QPoint(x1 + cellSize + 5, y1 + cellSize + 5));
}

int shownImage(const AdvancedIcon &icon, int cellSize)
{
    for (int i = icon.images.count() - 1; i >= 0; --i)
        if (icon.images.get(i)->pixelWidth() == cellSize)
            return i;
    return icon.images.count() > 0 ? 0 : -1;
}

int stepSize(int size, bool larger)
{
    static constexpr int steps[] = {16, 24, 32, 48};
    if (size <= 0)
        return size;
    // A library first drawn at its first image's width (often 256) joins
    // the steps at the nearest one in the asked direction.
    if (larger) {
        for (int s : steps)
            if (s > size)
                return s;
        return size;
    }
    // Walked from the largest down, so the first smaller step is the nearest: 256 goes to 48, 40
    // to 32, and 16 finds none and stays.
    for (auto it = std::rbegin(steps); it != std::rend(steps); ++it)
        if (*it < size)
            return *it;
    return size;
}

int indexForKey(Key key, int selected, int iconCount, int columns, int visibleRows)
{
    int index = selected;
    switch (key) {
    case Key::PageUp: index = selected - visibleRows * columns; break;
    case Key::PageDown: index = selected + visibleRows * columns; break;
    case Key::End: index = iconCount - 1; break;
    case Key::Home: index = 0; break;
    case Key::Left: index = selected - 1; break;
    case Key::Right: index = selected + 1; break;
    case Key::Up: index = selected - columns; break;
    case Key::Down: index = selected + columns; break;
    case Key::Other: break;
    }
    // The upper limit comes first: with no icons it gives -1 and the lower limit lifts that to 0,
    // while the other order would return -1. A selection of -1, meaning none, goes through the
    // same arithmetic, so Right gives 0.
    index = std::min(index, iconCount - 1);
    return std::max(index, 0);
}

int imagesCellSize(const AdvancedIcon &icon)
{
    int size = 32;
    for (int i = 0; i < icon.images.count(); ++i)
        size = std::max(size, icon.images.get(i)->pixelWidth());
    return size;
}

std::vector<QPoint> imagePositions(const AdvancedIcon &icon, int pictureWidth, int cellSize)
{
    std::vector<QPoint> at;
    // The 30 pixels above an image hold the two text lines of drawImages. Take images 16, 32 and
    // 48 wide, cellSize 48 and a picture 130 wide: x is 10, then 52, then 94; 48 + 94 = 142 does
    // not fit, so the third image goes to (10, 30 + 88) = (10, 118).
    int x = 10, y = 30;
    for (int i = 0; i < icon.images.count(); ++i) {
        const int w = icon.images.get(i)->pixelWidth();
        // A row holds at least one image, however narrow the pane.
        if (pictureWidth < w + x && x > 10) {
            x = 10;
            y += cellSize + 40;
        }
        at.emplace_back(x, y);
        x += w < 32 ? 42 : w + 10;
    }
    return at;
}

int imageAt(const QPoint &p, int cellSize, int columns)
{
    return p.x() / (cellSize + 10) + p.y() / (cellSize + 40) * columns;
}

QString colorText(const IconImage &image)
{
    if (image.bitCount > 8)
        return QStringLiteral("c=^") + QString::number(image.bitCount);
    return QStringLiteral("c=") + QString::number(1 << image.bitCount);
}

} // namespace IconGrid

namespace IconPainting {

namespace {

QColor colorOf(BgrColor c)
{
    return bgrToQColor(c);
}

// Each pixel of the closed outline once, exclusive-or `pen`.
void xorOutline(QImage &picture, const QRect &r, QRgb pen)
{
    auto flip = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
            return;
        QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        line[x] ^= pen & 0xFFFFFF;
    };
    // The two rows take the corners and the columns below skip them. A pixel flipped twice would
    // get its old colour back and leave a hole in the frame; the tests for equal edges prevent the
    // same in an outline one pixel high or wide.
    for (int x = r.left(); x <= r.right(); ++x) {
        flip(x, r.top());
        if (r.bottom() != r.top())
            flip(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        flip(r.left(), y);
        if (r.right() != r.left())
            flip(r.right(), y);
    }
}

} // namespace

QImage drawLibrary(IconLibrary &library, int clientWidth, int clientHeight)
{
    IconList &icons = library.icons;
    if (icons.count() == 0)
        return {};
    if (library.cellSize == 0) {
        const IconImage *first = icons.icon(0).images.get(0);
        library.cellSize = first ? first->pixelWidth() : 32;
    }
    const int cell = library.cellSize;
    library.columns = IconGrid::columns(clientWidth, cell);
    const int rows = IconGrid::rows(icons.count(), library.columns);
    QImage picture(std::max(1, clientWidth), IconGrid::pictureHeight(rows, cell, clientHeight), QImage::Format_RGB32);
    picture.fill(colorOf(library.backgroundColor));
    QPainter p(&picture);
    QFont small = p.font();
    small.setPixelSize(9);
    p.setFont(small);
    for (int i = 0; i < icons.count(); ++i) {
        const AdvancedIcon &icon = icons.icon(i);
        const QPoint at = IconGrid::cellOrigin(i, cell, library.columns);
        const int shown = IconGrid::shownImage(icon, cell);
        if (shown >= 0) {
            const QImage image = icon.images.get(shown)->toImage();
            if (!image.isNull())
                p.drawImage(at, image);
        }
        if (icon.images.count() > 1) {
            p.setPen(Qt::red);
            p.drawText(QRect(at.x() - 5, at.y() - 5, cell + 10, 12), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(icon.images.count()));
        }
    }
    p.end();
    library.selectedIndex = -1;
    return picture;
}

void drawFrame(QImage &picture, const IconLibrary &library, int index)
{
    if (picture.isNull())
        return;
    // This pen turns the background into the selection colour and back: white FFFFFF and red
    // FF0000 give 00FFFF, and FFFFFF ^ 00FFFF is FF0000. Erasing works only while cellSize,
    // columns and both colours are those of the first pass; after a change of any of them the
    // picture must be drawn anew.
    const QRgb pen = colorOf(library.backgroundColor).rgb() ^ colorOf(library.selectionColor).rgb();
    xorOutline(picture, IconGrid::frameRect(index, library.cellSize, library.columns), pen);
}

QImage drawImages(IconLibrary &pane, const IconLibrary &from, const QSize &client)
{
    QImage picture(std::max(1, client.width()), std::max(1, client.height()), QImage::Format_RGB32);
    picture.fill(colorOf(from.selectionColor));
    QPainter p(&picture);
    p.fillRect(picture.rect().adjusted(5, 5, -5, -5), colorOf(from.backgroundColor));
    if (pane.icons.count() == 0)
        return picture;
    const AdvancedIcon &icon = pane.icons.icon(0);
    pane.cellSize = IconGrid::imagesCellSize(icon);
    pane.columns = std::max(1, picture.width() / (pane.cellSize + 10));
    const std::vector<QPoint> at = IconGrid::imagePositions(icon, picture.width(), pane.cellSize);
    QFont small = p.font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(Qt::black);
    for (int i = 0; i < icon.images.count(); ++i) {
        const IconImage &image = *icon.images.get(i);
        const QImage drawn = image.toImage();
        if (!drawn.isNull())
            p.drawImage(at[size_t(i)], drawn);
        const int x = at[size_t(i)].x(), y = at[size_t(i)].y();
        p.drawText(QRect(x, y - 30, 80, 14), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(image.pixelWidth()) + QLatin1Char('x') + QString::number(image.pixelHeight()));
        p.drawText(QRect(x, y - 15, 80, 14), Qt::AlignLeft | Qt::AlignTop, IconGrid::colorText(image));
    }
    return picture;
}

} // namespace IconPainting

IconBrowserModel::IconBrowserModel()
{
    library(Browse).selectionColor = clRed;
    library(Own).selectionColor = clBlue;
    library(Own).backgroundColor = clInfoBk;
    library(Images).selectionColor = clBlack;
    library(Images).backgroundColor = clSilver;
}

bool IconBrowserModel::showIcon(int pane, int index)
{
    if (pane != Browse && pane != Own)
        return false;
    IconLibrary &from = library(pane);
    if (index < 0 || index >= from.icons.count())
        return false;
    auto copy = std::make_unique<AdvancedIcon>();
    copy->assign(from.icons.icon(index));
    // Pane 3 holds just this one icon, at index 0, where drop and drawImages look for it. The
    // picks belonged to the images of the previous icon, so they go with it.
    IconList &shown = library(Images).icons;
    shown.clear();
    shown.addIcon(from.icons.name(index), std::move(copy));
    m_imageSelected.fill(false);
    return true;
}

bool IconBrowserModel::toggleImage(int n)
{
    if (n < 0 || n >= SelectableImages)
        return false;
    m_imageSelected[size_t(n)] = !m_imageSelected[size_t(n)];
    return true;
}

bool IconBrowserModel::drop(int targetPane, int sourcePane, int target)
{
    if (targetPane != Browse && targetPane != Own)
        return false;
    IconLibrary &to = library(targetPane);
    target = std::max(target, 0);
    // A target past the end appends, so a drop on the blank area below the last icon is valid.
    auto insert = [&](std::unique_ptr<AdvancedIcon> icon) {
        to.icons.insertIcon(std::min(target, to.icons.count()), QString(), std::move(icon));
    };

    if (sourcePane == Images) {
        const IconList &shown = library(Images).icons;
        if (shown.count() == 0)
            return false;
        auto icon = std::make_unique<AdvancedIcon>();
        const IconImageList &images = shown.icon(0).images;
        for (int i = 0; i < images.count() && i < SelectableImages; ++i)
            if (m_imageSelected[size_t(i)])
                icon->images.add(*images.get(i));
        // No image picked: there is no icon to drop.
        if (icon->images.count() == 0)
            return false;
        insert(std::move(icon));
        return true;
    }
    if (sourcePane != Browse && sourcePane != Own)
        return false;
    const IconLibrary &from = library(sourcePane);
    const int selected = from.selectedIndex;
    if (selected < 0 || selected >= from.icons.count())
        return false;
    const AdvancedIcon &source = from.icons.icon(selected);

    if (sourcePane == targetPane) {
        if (target == selected)
            return false;
        // The copy goes in before the old icon comes out, so the old index moves by one when the
        // target lies before it. From 3 to 1, the copy pushes the old icon to 4, which is deleted.
        // From 2 to 5, the old icon is still at 2, and once it is gone the copy sits at 4.
        auto copy = std::make_unique<AdvancedIcon>();
        copy->assign(source);
        insert(std::move(copy));
        to.icons.deleteIcon(target < selected ? selected + 1 : selected);
        return true;
    }
    auto icon = std::make_unique<AdvancedIcon>();
    if (targetPane == Own) {
        // Into the own library goes the first image only.
        if (source.images.count() == 0)
            return false;
        icon->images.add(*source.images.get(0));
    } else {
        icon->assign(source);
    }
    insert(std::move(icon));
    return true;
}

bool IconBrowserModel::deleteSelected(int pane)
{
    IconLibrary &lib = library(pane);
    if (lib.selectedIndex < 0 || lib.selectedIndex >= lib.icons.count())
        return false;
    lib.icons.deleteIcon(lib.selectedIndex);
    return true;
}

bool isIconLibraryFileName(const QString &file)
{
    return file.endsWith(QStringLiteral(".icl"), Qt::CaseInsensitive);
}

// The modified flag is tested first, so an unchanged library neither asks nor writes. A library
// without a file name fails the .icl test too, which is how a new one gets its name. Without an
// askName function that counts as Cancelled.
LibrarySaveResult saveIconLibrary(IconLibrary &library, const std::function<QString()> &askName, QString *error)
{
    if (!library.icons.modified)
        return LibrarySaveResult::NotModified;
    QString file = library.fileName;
    if (!isIconLibraryFileName(file)) {
        // Never an icon library over a program, a code library or anything
        // else the icons came from.
        file = askName ? askName() : QString();
        if (file.isEmpty())
            return LibrarySaveResult::Cancelled;
        if (!isIconLibraryFileName(file))
            file += QStringLiteral(".ICL");
    }
    return library.saveToFile(file, error) ? LibrarySaveResult::Saved : LibrarySaveResult::Failed;
}

} // namespace zorvo
