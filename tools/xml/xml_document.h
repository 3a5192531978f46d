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
#include <QString>
#include <vector>

namespace zorvo {

class XmlDocument
{
public:
    // Files above this size are refused before they are read.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
    // Elements nested deeper than this end the read with an error.
    static constexpr int MaxDepth = 1000;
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

private:
    std::vector<Element> m_elements;
    std::vector<Attribute> m_attributes;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;
};

} // namespace zorvo
