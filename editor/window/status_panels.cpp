#include "editor/window/status_panels.h"

bool IsCodeTreeKind(int kind)
{
    switch (kind) {
    case 3: case 4: case 27: case 51: case 52: case 54:
    case 58: case 59: case 60: case 61: case 62:
        return true;
    default:
        return false;
    }
}

QString CaretPanelText(int column, int line)
{
    return QString::asprintf("%6d:%3d", column, line);
}

StatusPanels ComputeStatusPanels(const StatusInput &in)
{
    StatusPanels p;
    p.text[1] = CaretPanelText(in.caretColumn, in.caretLine);
    p.text[2] = in.modified ? QStringLiteral("Modified") : in.readOnly ? QStringLiteral("Readonly") : QString();
    p.text[3] = in.readOnly ? QString() : in.overwrite ? QStringLiteral("Overwrite") : QStringLiteral("Insert");

    const int k = in.kind;
    const bool tiLike = k == 51 || k == 54 || (k >= 58 && k <= 60);
    if (k == 3 || k == 4) {
        p.text[5] = in.expandedView ? QStringLiteral("Expanded") : QStringLiteral("Macro");
        p.color[5] = in.expandedView ? PanelColor::Passive : PanelColor::Active;
    } else if (tiLike) {
        p.text[5] = in.expandedView ? QStringLiteral("Editable") : QStringLiteral("ReadOnly");
        if (k != 54) {
            p.text[5] = in.logReadOnly ? QStringLiteral("ReadOnly") : QStringLiteral("Editable");
            p.color[5] = in.logReadOnly ? PanelColor::Passive : PanelColor::Active;
        }
    } else {
        p.text[5] = QString();
        p.text[0] = QString();
    }
    if (IsCodeTreeKind(k)) {
        p.text[0] = in.treeVisible ? QStringLiteral("Code Tree (F5)") : QStringLiteral("No Code Tree (F5)");
        p.color[0] = in.treeVisible ? PanelColor::Active : PanelColor::Passive;
    }
    if (k == 51) {
        p.text[4] = in.tokenListingOn ? QStringLiteral("Code") : QStringLiteral("No Code");
        p.color[4] = in.tokenListingOn ? PanelColor::Passive : PanelColor::Active;
    }

    if (in.isMainFile)
        p.text[6] = QStringLiteral("Compile (F9)");
    else if (k == 6)
        p.text[6] = QStringLiteral("Launch (Ctrl_ENTER)");
    else if (tiLike)
        p.text[6] = QStringLiteral("Run (F9)");
    else if (k == 27 || k == 52)
        p.text[6] = QStringLiteral("Activate (F9)");

    const bool script = k == 27 || k == 52 || (k >= 58 && k <= 62);
    if (script)
        p.color[6] = (in.modified || !in.scriptActivated) ? PanelColor::Passive : PanelColor::Active;
    else if (in.isMainFile || k == 6 || k == 51 || k == 54)
        p.color[6] = PanelColor::Active;
    return p;
}
