#pragma once
// Style sets of the rich-text editor: text styles (fonts), paragraph styles
// and list styles, by number. Text-style numbers have fixed roles elsewhere in
// the program (TextStyleRole below); a user may restyle them, but the numbers
// keep their roles. The editor keeps three style sets.
//
// INI form of one style set (sections "RVStyles", "RVStyle1" .. "RVStyle3" of
// the settings file). Keys, all optional (a missing key keeps the built-in
// default of that number):
//   Color=$BBGGRR            the set's colour (BgrColor; $1FFFFFFF = none)
//   SpacesPerTab=8           DefUnicodeStyle=-1
//   TextStyles=13            number of text styles (at most 256)
//   Text<n>Name, Text<n>Font, Text<n>Size (points), Text<n>Color,
//   Text<n>BackColor, Text<n>Style (letters B I U S O: bold, italic,
//   underline, strike-out, overline), Text<n>Charset (2 = symbol),
//   Text<n>VAlign (0 normal, 1 subscript, 2 superscript), Text<n>Unicode (1/0),
//   Text<n>Jump (1 = a link style), Text<n>HoverColor (links under the mouse),
//   Text<n>Protection (TextProtection bits), Text<n>NextStyle (-1 = none),
//   Text<n>HalfPoints (the size in half points when it is not whole; written
//   only when set)
//   ParaStyles=5             number of paragraph styles (at most 64)
//   Para<n>Name, Para<n>Align (0 left, 1 centre, 2 right, 3 justify),
//   Para<n>LeftIndent, Para<n>RightIndent, Para<n>FirstIndent,
//   Para<n>SpaceBefore, Para<n>SpaceAfter (pixels),
//   Para<n>LeftIndentTwips, Para<n>RightIndentTwips, Para<n>FirstIndentTwips,
//   Para<n>SpaceBeforeTwips, Para<n>SpaceAfterTwips (the exact lengths an RTF
//   file gave; written only when set), Para<n>LineSpacing (twips; written
//   only when set), Para<n>LineSpacingMultiple (1/0, with LineSpacing)
//   ListStyles=2             number of list styles (at most 64)
//   List<n>Name, List<n>Levels (at most 9), and per level k:
//   List<n>L<k>Type (0 bullet, 1 decimal, 2 lower letter, 3 upper letter,
//   4 lower roman, 5 upper roman), List<n>L<k>Text (bullet text),
//   List<n>L<k>Font, List<n>L<k>Size, List<n>L<k>Color, List<n>L<k>Charset,
//   List<n>L<k>Style, List<n>L<k>LeftIndent, List<n>L<k>MarkerIndent
// Colours are written as "$" and eight hexadecimal digits.
#include <QByteArray>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextOption>
#include <array>
#include <vector>

#include "platform/bgr_color.h"

namespace zorvo {

class IniFile;

// Text-style numbers whose role other parts of the program rely on.
namespace TextStyleRole {
constexpr int Normal = 0;
constexpr int Heading = 1;
constexpr int Subheading = 2;
constexpr int Link = 4;
constexpr int Symbols = 6;
constexpr int HeaderFooter = 7;
constexpr int ReportScript = 11;
constexpr int FixedFont = 12;
} // namespace TextStyleRole

// Protection options of a text style, stored with the style.
namespace TextProtection {
constexpr int Style = 1;         // the style cannot be changed
constexpr int Modify = 2;        // the text cannot be edited
constexpr int Delete = 4;        // the text cannot be deleted
constexpr int Concate = 8;       // not joined with its neighbours
constexpr int NativeInsert = 16; // not inserted from the own clipboard format
constexpr int DoNotAutoSwitch = 32;
constexpr int ParaStart = 64;    // a paragraph cannot start inside it
constexpr int Protected = Style | Modify | Delete | Concate | NativeInsert | DoNotAutoSwitch | ParaStart;
} // namespace TextProtection

// Paragraph-style numbers of the defaults.
namespace ParaStyleRole {
constexpr int Left = 0;
constexpr int LeftIndent = 1;
constexpr int Centered = 2;
constexpr int Right = 3;
constexpr int Justify = 4;
} // namespace ParaStyleRole

constexpr int SymbolCharset = 2;
constexpr int DefaultCharset = 1;

// A length that a file gave in twips (a twentieth of a point, 15 to a
// pixel), kept beside the whole pixels it is shown in: the twips when they
// are kept (not 0) and the pixels still are what they give, else the pixels
// in twips. So a length read is written back exactly until it is changed.
int keptTwips(int pixels, int twips);
// The pixels a length in twips is shown in, and the twips to keep beside
// them: 0 when the pixels give them exactly.
int twipsToPixels(int twips);
int twipsToKeep(int twips);

// Control words of an RTF file that the editor keeps with a text, a
// paragraph or a table cell without modelling them (style references, tab
// stops, borders, shading, highlighting, kinds of underline), so that they
// are written back as read until that text's formatting is changed. They
// are kept as read, except that a word whose number is an entry of the
// file's colour table names the colour itself: "\cbpat#ff0000" (0 and a
// missing entry stay "0", the automatic colour). Never more than one line.
struct KeptRtfWord {
    QByteArray name;
    int value = 0;
    bool hasValue = false;
    bool isColor = false;       // the value named a colour: `color`
    BgrColor color = clNone;    // clNone: the automatic colour
};
std::vector<KeptRtfWord> keptRtfWords(const QByteArray &words);
bool holdsKeptRtfWord(const QByteArray &words, const char *name);
// Shown look of kept words: a tab stop of paragraph words, the colour of a
// paragraph's or a text's shading (clNone: none), the kind of underline.
QList<QTextOption::Tab> keptTabStops(const QByteArray &words);
BgrColor keptShadingColor(const QByteArray &words, const char *background, const char *foreground,
                          const char *shading);
QTextCharFormat::UnderlineStyle keptUnderlineStyle(const QByteArray &words);
// The background a text's kept words give it: its highlighting, else its
// shading, else its background colour ("\cb"); clNone: none.
BgrColor keptTextBackground(const QByteArray &words);

struct FontInfo {
    QString name = QStringLiteral("Arial");
    int size = 10; // points
    BgrColor color = clWindowText;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = DefaultCharset;
    // The size in half points when a file gave one that is not whole
    // (21 = 10.5 points; 0 = none): shown and written while `size` is its
    // whole points.
    int halfPoints = 0;
    // The size in half points: `halfPoints` while it is kept, else `size` doubled.
    int sizeInHalfPoints() const { return halfPoints > 0 && halfPoints / 2 == size ? halfPoints : size * 2; }
    bool operator==(const FontInfo &) const = default;
};

struct TextStyle {
    QString name;
    FontInfo font;
    BgrColor backColor = clNone;
    bool overline = false;
    int vAlign = 0; // 0 normal, 1 subscript, 2 superscript
    bool unicode = true;
    bool jump = false; // a link style
    BgrColor hoverColor = clNone;
    int protection = 0;  // TextProtection bits
    int nextStyle = -1;  // the style a new paragraph takes after this one; -1 = none
    // A link style read from RTF whose links to a place in the document
    // were fields with a bookmark (HYPERLINK \l "name"), written so again.
    bool rtfBookmarkLinks = false;
    bool operator==(const TextStyle &) const = default;
};

struct ParaStyle {
    enum Align { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignJustify = 3 };
    QString name;
    int align = AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    // The same lengths in twips as a file gave them (see keptTwips; 0 = none).
    int leftIndentTwips = 0;
    int rightIndentTwips = 0;
    int firstIndentTwips = 0;
    int spaceBeforeTwips = 0;
    int spaceAfterTwips = 0;
    // The distance of the lines: 0 single; with `lineSpacingMultiple` a
    // multiple of single lines in 240ths (276 = 1.15 lines); else in twips,
    // at least that much when positive, exactly that much when negative.
    int lineSpacing = 0;
    bool lineSpacingMultiple = false;
    bool operator==(const ParaStyle &) const = default;
};

// Whether two styles look alike: all they show, their names aside (text:
// the font, background, overline, position and whether it is a link;
// paragraphs: alignment, indents, spacing and line spacing, in pixels and
// in the twips kept beside them).
bool sameLook(const TextStyle &a, const TextStyle &b);
bool sameLook(const ParaStyle &a, const ParaStyle &b);

// The look of a text's or a paragraph's kept RTF words (RichItem::
// rtfTextWords, rtfParaWords) on the format of its style: the kind of
// underline while the style underlines, the highlighting or shading as the
// background while the style gives none; a paragraph's tab stops and
// shading.
void showKeptTextWords(QTextCharFormat &format, const QByteArray &words, const TextStyle &style);
void showKeptParaWords(QTextBlockFormat &format, const QByteArray &words);

struct ListLevel {
    enum Type { Bullet = 0, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };
    int type = Bullet;
    QString bulletText = QString(QChar(0x2022));
    FontInfo markerFont;
    int leftIndent = 24;
    int markerIndent = 0;
    // The number the level counts from in an RTF file ("\levelstartat");
    // where it shows another, the item holds its own start.
    int startAt = 1;
    // The text a number stands between: "(" and ")" show "(3)". A bullet
    // has none.
    QString numberBefore;
    QString numberAfter = QStringLiteral(".");
    static constexpr int MaxNumberText = 16;
    bool operator==(const ListLevel &) const = default;
};

struct ListStyle {
    QString name;
    std::vector<ListLevel> levels;
    // A list read from an RTF file: its "{\list ...}" group as read (the
    // look of every level, number formats, start numbers, the list's name
    // and ids) and the levels it gave. An RTF save writes the group back as
    // read while the levels are still those (their marker fonts under the
    // numbers of the written font table); changed, the list is written anew.
    QByteArray rtfGroup;
    std::vector<ListLevel> rtfLevels;
    // Its "{\listoverride ...}" group as read where that gives levels a look
    // of their own ("\lfolevel" with "\listoverrideformat" or a level), and
    // the font each of its font words names in turn: written back with the
    // list's group.
    QByteArray rtfOverrideGroup;
    std::vector<FontInfo> rtfOverrideFonts;
    bool operator==(const ListStyle &) const = default;
};

class StyleSet
{
public:
    static constexpr int MaxTextStyles = 256;
    static constexpr int MaxParaStyles = 64;
    static constexpr int MaxListStyles = 64;
    static constexpr int MaxListLevels = 9;
    // Each level of nested lists sets its marker this many pixels further in.
    static constexpr int ListIndentStep = 24;

    // The built-in defaults: 13 text styles, 5 paragraph styles, 2 list styles.
    StyleSet();

    std::vector<TextStyle> textStyles;
    std::vector<ParaStyle> paraStyles;
    std::vector<ListStyle> listStyles;
    BgrColor color = clNone;           // the set's stored colour
    BgrColor backgroundColor = clNone; // page background while editing; clNone = none
    int spacesPerTab = 8;
    int defaultUnicodeStyle = -1;    // -1 = none

    // A style number that the set does not hold reads as 0.
    const TextStyle &textStyle(int number) const;
    const ParaStyle &paraStyle(int number) const;

    // Qt formats with the look of a style (no item properties).
    QTextCharFormat charFormat(int textStyle) const;
    QTextBlockFormat blockFormat(int paraStyle) const;

    // The text style that looks most like the given format (used by readers of
    // other formats that carry direct formatting). Never a link style unless
    // `link` is set.
    int closestTextStyle(const FontInfo &font, int vAlign, bool link) const;
    // The paragraph style closest to an alignment and a left indent.
    int closestParaStyle(int align, int leftIndent, int firstIndent) const;

    // Reads the INI form from `section`; keys that are missing keep the
    // current values. Counts and sizes are bounded.
    void read(const IniFile &ini, const QString &section);
    void write(IniFile &ini, const QString &section) const;

    // How many lists deep a level of a list style stands (0 for the first
    // level): its marker indent in steps of ListIndentStep, 0 .. MaxListLevels - 1.
    int listDepth(int list, int level) const;

    // Every level of list style `list` takes text style 0's font for its marker.
    void markerFontsFromNormal(int list);

    bool operator==(const StyleSet &) const = default;
};

// The editor's three style sets and the tab colour of rich-text windows.
class StyleSets
{
public:
    static constexpr int Count = 3;
    StyleSets();

    StyleSet &set(int number) { return m_sets[clampNumber(number) - 1]; } // 1..3
    const StyleSet &set(int number) const { return m_sets[clampNumber(number) - 1]; }
    BgrColor tabColor = clBlue; // $FF0000

    // Loads from the settings file in the program's order: "RVStyles" into set
    // 1, then "RVStyle1".."RVStyle3", then the fixed rules (marker fonts of list
    // style 1, symbol bullets, shared list styles, spaces-per-tab 8) and
    // "RVE settings"/"tab color".
    void load(const IniFile &ini);
    // Writes the three sets (their colour := their background colour) and the
    // tab colour; the caller writes the file (IniFile::updateFile).
    void save(IniFile &ini);

    // Opening an RTF file sets every set's spaces-per-tab to 0.
    void setSpacesPerTab(int spaces);

    bool operator==(const StyleSets &) const = default;

private:
    static int clampNumber(int n) { return n < 1 ? 1 : (n > Count ? Count : n); }
    std::array<StyleSet, Count> m_sets;
};

} // namespace zorvo
