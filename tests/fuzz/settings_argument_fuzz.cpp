// The first argument's file, looked at before the program may write to it:
// any bytes give an answer without reading past the start of the file, and a
// file taken as a settings file holds nothing but blank and comment lines
// (";" or "#") before its first "[" line.
#include <QFile>
#include <QTemporaryDir>

#include "shell/startup/startup.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("given.ini"));
    QByteArray bytes = fuzzsupport::bytes(data, size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    const bool accepted = notASettingsFileReason(path).isEmpty();
    if (accepted) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        bytes.replace('\r', '\n');
        for (const QByteArray &raw : bytes.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('['))
                break;
            if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith('#'))
                fuzzsupport::fail();
        }
    }
    return 0;
}
