// The workbench display's readers: any bytes as a signal file are read by
// seeking within the file's bounds, and any calibration text gives
// calibration points with a usable gain. Input: signal file 0x01
// calibration text.
#include "measurement/workbench_display/signal_display_settings.h"
#include "measurement/workbench_display/signal_plot_reader.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    SignalSlot slot;
    SignalDisplaySettings::parseCalibration(QString::fromLatin1(parts.value(1)), slot);
    if (slot.x1 == slot.x2 && std::isfinite(slot.x1) && std::abs(slot.x1) < 1e15)
        fuzzsupport::fail();

    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/signal.sig");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(parts.value(0));
    }
    SignalPlotReader reader;
    if (!reader.open(path))
        return 0;
    if (reader.channels() < 1 || reader.frames() < 1)
        fuzzsupport::fail();
    for (int width : {1, 7, 400}) {
        const OverviewStep step = reader.overviewStep(width);
        const QVector<double> overview = reader.readOverview(0, step);
        if (overview.size() > reader.frames())
            fuzzsupport::fail();
        const PlotRange range = reader.plotRange(width / 3, width - 1, width, step, 300);
        if (range.points < 1 || range.points > 1000)
            fuzzsupport::fail();
        reader.readPoints(range);
    }
    return 0;
}
