#pragma once
// The record that every node of the document tree and of the history tree
// carries: what the item opens, with which two item kinds, and how its
// caption looks. The members keep their short stored names because they are
// the property names of the tree files.
#include <QString>
#include <QtGlobal>

#include "shell/data/item_kinds.h"

// Caption font style bits (bit 0 bold .. bit 3 strike-out).
namespace zorvo {

enum TFontStyleBit : quint8 {
    fsBold = 1 << 0,
    fsItalic = 1 << 1,
    fsUnderline = 1 << 2,
    fsStrikeOut = 1 << 3,
};

class TreeItemRecord
{
public:
    TreeItemRecord() = default;

    // Copies all thirteen properties.
    void assign(const TreeItemRecord &other) { *this = other; }

    bool operator==(const TreeItemRecord &) const = default;

    // The two kinds; FK1 and FK2 hold them as their stored numbers.
    ItemKind defaultKind() const { return ItemKind(FK1); }
    ItemKind alternativeKind() const { return ItemKind(FK2); }
    void setDefaultKind(ItemKind kind) { FK1 = qint32(kind); }
    void setAlternativeKind(ItemKind kind) { FK2 = qint32(kind); }

    bool NE = false;   // node expanded (refreshed just before a save)
    quint8 FS = 0;     // caption font style, TFontStyleBit bits
    qint32 FC = 0;     // caption colour, $00BBGGRR or a system colour
    QString TG;        // target: file path, internet or mail address
    qint32 FK1 = 0;    // item kind of the default application
    bool RO1 = true;   // default application opens read-only
    qint32 FK2 = 0;    // item kind of the alternative application
    bool RO2 = false;  // alternative application opens read-only
    QString EP;        // parameters / mail subject / start line
    QString DD;        // working folder / default mail text
    qint32 WS = 0;     // window style of an executable: 0 normal, 1 max, 2 min
    qint32 EI1 = 0;    // bit 0: the target is an encrypted item
    qint32 EI2 = 0;    // unused, kept as read
};

} // namespace zorvo
