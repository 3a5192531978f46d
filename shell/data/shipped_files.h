#pragma once
// Where the files the program ships are: beside the program in a build
// folder, in "<prefix>/share/zorvo/" once `cmake --install` has put the
// program in "<prefix>/bin/". exeDir (shell/data/shared_services.h) holds the
// running program's folder of shipped files.
#include <QString>

// The folder of the files shipped with the program `programFile`, with a
// trailing "/": "<prefix>/share/zorvo/" for a program installed as
// "<prefix>/bin/<name>" (where that folder exists), else the program's own
// folder.
namespace zorvo {

QString shippedFolderOf(const QString &programFile);
// True when `programFile` is an installed program, whose shipped files live
// apart from it (see shippedFolderOf).
bool isInstalledProgram(const QString &programFile);

} // namespace zorvo
