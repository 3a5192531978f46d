/*
 * Builds and parses the short texts that pass between this program and the acquisition program.
 * Both parsers cut the text to MaxHandshakeFileSize, take its first line, split it at "/" and
 * check the numbers against fixed ranges. They fill a local result and copy it out only at the
 * end, so a refused text leaves the caller's object as it was. The start line is parsed strictly,
 * while the answer falls back to defaults for fields that are not numbers.
 */
#include "measurement/acquisition/acquisition_protocol.h"

#include <QDir>
#include <QList>

namespace zorvo {

// The folder "data" and the folder "data/" both give "data/jebadc_start.txt". An empty folder gets
// no slash, which would turn the names into paths at the file system root.
HandshakeFiles HandshakeFiles::inFolder(const QString &dataFolder)
{
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    HandshakeFiles f;
    f.start = folder + QStringLiteral("jebadc_start.txt");
    f.answer = folder + QStringLiteral("jebadc_answer.txt");
    f.data1 = folder + QStringLiteral("jebadc1.dat");
    f.data2 = folder + QStringLiteral("jebadc2.dat");
    f.kill = folder + QStringLiteral("jebadc_kill.txt");
    return f;
}

QByteArray acquisitionStartLine(int adcType, int channels, int sampleFrequency, int fileSwitchSize,
                                const QString &fileName)
{
    QByteArray line;
    // Each number is followed by its own "/", the last one too, and parseStartLine() relies on
    // this when it counts fields.
    for (int v : {adcType, channels, sampleFrequency, fileSwitchSize})
        line += QByteArray::number(v) + '/';
    line += '"' + fileName.toLocal8Bit() + '"';
    return line;
}

namespace {
// Ends a line at CR, LF or CR LF and sets next to the index behind that ending. For "1/5" followed
// by CR LF the line has 3 bytes and next is 5; without a line ending next is the text's size.
QByteArray firstLine(const QByteArray &text, int *next = nullptr)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    if (next) {
        qsizetype n = end;
        if (n < text.size() && text[n] == '\r')
            ++n;
        if (n < text.size() && text[n] == '\n')
            ++n;
        *next = int(n);
    }
    return text.left(end);
}

bool toBoundedInt(const QByteArray &field, int lo, int hi, int &value)
{
    bool ok = false;
    // Parsing in 64 bits lets a number too large for int fail the range test instead of wrapping
    // into it. The value is written only on success.
    const qlonglong v = field.trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    value = int(v);
    return true;
}
} // namespace

bool parseStartLine(const QByteArray &text, StartRequest &request)
{
    const QByteArray line = firstLine(text.left(MaxHandshakeFileSize));
    const qsizetype quote = line.indexOf('"');
    if (quote < 0)
        return false;
    // The closing quote comes last in the line, so its absence shows a text that has not been
    // written to its end.
    const qsizetype close = line.indexOf('"', quote + 1);
    if (close < 0)
        return false;
    // Only the part before the quote is split, because the file name may contain "/" itself.
    const QList<QByteArray> fields = line.left(quote).split('/');
    // Four numbers, each followed by "/", leave an empty fifth field.
    if (fields.size() != 5 || !fields[4].trimmed().isEmpty())
        return false;
    StartRequest r;
    if (!toBoundedInt(fields[0], 0, 1000, r.adcType) || !toBoundedInt(fields[1], 1, MaxChannelsInFile, r.channels)
        || !toBoundedInt(fields[2], 1, 1000000, r.sampleFrequency)
        || !toBoundedInt(fields[3], 1, 1 << 30, r.fileSwitchSize))
        return false;
    r.fileName = QString::fromLocal8Bit(line.mid(quote + 1, close - quote - 1));
    request = r;
    return true;
}

bool parseAcquisitionAnswer(const QByteArray &text, bool withNames, AcquisitionAnswer &answer,
                            QString *error)
{
    const QByteArray bounded = text.left(MaxHandshakeFileSize);
    int next = 0;
    const QByteArray line1 = firstLine(bounded, &next);
    AcquisitionAnswer a;
    a.firstLine = QString::fromLocal8Bit(line1);
    // Fields that are not numbers keep 1, 1 and 100; "the rest" of the line
    // after the second "/" is the frequency.
    const QList<QByteArray> fields = line1.split('/');
    auto number = [](const QByteArray &f, int def) {
        bool ok = false;
        const qlonglong v = f.trimmed().toLongLong(&ok);
        // Numbers outside 32 bits also take the default. This keeps the subtraction for the
        // channel count from overflowing and the later casts to int exact.
        if (!ok || v < -(1LL << 31) || v >= (1LL << 31))
            return qint64(def);
        return qint64(v);
    };
    const qint64 first = fields.size() > 0 ? number(fields[0], 1) : 1;
    const qint64 last = fields.size() > 1 ? number(fields[1], 1) : 1;
    qint64 frequency = 100;
    if (fields.size() > 2) {
        // Everything behind the second "/" counts as one field: 1/5/200 gives 200, but 1/5/200/7
        // leaves "200/7", which is no number, and so gives 100.
        const qsizetype second = line1.indexOf('/', line1.indexOf('/') + 1);
        frequency = number(line1.mid(second + 1), 100);
    }
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("The acquisition program's answer \"%1\" is refused: %2")
                         .arg(a.firstLine, why);
        return false;
    };
    // Both ends are included: 1 and 5 make 5 values, while 3 and 2 make 0 and are refused.
    const qint64 channels = last - first + 1;
    if (channels < 1 || channels > MaxChannelsInFile)
        return refuse(QStringLiteral("it announces %1 values per frame (1 to %2 can be read)")
                          .arg(channels)
                          .arg(MaxChannelsInFile));
    if (frequency < 1 || frequency > 1000000)
        return refuse(QStringLiteral("the sample frequency %1 Hz is out of range").arg(frequency));
    a.first = int(first);
    a.last = int(last);
    a.sampleFrequency = int(frequency);
    if (withNames) {
        const QByteArray line2 = firstLine(bounded.mid(next));
        const QList<QByteArray> names = line2.split('\t');
        // Names beyond the announced channels are ignored, and there may be fewer names than
        // channels, so a reader must check the list's size.
        for (int i = 0; i < names.size() && i < channels; ++i)
            a.names << QString::fromLocal8Bit(names[i]);
    }
    answer = a;
    return true;
}

} // namespace zorvo
