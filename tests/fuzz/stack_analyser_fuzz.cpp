// The stack analyser: the input is a main program and, after each byte
// 0x01, one more file "f1.jal", "f2.jal", ... that it may include (and that
// may include each other or the main program). Whatever the program, the
// analysis ends within its bounds.
#include "jal/stack/stack_analyser.h"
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
    StackAnalyser analyser;
    const bool ok = analyser.analyse(folder.filePath(QStringLiteral("main.jal")), dir.path() + QStringLiteral("/lib"));
    if (!ok && analyser.error() != StackAnalyser::TooLargeMessage)
        fuzzsupport::fail();
    if (int(analyser.procedures.allNodes().size()) > StackAnalyser::MaxCallTreeNodes)
        fuzzsupport::fail();
    if (ok && analyser.procedures.topLevelCount() > 0) {
        analyser.Reverse(analyser.procedures.topLevel(0)->caption);
        analyser.deleteReverse(0);
    }
    return 0;
}
