/*
 * Pure calculations without any state: one function fits a picture into a control and encodes the
 * bars' direction in the sign of a single offset, the other looks up an error text by position in
 * a table.
 */
#include "shell/audio/movie_geometry.h"

#include <array>

namespace zorvo {

MovieDisplayBox movieDisplayBox(QSize client, QSize natural, bool keepScale, bool hasPicture)
{
    const int W = client.width();
    const int H = client.height();
    // 64-bit, so that the products of two sizes below cannot overflow an int.
    const qint64 w = natural.width();
    const qint64 h = natural.height();
    MovieDisplayBox r;
    // Also keeps zero sizes away from the divisions below. A default QSize is -1 x -1 and ends
    // here too. The bar offset stays 0, and a negative control size gives an empty box.
    if (!keepScale || !hasPicture || w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        r.box = QRect(0, 0, qMax(W, 0), qMax(H, 0));
        return r;
    }
    // Compares W / H with w / h by cross-multiplying, so no rounding can pick the wrong side.
    // Equal ratios go to the other branch, which then yields offset 0 and the full control.
    if (H * w < W * h) {
        // Wider than the picture: bars left and right.
        const int width = int(H * w / h);
        // Rounded up: a 4 x 3 picture in a 200 x 100 control is 133 wide, so the offset is (201 -
        // 133) / 2 = 34, with 33 left over on the right. Since width is less than W here, the
        // offset is at least 1, which keeps it distinct from the other case.
        r.barOffset = (W + 1 - width) / 2;
        r.box = QRect(r.barOffset, 0, width, H);
    } else {
        // Taller: bars at the top and bottom.
        const int height = int(W * h / w);
        const int o = (H + 1 - height) / 2;
        // Negative or zero marks bars at the top and bottom: 4 x 3 in 100 x 200 gives height 75, o
        // = 63 and offset -63.
        r.barOffset = -o;
        r.box = QRect(0, o, W, height);
    }
    return r;
}

QString movieErrorText(int code)
{
    // The position is the key: entry i belongs to code -2000 - i, so the order must stay and the
    // size must match the range tested below.
    static const std::array<const char16_t *, 50> texts = {
        u"Cannot use this data reference", // -2000
        u"Problem with this image description", // -2001
        u"Movie file corrupted", // -2002
        u"Cannot locate this handler", // -2003
        u"Cannot open this handler", // -2004
        u"Component cannot accommodate this data", // -2005
        u"Media has no media handler", // -2006
        u"Media has no data handler", // -2007
        u"This media is corrupted or invalid", // -2008
        u"This track is corrupted or invalid", // -2009
        u"This movie is corrupted or invalid", // -2010
        u"This sample table is corrupted or invalid", // -2011
        u"This data reference is invalid", // -2012
        u"This handler is invalid", // -2013
        u"This duration value is invalid", // -2014
        u"This time value is invalid", // -2015
        u"Cannot write to this movie file", // -2016
        u"The track’s edit list is corrupted", // -2017
        u"These media don’t match", // -2018
        u"Your progress procedure returned an error", // -2019
        u"You haven’t initialized the Movie Toolbox", // -2020
        u"Cannot locate this file", // -2021
        u"Error trying to create a single-fork file. This occurs when the file already exists.", // -2022
        u"This edit state is invalid", // -2023
        u"This edit state is not valid for this movie", // -2024
        u"Movie or track has been disposed", // -2025
        u"Cannot locate this user data item", // -2026
        u"Maximum size must be larger", // -2027
        u"This track index value is not valid", // -2028
        u"Cannot locate a track with this ID value", // -2029
        u"This track is not in this movie", // -2030
        u"This time value is outside of this track", // -2031
        u"This time value is outside of this media", // -2032
        u"This edit index value is not valid", // -2033
        u"Internal error", // -2034
        u"Cannot enable this track", // -2035
        u"Specified rectangle has invalid coordinates", // -2036
        u"There is no sample with this sample number", // -2037
        u"There is no chunk with this chunk number", // -2038
        u"Sample description index value invalid", // -2039
        u"The chunk cache is corrupted", // -2040
        u"This sample description is invalid or corrupted", // -2041
        u"Cannot read from this data source", // -2042
        u"Cannot write to this data source", // -2043
        u"Data source is already open for write", // -2044
        u"You have already closed this data source", // -2045
        u"End of data", // -2046
        u"No data reference value found", // -2047
        u"Toolbox cannot find a movie in the movie file", // -2048
        u"Invalid data reference", // -2049
    };
    if (code == 0)
        return QString();
    // Code -2000 gives index 0 and -2049 gives 49, the last entry.
    if (code <= -2000 && code >= -2049)
        return QString::fromUtf16(texts[size_t(-2000 - code)]);
    return QStringLiteral("Unknown error");
}

} // namespace zorvo
