/*
 * Turns the colour texts of CSS and HTML into numbers. A single CSS value is tried as hex digits,
 * a keyword, a name and a colour function in turn; a declaration block is cut into declarations,
 * and the last background that parses wins unless an important one came before. The "background"
 * shorthand is cut further into tokens, each of which goes back through the single value parser.
 * HTML's legacy attributes take a separate, forgiving path that makes a colour of nearly any text.
 * A CSS text that fails gives a default CssColor, and nothing is kept between calls.
 */
#include "richtext/html/html_colors.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace zorvo {

namespace {

// The named colours of CSS, sorted by name (HTML's legacy colours use them too).
constexpr struct NamedColor {
    // Lowercase and in strcmp order: namedColor searches by halves, so an entry out of place could
    // be missed.
    const char *name;
    // Red, green and blue with a zero top byte; namedColor adds the opaque alpha.
    QRgb rgb;
} namedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
    {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080},
    {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082},
    {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6},
    {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f},
    {"pink", 0xffc0cb}, {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080},
    {"thistle", 0xd8bfd8}, {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
    {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// Also sizes the key buffer in namedColor. A longer name added to the table needs a larger value
// here, or it is turned away before the search.
constexpr qsizetype LongestColorName = 20; // "lightgoldenrodyellow"

std::optional<QRgb> namedColor(QStringView text)
{
    // Besides saving a search, the length test keeps the loop below inside the buffer.
    if (text.size() > LongestColorName || text.isEmpty())
        return std::nullopt;
    // Zero filled and one longer than the longest name, so the key is terminated for strcmp
    // whatever its length.
    char key[LongestColorName + 1] = {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            key[i] = char(c - u'A' + 'a');
        else if (c >= u'a' && c <= u'z')
            key[i] = char(c);
        else
            return std::nullopt;
    }
    const auto *end = std::end(namedColors);
    // The search gives the first name not below the key, which need not be equal: "blu" lands on
    // "blue", and the comparison after it turns that down.
    const auto *at = std::lower_bound(std::begin(namedColors), end, key,
                                      [](const NamedColor &n, const char *k) { return std::strcmp(n.name, k) < 0; });
    if (at == end || std::strcmp(at->name, key) != 0)
        return std::nullopt;
    return 0xFF000000u | at->rgb;
}

// Just the five blanks of CSS and HTML. QChar::isSpace would also take others, such as the
// no-break space.
bool isAsciiBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The value from 0 to 15, or -1 for anything else, which the callers use as their test for a
// hexadecimal digit.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The result is a view into the same characters, so the text behind it must outlive it. A text of
// blanks alone gives an empty view.
QStringView trimmed(QStringView s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isAsciiBlank(s[from]))
        ++from;
    while (to > from && isAsciiBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

bool sameWord(QStringView s, const char *word)
{
    return s.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The text without its CSS comments; an unclosed one runs to the end.
QString withoutComments(QStringView s)
{
    QString out;
    out.reserve(s.size());
    qsizetype at = 0;
    while (at < s.size()) {
        if (s[at] == u'/' && at + 1 < s.size() && s[at + 1] == u'*') {
            const qsizetype end = s.indexOf(u"*/", at + 2);
            at = end < 0 ? s.size() : end + 2;
            out += QLatin1Char(' ');
            continue;
        }
        out += s[at++];
    }
    return out;
}

// "#rgb", "#rgba", "#rrggbb" and "#rrggbbaa".
CssColor hexColor(QStringView digits)
{
    // The digits come without their "#". The bound is tested before the array is written, so a
    // ninth digit ends the parse instead of running over.
    int v[8];
    for (qsizetype i = 0; i < digits.size(); ++i)
        if (i >= 8 || (v[i] = hexDigit(digits[i])) < 0)
            return {};
    switch (digits.size()) {
    case 3:
        // A short digit stands for itself doubled, which is times 17: "8" becomes 0x88, 8 * 17 =
        // 136, and "f" becomes 255.
        return {CssColor::Value, qRgba(v[0] * 17, v[1] * 17, v[2] * 17, 255)};
    case 4:
        return {CssColor::Value, qRgba(v[0] * 17, v[1] * 17, v[2] * 17, v[3] * 17)};
    case 6:
        return {CssColor::Value, qRgba(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], 255)};
    case 8:
        return {CssColor::Value, qRgba(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], v[6] * 16 + v[7])};
    default:
        return {};
    }
}

// One argument of a colour function.
struct Argument {
    // Commas and slashes stay in the list as entries of their own, because colorFunction tells the
    // two syntaxes apart by their places.
    enum Kind { Number, Percent, Angle, None, Comma, Slash };
    Kind kind;
    // A percentage is kept as written, 50 for "50%"; what it is a share of depends on the function
    // and the channel.
    double value; // an angle in degrees
};

constexpr int MaxArguments = 9; // three channels, an alpha, their separators

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A CSS number at `at` ("+.5", "1e3"), moving `at` past it.
bool readNumber(QStringView s, qsizetype &at, double &value)
{
    const qsizetype from = at;
    if (at < s.size() && (s[at] == u'+' || s[at] == u'-'))
        ++at;
    const qsizetype digits = at;
    while (at < s.size() && isDigit(s[at]))
        ++at;
    bool any = at > digits;
    // A dot belongs to the number only with a digit behind it. In "1." the dot is left over and
    // then fails as the start of the next argument.
    if (at + 1 < s.size() && s[at] == u'.' && isDigit(s[at + 1])) {
        ++at;
        while (at < s.size() && isDigit(s[at]))
            ++at;
        any = true;
    }
    if (!any)
        return false;
    // The exponent is taken only when digits follow, so the "e" of "1em" is left to be read as the
    // start of a unit.
    if (at < s.size() && (s[at] == u'e' || s[at] == u'E')) {
        qsizetype e = at + 1;
        if (e < s.size() && (s[e] == u'+' || s[e] == u'-'))
            ++e;
        if (e < s.size() && isDigit(s[e])) {
            while (e < s.size() && isDigit(s[e]))
                ++e;
            at = e;
        }
    }
    bool ok = false;
    value = s.mid(from, at - from).toDouble(&ok);
    // A number too large for a double, such as "1e999", is refused, so the arithmetic further on
    // starts from finite values.
    return ok && std::isfinite(value);
}

// Splits the inside of a colour function into values and separators. It judges single tokens only;
// whether their order makes sense is left to colorFunction.
bool readArguments(QStringView s, std::vector<Argument> &out)
{
    qsizetype at = 0;
    while (at < s.size()) {
        const QChar c = s[at];
        if (isAsciiBlank(c)) {
            ++at;
        } else if (c == u',' || c == u'/') {
            out.push_back({c == u',' ? Argument::Comma : Argument::Slash, 0});
            ++at;
        } else if (isLetter(c)) {
            const qsizetype from = at;
            while (at < s.size() && isLetter(s[at]))
                ++at;
            // The one bare word accepted is "none", so a nested function such as "calc(" fails
            // here.
            if (!sameWord(s.mid(from, at - from), "none"))
                return false;
            out.push_back({Argument::None, 0});
        } else {
            double v = 0;
            if (!readNumber(s, at, v))
                return false;
            Argument a{Argument::Number, v};
            // The percent sign must touch its number; after a blank it would be read as a new
            // number and fail.
            if (at < s.size() && s[at] == u'%') {
                a.kind = Argument::Percent;
                ++at;
            } else if (at < s.size() && isLetter(s[at])) {
                const qsizetype from = at;
                while (at < s.size() && isLetter(s[at]))
                    ++at;
                const QStringView unit = s.mid(from, at - from);
                // Units are turned into degrees at once: "100grad" gives 90 and "0.5turn" gives
                // 180. A unit that is no angle, such as "px", fails the whole function.
                a.kind = Argument::Angle;
                if (sameWord(unit, "deg"))
                    a.value = v;
                else if (sameWord(unit, "grad"))
                    a.value = v * 0.9;
                else if (sameWord(unit, "rad"))
                    a.value = v * 180.0 / std::numbers::pi;
                else if (sameWord(unit, "turn"))
                    a.value = v * 360.0;
                else
                    return false;
            }
            out.push_back(a);
        }
        // Tested after each token, so a long list is given up early instead of filling the vector.
        if (out.size() > size_t(MaxArguments))
            return false;
    }
    return true;
}

int toByte(double v) { return int(std::floor(std::clamp(v, 0.0, 255.0) + 0.5)); }

// A plain number runs from 0 to 1 and a percentage from 0 to 100, so "0.5" and "50%" both give
// 128. An angle would pass as a plain number, so the caller has to turn it away first.
int alphaByte(const Argument &a)
{
    const double v = a.kind == Argument::None ? 0.0 : a.kind == Argument::Percent ? a.value / 100.0 : a.value;
    return toByte(std::clamp(v, 0.0, 1.0) * 255.0);
}

// Red, green and blue from 0 to 1 of a hue in degrees and saturation and
// lightness from 0 to 1, as CSS Color defines it.
void hslToRgb(double hue, double saturation, double lightness, double rgb[3])
{
    // fmod keeps the sign, so a hue of -90 stays negative and needs the full turn added to become
    // 270.
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    saturation = std::clamp(saturation, 0.0, 1.0);
    lightness = std::clamp(lightness, 0.0, 1.0);
    // The offsets of red, green and blue on a hue circle of twelve steps, 30 degrees each.
    const int order[3] = {0, 8, 4};
    for (int i = 0; i < 3; ++i) {
        const double k = std::fmod(order[i] + hue / 30.0, 12.0);
        const double a = saturation * std::min(lightness, 1.0 - lightness);
        // With hue 120, saturation 1 and lightness 0.5, a is 0.5 and k is 4, 0 and 8. The bracket
        // gives 1, -1 and 1, so the channels are 0, 1 and 0: pure green.
        rgb[i] = lightness - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    }
}

// Works in three stages: the order of the separators is checked while the values are collected,
// the alpha is split off, and then the name decides how the three channels are read.
CssColor colorFunction(QStringView name, QStringView inside)
{
    std::vector<Argument> args;
    if (!readArguments(inside, args))
        return {};
    // Comma syntax: a, b, c[, alpha] with no "none"; space syntax:
    // a b c[ / alpha] with no commas.
    const bool commas
        = std::any_of(args.begin(), args.end(), [](const Argument &a) { return a.kind == Argument::Comma; });
    std::vector<Argument> values;
    bool alpha = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const Argument &a = args[i];
        // With commas the odd places must hold them: "255, 0, 0" has its commas at 1 and 3. A
        // missing comma or a slash there fails.
        const bool separatorPlace = commas && i % 2 == 1;
        if (separatorPlace) {
            if (a.kind != Argument::Comma)
                return {};
            continue;
        }
        // Reached by a doubled or leading comma, which puts one where a value belongs.
        if (a.kind == Argument::Comma)
            return {};
        if (a.kind == Argument::Slash) {
            // The slash must follow the third value and have one token behind it: in "1 2 3 / 0.5"
            // it is at 3 of 5 tokens, and 3 + 2 = 5.
            if (commas || values.size() != 3 || alpha || i + 2 != args.size())
                return {};
            alpha = true;
            continue;
        }
        if (commas && a.kind == Argument::None)
            return {};
        values.push_back(a);
    }
    // Three values have two commas and four have three, so a whole list has 5 or 7 tokens and an
    // even count means it ended in a comma.
    if (commas && (args.size() % 2 == 0))
        return {}; // a trailing comma
    if (values.size() == 4 && commas)
        alpha = true;
    // Also turns away an empty list and, in the space syntax, a fourth value that has no slash in
    // front.
    if (values.size() != (alpha ? 4u : 3u))
        return {};
    int a = 255;
    if (alpha) {
        if (values[3].kind == Argument::Angle)
            return {};
        a = alphaByte(values[3]);
    }
    const auto isName = [&name](const char *n) { return sameWord(name, n); };
    if (isName("rgb") || isName("rgba")) {
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            const Argument &v = values[size_t(i)];
            // With commas the three channels must be all numbers or all percentages, so "rgb(10%,
            // 0, 0)" fails; the space syntax may mix them.
            if (v.kind == Argument::Angle || (commas && v.kind != values[0].kind))
                return {};
            channel[i] = toByte(v.kind == Argument::None      ? 0.0
                                : v.kind == Argument::Percent ? v.value * 255.0 / 100.0
                                                              : v.value);
        }
        return {CssColor::Value, qRgba(channel[0], channel[1], channel[2], a)};
    }
    const bool hsl = isName("hsl") || isName("hsla");
    // An unknown function name ends here, and so does hwb with commas, which exists in the space
    // syntax only.
    if (!hsl && !(isName("hwb") && !commas))
        return {};
    if (values[0].kind == Argument::Percent)
        return {};
    // A plain number and an angle can be used alike, since readArguments has already turned angles
    // into degrees.
    const double hue = values[0].kind == Argument::None ? 0.0 : values[0].value;
    double part[2];
    for (int i = 0; i < 2; ++i) {
        const Argument &v = values[size_t(i) + 1];
        // With commas the percent sign is required; in the space syntax a plain 50 means the same
        // as "50%".
        if (v.kind == Argument::Angle || (commas && v.kind != Argument::Percent))
            return {};
        part[i] = v.kind == Argument::None ? 0.0 : v.value / 100.0;
    }
    double rgb[3];
    if (hsl) {
        hslToRgb(hue, part[0], part[1], rgb);
    } else {
        // hwb(): white and black mixed into the pure hue.
        const double white = std::clamp(part[0], 0.0, 1.0);
        const double black = std::clamp(part[1], 0.0, 1.0);
        // When white and black fill the whole mix no hue is left, and their ratio sets the grey:
        // 60% of each gives 0.6 / 1.2 = 0.5. This also keeps the factor in the other branch above
        // zero.
        if (white + black >= 1.0) {
            rgb[0] = rgb[1] = rgb[2] = white / (white + black);
        } else {
            // Full saturation at half lightness is the pure hue. With white 0.2 and black 0.3 a
            // channel of 1 becomes 0.7 and one of 0 becomes 0.2.
            hslToRgb(hue, 1.0, 0.5, rgb);
            for (double &c : rgb)
                c = c * (1.0 - white - black) + white;
        }
    }
    return {CssColor::Value, qRgba(toByte(rgb[0] * 255.0), toByte(rgb[1] * 255.0), toByte(rgb[2] * 255.0), a)};
}

// The depth of parentheses and the quote at each character, for cutting a
// declaration block or a value where a browser would.
struct TopLevel {
    // The state builds up from character to character, so each one must be passed to step once and
    // in order, and a new text needs a fresh object.
    int depth = 0;
    QChar quote;

    // True when `c` stands outside parentheses and quotes (after it is seen).
    bool step(QChar c)
    {
        // Inside quotes only the same quote character counts; brackets and the other kind of quote
        // are passed over.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            return false;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            return false;
        }
        if (c == u'(') {
            ++depth;
            return false;
        }
        if (c == u')') {
            // A stray closing bracket leaves the depth at 0. A negative depth would hide the
            // separators that come after it.
            depth = std::max(depth - 1, 0);
            return false;
        }
        return depth == 0;
    }
};

// The colour of the "background" shorthand: that of its last layer
// ("url(a.png) no-repeat #fff"), transparent when it names none.
CssColor shorthandColor(QStringView value)
{
    const QStringView v = trimmed(value);
    // The whole value is tried first because "inherit" and its like are valid only alone; as one
    // token among others they make the shorthand fail below.
    const CssColor alone = cssColor(v);
    if (alone.kind == CssColor::Inherit || alone.kind == CssColor::Initial)
        return alone;
    if (v.contains(QLatin1String("var("), Qt::CaseInsensitive))
        return {}; // known only when the page is shown
    // Finds the start of the last layer. The commas of "rgb(1, 2, 3)" are inside brackets and do
    // not count.
    qsizetype layer = 0;
    TopLevel level;
    for (qsizetype i = 0; i < v.size(); ++i)
        if (level.step(v[i]) && v[i] == u',')
            layer = i + 1;
    CssColor found{CssColor::Value, qRgba(0, 0, 0, 0)};
    bool seen = false;
    // The second pass starts at the layer, so a bracket or quote left open by the first must not
    // carry over.
    level = TopLevel();
    qsizetype from = layer;
    for (qsizetype i = layer; i <= v.size(); ++i) {
        const bool end = i == v.size();
        // The loop runs one step past the text to close the last token, and testing the end first
        // keeps v[i] from being read there. The slash cuts too, as in "center/cover".
        const bool cut = end || (level.step(v[i]) && (isAsciiBlank(v[i]) || v[i] == u'/'));
        if (!cut)
            continue;
        const QStringView token = v.mid(from, i - from);
        from = i + 1;
        if (token.isEmpty())
            continue;
        // Tokens that are no colour, such as "no-repeat" or "url(a.png)", come back invalid and
        // are passed over without a check of their own.
        const CssColor c = cssColor(token);
        if (c.kind == CssColor::Inherit || c.kind == CssColor::Initial || (c.isValid() && seen))
            return {}; // not a shorthand a browser takes
        if (c.isValid()) {
            found = c;
            seen = true;
        }
    }
    return found;
}

} // namespace

// The order of the tests matters little, as the forms do not overlap: a "#" commits to hex digits,
// and the words hold no bracket.
CssColor cssColor(QStringView value)
{
    // Tested before withoutComments copies the text, so an overlong value costs nothing.
    if (value.size() > MaxColorText)
        return {};
    // This copy must live as long as the function, because v and the views cut from it point into
    // it.
    const QString text = withoutComments(value);
    const QStringView v = trimmed(text);
    if (v.startsWith(u'#'))
        return hexColor(v.mid(1));
    if (sameWord(v, "transparent"))
        return {CssColor::Value, qRgba(0, 0, 0, 0)};
    if (sameWord(v, "currentcolor"))
        return {CssColor::CurrentColor, 0};
    if (sameWord(v, "inherit"))
        return {CssColor::Inherit, 0};
    // These four keywords are not told apart by the callers; each of them becomes Initial.
    if (sameWord(v, "initial") || sameWord(v, "unset") || sameWord(v, "revert") || sameWord(v, "revert-layer"))
        return {CssColor::Initial, 0};
    if (const std::optional<QRgb> named = namedColor(v))
        return {CssColor::Value, *named};
    const qsizetype open = v.indexOf(u'(');
    // A bracket at the very start has no name in front, and a function must close at the end of
    // the value.
    if (open <= 0 || !v.endsWith(u')'))
        return {};
    const QStringView name = v.left(open);
    for (QChar c : name)
        if (!isLetter(c))
            return {};
    // Cuts off the name and both brackets: "rgb(1 2 3)" has 10 characters and the bracket at 3,
    // which leaves 10 - 3 - 2 = 5 for "1 2 3".
    return colorFunction(name, v.mid(open + 1, v.size() - open - 2));
}

// Gives no colour just for blank text and "transparent"; other text is bent into one. "zxfoo"
// becomes "00f00", is padded to "00f000" and gives 0, 240, 0.
std::optional<QRgb> legacyColor(QStringView value)
{
    // The steps of HTML's rules for parsing a legacy colour value.
    const QStringView v = trimmed(value);
    if (v.isEmpty() || sameWord(v, "transparent"))
        return std::nullopt;
    if (const std::optional<QRgb> named = namedColor(v))
        return named;
    if (v.size() == 4 && v[0] == u'#' && hexDigit(v[1]) >= 0 && hexDigit(v[2]) >= 0 && hexDigit(v[3]) >= 0)
        return qRgb(hexDigit(v[1]) * 17, hexDigit(v[2]) * 17, hexDigit(v[3]) * 17);
    // Characters beyond the Basic Multilingual Plane count as "00"; the
    // first 128 characters count, without a leading "#"; anything but a
    // hexadecimal digit is a "0".
    constexpr qsizetype MaxLegacyText = 128;
    QString digits;
    digits.reserve(MaxLegacyText + 1);
    for (qsizetype i = 0; i < v.size() && digits.size() < MaxLegacyText; ++i) {
        if (v[i].isHighSurrogate() && i + 1 < v.size() && v[i + 1].isLowSurrogate()) {
            digits += QLatin1String("00");
            ++i;
        } else {
            digits += hexDigit(v[i]) >= 0 ? v[i] : QChar(u'0');
        }
    }
    // A surrogate pair adds two digits at once and can bring the count to 129, so the loop's own
    // limit is not enough.
    digits.truncate(MaxLegacyText);
    // The "#" went through the loop as a "0" and took one of the 128 places; it is dropped only
    // now so that it counts towards that limit.
    if (v[0] == u'#')
        digits.remove(0, 1);
    // Three equal parts need a multiple of three, and the test for empty text makes "000" of a
    // lone "#".
    while (digits.isEmpty() || digits.size() % 3 != 0)
        digits += QLatin1Char('0');
    qsizetype length = digits.size() / 3;
    // The parts are views into digits, which must not be changed from here on.
    QStringView parts[3] = {QStringView(digits).mid(0, length), QStringView(digits).mid(length, length),
                            QStringView(digits).mid(2 * length, length)};
    // Of a long part the last eight digits count, while further down the first two of what remains
    // are used.
    if (length > 8) {
        for (QStringView &p : parts)
            p = p.mid(length - 8);
        length = 8;
    }
    // Leading zeros go only while all three parts have one, so that the channels keep their
    // proportion to each other.
    while (length > 2 && parts[0][0] == u'0' && parts[1][0] == u'0' && parts[2][0] == u'0') {
        for (QStringView &p : parts)
            p = p.mid(1);
        --length;
    }
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        // A part may hold a single digit, which then counts as itself and is not doubled: "#12" is
        // padded to "120" and gives 1, 2, 0.
        const QStringView p = parts[i].left(2);
        channel[i] = 0;
        for (QChar c : p)
            channel[i] = channel[i] * 16 + hexDigit(c);
    }
    return qRgb(channel[0], channel[1], channel[2]);
}

// Later declarations replace earlier ones, and one whose value does not parse leaves the earlier
// result standing.
CssBackground cssBackground(QStringView declarations)
{
    const QString text = withoutComments(declarations);
    CssBackground result;
    TopLevel level;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The step past the end closes a last declaration without a semicolon. Semicolons in
        // brackets or quotes do not cut, so "url(data:image/png;base64,...)" stays whole.
        if (i < text.size() && !(level.step(text[i]) && text[i] == u';'))
            continue;
        QStringView declaration = QStringView(text).mid(from, i - from);
        from = i + 1;
        // The first colon ends the name; those of an address in the value are left alone.
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = trimmed(declaration.left(colon));
        QStringView value = trimmed(declaration.mid(colon + 1));
        bool important = false;
        const qsizetype bang = value.lastIndexOf(u'!');
        // Both sides of the mark are trimmed, so "red ! important" is taken as well.
        if (bang >= 0 && sameWord(trimmed(value.mid(bang + 1)), "important")) {
            important = true;
            value = trimmed(value.left(bang));
        }
        // Stays at its default for other properties, which the validity test below then skips.
        CssColor c;
        if (sameWord(name, "background-color"))
            c = cssColor(value);
        else if (sameWord(name, "background"))
            c = value.size() > MaxColorText ? CssColor() : shorthandColor(value);
        // After "background-color: red !important" a plain "background: blue" changes nothing, but
        // a later important one does.
        if (c.isValid() && (important || !result.important))
            result = {c, important};
    }
    return result;
}

// Full transparency gives clNone rather than white, so a caller can tell no background from a
// white one.
BgrColor shownColor(QRgb rgba)
{
    const int a = qAlpha(rgba);
    if (a == 0)
        return clNone;
    // Over white: each channel moves towards 255 by what the colour lets through.
    const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    // Adding 127 before the division rounds to the nearest value: black at alpha 128 gives 32512 /
    // 255 = 127, and a channel of 255 stays 255 at each alpha.
    const int r = over(qRed(rgba));
    const int g = over(qGreen(rgba));
    const int b = over(qBlue(rgba));
    // Red goes into the low byte, the reverse of QRgb: opaque pure red becomes 0x0000ff.
    return BgrColor(r | (g << 8) | (b << 16));
}

} // namespace zorvo
