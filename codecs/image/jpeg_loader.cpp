/*
 * Decodes and encodes JPEG pictures with libjpeg, and converts bitmaps to grey. JpegLoader reads
 * the whole stream into memory for decode, or lets encode fill a memory buffer that is written out
 * at the end. Both workers report failure by returning false with a message, which the loader
 * turns into an exception; libjpeg's own errors reach them by longjmp through an ErrorManager held
 * in the loader's frame. Grey JPEGs are decoded to Indexed8 with a grey palette and others to
 * Bgr24, so colour channels are reordered on the way in and out.
 */
#include "codecs/image/jpeg_loader.h"

#include "codecs/image/bmp_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/stream_errors.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace zorvo {

namespace diagram {

namespace {

// 512 MiB in bytes. The product is computed as int, where 2^29 still fits; a limit of 2048 MiB
// would need a qint64 factor.
constexpr qint64 MaxJpegFile = 512 * 1024 * 1024;

// libjpeg reports errors through a callback that must not return; it jumps
// back to the call, which then raises the message as our exception.
struct ErrorManager
{
    // Has to stay the first member: libjpeg knows only the address of pub, and errorExit casts
    // that address back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    // The text is formatted before the jump, because the code after setjmp destroys the libjpeg
    // object the message is made from.
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, manager->message);
    longjmp(manager->escape, 1);
}

// Replaces the libjpeg handler for warnings and trace messages. Nothing is printed, and a warning
// about damaged data does not stop the decoding.
void quietWarning(j_common_ptr, int) {}

// Weights red, green and blue as 2, 3 and 1 sixths, and the added 3 rounds to nearest. Pure green
// 255 gives 768 / 6 = 128, and three equal bytes keep their value, so grey stays as it was.
uint8_t greyOf(uint8_t blue, uint8_t green, uint8_t red)
{
    return uint8_t((2 * red + 3 * green + blue + 3) / 6);
}

// The decoding with every libjpeg call between setjmp and the end: no C++
// object with a destructor lives in this frame.
bool decode(const uint8_t *data, size_t size, LinearBitmap &bitmap, ErrorManager &err, QString &failure)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = quietWarning;
    // setjmp returns 0 when first called and 1 when errorExit jumps back. It has to be set before
    // the first libjpeg call that can fail.
    if (setjmp(err.escape)) {
        jpeg_destroy_decompress(&info);
        failure = QString::fromLocal8Bit(err.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // With Huffman coding every 8x8 block of the full-resolution components
    // costs at least one bit of the file (its DC code), so a file can never
    // fill a picture of more blocks than it has bits. Such a picture is
    // refused before it is allocated and decoded from data that is not there.
    // An arithmetic-coded file may spend less than a bit on a block.
    if (!info.arith_code) {
        // Both sides are rounded up to whole blocks: 100 x 50 pixels are 13 * 7 = 91 blocks, so a
        // file of 11 bytes (88 bits) is refused and one of 12 bytes (96 bits) goes on.
        const int64_t blocks = (int64_t(info.image_width) + 7) / 8 * ((int64_t(info.image_height) + 7) / 8);
        if (blocks > int64_t(size) * 8) {
            // Borrows libjpeg's own text for a premature end of file, formatted directly because
            // no library error was raised.
            err.pub.msg_code = JWRN_JPEG_EOF;
            (*err.pub.format_message)(reinterpret_cast<j_common_ptr>(&info), err.message);
            jpeg_destroy_decompress(&info);
            failure = QString::fromLocal8Bit(err.message);
            return false;
        }
    }
    // These settings must follow jpeg_read_header, which sets the defaults, and precede
    // jpeg_start_decompress, which acts on them.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.scale_num = info.scale_denom = 1;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but does not turn CMYK into RGB, so the last step for such
    // files is done in the row loop below.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = int(info.output_width);
    const int h = int(info.output_height);
    const int components = info.output_components;
    // Checked before anything is allocated: raises ELinearBitmap through
    // the caller when the size is unreasonable (no destructor is skipped,
    // since the check is done before create allocates).
    int64_t rowBytes = int64_t(w) * components;
    // The products are formed in 64 bits, so a huge picture cannot overflow its way past the
    // limit. Grey counts one byte per pixel and colour three: 10000 x 10000 in colour is 300000000
    // bytes.
    if (w <= 0 || h <= 0 || rowBytes > MaxBitmapBytes || int64_t(w) * h * (grey ? 1 : 3) > MaxBitmapBytes) {
        jpeg_destroy_decompress(&info);
        // loadFromStream compares against this exact text to choose the exception type, so both
        // places must change together.
        failure = QStringLiteral("Invalid bitmap size");
        return false;
    }
    // The row comes from libjpeg's image pool and is released with the decompressor, also after an
    // error jump, which a buffer owned by a C++ object would not be.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                JDIMENSION(rowBytes), 1);
    bitmap.create(w, h, grey ? LinearBitmap::Indexed8 : LinearBitmap::Bgr24);
    if (grey)
        std::memcpy(bitmap.palette.get(), greyPalette(), PaletteBytes);
    // Adobe writes CMYK inverted; most CMYK JPEGs come from it.
    const bool inverted = cmyk && info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, row, 1);
        uint8_t *out = bitmap.scanLine(y);
        const uint8_t *in = row[0];
        if (grey) {
            std::memcpy(out, in, size_t(w));
        } else if (cmyk) {
            for (int x = 0; x < w; ++x, in += 4, out += 3) {
                int c = in[0], m = in[1], yy = in[2], k = in[3];
                // From here on the four values mean light, not ink, as the inverted files already
                // store them. With no cyan ink (0, so 255) and a black ink of 55 (so 200), red
                // becomes 255 * 200 / 255 = 200.
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                out[0] = uint8_t(yy * k / 255);
                out[1] = uint8_t(m * k / 255);
                out[2] = uint8_t(c * k / 255);
            }
        } else {
            // libjpeg delivers red, green, blue, while the bitmap keeps blue first.
            for (int x = 0; x < w; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Takes Indexed8 or Bgr24 only; any other format would be read as three bytes per pixel, so
// saveToStream converts first. With grey set, one byte per pixel is taken from the colour, which
// relies on its three bytes being equal.
bool encode(const LinearBitmap &bitmap, bool grey, unsigned char **out, unsigned long *outSize, ErrorManager &err,
            QString &failure)
{
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = quietWarning;
    if (setjmp(err.escape)) {
        jpeg_destroy_compress(&info);
        failure = QString::fromLocal8Bit(err.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(bitmap.width);
    info.image_height = JDIMENSION(bitmap.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that has to be set before. No quality is
    // set afterwards, so the library's default applies.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // Three bytes per pixel are enough for both cases; a grey row uses just the first third.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                JDIMENSION(bitmap.width * 3), 1);
    const bool indexed = bitmap.pixelFormat == LinearBitmap::Indexed8;
    while (info.next_scanline < info.image_height) {
        const uint8_t *in = bitmap.scanLine(int(info.next_scanline));
        uint8_t *o = row[0];
        for (int x = 0; x < bitmap.width; ++x) {
            // Finds the blue, green, red triple of the pixel, through the palette or directly in
            // the row, so that the code below need not know the format.
            const uint8_t *bgr = indexed ? bitmap.palette.get() + 3 * in[x] : in + 3 * x;
            if (grey) {
                o[x] = bgr[0]; // grey entries have equal bytes
            } else {
                o[3 * x] = bgr[2];
                o[3 * x + 1] = bgr[1];
                o[3 * x + 2] = bgr[0];
            }
        }
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

// Indexed8 is changed in place, while Bgr24 is rebuilt as an Indexed8 bitmap that replaces the old
// one. An absent bitmap and the other pixel formats are left unchanged.
void convertToGrey(LinearBitmap &bitmap)
{
    if (!bitmap.present)
        return;
    if (bitmap.pixelFormat == LinearBitmap::Indexed8) {
        // The levels are computed from the old palette before it is overwritten. Afterwards each
        // pixel holds its grey level, which the grey palette then shows.
        uint8_t levels[256];
        for (int i = 0; i < 256; ++i)
            levels[i] = greyOf(bitmap.palette[3 * i], bitmap.palette[3 * i + 1], bitmap.palette[3 * i + 2]);
        for (int y = 0; y < bitmap.height; ++y) {
            uint8_t *p = bitmap.scanLine(y);
            for (int x = 0; x < bitmap.width; ++x)
                p[x] = levels[p[x]];
        }
        std::memcpy(bitmap.palette.get(), greyPalette(), PaletteBytes);
        return;
    }
    if (bitmap.pixelFormat != LinearBitmap::Bgr24)
        return;
    LinearBitmap grey;
    grey.create(bitmap.width, bitmap.height, LinearBitmap::Indexed8);
    std::memcpy(grey.palette.get(), greyPalette(), PaletteBytes);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t *in = bitmap.scanLine(y);
        uint8_t *out = grey.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x, in += 3)
            out[x] = greyOf(in[0], in[1], in[2]);
    }
    bitmap.takeOver(grey);
}

bool JpegLoader::canLoad(const QString &ext) const
{
    const QString upper = ext.toUpper();
    return upper == QLatin1String("JPG") || upper == QLatin1String("JPEG") || upper == QLatin1String("JPE");
}

// JPE is accepted for loading but not for saving. The extension comes without a dot, in either
// case.
bool JpegLoader::canSave(const QString &ext) const
{
    const QString upper = ext.toUpper();
    return upper == QLatin1String("JPG") || upper == QLatin1String("JPEG");
}

QString JpegLoader::loadFilter() const
{
    return QStringLiteral("Joint Picture Expert Group (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe");
}

QString JpegLoader::saveFilter() const
{
    return QStringLiteral("Joint Picture Expert Group (*.jpg)|*.jpg");
}

void JpegLoader::loadFromStream(BaseStream &stream, const QString &, LinearBitmap &bitmap)
{
    // Must live until decode returns, since jpeg_mem_src keeps a pointer to these bytes and makes
    // no copy.
    const QByteArray data = readWholeStream(stream, MaxJpegFile);
    ErrorManager err;
    QString failure;
    if (!decode(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), bitmap, err, failure)) {
        // An error in the middle of the picture leaves rows half filled, so the bitmap is emptied
        // before the exception is raised.
        bitmap.clear();
        if (failure == QLatin1String("Invalid bitmap size"))
            throw ELinearBitmap(failure);
        throw Exception(QStringLiteral("JPEG error: ") + failure);
    }
}

void JpegLoader::saveToStream(BaseStream &stream, const QString &, const LinearBitmap &source)
{
    if (!source.present)
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    // 16-bit grey and 32-bit colour are converted to what the encoder takes.
    LinearBitmap converted;
    // Points at source unless a conversion is needed. converted is declared outside the branch
    // because this pointer is used until the encoding is done.
    const LinearBitmap *bitmap = &source;
    if (source.pixelFormat == LinearBitmap::Grey16 || source.pixelFormat == LinearBitmap::Bgr32) {
        converted = source;
        converted.setPixelFormat(source.pixelFormat == LinearBitmap::Grey16 ? LinearBitmap::Indexed8
                                                                             : LinearBitmap::Bgr24);
        bitmap = &converted;
    }
    const bool grey = bitmap->isGreyscale();
    // Given a null pointer and size 0, jpeg_mem_dest allocates the buffer with malloc, which is
    // why it is released with free and not delete.
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    ErrorManager err;
    QString failure;
    const bool ok = encode(*bitmap, grey, &out, &outSize, err, failure);
    QByteArray data;
    if (ok)
        data = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    if (!ok)
        throw Exception(QStringLiteral("JPEG error: ") + failure);
    // Reached only after a complete encoding, so a JPEG error leaves the stream unwritten.
    writeWholeStream(stream, data);
}

} // namespace diagram

} // namespace zorvo
