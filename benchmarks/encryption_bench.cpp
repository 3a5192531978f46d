// Encrypting and decrypting a 64 MB file through the program's routines
// against bare 7zz on the same file in the same run (wall time: the work is
// done by the child process). The program's encryption also tests the new
// archive and renames it; its decryption extracts into a temporary folder.
#include "platform/process_runner.h"
#include "shell/encryption/seven_zip_crypt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace zorvo;

namespace {

// Times encryption and decryption of a generated file through SevenZipCrypt against running the
// same 7zz program directly. main finds 7zz, fills the shared Bench, creates the working folders
// and makes the archive that both decryptions read; the benchmark functions depend on all of this
// being done first. Work that only prepares a pass is kept out of the timing. RatioReporter picks
// up the median of each benchmark as it is printed, and main divides these by name for the closing
// table.
constexpr qsizetype FileSize = 64 << 20;
const QString Password = QStringLiteral("bench password");

// Text of the system (licences, Python sources) with numbered lines and
// some random bytes mixed in, so that neither a trivial repetition nor pure
// noise decides the speed.
QByteArray makeContent()
{
    QByteArray text;
    for (const QString &path : {QStringLiteral("/usr/share/common-licenses/GPL-3"),
                                QStringLiteral("/usr/share/common-licenses/Apache-2.0")}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    // With neither licence readable, this text is used, so the loop below still has lines to
    // repeat.
    if (text.isEmpty())
        text = "forever loop\n  pin_a0 = on\n  delay_1ms(100)\nend loop\n";
    std::mt19937 rng(7);
    QByteArray out;
    out.reserve(FileSize);
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; out.size() < FileSize; ++n) {
        out += QByteArray::number(n) + ' ' + lines[n % lines.size()] + '\n';
        // Every 64th line is followed by 32 random letters with no line break, so the next line's
        // number comes right after them.
        if (n % 64 == 0)
            for (int i = 0; i < 32; ++i)
                out += char('a' + rng() % 26);
    }
    // The last piece usually runs past the limit; cut to exactly 67108864 bytes.
    out.resize(FileSize);
    return out;
}

struct Bench {
    QTemporaryDir dir;
    QString program;
    QString plain;      // the file to encrypt
    QString archive;    // its archive, made once for the decryptions
    QByteArray content;
};

// Benchmark functions take only the State, so they reach the shared data through this pointer.
// main points it at its own local before it registers or runs them.
Bench *bench = nullptr;

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

RunResult bare(const QStringList &args)
{
    ProcessRunner runner;
    RunOptions o;
    o.newSession = true;
    // The -p option carries no password, so 7zz asks for one and reads this line as the answer;
    // the line break ends it.
    o.input = Password.toUtf8() + '\n';
    return runner.runAndWait(bench->program, args, o);
}

void encryptOurs(benchmark::State &state)
{
    SevenZipCrypt crypt(bench->program);
    const QString file = bench->dir.path() + "/ours/data.bin";
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(file, bench->content);
        state.ResumeTiming();
        if (!crypt.encrypt(file, Password).ok())
            state.SkipWithError("encryption failed");
    }
}

void encryptBare(benchmark::State &state)
{
    const QString file = bench->dir.path() + "/bare/data.bin";
    const QString archive = bench->dir.path() + "/bare/data_bin.7z";
    writeFile(file, bench->content);
    for (auto _ : state) {
        state.PauseTiming();
        // 7zz a updates an archive that already exists, so the old one goes first, untimed; each
        // pass then builds from nothing.
        QFile::remove(archive);
        state.ResumeTiming();
        if (!bare({"a", "-t7z", "-p", archive, file}).ok())
            state.SkipWithError("7zz a failed");
    }
}

void decryptOurs(benchmark::State &state)
{
    SevenZipCrypt crypt(bench->program);
    // Decryption is expected to put data.bin beside the archive; any other path is reported as a
    // failure.
    const QString plain = QFileInfo(bench->archive).absolutePath() + "/data.bin";
    for (auto _ : state) {
        const SevenZipOutcome o = crypt.decrypt(bench->archive, Password);
        state.PauseTiming();
        if (!o.ok() || o.path != plain)
            state.SkipWithError("decryption failed");
        QFile::remove(plain);
        state.ResumeTiming();
    }
}

void decryptBare(benchmark::State &state)
{
    const QString out = bench->dir.path() + "/bare-out";
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
        if (!bare({"e", "-y", "-o" + out, bench->archive}).ok())
            state.SkipWithError("7zz e failed");
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Bench b;
    bench = &b;
    b.program = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (b.program.isEmpty()) {
        std::fprintf(stderr, "7zz (package 7zip) not installed\n");
        return 1;
    }
    b.content = makeContent();
    for (const char *sub : {"ours", "bare", "source"})
        QDir(b.dir.path()).mkpath(QString::fromLatin1(sub));
    b.plain = b.dir.path() + "/source/data.bin";
    writeFile(b.plain, b.content);
    // Made in its own folder, so the encryption benchmarks do not touch the archive that the
    // decryptions read.
    const SevenZipOutcome made = SevenZipCrypt(b.program).encrypt(b.plain, Password);
    if (!made.ok()) {
        std::fprintf(stderr, "could not make the archive: %s\n", qPrintable(made.detail));
        return 1;
    }
    b.archive = made.path;

    using Fn = void (*)(benchmark::State &);
    const std::pair<const char *, Fn> runs[] = {
        {"encrypt/ours", encryptOurs}, {"encrypt/bare", encryptBare},
        {"decrypt/ours", decryptOurs}, {"decrypt/bare", decryptBare}};
    for (const auto &[name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Gives 0.0 when either median is missing, for example when a filter left a benchmark out, so
    // 0.000 in the table means not measured. Medians of 4600 and 2000 ms give 2.300. Inside, b is
    // a benchmark name and hides the Bench above.
    auto ratio = [&](const std::string &a, const std::string &b) {
        const auto x = reporter.Times.find(a), y = reporter.Times.find(b);
        return x != reporter.Times.end() && y != reporter.Times.end() && y->second > 0 ? x->second / y->second : 0.0;
    };
    std::printf("\n%-28s %8s %8s\n", "64 MB file", "ratio", "goal");
    std::printf("%-28s %8.3f %8s\n", "encrypt+test / 7zz a", ratio("encrypt/ours", "encrypt/bare"), "<= 2.3");
    std::printf("%-28s %8.3f %8s\n", "decrypt / 7zz e", ratio("decrypt/ours", "decrypt/bare"), "<= 1.2");
    benchmark::Shutdown();
    return 0;
}
