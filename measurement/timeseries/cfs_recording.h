#pragma once
// CFS recordings in the time-series viewer: the summary of the file (its
// general information, file variables, channels, and the flags and first
// values of data section 1), the channel tree, and channels 1 and 2 of data
// section 1 for the overview and the window. The file stays open while the
// reader lives and closes with it.
#include "measurement/timeseries/cfs_file.h"
#include "measurement/timeseries/recording_reader.h"

#include <array>

namespace zorvo {

class CfsRecording : public RecordingReader
{
public:
    static constexpr int ShownChannels = 2;

    void load(const QString &file, QStringList &files, QStringList &markers) override;
    void readOverview(int width) override;
    void readWindow(int width, int compression, double position) override;
    qint64 framesInFile() const override { return pointCount; }

    // Summary pieces (numbers from 0 as the file counts them).
    void listChannels(QStringList &lines);
    bool listVariable(int number, CfsFile::VarKind kind, QStringList &lines, int section);
    bool listSectionChannel(int channel, int section, QStringList &lines);
    // Elements of channel c (from 1) of the shown section.
    qint64 readChannelData(int channel, qint64 first, qint64 count, std::vector<double> &values);
    // The factor a shown channel's elements are multiplied by before they
    // become points: 1 for integer elements; for real-valued elements a power
    // of two that brings the largest magnitude near 2^30, so values such as
    // millivolts keep their shape instead of being rounded to a few steps.
    // The view draws points against the channel's mean and spread, which
    // carry the same factor.
    double pointScale(int channel);

    CfsFile &file() { return m_file; }

    int dataSection = 0;     // the section shown, 1 when the file has any
    qint64 pointCount = 0;   // elements of channel 1 in that section
    int fileChannelCount = 0;

private:
    CfsFile m_file;
    std::array<double, ShownChannels + 1> m_pointScale{};
    bool m_pointScalesKnown = false;
};

} // namespace zorvo
