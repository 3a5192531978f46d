// Node tree files and templates files: any bytes give a tree (or a
// TreeFileError with the tree left empty) that writes back and reads again to
// the same image; any templates text gives a group and a text to write.
#include "measurement/nodes/node_tree_model.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    NodeTreeModel model;
    try {
        model.readTreeImage(input);
    } catch (const TreeFileError &) {
        if (model.tree().count() != 0)
            fuzzsupport::fail();
    }
    const QByteArray written = model.writeTreeImage();
    NodeTreeModel again;
    try {
        again.readTreeImage(written);
    } catch (const TreeFileError &) {
        fuzzsupport::fail();  // our own output must read back
    }
    if (again.writeTreeImage() != written)
        fuzzsupport::fail();

    NodeTreeModel templates;
    templates.addNode(nullptr, QStringLiteral("root"), clNone, 0);
    templates.addTemplatesGroup(fuzzsupport::text(data, size));
    // At least one line per template.
    const TreeNode *group = templates.templatesGroup();
    if (!group || templates.templatesText().count(QLatin1String("\n")) < group->childCount())
        fuzzsupport::fail();
    return 0;
}
