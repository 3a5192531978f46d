#pragma once
// The JAL compile progress window (JalCompileProgressWindow) and the JAL side of the
// code editor: the macro conversions, the code-tree builder, the compile
// handler and the log-line parser that the editor finds by document kind.
#include "jal/compile/compile_progress_window.h"

namespace zorvo {

class JalCompileProgressWindow : public CompileProgressWindow
{
public:
    explicit JalCompileProgressWindow(QWidget *parent = nullptr);
};

// The one progress window, made on first use.
JalCompileProgressWindow *jalCompileProgressWindow();

// Registers for kinds 3 and 4: macro compression on load and expansion on
// save, the JAL code tree and its symbols, the compile of kind 3 through
// runJalCompiler (progress in JalCompileProgressWindow) and parseCompilerMessage for
// log lines.
void installJalEditorServices();

} // namespace zorvo
