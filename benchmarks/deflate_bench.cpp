// Our raw deflate codec against zlib on the same inputs: compressed size,
// compression time and decompression time, with the ratios printed at the end.
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/mem_stream.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

struct Input
{
    std::string name;
    QByteArray data;
};

QByteArray systemText(qsizetype limit)
{
    QStringList files{"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GFDL-1.3",
                      "/usr/share/common-licenses/Apache-2.0"};
    // Python sources follow the licences and are read only while the text is still short of the
    // limit. Sorting by name keeps the input the same from run to run on one machine.
    for (const QString &dir : QDir("/usr/lib").entryList({"python3.*"}, QDir::Dirs))
        for (const QString &f : QDir("/usr/lib/" + dir).entryList({"*.py"}, QDir::Files, QDir::Name))
            files << "/usr/lib/" + dir + "/" + f;
    QByteArray text;
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
        // Files are appended whole and the size is checked afterwards, so the text may overshoot;
        // left() cuts it. With too few files installed the result is shorter than the limit.
        if (text.size() >= limit)
            break;
    }
    return text.left(limit);
}

// About 10 MB of English: the licences, then manual pages of section 1.
QByteArray englishText(qsizetype limit)
{
    QByteArray text;
    const QDir licences("/usr/share/common-licenses");
    // The licences are read without looking at the limit; only the manual pages stop at it, and
    // the final left() trims whatever is over.
    for (const QString &f : licences.entryList(QDir::Files, QDir::Name)) {
        QFile file(licences.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    const QDir man("/usr/share/man/man1");
    for (const QString &f : man.entryList({"*.gz"}, QDir::Files, QDir::Name)) {
        if (text.size() >= limit)
            break;
        gzFile gz = gzopen(QFile::encodeName(man.filePath(f)).constData(), "rb");
        if (!gz)
            continue;
        char buffer[65536];
        int n;
        // gzread returns 0 at the end and a negative number on an error. Both end the loop, and
        // what was unpacked up to then stays in the text.
        while ((n = gzread(gz, buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
        gzclose(gz);
    }
    return text.left(limit);
}

std::vector<Input> makeInputs()
{
    // A fixed seed makes mt19937 deliver the same bytes on every run, so sizes and times can be
    // compared between runs.
    std::mt19937 rng(1);
    QByteArray random(1 << 20, '\0');
    for (auto &c : random)
        c = char(rng());
    // The four inputs cover ordinary text in two sizes, bytes that hardly compress at all and one
    // long run of a single byte.
    return {{"english_10MB", englishText(10 << 20)}, {"text_1MB", systemText(1 << 20)}, {"random_1MB", random}, {"equal_100000", QByteArray(100000, 'A')}};
}

QByteArray ourCompress(const QByteArray &data)
{
    MemoryStream mem;
    {
        // The inner block ends the compressor's life before mem is read. finish() comes after the
        // last Write, and only then is the size of mem taken as the compressed length.
        DeflateStream d(&mem, 1);
        for (qsizetype done = 0; done < data.size();) {
            // Feeds at most 65536 bytes at a time: the input of 100000 bytes goes in as 65536 and
            // then 34464.
            const int n = int(std::min<qsizetype>(65536, data.size() - done));
            d.Write(data.constData() + done, n);
            done += n;
        }
        d.finish();
    }
    QByteArray out(mem.getSize(), '\0');
    // Writing has left the position at the end, so it goes back to the start before the result is
    // copied out.
    mem.setPosition(0);
    mem.Read(out.data(), int32_t(out.size()));
    return out;
}

QByteArray zlibCompress(const QByteArray &data, int level)
{
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum, and a window of
    // 32 KB. The output can therefore be set against ours byte for byte in size and be read by
    // ourDecompress.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible result for these settings, so it comes after
    // deflateInit2. With that much room a single deflate call with Z_FINISH completes the stream.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the upper bound to the bytes really written.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// out has to come in with the unpacked length, since its size decides how much is read. compressed
// is not const because the source stream takes a writable pointer.
void ourDecompress(QByteArray &compressed, QByteArray &out)
{
    MemBlockStream source(compressed.data(), int32_t(compressed.size()));
    DeflateStream d(&source, 0);
    for (qsizetype done = 0; done < out.size();) {
        const int n = int(std::min<qsizetype>(65536, out.size() - done));
        d.Read(out.data() + done, n);
        done += n;
    }
}

void zlibDecompress(const QByteArray &compressed, QByteArray &out)
{
    z_stream z{};
    // Has to match the raw format zlibCompress writes; with positive window bits inflate would
    // look for a zlib header.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // The whole input and an output of the full unpacked size are both at hand, so one call does
    // all the work, without the 64 KB pieces ourDecompress uses.
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
}

// Remembers the CPU time of every run (steadier than wall time on a shared
// machine) so that the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                Times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char **argv)
{
    // The benchmarks registered below keep pointers to these elements, so the vector must not grow
    // or be replaced after the first registration.
    static std::vector<Input> inputs = makeInputs();
    static std::map<std::string, QByteArray> zlib6;
    std::map<std::string, double> sizeRatio;
    for (const Input &in : inputs) {
        // Kept as input for the decompression benchmarks: both decoders unpack the same zlib
        // stream, so their times do not depend on how well our compressor packs.
        zlib6[in.name] = zlibCompress(in.data, 6);
        const QByteArray ours = ourCompress(in.data);
        sizeRatio[in.name] = double(ours.size()) / double(zlib6[in.name].size());
        std::printf("%-14s input %8lld  ours %8lld  zlib-6 %8lld\n", in.name.c_str(), (long long)in.data.size(),
                    (long long)ours.size(), (long long)zlib6[in.name].size());
    }
    for (const Input &in : inputs) {
        // The lambdas copy this pointer and the name, because they run long after the loop
        // variable is gone.
        const QByteArray *data = &in.data;
        const std::string name = in.name;
        benchmark::RegisterBenchmark(("compress/ours/" + name).c_str(), [data](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(ourCompress(*data));
            // Throughput is counted in uncompressed bytes here and in the other three benchmarks,
            // which makes their rates comparable.
            state.SetBytesProcessed(state.iterations() * data->size());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("compress/zlib6/" + name).c_str(), [data](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(zlibCompress(*data, 6));
            state.SetBytesProcessed(state.iterations() * data->size());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decompress/ours/" + name).c_str(), [data, name](benchmark::State &state) {
            // A copy of its own, since ourDecompress asks for writable data; the copy separates
            // from the map's entry at the first run and not again.
            QByteArray packed = zlib6[name];
            QByteArray out(data->size(), '\0');
            for (auto _ : state) {
                ourDecompress(packed, out);
                benchmark::DoNotOptimize(out.data());
            }
            // The comparison stands outside the timed loop and checks the result of the last run.
            if (out != *data)
                state.SkipWithError("output differs");
            state.SetBytesProcessed(state.iterations() * data->size());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decompress/zlib/" + name).c_str(), [data, name](benchmark::State &state) {
            const QByteArray packed = zlib6[name];
            QByteArray out(data->size(), '\0');
            for (auto _ : state) {
                zlibDecompress(packed, out);
                benchmark::DoNotOptimize(out.data());
            }
            state.SetBytesProcessed(state.iterations() * data->size());
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The reporter collects its times during this call, so the table can be printed only after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-14s %12s %12s %12s\n", "input", "size/zlib6", "comp/zlib6", "decomp/zlib");
    std::printf("%-14s %12s %12s %12s\n", "goal", "<= 1.05", "<= 2", "<= 2");
    for (const Input &in : inputs) {
        // Yields 0.0 when one of the two times is missing, as when a filter on the command line
        // left that benchmark out. 30 ms against 20 ms gives 1.500.
        auto ratio = [&](const char *a, const char *b) {
            const auto x = reporter.Times.find(std::string(a) + in.name);
            const auto y = reporter.Times.find(std::string(b) + in.name);
            return x != reporter.Times.end() && y != reporter.Times.end() && y->second > 0 ? x->second / y->second : 0.0;
        };
        std::printf("%-14s %12.3f %12.3f %12.3f\n", in.name.c_str(), sizeRatio[in.name],
                    ratio("compress/ours/", "compress/zlib6/"), ratio("decompress/ours/", "decompress/zlib/"));
    }
    benchmark::Shutdown();
    return 0;
}
