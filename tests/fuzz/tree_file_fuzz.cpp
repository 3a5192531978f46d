// Tree files: any bytes end in a TreeFileError (with the tree left empty) or
// in a tree that writes back and reads again. Each input goes through the
// document tree's reader and through the shared reader of the tool windows,
// once without node data and once with a node component.
#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model.h"
#include "tests/common/kept_node_component.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

void documentTree(const QByteArray &input)
{
    TreeData tree;
    TreeControlState state = TreeControlState::documentTree();
    try {
        readTreeStream(input, tree, state);
    } catch (const TreeFileError &) {
        if (tree.count() != 0)
            fuzzsupport::fail();
        return;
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
}

void toolTree(const QByteArray &input, bool withComponent)
{
    KeptNodeComponent component("tWebNode_Data");
    TreeComponentFile file(QStringLiteral("TTreeView"), withComponent ? &component : nullptr);
    TreeData tree;
    try {
        file.read(input, tree);
    } catch (const TreeFileError &) {
        if (tree.count() != 0)
            fuzzsupport::fail();
        return;
    }
    const QByteArray written = file.write(tree);
    KeptNodeComponent againComponent("tWebNode_Data");
    TreeComponentFile again(QStringLiteral("TTreeView"), withComponent ? &againComponent : nullptr);
    TreeData againTree;
    try {
        again.read(written, againTree);
    } catch (const TreeFileError &) {
        fuzzsupport::fail(); // our own output must read back
    }
    if (again.write(againTree) != written)
        fuzzsupport::fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    documentTree(input);
    toolTree(input, false);
    toolTree(input, true);
    return 0;
}
