#include "richtext/html/html_tokenizer.h"

#include "platform/text_codec.h"
#include "richtext/html/html_entities.h"

#include <algorithm>

namespace zorvo {

namespace {

// The longest name browsers read without ";" ("middot", "frac34").
constexpr qsizetype MaxLegacyReferenceLength = 6;

bool isHtmlBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A carriage return a numeric reference gives ("&#13;"). A blank written
// "&#32;" and a tab written "&#9;" stay what white space does not give (the
// editor writes a tab of the text so).
bool isBlankReference(const QString &text)
{
    return text == QLatin1String("\r");
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

QString htmlAttribute(const HtmlAttributes &attributes, const QString &name)
{
    for (const HtmlAttribute &a : attributes)
        if (a.name.compare(name, Qt::CaseInsensitive) == 0)
            return a.value;
    return {};
}

bool hasHtmlAttribute(const HtmlAttributes &attributes, const QString &name)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const HtmlAttribute &a) { return a.name.compare(name, Qt::CaseInsensitive) == 0; });
}

HtmlTokenizer::HtmlTokenizer(const QString &source)
{
    const qsizetype nul = source.indexOf(QChar(QChar::Null));
    m_source = nul >= 0 ? source.left(nul) : source;
}

void HtmlTokenizer::next()
{
    if (atEnd()) {
        kind = Text;
        text.clear();
        attributes.clear();
        return;
    }
    if (startsMarkup(m_pos)) {
        if (QStringView(m_source).sliced(m_pos).startsWith(QLatin1String("<!--")))
            readComment();
        else
            readTag();
    } else {
        readText();
    }
}

QString HtmlTokenizer::takeRawText(const QString &name)
{
    const QString closing = QStringLiteral("</") + name;
    qsizetype end = m_pos;
    for (;;) {
        end = m_source.indexOf(closing, end, Qt::CaseInsensitive);
        if (end < 0) {
            end = m_source.size();
            break;
        }
        const qsizetype after = end + closing.size();
        if (after >= m_source.size() || isHtmlBlank(m_source.at(after)) || m_source.at(after) == QLatin1Char('>')
            || m_source.at(after) == QLatin1Char('/'))
            break;
        end = after;
    }
    const QString raw = m_source.mid(m_pos, end - m_pos);
    line += int(raw.count(QLatin1Char('\n')));
    m_pos = end;
    return raw;
}

bool HtmlTokenizer::startsMarkup(qsizetype pos) const
{
    // As browsers read it: "<" starts a tag only before a letter, "/" and a
    // letter, "!" or "?"; any other "<" ("zpipe < in > out") is text.
    const qsizetype n = m_source.size();
    if (pos + 1 >= n || m_source.at(pos) != QLatin1Char('<'))
        return false;
    const QChar c = m_source.at(pos + 1);
    if (isAsciiLetter(c) || c == QLatin1Char('!') || c == QLatin1Char('?'))
        return true;
    return c == QLatin1Char('/') && pos + 2 < n && isAsciiLetter(m_source.at(pos + 2));
}

void HtmlTokenizer::readComment()
{
    kind = Comment;
    attributes.clear();
    const qsizetype end = m_source.indexOf(QLatin1String("-->"), m_pos + 2);
    if (end >= 0) {
        text = m_source.mid(m_pos, end + 3 - m_pos);
        m_pos = end + 3;
    } else {
        // Unterminated: the text stays that of the previous token and the last
        // two characters come back as a text run.
        m_pos = m_source.size() - 2;
    }
}

void HtmlTokenizer::readTag()
{
    kind = Tag;
    attributes.clear();
    const QChar *s = m_source.constData();
    const qsizetype n = m_source.size();
    qsizetype pos = m_pos + 1;
    const qsizetype nameStart = pos;
    if (pos < n)
        ++pos; // the first character always belongs to the name ("</p>" gives "/p")
    while (pos < n && !isHtmlBlank(s[pos]) && s[pos] != QLatin1Char('/') && s[pos] != QLatin1Char('>'))
        ++pos;
    text = m_source.mid(nameStart, pos - nameStart);
    if (pos < n && isHtmlBlank(s[pos])) {
        for (;;) {
            while (pos < n && isHtmlBlank(s[pos]))
                ++pos;
            if (pos >= n || s[pos] == QLatin1Char('>'))
                break;
            const qsizetype ns = pos;
            while (pos < n && !isHtmlBlank(s[pos]) && s[pos] != QLatin1Char('=') && s[pos] != QLatin1Char('>'))
                ++pos;
            HtmlAttribute a;
            a.name = m_source.mid(ns, pos - ns);
            qsizetype p = pos;
            while (p < n && isHtmlBlank(s[p]))
                ++p;
            if (p < n && s[p] == QLatin1Char('=')) {
                pos = p + 1;
                while (pos < n && isHtmlBlank(s[pos]))
                    ++pos;
                a.hasValue = true;
                if (pos < n && (s[pos] == QLatin1Char('"') || s[pos] == QLatin1Char('\''))) {
                    const QChar quote = s[pos];
                    ++pos;
                    qsizetype q = m_source.indexOf(quote, pos);
                    if (q < 0)
                        q = n;
                    a.value = m_source.mid(pos, q - pos);
                    pos = std::min(q + 1, n);
                } else {
                    const qsizetype vs = pos;
                    while (pos < n && !isHtmlBlank(s[pos]) && s[pos] != QLatin1Char('>'))
                        ++pos;
                    a.value = m_source.mid(vs, pos - vs);
                }
                if (pos < n && s[pos] == QLatin1Char(' '))
                    ++pos;
            }
            attributes.push_back(std::move(a));
        }
    }
    if (pos < n && s[pos] == QLatin1Char('/'))
        ++pos;
    if (pos < n && s[pos] == QLatin1Char('>'))
        ++pos;
    m_pos = pos;
}

void HtmlTokenizer::readText()
{
    kind = Text;
    attributes.clear();
    const QChar *s = m_source.constData();
    const qsizetype n = m_source.size();
    const qsizetype start = m_pos;
    qsizetype end = start;
    while (end < n && !(s[end] == QLatin1Char('<') && end > start && startsMarkup(end))) {
        if (s[end] == QLatin1Char('\n')) {
            ++end;
            ++line;
            break;
        }
        ++end;
    }
    m_pos = end;
    whiteSpace = std::all_of(s + start, s + end, isHtmlBlank);

    QString out;
    out.reserve(end - start);
    blanksLost = false;
    sourceText = collapseBlanks ? m_source.mid(start, end - start) : QString();
    // A carriage return written as a reference ("&#13;" of DocBook's
    // pages) is white space to a browser, collapsed with the
    // blanks around it: one blank, kept as written (blanksLost).
    qsizetype blankEnd = -1; // where `out` ends in a blank that white space gave
    bool onlyBlanks = true;
    for (qsizetype i = start; i < end;) {
        const QChar c = s[i];
        if (collapseBlanks && isHtmlBlank(c)) {
            if (blankEnd == out.size())
                blanksLost = true;
            else
                out += QLatin1Char(' ');
            blankEnd = out.size();
            const qsizetype first = i;
            while (i < end && isHtmlBlank(s[i]))
                ++i;
            const bool lineEnd = i - first == 2 && s[first] == QLatin1Char('\r') && s[first + 1] == QLatin1Char('\n');
            if (i - first > 1 && !lineEnd)
                blanksLost = true;
        } else if (c == QLatin1Char('&')) {
            // The name runs to the ";"; without one, a name browsers read
            // without it still counts ("&gt tag"). A bare "&" ("Math &
            // Space", "Tom & Jerry; ...") and a name that is no reference
            // ("&lsqbx;") stay as written, so that no text is lost.
            qsizetype semi = i + 1;
            while (semi < end && (s[semi].isLetterOrNumber() || s[semi] == QLatin1Char('#')))
                ++semi;
            const QString name = m_source.mid(i + 1, semi - i - 1);
            // A named non-breaking blank after a character of the line is
            // one ("10&nbsp;kB", "</small>&nbsp;COLLATE"); at the start of
            // a line or after a blank it stands for a blank that white space
            // could not give there (an indent, a second blank) and is a
            // plain one. Where white space is kept ("pre") it gives any
            // blank, and a non-breaking one is what the page wrote.
            const auto decodedAs = [this, &out](const QString &name) {
                const QString text = htmlEntityText(name);
                const bool lineEndsInBlank = out.isEmpty() ? afterBlank : out.endsWith(QLatin1Char(' '));
                if (text.size() == 1 && text.at(0).unicode() == 0xA0 && !name.startsWith(QLatin1Char('#'))
                    && collapseBlanks && lineEndsInBlank)
                    return QStringLiteral(" ");
                return text;
            };
            const bool withSemicolon = semi < end && s[semi] == QLatin1Char(';');
            // A name that is none (or one that needs the ";" it lacks), but
            // starts with one that browsers read without ";", is read as
            // that one and the rest as text, as browsers do: "&notaname;"
            // and "&notin" are "\u00ACaname;" and "\u00ACin".
            const bool wholeName = withSemicolon ? !htmlNamedReference(name).isNull()
                                                 : htmlReferenceWithoutSemicolon(name);
            qsizetype legacy = 0;
            if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')) && !wholeName)
                for (qsizetype n = std::min<qsizetype>(name.size() - 1, MaxLegacyReferenceLength); n >= 2 && !legacy; --n)
                    if (htmlReferenceWithoutSemicolon(QStringView(name).left(n)))
                        legacy = n;
            if (legacy) {
                out += decodedAs(name.left(legacy));
                i += 1 + legacy;
            } else if (withSemicolon && collapseBlanks && name.startsWith(QLatin1Char('#'))
                       && isBlankReference(htmlEntityText(name))) {
                blanksLost = true;
                if (blankEnd != out.size() && !(out.isEmpty() && afterBlank))
                    out += QLatin1Char(' ');
                blankEnd = out.size();
                i = semi + 1;
                continue;
            } else if (withSemicolon && !name.isEmpty()) {
                out += decodedAs(name);
                i = semi + 1;
            } else if (!name.isEmpty()
                       && (htmlReferenceWithoutSemicolon(name)
                           || (name.startsWith(QLatin1Char('#')) && htmlEntityText(name) != QLatin1String("?")))) {
                out += decodedAs(name);
                i = semi;
            } else {
                out += c;
                ++i;
            }
            onlyBlanks = false;
        } else {
            out += c;
            ++i;
            onlyBlanks = false;
        }
    }
    if (collapseBlanks && onlyBlanks)
        whiteSpace = true;
    if (isHtmlBlank(s[start]) && afterBlank && collapseBlanks && !out.isEmpty() && out.at(0) == QLatin1Char(' ')) {
        out.remove(0, 1);
        // A line end alone is how pages (and this editor) lay out their
        // markup; an indent or blanks are text.
        const bool lineEnd = s[start] == QLatin1Char('\n') || s[start] == QLatin1Char('\r');
        blanksLost = blanksLost || !lineEnd;
    }
    if (!out.isEmpty())
        afterBlank = out.endsWith(QLatin1Char(' '));
    if (!collapseBlanks)
        out.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text = out;
}

QString htmlEntityText(const QString &name)
{
    if (const QString named = htmlNamedReference(name); !named.isNull())
        return named;
    if (name.size() >= 2 && name.at(0) == QLatin1Char('#')) {
        const bool hex = name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X');
        const qsizetype first = hex ? 2 : 1;
        if (first >= name.size())
            return QStringLiteral("?");
        char32_t value = 0;
        for (qsizetype i = first; i < name.size(); ++i) {
            const char16_t c = name.at(i).unicode();
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            if (d < 0)
                return QStringLiteral("?");
            value = value * (hex ? 16 : 10) + char32_t(d);
            if (value > 0x10FFFF)
                return QStringLiteral("?");
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            return QStringLiteral("?");
        if (value >= 0x80 && value <= 0x9F) {
            // Pages written on Windows mean the code page's characters ("&#150;"
            // is a dash), as browsers read them; the Unicode controls would be
            // nothing on the screen.
            return decodeWindows1252(QByteArray(1, char(value)));
        }
        return QString::fromUcs4(&value, 1);
    }
    if (name.startsWith(QLatin1Char('#')))
        return QStringLiteral("?");
    return QLatin1Char('&') + name + QLatin1Char(';');
}

int listTypeFromAttr(const QString &type, int fallback)
{
    if (type.compare(QLatin1String("disc"), Qt::CaseInsensitive) == 0)
        return HtmlMarker::Disc;
    if (type.compare(QLatin1String("circle"), Qt::CaseInsensitive) == 0)
        return HtmlMarker::Circle;
    if (type.compare(QLatin1String("square"), Qt::CaseInsensitive) == 0)
        return HtmlMarker::Square;
    if (type == QLatin1String("1"))
        return HtmlMarker::Decimal;
    if (type == QLatin1String("a"))
        return HtmlMarker::LowerAlpha;
    if (type == QLatin1String("A"))
        return HtmlMarker::UpperAlpha;
    if (type == QLatin1String("i"))
        return HtmlMarker::LowerRoman;
    if (type == QLatin1String("I"))
        return HtmlMarker::UpperRoman;
    return fallback;
}

int alignFromAttr(const HtmlAttributes &attributes, int fallback)
{
    const QString a = htmlAttribute(attributes, QStringLiteral("align")).toLower();
    if (a == QLatin1String("left"))
        return HtmlAlign::Left;
    if (a == QLatin1String("right"))
        return HtmlAlign::Right;
    if (a == QLatin1String("center"))
        return HtmlAlign::Center;
    return fallback;
}

namespace {
constexpr int sizePoints[7] = {8, 10, 12, 14, 18, 24, 36};
}

int pointsFromHtmlSize(int size) { return sizePoints[std::clamp(size, 1, 7) - 1]; }

int htmlSizeFromPoints(int points)
{
    for (int size = 1; size <= 6; ++size)
        if (sizePoints[size - 1] >= points)
            return size;
    return 7;
}

} // namespace zorvo
