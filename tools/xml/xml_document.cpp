#include "tools/xml/xml_document.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {

QString positionMessage(qint64 line, qint64 column, const QString &message)
{
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

// The encoding named in the XML declaration, lower case; empty without one.
QString declaredEncoding(QByteArrayView bytes)
{
    return QString::fromLatin1(XmlDocument::declaredEncodingOf(bytes)).toLower();
}

// The names of a document, each kept once: the elements and attributes of a
// name share its text instead of holding a copy each.
class XmlNameTable
{
public:
    QString operator()(QStringView name)
    {
        const auto it = m_names.find(name);
        if (it != m_names.end())
            return it->second;
        QString kept = name.toString();
        const QStringView key(kept); // the text of the stored copy, which stays put
        return m_names.emplace(key, std::move(kept)).first->second;
    }

private:
    struct Hash {
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    std::unordered_map<QStringView, QString, Hash> m_names;
};

// Upper bounds of the elements (start tags) and attributes (a "=" each) that
// a text can hold, to reserve room for them once.
std::pair<qsizetype, qsizetype> elementAndAttributeBounds(QStringView text)
{
    qsizetype tags = 0;
    qsizetype equals = 0;
    const qsizetype n = text.size();
    const QChar *c = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u == u'<') {
            const char16_t next = i + 1 < n ? c[i + 1].unicode() : u'/';
            tags += (next != u'/' && next != u'!' && next != u'?') ? 1 : 0;
        } else if (u == u'=') {
            ++equals;
        }
    }
    return {tags, equals};
}

// Text between tags made only of the blanks that indent them, which the
// file holds exactly as the reader reports it.
bool isIndentation(QStringView raw)
{
    for (const QChar c : raw) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            return false;
    }
    return true;
}

bool isTagBlank(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}

// A character that ends a name inside a tag.
bool endsTagName(char16_t u)
{
    return isTagBlank(u) || u == u'=' || u == u'>' || u == u'/' || u == u'"' || u == u'\'' || u == u'<'
           || u == u'&';
}

// A character the reader keeps as it is in an attribute value: no reference,
// no blank it would replace by a space, no character it could refuse.
bool isPlainValueCharacter(char16_t u)
{
    return u >= 0x20 && u != u'&' && u != u'<' && (u < 0xD800 || (u >= 0xE000 && u < 0xFFFE));
}

// Where the attribute value that begins at `start` ends (the index of its
// closing `quote`), and whether every character of it is plain. -1 when a
// "<" or the end of the text comes first.
qsizetype attributeValueEnd(QStringView text, qsizetype start, char16_t quote, bool &plain)
{
    const char16_t *c = text.utf16();
    const qsizetype n = text.size();
    plain = true;
    qsizetype i = start;
    for (;;) {
        // Plain characters are passed over sixteen at a time.
        constexpr int Block = 16;
        while (plain && i + Block <= n) {
            bool special = false;
            for (int k = 0; k < Block; ++k) {
                const unsigned u = c[i + k];
                special |= (u < 0x20u) | (u == u'&') | (u == u'<') | (u == quote) | (u - 0xD800u < 0x800u)
                           | (u >= 0xFFFEu);
            }
            if (special)
                break;
            i += Block;
        }
        if (i >= n)
            return -1;
        const char16_t u = c[i];
        if (u == quote)
            return i;
        if (u == u'<')
            return -1;
        if (!isPlainValueCharacter(u))
            plain = false;
        ++i;
    }
}

} // namespace

// An attribute value copied straight from the text: its start tag ends at
// `tagEnd` in the text given to the reader (where that value is left empty),
// which writes `attributeCount` attributes, this one the `attribute`th.
struct xmldetail::DirectValue {
    qsizetype tagEnd = 0;
    int attributeCount = 0;
    int attribute = 0;
    qsizetype nameStart = 0; // in the original text
    qsizetype nameLength = 0;
    qsizetype start = 0;
    qsizetype length = 0;
};

namespace {

// The attribute values of `text` that can be copied straight from it: plain
// and at least `minLength` long, found by reading the markup as the reader
// reads it. None for a text with a document type declaration (its entities
// and default values are the reader's alone). A tag read differently here
// and by the reader is caught when the reader's attributes are compared.
std::vector<xmldetail::DirectValue> findDirectValues(QStringView text, qsizetype minLength)
{
    std::vector<xmldetail::DirectValue> found;
    if (minLength <= 0)
        return found;
    const char16_t *c = text.utf16();
    const qsizetype n = text.size();
    const auto skipBlanks = [c, n](qsizetype i) {
        while (i < n && isTagBlank(c[i]))
            ++i;
        return i;
    };
    const auto nameEnd = [c, n](qsizetype i) {
        while (i < n && !endsTagName(c[i]))
            ++i;
        return i;
    };
    // Skips markup that ends with `close`: the index after it, -1 without.
    const auto skipTo = [text](qsizetype from, QStringView close) {
        const qsizetype at = text.indexOf(close, from);
        return at < 0 ? at : at + close.size();
    };
    qsizetype removed = 0;
    std::vector<xmldetail::DirectValue> tag;
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lt = text.indexOf(u'<', pos);
        if (lt < 0)
            break;
        const QStringView rest = text.mid(lt);
        if (rest.startsWith(u"<!--")) {
            pos = skipTo(lt + 4, u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            pos = skipTo(lt + 9, u"]]>");
        } else if (rest.startsWith(u"<?")) {
            pos = skipTo(lt + 2, u"?>");
        } else if (rest.startsWith(u"<!")) {
            return {};
        } else if (rest.startsWith(u"</")) {
            pos = lt + 2;
        } else {
            // A start tag: its name, then name="value" pairs up to ">" or "/>".
            tag.clear();
            qsizetype i = nameEnd(lt + 1);
            qsizetype tagEnd = -1;
            int attributes = 0;
            while (i > lt + 1) {
                i = skipBlanks(i);
                if (i >= n)
                    break;
                if (c[i] == u'>') {
                    tagEnd = i + 1;
                    break;
                }
                if (c[i] == u'/') {
                    if (i + 1 < n && c[i + 1] == u'>')
                        tagEnd = i + 2;
                    break;
                }
                const qsizetype nameStart = i;
                i = nameEnd(i);
                if (i == nameStart)
                    break;
                const qsizetype nameLength = i - nameStart;
                i = skipBlanks(i);
                if (i >= n || c[i] != u'=')
                    break;
                i = skipBlanks(i + 1);
                if (i >= n || (c[i] != u'"' && c[i] != u'\''))
                    break;
                bool plain = false;
                const qsizetype end = attributeValueEnd(text, i + 1, c[i], plain);
                if (end < 0) {
                    // A "<" in the value: what follows is read again from it.
                    i = text.indexOf(u'<', i);
                    break;
                }
                // Names the reader may look into ("xmlns", "xml:space") keep
                // their values in its hands.
                if (plain && end - (i + 1) >= minLength
                    && !text.mid(nameStart, nameLength).startsWith(u"xml", Qt::CaseInsensitive)) {
                    xmldetail::DirectValue v;
                    v.attribute = attributes;
                    v.nameStart = nameStart;
                    v.nameLength = nameLength;
                    v.start = i + 1;
                    v.length = end - (i + 1);
                    tag.push_back(v);
                }
                ++attributes;
                i = end + 1;
            }
            if (tagEnd < 0) {
                // Not read here: the reader reads it whole.
                pos = std::max(i, lt + 1);
                continue;
            }
            for (xmldetail::DirectValue &v : tag)
                removed += v.length;
            for (xmldetail::DirectValue &v : tag) {
                v.tagEnd = tagEnd - removed;
                v.attributeCount = attributes;
                found.push_back(v);
            }
            pos = tagEnd;
        }
        if (pos < 0)
            break;
    }
    return found;
}

// The text with the given values left empty.
QString withoutValues(QStringView text, const std::vector<xmldetail::DirectValue> &values)
{
    qsizetype removed = 0;
    for (const xmldetail::DirectValue &v : values)
        removed += v.length;
    QString shorter(text.size() - removed, Qt::Uninitialized);
    QChar *out = shorter.data();
    qsizetype from = 0;
    for (const xmldetail::DirectValue &v : values) {
        std::copy(text.begin() + from, text.begin() + v.start, out);
        out += v.start - from;
        from = v.start + v.length;
    }
    std::copy(text.begin() + from, text.end(), out);
    return shorter;
}

} // namespace

namespace {

// The encoding of an XML file from its first bytes (its byte-order mark or
// declaration), and the name it is called by in messages. None for
// Windows-1252 (`windows1252` set), which the program decodes itself, and
// for an encoding it cannot decode (`declared` names it).
// Other encodings by the name the declaration gives (ISO-8859-2,
// windows-1250, KOI8-R, Shift_JIS ...), through Qt's converters; invalid for
// one they do not know (`declared` names it).
QStringDecoder fileDecoder(QByteArrayView head, QString &name, QString &declared, bool &windows1252)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(head, u'<');
    name = QStringLiteral("UTF-8");
    windows1252 = false;
    if (encoding)
        return QStringDecoder(*encoding);
    declared = declaredEncoding(head);
    if (declared == QLatin1String("windows-1252") || declared == QLatin1String("cp1252")) {
        windows1252 = true;
        return QStringDecoder();
    }
    if (!declared.isEmpty())
        name = declared;
    if (declared == QLatin1String("us-ascii") || declared == QLatin1String("ascii") || declared == QLatin1String("latin1")
        || declared == QLatin1String("latin-1") || declared.startsWith(QLatin1String("iso-8859-1"))
        || declared == QLatin1String("iso_8859-1"))
        return QStringDecoder(QStringConverter::Latin1);
    if (declared.isEmpty() || declared == QLatin1String("utf-8") || declared == QLatin1String("utf8"))
        return QStringDecoder(QStringConverter::Utf8);
    return QStringDecoder(declared.toLatin1().constData());
}

} // namespace

bool XmlDocument::decode(const QByteArray &bytes, QString &text, QString *error)
{
    QString name;
    QString declared;
    bool windows1252 = false;
    QStringDecoder decoder = fileDecoder(bytes, name, declared, windows1252);
    if (windows1252) {
        text = decodeWindows1252(bytes);
        return true;
    }
    if (!decoder.isValid()) {
        if (error)
            *error = QStringLiteral("The encoding \"%1\" of the file is not supported.").arg(declared);
        return false;
    }
    text = decoder(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("The file holds bytes that are not valid %1 text.").arg(name);
        return false;
    }
    return true;
}

void XmlDocument::clear()
{
    m_elements.clear();
    m_attributes.clear();
    m_errorLine = m_errorColumn = 0;
}

bool XmlDocument::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.size() > MaxFileBytes) {
        if (error)
            *error = QStringLiteral("The file is larger than %1 MB.").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    // A big file in an encoding decoded piece by piece is read in pieces into
    // its text, which spares holding its bytes whole as well. Anything else,
    // and a file whose bytes do not decode, is read whole and parsed as bytes.
    if (f.size() >= PieceReadBytes) {
        const QByteArray head = f.read(4096);
        QString name;
        QString declared;
        bool windows1252 = false;
        QStringDecoder decoder = fileDecoder(head, name, declared, windows1252);
        if (decoder.isValid() && head.size() == 4096) {
            QString text;
            text.reserve(qsizetype(f.size()) + 1);
            text += decoder(head);
            std::vector<char> piece(static_cast<size_t>(PieceReadBytes));
            qint64 total = head.size();
            for (;;) {
                const qint64 n = f.read(piece.data(), qint64(piece.size()));
                if (n <= 0)
                    break;
                total += n;
                if (total > MaxFileBytes) {
                    if (error)
                        *error = QStringLiteral("The file is larger than %1 MB.").arg(MaxFileBytes / (1024 * 1024));
                    return false;
                }
                text += decoder(QByteArrayView(piece.data(), n));
            }
            if (f.error() != QFileDevice::NoError) {
                if (error)
                    *error = f.errorString();
                return false;
            }
            if (!decoder.hasError())
                return parseOwned(std::move(text), error);
        }
        if (!f.seek(0)) {
            if (error)
                *error = f.errorString();
            return false;
        }
    }
    // As many bytes as the file holds, and one more to see whether it grew
    // since; a file that grew is read on in pieces up to one byte beyond the
    // bound. (One read of the bound would set aside its whole size first.)
    QByteArray bytes = f.read(f.size() + 1);
    while (bytes.size() <= MaxFileBytes && f.error() == QFileDevice::NoError) {
        const QByteArray more = f.read(std::min<qint64>(MaxFileBytes + 1 - bytes.size(), qint64(1) << 20));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (bytes.size() > MaxFileBytes) {
        if (error)
            *error = QStringLiteral("The file is larger than %1 MB.").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    return parse(bytes, error);
}

bool XmlDocument::parse(const QByteArray &bytes, QString *error)
{
    if (bytes.size() > MaxFileBytes) {
        if (error)
            *error = QStringLiteral("The file is larger than %1 MB.").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    QString text;
    QString decodeError;
    if (!decode(bytes, text, &decodeError)) {
        // The reader's own decoding usually knows where the bad bytes are.
        QXmlStreamReader r(bytes);
        r.setNamespaceProcessing(false);
        r.setEntityExpansionLimit(MaxEntityExpansion);
        for (int depth = 0; !r.atEnd();) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::StartElement && ++depth > MaxDepth)
                break;
            if (t == QXmlStreamReader::EndElement)
                --depth;
        }
        if (r.hasError()) {
            m_errorLine = r.lineNumber();
            m_errorColumn = r.columnNumber();
            decodeError = positionMessage(m_errorLine, m_errorColumn, r.errorString());
        }
        if (error)
            *error = decodeError;
        return false;
    }
    return parseOwned(std::move(text), error);
}

bool XmlDocument::parseText(const QString &text, QString *error)
{
    return parseOwned(QString(text), error);
}

bool XmlDocument::parseOwned(QString &&text, QString *error)
{
    // Bounded by the text's own size: every value found is at least one
    // character of it.
    const std::vector<xmldetail::DirectValue> values = findDirectValues(text, m_directValueLength);
    if (!values.empty()) {
        bool sameValues = true;
        const QString shorter = withoutValues(text, values);
        if (parseWith(shorter, values, text, &sameValues, nullptr) && sameValues)
            return true;
        // A tag read differently, or an error: the ordinary read says which
        // and where.
    }
    return parseWith(text, {}, text, nullptr, error);
}

bool XmlDocument::parseWith(const QString &src, const std::vector<xmldetail::DirectValue> &values, QString &original,
                            bool *sameValues, QString *error)
{
    std::vector<Element> elements;
    std::vector<Attribute> attributes;
    // An element being read: its last child so far and the run of text
    // since the last child element (or its start).
    struct Open {
        int element = -1;
        int lastChild = -1;
        QString run;
        QString rawRun;
        // Indentation that began the run, not copied yet (the same in both
        // forms): most runs are only that and are dropped.
        QStringView indentation;
        void takeIndentation()
        {
            if (!indentation.isNull()) {
                run += indentation;
                rawRun += indentation;
                indentation = {};
            }
        }
    };
    std::vector<Open> open;
    // A run of text that is only blanks (the indentation between child
    // elements) is no text of the element.
    const auto flush = [&elements](Open &o) {
        o.indentation = {};
        if (!o.run.isEmpty()) {
            bool blank = true;
            for (QChar c : std::as_const(o.run))
                if (!c.isSpace()) {
                    blank = false;
                    break;
                }
            if (!blank) {
                elements[size_t(o.element)].text += o.run;
                elements[size_t(o.element)].rawText += o.rawRun;
            }
        }
        o.run.clear();
        o.rawRun.clear();
    };

    // Room reserved up to a bound (a broken or hostile file may hold far
    // more "<" than it ever gets elements); beyond it the lists grow.
    constexpr qsizetype maxReserved = qsizetype(1) << 20;
    const auto [tagBound, attributeBound] = elementAndAttributeBounds(src);
    elements.reserve(size_t(std::min(tagBound, maxReserved)));
    attributes.reserve(size_t(std::min(attributeBound, maxReserved)));
    XmlNameTable names;

    QXmlStreamReader r(src);
    // Prefixes are kept as written and need no declaration; namespace
    // declarations are no attributes.
    r.setNamespaceProcessing(false);
    r.setEntityExpansionLimit(MaxEntityExpansion);
    // Where the source characters of the next token begin. The reader has
    // read one character beyond a text (the "<" of the next token).
    qint64 rawPos = 0;
    // The next of `values` to come, and the attributes that get one.
    size_t nextValue = 0;
    std::vector<std::pair<size_t, const xmldetail::DirectValue *>> directAttributes;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        const qint64 end = r.characterOffset();
        switch (t) {
        case QXmlStreamReader::StartElement: {
            if (open.size() >= size_t(MaxDepth)) {
                r.raiseError(QStringLiteral("Elements are nested deeper than %1 levels.").arg(MaxDepth));
                break;
            }
            const int index = int(elements.size());
            Element e;
            e.name = names(r.qualifiedName());
            e.firstAttribute = int(attributes.size());
            const QXmlStreamAttributes attrs = r.attributes();
            // The values of this tag copied straight from the original text:
            // the reader must have read the tag as they were found, each of
            // them empty.
            size_t directEnd = nextValue;
            while (directEnd < values.size() && values[directEnd].tagEnd <= end) {
                const xmldetail::DirectValue &v = values[directEnd];
                if (v.tagEnd != end || v.attributeCount != attrs.size()
                    || attrs[v.attribute].qualifiedName() != QStringView(original).mid(v.nameStart, v.nameLength)
                    || !attrs[v.attribute].value().isEmpty() || attrs[v.attribute].isDefault()) {
                    *sameValues = false;
                    return false;
                }
                ++directEnd;
            }
            for (qsizetype k = 0; k < attrs.size(); ++k) {
                const QXmlStreamAttribute &a = attrs[k];
                const bool direct = nextValue < directEnd && values[nextValue].attribute == k;
                const xmldetail::DirectValue *value = direct ? &values[nextValue++] : nullptr;
                // Only the attributes the file writes: none that the DTD
                // adds as a default value.
                const QStringView name = a.qualifiedName();
                if (a.isDefault() || name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")))
                    continue;
                // A value copied straight is filled in once the read succeeded.
                if (value)
                    directAttributes.emplace_back(attributes.size(), value);
                attributes.push_back({names(name), value ? QString() : a.value().toString()});
            }
            e.attributeCount = int(attributes.size()) - e.firstAttribute;
            if (!open.empty()) {
                Open &p = open.back();
                flush(p);
                e.parent = p.element;
                if (p.lastChild < 0)
                    elements[size_t(p.element)].firstChild = index;
                else
                    elements[size_t(p.lastChild)].nextSibling = index;
                p.lastChild = index;
                ++elements[size_t(p.element)].childCount;
            }
            elements.push_back(std::move(e));
            open.push_back({index, -1, {}, {}});
            rawPos = end;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                flush(open.back());
                Element &e = elements[size_t(open.back().element)];
                e.text = std::move(e.text).trimmed();
                e.rawText = std::move(e.rawText).trimmed();
                // Text without references is stored once for both forms.
                if (e.rawText == e.text)
                    e.rawText = e.text;
                open.pop_back();
            }
            rawPos = end;
            break;
        case QXmlStreamReader::Characters: {
            qint64 rawEnd = end;
            if (!r.isCDATA() && rawEnd > rawPos && rawEnd <= src.size() && src.at(rawEnd - 1) == u'<')
                --rawEnd;
            if (!open.empty()) {
                Open &o = open.back();
                const QStringView raw = QStringView(src).mid(rawPos, rawEnd - rawPos);
                const QStringView text = r.text();
                if (o.run.isEmpty() && o.indentation.isNull() && !r.isCDATA() && raw.size() == text.size()
                    && isIndentation(raw)) {
                    o.indentation = raw;
                } else {
                    o.takeIndentation();
                    o.run += text;
                    o.rawRun += raw;
                }
            }
            rawPos = rawEnd;
            break;
        }
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve (declared outside the
            // file) stays a reference in both forms.
            if (!open.empty()) {
                const QString ref = QLatin1Char('&') + r.name().toString() + QLatin1Char(';');
                open.back().takeIndentation();
                open.back().run += ref;
                open.back().rawRun += ref;
            }
            rawPos = end;
            break;
        default:
            rawPos = end;
            break;
        }
    }
    if (r.hasError()) {
        if (sameValues)
            return false;
        m_errorLine = r.lineNumber();
        m_errorColumn = r.columnNumber();
        if (error)
            *error = positionMessage(m_errorLine, m_errorColumn, r.errorString());
        return false;
    }
    if (nextValue != values.size()) {
        *sameValues = false;
        return false;
    }
    if (!directAttributes.empty()) {
        // The longest value keeps the original text's own memory when no
        // one else holds it (cut to the value, which moves no character);
        // the others are copies.
        const auto byLength = [](const auto &a, const auto &b) { return a.second->length < b.second->length; };
        const auto longest = std::max_element(directAttributes.begin(), directAttributes.end(), byLength);
        for (auto it = directAttributes.begin(); it != directAttributes.end(); ++it) {
            if (it != longest)
                attributes[it->first].value = original.mid(it->second->start, it->second->length);
        }
        const xmldetail::DirectValue &v = *longest->second;
        QString &value = attributes[longest->first].value;
        if (original.isDetached()) {
            value = std::move(original);
            value.truncate(v.start + v.length);
            value.remove(0, v.start);
        } else {
            value = original.mid(v.start, v.length);
        }
    }
    m_elements = std::move(elements);
    m_attributes = std::move(attributes);
    m_errorLine = m_errorColumn = 0;
    return true;
}

namespace {

// Where the XML declaration at the start of `text` names its encoding: the
// name's offset and length; false without one.
bool declaredEncodingAt(QByteArrayView text, qsizetype &at, qsizetype &length)
{
    if (!text.startsWith("<?xml"))
        return false;
    const qsizetype end = text.indexOf("?>");
    if (end < 0 || end > 1024)
        return false;
    static const QRegularExpression re(QStringLiteral(R"(\sencoding\s*=\s*(['"])([A-Za-z][A-Za-z0-9._-]*)\1)"));
    // The declaration is ASCII: its offsets are those of the bytes.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text.first(end)));
    if (!m.hasMatch())
        return false;
    at = m.capturedStart(2);
    length = m.capturedLength(2);
    return true;
}

} // namespace

QByteArray XmlDocument::declaredEncodingOf(QByteArrayView text)
{
    qsizetype at = 0;
    qsizetype length = 0;
    return declaredEncodingAt(text, at, length) ? text.sliced(at, length).toByteArray() : QByteArray();
}

bool XmlDocument::declaredEncodingSpan(QByteArrayView text, qsizetype &at, qsizetype &length)
{
    return declaredEncodingAt(text, at, length);
}

bool XmlDocument::declareUtf8(QByteArray &text)
{
    qsizetype at = 0;
    qsizetype length = 0;
    if (!declaredEncodingAt(text, at, length) || isUtf8Name(text.sliced(at, length)))
        return false;
    text.replace(at, length, "UTF-8");
    return true;
}

} // namespace zorvo
