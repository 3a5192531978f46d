#include "shell/item_params/item_parameters.h"

#include <QColor>

#include "platform/tcolor.h"
#include "shell/data/item_kinds.h"

namespace itemparams {

ExtraFields extraFieldsFor(int kind1, int kind2)
{
    if (kind1 == ExecutableKind || kind2 == ExecutableKind)
        return ExtraFields::Executable;
    if (kind1 == MailAddressKind || kind2 == MailAddressKind)
        return ExtraFields::Mail;
    return ExtraFields::None;
}

QString kindLabel(int kind)
{
    return kind >= 1 && kind <= 63 ? ItemKindName(kind) : QString();
}

// An address kind (90..93) cannot be shown in its label, which stays empty;
// an empty label then means "unchanged", so that OK does not turn a mail
// item into an item without application and drop its subject and text.
static int kindFromLabel(const QString &name, int recordKind)
{
    if (name.isEmpty() && recordKind >= ikUrl && recordKind <= ikMailAddress)
        return recordKind;
    return KindFromName(name);
}

void applyFields(const Fields &f, TreeItemRecord &r)
{
    r.RO1 = f.readOnly1;
    r.RO2 = f.readOnly2;
    r.FK1 = kindFromLabel(f.defaultName, r.FK1);
    r.FK2 = kindFromLabel(f.alternativeName, r.FK2);
    if (r.FK1 == 0 && r.FK2 > 0) {
        r.FK1 = r.FK2;
        r.RO1 = r.RO2;
        r.FK2 = 0;
        r.RO2 = true;
    }
    r.TG = f.target;
    switch (extraFieldsFor(r.FK1, r.FK2)) {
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
    const QColor ca = tcolorToQColor(a);
    const QColor cb = tcolorToQColor(b);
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
