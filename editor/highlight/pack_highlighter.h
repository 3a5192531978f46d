#pragma once
// A language coloured by one of the editor component's own lexers (QScintilla
// classes or Scintilla lexers reached by name). The model keeps the language
// name, default filter and the named attributes with their style numbers;
// each editor gets its own lexer object built from lexerKey.
#include "editor/highlight/syntax_highlighter.h"

namespace zorvo {

class PackHighlighter : public SyntaxHighlighter
{
    Q_OBJECT
public:
    PackHighlighter(const QString &language, const QString &filter, const QString &lexerKey,
                        QObject *parent = nullptr)
        : SyntaxHighlighter(parent), m_language(language), m_lexerKey(lexerKey)
    {
        setDefaultFilter(filter);
    }

    QString getLanguageName() const override { return m_language; }
    // Empty for plain text (no lexer).
    QString lexerKey() const { return m_lexerKey; }

    // Filled once from a lexer of the kind: the attribute list in name order.
    void addPackAttribute(const QString &name, int style, BgrColor fg, BgrColor bg, int scintillaStyle)
    {
        addAttribute(name, style, fg, bg, scintillaStyle);
    }
    void finishAttributes() { sortAttributes(); }

private:
    QString m_language;
    QString m_lexerKey;
};

} // namespace zorvo
