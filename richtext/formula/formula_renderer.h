#pragma once
// Renders a TeX formula to a GIF picture with the outside program mimetex.
// The formula is one argument of the program (never part of a command line
// that a shell reads), and every render is stopped after a time-out.
#include <QString>

namespace zorvo {

class FormulaRenderer
{
public:
    // The program: "mimetex" on the PATH unless set (a path or a name).
    static QString program();
    static void setProgram(const QString &program); // "" restores the default
    // The program's full path, "" when it cannot be found.
    static QString programPath();
    static bool available() { return !programPath().isEmpty(); }
    // The message shown when the renderer is missing.
    static QString missingMessage();

    // Where the formula editor's preview picture goes: the writable program
    // folder, named after the program with "_formula.gif".
    static QString picturePath();

    // Renders `formula` (size command included) into `gifFile`, replacing it;
    // false when no picture was written (the old one is gone then too).
    static bool render(const QString &formula, const QString &gifFile, QString *error = nullptr);
    static constexpr int TimeoutMs = 5000;
};

} // namespace zorvo
