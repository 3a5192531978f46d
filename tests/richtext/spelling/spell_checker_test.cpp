// Spell checking: the language records and their numbers, the personal
// dictionary and ignore-list files, word splitting and checking against the
// hunspell command on the same text, the language box, the dictionary editor,
// and the rich-text window's marks, suggestions, "Add to Dictionary",
// "Ignore Word" and the page's stored language.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "richtext/spelling/dictionary_edit_dialog.h"
#include "richtext/spelling/hunspell_dictionary.h"
#include "richtext/spelling/rich_spelling.h"
#include "richtext/spelling/spell_checker.h"
#include "richtext/spelling/spell_language.h"
#include "richtext/spelling/spell_language_combo_box.h"
#include "richtext/spelling/spell_words.h"
#include "richtext/spelling/word_list_file.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QString Gpl3 = QStringLiteral("/usr/share/common-licenses/GPL-3");

// Runs the hunspell command with `input` on its standard input.
QString runHunspell(const QStringList &args, const QByteArray &input)
{
    // A command that does not start gives an empty string, the same as one that has nothing to
    // report. A test that needs to know the command ran has to check for output it expects, as the
    // GPL test does.
    QProcess p;
    p.start(QStringLiteral("hunspell"), args);
    if (!p.waitForStarted(30000))
        return QString();
    p.write(input);
    // hunspell works until its input ends, so without this the wait below would run into its
    // timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QSet<QString> hunspellMisspelled(const QByteArray &text, const SpellIgnoreRules &rules)
{
    QSet<QString> words;
    // With -l the command prints each rejected word on a line of its own, once per occurrence; the
    // set folds the repeats. The ignore rules are ours and unknown to the command, so they are
    // applied to its answer here.
    const QString out = runHunspell({QStringLiteral("-l"), QStringLiteral("-d"), QStringLiteral("en_US")}, text);
    for (const QString &w : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!ignoredBySpellRules(w, rules))
            words.insert(w);
    return words;
}

int indexOfDictionary(const std::vector<SpellLanguageItem> &items, const QString &name)
{
    // Gives -1 when there is no such dictionary. Index 0 is the "No Spellcheck" item, which is why
    // the tests require a result above 0 for a real language.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].record.dictionaryName == name)
            return int(i);
    return -1;
}

SpellLanguageItem item(int language, SpellerType type, const QString &name = QString())
{
    SpellLanguageItem i;
    i.text = name;
    i.record.language = language;
    i.record.spellerType = type;
    return i;
}

// HOME and the dictionary folders of one test.
struct SpellEnvironment
{
    QTemporaryDir home;
    // Member initialisers run before the constructor's body, so this holds the old value even
    // though the body then replaces HOME.
    QByteArray oldHome = qgetenv("HOME");
    SpellEnvironment()
    {
        // Personal dictionaries and ignore lists live under HOME. A temporary one keeps the user's
        // own words from changing the results, and the user's files from being written. The
        // hunspell command inherits the variable, so both sides of a comparison see the same
        // folder.
        qputenv("HOME", home.path().toUtf8());
        setHunspellDictionaryFolders({QStringLiteral("/usr/share/hunspell")});
    }
    ~SpellEnvironment()
    {
        qputenv("HOME", oldHome);
        setHunspellDictionaryFolders({});
    }
    QString personal(const QString &dict) const { return home.path() + "/.hunspell_" + dict; }
};

} // namespace

// ---------------------------------------------------------------------------
// Plain rules

TEST(SpellLanguage, StoredLanguageChoosesItsItem)
{
    // A stored code holds the language identifier in its low 16 bits and the kind of speller above
    // them: 1043 | (2 << 16) is 132115. An item that matches both wins, so that code gives index 3
    // although item 1 has the same identifier and comes first. Failing that, an item of another
    // kind with the identifier is taken, and failing that item 0.
    const std::vector<SpellLanguageItem> items{
        item(0, SpellerType::None, "No Spellcheck"), item(1043, SpellerType::MsOffice),
        item(1033, SpellerType::Hunspell), item(1043, SpellerType::Hunspell), item(1031, SpellerType::Hunspell)};
    struct Case {
        const char *what;
        int code;
        int index;
    };
    const Case cases[] = {
        {"exact identifier and kind", 1043 | (2 << 16), 3},
        {"exact, other kind listed first", 1043 | (1 << 16), 1},
        {"only another speller's item of the identifier", 1033 | (1 << 16), 2},
        {"identifier nobody has", 1036 | (2 << 16), 0},
        {"no language", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectSpellLanguageIndex(items, c.code), c.index) << c.what;
    // The way back, from an item to its code: choosing this item and storing it gives the number
    // that selects it again.
    EXPECT_EQ(spellLanguageCode(items[3].record), 1043 | (2 << 16));
    EXPECT_EQ(spellLanguageCode(items[0].record), 0);
}

TEST(SpellLanguage, WindowsLanguageIdentifiers)
{
    // A language with a region has its full identifier, such as 1043 for nl_NL. Without a region,
    // or with one not in the list such as de_BE, the primary language alone is given: 1043 is
    // 0x0413, and "nl" gives its low part, 0x13. What follows a "-" in the name does not count,
    // and an unknown language gives 0.
    const std::pair<const char *, int> cases[] = {
        {"en_US", 1033}, {"en_GB", 2057}, {"nl_NL", 1043}, {"nl_BE", 2067}, {"de_DE", 1031},
        {"de_AT", 3079}, {"fr_FR", 1036}, {"nl", 0x13},    {"de_BE", 0x07}, {"en_US-large", 1033},
        {"xx_YY", 0},
    };
    for (const auto &[name, id] : cases)
        EXPECT_EQ(windowsLanguageId(QString::fromLatin1(name)), id) << name;
    EXPECT_EQ(spellLanguageName("en_US", LangOption::English), "English (United States)");
    EXPECT_EQ(spellLanguageName("nl_NL", LangOption::Native), "Nederlands (Nederland)");
    EXPECT_EQ(spellLanguageName("nl", LangOption::Localized), "Dutch");
    EXPECT_EQ(spellLanguageName("en_US", LangOption::Abbreviation), "en_US");
}

TEST(SpellLanguage, PersonalDictionaryAndIgnoreListFiles)
{
    struct Case {
        const char *command;
        const char *home;
        const char *personal;
        const char *ignore;
    };
    // The placeholder is replaced by the home folder whatever its letter case, and a slash at the
    // end of that folder is not doubled. Blanks and quotes around the path are dropped, while a
    // blank inside the home folder stays. The ignore list takes the file's name without its
    // extension, so "dutch.dic" gives "dutch_ignored.txt". The dot that starts ".hunspell_en_US"
    // and a dot in a folder's name are not taken for an extension. Without -p both results are
    // empty.
    const Case cases[] = {
        {"hunspell -d en_US -p %VidOdi%ispell/.hunspell_en_US", "/home/ann", "/home/ann/.hunspell_en_US",
         "/home/ann/.hunspell_en_US_ignored.txt"},
        {"ispell -d dutch -p %vidodi%ISPELL/dutch.dic -x", "/home/b b", "/home/b b/dutch.dic",
         "/home/b b/dutch_ignored.txt"},
        {"hunspell -d en_US -p  \"/data/words.lst\"  -a", "/h", "/data/words.lst", "/data/words_ignored.txt"},
        {"hunspell -d en_US -p %VidOdi%ispell/words", "/root/", "/root/words", "/root/words_ignored.txt"},
        {"hunspell -d en_US -p /a.b/words", "", "/a.b/words", "/a.b/words_ignored.txt"},
        {"hunspell -d en_US", "/h", "", ""},
    };
    for (const Case &c : cases) {
        const QString personal = personalDictionaryFromCommand(QString::fromUtf8(c.command), QString::fromUtf8(c.home));
        EXPECT_EQ(personal, QString::fromUtf8(c.personal)) << c.command;
        EXPECT_EQ(ignoreListFileFor(personal), QString::fromUtf8(c.ignore)) << c.command;
    }
}

TEST(SpellWords, IgnoreRules)
{
    // The default rules have all three switches on. Every word is tried with them and again with
    // all of them off, where none may be ignored; so a word is skipped because of a rule and not
    // by some built-in exception.
    const SpellIgnoreRules on;
    const SpellIgnoreRules off{false, false, false};
    struct Case {
        const char *word;
        bool ignored;
    };
    // Words in capitals, words with a digit and lower-case Roman numerals are ignored. "mix" is a
    // proper numeral, 1009, while "iiii" and "civil" are not; "Xiv" is neither all capitals nor
    // all lower case. The dotless "ı" counts as an "i" in a numeral.
    const Case cases[] = {
        {"GPL", true},  {"WIPO", true},  {"6d", true},      {"x86", true},  {"xiv", true},  {"MCMXCIV", true},
        {"Xiv", false}, {"teh", false},  {"Affero", false}, {"iiii", false}, {"ÉCOLE", true}, {"licensors", false},
        {"mix", true},  {"civil", false}, {"xıv", true},   {"vıı", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ignoredBySpellRules(QString::fromUtf8(c.word), on), c.ignored) << c.word;
        EXPECT_FALSE(ignoredBySpellRules(QString::fromUtf8(c.word), off)) << c.word;
    }
}

// The words of a line, with the en_US word characters (digits and the
// typographic apostrophe).
TEST(SpellWords, SplitsLinesIntoWords)
{
    const QString wordChars = QStringLiteral("0123456789’");
    const std::pair<const char *, QStringList> cases[] = {
        {"", {}},
        {" -- ... ", {}},
        {"don't teh's 'tehh' ab''cd o'ab ab'", {"don't", "teh's", "tehh", "ab", "cd", "o'ab", "ab"}},
        {"xyzzy-abcq snake_case hello—world", {"xyzzy", "abcq", "snake", "case", "hello", "world"}},
        {"3qqa qqa3 12th 2x2 x86-64", {"3qqa", "qqa3", "12th", "2x2", "x86", "64"}},
        {"see <https://www.gnu.org/licenses/> or foo@bar.com, ~/path and file:///q/z c:\\dir here",
         {"see", "or", "and", "here"}},
        {"a/qqb/cc www.qqqz.com e.g. x:ab", {"a", "qqb", "cc", "www", "qqqz", "com", "e", "g", "x", "ab"}},
        {"über straße naïve l’ab ‘quoted’ ÉCOLE", {"über", "straße", "naïve", "l’ab", "quoted’", "ÉCOLE"}},
        // A combining accent and a letter outside the basic plane stay in their word.
        {"cafe\u0301 \U0001D400bc d", {"cafe\u0301", "\U0001D400bc", "d"}},
    };
    for (const auto &[text, expected] : cases) {
        const QString line = QString::fromUtf8(text);
        QStringList words;
        for (const SpellWord &w : spellWords(line, wordChars))
            words << line.mid(w.start, w.length);
        EXPECT_EQ(words, expected) << text;
    }
    const QString line = QStringLiteral("say don't here");
    // Position 6 lies inside "don't", which covers 4 to 8. The position just behind a word still
    // counts as on it, as a caret there would; between two dashes there is no word, and the length
    // is 0.
    EXPECT_EQ(line.mid(spellWordAt(line, wordChars, 6).start, spellWordAt(line, wordChars, 6).length), "don't");
    EXPECT_EQ(spellWordAt(line, wordChars, 3).length, 3); // at the end of "say"
    EXPECT_EQ(spellWordAt(QStringLiteral("a -- b"), wordChars, 3).length, 0);
}

// The character set and flag type of a dictionary come from its ".aff" file,
// read up to its first 256 KB.
TEST(SpellLanguage, AffixFileHeader)
{
    QTemporaryDir dir;
    // Longer than the 16 KB that are read at a time, so the line has to be followed over several
    // reads before the FLAG line behind it is found.
    const QByteArray longRule = "SFX A 0 " + QByteArray(20000, 'x') + "\n";
    // 20480 lines of 15 bytes make 300 KB, past the limit of 256 KB. The SET line behind them must
    // not be seen, and the default character set is given.
    const QByteArray comments = QByteArray("# comment line\n").repeated(300 * 1024 / 15);
    // "SET" starts 10 bytes before the end of the first 16 KB read.
    const QByteArray straddling = QByteArray(16384 - 10 - 1, '#') + "\nSET microsoft-cp1251\n";
    struct Case {
        const char *what;
        QByteArray text;
        const char *charset;
        const char *flag;
    };
    // In the case across two reads, 16373 number signs and two line parts put SET at byte 16374,
    // so the first read ends in "SET micros" and the rest of the name comes with the second.
    // Look-alikes such as SETTING and FLAGS must not match, and the last line counts without a
    // line end.
    const Case cases[] = {
        {"plain", "SET UTF-8\nTRY abc\nFLAG long\n", "UTF-8", "long"},
        {"blanks, tabs and CRLF", "  SET\tISO8859-15 \r\nPFX A Y 1\r\n\tFLAG num\r\n", "ISO8859-15", "num"},
        {"none", "TRY abc\nPFX A Y 1\n", "ISO8859-1", ""},
        {"look-alikes and no final line end", "# SET X\nSETTING Y\nFLAGS Z\nSET KOI8-R", "KOI8-R", ""},
        {"after a line longer than a read", longRule + "FLAG UTF-8\n", "ISO8859-1", "UTF-8"},
        {"across two reads", straddling, "microsoft-cp1251", ""},
        {"past 256 KB", comments + "SET UTF-8\n", "ISO8859-1", ""},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath("d.aff");
        ASSERT_TRUE(writeAll(file, c.text));
        const HunspellAffixHeader header = readHunspellAffixHeader(file);
        EXPECT_EQ(header.charset, QString::fromLatin1(c.charset)) << c.what;
        EXPECT_EQ(header.flag, QString::fromLatin1(c.flag)) << c.what;
    }
    // A file that cannot be read gives the same values as one without the two lines.
    const HunspellAffixHeader missing = readHunspellAffixHeader(dir.filePath("missing.aff"));
    EXPECT_EQ(missing.charset, "ISO8859-1");
    EXPECT_EQ(missing.flag, "");
}

// The words a line is split into, and which of them the speller rejects,
// are those of the hunspell command on the same line.
TEST(SpellWords, SplitAndCheckLikeTheHunspellCommand)
{
    SpellEnvironment env;
    const std::vector<SpellLanguageItem> items = spellLanguageItems(LangOption::English);
    const int en = indexOfDictionary(items, "en_US");
    ASSERT_GT(en, 0);
    SpellChecker checker;
    // The command has no such rules, so with them on, words like "2x2qq" would be missing from our
    // side only.
    checker.ignoreRules = SpellIgnoreRules{false, false, false};
    checker.configure(items[size_t(en)].record, items[size_t(en)].text, LangOption::English);
    ASSERT_TRUE(checker.load()) << checker.lastError().toStdString();
    // The command shows only the words it rejects, so a split can be compared only through
    // rejected pieces. That is why so many parts hold "qq": a word cut at another place, or an
    // address that is not skipped, shows up as a different list.
    const QStringList lines{
        "xyzzy-abcq don't teh's 'tehh' qqab''cd o'qqab qqab'",
        "see <https://www.gnuqq.org/licensesqq/> or foo@barqq.com and ~/qqpath and file:///qqq/zz here",
        "a/qqb/cc www.qqqz.com abc.qqdef x:qqab e.g. qqi.e",
        "3qqa qqa3 12th 2x2qq GPL QQab qqAB",
        "l’qqab qqab’s ‘quoted’ n’t über qqaß hello—wrld snake_case_qq",
    };
    for (const QString &line : lines) {
        QStringList ours;
        for (const SpellWord &w : spellWords(line, checker.wordCharacters()))
            if (!checker.isCorrect(line.mid(w.start, w.length)))
                ours << line.mid(w.start, w.length);
        const QString out = runHunspell({"-l", "-d", "en_US"}, line.toUtf8() + "\n");
        // Lists and not sets are compared, so order and repeats have to agree as well.
        EXPECT_EQ(ours, out.split('\n', Qt::SkipEmptyParts)) << line.toStdString();
    }
}

TEST(SpellChecker, SuggestionsAreThoseOfTheHunspellCommand)
{
    SpellEnvironment env;
    const std::vector<SpellLanguageItem> items = spellLanguageItems(LangOption::English);
    const int en = indexOfDictionary(items, "en_US");
    ASSERT_GT(en, 0);
    SpellChecker checker;
    checker.configure(items[size_t(en)].record, items[size_t(en)].text, LangOption::English);
    // load() is not called here: suggestions have to work straight after configure().
    for (const QString word : {QStringLiteral("teh"), QStringLiteral("recieve"), QStringLiteral("licensors")}) {
        // "& teh 12 0: the, eh, ..." lists the suggestions in order.
        const QString out = runHunspell({"-a", "-d", "en_US"}, word.toUtf8() + "\n");
        QStringList expected;
        for (const QString &line : out.split('\n'))
            if (line.startsWith("& "))
                expected = line.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
        // Without this guard, a command that gave no "&" line would be compared as an empty list,
        // and the test would say nothing about the order.
        ASSERT_FALSE(expected.isEmpty()) << out.toStdString();
        EXPECT_EQ(checker.suggestions(word), expected) << word.toStdString();
    }
    // Fixed words, so the order does not rest on the parsing of the command's output alone.
    EXPECT_EQ(checker.suggestions("teh").mid(0, 3), (QStringList{"the", "eh", "teth"}));
}

TEST(SpellLanguage, ListsInstalledDictionariesAfterNoSpellcheck)
{
    QTemporaryDir empty;
    // A folder without dictionaries still gives one item, so the list is never empty and index 0
    // can always be chosen.
    setHunspellDictionaryFolders({empty.path()});
    std::vector<SpellLanguageItem> items = spellLanguageItems(LangOption::Localized);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "No Spellcheck");
    SpellLanguageComboBox emptyBox;
    EXPECT_EQ(emptyBox.count(), 1);
    EXPECT_EQ(emptyBox.itemText(0), "No Spellcheck");

    // A pair of files makes a language; a lone ".dic" does not.
    QFile::copy("/usr/share/hunspell/en_US.aff", empty.filePath("en_GB.aff"));
    QFile::copy("/usr/share/hunspell/en_US.dic", empty.filePath("en_GB.dic"));
    writeAll(empty.filePath("fr_FR.dic"), "1\nmot\n");
    // The files are copies of en_US under another name. Name and identifier are those of en_GB, so
    // they come from the file's name, while the character set comes from the contents of its
    // ".aff" file. The path in the record has no extension.
    items = spellLanguageItems(LangOption::Localized);
    ASSERT_EQ(items.size(), 2u);
    const SpellLanguageRecord &r = items[1].record;
    EXPECT_EQ(items[1].text, "English (United Kingdom)");
    EXPECT_EQ(r.language, 2057);
    EXPECT_EQ(r.spellerType, SpellerType::Hunspell);
    EXPECT_EQ(r.command, "hunspell -d en_GB -p %VidOdi%ispell/.hunspell_en_GB");
    EXPECT_EQ(r.charset, "UTF-8");
    EXPECT_EQ(r.dictionaryPath, empty.filePath("en_GB"));
    // Set back by hand, since no SpellEnvironment does it here and the temporary folder is about
    // to go.
    setHunspellDictionaryFolders({});
}

TEST(SpellLanguageComboBox, AppliesItemsToTheCheckerButNotNoSpellcheck)
{
    SpellEnvironment env;
    SpellLanguageComboBox box;
    const int en = indexOfDictionary(box.languageItems(), "en_US");
    const int nl = indexOfDictionary(box.languageItems(), "nl_NL");
    ASSERT_GT(en, 0);
    ASSERT_GT(nl, 0);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.height(), 24);
    EXPECT_EQ(box.width(), 215);
    for (SpellerType t : {SpellerType::None, SpellerType::MsOffice, SpellerType::Hunspell})
        EXPECT_FALSE(SpellLanguageComboBox::spellerPicture(t).isNull()) << int(t);

    SpellChecker checker;
    // Attaching a checker applies the current item, but "No Spellcheck" is not applied: the
    // checker keeps the kind it was created with.
    box.setSpellChecker(&checker);
    EXPECT_EQ(checker.spellerType, SpellerType::MsOffice); // item 0 changed nothing
    box.setCurrentIndex(nl);
    EXPECT_EQ(checker.language, 1043);
    EXPECT_EQ(checker.spellerType, SpellerType::Hunspell);
    EXPECT_EQ(checker.languageName, box.itemText(nl));
    EXPECT_EQ(checker.command, "hunspell -d nl_NL -p %VidOdi%ispell/.hunspell_nl_NL");
    // The same rule when the user goes back to item 0: checking is switched off elsewhere, and the
    // checker still holds Dutch.
    box.setCurrentIndex(0);
    EXPECT_EQ(checker.language, 1043); // still the last language
    box.setItemIndex(en);
    EXPECT_EQ(checker.language, 1033);
    // Attaching a checker applies the current item.
    SpellChecker other;
    box.setSpellChecker(&other);
    EXPECT_EQ(other.language, 1033);
}

TEST(DictionaryEditDialog, OkDropsBlankLinesOfChangedListsOnly)
{
    DictionaryEditDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(257, 304));
    EXPECT_EQ(dialog.pages->tabText(0), "Added Words");
    EXPECT_EQ(dialog.pages->tabText(1), "Ignored Words");
    // Blank lines are kept when the words are set, and filling the lists does not count as a
    // change by the user.
    dialog.setWords({"alpha", "", "beta"}, {"one", "  ", "two", ""});
    EXPECT_FALSE(dialog.userWordsModified());
    EXPECT_FALSE(dialog.ignoredWordsModified());
    // The user adds a blank line and a word to the added words only.
    QTextCursor c(dialog.userWordsEdit->document());
    c.movePosition(QTextCursor::End);
    // The text becomes "alpha", blank, "beta", blank, "gamma" and a line of blanks. acceptWords()
    // removes all three blank lines, also the one that was there before the edit, because the list
    // as a whole has changed.
    c.insertText("\n\ngamma\n   ");
    ASSERT_TRUE(dialog.userWordsModified());
    dialog.acceptWords();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.userWords(), (QStringList{"alpha", "beta", "gamma"}));
    // The ignored words were not touched, so they keep even their blank lines; a list that is only
    // looked at is not altered.
    EXPECT_EQ(dialog.ignoredWords(), (QStringList{"one", "  ", "two", ""}));

    struct Case {
        QString text;
        QStringList left;
    };
    const Case cases[] = {
        {"\n\nfirst", {"first"}},
        {"  \n", {}},
        {"a\n \nb\n\n", {"a", "b"}},
    };
    for (const Case &k : cases) {
        QPlainTextEdit edit;
        edit.setPlainText(k.text);
        DictionaryEditDialog::removeBlankLines(&edit);
        QStringList left = edit.toPlainText().split('\n');
        // Splitting an empty text gives one empty string, which stands here for no lines at all.
        if (left == QStringList{""})
            left.clear();
        EXPECT_EQ(left, k.left) << k.text.toStdString();
    }
}

TEST(WordListFile, ReadsLineEndsAndRefusesWhatItCannotWrite)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("words");
    // CR LF, CR alone and LF each end one line, and the one at the end of the file adds no empty
    // word.
    writeAll(file, "one\r\ntwo\rthree\nfour\n");
    QStringList lines;
    ASSERT_TRUE(readWordListFile(file, lines));
    EXPECT_EQ(lines, (QStringList{"one", "two", "three", "four"}));
    // A list that does not exist yet is an empty list and not an error, and `lines` loses the
    // words from the reading before.
    ASSERT_TRUE(readWordListFile(dir.filePath("missing"), lines));
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_TRUE(writeWordListFile(file, {"x", "y"}));
    EXPECT_EQ(readAll(file), "x\ny\n");
    // A file where the folder should be: nothing written, the reason told.
    QString error;
    // "words" is a plain file, so no folder can be made below it. This fails whatever the user's
    // rights are, which a write-protected folder would not for root.
    EXPECT_FALSE(writeWordListFile(file + "/sub/words", {"z"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(file), "x\ny\n");
}

// ---------------------------------------------------------------------------
// The window

namespace {

struct SpellingWindow : ::testing::Test
{
    QTemporaryDir dir;
    editortest::FakeMain main;
    std::unique_ptr<SpellEnvironment> env;
    // The pointers turn null when a test deletes a window itself, as APageKeepsItsLanguage does,
    // so TearDown does not delete it twice.
    QList<QPointer<RichTextEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // HOME and the dictionary folders are replaced before a window can open, so no personal
        // file of the user is read.
        env = std::make_unique<SpellEnvironment>();
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        installHtmlPageFiles();
        // The hooks are emptied before RichSpelling::install(), so a test starts with what
        // install() sets up and nothing left over from an earlier one. Emptying them afterwards
        // could undo it.
        RichTextEditorWindow::hooks() = {};
        RichSpelling::install();
    }
    void TearDown() override
    {
        // The windows go first, while the main window, the hooks and the temporary HOME they were
        // opened with are still there.
        for (const QPointer<RichTextEditorWindow> &w : windows)
            if (w)
                delete w.data();
        ChildWindow::setMainWindow(nullptr);
        RichTextEditorWindow::hooks() = {};
        RichFileIo::setHtmlHandlers({}, {});
        // Tests put their own functions here, one of them with a reference to a local variable, so
        // the real dialog call has to be put back before the next test.
        RichSpelling::execDictionaryEditor() = [](DictionaryEditDialog *d) { return d->exec(); };
        DialogService::resetTestHooks();
        env.reset();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    RichTextEditorWindow *open(const QString &file)
    {
        // Settings and both list files lie in the test's own folder, and the list files are set
        // before openFile(), so opening a page does not touch the user's.
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->wordListFile = path("zorvo_WordList.cfg");
        w->codeListFile = path("zorvo_CodeList.cfg");
        w->openFile(file);
        return w;
    }
    RichTextEditorWindow *openText(const QByteArray &text, const QString &name = "page.txt")
    {
        writeAll(path(name), text);
        return open(path(name));
    }
    // The user picks a language in the box.
    void choose(RichTextEditorWindow *w, const QString &dictionary)
    {
        RichSpelling *s = RichSpelling::of(w);
        const int i = dictionary.isEmpty() ? 0 : indexOfDictionary(s->languageBox->languageItems(), dictionary);
        ASSERT_GE(i, 0) << dictionary.toStdString();
        // Changing the index in code does not emit `activated`, which Qt keeps for a choice made
        // by the user. It is emitted by hand so that the window reacts as it does to a click. An
        // empty name stands for "No Spellcheck".
        s->languageBox->setCurrentIndex(i);
        emit s->languageBox->activated(i);
    }
    static QStringList markedWords(RichTextEditorWindow *w)
    {
        // All marks of the document, in order and with repeats, whether or not they are on screen;
        // compare shownMarks().
        QStringList words;
        for (const QTextCursor &c : RichSpelling::of(w)->misspellings())
            words << c.selectedText();
        return words;
    }
    static QStringList shownMarks(RichTextEditorWindow *w)
    {
        // Only what the view has been given to draw. Selections of another kind, without the
        // spelling underline, are passed over.
        QStringList words;
        for (const QTextEdit::ExtraSelection &s : w->documentView->extraSelections())
            if (s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << s.cursor.selectedText();
        return words;
    }
    static void caretOn(RichTextEditorWindow *w, const QString &word, int offset = 1)
    {
        // Takes the first match from the start of the document, also inside a longer word and
        // without regard to case, so a test's word should come first in its text. The caret is set
        // without a selection, one character into the word by default.
        QTextCursor c = w->document().textDocument()->find(word);
        ASSERT_FALSE(c.isNull()) << word.toStdString();
        QTextCursor at(w->document().textDocument());
        at.setPosition(c.selectionStart() + offset);
        w->documentView->setTextCursor(at);
    }
    static QStringList suggestionItems(QMenu *menu)
    {
        // Suggestions are told from the menu's other items by their number: it is 100 or more, and
        // an item without data gives 0.
        QStringList items;
        for (QAction *a : menu->actions())
            if (a->data().toInt() >= 100 && !a->isSeparator())
                items << a->property("suggestion").toString();
        return items;
    }
};

} // namespace

TEST_F(SpellingWindow, MarksTheWordsTheHunspellCommandFindsInRealText)
{
    ASSERT_TRUE(QFileInfo::exists(Gpl3));
    const QByteArray text = readAll(Gpl3);
    RichTextEditorWindow *w = openText(text, "GPL-3.txt");
    RichSpelling *s = RichSpelling::of(w);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(markedWords(w).isEmpty());
    choose(w, "en_US");
    // 1033 for English (United States) and 2 for the hunspell kind, stored as one number in the
    // page.
    EXPECT_EQ(w->spellLanguage, 1033 | (2 << 16));
    EXPECT_TRUE(s->dictionaryPrepared());

    const QStringList marked = markedWords(w);
    const QSet<QString> ours(marked.begin(), marked.end());
    // The command's answer goes through the same ignore rules as the window's checker, or words in
    // capitals such as "GPL" would differ. The sets are compared because a word is marked at each
    // place where it occurs. The check that follows keeps two empty sets from passing as equal.
    const QSet<QString> theirs = hunspellMisspelled(text, s->spellChecker()->ignoreRules);
    EXPECT_FALSE(theirs.isEmpty());
    EXPECT_EQ(ours, theirs);
    // The view is given the marks of the part it shows (and of some way
    // around it), in the document's order: shown the first marked word, it
    // has the marks from there on.
    w->documentView->setTextCursor(s->misspellings().first());
    w->documentView->ensureCursorVisible();
    // The view gets its marks for a new position while events are handled, so they are looked at
    // only after that.
    QApplication::processEvents();
    const QStringList shown = shownMarks(w);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown, marked.mid(0, shown.size()));
    // The marks are drawn over the document, not written into it.
    w->setModified(false);
    s->checkSpelling();
    EXPECT_FALSE(w->isModified());
}

TEST_F(SpellingWindow, TypingMarksAndUnmarksWords)
{
    RichTextEditorWindow *w = openText("The cat sat.\n");
    choose(w, "en_US");
    EXPECT_TRUE(markedWords(w).isEmpty());
    QTextCursor c(w->document().textDocument());
    c.movePosition(QTextCursor::End);
    w->documentView->setTextCursor(c);
    w->documentView->setFocus();
    // Typed through the keyboard and not inserted, so the marks follow from the same events as in
    // use. "barked" is correct and gets none.
    QTest::keyClicks(w->documentView, " Teh dgo barked");
    QApplication::processEvents();
    EXPECT_EQ(markedWords(w), (QStringList{"Teh", "dgo"}));
    // Mending a word takes its mark away.
    caretOn(w, "dgo", 3);
    QTest::keyClick(w->documentView, Qt::Key_Backspace);
    QTest::keyClick(w->documentView, Qt::Key_Backspace);
    QTest::keyClicks(w->documentView, "og");
    QApplication::processEvents();
    EXPECT_EQ(markedWords(w), (QStringList{"Teh"}));
    EXPECT_EQ(shownMarks(w), (QStringList{"Teh"}));
}

TEST_F(SpellingWindow, ALongPageGivesTheViewTheMarksOfThePartItShows)
{
    // One misspelled word on every line, each its own.
    QByteArray text;
    QStringList words;
    // The three middle letters are `i` in base 26, so no two lines share a word: 0 gives "zqaaax"
    // and 2999 gives "zqeljx". That lets a list of marks tell which lines it covers.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray word = QByteArray("zq") + char('a' + i / 676 % 26) + char('a' + i / 26 % 26)
                                + char('a' + i % 26) + 'x';
        words << QString::fromLatin1(word);
        text += "The house on the hill has " + word + " windows.\n";
    }
    RichTextEditorWindow *w = openText(text, "long.txt");
    // The part that is shown depends on the height of the view, so the window needs a fixed size
    // and has to be on screen before the marks are counted.
    w->resize(700, 500);
    w->show();
    QApplication::processEvents();
    choose(w, "en_US");
    const QStringList marked = markedWords(w);
    ASSERT_EQ(marked, words);
    QStringList shown = shownMarks(w);
    ASSERT_FALSE(shown.isEmpty());
    // Fewer than 750 of the 3000 marks: the view must not be handed the whole page. The exact
    // number depends on font and margin, so only a bound is checked.
    EXPECT_LT(shown.size(), marked.size() / 4);
    EXPECT_EQ(shown, marked.mid(0, shown.size()));

    // Scrolled to the end, the view has the marks there.
    QScrollBar *bar = w->documentView->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    shown = shownMarks(w);
    ASSERT_FALSE(shown.isEmpty());
    // The last marks in order and without gaps, so those from the top have been taken away again.
    EXPECT_EQ(shown, marked.mid(marked.size() - shown.size()));

    // A word typed at the start meanwhile is marked, and shown when the view
    // is back there; the marks of the other lines stay as they were.
    QTextCursor start(w->document().textDocument());
    // Inserted with a cursor of its own, so the view stays at the end: the word is marked at once
    // in the document, but lies outside the part that has marks in the view.
    start.insertText("Wrodd ");
    QApplication::processEvents();
    EXPECT_EQ(markedWords(w), QStringList{"Wrodd"} + words);
    EXPECT_FALSE(shownMarks(w).contains("Wrodd"));
    bar->setValue(0);
    QApplication::processEvents();
    shown = shownMarks(w);
    // Guards the first two entries compared below.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{"Wrodd", words.first()}));
    // A taller view shows more lines, and has their marks.
    w->resize(700, 1400);
    QApplication::processEvents();
    EXPECT_GT(shownMarks(w).size(), shown.size());
    EXPECT_EQ(shownMarks(w).mid(0, shown.size()), shown);
    w->setModified(false);
}

TEST_F(SpellingWindow, SuggestionsReplaceTheWordAtTheCaret)
{
    RichTextEditorWindow *w = openText("I saw teh house.\n");
    choose(w, "en_US");
    caretOn(w, "teh");
    RichSpelling *s = RichSpelling::of(w);
    s->addSpellSuggestions(w->contextMenu);
    const QStringList items = suggestionItems(w->contextMenu);
    const QString out = runHunspell({"-a", "-d", "en_US"}, "teh\n");
    // The header of the command's answer is built from our items, so one check covers their
    // number, their order and their spelling. The 0 is the word's place in the line.
    EXPECT_TRUE(out.contains("& teh " + QString::number(items.size()) + " 0: " + items.join(", "))) << out.toStdString();
    EXPECT_EQ(w->contextMenu->actions().first()->property("suggestion").toString(), "the");
    // caretOn() left no selection. The word is selected when the suggestions are added, so that a
    // chosen one replaces the whole word and not just goes in at the caret.
    EXPECT_EQ(w->documentView->textCursor().selectedText(), "teh");
    EXPECT_TRUE(s->addToDictionaryAction->isEnabled());
    EXPECT_TRUE(s->ignoreWordAction->isEnabled());
    // Opening the menu again does not pile the suggestions up.
    s->addSpellSuggestions(w->contextMenu);
    EXPECT_EQ(suggestionItems(w->contextMenu), items);

    QAction *the = w->contextMenu->actions().first();
    // The first suggestion has number 100, the lower bound that suggestionItems() goes by.
    EXPECT_EQ(the->data().toInt(), 100);
    the->trigger();
    EXPECT_EQ(w->document().toPlainText().trimmed(), "I saw the house.");
    QApplication::processEvents();
    EXPECT_TRUE(markedWords(w).isEmpty());

    // On a correct word: no suggestions, the two items disabled.
    caretOn(w, "house");
    s->addSpellSuggestions(w->contextMenu);
    EXPECT_TRUE(suggestionItems(w->contextMenu).isEmpty());
    EXPECT_FALSE(s->addToDictionaryAction->isEnabled());
    EXPECT_FALSE(s->ignoreWordAction->isEnabled());
}

TEST_F(SpellingWindow, NoSpellcheckMarksNothingAndSuggestsNothing)
{
    RichTextEditorWindow *w = openText("teh dgo\n");
    choose(w, "en_US");
    EXPECT_EQ(markedWords(w).size(), 2);
    choose(w, "");
    // 0 is the code of "No Spellcheck". This number and the box tell that checking is off; the
    // language in the checker does not, as the last line of the test shows.
    EXPECT_EQ(w->spellLanguage, 0);
    EXPECT_TRUE(markedWords(w).isEmpty());
    EXPECT_TRUE(shownMarks(w).isEmpty());
    caretOn(w, "teh");
    RichSpelling *s = RichSpelling::of(w);
    s->addSpellSuggestions(w->contextMenu);
    EXPECT_TRUE(suggestionItems(w->contextMenu).isEmpty());
    EXPECT_FALSE(s->addToDictionaryAction->isEnabled());
    // Without a language there is no personal file to edit, so both edit items are off too.
    EXPECT_FALSE(s->editUserWordsAction->isEnabled());
    EXPECT_FALSE(s->editIgnoredWordsAction->isEnabled());
    // The checker keeps the language it had.
    EXPECT_EQ(s->spellChecker()->language, 1033);
}

TEST_F(SpellingWindow, AddToDictionaryWritesThePersonalFileTheHunspellCommandReads)
{
    RichTextEditorWindow *w = openText("Zorvoq is here and Zorvoq stays.\n");
    choose(w, "en_US");
    RichSpelling *s = RichSpelling::of(w);
    const QString personal = env->personal("en_US");
    EXPECT_EQ(s->personalDictionaryFile(), personal);
    EXPECT_EQ(s->ignoreListFile(), personal + "_ignored.txt");
    EXPECT_EQ(markedWords(w), (QStringList{"Zorvoq", "Zorvoq"}));
    caretOn(w, "Zorvoq");
    s->addToDictionary();
    EXPECT_TRUE(markedWords(w).isEmpty());
    // One line although the word stands twice in the text: the word at the caret is added once,
    // and the checking that follows clears both marks.
    EXPECT_EQ(readAll(personal), "Zorvoq\n");
    // In this mode "*" is the command's answer for a word it accepts, so the file we wrote works
    // as its personal dictionary.
    const QString out = runHunspell({"-a", "-d", "en_US", "-p", personal}, "Zorvoq\n");
    EXPECT_TRUE(out.split('\n').contains("*")) << out.toStdString();

    // Another window on the same language knows the word from the file.
    RichTextEditorWindow *other = openText("Zorvoq again\n", "other.txt");
    choose(other, "en_US");
    EXPECT_TRUE(markedWords(other).isEmpty());
}

TEST_F(SpellingWindow, IgnoredWordsStayUnmarkedUntilTheLanguageChanges)
{
    RichTextEditorWindow *w = openText("Qwzx and Qwzx.\n");
    choose(w, "en_US");
    RichSpelling *s = RichSpelling::of(w);
    EXPECT_EQ(markedWords(w).size(), 2);
    caretOn(w, "Qwzx");
    s->ignoreWord();
    EXPECT_TRUE(markedWords(w).isEmpty());
    EXPECT_TRUE(shownMarks(w).isEmpty());
    // The list is now known to differ from its file; the test finds the word in that file after
    // the switch to Dutch below.
    EXPECT_TRUE(s->ignoreListChanged());
    // Typing it again leaves it unmarked.
    QTextCursor c(w->document().textDocument());
    c.movePosition(QTextCursor::End);
    // The list holds "Qwzx", and the lower-case form is covered by it as well.
    c.insertText(" qwzx");
    QApplication::processEvents();
    EXPECT_TRUE(markedWords(w).isEmpty());

    // Another language has its own list; the changed list was written first.
    choose(w, "nl_NL");
    EXPECT_FALSE(markedWords(w).isEmpty());
    EXPECT_EQ(readAll(env->personal("en_US") + "_ignored.txt"), "Qwzx\n");
    EXPECT_EQ(s->ignoreListFile(), env->personal("nl_NL") + "_ignored.txt");
    // Back to the first language: its list is read again.
    choose(w, "en_US");
    EXPECT_EQ(s->ignoreList(), QStringList{"Qwzx"});
    EXPECT_TRUE(markedWords(w).isEmpty());
}

TEST_F(SpellingWindow, EditUserWordsRebuildsTheChecker)
{
    RichTextEditorWindow *w = openText("Frobnix and Blorpt.\n");
    choose(w, "en_US");
    RichSpelling *s = RichSpelling::of(w);
    EXPECT_EQ(markedWords(w), (QStringList{"Frobnix", "Blorpt"}));
    const QString personal = env->personal("en_US");
    // Written after the language was chosen, so the dialog can show "alpha" only if the file is
    // read again when it opens.
    writeAll(personal, "alpha\n");

    DictionaryEditDialog *seen = nullptr;
    // Stands in for the dialog's exec(): it edits the words as a user would and answers with the
    // dialog's result. `seen` is still used for the title after editUserWords() has returned, so
    // the dialog has to be alive at that point.
    RichSpelling::execDictionaryEditor() = [&seen](DictionaryEditDialog *d) {
        seen = d;
        EXPECT_EQ(d->pages->currentIndex(), 0);
        EXPECT_EQ(d->userWords(), QStringList{"alpha"});
        QTextCursor c(d->userWordsEdit->document());
        c.movePosition(QTextCursor::End);
        c.insertText("\n\nFrobnix\n");
        d->acceptWords();
        return int(d->result());
    };
    // 1 opens the page of added words and 2 the page of ignored words, which are tabs 0 and 1.
    s->editUserWords(1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->windowTitle(), s->languageBox->currentText());
    EXPECT_EQ(readAll(personal), "alpha\nFrobnix\n");
    EXPECT_EQ(markedWords(w), QStringList{"Blorpt"});

    // The ignored words: on their own page, the list written and used at once.
    RichSpelling::execDictionaryEditor() = [](DictionaryEditDialog *d) {
        EXPECT_EQ(d->pages->currentIndex(), 1);
        d->ignoredWordsEdit->setPlainText("Blorpt\n\n");
        // setPlainText() clears the modified flag, and acceptWords() only takes care of changed
        // lists, so the flag is set by hand.
        d->ignoredWordsEdit->document()->setModified(true);
        d->acceptWords();
        return int(d->result());
    };
    s->editUserWords(2);
    EXPECT_EQ(readAll(personal + "_ignored.txt"), "Blorpt\n");
    EXPECT_EQ(s->ignoreList(), QStringList{"Blorpt"});
    EXPECT_TRUE(markedWords(w).isEmpty());

    // Cancel changes nothing.
    RichSpelling::execDictionaryEditor() = [](DictionaryEditDialog *d) {
        d->userWordsEdit->setPlainText("");
        d->userWordsEdit->document()->setModified(true);
        // The text was emptied and marked as changed, but the answer is Rejected, so the personal
        // file must keep both words.
        return int(QDialog::Rejected);
    };
    s->editUserWords(1);
    EXPECT_EQ(readAll(personal), "alpha\nFrobnix\n");
}

TEST_F(SpellingWindow, APageKeepsItsLanguage)
{
    const QString page = path("page.htm");
    RichTextEditorWindow *w = open(page);
    QTextCursor c(w->document().textDocument());
    c.insertText("Een zin met fuot en meer.");
    choose(w, "nl_NL");
    EXPECT_TRUE(w->isModified());
    w->saveFile(page);
    // The number in the page is 132115, the Dutch identifier with the hunspell kind above it, as
    // in `spellLanguage`.
    EXPECT_TRUE(readAll(page).contains("<meta name=\"spellcheck\" content=\"" + QByteArray::number(1043 | (2 << 16))))
        << readAll(page).toStdString();
    // Deleted before the page is opened again, so the language can only come from the file.
    delete w;

    RichTextEditorWindow *again = open(page);
    RichSpelling *s = RichSpelling::of(again);
    EXPECT_EQ(s->languageBox->currentRecord().dictionaryName, "nl_NL");
    EXPECT_EQ(markedWords(again), QStringList{"fuot"});
    // Taking the language from the page must not count as an edit, or each page with a language
    // would look changed as soon as it is opened.
    EXPECT_FALSE(again->isModified());

    // A page of another speller's Dutch finds the Dutch dictionary; a
    // language nobody offers leaves it unchecked.
    struct Case {
        int code;
        QString dictionary;
    };
    // The kind 1 code has no item of its own and falls back to the hunspell one for Dutch. No item
    // has the identifier 0x0419 in the box, so "No Spellcheck" is chosen, whose dictionary name is
    // empty.
    const Case cases[] = {
        {1043 | (1 << 16), "nl_NL"},
        {1033 | (2 << 16), "en_US"},
        {0x0419 | (2 << 16), ""},
    };
    for (const Case &k : cases) {
        again->spellLanguage = k.code;
        s->selectSpellLanguage();
        EXPECT_EQ(s->languageBox->currentRecord().dictionaryName, k.dictionary) << k.code;
        // Under English the Dutch sentence has marks and under Dutch "fuot" has one, so marks are
        // missing exactly where no dictionary was chosen.
        EXPECT_EQ(markedWords(again).isEmpty(), k.dictionary.isEmpty()) << k.code;
    }
}
