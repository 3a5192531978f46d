// Times the conversion of an SMS recording into an SMT file as the
// time-series viewer does it on opening. One run per call; on stdout
//   convert <ms> frames <n> gaps <0|1>
// benchmarks/sms_convert_vs_numpy.py calls it and compares with numpy.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "measurement/timeseries/sms_converter.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: sms_convert_bench <file.sms> <file.smt>\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    SmsConverter converter;
    const SmsConverter::Outcome outcome =
        converter.convert(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const double ms = t.nsecsElapsed() / 1e6;
    if (outcome != SmsConverter::Converted) {
        std::fprintf(stderr, "conversion failed: %s\n%s\n", qPrintable(converter.failure),
                     qPrintable(converter.errors.join('\n')));
        return 1;
    }
    std::printf("convert %.3f frames %lld gaps %d\n", ms, (long long)converter.framesWritten(),
                converter.gapsFound() ? 1 : 0);
    return 0;
}
