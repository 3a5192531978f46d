// The HTML reader: the input is a page's bytes, decoded as the program decodes
// a page, and read onto the default style set. Besides crashes and hangs, a
// table beyond the cell bound or nested deeper than the bound is a finding.
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

void checkTables(const RichItemList &items, int depth)
{
    for (const RichItem &item : items) {
        if (!item.table)
            continue;
        const RichTable &t = *item.table;
        if (depth >= HtmlImporter::MaxTableNesting || t.rows < 0 || t.columns < 0
            || qint64(t.rows) * t.columns > HtmlImporter::MaxTableCells)
            fuzzsupport::fail();
        for (const RichCell &cell : t.cells) {
            if (cell.row + cell.rowSpan > t.rows || cell.column + cell.columnSpan > t.columns || cell.items.empty())
                fuzzsupport::fail();
            checkTables(cell.items, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const StyleSet styles;
    HtmlImporter importer;
    importer.basePath = QStringLiteral("/nonexistent/");
    const HtmlImporter::Result r = importer.read(decodeHtmlPage(fuzzsupport::bytes(data, size)), styles);
    if (int(r.styles.textStyles.size()) > StyleSet::MaxTextStyles
        || int(r.styles.paraStyles.size()) > StyleSet::MaxParaStyles
        || int(r.styles.listStyles.size()) > StyleSet::MaxListStyles)
        fuzzsupport::fail();
    checkTables(r.items, 0);
    return 0;
}
