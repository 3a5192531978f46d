#pragma once
// Python highlighter: keywords, numbers of every Python form, strings with
// triple quotes and backslash continuation, plus the program's own
// preprocessor words that mark the sections of its script files.
#include "editor/highlight/syntax_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"

#include <array>

namespace zorvo {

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

    QString getLanguageName() const override { return QStringLiteral("Python"); }
    QString sampleSource() const override;
    // Default attribute request of the editor pack: comment 0, keyword 2,
    // whitespace 4, symbol 5; the others have none (-1).
    int defaultAttribute(int index) const;

    const QStringList &preProcs() const { return m_preProcs.Strings(); }
    void setPreProcs(const QStringList &l);

    // Kind of the word starting at pos of the current line; leaves its length.
    virtual int classifyWord(int pos);
    int lastWordLength() const { return m_wordLength; }
    // The keyword table: word -> kind (ptKey or ptNonKeyword), exact case.
    static const QHash<QString, int> &keywordList();

    bool hasTokenizer() const override { return true; }
    void nextToken() override;
    int tokenAttribute() const override;
    int rangeState() const override { return m_range | (m_stringQuote << 8); }
    void setRangeState(int r) override
    {
        m_range = quint8(r & 0xFF);
        m_stringQuote = char((r >> 8) & 0xFF);
    }
    void resetRangeState() override { m_range = rsNone; m_stringQuote = 0; }

private:
    using CharHandler = void (PythonHighlighter::*)();
    void buildProcTable();

    // Scanners of the character table (besides the shared ones of the base).
    void stringProc();
    void numberProc();
    void lowerProc();
    void greaterProc();
    void rawPrefixProc();
    void unicodePrefixProc();
    void wordProc();

    void stringFrom(int quotePos);
    void scanTriple(char quote);
    void scanSingle(char quote);
    bool escapedAt(int quotePos) const;

    std::array<CharHandler, 256> m_procTable{};
    quint8 m_range = rsNone;
    char m_stringQuote = 0;
    int m_wordLength = 0;
    HighlighterWordList m_preProcs;
};

} // namespace zorvo
