#pragma once
// A message box with a caption of its own (the old MessageBox call), through
// the dialog service, so that tests see its text and caption like any other.
#include <QString>

#include "platform/dialog_service.h"

// Returns one of ModalResult.
namespace zorvo {

int showMessageBox(const QString &text, const QString &caption, DlgType type, DlgButtons buttons,
                   QWidget *parent = nullptr);

} // namespace zorvo
