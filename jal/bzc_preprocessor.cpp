/*
 * Translates a marked BZC source into plain BZC text in one forward pass. prepare() joins the
 * source and its include files into one buffer of trimmed lines, readWord() cuts it into words,
 * and handleWord() either adds a word to the statement in `line` or runs a rule that writes lines
 * of its own. Finished statements go through writeLine(), which records a source position for each
 * output line and holds blank lines back so that extra output can take their place. The rules
 * share one cursor: whichever reads ahead leaves `cur` and `eol` for handleWord(), which ends the
 * statement when `eol` is set.
 */
#include "jal/bzc_preprocessor.h"

#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace zorvo {

namespace {

constexpr QChar kEndMarker(4);
constexpr QChar kCr('\r');

// Delphi's Trim: everything up to and including the blank goes.
QString trimControl(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= ' ')
        ++b;
    while (e > b && s.at(e - 1).unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// The characters that end a word. A colon is not among them, so the case label "1:" reaches
// handleWord() in one piece, and neither is "+", so the index "i+1" is a single word.
bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case 4:
    case '\r':
    case ' ':
    case '(':
    case ')':
    case ',':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

bool isComparison(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>');
}

// The largest variable a TI-83/84 calculator holds: its size is a 16-bit word.
constexpr qint64 kMaxArrayBytes = 65535;

// Text that is not a whole number within the range of int gives 0, as a constant's name does; a
// negative number comes back as it is, and arrayEnd() tests for it.
int numberOrZero(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

const QStringList &BzcPreprocessor::keywords()
{
    static const QStringList words = {
        "and", "arg", "begin", "back", "byte", "const", "else", "end", "end_menu_definition", "endif", "endloop",
        "exit", "fend", "for", "force", "forward", "fstart", "function", "if", "int", "loop", "mem", "menu",
        "menu_definition", "next", "or", "return", "romcall", "sprite", "start", "string", "sysvar", "then", "to",
        "while",
    };
    return words;
}

// Only the last extension is exchanged: "game.v2.bzc" becomes "game.v2.bcz". A dot in first place
// starts no extension, so ".game" becomes ".game.bcz".
QString BzcPreprocessor::outputPath(const QString &sourcePath)
{
    const QFileInfo fi(sourcePath);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return fi.path() + QLatin1Char('/') + base + QStringLiteral(".bcz");
}

BzcPreprocessor::BzcPreprocessor(QString programDir)
    : m_programDir(std::move(programDir))
{
}

// One run's state: the buffer with its word cursor and everything the
// dialect keeps between words.
struct BzcPreprocessor::Impl {
    BzcPreprocessor &owner;
    QString buf;
    qsizetype cur = 0;
    std::vector<qsizetype> lineStarts;  // buffer offset of each buffer line
    std::vector<BzcSourcePos> origins;  // where each buffer line came from

    QString word;
    bool eol = false;
    int wordLine = 0;                   // buffer line of the current word

    QString line;
    QString closer;
    int heldBack = 1;

    bool inCase = false;
    QString caseExpr;
    int branches = 0;
    // Set while the brackets of a known array are read: words then go to wordList only, as
    // arrayEnd() writes the whole access itself.
    bool arrayFlag = false;

    QHash<QString, int> menus;          // lower-case name -> options
    QHash<QString, int> byteArrays;     // lower-case name -> first dimension
    QHash<QString, int> wordArrays;
    QStringList definedArrays;
    QStringList wordList;
    QString error;

    explicit Impl(BzcPreprocessor &o) : owner(o) {}

    int lineAt(qsizetype pos) const
    {
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), pos);
        return int(it - lineStarts.begin()) - 1;
    }

    BzcSourcePos origin(int bufferLine) const
    {
        if (bufferLine >= 0 && size_t(bufferLine) < origins.size())
            return origins[size_t(bufferLine)];
        return origins.empty() ? BzcSourcePos{} : origins.back();
    }

    // Blank text is only counted; the count is paid out as empty lines once text follows, so blank
    // lines at the end of the source never come out. m_out and m_outSources grow together to keep
    // one position per output line.
    void writeLine(const QString &text, int bufferLine)
    {
        if (text.trimmed().isEmpty()) {
            ++heldBack;
            return;
        }
        for (; heldBack > 0; --heldBack) {
            owner.m_out << QString();
            owner.m_outSources.push_back(origin(bufferLine));
        }
        owner.m_out << text;
        owner.m_outSources.push_back(origin(bufferLine));
    }

    void endLine()
    {
        writeLine(line + closer, wordLine);
        line.clear();
        closer.clear();
    }

    qsizetype lineEnd(qsizetype from) const
    {
        qsizetype p = from;
        while (p < buf.size() && buf.at(p) != kCr && buf.at(p) != kEndMarker)
            ++p;
        return p;
    }

    void skipRestOfLine()
    {
        cur = lineEnd(cur);
        eol = true;
    }

    // Moves to the next word and returns false at the end marker. A carriage return is read as an
    // empty word, and `eol` is then true only if the next line is blank or the buffer ends;
    // handleWord() recognises blank lines by that.
    bool readWord()
    {
        while (cur < buf.size() && buf.at(cur) == QLatin1Char(' '))
            ++cur;
        if (cur >= buf.size() - 1)
            return false;
        wordLine = lineAt(cur);
        const QChar c = buf.at(cur);
        if (c == QLatin1Char('"')) {
            // A string stays one word with its blanks and separators. One left open ends at the
            // line end and still gets its closing quote.
            qsizetype j = cur + 1;
            while (j < buf.size() && buf.at(j) != QLatin1Char('"') && buf.at(j) != kCr && buf.at(j) != kEndMarker)
                ++j;
            word = buf.mid(cur, j - cur) + QLatin1Char('"');
            cur = j;
            if (cur < buf.size() && buf.at(cur) == QLatin1Char('"'))
                ++cur;
        } else if (isSeparator(c)) {
            qsizetype len = 1;
            if (isComparison(c) && cur + 1 < buf.size() && isComparison(buf.at(cur + 1)))
                len = 2;
            word = buf.mid(cur, len);
            cur += len;
        } else {
            qsizetype j = cur;
            while (j < buf.size() && !isSeparator(buf.at(j)))
                ++j;
            word = buf.mid(cur, j - cur);
            cur = j;
        }
        word = trimControl(word);

        // Other spellings are exchanged before handleWord() sees them, so it meets START and NEXT
        // rather than begin and end_for. A quoted string keeps its quotes and never matches.
        static const QHash<QString, QString> blockWords = {
            {"end_for", "NEXT"}, {"endfor", "NEXT"},   {"end_if", "ENDIF"},        {"end_loop", "ENDLOOP"},
            {"end_asm", "ENDASM"}, {"begin", "START"}, {"word", "INT"}, {"end_function_def", "FEND"},
        };
        const auto it = blockWords.constFind(word.toLower());
        if (it != blockWords.constEnd())
            word = it.value();

        // Looks at the one character after the word, which relies on prepare() having trimmed the
        // line: a blank before the carriage return would hide the line end.
        eol = cur >= buf.size() || buf.at(cur) == kCr || buf.at(cur) == kEndMarker;
        return true;
    }

    // ---- arrays ----
    void arrayEnd()
    {
        // Runs on "]" and treats the words after the last "[" as the indices, with the array's
        // name just before the bracket. Commas never reach wordList, so [3,2] arrives as two
        // words.
        qsizetype k = -1;
        for (qsizetype i = wordList.size() - 1; i >= 1; --i) {
            if (wordList.at(i).contains(QLatin1Char('['))) {
                k = i;
                break;
            }
        }
        if (k < 0 && !wordList.isEmpty())
            k = 0;
        if (k < 0) {
            error = QStringLiteral("found array closing bracket \"]\", but no opening bracket");
            return;
        }
        const QString taken = wordList.at(k);
        if (taken != QLatin1String("[")) {
            error = QStringLiteral("found array closing bracket \"]\", but no opening bracket");
        } else if (k == 0) {
            error = QStringLiteral("wrong array dimension");
        } else {
            const QString name = wordList.at(k - 1);
            const QString key = name.toLower();
            const QStringList idx = wordList.mid(k + 1);
            // A known name is an element access. With byte_array g[10,5], g[3,2] becomes GET
            // (g+3+10*2), byte 23 of the array; for a word_array the same sum is doubled: GETINT
            // (g+2*(3+10*2)), byte 46. A second definition of the name would land here too.
            if (byteArrays.contains(key)) {
                if (idx.size() == 1)
                    line += QStringLiteral(" GET (") + name + QLatin1Char('+') + idx[0] + QLatin1Char(')');
                else if (idx.size() == 2)
                    line += QStringLiteral(" GET (") + name + QLatin1Char('+') + idx[0] + QLatin1Char('+')
                        + QString::number(byteArrays.value(key)) + QLatin1Char('*') + idx[1] + QLatin1Char(')');
                else
                    error = QStringLiteral("Array diemension error");
                arrayFlag = false;
            } else if (wordArrays.contains(key)) {
                if (idx.size() == 1)
                    line += QStringLiteral(" GETINT (") + name + QStringLiteral("+2*") + idx[0] + QLatin1Char(')');
                else if (idx.size() == 2)
                    line += QStringLiteral(" GETINT (") + name + QStringLiteral("+2*(") + idx[0] + QLatin1Char('+')
                        + QString::number(wordArrays.value(key)) + QLatin1Char('*') + idx[1] + QStringLiteral("))");
                else
                    error = QStringLiteral("Array diemension error");
                arrayFlag = false;
            } else if (idx.size() > 2) {
                error = QStringLiteral("Array diemension error");
            } else {
                definedArrays << name;
                const QString kind = k >= 2 ? wordList.at(k - 2).toLower() : QString();
                const bool isArrayKind = kind == QLatin1String("byte_array") || kind == QLatin1String("word_array");
                // Each dimension and the running size are checked against the
                // largest variable the calculator holds before multiplying on.
                qint64 size = idx.isEmpty() ? 0 : 1;
                bool negative = false;
                for (const QString &i : idx) {
                    const int dim = numberOrZero(i);
                    negative = negative || dim < 0;
                    // Once the size is past the limit it is multiplied no further, so the product
                    // is at most 65535 times the largest int and cannot overflow 64 bits. A
                    // byte_array of [300,300] stops at 90000 and is refused.
                    if (dim >= 0 && size <= kMaxArrayBytes)
                        size *= dim;
                }
                if (kind == QLatin1String("word_array") && size <= kMaxArrayBytes)
                    size *= 2;
                const int firstDim = idx.isEmpty() ? 0 : numberOrZero(idx[0]);
                if (isArrayKind && negative) {
                    error = QStringLiteral("wrong array dimension");
                } else if (isArrayKind && size > kMaxArrayBytes) {
                    error = QStringLiteral("array too large (more than %1 bytes)").arg(kMaxArrayBytes);
                } else if (kind == QLatin1String("byte_array")) {
                    byteArrays.insert(key, firstDim);
                    // The words of the definition already stand in `line`, so it is replaced and
                    // not extended: byte_array g[10,5] leaves "MEM g 50", and a word_array of that
                    // shape "MEM g 100".
                    line = QStringLiteral("MEM ") + name + QLatin1Char(' ') + QString::number(size);
                } else if (kind == QLatin1String("word_array")) {
                    wordArrays.insert(key, firstDim);
                    line = QStringLiteral("MEM ") + name + QLatin1Char(' ') + QString::number(size);
                } else {
                    error = QStringLiteral("Array definition expected");
                }
            }
        }
        if (k > 0)
            wordList.removeAt(k - 1);
    }

    // Tells a store into an array element from a plain assignment by what `line` holds when "="
    // arrives. a[3] = 5 has left " GET (a+3)", which turns into " PUT (a+3) (", and endLine() adds
    // the bracket after the value: " PUT (a+3) ( 5)". An element on the right side is read later
    // and stays a GET.
    void assignment()
    {
        // Only a "get" that starts a word: a name such as "budget" stays.
        static const QRegularExpression get(QStringLiteral("\\bget "), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression getint(QStringLiteral("\\bgetint "), QRegularExpression::CaseInsensitiveOption);
        QRegularExpressionMatch m = get.match(line);
        if (m.hasMatch()) {
            line.replace(m.capturedStart(), 4, QStringLiteral("PUT "));
        } else if ((m = getint.match(line)).hasMatch()) {
            line.replace(m.capturedStart(), 7, QStringLiteral("PUTINT "));
        } else {
            line += QStringLiteral(" =");
            return;
        }
        line += QStringLiteral(" (");
        closer = QStringLiteral(")");
    }

    // ---- statements ----
    void functionDef()
    {
        // Two output lines come from one: "function_def add a,b" gives "FUNCTION add ARG 2" and
        // "FSTART add a b".
        const int defLine = wordLine;
        QString name;
        if (!eol && readWord())
            name = word;
        QString params;
        int count = 0;
        while (!eol && readWord()) {
            if (word == QLatin1String(","))
                params += QLatin1Char(' ');
            else {
                params += word;
                ++count;
            }
        }
        writeLine(QStringLiteral("FUNCTION ") + name + QStringLiteral(" ARG ") + QString::number(count), defLine);
        writeLine(QStringLiteral("FSTART ") + name + QLatin1Char(' ') + params, defLine);
        // handleWord() still ends the source line with an empty `line`, which would count as a
        // blank; this cancels it.
        --heldBack;
    }

    // Each line with text up to end_menu_definition is one option. A menu m with the options "New"
    // and "Quit" gives STRING m0 = "New", STRING m1 = "Quit", MEM m 4 (two bytes per option) and
    // one menuoption line for each. Without an end word the options run to the end of the source.
    void menuDefinition()
    {
        const int defLine = wordLine;
        QString name;
        if (!eol && readWord())
            name = word;
        skipRestOfLine();
        QStringList options;
        std::vector<int> optionLines;
        QString current;
        int currentLine = defLine;
        while (readWord()) {
            if (word.toLower() == QLatin1String("end_menu_definition"))
                break;
            if (!word.isEmpty()) {
                if (current.isEmpty())
                    currentLine = wordLine;
                current += word;
            }
            if (eol && !current.isEmpty()) {
                options << current;
                optionLines.push_back(currentLine);
                current.clear();
            }
        }
        const int n = int(options.size());
        // The definition, its n options and the end word are n + 2 source lines. Taking them off
        // drops blanks owed from before, and a count below zero lets later blank lines pass
        // without output, which makes room for the 2n + 1 lines written.
        heldBack -= n + 2;
        for (int k = 0; k < n; ++k)
            writeLine(QStringLiteral("STRING ") + name + QString::number(k) + QStringLiteral(" = ") + options[k],
                      optionLines[size_t(k)]);
        writeLine(QStringLiteral("MEM ") + name + QLatin1Char(' ') + QString::number(2 * n), wordLine);
        for (int k = 0; k < n; ++k)
            writeLine(QStringLiteral("menuoption ") + name + QLatin1Char(' ') + QString::number(k) + QLatin1Char(' ')
                          + name + QString::number(k),
                      wordLine);
        menus.insert(name.toLower(), n);
    }

    // Copies whole lines instead of words, so the code keeps its inner blanks and commas and gets
    // no keyword handling, only upper case. Either end word closes the block and is itself
    // written; without one the block runs to the end of the buffer.
    void asmBlock()
    {
        const int asmLine = wordLine;
        writeLine(QStringLiteral("ASM"), asmLine);
        cur = lineEnd(cur);
        while (cur < buf.size() - 1) {
            ++cur; // past the carriage return
            const qsizetype e = lineEnd(cur);
            const QString text = buf.mid(cur, e - cur);
            writeLine(text.toUpper(), lineAt(cur));
            cur = e;
            const QString t = text.trimmed().toLower();
            if (t == QLatin1String("endasm") || t == QLatin1String("end_asm"))
                break;
        }
        line.clear();
        // The end line is already written. Leaving `eol` set would have handleWord() end an empty
        // line and count a blank too many.
        eol = false;
    }

    void handleWord()
    {
        error.clear();
        if (word.isEmpty() && eol) {
            endLine();
            return;
        }
        // Commas outside strings are dropped from the output. This return comes before the
        // end-of-line test, so a comma at the end of a line joins a following line with text to
        // the same statement.
        if (word.isEmpty() || word == QLatin1String(","))
            return;
        const int lineOfWord = wordLine;
        if (keywords().contains(word, Qt::CaseInsensitive))
            word = word.toUpper();
        const QString lw = word.toLower();

        if (lw == QLatin1String("end_case")) {
            inCase = false;
            // Branches are nested, not parallel: each label after the first sits in the ELSE of
            // the one before, so each IF needs its own ENDIF. With case x, the labels 1: and 2:
            // give IF x==1 THEN, ELSE, IF x==2 THEN and, at the end, two ENDIFs.
            for (int i = 0; i < branches; ++i)
                writeLine(QStringLiteral("ENDIF"), wordLine);
            branches = 0;
            skipRestOfLine();
            line.clear();
        } else if (inCase && lw == QLatin1String("else")) {
            writeLine(QStringLiteral("ELSE"), wordLine);
            line.clear();
            eol = false;
        } else if (inCase && word.contains(QLatin1Char(':'))) {
            if (branches > 0)
                writeLine(QStringLiteral("ELSE"), wordLine);
            QString value = word;
            value.remove(QLatin1Char(':'));
            writeLine(QStringLiteral("IF ") + caseExpr + QStringLiteral("==") + value.trimmed() + QStringLiteral(" THEN"),
                      wordLine);
            ++branches;
            line.clear();
            eol = false;
        } else if (lw == QLatin1String("case")) {
            caseExpr = (!eol && readWord()) ? word : QString();
            inCase = true;
            branches = 0;
            skipRestOfLine();
            line.clear();
        } else if (lw == QLatin1String("function_def")) {
            functionDef();
        } else if (lw == QLatin1String("menu_definition")) {
            menuDefinition();
        } else if (lw == QLatin1String("menu")) {
            const QString name = (!eol && readWord()) ? word : QString();
            const auto it = menus.constFind(name.toLower());
            const int last = it == menus.constEnd() ? 0 : it.value() - 1;
            line += QStringLiteral(" menu ") + name + QLatin1Char(' ') + QString::number(last);
            endLine();
        } else if (lw == QLatin1String("]")) {
            arrayEnd();
        } else if (word.startsWith(QLatin1Char('#'))) {
            const qsizetype e = lineEnd(cur);
            QString rest = buf.mid(cur, e - cur);
            while (!rest.isEmpty() && rest.at(0) == QLatin1Char(' '))
                rest.remove(0, 1);
            line += word + QLatin1Char(' ') + rest;
            cur = e;
            eol = true;
        } else if (lw == QLatin1String("asm")) {
            asmBlock();
        } else if (byteArrays.contains(lw) || wordArrays.contains(lw)) {
            arrayFlag = true;
            wordList << word;
        } else if (word == QLatin1String("=")) {
            assignment();
        } else {
            wordList << word;
            if (!arrayFlag)
                line += QLatin1Char(' ') + word;
        }

        if (eol)
            endLine();
        if (!error.isEmpty())
            owner.m_messages.push_back({QStringLiteral("Zorvo ERROR: ") + error, origin(lineOfWord)});
    }

    // ---- buffer ----
    struct SourceLine {
        QString text;
        BzcSourcePos pos;
    };

    static bool readLines(const QString &path, QStringList &lines)
    {
        QString text;
        TextFileFormat format;
        if (!QFileInfo(path).isFile() || !readDocumentString(path, text, format))
            return false;
        lines = splitLines(text);
        return true;
    }

    void prepare(const QString &sourcePath, const QStringList &sourceLines, int &lineOffset)
    {
        std::vector<SourceLine> lines;
        lines.reserve(size_t(sourceLines.size()));
        for (int i = 0; i < sourceLines.size(); ++i)
            lines.push_back({sourceLines[i], {sourcePath, i + 1}});

        const QString sourceDir = QFileInfo(sourcePath).path();
        // From the bottom up, so that the lines put in at i never shift an index still to be
        // visited. Inserted lines are not visited themselves, so an include inside an include file
        // is not resolved.
        for (int i = int(lines.size()) - 1; i >= 0; --i) {
            const QString lower = lines[size_t(i)].text.trimmed().toLower();
            if (!lower.startsWith(QLatin1String("include")))
                continue;
            const QString name = lines[size_t(i)].text.mid(7).trimmed();
            lines.erase(lines.begin() + i);
            if (name.isEmpty())
                continue;
            QString found;
            for (const QString &dir : {sourceDir, QDir(owner.m_programDir).filePath(QStringLiteral("BZC"))}) {
                const QString candidate = QDir(dir).filePath(name);
                if (QFileInfo(candidate).isFile()) {
                    found = candidate;
                    break;
                }
            }
            QStringList included;
            if (found.isEmpty() || !readLines(found, included))
                continue;
            std::vector<SourceLine> inserted;
            for (int k = 0; k < included.size(); ++k)
                inserted.push_back({included[k], {found, k + 1}});
            lines.insert(lines.begin() + i, inserted.begin(), inserted.end());
            lineOffset += int(included.size()) - 2;
        }

        buf.clear();
        lineStarts.clear();
        origins.clear();
        for (SourceLine &l : lines) {
            QString t = l.text;
            qsizetype p = t.indexOf(QLatin1String("//"));
            if (p >= 0)
                t.truncate(p);
            p = t.indexOf(QLatin1Char(';'));
            if (p >= 0)
                t.truncate(p);
            t = trimControl(t);
            t.remove(QLatin1Char('\n'));
            t.remove(kCr);
            lineStarts.push_back(buf.size());
            origins.push_back(l.pos);
            buf += t;
            buf += kCr;
        }
        const qsizetype marker = buf.indexOf(QLatin1String("#jal_processor"), 0, Qt::CaseInsensitive);
        // Replaced by a blank, or the marker would go out as a directive.
        if (marker >= 0)
            buf.replace(marker, 14, QStringLiteral(" "));
        // Dropping blanks before ":" shifts text inside lines only; recompute
        // the line starts afterwards.
        // One pass (a long run of blanks must not cost one pass per blank).
        QString joined;
        joined.reserve(buf.size());
        // Turns "1 :" into "1:", so the label is one word. Carriage returns are not chopped, which
        // keeps a line that starts with ":" apart from the line before and leaves `origins`
        // matching the buffer lines.
        for (const QChar c : std::as_const(buf)) {
            if (c == QLatin1Char(':'))
                while (!joined.isEmpty() && joined.back() == QLatin1Char(' '))
                    joined.chop(1);
            joined += c;
        }
        buf = joined;
        lineStarts.clear();
        lineStarts.push_back(0);
        for (qsizetype i = 0; i < buf.size(); ++i)
            if (buf.at(i) == kCr)
                lineStarts.push_back(i + 1);
        // Added last, after the line starts were taken; readWord() and asmBlock() stop at size() -
        // 1 because this is the final character.
        buf += kEndMarker;
    }
};

QStringList BzcPreprocessor::process(const QString &sourcePath, const QStringList &sourceLines, int &lineOffset)
{
    m_out.clear();
    m_outSources.clear();
    m_messages.clear();
    m_error.clear();
    lineOffset = 0;

    Impl run(*this);
    run.prepare(sourcePath, sourceLines, lineOffset);
    while (run.readWord())
        run.handleWord();
    return m_out;
}

// False means a failed read or write only; mistakes found in translation are in messages(), and
// the file is written all the same.
bool BzcPreprocessor::run(const QString &sourcePath, int &lineOffset)
{
    lineOffset = 0;
    QString text;
    TextFileFormat format;
    QString why;
    if (!QFileInfo(sourcePath).isFile() || !readDocumentString(sourcePath, text, format, &why)) {
        m_error = why.isEmpty() ? QStringLiteral("Cannot read ") + sourcePath : why;
        return false;
    }
    process(sourcePath, splitLines(text), lineOffset);
    QString outText;
    const QString eol = lineEndString(format.lineEnd);
    for (const QString &l : std::as_const(m_out))
        outText += l + eol;
    // The source's code page (Windows-1252 or another) or UTF-8 without a
    // byte-order mark, as the source; a character from an include file that
    // the code page cannot hold stops the run instead of reaching the
    // compiler as '?'.
    TextFileFormat output;
    if (format.encoding == TextEncoding::Windows1252 || format.encoding == TextEncoding::CodePage) {
        output.encoding = format.encoding;
        output.codePage = format.codePage;
    }
    if (!writeDocumentString(outputPath(sourcePath), outText, output, &why)) {
        m_error = QStringLiteral("Cannot write ") + outputPath(sourcePath)
                  + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    return true;
}

bool preprocessBzcSource(const QString &sourcePath, int &lineOffset, const std::function<void(const BzcMessage &)> &log)
{
    BzcPreprocessor pre(shippedDir());
    const bool ok = pre.run(sourcePath, lineOffset);
    if (log) {
        for (const BzcMessage &m : pre.messages())
            log(m);
        if (!ok)
            log({QStringLiteral("Zorvo ERROR: ") + pre.errorString(), {sourcePath, 0}});
    }
    return ok;
}

} // namespace zorvo
