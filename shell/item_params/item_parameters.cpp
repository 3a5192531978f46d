/*
 * Turns the dialog's field values into an item record and restyles records that match the old list
 * font. applyFields() settles the two kinds first, since extraFieldsFor() then decides from them
 * which extra fields are written. followListFont() walks the tree and finds its records by exact
 * style and by sameColor().
 */
#include "shell/item_params/item_parameters.h"

#include <QColor>

#include "platform/bgr_color.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

namespace itemparams {

ExtraFields extraFieldsFor(ItemKind kind1, ItemKind kind2)
{
    // Tested first, so Executable wins when the other kind is MailAddress.
    if (kind1 == ItemKind::Executable || kind2 == ItemKind::Executable)
        return ExtraFields::Executable;
    if (kind1 == ItemKind::MailAddress || kind2 == ItemKind::MailAddress)
        return ExtraFields::Mail;
    return ExtraFields::None;
}

QString kindLabel(ItemKind kind)
{
    return kind == ItemKind::None ? QString() : itemKindName(kind);
}

// An address kind (90..93) cannot be shown in its label, which stays empty;
// an empty label then means "unchanged", so that OK does not turn a mail
// item into an item without application and drop its subject and text.
static ItemKind kindFromLabel(const QString &name, ItemKind recordKind)
{
    if (name.isEmpty() && recordKind >= ItemKind::Url && recordKind <= ItemKind::MailAddress)
        return recordKind;
    return kindFromName(name);
}

void applyFields(const Fields &f, TreeItemRecord &r)
{
    r.RO1 = f.readOnly1;
    r.RO2 = f.readOnly2;
    r.setDefaultKind(kindFromLabel(f.defaultName, r.defaultKind()));
    r.setAlternativeKind(kindFromLabel(f.alternativeName, r.alternativeKind()));
    // Without a default the alternative moves up: with None and Executable, the second box
    // unchecked, the default becomes Executable with RO1 false, and the second slot ends as None
    // with RO2 true.
    if (r.defaultKind() == ItemKind::None && r.alternativeKind() > ItemKind::None) {
        r.FK1 = r.FK2;
        r.RO1 = r.RO2;
        r.setAlternativeKind(ItemKind::None);
        r.RO2 = true;
    }
    r.TG = f.target;
    // Fields that do not belong to the kinds keep the record's values: Mail leaves WS alone, None
    // leaves EP, DD and WS.
    switch (extraFieldsFor(r.defaultKind(), r.alternativeKind())) {
    case ExtraFields::Executable:
        r.EP = f.parameters;
        r.DD = f.directory;
        r.WS = f.windowStyle;
        break;
    case ExtraFields::Mail:
        r.EP = f.parameters;
        r.DD = f.directory;
        break;
    case ExtraFields::None:
        break;
    }
    r.FC = f.fontColor;
    r.FS = f.fontStyle;
}

bool sameColor(qint32 a, qint32 b)
{
    if (a == b)
        return true;
    // Colours that do not convert to a valid QColor match only by equal numbers.
    const QColor ca = bgrToQColor(a);
    const QColor cb = bgrToQColor(b);
    return ca.isValid() && cb.isValid() && ca.rgba() == cb.rgba();
}

int followListFont(const TreeData &tree, quint8 oldStyle, qint32 oldColor, quint8 newStyle, qint32 newColor)
{
    int changed = 0;
    tree.forEach([&](TreeNode *node) {
        if (!node->hasData())
            return;
        TreeItemRecord &r = *node->data();
        if (r.FS == oldStyle && sameColor(r.FC, oldColor)) {
            r.FS = newStyle;
            r.FC = newColor;
            ++changed;
        }
    });
    return changed;
}

} // namespace itemparams

} // namespace zorvo
