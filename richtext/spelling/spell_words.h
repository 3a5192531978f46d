#pragma once
// Splitting a line of text into the words a speller checks, the way the
// hunspell command does: letters and the dictionary's word characters make
// words, an apostrophe joins two parts of a word, and addresses (URLs, mail
// addresses, paths) are no words at all. Plus the rules that leave a word
// unchecked: digits, capitals, roman numerals.
#include <QList>
#include <QString>
#include <QStringView>

namespace zorvo {

struct SpellWord {
    int start = 0;
    int length = 0;
};

// The words of one line (a paragraph); `wordChars` are the characters besides
// letters that belong to words.
QList<SpellWord> spellWords(QStringView line, const QString &wordChars);
// The word whose span holds `position` (or ends there); length 0 when none.
SpellWord spellWordAt(QStringView line, const QString &wordChars, int position);

struct SpellIgnoreRules {
    bool wordsWithDigits = true;
    bool wordsInCapitals = true;
    bool romanNumerals = true;
};
// Whether the rules leave the word unchecked.
bool ignoredBySpellRules(const QString &word, const SpellIgnoreRules &rules);
bool isRomanNumeral(const QString &word);

} // namespace zorvo
