// Reading, writing and showing a document tree of 50,000 items under one
// parent: the tree file alone, and the whole load of the document tree
// window (file, path changes, expansion) as the program does it at start-up.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include "shell/tree/document_tree_window.h"
#include "shell/tree/tree_file.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace zorvo;

namespace {

// A root with `items` children, every child with a record and a target.
QByteArray flatTreeFile(int items)
{
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, QStringLiteral("Brasswick"));
    root->ensureData().NE = true;
    for (int i = 0; i < items; ++i) {
        TreeNode *n = tree.addChild(root, QStringLiteral("Document %1 \u00e9t\u00e9").arg(i));
        TreeItemRecord &d = n->ensureData();
        d.TG = QStringLiteral("/home/user/documents/folder %1/file-%2.txt").arg(i % 97).arg(i);
        d.FK1 = 2;
    }
    return writeTreeStream(tree, TreeControlState::documentTree());
}

const QByteArray &bigTree()
{
    static const QByteArray bytes = flatTreeFile(50000);
    return bytes;
}

void readTree(benchmark::State &state)
{
    for (auto _ : state) {
        TreeData tree;
        TreeControlState s;
        readTreeStream(bigTree(), tree, s);
        benchmark::DoNotOptimize(tree.topLevelCount());
    }
}
BENCHMARK(readTree)->Unit(benchmark::kMillisecond);

void writeTree(benchmark::State &state)
{
    TreeData tree;
    TreeControlState s;
    readTreeStream(bigTree(), tree, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeTreeStream(tree, s));
}
BENCHMARK(writeTree)->Unit(benchmark::kMillisecond);

// Closing with an unchanged tree: what the save consults to find that the
// file already holds the tree (the snapshot taken when it was read), against
// building the file image to compare it with the bytes read.
void unchangedTreeBySnapshot(benchmark::State &state)
{
    TreeData tree;
    TreeControlState s;
    readTreeStream(bigTree(), tree, s);
    const TreeFileSnapshot snapshot(tree);
    for (auto _ : state) {
        const bool same = snapshot.matches(tree);
        if (!same)
            state.SkipWithError("the snapshot does not match the tree it was taken of");
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(unchangedTreeBySnapshot)->Unit(benchmark::kMillisecond);

void unchangedTreeByFileImage(benchmark::State &state)
{
    TreeData tree;
    TreeControlState s;
    readTreeStream(bigTree(), tree, s);
    const QByteArray stored = writeTreeStream(tree, s);
    for (auto _ : state) {
        const bool same = writeTreeStream(tree, s) == stored;
        if (!same)
            state.SkipWithError("the file image differs from the one it was read from");
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(unchangedTreeByFileImage)->Unit(benchmark::kMillisecond);

// The window's loadTree: file, record expansion, first layout of the view.
void loadTreeWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    QFile f(treeFileName(ini, false));
    f.open(QIODevice::WriteOnly);
    f.write(bigTree());
    f.close();
    for (auto _ : state) {
        DocumentTreeWindow w;
        w.setSettingsFileName(ini);
        w.resize(300, 600);
        w.show();
        w.loadTree();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.treeData().count());
        state.PauseTiming();
        w.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(loadTreeWindow)->Unit(benchmark::kMillisecond);

// The big tree as the document tree window of `dir`'s settings file loads
// it; returns the tree file's name.
QString loadBigTree(const QTemporaryDir &dir, DocumentTreeWindow &w)
{
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    QFile f(treeFileName(ini, false));
    f.open(QIODevice::WriteOnly);
    f.write(bigTree());
    f.close();
    w.setSettingsFileName(ini);
    w.loadTree();
    return f.fileName();
}

// What the session keeper costs while the user works on a big tree: the
// write a few seconds after one item changed (snapshot check, file image,
// checked write, sync and rename), and the pass that finds nothing changed.
void keptTreeAfterOneChange(benchmark::State &state)
{
    QTemporaryDir dir;
    DocumentTreeWindow w;
    loadBigTree(dir, w);
    TreeNode *item = w.treeData().root()->child(25000);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        item->caption = QStringLiteral("Renamed %1").arg(++n);
        state.ResumeTiming();
        QString error;
        if (!w.saveTree(&error))
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(keptTreeAfterOneChange)->Unit(benchmark::kMillisecond);

void keptTreeUnchanged(benchmark::State &state)
{
    QTemporaryDir dir;
    DocumentTreeWindow w;
    const QString treeFile = loadBigTree(dir, w);
    w.saveTree(); // whatever the load itself changed
    QFile f(treeFile);
    f.open(QIODevice::ReadOnly);
    const QByteArray before = f.readAll();
    f.close();
    for (auto _ : state) {
        if (!w.saveTree())
            state.SkipWithError("the unchanged tree could not be kept");
    }
    f.open(QIODevice::ReadOnly);
    if (f.readAll() != before)
        state.SkipWithError("an unchanged tree was written");
}
BENCHMARK(keptTreeUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // "--write FILE N": only writes a tree file of N items (for the
    // comparison script).
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        return f.open(QIODevice::WriteOnly) && f.write(flatTreeFile(std::atoi(argv[3]))) >= 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    bigTree();  // built before the timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
