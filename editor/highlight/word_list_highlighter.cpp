#include "editor/highlight/word_list_highlighter.h"

#include "editor/highlight/char_class.h"

#include <algorithm>

using namespace SynChars;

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
    SetScanKinds({.Null = qtNull, .Space = qtSpace, .symbol = qtSymbol, .Comment = qtComment, .Unknown = qtUnknown});
    AddAttribute(QStringLiteral("Command"), 0, clBlue);
    AddAttribute(QStringLiteral("Comment"), fsItalic, clNone);
    AddAttribute(QStringLiteral("Constant"), 0, clGreen);
    AddAttribute(QStringLiteral("Field"), fsItalic, clMaroon);
    AddAttribute(QStringLiteral("Identifier"), 0, clNone);
    AddAttribute(QStringLiteral("Number"), 0, clRed);
    AddAttribute(QStringLiteral("Preprocessor"), 0, clPurple);
    AddAttribute(QStringLiteral("Reserved Word"), fsBold, clNone);
    AddAttribute(QStringLiteral("Search Results"), 0, clLime);
    AddAttribute(QStringLiteral("Space"), 0, clNone);
    AddAttribute(QStringLiteral("String"), 0, clRed);
    AddAttribute(QStringLiteral("Symbol"), 0, clNone);
    m_identChars.fill(false);
    for (int c = 0; c < 256; ++c)
        m_identChars[c] = isWordChar(char(c));
    InitProcTable();
    SetDefaultFilter(defaultFilter);
}

QString WordListHighlighter::SampleSource() const
{
    return QStringLiteral("-- sample\ninclude my_board\nvar byte counter = 0x1F\n"
                          "/* a comment\n   over two lines */\nforever loop\n"
                          "   counter = counter + 1 ; count\nend loop\n");
}

int WordListHighlighter::DefaultAttribute(int index) const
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

QString WordListHighlighter::IdentifierChars() const
{
    QString s;
    for (int c = 1; c < 256; ++c)
        if (m_identChars[c])
            s += QChar(c);
    return s;
}

void WordListHighlighter::SetIdentifierChars(const QString &chars)
{
    m_identChars.fill(false);
    for (QChar ch : chars)
        if (ch.unicode() < 256)
            m_identChars[ch.unicode()] = true;
    NotifyChanged();
}

void WordListHighlighter::SetKeyWords(const QStringList &l) { m_keyWords.Assign(l); NotifyChanged(); }
void WordListHighlighter::SetCommands(const QStringList &l) { m_commands.Assign(l); NotifyChanged(); }
void WordListHighlighter::SetConstants(const QStringList &l) { m_constants.Assign(l); NotifyChanged(); }
void WordListHighlighter::SetPreProcs(const QStringList &l) { m_preProcs.Assign(l); NotifyChanged(); }
void WordListHighlighter::SetDeclarations(const QStringList &l) { m_declarations.Assign(l); NotifyChanged(); }

bool WordListHighlighter::IsReservedWord(const QString &word) const
{
    return m_keyWords.ContainsExact(word.toLower());
}

void WordListHighlighter::InitProcTable()
{
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        TProc p = &WordListHighlighter::UnknownProc;
        if (isSpaceChar(uchar(c)))
            p = &WordListHighlighter::SpaceProc;
        else if (ch == '\n')
            p = &WordListHighlighter::LFProc;
        else if (ch == '\r')
            p = &WordListHighlighter::CRProc;
        else if (ch == '#')
            p = &WordListHighlighter::PreprocessorProc;
        else if (ch == '$')
            p = &WordListHighlighter::HexProc;
        else if (ch == '(' || ch == '{')
            p = &WordListHighlighter::SymbolProc;
        else if (ch == '-' || ch == '/')
            p = &WordListHighlighter::CommentProc;
        else if (isDigit(ch))
            p = &WordListHighlighter::NumberProc;
        else if (ch == ';')
            p = &WordListHighlighter::LineCommentProc;
        else if (isLetter(ch) || ch == '_')
            p = &WordListHighlighter::WordProc;
        else if (ch == m_fieldQuote)
            p = &WordListHighlighter::FieldProc;
        else if (ch == m_stringQuote)
            p = &WordListHighlighter::StringProc;
        m_procTable[c] = p;
    }
}

void WordListHighlighter::NextToken()
{
    m_tokenPos = m_run;
    if (AtEnd(m_run)) {
        NullProc();
        return;
    }
    if (m_range == qrCComment)
        ContinueBlockComment("*/");
    else if (m_range == qrPercentComment)
        ContinueBlockComment("%}");
    else
        (this->*m_procTable[uchar(m_line.at(m_run))])();
}

int WordListHighlighter::TokenAttribute() const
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
    case qtSymbol:
    case qtUnknown: return aSymbol;
    case qtDeclaration: return aSearchResults;
    case qtNull: break;
    }
    return -1;
}

void WordListHighlighter::PreprocessorProc()
{
    if (m_detectPreprocessor) {
        m_tokenKind = qtPreprocessor;
        LineCommentProc();
        m_tokenKind = qtPreprocessor;
        return;
    }
    m_tokenKind = qtField;
    ++m_run;
    while (isDigit(At(m_run)))
        ++m_run;
}

void WordListHighlighter::RunToBreak()
{
    while (!AtEnd(m_run)) {
        const char c = m_line.at(m_run);
        if (c == ' ' || c == '(' || isLineBreak(c))
            break;
        ++m_run;
    }
}

void WordListHighlighter::HexProc()
{
    m_tokenKind = qtNumber;
    ++m_run;
    RunToBreak();
}

void WordListHighlighter::NumberProc()
{
    m_tokenKind = qtNumber;
    ++m_run;
    while (isWordChar(At(m_run))) {
        if (At(m_run) == 'x') {
            RunToBreak();
            return;
        }
        ++m_run;
    }
}

void WordListHighlighter::WordProc()
{
    while (isWordChar(At(m_run)))
        ++m_run;
    const QString word = QString::fromLatin1(m_line.constData() + m_tokenPos, m_run - m_tokenPos);
    const QString lower = word.toLower();
    if (m_preProcs.ContainsNoCase(word)) {
        m_tokenKind = qtPreprocessor;
        RunToBreak();
    } else if (m_constants.ContainsExact(lower))
        m_tokenKind = qtConstant;
    else if (m_declarations.ContainsExact(lower))
        m_tokenKind = qtDeclaration;
    else if (m_keyWords.ContainsExact(lower))
        m_tokenKind = qtKey;
    else if (m_commands.ContainsExact(lower))
        m_tokenKind = qtCommand;
    else
        m_tokenKind = qtIdentifier;
}

void WordListHighlighter::QuotedProc(char quote, TQNTokenKind kind, bool stopAtSemicolonColon)
{
    m_tokenKind = kind;
    ++m_run;
    if (At(m_run) == quote && At(m_run + 1) == quote)
        m_run += 2;
    while (!AtEnd(m_run) && !isLineBreak(m_line.at(m_run))) {
        const char c = m_line.at(m_run);
        if (c == quote) {
            ++m_run;
            return;
        }
        if (stopAtSemicolonColon && c == ';' && At(m_run + 1) == ':')
            return;
        ++m_run;
    }
}

void WordListHighlighter::FieldProc() { QuotedProc(m_fieldQuote, qtField, false); }
void WordListHighlighter::StringProc() { QuotedProc(m_stringQuote, qtString, true); }

void WordListHighlighter::BlockCommentTo(const char *closer, int from)
{
    int i = from;
    while (!AtEnd(i) && !isLineBreak(m_line.at(i))) {
        if (m_line.at(i) == closer[0] && At(i + 1) == closer[1]) {
            m_run = i + 2;
            m_range = qrNone;
            return;
        }
        ++i;
    }
    m_run = i;
}

void WordListHighlighter::CommentProc()
{
    const char next = At(m_run + 1);
    if (next == '*') {
        m_tokenKind = qtComment;
        m_range = qrCComment;
        BlockCommentTo("*/", m_run + 1);
    } else if (next == m_lineCommentSecond) {
        LineCommentProc();
    } else {
        SymbolProc();
    }
}

void WordListHighlighter::ContinueBlockComment(const char *closer)
{
    const char c = m_line.at(m_run);
    if (c == '\n') {
        LFProc();
    } else if (c == '\r') {
        CRProc();
    } else {
        m_tokenKind = qtComment;
        BlockCommentTo(closer, m_run);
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
    InitProcTable();
}

void MatlabHighlighter::InitProcTable()
{
    WordListHighlighter::InitProcTable();
    m_procTable[uchar('%')] = &MatlabHighlighter::LineCommentProc;
    m_procTable[uchar('-')] = &MatlabHighlighter::UnknownProc;
}

void MatlabHighlighter::CommentProc()
{
    if (At(m_run + 1) == '{') {
        m_tokenKind = qtComment;
        m_range = qrPercentComment;
        BlockCommentTo("*/", m_run + 2);
    } else {
        SymbolProc();
    }
}

PicAsmHighlighter::PicAsmHighlighter(QObject *parent)
    : WordListHighlighter(QStringLiteral("PIC assembler"), QStringLiteral("PIC assembler files (*.asm)|*.asm"), parent)
{
    InitProcTable();
}

void PicAsmHighlighter::InitProcTable()
{
    WordListHighlighter::InitProcTable();
    m_procTable[uchar('l')] = static_cast<TProc>(&PicAsmHighlighter::LowerLProc);
}

void PicAsmHighlighter::LowerLProc()
{
    if (At(m_run + 1) == '_') {
        LineCommentProc();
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
    InitProcTable();
}

void B87Highlighter::InitProcTable()
{
    WordListHighlighter::InitProcTable();
    // No "--", "//" or ";" comments, no block comments and no double-quoted strings.
    for (const char c : {'-', '/', ';', m_stringQuote})
        m_procTable[uchar(c)] = &B87Highlighter::UnknownProc;
    if (!m_keepsHex)
        m_procTable[uchar('$')] = &B87Highlighter::UnknownProc;
    // The apostrophe keeps the field rule: it starts no comment here.
}

PicBasicHighlighter::PicBasicHighlighter(QObject *parent)
    : B87Highlighter(QStringLiteral("PICbsc"), QStringLiteral("PICbsc files (*.bsc)|*.bsc"), true, parent)
{
}
