#pragma once
// Wires the TI-84 BASIC tools into the code editor (document kind 51).
namespace zorvo {

void installTiEditorServices();

} // namespace zorvo
