#include "shell/main_window/window_arrangement.h"

#include <QtMath>
#include <algorithm>

namespace zorvo {

namespace WindowArrangement {

namespace {

// Splits `length` into `parts` pieces that add up to it exactly.
int pieceStart(int length, int parts, int i)
{
    return int((qint64(length) * i) / parts);
}

} // namespace

QList<QRect> tile(int count, const QRect &area, bool horizontal)
{
    QList<QRect> out;
    if (count <= 0 || area.isEmpty())
        return out;
    // Up to three windows share one column (or row); more go into a grid.
    const int lanes = count <= 3 ? 1 : int(std::floor(std::sqrt(double(count))));
    const int perLaneBase = count / lanes;
    const int longerLanes = count % lanes; // the last lanes take one more
    const int across = horizontal ? area.width() : area.height();
    int index = 0;
    for (int lane = 0; lane < lanes; ++lane) {
        const int inLane = perLaneBase + (lane >= lanes - longerLanes ? 1 : 0);
        const int a0 = pieceStart(across, lanes, lane);
        const int a1 = pieceStart(across, lanes, lane + 1);
        const int along = horizontal ? area.height() : area.width();
        for (int k = 0; k < inLane && index < count; ++k, ++index) {
            const int b0 = pieceStart(along, inLane, k);
            const int b1 = pieceStart(along, inLane, k + 1);
            if (horizontal)
                out << QRect(area.x() + a0, area.y() + b0, a1 - a0, b1 - b0);
            else
                out << QRect(area.x() + b0, area.y() + a0, b1 - b0, a1 - a0);
        }
    }
    return out;
}

QList<QRect> cascade(int count, const QRect &area, int step)
{
    QList<QRect> out;
    if (count <= 0 || area.isEmpty())
        return out;
    step = qMax(1, step);
    // Windows two thirds of the area, or smaller when the run needs the room.
    const int runLength = qMax(1, qMin(count, 1 + qMin(area.width(), area.height()) / (3 * step)));
    const int width = qMax(1, qMin(area.width() * 2 / 3 + step, area.width() - (runLength - 1) * step));
    const int height = qMax(1, qMin(area.height() * 2 / 3 + step, area.height() - (runLength - 1) * step));
    for (int i = 0; i < count; ++i) {
        const int k = i % runLength;
        QRect r(area.x() + k * step, area.y() + k * step, width, height);
        out << r.intersected(area);
    }
    return out;
}

QList<QRect> iconRows(const QList<QSize> &sizes, const QRect &area)
{
    QList<QRect> out;
    if (area.isEmpty())
        return out;
    int x = area.left();
    int rowBottom = area.bottom();
    int rowHeight = 0;
    for (QSize s : sizes) {
        s = s.boundedTo(area.size()).expandedTo(QSize(1, 1));
        if (x > area.left() && x + s.width() - 1 > area.right()) {
            // Row full: the next one goes above it, unless that leaves the area.
            x = area.left();
            rowBottom = qMax(area.top() + s.height() - 1, rowBottom - rowHeight);
            rowHeight = 0;
        }
        out << QRect(QPoint(x, rowBottom - s.height() + 1), s);
        x += s.width();
        rowHeight = qMax(rowHeight, s.height());
    }
    return out;
}

} // namespace WindowArrangement

} // namespace zorvo
