// The JAL documentation page builder: the input is a JAL source; every
// include is answered as found.
#include "richtext/jaldoc/jal_doc_page.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > JalDocPage::MaxSourceBytes)
        return 0;
    JalDocPage page;
    page.lines = fuzzsupport::lines(data, size);
    page.sourceFileName = QStringLiteral("fuzz.jal");
    page.sourceFolder = QStringLiteral("/tmp/");
    page.dateText = [](const QDate &) { return QStringLiteral("1-1-2000"); };
    page.findInclude = [](const QString &name) {
        JalDocPage::IncludedFile f;
        f.found = name.size() % 2 == 0;
        f.fileName = name;
        return f;
    };
    page.build();
    return 0;
}
