#pragma once
// Helpers of the diagram model tests: documents to and from bytes, raw
// inflate with zlib, and a drawing set-up with a picking image.
#include "codecs/streams/mem_stream.h"
#include "diagram/model/object_list.h"

#include <QByteArray>
#include <QImage>

#include <zlib.h>

using namespace zorvo;

namespace diagramtest {

inline QByteArray streamBytes(diagram::MemoryStream &m)
{
    QByteArray out(m.getSize(), '\0');
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

inline QByteArray saveToBytes(diagram::DiagramDocument &doc)
{
    diagram::MemoryStream m;
    doc.saveToStream(m);
    return streamBytes(m);
}

inline void loadFromBytes(diagram::DiagramDocument &doc, QByteArray bytes)
{
    diagram::MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    doc.loadFromStream(s);
}

inline QByteArray inflateRaw(const QByteArray &in)
{
    z_stream z{};
    inflateInit2(&z, -15);
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(chunk.data());
        z.avail_out = uInt(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk.constData(), chunk.size() - qsizetype(z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return out;
}

// The body of a saved document, inflated.
inline QByteArray savedBody(diagram::DiagramDocument &doc) { return inflateRaw(saveToBytes(doc).mid(6)); }

} // namespace diagramtest
