#pragma once
// The spelling languages the installed spellers offer: the record each
// language-box item carries, the language numbers (Windows language
// identifiers, so that pages written on Windows find their language again),
// the language names, the enumeration of the hunspell dictionaries, and the
// rules that turn a speller command into the personal dictionary and the
// ignore-list files.
#include <QString>
#include <QStringList>
#include <vector>

namespace zorvo {

enum class SpellerType : int {
    None = 0,
    MsOffice = 1, // Microsoft Office proofing tools: not available here
    Hunspell = 2, // the outside speller kind
};

// How the box names its languages.
enum class LangOption { Localized, English, Native, Abbreviation };

// One language of a speller, as the language box's items carry it.
struct SpellLanguageRecord {
    QString command;   // the speller command ("hunspell -d en_US -p ...")
    QString charset;   // the dictionary's character set
    QString surrogate;
    QString flag;      // the dictionary's flag type
    int language = 0;  // Windows language identifier
    SpellerType spellerType = SpellerType::None;
    // Where the dictionary is: the ".aff"/".dic" pair without extension.
    QString dictionaryPath;
    QString dictionaryName; // "en_US"
};

// An item of the box: its text and its record.
struct SpellLanguageItem {
    QString text;
    SpellLanguageRecord record;
};

// The page's stored value of a record: identifier | kind << 16; 0 for none.
int spellLanguageCode(const SpellLanguageRecord &record);

// The item to choose for a stored code among `items` (item 0 is "No
// Spellcheck"): exact match of identifier and kind, else the first with the
// identifier alone, else 0.
int selectSpellLanguageIndex(const std::vector<SpellLanguageItem> &items, int code);

// Windows language identifier of a dictionary name ("en_US" 1033, "nl" 19).
int windowsLanguageId(const QString &dictionaryName);
// The name shown for a dictionary.
QString spellLanguageName(const QString &dictionaryName, LangOption option);

// The folders searched for hunspell dictionaries: those of DICPATH, then
// Debian's. Tests may replace the list.
QStringList hunspellDictionaryFolders();
void setHunspellDictionaryFolders(const QStringList &folders); // empty: back to the default

// One item per ".aff"/".dic" pair found, sorted by name, the first folder
// winning for a name found twice.
std::vector<SpellLanguageItem> enumerateHunspellLanguages(const QStringList &folders, LangOption option);
// The whole list of the language box: "No Spellcheck" first.
std::vector<SpellLanguageItem> spellLanguageItems(LangOption option);

// The personal dictionary file named by a speller command's " -p " argument
// ("" when it has none): "%VidOdi%ispell" stands for `home`, quotes go.
QString personalDictionaryFromCommand(const QString &command, const QString &home);
// The ignore-list file beside a personal dictionary: its extension replaced
// by "_ignored.txt", or that appended when it has none ("" for "").
QString ignoreListFileFor(const QString &personalDictionary);
// The value of HOME ("" when not set).
QString homeFolder();

} // namespace zorvo
