#pragma once
// The small tokenizer under the HTML reader, and the value converters of HTML
// (entities, list types, alignments, font sizes; colours are html_colors.h's).
//
// It knows nothing of the structure of a page and never reports an error.
// Attribute values are delimited as browsers delimit them: by double quotes,
// by single quotes, or unquoted up to white space or ">". Some of its habits
// are kept on purpose because pages this program wrote rely on them: a blank
// before the "/" of "<br />" gives an attribute named "/", and attribute
// values are stored as written (not decoded). A "<" starts a tag or comment
// only where a browser's would ("<b", "</b", "<!", "<?"); any other "<" is
// text, so that "a < b > c" keeps its words.
#include <QString>
#include <vector>

namespace zorvo {

struct HtmlAttribute {
    QString name;
    QString value;
    bool hasValue = false; // false: written as the name alone
};
using HtmlAttributes = std::vector<HtmlAttribute>;

// The value of the named attribute (names compared ignoring case), empty when absent.
QString htmlAttribute(const HtmlAttributes &attributes, const QString &name);
bool hasHtmlAttribute(const HtmlAttributes &attributes, const QString &name);

class HtmlTokenizer
{
public:
    enum Kind { Comment = 0, Text = 1, Tag = 2 };

    // The text up to its first NUL character is read.
    explicit HtmlTokenizer(const QString &source);

    bool atEnd() const { return m_pos >= m_source.size(); }
    // How far the reading has come, in characters of the source.
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_source.size(); }
    // Reads the next token into kind, text and attributes.
    void next();

    Kind kind = Text;
    // A comment with its delimiters, a text run decoded, or a tag's name as
    // written (a closing tag keeps its "/").
    QString text;
    HtmlAttributes attributes;

    bool collapseBlanks = true; // white-space runs in text become one blank
    bool afterBlank = false;    // the next leading blank of a text run is dropped
    bool whiteSpace = false;    // the last text run was white space only (no reference)
    // The last text run as the source wrote it, and whether joining its
    // blanks into one or dropping its leading blank lost any of them (a run
    // of two or more blanks, a dropped one); both only while blanks collapse.
    QString sourceText;
    bool blanksLost = false;
    int line = 1;               // line feeds met in text runs, plus one

    QString attribute(const QString &name) const { return htmlAttribute(attributes, name); }

    // The raw text from the cursor up to the closing tag of `name` ("script"),
    // found ignoring case, or to the end; the cursor stops on that tag. Script
    // and style content is no markup: a "<" in it must not start a tag.
    QString takeRawText(const QString &name);

private:
    bool startsMarkup(qsizetype pos) const;
    void readComment();
    void readTag();
    void readText();

    QString m_source;
    qsizetype m_pos = 0;
};

// The text of an entity name as written between "&" and ";": a named
// reference of HTML5 (case-sensitive; "nbsp" gives U+00A0, which a text run
// reads as a plain blank at the start of a line or after a blank), "#" and a
// decimal or "#x" and a hexadecimal character number (1 to 10FFFF, no
// surrogates). A name that is no reference stays as written ("&name;"); a
// number that is no character gives "?".
QString htmlEntityText(const QString &name);

// List-marker codes: 0 none, 1 bullet, 2 circle, 3 square, 4 decimal,
// 5 lower-case letters, 6 upper-case letters, 7 lower-case roman, 8 upper-case roman.
namespace HtmlMarker {
constexpr int None = 0;
constexpr int Disc = 1;
constexpr int Circle = 2;
constexpr int Square = 3;
constexpr int Decimal = 4;
constexpr int LowerAlpha = 5;
constexpr int UpperAlpha = 6;
constexpr int LowerRoman = 7;
constexpr int UpperRoman = 8;
} // namespace HtmlMarker
// The marker code of a list's "type" attribute; `fallback` when it names none.
int listTypeFromAttr(const QString &type, int fallback);

// Alignment of the "align" attribute: 0 left, 1 right, 2 centre; `fallback` otherwise.
namespace HtmlAlign {
constexpr int Left = 0;
constexpr int Right = 1;
constexpr int Center = 2;
} // namespace HtmlAlign
int alignFromAttr(const HtmlAttributes &attributes, int fallback);

// HTML font sizes 1..7 and points (8, 10, 12, 14, 18, 24, 36).
int pointsFromHtmlSize(int size);   // the size clamped to 1..7 first
int htmlSizeFromPoints(int points); // the first size whose points reach `points`, else 7

} // namespace zorvo
