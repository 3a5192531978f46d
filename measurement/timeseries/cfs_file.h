#pragma once
// Our own reader of CFS data files (the filing system of many
// electrophysiology recorders), written from the published description of
// the file layout. It offers the calls the viewer's CFS reader relies on:
// general and file information, variable descriptions and values, channel
// descriptions, the data of a channel in a data section and the section
// flags, and an error flag that is read and cleared like the original
// library's error query.
//
// Layout read (little-endian; version 2, marker "CEDFILE\""):
//   general header, 178 bytes: marker[8], file name[14], file size i32,
//   time[8], date[8], channels i16, file variables i16, data-section
//   variables i16, file header size i16, data-section header size i16,
//   last data-section header i32, data sections u16, disk block size u16,
//   comment[74], section table position i32, unused[40];
//   channels × 48 bytes: name[22], y units[10], x units[10] (texts with a
//   length byte first), data type u8, data kind u8, spacing i16, other i16;
//   (file variables + 1) then (section variables + 1) descriptions of 36
//   bytes: description[22], type u8, zero u8, units[10], offset i16 (the
//   extra last description gives the size of the area); the file
//   variables' values follow the descriptions;
//   the section table: data sections × i32 header positions;
//   a data-section header: previous header i32, data start i32, data size
//   i32, flags u16, unused[16], then channels × 24 bytes: offset i32 (from
//   the data start), points i32, y scale f32, y offset f32, x scale f32,
//   x offset f32, then the section variables' values.
//   Element i of a channel lies at data start + offset + i × spacing.
// Every size and position is checked against the file before it is used.
#include <QFile>
#include <QString>
#include <vector>

namespace zorvo {

class CfsFile
{
public:
    enum VarKind { FileVariable = 0, SectionVariable = 1 };
    enum DataType { Int1 = 0, Word1, Int2, Word2, Int4, Real4, Real8, Text };

    struct GeneralInfo {
        QString time, date, comment;
    };
    struct FileInfo {
        int channels = 0, fileVariables = 0, sectionVariables = 0, sections = 0;
    };
    struct VarDesc {
        int size = 0;  // bytes of the value
        int type = 0;
        int offset = 0;
        QString units, description;
    };
    struct Value {
        int type = 0;
        double number = 0;  // integers exactly, reals as read
        QString text;       // type Text
    };
    struct ChannelDesc {
        QString name, unitsY, unitsX;
        int type = 0, kind = 0, spacing = 0, other = 0;
    };
    struct SectionChannel {
        qint64 offset = 0, points = 0;
        double scaleY = 1, offsetY = 0, scaleX = 1, offsetX = 0;
    };

    static constexpr int GeneralHeaderSize = 178;
    static constexpr int ChannelSize = 48;
    static constexpr int VariableSize = 36;
    static constexpr int SectionHeaderSize = 30;
    static constexpr int SectionChannelSize = 24;
    static constexpr int MaxChannels = 100;
    static constexpr int MaxVariables = 100;

    CfsFile() = default;
    ~CfsFile() { close(); }
    CfsFile(const CfsFile &) = delete;
    CfsFile &operator=(const CfsFile &) = delete;

    // Opens and checks the header and section table; false with
    // `openError()` ("not a CFS file", "file damaged at byte N", or why the
    // file could not be opened).
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString openError() const { return m_openError; }

    GeneralInfo generalInfo() const { return m_general; }
    FileInfo fileInfo() const { return m_info; }
    // Variables, channels and sections numbered from 0 here; a wrong number
    // sets the error flag and returns false.
    bool varDesc(int number, VarKind kind, VarDesc &out);
    bool varValue(int number, VarKind kind, int section, Value &out);
    bool fileChannel(int channel, ChannelDesc &out);
    bool sectionChannel(int channel, int section, SectionChannel &out);
    bool sectionFlags(int section, quint16 &flags);
    // Up to `count` elements of a channel from `first`, each by the
    // channel's own type; returns how many were delivered.
    qint64 channelData(int channel, int section, qint64 first, qint64 count, std::vector<double> &out);
    // Elements of a channel in a section that the file really holds.
    qint64 availableElements(int channel, int section);
    // True (and cleared) when a call failed since the last query.
    bool takeError();
    QString lastError() const { return m_lastError; }

    static int typeSize(int type);
    static QString typeName(int type);

private:
    bool fail(const QString &why);
    bool damaged(qint64 byte);
    bool sectionHeader(int section, qint64 &pos);
    QByteArray readAt(qint64 pos, qint64 size);

    QFile m_file;
    qint64 m_size = 0;
    QString m_openError, m_lastError;
    bool m_error = false;
    GeneralInfo m_general;
    FileInfo m_info;
    int m_fileHeaderSize = 0, m_sectionHeaderSize = 0;
    QByteArray m_header;  // the whole file header
    std::vector<ChannelDesc> m_channels;
    std::vector<VarDesc> m_fileVars, m_sectionVars;
    qint64 m_fileVarArea = 0;
    std::vector<qint64> m_sections;  // header positions
};

// The flags text of a data section: each set bit's label and a comma.
QString cfsFlagsText(quint16 flags);

} // namespace zorvo
