// Saving a document with its backup, as the editors save, in a folder that
// holds 20,000 other files and in an empty one. Each folder's document is
// opened once as the program opens it; then saves in the two folders
// alternate (each save changes the text, so each one writes the file and
// its backup), and the medians are printed with the ratio. Goal: a save in
// the big folder at most 1.2 times a save in the empty one.
//
//   save_in_big_folder_bench [--runs N] [--files N] [--dir FOLDER]
//
// "--dir" puts the two folders on another file system than the temporary
// folder's (a real disk rather than a memory file system).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "benchmarks/median.h"
#include "platform/atomic_file.h"
#include "platform/text_document.h"

using namespace zorvo;

namespace {

// A program text of about 8 KB whose first line says which save wrote it.
QByteArray documentText(int save)
{
    QByteArray text = "-- save " + QByteArray::number(save) + "\n";
    for (int i = 0; text.size() < 8 * 1024; ++i)
        text += "var byte counter_" + QByteArray::number(i) + " = " + QByteArray::number(i % 256) + "\n";
    return text;
}

bool fillFolder(const QString &folder, int files)
{
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/file%1.jal").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write("x\n") != 2)
            return false;
    }
    return true;
}

// One save as the editors make it; its time in milliseconds, or -1.
double timedSave(const QString &file, const TextFileFormat &format, int save)
{
    const QByteArray text = documentText(save);
    QElapsedTimer t;
    t.start();
    QString error;
    if (!saveDocumentTextWithBackup(file, text.constData(), text.size(), format, &error)) {
        std::fprintf(stderr, "save of %s failed: %s\n", qPrintable(file), qPrintable(error));
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 41;
    int files = 20000;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::clamp(args[i + 1].toInt(), 1, 10000);
        else if (args[i] == QLatin1String("--files"))
            files = std::clamp(args[i + 1].toInt(), 0, 1000000);
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
    }

    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/save_bench-XXXXXX")
                                     : base + QStringLiteral("/save_bench-XXXXXX"));
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("big")) || !QDir(dir.path()).mkdir(QStringLiteral("empty"))) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    const QString bigFolder = dir.filePath(QStringLiteral("big"));
    if (!fillFolder(bigFolder, files)) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(bigFolder));
        return 1;
    }
    const QString documents[2] = {bigFolder + QStringLiteral("/main.jal"), dir.filePath(QStringLiteral("empty/main.jal"))};
    TextFileFormat formats[2];
    for (int side = 0; side < 2; ++side) {
        const QByteArray first = documentText(-1);
        QFile f(documents[side]);
        if (!f.open(QIODevice::WriteOnly) || f.write(first) != first.size())
            return 1;
        f.close();
        // Opened as the program opens a document.
        removeAbandonedTemporaries(documents[side], backupPathFor(documents[side]));
        QByteArray text;
        if (!readDocumentText(documents[side], text, formats[side]))
            return 1;
    }

    // The folders as they are on the disk before a user opens a document in
    // them: written out, so that no save pays for writing out the others.
    ::sync();

    std::vector<double> times[2];
    for (int run = 0; run < runs + 1; ++run) {
        // Which folder goes first changes from run to run.
        for (int k = 0; k < 2; ++k) {
            const int side = (run + k) % 2;
            const double ms = timedSave(documents[side], formats[side], run);
            if (ms < 0)
                return 1;
            if (run > 0) // the first round warms the caches
                times[side].push_back(ms);
        }
    }
    const double big = median(times[0]);
    const double empty = median(times[1]);
    const double ratio = empty > 0 ? big / empty : 0;
    std::printf("%-28s %10s %10s %8s  %s\n", "save with backup", "big ms", "empty ms", "ratio", "(goal <= 1.2)");
    std::printf("%-28s %10.3f %10.3f %8.2f  %s\n", qPrintable(QStringLiteral("%1 files, %2 runs").arg(files).arg(runs)),
                big, empty, ratio, ratio <= 1.2 ? "met" : "NOT MET");
    return ratio <= 1.2 ? 0 : 2;
}
