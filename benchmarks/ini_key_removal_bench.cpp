// Closing a document whose project file holds very many keys: the file
// (285,000 keys in one section, about 10 MB unless --keys says otherwise) is
// read, every key of the section is removed in one pass, the same number of
// keys is written back and the file is written. The peer is writing the same
// keys to a new file: what the keys cost to write at all. Both are timed on
// the wall clock, file reading and writing included (and on the process's
// processor clock, which other programs on the machine move less), and
// alternate run by run; the medians are printed with their ratio. Goal: at
// most 1 s on the wall clock.
//
// Printed besides: the close of an acquisition document whose signal section
// brought the same keys (the document empties its sections in place), and
// the previous way of removing keys, one call each, on a smaller section
// (--previous-keys, 0 to leave it out): each call then rebuilt the section's
// whole key index, so its time grows with the square of the keys.
//
//   ini_key_removal_bench [--runs N (5)] [--keys N (285000)] [--previous-keys N (5000)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchmarks/median.h"
#include "benchmarks/process_time.h"
#include "measurement/acquisition/acquisition_document.h"
#include "platform/ini_file.h"

using namespace zorvo;

namespace {

QString keyName(int i)
{
    return QStringLiteral("note%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString valueText(int i, int round)
{
    return QStringLiteral("kept here, round %1 #%2").arg(round).arg(i);
}

// A project file whose `section` holds `keys` keys between two small ones.
bool writeBigFile(const QString &path, const QString &section, int keys)
{
    QByteArray text = "[General]\nPanel_treeview=1\n\n[" + section.toUtf8() + "]\n";
    text.reserve(qsizetype(keys) * 40 + 200);
    for (int i = 0; i < keys; ++i)
        text += keyName(i).toUtf8() + '=' + valueText(i, 0).toUtf8() + '\n';
    text += "\n[Special Marks]\nformvis=0\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

// Times `work` on both clocks.
template <typename Work>
Timing timed(Work work)
{
    QElapsedTimer t;
    const double cpu = processMs();
    t.start();
    work();
    return {msSince(t), processMs() - cpu};
}

// Ours: read, remove the section's keys in one pass, write the keys again.
bool removeAndWrite(const QString &path, const QString &section, int keys, int round)
{
    IniFile ini(path);
    const qsizetype removed = ini.deleteKeys(section, [](const QString &) { return true; });
    for (int i = 0; i < keys; ++i)
        ini.writeString(section, keyName(i), valueText(i, round));
    return removed == keys && ini.updateFile();
}

// The peer: the same keys written to a new file.
bool writeNewFile(const QString &path, const QString &section, int keys, int round)
{
    IniFile ini(path);
    for (int i = 0; i < keys; ++i)
        ini.writeString(section, keyName(i), valueText(i, round));
    return ini.updateFile();
}

// An acquisition document's close: read, written over in place, saved.
bool acquisitionClose(const QString &path, int round)
{
    IniFile ini(path);
    AcquisitionDocument doc;
    doc.read(ini);
    doc.sampleFrequency = 100 + round; // so that the file is written
    doc.write(ini);
    return ini.updateFile();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int keys = 285000;
    int previousKeys = 5000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::clamp(args[i + 1].toInt(), 1, 1000);
        else if (args[i] == QLatin1String("--keys"))
            keys = std::clamp(args[i + 1].toInt(), 1, 5000000);
        else if (args[i] == QLatin1String("--previous-keys"))
            previousKeys = std::clamp(args[i + 1].toInt(), 0, 100000);
    }

    QTemporaryDir dir;
    const QString section = QStringLiteral("Bookmarks");
    const QString ours = dir.filePath(QStringLiteral("big_txt.jpr"));
    const QString peer = dir.filePath(QStringLiteral("new_txt.jpr"));
    const QString adc = dir.filePath(QStringLiteral("run.adc"));
    const QString signalSection = AcquisitionDocument::signalSection(1);
    if (!writeBigFile(ours, section, keys) || !writeBigFile(adc, signalSection, keys)) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const qint64 bytes = QFile(ours).size();

    std::vector<double> wall[3], cpu[3]; // ours, the peer, the acquisition document
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const int side = (run + k) % 2;
            bool done = false;
            if (side == 1)
                QFile::remove(peer);
            const Timing t = timed([&] {
                done = side == 0 ? removeAndWrite(ours, section, keys, run + 1)
                                 : writeNewFile(peer, section, keys, run + 1);
            });
            ok = ok && done;
            wall[side].push_back(t.wallMs);
            cpu[side].push_back(t.cpuMs);
        }
        bool done = false;
        const Timing t = timed([&] { done = acquisitionClose(adc, run); });
        ok = ok && done;
        wall[2].push_back(t.wallMs);
        cpu[2].push_back(t.cpuMs);
        // The document keeps only its own keys: the next close starts again
        // from the big file.
        writeBigFile(adc, signalSection, keys);
    }
    if (!ok) {
        std::fprintf(stderr, "a file was not read, emptied or written as it should be\n");
        return 1;
    }

    std::printf("project file of %d keys in one section (%.1f MB), median of %d runs\n", keys,
                double(bytes) / 1e6, runs);
    std::printf("%-44s %10s %10s\n", "", "wall ms", "cpu ms");
    const char *const names[3] = {"read, remove all in one pass, write again", "peer: write the same keys to a new file",
                                  "acquisition document close (same keys)"};
    for (int i = 0; i < 3; ++i)
        std::printf("%-44s %10.1f %10.1f\n", names[i], median(wall[i]), median(cpu[i]));
    const double ourMs = median(wall[0]);
    const double peerMs = median(wall[1]);
    std::printf("%-44s %10.2f %10.2f\n", "ratio ours / peer", peerMs > 0 ? ourMs / peerMs : 0,
                median(cpu[1]) > 0 ? median(cpu[0]) / median(cpu[1]) : 0);

    if (previousKeys > 0) {
        // The previous way, on a smaller section: one call per key.
        const QString small = dir.filePath(QStringLiteral("small_txt.jpr"));
        writeBigFile(small, section, previousKeys);
        IniFile one(small);
        QElapsedTimer t;
        t.start();
        for (const QString &key : one.readSection(section))
            one.deleteKey(section, key);
        const double oneByOne = msSince(t);
        IniFile all(small);
        t.start();
        all.deleteKeys(section, [](const QString &) { return true; });
        const double onePass = msSince(t);
        std::printf("removing %d keys: one call each %.1f ms, one pass %.2f ms\n", previousKeys, oneByOne, onePass);
    }
    const bool met = ourMs <= 1000 && median(wall[2]) <= 1000;
    std::printf("goal: remove and write %d keys in <= 1000 ms  %s\n", keys, met ? "met" : "NOT MET");
    return met ? 0 : 2;
}
