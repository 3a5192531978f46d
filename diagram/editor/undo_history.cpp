/*
 * Keeps the states of a layer as serialized snapshots and moves among them to undo and redo. The
 * snapshot at index undoCount is the present state, with the older ones below it and redoCount
 * newer ones above. A first pushSnapshot has to come before recordStep, or there is no earlier
 * state for step to return to.
 */
#include "diagram/editor/undo_history.h"

#include "codecs/streams/mem_stream.h"
#include "diagram/model/object_list.h"

namespace zorvo {

namespace diagram {

namespace {

QByteArray snapshotOf(DiagramLayer &layer)
{
    // The joins between objects are saved as indices, so they are brought up to date before
    // writing.
    layer.storeReferences();
    MemoryStream m;
    layer.saveToStream(m);
    QByteArray out(m.getSize(), '\0');
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

} // namespace

void LayerUndoHistory::clear()
{
    m_snapshots.clear();
    m_descriptions.clear();
    undoCount = redoCount = 0;
}

void LayerUndoHistory::pushSnapshot(DiagramLayer &layer)
{
    if (limit <= 0)
        return;
    m_snapshots.append(snapshotOf(layer));
    m_descriptions.append(QString());
}

void LayerUndoHistory::recordStep(DiagramLayer &layer, const QString &description, int &modifiedCount)
{
    if (redoCount > 0) {
        const int drop = std::min<int>(redoCount, int(m_snapshots.size()));
        m_snapshots.resize(m_snapshots.size() - drop);
        m_descriptions.resize(m_descriptions.size() - drop);
        redoCount = 0;
    }
    if (limit > 0) {
        ++undoCount;
        // With limit 2 and three snapshots held, a new step raises undoCount to 3; the oldest
        // snapshot goes, undoCount is 2 again and the append below makes three.
        while (undoCount > limit && !m_snapshots.isEmpty()) {
            m_snapshots.removeFirst();
            m_descriptions.removeFirst();
            --undoCount;
        }
        QString text = description;
        if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        // A description sits with the state before its step, so the newest snapshot has an empty
        // one.
        if (!m_descriptions.isEmpty())
            m_descriptions.last() = text;
        m_snapshots.append(snapshotOf(layer));
        m_descriptions.append(QString());
    }
    ++modifiedCount;
    if (modifiedCount <= 0)
        modifiedCount = undoCount + 1;
}

bool LayerUndoHistory::step(bool undo, DiagramLayer &layer, int &modifiedCount)
{
    if ((undo ? undoCount : redoCount) == 0)
        return false;
    const int d = undo ? -1 : 1;
    const int target = undoCount + d;
    if (target < 0 || target >= m_snapshots.size())
        return false;
    undoCount = target;
    redoCount -= d;
    modifiedCount += d;
    QByteArray bytes = m_snapshots[target];
    layer.Clear();
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    layer.readFromStream(s, DiagramFileVersion);
    return true;
}

} // namespace diagram

} // namespace zorvo
