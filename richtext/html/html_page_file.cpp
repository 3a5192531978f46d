#include "richtext/html/html_page_file.h"
#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/text_document.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_colors.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/html/html_tokenizer.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

const QString HtmlPageFile::PlaceholderStart = QStringLiteral("<a class=rvts4 href=\"http://weird_");
const QString HtmlPageFile::ScriptHeader = QStringLiteral("// ===== script ");

namespace {

QString &logoPath()
{
    static QString path;
    return path;
}

bool writePageSideFile(const QString &path, const QByteArray &bytes, QString *error,
                       const QString &backupPath = QString())
{
    QString reason;
    if (writeFileAtomically(path, bytes, &reason, backupPath))
        return true;
    if (error)
        *error = RichFileIo::writeError(path, reason);
    return false;
}

// The logo beside the page, copied when missing; never more than a picture's size.
bool copyLogoBeside(const QString &source, const QString &target, QString *error)
{
    constexpr qint64 maxLogoBytes = 16 * 1024 * 1024;
    QFile from(source);
    if (from.size() > maxLogoBytes || !from.open(QIODevice::ReadOnly))
        return true; // nothing to copy; the page does not need it
    return writePageSideFile(target, from.readAll(), error);
}

// The value of a "name=value" line of the reader's meta list; 0 when it is
// missing or no number.
int metaNumber(const QStringList &meta, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : meta)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            bool ok = false;
            const int v = line.mid(prefix.size()).trimmed().toInt(&ok);
            return ok ? v : 0;
        }
    return 0;
}

QSize ownSizeOfPagePicture(const RichPicture &p)
{
    const QImage image = p.image();
    return image.size();
}

// The writer wraps a picture shown at another size in a link to its own
// file; reading that back gives a hot picture linking to itself, which is
// the plain picture again.
void unwrapResizedPictures(RichItemList &items)
{
    for (RichItem &item : items) {
        if (item.table) {
            auto table = std::make_shared<RichTable>(*item.table);
            for (RichCell &cell : table->cells)
                unwrapResizedPictures(cell.items);
            item.table = table;
            continue;
        }
        if (item.style != RichItemStyle::HotPicture || !item.picture)
            continue;
        const RichPicture &p = *item.picture;
        if (item.tag.isEmpty() || item.tag != p.imageFileName || p.width <= 0 || p.height <= 0)
            continue;
        const QSize own = ownSizeOfPagePicture(p);
        if (!own.isValid() || (own.width() == p.width && own.height() == p.height))
            continue;
        item.style = RichItemStyle::Picture;
        item.tag.clear();
        item.htmlInline.clear(); // the link the writer put around it
    }
}

// A digest of the page script file's bytes; empty when there is none.
QByteArray scriptFileDigest(const QString &path)
{
    QByteArray bytes;
    if (!QFileInfo::exists(path) || !RichFileIo::readBounded(path, bytes, nullptr))
        return {};
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Whether a page's text read as Windows-1252 looks like the bytes of another
// code page (a short page in a code page of two bytes a character gives the
// detector too little to name it): more than once in twenty characters
// above ASCII, a byte Windows-1252 leaves undefined, a sign beside a letter
// ("¥í¥°"), a capital beside a small letter where one of them is above
// ASCII ("µÇ", "ƒO"), or three letters above ASCII in a row ("ÖÐÎÄ"). The
// signs that follow words (©, ®, ™, °) and a non-breaking blank count for
// nothing.
bool windows1252ReadingLooksMisread(QStringView text)
{
    const auto isSign = [](QChar c) {
        switch (c.category()) {
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return c != QChar(0xA9) && c != QChar(0xAE) && c != QChar(0x2122) && c != QChar(0xB0);
        default:
            return false;
        }
    };
    qsizetype above = 0;
    qsizetype odd = 0;
    qsizetype lettersInRow = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool high = c.unicode() >= 0x80 && c != QChar(0xA0);
        lettersInRow = high && c.isLetter() ? lettersInRow + 1 : 0;
        if (!high)
            continue;
        ++above;
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c.unicode() <= 0x9F || (isSign(c) && (before.isLetter() || after.isLetter()))
            || (c.isUpper() && before.isLower()) || (c.isLower() && after.isUpper()) || lettersInRow == 3)
            ++odd;
    }
    return odd > 0 && 20 * odd > above;
}

// The page's text. A page that declares no character set and is not UTF-8
// is read as the text editors read such a file (the detector asked once,
// the text decoded once), and `unsureText` says why it must not be written
// over from what it was read as: its bytes read as another code page (the
// text is then read in that one), or what they say is not known. Empty when
// Windows-1252 is what they are.
QString pageText(QByteArray bytes, QString &unsureText)
{
    unsureText.clear();
    if (!declaredHtmlCharset(bytes).isEmpty() || byteOrderMark(bytes) == 2 || isValidUtf8(bytes))
        return decodeHtmlPage(bytes);
    QByteArray utf8;
    TextFileFormat format;
    QByteArray detected;
    decodeDocumentBytes(std::move(bytes), utf8, format, {}, &detected);
    const QString page = utf8ToText(utf8);
    if (format.encoding == TextEncoding::CodePage) {
        unsureText =
            QStringLiteral("the page declares no character set and its bytes read as %1, not as Windows-1252; "
                           "a save would write its text in another encoding")
                .arg(QString::fromLatin1(format.codePage));
    } else if (format.guessedEncoding && format.encoding == TextEncoding::Windows1252 && !detected.isEmpty()
               && !isWindows1252Name(detected)) {
        // Only guessed: read-only where the bytes look like another code page.
        unsureText =
            QStringLiteral("the page declares no character set and its bytes may be %1 rather than Windows-1252; "
                           "a save would write its text in another encoding")
                .arg(QString::fromLatin1(detected));
    } else if (format.encoding == TextEncoding::Windows1252 && windows1252ReadingLooksMisread(page)) {
        unsureText = QStringLiteral("the page declares no character set and its bytes may be another code page "
                                    "than Windows-1252; a save would write its text in another encoding");
    }
    return page;
}

// Whether the body's attributes, else the html element's, make the page
// right-to-left.
bool rightToLeftPage(const QString &htmlAttributes, const QString &bodyAttributes)
{
    for (const QString &attributes : {bodyAttributes, htmlAttributes}) {
        HtmlTokenizer tokens(QStringLiteral("<x") + attributes + QLatin1Char('>'));
        tokens.next();
        const QString dir = tokens.attribute(QStringLiteral("dir")).trimmed();
        if (!dir.isEmpty())
            return dir.compare(QLatin1String("rtl"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// A right-to-left page is shown mirrored: its paragraphs run from the
// right, also those that start with a word of a left-to-right script.
void showRightToLeft(RichDocument &doc)
{
    QTextDocument *text = doc.textDocument();
    QTextOption option = text->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    text->setDefaultTextOption(option);
    QTextBlockFormat direction;
    direction.setLayoutDirection(Qt::RightToLeft);
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        QTextCursor(block).mergeBlockFormat(direction);
}

// Paragraphs inside elements that say their direction ("<p dir=rtl>",
// "<div dir=rtl>", "<blockquote dir=ltr>" in a right-to-left page) run
// as the innermost of them says.
void showOwnDirections(RichDocument &doc)
{
    QTextDocument *text = doc.textDocument();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QStringList kept = block.blockFormat()
                                     .property(RichDocument::HtmlBlocksProperty)
                                     .toString()
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = kept.size() - 1; i >= 0; --i) {
            HtmlTokenizer tokens(QLatin1Char('<') + kept[i].section(QLatin1Char(' '), 2) + QLatin1Char('>'));
            tokens.next();
            const QString dir = tokens.attribute(QStringLiteral("dir")).trimmed().toLower();
            if (dir != QLatin1String("rtl") && dir != QLatin1String("ltr"))
                continue; // none, or "auto": the text's own
            QTextBlockFormat direction;
            direction.setLayoutDirection(dir == QLatin1String("rtl") ? Qt::RightToLeft : Qt::LeftToRight);
            QTextCursor(block).mergeBlockFormat(direction);
            break;
        }
    }
}

// "rvf.css" is shared by the folder's pages: a save keeps the page colour
// line it has (a page's own colour lives in the page), and a new one names
// none.
QString keptBodyRule(const QString &cssPath)
{
    QString bodyLine = QStringLiteral("BODY{background-color: ;}");
    QByteArray old;
    if (QFileInfo(cssPath).size() < 4 * 1024 * 1024 && QFileInfo::exists(cssPath)
        && RichFileIo::readBounded(cssPath, old, nullptr)) {
        for (const QString &line : QString::fromUtf8(old).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("BODY{"))) {
                bodyLine = line;
                if (bodyLine.endsWith(QLatin1Char('\r')))
                    bodyLine.chop(1);
                break;
            }
    }
    return bodyLine;
}

QString withKeptBodyRule(const QString &css, const QString &bodyLine)
{
    QStringList lines = css.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QLatin1String("BODY{")))
            line = bodyLine;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString HtmlPageFile::placeholder(int n)
{
    return PlaceholderStart + QString::number(n) + QStringLiteral("\">script-link-") + QString::number(n)
           + QStringLiteral("</a>");
}

HtmlPageFile::CutResult HtmlPageFile::cutScripts(const QString &page)
{
    CutResult r;
    r.page = page;
    // Script elements are numbered first, then the "<?" sections; each search
    // goes on after the placeholder it put in, so the loop always ends.
    auto cut = [&](const QString &open, const QString &close, int extra) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = r.page.indexOf(open, from, Qt::CaseInsensitive);
            if (start < 0)
                return;
            const qsizetype endTag = r.page.indexOf(close, start + open.size(), Qt::CaseInsensitive);
            const qsizetype end = endTag < 0 ? r.page.size()
                                             : std::min(r.page.size(), endTag + close.size() + extra);
            r.blocks.append(r.page.mid(start, end - start));
            const QString stand = placeholder(int(r.blocks.size()));
            r.page.replace(start, end - start, stand);
            from = start + stand.size();
        }
    };
    // Through "</script>": what follows is the page's own (taking the one
    // character after it as well hid that character while the page was in
    // the editor).
    cut(QStringLiteral("<script"), QStringLiteral("</script>"), 0);
    cut(QStringLiteral("<?"), QStringLiteral("?>"), 0);
    return r;
}

QString HtmlPageFile::scriptFileText(const QStringList &blocks)
{
    QString text;
    for (int i = 0; i < blocks.size(); ++i)
        text += ScriptHeader + QString::number(i + 1) + QLatin1Char('\n') + blocks[i] + QLatin1Char('\n');
    return text;
}

QString HtmlPageFile::scriptBlock(const QString &text, int n)
{
    const QString header = ScriptHeader + QString::number(n);
    qsizetype lineEnd = -1;
    for (qsizetype from = 0; lineEnd < 0;) {
        const qsizetype h = text.indexOf(header, from);
        if (h < 0)
            return {};
        const qsizetype after = h + header.size();
        const bool wholeLine = (h == 0 || text.at(h - 1) == QLatin1Char('\n'))
                               && (after == text.size() || text.at(after) == QLatin1Char('\n')
                                   || text.at(after) == QLatin1Char('\r'));
        if (wholeLine)
            lineEnd = text.indexOf(QLatin1Char('\n'), after);
        if (wholeLine && lineEnd < 0)
            return {};
        from = after;
    }
    const qsizetype begin = lineEnd + 1;
    // The block runs up to the line end before the next header line.
    const qsizetype next = text.indexOf(QLatin1Char('\n') + ScriptHeader, begin - 1);
    if (next < 0) {
        QString block = text.mid(begin);
        if (block.endsWith(QLatin1Char('\n')))
            block.chop(1);
        return block;
    }
    return text.mid(begin, std::max<qsizetype>(0, next - begin));
}

namespace {

// Script elements are cut before "<?" sections, so a "<?" section can hold
// placeholders of scripts, always with smaller numbers than its own. Inside a
// restored block only those are put back, so nothing is substituted twice
// and the recursion ends.
QString restoreBelow(const QString &page, const QString &scriptFileText, int limit)
{
    QString out;
    out.reserve(page.size() + scriptFileText.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = page.indexOf(HtmlPageFile::PlaceholderStart, from);
        if (p < 0)
            break;
        out += QStringView(page).mid(from, p - from);
        const qsizetype close = page.indexOf(QLatin1String("</a>"), p);
        qsizetype end = close < 0 ? page.size() : close + 4;
        // The number: all digits up to the closing quote.
        qsizetype d = p + HtmlPageFile::PlaceholderStart.size();
        qsizetype digitsEnd = d;
        while (digitsEnd < page.size() && page.at(digitsEnd).isDigit() && digitsEnd - d < 9)
            ++digitsEnd;
        bool ok = digitsEnd > d && digitsEnd < page.size() && page.at(digitsEnd) == QLatin1Char('"');
        const int n = ok ? page.mid(d, digitsEnd - d).toInt(&ok) : 0;
        if (ok && n >= limit) {
            out += QStringView(page).mid(p, end - p);
        } else if (ok && n >= 1) {
            // Text written into the link beside the stand-in's own text
            // ("script-link-n") is the user's: it stays around the block.
            // Blanks alone are not: the reader may have joined the page's
            // line breaks to the stand-in.
            const qsizetype textStart = page.indexOf(QLatin1Char('>'), digitsEnd);
            const QString text = close < 0 || textStart < 0 || textStart > close
                                     ? QString()
                                     : page.mid(textStart + 1, close - textStart - 1);
            const QString own = QStringLiteral("script-link-") + QString::number(n);
            const qsizetype at = text.indexOf(own);
            const QString block = HtmlPageFile::scriptBlock(scriptFileText, n);
            const auto userText = [](const QString &part) {
                return QString(part)
                               .remove(QLatin1String("&nbsp;"))
                               .remove(QLatin1String("&#32;"))
                               .remove(QLatin1String("&#160;"))
                               .trimmed()
                               .isEmpty()
                           ? QString()
                           : part;
            };
            if (at > 0)
                out += userText(text.left(at));
            out += block.startsWith(QLatin1String("<?")) ? restoreBelow(block, scriptFileText, n) : block;
            if (at >= 0)
                out += userText(text.mid(at + own.size()));
            // The blank the reader made of the line end between two
            // scripts is that line end again, no text of the page.
            if (QStringView(page).mid(end).startsWith(QLatin1String("&#32;"))
                && QStringView(page).mid(end + 5).startsWith(HtmlPageFile::PlaceholderStart)) {
                out += QLatin1Char('\n');
                end += 5;
            }
        }
        from = end;
    }
    out += QStringView(page).mid(from);
    return out;
}

} // namespace

QString HtmlPageFile::restoreScripts(const QString &page, const QString &scriptFileText)
{
    return restoreBelow(page, scriptFileText, std::numeric_limits<int>::max());
}

const QString HtmlPageFile::KeptPlaceholderStart = QStringLiteral("href=\"http://kept_");

namespace {

// Longest attribute text of the html or body element kept; a longer one
// is no page's own and is left out.
constexpr qsizetype MaxKeptAttributes = 16 * 1024;

bool isNameEnd(const QString &page, qsizetype at)
{
    if (at >= page.size())
        return true;
    const QChar c = page.at(at);
    return c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('/');
}

// Whether an element `name` (lower case, without "<") starts at `at` ("<name").
bool tagAt(const QString &page, qsizetype at, QLatin1String name)
{
    return at + 1 + name.size() <= page.size() && page.at(at) == QLatin1Char('<')
           && QStringView(page).mid(at + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0
           && isNameEnd(page, at + 1 + name.size());
}

// The document type declaration a page starts with, as written ("" when
// none comes before its first element): blanks, comments and an XML
// declaration may stand before it, as a browser reads them.
QString leadingDoctype(const QString &page)
{
    qsizetype at = 0;
    while (at < page.size()) {
        const QChar c = page.at(at);
        if (c.isSpace() || c == QChar(0xfeff)) {
            ++at;
        } else if (QStringView(page).mid(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = page.indexOf(QLatin1String("-->"), at + 4);
            if (close < 0)
                return {};
            at = close + 3;
        } else if (QStringView(page).mid(at).startsWith(QLatin1String("<?"))) {
            const qsizetype close = page.indexOf(QLatin1Char('>'), at);
            if (close < 0)
                return {};
            at = close + 1;
        } else if (QStringView(page).mid(at).startsWith(QLatin1String("<!doctype"), Qt::CaseInsensitive)) {
            const qsizetype close = page.indexOf(QLatin1Char('>'), at);
            if (close < 0)
                return {};
            // One line, as the writer puts it before the html element.
            return page.mid(at, close + 1 - at).simplified();
        } else {
            return {};
        }
    }
    return {};
}

// The XML declaration a page starts with ("<?xml version="1.0" ...?>", as
// XHTML writers put it before their document type declaration), with the
// blanks after it, exactly as written; "" when the page starts otherwise.
// `start` is where it stands (after a byte order mark).
QString leadingXmlDeclaration(const QString &page, qsizetype *start)
{
    // A declaration holds a few short attributes.
    constexpr qsizetype LongestDeclaration = 1024;
    const qsizetype at = page.startsWith(QChar(0xfeff)) ? 1 : 0;
    *start = at;
    if (!QStringView(page).mid(at).startsWith(QLatin1String("<?xml")) || page.size() <= at + 5
        || !page.at(at + 5).isSpace())
        return {};
    const qsizetype close = page.indexOf(QLatin1String("?>"), at + 5);
    if (close < 0 || close - at > LongestDeclaration
        || QStringView(page).mid(at + 1, close - at - 1).contains(QLatin1Char('<')))
        return {};
    qsizetype end = close + 2;
    while (end < page.size() && end - at < 2 * LongestDeclaration && page.at(end).isSpace())
        ++end;
    return page.mid(at, end - at);
}

// The position after the ">" of the tag starting at `at`, quoted values
// passed over; the end of the page when it is not closed.
qsizetype tagEnd(const QString &page, qsizetype at)
{
    QChar quote;
    for (qsizetype i = at + 1; i < page.size(); ++i) {
        const QChar c = page.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Only a quote that starts a value quotes.
            if (i > 0 && page.at(i - 1) == QLatin1Char('='))
                quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return page.size();
}

// The end of the element `name` whose start tag ends at `from`: after its
// closing tag, counting nested ones when `nests`; `limit` when it is not
// closed before.
qsizetype elementEnd(const QString &page, qsizetype from, QLatin1String name, bool nests, qsizetype limit)
{
    const QString closing = QStringLiteral("</") + name;
    const QString opening = QStringLiteral("<") + name;
    int depth = 1;
    qsizetype at = from;
    qsizetype close = -1; // the next closing tag from `at` on, searched again only once passed
    while (at < limit) {
        if (close < at)
            close = page.indexOf(closing, at, Qt::CaseInsensitive);
        if (close < 0 || close >= limit)
            return limit;
        if (nests) {
            qsizetype open = page.indexOf(opening, at, Qt::CaseInsensitive);
            while (open >= 0 && open < close && !isNameEnd(page, open + opening.size()))
                open = page.indexOf(opening, open + 1, Qt::CaseInsensitive);
            if (open >= 0 && open < close) {
                const qsizetype end = tagEnd(page, open);
                if (page.at(end - 1) == QLatin1Char('>') && end - 2 > open && page.at(end - 2) == QLatin1Char('/'))
                    at = end; // <svg ... /> holds nothing
                else {
                    ++depth;
                    at = end;
                }
                continue;
            }
        }
        if (!isNameEnd(page, close + closing.size())) {
            at = close + closing.size();
            continue;
        }
        const qsizetype end = tagEnd(page, close);
        if (--depth == 0)
            return end;
        at = end;
    }
    return limit;
}

// The attributes of the first tag `name` before `limit`, as written (with
// their leading blank, without a closing "/"). The element's id is read as a
// checkpoint, which the writer writes; the body's alone keeps its id, which
// the writer keeps while that anchor stands first.
QString tagAttributes(const QString &page, QLatin1String name, qsizetype limit, bool keepId = false)
{
    for (qsizetype at = page.indexOf(QLatin1Char('<')); at >= 0 && at < limit;
         at = page.indexOf(QLatin1Char('<'), at + 1)) {
        if (!tagAt(page, at, name))
            continue;
        const qsizetype end = tagEnd(page, at);
        qsizetype last = page.at(end - 1) == QLatin1Char('>') ? end - 1 : end;
        if (last > at && page.at(last - 1) == QLatin1Char('/'))
            --last;
        const QString attributes = page.mid(at + 1 + name.size(), last - at - 1 - name.size());
        if (attributes.size() > MaxKeptAttributes || attributes.trimmed().isEmpty())
            return {};
        static const QRegularExpression id(QStringLiteral("\\s+id\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
        QString kept = QLatin1Char(' ') + attributes.trimmed();
        if (!keepId)
            kept.remove(id);
        return kept.trimmed().isEmpty() ? QString() : kept;
    }
    return {};
}

// Whether a head element is one the writer writes itself.
bool writtenByEditor(const QString &element)
{
    HtmlTokenizer tokens(element);
    tokens.next();
    const QString name = tokens.text.toLower();
    if (name == QLatin1String("meta")) {
        const QString metaName = tokens.attribute(QStringLiteral("name")).toLower();
        return hasHtmlAttribute(tokens.attributes, QStringLiteral("charset"))
               || tokens.attribute(QStringLiteral("http-equiv")).compare(QLatin1String("content-type"),
                                                                          Qt::CaseInsensitive)
                      == 0
               || metaName == QLatin1String("vscrollpos") || metaName == QLatin1String("spellcheck");
    }
    if (name == QLatin1String("link"))
        return tokens.attribute(QStringLiteral("href")).trimmed().compare(QLatin1String("rvf.css"), Qt::CaseInsensitive)
               == 0;
    if (name == QLatin1String("style")) {
        // The page's own text and paragraph styles, one rule a line.
        static const QRegularExpression rule(
            QStringLiteral("^((a\\.rvts\\d+, )?span\\.rvts\\d+|\\.rvps\\d+) \\{.*\\}$"));
        const qsizetype open = element.indexOf(QLatin1Char('>'));
        const qsizetype close = element.lastIndexOf(QLatin1String("</"));
        const QString body = open < 0 || close < open ? QString() : element.mid(open + 1, close - open - 1);
        bool any = false;
        for (const QString &line : body.split(QLatin1Char('\n'))) {
            const QString l = line.trimmed();
            if (l.isEmpty())
                continue;
            if (!rule.match(l).hasMatch())
                return false;
            any = true;
        }
        return any;
    }
    return false;
}

} // namespace

namespace {

// Whether the part page[at, end) stands on lines of its own between blocks:
// a line end after it (which the part took), and before it only white
// space back to the body's start or to a tag that starts or ends a block.
bool standsBetweenBlocks(const QString &page, qsizetype at, qsizetype end, qsizetype bodyStart)
{
    if (end <= at || !page.at(end - 1).isSpace() || !QStringView(page).mid(at, end - at).contains(QLatin1Char('\n')))
        return false;
    static const QSet<QString> blocks = {"p",     "div",      "h1",     "h2",     "h3",     "h4",       "h5",
                                         "h6",    "ul",       "ol",     "dl",     "table",  "pre",      "blockquote",
                                         "hr",    "form",     "noscript", "iframe", "svg",    "math",     "center",
                                         "section", "article", "header", "footer", "nav",    "main",     "aside",
                                         "figure", "body",    "address"};
    qsizetype back = at;
    while (back > bodyStart && page.at(back - 1).isSpace())
        --back;
    if (back <= bodyStart)
        return true;
    if (page.at(back - 1) != QLatin1Char('>'))
        return false;
    const qsizetype open = page.lastIndexOf(QLatin1Char('<'), back - 1);
    if (open < bodyStart - 1 || open < 0)
        return false;
    qsizetype nameStart = open + 1;
    if (nameStart < back && page.at(nameStart) == QLatin1Char('/'))
        ++nameStart;
    qsizetype nameEnd = nameStart;
    while (nameEnd < back && !isNameEnd(page, nameEnd))
        ++nameEnd;
    return blocks.contains(page.mid(nameStart, nameEnd - nameStart).toLower());
}

} // namespace

QString HtmlPageFile::keptPlaceholder(int n, const QString &kind)
{
    return QStringLiteral("<a class=rvts4 ") + KeptPlaceholderStart + QString::number(n) + QStringLiteral("\">") + kind
           + QLatin1Char('-') + QString::number(n) + QStringLiteral("</a>");
}

HtmlPageFile::KeptParts HtmlPageFile::cutKeptParts(const QString &pageRead)
{
    KeptParts r;
    QString page = pageRead;
    // The head runs up to "</head>" or the body's tag, whichever comes first.
    qsizetype bodyTag = -1;
    for (qsizetype at = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive); at >= 0;
         at = page.indexOf(QLatin1String("<body"), at + 1, Qt::CaseInsensitive))
        if (isNameEnd(page, at + 5)) {
            bodyTag = at;
            break;
        }
    const qsizetype headClose = page.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
    qsizetype headEnd = headClose >= 0 && (bodyTag < 0 || headClose < bodyTag) ? headClose : bodyTag;
    if (headEnd < 0)
        headEnd = 0; // no head to tell apart
    r.htmlAttributes = tagAttributes(page, QLatin1String("html"), headEnd > 0 ? headEnd : page.size());
    const qsizetype bodyStartRead = bodyTag >= 0 ? tagEnd(page, bodyTag) : headEnd;
    if (bodyTag >= 0)
        r.bodyAttributes = tagAttributes(page, QLatin1String("body"), bodyTag + 1, true);

    // The head's own elements, in their order. Its scripts (their stand-ins
    // by now) stay among them, out of the text the reader reads as the
    // body's.
    QStringList head;
    std::vector<std::pair<qsizetype, qsizetype>> headScripts;
    for (qsizetype at = page.indexOf(QLatin1Char('<')); at >= 0 && at < headEnd;) {
        qsizetype end = -1;
        if (QStringView(page).mid(at).startsWith(PlaceholderStart)) {
            const qsizetype close = page.indexOf(QLatin1String("</a>"), at);
            if (close >= 0 && close < headEnd) {
                end = close + 4;
                headScripts.emplace_back(at, end);
            }
        } else if (QStringView(page).mid(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = page.indexOf(QLatin1String("-->"), at + 2);
            end = close < 0 ? headEnd : close + 3;
        } else if (tagAt(page, at, QLatin1String("meta")) || tagAt(page, at, QLatin1String("link"))
                   || tagAt(page, at, QLatin1String("base"))) {
            end = tagEnd(page, at);
        } else if (tagAt(page, at, QLatin1String("style"))) {
            end = elementEnd(page, tagEnd(page, at), QLatin1String("style"), false, headEnd);
        } else if (tagAt(page, at, QLatin1String("noscript"))) {
            end = elementEnd(page, tagEnd(page, at), QLatin1String("noscript"), false, headEnd);
        } else if (tagAt(page, at, QLatin1String("title"))) {
            at = elementEnd(page, tagEnd(page, at), QLatin1String("title"), false, headEnd);
            at = page.indexOf(QLatin1Char('<'), at);
            continue;
        }
        if (end < 0) {
            const QChar after = at + 1 < page.size() ? page.at(at + 1) : QChar();
            at = page.indexOf(QLatin1Char('<'), after.isLetter() || after == QLatin1Char('/') ? tagEnd(page, at) : at + 1);
            continue;
        }
        end = std::min(end, headEnd);
        const QString element = page.mid(at, end - at);
        if (!writtenByEditor(element))
            head << element;
        at = page.indexOf(QLatin1Char('<'), end);
    }
    r.headExtras = head.join(QLatin1Char('\n'));
    qsizetype bodyStart = bodyStartRead;
    for (auto it = headScripts.rbegin(); it != headScripts.rend(); ++it) {
        page.remove(it->first, it->second - it->first);
        bodyStart -= it->second - it->first;
    }

    // The body's parts, each replaced by its placeholder.
    // Text that is no markup inside these is passed over whole.
    static const QLatin1String rawText[] = {QLatin1String("style"), QLatin1String("textarea"), QLatin1String("xmp"),
                                            QLatin1String("title")};
    qsizetype bodyEnd = page.indexOf(QLatin1String("</body"), bodyStart, Qt::CaseInsensitive);
    if (bodyEnd < 0)
        bodyEnd = page.size();
    QString out;
    out.reserve(page.size());
    qsizetype copied = 0;
    for (qsizetype at = page.indexOf(QLatin1Char('<'), bodyStart); at >= 0 && at < page.size();) {
        qsizetype end = -1;
        QString kind;
        if (QStringView(page).mid(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = page.indexOf(QLatin1String("-->"), at + 2);
            if (close >= 0) {
                // The reader keeps it on the items beside it.
                at = page.indexOf(QLatin1Char('<'), close + 3);
                continue;
            }
            end = page.size();
            kind = CommentPartKind;
        } else {
            for (const KeptPartKind &k : keptPartKinds()) {
                if (!tagAt(page, at, k.name))
                    continue;
                const qsizetype open = tagEnd(page, at);
                const bool empty = k.empty
                                   || (k.nests && page.at(open - 1) == QLatin1Char('>') && open - 2 > at
                                       && page.at(open - 2) == QLatin1Char('/'));
                end = empty ? open : elementEnd(page, open, k.name, k.nests, std::max(bodyEnd, open));
                kind = k.name;
                break;
            }
        }
        if (end < 0) {
            // Any other tag is passed over whole: what its attribute values
            // hold is no markup.
            const QChar after = at + 1 < page.size() ? page.at(at + 1) : QChar();
            qsizetype next = after.isLetter() || after == QLatin1Char('/') ? tagEnd(page, at) : at + 1;
            for (const QLatin1String &raw : rawText)
                if (tagAt(page, at, raw)) {
                    next = elementEnd(page, tagEnd(page, at), raw, false, page.size());
                    break;
                }
            at = page.indexOf(QLatin1Char('<'), next);
            continue;
        }
        // White space with a line end after a part goes with it: it is the
        // part's own line end, which the editor would show as a blank. A
        // blank alone stays the text's.
        qsizetype blanks = end;
        while (blanks < page.size() && page.at(blanks).isSpace())
            ++blanks;
        if (QStringView(page).mid(end, blanks - end).contains(QLatin1Char('\n')))
            end = blanks;
        r.parts << page.mid(at, end - at);
        out += QStringView(page).mid(copied, at - copied);
        // A form is a block of its own, as a browser shows it; so is a part
        // that stood on lines of its own between blocks.
        if (kind == QLatin1String("form") || standsBetweenBlocks(page, at, end, bodyStart))
            out += QStringLiteral("<div class=") + QLatin1String(HtmlImporter::PartBoxClass) + QLatin1Char('>') + keptPlaceholder(int(r.parts.size()), kind) + QStringLiteral("</div>");
        else
            out += keptPlaceholder(int(r.parts.size()), kind);
        copied = end;
        at = page.indexOf(QLatin1Char('<'), end);
    }
    out += QStringView(page).mid(copied);
    r.page = out;
    return r;
}

std::span<const HtmlPageFile::KeptPartKind> HtmlPageFile::keptPartKinds()
{
    static const KeptPartKind kinds[] = {
        {QLatin1String("form"), false, false, true},
        {QLatin1String("svg"), true, false, false},
        {QLatin1String("math"), true, false, false},
        {QLatin1String("iframe"), false, false, false},
        {QLatin1String("noscript"), false, false, true},
        // Objects, media and controls outside a form (their fallback
        // content with them).
        {QLatin1String("object"), true, false, false},
        {QLatin1String("embed"), false, true, false},
        {QLatin1String("video"), false, false, false},
        {QLatin1String("audio"), false, false, false},
        {QLatin1String("canvas"), false, false, false},
        {QLatin1String("button"), false, false, false},
        {QLatin1String("input"), false, true, false},
        // Style sheets the body holds ("<style>" after a heading, "<link
        // rel=stylesheet>"): their rules apply where they stand.
        {QLatin1String("style"), false, false, false},
        {QLatin1String("link"), false, true, false},
        // Templates a page's scripts copy from (icons, rows): never shown.
        {QLatin1String("template"), true, false, false},
    };
    return kinds;
}

namespace {

// A part that stood alone in a paragraph comes back between the blocks
// around it, as it was read: a comment, a form or a noscript element
// always; an inline SVG, MathML, iframe, object, media or control when it
// was read on lines of its own (it took its line end, and the indent of the
// line after it, as "<object>" after a "</p>").
bool standsAsBlockPart(const QString &part)
{
    if (part.startsWith(QLatin1String("<!--")))
        return true;
    qsizetype blanks = part.size();
    while (blanks > 0 && part.at(blanks - 1).isSpace() && part.at(blanks - 1) != QLatin1Char('\n'))
        --blanks;
    for (const HtmlPageFile::KeptPartKind &kind : HtmlPageFile::keptPartKinds())
        if (part.startsWith(QLatin1Char('<') + kind.name, Qt::CaseInsensitive))
            return kind.alwaysBlock || (blanks > 0 && part.at(blanks - 1) == QLatin1Char('\n'));
    return false;
}

} // namespace

QString HtmlPageFile::restoreKeptParts(const QString &page, const QStringList &parts)
{
    if (parts.isEmpty())
        return page;
    QString out;
    out.reserve(page.size() + parts.size() * 64);
    qsizetype from = 0;
    for (;;) {
        const qsizetype href = page.indexOf(KeptPlaceholderStart, from);
        if (href < 0)
            break;
        // The link around it, as the writer writes it: from its
        // "<a class=rvtsN " through its "</a>".
        static const QRegularExpression linkStart(QStringLiteral("<a class=rvts\\d+ $"));
        const qsizetype window = std::max(from, href - 24);
        const QRegularExpressionMatch m = linkStart.match(QStringView(page).mid(window, href - window));
        const qsizetype start = m.hasMatch() ? window + m.capturedStart() : -1;
        const qsizetype digits = href + KeptPlaceholderStart.size();
        qsizetype digitsEnd = digits;
        while (digitsEnd < page.size() && page.at(digitsEnd).isDigit() && digitsEnd - digits < 9)
            ++digitsEnd;
        bool ok = start >= from && digitsEnd > digits && digitsEnd < page.size()
                  && page.at(digitsEnd) == QLatin1Char('"');
        const int n = ok ? page.mid(digits, digitsEnd - digits).toInt(&ok) : 0;
        const qsizetype close = page.indexOf(QLatin1String("</a>"), digitsEnd);
        if (!ok || n < 1 || n > parts.size() || close < 0) {
            out += QStringView(page).mid(from, digitsEnd - from);
            from = digitsEnd;
            continue;
        }
        out += QStringView(page).mid(from, start - from);
        // Text the user wrote into the link beside its own stays beside the part.
        const qsizetype textStart = page.indexOf(QLatin1Char('>'), digitsEnd) + 1;
        const QString text = textStart > 0 && textStart <= close ? page.mid(textStart, close - textStart) : QString();
        const QString suffix = QLatin1Char('-') + QString::number(n);
        const qsizetype own = text.indexOf(suffix);
        qsizetype ownStart = own;
        while (ownStart > 0 && text.at(ownStart - 1).isLetter())
            --ownStart;
        const auto userText = [](const QString &part) {
            QString bare = part;
            static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
            bare.remove(tags).remove(QLatin1String("&nbsp;")).remove(QLatin1String("&#32;"));
            return bare.trimmed().isEmpty() ? QString() : part;
        };
        const QString before = own >= 0 ? userText(text.left(ownStart)) : QString();
        const QString after = own >= 0 ? userText(text.mid(own + suffix.size())) : QString();
        const QString &part = parts[n - 1];
        qsizetype end = close + 4;
        static const QRegularExpression paragraphStart(QStringLiteral("<p class=rvps\\d+>$"));
        if (standsAsBlockPart(part) && before.isEmpty() && after.isEmpty() && QStringView(page).mid(end).startsWith(QLatin1String("</p>\n"))) {
            const QRegularExpressionMatch m = paragraphStart.match(QStringView(out).right(24));
            if (m.hasMatch()) {
                out.chop(m.capturedLength());
                end += 5;
            }
        }
        // The box a form was read in (cutKeptParts puts it there) goes with it.
        if (part.startsWith(QLatin1String("<form"), Qt::CaseInsensitive) && before.isEmpty() && after.isEmpty()
            && out.endsWith(QLatin1String("<div>")) && QStringView(page).mid(end).startsWith(QLatin1String("</div>"))) {
            out.chop(5);
            end += 6;
            if (QStringView(page).mid(end).startsWith(QLatin1Char('\n')))
                ++end;
        }
        out += before;
        out += part;
        out += after;
        from = end;
    }
    out += QStringView(page).mid(from);
    return out;
}

QString HtmlPageFile::bodyAttributesWithColour(const QString &attributes, BgrColor colour, bool keepBgcolor)
{
    static const QRegularExpression bgcolor(QStringLiteral("\\s+bgcolor\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression style(QStringLiteral("(\\s+style\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression background(QStringLiteral("background-color\\s*:[^;]*;?\\s*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString out = attributes;
    if (!keepBgcolor)
        out.remove(bgcolor);
    const QString rule = colour == clNone ? QString()
                                          : QStringLiteral("background-color: ") + HtmlWriter::colorText(colour)
                                                + QLatin1Char(';');
    const QRegularExpressionMatch m = style.match(out);
    if (m.hasMatch()) {
        QString value = m.captured(2);
        const QChar quote = value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')) ? value.at(0)
                                                                                                       : QChar();
        if (!quote.isNull())
            value = value.mid(1, value.size() - 2);
        value.remove(background);
        value = value.trimmed();
        if (!rule.isEmpty())
            value += (value.isEmpty() || value.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";"))
                     + (value.isEmpty() ? QString() : QStringLiteral(" ")) + rule;
        const QChar q = quote.isNull() ? QLatin1Char('"') : quote;
        out.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + q + value + q);
    } else if (!rule.isEmpty()) {
        out += QStringLiteral(" style=\"") + rule + QLatin1Char('"');
    }
    return out;
}

QString HtmlPageFile::withoutPageBreakLines(const QString &page)
{
    static const QRegularExpression breakLine(
        QStringLiteral("<p style=\"page-break-before: always;\"><br></p>"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = page;
    out.replace(breakLine, QStringLiteral("<p style=\"page-break-before: always;\"></p>"));
    return out;
}

QString HtmlPageFile::scriptFileName(const QString &pagePath)
{
    const QFileInfo fi(pagePath);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".script");
}

int HtmlPageFile::styleSetOfStyleSheet(const QString &css)
{
    for (const QString &line : css.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("STYLESET")))
            continue;
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const qsizetype end = line.indexOf(QLatin1String(";}"));
        if (colon < 0 || end < colon)
            return 1;
        bool ok = false;
        const int n = line.mid(colon + 2, end - colon - 2).trimmed().toInt(&ok);
        return ok ? n : 1;
    }
    return 0;
}

void HtmlPageFile::setLogoSource(const QString &path) { logoPath() = path; }

QString HtmlPageFile::logoSource()
{
    if (!logoPath().isEmpty())
        return logoPath();
    return shippedFile(QStringLiteral("brasswick.gif"));
}

bool HtmlPageFile::load(RichDocument &doc, const QString &name, QString *error)
{
    HtmlPageState state;
    QString path = name;
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        state.anchor = name.mid(hash + 1).replace(QLatin1String("%20"), QLatin1String(" "));
        path = name.left(hash);
    }
    // A page that does not exist yet reads as an empty one; whoever shows
    // it writes it.
    QByteArray bytes;
    if (QFileInfo::exists(path) && !RichFileIo::readBounded(path, bytes, error))
        return false;
    QString unsureText;
    QString page = pageText(std::move(bytes), unsureText);
    if (page.contains(QLatin1String("<frameset"), Qt::CaseInsensitive)) {
        // Not shown; an empty document saved over it would lose the page.
        if (error)
            *error = QStringLiteral("\"%1\" is a frameset page; it is not shown and is opened read-only.").arg(path);
        return false;
    }

    state.doctype = leadingDoctype(page);
    // The XML declaration is written back in front of the document type
    // declaration; the rest of the page is read without it.
    qsizetype declarationAt = 0;
    state.xmlDeclaration = leadingXmlDeclaration(page, &declarationAt);
    page.remove(declarationAt, state.xmlDeclaration.size());
    CutResult cut = cutScripts(page);
    KeptParts kept = cutKeptParts(cut.page);
    page = withoutPageBreakLines(kept.page);
    state.keptParts = kept.parts;
    state.headExtras = kept.headExtras;
    state.htmlAttributes = kept.htmlAttributes;
    state.bodyAttributes = kept.bodyAttributes;
    state.scriptCount = int(cut.blocks.size());
    state.scriptBlocks = cut.blocks;
    // Opening writes nothing: the blocks wait in the page state, and the
    // script file is written by the first save that puts them back.
    if (!cut.blocks.isEmpty()) {
        state.scriptFile = scriptFileName(path);
        state.scriptFileDigest = scriptFileDigest(state.scriptFile);
    }

    HtmlImporter importer;
    importer.basePath = QFileInfo(path).absolutePath() + QLatin1Char('/');
    importer.imageSourceAsName = true;
    importer.keepComments = true;
    // A long load is reported in thousandths: reading the page takes about
    // a third of the time, writing its items into the document the rest.
    const LoadProgress &progress = doc.loadProgress();
    constexpr qint64 readShare = 300;
    if (progress) {
        importer.onProgress = [&progress](qint64 done, qint64 total) {
            return progress(total > 0 ? done * readShare / total : 0, 1000);
        };
    }
    const auto stopped = [&path, error] {
        // What was put into the document stays; the caller keeps it from
        // being saved over the whole page.
        if (error)
            *error = RichFileIo::cancelledMessage(path);
        return false;
    };
    // Text styles the page defines beyond the window's style set (those a
    // reader added when the page was first read) are added before reading,
    // so that the page's classes name them again.
    StyleSet styles = doc.styleSet();
    for (const TextStyle &t : PageTextStyles::read(page, int(styles.textStyles.size())))
        styles.textStyles.push_back(t);
    HtmlImporter::Result r = importer.read(page, styles);
    if (r.stopped) {
        doc.clear(); // nothing of this page was put into it yet
        return stopped();
    }
    unwrapResizedPictures(r.items);
    doc.clear();
    doc.setStyleSet(r.styles);
    const bool written = doc.setItems(r.items, progress ? LoadProgress([&progress](qint64 done, qint64 total) {
        return progress(readShare + (total > 0 ? done * (1000 - readShare) / total : 0), 1000);
    }) : LoadProgress());
    if (!written)
        return stopped();

    if (rightToLeftPage(state.htmlAttributes, state.bodyAttributes))
        showRightToLeft(doc);
    showOwnDirections(doc);
    state.title = r.title;
    state.pageColor = r.styles.backgroundColor;
    state.rootRelativeNames = r.rootRelativeNames;
    const QString css = QFileInfo(path).absolutePath() + QStringLiteral("/rvf.css");
    QByteArray cssBytes;
    if (QFileInfo(css).size() < 4 * 1024 * 1024 && RichFileIo::readBounded(css, cssBytes, nullptr))
        state.styleSetNumber = styleSetOfStyleSheet(QString::fromUtf8(cssBytes));
    state.scrollPosition = metaNumber(r.meta, QStringLiteral("vscrollpos"));
    state.spellLanguage = metaNumber(r.meta, QStringLiteral("spellcheck"));
    doc.htmlPage() = state;
    if (!unsureText.isEmpty()) {
        // Shown, but never written over: a save would write other characters.
        if (error)
            *error = QStringLiteral("\"%1\" is opened read-only: %2").arg(path, unsureText);
        return false;
    }
    return true;
}

bool HtmlPageFile::save(RichDocument &doc, const QString &path, int styleSetNumber, QString *error,
                        const QString &backupPath)
{
    HtmlPageState &state = doc.htmlPage();
    HtmlWriteOptions options;
    options.title = state.title;
    options.pagePath = QFileInfo(path).absoluteFilePath();
    options.scrollPosition = state.scrollPosition;
    options.spellLanguage = state.spellLanguage;
    options.rootRelativeNames = state.rootRelativeNames;
    options.htmlAttributes = state.htmlAttributes;
    options.headExtras = state.headExtras;
    options.doctype = state.doctype;
    options.xmlDeclaration = state.xmlDeclaration;
    // The page keeps its colour in its own body, where the folder's shared
    // style sheet cannot change it. Unedited, it keeps the colour as it gave
    // it, unless that sheet names a page colour which would cover it (as it
    // covers a "bgcolor").
    const QString folder = QFileInfo(path).absolutePath();
    const QString css = folder + QStringLiteral("/rvf.css");
    const QString bodyRule = keptBodyRule(css);
    const BgrColor colour = doc.styleSet().backgroundColor;
    const bool ownColour = colour != clWindow && colour != clNone;
    const qsizetype ruleEnd = bodyRule.lastIndexOf(QLatin1Char('}'));
    const bool sheetColoursPages
        = cssBackground(QStringView(bodyRule).mid(5, ruleEnd < 5 ? -1 : ruleEnd - 5)).color.isValid();
    options.bodyAttributes = colour == state.pageColor && (!ownColour || !sheetColoursPages)
                                 ? state.bodyAttributes
                                 : bodyAttributesWithColour(state.bodyAttributes, ownColour ? colour : clNone,
                                                            colour == state.pageColor);
    // Words kept from an RTF file are not the page's: what they show of its
    // text (highlighting) goes into the page's styles.
    StyleSet styles = doc.styleSet();
    const RichItemList items = RichDocument::withoutRtfWords(doc.items(), styles);
    QString page = restoreKeptParts(HtmlWriter::write(items, styles, options), state.keptParts);

    QString scripts;
    const QString scriptPath = scriptFileName(path);
    if (state.scriptCount > 0) {
        // The blocks read with the page, unless the user edited the page
        // script file since it was last read or written: then its blocks.
        scripts = scriptFileText(state.scriptBlocks);
        QByteArray onDisk;
        const bool exists = QFileInfo::exists(scriptPath);
        if (exists && !RichFileIo::readBounded(scriptPath, onDisk, error))
            return false;
        const bool edited = exists && scriptPath == state.scriptFile
                            && QCryptographicHash::hash(onDisk, QCryptographicHash::Sha1) != state.scriptFileDigest;
        if (edited)
            scripts = QString::fromUtf8(onDisk);
        // Written beside the page only while the page has scripts to keep.
        const bool keepsScripts = page.contains(PlaceholderStart);
        page = restoreScripts(page, scripts);
        if (keepsScripts && (!exists || onDisk != scripts.toUtf8())
            && !writePageSideFile(scriptPath, scripts.toUtf8(), error))
            return false;
    }
    // The files beside the page come first: when one of them cannot be
    // written the page itself is left as it was, so a failed save is never
    // half done on the page.
    const QString sheet = withKeptBodyRule(HtmlWriter::styleSheet(styles, styleSetNumber), bodyRule);
    if (!writePageSideFile(css, sheet.toUtf8(), error))
        return false;
    const QString logo = folder + QStringLiteral("/brasswick.gif");
    if (!QFileInfo::exists(logo) && QFileInfo::exists(logoSource()) && !copyLogoBeside(logoSource(), logo, error))
        return false;
    if (!writePageSideFile(path, page.toUtf8(), error, backupPath))
        return false;
    if (state.scriptCount > 0) {
        // What was written is what the next save starts from.
        QStringList blocks;
        for (int n = 1; n <= state.scriptCount; ++n)
            blocks << scriptBlock(scripts, n);
        state.scriptBlocks = blocks;
        state.scriptFile = scriptPath;
        state.scriptFileDigest = scriptFileDigest(scriptPath);
    }
    return true;
}

void installHtmlPageFiles()
{
    RichFileIo::setHtmlHandlers(
        [](RichDocument &doc, const QString &path, QString *error) { return HtmlPageFile::load(doc, path, error); },
        [](RichDocument &doc, const QString &path, const QString &backupPath, QString *error) {
            const int set = std::clamp(doc.properties().value(0).toInt(), 1, StyleSets::Count);
            return HtmlPageFile::save(doc, path, set, error, backupPath);
        });
}

} // namespace zorvo
