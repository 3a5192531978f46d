// The acquisition handshake: any answer text and start line parse without
// reading past their bounds, an accepted answer announces a frame the loop
// can hold, and the sampling loop reads any data file through that frame
// with every channel position the set-up allows. Input: answer 0x01 start
// line 0x01 data-file bytes.
#include "measurement/acquisition/acquisition_protocol.h"
#include "measurement/acquisition/sampling_loop.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    AcquisitionAnswer answer;
    const bool accepted = parseAcquisitionAnswer(parts.value(0), true, answer);
    if (accepted && (answer.channelsInFile() < 1 || answer.channelsInFile() > MaxChannelsInFile
                     || answer.sampleFrequency < 1 || answer.names.size() > answer.channelsInFile()))
        fuzzsupport::fail();
    StartRequest request;
    if (parseStartLine(parts.value(1), request) && (request.channels < 1 || request.channels > MaxChannelsInFile))
        fuzzsupport::fail();
    if (!accepted)
        return 0;

    static QTemporaryDir dir;
    const HandshakeFiles files = HandshakeFiles::inFolder(dir.path());
    QFile answerFile(files.answer), data1(files.data1), data2(files.data2);
    if (!answerFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || !data1.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !data2.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    answerFile.write(parts.value(0));
    data1.write(parts.value(2));
    answerFile.close();
    data1.close();
    data2.close();

    SamplingLoop loop(files);
    loop.adcType = AdcDebug;
    loop.channelsInFile = answer.channelsInFile();
    loop.channelCount = qMin(answer.channelsInFile(), 6);
    for (int c = 1; c <= loop.channelCount; ++c)
        loop.channelMap[size_t(c)] = answer.channelsInFile() - c + 1;
    loop.acMode[1] = true;
    loop.averagingFactor = 3;
    loop.fileSwitchSize = 8;
    for (int i = 0; i < 20; ++i)
        if (loop.tick() == SamplingLoop::TickResult::Stopped)
            fuzzsupport::fail();
    return 0;
}
