// Laying out a paragraph without a space (a pasted base64 picture, a minified
// script shown as text): our rich-text layout against Qt's own document
// layout, on two documents holding the same page at the same width, with the
// wrap mode the editor's view gives its document. Each side is timed from
// the page width being set to the document's size being known; runs of the
// two sides alternate, both must give the paragraph the same number of lines,
// and the medians are printed with the ratio. Goal: at most 1.5 times Qt's
// time.
//
//   long_word_layout_bench [--runs N] [--chars N,N,...] [--only ours|qt]
//
// "--only" runs one side once per size (for a profiler) and prints its time.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchmarks/median.h"
#include "richtext/layout/rich_text_layout.h"

using namespace zorvo;

namespace {

constexpr qreal PageWidth = 900;

// Base64-like characters, the same for the same length.
QString longWord(int chars)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s(chars, Qt::Uninitialized);
    quint32 x = 1;
    for (int i = 0; i < chars; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = QLatin1Char(alphabet[(x >> 16) % 62]);
    }
    return s;
}

struct Outcome
{
    double ms = 0;
    int lines = 0;
};

Outcome layOut(const QString &html, bool ours)
{
    QTextDocument doc;
    if (ours)
        doc.setDocumentLayout(new RichTextLayout(&doc));
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setHtml(html);
    QElapsedTimer t;
    t.start();
    doc.setPageSize(QSizeF(PageWidth, -1));
    doc.documentLayout()->documentSize();
    Outcome o;
    o.ms = double(t.nsecsElapsed()) / 1e6;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        o.lines += b.layout()->lineCount();
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    QList<int> sizes{250000};
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::clamp(args[i + 1].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--chars")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizes << std::clamp(s.toInt(), 1, 10000000);
        }
    }

    std::printf("%-12s %10s %10s %8s %8s  %s\n", "characters", "ours ms", "Qt ms", "ratio", "lines", "(goal <= 1.5)");
    bool allMet = true;
    for (int chars : sizes) {
        const QString html = QStringLiteral("<html><body><p>%1</p></body></html>").arg(longWord(chars));
        if (!only.isEmpty()) {
            const Outcome o = layOut(html, only != QLatin1String("qt"));
            std::printf("%-12d %s %.1f ms, %d lines\n", chars, qPrintable(only), o.ms, o.lines);
            continue;
        }
        std::vector<double> ours, qt;
        bool same = true;
        int lines = 0;
        for (int r = 0; r < runs; ++r) {
            const Outcome a = layOut(html, true);
            const Outcome b = layOut(html, false);
            ours.push_back(a.ms);
            qt.push_back(b.ms);
            lines = b.lines;
            if (a.lines != b.lines) {
                same = false;
                std::fprintf(stderr, "%d characters: %d lines laid out by ours, %d by Qt\n", chars, a.lines, b.lines);
            }
        }
        const double o = median(ours), q = median(qt);
        const bool met = same && o <= 1.5 * q;
        allMet = allMet && met;
        std::printf("%-12d %10.1f %10.1f %8.2f %8d  %s\n", chars, o, q, o / q, lines,
                    !same ? "DIFFERENT LINES" : met ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    return allMet ? 0 : 1;
}
