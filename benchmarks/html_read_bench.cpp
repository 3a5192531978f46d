// Reading a real HTML page (geany's manual, 300 KB with 43 tables and 21
// pictures) into the rich-text document, against QTextDocument::setHtml of
// the same text in the same run. Goal: our reader at most 1.5 times Qt's time.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/model/rich_document.h"

namespace {

const QString page = QStringLiteral("/usr/share/doc/geany/html/index.html");

QByteArray pageBytes()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        QFile f(page);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    return bytes;
}

void BM_HtmlImporterGeany(benchmark::State &state)
{
    const QByteArray bytes = pageBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("needs geany-common");
        return;
    }
    for (auto _ : state) {
        RichDocument doc;
        HtmlImporter importer;
        importer.basePath = QFileInfo(page).absolutePath() + QLatin1Char('/');
        importer.importInto(doc, decodeHtmlPage(bytes));
        benchmark::DoNotOptimize(doc.textDocument());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_HtmlImporterGeany)->Unit(benchmark::kMillisecond);

// The reader alone: the item list, without building the QTextDocument.
void BM_HtmlReaderItemsGeany(benchmark::State &state)
{
    const QByteArray bytes = pageBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("needs geany-common");
        return;
    }
    const StyleSet styles;
    for (auto _ : state) {
        HtmlImporter importer;
        importer.basePath = QFileInfo(page).absolutePath() + QLatin1Char('/');
        benchmark::DoNotOptimize(importer.read(decodeHtmlPage(bytes), styles).items.size());
    }
}
BENCHMARK(BM_HtmlReaderItemsGeany)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentSetHtmlGeany(benchmark::State &state)
{
    const QByteArray bytes = pageBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("needs geany-common");
        return;
    }
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(decodeHtmlPage(bytes));
        benchmark::DoNotOptimize(&doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_QTextDocumentSetHtmlGeany)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A document lays out text: it needs a GUI application (no screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
