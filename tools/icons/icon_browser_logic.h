#pragma once
// The icon browser's arithmetic and editing without widgets: the grid the
// libraries are drawn in, the cell under a point, the selection frame, the
// keyboard moves, the size steps, the layout of one icon's images, and the
// drops between the three panes.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "tools/icons/icon_library.h"

namespace zorvo {

namespace IconGrid {

// The room a cell takes: the icon plus 10 pixels.
inline int pitch(int cellSize) { return cellSize + 10; }
// Icons per row (at least one, so that a narrow pane still draws).
int columns(int clientWidth, int cellSize);
int rows(int iconCount, int columns);
// The picture's height: its rows, at least the client height.
int pictureHeight(int rows, int cellSize, int clientHeight);
// The cell index of a press or drop at `p`.
int cellAt(const QPoint &p, int cellSize, int columns);
// Where icon `index` is drawn.
QPoint cellOrigin(int index, int cellSize, int columns);
// The corners of the selection frame around cell `index`.
QRect frameRect(int index, int cellSize, int columns);
// The image of `icon` drawn at `cellSize`: the last one of that width, else
// the first (-1 for an icon without images).
int shownImage(const AdvancedIcon &icon, int cellSize);
// 16 -> 24 -> 32 -> 48 and back; the ends stay; another size goes to the
// next step in that direction (none past the ends); 0 (never drawn) stays.
int stepSize(int size, bool larger);

// The keys of a pane's size edit.
enum class Key { PageUp, PageDown, End, Home, Left, Right, Up, Down, Other };
// The new selection for `key`, clamped to the icons (0 when there are none).
int indexForKey(Key key, int selected, int iconCount, int columns, int visibleRows);

// Pane 3: where each image of `icon` goes in a picture `pictureWidth` wide,
// with `cellSize` the largest image width (at least 32).
int imagesCellSize(const AdvancedIcon &icon);
std::vector<QPoint> imagePositions(const AdvancedIcon &icon, int pictureWidth, int cellSize);
// The image number of a press at `p` in pane 3.
int imageAt(const QPoint &p, int cellSize, int columns);
// "c=^32" above 8 bits per pixel, else "c=" and the colour count.
QString colorText(const IconImage &image);

} // namespace IconGrid

// Drawing, as the panes show them.
namespace IconPainting {
// A library's grid on a picture `clientWidth` wide and at least
// `clientHeight` high; nothing (a null image) for an empty library.
QImage drawLibrary(IconLibrary &library, int clientWidth, int clientHeight);
// The selection frame around `index`, drawn exclusive-or, so that drawing it
// twice takes it away again.
void drawFrame(QImage &picture, const IconLibrary &library, int index);
// Pane 3: the icon's images with their sizes and colours, inside a frame of
// the selecting library's colours.
QImage drawImages(IconLibrary &pane, const IconLibrary &from, const QSize &client);
} // namespace IconPainting

// The three libraries of the browser, and what the user does to them.
class IconBrowserModel
{
public:
    enum Pane { Browse = 1, Own = 2, Images = 3 };
    static constexpr int SelectableImages = 10;

    IconBrowserModel();

    IconLibrary &library(int pane) { return m_libraries[size_t(pane - 1)]; }
    const IconLibrary &library(int pane) const { return m_libraries[size_t(pane - 1)]; }
    bool imageSelected(int n) const { return n >= 0 && n < int(m_imageSelected.size()) && m_imageSelected[size_t(n)]; }

    // Pane 3 takes a copy of icon `index` of `pane` (false for no such icon);
    // no image is picked.
    bool showIcon(int pane, int index);
    // A press on image `n` of pane 3: the first ten toggle.
    bool toggleImage(int n);
    // A drag from `source` dropped on cell `target` of `targetPane`; false
    // when nothing changed.
    bool drop(int targetPane, int sourcePane, int target);
    // Delete on a pane: removes its selected icon.
    bool deleteSelected(int pane);

private:
    std::array<IconLibrary, 3> m_libraries;
    std::array<bool, 11> m_imageSelected{};
};

// How the browser saves a library: only ".icl" files are ever written over;
// any other file (a program or code library the icons were read from) gets
// a new ".ICL" name from `askName` (empty: nothing is saved).
enum class LibrarySaveResult { Saved, NotModified, Cancelled, Failed };
LibrarySaveResult saveIconLibrary(IconLibrary &library, const std::function<QString()> &askName, QString *error);
bool isIconLibraryFileName(const QString &file);

} // namespace zorvo
