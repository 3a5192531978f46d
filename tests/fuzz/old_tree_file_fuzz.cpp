// Trees of the older document-tree program, as the import reads them: any
// bytes end in an OldTreeFileError with nothing kept, or in a tree with one
// record per node whose translation under the first node keeps every node.
#include "shell/tree/old_tree_file.h"
#include "shell/tree/tree_model.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

// Nodes below `node` (not counting it), walked without recursion.
int oldTreeDescendants(const TreeNode *node)
{
    int count = 0;
    std::vector<const TreeNode *> stack{node};
    while (!stack.empty()) {
        const TreeNode *n = stack.back();
        stack.pop_back();
        for (int i = 0; i < n->childCount(); ++i) {
            stack.push_back(n->child(i));
            ++count;
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TreeData tree;
    std::vector<OldTreeItemRecord> records;
    try {
        readOldTreeStream(fuzzsupport::bytes(data, size), tree, records);
    } catch (const OldTreeFileError &e) {
        if (tree.count() != 0 || !records.empty() || QString::fromUtf8(e.what()).isEmpty())
            fuzzsupport::fail();
        return 0;
    }
    if (records.size() != size_t(tree.count()))
        fuzzsupport::fail();
    const std::vector<std::unique_ptr<TreeNode>> imported
        = translateOldTree(tree, records, [](ItemKind kind) { return int(kind); });
    int importedNodes = 0;
    for (const std::unique_ptr<TreeNode> &node : imported)
        importedNodes += 1 + oldTreeDescendants(node.get());
    const int expected = tree.root() ? oldTreeDescendants(tree.root()) : 0;
    if (importedNodes != expected)
        fuzzsupport::fail();
    return 0;
}
