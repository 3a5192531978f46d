// The multi-file search over the PIC include files and linker scripts
// (/usr/share/gputils, all files, sub-folders) against grep -rn / grep -rni
// for the same text: best of five wall-clock runs each with a warm cache,
// and the ratio engine / grep. Goal: at most 1.5.
//
//     build/benchmarks/multi_file_search_bench [folder] [text]
#include "editor/search/multi_file_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace zorvo;

namespace {

double bestOfFive(const std::function<qsizetype()> &run, qsizetype &count)
{
    run(); // warms the cache
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        count = run();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

qsizetype engine(const QString &folder, const QString &text, bool caseSensitive)
{
    MultiSearchScope scope;
    scope.where = SearchWhere::Directory;
    scope.startFolder = folder;
    const QStringList files = collectFiles(folder, QStringLiteral("*"), true);
    return searchListedFiles(scope, files, TextMatcher(text, caseSensitive, false)).rows.size();
}

// grep writes to a file: with its output on /dev/null it would stop at the first hit.
qsizetype grep(const QString &folder, const QString &text, bool caseSensitive)
{
    QTemporaryFile out;
    if (!out.open())
        return -1;
    QProcess p;
    p.setStandardOutputFile(out.fileName());
    QStringList args{caseSensitive ? QStringLiteral("-rn") : QStringLiteral("-rni"), QStringLiteral("-F"),
                     QStringLiteral("--"), text, folder};
    p.start(QStringLiteral("grep"), args);
    p.waitForFinished(-1);
    return out.readAll().count('\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("/usr/share/gputils/");
    const QString text = args.size() > 2 ? args[2] : QStringLiteral("INTCON");
    if (!QFileInfo(folder).isDir() || QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty()) {
        std::fprintf(stderr, "needs %s (gputils) and grep\n", qPrintable(folder));
        return 1;
    }
    const QString start = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::printf("%-18s %10s %10s %8s %8s %8s\n", "search", "engine ms", "grep ms", "rows", "grep", "ratio");
    for (const bool caseSensitive : {true, false}) {
        qsizetype rows = 0, lines = 0;
        const double ours = bestOfFive([&] { return engine(start, text, caseSensitive); }, rows);
        const double theirs = bestOfFive([&] { return grep(start, text, caseSensitive); }, lines);
        std::printf("%-18s %10.1f %10.1f %8lld %8lld %8.2f\n",
                    qPrintable(text + (caseSensitive ? QStringLiteral(" case") : QStringLiteral(" any case"))), ours,
                    theirs, (long long)rows, (long long)lines, ours / theirs);
    }
    std::printf("goal: ratio <= 1.5\n");
    return 0;
}
