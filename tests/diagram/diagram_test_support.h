#pragma once
// Helpers of the diagram model tests: documents to and from bytes, raw
// inflate with zlib, and a drawing set-up with a picking image.
#include "codecs/streams/mem_stream.h"
#include "diagram/model/object_list.h"
#include "diagram/model/state_machine_objects.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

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

// One line per object of what a user sees of it: class, name, text, code
// lines, rectangle, link and link points, and for lines the objects (by
// index in the list) and link points their ends are joined to, with the
// control points of a transition.
inline QStringList describeObjects(const diagram::DiagramObjectList &list)
{
    using namespace diagram;
    QStringList out;
    for (int32_t i = 0; i < list.Count; ++i) {
        DiagramObject *obj = list[i];
        QString d = QStringLiteral("%1 '%2' (%3,%4)-(%5,%6) link %7 points %8")
                        .arg(QString::fromLatin1(obj->className()), obj->name)
                        .arg(obj->bounds.left)
                        .arg(obj->bounds.top)
                        .arg(obj->bounds.right)
                        .arg(obj->bounds.bottom)
                        .arg(obj->link)
                        .arg(obj->linkPoints.size());
        if (obj->supportedProperties() & propertyBit(opText))
            d += QStringLiteral(" text '%1'").arg(obj->getProperty(opText).toString());
        if (auto *state = dynamic_cast<StateMachineShape *>(obj))
            d += QStringLiteral(" kind %1 code '%2'").arg(state->kind).arg(state->lines.join(QLatin1Char('|')));
        if (ConnectorBase *line = obj->toConnector()) {
            for (const ConnectorEnd &end : line->ends)
                d += end.object ? QStringLiteral(" joined %1@%2").arg(list.indexOf(end.object)).arg(end.linkIndex)
                                : QStringLiteral(" loose");
        }
        if (auto *transition = dynamic_cast<StateTransition *>(obj))
            d += QStringLiteral(" via (%1,%2) (%3,%4) label +%5+%6")
                     .arg(transition->controlPoint1.x())
                     .arg(transition->controlPoint1.y())
                     .arg(transition->controlPoint2.x())
                     .arg(transition->controlPoint2.y())
                     .arg(transition->textOffsetX)
                     .arg(transition->textOffsetY);
        out.append(d);
    }
    return out;
}

} // namespace diagramtest
