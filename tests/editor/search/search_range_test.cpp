// The scope of an editor search: the selection, the whole text or from the
// caret, forwards and backwards. The find dialog, F3 and the workbench's own
// search all start from it, so a wrong start skips or repeats a hit.
#include <gtest/gtest.h>

#include "editor/search/search_range.h"

using namespace zorvo;

namespace {

struct RangeCase {
    const char *what;
    long selStart, selEnd;
    bool selectionOnly, entireScope, backwards;
    long lo, hi, start;
};

TEST(SearchRange, ScopeAndStartFollowTheSelectionAndTheOptions)
{
    const long length = 100;
    const RangeCase cases[] = {
        {"selection only, forwards: the selection from its start", 10, 20, true, false, false, 10, 20, 10},
        {"selection only, backwards: the selection from its end", 10, 20, true, false, true, 10, 20, 20},
        {"selection only wins over the whole text", 10, 20, true, true, true, 10, 20, 20},
        {"selection only without a selection: from the caret", 30, 30, true, false, false, 0, 100, 30},
        {"selection only without a selection, whole text: its start", 30, 30, true, true, false, 0, 100, 0},
        {"whole text, forwards", 10, 20, false, true, false, 0, 100, 0},
        {"whole text, backwards", 10, 20, false, true, true, 0, 100, 100},
        {"from the caret, forwards: after the selection", 10, 20, false, false, false, 0, 100, 20},
        {"from the caret, backwards: before the selection", 10, 20, false, false, true, 0, 100, 10},
    };
    for (const RangeCase &c : cases) {
        const SearchRange r = searchRangeFor(c.selStart, c.selEnd, length, c.selectionOnly, c.entireScope,
                                             c.backwards);
        EXPECT_EQ(r.lo, c.lo) << c.what;
        EXPECT_EQ(r.hi, c.hi) << c.what;
        EXPECT_EQ(r.start, c.start) << c.what;
    }
}

} // namespace
