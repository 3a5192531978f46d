#pragma once
// Writes a picture as an 8-bit GIF. Pictures with more than 256 colours are
// reduced by median-cut quantizing.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace zorvo {

struct QuantizedImage {
    QList<QRgb> palette;       // at most 256 colours
    QList<uchar> indices;      // width * height palette indices, row by row
    int width = 0;
    int height = 0;
};

// At most maxColors colours (2..256); a picture with no more colours than
// that keeps its colours exactly. Alpha is ignored.
QuantizedImage quantizeImage(const QImage &image, int maxColors = 256);

// The GIF file's bytes; empty with `error` set when the picture cannot be
// written (empty, or larger than GIF's 65535 x 65535).
QByteArray encodeGif(const QImage &image, QString *error = nullptr);

} // namespace zorvo
