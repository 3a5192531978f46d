#pragma once
// PNG files, and the first image of simple MNG files, read and written with
// the program's own streams, deflate and checksums.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/streams/base_stream.h"

#include <cstdint>
#include <cstdlib>

namespace zorvo {

namespace diagram {

class Crc32Stream;

// The data of consecutive IDAT chunks as one stream. Reads come from the
// chunk reader's CRC stream; the CRC of every chunk that ends inside the
// image data is checked on the way.
class IdatStream : public FilterStream
{
public:
    // The chunk reader has just read the type of the first IDAT chunk.
    IdatStream(Crc32Stream *stream, BaseStream *rawStream, int32_t firstChunkLength);
    const char *className() const override { return "TIDATStream"; }

    // Our strictness is our own: the file stream below keeps its own.
    void setStrict(bool value) override { strict = value; }
    int32_t Write(const void *buffer, int32_t count) override;
    // Delivers bytes of the current chunk; moves to the next IDAT chunk only
    // when nothing was delivered yet, so reading ahead never swallows the
    // header of the chunk after the image data.
    int32_t Read(void *buffer, int32_t count) override;
    int32_t available() override { return chunkRemaining; }

    // Moves to the next chunk, which must be an IDAT chunk; false at the end
    // of the file.
    bool nextChunk();
    // Reads and drops what is left of the current chunk.
    void skipRest();

    int32_t chunkRemaining;

private:
    Crc32Stream *crc;
    BaseStream *raw; // the stream under the CRC stream, for lengths and CRCs
};

class PngLoader : public BitmapLoader
{
public:
    bool canLoad(const QString &ext) const override;
    bool canSave(const QString &ext) const override;
    QString loadFilter() const override;

    void loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap) override;
    // stream must be seekable: the length of the IDAT chunk is written last.
    void saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap) override;
};

// The Paeth predictor of the PNG row filters: of left (a), above (b) and
// upper left (c), the one nearest to a + b - c, ties in that order.
inline uint8_t paethPredictor(int a, int b, int c)
{
    // The distances of a + b - c to a, b and c, without forming the sum.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

} // namespace diagram

} // namespace zorvo
