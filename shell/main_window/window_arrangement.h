#pragma once
// Where the Windows menu puts the document windows: side-by-side tiles,
// a cascade and a row of minimised windows. Every rectangle lies inside the
// area it is given, however many windows there are, so arranging never asks
// for more room than the document area has.
#include <QList>
#include <QRect>
#include <QSize>

namespace zorvo {

namespace WindowArrangement {

// Tiles for `count` windows. Horizontal: the windows lie one above the other,
// each as wide as the area; with more than three they share a grid whose
// cells are wider than high. Vertical: side by side, the grid turned.
QList<QRect> tile(int count, const QRect &area, bool horizontal);

// Each window `step` pixels right of and below the one before, all of the
// same size; the run starts again at the top left when the next one would
// leave the area.
QList<QRect> cascade(int count, const QRect &area, int step);

// Minimised windows of the given sizes in rows along the bottom of the area,
// left to right, a new row above when one is full.
QList<QRect> iconRows(const QList<QSize> &sizes, const QRect &area);

} // namespace WindowArrangement

} // namespace zorvo
