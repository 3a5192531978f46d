#pragma once
// An XML file read into its elements: names as written (prefix kept),
// attributes in order, each element's own text both unescaped and as the file
// stores it, and its child elements. What the XML editor's element tree is
// built from.
//
// The reader fetches no external entity, keeps entity expansion bounded and
// refuses files and nestings beyond the limits below, so a hostile file costs
// at most its own size.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace zorvo {

namespace xmldetail {
struct DirectValue;
}

class XmlDocument
{
public:
    // Files above this size are refused before they are read.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
    // Elements nested deeper than this end the read with an error.
    static constexpr int MaxDepth = 1000;
    // Files of at least this size are read in pieces of it.
    static constexpr qint64 PieceReadBytes = 64 * 1024;
    // Characters that entity references of the document's own DTD may
    // expand to, per reference.
    static constexpr int MaxEntityExpansion = 4096;

    struct Attribute {
        QString name;  // as written, prefix kept ("xml:lang")
        QString value; // unescaped
    };
    struct Element {
        QString name;    // as written, prefix kept
        QString text;    // own text, unescaped and trimmed; empty when it is only blanks
        QString rawText; // the same text as the file holds it ("a &amp; b")
        int parent = -1;
        int firstChild = -1;
        int nextSibling = -1;
        int childCount = 0;
        int firstAttribute = 0;
        int attributeCount = 0;
    };

    // Reads and parses a file. On failure the document is left as it was and
    // `error` says why (for a parse error: "line L, column C: message").
    bool load(const QString &path, QString *error = nullptr);
    // Parses the bytes of an XML file (encoding from its byte-order mark or
    // declaration, UTF-8 otherwise).
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    // Parses text that is already decoded; its encoding declaration is ignored.
    bool parseText(const QString &text, QString *error = nullptr);

    // Attribute values of at least this many characters that hold nothing
    // the reader would change or refuse (no reference, tab or line end, no
    // "<", no character outside the plain ones) are copied straight from the
    // text instead of being read character by character: a value of
    // megabytes then costs a copy. Only a file without a document type
    // declaration is read so, and only when the reader, given the text with
    // those values left empty, reports every one of them where they stand;
    // otherwise, and after any error, the file is read the ordinary way, so
    // the document and the errors are the same either way.
    static constexpr qsizetype DefaultDirectValueLength = 1024;
    // 0 reads every value through the reader.
    void setDirectValueLength(qsizetype length) { m_directValueLength = length; }
    qsizetype directValueLength() const { return m_directValueLength; }

    void clear();

    // The root element (0) or -1 for an empty document.
    int root() const { return m_elements.empty() ? -1 : 0; }
    int elementCount() const { return int(m_elements.size()); }
    const Element &element(int index) const { return m_elements[size_t(index)]; }
    const Attribute &attribute(int index) const { return m_attributes[size_t(index)]; }
    int attributeCount() const { return int(m_attributes.size()); }

    // Where the last failed parse stopped (1-based line, 0-based column as
    // the reader counts them); 0 when it did not fail in the text.
    qint64 errorLine() const { return m_errorLine; }
    qint64 errorColumn() const { return m_errorColumn; }

    // The text of an XML file's bytes. False (and `error`) for an encoding
    // the program cannot decode.
    static bool decode(const QByteArray &bytes, QString &text, QString *error = nullptr);

    // The encoding the XML declaration at the start of a text names, as
    // written ("ISO-8859-2"); empty without one.
    static QByteArray declaredEncodingOf(QByteArrayView text);
    // Where that name stands in the text (offset and length); false without one.
    static bool declaredEncodingSpan(QByteArrayView text, qsizetype &at, qsizetype &length);
    // Makes the declaration of a text (UTF-8) name UTF-8, the rest of it as it
    // was (quotes, version, standalone); false when the text declares no
    // encoding or UTF-8 already.
    static bool declareUtf8(QByteArray &text);

private:
    bool parseOwned(QString &&text, QString *error);
    // Reads `src`, whose `values` are empty there and are taken from
    // `original` (which the longest of them may take over).
    bool parseWith(const QString &src, const std::vector<xmldetail::DirectValue> &values, QString &original,
                   bool *sameValues, QString *error);

    std::vector<Element> m_elements;
    std::vector<Attribute> m_attributes;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;
    qsizetype m_directValueLength = DefaultDirectValueLength;
};

} // namespace zorvo
