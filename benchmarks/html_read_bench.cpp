// Reading a real HTML page (geany's manual, 300 KB with 43 tables and 21
// pictures) into the rich-text document, against QTextDocument::setHtml of
// the same text in the same run. Goal: our reader at most 1.5 times Qt's time.
// Unless told otherwise, each benchmark runs 5 times with the runs of ours
// and Qt's interleaved; the ratio of the medians is printed at the end. The
// words of the two documents are checked equal first.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/model/rich_document.h"
#include "benchmarks/document_words.h"
#include "benchmarks/interleaved_runs.h"

using namespace zorvo;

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
void bmHtmlReaderItemsGeany(benchmark::State &state)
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
BENCHMARK(bmHtmlReaderItemsGeany)->Unit(benchmark::kMillisecond);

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
    const QByteArray bytes = pageBytes();
    if (!bytes.isEmpty()) {
        RichDocument ours;
        HtmlImporter importer;
        importer.basePath = QFileInfo(page).absolutePath() + QLatin1Char('/');
        importer.importInto(ours, decodeHtmlPage(bytes));
        QTextDocument qt;
        qt.setHtml(decodeHtmlPage(bytes));
        const QStringList a = wordsOf(textWithoutMarkers(ours.textDocument()));
        const QStringList b = wordsOf(qt.toPlainText());
        std::printf("words: ours %lld, Qt %lld, %s\n", qint64(a.size()), qint64(b.size()),
                    a == b ? "the same" : "DIFFERENT (the ratio does not count)");
        if (a != b) {
            qsizetype k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k])
                ++k;
            std::printf("  first difference at word %lld: ours \"%s\", Qt \"%s\"\n", qint64(k),
                        qPrintable(a.mid(k, 6).join(' ')), qPrintable(b.mid(k, 6).join(' ')));
        }
    }
    initializeInterleavedRuns(argc, argv);
    MedianTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.Times.find("BM_HtmlImporterGeany");
    const auto qt = reporter.Times.find("BM_QTextDocumentSetHtmlGeany");
    if (ours != reporter.Times.end() && qt != reporter.Times.end() && qt->second > 0)
        std::printf("\nimporter / setHtml: %.3f (goal <= 1.5)\n", ours->second / qt->second);
    benchmark::Shutdown();
    return 0;
}
