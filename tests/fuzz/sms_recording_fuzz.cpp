// SMS recordings: any bytes convert (or are refused) without leaving the
// channel buffers and tables, and the SMT file that results reads back.
#include <QTemporaryDir>

#include "measurement/timeseries/sms_converter.h"
#include "measurement/timeseries/sms_recording.h"
#include "platform/dialog_service.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static QTemporaryDir dir;
    // Questions get their escape answers; nothing blocks.
    static const bool quiet = (DialogService::setTestMode(true), true);
    (void)quiet;
    const QString sms = dir.path() + "/f.sms";
    const QString smt = dir.path() + "/f.smt";
    QFile::remove(smt);
    QFile::remove(dir.path() + "/f.ini");
    {
        QFile f(sms);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(fuzzsupport::bytes(data, size));
    }
    SmsConverter converter;
    // The time before a first sample is written as frames: keep it short.
    converter.maxLeadingMs = 2000;
    if (converter.convert(sms, smt) != SmsConverter::Converted)
        return 0;
    SmsRecording rec;
    QStringList files, markers;
    try {
        rec.load(sms, files, markers);
    } catch (const std::exception &) {
        return 0;
    }
    rec.readOverview(1200);
    rec.readWindow(1200, 3, 0.5);
    return 0;
}
