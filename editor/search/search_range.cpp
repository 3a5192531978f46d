/*
 * Picks the bounds of a search and the end it starts from; with 3 to 7 selected in 20 characters,
 * a forward caret search starts at 7.
 */
#include "editor/search/search_range.h"

namespace zorvo {

SearchRange searchRangeFor(long selStart, long selEnd, long length, bool selectionOnly, bool entireScope,
                           bool backwards)
{
    SearchRange r;
    r.lo = 0;
    r.hi = length;
    if (selectionOnly && selStart != selEnd) {
        r.lo = selStart;
        r.hi = selEnd;
        r.start = backwards ? r.hi : r.lo;
    } else if (entireScope) {
        r.start = backwards ? r.hi : r.lo;
    } else {
        r.start = backwards ? selStart : selEnd;
    }
    return r;
}

} // namespace zorvo
