/*
 * Splits Python source into coloured tokens, one line at a time, and maps each token kind to a
 * colour attribute. nextToken() marks the token start in m_tokenPos, then either resumes an open
 * string according to m_range or calls the handler that m_procTable holds for the current byte;
 * the handler sets m_tokenKind and moves m_run past the token. tokenAttribute() then turns the
 * kind into an attribute index. What outlasts a line is m_range with m_stringQuote, so a caller
 * that starts in the middle of a text must first restore the state saved from rangeState().
 */
#include "editor/highlight/python_highlighter.h"

#include "editor/highlight/char_class.h"

#include <QHash>

namespace zorvo {

namespace {

using namespace SynChars;

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Builds the table behind keywordList(). A word put in both arrays would end up as ptNonKeyword,
// because QHash::insert replaces the value and the second loop runs last.
QHash<QString, int> buildKeywords()
{
    static const char *const keys[] = {
        "and", "assert", "break", "class", "continue", "def", "del", "elif", "else", "except",
        "exec", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "not",
        "or", "pass", "print", "raise", "return", "try", "while", "yield"};
    static const char *const nonKeys[] = {
        "__future__", "__import__", "abs", "apply", "as", "buffer", "callable", "chr", "cmp",
        "coerce", "compile", "complex", "delattr", "dict", "dir", "divmod", "eval", "execfile",
        "False", "file", "filter", "float", "getattr", "globals", "hasattr", "hash", "help", "hex",
        "id", "input", "int", "intern", "isinstance", "issubclass", "iter", "len", "list", "locals",
        "long", "None", "NotImplemented", "map", "max", "min", "oct", "open", "ord", "pow", "range",
        "raw_input", "reduce", "reload", "repr", "round", "self", "setattr", "slice", "str", "True",
        "tuple", "type", "unichr", "unicode", "vars", "xrange", "zip"};
    QHash<QString, int> h;
    for (const char *k : keys)
        h.insert(QString::fromLatin1(k), ptKey);
    for (const char *k : nonKeys)
        h.insert(QString::fromLatin1(k), ptNonKeyword);
    return h;
}

} // namespace

const QHash<QString, int> &PythonHighlighter::keywordList()
{
    static const QHash<QString, int> table = buildKeywords();
    return table;
}

// The attributes are added in the order of AttributeIndex, since tokenAttribute() and
// defaultAttribute() return those enumerators as positions in the list: aReservedWord is 9, the
// tenth entry added here. buildProcTable() has to run before the first nextToken(), because the
// table starts out with null handlers.
PythonHighlighter::PythonHighlighter(QObject *parent) : SyntaxHighlighter(parent)
{
    setScanKinds({.Null = ptNull, .Space = ptSpace, .symbol = ptSymbol, .Comment = ptComment, .Unknown = ptUnknown});
    addAttribute(QStringLiteral("Comment"), fsItalic, clGray);
    addAttribute(QStringLiteral("Documentation"), 0, clTeal);
    addAttribute(QStringLiteral("Float"), 0, clBlue);
    addAttribute(QStringLiteral("Hexadecimal"), 0, clBlue);
    addAttribute(QStringLiteral("Identifier"), 0, clNone);
    addAttribute(QStringLiteral("Non-reserved Keyword"), fsBold, clNavy);
    addAttribute(QStringLiteral("Number"), 0, clBlue);
    addAttribute(QStringLiteral("Octal"), 0, clBlue);
    addAttribute(QStringLiteral("Preprocessor"), 0, clPurple);
    addAttribute(QStringLiteral("Reserved Word"), fsBold, clNone);
    addAttribute(QStringLiteral("Space"), 0, clNone);
    addAttribute(QStringLiteral("String"), 0, clBlue);
    addAttribute(QStringLiteral("Symbol"), 0, clNone);
    addAttribute(QStringLiteral("Syntax Error"), 0, clRed);
    addAttribute(QStringLiteral("System Functions and Variables"), fsBold, clNone);
    setDefaultFilter(QStringLiteral("Python Files (*.py)|*.py"));
    buildProcTable();
}

QString PythonHighlighter::sampleSource() const
{
    return QStringLiteral(
        "#!/usr/bin/env python3\n"
        "# sample\n"
        "description\n"
        "import sys\n\n"
        "class Counter:\n"
        "    \"\"\"Counts what it is given.\"\"\"\n"
        "    def __init__(self, start=0x10):\n"
        "        self.total = start + 3.5e2 + 0o17\n\n"
        "    def add(self, value):\n"
        "        if value <> None and value != '':\n"
        "            self.total += len(str(value))\n"
        "        return self.total $\n");
}

// The index is the caller's own numbering, not AttributeIndex: 2 yields aReservedWord, which is 9.
int PythonHighlighter::defaultAttribute(int index) const
{
    switch (index) {
    case 0: return aComment;
    case 2: return aReservedWord;
    case 4: return aSpace;
    case 5: return aSymbol;
    default: return -1;
    }
}

void PythonHighlighter::setPreProcs(const QStringList &l)
{
    m_preProcs.Assign(l);
    notifyChanged();
}

// Chooses one handler for every byte value. The tests run from special to general: r, R, u and U
// are letters too, so they must be caught before the isLetter test or string prefixes would be
// read as plain words. Bytes that no test claims, such as '(' or '+', keep symbolProc.
void PythonHighlighter::buildProcTable()
{
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        CharHandler p = &PythonHighlighter::symbolProc;
        if (isSpaceChar(uchar(c)))
            p = &PythonHighlighter::spaceProc;
        else if (ch == '\n')
            p = &PythonHighlighter::lfProc;
        else if (ch == '\r')
            p = &PythonHighlighter::crProc;
        else if (ch == '"' || ch == '\'')
            p = &PythonHighlighter::stringProc;
        else if (ch == '#')
            p = &PythonHighlighter::lineCommentProc;
        else if (ch == '$' || ch == '?' || ch == '@' || c == 0 || c >= 127)
            p = &PythonHighlighter::unknownProc;
        else if (ch == '.' || isDigit(ch))
            p = &PythonHighlighter::numberProc;
        else if (ch == '<')
            p = &PythonHighlighter::lowerProc;
        else if (ch == '>')
            p = &PythonHighlighter::greaterProc;
        else if (ch == 'r' || ch == 'R')
            p = &PythonHighlighter::rawPrefixProc;
        else if (ch == 'u' || ch == 'U')
            p = &PythonHighlighter::unicodePrefixProc;
        else if (isLetter(ch) || ch == '_')
            p = &PythonHighlighter::wordProc;
        m_procTable[c] = p;
    }
}

void PythonHighlighter::nextToken()
{
    m_tokenPos = m_run;
    // This branch leaves m_range alone, so an empty line inside a triple-quoted string keeps the
    // string open.
    if (atEnd(m_run)) {
        nullProc();
        return;
    }
    const char c = m_line.at(m_run);
    // An open string takes precedence over the table, whatever its first byte is. A line break is
    // left to its own handler.
    if (m_range != rsNone && !isLineBreak(c)) {
        if (m_range == rsTripleApostrophe) {
            m_tokenKind = ptTripleQuotedString;
            scanTriple('\'');
        } else if (m_range == rsTripleQuote) {
            m_tokenKind = ptTripleQuotedString;
            scanTriple('"');
        } else {
            m_tokenKind = ptString;
            // The quote can be zero if setRangeState() got a value without a second byte, such as
            // plain 3; the double quote then stands in.
            scanSingle(m_stringQuote ? m_stringQuote : '"');
        }
        return;
    }
    (this->*m_procTable[uchar(c)])();
}

// Triple-quoted strings are coloured as Documentation wherever they stand, not just below a def or
// class. ptNull has no attribute and falls through to -1.
int PythonHighlighter::tokenAttribute() const
{
    switch (m_tokenKind) {
    case ptComment: return aComment;
    case ptIdentifier: return aIdentifier;
    case ptKey: return aReservedWord;
    case ptNumber: return aNumber;
    case ptSpace: return aSpace;
    case ptString: return aString;
    case ptSymbol: return aSymbol;
    case ptNonKeyword: return aNonReservedKeyword;
    case ptTripleQuotedString: return aDocumentation;
    case ptSystemIdent: return aSystem;
    case ptHex: return aHexadecimal;
    case ptOct: return aOctal;
    case ptFloat: return aFloat;
    case ptUnknown: return aSyntaxError;
    case ptPreprocessor: return aPreprocessor;
    default: return -1;
    }
}

void PythonHighlighter::lowerProc()
{
    m_tokenKind = ptSymbol;
    ++m_run;
    if (at(m_run) == '=' || at(m_run) == '>')
        ++m_run;
}

void PythonHighlighter::greaterProc()
{
    m_tokenKind = ptSymbol;
    ++m_run;
    if (at(m_run) == '=')
        ++m_run;
}

// An r before a quote belongs to the string token: the scan starts at the quote while m_tokenPos
// stays on the prefix. Backslashes still count in such a string, so r'\'' is one token of five
// characters.
void PythonHighlighter::rawPrefixProc()
{
    const char n = at(m_run + 1);
    if (n == '"' || n == '\'')
        stringFrom(m_run + 1);
    else
        wordProc();
}

// The two-letter form is tested first: in ur'x' the quote is at m_run + 2. If no quote follows the
// r, as in url, the word scanner takes over.
void PythonHighlighter::unicodePrefixProc()
{
    const char n = at(m_run + 1);
    if ((n == 'r' || n == 'R') && (at(m_run + 2) == '"' || at(m_run + 2) == '\''))
        stringFrom(m_run + 2);
    else if (n == '"' || n == '\'')
        stringFrom(m_run + 1);
    else
        wordProc();
}

void PythonHighlighter::stringProc()
{
    stringFrom(m_run);
}

// A quote is escaped when an odd number of backslashes stands right before it: in 'a\' the last
// quote has one and is text, in 'a\\' it has two and closes the string. Stopping at m_tokenPos
// keeps the index from falling below the line start.
bool PythonHighlighter::escapedAt(int quotePos) const
{
    int count = 0;
    for (int i = quotePos - 1; i >= m_tokenPos && m_line.at(i) == '\\'; --i)
        ++count;
    return (count % 2) == 1;
}

// quotePos has to be the index of a quote on the current line, as the callers have checked. Two
// bytes of look-ahead tell the forms apart: a pair of quotes with something else behind it is an
// empty string that scanSingle() closes at once, while three quotes open a range that can span
// lines.
void PythonHighlighter::stringFrom(int quotePos)
{
    const char q = m_line.at(quotePos);
    if (at(quotePos + 1) == q && at(quotePos + 2) == q) {
        m_tokenKind = ptTripleQuotedString;
        m_range = q == '\'' ? rsTripleApostrophe : rsTripleQuote;
        m_run = quotePos + 3;
        scanTriple(q);
    } else {
        m_tokenKind = ptString;
        m_run = quotePos + 1;
        scanSingle(q);
    }
}

// Serves both the opening line and the lines that continue the string. On the opening line m_run
// must already be past the three quotes, or they would be taken for the closing ones.
void PythonHighlighter::scanTriple(char q)
{
    while (!atEnd(m_run) && !isLineBreak(m_line.at(m_run))) {
        if (m_line.at(m_run) == q && at(m_run + 1) == q && at(m_run + 2) == q && !escapedAt(m_run)) {
            m_run += 3;
            m_range = rsNone;
            return;
        }
        ++m_run;
    }
    m_range = q == '\'' ? rsTripleApostrophe : rsTripleQuote;
}

// Unlike scanTriple(), this gives up a string left open at the line end unless a backslash stands
// there, so one missing quote does not turn the following lines into string text.
void PythonHighlighter::scanSingle(char q)
{
    while (!atEnd(m_run) && !isLineBreak(m_line.at(m_run))) {
        if (m_line.at(m_run) == q && !escapedAt(m_run)) {
            ++m_run;
            m_range = rsNone;
            m_stringQuote = 0;
            return;
        }
        ++m_run;
    }
    // At the line end: a trailing backslash continues the string on the next line.
    if (m_run > m_tokenPos && m_line.at(m_run - 1) == '\\') {
        m_range = rsContinuedString;
        // rangeState() packs this above the range: an apostrophe (39) gives 3 + 39 * 256 = 9987,
        // from which the next line learns which quote to look for.
        m_stringQuote = q;
    } else {
        m_range = rsNone;
        m_stringQuote = 0;
    }
}

// The order of the look-ups decides the kind. The section words come first and ignore case, so
// they override a keyword of the same spelling; the keyword table is exact, so pass is a keyword
// and Pass is not. wordProc() advances by m_wordLength, so pos must be on a word character or the
// scan would stand still.
int PythonHighlighter::classifyWord(int pos)
{
    int end = pos;
    while (isWordChar(at(end)))
        ++end;
    m_wordLength = end - pos;
    const QString word = QString::fromLatin1(m_line.constData() + pos, m_wordLength);
    if (m_preProcs.containsNoCase(word))
        return ptPreprocessor;
    const auto it = keywordList().constFind(word);
    if (it != keywordList().constEnd())
        return it.value();
    // Two underscores are needed at each end, and no third: __init__ passes, ____ is too short,
    // ___a__ fails at index 2. __import__ is caught earlier by the keyword table.
    const int n = word.size();
    if (n > 4 && word.startsWith(QLatin1String("__")) && word.at(2) != QLatin1Char('_')
        && word.endsWith(QLatin1String("__")) && word.at(n - 3) != QLatin1Char('_'))
        return ptSystemIdent;
    return ptIdentifier;
}

void PythonHighlighter::wordProc()
{
    m_tokenKind = classifyWord(m_run);
    m_run += m_wordLength;
}

// A state machine: the first two characters pick the starting state, then each pass consumes input
// or changes state until Done. For 3.5e2 the path is Decimal, Fraction, Exponent, Done, giving
// ptFloat. The kind set on the way is provisional, as a later state may overwrite it.
void PythonHighlighter::numberProc()
{
    enum State { Decimal, Fraction, Octal, BadOctal, Hex, Exponent, Malformed, Done };
    const char c = m_line.at(m_run);
    const char n = at(m_run + 1);
    State state = Decimal;
    m_tokenKind = ptNumber;
    if (c == '.') {
        if (!isDigit(n)) {
            m_tokenKind = ptSymbol;
            // Three dots form one symbol; two dots come out as separate ones.
            m_run += (n == '.' && at(m_run + 2) == '.') ? 3 : 1;
            return;
        }
        m_tokenKind = ptFloat;
        m_run += 1;
        state = Fraction;
    } else if (c == '0' && (n == 'x' || n == 'X')) {
        m_tokenKind = ptHex;
        m_run += 2;
        state = Hex;
    } else if (c == '0' && n == '.') {
        m_tokenKind = ptFloat;
        m_run += 2;
        state = Fraction;
    } else if (c == '0' && n >= '0' && n <= '7') {
        m_tokenKind = ptOct;
        m_run += 1;
        state = Octal;
    } else if (c == '0' && (n == '8' || n == '9')) {
        m_tokenKind = ptFloat;
        m_run += 1;
        state = BadOctal;
    } else {
        m_run += 1;
    }

    // Takes a one-letter suffix into the token and stops, so whatever follows it starts a new
    // token.
    auto endWith = [&](quint8 kind) {
        m_tokenKind = kind;
        ++m_run;
        state = Done;
    };
    while (state != Done) {
        const char ch = at(m_run);
        switch (state) {
        case Decimal:
            if (isDigit(ch))
                ++m_run;
            else if (ch == 'e' || ch == 'E')
                state = Exponent;
            else if (ch == 'j' || ch == 'J')
                endWith(ptFloat);
            else if (ch == '.') {
                // A second dot means that the first is no decimal point: 1... gives the number 1
                // and then the symbol of three dots.
                if (at(m_run + 1) == '.') {
                    state = Done;
                } else {
                    m_tokenKind = ptFloat;
                    ++m_run;
                    state = Fraction;
                }
            } else if (isLetter(ch) || ch == '_')
                state = Malformed;
            else
                state = Done;
            break;
        case Fraction:
            if (isDigit(ch))
                ++m_run;
            else if (ch == 'e' || ch == 'E')
                state = Exponent;
            else if (ch == 'j' || ch == 'J')
                endWith(ptFloat);
            else if (ch == '.' || isLetter(ch))
                state = Malformed;
            else
                state = Done;
            break;
        case Octal:
            if (ch == '8' || ch == '9') {
                m_tokenKind = ptFloat;
                ++m_run;
                state = BadOctal;
            } else if (isDigit(ch))
                ++m_run;
            else if (ch == 'l' || ch == 'L')
                endWith(ptOct);
            else if (ch == 'e' || ch == 'E')
                state = Exponent;
            else if (ch == 'j' || ch == 'J')
                endWith(ptFloat);
            else if (ch == '.') {
                m_tokenKind = ptFloat;
                ++m_run;
                state = Fraction;
            } else if (isLetter(ch))
                state = Malformed;
            else
                state = Done;
            break;
        // Digits with a leading zero that cannot be octal are valid only if a fraction, exponent
        // or j follows: 089.5 remains a float, while 089 alone goes to Malformed.
        case BadOctal:
            if (isDigit(ch))
                ++m_run;
            else if (ch == 'e' || ch == 'E')
                state = Exponent;
            else if (ch == '.') {
                m_tokenKind = ptFloat;
                ++m_run;
                state = Fraction;
            } else if (ch == 'j' || ch == 'J')
                endWith(ptFloat);
            else
                state = Malformed;
            break;
        case Hex:
            if (isHexDigit(ch))
                ++m_run;
            else if (ch == 'l' || ch == 'L')
                endWith(ptHex);
            else if (ch == '.' || isLetter(ch))
                state = Malformed;
            else
                state = Done;
            break;
        case Exponent: {
            // The earlier states leave m_run on the e, so it is consumed here. At least one digit
            // must follow the optional sign; 1e+ is malformed.
            m_tokenKind = ptFloat;
            ++m_run; // the "e"
            if (at(m_run) == '+' || at(m_run) == '-')
                ++m_run;
            if (!isDigit(at(m_run))) {
                state = Malformed;
                break;
            }
            while (isDigit(at(m_run)))
                ++m_run;
            const char e = at(m_run);
            if (e == 'j' || e == 'J')
                endWith(ptFloat);
            else if (e == '.' || isLetter(e))
                state = Malformed;
            else
                state = Done;
            break;
        }
        // Swallows the rest so that a bad literal is one error token: 1.2.3 fails at its second
        // dot and comes out as five characters. BadOctal can arrive here at the line end, hence
        // the atEnd test before the read.
        case Malformed:
            m_tokenKind = ptUnknown;
            while (!atEnd(m_run) && (m_line.at(m_run) == '.' || isWordChar(m_line.at(m_run))))
                ++m_run;
            state = Done;
            break;
        case Done:
            break;
        }
    }
}

} // namespace zorvo
