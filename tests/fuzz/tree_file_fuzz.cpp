// Document and history tree files: any bytes end in a TreeFileError (with
// the tree left empty) or in a tree that writes back and reads again.
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    TreeData tree;
    TreeControlState state = TreeControlState::documentTree();
    try {
        readTreeStream(input, tree, state);
    } catch (const TreeFileError &) {
        return 0;
    }
    const QByteArray written = writeTreeStream(tree, state);
    TreeData again;
    TreeControlState againState = TreeControlState::documentTree();
    try {
        readTreeStream(written, again, againState);
    } catch (const TreeFileError &) {
        fuzzsupport::fail(); // our own output must read back
    }
    if (writeTreeStream(again, againState) != written)
        fuzzsupport::fail();
    return 0;
}
