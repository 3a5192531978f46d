#pragma once
// Draws checkpoints (named anchors) in a view of a RichDocument: a small
// marker where the anchor's object character stands. Installed by
// RichDocument::setCheckpointsShown; without it checkpoints take no room.
#include <QObject>
#include <QTextObjectInterface>

namespace zorvo {

class CheckpointMarker : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit CheckpointMarker(QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *doc, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int position,
                    const QTextFormat &format) override;
};

// Checkpoints while they are hidden: no room, nothing drawn.
class HiddenCheckpoint : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit HiddenCheckpoint(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return {0, 0}; }
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override {}
};

} // namespace zorvo
