#pragma once
// The project file beside a main source ("blink.jal" -> "blink_jal.jpr"): the
// language's library folder and whether the code tree was shown. Each call
// opens the file, does its work and writes it back at once.
#include <QString>

#include "shell/data/item_kinds.h"

// "JAL" for kind 3, "MatLab" for 61, "Python" for 62; "" for other kinds.
namespace zorvo {

QString projectLibPathSection(ItemKind kind);

struct ProjectTreeState {
    bool visible = false; // [General] "Panel_treeview"
    int width = 100;      // [General] "Panel_treeviewwidth"
};

// What a main program's project file says about its code tree (defaults
// when the file or the keys are missing).
ProjectTreeState readProjectTreeState(const QString &source);
// The stored library folder of a main program of `kind`, or `def`.
QString readProjectLibPath(const QString &source, ItemKind kind, const QString &def);

// Written when a main program closes: the language's "libpath" and the code
// tree's state. The project file's folder is created when it is missing.
// Returns false (with a reason) when the file could not be written; the
// file then keeps what it held and the failure is noted for the message
// the user gets at close (WriteFailureLog).
bool writeMainProgramProject(const QString &source, ItemKind kind, const QString &libPath, const ProjectTreeState &tree,
                             QString *error = nullptr);

} // namespace zorvo
