#pragma once
// Python highlighter: keywords, numbers of every Python form, strings with
// triple quotes and backslash continuation, plus the program's own
// preprocessor words that mark the sections of its script files.
#include "editor/highlight/syntax_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"

#include <array>

enum TPythonTokenKind : quint8 {
    ptComment, ptIdentifier, ptKey, ptNull, ptNumber, ptSpace, ptString, ptSymbol, ptNonKeyword,
    ptTripleQuotedString, ptSystemIdent, ptHex, ptOct, ptFloat, ptUnknown, ptPreprocessor
};

class PythonHighlighter : public SyntaxHighlighter
{
    Q_OBJECT
public:
    enum AttributeIndex {
        aComment, aDocumentation, aFloat, aHexadecimal, aIdentifier, aNonReservedKeyword, aNumber,
        aOctal, aPreprocessor, aReservedWord, aSpace, aString, aSymbol, aSyntaxError, aSystem,
        AttributeTotal
    };
    // Range states; a continued one-line string keeps its quote in the second byte.
    enum Range { rsNone = 0, rsTripleApostrophe = 1, rsTripleQuote = 2, rsContinuedString = 3 };

    explicit PythonHighlighter(QObject *parent = nullptr);

    QString GetLanguageName() const override { return QStringLiteral("Python"); }
    QString SampleSource() const override;
    // Default attribute request of the editor pack: comment 0, keyword 2,
    // whitespace 4, symbol 5; the others have none (-1).
    int DefaultAttribute(int index) const;

    const QStringList &PreProcs() const { return m_preProcs.Strings(); }
    void SetPreProcs(const QStringList &l);

    // Kind of the word starting at pos of the current line; leaves its length.
    virtual int ClassifyWord(int pos);
    int LastWordLength() const { return m_wordLength; }
    // The keyword table: word -> kind (ptKey or ptNonKeyword), exact case.
    static const QHash<QString, int> &KeywordList();

    bool HasTokenizer() const override { return true; }
    void NextToken() override;
    int TokenAttribute() const override;
    int RangeState() const override { return m_range | (m_stringQuote << 8); }
    void SetRangeState(int r) override
    {
        m_range = quint8(r & 0xFF);
        m_stringQuote = char((r >> 8) & 0xFF);
    }
    void ResetRangeState() override { m_range = rsNone; m_stringQuote = 0; }

private:
    using TProc = void (PythonHighlighter::*)();
    void BuildProcTable();

    // Scanners of the character table (besides the shared ones of the base).
    void StringProc();
    void NumberProc();
    void LowerProc();
    void GreaterProc();
    void RawPrefixProc();
    void UnicodePrefixProc();
    void WordProc();

    void StringFrom(int quotePos);
    void ScanTriple(char quote);
    void ScanSingle(char quote);
    bool EscapedAt(int quotePos) const;

    std::array<TProc, 256> m_procTable{};
    quint8 m_range = rsNone;
    char m_stringQuote = 0;
    int m_wordLength = 0;
    HighlighterWordList m_preProcs;
};
