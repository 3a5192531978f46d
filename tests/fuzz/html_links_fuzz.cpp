// The site verifier's readers of a page: the attribute scanner, the three
// link rewriters and the broken-link check. The input is a page's bytes.
// Besides crashes and hangs, an attribute outside the text or out of order,
// or more attributes than the bound, is a finding.
#include "richtext/website/html_link_scanner.h"
#include "richtext/website/site_verifier.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = fuzzsupport::text(data, size);
    const QList<ScannedAttribute> attributes = HtmlLinkScanner::attributes(page);
    if (attributes.size() > HtmlLinkScanner::MaxAttributes)
        fuzzsupport::fail();
    qsizetype last = -1;
    for (const ScannedAttribute &a : attributes) {
        if (a.namePos <= last || a.nameLength <= 0 || a.namePos + a.nameLength > page.size())
            fuzzsupport::fail();
        if (a.hasValue() && (a.valuePos < a.namePos + a.nameLength || a.valuePos + a.valueLength > page.size()))
            fuzzsupport::fail();
        last = a.namePos;
    }

    VerifyOptions options;
    options.lowercase = true;
    SiteVerifier verifier(options);
    qsizetype lines = 0;
    verifier.report = [&lines](const QString &) { ++lines; };
    verifier.broken = [&lines](const QString &) { ++lines; };
    verifier.setCurrentFile(QStringLiteral("/nonexistent/page.html"));
    QString text = page;
    verifier.rewriteHtmToHtml(text);
    verifier.rewriteLowerCase(text);
    verifier.rewriteAbsoluteToRelative(text, QStringLiteral("/nonexistent/"));
    verifier.checkLinks(text, QStringLiteral("/nonexistent/page.html"));
    // At most a header and one line per attribute and rewriter.
    if (lines > 8 * (attributes.size() + HtmlLinkScanner::attributes(text).size()) + 8)
        fuzzsupport::fail();
    return 0;
}
