#pragma once
// Where a search in an editor's text runs, from the selection and the
// options: the selection alone (when it holds text and the search is limited
// to it), the whole text, or from the caret on.

namespace zorvo {

struct SearchRange {
    long lo = 0;    // the searched text is [lo, hi)
    long hi = 0;
    long start = 0; // where the search starts: forwards it runs to hi, backwards to lo
};

// `selStart`/`selEnd` is the selection (equal: only a caret), `length` the
// text's. With `selectionOnly` and a selection, the search covers the
// selection from its start (backwards: its end); else with `entireScope`
// the whole text from its start (backwards: its end); else the whole text
// from the selection's end (backwards: its start), so the selected text is
// not found again.
SearchRange searchRangeFor(long selStart, long selEnd, long length, bool selectionOnly, bool entireScope,
                           bool backwards);

} // namespace zorvo
