// The site generator's use of its templates: the input is a list-start
// template and a frame template, cut at byte 0x01. Besides crashes and hangs,
// a placeholder left in the contents list, or a contents list without its six
// closing lines, is a finding.
#include "richtext/website/site_generator.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const QStringList listStart = splitLines(decodeText(parts.value(0)));
    const QString frameTemplate = decodeText(parts.value(1));
    static const QList<SiteNode> nodes{
        {0, QStringLiteral("Home"), QStringLiteral("/site/home.html"), true},
        {1, QStringLiteral("Folder <&>"), QStringLiteral("/site/f/index.html"), true},
        {2, QStringLiteral("Page"), QStringLiteral("/site/f/p q.html"), false},
        {1, QStringLiteral("Second"), QStringLiteral("/site/s.html"), true},
        {2, QStringLiteral("Web"), QStringLiteral("http://example.com/?a&b"), false},
    };
    const SiteGenerator::Pages pages = SiteGenerator::buildList(nodes, QStringLiteral("/site/"), listStart, nullptr);
    for (const QString &line : pages.list)
        if (line.contains(QLatin1String("%collapse_id"), Qt::CaseInsensitive)
            && !SiteGenerator::collapseText(pages.folders).contains(QLatin1String("%collapse_id"), Qt::CaseInsensitive))
            fuzzsupport::fail();
    if (pages.list.size() < 6 || pages.list.last() != QLatin1String("</body></html>"))
        fuzzsupport::fail();
    const QString frame = SiteGenerator::fillFrameTemplate(frameTemplate, pages.title, pages.indexPage, pages.mainPage);
    if (frame.size() > frameTemplate.size() + pages.title.size() + pages.indexPage.size() + pages.mainPage.size())
        fuzzsupport::fail();
    return 0;
}
