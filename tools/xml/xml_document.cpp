#include "tools/xml/xml_document.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <unordered_map>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

QString positionMessage(qint64 line, qint64 column, const QString &message)
{
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

// The encoding named in the XML declaration, lower case; empty without one.
QString declaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression re(QStringLiteral(R"(encoding\s*=\s*(['"])([A-Za-z0-9._:-]+)\1)"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(2).toLower() : QString();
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

} // namespace

bool XmlDocument::decode(const QByteArray &bytes, QString &text, QString *error)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    QString name = QStringLiteral("UTF-8");
    if (!encoding) {
        const QString declared = declaredEncoding(bytes);
        if (declared == QLatin1String("windows-1252") || declared == QLatin1String("cp1252")) {
            text = decodeWindows1252(bytes);
            return true;
        }
        if (declared == QLatin1String("us-ascii") || declared == QLatin1String("ascii") || declared == QLatin1String("latin1")
            || declared == QLatin1String("latin-1") || declared.startsWith(QLatin1String("iso-8859-1"))
            || declared == QLatin1String("iso_8859-1"))
            encoding = QStringConverter::Latin1;
        else if (declared.isEmpty() || declared == QLatin1String("utf-8") || declared == QLatin1String("utf8"))
            encoding = QStringConverter::Utf8;
        else
            encoding = QStringConverter::encodingForName(declared.toLatin1().constData());
        if (!encoding) {
            if (error)
                *error = QStringLiteral("The encoding \"%1\" of the file is not supported.").arg(declared);
            return false;
        }
        if (!declared.isEmpty())
            name = declared;
    }
    QStringDecoder decoder(*encoding);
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
    const QByteArray bytes = f.read(MaxFileBytes + 1);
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
    return parseText(text, error);
}

bool XmlDocument::parseText(const QString &src, QString *error)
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
            for (const QXmlStreamAttribute &a : attrs) {
                // Only the attributes the file writes: none that the DTD
                // adds as a default value.
                const QStringView name = a.qualifiedName();
                if (a.isDefault() || name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")))
                    continue;
                attributes.push_back({names(name), a.value().toString()});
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
        m_errorLine = r.lineNumber();
        m_errorColumn = r.columnNumber();
        if (error)
            *error = positionMessage(m_errorLine, m_errorColumn, r.errorString());
        return false;
    }
    m_elements = std::move(elements);
    m_attributes = std::move(attributes);
    m_errorLine = m_errorColumn = 0;
    return true;
}

} // namespace zorvo
