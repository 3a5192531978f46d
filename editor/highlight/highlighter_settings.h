#pragma once
// Per-language record of the editor preferences: the switches, tab colours,
// macros and templates of one registered highlighter.
#include <QStringList>
#include <optional>

#include "platform/bgr_color.h"

namespace zorvo {

class SyntaxHighlighter;

class HighlighterSettings
{
public:
    int registryIndex = -1;
    SyntaxHighlighter *highlighter = nullptr;
    // Stored settings, word lists, macros and templates read since the last save.
    bool Loaded = false;
    bool macrosEnabled = false;
    bool proposalsEnabled = false;
    bool autossEnabled = false;
    std::optional<QStringList> Templates;  // unsorted; empty optional until first loaded
    std::optional<QStringList> Macros;     // sorted, duplicates ignored
    BgrColor tabColorNormal = clInfoBk;
    BgrColor tabColorMain = clYellow;
};

} // namespace zorvo
