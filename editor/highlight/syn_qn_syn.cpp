/*
 * Splits lines of source into tokens for a family of small languages that share one scanner and
 * differ in a few start characters and settings. NextToken looks up the byte at m_run in
 * m_procTable and runs its handler, which moves m_run past the token and sets m_tokenKind;
 * TokenAttribute then turns that kind into an attribute constant. m_range remembers an open block
 * comment across calls, so lines have to be scanned in order. Languages adjust the result by
 * patching the table after the base has filled it, or by changing m_lineCommentSecond.
 */
#include "editor/highlight/syn_qn_syn.h"

#include "editor/highlight/syn_char_class.h"

#include <algorithm>

using namespace SynChars;

// Replaces the old contents. Where words differ just in case, the first spelling stays: End, end,
// Begin leaves Begin and End in m_strings, and m_exact holds End but not end.
void TQNWordList::Assign(const QStringList &words)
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

TSyn_QN_Syn::TSyn_QN_Syn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("QN"), QStringLiteral("JAL files (*.jal)|*.jal"), parent)
{
}

TSyn_QN_Syn::TSyn_QN_Syn(const QString &languageName, const QString &defaultFilter, QObject *parent)
    : TSynHighlighter(parent), m_languageName(languageName)
{
    SetScanKinds({.Null = qtNull, .Space = qtSpace, .Symbol = qtSymbol, .Comment = qtComment, .Unknown = qtUnknown});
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
    // While this constructor runs the object is not yet its derived class, so this fills the base
    // table in any case. A language with its own entries must call InitProcTable again from its
    // own constructor.
    InitProcTable();
    SetDefaultFilter(defaultFilter);
}

QString TSyn_QN_Syn::SampleSource() const
{
    return QStringLiteral("-- sample\ninclude my_board\nvar byte counter = 0x1F\n"
                          "/* a comment\n   over two lines */\nforever loop\n"
                          "   counter = counter + 1 ; count\nend loop\n");
}

int TSyn_QN_Syn::DefaultAttribute(int index) const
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

QString TSyn_QN_Syn::IdentifierChars() const
{
    QString s;
    // Starts at 1, which keeps the NUL character out of the string.
    for (int c = 1; c < 256; ++c)
        if (m_identChars[c])
            s += QChar(c);
    return s;
}

// Replaces the whole set; characters from code 256 up have no slot and are dropped. WordProc and
// NumberProc test isWordChar instead, so a new set does not move token borders.
void TSyn_QN_Syn::SetIdentifierChars(const QString &chars)
{
    m_identChars.fill(false);
    for (QChar ch : chars)
        if (ch.unicode() < 256)
            m_identChars[ch.unicode()] = true;
    NotifyChanged();
}

// Each setter swaps its whole list first and notifies after, so a listener that reads the words at
// once sees the new ones.
void TSyn_QN_Syn::SetKeyWords(const QStringList &l) { m_keyWords.Assign(l); NotifyChanged(); }
void TSyn_QN_Syn::SetCommands(const QStringList &l) { m_commands.Assign(l); NotifyChanged(); }
void TSyn_QN_Syn::SetConstants(const QStringList &l) { m_constants.Assign(l); NotifyChanged(); }
void TSyn_QN_Syn::SetPreProcs(const QStringList &l) { m_preProcs.Assign(l); NotifyChanged(); }
void TSyn_QN_Syn::SetDeclarations(const QStringList &l) { m_declarations.Assign(l); NotifyChanged(); }

// Folds case as WordProc does, but asks the keyword list alone: a word that is also a constant is
// reserved here, yet gets the constant kind from WordProc.
bool TSyn_QN_Syn::IsReservedWord(const QString &word) const
{
    return m_keyWords.ContainsExact(word.toLower());
}

// The first matching test wins, so a quote character takes effect just when no earlier test claims
// it. Bytes that match nothing, such as '+', keep UnknownProc.
void TSyn_QN_Syn::InitProcTable()
{
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        TProc p = &TSyn_QN_Syn::UnknownProc;
        if (isSpaceChar(uchar(c)))
            p = &TSyn_QN_Syn::SpaceProc;
        else if (ch == '\n')
            p = &TSyn_QN_Syn::LFProc;
        else if (ch == '\r')
            p = &TSyn_QN_Syn::CRProc;
        else if (ch == '#')
            p = &TSyn_QN_Syn::PreprocessorProc;
        else if (ch == '$')
            p = &TSyn_QN_Syn::HexProc;
        else if (ch == '(' || ch == '{')
            p = &TSyn_QN_Syn::SymbolProc;
        else if (ch == '-' || ch == '/')
            p = &TSyn_QN_Syn::CommentProc;
        else if (isDigit(ch))
            p = &TSyn_QN_Syn::NumberProc;
        else if (ch == ';')
            p = &TSyn_QN_Syn::LineCommentProc;
        else if (isLetter(ch) || ch == '_')
            p = &TSyn_QN_Syn::WordProc;
        else if (ch == m_fieldQuote)
            p = &TSyn_QN_Syn::FieldProc;
        else if (ch == m_stringQuote)
            p = &TSyn_QN_Syn::StringProc;
        m_procTable[c] = p;
    }
}

void TSyn_QN_Syn::NextToken()
{
    m_tokenPos = m_run;
    if (AtEnd(m_run)) {
        NullProc();
        return;
    }
    // An open comment has to be handled before the table lookup, or its text would be split into
    // words and numbers. The uchar cast stops bytes from 0x80 up from giving a negative index
    // where char is signed.
    if (m_range == qrCComment)
        ContinueBlockComment("*/");
    else if (m_range == qrPercentComment)
        ContinueBlockComment("%}");
    else
        (this->*m_procTable[uchar(m_line.at(m_run))])();
}

int TSyn_QN_Syn::TokenAttribute() const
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

void TSyn_QN_Syn::PreprocessorProc()
{
    if (m_detectPreprocessor) {
        m_tokenKind = qtPreprocessor;
        LineCommentProc();
        // Set again because LineCommentProc stores its own kind.
        m_tokenKind = qtPreprocessor;
        return;
    }
    m_tokenKind = qtField;
    ++m_run;
    while (isDigit(At(m_run)))
        ++m_run;
}

void TSyn_QN_Syn::RunToBreak()
{
    while (!AtEnd(m_run)) {
        const char c = m_line.at(m_run);
        if (c == ' ' || c == '(' || isLineBreak(c))
            break;
        ++m_run;
    }
}

void TSyn_QN_Syn::HexProc()
{
    m_tokenKind = qtNumber;
    ++m_run;
    RunToBreak();
}

// A lower-case x switches to RunToBreak, which also takes operators: "0x1F+2" is one token of 6
// bytes, while "31+2" stops after 31.
void TSyn_QN_Syn::NumberProc()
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

// A word found in several lists takes the first match in this order: preprocessor, constant,
// declaration, keyword, command. A preprocessor word also swallows what is glued to it, so with
// include listed, "include<lib> x" starts with one token of 12 bytes.
void TSyn_QN_Syn::WordProc()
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

void TSyn_QN_Syn::QuotedProc(char quote, TQNTokenKind kind, bool stopAtSemicolonColon)
{
    m_tokenKind = kind;
    ++m_run;
    // Two quotes right after the opening one count as content, so four quotes in a row are one
    // token of 4 bytes. Just two in a row fail this test, and the loop closes the empty text after
    // 2 bytes.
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

void TSyn_QN_Syn::FieldProc() { QuotedProc(m_fieldQuote, qtField, false); }
void TSyn_QN_Syn::StringProc() { QuotedProc(m_stringQuote, qtString, true); }

// Moves m_run just past the closer and clears m_range. Without a closer on this line it stops at
// the line break or the end and leaves m_range set, so the next call to NextToken goes on with the
// comment.
void TSyn_QN_Syn::BlockCommentTo(const char *closer, int from)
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

void TSyn_QN_Syn::CommentProc()
{
    const char next = At(m_run + 1);
    if (next == '*') {
        m_tokenKind = qtComment;
        // Set before the search, because BlockCommentTo clears it when the comment closes on the
        // same line.
        m_range = qrCComment;
        BlockCommentTo("*/", m_run + 1);
    } else if (next == m_lineCommentSecond) {
        LineCommentProc();
    } else {
        SymbolProc();
    }
}

// Line breaks need their own branch: BlockCommentTo stops in front of them without moving, so a
// caller looping over tokens would never get past one.
void TSyn_QN_Syn::ContinueBlockComment(const char *closer)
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

TsynJALsyn::TsynJALsyn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("JAL"), QStringLiteral("JAL files (*.jal)|*.jal"), parent)
{
}

TsynTI84syn::TsynTI84syn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("TI-Basic"), QStringLiteral("TI84 files (*.x8p)|*.x8p"), parent)
{
}

TsynTI_BZCsyn::TsynTI_BZCsyn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("TI-BZC"), QStringLiteral("TI_BZC files (*.bzc)|*.bzc"), parent)
{
    // CommentProc reads this while scanning, so the table needs no rebuild. Here "//" starts a
    // line comment, and "-- " gives two symbols and a space.
    m_lineCommentSecond = '/';
}

TsynXCSBsyn::TsynXCSBsyn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("XCSB"), QStringLiteral("XCSB files (*.xcb)|*.xcb"), parent)
{
    m_lineCommentSecond = '/';
}

TsynMATLABsyn::TsynMATLABsyn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("MatLab"), QStringLiteral("MatLab files (*.m)|*.m"), parent)
{
    InitProcTable();
}

void TsynMATLABsyn::InitProcTable()
{
    // The base fills all 256 entries, so it has to run before the two changes below.
    TSyn_QN_Syn::InitProcTable();
    m_procTable[uchar('%')] = &TsynMATLABsyn::LineCommentProc;
    m_procTable[uchar('-')] = &TsynMATLABsyn::UnknownProc;
}

void TsynMATLABsyn::CommentProc()
{
    if (At(m_run + 1) == '{') {
        m_tokenKind = qtComment;
        m_range = qrPercentComment;
        BlockCommentTo("*/", m_run + 2);
    } else {
        SymbolProc();
    }
}

TsynPICASMsyn::TsynPICASMsyn(QObject *parent)
    : TSyn_QN_Syn(QStringLiteral("PIC assembler"), QStringLiteral("PIC assembler files (*.asm)|*.asm"), parent)
{
    InitProcTable();
}

void TsynPICASMsyn::InitProcTable()
{
    TSyn_QN_Syn::InitProcTable();
    // The cast is needed because a pointer to a member of the derived class does not convert to a
    // base member pointer by itself.
    m_procTable[uchar('l')] = static_cast<TProc>(&TsynPICASMsyn::LowerLProc);
}

void TsynPICASMsyn::LowerLProc()
{
    if (At(m_run + 1) == '_') {
        // Takes the rest of the line as one constant; the kind is set after the call because
        // LineCommentProc writes its own.
        LineCommentProc();
        m_tokenKind = qtConstant;
    } else {
        m_tokenKind = qtIdentifier;
        ++m_run;
    }
}

TsynB87syn::TsynB87syn(QObject *parent)
    : TsynB87syn(QStringLiteral("B87"), QStringLiteral("B87 files (*.b87)|*.b87"), false, parent)
{
}

TsynB87syn::TsynB87syn(const QString &languageName, const QString &defaultFilter, bool keepsHex, QObject *parent)
    : TSyn_QN_Syn(languageName, defaultFilter, parent), m_keepsHex(keepsHex)
{
    // m_keepsHex is initialised by now but was not when the base constructor ran, so the table
    // must be built here.
    InitProcTable();
}

void TsynB87syn::InitProcTable()
{
    TSyn_QN_Syn::InitProcTable();
    // No "--", "//" or ";" comments, no block comments and no double-quoted strings.
    for (const char c : {'-', '/', ';', m_stringQuote})
        m_procTable[uchar(c)] = &TsynB87syn::UnknownProc;
    // With m_keepsHex false, "$1F" becomes an unknown '$' and then the number 1F.
    if (!m_keepsHex)
        m_procTable[uchar('$')] = &TsynB87syn::UnknownProc;
    // The apostrophe keeps the field rule: it starts no comment here.
}

TsynPICBSCsyn::TsynPICBSCsyn(QObject *parent)
    : TsynB87syn(QStringLiteral("PICbsc"), QStringLiteral("PICbsc files (*.bsc)|*.bsc"), true, parent)
{
}
