/*
 * Turns source bytes and a parallel array of style numbers into one HTML page. The styles first
 * become class names and CSS rules; the source is then cut into runs of equal style, each escaped
 * and wrapped in a span of its class. The remaining functions derive the output path, the title
 * and the download links from a file name and kind. Page text and titles are escaped while the
 * page is built, but firstLineHtml is inserted as it is and must already be HTML.
 */
#include "editor/export/html_export.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace zorvo {

namespace {

QString cssColor(const QColor &c)
{
    // Gives the #rrggbb form, so pure red becomes #ff0000 and any alpha is dropped.
    return c.name(QColor::HexRgb);
}

// A style run must not end inside a UTF-8 sequence: its bytes would decode
// to replacement characters on both sides.
bool isContinuationByte(char c)
{
    // Continuation bytes have 10 as their top two bits. In the pair C3 A9, masking gives C0 for
    // the first byte and 80 for the second, so only the second matches.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

QString HtmlExport::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        // Works in a single pass, so the ampersands brought in by replacements are not escaped
        // again. Apostrophes pass unchanged, which is why attributes holding this text need double
        // quotes.
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QList<QString> HtmlExport::classNames(const QList<HtmlExportStyle> &styles)
{
    QList<QString> names;
    QSet<QString> taken;
    for (const HtmlExportStyle &s : styles) {
        QString name;
        // Keeps only plain letters and digits: "Key Word 2" becomes "keyword2", and a name without
        // any becomes empty.
        for (const QChar c : s.name.toLower())
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                name += c;
        // A class selector cannot start with a digit, and two styles must not share a rule. If two
        // styles are called "Comment" and the second has number 5, they become "comment" and "s5".
        if (name.isEmpty() || name.front().isDigit() || taken.contains(name))
            name = QStringLiteral("s") + QString::number(s.number);
        // "s5" may have been a style's own name: numbers are unique, so add one more mark.
        while (taken.contains(name))
            name += QLatin1Char('_');
        taken.insert(name);
        names << name;
    }
    return names;
}

QByteArray HtmlExport::page(const HtmlExportRequest &r)
{
    const QList<QString> classes = classNames(r.styles);
    QHash<int, QString> classOf;
    // Source bytes carry style numbers, not list positions, so the class is looked up by number.
    // classNames keeps the order of the styles, which makes the shared index valid.
    for (qsizetype i = 0; i < r.styles.size(); ++i)
        classOf.insert(r.styles[i].number, classes[i]);

    QString css;
    css += QStringLiteral("body { color: %1; background-color: %2; }\n").arg(cssColor(r.text), cssColor(r.paper));
    css += QStringLiteral("pre {");
    if (!r.fontFamily.isEmpty()) {
        QString family = r.fontFamily;
        // The family goes between single quotes inside the style element: a quote would end the
        // string early, and an angle bracket could form a closing tag.
        family.remove(QLatin1Char('\'')).remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('"'));
        css += QStringLiteral(" font-family: '%1', monospace;").arg(family);
    } else {
        css += QStringLiteral(" font-family: monospace;");
    }
    if (r.fontPointSize > 0)
        css += QStringLiteral(" font-size: %1pt;").arg(r.fontPointSize);
    css += QStringLiteral(" }\n");
    for (qsizetype i = 0; i < r.styles.size(); ++i) {
        const HtmlExportStyle &s = r.styles[i];
        css += QLatin1Char('.') + classes[i] + QStringLiteral(" {");
        // An invalid colour means none was set; leaving the property out lets the colour of the
        // body show.
        if (s.foreground.isValid())
            css += QStringLiteral(" color: ") + cssColor(s.foreground) + QLatin1Char(';');
        if (s.background.isValid())
            css += QStringLiteral(" background-color: ") + cssColor(s.background) + QLatin1Char(';');
        if (s.bold)
            css += QStringLiteral(" font-weight: bold;");
        if (s.italic)
            css += QStringLiteral(" font-style: italic;");
        if (s.underline)
            css += QStringLiteral(" text-decoration: underline;");
        css += QStringLiteral(" }\n");
    }

    QByteArray out;
    out.reserve(r.source.size() * 2 + 4096);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>";
    out += escape(r.title).toUtf8();
    out += "</title>\n<style type=\"text/css\">\n";
    out += css.toUtf8();
    out += "</style>\n</head>\n<body>\n";
    // A line break right after <pre> is dropped by every reader of HTML; the
    // first line starts on the tag's own line. Links that end in their own
    // line break get no second one.
    out += "<pre>";
    out += r.firstLineHtml.toUtf8();
    if (!r.firstLineHtml.endsWith(QLatin1Char('\n')))
        out += '\n';

    const QByteArray &text = r.source;
    const qsizetype n = text.size();
    // Bytes beyond the end of the style array count as style 0. The unsigned cast keeps style 200
    // at 200 where a signed char would give -56.
    auto styleAt = [&](qsizetype i) { return i < r.sourceStyles.size() ? static_cast<unsigned char>(r.sourceStyles[i]) : 0; };
    qsizetype start = 0;
    while (start < n) {
        const int style = styleAt(start);
        qsizetype end = start + 1;
        // A continuation byte joins the run whatever its own style, so a character whose bytes
        // have styles 3 and 4 is shown in style 3. Each run holds at least one byte, so the outer
        // loop always advances.
        while (end < n && (styleAt(end) == style || isContinuationByte(text[end])))
            ++end;
        const QString piece = escape(QString::fromUtf8(text.constData() + start, end - start));
        const auto cls = classOf.constFind(style);
        // Text whose style number has no entry is still written, just without a span.
        if (cls != classOf.constEnd() && !piece.isEmpty()) {
            out += "<span class=\"";
            out += cls->toUtf8();
            out += "\">";
            out += piece.toUtf8();
            out += "</span>";
        } else {
            out += piece.toUtf8();
        }
        start = end;
    }
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

QString HtmlExport::targetFor(const QString &sourcePath, ItemKind kind)
{
    const QFileInfo fi(sourcePath);
    const QString folder = fi.path() + QLatin1Char('/');
    // Only the last suffix is cut, so "a.b.jal" gives "a.b"; a name without a suffix is kept
    // whole.
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    // For a JAL kind "src/blink.jal" becomes "src/blink_source.html"; for other kinds
    // "src/calc.txt" becomes "src/calc.html".
    return folder + base + (isJalKind(kind) ? QStringLiteral("_source.html") : QStringLiteral(".html"));
}

// The file name stays unescaped because page() escapes the title; doing it here too would show the
// entities as text.
QString HtmlExport::titleFor(const QString &fileName, ItemKind kind)
{
    return (isJalKind(kind) ? QStringLiteral("Zorvo SourceCode exporting of ")
                            : QStringLiteral("SourceCode exporting of "))
           + fileName;
}

QString HtmlExport::downloadLinks(const QString &fileName, ItemKind kind)
{
    // The result is finished HTML, so the name is escaped here. The JAL link has no line break and
    // page() adds one after it, while the other form ends in its own.
    const QString name = escape(fileName);
    if (isJalKind(kind))
        return QStringLiteral("<a href=\"") + name + QStringLiteral("\">download&nbsp;") + name
               + QStringLiteral("</a>");
    const QFileInfo fi(fileName);
    const QString name8xp = escape((fi.suffix().isEmpty() ? fileName : fi.completeBaseName()) + QStringLiteral(".8xp"));
    return QStringLiteral("; <a href=\"") + name + QStringLiteral("\">download Zorvo Source code: ") + name
           + QStringLiteral("</a>\r\n") + QStringLiteral("; <a href=\"") + name8xp
           + QStringLiteral("\">download TI-Basic Source code: ") + name8xp + QStringLiteral("</a>\r\n");
}

} // namespace zorvo
