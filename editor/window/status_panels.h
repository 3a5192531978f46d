#pragma once
// What the code editor's status bar shows: the texts and the colour role of
// its seven panels from the window's state. Plain logic, drawn by the window.
#include <QString>
#include <array>
#include <optional>

#include "shell/data/item_kinds.h"

namespace zorvo {

struct StatusInput {
    ItemKind kind = ItemKind::None;
    bool isMainFile = false;
    bool treeVisible = false;
    int caretLine = 1;    // 1-based
    int caretColumn = 1;  // 1-based
    bool modified = false;
    bool readOnly = false;
    bool overwrite = false;
    bool expandedView = false;
    bool tokenListingOn = false;
    bool logReadOnly = false;
    bool scriptActivated = false;
};

enum class PanelColor { Bar, Active, Passive };

struct StatusPanels {
    std::array<std::optional<QString>, 7> text; // nullopt: the panel keeps its text
    std::array<PanelColor, 7> color{};          // Bar by default
};

StatusPanels computeStatusPanels(const StatusInput &in);

// Panel 1: "%6d:%3d" of column and line.
QString caretPanelText(int column, int line);

// Kinds whose panel 0 tells about the code tree (3, 4, 27, 51, 52, 54, 58..62).
bool hasCodeTree(ItemKind kind);

} // namespace zorvo
