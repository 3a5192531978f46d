// The interactive trial's readers: any 200 values from the script, any
// interactive strings and any project-file section build a plot whose
// pixels, counts and compression stay in range, and drawing and dragging on
// it stay inside the image. Input: vector bytes 0x01 strings 0x01 INI text.
#include "measurement/acquisition/interactive_trial.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    InteractiveTrial t;
    double row[InteractiveVector::Size] = {};
    const QByteArray raw = parts.value(0);
    std::memcpy(row, raw.constData(), size_t(std::min<qsizetype>(raw.size(), qsizetype(sizeof row))));
    t.vector.fromRow(row);

    const QString strings = QString::fromLatin1(parts.value(1));
    findInteractiveString(strings, QStringLiteral("title"));
    commaField(findInteractiveString(strings, QStringLiteral("labels")), 3);

    IniFile ini(QString{});
    ini.setText(QString::fromLatin1(parts.value(2)));
    for (TrialArea &a : t.plot.areas) {
        a.width = 64;
        a.height = 48;
    }
    t.plot.build(t.vector, &ini, QStringLiteral("InterActive"));
    if (t.plot.compression < 1 || t.plot.compression > TrialPlot::MaxCompression || t.plot.areaCount > 2
        || t.labelCount() > InteractiveTrial::MaxLabels)
        fuzzsupport::fail();
    for (int k = 0; k < 300; ++k)
        t.ring.append(k);
    t.refreshCurves();
    if (t.samplesShown < 0 || t.samplesShown > 1000)
        fuzzsupport::fail();
    QImage image(64, 48, QImage::Format_RGB32);
    for (int r = 1; r <= 2; ++r) {
        t.plot.draw(r, image);
        if (t.plot.press(r, QPoint(10, 10))) {
            t.plot.move(QPoint(-5, 70));
            t.release(QPoint(30, 20));
        }
    }
    return 0;
}
