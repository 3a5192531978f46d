#pragma once
// QScintilla side of the highlighters: one lexer object per editor, fed by the
// shared per-language highlighter model. Own highlighters run through
// TokenLexer (a QsciLexerCustom); the others use QScintilla's lexers.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <Qsci/qscilexercustom.h>

#include "editor/highlight/syntax_highlighter.h"

namespace zorvo {

class PackHighlighter;

// Ties a lexer to its highlighter model and to the editor's base font and
// colours; re-applies the model's attributes whenever the model changes.
class HighlighterBinding : public QObject
{
    Q_OBJECT
public:
    HighlighterBinding(QsciLexer *lexer, SyntaxHighlighter *model);
    static HighlighterBinding *of(const QsciLexer *lexer);

    SyntaxHighlighter *model() const { return m_model; }
    QsciLexer *lexer() const { return m_lexer; }
    void setBase(const QFont &font, const QColor &text, const QColor &paper);
    QFont baseFont() const { return m_font; }
    QColor baseColor() const { return m_text; }
    QColor basePaper() const { return m_paper; }
    // Style number of attribute i in the lexer.
    static int styleOf(const SyntaxHighlighter *model, int i);
    void applyAttributes();

private:
    QsciLexer *m_lexer;
    QPointer<SyntaxHighlighter> m_model;
    QFont m_font;
    QColor m_text = Qt::black;
    QColor m_paper = Qt::white;
};

class TokenLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit TokenLexer(SyntaxHighlighter *model, QObject *parent = nullptr);

    const char *language() const override { return m_language.constData(); }
    QString description(int style) const override;
    const char *wordCharacters() const override;
    void styleText(int start, int end) override;
    SyntaxHighlighter *model() const { return m_model; }

private:
    QPointer<SyntaxHighlighter> m_model;
    QByteArray m_language;
    QByteArray m_wordChars;
};

// A Scintilla lexer reached by its name, for languages QScintilla has no class for.
class NamedScintillaLexer : public QsciLexer
{
    Q_OBJECT
public:
    struct StyleName { int style; const char *name; QRgb color; int fontBits; };
    NamedScintillaLexer(const char *lexerName, const char *language, QList<StyleName> styles,
                         QList<QByteArray> keywordSets, bool caseSensitive, QObject *parent = nullptr);
    const char *language() const override { return m_language; }
    const char *lexer() const override { return m_lexerName; }
    QString description(int style) const override;
    const char *keywords(int set) const override;
    bool caseSensitive() const override { return m_caseSensitive; }

private:
    const char *m_lexerName;
    const char *m_language;
    QList<StyleName> m_styles;
    QList<QByteArray> m_keywords;
    bool m_caseSensitive;
};

// Lexer of a pack language by key ("html", "vbscript", ...); nullptr for plain text.
QsciLexer *createPackLexer(const QString &key, QObject *parent = nullptr);
// A new lexer for one editor, bound to the shared model (nullptr for plain text).
QsciLexer *createLexerFor(SyntaxHighlighter *model, QObject *parent = nullptr);
// Fills a pack highlighter's attributes from a lexer of its kind.
void fillPackAttributes(PackHighlighter *hl);
// A code font: the named family, or the system's fixed-pitch font when the machine lacks it.
QFont codeFont(const QString &family, int pointSize, int styleBits);

} // namespace zorvo
