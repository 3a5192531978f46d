// Saving and loading a diagram of 5,000 objects (shapes, texts and joined
// connectors) against zlib alone on the same body: inflate for loading,
// deflate level 6 for saving. The ratios are printed at the end; the goal is
// at most 3 for both.
#include "codecs/streams/mem_stream.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Times loading and saving one large diagram against raw zlib work on the same bytes. The shared
// fixture builds the document in memory, saves it once, then inflates the compressed part of that
// file, so both sides work from the same data. It is made on first use, outside the timed loops.
// The registered benchmarks run first; main then measures the four jobs again in processor time
// and prints the ratios from the best of 15 runs each.
void buildDocument(DiagramDocument &doc)
{
    doc.reset();
    doc.fontName = QStringLiteral("Arial");
    doc.fontSize = 8;
    DiagramLayer &layer = *(*doc[0])[0];
    DiagramObject *previous = nullptr;
    for (int i = 0; layer.Count < 5000; ++i) {
        // Rows of 40 places, 12000 by 9000 apart: i = 41 gives x = 12000 and y = 9000.
        const int x = (i % 40) * 12000, y = (i / 40) * 9000;
        DiagramObject *shape;
        switch (i % 3) {
        case 0: {
            auto *r = createObject<RectangleObject>();
            r->setText(QStringLiteral("Step %1\\nnext").arg(i));
            shape = r;
            break;
        }
        case 1: {
            // The kind alternates over the flowchart shapes: i = 1 gives fkRounded2 + 1, i = 4
            // gives fkRounded2 itself.
            auto *f = FlowchartObject::create(fkRounded2 + (i % 2));
            f->setText(QStringLiteral("\\BDecision\\b %1").arg(i));
            shape = f;
            break;
        }
        default:
            shape = new TextObject(QStringLiteral("Note number %1 with x\\H2").arg(i));
            break;
        }
        shape->bounds = {x, y, x + 8000, y + 5000};
        layer.add(shape);
        // Connectors count towards the 5000 too. If the shape just added was number 5000, the
        // second look at Count leaves the connector out, so the total does not pass the limit.
        if (previous && previous->linkPoints.size() == 5 && shape->linkPoints.size() == 5 && layer.Count < 5000) {
            auto *line = createObject<ElbowConnector>();
            layer.add(line);
            line->connectEnd(1, previous, 2);
            line->connectEnd(2, shape, 1);
        }
        previous = shape;
    }
}

QByteArray save(DiagramDocument &doc)
{
    MemoryStream m;
    doc.saveToStream(m);
    QByteArray out(m.getSize(), '\0');
    // Reading starts at the current position, so go back to the first byte after the save.
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

QByteArray zlibInflate(const QByteArray &in, qsizetype expected)
{
    z_stream z{};
    // Negative window bits mean raw deflate data, with no zlib header or checksum, and a window of
    // 2^15 = 32768 bytes.
    inflateInit2(&z, -15);
    QByteArray out(expected + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // Z_FINISH in a single call relies on out having room for the whole result. total_out then
    // gives the true length, so expected may be larger than needed.
    inflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return out;
}

QByteArray zlibDeflate(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound reads the settings made by deflateInit2, so it comes after it; its worst-case
    // size lets one deflate call finish.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

struct Fixture
{
    Fixture()
    {
        buildDocument(doc);
        file = save(doc);
        // Everything after the first six bytes of the file is handed to zlib as one raw deflate
        // stream.
        compressed = file.mid(6);
        // 64 << 20 = 67108864 bytes is only a ceiling here. The result is cut to its real length,
        // which the later inflations pass as the expected size.
        body = zlibInflate(compressed, 64 << 20);
    }
    DiagramDocument doc;
    QByteArray file;
    QByteArray compressed;
    QByteArray body;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Loading into an empty document; freeing the loaded one is not timed.
void bmDiagramLoad(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        auto doc = std::make_unique<DiagramDocument>();
        MemBlockStream s(f.file.data(), int32_t(f.file.size()));
        doc->loadFromStream(s);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(bmDiagramLoad)->Unit(benchmark::kMillisecond);

void bmZlibInflateBody(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibInflate(f.compressed, f.body.size()));
}
BENCHMARK(bmZlibInflateBody)->Unit(benchmark::kMillisecond);

void bmDiagramSave(benchmark::State &state)
{
    Fixture &f = fixture();
    // save() also copies the stream into a byte array, so that copy is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(save(f.doc));
}
BENCHMARK(bmDiagramSave)->Unit(benchmark::kMillisecond);

void bmZlibDeflateBody(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibDeflate(f.body));
}
BENCHMARK(bmZlibDeflateBody)->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    timespec t{};
    // This clock adds up the processor time of all threads in the process, so work spread over
    // several threads is counted in full.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Best of a few runs, in seconds of processor time (the wall clock of a
// busy machine says little).
double bestOf(const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < 15; ++i) {
        const double t0 = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Fixture &f = fixture();
    // Each loaded document is freed before the next load, untimed, as a
    // running program frees a closed one: keeping them all would time the
    // system handing out fresh pages rather than the load.
    double load = 1e9;
    for (int i = 0; i < 15; ++i) {
        auto doc = std::make_unique<DiagramDocument>();
        // The document and the stream are made before the clock is read, so only loadFromStream is
        // timed.
        MemBlockStream s(f.file.data(), int32_t(f.file.size()));
        const double t0 = cpuSeconds();
        doc->loadFromStream(s);
        load = std::min(load, cpuSeconds() - t0);
    }
    const double inflateTime = bestOf([&] { zlibInflate(f.compressed, f.body.size()); });
    const double saveTime = bestOf([&] { save(f.doc); });
    const double deflateTime = bestOf([&] { zlibDeflate(f.body); });
    std::printf("diagram of %d objects, body %lld bytes, file %lld bytes\n", (*f.doc[0])[0]->Count,
                static_cast<long long>(f.body.size()), static_cast<long long>(f.file.size()));
    std::printf("load %.3f ms, zlib inflate %.3f ms, save %.3f ms, zlib deflate 6 %.3f ms\n", load * 1e3,
                inflateTime * 1e3, saveTime * 1e3, deflateTime * 1e3);
    std::printf("load / zlib inflate: %.2f (goal <= 3)\n", load / inflateTime);
    std::printf("save / zlib deflate 6: %.2f (goal <= 3)\n", saveTime / deflateTime);
    benchmark::Shutdown();
    return 0;
}
