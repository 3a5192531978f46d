// The JAL declaration scanner: the input is a main program and, after each
// byte 0x01, one more file "f1.jal", "f2.jal", ... that it may include (and
// that may include each other or the main program).
#include "jal/scanner/jal_scanner.h"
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
    for (const QString &old : folder.entryList({QStringLiteral("*.jal")}, QDir::Files))
        folder.remove(old);
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    for (int i = 0; i < parts.size() && i < 16; ++i) {
        QFile f(folder.filePath(i == 0 ? QStringLiteral("main.jal") : QStringLiteral("f%1.jal").arg(i)));
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(parts[i]);
    }
    CodeTreeModel tree;
    JalScanState state;
    WordSet constants;
    QString chip;
    JalScanner scanner(tree, {dir.path(), dir.path() + QStringLiteral("/lib")}, &constants, state);
    scanner.buildJalCodeTree(folder.filePath(QStringLiteral("main.jal")), true, chip);
    // One file node per file at most, plus the include tree's root.
    if (tree.topLevelCount() > 1 + std::min<int>(int(parts.size()), 16))
        fuzzsupport::fail();
    return 0;
}
