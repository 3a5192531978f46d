#include "codecs/image/png_loader.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/checksum_streams.h"
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/stream_errors.h"
#include "platform/small_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <zlib.h>

namespace zorvo {

namespace diagram {

namespace {

const uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t MngSignature[8] = {0x8A, 0x4D, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The largest chunk length the format allows.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFF;
// A decoded row (with its filter byte) may take at most this much memory;
// two of them are held.
constexpr int64_t MaxRowBytes = MaxBitmapBytes / 4;
// The most bytes deflate can make of one compressed byte.
constexpr int64_t MaxInflateRatio = 1032;

[[noreturn]] void invalidData()
{
    throw Exception(QStringLiteral("Invalid PNG data"));
}

[[noreturn]] void unsupportedData()
{
    throw Exception(QStringLiteral("Unsupported PNG data"));
}

uint32_t bigEndian32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void putBigEndian32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t chunkType(const char *name)
{
    return bigEndian32(reinterpret_cast<const uint8_t *>(name));
}

const uint32_t IHDR = chunkType("IHDR");
const uint32_t PLTE = chunkType("PLTE");
const uint32_t IDAT = chunkType("IDAT");
const uint32_t IEND = chunkType("IEND");
const uint32_t gAMA = chunkType("gAMA");
const uint32_t tRNS = chunkType("tRNS");
const uint32_t MHDR = chunkType("MHDR");
const uint32_t MEND = chunkType("MEND");
const uint32_t DEFI = chunkType("DEFI");

// Owns a stream for the time of a call (not the stream it wraps).
template <class T>
struct Owned
{
    T *p = nullptr;
    Owned() = default;
    explicit Owned(T *s) : p(s) {}
    ~Owned() { delete p; }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    void reset(T *s = nullptr)
    {
        delete p;
        p = s;
    }
    T *operator->() const { return p; }
    T &operator*() const { return *p; }
};

struct Header
{
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int filterMethod = 0;
    int interlace = 0;
    int channels = 0;
};

// Small files (icons, PngSuite) need no 64 KiB buffers: their set-up would
// cost more than the decoding.
int32_t bufferSizeFor(int32_t available)
{
    return std::clamp<int32_t>(available + 16, 4096, DefaultBufferSize);
}

int channelsOf(int colorType, int depth)
{
    switch (colorType) {
    case 0:
        return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0;
    case 3:
        return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0;
    case 2:
        return (depth == 8 || depth == 16) ? 3 : 0;
    case 4:
        return (depth == 8 || depth == 16) ? 2 : 0;
    case 6:
        return (depth == 8 || depth == 16) ? 4 : 0;
    default:
        return 0;
    }
}

// Calls f(0) ... f(N - 1) with compile-time indices, written out, so that
// small per-pixel arrays indexed by them live in registers.
template <int N, class F>
inline void forEachIndex(F &&f)
{
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (f(std::integral_constant<int, K>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// Undoes one row filter: out = filtered + prediction. filtered and out are n
// bytes in separate memory; prev is the row above after unfiltering (zeros
// above the first row of a pass). One loop per filter and pixel size: the
// left and upper-left pixels stay in registers instead of being read back
// from the row just written.
template <int Bpp>
void unfilterRowFor(int filter, const uint8_t *__restrict filtered, uint8_t *__restrict out,
                    const uint8_t *__restrict prev, int64_t n)
{
    // With whole-byte samples n is a multiple of Bpp (and at least Bpp);
    // with 1, 2 and 4-bit samples Bpp is 1.
    if (n < Bpp)
        return;
    uint8_t a[Bpp]; // the pixel to the left
    uint8_t c[Bpp]; // the pixel above that one
    switch (filter) {
    case 0:
        std::memcpy(out, filtered, size_t(n));
        break;
    case 1:
        forEachIndex<Bpp>([&](auto k) { out[k] = a[k] = filtered[k]; });
        for (int64_t i = Bpp; i < n; i += Bpp)
            forEachIndex<Bpp>([&](auto k) { out[i + k] = a[k] = uint8_t(filtered[i + k] + a[k]); });
        break;
    case 2:
        for (int64_t i = 0; i < n; ++i)
            out[i] = uint8_t(filtered[i] + prev[i]);
        break;
    case 3:
        forEachIndex<Bpp>([&](auto k) { out[k] = a[k] = uint8_t(filtered[k] + (prev[k] >> 1)); });
        for (int64_t i = Bpp; i < n; i += Bpp)
            forEachIndex<Bpp>(
                [&](auto k) { out[i + k] = a[k] = uint8_t(filtered[i + k] + ((a[k] + prev[i + k]) >> 1)); });
        break;
    case 4:
        forEachIndex<Bpp>([&](auto k) {
            out[k] = a[k] = uint8_t(filtered[k] + prev[k]);
            c[k] = prev[k];
        });
        for (int64_t i = Bpp; i < n; i += Bpp)
            forEachIndex<Bpp>([&](auto k) {
                const uint8_t b = prev[i + k];
                out[i + k] = a[k] = uint8_t(filtered[i + k] + paethPredictor(a[k], b, c[k]));
                c[k] = b;
            });
        break;
    default:
        invalidData();
    }
}

void unfilterRow(int filter, const uint8_t *filtered, uint8_t *out, const uint8_t *prev, int64_t n, int bpp)
{
    switch (bpp) {
    case 1:
        return unfilterRowFor<1>(filter, filtered, out, prev, n);
    case 2:
        return unfilterRowFor<2>(filter, filtered, out, prev, n);
    case 3:
        return unfilterRowFor<3>(filter, filtered, out, prev, n);
    case 4:
        return unfilterRowFor<4>(filter, filtered, out, prev, n);
    case 6:
        return unfilterRowFor<6>(filter, filtered, out, prev, n);
    default:
        return unfilterRowFor<8>(filter, filtered, out, prev, n);
    }
}

// Truecolour samples (Stride bytes a pixel, samples of SampleBytes, the high
// byte first) to blue, green, red; OutStep 0 means outStep bytes apart.
template <int Stride, int SampleBytes, int OutStep>
void storeBgr(const uint8_t *raw, int64_t count, uint8_t *out, int64_t outStep)
{
    const int64_t step = OutStep ? OutStep : outStep;
    for (int64_t i = 0; i < count; ++i, raw += Stride, out += step) {
        out[0] = raw[2 * SampleBytes];
        out[1] = raw[SampleBytes];
        out[2] = raw[0];
    }
}

template <int Stride, int SampleBytes>
void storeBgr(const uint8_t *raw, int64_t count, uint8_t *out, int64_t outStep)
{
    if (outStep == 3)
        storeBgr<Stride, SampleBytes, 3>(raw, count, out, 3);
    else
        storeBgr<Stride, SampleBytes, 0>(raw, count, out, outStep);
}

// Puts one decoded row of passWidth pixels into bitmap row y, pixel i at
// x = xStart + i * xStep, converted as the mapping table says.
void storeRow(const Header &h, const uint8_t *raw, int64_t passWidth, LinearBitmap &bitmap, int64_t y,
              int64_t xStart, int64_t xStep)
{
    uint8_t *line = bitmap.scanLine(int(y));
    const int ps = bitmap.pixelSize;
    const int depth = h.bitDepth;
    if (depth < 8) {
        const int mask = (1 << depth) - 1;
        for (int64_t i = 0; i < passWidth; ++i) {
            const int64_t bit = i * depth;
            line[xStart + i * xStep] = uint8_t((raw[bit >> 3] >> (8 - depth - (bit & 7))) & mask);
        }
        return;
    }
    const int sampleBytes = depth / 8;
    const int stride = h.channels * sampleBytes;
    uint8_t *out = line + xStart * ps;
    const int64_t outStep = xStep * ps;
    switch (bitmap.pixelFormat) {
    case LinearBitmap::Indexed8:
        // Grey or palette index; a following alpha sample is dropped.
        if (stride == 1 && xStep == 1) {
            std::memcpy(out, raw, size_t(passWidth));
        } else {
            for (int64_t i = 0; i < passWidth; ++i, out += outStep)
                out[0] = raw[i * stride];
        }
        break;
    case LinearBitmap::Grey16:
        for (int64_t i = 0; i < passWidth; ++i, out += outStep) {
            out[0] = raw[i * stride + 1];
            out[1] = raw[i * stride];
        }
        break;
    default: // Bgr24 from truecolour, with or without alpha, 8 or 16 bits
        switch (stride) {
        case 3:
            storeBgr<3, 1>(raw, passWidth, out, outStep);
            break;
        case 4:
            storeBgr<4, 1>(raw, passWidth, out, outStep);
            break;
        case 6:
            storeBgr<6, 2>(raw, passWidth, out, outStep);
            break;
        default:
            storeBgr<8, 2>(raw, passWidth, out, outStep);
            break;
        }
        break;
    }
}

// zlib's inflater for raw deflate data (the zlib header and the Adler-32 are
// checked here), ended on every path.
struct Inflater
{
    z_stream zs{};
    Inflater()
    {
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&zs); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
};

[[noreturn]] void pngCompressedDataError(const char *detail)
{
    throw Exception(QStringLiteral("Error in compressed data")
                    + (detail ? QStringLiteral(": ") + QString::fromLatin1(detail) : QString()));
}

[[noreturn]] void readLessThanExpected()
{
    throw EInOutError(QStringLiteral("Read less than expected"));
}

struct Reader
{
    BaseStream *buffered = nullptr; // the file through the read buffer
    Crc32Stream *crc = nullptr;     // over buffered
    bool mng = false;
    Header header;
    bool haveHeader = false;

    // Reads exactly n bytes of chunk data through the CRC stream.
    void readData(uint8_t *out, int32_t n)
    {
        if (n > 0 && crc->Read(out, n) != n)
            invalidData();
    }

    void skip(int64_t n, BaseStream *through)
    {
        uint8_t piece[4096];
        while (n > 0) {
            const int32_t want = int32_t(std::min<int64_t>(n, sizeof piece));
            const int32_t got = through->Read(piece, want);
            if (got <= 0)
                return;
            n -= got;
        }
    }

    std::vector<uint8_t> readSmallChunk(uint32_t length, uint32_t limit)
    {
        if (length > limit)
            invalidData();
        std::vector<uint8_t> data(length);
        readData(data.data(), int32_t(length));
        return data;
    }

    void readHeader(uint32_t length, LinearBitmap &bitmap)
    {
        if (length != 13)
            invalidData();
        uint8_t d[13];
        readData(d, 13);
        Header h;
        h.width = bigEndian32(d);
        h.height = bigEndian32(d + 4);
        h.bitDepth = d[8];
        h.colorType = d[9];
        h.filterMethod = d[11];
        h.interlace = d[12];
        h.channels = channelsOf(h.colorType, h.bitDepth);
        if (h.channels == 0)
            invalidData();
        if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
            throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
        const int64_t rowBytes = (int64_t(h.width) * h.channels * h.bitDepth + 7) / 8;
        if (rowBytes + 1 > MaxRowBytes)
            throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
        LinearBitmap::PixelFormat format;
        if (h.colorType == 2 || h.colorType == 6)
            format = LinearBitmap::Bgr24;
        else if (h.bitDepth == 16)
            format = LinearBitmap::Grey16;
        else
            format = LinearBitmap::Indexed8;
        // A picture too large to hold is refused as such first.
        checkedBitmapSize(h.width, h.height,
                          format == LinearBitmap::Bgr24 ? 3 : format == LinearBitmap::Grey16 ? 2 : 1);
        // Deflate makes at most 1032 bytes of every byte it reads, and the
        // rest of the stream holds all the image data there is: a picture
        // that data could never fill is not allocated.
        const int32_t rest = buffered->available();
        const int64_t pixelBytes = int64_t(h.width) * h.channels * h.bitDepth / 8 * h.height;
        if (rest >= 0 && pixelBytes > MaxInflateRatio * (int64_t(rest) + 1))
            readLessThanExpected();
        bitmap.clear();
        bitmap.create(int(h.width), int(h.height), format);
        bitmap.sourceBitDepth = h.bitDepth;
        if (format == LinearBitmap::Indexed8) {
            std::memset(bitmap.palette.get(), 0, PaletteBytes);
            if (h.colorType == 0 && h.bitDepth < 8)
                fillGreyPalette(bitmap.palette.get(), 1 << h.bitDepth);
            else if (h.colorType != 3)
                std::memcpy(bitmap.palette.get(), greyPalette(), PaletteBytes);
        }
        header = h;
        haveHeader = true;
    }

    void readPalette(uint32_t length, LinearBitmap &bitmap)
    {
        const std::vector<uint8_t> d = readSmallChunk(length, PaletteBytes);
        uint8_t *pal = bitmap.palette.get();
        std::memset(pal, 0, PaletteBytes);
        for (uint32_t i = 0; i < length / 3; ++i) {
            pal[3 * i] = d[3 * i + 2];
            pal[3 * i + 1] = d[3 * i + 1];
            pal[3 * i + 2] = d[3 * i];
        }
    }

    void readTransparency(uint32_t length, LinearBitmap &bitmap)
    {
        const std::vector<uint8_t> d = readSmallChunk(length, 256);
        if (!haveHeader)
            return;
        switch (header.colorType) {
        case 0:
            if (d.size() >= 2) {
                bitmap.transparentColor = (d[0] << 8) | d[1];
                bitmap.transparentKind = header.bitDepth < 8 ? 3 : 0;
            }
            break;
        case 2:
            if (header.bitDepth == 8 && d.size() >= 6) {
                bitmap.transparentColor = d[1] | (d[3] << 8) | (d[5] << 16);
                bitmap.transparentKind = 2;
            }
            break;
        case 3:
            for (size_t i = 0; i < d.size(); ++i) {
                if (d[i] == 0) {
                    bitmap.transparentColor = int32_t(i);
                    bitmap.transparentKind = 3;
                    break;
                }
            }
            break;
        default:
            break;
        }
    }

    void readImage(uint32_t firstLength, LinearBitmap &bitmap)
    {
        if (!haveHeader || !bitmap.present)
            invalidData();
        const Header &h = header;
        if (h.interlace > 1)
            invalidData();
        if (h.filterMethod != 0 && !(h.filterMethod == 64 && mng))
            invalidData();
        if (h.filterMethod == 64 && bitmap.pixelFormat != LinearBitmap::Bgr24)
            throw Exception(QStringLiteral("Unsupported pixel format"));

        IdatStream idat(crc, buffered, int32_t(firstLength));
        Inflater inflater;
        z_stream &zs = inflater.zs;

        // Compressed input, one IDAT chunk's piece at a time. The next chunk
        // is opened only when the inflater asks for more, so the header of
        // the chunk after the image data is never read here.
        const int32_t inputSize = bufferSizeFor(buffered->available());
        std::unique_ptr<uint8_t[]> input(new uint8_t[size_t(inputSize)]);
        // The last 4 bytes of the image data read so far: where the Adler-32
        // is taken from when the data holds more than the image needs.
        uint8_t tail[4] = {0, 0, 0, 0};
        int tailBytes = 0;
        auto keepTail = [&](const uint8_t *p, int64_t n) {
            for (int64_t i = std::max<int64_t>(0, n - 4); i < n; ++i) {
                std::memmove(tail, tail + 1, 3);
                tail[3] = p[i];
                tailBytes = std::min(tailBytes + 1, 4);
            }
        };
        auto refill = [&]() -> bool {
            const int32_t got = idat.Read(input.get(), inputSize);
            if (got <= 0)
                return false;
            keepTail(input.get(), got);
            zs.next_in = input.get();
            zs.avail_in = uInt(got);
            return true;
        };
        // Takes up to n bytes of the input that follows the compressed data.
        auto takeInput = [&](uint8_t *to, int n) -> int {
            int taken = 0;
            while (taken < n) {
                if (zs.avail_in == 0 && !refill())
                    break;
                const int k = int(std::min<uInt>(zs.avail_in, uInt(n - taken)));
                std::memcpy(to + taken, zs.next_in, size_t(k));
                zs.next_in += k;
                zs.avail_in -= uInt(k);
                taken += k;
            }
            return taken;
        };

        uint8_t zlibHeader[2];
        if (takeInput(zlibHeader, 2) != 2)
            invalidData();
        if ((zlibHeader[0] & 0x0F) != 8 || (zlibHeader[0] >> 4) > 7)
            invalidData();

        static const int xStart[7] = {0, 4, 0, 2, 0, 1, 0};
        static const int xStep[7] = {8, 8, 4, 4, 2, 2, 1};
        static const int yStart[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int yStep[7] = {8, 8, 8, 4, 4, 2, 2};
        const int passes = h.interlace ? 7 : 1;
        struct Pass
        {
            int64_t x0, dx, y0, dy, width, height, rowBytes;
        };
        Pass pass[7];
        int64_t total = 0; // inflated bytes of all rows with their filter bytes
        for (int p = 0; p < passes; ++p) {
            Pass &s = pass[p];
            s.x0 = h.interlace ? xStart[p] : 0;
            s.dx = h.interlace ? xStep[p] : 1;
            s.y0 = h.interlace ? yStart[p] : 0;
            s.dy = h.interlace ? yStep[p] : 1;
            // An empty pass has no rows, not even filter bytes.
            const bool empty = s.x0 >= h.width || s.y0 >= h.height;
            s.width = empty ? 0 : (int64_t(h.width) - s.x0 + s.dx - 1) / s.dx;
            s.height = empty ? 0 : (int64_t(h.height) - s.y0 + s.dy - 1) / s.dy;
            s.rowBytes = (s.width * h.channels * h.bitDepth + 7) / 8;
            total += s.height * (s.rowBytes + 1);
        }
        const int bpp = std::max(1, h.channels * h.bitDepth / 8);
        const int64_t fullRow = (int64_t(h.width) * h.channels * h.bitDepth + 7) / 8;

        // Inflated data lands in a window of many rows, so that the inflater
        // runs its fast loop over long stretches; rows are unfiltered from
        // there into cur.
        const int64_t window = std::max(fullRow + 1, std::min<int64_t>(total, 256 * 1024));
        std::unique_ptr<uint8_t[]> inflated(new uint8_t[size_t(window)]);
        int64_t pos = 0; // first byte not yet used
        int64_t end = 0; // end of the inflated bytes
        bool streamEnded = false;
        // Inflates until at least need bytes follow pos.
        auto ensure = [&](int64_t need) {
            if (end - pos >= need)
                return;
            if (pos > 0) {
                std::memmove(inflated.get(), inflated.get() + pos, size_t(end - pos));
                end -= pos;
                pos = 0;
            }
            while (end < need) {
                if (streamEnded)
                    readLessThanExpected();
                zs.next_out = inflated.get() + end;
                zs.avail_out = uInt(window - end);
                const int rc = inflate(&zs, Z_NO_FLUSH);
                end = window - zs.avail_out;
                if (rc == Z_STREAM_END) {
                    streamEnded = true;
                } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
                    // Stopped short of a full window: all input is used.
                    if (end < need && !refill())
                        readLessThanExpected();
                } else if (rc == Z_MEM_ERROR) {
                    throw std::bad_alloc();
                } else {
                    pngCompressedDataError(zs.msg);
                }
            }
        };

        uLong adler = adler32(0, nullptr, 0);
        {
            std::unique_ptr<uint8_t[]> rows(new uint8_t[2 * size_t(fullRow)]);
            uint8_t *cur = rows.get();
            uint8_t *prev = rows.get() + fullRow;
            for (const Pass &s : pass) {
                if (&s - pass >= passes)
                    break;
                if (s.height == 0)
                    continue;
                std::memset(prev, 0, size_t(s.rowBytes));
                for (int64_t r = 0; r < s.height; ++r) {
                    ensure(s.rowBytes + 1);
                    const uint8_t *row = inflated.get() + pos; // the filter type, then the row
                    adler = adler32(adler, row, uInt(s.rowBytes + 1));
                    unfilterRow(row[0], row + 1, cur, prev, s.rowBytes, bpp);
                    pos += s.rowBytes + 1;
                    storeRow(h, cur, s.width, bitmap, s.y0 + r * s.dy, s.x0, s.dx);
                    std::swap(cur, prev);
                }
            }
        }

        // Let the inflater take the end of its last block, so that the input
        // stops right behind the compressed data.
        bool exactEnd = false;
        if (end == pos) {
            exactEnd = streamEnded;
            while (!streamEnded) {
                uint8_t extra;
                zs.next_out = &extra;
                zs.avail_out = 1;
                const int rc = inflate(&zs, Z_NO_FLUSH);
                if (zs.avail_out == 0)
                    break; // more data than the image needs
                if (rc == Z_STREAM_END) {
                    exactEnd = true;
                    break;
                }
                if (rc != Z_OK && rc != Z_BUF_ERROR)
                    pngCompressedDataError(zs.msg);
                if (zs.avail_in == 0 && !refill())
                    readLessThanExpected();
            }
        }

        // The Adler-32 follows the compressed data. When the data held more
        // than the image needs, it is taken as the last 4 bytes of the
        // current chunk instead (continued into a following IDAT chunk when
        // the image data so far is shorter than that).
        uint8_t last[4] = {0, 0, 0, 0};
        if (exactEnd) {
            if (takeInput(last, 4) != 4)
                invalidData();
        } else {
            zs.avail_in = 0;
            uint8_t piece[4096];
            while (idat.chunkRemaining > 0) {
                const int32_t got = idat.Read(piece, int32_t(std::min<int64_t>(idat.chunkRemaining, sizeof piece)));
                if (got <= 0)
                    invalidData();
                keepTail(piece, got);
            }
            while (tailBytes < 4) {
                const int32_t got = idat.Read(piece, 4 - tailBytes);
                if (got <= 0)
                    invalidData();
                keepTail(piece, got);
            }
            std::memcpy(last, tail, 4);
        }
        idat.skipRest();
        if (bigEndian32(last) != uint32_t(adler))
            throw Exception(QStringLiteral("Adler32 error"));

        if (h.filterMethod == 64) {
            uint8_t *p = bitmap.map.get();
            for (int64_t i = 0; i < int64_t(bitmap.width) * bitmap.height; ++i, p += 3) {
                p[0] = uint8_t(p[0] + p[1]);
                p[2] = uint8_t(p[2] + p[1]);
            }
        }
    }
};

} // namespace

IdatStream::IdatStream(Crc32Stream *stream, BaseStream *rawStream, int32_t firstChunkLength)
    : FilterStream(stream), chunkRemaining(firstChunkLength), crc(stream), raw(rawStream)
{
    CanRead = stream->CanRead;
    strict = false;
}

int32_t IdatStream::Write(const void *, int32_t)
{
    throw EInOutError(QStringLiteral("Stream not open for write"));
}

bool IdatStream::nextChunk()
{
    uint8_t stored[4];
    if (raw->Read(stored, 4) != 4)
        return false;
    if (bigEndian32(stored) != crc->getCRC())
        throw Exception(QStringLiteral("CRC error"));
    uint8_t lengthAndType[8];
    const int32_t got = raw->Read(lengthAndType, 4);
    if (got != 4)
        return false;
    const uint32_t length = bigEndian32(lengthAndType);
    crc->resetCRC();
    if (crc->Read(lengthAndType + 4, 4) != 4)
        return false;
    if (bigEndian32(lengthAndType + 4) != IDAT || length > MaxChunkLength)
        invalidData();
    chunkRemaining = int32_t(length);
    return true;
}

int32_t IdatStream::Read(void *buffer, int32_t count)
{
    auto *out = static_cast<uint8_t *>(buffer);
    int32_t delivered = 0;
    while (delivered < count) {
        if (chunkRemaining == 0) {
            if (delivered > 0 || !nextChunk())
                break;
            continue;
        }
        const int32_t want = std::min(count - delivered, chunkRemaining);
        const int32_t got = crc->Read(out + delivered, want);
        if (got <= 0)
            break;
        delivered += got;
        chunkRemaining -= got;
        if (got < want)
            break;
    }
    return delivered;
}

void IdatStream::skipRest()
{
    uint8_t piece[4096];
    while (chunkRemaining > 0) {
        const int32_t got = crc->Read(piece, std::min<int32_t>(chunkRemaining, sizeof piece));
        if (got <= 0)
            invalidData();
        chunkRemaining -= got;
    }
}

bool PngLoader::canLoad(const QString &ext) const
{
    const QString upper = ext.toUpper();
    return upper == QLatin1String("PNG") || upper == QLatin1String("MNG");
}

bool PngLoader::canSave(const QString &ext) const
{
    return canLoad(ext);
}

QString PngLoader::loadFilter() const
{
    return QStringLiteral("Portable Network Graphics (*.png)|*.png|Multiple-image Network Graphics (*.mng)|*.mng");
}

void PngLoader::loadFromStream(BaseStream &stream, const QString &, LinearBitmap &bitmap)
{
    bitmap.clear();
    BufferedStream buffered(bufferSizeFor(stream.available()), 0, &stream);
    buffered.strict = false;
    Crc32Stream crc(&buffered);

    Reader reader;
    reader.buffered = &buffered;
    reader.crc = &crc;

    uint8_t signature[8];
    if (buffered.Read(signature, 8) != 8)
        throw Exception(QStringLiteral("Invalid PNG header"));
    if (std::memcmp(signature, MngSignature, 8) == 0)
        reader.mng = true;
    else if (std::memcmp(signature, PngSignature, 8) != 0)
        throw Exception(QStringLiteral("Invalid PNG header"));
    // Our own flag only (the buffer's refills may come up short at the end):
    // data that ends inside a chunk is an error until the image is read.
    buffered.strict = true;

    bool imageRead = false;
    for (;;) {
        uint8_t lengthBytes[4];
        if (buffered.Read(lengthBytes, 4) != 4)
            break;
        const uint32_t length = bigEndian32(lengthBytes);
        crc.resetCRC();
        uint8_t typeBytes[4];
        if (crc.Read(typeBytes, 4) != 4)
            break;
        if (length > MaxChunkLength)
            invalidData();
        const uint32_t type = bigEndian32(typeBytes);
        bool checkCrc = true;
        if (type == IHDR) {
            reader.readHeader(length, bitmap);
        } else if (type == PLTE) {
            if (bitmap.present && bitmap.pixelFormat == LinearBitmap::Indexed8) {
                reader.readPalette(length, bitmap);
            } else {
                reader.skip(int64_t(length) + 4, &buffered);
                checkCrc = false;
            }
        } else if (type == IDAT) {
            reader.readImage(length, bitmap);
            imageRead = true;
            // A file cut off after the image data ends the loop quietly.
            buffered.strict = false;
        } else if (type == gAMA) {
            const std::vector<uint8_t> d = reader.readSmallChunk(length, 64);
            if (d.size() >= 4)
                bitmap.gamma = bigEndian32(d.data()) / 100000.0;
        } else if (type == tRNS) {
            reader.readTransparency(length, bitmap);
        } else if (type == IEND) {
            reader.skip(length, &crc);
        } else {
            if ((typeBytes[0] & 0x20) == 0 && type != MHDR && type != MEND && type != DEFI)
                unsupportedData();
            reader.skip(int64_t(length) + 4, &buffered);
            checkCrc = false;
        }
        if (checkCrc) {
            uint8_t stored[4];
            if (buffered.Read(stored, 4) != 4)
                break;
            if (bigEndian32(stored) != crc.getCRC())
                throw Exception(QStringLiteral("CRC error"));
        }
        if (type == IEND)
            break;
    }
    if (!imageRead) {
        bitmap.clear();
        unsupportedData();
    }
}

namespace {

class PngWriter
{
public:
    PngWriter(SeekableStream &out) : out(out), crc(&out) {}

    void writeRaw(const void *data, int32_t n)
    {
        if (out.Write(data, n) != n)
            throw EInOutError(QStringLiteral("Error writing to stream"));
    }

    void chunk(const char *type, const uint8_t *data, uint32_t length)
    {
        uint8_t b[4];
        putBigEndian32(b, length);
        writeRaw(b, 4);
        crc.resetCRC();
        if (crc.Write(type, 4) != 4 || (length && crc.Write(data, int32_t(length)) != int32_t(length)))
            throw EInOutError(QStringLiteral("Error writing to stream"));
        putBigEndian32(b, crc.getCRC());
        writeRaw(b, 4);
    }

    SeekableStream &out;
    Crc32Stream crc;
};

int64_t absSum(const uint8_t *row, int64_t n)
{
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i)
        sum += std::abs(int(int8_t(row[i])));
    return sum;
}

} // namespace

void PngLoader::saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &source)
{
    auto *seekable = dynamic_cast<SeekableStream *>(&stream);
    if (!seekable)
        throw EStreamError(QStringLiteral("Seeking not supported"));
    if (!source.present
        || (source.pixelFormat != LinearBitmap::Indexed8 && source.pixelFormat != LinearBitmap::Grey16
            && source.pixelFormat != LinearBitmap::Bgr24))
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));

    const bool mng = ext.compare(QLatin1String("MNG"), Qt::CaseInsensitive) == 0;
    const LinearBitmap &bitmap = source;
    const int channels = bitmap.pixelFormat == LinearBitmap::Bgr24 ? 3 : 1;
    // Samples of 1, 2 and 4 bits are written as 8-bit samples.
    const int bitDepth = bitmap.pixelFormat == LinearBitmap::Grey16 ? 16 : 8;
    int colorType;
    if (bitmap.pixelFormat == LinearBitmap::Bgr24)
        colorType = 2;
    else if (bitmap.isGreyscale())
        colorType = 0;
    else
        colorType = 3;
    const int bpp = channels * bitDepth / 8;
    const int64_t rowBytes = int64_t(bitmap.width) * bpp;

    PngWriter w(*seekable);
    w.writeRaw(mng ? MngSignature : PngSignature, 8);
    if (mng) {
        // One still image: frame size, 1 tick per second, nominal layer,
        // frame and play-time counts of 1, simplicity profile "valid, no
        // extras".
        uint8_t mhdr[28] = {};
        putBigEndian32(mhdr, uint32_t(bitmap.width));
        putBigEndian32(mhdr + 4, uint32_t(bitmap.height));
        putBigEndian32(mhdr + 8, 1);
        putBigEndian32(mhdr + 12, 1);
        putBigEndian32(mhdr + 16, 1);
        putBigEndian32(mhdr + 20, 1);
        putBigEndian32(mhdr + 24, 1);
        w.chunk("MHDR", mhdr, 28);
    }
    uint8_t ihdr[13];
    putBigEndian32(ihdr, uint32_t(bitmap.width));
    putBigEndian32(ihdr + 4, uint32_t(bitmap.height));
    ihdr[8] = uint8_t(bitDepth);
    ihdr[9] = uint8_t(colorType);
    ihdr[10] = 0;
    // PNG's filter method also in MNG: the MNG format allows method 64
    // (intrapixel differencing) for colour images, but libmng, which most
    // programs read MNG with, refuses it. The reader still takes method 64
    // from files written with it before.
    ihdr[11] = 0;
    ihdr[12] = 0;
    w.chunk("IHDR", ihdr, 13);

    if (bitmap.gamma != 0) {
        uint8_t g[4];
        putBigEndian32(g, uint32_t(std::nearbyint(bitmap.gamma * 100000)));
        w.chunk("gAMA", g, 4);
    }
    const bool transparent = bitmap.transparentColor >= 0 && bitmap.transparentKind == colorType
                             && (colorType != 3 || bitmap.transparentColor < 256);
    if (colorType == 3) {
        int entries = 1;
        for (int i = 255; i >= 1; --i) {
            const uint8_t *e = bitmap.palette.get() + 3 * i;
            if (e[0] || e[1] || e[2]) {
                entries = i + 1;
                break;
            }
        }
        if (transparent)
            entries = std::max(entries, bitmap.transparentColor + 1);
        uint8_t plte[PaletteBytes];
        for (int i = 0; i < entries; ++i) {
            plte[3 * i] = bitmap.palette[3 * i + 2];
            plte[3 * i + 1] = bitmap.palette[3 * i + 1];
            plte[3 * i + 2] = bitmap.palette[3 * i];
        }
        w.chunk("PLTE", plte, uint32_t(3 * entries));
    }
    if (transparent) {
        const uint32_t t = uint32_t(bitmap.transparentColor);
        if (colorType == 0) {
            const uint8_t d[2] = {uint8_t(t >> 8), uint8_t(t)};
            w.chunk("tRNS", d, 2);
        } else if (colorType == 2) {
            const uint8_t d[6] = {0, uint8_t(t), 0, uint8_t(t >> 8), 0, uint8_t(t >> 16)};
            w.chunk("tRNS", d, 6);
        } else {
            uint8_t d[256];
            std::memset(d, 255, sizeof d);
            d[t] = 0;
            w.chunk("tRNS", d, t + 1);
        }
    }

    // IDAT: the length is known only at the end.
    const int32_t lengthPos = seekable->getPosition();
    const uint8_t placeholder[4] = {0, 0, 0, 0};
    w.writeRaw(placeholder, 4);
    w.crc.resetCRC();
    Adler32State adler;
    adler32Init(adler);
    {
        Owned<BufferedStream> buffered(new BufferedStream(0, DefaultBufferSize, &w.crc));
        buffered->Write("IDAT", 4);
        const uint8_t zlibHeader[2] = {0x78, 0xDA};
        buffered->Write(zlibHeader, 2);
        {
            Owned<DeflateStream> deflate(new DeflateStream(buffered.p, 1));
            std::vector<uint8_t> raw(static_cast<size_t>(rowBytes), 0);
            std::vector<uint8_t> prev(static_cast<size_t>(rowBytes), 0);
            std::vector<uint8_t> candidates[5];
            for (auto &c : candidates)
                c.assign(size_t(rowBytes) + 1, 0);
            for (int y = 0; y < bitmap.height; ++y) {
                const uint8_t *line = bitmap.scanLine(y);
                switch (bitmap.pixelFormat) {
                case LinearBitmap::Indexed8:
                    std::memcpy(raw.data(), line, size_t(rowBytes));
                    break;
                case LinearBitmap::Grey16:
                    for (int64_t x = 0; x < bitmap.width; ++x) {
                        raw[2 * x] = line[2 * x + 1];
                        raw[2 * x + 1] = line[2 * x];
                    }
                    break;
                default:
                    for (int64_t x = 0; x < bitmap.width; ++x) {
                        const uint8_t b = line[3 * x], g = line[3 * x + 1], r = line[3 * x + 2];
                        raw[3 * x] = r;
                        raw[3 * x + 1] = g;
                        raw[3 * x + 2] = b;
                    }
                    break;
                }
                const uint8_t *cur = raw.data();
                const uint8_t *up = prev.data();
                for (int f = 0; f < 5; ++f)
                    candidates[f][0] = uint8_t(f);
                uint8_t *c0 = candidates[0].data() + 1;
                uint8_t *c1 = candidates[1].data() + 1;
                uint8_t *c2 = candidates[2].data() + 1;
                uint8_t *c3 = candidates[3].data() + 1;
                uint8_t *c4 = candidates[4].data() + 1;
                for (int64_t i = 0; i < rowBytes; ++i) {
                    const int left = i >= bpp ? cur[i - bpp] : 0;
                    const int upLeft = i >= bpp ? up[i - bpp] : 0;
                    const int above = up[i];
                    c0[i] = cur[i];
                    c1[i] = uint8_t(cur[i] - left);
                    c2[i] = uint8_t(cur[i] - above);
                    c3[i] = uint8_t(cur[i] - ((left + above) >> 1));
                    c4[i] = uint8_t(cur[i] - paethPredictor(left, above, upLeft));
                }
                int best = 0;
                int64_t bestSum = absSum(c0, rowBytes);
                for (int f = 1; f < 5; ++f) {
                    const int64_t sum = absSum(candidates[f].data() + 1, rowBytes);
                    if (sum < bestSum) {
                        best = f;
                        bestSum = sum;
                    }
                }
                const int32_t n = int32_t(rowBytes + 1);
                adler32Update(adler, candidates[best].data(), n);
                deflate->Write(candidates[best].data(), n);
                std::swap(raw, prev);
            }
            deflate->finish();
        }
        const uint32_t sum = adler32Final(adler);
        buffered->Write(&sum, 4);
        buffered->finish();
    }
    const int32_t endPos = seekable->getPosition();
    uint8_t b[4];
    putBigEndian32(b, uint32_t(endPos - lengthPos - 8));
    seekable->setPosition(lengthPos);
    w.writeRaw(b, 4);
    seekable->setPosition(endPos);
    putBigEndian32(b, w.crc.getCRC());
    w.writeRaw(b, 4);

    w.chunk("IEND", nullptr, 0);
    if (mng)
        w.chunk("MEND", nullptr, 0);
}

} // namespace diagram

} // namespace zorvo
