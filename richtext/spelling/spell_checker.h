#pragma once
// The spell checker a rich-text window checks with: the settings the
// language box gives it (the language record's texts, the language number,
// the speller kind and the language's name), the rules for words it leaves
// alone, and checking, suggestions and the user dictionary in that language.
// The dictionary is loaded on first use, with the words of the personal
// dictionary that the speller command names.
#include <QString>
#include <QStringList>
#include <memory>

#include "richtext/spelling/spell_language.h"
#include "richtext/spelling/spell_words.h"

namespace zorvo {

class HunspellDictionary;

class SpellChecker
{
public:
    SpellChecker();
    ~SpellChecker();

    // ---- settings (written by the language box) ----
    QString command;
    QString charset;
    QString surrogate;
    QString flag;
    int language = 0;
    SpellerType spellerType = SpellerType::MsOffice; // until a box configures it
    QString languageName;
    LangOption langOption = LangOption::Localized;
    QString dictionaryPath;
    SpellIgnoreRules ignoreRules;

    // Takes the settings of a language record (the dictionary is loaded
    // again when they differ from the loaded one's).
    void configure(const SpellLanguageRecord &record, const QString &name, LangOption option);

    // Loads the dictionary of the settings; false (lastError) when there is none.
    bool load();
    bool isLoaded() const { return bool(m_dictionary); }
    QString lastError() const { return m_lastError; }

    // Whether the speller accepts the word (a word the rules leave alone is
    // accepted; so is every word while no dictionary can be loaded).
    bool isCorrect(const QString &word);
    QStringList suggestions(const QString &word);
    // Adds the word to the user dictionary: accepted at once and appended to
    // the personal dictionary file.
    bool addToUserDictionary(const QString &word, QString *error = nullptr);

    // The personal dictionary file of the settings' command ("" when none).
    QString personalDictionaryFile() const;
    // The characters besides letters that words are made of.
    QString wordCharacters();
    // Forgets the loaded dictionary so that the next use reads it and the
    // personal dictionary again (after the user words were edited).
    void reload();

private:
    std::shared_ptr<HunspellDictionary> m_dictionary;
    QString m_loadedPath;
    QString m_loadedPersonal;
    QString m_lastError;
    bool m_loadFailed = false;
};

} // namespace zorvo
