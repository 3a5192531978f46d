/*
 * Converts between PCX streams and LinearBitmap. Loading checks the header, creates a bitmap as
 * wide as the stored lines, expands the runs straight into it, crops the padding columns and, for
 * one plane, looks for a trailing palette. Saving goes the other way: header, then each row's
 * planes through encodePcxRuns, then the palette for one-plane images. Both directions swap the
 * colour order, since the file stores red first and the bitmap blue first.
 */
#include "codecs/image/pcx_loader.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/stream_errors.h"

#include <QtEndian>

#include <cstring>

namespace zorvo {

namespace diagram {

namespace {

constexpr int PcxHeaderSize = 128;
constexpr uint8_t PaletteMarker = 12;

[[noreturn]] void badData()
{
    throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
}

// Turns a short write into an exception; a zero length writes nothing. The length is narrowed to
// 32 bits, so callers pass small blocks such as one encoded row.
void writeAll(BaseStream &out, const void *data, int64_t n)
{
    if (n > 0 && out.Write(data, int32_t(n)) != int32_t(n))
        throw EInOutError(QStringLiteral("Error writing to stream"));
}

} // namespace

bool PcxLoader::canLoad(const QString &ext) const
{
    return ext.compare(QLatin1String("PCX"), Qt::CaseInsensitive) == 0;
}

bool PcxLoader::canSave(const QString &ext) const
{
    return canLoad(ext);
}

QString PcxLoader::loadFilter() const
{
    return QStringLiteral("Zsoft Paintbrush (*.pcx)|*.pcx");
}

void PcxLoader::loadFromStream(BaseStream &stream, const QString &, LinearBitmap &bitmap)
{
    bitmap.clear();
    BufferedStream in(DefaultBufferSize, 0, &stream);
    // Our own flag only: the buffer's refills may come up short at the end.
    in.strict = true;

    uint8_t h[PcxHeaderSize];
    in.Read(h, PcxHeaderSize);
    const int planes = h[65];
    if (h[0] != 10 || h[1] != 5 || h[2] != 1 || h[3] != 8 || (planes != 1 && planes != 3))
        throw ELinearBitmap(QStringLiteral("Unsupported file format"));
    const int xMin = qFromLittleEndian<quint16>(h + 4);
    const int yMin = qFromLittleEndian<quint16>(h + 6);
    const int xMax = qFromLittleEndian<quint16>(h + 8);
    const int yMax = qFromLittleEndian<quint16>(h + 10);
    const int lineBytes = qFromLittleEndian<quint16>(h + 66);
    // The corner coordinates are inclusive, hence the + 1: 0 to 639 is 640 pixels. An Xmax below
    // Xmin gives zero or less and is refused below.
    const int width = xMax - xMin + 1;
    const int height = yMax - yMin + 1;
    if (width <= 0)
        throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));

    // Created lineBytes wide, not width, so that padding samples have a place to land while
    // decoding; they are cut off after the loop.
    bitmap.create(lineBytes, height, planes == 1 ? LinearBitmap::Indexed8 : LinearBitmap::Bgr24);
    // A one-plane file without a palette at its end shows grey levels.
    if (planes == 1)
        std::memcpy(bitmap.palette.get(), greyPalette(), PaletteBytes);

    // Sample position: row, plane within the row, x within the plane.
    uint8_t *map = bitmap.map.get();
    // Decoding stops on the number of samples produced, because the header gives no compressed
    // length.
    const int64_t total = int64_t(bitmap.size);
    int64_t written = 0;
    int plane = 0;
    int x = 0;
    int64_t rowStart = 0;
    uint8_t byte;
    while (written < total) {
        in.Read(&byte, 1);
        int count = 1;
        // The top two bits mark a run and the low six hold its length: 197 means 5 copies of the
        // next byte. A length of 0 is taken as 1 and still consumes that next byte.
        if (byte >= 192) {
            count = byte & 0x3F;
            if (count == 0)
                count = 1;
            in.Read(&byte, 1);
        }
        // Runs may cross planes and rows, but one reaching past the end of the image is rejected
        // before anything is stored.
        if (written + count > total)
            badData();
        written += count;
        if (planes == 1) {
            std::memset(map + rowStart + x, byte, size_t(count));
            x += count;
            // A loop, since one run can span several short rows: with 20-byte lines, x = 15 and a
            // run of 50 give 65, which is three rows on at x = 5.
            while (x >= lineBytes) {
                x -= lineBytes;
                rowStart += lineBytes;
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            // Plane 0 is red and goes to byte 2 of the pixel, plane 2 is blue and goes to byte 0.
            // Green at x = 4 lands at offset 13 of the row.
            map[rowStart + int64_t(x) * 3 + (2 - plane)] = byte;
            if (++x == lineBytes) {
                x = 0;
                if (++plane == 3) {
                    plane = 0;
                    rowStart += int64_t(lineBytes) * 3;
                }
            }
        }
    }

    if (width != bitmap.width)
        bitmap.setSize(width, height, 0, 0, 0);

    if (planes == 1) {
        // The palette follows the image data behind the byte 12; a file
        // without one keeps the grey levels.
        in.strict = false;
        // Bytes ahead of the marker are skipped. The palette is read into a local array and copied
        // only when complete, so a truncated one, or an exception here, leaves the grey levels and
        // the decoded picture intact.
        try {
            while (in.Read(&byte, 1) == 1) {
                if (byte != PaletteMarker)
                    continue;
                uint8_t pal[PaletteBytes];
                if (in.Read(pal, PaletteBytes) == PaletteBytes) {
                    swapPaletteOrder(pal);
                    std::memcpy(bitmap.palette.get(), pal, PaletteBytes);
                }
                break;
            }
        } catch (const Exception &) {
        }
    }
}

void encodePcxRuns(const uint8_t *samples, int64_t n, std::vector<uint8_t> &out)
{
    int64_t i = 0;
    while (i < n) {
        const uint8_t value = samples[i];
        int length = 1;
        // 63 is the longest run six bits can hold, so 100 equal bytes become runs of 63 and 37.
        // The bounds test comes first to keep the read inside the samples.
        while (i + length < n && samples[i + length] == value && length < 63)
            ++length;
        // A lone byte of 192 or more would be read as a run marker, so it is written as a run of
        // one: 200 becomes 193, 200.
        if (length == 1 && value < 192) {
            out.push_back(value);
        } else {
            out.push_back(uint8_t(192 + length));
            out.push_back(value);
        }
        i += length;
    }
}

void PcxLoader::saveToStream(BaseStream &stream, const QString &, const LinearBitmap &bitmap)
{
    if (!bitmap.present)
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    if (bitmap.width > 65535 || bitmap.height > 65535)
        throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
    const bool onePlane = bitmap.pixelFormat == LinearBitmap::Indexed8 || bitmap.pixelFormat == LinearBitmap::Grey16;
    // Lines hold an even number of bytes, as readers expect; the padding
    // byte lies beyond Xmax and is dropped on reading.
    const int lineBytes = (bitmap.width + 1) & ~1;

    uint8_t h[PcxHeaderSize] = {};
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    qToLittleEndian<quint16>(quint16(bitmap.width - 1), h + 8);
    qToLittleEndian<quint16>(quint16(bitmap.height - 1), h + 10);
    qToLittleEndian<quint16>(96, h + 12);
    qToLittleEndian<quint16>(96, h + 14);
    h[65] = onePlane ? 1 : 3;
    qToLittleEndian<quint16>(quint16(lineBytes), h + 66);

    BufferedStream out(0, DefaultBufferSize, &stream);
    writeAll(out, h, PcxHeaderSize);
    std::vector<uint8_t> line(size_t(lineBytes), 0);
    std::vector<uint8_t> code;
    // Worst case: every sample takes two bytes, in three planes. clear() keeps this capacity from
    // row to row.
    code.reserve(size_t(lineBytes) * 2 * 3);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t *row = bitmap.scanLine(y);
        code.clear();
        if (onePlane) {
            // Grey16 samples are stored low byte first, so index 2 * x + 1 picks the high byte:
            // 0x1234 is saved as 0x12. Only width entries are overwritten, so a padding byte stays
            // 0.
            for (int x = 0; x < bitmap.width; ++x)
                line[size_t(x)] = bitmap.pixelFormat == LinearBitmap::Grey16 ? row[2 * x + 1] : row[x];
            encodePcxRuns(line.data(), lineBytes, code);
        } else {
            const int ps = bitmap.pixelSize;
            for (int channel = 2; channel >= 0; --channel) { // red, green, blue
                for (int x = 0; x < bitmap.width; ++x)
                    line[size_t(x)] = row[x * ps + channel];
                encodePcxRuns(line.data(), lineBytes, code);
            }
        }
        writeAll(out, code.data(), int64_t(code.size()));
    }
    // Grey16 has no palette of its own to save, so the grey one stands in and its reduced samples
    // display as grey levels.
    if (onePlane) {
        uint8_t pal[1 + PaletteBytes];
        pal[0] = PaletteMarker;
        const uint8_t *source = bitmap.pixelFormat == LinearBitmap::Grey16 ? greyPalette() : bitmap.palette.get();
        std::memcpy(pal + 1, source, PaletteBytes);
        swapPaletteOrder(pal + 1);
        writeAll(out, pal, sizeof pal);
    }
    out.finish();
}

} // namespace diagram

} // namespace zorvo
