#pragma once
// Little-endian fields of the diagram records, and their strings as
// Windows-1252 bytes.
#include "diagram/streams/base_stream.h"
#include "diagram/streams/stream_class.h"
#include "platform/text_codec.h"

#include <QString>

#include <cstdint>

namespace diagram::record {

inline void writeInt32(BaseStream &s, int32_t v)
{
    const uint32_t u = uint32_t(v);
    const unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    s.Write(b, 4);
}

inline int32_t readInt32(BaseStream &s)
{
    unsigned char b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

inline void writeUInt16(BaseStream &s, uint32_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    s.Write(b, 2);
}

inline uint16_t readUInt16(BaseStream &s)
{
    unsigned char b[2] = {0, 0};
    s.Read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

inline void writeInt8(BaseStream &s, int v)
{
    const unsigned char b = uint8_t(v);
    s.Write(&b, 1);
}

inline uint8_t readUInt8(BaseStream &s)
{
    unsigned char b = 0;
    s.Read(&b, 1);
    return b;
}

inline void writeText(BaseStream &s, const QString &text) { WriteString(encodeWindows1252(text), s); }

inline QString readText(BaseStream &s)
{
    QByteArray bytes;
    ReadString(bytes, s);
    return decodeWindows1252(bytes);
}

inline void writeLongText(BaseStream &s, const QString &text) { WriteLongString(encodeWindows1252(text), s); }

inline QString readLongText(BaseStream &s)
{
    QByteArray bytes;
    ReadLongString(bytes, s);
    return decodeWindows1252(bytes);
}

} // namespace diagram::record
