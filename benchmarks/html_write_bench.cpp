// Writing a real HTML page (geany's manual, 300 KB with 43 tables and 21
// pictures) from the rich-text document, against QTextDocument::toHtml of
// the same document in the same run. Goal: our writer at most 1.5 times Qt's
// time. Both include taking what they write out of the QTextDocument.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

namespace {

const QString page = QStringLiteral("/usr/share/doc/geany/html/index.html");

RichDocument *geanyDocument()
{
    static RichDocument *doc = [] {
        QFile f(page);
        if (!f.open(QIODevice::ReadOnly))
            return static_cast<RichDocument *>(nullptr);
        auto *d = new RichDocument;
        HtmlImporter importer;
        importer.basePath = QFileInfo(page).absolutePath() + QLatin1Char('/');
        importer.imageSourceAsName = true;
        importer.importInto(*d, decodeHtmlPage(f.readAll()));
        return d;
    }();
    return doc;
}

void bmHtmlWriterGeany(benchmark::State &state)
{
    RichDocument *doc = geanyDocument();
    if (!doc) {
        state.SkipWithError("needs geany-common");
        return;
    }
    HtmlWriteOptions options;
    options.pagePath = page;
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlWriter::write(doc->items(), doc->styleSet(), options).size());
}
BENCHMARK(bmHtmlWriterGeany)->Unit(benchmark::kMillisecond);

// The part of the writer's time that goes to taking the items out of the
// QTextDocument.
void bmRichDocumentItemsGeany(benchmark::State &state)
{
    RichDocument *doc = geanyDocument();
    if (!doc) {
        state.SkipWithError("needs geany-common");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->items().size());
}
BENCHMARK(bmRichDocumentItemsGeany)->Unit(benchmark::kMillisecond);

void bmQTextDocumentToHtmlGeany(benchmark::State &state)
{
    RichDocument *doc = geanyDocument();
    if (!doc) {
        state.SkipWithError("needs geany-common");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->textDocument()->toHtml().size());
}
BENCHMARK(bmQTextDocumentToHtmlGeany)->Unit(benchmark::kMillisecond);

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
