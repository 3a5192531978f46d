#pragma once
// Objects that write themselves to a stream, and the string forms shared by
// every file format written through these streams (8-bit text, lengths in bytes,
// little-endian).
#include "codecs/streams/assign_object.h"
#include "codecs/streams/base_stream.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace zorvo {

namespace diagram {

class StreamClass : public AssignObject
{
public:
    const char *className() const override { return "TStreamClass"; }

    virtual void saveToStream(BaseStream &stream);
    virtual void loadFromStream(BaseStream &stream);
    // Writes through a temporary file that replaces fileName only when the
    // whole object has been written, so a failed save leaves the old file.
    virtual void saveToFile(const QString &fileName);
    virtual void loadFromFile(const QString &fileName);
};

// uint16 length + bytes; longer strings are cut to 65535 bytes.
void writeString(const QByteArray &S, BaseStream &stream);
void readString(QByteArray &S, BaseStream &stream);
// int32 length + bytes.
void writeLongString(const QByteArray &S, BaseStream &stream);
void readLongString(QByteArray &S, BaseStream &stream);
// The lines, each followed by CR LF, as a long string; null List = empty.
void writeStringList(const QByteArrayList *List, BaseStream &stream);
// Replaces List's lines with the stored text split at CR, LF or CR LF.
void readStringList(QByteArrayList &List, BaseStream &stream);

} // namespace diagram

} // namespace zorvo
