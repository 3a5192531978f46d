/*
 * Turns a long double into text after a picture string of digit placeholders, quoted literals and
 * sections separated by semicolons. The value's sign picks the section, and the section is then
 * scanned twice: the first scan counts placeholders, the second writes the digits out among the
 * literal text. Between the scans the value becomes a string of decimal digits, which is rounded
 * to the counted places and split at the point. Both scans have to agree on quotes and on what
 * counts as an exponent, or digits would land in the wrong place. No state is kept between calls.
 */
#include "expression/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zorvo {

namespace NumberFormat {

namespace {

// Both the printed precision and the upper limit for rounding. Places beyond these digits are
// filled with zeros.
constexpr int SignificantDigits = 18;

// The result holds at least one section, even for a format without a semicolon, so callers may use
// the first unchecked. The views point into the format, which must outlive them. A semicolon
// inside quotes does not split.
std::vector<std::string_view> splitSections(std::string_view format)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// 18 significant digits of |value| and the decimal exponent of the first.
struct Decimal {
    std::string digits;  // exactly SignificantDigits digits, or empty for 0
    int exponent = 0;    // value = 0.d1d2... x 10^(exponent + 1)
};

// Lets the C library do the binary to decimal conversion and collects only the digits, so the
// character used as decimal point does not matter. 0.05 gives the digits 5000... and exponent -2.
// Zero leaves the digits empty, which callers test for.
Decimal toDecimal(long double value)
{
    Decimal d;
    value = std::fabs(value);
    if (value == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", SignificantDigits - 1, value);
    // buf: d.ddddde[+-]x
    for (const char *p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits += *p;
    const char *e = std::strchr(buf, 'e');
    d.exponent = e ? std::atoi(e + 1) : 0;
    return d;
}

// Rounds the digit string half away from zero to `keep` digits; returns true
// when the rounding carried into a new leading digit.
bool roundDigits(std::string &digits, int keep)
{
    if (keep < 0) {
        digits.clear();
        return false;
    }
    if (static_cast<size_t>(keep) >= digits.size())
        return false;
    // The first dropped digit alone decides: 1234567 kept to 6 digits becomes 123457.
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (!up)
        return false;
    // The carry runs leftwards through the nines and stops at the first digit that can take it.
    for (int i = keep - 1; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
            digits[static_cast<size_t>(i)] = '0';
        } else {
            ++digits[static_cast<size_t>(i)];
            return false;
        }
    }
    // Reached when every kept digit was 9, or when none was kept. The string is now one longer
    // than `keep` (996 kept to 2 gives 100), and the caller must raise its exponent by one.
    digits.insert(digits.begin(), '1');
    return true;
}

// What the first scan learns about a section; it sets how far to round and how much to pad.
struct Picture {
    int intPlaces = 0;       // placeholders before the point
    int minIntDigits = 0;    // from the first "0" before the point
    int decPlaces = 0;       // placeholders after the point
    int minDecimals = 0;     // up to the last "0" after the point
    bool thousands = false;
    bool scientific = false;
    // Number of "0" after the exponent sign, which is the least width of the exponent.
    int expDigits = 0;
};

Picture analyse(std::string_view section)
{
    Picture p;
    bool point = false;
    int firstZero = -1;
    char quote = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size()
                   && (section[i + 1] == '+' || section[i + 1] == '-')) {
            p.scientific = true;
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++p.expDigits;
                ++i;
            }
            // Steps back because the inner loop has already passed the last "0".
            --i;
            break;  // what follows the exponent is literal text
        } else if (c == '.') {
            point = true;
        } else if (c == ',') {
            if (!point)
                p.thousands = true;
        } else if (c == '0' || c == '#') {
            if (point) {
                ++p.decPlaces;
                if (c == '0')
                    p.minDecimals = p.decPlaces;
            } else {
                // Each placeholder from the first "0" onwards forces a digit, so "#0##" has 4
                // places and needs at least 3 digits.
                if (c == '0' && firstZero < 0)
                    firstZero = p.intPlaces;
                ++p.intPlaces;
            }
        }
    }
    if (firstZero >= 0)
        p.minIntDigits = p.intPlaces - firstZero;
    return p;
}

std::string general(long double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", value);
    std::string s(buf);
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        // "1.5e-05" -> "1.5E-5"
        std::string mantissa = s.substr(0, e);
        // atoi drops the plus sign and the leading zeros, so "1e+20" ends as "1E20".
        int exponent = std::atoi(s.c_str() + e + 1);
        s = mantissa + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
    }
    return s;
}

// Expects a magnitude without sign; the caller adds the minus. For example, 1234.567 with
// "#,##0.00" has exponent 3, keeps 3 + 1 + 2 = 6 digits (123457), splits into "1234" and "57", and
// comes out as "1,234.57".
std::string formatSection(std::string_view section, long double magnitude)
{
    const Picture p = analyse(section);
    std::string intDigits;
    std::string fracDigits;
    std::string exponentText;

    Decimal d = toDecimal(magnitude);
    if (p.scientific) {
        // The mantissa has at least one integer digit, even when the picture has no placeholder
        // before the point.
        const int intCount = std::max(1, p.intPlaces);
        int exponent = 0;
        if (!d.digits.empty()) {
            bool carried = roundDigits(d.digits, std::min(intCount + p.decPlaces, SignificantDigits));
            // More integer places lower the exponent: 12345 with "00.0E+0" gives 12.3E+3. A carry
            // raises it: 9.96 with "0.0E+0" rounds to 100 with exponent 1, giving 1.0E+1.
            exponent = d.exponent + (carried ? 1 : 0) - (intCount - 1);
        }
        std::string all = d.digits;
        // Cuts the additional digit left by a carry, and pads with zeros for a value of 0 or for
        // more places than there are digits.
        all.resize(static_cast<size_t>(intCount + p.decPlaces), '0');
        intDigits = all.substr(0, static_cast<size_t>(intCount));
        fracDigits = all.substr(static_cast<size_t>(intCount));
        std::string e = std::to_string(std::abs(exponent));
        if (static_cast<int>(e.size()) < p.expDigits)
            e.insert(0, static_cast<size_t>(p.expDigits) - e.size(), '0');
        exponentText = e;
        if (exponent < 0)
            exponentText.insert(0, "-");
    } else if (!d.digits.empty()) {
        // Keep the digits up to the last allowed decimal.
        const int keep = d.exponent + 1 + p.decPlaces;
        if (keep >= 0) {
            // With `keep` 0 the value can still round up into the last place: 0.6 with "0" becomes
            // the digit 1 with exponent 0, hence "1".
            if (roundDigits(d.digits, std::min(keep, SignificantDigits)))
                ++d.exponent;
        } else {
            // The value is below a tenth of the last place shown, so it can only round to zero.
            d.digits.clear();
        }
        if (!d.digits.empty()) {
            const int intLen = d.exponent + 1;
            std::string all = d.digits;
            if (intLen > static_cast<int>(all.size()))
                all.resize(static_cast<size_t>(intLen), '0');
            if (intLen > 0) {
                intDigits = all.substr(0, static_cast<size_t>(intLen));
                fracDigits = all.substr(static_cast<size_t>(intLen));
            } else {
                // The point lies before the first digit, so the gap is filled with zeros: 0.05
                // with "0.00" has length -1 and gives "05".
                fracDigits = std::string(static_cast<size_t>(-intLen), '0') + all;
            }
        }
        fracDigits.resize(static_cast<size_t>(p.decPlaces), '0');
    } else {
        fracDigits.assign(static_cast<size_t>(p.decPlaces), '0');
    }
    // Trailing decimals beyond the required ones go.
    while (static_cast<int>(fracDigits.size()) > p.minDecimals && !fracDigits.empty()
           && fracDigits.back() == '0')
        fracDigits.pop_back();
    // Leading zeros of the integer part only where a "0" asks for them.
    intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
    if (p.scientific && intDigits.empty())
        intDigits = "0";
    if (static_cast<int>(intDigits.size()) < p.minIntDigits)
        intDigits.insert(0, static_cast<size_t>(p.minIntDigits) - intDigits.size(), '0');

    std::string out;
    // Writes one integer digit, and a separator when a multiple of three digits is still to come.
    // Grouping thus follows the digits, not where the comma stands in the picture.
    auto putIntDigit = [&](size_t index) {
        out += intDigits[index];
        const size_t remaining = intDigits.size() - index - 1;
        if (p.thousands && remaining > 0 && remaining % 3 == 0)
            out += ',';
    };
    // Positive when there are more integer digits than placeholders: 1234 with "0" has 3 extra,
    // written ahead of the first placeholder so that nothing is lost. Negative when there are
    // fewer: 12 with "####" gives -2, and the first two placeholders write nothing.
    const int extra = static_cast<int>(intDigits.size()) - std::max(p.intPlaces, p.scientific ? 1 : 0);
    int intSeen = 0;
    int decSeen = 0;
    bool point = false;
    char quote = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size()
                   && (section[i + 1] == '+' || section[i + 1] == '-') && p.scientific) {
            out += c;
            // "E+" shows the sign of a non-negative exponent as well; "E-" shows only a minus.
            if (section[i + 1] == '+' && exponentText[0] != '-')
                out += '+';
            out += exponentText;
            i += 2;
            while (i < section.size() && section[i] == '0')
                ++i;
            --i;
        } else if ((c == '0' || c == '#') && !point) {
            if (intSeen == 0)
                for (int k = 0; k < extra; ++k)
                    putIntDigit(static_cast<size_t>(k));
            const int index = extra + intSeen;
            if (index >= 0)
                putIntDigit(static_cast<size_t>(index));
            ++intSeen;
        } else if (c == '0' || c == '#') {
            if (decSeen < static_cast<int>(fracDigits.size()))
                out += fracDigits[static_cast<size_t>(decSeen)];
            ++decSeen;
        } else if (c == '.' && !point) {
            point = true;
            // Without a placeholder before the point, the integer digits have to be written here:
            // 12.5 with ".0" gives "12.5".
            if (intSeen == 0 && p.intPlaces == 0 && !p.scientific)
                for (size_t k = 0; k < intDigits.size(); ++k)
                    putIntDigit(k);
            // The point disappears when no decimals remain, so 3 with "0.##" gives "3".
            if (!fracDigits.empty())
                out += '.';
        } else if (c == ',') {
            // handled with the digits
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string FormatFloat(std::string_view format, long double value)
{
    if (std::isnan(value))
        return "NAN";
    // Infinities must leave before the digit conversion: they print without digits and would be
    // formatted as zero.
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (format.empty())
        return general(value);
    const std::vector<std::string_view> sections = splitSections(format);
    std::string_view section = sections[0];
    bool ownSign = false;
    // A negative section supplies its own sign. If it is missing or empty, the first section is
    // used and a minus is put in front. The choice looks at the value before rounding.
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        ownSign = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
    }
    std::string text = formatSection(section, std::fabs(value));
    // A negative value that rounds to zero gets no minus: -0.001 with "0.00" gives "0.00".
    if (value < 0 && !ownSign && text.find_first_of("123456789") != std::string::npos)
        text.insert(0, "-");
    return text;
}

} // namespace NumberFormat

} // namespace zorvo
