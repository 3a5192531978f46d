// The BZC explorer and compiler-output lines: the input is a source and,
// after each byte 0x01, one more file "f1.inc", "f2.inc", ... it may include
// (also from each other or itself); the last part also serves as a ROM list.
// Every line of every part is read as a compiler output line too.
#include "editor/code_tree/code_tree_model.h"
#include "jal/bzc_compile.h"
#include "jal/bzc_explorer.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    QDir folder(dir.path());
    for (const QString &old : folder.entryList({QStringLiteral("*.inc")}, QDir::Files))
        folder.remove(old);
    QDir().mkpath(folder.filePath(QStringLiteral("BZC/doc")));
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const int files = std::min<int>(int(parts.size()), 16);
    for (int i = 0; i < files; ++i) {
        QFile f(folder.filePath(i == 0 ? QStringLiteral("main.bzc") : QStringLiteral("f%1.inc").arg(i)));
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(parts[i]);
    }
    QFile rom(folder.filePath(QStringLiteral("BZC/doc/83-rom.txt")));
    if (!rom.open(QIODevice::WriteOnly))
        return 0;
    rom.write(parts.last());
    rom.close();

    CodeTreeModel tree;
    const QString source = folder.filePath(QStringLiteral("main.bzc"));
    BzcExplorer::build(tree, source, dir.path());
    // Root, its three fixed children and one node per include line at most.
    qsizetype includeLines = 0;
    for (int i = 0; i < files; ++i)
        includeLines += parts[i].count('\n') + 1;
    if (tree.topLevelCount() != 1 || qsizetype(tree.allNodes().size()) > 4 + includeLines + parts.last().count('\n') + 1)
        fuzzsupport::fail();

    for (int i = 0; i < files; ++i) {
        for (const QString &line : splitLines(decodeText(parts[i]))) {
            bool message = false;
            const QString shown = rewriteBzcLogLine(line, source, folder.filePath(QStringLiteral("main.bcz")), 3, message);
            QString file;
            int nr = 0, severity = 0;
            parseBzcErrorLine(shown, file, nr, severity);
            if (message != (severity == 2))
                fuzzsupport::fail();
        }
    }
    return 0;
}
