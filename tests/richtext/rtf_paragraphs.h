/*
 * Walks RTF bytes once and turns the body into paragraphs made of runs, so that tests can ask
 * which formatting words apply to a given piece of text. A stack holds the words in force for each
 * open group, and text is added to the current run or starts a new one when the words differ.
 * Control words are sorted by name into paragraph words, run words and ones that are ignored. The
 * search functions at the end work on the finished list. It reads just enough RTF for tests and
 * does not report malformed input.
 */
#pragma once
// The body of an RTF file as paragraphs of runs, each with the words a word
// processor keeps on it: for tests that check on which paragraph or text a
// kept word ("\s2", "\tx720", "\cs15", "\highlight7") lands, not only that
// the file holds it somewhere.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <vector>

namespace richtest {

struct RtfRun {
    QString text;
    QByteArrayList words; // "\cs15", "\highlight7", "\uldb"
};

struct RtfParagraph {
    QByteArrayList words; // "\s2", "\tqr", "\tx720", "\brdrb", "\cbpat3"
    std::vector<RtfRun> runs;
    QString text() const
    {
        QString t;
        for (const RtfRun &r : runs)
            t += r.text;
        return t;
    }
    // Compares the whole word with its number: "\tx720" is found, "\tx" alone is not.
    bool has(const QByteArray &word) const { return words.contains(word); }
};

namespace rtfparagraphs {

inline bool isParagraphWord(const QByteArray &name)
{
    static const char *const words[] = {"s",     "tx",     "tb",     "tqr",    "tqc",   "tqdec", "tldot",
                                        "tlhyph", "tlul",  "tlth",   "tleq",   "tlmdot", "box",   "brsp",
                                        "cbpat", "cfpat",  "shading"};
    for (const char *w : words)
        if (name == w)
            return true;
    return name.startsWith("brdr");
}

inline bool isRunWord(const QByteArray &name)
{
    return name == "cs" || name == "highlight" || name == "chcbpat" || name == "chcfpat" || name == "chshdng"
           || (name.startsWith("ul") && name != "ul" && name != "ulnone" && name != "ulc");
}

// Groups whose text is not the body's.
inline bool isSkippedGroup(const QByteArray &name)
{
    static const char *const groups[] = {"fonttbl", "colortbl", "stylesheet", "info",    "listtable",
                                         "listoverridetable", "listtext", "pntext", "header", "headerl",
                                         "headerr", "headerf", "footer",  "footerl",  "footerr",
                                         "footerf", "pict",   "fldinst", "generator", "bkmkstart",
                                         "bkmkend", "shpinst", "nonshppict", "object", "footnote"};
    for (const char *g : groups)
        if (name == g)
            return true;
    return false;
}

} // namespace rtfparagraphs

// The paragraphs of an RTF file's body (table cells end paragraphs too).
inline std::vector<RtfParagraph> rtfParagraphs(const QByteArray &rtf)
{
    using namespace rtfparagraphs;
    // Copied when a group opens and dropped when it closes, so changes inside a group end with it;
    // `skip` is inherited by nested groups in the same way.
    struct State {
        QByteArrayList para;
        QByteArrayList chars;
        bool skip = false;
    };
    std::vector<State> stack{State{}};
    std::vector<RtfParagraph> out;
    RtfParagraph current;
    bool groupStart = false;
    int skipChars = 0;
    const auto addText = [&](const QString &t) {
        State &s = stack.back();
        if (s.skip)
            return;
        if (skipChars > 0) {
            --skipChars;
            return;
        }
        if (current.runs.empty() || current.runs.back().words != s.chars)
            current.runs.push_back(RtfRun{QString(), s.chars});
        current.runs.back().text += t;
    };
    const auto endParagraph = [&] {
        // A paragraph has the words in force where it ends, not where it starts. They stay in
        // force for the next paragraph until \pard clears them.
        current.words = stack.back().para;
        out.push_back(current);
        current = RtfParagraph();
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            groupStart = true;
            continue;
        }
        if (c == '}') {
            // The bottom state stays, so surplus closing braces cannot empty the stack that
            // `back()` relies on.
            if (stack.size() > 1)
                stack.pop_back();
            groupStart = false;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            groupStart = false;
            addText(QString(QLatin1Char(c)));
            continue;
        }
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
            ++i;
            // "\*" counts only as the first thing in a group, and hides the group whatever word
            // follows.
            if (next == '*' && groupStart)
                stack.back().skip = true;
            else if (next == '\'' && i + 2 < n) {
                addText(QString(QChar(QByteArray(rtf.constData() + i + 1, 2).toInt(nullptr, 16))));
                i += 2;
            } else if (next == '\\' || next == '{' || next == '}')
                addText(QString(QLatin1Char(next)));
            else if (next == '~')
                addText(QString(QChar(0xA0)));
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && ((rtf[j] >= 'a' && rtf[j] <= 'z') || (rtf[j] >= 'A' && rtf[j] <= 'Z')))
            ++j;
        const QByteArray name = rtf.mid(i + 1, j - i - 1);
        const qsizetype digits = j;
        if (j < n && rtf[j] == '-')
            ++j;
        while (j < n && rtf[j] >= '0' && rtf[j] <= '9')
            ++j;
        const QByteArray param = rtf.mid(digits, j - digits);
        if (j < n && rtf[j] == ' ')
            ++j;
        // The loop adds one, so this lands on the first character after the word. For "\tx720 a"
        // at 0, `j` ends at 7, past the blank, and "a" is read next.
        i = j - 1;
        State &s = stack.back();
        if (groupStart && isSkippedGroup(name))
            s.skip = true;
        groupStart = false;
        if (s.skip)
            continue;
        const QByteArray word = '\\' + name + param;
        if (name == "par" || name == "cell")
            endParagraph();
        else if (name == "pard")
            s.para.clear();
        else if (name == "plain")
            s.chars.clear();
        else if (name == "tab")
            addText(QStringLiteral("\t"));
        else if (name == "line")
            addText(QStringLiteral("\n"));
        else if (name == "u") {
            // Numbers above 32767 are written as negative ones; the cast brings them back, so
            // -10179 becomes 55357.
            addText(QString(QChar(ushort(param.toInt()))));
            skipChars = 1;
        } else if (isParagraphWord(name))
            s.para << word;
        else if (isRunWord(name))
            s.chars << word;
    }
    // Text after the last \par still makes a paragraph; an empty rest does not.
    if (!current.runs.empty())
        endParagraph();
    return out;
}

// The first paragraph whose text holds `text` (nullptr: none).
inline const RtfParagraph *rtfParagraphWith(const std::vector<RtfParagraph> &paragraphs, const QString &text)
{
    // The pointer leads into `paragraphs`, so the caller has to keep that vector alive.
    for (const RtfParagraph &p : paragraphs)
        if (p.text().contains(text))
            return &p;
    return nullptr;
}

// The first run whose text holds `text` (nullptr: none).
inline const RtfRun *rtfRunWith(const std::vector<RtfParagraph> &paragraphs, const QString &text)
{
    // Text that is split over two runs is not found, since each run is searched by itself.
    for (const RtfParagraph &p : paragraphs)
        for (const RtfRun &r : p.runs)
            if (r.text.contains(text))
                return &r;
    return nullptr;
}

} // namespace richtest
