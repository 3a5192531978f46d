// Own tokenizers: a line with its incoming range gives the expected tokens and
// outgoing range; real files from the system are tokenized with tokens tiling
// every line.
#include "editor/highlight/python_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace zorvo;

namespace {

// Runs the tokenizers without an editor: one line and the range state left by the line before go
// in, tokens and a new range state come out. scan does this for a single line and checks that the
// tokens cover it without gap or overlap; tables of cases then compare kinds, texts and outgoing
// state. The range state is an integer that carries an open comment or string from line to line,
// so lines must be fed in order. At the end, files installed on the system are run through the
// same cover check, without any expected tokens.
struct Tok
{
    int kind;
    QByteArray text;
    bool operator==(const Tok &o) const { return kind == o.kind && text == o.text; }
};

// GoogleTest finds this by its name and the argument's namespace, and prints tokens readably when
// a comparison of two lists fails. Without it the report would show raw bytes.
void PrintTo(const Tok &t, std::ostream *os) { *os << "{" << t.kind << ", \"" << t.text.constData() << "\"}"; }

// rangeOut is what the caller passes as rangeIn for the following line.
struct Scan
{
    std::vector<Tok> tokens;
    int rangeOut = 0;
};

// Tokenizes one line and checks on the way that the tokens tile it.
Scan scan(SyntaxHighlighter &hl, const QByteArray &line, int rangeIn = 0)
{
    Scan s;
    // The state has to be set before startLine, which already reads the first token: the loop asks
    // for a token's kind before nextToken is ever called. Set later, the first token of a
    // continued comment would be read as code.
    hl.setRangeState(rangeIn);
    hl.startLine(line, 0);
    int expectStart = 0;
    int guard = 0;
    while (!hl.atLineEnd()) {
        // Each token must begin where the one before it ended; a gap would leave characters
        // without a style.
        EXPECT_EQ(hl.tokenStart(), expectStart) << line.constData();
        EXPECT_GT(hl.tokenEnd(), hl.tokenStart()) << line.constData();
        // The expectations above only record a failure and let the loop go on. An empty token
        // would then repeat for ever, so the loop ends there. A token takes at least one byte, so
        // more tokens than bytes also means that the tokenizer is stuck.
        if (hl.tokenEnd() <= hl.tokenStart() || ++guard > line.size() + 1)
            break;
        s.tokens.push_back({hl.tokenKind(), hl.tokenText()});
        expectStart = hl.tokenEnd();
        hl.nextToken();
    }
    // Also catches an end of line reported too early, when the tokens so far do not reach the last
    // byte.
    EXPECT_EQ(expectStart, line.size()) << line.constData();
    // Read only after the last token, because a comment can open or close anywhere in the line.
    s.rangeOut = hl.rangeState();
    return s;
}

struct QNCase
{
    const char *name;
    // A maker and not an object, so that each case starts with a new highlighter and no state or
    // word list passes from one case to the next.
    std::function<std::unique_ptr<WordListHighlighter>()> make;
    QByteArray line;
    int rangeIn;
    std::vector<Tok> expected;
    int rangeOut;
};

std::unique_ptr<WordListHighlighter> jal()
{
    auto h = std::make_unique<JalHighlighter>();
    h->setPreProcs({"description", "include", "mac", "macro"});
    // "Procedure" is written with a capital on purpose: the lookup uses the lower-case form of the
    // word in the text, so this entry can never match, while "var" matches "VAR".
    h->setKeyWords({"var", "byte", "forever", "loop", "end", "Procedure"});
    h->setCommands({"delay_1ms"});
    return h;
}
// No word lists are set, so words come out as plain identifiers and a case shows only the rules of
// the character tables.
template <class T> std::unique_ptr<WordListHighlighter> plain() { return std::make_unique<T>(); }

using K = TQNTokenKind;

// Each row gives a name, a maker, the line, the incoming state, the expected tokens and the
// outgoing state. Several rows fix behaviour that looks odd but has to stay: a string breaks off
// before ";" or ":", "0x1F+2" is a single number, "3.25" falls into three tokens, and a small "l"
// in assembler text is cut off from the word it begins.
std::vector<QNCase> qnCases()
{
    return {
        {"jal line comment", jal, "x -- rest ; more", qrNone,
         {{qtIdentifier, "x"}, {qtSpace, " "}, {qtComment, "-- rest ; more"}}, qrNone},
        {"jal semicolon comment", jal, "a; b", qrNone, {{qtIdentifier, "a"}, {qtComment, "; b"}}, qrNone},
        {"jal block comment opens", jal, "a /* start", qrNone,
         {{qtIdentifier, "a"}, {qtSpace, " "}, {qtComment, "/* start"}}, qrCComment},
        {"jal block comment continues", jal, "still inside", qrCComment, {{qtComment, "still inside"}}, qrCComment},
        {"jal block comment closes", jal, "end */ var", qrCComment,
         {{qtComment, "end */"}, {qtSpace, " "}, {qtKey, "var"}}, qrNone},
        {"slash star slash is whole comment", jal, "/*/x", qrNone, {{qtComment, "/*/"}, {qtIdentifier, "x"}}, qrNone},
        {"hex with plus is one number", jal, "0x1F+2 (3)", qrNone,
         {{qtNumber, "0x1F+2"}, {qtSpace, " "}, {qtSymbol, "("}, {qtNumber, "3"}, {qtUnknown, ")"}}, qrNone},
        {"dollar hex", jal, "$FF,1 x", qrNone, {{qtNumber, "$FF,1"}, {qtSpace, " "}, {qtIdentifier, "x"}}, qrNone},
        {"decimal point splits", jal, "3.25", qrNone, {{qtNumber, "3"}, {qtUnknown, "."}, {qtNumber, "25"}}, qrNone},
        {"capital entry never matches, lower matches any case", jal, "Procedure VAR Forever", qrNone,
         {{qtIdentifier, "Procedure"}, {qtSpace, " "}, {qtKey, "VAR"}, {qtSpace, " "}, {qtKey, "Forever"}}, qrNone},
        {"command word", jal, "delay_1ms(5)", qrNone,
         {{qtCommand, "delay_1ms"}, {qtSymbol, "("}, {qtNumber, "5"}, {qtUnknown, ")"}}, qrNone},
        {"preproc runs to blank", jal, "include 16f877_bert", qrNone,
         {{qtPreprocessor, "include"}, {qtSpace, " "}, {qtNumber, "16f877_bert"}}, qrNone},
        {"preproc any case, to paren", jal, "INCLUDE_x(1", qrNone, {{qtIdentifier, "INCLUDE_x"}, {qtSymbol, "("}, {qtNumber, "1"}}, qrNone},
        {"preproc ends before paren", jal, "Macro(a b", qrNone,
         {{qtPreprocessor, "Macro"}, {qtSymbol, "("}, {qtIdentifier, "a"}, {qtSpace, " "}, {qtIdentifier, "b"}}, qrNone},
        {"preproc swallows attached text", jal, "include:abc x", qrNone,
         {{qtPreprocessor, "include:abc"}, {qtSpace, " "}, {qtIdentifier, "x"}}, qrNone},
        {"hash line with detection", jal, "#define X 1", qrNone, {{qtPreprocessor, "#define X 1"}}, qrNone},
        {"open string runs to line end", jal, "\"abc def", qrNone, {{qtString, "\"abc def"}}, qrNone},
        {"string stops before semicolon colon", jal, "\"ab;:cd\"", qrNone,
         {{qtString, "\"ab"}, {qtComment, ";:cd\""}}, qrNone},
        {"closed string and field", jal, "\"a\" 'b'", qrNone,
         {{qtString, "\"a\""}, {qtSpace, " "}, {qtField, "'b'"}}, qrNone},
        {"doubled quote after opening skipped", jal, "'''x' y", qrNone,
         {{qtField, "'''x'"}, {qtSpace, " "}, {qtIdentifier, "y"}}, qrNone},
        {"tab and CR LF are spaces", jal, "a\t\tb\r\n", qrNone,
         {{qtIdentifier, "a"}, {qtSpace, "\t\t"}, {qtIdentifier, "b"}, {qtSpace, "\r\n"}}, qrNone},
        {"minus alone is symbol", jal, "a-b", qrNone, {{qtIdentifier, "a"}, {qtSymbol, "-"}, {qtIdentifier, "b"}}, qrNone},
        {"slash minus is line comment", jal, "/-x", qrNone, {{qtComment, "/-x"}}, qrNone},
        {"minus star opens block", jal, "-*x", qrNone, {{qtComment, "-*x"}}, qrCComment},
        {"utf8 character is one unknown token", jal, "\xC3\xA9t", qrNone, {{qtUnknown, "\xC3\xA9"}, {qtIdentifier, "t"}}, qrNone},
        // Comment rule C
        {"bzc double slash comment", plain<TiBzcHighlighter>, "a // b", qrNone,
         {{qtIdentifier, "a"}, {qtSpace, " "}, {qtComment, "// b"}}, qrNone},
        {"bzc minus slash comment", plain<TiBzcHighlighter>, "-/ b", qrNone, {{qtComment, "-/ b"}}, qrNone},
        {"bzc double minus is two symbols", plain<TiBzcHighlighter>, "--", qrNone, {{qtSymbol, "-"}, {qtSymbol, "-"}}, qrNone},
        {"xcsb block comment", plain<XcsbHighlighter>, "/* x */y", qrNone, {{qtComment, "/* x */"}, {qtIdentifier, "y"}}, qrNone},
        // MatLab
        {"matlab percent comment", plain<MatlabHighlighter>, "x = 1 % note", qrNone,
         {{qtIdentifier, "x"}, {qtSpace, " "}, {qtUnknown, "="}, {qtSpace, " "}, {qtNumber, "1"}, {qtSpace, " "}, {qtComment, "% note"}}, qrNone},
        {"matlab minus is unknown", plain<MatlabHighlighter>, "a--b", qrNone,
         {{qtIdentifier, "a"}, {qtUnknown, "-"}, {qtUnknown, "-"}, {qtIdentifier, "b"}}, qrNone},
        {"matlab slash brace opens percent range", plain<MatlabHighlighter>, "/{ block", qrNone, {{qtComment, "/{ block"}}, qrPercentComment},
        {"matlab slash brace closed on same line by star slash", plain<MatlabHighlighter>, "/{ a */b", qrNone,
         {{qtComment, "/{ a */"}, {qtIdentifier, "b"}}, qrNone},
        {"matlab continued block ignores star slash", plain<MatlabHighlighter>, "a */ b", qrPercentComment, {{qtComment, "a */ b"}}, qrPercentComment},
        {"matlab continued block ends at percent brace", plain<MatlabHighlighter>, "a %} b", qrPercentComment,
         {{qtComment, "a %}"}, {qtSpace, " "}, {qtIdentifier, "b"}}, qrNone},
        {"matlab slash alone", plain<MatlabHighlighter>, "a/b", qrNone, {{qtIdentifier, "a"}, {qtSymbol, "/"}, {qtIdentifier, "b"}}, qrNone},
        // PIC assembler
        {"asm l underscore constant to line end", plain<PicAsmHighlighter>, "l_x EQU 5 ;c", qrNone, {{qtConstant, "l_x EQU 5 ;c"}}, qrNone},
        {"asm l splits word", plain<PicAsmHighlighter>, "label movlw", qrNone,
         {{qtIdentifier, "l"}, {qtIdentifier, "abel"}, {qtSpace, " "}, {qtIdentifier, "movlw"}}, qrNone},
        {"asm capital L is a word", plain<PicAsmHighlighter>, "LATA", qrNone, {{qtIdentifier, "LATA"}}, qrNone},
        {"asm semicolon comment", plain<PicAsmHighlighter>, "W EQU H'0000' ; w", qrNone,
         {{qtIdentifier, "W"}, {qtSpace, " "}, {qtIdentifier, "EQU"}, {qtSpace, " "}, {qtIdentifier, "H"}, {qtField, "'0000'"},
          {qtSpace, " "}, {qtComment, "; w"}}, qrNone},
        // B87 and PICbsc tables
        {"b87 apostrophe is field, quote unknown", plain<B87Highlighter>, "'ab' \"c", qrNone,
         {{qtField, "'ab'"}, {qtSpace, " "}, {qtUnknown, "\""}, {qtIdentifier, "c"}}, qrNone},
        {"b87 dollar minus slash semicolon unknown", plain<B87Highlighter>, "$-/;", qrNone,
         {{qtUnknown, "$"}, {qtUnknown, "-"}, {qtUnknown, "/"}, {qtUnknown, ";"}}, qrNone},
        {"picbsc keeps dollar hex", plain<PicBasicHighlighter>, "$1F -", qrNone, {{qtNumber, "$1F"}, {qtSpace, " "}, {qtUnknown, "-"}}, qrNone},
        {"b87 block range not entered", plain<B87Highlighter>, "/*", qrNone, {{qtUnknown, "/"}, {qtUnknown, "*"}}, qrNone},
    };
}

} // namespace

TEST(QNTokenizer, LinesGiveTokensAndRange)
{
    for (const QNCase &c : qnCases()) {
        // Puts the case name into each failure, including those raised inside scan, which knows
        // only the line.
        SCOPED_TRACE(c.name);
        auto hl = c.make();
        const Scan s = scan(*hl, c.line, c.rangeIn);
        EXPECT_EQ(s.tokens, c.expected);
        EXPECT_EQ(s.rangeOut, c.rangeOut);
    }
}

TEST(QNTokenizer, HashWithoutDetectionIsField)
{
    JalHighlighter hl;
    hl.setDetectPreprocessor(false);
    // With detection on, a "#" line is one preprocessor token up to its end. With it off, "#"
    // starts a field that takes the digits after it but no letters: "#12" is one token, "#abc" is
    // two.
    EXPECT_EQ(scan(hl, "#12 x").tokens, (std::vector<Tok>{{qtField, "#12"}, {qtSpace, " "}, {qtIdentifier, "x"}}));
    EXPECT_EQ(scan(hl, "#abc").tokens, (std::vector<Tok>{{qtField, "#"}, {qtIdentifier, "abc"}}));
}

TEST(QNTokenizer, SearchWordsAndConstantsOutrankKeywords)
{
    JalHighlighter hl;
    hl.setKeyWords({"loop"});
    // The same word stands in both lists, so the result shows which one is asked first: "Loop"
    // comes out as a declaration.
    hl.setDeclarations({"loop"});
    hl.setConstants({"pi"});
    EXPECT_EQ(scan(hl, "Loop PI").tokens,
              (std::vector<Tok>{{qtDeclaration, "Loop"}, {qtSpace, " "}, {qtConstant, "PI"}}));
    // Emptying the declarations uncovers the keyword again, so the keyword list was only outranked
    // and not changed.
    hl.setDeclarations({});
    EXPECT_EQ(scan(hl, "loop").tokens[0].kind, qtKey);
    EXPECT_TRUE(hl.isReservedWord("LOOP"));
}

TEST(QNTokenizer, WordListsAreSortedWithoutDuplicatesAndIdentifierCharsRoundTrip)
{
    JalHighlighter hl;
    hl.setKeyWords({"while", "If", "if", "and"});
    // "If" and "if" count as the same word, and the one entered first stays. The order ignores
    // case too, which is why "If" stands between "and" and "while".
    EXPECT_EQ(hl.keyWords(), (QStringList{"and", "If", "while"}));
    // The characters come back in the order of their codes and not as they were set, which is why
    // "zab" is read back as "abz".
    EXPECT_EQ(hl.identifierChars(), QString("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"));
    hl.setIdentifierChars("zab");
    EXPECT_EQ(hl.identifierChars(), QString("abz"));
}

TEST(QNTokenizer, AttributesInNameOrderWithDefaults)
{
    JalHighlighter hl;
    // The indexes matter beyond this test: the settings file uses them in its keys, such as F7 for
    // the reserved word. A new attribute placed in the middle would make stored colours land on
    // other attributes.
    ASSERT_EQ(hl.attributeCount(), 12);
    const char *names[] = {"Command", "Comment", "Constant", "Field", "Identifier", "Number", "Preprocessor",
                           "Reserved Word", "Search Results", "Space", "String", "Symbol"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(hl.Attribute(i).Name, QString(names[i]));
    EXPECT_EQ(hl.Attribute(WordListHighlighter::aCommand).foreground, 0xFF0000);
    EXPECT_EQ(hl.Attribute(WordListHighlighter::aField).Style, fsItalic);
    EXPECT_EQ(hl.Attribute(WordListHighlighter::aReservedWord).Style, fsBold);
    hl.startLine("var -- c", 0);
    // No keywords were set, so even "var" gets the identifier's attribute; tokenAttribute belongs
    // to the current token, here the first of the line.
    EXPECT_EQ(hl.tokenAttribute(), WordListHighlighter::aIdentifier);
}

// ------------------------------------------------------------------ Python

namespace {

std::vector<Tok> py(const QByteArray &line, int rangeIn = 0, int *rangeOut = nullptr)
{
    // A new highlighter for each call, so whatever one line knows about the line before must come
    // through rangeIn. The tests of strings across lines rely on this.
    PythonHighlighter hl;
    hl.setPreProcs({"description", "description_node", "initialization", "end_initialization"});
    const Scan s = scan(hl, line, rangeIn);
    // The outgoing state is optional; tests of a single line leave the pointer null.
    if (rangeOut)
        *rangeOut = s.rangeOut;
    return s.tokens;
}

} // namespace

TEST(PythonTokenizer, WordsAndSymbols)
{
    // Keywords depend on case ("print", not "Print"), while the preprocessor words do not. A
    // system name needs exactly two underscores on both sides, so "___x__" and "__x___" are
    // ordinary identifiers. In the row with the doubled backslash the second one is itself
    // escaped, so the quote after it does close the string.
    struct C { QByteArray line; std::vector<Tok> expected; } cases[] = {
        {"INITIALIZATION", {{ptPreprocessor, "INITIALIZATION"}}},
        {"print Print", {{ptKey, "print"}, {ptSpace, " "}, {ptIdentifier, "Print"}}},
        {"None len", {{ptNonKeyword, "None"}, {ptSpace, " "}, {ptNonKeyword, "len"}}},
        {"__init__ ___x__ __x___ __a__", {{ptSystemIdent, "__init__"}, {ptSpace, " "}, {ptIdentifier, "___x__"},
                                          {ptSpace, " "}, {ptIdentifier, "__x___"}, {ptSpace, " "}, {ptSystemIdent, "__a__"}}},
        {"$?<>", {{ptUnknown, "$"}, {ptUnknown, "?"}, {ptSymbol, "<>"}}},
        {"a<=b>=c>d", {{ptIdentifier, "a"}, {ptSymbol, "<="}, {ptIdentifier, "b"}, {ptSymbol, ">="},
                       {ptIdentifier, "c"}, {ptSymbol, ">"}, {ptIdentifier, "d"}}},
        {"x # c", {{ptIdentifier, "x"}, {ptSpace, " "}, {ptComment, "# c"}}},
        {"...", {{ptSymbol, "..."}}},
        {"r'a\\'b' u\"x\" ur'y' rb", {{ptString, "r'a\\'b'"}, {ptSpace, " "}, {ptString, "u\"x\""}, {ptSpace, " "},
                                    {ptString, "ur'y'"}, {ptSpace, " "}, {ptIdentifier, "rb"}}},
        {"'a\\\\' b", {{ptString, "'a\\\\'"}, {ptSpace, " "}, {ptIdentifier, "b"}}},
        {"caf\xC3\xA9", {{ptIdentifier, "caf"}, {ptUnknown, "\xC3\xA9"}}},
    };
    for (const C &c : cases) {
        SCOPED_TRACE(c.line.constData());
        EXPECT_EQ(py(c.line), c.expected);
    }
}

TEST(PythonTokenizer, Numbers)
{
    // A malformed number is swallowed whole as one unknown token: "12abc", "0x1g", and "1e+" for
    // want of a digit. A leading zero means octal, so "09" is unknown, but "09.5" is a valid
    // float. In "1..2" the first point cannot belong to the 1, because another point follows; the
    // second one starts the float ".2".
    struct C { QByteArray line; std::vector<Tok> expected; } cases[] = {
        {"0x1fL", {{ptHex, "0x1fL"}}},
        {"09 ", {{ptUnknown, "09"}, {ptSpace, " "}}},
        {"09.5", {{ptFloat, "09.5"}}},
        {"0777 017L", {{ptOct, "0777"}, {ptSpace, " "}, {ptOct, "017L"}}},
        {"12 3.5 .5 1e10 1e+5j 2j", {{ptNumber, "12"}, {ptSpace, " "}, {ptFloat, "3.5"}, {ptSpace, " "}, {ptFloat, ".5"},
                                     {ptSpace, " "}, {ptFloat, "1e10"}, {ptSpace, " "}, {ptFloat, "1e+5j"},
                                     {ptSpace, " "}, {ptFloat, "2j"}}},
        {"1e+ 12abc 0x1g", {{ptUnknown, "1e+"}, {ptSpace, " "}, {ptUnknown, "12abc"}, {ptSpace, " "}, {ptUnknown, "0x1g"}}},
        {"1..2", {{ptNumber, "1"}, {ptSymbol, "."}, {ptFloat, ".2"}}},
        {"a.b", {{ptIdentifier, "a"}, {ptSymbol, "."}, {ptIdentifier, "b"}}},
        {"3.x", {{ptUnknown, "3.x"}}},
    };
    for (const C &c : cases) {
        SCOPED_TRACE(c.line.constData());
        EXPECT_EQ(py(c.line), c.expected);
    }
}

TEST(PythonTokenizer, StringsAcrossLines)
{
    int r = 0;
    EXPECT_EQ(py("x = \"\"\"doc", 0, &r), (std::vector<Tok>{{ptIdentifier, "x"}, {ptSpace, " "}, {ptSymbol, "="},
                                                            {ptSpace, " "}, {ptTripleQuotedString, "\"\"\"doc"}}));
    EXPECT_EQ(r, PythonHighlighter::rsTripleQuote);
    int r2 = 0;
    // The triple single quotes do not close a text opened with triple double quotes, so the state
    // goes out as it came in.
    EXPECT_EQ(py("still ''' here", r, &r2), (std::vector<Tok>{{ptTripleQuotedString, "still ''' here"}}));
    EXPECT_EQ(r2, r);
    EXPECT_EQ(py("end\"\"\" x", r, &r2),
              (std::vector<Tok>{{ptTripleQuotedString, "end\"\"\""}, {ptSpace, " "}, {ptIdentifier, "x"}}));
    EXPECT_EQ(r2, 0);
    // Opened and closed on one line: the state must be 0 again, or the rest of a file would be
    // coloured as a string.
    EXPECT_EQ(py("'''a''' b", 0, &r2), (std::vector<Tok>{{ptTripleQuotedString, "'''a'''"}, {ptSpace, " "}, {ptIdentifier, "b"}}));
    EXPECT_EQ(r2, 0);

    EXPECT_EQ(py("s = 'abc\\", 0, &r), (std::vector<Tok>{{ptIdentifier, "s"}, {ptSpace, " "}, {ptSymbol, "="},
                                                         {ptSpace, " "}, {ptString, "'abc\\"}}));
    // Only the low byte tells the kind of range. The state holds more than that: the next call
    // uses a new highlighter, yet passes over the double quote and ends at the single quote that
    // opened the string.
    EXPECT_EQ(r & 0xFF, PythonHighlighter::rsContinuedString);
    EXPECT_EQ(py("def\" ' x", r, &r2), (std::vector<Tok>{{ptString, "def\" '"}, {ptSpace, " "}, {ptIdentifier, "x"}}));
    EXPECT_EQ(r2, 0);
    // Without a backslash at its end an open string stops with its line, so a forgotten quote
    // spoils one line and not the rest of the file.
    EXPECT_EQ(py("'open", 0, &r2), (std::vector<Tok>{{ptString, "'open"}}));
    EXPECT_EQ(r2, 0);
}

// ------------------------------------------------------------------ real files

namespace {

// Tokenizes a whole file line by line, carrying the range; every line must be tiled.
bool tokenizeFile(SyntaxHighlighter &hl, const QString &path, QString *why)
{
    QFile f(path);
    // A file that cannot be opened counts as passed, so one without read permission does not fail
    // the whole folder.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // Splitting at the line feed leaves a carriage return at the end of the line, and the tokens
    // must cover it too. After a final line feed comes one empty line, which must be at its end at
    // once.
    const QList<QByteArray> lines = f.readAll().split('\n');
    // One highlighter serves many files; a comment left open at the end of one must not run into
    // the next.
    hl.resetRangeState();
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray &line = lines[n];
        // The state is deliberately not reset here, so a block comment or triple-quoted string
        // goes on from the line before.
        hl.startLine(line, n);
        int expect = 0;
        int guard = 0;
        while (!hl.atLineEnd()) {
            // The same conditions as in scan, but the first break ends the file with one message
            // giving path, line and byte offset. A separate expectation for each token would flood
            // the report.
            if (hl.tokenStart() != expect || hl.tokenEnd() <= hl.tokenStart() || ++guard > line.size() + 1) {
                *why = QString("%1:%2 at %3").arg(path).arg(n + 1).arg(expect);
                return false;
            }
            expect = hl.tokenEnd();
            hl.nextToken();
        }
        if (expect != line.size()) {
            *why = QString("%1:%2 ends at %3 of %4").arg(path).arg(n + 1).arg(expect).arg(line.size());
            return false;
        }
    }
    return true;
}

void tokenizeTree(SyntaxHighlighter &hl, const QString &dir, const QStringList &filters, int maxFiles, bool recursive)
{
    // Skipping returns only from this helper, but marks the calling test as skipped. It comes
    // before the count check below, which would otherwise fail on machines without the package.
    if (!QDir(dir).exists())
        GTEST_SKIP() << dir.toStdString() << " not installed";
    QDirIterator it(dir, filters, QDir::Files, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    int count = 0;
    while (it.hasNext() && count < maxFiles) {
        QString why;
        // Stops at the first file that fails, since a broken rule would probably show in many
        // others as well.
        ASSERT_TRUE(tokenizeFile(hl, it.next(), &why)) << why.toStdString();
        ++count;
    }
    // A folder that exists but holds no matching file would otherwise pass without a single line
    // being tokenized.
    EXPECT_GT(count, 0);
}

} // namespace

TEST(RealFiles, PicAssemblerIncludeFiles)
{
    PicAsmHighlighter hl;
    hl.setPreProcs({"end", "org"});
    tokenizeTree(hl, "/usr/share/gputils/header", {"*.inc"}, 100000, false);
}

TEST(RealFiles, PythonStandardLibrary)
{
    PythonHighlighter hl;
    QString dir;
    // The order matters: the first folder that exists is used.
    for (const char *d : {"/usr/lib/python3.11", "/usr/lib/python3"})
        if (QDir(d).exists()) {
            dir = d;
            break;
        }
    // When neither folder exists, a real path is still passed on, so the helper skips and names
    // it. An empty name would mean the current folder to QDir, which does exist and would be
    // searched instead.
    tokenizeTree(hl, dir.isEmpty() ? QString("/usr/lib/python3.11") : dir, {"*.py"}, 100000, false);
}

TEST(RealFiles, OctaveScripts)
{
    MatlabHighlighter hl;
    // The scripts lie in subfolders, so this is the one search that goes below the given folder.
    tokenizeTree(hl, "/usr/share/octave", {"*.m"}, 100000, true);
}

TEST(RealFiles, JalStyleRulesOnAssemblerAndPython)
{
    // The JAL and C-comment tables must also survive text they were not made for.
    JalHighlighter jalHl;
    TiBzcHighlighter bzc;
    B87Highlighter b87;
    // The list type is spelled out because the three pointers have different types and the
    // compiler could not settle on a common one by itself. Twenty files for each highlighter keep
    // the run short; only the cover check matters here, as the rules do not fit this text anyway.
    for (SyntaxHighlighter *hl : std::initializer_list<SyntaxHighlighter *>{&jalHl, &bzc, &b87})
        tokenizeTree(*hl, "/usr/share/gputils/header", {"p16f8*.inc"}, 20, false);
}
