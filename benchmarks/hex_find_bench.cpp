// FindNext of the hex editor over 256 MiB of a file against glibc memmem on
// the same bytes in memory. Goal: at most 1.5 times memmem's time.
//
//     build/benchmarks/hex_find_bench
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <random>

#include "tools/hex/hex_document.h"

using namespace zorvo;

namespace {

// Times HexDocument::find on a file of random bytes against memmem on the same bytes in memory.
// The shared data is filled and written to a temporary file once, on first use; both benchmarks
// search it for the same pattern and report their speed over the full size.
constexpr qint64 kSize = 256LL * 1024 * 1024;
const QByteArray kPattern("zorvo-hex-needle");

struct Data {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    Data()
    {
        bytes.resize(kSize);
        std::mt19937 rng(7);
        auto *words = reinterpret_cast<quint32 *>(bytes.data());
        for (qint64 i = 0; i < kSize / 4; ++i)
            words[i] = rng();
        // The 16-byte pattern starts 100 bytes before the end, so both searches pass through
        // nearly all the data before they match.
        std::memcpy(bytes.data() + kSize - 100, kPattern.constData(), size_t(kPattern.size()));
        path = dir.filePath("random.bin");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

Data &data()
{
    static Data d;
    return d;
}

void bmHexDocumentFind(benchmark::State &state)
{
    HexDocument doc;
    // Opened before the loop, so opening is not timed.
    doc.open(data().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.find(kPattern, 0, doc.size() - 1, false));
    state.SetBytesProcessed(state.iterations() * kSize);
}

void bmMemmem(benchmark::State &state)
{
    const QByteArray &b = data().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(b.constData(), size_t(b.size()), kPattern.constData(), size_t(kPattern.size())));
    state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(bmMemmem)->Unit(benchmark::kMillisecond);
BENCHMARK(bmHexDocumentFind)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
