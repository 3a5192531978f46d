/*
 * Turns the Hunspell dictionaries found on disk into the entries of a language list and matches
 * those entries to stored page codes. A readable .dic and .aff pair becomes a record with its
 * path, speller command, header values and a Windows language number derived from the file name.
 * Entry 0 stands for no spell checking, and the index search relies on that. The command built
 * here is later parsed for the personal dictionary path, from which the ignore list path follows,
 * so its format and the parser must change together.
 */
#include "richtext/spelling/spell_language.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>

#include "richtext/spelling/hunspell_dictionary.h"

namespace zorvo {

namespace {

// Windows language identifiers of the locales that dictionaries are made for.
const QHash<QString, int> &localeIds()
{
    static const QHash<QString, int> ids{
        {"af_ZA", 0x0436}, {"ar_SA", 0x0401}, {"bg_BG", 0x0402}, {"ca_ES", 0x0403}, {"cs_CZ", 0x0405},
        {"cy_GB", 0x0452}, {"da_DK", 0x0406}, {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"de_DE", 0x0407},
        {"de_LI", 0x1407}, {"de_LU", 0x1007}, {"el_GR", 0x0408}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
        {"en_GB", 0x0809}, {"en_IE", 0x1809}, {"en_IN", 0x4009}, {"en_NZ", 0x1409}, {"en_US", 0x0409},
        {"en_ZA", 0x1C09}, {"es_AR", 0x2C0A}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"et_EE", 0x0425},
        {"eu_ES", 0x042D}, {"fa_IR", 0x0429}, {"fi_FI", 0x040B}, {"fo_FO", 0x0438}, {"fr_BE", 0x080C},
        {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_FR", 0x040C}, {"fr_LU", 0x140C}, {"ga_IE", 0x083C},
        {"gl_ES", 0x0456}, {"he_IL", 0x040D}, {"hi_IN", 0x0439}, {"hr_HR", 0x041A}, {"hu_HU", 0x040E},
        {"hy_AM", 0x042B}, {"id_ID", 0x0421}, {"is_IS", 0x040F}, {"it_CH", 0x0810}, {"it_IT", 0x0410},
        {"kk_KZ", 0x043F}, {"ko_KR", 0x0412}, {"lt_LT", 0x0427}, {"lv_LV", 0x0426}, {"mk_MK", 0x042F},
        {"ms_MY", 0x043E}, {"nb_NO", 0x0414}, {"nl_BE", 0x0813}, {"nl_NL", 0x0413}, {"nn_NO", 0x0814},
        {"pl_PL", 0x0415}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"ro_RO", 0x0418}, {"ru_RU", 0x0419},
        {"sk_SK", 0x041B}, {"sl_SI", 0x0424}, {"sq_AL", 0x041C}, {"sr_RS", 0x241A}, {"sv_FI", 0x081D},
        {"sv_SE", 0x041D}, {"sw_KE", 0x0441}, {"th_TH", 0x041E}, {"tr_TR", 0x041F}, {"uk_UA", 0x0422},
        {"vi_VN", 0x042A},
    };
    return ids;
}

// A language alone is its primary identifier (the neutral sub-language).
int primaryLanguageId(const QString &language)
{
    // The underscore keeps a short code from matching a longer one that merely begins with it.
    const QString prefix = language + QLatin1Char('_');
    for (auto it = localeIds().cbegin(); it != localeIds().cend(); ++it)
        if (it.key().startsWith(prefix))
            return it.value() & 0x3FF;
    return 0;
}

// "en_US-large" -> ("en", "US", "-large"); "nl" -> ("nl", "", "").
void splitName(const QString &name, QString &language, QString &territory, QString &rest)
{
    language.clear();
    territory.clear();
    rest.clear();
    int i = 0;
    while (i < name.size() && name[i].isLetter() && name[i].isLower())
        ++i;
    language = name.left(i);
    if (i < name.size() && name[i] == QLatin1Char('_')) {
        int j = i + 1;
        while (j < name.size() && name[j].isLetter() && name[j].isUpper())
            ++j;
        // Exactly two capitals count as a territory. With "en_USA" the territory stays empty and
        // "_USA" goes to the rest.
        if (j - i - 1 == 2) {
            territory = name.mid(i + 1, 2);
            i = j;
        }
    }
    rest = name.mid(i);
}

QStringList &folderOverride()
{
    // One list for the whole process, returned by reference so that the setter can assign to it.
    // Empty means no override.
    static QStringList folders;
    return folders;
}

} // namespace

int spellLanguageCode(const SpellLanguageRecord &record)
{
    if (record.spellerType == SpellerType::None)
        return 0;
    // Packs the language number into the low 16 bits and the speller kind above them;
    // selectSpellLanguageIndex unpacks the same layout.
    return (record.language & 0xFFFF) | (int(record.spellerType) << 16);
}

int selectSpellLanguageIndex(const std::vector<SpellLanguageItem> &items, int code)
{
    if (code <= 0)
        return 0;
    const int language = code & 0xFFFF;
    const int kind = code >> 16;
    // The search starts at 1 because entry 0 is the one without a speller. An exact match of
    // language and kind wins over the language-only match below, whatever their order in the list.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].record.language == language && int(items[i].record.spellerType) == kind)
            return int(i);
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].record.language == language)
            return int(i);
    // A stored language with no installed dictionary falls back to no spell checking.
    return 0;
}

int windowsLanguageId(const QString &dictionaryName)
{
    QString language, territory, rest;
    splitName(dictionaryName, language, territory, rest);
    if (!territory.isEmpty()) {
        // "en_US-large" finds 0x0409 here, as the rest of the name plays no part. A territory
        // missing from the table falls through to the primary number, so "en_XX" gives 0x09.
        const int id = localeIds().value(language + QLatin1Char('_') + territory, 0);
        if (id)
            return id;
    }
    if (language.isEmpty())
        return 0;
    return primaryLanguageId(language);
}

QString spellLanguageName(const QString &dictionaryName, LangOption option)
{
    if (option == LangOption::Abbreviation)
        return dictionaryName;
    QString language, territory, rest;
    splitName(dictionaryName, language, territory, rest);
    const QLocale locale(territory.isEmpty() ? language : language + QLatin1Char('_') + territory);
    // QLocale turns a language it does not know into the C locale; the raw dictionary name then
    // serves as the text.
    if (language.isEmpty() || locale.language() == QLocale::C)
        return dictionaryName;
    QString name;
    if (option == LangOption::Native) {
        name = locale.nativeLanguageName();
        if (!territory.isEmpty())
            name += QStringLiteral(" (") + locale.nativeTerritoryName() + QLatin1Char(')');
    } else {
        // The program speaks English, so its localised names are the English ones.
        name = QLocale::languageToString(locale.language());
        if (!territory.isEmpty())
            name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
    }
    // Drops one leading separator, so "en_US-large" becomes "English (United States) large" and
    // variants of one language stay distinguishable.
    rest.remove(0, rest.startsWith(QLatin1Char('_')) || rest.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (!rest.isEmpty())
        name += QLatin1Char(' ') + rest;
    return name;
}

QStringList hunspellDictionaryFolders()
{
    // The override replaces the whole search path, DICPATH included; setting an empty list brings
    // the usual folders back.
    if (!folderOverride().isEmpty())
        return folderOverride();
    QStringList folders;
    const QString dicpath = qEnvironmentVariable("DICPATH");
    // DICPATH folders come before the system ones, and the enumeration keeps the first dictionary
    // of a given name, so a user's copy wins.
    for (const QString &f : dicpath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << f;
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    return folders;
}

void setHunspellDictionaryFolders(const QStringList &folders)
{
    folderOverride() = folders;
}

std::vector<SpellLanguageItem> enumerateHunspellLanguages(const QStringList &folders, LangOption option)
{
    std::vector<SpellLanguageItem> items;
    QStringList seen;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (folder.isEmpty() || !dir.exists())
            continue;
        QStringList names;
        // A .dic counts only with a readable .aff of the same base name beside it.
        for (const QFileInfo &dic : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable))
            if (QFileInfo(dir.filePath(dic.completeBaseName() + QStringLiteral(".aff"))).isReadable())
                names << dic.completeBaseName();
        // Sorting is per folder: entries of an earlier folder stay ahead of those of a later one.
        names.sort();
        for (const QString &name : names) {
            // A name may hold only what a dictionary name holds: it goes
            // into the speller command.
            if (seen.contains(name) || name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char('"')))
                continue;
            seen << name;
            SpellLanguageItem item;
            item.text = spellLanguageName(name, option);
            SpellLanguageRecord &r = item.record;
            r.dictionaryName = name;
            // The path carries no extension; ".aff" is appended below to read the header.
            r.dictionaryPath = dir.absoluteFilePath(name);
            // arg fills both places marked %1 and leaves the other percent signs alone, as no
            // digit follows them. personalDictionaryFromCommand replaces that remaining
            // placeholder with the home folder.
            r.command = QStringLiteral("hunspell -d %1 -p %VidOdi%ispell/.hunspell_%1").arg(name);
            const HunspellAffixHeader header = readHunspellAffixHeader(r.dictionaryPath + QStringLiteral(".aff"));
            r.charset = header.charset;
            r.flag = header.flag;
            r.language = windowsLanguageId(name);
            r.spellerType = SpellerType::Hunspell;
            items.push_back(item);
        }
    }
    return items;
}

std::vector<SpellLanguageItem> spellLanguageItems(LangOption option)
{
    std::vector<SpellLanguageItem> items;
    SpellLanguageItem none;
    none.text = QStringLiteral("No Spellcheck");
    // Must stay first: selectSpellLanguageIndex returns 0 for "none" and never searches this
    // entry.
    items.push_back(none);
    for (SpellLanguageItem &item : enumerateHunspellLanguages(hunspellDictionaryFolders(), option))
        items.push_back(std::move(item));
    // Microsoft Office proofing tools do not exist here: they add no items.
    return items;
}

// Example: with home "/home/u", "hunspell -d en_US -p %VidOdi%ispell/.hunspell_en_US" gives
// "/home/u/.hunspell_en_US". A command without " -p " gives an empty path.
QString personalDictionaryFromCommand(const QString &command, const QString &home)
{
    const QString marker = QStringLiteral(" -p ");
    const qsizetype at = command.indexOf(marker);
    if (at < 0)
        return {};
    QString file = command.mid(at + marker.size()).trimmed();
    // The cut at the first blank drops any later options. It comes before the home folder is
    // filled in, so a home path containing a blank stays whole.
    const qsizetype blank = file.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        file = file.left(blank).trimmed();
    file.replace(QStringLiteral("%VidOdi%ispell"), home, Qt::CaseInsensitive);
    file.remove(QLatin1Char('"'));
    // A HOME ending in "/" would double the separator.
    while (file.contains(QStringLiteral("//")))
        file.replace(QStringLiteral("//"), QStringLiteral("/"));
    return file;
}

QString ignoreListFileFor(const QString &personalDictionary)
{
    if (personalDictionary.isEmpty())
        return {};
    // Comparing the last dot with the last slash keeps a dot in a folder name from being taken for
    // an extension: "/a.b/words" becomes "/a.b/words_ignored.txt".
    const qsizetype slash = personalDictionary.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = personalDictionary.lastIndexOf(QLatin1Char('.'));
    // A name that starts with its only dot (".hunspell_en_US") has no extension.
    if (dot > slash + 1)
        return personalDictionary.left(dot) + QStringLiteral("_ignored.txt");
    return personalDictionary + QStringLiteral("_ignored.txt");
}

QString homeFolder()
{
    // Read from the environment at each call; empty when HOME is not set.
    return qEnvironmentVariable("HOME");
}

} // namespace zorvo
