#pragma once
// Starting what a shortcut names: a program with its arguments (split like a
// command line, never given to a shell) in its working folder; anything
// else (a document, an address) opens with the desktop's program.
#include <QString>

// False when nothing could be started. The caller decides whether to say so.
namespace zorvo {

bool startShortcutTarget(const QString &target, const QString &arguments, const QString &workDir);

} // namespace zorvo
