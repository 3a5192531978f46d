#pragma once
// Finds the attributes inside the tags of an HTML page, with their places in
// the text, so that the site verifier can read and rewrite link values
// without touching the page's prose, comments or scripts. Quoted values with
// " or ', and unquoted values, are found; the scan never fails, whatever the
// page holds.
#include <QList>
#include <QString>

// One attribute where it stands in the page text (the HTML reader has its own
// HtmlAttribute, holding parsed values).
namespace zorvo {

struct ScannedAttribute {
    QString tag;                // element name, lower case
    QString name;               // attribute name, lower case
    qsizetype namePos = 0;      // where the name stands in the text
    qsizetype nameLength = 0;
    qsizetype valuePos = -1;    // the value without its quotes; -1: no value
    qsizetype valueLength = 0;
    QChar quote;                // '"', '\'' or a null character for an unquoted value

    bool hasValue() const { return valuePos >= 0; }
    QString value(const QString &text) const { return hasValue() ? text.mid(valuePos, valueLength) : QString(); }
};

class HtmlLinkScanner
{
public:
    // A page with more attributes is scanned up to this many.
    static constexpr qsizetype MaxAttributes = 500000;

    // Every attribute of every start tag, in text order. Comments, "<!...>"
    // and "<?...?>" declarations, end tags and the contents of script and
    // style elements are skipped.
    static QList<ScannedAttribute> attributes(const QString &text);

    // One text edit; applied from the last to the first so that places stay valid.
    struct Edit {
        qsizetype pos = 0;
        qsizetype length = 0;
        QString replacement;
    };
    // Applies edits that do not overlap (any order given).
    static void applyEdits(QString &text, QList<Edit> edits);
};

} // namespace zorvo
