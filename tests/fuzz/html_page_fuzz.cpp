// An HTML page as the editor opens and saves it: the script blocks and the
// parts the editor does not show cut out and put back, the page read,
// written and read again. Besides crashes and
// hangs, a page without the placeholder pattern or header lines of its own
// that does not come back whole from cutting and restoring is a finding.
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_page_text.h"
#include "richtext/html/html_writer.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const StyleSet styles;
    const QString page = decodeHtmlPage(fuzzsupport::bytes(data, size));
    const HtmlPageFile::CutResult cut = HtmlPageFile::cutScripts(page);
    const QString scripts = HtmlPageFile::scriptFileText(cut.blocks);
    const QString restored = HtmlPageFile::restoreScripts(cut.page, scripts);
    if (!page.contains(QLatin1String("weird_")) && !page.contains(HtmlPageFile::ScriptHeader) && restored != page)
        fuzzsupport::fail();

    // The parts the editor does not show are cut out after the scripts,
    // and put back into the written page.
    const HtmlPageFile::KeptParts kept = HtmlPageFile::cutKeptParts(cut.page);

    HtmlImporter importer;
    importer.basePath = QStringLiteral("/nonexistent/");
    const HtmlImporter::Result first = importer.read(HtmlPageFile::withoutPageBreakLines(kept.page), styles);
    HtmlWriteOptions options;
    options.title = first.title;
    options.pagePath = QStringLiteral("/nonexistent/page.htm");
    options.htmlAttributes = kept.htmlAttributes;
    options.bodyAttributes = HtmlPageFile::bodyAttributesWithColour(kept.bodyAttributes, first.styles.backgroundColor);
    options.headExtras = kept.headExtras;
    const QString written = HtmlPageFile::restoreKeptParts(HtmlWriter::write(first.items, first.styles, options), kept.parts);
    importer.read(written, first.styles);
    return 0;
}
