/*
 * Turns the raw bytes of an HTML page into text in two passes. The first reads the start of the
 * page as Latin-1 just to find a declared character set; the second decodes all the bytes with it.
 * A declaration that is missing, unknown to the decoder or overruled by a byte order mark leaves
 * the choice to decodeText.
 */
#include "richtext/html/html_page_text.h"

#include <QStringDecoder>

#include "platform/text_codec.h"
#include "richtext/html/html_tokenizer.h"

namespace zorvo {

namespace {

// Meta elements stand in the head; a page that declares its character set
// does so near its start.
constexpr qsizetype HeadScanBytes = 64 * 1024;

QString charsetOfContentType(const QString &content)
{
    const qsizetype at = content.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // 8 is the length of "charset=". From `text/html; charset="UTF-8"; x` this keeps `"UTF-8"; x`,
    // which the steps below cut to `utf-8`.
    QString rest = content.mid(at + 8);
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        rest.truncate(semi);
    return rest.trimmed().remove(QLatin1Char('"')).remove(QLatin1Char('\'')).toLower();
}

} // namespace

QString declaredHtmlCharset(const QByteArray &bytes)
{
    // Latin-1 gives each byte one character, so the ASCII markup can be read before the encoding
    // is known.
    HtmlTokenizer tokens(QString::fromLatin1(bytes.left(HeadScanBytes)));
    while (!tokens.atEnd()) {
        tokens.next();
        if (tokens.kind != HtmlTokenizer::Tag)
            continue;
        const QString name = tokens.text.toLower();
        // The tokenizer leaves the slash in a closing tag's name, hence "/head"; "body" ends the
        // search where the head is never closed.
        if (name == QLatin1String("body") || name == QLatin1String("/head"))
            break;
        if (name != QLatin1String("meta"))
            continue;
        const QString direct = tokens.attribute(QStringLiteral("charset")).trimmed().toLower();
        if (!direct.isEmpty())
            return direct;
        if (tokens.attribute(QStringLiteral("http-equiv")).compare(QLatin1String("content-type"), Qt::CaseInsensitive)
            == 0) {
            const QString cs = charsetOfContentType(tokens.attribute(QStringLiteral("content")));
            if (!cs.isEmpty())
                return cs;
        }
    }
    return {};
}

QString decodeHtmlPage(const QByteArray &bytes, QString *encoding)
{
    auto report = [&](const char *name) {
        if (encoding)
            *encoding = QLatin1String(name);
    };
    const QString declared = declaredHtmlCharset(bytes);
    // A UTF-8 byte order mark outranks the declaration.
    if (!declared.isEmpty() && !bytes.startsWith("\xEF\xBB\xBF")) {
        if (declared == QLatin1String("utf-8") || declared == QLatin1String("utf8")) {
            report("utf-8");
            return QString::fromUtf8(bytes);
        }
        static const char *const western[] = {"iso-8859-1", "iso8859-1", "latin1",  "latin-1",
                                              "us-ascii",   "ascii",     "cp1252", "windows-1252"};
        for (const char *w : western)
            if (declared == QLatin1String(w)) {
                report("windows-1252");
                return decodeWindows1252(bytes);
            }
        QStringDecoder decoder(declared.toLatin1().constData());
        // A name the decoder does not know falls through to detection, as if none were declared.
        if (decoder.isValid()) {
            if (encoding)
                *encoding = declared;
            return decoder.decode(bytes);
        }
    }
    TextEncoding used = TextEncoding::Utf8;
    const QString text = decodeText(bytes, &used);
    report(used == TextEncoding::Windows1252 ? "windows-1252" : "utf-8");
    return text;
}

} // namespace zorvo
