/*
 * Builds command sets from lists of codes and decides which codes are accepted from any sender.
 */
#include "shell/child/child_command.h"

namespace zorvo {

CommandSet makeCommandSet(std::initializer_list<int> codes)
{
    CommandSet set;
    // Codes outside 0..255 are dropped, since bitset::set throws for them: ccChildCreated (256)
    // sets no bit.
    for (int c : codes)
        if (c >= 0 && c < int(set.size()))
            set.set(size_t(c));
    return set;
}

CommandSet baseCommandSet()
{
    return makeCommandSet({ccFileMenu, ccSettingsMenu, ccToolsMenu, ccWindowsMenu, ccHelp, ccReserved91});
}

bool isTreeCommand(int code)
{
    return code >= ccTreeShowTab && code <= ccTreeShellOpen;
}

bool acceptsAnySender(int code)
{
    return code == ccAudioFinished || code == ccPlayTreeItem || isTreeCommand(code)
        || code == ccShowMainNode || code == ccDropsArrived;
}

} // namespace zorvo
