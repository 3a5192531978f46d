// Opening an HTML page in the rich-text editor, to the page shown and laid
// out, against QTextDocument::setHtml of the same page and the layout of that
// document at the same width. Pages of 100 KB, 1 MB and 10 MB are generated:
// headings, paragraphs with bold, italic and linked words, bulleted and
// numbered lists and tables. Runs of the two sides alternate; the words both
// documents hold are compared, and the medians are printed with the ratio per
// size. Goal: at most 2 times Qt's time at every size.
//
//   html_page_open_bench [--runs N] [--sizes KB,KB,...] [--only ours|qt]
//
// "--only" runs one side once per size (for a profiler) and prints its time.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchmarks/document_words.h"
#include "benchmarks/generated_words.h"
#include "benchmarks/median.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_page_text.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

namespace {

// A page of at least `bytes` bytes, the same for the same size.
QByteArray generatedPage(qint64 bytes)
{
    GeneratedWords n;
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Generated page</title></head>\n<body>\n";
    for (int section = 1; page.size() < bytes; ++section) {
        page += "<h2>Section " + QByteArray::number(section) + ' ' + n.word() + "</h2>\n";
        for (int p = 0; p < 3; ++p)
            page += "<p>" + n.sentence(12 + n.next(30)) + ' ' + n.sentence(8 + n.next(20)) + "</p>\n";
        page += section % 2 ? "<ul>\n" : "<ol>\n";
        for (int i = 0, items = 3 + n.next(4); i < items; ++i)
            page += "<li>" + n.sentence(4 + n.next(10)) + "</li>\n";
        page += section % 2 ? "</ul>\n" : "</ol>\n";
        if (section % 3 == 0) {
            page += "<table border=\"1\">\n";
            for (int r = 0, rows = 2 + n.next(5); r < rows; ++r) {
                page += "<tr>";
                for (int c = 0; c < 4; ++c)
                    page += (r == 0 ? "<th>" : "<td>") + n.sentence(1 + n.next(4)) + (r == 0 ? "</th>" : "</td>");
                page += "</tr>\n";
            }
            page += "</table>\n";
        }
    }
    return page + "</body></html>\n";
}

struct Outcome
{
    double ms = 0;
    QStringList words;
};

constexpr int ViewWidth = 900;

// Ours: the editor window opens the page (as the program does) and is shown;
// timed until the page is laid out and the window idle.
Outcome openInEditor(const QString &settings, const QString &page, bool keepWords)
{
    auto *w = new RichTextEditorWindow(settings);
    w->resize(ViewWidth + 200, 700);
    QElapsedTimer t;
    t.start();
    w->openFile(page);
    w->show();
    QApplication::processEvents();
    w->document().textDocument()->documentLayout()->documentSize();
    QApplication::processEvents();
    Outcome o;
    o.ms = double(t.nsecsElapsed()) / 1e6;
    if (keepWords)
        o.words = wordsOf(textWithoutMarkers(w->document().textDocument()));
    // Hidden first: focus leaves the view while its document is still there.
    w->hide();
    QApplication::processEvents();
    delete w;
    return o;
}

// Qt: setHtml of the decoded page and the layout at the width the editor shows.
Outcome setHtmlAndLayout(const QString &page, bool keepWords)
{
    QElapsedTimer t;
    t.start();
    QFile f(page);
    f.open(QIODevice::ReadOnly);
    QTextDocument doc;
    doc.setHtml(decodeHtmlPage(f.readAll()));
    doc.setTextWidth(ViewWidth);
    doc.documentLayout()->documentSize();
    Outcome o;
    o.ms = double(t.nsecsElapsed()) / 1e6;
    if (keepWords)
        o.words = wordsOf(doc.toPlainText());
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    QList<int> sizesKb{100, 1000, 10000};
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::clamp(args[i + 1].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--sizes")) {
            sizesKb.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizesKb << std::clamp(s.toInt(), 1, 100000);
        }
    }

    QTemporaryDir dir;
    DialogService::setTestMode(true);
    installHtmlPageFiles();
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));

    std::printf("%-10s %12s %12s %8s  %s\n", "page", "ours ms", "setHtml ms", "ratio", "(goal <= 2.0)");
    bool allMet = true;
    for (int kb : sizesKb) {
        const QString page = dir.filePath(QStringLiteral("page%1.html").arg(kb));
        {
            QFile f(page);
            f.open(QIODevice::WriteOnly);
            f.write(generatedPage(qint64(kb) * 1000));
        }
        if (!only.isEmpty()) {
            const Outcome o = only == QLatin1String("qt") ? setHtmlAndLayout(page, false)
                                                          : openInEditor(settings, page, false);
            std::printf("%-10s %s %.1f ms\n", qPrintable(QStringLiteral("%1 KB").arg(kb)), qPrintable(only), o.ms);
            continue;
        }
        std::vector<double> ours, qt;
        bool same = true;
        for (int r = 0; r < runs; ++r) {
            // Alternating, and the first run checks the words.
            const bool check = r == 0;
            Outcome a = openInEditor(settings, page, check);
            Outcome b = setHtmlAndLayout(page, check);
            ours.push_back(a.ms);
            qt.push_back(b.ms);
            if (check && a.words != b.words) {
                same = false;
                const qsizetype n = std::min(a.words.size(), b.words.size());
                qsizetype k = 0;
                while (k < n && a.words[k] == b.words[k])
                    ++k;
                std::fprintf(stderr, "%d KB: the documents differ at word %lld (%lld and %lld words): %s / %s\n", kb,
                             qint64(k), qint64(a.words.size()), qint64(b.words.size()),
                             qPrintable(a.words.mid(k, 5).join(' ')), qPrintable(b.words.mid(k, 5).join(' ')));
            }
        }
        const double o = median(ours), q = median(qt);
        const bool met = same && o <= 2.0 * q;
        allMet = allMet && met;
        std::printf("%-10s %12.1f %12.1f %8.2f  %s\n", qPrintable(QStringLiteral("%1 KB").arg(kb)), o, q, o / q,
                    !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    return allMet ? 0 : 1;
}
