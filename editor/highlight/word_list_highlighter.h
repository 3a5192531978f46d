#pragma once
// The program's own table-driven highlighter for the device and calculator
// languages (JAL, PIC assembler, TI-Basic, TI-BZC, MatLab, B87, XCSB, PICbsc):
// five word lists, twelve colour attributes and comment, string, number and
// preprocessor rules, scanned one line at a time with a line-spanning range.
#include "editor/highlight/syntax_highlighter.h"

#include <QSet>
#include <array>

namespace zorvo {

enum TQNTokenKind : quint8 {
    qtComment, qtIdentifier, qtKey, qtCommand, qtConstant, qtNull, qtNumber, qtString,
    qtPreprocessor, qtSpace, qtField, qtSymbol, qtUnknown, qtDeclaration
};

enum TQNRangeState : quint8 { qrNone = 0, qrCComment = 1, qrPercentComment = 2 };

// A word list: sorted without regard to case, duplicates (in any case) ignored.
class HighlighterWordList
{
public:
    void Assign(const QStringList &words);
    const QStringList &Strings() const { return m_strings; }
    // Exact match of an entry (entries holding capitals never match a lowered word).
    bool containsExact(const QString &w) const { return m_exact.contains(w); }
    bool containsNoCase(const QString &w) const { return m_lower.contains(w.toLower()); }
    int Count() const { return m_strings.size(); }

private:
    QStringList m_strings;
    QSet<QString> m_exact;
    QSet<QString> m_lower;
};

class WordListHighlighter : public SyntaxHighlighter
{
    Q_OBJECT
public:
    // Positions in the attribute list (ordered by name); the settings keys use them.
    enum AttributeIndex {
        aCommand, aComment, aConstant, aField, aIdentifier, aNumber, aPreprocessor,
        aReservedWord, aSearchResults, aSpace, aString, aSymbol, AttributeTotal
    };

    explicit WordListHighlighter(QObject *parent = nullptr);

    QString getLanguageName() const override { return m_languageName; }
    QString sampleSource() const override;

    // Default attribute request of the editor pack (comment 0, identifier 1, keyword 2,
    // string 3, whitespace 4, symbol 5, then 6 field, 7 command, 8 constant, 9 declaration).
    int defaultAttribute(int index) const;

    bool detectPreprocessor() const { return m_detectPreprocessor; }
    void setDetectPreprocessor(bool on) { m_detectPreprocessor = on; }
    QString identifierChars() const;
    void setIdentifierChars(const QString &chars);
    bool isIdentifierChar(uchar c) const { return m_identChars[c]; }

    const QStringList &keyWords() const { return m_keyWords.Strings(); }
    const QStringList &Commands() const { return m_commands.Strings(); }
    const QStringList &Constants() const { return m_constants.Strings(); }
    const QStringList &preProcs() const { return m_preProcs.Strings(); }
    const QStringList &declarations() const { return m_declarations.Strings(); }
    void setKeyWords(const QStringList &l);
    void setCommands(const QStringList &l);
    void setConstants(const QStringList &l);
    void setPreProcs(const QStringList &l);
    void setDeclarations(const QStringList &l);

    bool isReservedWord(const QString &word) const;
    // The character that opens and closes a field (the editor's placeholder).
    char fieldQuote() const { return m_fieldQuote; }

    // Tokenizer
    bool hasTokenizer() const override { return true; }
    void nextToken() override;
    int tokenAttribute() const override;
    int rangeState() const override { return m_range; }
    void setRangeState(int r) override { m_range = quint8(r); }
    void resetRangeState() override { m_range = qrNone; }

protected:
    using CharHandler = void (WordListHighlighter::*)();

    // A language of the family: its name and default file filter.
    WordListHighlighter(const QString &languageName, const QString &defaultFilter, QObject *parent);

    virtual void commentProc();
    virtual void initProcTable();

    // Scanners of the character table (besides the shared ones of the base).
    void preprocessorProc();
    void hexProc();
    void numberProc();
    void wordProc();
    void fieldProc();
    void stringProc();
    // A block comment carried over from the line before, up to its closer.
    void continueBlockComment(const char *closer);
    // Runs the current token on to the first blank, "(", CR, LF or the line end.
    void runToBreak();
    void quotedProc(char quote, TQNTokenKind kind, bool stopAtSemicolonColon);
    void blockCommentTo(const char *closer, int from);

    std::array<CharHandler, 256> m_procTable{};
    quint8 m_range = qrNone;
    std::array<bool, 256> m_identChars{};
    bool m_detectPreprocessor = true;
    HighlighterWordList m_keyWords, m_commands, m_constants, m_preProcs, m_declarations;
    char m_fieldQuote = '\'';
    char m_stringQuote = '"';
    // What after "-" or "/" makes a line comment: "-" ("--", "/-"), or "/" in the
    // C-like languages ("//", "-/"; "--" is then two symbols).
    char m_lineCommentSecond = '-';

private:
    QString m_languageName;
};

// The languages of the family. Each is its name and file filter on the common
// rules, plus what it changes of them.

class JalHighlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit JalHighlighter(QObject *parent = nullptr);
};

class Ti84Highlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit Ti84Highlighter(QObject *parent = nullptr);
};

// Comment rule C: "/" (instead of "-") after "/" or "-" makes a line comment.
class TiBzcHighlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit TiBzcHighlighter(QObject *parent = nullptr);
};

// Comment rule C, as TI-BZC.
class XcsbHighlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit XcsbHighlighter(QObject *parent = nullptr);
};

class MatlabHighlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit MatlabHighlighter(QObject *parent = nullptr);
protected:
    void initProcTable() override;
    void commentProc() override;
};

class PicAsmHighlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit PicAsmHighlighter(QObject *parent = nullptr);
protected:
    void initProcTable() override;
    void lowerLProc();
};

class B87Highlighter : public WordListHighlighter
{
    Q_OBJECT
public:
    explicit B87Highlighter(QObject *parent = nullptr);
protected:
    // PICbsc: B87 that keeps "$" hexadecimal numbers.
    B87Highlighter(const QString &languageName, const QString &defaultFilter, bool keepsHex, QObject *parent);
    void initProcTable() override;

private:
    bool m_keepsHex = false;
};

class PicBasicHighlighter : public B87Highlighter
{
    Q_OBJECT
public:
    explicit PicBasicHighlighter(QObject *parent = nullptr);
};

} // namespace zorvo
