// The XML editor's reader: any bytes give a document or an error, never more
// nesting than the bound, and a document whose element links agree.
#include "tests/fuzz/fuzz_support.h"
#include "tools/xml/xml_document.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XmlDocument doc;
    QString error;
    if (!doc.parse(fuzzsupport::bytes(data, size), &error)) {
        if (error.isEmpty() || doc.elementCount() != 0)
            fuzzsupport::fail();
        return 0;
    }
    if (doc.root() != 0 || doc.element(0).parent != -1)
        fuzzsupport::fail();
    for (int i = 0; i < doc.elementCount(); ++i) {
        const XmlDocument::Element &e = doc.element(i);
        int children = 0;
        for (int c = e.firstChild; c >= 0; c = doc.element(c).nextSibling) {
            if (c <= i || c >= doc.elementCount() || doc.element(c).parent != i)
                fuzzsupport::fail();
            ++children;
        }
        if (children != e.childCount || e.firstAttribute + e.attributeCount > doc.attributeCount())
            fuzzsupport::fail();
        int depth = 0;
        for (int p = e.parent; p >= 0; p = doc.element(p).parent)
            ++depth;
        if (depth >= XmlDocument::MaxDepth)
            fuzzsupport::fail();
        // Blank text is no text.
        if (!e.text.isEmpty() && e.text.trimmed().isEmpty())
            fuzzsupport::fail();
    }
    return 0;
}
