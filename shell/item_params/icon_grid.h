#pragma once
// Where each image sits in the icon chooser's picture: 20 to a row, each in
// a 20-by-20 pixel cell, image k in column k mod 20 and row k div 20.
#include <QPoint>
#include <QRect>

namespace zorvo {

namespace icongrid {

constexpr int Columns = 20;
constexpr int CellSize = 20;

inline int rowCount(int imageCount)
{
    return imageCount <= 0 ? 0 : (imageCount + Columns - 1) / Columns;
}

// The picture's size for `imageCount` images.
inline QSize pictureSize(int imageCount)
{
    return QSize(Columns * CellSize, rowCount(imageCount) * CellSize);
}

// The cell's square, from its top-left corner 20 pixels right and down.
inline QRect cellRect(int index)
{
    return QRect((index % Columns) * CellSize, (index / Columns) * CellSize, CellSize, CellSize);
}

// Where the image itself is drawn inside its cell.
inline QPoint imageOrigin(int index)
{
    return cellRect(index).topLeft() + QPoint(2, 2);
}

// The image under a point of the picture; -1 when the point is outside the
// picture's columns or beyond the last image.
inline int indexAt(const QPoint &p, int imageCount)
{
    if (p.x() < 0 || p.y() < 0 || p.x() >= Columns * CellSize)
        return -1;
    const int row = p.y() / CellSize;
    if (row >= rowCount(imageCount))
        return -1;
    const int k = row * Columns + p.x() / CellSize;
    return k < imageCount ? k : -1;
}

} // namespace icongrid

} // namespace zorvo
