/*
 * Turns a picture into the bytes of a GIF with one global colour table. quantizeImage first tries
 * to keep the colours exactly and falls back to median cut over a histogram of coarse cells when
 * there are too many; both ways yield a palette and one index per pixel. encodeGif checks the
 * size, pads that palette to a power of two and feeds the rows to giflib, whose output comes back
 * through writeToArray into a byte array.
 */
#include "richtext/picture/gif_encoder.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

#include <gif_lib.h>

namespace zorvo {

namespace {

// Colours are counted in a 5-bit-per-channel histogram (32768 cells).
constexpr int CellBits = 5;
constexpr int CellCount = 1 << (3 * CellBits);

// Red takes the top five bits, green the middle and blue the lowest: (255, 0, 8) gives (31 << 10)
// | 1 = 31745. Alpha plays no part.
int cellOf(QRgb c)
{
    return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
}

struct Cell {
    quint64 count = 0;
    // Sums of the full 8-bit values, so a palette entry becomes the true average of its pixels,
    // not the centre of a cell.
    quint64 r = 0, g = 0, b = 0;
};

struct Box {
    std::vector<int> cells; // indices of non-empty cells
    // Sum of the counts of `cells`; must be worked out again whenever the cells are divided.
    quint64 pixels = 0;
    int channelRange(const std::vector<Cell> &, int channel, int *lo = nullptr) const
    {
        int mn = 31, mx = 0;
        for (int c : cells) {
            const int v = (c >> (10 - 5 * channel)) & 31;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        if (lo)
            *lo = mn;
        // Without cells, mn and mx keep their start values and would give -31.
        return cells.empty() ? 0 : mx - mn;
    }
};

int channelValue(int cell, int channel)
{
    return (cell >> (10 - 5 * channel)) & 31;
}

} // namespace

QuantizedImage quantizeImage(const QImage &source, int maxColors)
{
    // Indices are stored as uchar, so 256 is the upper limit.
    maxColors = std::clamp(maxColors, 2, 256);
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QuantizedImage out;
    out.width = image.width();
    out.height = image.height();
    out.indices.resize(qsizetype(out.width) * out.height);

    // Few colours: an exact palette.
    QHash<QRgb, int> exact;
    bool fits = true;
    for (int y = 0; y < image.height() && fits; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x] | 0xFF000000u;
            if (!exact.contains(c)) {
                if (exact.size() >= maxColors) {
                    fits = false;
                    break;
                }
                // The size before the insertion is the new colour's index, the same as its place
                // in the palette.
                exact.insert(c, int(exact.size()));
                out.palette.append(c);
            }
        }
    }
    if (fits) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out.indices[qsizetype(y) * out.width + x] = uchar(exact.value(line[x] | 0xFF000000u));
        }
        if (out.palette.isEmpty())
            out.palette.append(qRgb(0, 0, 0));
        return out;
    }

    // Median cut over the histogram cells.
    out.palette.clear();
    std::vector<Cell> cells(CellCount);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            Cell &cell = cells[cellOf(line[x])];
            ++cell.count;
            cell.r += qRed(line[x]);
            cell.g += qGreen(line[x]);
            cell.b += qBlue(line[x]);
        }
    }
    std::vector<Box> boxes(1);
    for (int i = 0; i < CellCount; ++i) {
        if (cells[i].count) {
            boxes[0].cells.push_back(i);
            boxes[0].pixels += cells[i].count;
        }
    }
    while (int(boxes.size()) < maxColors) {
        // Split the box with the widest channel range, weighted by its pixels.
        int best = -1;
        quint64 bestScore = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            // A single cell cannot be divided. When no box has two, the loop ends with fewer than
            // maxColors colours.
            if (boxes[i].cells.size() < 2)
                continue;
            int range = 0;
            for (int ch = 0; ch < 3; ++ch)
                range = std::max(range, boxes[i].channelRange(cells, ch));
            // Both width and population count: range 10 with 99 pixels scores 11 * 100 = 1100 and
            // beats range 30 with 20 pixels, 31 * 21 = 651.
            const quint64 score = quint64(range + 1) * (boxes[i].pixels + 1);
            if (best < 0 || score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        if (best < 0)
            break;
        Box &box = boxes[best];
        int channel = 0, widest = -1;
        for (int ch = 0; ch < 3; ++ch) {
            const int r = box.channelRange(cells, ch);
            if (r > widest) {
                widest = r;
                channel = ch;
            }
        }
        std::sort(box.cells.begin(), box.cells.end(),
                  [&](int a, int b) { return channelValue(a, channel) < channelValue(b, channel); });
        quint64 half = 0;
        size_t split = 0;
        // Takes cells while they stay within half the pixels. Counts 5, 3, 2 have half 5: the
        // first fits, the second would make 8, so split is 1. Stopping before the last cell keeps
        // the upper box from being empty.
        while (split < box.cells.size() - 1 && half + cells[box.cells[split]].count <= box.pixels / 2) {
            half += cells[box.cells[split]].count;
            ++split;
        }
        // A first cell holding more than half the pixels leaves split at 0, which would empty the
        // lower box.
        split = std::max<size_t>(split, 1);
        Box upper;
        upper.cells.assign(box.cells.begin() + split, box.cells.end());
        box.cells.resize(split);
        box.pixels = 0;
        for (int c : box.cells)
            box.pixels += cells[c].count;
        for (int c : upper.cells)
            upper.pixels += cells[c].count;
        // Must come last: growing the vector can move the boxes and leave the reference `box`
        // dangling.
        boxes.push_back(std::move(upper));
    }
    std::vector<uchar> cellIndex(CellCount, 0);
    for (int i = 0; i < int(boxes.size()); ++i) {
        quint64 r = 0, g = 0, b = 0, n = 0;
        for (int c : boxes[i].cells) {
            r += cells[c].r;
            g += cells[c].g;
            b += cells[c].b;
            n += cells[c].count;
            // Each non-empty cell lies in exactly one box, so the pixel pass below needs just a
            // table lookup.
            cellIndex[c] = uchar(i);
        }
        n = std::max<quint64>(n, 1);
        out.palette.append(qRgb(int(r / n), int(g / n), int(b / n)));
    }
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out.indices[qsizetype(y) * out.width + x] = cellIndex[cellOf(line[x])];
    }
    return out;
}

namespace {

// Output callback of giflib; UserData is the byte array given to EGifOpen. Returning the full
// length reports success.
int writeToArray(GifFileType *gif, const GifByteType *data, int length)
{
    auto *target = static_cast<QByteArray *>(gif->UserData);
    target->append(reinterpret_cast<const char *>(data), length);
    return length;
}

} // namespace

QByteArray encodeGif(const QImage &image, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return fail(QStringLiteral("The picture is empty."));
    // GIF stores width and height in 16 bits.
    if (image.width() > 65535 || image.height() > 65535)
        return fail(QStringLiteral("The picture is too large for a GIF file."));

    const QuantizedImage q = quantizeImage(image);
    int bits = 1;
    // Five colours need 3 bits and a table of 8, the spare entries black; a single colour still
    // gets 1 bit and 2 entries. GifMakeMapObject accepts only powers of two.
    while ((1 << bits) < q.palette.size())
        ++bits;
    const int mapSize = 1 << bits;
    std::vector<GifColorType> colors(mapSize, GifColorType{0, 0, 0});
    for (int i = 0; i < q.palette.size(); ++i)
        colors[i] = GifColorType{GifByteType(qRed(q.palette[i])), GifByteType(qGreen(q.palette[i])),
                                 GifByteType(qBlue(q.palette[i]))};

    QByteArray bytes;
    int err = 0;
    GifFileType *gif = EGifOpen(&bytes, writeToArray, &err);
    if (!gif)
        return fail(QStringLiteral("The GIF writer could not start (%1).").arg(err));
    ColorMapObject *map = GifMakeMapObject(mapSize, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, q.width, q.height, bits, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, q.width, q.height, false, nullptr) == GIF_OK;
    // EGifPutLine takes a non-const buffer, so each row is copied out of the const indices.
    std::vector<GifPixelType> line(q.width);
    for (int y = 0; ok && y < q.height; ++y) {
        std::copy_n(q.indices.constData() + qsizetype(y) * q.width, q.width, line.data());
        ok = EGifPutLine(gif, line.data(), q.width) == GIF_OK;
    }
    // The screen descriptor holds its own copy of the map, so this one can go before the file is
    // closed.
    if (map)
        GifFreeMapObject(map);
    // Runs after a failed write too, since it releases `gif`. It also writes the trailer, so
    // `bytes` is complete only after it.
    const int closed = EGifCloseFile(gif, &err);
    if (!ok || closed != GIF_OK)
        return fail(QStringLiteral("The GIF file could not be written (%1).").arg(err));
    return bytes;
}

} // namespace zorvo
