#pragma once
// Objects that write themselves to a stream, and the string forms shared by
// every file format of the diagram code base (8-bit text, lengths in bytes,
// little-endian).
#include "diagram/streams/assign_object.h"
#include "diagram/streams/base_stream.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace diagram {

class TStreamClass : public TAssignObject
{
public:
    const char *ClassName() const override { return "TStreamClass"; }

    virtual void SaveToStream(TBaseStream &Stream);
    virtual void LoadFromStream(TBaseStream &Stream);
    // Writes through a temporary file that replaces FileName only when the
    // whole object has been written, so a failed save leaves the old file.
    virtual void SaveToFile(const QString &FileName);
    virtual void LoadFromFile(const QString &FileName);
};

// uint16 length + bytes; longer strings are cut to 65535 bytes.
void WriteString(const QByteArray &S, TBaseStream &Stream);
void ReadString(QByteArray &S, TBaseStream &Stream);
// int32 length + bytes.
void WriteLongString(const QByteArray &S, TBaseStream &Stream);
void ReadLongString(QByteArray &S, TBaseStream &Stream);
// The lines, each followed by CR LF, as a long string; null List = empty.
void WriteStringList(const QByteArrayList *List, TBaseStream &Stream);
// Replaces List's lines with the stored text split at CR, LF or CR LF.
void ReadStringList(QByteArrayList &List, TBaseStream &Stream);

} // namespace diagram
