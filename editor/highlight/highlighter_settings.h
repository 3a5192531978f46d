#pragma once
// Per-language record of the editor preferences: the switches, tab colours,
// macros and templates of one registered highlighter.
#include <QStringList>
#include <optional>

#include "platform/tcolor.h"

class SyntaxHighlighter;

class HighlighterSettings
{
public:
    int RegistryIndex = -1;
    SyntaxHighlighter *Highlighter = nullptr;
    // Stored settings, word lists, macros and templates read since the last save.
    bool Loaded = false;
    bool MacrosEnabled = false;
    bool ProposalsEnabled = false;
    bool AutossEnabled = false;
    std::optional<QStringList> Templates;  // unsorted; empty optional until first loaded
    std::optional<QStringList> Macros;     // sorted, duplicates ignored
    TColor TabColorNormal = clInfoBk;
    TColor TabColorMain = clYellow;
};
