// Favourites files: any bytes end in a TreeFileError (with the tree left
// empty) or in a tree whose nodes carry what the file said and which writes
// back and reads again to the same bytes.
#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_model.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/browser/favourites_tree.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    WebNodeComponent component;
    TreeComponentFile file(QStringLiteral("tstreaming_webtree"), &component);
    TreeData tree;
    try {
        file.read(input, tree);
    } catch (const TreeFileError &) {
        if (tree.count() != 0)
            fuzzsupport::fail();
        return 0;
    }
    const QByteArray written = file.write(tree);
    WebNodeComponent againComponent;
    TreeComponentFile again(QStringLiteral("tstreaming_webtree"), &againComponent);
    TreeData againTree;
    try {
        again.read(written, againTree);
    } catch (const TreeFileError &) {
        fuzzsupport::fail(); // our own output must read back
    }
    if (again.write(againTree) != written)
        fuzzsupport::fail();
    return 0;
}
