#pragma once
// Batch documents: their set-up at open and running them (the whole file, or
// the selected lines written to "ZORVO_batchtemp.bat") with /bin/sh in the
// batch file's folder. The "Batch" settings of the editor preferences say
// whether the output goes to a file (new or appended, optionally after a
// copy of the batch file), whether the program waits (in "Batch
// Processing", with a time-out note and Abort) and where the output is shown.
#include <QString>

namespace zorvo {

class CodeEditorWindow;

// The output file of a redirected run: the setting (empty: the writable
// program folder) taken against the program folder; a folder (an existing
// one, or a setting ending in "/") gets "batch_output.txt".
QString batchOutputFile(const QString &setting);

// Largest part of an output file shown in the log pane (its end is shown).
constexpr qint64 MaxShownBatchOutput = 4 * 1024 * 1024;

// Caption, icon and log pane of a batch document that was just opened.
void prepareBatchEditor(CodeEditorWindow *form);

// Runs a batch file for the editor (Ctrl+Enter, the launch panel, "Execute
// Selected"). A modified document is saved first.
void runBatchFile(CodeEditorWindow *form, const QString &batchPath);

} // namespace zorvo
