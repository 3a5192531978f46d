// Binary component streams ("TPF0"): any bytes end in a ComponentStreamError
// or in a component tree; a tree that was read writes back and reads again
// to the same tree.
#include "platform/component_stream.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    ComponentNode root;
    try {
        ComponentReader reader(input);
        root = reader.readRoot();
    } catch (const ComponentStreamError &) {
        return 0;
    }
    QByteArray again;
    ComponentWriter writer(&again);
    try {
        writer.writeRoot(root);
    } catch (const ComponentStreamError &) {
        return 0; // e.g. a name longer than a short string holds
    }
    try {
        ComponentReader reader(again);
        if (!(reader.readRoot() == root))
            fuzzsupport::fail();
    } catch (const ComponentStreamError &) {
        fuzzsupport::fail();
    }
    try {
        ComponentReader skipper(input);
        skipper.readSignature();
        skipper.skipComponent();
    } catch (const ComponentStreamError &) {
        fuzzsupport::fail(); // what reads must also skip
    }
    return 0;
}
