#pragma once
// The nested dialogs of the diagram editor's own dialogs, replaceable so
// that tests drive a dialog without a modal box blocking them. Every hook
// left empty shows the real dialog.
#include <QString>

#include <cstdint>
#include <functional>

class QDialog;
class QPageLayout;
class QWidget;

namespace zorvo {

namespace diagram {

struct EditorDialogHooks
{
    // Replaces QDialog::exec: gets the filled dialog, returns its result.
    std::function<int(QDialog &dialog)> run;
    // The shell's colour chooser ("Select Color"); colour $00BBGGRR.
    std::function<bool(uint32_t &color)> selectColor;
    // The standard colour dialog; colour $00BBGGRR.
    std::function<bool(uint32_t &color)> colorDialog;
    // The printer setup dialog; the chosen page on true.
    std::function<bool(QPageLayout &layout)> printerSetup;
    // A float input dialog: caption, prompt, value in and out.
    std::function<bool(const QString &caption, const QString &prompt, long double &value)> inputFloat;
    // A file name to export to (empty = cancelled), offered the filter.
    std::function<QString(const QString &filter)> exportFileName;
};

EditorDialogHooks &editorDialogHooks();
// exec(), or the run hook.
int runEditorDialog(QDialog &dialog);
bool editorInputFloat(const QString &caption, const QString &prompt, long double &value, long double min,
                      long double max, QWidget *parent);

} // namespace diagram

} // namespace zorvo
