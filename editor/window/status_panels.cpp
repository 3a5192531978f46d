/*
 * Turns a snapshot of the editor's state into texts and colour roles, with no widget and nothing
 * remembered between calls. A text left unset tells the caller to keep what the panel shows, while
 * an empty string clears it. Later steps may overwrite what earlier ones set, so their order
 * matters.
 */
#include "editor/window/status_panels.h"

namespace zorvo {

bool hasCodeTree(ItemKind kind)
{
    return projectLanguageOf(kind) != ProjectLanguage::None || isTiCalculatorKind(kind) || isWindowsScriptKind(kind);
}

QString caretPanelText(int column, int line)
{
    return QString::asprintf("%6d:%3d", column, line);
}

StatusPanels computeStatusPanels(const StatusInput &in)
{
    StatusPanels p;
    p.text[1] = caretPanelText(in.caretColumn, in.caretLine);
    // Modified wins over read-only when both are set.
    p.text[2] = in.modified ? QStringLiteral("Modified") : in.readOnly ? QStringLiteral("Readonly") : QString();
    p.text[3] = in.readOnly ? QString() : in.overwrite ? QStringLiteral("Overwrite") : QStringLiteral("Insert");

    const ItemKind k = in.kind;
    const bool tiLike = isTiCalculatorKind(k) || isWindowsScriptKind(k);
    if (isJalKind(k)) {
        p.text[5] = in.expandedView ? QStringLiteral("Expanded") : QStringLiteral("Macro");
        p.color[5] = in.expandedView ? PanelColor::Passive : PanelColor::Active;
    } else if (tiLike) {
        p.text[5] = in.expandedView ? QStringLiteral("Editable") : QStringLiteral("ReadOnly");
        // TiBzc keeps the text chosen by expandedView and the default colour; the other kinds here
        // follow logReadOnly instead.
        if (k != ItemKind::TiBzc) {
            p.text[5] = in.logReadOnly ? QStringLiteral("ReadOnly") : QStringLiteral("Editable");
            p.color[5] = in.logReadOnly ? PanelColor::Passive : PanelColor::Active;
        }
    } else {
        p.text[5] = QString();
        p.text[0] = QString();
    }
    // Must come after the branches above, because the last one empties panel 0 for kinds that may
    // still have a code tree.
    if (hasCodeTree(k)) {
        p.text[0] = in.treeVisible ? QStringLiteral("Code Tree (F5)") : QStringLiteral("No Code Tree (F5)");
        p.color[0] = in.treeVisible ? PanelColor::Active : PanelColor::Passive;
    }
    if (k == ItemKind::TiBasic) {
        p.text[4] = in.tokenListingOn ? QStringLiteral("Code") : QStringLiteral("No Code");
        p.color[4] = in.tokenListingOn ? PanelColor::Passive : PanelColor::Active;
    }

    // The main file is tested first, so it shows the compile text whatever its kind. When no case
    // fits, the text stays unset.
    if (in.isMainFile)
        p.text[6] = QStringLiteral("Compile (F9)");
    else if (k == ItemKind::BatchFile)
        p.text[6] = QStringLiteral("Launch (Ctrl_ENTER)");
    else if (tiLike)
        p.text[6] = QStringLiteral("Run (F9)");
    else if (k == ItemKind::PythonSource || k == ItemKind::MatLabSource)
        p.text[6] = QStringLiteral("Activate (F9)");

    // The script rule goes before the main file rule for the colour: a script changed since its
    // activation turns Passive, even as the main file.
    const bool script = isScriptKind(k) || isWindowsScriptKind(k);
    if (script)
        p.color[6] = (in.modified || !in.scriptActivated) ? PanelColor::Passive : PanelColor::Active;
    else if (in.isMainFile || k == ItemKind::BatchFile || isTiCalculatorKind(k))
        p.color[6] = PanelColor::Active;
    return p;
}

} // namespace zorvo
