#pragma once
// The program's registry of highlighters: every language row, in the order
// that settles which entry an extension entered twice leads to.
#include "editor/highlight/highlighter_registry.h"

// Registers the standard rows (General, JAL, PIC assembler, ... SQL) and holds
// the unregistered XCSB and PICbsc highlighters.
namespace zorvo {

void registerStandardHighlighters(HighlighterRegistry &registry);

// The one registry of the program, filled on first use; word lists are read
// from the program's folder, settings from the file set with setIniFileName.
HighlighterRegistry &highlighterRegistry();

} // namespace zorvo
