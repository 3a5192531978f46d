#include "richtext/spelling/spell_words.h"

#include <QRegularExpression>
#include <vector>

namespace {

char32_t codePointAt(QStringView s, int i)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i + 1]);
    if (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 1], c);
    return c.unicode();
}

bool isWordChar(QStringView s, int i, const QString &wordChars)
{
    if (i < 0 || i >= s.size())
        return false;
    const char32_t c = codePointAt(s, i);
    if (QChar::isLetter(c) || QChar::isMark(c))
        return true;
    return c <= 0xFFFF && wordChars.contains(QChar(char16_t(c)));
}

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool continuesAddress(QChar c)
{
    static const QString chars = QStringLiteral("-_\\.:/~%*$[]?!");
    return chars.contains(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Marks the characters of addresses: a run of word characters and address
// punctuation that holds "@", ":\" or "://", or that starts with "/".
std::vector<bool> addressMask(QStringView s, const QString &wordChars)
{
    std::vector<bool> mask(size_t(s.size()), false);
    int state = 0;
    int head = 0;
    bool address = false;
    for (int i = 0; i <= s.size(); ++i) {
        const bool atEnd = i == s.size();
        if (state == 0) {
            if (atEnd)
                break;
            if (isWordChar(s, i, wordChars)) {
                state = 1;
                head = i;
            } else if (s[i] == QLatin1Char('/')) {
                state = 1;
                head = i;
                address = true;
            }
            continue;
        }
        const QChar c = atEnd ? QChar() : s[i];
        if (!atEnd
            && (c == QLatin1Char('@') || s.mid(i).startsWith(QLatin1String(":\\"))
                || s.mid(i).startsWith(QLatin1String("://")))) {
            address = true;
        } else if (atEnd || !(isWordChar(s, i, wordChars) || continuesAddress(c))) {
            state = 0;
            if (address)
                for (int k = head; k < i; ++k)
                    mask[size_t(k)] = true;
            address = false;
        }
    }
    return mask;
}

} // namespace

QList<SpellWord> spellWords(QStringView line, const QString &wordChars)
{
    QList<SpellWord> words;
    const std::vector<bool> address = addressMask(line, wordChars);
    const int n = int(line.size());
    int i = 0;
    while (i < n) {
        if (!isWordChar(line, i, wordChars)) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n) {
            if (isWordChar(line, i, wordChars))
                ++i;
            else if (isApostrophe(line[i]) && isWordChar(line, i + 1, wordChars))
                ++i;
            else
                break;
        }
        if (!address[size_t(start)])
            words.append(SpellWord{start, i - start});
    }
    return words;
}

SpellWord spellWordAt(QStringView line, const QString &wordChars, int position)
{
    for (const SpellWord &w : spellWords(line, wordChars))
        if (position >= w.start && position <= w.start + w.length)
            return w;
    return {};
}

bool isRomanNumeral(const QString &word)
{
    static const QRegularExpression roman(
        QStringLiteral("^M{0,4}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
    if (word.isEmpty())
        return false;
    // All capitals or all small letters, never mixed.
    const QString upper = word.toUpper();
    if (word != upper && word != word.toLower())
        return false;
    return roman.match(upper).hasMatch();
}

bool ignoredBySpellRules(const QString &word, const SpellIgnoreRules &rules)
{
    bool digit = false;
    bool letter = false;
    bool lower = false;
    for (const QChar c : word) {
        if (c.isDigit())
            digit = true;
        if (c.isLetter()) {
            letter = true;
            if (c.isLower() || (!c.isUpper() && c.toUpper() != c))
                lower = true;
        }
    }
    if (rules.wordsWithDigits && digit)
        return true;
    if (rules.wordsInCapitals && letter && !lower)
        return true;
    if (rules.romanNumerals && isRomanNumeral(word))
        return true;
    return false;
}
