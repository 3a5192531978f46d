#pragma once
// Where a picture goes in an area when it is scaled to fill the area as far
// as its proportions allow: larger or smaller, never distorted, centred.
#include <QRect>
#include <QSize>

// An empty rectangle for an empty picture or area. Sizes round to the
// nearest pixel and are at least one pixel.
namespace zorvo {

QRect fitPicture(const QSize &picture, const QSize &area);

} // namespace zorvo
