/*
 * Turns lines of source into coloured tokens for several small languages, with one table-driven
 * scanner and derived classes that change a few of its entries. startLine in the base class calls
 * nextToken, which picks a handler by the first byte; the handler advances m_run and sets
 * m_tokenKind, and tokenAttribute maps that to an attribute index. Five word lists decide the kind
 * of a word, and their setters emit changed. m_range outlives the line, so a caller that jumps to
 * another line must first restore the range state that belongs there.
 */
#include "editor/highlight/word_list_highlighter.h"

#include "editor/highlight/char_class.h"

#include <algorithm>

namespace zorvo {

using namespace SynChars;

// Of words equal apart from case the first is kept: Loop, LOOP, if leaves if and Loop, sorted
// without regard to case.
void HighlighterWordList::Assign(const QStringList &words)
{
    m_strings.clear();
    m_exact.clear();
    m_lower.clear();
    for (const QString &w : words) {
        if (m_lower.contains(w.toLower()))
            continue;
        m_strings.append(w);
        m_exact.insert(w);
        m_lower.insert(w.toLower());
    }
    std::sort(m_strings.begin(), m_strings.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

WordListHighlighter::WordListHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("QN"), QStringLiteral("JAL files (*.jal)|*.jal"), parent)
{
}

WordListHighlighter::WordListHighlighter(const QString &languageName, const QString &defaultFilter, QObject *parent)
    : SyntaxHighlighter(parent), m_languageName(languageName)
{
    setScanKinds({.Null = qtNull, .Space = qtSpace, .symbol = qtSymbol, .Comment = qtComment, .Unknown = qtUnknown});
    // tokenAttribute returns fixed index constants, so the order of these calls must match them;
    // an entry added in the middle shifts the index of those after it.
    addAttribute(QStringLiteral("Command"), 0, clBlue);
    addAttribute(QStringLiteral("Comment"), fsItalic, clNone);
    addAttribute(QStringLiteral("Constant"), 0, clGreen);
    addAttribute(QStringLiteral("Field"), fsItalic, clMaroon);
    addAttribute(QStringLiteral("Identifier"), 0, clNone);
    addAttribute(QStringLiteral("Number"), 0, clRed);
    addAttribute(QStringLiteral("Preprocessor"), 0, clPurple);
    addAttribute(QStringLiteral("Reserved Word"), fsBold, clNone);
    addAttribute(QStringLiteral("Search Results"), 0, clLime);
    addAttribute(QStringLiteral("Space"), 0, clNone);
    addAttribute(QStringLiteral("String"), 0, clRed);
    addAttribute(QStringLiteral("Symbol"), 0, clNone);
    m_identChars.fill(false);
    for (int c = 0; c < 256; ++c)
        m_identChars[c] = isWordChar(char(c));
    // Needed here even though some derived constructors build the table again: classes such as
    // JalHighlighter rely on this call.
    initProcTable();
    setDefaultFilter(defaultFilter);
}

QString WordListHighlighter::sampleSource() const
{
    return QStringLiteral("-- sample\ninclude my_board\nvar byte counter = 0x1F\n"
                          "/* a comment\n   over two lines */\nforever loop\n"
                          "   counter = counter + 1 ; count\nend loop\n");
}

// Numbers 3 and 6 both give aField. Number 5 has no case and ends in -1, like a number outside 0
// to 9.
int WordListHighlighter::defaultAttribute(int index) const
{
    switch (index) {
    case 0: return aComment;
    case 1: return aIdentifier;
    case 2: return aReservedWord;
    case 3: return aField;
    case 4: return aSpace;
    case 6: return aField;
    case 7: return aCommand;
    case 8: return aConstant;
    case 9: return aSearchResults;
    default: return -1;
    }
}

QString WordListHighlighter::identifierChars() const
{
    QString s;
    for (int c = 1; c < 256; ++c)
        if (m_identChars[c])
            s += QChar(c);
    return s;
}

void WordListHighlighter::setIdentifierChars(const QString &chars)
{
    m_identChars.fill(false);
    // Codes from 256 up are skipped, since the table has one slot per byte value.
    for (QChar ch : chars)
        if (ch.unicode() < 256)
            m_identChars[ch.unicode()] = true;
    notifyChanged();
}

void WordListHighlighter::setKeyWords(const QStringList &l) { m_keyWords.Assign(l); notifyChanged(); }
void WordListHighlighter::setCommands(const QStringList &l) { m_commands.Assign(l); notifyChanged(); }
void WordListHighlighter::setConstants(const QStringList &l) { m_constants.Assign(l); notifyChanged(); }
void WordListHighlighter::setPreProcs(const QStringList &l) { m_preProcs.Assign(l); notifyChanged(); }
void WordListHighlighter::setDeclarations(const QStringList &l) { m_declarations.Assign(l); notifyChanged(); }

bool WordListHighlighter::isReservedWord(const QString &word) const
{
    return m_keyWords.containsExact(word.toLower());
}

// Fills all 256 entries; the first test that fits wins. Characters without a test of their own,
// such as '=' and ')', stay with unknownProc.
void WordListHighlighter::initProcTable()
{
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        CharHandler p = &WordListHighlighter::unknownProc;
        if (isSpaceChar(uchar(c)))
            p = &WordListHighlighter::spaceProc;
        else if (ch == '\n')
            p = &WordListHighlighter::lfProc;
        else if (ch == '\r')
            p = &WordListHighlighter::crProc;
        else if (ch == '#')
            p = &WordListHighlighter::preprocessorProc;
        else if (ch == '$')
            p = &WordListHighlighter::hexProc;
        else if (ch == '(' || ch == '{')
            p = &WordListHighlighter::symbolProc;
        else if (ch == '-' || ch == '/')
            p = &WordListHighlighter::commentProc;
        else if (isDigit(ch))
            p = &WordListHighlighter::numberProc;
        else if (ch == ';')
            p = &WordListHighlighter::lineCommentProc;
        else if (isLetter(ch) || ch == '_')
            p = &WordListHighlighter::wordProc;
        else if (ch == m_fieldQuote)
            p = &WordListHighlighter::fieldProc;
        else if (ch == m_stringQuote)
            p = &WordListHighlighter::stringProc;
        m_procTable[c] = p;
    }
}

void WordListHighlighter::nextToken()
{
    m_tokenPos = m_run;
    if (atEnd(m_run)) {
        nullProc();
        return;
    }
    // An open comment comes first, since a table lookup would colour its words and numbers as
    // code. The index is cast to uchar because a signed char from 0x80 up would be negative.
    if (m_range == qrCComment)
        continueBlockComment("*/");
    else if (m_range == qrPercentComment)
        continueBlockComment("%}");
    else
        (this->*m_procTable[uchar(m_line.at(m_run))])();
}

int WordListHighlighter::tokenAttribute() const
{
    switch (m_tokenKind) {
    case qtComment: return aComment;
    case qtIdentifier: return aIdentifier;
    case qtKey: return aReservedWord;
    case qtCommand: return aCommand;
    case qtConstant: return aConstant;
    case qtNumber: return aNumber;
    case qtString: return aString;
    case qtPreprocessor: return aPreprocessor;
    case qtSpace: return aSpace;
    case qtField: return aField;
    // Both kinds share one colour, so '(' from symbolProc and ')' from unknownProc look alike.
    case qtSymbol:
    case qtUnknown: return aSymbol;
    case qtDeclaration: return aSearchResults;
    case qtNull: break;
    }
    return -1;
}

void WordListHighlighter::preprocessorProc()
{
    if (m_detectPreprocessor) {
        m_tokenKind = qtPreprocessor;
        lineCommentProc();
        // lineCommentProc has just set qtComment, so the kind has to be put back.
        m_tokenKind = qtPreprocessor;
        return;
    }
    // Here '#' and the digits after it form a field: "#12," gives "#12", and a lone '#' is a field
    // of one byte.
    m_tokenKind = qtField;
    ++m_run;
    while (isDigit(at(m_run)))
        ++m_run;
}

// Leaves the stopping character unread and the kind to the caller. For "$1F(2)" hexProc gets the
// token "$1F", and the '(' starts the next one.
void WordListHighlighter::runToBreak()
{
    while (!atEnd(m_run)) {
        const char c = m_line.at(m_run);
        if (c == ' ' || c == '(' || isLineBreak(c))
            break;
        ++m_run;
    }
}

void WordListHighlighter::hexProc()
{
    m_tokenKind = qtNumber;
    ++m_run;
    runToBreak();
}

// Letters stay in the number, so "12ab" is one token of 4 bytes. From an x on, everything up to a
// space, '(' or line break belongs to it, operators included.
void WordListHighlighter::numberProc()
{
    m_tokenKind = qtNumber;
    ++m_run;
    while (isWordChar(at(m_run))) {
        if (at(m_run) == 'x') {
            runToBreak();
            return;
        }
        ++m_run;
    }
}

void WordListHighlighter::wordProc()
{
    while (isWordChar(at(m_run)))
        ++m_run;
    const QString word = QString::fromLatin1(m_line.constData() + m_tokenPos, m_run - m_tokenPos);
    const QString lower = word.toLower();
    // The order of these tests decides for a word that stands in more than one list: a word listed
    // as both constant and keyword is coloured as a constant.
    if (m_preProcs.containsNoCase(word)) {
        m_tokenKind = qtPreprocessor;
        runToBreak();
    } else if (m_constants.containsExact(lower))
        m_tokenKind = qtConstant;
    else if (m_declarations.containsExact(lower))
        m_tokenKind = qtDeclaration;
    else if (m_keyWords.containsExact(lower))
        m_tokenKind = qtKey;
    else if (m_commands.containsExact(lower))
        m_tokenKind = qtCommand;
    else
        m_tokenKind = qtIdentifier;
}

void WordListHighlighter::quotedProc(char quote, TQNTokenKind kind, bool stopAtSemicolonColon)
{
    m_tokenKind = kind;
    ++m_run;
    // Applies just to a doubled quote right after the opening one. Further on, a doubled quote
    // ends the token and opens another of the same kind: "a""b" gives "a" and then "b".
    if (at(m_run) == quote && at(m_run + 1) == quote)
        m_run += 2;
    // An unclosed quote ends at the line break and sets no range state, so the next line starts
    // afresh.
    while (!atEnd(m_run) && !isLineBreak(m_line.at(m_run))) {
        const char c = m_line.at(m_run);
        if (c == quote) {
            ++m_run;
            return;
        }
        // m_run stays on the ';', so it begins the next token and the table decides its kind.
        if (stopAtSemicolonColon && c == ';' && at(m_run + 1) == ':')
            return;
        ++m_run;
    }
}

void WordListHighlighter::fieldProc() { quotedProc(m_fieldQuote, qtField, false); }
void WordListHighlighter::stringProc() { quotedProc(m_stringQuote, qtString, true); }

void WordListHighlighter::blockCommentTo(const char *closer, int from)
{
    int i = from;
    while (!atEnd(i) && !isLineBreak(m_line.at(i))) {
        if (m_line.at(i) == closer[0] && at(i + 1) == closer[1]) {
            m_run = i + 2;
            m_range = qrNone;
            return;
        }
        ++i;
    }
    m_run = i;
}

void WordListHighlighter::commentProc()
{
    const char next = at(m_run + 1);
    if (next == '*') {
        m_tokenKind = qtComment;
        // Has to come before blockCommentTo, which resets it to qrNone if the closer is on this
        // line.
        m_range = qrCComment;
        blockCommentTo("*/", m_run + 1);
    } else if (next == m_lineCommentSecond) {
        lineCommentProc();
    } else {
        symbolProc();
    }
}

// blockCommentTo does not step over a line break, so breaks inside a comment are taken here as
// space tokens; otherwise m_run would stand still on them.
void WordListHighlighter::continueBlockComment(const char *closer)
{
    const char c = m_line.at(m_run);
    if (c == '\n') {
        lfProc();
    } else if (c == '\r') {
        crProc();
    } else {
        m_tokenKind = qtComment;
        blockCommentTo(closer, m_run);
    }
}

// ---------------------------------------------------------------- languages

JalHighlighter::JalHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("JAL"), QStringLiteral("JAL files (*.jal)|*.jal"), parent)
{
}

Ti84Highlighter::Ti84Highlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("TI-Basic"), QStringLiteral("TI84 files (*.x8p)|*.x8p"), parent)
{
}

TiBzcHighlighter::TiBzcHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("TI-BZC"), QStringLiteral("TI_BZC files (*.bzc)|*.bzc"), parent)
{
    // Read by commentProc at scan time, so the table can stay as the base built it.
    m_lineCommentSecond = '/';
}

XcsbHighlighter::XcsbHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("XCSB"), QStringLiteral("XCSB files (*.xcb)|*.xcb"), parent)
{
    m_lineCommentSecond = '/';
}

MatlabHighlighter::MatlabHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("MatLab"), QStringLiteral("MatLab files (*.m)|*.m"), parent)
{
    initProcTable();
}

void MatlabHighlighter::initProcTable()
{
    WordListHighlighter::initProcTable();
    // A pointer to a protected base member may be formed only through the class's own name, hence
    // MatlabHighlighter:: here.
    m_procTable[uchar('%')] = &MatlabHighlighter::lineCommentProc;
    m_procTable[uchar('-')] = &MatlabHighlighter::unknownProc;
}

void MatlabHighlighter::commentProc()
{
    if (at(m_run + 1) == '{') {
        m_tokenKind = qtComment;
        m_range = qrPercentComment;
        blockCommentTo("*/", m_run + 2);
    } else {
        symbolProc();
    }
}

PicAsmHighlighter::PicAsmHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("PIC assembler"), QStringLiteral("PIC assembler files (*.asm)|*.asm"), parent)
{
    initProcTable();
}

void PicAsmHighlighter::initProcTable()
{
    WordListHighlighter::initProcTable();
    // lowerLProc belongs to the derived class, so the conversion to the base pointer type must be
    // spelled out. It is valid because this table belongs to a PicAsmHighlighter object.
    m_procTable[uchar('l')] = static_cast<CharHandler>(&PicAsmHighlighter::lowerLProc);
}

void PicAsmHighlighter::lowerLProc()
{
    if (at(m_run + 1) == '_') {
        lineCommentProc();
        m_tokenKind = qtConstant;
    } else {
        m_tokenKind = qtIdentifier;
        ++m_run;
    }
}

B87Highlighter::B87Highlighter(QObject *parent)
    : B87Highlighter(QStringLiteral("B87"), QStringLiteral("B87 files (*.b87)|*.b87"), false, parent)
{
}

B87Highlighter::B87Highlighter(const QString &languageName, const QString &defaultFilter, bool keepsHex, QObject *parent)
    : WordListHighlighter(languageName, defaultFilter, parent), m_keepsHex(keepsHex)
{
    // Runs after m_keepsHex is initialised, which the table depends on; the base constructor ran
    // before that.
    initProcTable();
}

void B87Highlighter::initProcTable()
{
    WordListHighlighter::initProcTable();
    // No "--", "//" or ";" comments, no block comments and no double-quoted strings.
    for (const char c : {'-', '/', ';', m_stringQuote})
        m_procTable[uchar(c)] = &B87Highlighter::unknownProc;
    if (!m_keepsHex)
        m_procTable[uchar('$')] = &B87Highlighter::unknownProc;
    // The apostrophe keeps the field rule: it starts no comment here.
}

// Passing true keeps hexProc for '$', so "$1F" is one number; the other B87 changes to the table
// apply as they are.
PicBasicHighlighter::PicBasicHighlighter(QObject *parent)
    : B87Highlighter(QStringLiteral("PICbsc"), QStringLiteral("PICbsc files (*.bsc)|*.bsc"), true, parent)
{
}

} // namespace zorvo
