#pragma once
// Dialogs of a caller's own making that still go through the dialog service,
// so that tests answer them like any other question.
#include "platform/dialog_service.h"

#include <functional>

// With a test hook the hook answers (d.kind, text, caption, type and buttons
// describe the dialog), else showReal() shows it and returns the result.
// Either way it is logged with the other dialogs.
namespace zorvo {

int runCustomDialog(ShownDialog &d, const std::function<int()> &showReal);

} // namespace zorvo
