/*
 * Finds the words of a line that a speller should see, and decides which words the ignore rules
 * leave out. spellWords first flags each UTF-16 unit as word or not, then lets markAddresses mask
 * the runs that look like addresses, and last gathers the flagged units into spans. The masking
 * reads the word flags, so they must be complete before it starts. Positions and lengths count
 * UTF-16 units, not characters. spellWordAt splits the line again on each call, as no result is
 * kept.
 */
#include "richtext/spelling/spell_words.h"

#include <QRegularExpression>
#include <QVarLengthArray>

namespace zorvo {

namespace {

// Either half of a surrogate pair gives the whole code point, so both units get the same answer
// and a word never ends inside a pair. An unpaired half gives its own value.
char32_t codePointAt(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i + 1]);
    if (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 1], c);
    return c.unicode();
}

// Which characters belong to words: letters, marks and the dictionary's word
// characters. ASCII is answered from a table.
class WordCharacters
{
public:
    explicit WordCharacters(const QString &wordChars) : m_wordChars(wordChars)
    {
        for (const QChar c : wordChars)
            if (c.unicode() < 128)
                m_ascii[c.unicode()] = true;
    }

    bool at(QStringView s, qsizetype i) const
    {
        const char16_t u = s[i].unicode();
        // Setting bit 0x20 turns a capital into its small letter ('A' 0x41 becomes 0x61), so one
        // range test covers both cases.
        if (u < 128)
            return m_ascii[u] || (char16_t(u | 0x20) >= u'a' && char16_t(u | 0x20) <= u'z');
        const char32_t c = codePointAt(s, i);
        if (QChar::isLetter(c) || QChar::isMark(c))
            return true;
        // A QChar holds one 16-bit unit, so a code point above 0xFFFF cannot be looked up in the
        // word characters.
        return c <= 0xFFFF && m_wordChars.contains(QChar(char16_t(c)));
    }

private:
    // Held by reference: the string must outlive this object, as it does within spellWords.
    const QString &m_wordChars;
    bool m_ascii[128] = {};
};

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// These characters extend a run that has begun. Of them, only "/" can also open one, and "@" is
// missing because markAddresses tests it first.
bool continuesAddress(QChar c)
{
    switch (c.unicode()) {
    case u'-': case u'_': case u'\\': case u'.': case u':': case u'/': case u'~': case u'%':
    case u'*': case u'$': case u'[': case u']': case u'?': case u'!':
        return true;
    default:
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
}

// Marks the characters of addresses: a run of word characters and address
// punctuation that holds "@", ":\" or "://", or that starts with "/".
// `word` tells for each character whether it belongs to words.
template <typename Flags>
void markAddresses(QStringView s, const Flags &word, Flags &mask)
{
    const qsizetype n = s.size();
    bool inRun = false;
    qsizetype head = 0;
    bool address = false;
    // Runs one step past the end so that an address reaching the end of the line is closed and
    // marked too.
    for (qsizetype i = 0; i <= n; ++i) {
        const bool atEnd = i == n;
        if (!inRun) {
            if (atEnd)
                break;
            if (word[i]) {
                inRun = true;
                head = i;
            } else if (s[i] == QLatin1Char('/')) {
                inRun = true;
                head = i;
                address = true;
            }
            continue;
        }
        const QChar c = atEnd ? QChar() : s[i];
        const bool colonAddress = c == QLatin1Char(':') && i + 1 < n
            && (s[i + 1] == QLatin1Char('\\')
                || (s[i + 1] == QLatin1Char('/') && i + 2 < n && s[i + 2] == QLatin1Char('/')));
        if (!atEnd && (c == QLatin1Char('@') || colonAddress)) {
            address = true;
        } else if (atEnd || !(word[i] || continuesAddress(c))) {
            inRun = false;
            if (address)
                for (qsizetype k = head; k < i; ++k)
                    mask[k] = true;
            address = false;
        }
    }
}

} // namespace

QList<SpellWord> spellWords(QStringView line, const QString &wordChars)
{
    QList<SpellWord> words;
    const qsizetype n = line.size();
    if (n == 0)
        return words;
    const WordCharacters isWordChar(wordChars);
    // Lines of up to 512 units need no heap memory here.
    QVarLengthArray<char, 512> word(n);
    bool anyWord = false;
    for (qsizetype i = 0; i < n; ++i) {
        word[i] = isWordChar.at(line, i);
        anyWord = anyWord || word[i];
    }
    if (!anyWord)
        return words;
    QVarLengthArray<char, 512> address(n, 0);
    markAddresses(line, word, address);
    qsizetype i = 0;
    while (i < n) {
        if (!word[i]) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // An apostrophe is taken only with a word character right after it: "don't" is one word of
        // length 5, while "dogs' " gives "dogs".
        while (i < n) {
            if (word[i])
                ++i;
            else if (isApostrophe(line[i]) && i + 1 < n && word[i + 1])
                ++i;
            else
                break;
        }
        // The flag of the first character decides for the whole word.
        if (!address[start])
            words.append(SpellWord{int(start), int(i - start)});
    }
    return words;
}

SpellWord spellWordAt(QStringView line, const QString &wordChars, int position)
{
    // The end counts as inside, so a caret just behind a word finds it. At least one other
    // character separates two words, so no position fits both.
    for (const SpellWord &w : spellWords(line, wordChars))
        if (position >= w.start && position <= w.start + w.length)
            return w;
    return {};
}

bool isRomanNumeral(const QString &word)
{
    static const QRegularExpression roman(
        QStringLiteral("^M{0,4}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
    // Every part of the pattern may be empty, so the empty string would match it.
    if (word.isEmpty())
        return false;
    // Only the seven numeral letters (and the dotless i, whose capital is
    // "I") can make one; most words end here.
    for (const QChar c : word)
        if (!QStringView(u"IVXLCDMivxlcdm\u0131").contains(c))
            return false;
    // All capitals or all small letters, never mixed.
    const QString upper = word.toUpper();
    if (word != upper && word != word.toLower())
        return false;
    return roman.match(upper).hasMatch();
}

bool ignoredBySpellRules(const QString &word, const SpellIgnoreRules &rules)
{
    if (!rules.wordsWithDigits && !rules.wordsInCapitals && !rules.romanNumerals)
        return false;
    bool digit = false;
    bool letter = false;
    bool lower = false;
    for (const QChar c : word) {
        if (c.isDigit())
            digit = true;
        if (c.isLetter()) {
            letter = true;
            // The second test catches letters that are neither small nor capital but have a
            // different capital, such as title-case digraphs.
            if (c.isLower() || (!c.isUpper() && c.toUpper() != c))
                lower = true;
        }
    }
    if (rules.wordsWithDigits && digit)
        return true;
    // At least one letter is required, so "123" does not count as a word in capitals.
    if (rules.wordsInCapitals && letter && !lower)
        return true;
    if (rules.romanNumerals && isRomanNumeral(word))
        return true;
    return false;
}

} // namespace zorvo
