#pragma once
// One hunspell dictionary (".aff" and ".dic") opened through libhunspell,
// with the words of a personal dictionary added: checking, suggestions and
// words added while it is open. Text crosses in the dictionary's own
// character set.
#include <QHash>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <memory>

class Hunspell;

// What the head of an ".aff" file says about its words.
namespace zorvo {

struct HunspellAffixHeader {
    QString charset; // "UTF-8", "ISO8859-1", ... ("ISO8859-1" when not given)
    QString flag;    // "long", "num", "UTF-8" or ""
};
HunspellAffixHeader readHunspellAffixHeader(const QString &affFile);

class HunspellDictionary
{
public:
    ~HunspellDictionary();

    // Opens `basePath` + ".aff"/".dic"; null (and `error`) when it cannot.
    static std::unique_ptr<HunspellDictionary> open(const QString &basePath, QString *error = nullptr);
    // A dictionary opened before with the same personal dictionary is
    // shared; forget() makes the next call open it afresh.
    static std::shared_ptr<HunspellDictionary> shared(const QString &basePath, const QString &personalFile,
                                                      QString *error = nullptr);
    static void forget(const QString &basePath, const QString &personalFile);

    bool isCorrect(const QString &word);
    QStringList suggestions(const QString &word);
    // Accepts `word` from now on (not written anywhere).
    void addWord(const QString &word);
    // Adds the words of a personal dictionary file: one word a line, "word/model"
    // takes the affixes of the model word, "*word" forbids it.
    void addPersonalWords(const QStringList &lines);

    // The characters besides letters that words are made of (digits, ...).
    QString wordCharacters() const { return m_wordChars; }
    QString charset() const { return m_charset; }

    // Set once the personal dictionary's words were added.
    bool personalWordsLoaded = false;

private:
    HunspellDictionary() = default;
    std::string encode(const QString &text);
    QString decode(const std::string &text);

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_charset;
    QString m_wordChars;
    bool m_utf8 = true;
    std::unique_ptr<QStringEncoder> m_encoder;
    std::unique_ptr<QStringDecoder> m_decoder;
    QHash<QString, bool> m_cache;
};

} // namespace zorvo
