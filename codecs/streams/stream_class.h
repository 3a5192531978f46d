#pragma once
// Objects that write themselves to a stream, and the string forms shared by
// every file format written through these streams (8-bit text, lengths in bytes,
// little-endian).
#include "codecs/streams/assign_object.h"
#include "codecs/streams/base_stream.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace diagram {

class StreamClass : public AssignObject
{
public:
    const char *ClassName() const override { return "TStreamClass"; }

    virtual void SaveToStream(BaseStream &Stream);
    virtual void LoadFromStream(BaseStream &Stream);
    // Writes through a temporary file that replaces FileName only when the
    // whole object has been written, so a failed save leaves the old file.
    virtual void SaveToFile(const QString &FileName);
    virtual void LoadFromFile(const QString &FileName);
};

// uint16 length + bytes; longer strings are cut to 65535 bytes.
void WriteString(const QByteArray &S, BaseStream &Stream);
void ReadString(QByteArray &S, BaseStream &Stream);
// int32 length + bytes.
void WriteLongString(const QByteArray &S, BaseStream &Stream);
void ReadLongString(QByteArray &S, BaseStream &Stream);
// The lines, each followed by CR LF, as a long string; null List = empty.
void WriteStringList(const QByteArrayList *List, BaseStream &Stream);
// Replaces List's lines with the stored text split at CR, LF or CR LF.
void ReadStringList(QByteArrayList &List, BaseStream &Stream);

} // namespace diagram
