// Our PNG reader and writer against Qt's: decoding PngSuite and a large
// truecolour picture written by QImageWriter, and encoding that picture.
// Unless told otherwise, every benchmark runs 5 times with the runs of ours
// and Qt's interleaved (so a busy machine slows both alike); the ratios of
// the medians ours / Qt are printed at the end. The big picture's pixels
// decoded both ways are checked equal first.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/png_loader.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "benchmarks/interleaved_runs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// A named set of PNG files that one benchmark iteration decodes from first to last. The name ends
// the names of the two decode benchmarks, and main builds the same strings again to look up their
// times for the ratio.
struct Input
{
    std::string name;
    std::vector<QByteArray> files;
};

QByteArray largePicture()
{
    // A smooth gradient with some texture, like a photograph or a rendered
    // diagram: neither all noise nor all flat.
    QImage image(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Integer division keeps the gradient within a byte: the last column gives 2999 * 255
            // / 3000 = 254, and the last row below gives 1999 * 255 / 2000 = 254.
            line[3 * x] = uchar(x * 255 / 3000);
            line[3 * x + 1] = uchar(y * 255 / 2000);
            // The waves move 60 either way around 128 and the texture adds 0 to 4, so blue stays
            // between 68 and 192 and the cast to uchar cannot wrap.
            line[3 * x + 2] = uchar(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03) + ((x * 7 + y * 13) % 5));
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return buffer.data();
}

// The large picture must stay the last entry: main takes it with inputs.back() for the pixel check
// and for encoding.
std::vector<Input> makeInputs()
{
    std::vector<Input> inputs;
    Input suite{"pngsuite", {}};
    const QString dir = "/usr/share/go-1.19/src/image/png/testdata/pngsuite";
    for (const QString &name : QDir(dir).entryList({"*.png"}, QDir::Files, QDir::Name)) {
        QFile f(dir + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            suite.files.push_back(f.readAll());
    }
    // Without the folder the list of names is empty; the suite is then left out, so that no
    // benchmark times a loop over nothing.
    if (!suite.files.empty())
        inputs.push_back(suite);
    inputs.push_back({"3000x2000", {largePicture()}});
    return inputs;
}

void ourDecode(const QByteArray &file)
{
    // The stream is given a writable pointer, and data() makes copy detach from the shared bytes.
    // Each decode therefore also pays for copying the file, inside the measured time.
    QByteArray copy = file;
    MemBlockStream in(copy.data(), int32_t(copy.size()));
    LinearBitmap bitmap;
    PngLoader().loadFromStream(in, "PNG", bitmap);
    benchmark::DoNotOptimize(bitmap.map.get());
}


} // namespace

int main(int argc, char **argv)
{
    // The registered lambdas keep pointers to these elements and run only later, in
    // RunSpecifiedBenchmarks, so the vector must not change after this.
    static std::vector<Input> inputs = makeInputs();
    for (const Input &in : inputs) {
        const Input *input = &in;
        benchmark::RegisterBenchmark(("decode/ours/" + in.name).c_str(), [input](benchmark::State &state) {
            // One iteration decodes the whole set: the time for pngsuite is the sum over its
            // files, not the time of one.
            for (auto _ : state)
                for (const QByteArray &f : input->files)
                    ourDecode(f);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/qt/" + in.name).c_str(), [input](benchmark::State &state) {
            for (auto _ : state)
                for (const QByteArray &f : input->files) {
                    QImage image;
                    image.loadFromData(f, "PNG");
                    benchmark::DoNotOptimize(image.constBits());
                }
        })->Unit(benchmark::kMillisecond);
    }
    // Static, like qtPicture below, so that the encoding lambdas can use it without a capture.
    static LinearBitmap picture;
    {
        QByteArray big = inputs.back().files.front();
        MemBlockStream in(big.data(), int32_t(big.size()));
        PngLoader().loadFromStream(in, "PNG", picture);
    }
    // Both encoders start from the same pixels; Qt's copy is made here, outside its measured time.
    static const QImage qtPicture = picture.toImage();
    {
        QImage qtDecoded;
        qtDecoded.loadFromData(inputs.back().files.front(), "PNG");
        // Both are brought to RGB888 first, because the two decoders may choose different pixel
        // formats and images of different formats do not compare equal.
        if (qtPicture.convertToFormat(QImage::Format_RGB888) != qtDecoded.convertToFormat(QImage::Format_RGB888)) {
            std::fprintf(stderr, "our decoder and Qt's give different pixels for the 3000x2000 picture\n");
            return 1;
        }
    }
    benchmark::RegisterBenchmark("encode/ours/3000x2000", [](benchmark::State &state) {
        for (auto _ : state) {
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            DeviceFilterStream out(&buffer);
            PngLoader().saveToStream(out, "PNG", picture);
            // Each iteration overwrites the counter with the size of the file just written, so
            // speed can be weighed against compression.
            state.counters["bytes"] = double(buffer.size());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encode/qt/3000x2000", [](benchmark::State &state) {
        for (auto _ : state) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.write(qtPicture);
            state.counters["bytes"] = double(buffer.size());
        }
    })->Unit(benchmark::kMillisecond);

    initializeInterleavedRuns(argc, argv);
    MedianTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Divides two medians by benchmark name: 30 ms against 20 ms gives 1.5. A result of 0 means
    // there is no ratio, because a name has no recorded time or Qt's time is not above zero.
    auto ratio = [&](const std::string &a, const std::string &b) {
        const auto x = reporter.Times.find(a);
        const auto y = reporter.Times.find(b);
        return x != reporter.Times.end() && y != reporter.Times.end() && y->second > 0 ? x->second / y->second : 0.0;
    };
    std::printf("\n%-22s %10s %10s\n", "ours / Qt", "ratio", "goal");
    for (const Input &in : inputs)
        std::printf("%-22s %10.3f %10s\n", ("decode " + in.name).c_str(),
                    ratio("decode/ours/" + in.name, "decode/qt/" + in.name), "<= 1.5");
    std::printf("%-22s %10.3f %10s\n", "encode 3000x2000", ratio("encode/ours/3000x2000", "encode/qt/3000x2000"),
                "<= 2");
    benchmark::Shutdown();
    return 0;
}
