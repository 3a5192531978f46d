#pragma once
// What the "Item Parameters" dialog decides without a screen: which extra
// fields an item shows, how the fields become the item's record when the
// dialog closes with OK, and how items that follow the list font keep
// following it when the list font changes.
#include <QString>

#include "shell/data/item_kinds.h"
#include "shell/tree/tree_model.h"

namespace zorvo {

namespace itemparams {

// Extra fields: parameters, folder and window style for executables;
// subject and default text for mail addresses.
enum class ExtraFields { None, Executable, Mail };
ExtraFields extraFieldsFor(ItemKind kind1, ItemKind kind2);

// The name a kind shows in the dialog: empty outside 1..63.
QString kindLabel(ItemKind kind);

// The fields as the dialog holds them when it closes.
struct Fields {
    bool readOnly1 = true;
    bool readOnly2 = false;
    QString defaultName;      // the default application's label
    QString alternativeName;  // the alternative application's label
    QString target;
    QString parameters;       // "Execute Parameters" / "Subject"
    QString directory;        // "Default Directory" / "Default Text"
    int windowStyle = 0;
    quint8 fontStyle = 0;
    qint32 fontColor = 0;
};

// Closing with OK: kinds from the labels (an alternative alone becomes the
// default, opened read-only); the target as typed; the extra fields by kind;
// the caption's style and colour.
void applyFields(const Fields &fields, TreeItemRecord &record);

// Whether two caption colours look the same (a system colour equals the
// plain colour it stands for).
bool sameColor(qint32 a, qint32 b);

// Every record whose caption style and colour equal the old list font's gets
// the new list font's style and colour. Returns how many records changed.
int followListFont(const TreeData &tree, quint8 oldStyle, qint32 oldColor, quint8 newStyle, qint32 newColor);

} // namespace itemparams

} // namespace zorvo
