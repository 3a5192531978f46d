/*
 * Checks words against the dictionary of one chosen language and adds words to its personal list.
 * configure copies a language record in without opening anything; checking, suggesting and adding
 * go through load, which opens the dictionary on first need and remembers success or failure.
 * While no dictionary can be loaded, words count as correct, so a missing one marks nothing.
 * reload drops both remembered states so that the next use tries again.
 */
#include "richtext/spelling/spell_checker.h"

#include "richtext/spelling/hunspell_dictionary.h"
#include "richtext/spelling/word_list_file.h"

namespace zorvo {

SpellChecker::SpellChecker() = default;
SpellChecker::~SpellChecker() = default;

void SpellChecker::configure(const SpellLanguageRecord &record, const QString &name, LangOption option)
{
    command = record.command;
    charset = record.charset;
    surrogate = record.surrogate;
    flag = record.flag;
    language = record.language;
    spellerType = record.spellerType;
    dictionaryPath = record.dictionaryPath;
    languageName = name;
    langOption = option;
    // These two paths identify the open dictionary: a change of charset or flag alone keeps it.
    if (dictionaryPath != m_loadedPath || personalDictionaryFile() != m_loadedPersonal) {
        m_dictionary.reset();
        m_loadFailed = false;
    }
}

QString SpellChecker::personalDictionaryFile() const
{
    return personalDictionaryFromCommand(command, homeFolder());
}

bool SpellChecker::load()
{
    if (m_dictionary)
        return true;
    // A failure is remembered, so checking a long text does not retry the load for every word.
    if (m_loadFailed)
        return false;
    m_lastError.clear();
    if (spellerType != SpellerType::Hunspell || dictionaryPath.isEmpty()) {
        m_lastError = QStringLiteral("No speller for this language");
        m_loadFailed = true;
        return false;
    }
    const QString personal = personalDictionaryFile();
    m_dictionary = HunspellDictionary::shared(dictionaryPath, personal, &m_lastError);
    if (!m_dictionary) {
        m_loadFailed = true;
        return false;
    }
    m_loadedPath = dictionaryPath;
    m_loadedPersonal = personal;
    // The personal dictionary is read once, when its dictionary is opened.
    if (!m_dictionary->personalWordsLoaded) {
        // Set before reading, on the dictionary object itself: an unreadable word file is not
        // tried again, and load still returns true with the reason in m_lastError.
        m_dictionary->personalWordsLoaded = true;
        QStringList lines;
        QString error;
        if (readWordListFile(personal, lines, &error, m_dictionary->charset()))
            m_dictionary->addPersonalWords(lines);
        else
            m_lastError = error;
    }
    return true;
}

void SpellChecker::reload()
{
    // Uses the paths of the last successful load, since the settings may have changed since.
    HunspellDictionary::forget(m_loadedPath, m_loadedPersonal);
    m_dictionary.reset();
    m_loadFailed = false;
}

bool SpellChecker::isCorrect(const QString &word)
{
    if (word.isEmpty() || ignoredBySpellRules(word, ignoreRules))
        return true;
    if (!load())
        return true;
    return m_dictionary->isCorrect(word);
}

QStringList SpellChecker::suggestions(const QString &word)
{
    if (word.isEmpty() || !load())
        return {};
    return m_dictionary->suggestions(word);
}

bool SpellChecker::addToUserDictionary(const QString &word, QString *error)
{
    if (word.isEmpty())
        return false;
    if (!load()) {
        if (error)
            *error = m_lastError;
        return false;
    }
    const QString file = personalDictionaryFile();
    QStringList lines;
    // The file is read afresh so that words written to it meanwhile survive the rewrite. The
    // dictionary takes the word only after the file work succeeded.
    if (!readWordListFile(file, lines, error, m_dictionary->charset()))
        return false;
    if (!lines.contains(word)) {
        lines << word;
        if (!writeWordListFile(file, lines, error, m_dictionary->charset()))
            return false;
    }
    m_dictionary->addWord(word);
    return true;
}

QString SpellChecker::wordCharacters()
{
    if (!load())
        return {};
    return m_dictionary->wordCharacters();
}

} // namespace zorvo
