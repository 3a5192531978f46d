// Times the spell checking of one text file the way the rich-text editor
// checks it: opening the hunspell dictionary, splitting every line into
// words and checking each word. One run per call; milliseconds on stdout as
//   check <ms> words <n> misspelled <m>
// With "--list" first, it prints instead each misspelled word on a line, as
// `hunspell -l` does; benchmarks/spelling_vs_hunspell.py runs it so, as a
// whole process like hunspell, and compares the words.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "richtext/spelling/spell_checker.h"
#include "richtext/spelling/spell_language.h"
#include "richtext/spelling/spell_words.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    if (list) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: spelling_bench <text file> [dictionary name]\n");
        return 2;
    }
    const QString dictionary = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en_US");
    QElapsedTimer t;
    t.start();
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    SpellChecker checker;
    for (const SpellLanguageItem &item : spellLanguageItems(LangOption::Abbreviation))
        if (item.record.dictionaryName == dictionary)
            checker.configure(item.record, item.text, LangOption::Abbreviation);
    // Every word is checked, as `hunspell -l` checks every word.
    checker.ignoreRules = SpellIgnoreRules{false, false, false};
    if (!checker.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(checker.lastError()));
        return 1;
    }
    const QString wordChars = checker.wordCharacters();
    int words = 0;
    int misspelled = 0;
    {
        // The text is let go once it is checked, before the dictionary.
        const QString text = QString::fromUtf8(f.readAll());
        // Line by line, as the editor checks paragraph by paragraph; "\r\n",
        // "\n" and "\r" end a line.
        const QStringView all(text);
        qsizetype at = 0;
        while (at <= all.size()) {
            qsizetype end = at;
            while (end < all.size() && all[end] != u'\n' && all[end] != u'\r')
                ++end;
            const QStringView line = all.sliced(at, end - at);
            at = end + (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);
            for (const SpellWord &w : spellWords(line, wordChars)) {
                ++words;
                const QString word = line.sliced(w.start, w.length).toString();
                if (!checker.isCorrect(word)) {
                    ++misspelled;
                    if (list)
                        std::printf("%s\n", word.toUtf8().constData());
                }
            }
        }
    }
    if (!list)
        std::printf("check %.3f words %d misspelled %d\n", t.nsecsElapsed() / 1e6, words, misspelled);
    return 0;
}
