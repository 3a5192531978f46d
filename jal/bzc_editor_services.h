#pragma once
// The BZC side of the code editor (document kind 54): the compile progress
// window, the compile handler, the explorer and the log-line parser.
#include "jal/compile/compile_progress_window.h"

namespace zorvo {

class BzcCompileProgressWindow : public CompileProgressWindow
{
public:
    explicit BzcCompileProgressWindow(QWidget *parent = nullptr);
};

// The one progress window, made on first use.
BzcCompileProgressWindow *bzcCompileProgressWindow();

void installBzcEditorServices();

} // namespace zorvo
