#pragma once
// The undo history of the layer being edited: snapshots of the layer's own
// record, the newest last, at most a set number of steps back.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zorvo {

namespace diagram {

class DiagramLayer;

class LayerUndoHistory
{
public:
    // Steps kept; 0 or less switches the history off.
    int limit = 5;
    // The snapshot of the present state, and how many steps can be undone.
    int undoCount = 0;
    // Snapshots after the present one.
    int redoCount = 0;

    void clear();
    // Appends a snapshot of the layer (when the history is on).
    void pushSnapshot(DiagramLayer &layer);
    // After a change: drops what could be redone, keeps at most `limit`
    // steps, names the step and snapshots the new state. The changed count
    // goes up by one; a count that would not be above 0 becomes
    // undoCount + 1, so a state past the saved one never reads as unchanged.
    void recordStep(DiagramLayer &layer, const QString &description, int &modifiedCount);
    // One step back (undo) or forward; false when there is none. The layer
    // is read again from the snapshot.
    bool step(bool undo, DiagramLayer &layer, int &modifiedCount);

    int snapshotCount() const { return int(m_snapshots.size()); }
    QString description(int index) const { return m_descriptions.value(index); }

private:
    QList<QByteArray> m_snapshots;
    QList<QString> m_descriptions;
};

} // namespace diagram

} // namespace zorvo
