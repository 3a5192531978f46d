#pragma once
// Reading a big tree file takes a noticeable time. The program starts reading
// its tree files on worker threads as soon as it knows its settings file, so
// that the reading runs while the main window is built and painted; a tree
// window takes the finished result when it loads (loadTreeControl). What the
// worker does is exactly what loading on the spot would do (a damaged file is
// put aside there too); only the moment differs.
#include <QString>
#include <memory>

#include "shell/tree/tree_file.h"

namespace zorvo {

struct PreloadedTree {
    TreeData tree;
    TreeLoadResult result;
    TreeFileSnapshot snapshot;  // of the tree as read, taken on the worker too
};

namespace TreePreloads {
// Starts reading `fileName` in the background (nothing when it is being read
// already).
void start(const QString &fileName);
// The result for `fileName`, after waiting for the read to end; nullptr when
// no read of it was started or its result was taken already.
std::unique_ptr<PreloadedTree> take(const QString &fileName);
// Waits for every read that nobody took and drops its result.
void discardAll();
} // namespace TreePreloads

} // namespace zorvo
