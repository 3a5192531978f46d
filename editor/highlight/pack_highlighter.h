#pragma once
// A language coloured by one of the editor component's own lexers (QScintilla
// classes or Scintilla lexers reached by name). The model keeps the language
// name, default filter and the named attributes with their style numbers;
// each editor gets its own lexer object built from LexerKey.
#include "editor/highlight/syntax_highlighter.h"

class PackHighlighter : public SyntaxHighlighter
{
    Q_OBJECT
public:
    PackHighlighter(const QString &language, const QString &filter, const QString &lexerKey,
                        QObject *parent = nullptr)
        : SyntaxHighlighter(parent), m_language(language), m_lexerKey(lexerKey)
    {
        SetDefaultFilter(filter);
    }

    QString GetLanguageName() const override { return m_language; }
    // Empty for plain text (no lexer).
    QString LexerKey() const { return m_lexerKey; }

    // Filled once from a lexer of the kind: the attribute list in name order.
    void AddPackAttribute(const QString &name, int style, TColor fg, TColor bg, int scintillaStyle)
    {
        AddAttribute(name, style, fg, bg, scintillaStyle);
    }
    void FinishAttributes() { SortAttributes(); }

private:
    QString m_language;
    QString m_lexerKey;
};
