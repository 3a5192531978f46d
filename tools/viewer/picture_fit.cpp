/*
 * Scales by the smaller of the two side ratios, then centres the result.
 */
#include "tools/viewer/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace zorvo {

QRect fitPicture(const QSize &picture, const QSize &area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // A 400x200 picture in a 100x100 area gets min(0.25, 0.5) = 0.25, so it is drawn 100x50 at (0,
    // 25).
    const double scale = std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    const int w = std::clamp(int(std::lround(picture.width() * scale)), 1, area.width());
    const int h = std::clamp(int(std::lround(picture.height() * scale)), 1, area.height());
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

} // namespace zorvo
