// Reading a real RTF file (pandoc's RTF of geany's manual) with our reader,
// against unrtf converting the same file to text in the same run.
#include <QGuiApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"

using namespace zorvo;

namespace {

// Made by prepare() and deleted at the end of main, which removes the folder with the RTF file in
// it. It stays null when no benchmark got as far as converting.
QTemporaryDir *tempDir = nullptr;
QString rtfPath;
QByteArray rtfBytes;

// Makes the RTF once for all three benchmarks: bytes already in rtfBytes mean it is ready. On
// false the caller skips its benchmark with a message.
bool prepare()
{
    if (!rtfBytes.isEmpty())
        return true;
    const QString page = QStringLiteral("/usr/share/doc/geany/html/index.html");
    if (!QFileInfo::exists(page) || QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        return false;
    tempDir = new QTemporaryDir;
    rtfPath = tempDir->filePath(QStringLiteral("geany.rtf"));
    QProcess p;
    // "-s" makes pandoc write a complete RTF document with its header, not just a fragment.
    p.start(QStringLiteral("pandoc"), {"-s", "-f", "html", "-t", "rtf", page, "-o", rtfPath});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    QFile f(rtfPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    rtfBytes = f.readAll();
    return !rtfBytes.isEmpty();
}

void bmRtfReaderGeany(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("needs pandoc and geany-common");
        return;
    }
    const StyleSet styles;
    for (auto _ : state) {
        // The file is opened and read inside the loop, since unrtf also has to read it from disk.
        QFile f(rtfPath);
        f.open(QIODevice::ReadOnly);
        const RtfReader::Result r = RtfReader::read(f.readAll(), styles, rtfPath);
        benchmark::DoNotOptimize(r.items.size());
    }
    // The rate counts the whole file once per iteration: 10 iterations over 2 MB count as 20 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * rtfBytes.size());
}
BENCHMARK(bmRtfReaderGeany)->Unit(benchmark::kMillisecond);

// Parses the bytes already in memory and also fills a document with the items; making and
// destroying that document is part of the time.
void bmRtfReaderIntoDocumentGeany(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("needs pandoc and geany-common");
        return;
    }
    const StyleSet styles;
    for (auto _ : state) {
        RichDocument doc;
        doc.setItems(RtfReader::read(rtfBytes, styles, rtfPath).items);
        benchmark::DoNotOptimize(doc.textDocument());
    }
}
BENCHMARK(bmRtfReaderIntoDocumentGeany)->Unit(benchmark::kMillisecond);

// The work happens in a child process, so compare the wall time: the CPU column counts only this
// process.
void bmUnrtfTextGeany(benchmark::State &state)
{
    if (!prepare() || QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) {
        state.SkipWithError("needs pandoc, unrtf and geany-common");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("unrtf"), {"--text", rtfPath});
        // Output is complete only once unrtf has ended; reading it earlier could give just a part.
        p.waitForFinished(120000);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
}
BENCHMARK(bmUnrtfTextGeany)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A document lays out text: it needs a GUI application (no screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication has already taken Qt's own options out of argc and argv; this takes out the
    // benchmark library's.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete tempDir;
    return 0;
}
