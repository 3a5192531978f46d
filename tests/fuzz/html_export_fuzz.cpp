// The HTML export of a source: the input is a first byte that splits the
// rest into the text and its style bytes. The page's <pre> block, with its
// tags taken out and its entities decoded, must give back the text exactly
// (nothing of the text may turn into markup), and every class named in the
// page must be one of the styles' classes.
#include "editor/export/html_export.h"
#include "tests/fuzz/fuzz_support.h"

#include <QRegularExpression>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzzsupport::bytes(data + 1, size - 1);
    const qsizetype cut = qMin<qsizetype>(rest.size(), (rest.size() * data[0]) / 255);
    HtmlExportRequest r;
    r.source = rest.left(cut);
    r.sourceStyles = rest.mid(cut);
    for (int i = 0; i < 8; ++i) {
        HtmlExportStyle s;
        s.number = i * 3;
        s.name = QString::fromUtf8(rest.mid(i * 2, 3));
        s.bold = i & 1;
        r.styles << s;
    }
    r.title = QString::fromUtf8(rest.left(40));
    r.firstLineHtml = QStringLiteral("<a href=\"x\">x</a>");
    const QString page = QString::fromUtf8(HtmlExport::page(r));

    const qsizetype open = page.indexOf(QLatin1String("<pre>"));
    const qsizetype close = page.lastIndexOf(QLatin1String("</pre>"));
    if (open < 0 || close < open)
        fuzzsupport::fail();
    QString body = page.mid(open + 5, close - open - 5);
    static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
    body.remove(tag);
    body.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (body != QStringLiteral("x\n") + QString::fromUtf8(r.source))
        fuzzsupport::fail();

    const QList<QString> classes = HtmlExport::classNames(r.styles);
    static const QRegularExpression used(QStringLiteral("class=\"([^\"]*)\""));
    for (auto it = used.globalMatch(page); it.hasNext();)
        if (!classes.contains(it.next().captured(1)))
            fuzzsupport::fail();
    return 0;
}
