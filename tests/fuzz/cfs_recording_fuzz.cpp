// CFS recordings: any bytes load, list and read without leaving their
// buffers; damaged files end in a summary line.
#include <QTemporaryDir>

#include "measurement/timeseries/cfs_recording.h"
#include "platform/dialog_service.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static QTemporaryDir dir;
    static const bool quiet = (DialogService::setTestMode(true), true);
    (void)quiet;
    const QString path = dir.path() + "/f.cfs";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(fuzzsupport::bytes(data, size));
    }
    CfsRecording rec;
    QStringList files, markers;
    rec.load(path, files, markers);
    rec.readOverview(1200);
    rec.readWindow(1200, 3, 0.5);
    rec.readWindow(10, 1, 0.0);
    std::vector<double> values;
    rec.readChannelData(3, 0, 100, values);
    return 0;
}
