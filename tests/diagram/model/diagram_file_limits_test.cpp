// Diagram files that inflate into far more than they hold on disk: millions
// of empty layers, or curves of tens of thousands of points. The read stops
// with a message naming the limit long before it reaches the end of such a
// file, and the document keeps what it had.
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/record_io.h"
#include "diagram/model/shape_objects.h"
#include "tests/diagram/diagram_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

using namespace zorvo;
using namespace diagram;
using namespace diagramtest;

namespace {

void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(uint32_t(v) >> (8 * i)));
}

// A raw deflate stream made of pieces, each flushed in full so that its
// compressed bytes refer to nothing before them: a piece's bytes can then be
// repeated to make a body of any size without compressing it all.
class PieceDeflater
{
public:
    PieceDeflater() { deflateInit2(&m_z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); }
    ~PieceDeflater() { deflateEnd(&m_z); }

    QByteArray piece(const QByteArray &in, int flush = Z_FULL_FLUSH)
    {
        QByteArray out;
        QByteArray chunk(1 << 16, '\0');
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_z.avail_in = uInt(in.size());
        do {
            m_z.next_out = reinterpret_cast<Bytef *>(chunk.data());
            m_z.avail_out = uInt(chunk.size());
            deflate(&m_z, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(m_z.avail_out));
        } while (m_z.avail_out == 0 || m_z.avail_in > 0);
        return out;
    }

private:
    z_stream m_z{};
};

QByteArray fileHeader()
{
    return QByteArray("\x03QZd", 4) + QByteArray(1, char(DiagramFileVersion)) + QByteArray(1, '\0');
}

QByteArray bodyStart(int pages)
{
    QByteArray b;
    put16(b, 0); // no font name
    put32(b, 0);
    put32(b, 0);
    put16(b, pages);
    return b;
}

QByteArray emptyLayer()
{
    QByteArray b;
    put32(b, -1);
    put16(b, 0);
    return b;
}

QByteArray pageStart(int layers)
{
    QByteArray b;
    put32(b, 529200);
    put32(b, 748440);
    put16(b, 0); // no title
    put16(b, layers);
    return b;
}

// A whole file: the start of the body, then `repeats` copies of one record,
// then the end; only the three pieces are compressed.
QByteArray repeatedFile(const QByteArray &start, const QByteArray &record, int repeats, const QByteArray &end)
{
    PieceDeflater deflater;
    QByteArray file = fileHeader() + deflater.piece(start);
    const QByteArray one = deflater.piece(record);
    for (int i = 0; i < repeats; ++i)
        file += one;
    return file + deflater.piece(end, Z_FINISH);
}

// 65535 pages of 200 empty layers each: 79 MB once inflated.
QByteArray pagesOfEmptyLayers(int pages, int layers)
{
    QByteArray page = pageStart(layers);
    for (int i = 0; i < layers; ++i)
        page += emptyLayer();
    return repeatedFile(bodyStart(pages), page, pages, emptyLayer());
}

// One page with one layer of curves of `points` points each.
QByteArray curvesOfPoints(int curves, int points)
{
    DiagramLayer sample;
    sample.add(createObject<CurveLine>());
    MemoryStream m;
    sample.DiagramObjectList::saveToStream(m);
    // The list record of one empty curve: a count of 1, the type id, the
    // curve's fields and its point count last.
    const QByteArray emptyCurve = streamBytes(m);
    QByteArray curve = emptyCurve.mid(2, emptyCurve.size() - 4);
    put16(curve, points);
    curve += QByteArray(qsizetype(points) * 8, '\0');
    QByteArray start = bodyStart(1) + pageStart(1);
    put32(start, -1);
    put16(start, curves);
    return repeatedFile(start, curve, curves, emptyLayer());
}

// A page of boxes spread over layers of at most 65535 objects.
QByteArray layersOfBoxes(int layers, int boxesPerLayer)
{
    DiagramLayer sample;
    auto *box = createObject<RectangleObject>();
    box->bounds = {0, 0, 1000, 1000};
    sample.add(box);
    MemoryStream m;
    sample.DiagramObjectList::saveToStream(m);
    const QByteArray oneBox = streamBytes(m).mid(2);
    QByteArray layer;
    put32(layer, -1);
    put16(layer, boxesPerLayer);
    for (int i = 0; i < boxesPerLayer; ++i)
        layer += oneBox;
    return repeatedFile(bodyStart(1) + pageStart(layers), layer, layers, emptyLayer());
}

struct LoadResult
{
    QString error;
    qint64 consumed = 0;
};

LoadResult load(DiagramDocument &doc, QByteArray bytes)
{
    LoadResult r;
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    try {
        doc.loadFromStream(s);
    } catch (const Exception &e) {
        r.error = e.message();
    }
    r.consumed = s.getPosition();
    return r;
}

} // namespace

TEST(DiagramFileLimits, FilesThatInflateIntoTooMuchAreRefusedEarlyWithTheLimit)
{
    const struct
    {
        const char *what;
        std::function<QByteArray()> make;
        int64_t limit;
    } cases[] = {
        {"65535 pages of 200 empty layers", [] { return pagesOfEmptyLayers(65535, 200); },
         record::MaxLayersPerRead},
        {"one page of 2000 curves of 65535 points", [] { return curvesOfPoints(2000, 65535); },
         record::MaxPointsPerRead},
        {"64 layers of 65535 boxes", [] { return layersOfBoxes(64, 65535); }, record::MaxObjectsPerRead},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = c.make();
        DiagramDocument doc;
        doc.reset();
        doc.fontName = QStringLiteral("Courier New");
        const LoadResult r = load(doc, bytes);
        EXPECT_TRUE(r.error.contains(QStringLiteral("more than the %1 ").arg(c.limit))) << c.what << ": "
                                                                                     << r.error.toStdString();
        // It stopped at the limit, far from the end of the file.
        EXPECT_LT(r.consumed, bytes.size() / 4) << c.what;
        EXPECT_EQ(doc.Count, 1) << c.what;
        EXPECT_EQ(doc.fontName, QStringLiteral("Courier New")) << c.what;
    }
}

TEST(DiagramFileLimits, FilesJustWithinTheLimitsStillRead)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        int pages;
    } cases[] = {
        {"65535 pages of one layer", pagesOfEmptyLayers(65535, 1), 65535},
        {"4 curves of 65535 points", curvesOfPoints(4, 65535), 1},
        {"a layer of 65535 boxes", layersOfBoxes(1, 65535), 1},
    };
    for (const auto &c : cases) {
        DiagramDocument doc;
        const LoadResult r = load(doc, c.bytes);
        EXPECT_TRUE(r.error.isEmpty()) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(doc.Count, c.pages) << c.what;
    }
}

TEST(DiagramFileLimits, TheLayerBoundAdmitsThreeLayersOnEveryPageAFileHolds)
{
    // 65535 pages of three layers each, beside the document's inherited
    // layer, is the most the bound admits; one layer more is refused, the
    // message saying how many the file gave by then.
    QByteArray threeLayers = pageStart(3);
    for (int i = 0; i < 3; ++i)
        threeLayers += emptyLayer();
    QByteArray fourLayers = pageStart(4);
    for (int i = 0; i < 4; ++i)
        fourLayers += emptyLayer();
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString error; // empty: it reads
    } cases[] = {
        {"65535 pages of three layers", repeatedFile(bodyStart(65535), threeLayers, 65535, emptyLayer()), QString()},
        {"65534 pages of three layers and one of four",
         repeatedFile(bodyStart(65535), threeLayers, 65534, fourLayers + emptyLayer()),
         QStringLiteral("The diagram holds at least 196606 layers on its pages, more than the 196605 this program reads")},
    };
    for (const auto &c : cases) {
        DiagramDocument doc;
        const LoadResult r = load(doc, c.bytes);
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.error.isEmpty())
            EXPECT_EQ(doc.Count, 65535) << c.what;
    }
}
