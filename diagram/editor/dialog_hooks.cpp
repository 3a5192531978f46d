/*
 * Gives the diagram editor one shared set of hooks and asks it first when a nested dialog or a
 * float prompt is due; an empty hook leads to the real dialog.
 */
#include "diagram/editor/dialog_hooks.h"

#include "expression/value_edits.h"

#include <QDialog>

namespace zorvo {

namespace diagram {

EditorDialogHooks &editorDialogHooks()
{
    static EditorDialogHooks hooks;
    return hooks;
}

int runEditorDialog(QDialog &dialog)
{
    if (editorDialogHooks().run)
        return editorDialogHooks().run(dialog);
    return dialog.exec();
}

bool editorInputFloat(const QString &caption, const QString &prompt, long double &value, long double min,
                      long double max, QWidget *parent)
{
    // The hook gets neither min nor max, so the range binds just the real dialog.
    if (editorDialogHooks().inputFloat)
        return editorDialogHooks().inputFloat(caption, prompt, value);
    return inputFloatDialog(caption, prompt, value, min, max, 120, parent);
}

} // namespace diagram

} // namespace zorvo
