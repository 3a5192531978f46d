/*
 * Holds the text, paragraph and list styles of an editor, turns a style number into Qt character
 * and block formats, and finds the style closest to a given look. Formatting kept as raw RTF words
 * goes through keptRtfWords; the tab, shading and underline functions pick what they need from its
 * result, and the showKept functions lay that over a Qt format. StyleSet::read and write move one
 * set between memory and an ini section, with the values already in memory as the defaults for
 * missing keys. StyleSets does this for a numbered row of sets, and its load ends by giving them
 * all the list styles of the first set.
 */
#include "richtext/model/style_sets.h"

#include <QFont>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/ini_file.h"

namespace zorvo {

int twipsToPixels(int twips)
{
    return int(std::lround(twips / 15.0));
}

// Tells whether the pixel value alone can give the twips back. 720 twips are exactly 48 pixels, so
// the result is 0, for nothing to keep; 710 round to 47 pixels, which would come back as 705, so
// 710 itself is returned.
int twipsToKeep(int twips)
{
    return twipsToPixels(twips) * 15 == twips ? 0 : twips;
}

// The way back from twipsToKeep. The kept twips count only while they still round to the present
// pixel value: 47 pixels with 710 kept give 710, but once the pixels are changed to 50 the kept
// value is stale and the result is 750.
int keptTwips(int pixels, int twips)
{
    if (twips != 0 && twipsToPixels(twips) == pixels)
        return twips;
    // The product is made in 64 bits because a large pixel value times 15 does not fit an int; it
    // is then cut to the int range.
    return int(std::clamp<qint64>(qint64(pixels) * 15, -2147483647LL, 2147483647LL));
}

// Splits kept RTF bytes into words in their order, each a name with an optional number or colour.
// Repeated words are all returned, so each caller decides whether the first or the last one
// counts.
std::vector<KeptRtfWord> keptRtfWords(const QByteArray &words)
{
    std::vector<KeptRtfWord> out;
    const char *d = words.constData();
    const qsizetype n = words.size();
    qsizetype i = 0;
    while (i < n) {
        // Spaces, braces and other bytes between words are stepped over; only a backslash starts a
        // word.
        if (d[i] != '\\') {
            ++i;
            continue;
        }
        const qsizetype start = ++i;
        while (i < n && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z')))
            ++i;
        KeptRtfWord w;
        w.name = QByteArray(d + start, i - start);
        // A colour stands in the word itself as "#" and up to six hex digits, red first, and not
        // as an index into a colour table. The kept words therefore need no table to be
        // understood.
        if (i < n && d[i] == '#') {
            ++i;
            const qsizetype hex = i;
            while (i < n && i - hex < 6 && std::isxdigit(static_cast<unsigned char>(d[i])))
                ++i;
            const uint rgb = QByteArray(d + hex, i - hex).toUInt(nullptr, 16);
            w.isColor = w.hasValue = true;
            // Swaps red and blue, since BgrColor has red in its lowest byte: "#FF8000" is read as
            // 0xFF8000 and becomes 0x0080FF.
            w.color = BgrColor((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
        } else {
            bool negative = false;
            if (i < n && d[i] == '-') {
                negative = true;
                ++i;
            }
            const qsizetype digits = i;
            qint64 value = 0;
            while (i < n && d[i] >= '0' && d[i] <= '9') {
                // Digits after the tenth are consumed but not counted, so the 64-bit value cannot
                // overflow and the rest of a long number is not left behind for the next round.
                if (i - digits < 10)
                    value = value * 10 + (d[i] - '0');
                ++i;
            }
            // Tells a word without a number from one with an explicit 0, as "\b" from "\b0". A
            // minus sign with no digits after it does not count as a number.
            w.hasValue = i > digits;
            // The lower bound is one above the smallest int, so a caller can negate the value
            // without overflow.
            w.value = int(std::clamp<qint64>(negative ? -value : value, -2147483647LL, 2147483647LL));
        }
        // A backslash followed by something other than a letter gives an empty name and is
        // dropped, so callers only see named words.
        if (!w.name.isEmpty())
            out.push_back(std::move(w));
    }
    return out;
}

// Compares whole names, with case, after parsing. A plain search in the bytes would take "cbpat"
// for "cb".
bool holdsKeptRtfWord(const QByteArray &words, const char *name)
{
    const std::vector<KeptRtfWord> kept = keptRtfWords(words);
    return std::any_of(kept.begin(), kept.end(), [name](const KeptRtfWord &w) { return w.name == name; });
}

// Reads tab stops in the order they stand. In RTF the alignment word comes before the position it
// belongs to, so it is remembered until the next "tx" or "tb": "\tqr\tx1440\tx2880" gives a right
// tab at 96 pixels and a left tab at 192.
QList<QTextOption::Tab> keptTabStops(const QByteArray &words)
{
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType type = QTextOption::LeftTab;
    for (const KeptRtfWord &w : keptRtfWords(words)) {
        if (w.name == "tqr")
            type = QTextOption::RightTab;
        else if (w.name == "tqc")
            type = QTextOption::CenterTab;
        else if (w.name == "tqdec")
            type = QTextOption::DelimiterTab;
        else if ((w.name == "tx" || w.name == "tb") && tabs.size() < 64) {
            // Twips, 15 to a pixel.
            QTextOption::Tab tab(std::clamp(w.value, 0, 150000) / 15.0, type,
                                 type == QTextOption::DelimiterTab ? QChar(QLatin1Char('.')) : QChar());
            tabs.append(tab);
            // An alignment holds for one stop only; without this reset a single "\tqr" would make
            // all later tabs right-aligned.
            type = QTextOption::LeftTab;
        }
    }
    return tabs;
}

// Works out one plain colour for a background with a pattern over it. The caller passes the word
// names, so the same code serves text and paragraphs. When a word is repeated the last one wins,
// and clNone comes back when there is neither a background nor a positive share of pattern.
BgrColor keptShadingColor(const QByteArray &words, const char *background, const char *foreground,
                          const char *shading)
{
    BgrColor back = clNone, fore = clNone;
    int percent = -1; // in hundredths of a percent of the foreground
    for (const KeptRtfWord &w : keptRtfWords(words)) {
        if (w.name == background && w.isColor)
            back = w.color;
        else if (w.name == foreground && w.isColor)
            fore = w.color;
        else if (w.name == shading)
            percent = std::clamp(w.value, 0, 10000);
    }
    // With no shading word, or a share of 0, the pattern is not seen, so its foreground colour is
    // left out even if one was given.
    if (percent <= 0)
        return back;
    // The pattern's colour (black when automatic) over the background
    // (white when automatic), in that share.
    const QColor b = back == clNone ? QColor(Qt::white) : bgrToQColor(back);
    const QColor f = fore == clNone ? QColor(Qt::black) : bgrToQColor(fore);
    // Weighs each channel in whole numbers. A share of 2500 with both colours automatic gives (255
    // * 7500 + 0 * 2500) / 10000 = 191 for each channel, a light grey; 10000 gives the pattern's
    // colour exactly.
    const auto mix = [&](int x, int y) { return (x * (10000 - percent) + y * percent) / 10000; };
    return qcolorToBgr(QColor(mix(b.red(), f.red()), mix(b.green(), f.green()), mix(b.blue(), f.blue())));
}

// Several RTF words can colour the background of text. The highlight comes first, then the
// character shading with its pattern, then "cb"; a later one is asked only when those before it
// gave no colour.
BgrColor keptTextBackground(const QByteArray &words)
{
    BgrColor back = keptShadingColor(words, "highlight", "", "");
    if (back == clNone)
        back = keptShadingColor(words, "chcbpat", "chcfpat", "chshdng");
    if (back == clNone)
        back = keptShadingColor(words, "cb", "", "");
    return back;
}

// The first word that names a special underline decides. RTF has more kinds than Qt, so several
// share a style: heavy and double waves are drawn as a plain wave. Anything else gives a single
// line, even when no underline word is present, so the caller must know that the text is
// underlined.
QTextCharFormat::UnderlineStyle keptUnderlineStyle(const QByteArray &words)
{
    for (const KeptRtfWord &w : keptRtfWords(words)) {
        if (w.name == "ulwave" || w.name == "ulhwave" || w.name == "ululdbwave")
            return QTextCharFormat::WaveUnderline;
        if (w.name == "uld" || w.name == "ulthd")
            return QTextCharFormat::DotLine;
        if (w.name == "uldash" || w.name == "ulthdash" || w.name == "ulldash" || w.name == "ulthldash")
            return QTextCharFormat::DashUnderline;
        if (w.name == "uldashd" || w.name == "ulthdashd")
            return QTextCharFormat::DashDotLine;
        if (w.name == "uldashdd" || w.name == "ulthdashdd")
            return QTextCharFormat::DashDotDotLine;
    }
    return QTextCharFormat::SingleUnderline;
}

// Refines a format that already has the style's own settings. It has to run after
// setFontUnderline, because Qt keeps both in the same property and the later call would put a
// single line back.
void showKeptTextWords(QTextCharFormat &format, const QByteArray &words, const TextStyle &style)
{
    if (words.isEmpty())
        return;
    // Setting an underline style in Qt also turns the underline on, so text whose style has none
    // must not get here.
    if (style.font.underline)
        format.setUnderlineStyle(keptUnderlineStyle(words));
    // A background the style gives is the one the user chose for it.
    if (style.backColor == clNone) {
        const BgrColor back = keptTextBackground(words);
        if (back != clNone)
            format.setBackground(bgrToQColor(back));
    }
}

// Adds tab stops and shading to a block format. What the words do not mention is left as the
// format had it.
void showKeptParaWords(QTextBlockFormat &format, const QByteArray &words)
{
    if (words.isEmpty())
        return;
    const QList<QTextOption::Tab> tabs = keptTabStops(words);
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    const BgrColor shading = keptShadingColor(words, "cbpat", "cfpat", "shading");
    if (shading != clNone)
        format.setBackground(bgrToQColor(shading));
}

// Compares only the listed fields; the name, hover colour, protection and next style may differ. A
// new field that changes how text looks or links has to be added here by hand.
bool sameLook(const TextStyle &a, const TextStyle &b)
{
    return a.font == b.font && a.backColor == b.backColor && a.overline == b.overline && a.vAlign == b.vAlign
           && a.jump == b.jump && a.rtfBookmarkLinks == b.rtfBookmarkLinks;
}

// Works the other way round from the text version: the name is made equal on a copy and everything
// else that operator== compares must match.
bool sameLook(const ParaStyle &a, const ParaStyle &b)
{
    ParaStyle named = b;
    named.name = a.name;
    return a == named;
}

namespace {

TextStyle makeText(const char *name, const char *font, int size, BgrColor color, bool bold = false,
                   bool italic = false, bool underline = false)
{
    TextStyle t;
    t.name = QString::fromLatin1(name);
    t.font.name = QString::fromLatin1(font);
    t.font.size = size;
    t.font.color = color;
    t.font.bold = bold;
    t.font.italic = italic;
    t.font.underline = underline;
    return t;
}

ParaStyle makePara(const char *name, int align, int left = 0, int first = 0)
{
    ParaStyle p;
    p.name = QString::fromLatin1(name);
    p.align = align;
    p.leftIndent = left;
    p.firstIndent = first;
    return p;
}

// Writes "$" and eight upper-case hex digits in BgrColor order, so pure blue, 0xFF0000, becomes
// "$00FF0000".
QString colorText(BgrColor c)
{
    return QLatin1Char('$') + QStringLiteral("%1").arg(static_cast<quint32>(c), 8, 16, QLatin1Char('0')).toUpper();
}

BgrColor readColor(const IniFile &ini, const QString &section, const QString &key, BgrColor def)
{
    return static_cast<BgrColor>(ini.readInteger(section, key, def));
}

// Puts the set flags into one string, such as "BU" for bold and underlined. The letters must stay
// the same as those in readLetters.
QString styleLetters(const FontInfo &f, bool overline)
{
    QString s;
    if (f.bold)
        s += QLatin1Char('B');
    if (f.italic)
        s += QLatin1Char('I');
    if (f.underline)
        s += QLatin1Char('U');
    if (f.strikeOut)
        s += QLatin1Char('S');
    if (overline)
        s += QLatin1Char('O');
    return s;
}

// Sets every flag from the string, so a missing letter turns its flag off: "BI" leaves bold and
// italic on and clears the others. Case does not matter. The overline pointer may be null for
// fonts that have no such flag.
void readLetters(const QString &s, FontInfo &f, bool *overline)
{
    const QString u = s.toUpper();
    f.bold = u.contains(QLatin1Char('B'));
    f.italic = u.contains(QLatin1Char('I'));
    f.underline = u.contains(QLatin1Char('U'));
    f.strikeOut = u.contains(QLatin1Char('S'));
    if (overline)
        *overline = u.contains(QLatin1Char('O'));
}

int bounded(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

} // namespace

// Fills a set with built-in styles, so that it is usable without an ini file and read() has
// defaults to start from.
StyleSet::StyleSet()
{
    textStyles = {
        makeText("Normal", "Arial", 10, clWindowText),
        makeText("Heading", "Arial", 16, clBlue, true),
        makeText("Subheading", "Arial", 12, clNavy, true),
        makeText("Courier", "Courier New", 10, clWindowText),
        makeText("Jump Arial", "Arial", 10, clBlue, false, false, true),
        makeText("Colored Jump Times", "Times New Roman", 10, clGreen, false, false, true),
        makeText("Symbols", "Symbol", 10, clWindowText),
        makeText("Subscript", "Arial", 8, clWindowText),
        makeText("Superscript", "Arial", 8, clWindowText),
        makeText("Vector", "Arial", 10, clWindowText),
        makeText("Window Caption", "Arial", 10, clWhite, true),
        makeText("Unicode", "Arial Unicode MS", 10, clWindowText),
        makeText("Fixed Font", "Courier New", 10, clWindowText),
    };
    // These lines address the styles by their position in the list above. Adding or moving an
    // entry there means changing these numbers too.
    textStyles[4].jump = true;
    textStyles[5].jump = true;
    textStyles[6].font.charset = SymbolCharset;
    textStyles[7].vAlign = 1;
    textStyles[8].vAlign = 2;
    textStyles[9].overline = true;
    textStyles[10].backColor = clNavy;

    paraStyles = {
        makePara("Left", ParaStyle::AlignLeft),
        makePara("Left Indent", ParaStyle::AlignLeft, 50),
        makePara("Centered", ParaStyle::AlignCenter),
        makePara("Right", ParaStyle::AlignRight),
        makePara("Justify", ParaStyle::AlignJustify, 0, 30),
    };

    ListStyle bullets;
    bullets.name = QStringLiteral("Bullets");
    ListStyle numbered;
    numbered.name = QStringLiteral("Numbered");
    // Three levels, each 24 pixels further in: markers at 0, 24 and 48, text at 24, 48 and 72. The
    // numbered levels are copies of the bullet levels with another type and no bullet text.
    for (int k = 0; k < 3; ++k) {
        ListLevel b;
        b.leftIndent = 24 * (k + 1);
        b.markerIndent = 24 * k;
        bullets.levels.push_back(b);
        ListLevel n = b;
        n.type = ListLevel::Decimal;
        n.bulletText.clear();
        numbered.levels.push_back(n);
    }
    listStyles = {bullets, numbered};
    // Needs both the text styles and the list styles in place. It touches only list 1, the
    // numbered one; the bullets keep their own marker font.
    markerFontsFromNormal(1);
}

// A number outside the table gives style 0, so an outdated number still finds a style. The table
// must hold at least one style, which charFormat checks first. The reference lasts only until the
// table is changed.
const TextStyle &StyleSet::textStyle(int number) const
{
    if (number < 0 || number >= int(textStyles.size()))
        number = 0;
    return textStyles[number];
}

// Falls back to style 0 as textStyle does, and likewise needs a table that is not empty.
const ParaStyle &StyleSet::paraStyle(int number) const
{
    if (number < 0 || number >= int(paraStyles.size()))
        number = 0;
    return paraStyles[number];
}

// Builds the format from the style alone. An empty table gives a plain default format.
QTextCharFormat StyleSet::charFormat(int number) const
{
    QTextCharFormat f;
    if (textStyles.empty())
        return f;
    const TextStyle &t = textStyle(number);
    f.setFontFamilies({t.font.name});
    // Dividing by 2.0 keeps half sizes: 21 half points give 10.5. A size of 0 or less falls back
    // to 10 points.
    f.setFontPointSize(t.font.size > 0 ? t.font.sizeInHalfPoints() / 2.0 : 10);
    f.setFontWeight(t.font.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(t.font.italic);
    f.setFontUnderline(t.font.underline);
    f.setFontStrikeOut(t.font.strikeOut);
    f.setFontOverline(t.overline);
    f.setForeground(bgrToQColor(t.font.color));
    // clNone leaves the background property unset instead of painting a colour.
    if (t.backColor != clNone)
        f.setBackground(bgrToQColor(t.backColor));
    f.setVerticalAlignment(t.vAlign == 1   ? QTextCharFormat::AlignSubScript
                           : t.vAlign == 2 ? QTextCharFormat::AlignSuperScript
                                           : QTextCharFormat::AlignNormal);
    return f;
}

// Uses the pixel fields for margins and indents. Line spacing has three forms: 360 as a multiple
// is 150 percent, 300 without it is at least 20 pixels, and -300 is exactly 20 pixels. A negative
// value is an exact height whether or not the multiple flag is set.
QTextBlockFormat StyleSet::blockFormat(int number) const
{
    QTextBlockFormat f;
    if (paraStyles.empty())
        return f;
    const ParaStyle &p = paraStyle(number);
    switch (p.align) {
    case ParaStyle::AlignCenter: f.setAlignment(Qt::AlignHCenter); break;
    case ParaStyle::AlignRight: f.setAlignment(Qt::AlignRight); break;
    case ParaStyle::AlignJustify: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft); break;
    }
    f.setLeftMargin(p.leftIndent);
    f.setRightMargin(p.rightIndent);
    f.setTextIndent(p.firstIndent);
    f.setTopMargin(p.spaceBefore);
    f.setBottomMargin(p.spaceAfter);
    // "1000" without the multiple stands for single lines, as 0 does.
    if (p.lineSpacing != 0 && (p.lineSpacing != 1000 || p.lineSpacingMultiple)) {
        // Twips, 15 to a pixel; a multiple in 240ths of a single line.
        if (p.lineSpacingMultiple && p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing / 15.0, QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(-qint64(p.lineSpacing) / 15.0, QTextBlockFormat::FixedHeight);
    }
    return f;
}

// Gives each style a penalty for every difference and returns the lowest; on a tie the lower
// number wins. In the built-in set, bold 11 point Arial in the window text colour scores 6 against
// "Normal", 3 against "Heading" and 1 against "Subheading", which is chosen. Apart from the
// fixed-width test, font names are not compared.
int StyleSet::closestTextStyle(const FontInfo &font, int vAlign, bool link) const
{
    int best = 0;
    int bestScore = 1 << 30;
    for (int i = 0; i < int(textStyles.size()); ++i) {
        const TextStyle &t = textStyles[i];
        // A link is never matched to a style that is not one, or the reverse, however alike they
        // look. If no style passes, the result is 0.
        if (t.jump != link)
            continue;
        int score = 0;
        score += (t.font.bold != font.bold) * 6;
        score += (t.font.italic != font.italic) * 6;
        score += (t.font.underline != font.underline) * 4;
        score += (t.font.strikeOut != font.strikeOut) * 4;
        score += (t.vAlign != vAlign) * 8;
        // The heaviest penalty, because letters shown in a symbol font, or symbols in a letter
        // font, would be unreadable.
        score += ((t.font.charset == SymbolCharset) != (font.charset == SymbolCharset)) * 20;
        const bool fixedA = t.font.name.contains(QLatin1String("Courier"), Qt::CaseInsensitive);
        const bool fixedB = font.name.contains(QLatin1String("Courier"), Qt::CaseInsensitive)
                            || font.name.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
        score += (fixedA != fixedB) * 5;
        // Whole-number division makes a difference of one point free.
        score += std::abs(t.font.size - font.size) / 2;
        score += (t.font.color != font.color) * 1;
        // The caller passes no background or overline, so a style that would add one is made less
        // likely.
        score += (t.backColor != clNone) * 3;
        score += t.overline * 3;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Takes the depth from where the marker stands, not from the level number, so a list whose first
// level is already indented counts as deeper. Half a step is added to round to the nearest: with a
// step of 24, an indent of 40 gives (40 + 12) / 24 = 2. A list that does not exist or has no
// levels gives 0.
int StyleSet::listDepth(int list, int level) const
{
    if (list < 0 || list >= int(listStyles.size()) || listStyles[list].levels.empty())
        return 0;
    const auto &levels = listStyles[list].levels;
    const int indent = levels[std::clamp(level, 0, int(levels.size()) - 1)].markerIndent;
    return std::clamp((indent + ListIndentStep / 2) / ListIndentStep, 0, MaxListLevels - 1);
}

// A wrong alignment costs 1000, more than usual indent differences, and the first-line indent
// weighs half as much as the left one. Left-aligned with an indent of 40 scores 40 against "Left"
// and 10 against "Left Indent", so the latter is returned.
int StyleSet::closestParaStyle(int align, int leftIndent, int firstIndent) const
{
    int best = 0;
    int bestScore = 1 << 30;
    for (int i = 0; i < int(paraStyles.size()); ++i) {
        const ParaStyle &p = paraStyles[i];
        int score = (p.align != align) * 1000;
        score += std::abs(p.leftIndent - leftIndent) + std::abs(p.firstIndent - firstIndent) / 2;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Copies the font of text style 0 into each level of one list. It is a copy, so it has to be
// called again after that style changes. A list number out of range does nothing.
void StyleSet::markerFontsFromNormal(int list)
{
    if (list < 0 || list >= int(listStyles.size()) || textStyles.empty())
        return;
    for (ListLevel &level : listStyles[list].levels)
        level.markerFont = textStyles[0].font;
}

namespace {

// Reads a font under the key prefix p. A key that is missing leaves the field as it was, and
// numbers are held to their ranges.
void readFont(const IniFile &ini, const QString &s, const QString &p, FontInfo &f, bool *overline)
{
    f.name = ini.readString(s, p + QLatin1String("Font"), f.name);
    f.size = bounded(ini.readInteger(s, p + QLatin1String("Size"), f.size), 1, 1638);
    f.color = readColor(ini, s, p + QLatin1String("Color"), f.color);
    f.charset = bounded(ini.readInteger(s, p + QLatin1String("Charset"), f.charset), 0, 255);
    f.halfPoints = bounded(ini.readInteger(s, p + QLatin1String("HalfPoints"), f.halfPoints), 0, 3276);
    // The check is needed because readLetters sets all flags: without it a missing key would clear
    // bold, italic and the rest instead of keeping them.
    if (ini.valueExists(s, p + QLatin1String("Style")))
        readLetters(ini.readString(s, p + QLatin1String("Style"), QString()), f, overline);
}

// A value that is mostly unset is written only when set; otherwise a key
// left from before is taken away.
void writeIfSet(IniFile &ini, const QString &s, const QString &key, int value)
{
    if (value != 0)
        ini.writeInteger(s, key, value);
    else if (ini.valueExists(s, key))
        ini.deleteKey(s, key);
}

// The same for a text that mostly keeps its default.
void writeTextIfSet(IniFile &ini, const QString &s, const QString &key, const QString &value, const QString &plain)
{
    if (value != plain)
        ini.writeString(s, key, value);
    else if (ini.valueExists(s, key))
        ini.deleteKey(s, key);
}

// Must use the same key names as readFont. Half points are left out when 0.
void writeFont(IniFile &ini, const QString &s, const QString &p, const FontInfo &f, bool overline)
{
    ini.writeString(s, p + QLatin1String("Font"), f.name);
    ini.writeInteger(s, p + QLatin1String("Size"), f.size);
    ini.writeString(s, p + QLatin1String("Color"), colorText(f.color));
    ini.writeInteger(s, p + QLatin1String("Charset"), f.charset);
    writeIfSet(ini, s, p + QLatin1String("HalfPoints"), f.halfPoints);
    ini.writeString(s, p + QLatin1String("Style"), styleLetters(f, overline));
}

} // namespace

// Lays an ini section over the set as it stands. The counts are read first and the tables resized
// to them, then each entry is read. Text and paragraph styles never fall below one, which
// textStyle and paraStyle rely on; lists may be none.
void StyleSet::read(const IniFile &ini, const QString &s)
{
    color = readColor(ini, s, QStringLiteral("Color"), color);
    spacesPerTab = bounded(ini.readInteger(s, QStringLiteral("SpacesPerTab"), spacesPerTab), 0, 64);
    defaultUnicodeStyle = ini.readInteger(s, QStringLiteral("DefUnicodeStyle"), defaultUnicodeStyle);

    const int nText = bounded(ini.readInteger(s, QStringLiteral("TextStyles"), int(textStyles.size())), 1,
                              MaxTextStyles);
    // Entries beyond the present ones start as copies of the last style, so keys missing for them
    // take its values.
    textStyles.resize(nText, textStyles.empty() ? TextStyle() : textStyles.back());
    for (int i = 0; i < nText; ++i) {
        TextStyle &t = textStyles[i];
        const QString p = QStringLiteral("Text%1").arg(i);
        t.name = ini.readString(s, p + QLatin1String("Name"), t.name);
        readFont(ini, s, p, t.font, &t.overline);
        t.backColor = readColor(ini, s, p + QLatin1String("BackColor"), t.backColor);
        t.vAlign = bounded(ini.readInteger(s, p + QLatin1String("VAlign"), t.vAlign), 0, 2);
        t.unicode = ini.readBool(s, p + QLatin1String("Unicode"), t.unicode);
        t.jump = ini.readBool(s, p + QLatin1String("Jump"), t.jump);
        t.hoverColor = readColor(ini, s, p + QLatin1String("HoverColor"), t.hoverColor);
        // Keeps only the low 16 bits.
        t.protection = ini.readInteger(s, p + QLatin1String("Protection"), t.protection) & 0xFFFF;
        t.nextStyle = bounded(ini.readInteger(s, p + QLatin1String("NextStyle"), t.nextStyle), -1, MaxTextStyles - 1);
    }

    const int nPara = bounded(ini.readInteger(s, QStringLiteral("ParaStyles"), int(paraStyles.size())), 1,
                              MaxParaStyles);
    paraStyles.resize(nPara, paraStyles.empty() ? ParaStyle() : paraStyles.back());
    for (int i = 0; i < nPara; ++i) {
        ParaStyle &q = paraStyles[i];
        const QString p = QStringLiteral("Para%1").arg(i);
        q.name = ini.readString(s, p + QLatin1String("Name"), q.name);
        q.align = bounded(ini.readInteger(s, p + QLatin1String("Align"), q.align), 0, 3);
        q.leftIndent = bounded(ini.readInteger(s, p + QLatin1String("LeftIndent"), q.leftIndent), -10000, 10000);
        q.rightIndent = bounded(ini.readInteger(s, p + QLatin1String("RightIndent"), q.rightIndent), -10000, 10000);
        q.firstIndent = bounded(ini.readInteger(s, p + QLatin1String("FirstIndent"), q.firstIndent), -10000, 10000);
        q.spaceBefore = bounded(ini.readInteger(s, p + QLatin1String("SpaceBefore"), q.spaceBefore), 0, 10000);
        q.spaceAfter = bounded(ini.readInteger(s, p + QLatin1String("SpaceAfter"), q.spaceAfter), 0, 10000);
        // The limit of 150000 twips equals the 10000 pixels allowed above. Spacing before and
        // after cannot be negative, but line spacing can, since its sign marks an exact height.
        const auto twips = [&](const char *key, int value, int low) {
            return bounded(ini.readInteger(s, p + QLatin1String(key), value), low, 150000);
        };
        q.leftIndentTwips = twips("LeftIndentTwips", q.leftIndentTwips, -150000);
        q.rightIndentTwips = twips("RightIndentTwips", q.rightIndentTwips, -150000);
        q.firstIndentTwips = twips("FirstIndentTwips", q.firstIndentTwips, -150000);
        q.spaceBeforeTwips = twips("SpaceBeforeTwips", q.spaceBeforeTwips, 0);
        q.spaceAfterTwips = twips("SpaceAfterTwips", q.spaceAfterTwips, 0);
        q.lineSpacing = twips("LineSpacing", q.lineSpacing, -150000);
        q.lineSpacingMultiple = ini.readBool(s, p + QLatin1String("LineSpacingMultiple"), q.lineSpacingMultiple);
    }

    const int nList = bounded(ini.readInteger(s, QStringLiteral("ListStyles"), int(listStyles.size())), 0,
                              MaxListStyles);
    listStyles.resize(nList);
    for (int i = 0; i < nList; ++i) {
        ListStyle &l = listStyles[i];
        const QString p = QStringLiteral("List%1").arg(i);
        l.name = ini.readString(s, p + QLatin1String("Name"), l.name);
        const int nLevels = bounded(ini.readInteger(s, p + QLatin1String("Levels"), int(l.levels.size())), 0,
                                    MaxListLevels);
        // New levels start as copies of the last level, as text styles do; a list that had none
        // starts from a default level.
        l.levels.resize(nLevels, l.levels.empty() ? ListLevel() : l.levels.back());
        for (int k = 0; k < nLevels; ++k) {
            ListLevel &v = l.levels[k];
            const QString q = p + QStringLiteral("L%1").arg(k);
            v.type = bounded(ini.readInteger(s, q + QLatin1String("Type"), v.type), 0, 5);
            v.bulletText = ini.readString(s, q + QLatin1String("Text"), v.bulletText).left(16);
            // Marker fonts have no overline, hence the null pointer.
            readFont(ini, s, q, v.markerFont, nullptr);
            v.leftIndent = bounded(ini.readInteger(s, q + QLatin1String("LeftIndent"), v.leftIndent), -10000, 10000);
            v.markerIndent
                = bounded(ini.readInteger(s, q + QLatin1String("MarkerIndent"), v.markerIndent), -10000, 10000);
            v.numberBefore = ini.readString(s, q + QLatin1String("NumberBefore"), v.numberBefore)
                                 .left(ListLevel::MaxNumberText);
            v.numberAfter = ini.readString(s, q + QLatin1String("NumberAfter"), v.numberAfter)
                                .left(ListLevel::MaxNumberText);
        }
    }
}

// Writes the keys that read() looks for, so the two have to be changed together. Entries numbered
// past the present counts are not deleted here; the counts keep read() from reaching them.
void StyleSet::write(IniFile &ini, const QString &s) const
{
    ini.writeString(s, QStringLiteral("Color"), colorText(color));
    ini.writeInteger(s, QStringLiteral("SpacesPerTab"), spacesPerTab);
    ini.writeInteger(s, QStringLiteral("DefUnicodeStyle"), defaultUnicodeStyle);
    ini.writeInteger(s, QStringLiteral("TextStyles"), int(textStyles.size()));
    for (int i = 0; i < int(textStyles.size()); ++i) {
        const TextStyle &t = textStyles[i];
        const QString p = QStringLiteral("Text%1").arg(i);
        ini.writeString(s, p + QLatin1String("Name"), t.name);
        writeFont(ini, s, p, t.font, t.overline);
        ini.writeString(s, p + QLatin1String("BackColor"), colorText(t.backColor));
        ini.writeInteger(s, p + QLatin1String("VAlign"), t.vAlign);
        ini.writeBool(s, p + QLatin1String("Unicode"), t.unicode);
        ini.writeBool(s, p + QLatin1String("Jump"), t.jump);
        ini.writeString(s, p + QLatin1String("HoverColor"), colorText(t.hoverColor));
        ini.writeInteger(s, p + QLatin1String("Protection"), t.protection);
        ini.writeInteger(s, p + QLatin1String("NextStyle"), t.nextStyle);
    }
    ini.writeInteger(s, QStringLiteral("ParaStyles"), int(paraStyles.size()));
    for (int i = 0; i < int(paraStyles.size()); ++i) {
        const ParaStyle &q = paraStyles[i];
        const QString p = QStringLiteral("Para%1").arg(i);
        ini.writeString(s, p + QLatin1String("Name"), q.name);
        ini.writeInteger(s, p + QLatin1String("Align"), q.align);
        ini.writeInteger(s, p + QLatin1String("LeftIndent"), q.leftIndent);
        ini.writeInteger(s, p + QLatin1String("RightIndent"), q.rightIndent);
        ini.writeInteger(s, p + QLatin1String("FirstIndent"), q.firstIndent);
        ini.writeInteger(s, p + QLatin1String("SpaceBefore"), q.spaceBefore);
        ini.writeInteger(s, p + QLatin1String("SpaceAfter"), q.spaceAfter);
        writeIfSet(ini, s, p + QLatin1String("LeftIndentTwips"), q.leftIndentTwips);
        writeIfSet(ini, s, p + QLatin1String("RightIndentTwips"), q.rightIndentTwips);
        writeIfSet(ini, s, p + QLatin1String("FirstIndentTwips"), q.firstIndentTwips);
        writeIfSet(ini, s, p + QLatin1String("SpaceBeforeTwips"), q.spaceBeforeTwips);
        writeIfSet(ini, s, p + QLatin1String("SpaceAfterTwips"), q.spaceAfterTwips);
        writeIfSet(ini, s, p + QLatin1String("LineSpacing"), q.lineSpacing);
        // Without a line spacing the multiple flag has no effect in blockFormat, so it is stored
        // only together with one.
        writeIfSet(ini, s, p + QLatin1String("LineSpacingMultiple"), q.lineSpacing != 0 && q.lineSpacingMultiple);
    }
    ini.writeInteger(s, QStringLiteral("ListStyles"), int(listStyles.size()));
    for (int i = 0; i < int(listStyles.size()); ++i) {
        const ListStyle &l = listStyles[i];
        const QString p = QStringLiteral("List%1").arg(i);
        ini.writeString(s, p + QLatin1String("Name"), l.name);
        ini.writeInteger(s, p + QLatin1String("Levels"), int(l.levels.size()));
        for (int k = 0; k < int(l.levels.size()); ++k) {
            const ListLevel &v = l.levels[k];
            const QString q = p + QStringLiteral("L%1").arg(k);
            ini.writeInteger(s, q + QLatin1String("Type"), v.type);
            ini.writeString(s, q + QLatin1String("Text"), v.bulletText);
            writeFont(ini, s, q, v.markerFont, false);
            ini.writeInteger(s, q + QLatin1String("LeftIndent"), v.leftIndent);
            ini.writeInteger(s, q + QLatin1String("MarkerIndent"), v.markerIndent);
            // A fresh level supplies the default texts to compare with, so only numbering texts
            // that differ from them are stored.
            const ListLevel plain;
            writeTextIfSet(ini, s, q + QLatin1String("NumberBefore"), v.numberBefore, plain.numberBefore);
            writeTextIfSet(ini, s, q + QLatin1String("NumberAfter"), v.numberAfter, plain.numberAfter);
        }
    }
}

StyleSets::StyleSets()
{
    // The symbol style really is in the symbol character set in set 1.
    m_sets[0].textStyles[TextStyleRole::Symbols].font.charset = SymbolCharset;
}

// The order matters: the single "RVStyles" section goes into the first set, the numbered sections
// are read over that, and only then are the lists shared and the marker fonts set. A section that
// is absent leaves its set as it was.
void StyleSets::load(const IniFile &ini)
{
    // Applied after each section read, so these two settings never come from the file. The size
    // check is there because the file may have given fewer text styles.
    auto settle = [](StyleSet &set) {
        set.defaultUnicodeStyle = -1;
        if (set.textStyles.size() > size_t(TextStyleRole::ReportScript))
            set.textStyles[TextStyleRole::ReportScript].unicode = false;
    };
    if (ini.sectionExists(QStringLiteral("RVStyles"))) {
        StyleSet &s1 = m_sets[0];
        s1.read(ini, QStringLiteral("RVStyles"));
        if (s1.listStyles.size() > 1 && !s1.listStyles[1].levels.empty() && !s1.textStyles.empty())
            s1.listStyles[1].levels[0].markerFont = s1.textStyles[0].font;
        settle(s1);
    }
    // Sections count from 1 and the array from 0. For set 1, values from "RVStyles" stay wherever
    // "RVStyle1" lacks a key.
    for (int n = 1; n <= Count; ++n) {
        const QString section = QStringLiteral("RVStyle%1").arg(n);
        if (!ini.sectionExists(section))
            continue;
        StyleSet &s = m_sets[n - 1];
        s.read(ini, section);
        s.markerFontsFromNormal(1);
        settle(s);
        // The ini section holds the background under "Color"; save() copies it the other way
        // before writing.
        s.backgroundColor = s.color;
    }
    // The first bullet level is put in the symbol character set whatever the file said. Doing it
    // before the lists are copied carries it to every set.
    if (!m_sets[0].listStyles.empty() && !m_sets[0].listStyles[0].levels.empty())
        m_sets[0].listStyles[0].levels[0].markerFont.charset = SymbolCharset;
    // All sets share the lists of the first, so list styles read from the later sections are
    // replaced here.
    for (int n = 1; n < Count; ++n)
        m_sets[n].listStyles = m_sets[0].listStyles;
    // Comes after the copying, since the copied numbered list still has the first set's font and
    // each set needs its own. The tab width read from the file is replaced by 8, so another width
    // must be set after loading.
    for (StyleSet &s : m_sets) {
        s.spacesPerTab = 8;
        s.markerFontsFromNormal(1);
    }
    tabColor = static_cast<BgrColor>(ini.readInteger(QStringLiteral("RVE settings"), QStringLiteral("tab color"), clBlue));
}

// Not const, because each set's background is first copied into the field that write() stores.
// Only the numbered sections are written.
void StyleSets::save(IniFile &ini)
{
    for (int n = 1; n <= Count; ++n) {
        StyleSet &s = m_sets[n - 1];
        s.color = s.backgroundColor;
        s.write(ini, QStringLiteral("RVStyle%1").arg(n));
    }
    ini.writeInteger(QStringLiteral("RVE settings"), QStringLiteral("tab color"), tabColor);
}

// Keeps the tab width the same in all sets. load() puts it back to 8, so call this afterwards.
void StyleSets::setSpacesPerTab(int spaces)
{
    for (StyleSet &s : m_sets)
        s.spacesPerTab = spaces;
}

} // namespace zorvo
