// Opening a big text file in Windows-1250 against the same size in ASCII,
// through the two ways the program opens text: piece by piece into the code
// editor's own copy (readDocumentTextInPieces, what the code editor does)
// and whole (readDocumentText, what the rich-text editor and the tools do).
// The two files hold the same generated Polish words, quotes and dashes, the
// ASCII one with their letters and signs folded to ASCII ("„źródło”" is
// "\"zrodlo\""). Runs of the two sides
// alternate; the texts read are checked (the Windows-1250 one read in that
// code page, and equal to the ASCII one once folded), and the medians of the
// CPU times are printed with the ratio. The peak memory of each open is
// measured in a process of its own that does nothing else (the peak resident
// size over the open, from /proc/self/status after /proc/self/clear_refs
// reset it). Goal: at most 2 times the ASCII file's CPU time and peak memory.
//
//   text_code_page_open_bench [--mb N] [--runs N] [--no-memory] [--only cp1250|ascii]
//
// "--only" opens one side's file once each way (for a profiler) and prints
// the times.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchmarks/median.h"
#include "platform/text_document.h"

using namespace zorvo;

namespace {

// Polish words (UTF-8), many with letters beyond ASCII.
constexpr const char *PolishWords[] = {
    "źródło", "się",     "że",      "jest",    "był",     "będzie",  "można",  "więcej", "również", "między",
    "dzień",  "książka", "miasto",  "ulica",   "człowiek", "żółty",  "łąka",   "gęś",    "ściana",  "jeżeli",
    "przez",  "który",   "która",   "także",   "tylko",   "ponieważ", "wszystko", "zawsze", "dlaczego", "pieniądze",
    "rzeka",  "góra",    "szkoła",  "wieczór", "północ",  "południe", "wschód", "zachód", "słońce",  "księżyc",
    "praca",  "dom",     "okno",    "drzwi",   "stół",    "krzesło", "mleko",  "chleb",  "masło",   "jabłko",
};
constexpr int WordCount = int(sizeof(PolishWords) / sizeof(PolishWords[0]));

// Lines of generated words, at least `bytes` long in Windows-1250 (UTF-8).
QByteArray generatedText(qint64 bytes)
{
    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    QByteArray utf8;
    utf8.reserve(bytes + bytes / 8);
    qint64 encoded = 0; // the size in Windows-1250: one byte a letter
    while (encoded < bytes) {
        QByteArray line;
        for (int i = 0, words = 6 + next(10); i < words; ++i) {
            if (i)
                line += next(8) == 0 ? " – " : " ";
            // Some words quoted, as Polish quotes them.
            const bool quoted = next(10) == 0;
            line += quoted ? "„" : "";
            line += PolishWords[next(WordCount)];
            line += quoted ? "”" : "";
        }
        line += next(4) == 0 ? "…\r\n" : ",\r\n";
        encoded += QString::fromUtf8(line).size();
        utf8 += line;
    }
    return utf8;
}

// The text with its Polish letters as ASCII letters.
QByteArray foldedToAscii(const QByteArray &utf8)
{
    static const QString from = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ„”–…");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ\"\"-.");
    QString text = QString::fromUtf8(utf8);
    for (QChar &c : text) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to[at];
    }
    return text.toLatin1();
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Opened {
    QByteArray text;
    TextFileFormat format;
    double ms = 0;
    bool ok = false;
};

// One open of `file` as the code editor (`pieces`) or the rich-text editor
// and the tools open it; the editor's copy is the text kept.
Opened openFile(const QString &file, bool pieces)
{
    Opened o;
    const double start = cpuMs();
    if (pieces) {
        o.ok = readDocumentTextInPieces(
            file, [&o](qsizetype size) { o.text.reserve(size); },
            [&o](const char *p, qsizetype n) { o.text.append(p, n); }, o.format);
    } else {
        o.ok = readDocumentText(file, o.text, o.format);
    }
    o.ms = cpuMs() - start;
    return o;
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// In a process of its own: one open, then its CPU time and how far the
// resident size rose above what it was before the open.
int measureOnce(const QString &file, bool pieces)
{
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
            return 2;
    }
    const qint64 before = statusKb("VmRSS:");
    const Opened o = openFile(file, pieces);
    const qint64 peak = statusKb("VmHWM:");
    std::printf("%.1f %lld %lld\n", o.ms, qint64(peak - before), qint64(o.text.size()));
    return o.ok ? 0 : 1;
}

struct Memory {
    double peakMb = -1;
};

Memory measureInProcess(const QString &file, bool pieces)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--measure"), file, pieces ? QStringLiteral("pieces") : QStringLiteral("whole")});
    Memory m;
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return m;
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 3)
        m.peakMb = fields[1].toDouble() / 1024.0;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measureOnce(args[2], args[3] == QLatin1String("pieces"));
    int runs = 5;
    qint64 mb = 50;
    bool memory = true;
    QString only;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::clamp(args[++i].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--mb") && i + 1 < args.size())
            mb = std::clamp<qint64>(args[++i].toLongLong(), 1, 1000);
        else if (args[i] == QLatin1String("--no-memory"))
            memory = false;
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
    }

    QTemporaryDir dir;
    const QString codePageFile = dir.filePath(QStringLiteral("polish_cp1250.txt"));
    const QString asciiFile = dir.filePath(QStringLiteral("polish_ascii.txt"));
    const QByteArray utf8 = generatedText(mb * 1000 * 1000);
    const QByteArray ascii = foldedToAscii(utf8);
    {
        QStringEncoder toCodePage("windows-1250");
        const QByteArray bytes = toCodePage(QString::fromUtf8(utf8));
        QFile a(codePageFile), b(asciiFile);
        if (toCodePage.hasError() || bytes.size() != ascii.size() || !a.open(QIODevice::WriteOnly)
            || a.write(bytes) != bytes.size() || !b.open(QIODevice::WriteOnly) || b.write(ascii) != ascii.size()) {
            std::fprintf(stderr, "could not write the two files\n");
            return 2;
        }
        std::printf("two files of %lld bytes each (%s)\n", qint64(bytes.size()), qPrintable(dir.path()));
    }

    if (!only.isEmpty()) {
        const QString file = only == QLatin1String("ascii") ? asciiFile : codePageFile;
        for (const bool pieces : {true, false})
            std::printf("%s %s: %.1f ms\n", qPrintable(only), pieces ? "in pieces" : "whole",
                        openFile(file, pieces).ms);
        return 0;
    }
    std::printf("%-28s %12s %12s %8s  %s\n", "open", "cp1250 ms", "ASCII ms", "ratio", "(goal <= 2.0, CPU)");
    bool allMet = true;
    for (const bool pieces : {true, false}) {
        const char *name = pieces ? "in pieces (code editor)" : "whole (rich text, tools)";
        std::vector<double> ours, peer;
        bool same = true;
        for (int r = 0; r < runs; ++r) {
            // Alternating; every run's texts are checked.
            const Opened a = openFile(codePageFile, pieces);
            const Opened b = openFile(asciiFile, pieces);
            ours.push_back(a.ms);
            peer.push_back(b.ms);
            const bool readRight = a.ok && b.ok && a.format.codePage == "windows-1250" && !a.format.guessedEncoding
                                   && a.text == utf8 && b.text == ascii && foldedToAscii(a.text) == b.text;
            if (!readRight) {
                same = false;
                std::fprintf(stderr, "%s: read as %s, %lld and %lld bytes of text\n", name,
                             qPrintable(encodingName(a.format)), qint64(a.text.size()), qint64(b.text.size()));
            }
        }
        const double o = median(ours), q = median(peer);
        const bool met = same && o <= 2.0 * q;
        allMet = allMet && met;
        std::printf("%-28s %12.1f %12.1f %8.2f  %s\n", name, o, q, o / q,
                    !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    if (memory) {
        std::printf("%-28s %12s %12s %8s  %s\n", "peak memory of one open", "cp1250 MB", "ASCII MB", "ratio",
                    "(goal <= 2.0)");
        for (const bool pieces : {true, false}) {
            const Memory a = measureInProcess(codePageFile, pieces);
            const Memory b = measureInProcess(asciiFile, pieces);
            const bool measured = a.peakMb > 0 && b.peakMb > 0;
            const bool met = measured && a.peakMb <= 2.0 * b.peakMb;
            allMet = allMet && met;
            std::printf("%-28s %12.1f %12.1f %8.2f  %s\n",
                        pieces ? "in pieces (code editor)" : "whole (rich text, tools)", a.peakMb, b.peakMb,
                        measured ? a.peakMb / b.peakMb : 0.0, !measured ? "NOT MEASURED" : met ? "ok" : "MISSED");
        }
    }
    return allMet ? 0 : 1;
}
