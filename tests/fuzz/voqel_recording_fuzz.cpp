// Acquisition-system recordings: any configuration, data and marker files
// (the input cut at bytes 0x01) load, and the overview and window reads stay
// within their arrays.
#include <QTemporaryDir>

#include "measurement/timeseries/voqel_recording.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;  // the reads visit every frame a file describes
    static QTemporaryDir dir;
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const QString c = dir.path() + "/f.c1";
    write(c, parts.value(0));
    write(dir.path() + "/f.d1", parts.value(1));
    write(dir.path() + "/f.r1", parts.value(2));
    VoqelRecording rec;
    QStringList files, markers;
    try {
        rec.load(c, files, markers);
    } catch (const std::exception &) {
        return 0;
    }
    rec.readOverview(1200);
    rec.readWindow(1200, 3, 0.5);
    rec.readWindow(10, 1, 0.0);
    return 0;
}
