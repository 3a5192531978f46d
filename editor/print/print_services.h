#pragma once
// The program's one print object and the page set-up it prints with: the
// data module's set-up when the program runs, a set-up of its own in tests
// and tools without one.
#include <QString>

#include "editor/print/code_printer.h"

// The shared page set-up (SharedServices::synEditPrint when it exists).
namespace zorvo {

PageSetup &sharedPageSetup();
// The print object, its Setup refreshed from sharedPageSetup().
CodePrinter &sharedCodePrinter();
// Writes the shared set-up to "pagesetup.bin" at once; false with a message
// when the file could not be written.
bool saveSharedPageSetup();
// Why the stored set-up was not used ("" when it was, or there was none).
QString sharedPageSetupNote();

} // namespace zorvo
